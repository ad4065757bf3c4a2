#pragma once

#include <QDomDocument>
#include <QDomElement>
#include <QDomNode>
#include <QList>
#include <QString>

// One XML document with a small path language on it. Unlike XPath, a query
// creates the child elements and attributes it names when they are missing,
// so counters such as "/Statistics/System/@count" can be bumped in one call.
//
//   "/A/B/C"     C below B below the root (the root's own name is not compared)
//   "//Name"     every element "Name" of the document, in document order
//   "Name/Sub"   the same as "//Name/Sub"
//   ".../@attr"  the attribute of the element reached so far
//   "a | b"      the alternatives in order; results of searches come last
class XMLFileHandler
{
public:
    // Modes of the value setters.
    enum XPathMode {
        XPATH_REPLACE = 4,   // the new value replaces the current one
        XPATH_APPEND = 5,    // appended after ", "
        XPATH_ADDSORTED = 6, // added to the ", "-separated list when missing, list sorted
        XPATH_ADDNUMBER = 7  // current value read as an integer and increased
    };

    XMLFileHandler();
    explicit XMLFileHandler(const QDomDocument &document);
    virtual ~XMLFileHandler();

    QDomDocument getDom() const;

    QList<QDomNode> getXPathDom(const QString &path);
    QString getXPathText(const QString &path);

    QList<QDomNode> createXPath(const QDomNode &start, const QString &path);
    QDomElement getOrCreateChild(QDomNode parent, const QString &name);

    bool setXPathValue(QDomElement node, const QString &attribute, const QString &value, int mode);
    bool setXPathNumber(QDomElement node, const QString &attribute, int number, int mode);

    // Writes the document to path (".xml" appended unless present; nothing
    // written for an empty path), then logs it piece by piece. Returns false,
    // logging nothing more, when the document is empty or the file could not
    // be written.
    bool print(const QString &path);

private:
    struct Alternative {
        QDomElement context; // null: no context element
        QStringList steps;
    };
    enum class AltKind { Anywhere, Root, Relative };

    QList<Alternative> parseXPath(const QString &path) const;
    void appendSearch(QList<Alternative> &alts, const QDomElement &context, const QString &name,
                      const QStringList &rest) const;
    static QString currentValue(const QDomElement &node, const QString &attribute);
    static void writeValue(QDomElement &node, const QString &attribute, const QString &value);

    QDomDocument m_document;
    QDomElement m_root;
};

/*
 * Finds, creates and changes nodes of a DOM document by a small XPath-like path language, and
 * prints the document. getXPathDom has parseXPath split a path into alternatives, each a context
 * element and the steps still to walk. Plain steps below a context go through getOrCreateChild, so
 * a lookup can change the document; searches go through appendSearch, which queues one more
 * alternative per match. setXPathValue and setXPathNumber change an element the caller already
 * holds, through writeValue. QDom objects are handles to shared nodes, so such changes show in the
 * document itself.
 */
#include "files/XMLFileHandler.h"

#include "files/AtomicFile.h"

#include <QDebug>
#include <QRegularExpression>

XMLFileHandler::XMLFileHandler() = default;

// Copying a QDomDocument is shallow: edits made through this object also appear in the caller's
// document.
XMLFileHandler::XMLFileHandler(const QDomDocument &document)
    : m_document(document)
    , m_root(document.documentElement())
{
}

XMLFileHandler::~XMLFileHandler() = default;

QDomDocument XMLFileHandler::getDom() const
{
    return m_document;
}

// Example: "/r/b | //c" gives two alternatives, the first with the root as context and steps
// {"b"}, the second with no context and steps {"", "c"}. A null context means that the whole
// document is searched.
QList<XMLFileHandler::Alternative> XMLFileHandler::parseXPath(const QString &path) const
{
    QList<Alternative> alts;
    const QStringList parts = path.split(QLatin1Char('|'), Qt::SkipEmptyParts);
    for (const QString &raw : parts) {
        const QString alt = raw.trimmed();
        if (alt.isEmpty()) {
            continue;
        }
        Alternative a;
        a.steps = alt.split(QLatin1Char('/'));
        if (alt.startsWith(QLatin1String("//"))) {
            // "//x" splits into "", "", "x": keep one empty step as the search mark.
            a.steps.removeFirst();
        } else if (alt.startsWith(QLatin1Char('/'))) {
            // Drop the empty step and the root's name; the name is not compared.
            a.context = m_root;
            // The path "/" alone ends up with no steps, so getXPathDom returns the root itself.
            a.steps.removeFirst();
            if (!a.steps.isEmpty()) {
                a.steps.removeFirst();
            }
        }
        alts.append(a);
    }
    return alts;
}

// elementsByTagName looks at all depths below the context. Each match becomes an alternative with
// the same remaining steps: for "//c/d" and two c elements, two alternatives with steps {"d"} are
// added. Copying the matches out fixes the set before later steps can create elements.
void XMLFileHandler::appendSearch(QList<Alternative> &alts, const QDomElement &context,
                                  const QString &name, const QStringList &rest) const
{
    const QDomNodeList found = context.isNull() ? m_document.elementsByTagName(name)
                                                : context.elementsByTagName(name);
    for (int i = 0; i < found.size(); ++i) {
        Alternative a;
        a.context = found.at(i).toElement();
        a.steps = rest;
        alts.append(a);
    }
}

// A step below a known element creates what is missing, while a search by name does not: with a
// root r, "/r/a" adds a when there is none, but "//a" then gives an empty list.
QList<QDomNode> XMLFileHandler::getXPathDom(const QString &path)
{
    QList<QDomNode> result;
    if (path.isEmpty()) {
        return result;
    }
    QList<Alternative> alts = parseXPath(path);
    // Searches append alternatives, so the list grows while it is walked.
    for (int i = 0; i < alts.size(); ++i) {
        // Context and steps are copied because appendSearch may reallocate the list, which would
        // leave references into it dangling.
        QDomElement context = alts[i].context;
        const QStringList steps = alts[i].steps;
        bool ended = false;
        for (int s = 0; s < steps.size() && !ended; ++s) {
            const QString &step = steps.at(s);
            if (step.isEmpty()) {
                if (s + 1 < steps.size()) {
                    // The name after the empty step is used up by the search, so the rest starts
                    // two steps on: {"", "c", "d"} searches c and leaves {"d"}.
                    appendSearch(alts, context, steps.at(s + 1), steps.mid(s + 2));
                    ended = true;
                    context = QDomElement();
                } else {
                    // A trailing slash arrives here with ended still false, so "/r/a/" gives the
                    // same element as "/r/a".
                    break;
                }
            } else if (step.contains(QLatin1Char('@'))) {
                const QString attrName = step.mid(step.indexOf(QLatin1Char('@')) + 1);
                QDomAttr attr;
                if (!context.isNull()) {
                    attr = context.attributeNode(attrName);
                    if (attr.isNull()) {
                        // Creating the attribute empty gives the caller a node that belongs to the
                        // element. Steps after an attribute are not walked.
                        context.setAttribute(attrName, QString());
                        attr = context.attributeNode(attrName);
                    }
                } else {
                    attr = m_document.createAttribute(attrName);
                }
                result.append(attr);
                ended = true;
                context = QDomElement();
            } else if (step.contains(QLatin1Char('['))) {
                qDebug() << "XMLFileHandler::getXPathDom" << "EXACT ELEMENT []";
            } else if (step.contains(QLatin1Char('*'))) {
                qDebug() << "XMLFileHandler::getXPathDom" << "WILDCARD *";
            } else if (!context.isNull()) {
                context = getOrCreateChild(context, step);
            } else {
                // The first name of a relative path is searched in the whole document: "b/c" finds
                // each b and then takes, or creates, c below it.
                appendSearch(alts, QDomElement(), step, steps.mid(s + 1));
                ended = true;
            }
        }
        // An ended alternative has already added its attribute or handed its matches to later
        // alternatives.
        if (!ended && !context.isNull()) {
            result.append(context);
        }
    }
    return result;
}

// Reading goes through getXPathDom, so asking for the text of a missing child of the root creates
// that child and gives an empty string.
QString XMLFileHandler::getXPathText(const QString &path)
{
    const QList<QDomNode> nodes = getXPathDom(path);
    if (nodes.isEmpty()) {
        return QString();
    }
    return nodes.first().toElement().text();
}

// The part before the first slash is dropped, so "/a/b" makes a below start and b below a.
// Existing elements are reused, and the result holds just the node of the last part.
QList<QDomNode> XMLFileHandler::createXPath(const QDomNode &start, const QString &path)
{
    QList<QDomNode> result;
    if (path.isEmpty()) {
        return result;
    }
    QStringList parts = path.split(QLatin1Char('/'));
    parts.removeFirst();
    QDomNode node = start;
    for (const QString &part : parts) {
        node = getOrCreateChild(node, part);
    }
    result.append(node);
    return result;
}

// parent is a handle passed by value, so appending to it still changes the real tree. Among
// several children of that name the first is taken.
QDomElement XMLFileHandler::getOrCreateChild(QDomNode parent, const QString &name)
{
    QDomElement child = parent.firstChildElement(name);
    if (child.isNull()) {
        QDomDocument doc = parent.isDocument() ? parent.toDocument() : parent.ownerDocument();
        child = doc.createElement(name);
        parent.appendChild(child);
    }
    return child;
}

// A missing attribute and an empty one both read as an empty string here.
QString XMLFileHandler::currentValue(const QDomElement &node, const QString &attribute)
{
    return attribute.isEmpty() ? node.text() : node.attribute(attribute);
}

void XMLFileHandler::writeValue(QDomElement &node, const QString &attribute, const QString &value)
{
    if (!attribute.isEmpty()) {
        node.setAttribute(attribute, value);
        return;
    }
    QDomText text = node.ownerDocument().createTextNode(value);
    // An element without text keeps its children and gets the value after them: <a><b/></a>
    // becomes <a><b/>v</a>.
    if (node.text().isEmpty() || node.firstChild().isNull()) {
        node.appendChild(text);
    } else {
        node.replaceChild(text, node.firstChild());
    }
}

// Example with current value "c, a" and new value "b": XPATH_REPLACE gives "b", XPATH_APPEND "c,
// a, b" and XPATH_ADDSORTED "a, b, c". Another mode writes the current value back and still
// returns true.
bool XMLFileHandler::setXPathValue(QDomElement node, const QString &attribute, const QString &value,
                                   int mode)
{
    if (node.isNull()) {
        return false;
    }
    const QString current = currentValue(node, attribute);
    QString next = current;
    const QString sep = QStringLiteral(", ");
    switch (mode) {
    case XPATH_REPLACE:
        next = value;
        break;
    case XPATH_APPEND:
        next = current.isEmpty() ? value : current + sep + value;
        break;
    case XPATH_ADDSORTED: {
        // Skipping empty parts keeps an empty current value from becoming an empty first item,
        // which would put a separator in front.
        QStringList items = current.split(sep, Qt::SkipEmptyParts);
        if (!items.contains(value, Qt::CaseSensitive)) {
            items.append(value);
        }
        items.sort(Qt::CaseSensitive);
        next = items.join(sep);
        break;
    }
    default:
        break;
    }
    writeValue(node, attribute, next);
    return true;
}

bool XMLFileHandler::setXPathNumber(QDomElement node, const QString &attribute, int number, int mode)
{
    switch (mode) {
    case XPATH_REPLACE:
    case XPATH_APPEND:
    case XPATH_ADDSORTED:
        return setXPathValue(node, attribute, QString::number(number), mode);
    case XPATH_ADDNUMBER: {
        if (node.isNull()) {
            return false;
        }
        bool ok = false;
        // "12" plus 5 gives "17"; empty or non-numeric text counts as 0 and gives "5".
        qint64 current = currentValue(node, attribute).toLongLong(&ok);
        if (!ok) {
            current = 0;
        }
        writeValue(node, attribute, QString::number(current + number));
        return true;
    }
    default:
        // An unknown mode writes nothing and gives true, even for a null node.
        return true;
    }
}

// An empty path skips the file and just logs the text. "out" is written as "out.xml", while
// "OUT.XML" keeps its name. A failed write returns before the text is logged.
bool XMLFileHandler::print(const QString &path)
{
    qDebug() << "XMLFileHandler::print";
    if (m_document.isNull()) {
        qWarning() << "QDom is empty";
        return false;
    }
    const QByteArray text = m_document.toByteArray(1);
    if (!path.isEmpty()) {
        QString target = path;
        if (!target.endsWith(QLatin1String(".xml"), Qt::CaseInsensitive)) {
            target += QLatin1String(".xml");
        }
        // Written beside the target and renamed over it, so a failed write
        // never leaves a truncated file behind.
        AtomicFile file(target);
        if (!file.open() || !file.write(text) || !file.commit()) {
            qWarning() << "XMLFileHandler::print" << "Failed to open file stream" << target
                       << file.errorString();
            return false;
        }
    }
    // Splitting at white space breaks tags apart as well: <a x="1"> is logged as two pieces.
    const QStringList pieces =
        QString::fromUtf8(text).split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
    for (const QString &piece : pieces) {
        qDebug().noquote() << piece;
    }
    return true;
}

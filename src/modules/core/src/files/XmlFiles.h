#pragma once

#include <QDomDocument>
#include <QDomElement>
#include <QDomNode>
#include <QString>
#include <opencv2/core.hpp>

// XML documents on disk and matrices stored as XML elements.
//
// Matrix element: attributes "rows", "cols" (decimal integers) and "type"
// ("double", "float", "int", "byte"; "double" when missing); its text holds
// the values row after row separated by single blanks.
namespace qvdefs {

// Writes the document to `path`, indenting nested elements by `indent`
// blanks. The encoding is the one the document's XML declaration names
// (UTF-16 little-endian without byte-order mark for "utf-16"), UTF-8 without
// a declaration. The serialised bytes are parsed again before anything is
// written; they go to "<folder>/<complete base name>{uuid}.tmp", are flushed
// and synced, and the temporary file is renamed over the target, so the old
// file stays whole until the new one is complete. Returns false (with a debug
// message) when any step fails; the target is then untouched and the
// temporary file removed. Callers serialise writes of one file.
bool saveDomToFile(QDomDocument &document, QString path, int indent);
// The same; systemError (when given) gets the system's error code (errno)
// of a failed write, 0 when there is none (ENOSPC: the disk is full).
bool saveDomToFile(QDomDocument &document, QString path, int indent, int *systemError);

// The document as UTF-8 text (QDomDocument::toByteArray(indent)) with the
// attributes of every element in name order: Qt writes them in the order of
// a hash table that changes from process to process, so two runs that make
// the same document write the same bytes only this way. Everything else
// (text, comments, layout) is as Qt writes it.
QByteArray orderedXml(const QDomDocument &document, int indent);
// The same for UTF-8 text Qt wrote; other text is given back as it is.
QByteArray withOrderedAttributes(const QByteArray &utf8);

// Reads a matrix element. Without rows/cols (or either 0) the values form a
// column. A value count that differs from rows x cols gives an empty matrix;
// a null element or an unknown type gives an empty matrix and a message.
// Values that do not convert read as 0. finite (when given) tells whether
// every value read is a finite number: "nan" and "inf" convert, and readers
// of positions refuse them.
cv::Mat_<double> parseMat(const QDomElement &element, bool *finite = nullptr);

// The text without the characters XML 1.0 cannot hold (control characters
// other than tab and line ends, U+FFFE, U+FFFF, unpaired surrogates). A
// document holding them is written as it is and no strict reader takes it.
QString xmlSafeText(const QString &text);

// Moves the attribute `name` (every attribute when `name` is empty) from
// `from` to `to`, replacing attributes of the same name there. True when at
// least one attribute was moved.
bool moveAttributes(QDomElement from, QDomElement to, QString name);

// Appends every element named `tagName` below `from` (any depth) to `to`,
// the last one first, so they end up after the children `to` already has in
// reverse document order. True when at least one was found.
bool moveElementsByTagName(QString tagName, QDomElement from, QDomNode to);

// Every element named `tag` below `parent` (any depth), in document order,
// collected at once: the DOM's own list is live and callers change the tree.
QList<QDomElement> elementsBelow(const QDomElement &parent, const QString &tag);

// A new element `tag` of doc (not inserted) holding text.
QDomElement textElement(QDomDocument &doc, const QString &tag, const QString &text);

} // namespace qvdefs

// A new element `tagName` of `document` (not inserted) holding the matrix:
// "rows", "cols", "type" ("double" for CV_64F, "float" for CV_32F, "int" for
// CV_32S, none for other types) and the text form of cv::mat2QString.
QDomElement writeMatToDom(QDomDocument document, QString tagName, cv::Mat matrix);

#pragma once

#include <QByteArray>
#include <QString>

class QDomDocument;
class QIODevice;

// Reading XML files that come from a user (project, layout, scan index,
// configuration, job files). The DOM parser recurses once per nesting level,
// so a crafted file a few hundred kilobytes deep exhausts the stack; every
// such file is first walked with QXmlStreamReader, which does not recurse,
// and refused above a nesting depth no real file reaches.
namespace qvdefs {

// Deepest element nesting accepted; real files stay below 20 levels.
constexpr int kMaxXmlDepth = 256;

// False when an element of the XML in bytes lies more than maxDepth levels
// deep; line and column (when given) then name where. Other faults of the
// text are not judged here: the parser reports them. A text the stream
// reader cannot read to its end (a byte outside its encoding, a character
// XML cannot hold; the DOM parser reads on past both) is counted over its
// bytes instead, and refused when it declares entities.
bool xmlNestingWithin(const QByteArray &bytes, int maxDepth = kMaxXmlDepth, int *line = nullptr,
                      int *column = nullptr);

// QDomDocument::setContent after the nesting check. On failure error, line
// and column describe the fault as the parser would, and document is left
// as it was when the nesting check refused the text.
bool setXmlContent(QDomDocument &document, const QByteArray &bytes, bool namespaceProcessing = false,
                   QString *error = nullptr, int *line = nullptr, int *column = nullptr);
// The same for everything device still holds (read to its end).
bool setXmlContent(QDomDocument &document, QIODevice *device, bool namespaceProcessing = false,
                   QString *error = nullptr, int *line = nullptr, int *column = nullptr);

} // namespace qvdefs

#include "elements/annotation/AnnotationDom.h"

#include <QColor>

namespace annotationdom {

QDomElement writePoint2d(QDomDocument &document, double x, double y)
{
    QDomElement node = document.createElement(QStringLiteral("Point2d"));
    node.setAttribute(QStringLiteral("x"), x);
    node.setAttribute(QStringLiteral("y"), y);
    return node;
}

QPointF readPoint2d(const QDomElement &node)
{
    // toDouble gives 0 for an empty or unreadable text.
    return QPointF(node.attribute(QStringLiteral("x"), QString()).toDouble(),
                   node.attribute(QStringLiteral("y"), QString()).toDouble());
}

QDomElement writeFont(QDomDocument &document, const QFont &font)
{
    QDomElement node = document.createElement(QStringLiteral("Font"));
    node.setAttribute(QStringLiteral("family"), font.family());
    node.setAttribute(QStringLiteral("pointsize"), font.pointSize());
    return node;
}

QFont readFont(const QDomElement &node)
{
    QFont font;
    font.setFamily(node.attribute(QStringLiteral("family"), QString()));
    const int size = node.attribute(QStringLiteral("pointsize"), QString()).toInt();
    // Qt refuses sizes below 1 with a warning and keeps its default; the
    // node's value is what the file holds.
    if (size > 0) {
        font.setPointSize(size);
    }
    font.setWeight(QFont::Normal);
    font.setItalic(false);
    return font;
}

QColor readColor(const QDomElement &node, const QString &attribute)
{
    const QString text = node.attribute(attribute, QString());
    return text.isEmpty() ? QColor() : QColor(text);
}

} // namespace annotationdom

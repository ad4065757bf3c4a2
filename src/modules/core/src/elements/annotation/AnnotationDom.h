#pragma once

// Child nodes shared by the annotation nodes of layout files: sheet points
// ("Point2d" with the attributes x and y) and fonts ("Font" with family and
// an integer pointsize).

#include <QDomDocument>
#include <QDomElement>
#include <QFont>
#include <QPointF>

namespace annotationdom {

QDomElement writePoint2d(QDomDocument &document, double x, double y);
// x and y of the node; a missing node or attribute, or one that is not a
// number, reads as 0.
QPointF readPoint2d(const QDomElement &node);

// "Font" with family and the point size as an integer.
QDomElement writeFont(QDomDocument &document, const QFont &font);
// Family and point size of the node (a missing size reads as 0), normal
// weight, not italic.
QFont readFont(const QDomElement &node);

// A colour attribute: "#AARRGGBB" or "#RRGGBB"; an empty or unreadable value
// gives an invalid colour.
QColor readColor(const QDomElement &node, const QString &attribute);

} // namespace annotationdom

#pragma once

#include <QColor>

#include <memory>

class Element;
class QGraphicsItem;
class QGTextItem;
class colorSetting;

// The name labels of the registration feature items.
namespace featurelabels {

// Label text colour of a feature with status bit "intercon".
QColor interconColour();

// A label child of a feature item: neither selectable nor focusable, its text
// with a black drop shadow in the application's font and the given colour.
QGTextItem *createLabel(QGraphicsItem *parent, const QColor &colour);

// A panorama of a scan that is not upright is shown turned by half a turn, so
// the label of a feature of such a scan is turned back (mirrored in both
// axes); any other label stands upright.
void orientLabel(QGTextItem *label, const std::shared_ptr<Element> &feature);

// The kind's label colour, or the intercon colour for a feature with that
// status bit.
QColor labelColour(const std::shared_ptr<Element> &feature, const colorSetting *style, int kindColour);

} // namespace featurelabels

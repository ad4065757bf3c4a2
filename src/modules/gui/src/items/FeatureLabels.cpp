/*
 * Creates, colours and turns the name labels of feature items; a label's look is held in its
 * ElementText, which the functions change through a shared pointer.
 */
#include "items/FeatureLabels.h"

#include "items/QGBaseItem.h"
#include "items/QGTextItem.h"

#include "elements/ElementFeature.h"
#include "elements/ElementScan.h"
#include "elements/annotation/ElementText.h"

#include <QGuiApplication>

namespace featurelabels {

QColor interconColour()
{
    return QColor(QStringLiteral("#64FFA500"));
}

QGTextItem *createLabel(QGraphicsItem *parent, const QColor &colour)
{
    auto *label = new QGTextItem;
    label->setParentItem(parent);
    label->setFlag(QGraphicsItem::ItemIsSelectable, false);
    label->setFlag(QGraphicsItem::ItemIsFocusable, false);
    std::shared_ptr<ElementText> text = label->getLabelElement();
    text->setShadow(true);
    text->setShadowColor(Qt::black);
    text->setFont(QGuiApplication::font());
    text->setTextColor(colour);
    // Comes after the text settings, so the item is told about the finished element.
    label->notify(text);
    return label;
}

void orientLabel(QGTextItem *label, const std::shared_ptr<Element> &feature)
{
    std::shared_ptr<ElementText> text = label->getLabelElement();
    // A null feature, or one whose parent is not a scan, gives a null scan and counts as upright.
    auto scan = std::dynamic_pointer_cast<ElementScan>(feature ? feature->getParent() : nullptr);
    if (scan && !scan->isUpright()) {
        text->setScaleY(-1);
        text->setScaleX(-1);
    } else {
        text->setScaleY(1);
    }
}

QColor labelColour(const std::shared_ptr<Element> &feature, const colorSetting *style, int kindColour)
{
    auto f = std::dynamic_pointer_cast<ElementFeature>(feature);
    // The status bit wins over the kind's style; a null element or one that is no ElementFeature
    // falls through to the style colour.
    if (f && (f->getStatus() & ElementFeature::STATUS_INTERCON)) {
        return interconColour();
    }
    return QGBaseItem::styleColor(style, kindColour);
}

} // namespace featurelabels

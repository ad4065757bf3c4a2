/*
 * Shows a sphere feature as a filled circle with a cross and a label. notify chooses the rectangle
 * through inPanorama, either the feature's own projected rectangle or a square around its centre
 * in the sheet, and then refreshes the label. paint draws into the stored rectangle and repeats
 * the inPanorama test only to size the cross.
 */
#include "items/QGSphereRectItem.h"

#include "defs/ElementTypes.h"
#include "items/RectItemColours.h"

#include "items/FeatureLabels.h"
#include "items/QGTextItem.h"

#include "config/ConfigFileHandler.h"
#include "elements/ElementScan.h"
#include "elements/ElementSphereFeature.h"
#include "elements/ElementViewAble.h"
#include "elements/annotation/ElementText.h"

#include <QDebug>
#include <QLocale>
#include <QPainter>

namespace {

constexpr int kSphereLabelColour = 29;

} // namespace

QGSphereRectItem::QGSphereRectItem(QGraphicsItem *parent) : QGBaseItem(parent, qvdefs::TYPE_SPHERE)
{
    m_style = ConfigFileHandler::getInstance()->getColorSetting(true);
    m_label = featurelabels::createLabel(this, styleColor(m_style.get(), kSphereLabelColour));
    setFlag(QGraphicsItem::ItemIsSelectable, true);
    setAcceptHoverEvents(false);
    setZValue(2);
}

QGSphereRectItem::~QGSphereRectItem() = default;

bool QGSphereRectItem::inPanorama() const
{
    // Decided by the parent of the element, not by the view context. Without an element, or with a
    // parent that is not a scan, the sheet case applies.
    auto scan = std::dynamic_pointer_cast<ElementScan>(m_element ? m_element->getParent() : nullptr);
    return scan && scan->isRectLinear();
}

void QGSphereRectItem::notify(std::shared_ptr<Element> element)
{
    QGBaseItem::notify(element);
    auto sphere = std::dynamic_pointer_cast<ElementSphereFeature>(m_element);
    if (!sphere) {
        return;
    }
    std::shared_ptr<ElementText> text = m_label->getLabelElement();
    const double r = sphere->getRadius();
    // The factor 1000 turns metres into millimetres, without decimals: a radius of 0.0725 is shown
    // as 145 mm.
    text->setText(sphere->getName() + QLatin1Char('\n') + QLocale().toString(r * 2 * 1000, 'f', 0)
                  + QStringLiteral(" mm"));
    if (inPanorama()) {
        featurelabels::orientLabel(m_label, sphere);
        const QRectF rect = sphere->getProjectRect();
        // The label's position is set only when the rectangle changes; a repeated notify with the
        // same rectangle leaves it alone.
        if (rect != m_boundRect) {
            setBoundRect(rect);
            text->setPosition(rect.center());
        }
    } else {
        // In a sheet: the circle of the radius around the projected centre.
        const cv::Mat_<double> view = m_viewContext ? m_viewContext->getViewMatrix() : cv::Mat_<double>();
        const cv::Mat_<double> position = sphere->getGlobalPosition();
        // Without a 4x4 view matrix and three coordinates the previous rectangle stays, while the
        // label is still refreshed below.
        if (view.rows == 4 && view.cols == 4 && position.total() >= 3) {
            const cv::Mat_<double> p = (cv::Mat_<double>(4, 1) << position(0), position(1), position(2), 1.0);
            const cv::Mat_<double> projected = view * p;
            // The radius is used unscaled, so the circle fits only a view matrix that keeps
            // lengths. A projected centre of (10, 4) with radius 0.5 gives a square of side 1
            // starting at (9.5, 3.5).
            const QRectF rect(projected(0) - r, projected(1) - r, 2 * r, 2 * r);
            if (rect != m_boundRect) {
                setBoundRect(rect);
                text->setPosition(rect.center());
            }
        }
        text->setScaleY(-1);
    }
    text->setTextColor(featurelabels::labelColour(sphere, m_style.get(), kSphereLabelColour));
    m_label->setViewResolution(m_viewResolution);
    m_label->setStyle(m_style);
    m_label->setVisible(true);
    m_label->notify(text);
    invalidateInScene();
}

void QGSphereRectItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *)
{
    if (!m_element || !m_style) {
        qDebug().noquote() << " No Element Set";
        return;
    }
    clipToExposed(painter, option);
    painter->setRenderHint(QPainter::Antialiasing, true);
    const double v = m_viewResolution;
    const bool selected = isSelected();
    painter->setBrush(styleColor(m_style.get(), selected ? kSelectedFillColour : kFillColour));
    painter->setPen(QPen(QBrush(QColor(0, 0, 0, 128)), 2 * v, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter->drawEllipse(m_boundRect);
    // Panorama pixels are the scene units there; in a sheet the cross keeps
    // its size on screen.
    const double half = inPanorama() ? 5.0 : 5.0 * v;
    const QPointF c = m_boundRect.center();
    const QLineF cross[2] = {QLineF(c.x() - half, c.y(), c.x() + half, c.y()),
                             QLineF(c.x(), c.y() - half, c.x(), c.y() + half)};
    painter->drawLines(cross, 2);
    if (selected) {
        // The brush must be cleared first, otherwise drawRect would fill the frame and cover the
        // circle and the cross.
        painter->setBrush(Qt::NoBrush);
        painter->setPen(QPen(QBrush(QColor(255, 255, 255, 128)), 2 * v, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        painter->drawRect(m_boundRect);
    }
}

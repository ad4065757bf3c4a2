/*
 * Shows an export box either as its editable outline, in the view whose projection matches the
 * element's, or as a rectangle derived from its eight corners in other views. isOwnView makes that
 * choice for both notify and paint, so the transform and bounds set by one fit what the other
 * draws. Each notify path hides the markers belonging to the other, since one item carries both
 * sets.
 */
#include "items/QGCloudExportItem.h"

#include "defs/ElementTypes.h"

#include "items/OutlinePreview.h"
#include "items/QGMarkerItem.h"

#include "elements/ElementViewAble.h"
#include "elements/product/ElementCloudExport.h"
#include "geometry/Motions.h"

#include <QPainter>

#include <cmath>

namespace {

double length4(const cv::Mat_<double> &d)
{
    // The difference of two points with fourth component 1 has 0 there, so this is their length in
    // space: (0, 3, 4, 0) gives 5, where lengthXY gives 3.
    return std::sqrt(d.dot(d));
}

double lengthXY(const cv::Mat_<double> &d)
{
    return std::hypot(d(0), d(1));
}

} // namespace

QGCloudExportItem::QGCloudExportItem(QGraphicsItem *parent) : QGBaseItem(parent, qvdefs::TYPE_CLOUDEXPORT)
{
    const unsigned int types[3] = {QGMarkerItem::DoubleTriangle, QGMarkerItem::DoubleTriangle,
                                   QGMarkerItem::SmallCircle};
    for (int i = 0; i < 3; ++i) {
        m_fixed[i] = new QGMarkerItem(types[i], this);
        m_fixed[i]->setVisible(false);
    }
    setFlag(QGraphicsItem::ItemIsSelectable, true);
}

// The markers are child items, which Qt deletes together with their parent.
QGCloudExportItem::~QGCloudExportItem() = default;

bool QGCloudExportItem::isOwnView() const
{
    // Without a context or an element this is false, which sends notify down the other-view path.
    return m_viewContext && m_element && m_viewContext->getViewProjection() == m_element->getProjection();
}

void QGCloudExportItem::notify(std::shared_ptr<Element> element)
{
    QGBaseItem::notify(element);
    if (isOwnView()) {
        notifyOwnView();
    } else {
        notifyOtherView();
    }
}

void QGCloudExportItem::notifyOwnView()
{
    auto box = std::dynamic_pointer_cast<ElementCloudExport>(m_element);
    if (!box) {
        return;
    }
    const double r = m_viewResolution;
    QPolygonF p = box->getPolygon();
    // Adding the cursor point keeps p non-empty, so p.first() below is valid even before the first
    // vertex is set. It also makes the bounds cover the rubber band.
    p << box->getCursorPoint();
    if (p.size() > 2 && !box->isClosed()) {
        p << p.first();
    }
    // Item coordinates are relative to the first vertex.
    QTransform t = transform();
    if (t.dx() != p.first().x() || t.dy() != p.first().y()) {
        t = QTransform::fromTranslate(p.first().x(), p.first().y());
        setTransform(t);
    }
    const QTransform inverse = t.inverted();
    const QPolygonF local = inverse.map(p);
    setBoundRect(inverse.mapRect(p.boundingRect()), true, 10);
    QPainterPath path;
    path.addPolygon(local);
    // A non-empty path makes the base shape follow the outline, so a click in an empty corner of
    // the bounding rectangle misses the item.
    m_shapePath = path;

    // Takes off the two points added above: three open vertices become 3 + 1 + 1 = 5 points and
    // get 3 markers. A lone vertex gives 2 - 2 = 0, and the clamp covers an empty outline.
    const int vertices = std::max(0, static_cast<int>(p.size()) - 2);
    // The list grows but does not shrink; surplus markers are hidden below and used again when the
    // outline gets longer.
    while (m_vertexMarkers.size() < vertices) {
        auto *marker = new QGMarkerItem(QGMarkerItem::SquareCross, this);
        marker->setStyle(m_style);
        m_vertexMarkers << marker;
    }
    const bool shown = box->isActive() && box->getProcessStatus() != ElementProcessable::JOB_DONE;
    for (int i = 0; i < m_vertexMarkers.size(); ++i) {
        if (i < vertices) {
            m_vertexMarkers[i]->setFullTransform(local[i], 0, r);
        }
        // Markers left over from a longer outline stand on no vertex.
        m_vertexMarkers[i]->setVisible(shown && i < vertices);
    }
    for (QGMarkerItem *marker : m_fixed) {
        marker->setVisible(false);
    }
    invalidateInScene();
}

void QGCloudExportItem::notifyOtherView()
{
    auto box = std::dynamic_pointer_cast<ElementCloudExport>(m_element);
    setFlag(QGraphicsItem::ItemIsSelectable, false);
    if (!box || !m_viewContext) {
        return;
    }
    const double r = m_viewResolution;
    const cv::Mat_<double> corners = box->getBoxCorners();
    const cv::Mat_<double> lives = box->getLivesProjM();
    cv::Mat_<double> v = m_viewContext->getViewMatrix();
    // Wants one homogeneous corner per column. Otherwise the fixed markers are hidden, and the
    // transform and bounds stay as they were.
    if (corners.rows != 4 || corners.cols != 8 || lives.rows != 4 || lives.cols != 4) {
        for (QGMarkerItem *marker : m_fixed) {
            marker->setVisible(false);
        }
        return;
    }
    if (v.rows != 4 || v.cols != 4) {
        v = cv::Mat_<double>::eye(4, 4);
    }
    const cv::Mat_<double> world = cv::getInverseMotion(lives, false) * corners;
    const cv::Mat_<double> a = v * world.col(2);
    const cv::Mat_<double> b = v * world.col(4);
    const cv::Mat_<double> m = v * world.col(5);
    const cv::Mat_<double> l = v * world.col(6);
    // k is the midpoint of corners 5 and 6, so up and down are both half their distance in space:
    // with m = (0, 2, 0, 1) and l = (0, -2, 0, 1) each is 2.
    const cv::Mat_<double> k = (m + l) / 2;
    const double up = length4(k - m);
    const double down = length4(k - l);

    m_fixed[2]->setStyle(m_style);
    m_fixed[2]->setFullTransform(QPointF(0, 0), 0, r);
    m_fixed[2]->setVisible(false);
    const bool processed = box->getProcessStatus() == ElementProcessable::JOB_DONE;
    const QPointF places[2] = {QPointF(0, up), QPointF(0, -down)};
    for (int i = 0; i < 2; ++i) {
        m_fixed[i]->setStyle(m_style);
        m_fixed[i]->setFullTransform(places[i], 0, r);
        m_fixed[i]->setVisible(box->isActive() && !processed);
    }
    // Vertex markers may remain from an earlier notify in the box's own view.
    for (QGMarkerItem *marker : m_vertexMarkers) {
        marker->setVisible(false);
    }

    // The half width is the larger distance in the view plane from k to corners 2 and 4, which
    // keeps the rectangle symmetric about k.
    const double d = std::max(lengthXY(k - b), lengthXY(k - a));
    setBoundRect(QRectF(QPointF(-d, -down), QPointF(d, up)), true, r);
    const double alpha = std::atan2(m(1) - k(1), m(0) - k(0));
    QTransform t;
    t.translate(k(0), k(1));
    // Turns the item's y axis to point from k to m. If m lies along +x, alpha is 0 and the turn of
    // -90 degrees carries (0, up) to (up, 0); if both share x and y, atan2 yields 0.
    t.rotateRadians(alpha - M_PI / 2);
    setTransform(t);
    invalidateInScene();
}

void QGCloudExportItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *)
{
    clipToExposed(painter, option);
    if (!std::dynamic_pointer_cast<ElementCloudExport>(m_element) || !m_style) {
        return;
    }
    if (isOwnView()) {
        paintOwnView(painter);
    } else {
        paintOtherView(painter);
    }
}

void QGCloudExportItem::paintOwnView(QPainter *painter)
{
    auto box = std::dynamic_pointer_cast<ElementCloudExport>(m_element);
    const colorSetting *style = m_style.get();
    const double r = m_viewResolution;
    const QTransform inverse = transform().inverted();
    const QPolygonF outline = box->getPolygon();
    const QPointF band = box->getCursorPoint();
    const QPolygonF p = inverse.map(outline);
    QBrush brush;
    if (isSelected()) {
        painter->setPen(QPen(styleColor(style, 14), 2 * r, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        brush = QBrush(styleColor(style, 3));
    } else {
        painter->setPen(QPen(styleColor(style, 13), 2 * r, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        brush = QBrush(outlinepreview::processingFill(style, box->getProcessStatus()));
    }
    // A single point equals itself and would count as closed, hence the size test.
    if (p.size() > 1 && p.isClosed()) {
        painter->setBrush(brush);
        painter->drawPolygon(p);
        return;
    }
    painter->setBrush(Qt::NoBrush);
    // The crossing test gets outline and band both in sheet coordinates, while the drawing gets
    // both in item coordinates; the two kinds must not be mixed in one call.
    outlinepreview::drawDrawing(painter, style, p, inverse.map(band), outlinepreview::bandCrosses(outline, band), r,
                                brush);
}

void QGCloudExportItem::paintOtherView(QPainter *painter)
{
    // The element is asked because this item is not selectable in other views and so reports no
    // selection of its own.
    if (!m_element->isSelected()) {
        return;
    }
    const double r = m_viewResolution;
    painter->setPen(QPen(styleColor(m_style.get(), 14), r, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter->setBrush(styleColor(m_style.get(), 0));
    // Drawn one pixel inside the bounds, so the outer half of the one-pixel pen is not clipped.
    painter->drawRect(m_boundRect.adjusted(r, r, -r, -r));
}

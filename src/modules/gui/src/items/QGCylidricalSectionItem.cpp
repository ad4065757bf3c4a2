/*
 * Shows an unrolled section around an ellipse and supplies the frame that other section items
 * build on. notify stores the element, chooses plan or side mode and calls the matching update
 * method, which computes bounds, shape path and marker placement from the section's numbered
 * handles and the view matrix. paint makes the same choice and hands over to paintPlan or
 * paintSide, which use the cached bounds and shape. Sizes given in multiples of m_viewResolution
 * follow the view's scale. The update methods return early when a handle or the curve is missing,
 * leaving the earlier geometry in place.
 */
#include "items/QGCylidricalSectionItem.h"

#include "defs/ElementTypes.h"

#include "config/colorSetting.h"
#include "curves/EllipseCurve.h"
#include "elements/ElementProcessable.h"
#include "elements/ElementViewAble.h"
#include "elements/spacewarp/ElementSpaceWarp.h"
#include "geometry/Boxes.h"
#include "geometry/Motions.h"

#include <QPainter>
#include <QPen>
#include <QTransform>

#include <algorithm>
#include <cmath>

namespace {

QPen squarePen(const QColor &color, double width, Qt::PenStyle style = Qt::SolidLine)
{
    return QPen(QBrush(color), width, style, Qt::SquareCap, Qt::BevelJoin);
}

// Converts to double first, so that element access is valid for input of another depth, and
// returns a 4x1 column that can be multiplied by a 4x4 matrix. The callers pass homogeneous points
// of four elements.
cv::Mat_<double> asPoint(const cv::Mat &m)
{
    cv::Mat values;
    m.convertTo(values, CV_64F);
    return cv::Mat_<double>(values.reshape(1, 4)).clone();
}

// The band of a cylinder: the ellipses of radii (R1 + b, R2 + b) and
// (R1 + e, R2 + e) about the origin; filled odd-even it is the ring between.
QPainterPath ringPath(double r1, double r2, double b, double e)
{
    // With r1 = r2 = 10, b = -1 and e = 2 the radii are 9 and 12. A point at distance 10 lies
    // inside one ellipse and is filled; a point at distance 5 lies inside both and stays empty.
    QPainterPath path;
    path.setFillRule(Qt::OddEvenFill);
    path.addEllipse(QPointF(0, 0), r1 + b, r2 + b);
    path.closeSubpath();
    path.addEllipse(QPointF(0, 0), r1 + e, r2 + e);
    path.closeSubpath();
    return path;
}

// QTransform applies the step added last first, so points are rotated about the origin and then
// moved to the centre. With a quarter turn and centre (5, 5), the point (10, 0) goes to (0, 10)
// and ends at (5, 15).
QTransform ellipseFrame(QPointF centre, double angle)
{
    QTransform t;
    t.translate(centre.x(), centre.y());
    t.rotateRadians(angle);
    return t;
}

} // namespace

QGCylidricalSectionItem::QGCylidricalSectionItem(QGraphicsItem *parent)
    : QGCylidricalSectionItem(parent, qvdefs::TYPE_CYLINDRICALSECTION)
{
}

QGCylidricalSectionItem::QGCylidricalSectionItem(QGraphicsItem *parent, int type)
    : QGBaseItem(parent, type)
    , m_centre(QGMarkerItem::SmallCircle)
    , m_direction(QGMarkerItem::Arrow)
    , m_projection(QGMarkerItem::SquareCross)
    , m_heightTop(QGMarkerItem::DoubleTriangle)
    , m_heightBottom(QGMarkerItem::DoubleTriangle)
    , m_offsetInner(QGMarkerItem::DoubleTriangle)
    , m_offsetOuter(QGMarkerItem::DoubleTriangle)
{
    setFlag(QGraphicsItem::ItemIsSelectable, true);
    // The markers start hidden and without a parent; placeMarker attaches each one when it first
    // has a position.
    for (QGMarkerItem *m : {&m_centre, &m_direction, &m_projection, &m_heightTop, &m_heightBottom, &m_offsetInner,
                            &m_offsetOuter}) {
        m->setVisible(false);
    }
}

QGCylidricalSectionItem::~QGCylidricalSectionItem()
{
    // The on-demand markers are children; the member markers leave their
    // parent in their own destructors.
    qDeleteAll(m_axisMarkers);
    m_axisMarkers.clear();
}

std::shared_ptr<ElementSpaceWarp> QGCylidricalSectionItem::section() const
{
    return std::dynamic_pointer_cast<ElementSpaceWarp>(m_element);
}

bool QGCylidricalSectionItem::isPlanMode() const
{
    if (!m_element) {
        return false;
    }
    // Without a view context the projection counts as 0, so only a section whose own projection is
    // 0 is then in plan mode.
    const int viewProjection = m_viewContext ? m_viewContext->getViewProjection() : 0;
    return viewProjection == m_element->getProjection();
}

cv::Mat_<double> QGCylidricalSectionItem::viewMatrix() const
{
    if (m_viewContext) {
        const cv::Mat_<double> m = m_viewContext->getViewMatrix();
        // A matrix of the wrong size, or one holding NaN or infinite values, is replaced by the
        // identity, so it can't spread into item positions.
        if (m.rows == 4 && m.cols == 4 && cv::checkRange(m)) {
            return m;
        }
    }
    return cv::Mat_<double>::eye(4, 4);
}

bool QGCylidricalSectionItem::viewPoint(int id, const cv::Mat_<double> &view, cv::Mat_<double> &at) const
{
    if (!m_element) {
        return false;
    }
    const auto it = m_element->handles.constFind(id);
    // A handle counts as missing unless it has exactly four elements. On failure the output is
    // left untouched, so callers must test the result before using it.
    if (it == m_element->handles.constEnd() || it->total() != 4) {
        return false;
    }
    at = view * asPoint(*it);
    return true;
}

bool QGCylidricalSectionItem::viewPoint(int id, QPointF &at) const
{
    cv::Mat_<double> p;
    if (!viewPoint(id, viewMatrix(), p)) {
        return false;
    }
    // x and y are taken as they are, without dividing by w, which fits view matrices that keep w
    // at 1.
    at = QPointF(p(0), p(1));
    return true;
}

bool QGCylidricalSectionItem::isDone() const
{
    // The cast yields null both for a missing element and for one that is not processable, and
    // either case counts as not done.
    auto *job = dynamic_cast<ElementProcessable *>(m_element.get());
    return job && job->getProcessStatus() == ElementProcessable::JOB_DONE;
}

QColor QGCylidricalSectionItem::stateFill() const
{
    // Selection takes precedence over the job state. m_element is dereferenced unchecked here, so
    // callers must have tested it, as paint does.
    if (m_element->isSelected()) {
        return styleColor(m_style.get(), 3);
    }
    return styleColor(m_style.get(), isDone() ? 2 : 4);
}

void QGCylidricalSectionItem::placeMarker(QGMarkerItem &marker, QPointF at, double angle, bool shown)
{
    if (marker.parentItem() != this) {
        marker.setParentItem(this);
    }
    marker.setStyle(getStyle());
    marker.notify(m_element);
    // Position and visibility are set after the marker's notify, so the values passed in are the
    // ones that remain.
    marker.setFullTransform(at, angle, m_viewResolution);
    marker.setVisible(shown);
}

void QGCylidricalSectionItem::updateAxisMarkers()
{
    const std::shared_ptr<ElementSpaceWarp> warp = section();
    if (!warp) {
        return;
    }
    // The points arrive already multiplied by the view matrix, so their x and y serve directly as
    // marker positions.
    const QList<cv::Mat> points = warp->getCurveHandles(viewMatrix());
    const bool active = warp->isActive();
    for (int k = 0; k < points.size(); ++k) {
        // Existing markers are reused by index, and a new one is made only for an index past the
        // end or an empty slot. This keeps the marker objects stable while the number of points
        // does not change.
        if (k >= m_axisMarkers.size() || !m_axisMarkers[k]) {
            auto *marker = new QGMarkerItem(QGMarkerItem::CircleCross, this);
            marker->setVisible(false);
            if (k < m_axisMarkers.size()) {
                m_axisMarkers[k] = marker;
            } else {
                m_axisMarkers.append(marker);
            }
        }
        QGMarkerItem *marker = m_axisMarkers[k];
        const cv::Mat_<double> p = asPoint(points[k]);
        marker->setStyle(getStyle());
        marker->notify(m_element);
        marker->setFullTransform(QPointF(p(0), p(1)), 0, m_viewResolution);
        marker->setVisible(active);
    }
    // Going from five points to three removes the markers at indexes 4 and 3. Each leaves the list
    // before it is deleted, so the list never holds a dangling pointer.
    while (m_axisMarkers.size() > points.size()) {
        QGMarkerItem *marker = m_axisMarkers.takeLast();
        if (marker) {
            marker->setParentItem(nullptr);
            delete marker;
        }
    }
}

void QGCylidricalSectionItem::notify(std::shared_ptr<Element> element)
{
    // The pointer is moved into the base call, so the parameter is empty afterwards and everything
    // below reads the section through m_element.
    QGBaseItem::notify(std::move(element));
    if (!section()) {
        return;
    }
    if (isPlanMode()) {
        updateAxisMarkers();
        updatePlanView();
    } else {
        updateSideView();
    }
    invalidateInScene();
    if (!isDone()) {
        return;
    }
    // Hiding has to follow the update calls, because those show the axis and offset markers again
    // whenever the section is active.
    for (QGMarkerItem *marker : m_axisMarkers) {
        if (marker) {
            marker->setVisible(false);
        }
    }
    m_offsetInner.setVisible(false);
    m_offsetOuter.setVisible(false);
}

void QGCylidricalSectionItem::updatePlanView()
{
    const std::shared_ptr<ElementSpaceWarp> warp = section();
    QPointF c;
    if (!warp || !viewPoint(1, c)) {
        return;
    }
    const auto ellipse = std::dynamic_pointer_cast<EllipseCurve>(warp->getCurve());
    if (!ellipse) {
        return;
    }
    const double r1 = ellipse->getR1();
    const double r2 = ellipse->getR2();
    const double b = ellipse->getBegin();
    const double e = ellipse->getEnd();
    // The square around the centre does not depend on the ellipse's rotation. With radii 30 and 20
    // and an end offset of 5, h is 40, while the outer ellipse reaches 35.
    const double h = 2 * e + std::max(r1, r2);
    setBoundRect(QRectF(c - QPointF(h, h), c + QPointF(h, h)), true, 10);

    const bool active = warp->isActive();
    placeMarker(m_centre, c, 0, active);
    const double boxAngle = warp->getBoxAngle();
    QPointF at;
    if (viewPoint(4, at)) {
        // The direction marker is turned by half a circle when the section does not run clockwise.
        placeMarker(m_direction, at, warp->getClockwise() ? boxAngle : boxAngle + M_PI, active);
    }
    if (viewPoint(100, at)) {
        placeMarker(m_offsetInner, at, boxAngle + M_PI / 2, active);
    }
    if (viewPoint(101, at)) {
        placeMarker(m_offsetOuter, at, boxAngle + M_PI / 2, active);
    }
    // Kept in sheet coordinates, because paintPlan draws this same path for an unselected section.
    m_shapePath = ellipseFrame(c, ellipse->getAngle()).map(ringPath(r1, r2, b, e));
}

void QGCylidricalSectionItem::updateSideView()
{
    setFlag(QGraphicsItem::ItemIsSelectable, false);
    const std::shared_ptr<ElementSpaceWarp> warp = section();
    const cv::Mat_<double> view = viewMatrix();
    cv::Mat_<double> a, t, bottom;
    // All three handles are needed: 1 is the centre, 6 the top and 7 the bottom of the height.
    if (!warp || !viewPoint(1, view, a) || !viewPoint(6, view, t) || !viewPoint(7, view, bottom)) {
        return;
    }
    const auto ellipse = std::dynamic_pointer_cast<EllipseCurve>(warp->getCurve());
    if (!ellipse) {
        return;
    }
    // The height markers use the distances between the handles themselves, not their projections.
    // They are placed in the item's own frame, where the centre is the origin and the height runs
    // along y.
    const cv::Mat_<double> h1 = asPoint(warp->handles.value(1));
    const double up = cv::norm(h1 - asPoint(warp->handles.value(6)));
    const double down = cv::norm(h1 - asPoint(warp->handles.value(7)));
    const bool active = warp->isActive();
    placeMarker(m_centre, QPointF(0, 0), 0, active);
    placeMarker(m_heightTop, QPointF(0, up), 0, active);
    placeMarker(m_heightBottom, QPointF(0, -down), 0, active);
    if (isDone()) {
        m_heightTop.setVisible(false);
        m_heightBottom.setVisible(false);
    }

    // Direction from the centre to the top handle as seen in the view. A top straight along +y
    // gives 90 degrees, and the quarter turn subtracted further down then leaves the item
    // unrotated.
    const double angle = std::atan2(t(1) - a(1), t(0) - a(0));
    // Half width: the widest x of the outer ellipse seen through V. The
    // samples are directions (w = 0), so V's translation does not enter.
    const double r1 = ellipse->getR1() + ellipse->getEnd();
    const double r2 = ellipse->getR2() + ellipse->getEnd();
    cv::Mat_<double> rz = cv::Mat_<double>::eye(4, 4);
    cv::rotRollPitchYaw(0.0, 0.0, ellipse->getAngle(), rz);
    const cv::Mat_<double> m = view * rz;
    double w = 0;
    // Half a turn is enough, since opposite points of an ellipse differ only in sign and the
    // absolute value is taken. The 101 samples are 1.8 degrees apart; seen without rotation, the
    // first one already gives w = r1.
    for (int i = 0; i <= 100; ++i) {
        const double s = i * M_PI / 100;
        const cv::Mat_<double> d = (cv::Mat_<double>(4, 1) << std::cos(s) * r1, std::sin(s) * r2, 0.0, 0.0);
        w = std::max(w, std::abs(cv::Mat_<double>(m * d)(0)));
    }
    const double above = std::hypot(t(0) - a(0), t(1) - a(1));
    const double below = std::hypot(bottom(0) - a(0), bottom(1) - a(1));
    // The rectangle is in item coordinates, with the centre at (0, 0), and reaches from the bottom
    // to the top handle. The transform set below carries it into the view.
    setBoundRect(QRectF(QPointF(-w, -below), QPointF(w, above)), true, 2 * m_viewResolution);
    QTransform frame;
    frame.translate(a(0), a(1));
    frame.rotateRadians(angle - M_PI / 2);
    setTransform(frame);
}

void QGCylidricalSectionItem::updateAxisSideView(bool widened)
{
    setFlag(QGraphicsItem::ItemIsSelectable, false);
    const std::shared_ptr<ElementSpaceWarp> warp = section();
    const cv::Mat_<double> view = viewMatrix();
    cv::Mat_<double> top, bottom, a;
    if (!warp || !viewPoint(6, view, top) || !viewPoint(7, view, bottom) || !viewPoint(1, view, a)) {
        return;
    }
    // Item frame: origin at the centre, +y from the bottom towards the top
    // height handle.
    const double angle = std::atan2(top(1) - bottom(1), top(0) - bottom(0)) - M_PI / 2;
    cv::Mat_<double> frame = cv::Mat_<double>::eye(4, 4);
    cv::rotRollPitchYaw(0.0, 0.0, angle, frame);
    frame(0, 3) = a(0);
    frame(1, 3) = a(1);
    // The inverse of the item's placement takes view coordinates into the item frame, so extents
    // can be read along the item's own x and y.
    const cv::Mat_<double> toItem = cv::getInverseMotion(frame, false);
    const cv::Mat_<double> t = toItem * top;
    const cv::Mat_<double> u = toItem * bottom;
    const cv::Mat box = cv::getBoundingBox(warp->getCurveHandles(cv::Mat(toItem * view)), 0);
    // The box is expected as eight homogeneous corners, one per column. Any other shape ends the
    // update before bounds or transform change.
    if (box.rows != 4 || box.cols != 8) {
        return;
    }
    // Columns 0 and 6 are read as the corners with the smallest and the largest x.
    double xmin = box.at<double>(0, 0);
    double xmax = box.at<double>(0, 6);
    // The offsets are added with their signs, so a negative begin moves the left edge outwards. An
    // extent of 0 to 100 with offsets -5 and 5 becomes -5 to 105.
    if (widened && warp->getCurve()) {
        xmin += warp->getCurve()->getBegin();
        xmax += warp->getCurve()->getEnd();
    }
    setBoundRect(QRectF(QPointF(xmin, t(1)), QPointF(xmax, u(1))), true, 2 * m_viewResolution);
    QTransform placement;
    placement.translate(a(0), a(1));
    placement.rotateRadians(angle);
    setTransform(placement);
    const bool active = warp->isActive();
    placeMarker(m_centre, QPointF(0, 0), 0, active);
    placeMarker(m_heightTop, QPointF(0, t(1)), 0, active);
    placeMarker(m_heightBottom, QPointF(0, u(1)), 0, active);
}

void QGCylidricalSectionItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *)
{
    clipToExposed(painter, option);
    // The mode painters use the element, the style and the section without testing them again, so
    // this check has to stay ahead of them.
    if (!m_element || !m_style || !section()) {
        return;
    }
    painter->setRenderHint(QPainter::Antialiasing, true);
    if (isPlanMode()) {
        paintPlan(painter);
    } else {
        paintSide(painter);
    }
}

void QGCylidricalSectionItem::paintPlan(QPainter *painter)
{
    const std::shared_ptr<ElementSpaceWarp> warp = section();
    const auto ellipse = std::dynamic_pointer_cast<EllipseCurve>(warp->getCurve());
    cv::Mat_<double> lives = warp->getLivesProjM();
    // Without a usable 4x4 live matrix the centre is taken from the handle unchanged.
    if (lives.rows != 4 || lives.cols != 4) {
        lives = cv::Mat_<double>::eye(4, 4);
    }
    cv::Mat_<double> c;
    if (!ellipse || ellipse->getControlPoints().size() < 5 || !viewPoint(1, lives, c)) {
        return;
    }
    const double r = m_viewResolution;
    const double r1 = ellipse->getR1();
    const double r2 = ellipse->getR2();
    const QTransform frame = ellipseFrame(QPointF(c(0), c(1)), ellipse->getAngle());
    const bool sectionSelected = warp->isSelected();
    const colorSetting *style = m_style.get();

    painter->setPen(roundPen(styleColor(style, 10), r));
    // A selected section is rebuilt from the curve's present values and the live matrix, so it can
    // differ from the shape path stored at the last notify.
    if (sectionSelected) {
        painter->setBrush(styleColor(style, 3));
        painter->drawPath(frame.map(ringPath(r1, r2, ellipse->getBegin(), ellipse->getEnd())));
    } else {
        painter->setBrush(stateFill());
        painter->drawPath(m_shapePath);
    }

    painter->setBrush(Qt::NoBrush);
    painter->setPen(axisPen());
    QPainterPath axis;
    axis.addEllipse(QPointF(0, 0), r1, r2);
    painter->drawPath(frame.map(axis));

    if (!sectionSelected) {
        return;
    }
    // The turning sense: a radius to the -x vertex and a quarter arc with an
    // arrow head, over +90 degrees when clockwise.
    const bool clockwise = warp->getClockwise();
    painter->setPen(squarePen(styleColor(style, 14), r, Qt::DashLine));
    QPainterPath sense;
    sense.moveTo(0, 0);
    sense.lineTo(-r1, 0);
    sense.closeSubpath();
    sense.moveTo(0, 0);
    // Qt measures arc angles counter-clockwise from +x with y pointing down, so 180 is the point
    // (-25r, 0). Sweeping +90 ends at (0, 25r) and -90 at (0, -25r), which is where the head's tip
    // is put through s.
    sense.arcTo(QRectF(-25 * r, -25 * r, 50 * r, 50 * r), 180, clockwise ? 90 : -90);
    sense.closeSubpath();
    painter->drawPath(frame.map(sense));
    const double s = clockwise ? 1 : -1;
    QPolygonF head({QPointF(0, s * 25 * r), QPointF(-6 * r, s * 27 * r), QPointF(-4 * r, s * 20 * r),
                    QPointF(0, s * 25 * r)});
    // The brush is set only now, so the head is filled while the dashed arc above stays an
    // outline.
    painter->setBrush(styleColor(style, 14));
    painter->drawPolygon(frame.map(head));
}

void QGCylidricalSectionItem::paintSide(QPainter *painter)
{
    const std::shared_ptr<ElementSpaceWarp> warp = section();
    const auto ellipse = std::dynamic_pointer_cast<EllipseCurve>(warp->getCurve());
    if (!warp->isSelected() || !warp->handles.contains(1) || !ellipse || ellipse->getControlPoints().size() < 5) {
        return;
    }
    const double r = m_viewResolution;
    painter->setPen(roundPen(styleColor(m_style.get(), 10), r));
    painter->setBrush(styleColor(m_style.get(), 3));
    // The inset of r keeps the outline, which is r wide, inside the bounding rectangle.
    painter->drawRect(m_boundRect.adjusted(r, r, -r, -r));
    const cv::Mat_<double> h1 = asPoint(warp->handles.value(1));
    const double up = warp->handles.contains(6) ? cv::norm(h1 - asPoint(warp->handles.value(6))) : 0.0;
    const double down = warp->handles.contains(7) ? cv::norm(h1 - asPoint(warp->handles.value(7))) : 0.0;
    painter->setPen(roundPen(styleColor(m_style.get(), 10), r, Qt::DashLine));
    painter->drawLine(QPointF(0, up), QPointF(0, -down));
}

QPen QGCylidricalSectionItem::roundPen(const QColor &color, double width, Qt::PenStyle style)
{
    return QPen(QBrush(color), width, style, Qt::RoundCap, Qt::RoundJoin);
}

QPen QGCylidricalSectionItem::axisPen() const
{
    // The item's own selection state picks the colour here, whereas stateFill asks the element.
    return roundPen(styleColor(m_style.get(), isSelected() ? 11 : 10), 2 * m_viewResolution, Qt::DashDotLine);
}

void QGCylidricalSectionItem::paintSideBox(QPainter *painter)
{
    if (!m_element->isSelected()) {
        return;
    }
    const double r = m_viewResolution;
    painter->setPen(roundPen(styleColor(m_style.get(), 14), r));
    painter->setBrush(styleColor(m_style.get(), 3));
    // Uses the rectangle left by updateAxisSideView, drawn in the item frame that method set and
    // inset to keep the outline within it.
    painter->drawRect(m_boundRect.adjusted(r, r, -r, -r));
}

/*
 * Turns the handles of a section's box into a rectangle, markers and a label for the view that
 * shows it. On notify the handles and the centre go through the view matrix into a BoxInView;
 * updateTopBox or updateSideBox, chosen by the section's projection, then derives the four edge
 * points, places the markers and sets the item's frame. Bounds, label and the finished-job marker
 * state follow from these, in that order. The edge points are relative to the box centre in the
 * item's own frame, and paint works from them without going back to the handles.
 */
#include "items/QGBaseSectionItem.h"

#include "defs/ElementTypes.h"

#include "items/QGMarkerItem.h"
#include "items/QGTextItem.h"

#include "elements/ElementBaseSection.h"
#include "elements/ElementViewAble.h"
#include "elements/annotation/ElementText.h"

#include <QFileInfo>
#include <QGraphicsScene>
#include <QPainter>
#include <QStyleOptionGraphicsItem>

#include <algorithm>
#include <cmath>

namespace {

// Marker type codes of handles 1 to 8, stored at handle number minus one. The update methods later
// replace some of them to suit the view.
const unsigned int kInitialMarkers[8] = {4, 0x4000, 256, 256, 2, 2, 256, 256};

double dist(QPointF a, QPointF b)
{
    return std::hypot(a.x() - b.x(), a.y() - b.y());
}

cv::Mat_<double> viewMatrixOrIdentity(const std::shared_ptr<ElementViewAble> &context)
{
    if (context) {
        const cv::Mat_<double> m = context->getViewMatrix();
        if (m.rows == 4 && m.cols == 4) {
            return m;
        }
    }
    // With no context, or a matrix that is not 4x4, the scene shows plain project x and y.
    return cv::Mat_<double>::eye(4, 4);
}

// Box handles 2 to 7 in project coordinates; false when one is missing.
bool boxHandles(const ElementBaseSection &section, cv::Mat_<double> (&h)[8])
{
    for (int k = 2; k <= 7; ++k) {
        const cv::Mat stored = section.handles.value(k);
        // An empty matrix has 0 rows and fails here too, so one absent handle makes the whole box
        // incomplete.
        if (stored.rows != 4 || stored.cols != 1) {
            return false;
        }
        // Converts to double whatever depth was stored, so the products with the view matrix have
        // matching types.
        stored.convertTo(h[k], CV_64F);
    }
    return true;
}

QPointF toScene(const cv::Mat_<double> &m, const cv::Mat_<double> &p)
{
    // Points are homogeneous 4x1 columns; the view's depth, the third component, is dropped.
    const cv::Mat_<double> q = m * p;
    return QPointF(q(0), q(1));
}

} // namespace

// The box as a view sees it: the view matrix, handles 2 to 7 in project
// coordinates and in the view's scene, and the box centre in both; the
// scene points only when the box is complete.
struct QGBaseSectionItem::BoxInView {
    BoxInView(const ElementBaseSection &section, const cv::Mat_<double> &view)
        : m(view)
    {
        centre = section.getBoxCenter();
        // Slots 0 and 1 of h and p stay unused, so that an index equals the handle number of the
        // section.
        complete = boxHandles(section, h) && !centre.empty();
        if (!complete) {
            return;
        }
        for (int k = 2; k <= 7; ++k) {
            p[k] = toScene(m, h[k]);
        }
        c = toScene(m, centre);
    }

    bool complete = false;
    cv::Mat_<double> m;
    cv::Mat_<double> h[8];
    cv::Mat_<double> centre;
    QPointF p[8];
    QPointF c;
};

QGBaseSectionItem::QGBaseSectionItem(QGraphicsItem *parent) : QGBaseItem(parent, qvdefs::TYPE_SECTION)
{
    for (int i = 0; i < 8; ++i) {
        handles[i] = new QGMarkerItem(1, this);
        handles[i]->setMarkerType(kInitialMarkers[i]);
        // Markers stay hidden until placeHandle finds an active element.
        handles[i]->hide();
    }
    label = new QGTextItem(this);
    label->setFlag(QGraphicsItem::ItemIsSelectable, false);
    label->setFlag(QGraphicsItem::ItemIsFocusable, false);
    // Lifts the name above the handle markers, which are its siblings under this item.
    label->setZValue(2);
    setFlag(QGraphicsItem::ItemIsSelectable, true);
}

QGBaseSectionItem::~QGBaseSectionItem()
{
    // The children go while this item still exists; each one detaches from its parent as it is
    // destroyed, so the base destructor does not delete it again.
    delete label;
    for (int i = 7; i >= 0; --i) {
        delete handles[i];
    }
}

QGMarkerItem *QGBaseSectionItem::handle(int number) const
{
    return number >= 1 && number <= 8 ? handles[number - 1] : nullptr;
}

int QGBaseSectionItem::viewDirection() const
{
    return m_viewContext ? m_viewContext->getViewProjection() : 0;
}

void QGBaseSectionItem::placeHandle(int number, QPointF pos, double angle)
{
    // The result is not checked for null, so number has to lie between 1 and 8. The position is in
    // the item's frame, relative to the box centre.
    QGMarkerItem *marker = handle(number);
    marker->setStyle(m_style);
    marker->setFullTransform(pos, angle, m_viewResolution);
    marker->setVisible(m_element && m_element->isActive());
}

void QGBaseSectionItem::notify(std::shared_ptr<Element> element)
{
    QGBaseItem::notify(element);
    auto section = std::dynamic_pointer_cast<ElementBaseSection>(element);
    if (!section) {
        return;
    }
    const BoxInView box(*section, viewMatrixOrIdentity(m_viewContext));
    if (!box.complete) {
        // Markers, label and bounds keep what the last complete box gave them.
        return; // an incomplete box has nothing to draw
    }
    double theta = 0;
    if (section->getProjection() == 1) {
        updateTopBox(*section, box, &theta);
    } else {
        updateSideBox(*section, box, &theta);
    }
    // Corners may come in swapped order, since setBoundRect normalises them; the margin is 10
    // pixels on each side.
    setBoundRect(QRectF(QPointF(rightPoint.x(), upperPoint.y()), QPointF(leftPoint.x(), lowerPoint.y())), true, 10);
    updateLabel(*section, theta);

    // Has to follow the update calls, because placeHandle shows the markers of any active element.
    // A finished section keeps just handle 1, and that while it is selected and seen in its own
    // projection.
    if (section->getProcessStatus() == ElementProcessable::JOB_DONE) {
        for (int n = 2; n <= 8; ++n) {
            handle(n)->hide();
        }
        handle(1)->setVisible(section->isSelected() && viewDirection() == section->getProjection());
    }
    invalidateInScene();
}

void QGBaseSectionItem::updateTopBox(const ElementBaseSection &section, const BoxInView &box, double *theta)
{
    const cv::Mat_<double> &m = box.m;
    const cv::Mat_<double>(&h)[8] = box.h;
    const QPointF(&p)[8] = box.p;
    const QPointF c = box.c;
    const int v = viewDirection();
    if (v == 1) {
        *theta = std::atan2(p[2].y() - p[3].y(), p[2].x() - p[3].x());
        placeFacingBox(section, dist(p[2], p[3]), p, c);
    } else {
        // Seen from the side, the box cannot be picked; clearing the flag also drops the item's
        // selection, though the element may stay selected.
        setFlag(QGraphicsItem::ItemIsSelectable, false);
        placeHandle(2, QPointF(0, 0), M_PI);
        // Theta is 0 in this branch, so plain scene offsets from the centre are already item
        // coordinates.
        lowerPoint = p[4] - c;
        upperPoint = p[5] - c;
        // Directions from the centre to the four vertical edges of the box:
        // the view's translation must not enter, so the fourth component is 0.
        const cv::Mat_<double> &u = box.centre;
        cv::Mat_<double> d2 = h[2] - u;
        cv::Mat_<double> d6 = h[6] - u;
        cv::Mat_<double> d7 = h[7] - u;
        double lo = 0;
        double hi = 0;
        bool first = true;
        for (const cv::Mat_<double> &corner : {cv::Mat_<double>(d2 + d6), cv::Mat_<double>(-d2 + d6),
                                                cv::Mat_<double>(d2 + d7), cv::Mat_<double>(-d2 + d7)}) {
            cv::Mat_<double> dir = corner.clone();
            dir(3) = 0;
            // Takes the outermost x of the four edges, which differs from handle 2 on a turned
            // box. With an identity view, d2 = (1.4, 1.4), d6 = (-0.7, 0.7) and d7 = (0.7, -0.7),
            // the x values are 0.7, -2.1, 2.1 and -0.7, giving lo -2.1 and hi 2.1.
            const double x = cv::Mat_<double>(m * dir)(0);
            lo = first ? x : std::min(lo, x);
            hi = first ? x : std::max(hi, x);
            first = false;
        }
        rightPoint = QPointF(hi, 0);
        leftPoint = QPointF(lo, 0);
        *theta = 0;
    }
    handle(7)->setMarkerType(256);
    placeHandle(7, lowerPoint, 0);
    handle(8)->setMarkerType(256);
    placeHandle(8, upperPoint, 0);

    setBoxFrame(c, *theta, v == 1);
}

void QGBaseSectionItem::updateSideBox(const ElementBaseSection &section, const BoxInView &box, double *theta)
{
    const cv::Mat_<double>(&h)[8] = box.h;
    const QPointF(&p)[8] = box.p;
    const QPointF c = box.c;
    const int v = viewDirection();
    if (v != section.getProjection()) {
        setFlag(QGraphicsItem::ItemIsSelectable, false);
    }
    if (v == 16 || v == 4) {
        // The width runs between handles 2 and 3 in view 16 and between 4 and 5 in view 4. The
        // turn is decided on project x, not scene x: 5 against 1 gives 0, while equal values give
        // a half turn.
        placeFacingBox(section, v == 16 ? dist(p[2], p[3]) : dist(p[4], p[5]), p, c);
        *theta = h[2](0) > h[3](0) ? 0 : M_PI;
    } else {
        // The remaining directions show the full extent, centred on the frame: handles 2 and 3
        // lying 6 apart put the right point at x = 3 and the left at -3.
        rightPoint = QPointF(dist(p[2], p[3]) / 2, 0);
        leftPoint = -rightPoint;
        upperPoint = QPointF(0, dist(p[4], p[5]) / 2);
        lowerPoint = -upperPoint;
        for (int n : {3, 4, 5, 6}) {
            handle(n)->setMarkerType(256);
        }
        placeHandle(5, rightPoint, M_PI / 2);
        placeHandle(6, leftPoint, M_PI / 2);
        placeHandle(3, upperPoint, 0);
        placeHandle(4, lowerPoint, 0);
        placeHandle(2, QPointF(0, 0), 0);
        *theta = 0;
    }
    setBoxFrame(c, *theta, false);
}

void QGBaseSectionItem::placeFacingBox(const ElementBaseSection &section, double width, const QPointF (&p)[8],
                                       QPointF c)
{
    const double r = m_viewResolution;
    // Selected, the box shows its real depth on either side of the line; otherwise it shrinks to a
    // strip, at resolution 0.02 just 0.1 to each side.
    const double a = section.isSelected() ? dist(p[6], c) : 5 * r;
    const double b = section.isSelected() ? dist(p[7], c) : 5 * r;
    upperPoint = QPointF(0, a);
    lowerPoint = QPointF(0, -b);
    rightPoint = QPointF(width / 2, 0);
    leftPoint = QPointF(-width / 2, 0);
    placeHandle(1, QPointF(0, 0), M_PI);
    placeHandle(3, upperPoint, 0);
    placeHandle(4, lowerPoint, 0);
    const unsigned int lineType = section.isStretch() ? 256 : 2;
    for (int n : {5, 6}) {
        if (handle(n)->getMarkerType() != lineType) {
            handle(n)->setMarkerType(lineType);
        }
    }
    placeHandle(5, rightPoint, M_PI / 2);
    placeHandle(6, leftPoint, M_PI / 2);
}

void QGBaseSectionItem::setBoxFrame(QPointF c, double theta, bool flipY)
{
    // Qt applies these calls to a point in reverse: flip, then turn, then shift. With c = (10, 5),
    // theta 0 and flipY, item point (0, 2) lands on (10, 3).
    QTransform transform;
    transform.translate(c.x(), c.y());
    transform.rotateRadians(theta);
    if (flipY) {
        transform.scale(1, -1);
    }
    setTransform(transform);
}

void QGBaseSectionItem::updateLabel(const ElementBaseSection &section, double theta)
{
    const int v = viewDirection();
    if (v != section.getProjection()) {
        label->hide();
        return;
    }
    std::shared_ptr<ElementText> text = label->getLabelElement();
    // Drops folders and the last suffix, so "plans/hall.v2.sec" is shown as "hall.v2".
    text->setText(QFileInfo(section.getName()).completeBaseName());
    text->setPosition(QPointF(0, 0));
    if (v == 16 || v == 4) {
        // In these views setBoxFrame does not flip y as it does in view 1, so the text carries the
        // flip itself.
        text->setScaleY(-1);
    }
    // Keeps the name from standing on its head: for theta = 3.0 the extra half turn brings the sum
    // to about 6.14, nearly a full turn. Exactly a quarter turn either way also gets the half
    // turn.
    text->setAngle(theta > -M_PI / 2 && theta < M_PI / 2 ? 0.0F : static_cast<float>(M_PI));
    text->setTextColor(styleColor(m_style.get(), 18));
    label->setViewResolution(m_viewResolution);
    label->setStyle(m_style);
    label->notify(text);
    label->show();
}

void QGBaseSectionItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *)
{
    auto section = std::dynamic_pointer_cast<ElementBaseSection>(m_element);
    if (!section) {
        return;
    }
    clipToExposed(painter, option);
    const double r = m_viewResolution;
    const QRectF box = QRectF(QPointF(rightPoint.x(), upperPoint.y()), QPointF(leftPoint.x(), lowerPoint.y())).normalized();
    const bool ownView = viewDirection() == section->getProjection();
    QPen outline(styleColor(m_style.get(), 10), r, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin);
    // Asks the element, not the item, because the item loses its own selection in views where it
    // is not selectable. An unselected box is drawn in its own view alone.
    if (section->isSelected()) {
        painter->setPen(outline);
        painter->setBrush(styleColor(m_style.get(), 3));
        painter->drawRect(box);
    } else if (ownView) {
        painter->setPen(outline);
        painter->setBrush(styleColor(m_style.get(), section->getProcessStatus() == ElementProcessable::JOB_DONE ? 2 : 4));
        painter->drawRect(box);
    }
    if (ownView) {
        QPen line(styleColor(m_style.get(), isSelected() ? 11 : 10), 2 * r, Qt::DashDotLine, Qt::RoundCap, Qt::RoundJoin);
        painter->setPen(line);
        // The line lies on y = 0 of the item's frame, through the box centre, and is two pixels
        // wide.
        painter->drawLine(rightPoint, leftPoint);
    }
}

/*
 * Creates a photo match with two clicks and then edits it by dragging handles. The first press
 * puts all handles on one point and sets dragging, which outlasts the release; moves then span the
 * rectangle until the second press clears it. After that, a press stores the grabbed key in
 * handleIndex, moves shift either the sheet corner or the image point, and the release resets the
 * index. Handles are homogeneous sheet points, keys 2 to 5 for the corners and 1 for the centre,
 * which is recomputed from the corners.
 */
#include "strategies/PhotoMatchStrategy.h"

#include "defs/ElementTypes.h"

#include "ProjectManager.h"
#include "controller/MVCController2d.h"
#include "mvc/MVCModelBase.h"
#include "viewer2d/MVCViewer2d.h"

#include "elements/ElementFactory.h"
#include "elements/ElementViewAble.h"
#include "elements/product/ElementPhotoMatch.h"
#include "geometry/Polygons.h"

#include <QDebug>
#include <QMouseEvent>

#include <algorithm>
#include <cmath>

namespace {

cv::Mat_<double> sheetPoint(double x, double y)
{
    return (cv::Mat_<double>(4, 1) << x, y, 0.0, 1.0);
}

// Sheet point key as (x, y, z, w) doubles; empty when missing or malformed.
cv::Mat_<double> pointOf(const ElementPhotoMatch &match, int key)
{
    // A missing key yields an empty matrix, whose total of 0 fails the test. Rows and columns of
    // four are both accepted and come back as a column with its own data, so writing to the result
    // leaves the stored handle alone.
    const cv::Mat stored = match.handles.value(key);
    if (stored.total() != 4 || stored.channels() != 1) {
        return cv::Mat_<double>();
    }
    cv::Mat_<double> p;
    stored.reshape(1, 4).convertTo(p, CV_64F);
    return p;
}

bool hasCorners(const ElementPhotoMatch &match)
{
    for (int key = 2; key <= 5; ++key) {
        if (pointOf(match, key).empty()) {
            return false;
        }
    }
    return true;
}

// Corners in their cyclic order left-upper, right-upper, right-bottom,
// left-bottom.
bool isConvex(const ElementPhotoMatch &match)
{
    // The corner check must come first, as it keeps empty matrices out of the convexity test. A
    // missing corner thus counts as not convex, and callers roll their move back.
    return hasCorners(match) &&
           cv::checkQuadriConvextity(pointOf(match, ElementPhotoMatch::LEFT_UPPER),
                                     pointOf(match, ElementPhotoMatch::RIGHT_UPPER),
                                     pointOf(match, ElementPhotoMatch::RIGHT_BOTTOM),
                                     pointOf(match, ElementPhotoMatch::LEFT_BOTTOM), false);
}

void updateCentre(ElementPhotoMatch &match)
{
    if (!hasCorners(match)) {
        return;
    }
    cv::Mat_<double> sum = cv::Mat_<double>::zeros(4, 1);
    for (int key = 2; key <= 5; ++key) {
        sum += pointOf(match, key);
    }
    // The mean of the corners: (0, 0), (4, 0), (4, -2) and (0, -2) give (2, -1). The fourth
    // components add up to 4 and are divided back to 1.
    match.handles.insert(ElementPhotoMatch::CENTER, cv::Mat(sum / 4.0));
}

bool hasImage(const ElementPhotoMatch &match)
{
    return match.rawImage && !match.rawImage->isNull();
}

// The homography as doubles; empty unless 3 x 3.
cv::Mat_<double> homographyOf(const ElementPhotoMatch &match)
{
    const cv::Mat h = match.getHomography();
    if (h.rows != 3 || h.cols != 3) {
        return cv::Mat_<double>();
    }
    cv::Mat_<double> d;
    h.convertTo(d, CV_64F);
    return d;
}

} // namespace

PhotoMatchStrategy::PhotoMatchStrategy(MVCController2d *controller)
    : Strategy(controller)
{
    mode = qvdefs::TYPE_PHOTOMATCH;
    viewTypes = qvdefs::VIEW_SHEETS;
    linePointEnabled = false;
}

std::shared_ptr<ElementPhotoMatch> PhotoMatchStrategy::photo() const
{
    return std::dynamic_pointer_cast<ElementPhotoMatch>(element);
}

int PhotoMatchStrategy::getHandle(MVCViewer2d *view, QPoint viewPos)
{
    std::shared_ptr<ElementPhotoMatch> match = photo();
    if (!match || !view || !match->isActive() || match->getProcessStatus() == ElementProcessable::JOB_DONE) {
        return 0;
    }
    // The first handle in range wins, so where handles overlap on screen a corner is preferred to
    // the centre, which is tried last.
    for (int key : {3, 2, 5, 4, 1}) {
        if (key == ElementPhotoMatch::CENTER && match->isHandleMode()) {
            continue;
        }
        const cv::Mat_<double> p = pointOf(*match, key);
        if (p.empty()) {
            continue;
        }
        // An offset of (3, 4) pixels has length 7 and hits; (4, 4) has length 8 and misses.
        if ((view->getViewPos(QPointF(p(0), p(1))) - viewPos).manhattanLength() < 8) {
            return key;
        }
    }
    return 0;
}

void PhotoMatchStrategy::createPhoto(MVCViewer2d *view, QPointF p)
{
    qDebug() << "Create Element PhotoMatch";
    auto match = std::dynamic_pointer_cast<ElementPhotoMatch>(
        ElementFactory::getInstance()->createElement(qvdefs::TYPE_PHOTOMATCH));
    if (!match) {
        return;
    }
    dragging = true;
    ProjectManager::getInstance()->initElement(match);
    if (std::shared_ptr<ElementViewAble> shown = view->getViewElement()) {
        match->setProjection(shown->getViewProjection());
        // The clone gives the photo its own matrix, so later changes to the view's matrix data do
        // not reach it.
        match->setLivesProjM(shown->getViewMatrix().clone());
    }
    if (std::shared_ptr<Element> base = view->getBaseElement()) {
        base->addChild(match);
    }
    match->setActive(true);
    match->setSelected(true);
    element = match;
    // All five handles start on the clicked point. dragOppositeCorner gives up when a corner it
    // reads is missing, so they must exist before the first move.
    for (int key : {3, 2, 5, 4, 1}) {
        match->handles.insert(key, cv::Mat(sheetPoint(p.x(), p.y())));
    }
    match->updateHomography();
    // Moves ignore this index while dragging is set. Being nonzero, it lets the release of the
    // first click run through its reset and accept the event.
    handleIndex = 4;
}

void PhotoMatchStrategy::mousePressEvent(MVCViewer2d *view, QMouseEvent *event)
{
    event->setAccepted(false);
    const QPointF p = view->getScenePos(event->pos(), true);
    std::shared_ptr<ElementPhotoMatch> match = photo();
    if (!match) {
        createPhoto(view, p);
        event->setAccepted(element != nullptr);
        return;
    }
    // Second click: the corners stay where the last move put them, and the press position is not
    // used. dragging is cleared before the controller is called, so the next press looks for a
    // handle.
    if (dragging) {
        match->setActive(true);
        match->setSelected(true);
        dragging = false;
        if (MVCModelBase *m = model()) {
            m->updateElement(match, false);
        }
        event->accept();
        if (controller) {
            controller->setMode(match->getType(), match);
        }
        return;
    }
    handleIndex = getHandle(view, event->pos());
    if (handleIndex != 0) {
        view->viewport()->setCursor(Qt::CrossCursor);
        // Hidden handles while the drag runs; the release shows them again.
        match->setActive(false);
        event->accept();
    }
}

void PhotoMatchStrategy::dragOppositeCorner(ElementPhotoMatch &match, QPointF p)
{
    const cv::Mat_<double> first = pointOf(match, ElementPhotoMatch::LEFT_UPPER);
    const cv::Mat_<double> leftBottom = pointOf(match, ElementPhotoMatch::LEFT_BOTTOM);
    if (first.empty() || leftBottom.empty()) {
        return;
    }
    // The first click is the left-upper corner: the opposite one stays right
    // of it and below it (sheet y grows upwards).
    if (first(0) > p.x()) {
        p.setX(first(0) + 0.1);
    }
    if (first(1) < p.y()) {
        p.setY(first(1) - 0.1);
    }
    // The two remaining corners follow from the diagonal: first corner (2, 5) and mouse (6, 1)
    // give left-bottom (2, 1) and right-upper (6, 5).
    match.handles.insert(ElementPhotoMatch::RIGHT_BOTTOM, cv::Mat(sheetPoint(p.x(), p.y())));
    match.handles.insert(ElementPhotoMatch::LEFT_BOTTOM, cv::Mat(sheetPoint(leftBottom(0), p.y())));
    match.handles.insert(ElementPhotoMatch::RIGHT_UPPER, cv::Mat(sheetPoint(p.x(), first(1))));
    updateCentre(match);
    match.updateHomography();
}

// Moves the photo point under a corner while the homography stays fixed. The mouse position is
// taken back into the image, limited to the image area and mapped forward again, so handle and
// image point still belong together. The caller must have checked that the photo has an image, as
// rawImage is used without a test.
void PhotoMatchStrategy::moveImagePoint(ElementPhotoMatch &match, int h, QPointF p)
{
    const cv::Mat_<double> homography = homographyOf(match);
    const cv::Mat_<double> oldSheet = pointOf(match, h);
    if (homography.empty() || oldSheet.empty() || !match.imageCorners.contains(h)) {
        return;
    }
    const QPointF oldImage = match.imageCorners.value(h);
    cv::Mat_<double> q = cv::Mat_<double>(homography.inv()) * (cv::Mat_<double>(3, 1) << p.x(), p.y(), 1.0);
    // A singular homography inverts to zeros, which gives a zero divisor here. The finite checks
    // also stop NaN and overflowing quotients before they are clamped and stored.
    if (!(q(2) != 0) || !std::isfinite(q(0) / q(2)) || !std::isfinite(q(1) / q(2))) {
        return;
    }
    const double width = match.rawImage->width();
    const double height = match.rawImage->height();
    // Limits each coordinate to the image: in a photo 800 wide, x = 830 becomes 800 and x = -5
    // becomes 0.
    const QPointF image(std::min(width, std::max(0.0, q(0) / q(2))), std::min(height, std::max(0.0, q(1) / q(2))));
    const cv::Mat_<double> s = homography * (cv::Mat_<double>(3, 1) << image.x(), image.y(), 1.0);
    if (!(s(2) != 0)) {
        return;
    }
    match.imageCorners.insert(h, image);
    cv::Mat_<double> moved = oldSheet.clone();
    moved(0) = s(0) / s(2);
    moved(1) = s(1) / s(2);
    match.handles.insert(h, cv::Mat(moved));
    // isConvex reads the stored handles, so the new point has to be written before it can be
    // tested. On failure both maps are restored together, or the image point and its sheet point
    // would no longer match.
    if (!isConvex(match)) {
        match.imageCorners.insert(h, oldImage);
        match.handles.insert(h, cv::Mat(oldSheet));
    }
}

void PhotoMatchStrategy::moveSheetPoint(ElementPhotoMatch &match, int h, QPointF p)
{
    const cv::Mat_<double> old = pointOf(match, h);
    if (old.empty()) {
        return;
    }
    if (h == ElementPhotoMatch::CENTER) {
        // The difference of two points with fourth component 1 has 0 there, so shifted corners
        // keep their 1. The centre itself is not written here; mouseMoveEvent recomputes it
        // afterwards, and the next move measures its shift from that new centre.
        const cv::Mat_<double> shift = sheetPoint(p.x(), p.y()) - old;
        for (int key : {3, 4, 5, 2}) {
            const cv::Mat_<double> corner = pointOf(match, key);
            if (!corner.empty()) {
                match.handles.insert(key, cv::Mat(corner + shift));
            }
        }
    } else {
        match.handles.insert(h, cv::Mat(sheetPoint(p.x(), p.y())));
        // Only a single corner can spoil the convexity; moving all four by the same shift keeps
        // the shape, so the centre branch needs no test.
        if (!isConvex(match)) {
            match.handles.insert(h, cv::Mat(old));
        }
    }
    match.updateHomography();
}

void PhotoMatchStrategy::mouseMoveEvent(MVCViewer2d *view, QMouseEvent *event)
{
    Strategy::mouseMoveEvent(view, event);
    event->setAccepted(false);
    std::shared_ptr<ElementPhotoMatch> match = photo();
    if (!match) {
        return;
    }
    const QPointF p = view->getScenePos(event->pos(), true);
    if (dragging) {
        dragOppositeCorner(*match, p);
        event->accept();
        return;
    }
    if (handleIndex != 0) {
        // In image-handle mode a corner drag changes the photo point. Without an image there is
        // nothing to move it in, so the sheet corner is moved instead.
        if (match->isHandleMode() && hasImage(*match) && handleIndex != ElementPhotoMatch::CENTER) {
            moveImagePoint(*match, handleIndex, p);
        } else {
            moveSheetPoint(*match, handleIndex, p);
        }
        event->accept();
    } else {
        view->viewport()->setCursor(getHandle(view, event->pos()) != 0 ? Qt::SizeAllCursor : Qt::ArrowCursor);
    }
    // Brings the centre up to date after a corner or centre drag. The spanning branch above
    // returns early because dragOppositeCorner has already done this.
    updateCentre(*match);
}

void PhotoMatchStrategy::mouseReleaseEvent(MVCViewer2d *view, QMouseEvent *event)
{
    Strategy::mouseReleaseEvent(view, event);
    event->setAccepted(false);
    if (handleIndex == 0) {
        return;
    }
    handleIndex = 0;
    view->viewport()->setCursor(Qt::ArrowCursor);
    if (element) {
        // Undoes the deactivation made by the press. getHandle offers nothing on an inactive
        // photo, so without this no handle could be grabbed again.
        element->setActive(true);
    }
    event->accept();
}

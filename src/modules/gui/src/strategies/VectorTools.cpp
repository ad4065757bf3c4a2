/*
 * Supplies the shared steps behind the vector tools: finding or making the sheet's vector group,
 * making points and lines in the view's projection, and drawing chains of segments. A chain starts
 * with beginSegment, followPointer moves its free end with the mouse, settleSegment puts the line
 * into the group, and continueChain starts the next one from the point just settled. While a
 * segment is drawn it hangs under the shown element and joins the group only when settled. A
 * line's first child point is its start and the second its moving end, and these functions rely on
 * that order.
 */
#include "strategies/VectorTools.h"

#include "defs/ElementTypes.h"

#include "ProjectManager.h"
#include "controller/MVCController2d.h"
#include "messages/StandardMessages.h"
#include "mvc/MVCModelBase.h"
#include "viewer2d/MVCViewer2d.h"

#include "elements/ElementBaseSection.h"
#include "elements/ElementFactory.h"
#include "elements/ElementViewAble.h"
#include "elements/vector/ElementVecLine.h"
#include "elements/vector/ElementVecPoint.h"
#include "elements/vector/ElementVectorizerGroup.h"
#include "geometry/PointsAndLines.h"

#include <QCursor>
#include <QDebug>
#include <QMouseEvent>

cv::Mat cv::create4DPoint(QPointF p)
{
    return cv::create4DPoint(p.x(), p.y(), 0.0, 1.0);
}

// An existing group is returned as it is, even when create is set, so repeated calls do not pile
// up groups. A new one is fully set up and attached before the model hears of it.
std::shared_ptr<ElementVectorizerGroup> getVectorizerGroup(MVCViewer2d *view, bool create)
{
    if (!view) {
        return nullptr;
    }
    const std::shared_ptr<Element> shown = view->getBaseElement();
    if (!shown) {
        return nullptr;
    }
    const QList<std::shared_ptr<Element>> groups = shown->getChildren(qvdefs::TYPE_VECTORIZERGROUP, false);
    if (!groups.isEmpty()) {
        return std::dynamic_pointer_cast<ElementVectorizerGroup>(groups.first());
    }
    if (!create) {
        return nullptr;
    }
    auto group = std::dynamic_pointer_cast<ElementVectorizerGroup>(
        ElementFactory::getInstance()->createElement(qvdefs::TYPE_VECTORIZERGROUP));
    if (!group) {
        return nullptr;
    }
    ProjectManager::getInstance()->initElement(group);
    vectools::takeViewProjection(view, group);
    auto section = std::dynamic_pointer_cast<ElementBaseSection>(shown);
    if (section) {
        // The path must be in place before initOutputFile runs below, as the output is named for
        // the sheet's layout file.
        group->setLayoutPath(section->getLayoutPath());
    }
    shown->addChild(group);
    group->initOutputFile(std::dynamic_pointer_cast<ElementBaseSection>(view->getViewElement()));
    // The view's model is the project's model; a view without one falls
    // back to the project manager's.
    MVCModelBase *model = view->getModel();
    if (!model) {
        model = ProjectManager::getInstance()->getMVCModel();
    }
    if (model) {
        model->updateElement(group, false);
    }
    return group;
}

namespace vectools {

double pickRadius(MVCViewer2d *view)
{
    // The radius scales with the zoom so that it feels the same on screen: at 0.01 sheet units per
    // pixel it is 0.08 units. The view must not be null.
    return 8.0 * view->getViewResolution();
}

bool refuseDoneGroup(const std::shared_ptr<ElementVectorizerGroup> &group, QMouseEvent *event)
{
    // A missing group is not refused, so false does not mean that there is a group; editableGroup
    // tests for that separately.
    if (!group || group->getProcessStatus() != ElementProcessable::JOB_DONE) {
        return false;
    }
    qDebug().noquote() << "Job already done, edit first before continue";
    if (event) {
        event->accept();
    }
    StandardMessages::getInstance()->showMessage(362, nullptr, {});
    return true;
}

std::shared_ptr<ElementVectorizerGroup> editableGroup(MVCViewer2d *view, QMouseEvent *event)
{
    if (!view) {
        return nullptr;
    }
    std::shared_ptr<ElementVectorizerGroup> group = getVectorizerGroup(view, true);
    // A refused group looks the same to the caller as a missing one, so tools need just one test
    // before they edit.
    if (!group || refuseDoneGroup(group, event)) {
        return nullptr;
    }
    return group;
}

void takeViewProjection(MVCViewer2d *view, const std::shared_ptr<Element> &element)
{
    const std::shared_ptr<ElementViewAble> viewElement = view ? view->getViewElement() : nullptr;
    if (!viewElement || !element) {
        return;
    }
    element->setProjection(viewElement->getViewProjection());
    // Copying a cv::Mat shares its data, so the clone keeps a later change to the view's matrix
    // from reaching the element.
    element->setLivesProjM(viewElement->getViewMatrix().clone());
}

std::shared_ptr<ElementVecPoint> newPoint(MVCViewer2d *view, const cv::Mat &position)
{
    auto point =
        std::dynamic_pointer_cast<ElementVecPoint>(ElementFactory::getInstance()->createElement(qvdefs::TYPE_VECPOINT));
    if (!point) {
        return nullptr;
    }
    takeViewProjection(view, point);
    // The point gets its own data, so the caller may reuse its matrix.
    point->setPosition(position.clone());
    return point;
}

std::shared_ptr<ElementVecLine> newLine(MVCViewer2d *view)
{
    auto line =
        std::dynamic_pointer_cast<ElementVecLine>(ElementFactory::getInstance()->createElement(qvdefs::TYPE_VECLINE));
    if (line) {
        takeViewProjection(view, line);
    }
    return line;
}

// The old state is read before recording is switched off. Nested scopes therefore work: the inner
// one finds false and restores false, and the outer one brings back true.
HistoryOff::HistoryOff(MVCModelBase *model) : m(model), was(model && model->isEnabled())
{
    if (m) {
        m->setEnabled(false);
    }
}

HistoryOff::~HistoryOff()
{
    if (m) {
        m->setEnabled(was);
    }
}

std::shared_ptr<ElementVecLine> beginSegment(MVCViewer2d *view, const std::shared_ptr<ElementVecPoint> &from,
                                             const cv::Mat &position, const std::shared_ptr<Element> &shown)
{
    if (!from) {
        return nullptr;
    }
    std::shared_ptr<ElementVecLine> line = newLine(view);
    std::shared_ptr<ElementVecPoint> end = newPoint(view, position);
    // Both parts must exist before anything is linked, so a failure leaves the starting point and
    // the shown element unchanged.
    if (!line || !end) {
        return nullptr;
    }
    line->setSelected(true);
    line->setActive(true);
    // The start goes in first, because followPointer and settleSegment take getPoint(1) as the
    // moving end.
    line->addChild(from);
    line->addChild(end);
    from->setSelected(true);
    end->setSelected(true);
    if (shown) {
        shown->addChild(line);
    }
    return line;
}

std::shared_ptr<ElementVecPoint> settleSegment(MVCModelBase *model, const std::shared_ptr<Element> &shown,
                                               const std::shared_ptr<ElementVectorizerGroup> &group,
                                               const std::shared_ptr<ElementVecLine> &line,
                                               const std::shared_ptr<ElementVecPoint> &found)
{
    // Both ends are read before the children change, since swapping the end point alters what
    // getPoint(1) gives.
    const std::shared_ptr<ElementVecPoint> start = line->getPoint(0);
    std::shared_ptr<ElementVecPoint> end = line->getPoint(1);
    if (found) {
        // The moving end is taken out first, so that found takes its place as the second point and
        // the line keeps exactly two.
        line->removeChild(end);
        line->addChild(found);
        if (model) {
            // Recording is off for this one removal only: the moving point was a drawing aid, and
            // undo must not bring it back.
            HistoryOff off(model);
            model->removeElement(end, nullptr, true);
        }
        end = found;
    }
    if (shown) {
        shown->removeChild(line);
    }
    group->addChild(line);
    line->setSelected(false);
    if (start) {
        start->setSelected(false);
    }
    if (end) {
        end->setSelected(false);
    }
    // This is the point to hand to continueChain, so the next segment starts on the snapped point
    // when there was one.
    return end;
}

std::shared_ptr<ElementVecLine> continueChain(MVCModelBase *model, MVCViewer2d *view,
                                              const std::shared_ptr<ElementVecLine> &line,
                                              const std::shared_ptr<ElementVecPoint> &end, const cv::Mat &position,
                                              const std::shared_ptr<Element> &shown)
{
    line->setActive(false);
    if (model) {
        model->updateElement(line, false);
    }
    // The new line starts from the same point object, so neighbouring lines of the chain share
    // their corner.
    return beginSegment(view, end, position, shown);
}

void followPointer(MVCViewer2d *view, MVCController2d *controller, const std::shared_ptr<Element> &segment,
                   const cv::Mat &position)
{
    const std::shared_ptr<ElementVectorizerGroup> group = getVectorizerGroup(view, true);
    // The segment being drawn is not in the group until it is settled, so its own moving end does
    // not count as a hit.
    const bool near = group && group->findPoint(position, pickRadius(view), {});
    if (controller) {
        controller->updateCursor(QCursor(near ? Qt::ClosedHandCursor : Qt::CrossCursor));
    }
    // A segment that is empty or of another type leaves only the cursor to be updated.
    if (auto line = std::dynamic_pointer_cast<ElementVecLine>(segment)) {
        if (const std::shared_ptr<ElementVecPoint> end = line->getPoint(1)) {
            end->setPosition(position.clone());
        }
    }
}

} // namespace vectools

/*
 * Handles the clicks that edit a vector drawing: picking a corner of two lines, splitting a line
 * and merging two lines. Each press first asks vectools for an editable group, then looks for
 * lines or points within the pick radius and changes the element graph, and the model is told of
 * the result. The corner and merge tools need up to two clicks and keep their progress in the
 * inherited element and dragging: no element means nothing is picked, and an element with dragging
 * set means the second line is awaited. Splits and merges hand the model one record naming the
 * added and removed lines.
 */
#include "strategies/VectorEditStrategies.h"

#include "defs/ElementTypes.h"

#include "controller/MVCController2d.h"
#include "mvc/GraphRestoreReplace.h"
#include "mvc/MVCModelBase.h"
#include "strategies/VectorTools.h"
#include "viewer2d/MVCViewer2d.h"

#include "elements/ElementFactory.h"
#include "elements/vector/ElementForceAngle.h"
#include "elements/vector/ElementMergeLines.h"
#include "elements/vector/ElementVecLine.h"
#include "elements/vector/ElementVecPoint.h"
#include "elements/vector/ElementVectorizerGroup.h"
#include "geometry/PointsAndLines.h"

#include <QDebug>
#include <QMouseEvent>

#include <cmath>

namespace {

using PointPtr = std::shared_ptr<ElementVecPoint>;
using LinePtr = std::shared_ptr<ElementVecLine>;

// The result is in scene coordinates, as the 4x1 column (x, y, 0, 1) that the group's searches
// take. The view must not be null; callers get past editableGroup first, which gives no group
// without a view.
cv::Mat clickPosition(MVCViewer2d *view, QMouseEvent *event)
{
    return cv::create4DPoint(view->getScenePos(event->pos(), true));
}

// The view's element adopts a tool element.
void adopt(MVCViewer2d *view, const std::shared_ptr<Element> &toolElement)
{
    // Without a shown element the tool element gets no parent here and is held only by the
    // strategy's own pointer.
    if (const std::shared_ptr<Element> shown = view->getBaseElement()) {
        shown->addChild(toolElement);
    }
}

// Points are compared by identity, not by position: two separate points at the same coordinates do
// not make a corner. For lines P-Q and Q-R the last test matches, as the second point of one is
// the first of the other.
bool sharePoint(const LinePtr &a, const LinePtr &b)
{
    const PointPtr p0 = a->getPoint(0), p1 = a->getPoint(1);
    const PointPtr q0 = b->getPoint(0), q1 = b->getPoint(1);
    // The test for x keeps two missing points from counting as a shared one.
    auto same = [](const PointPtr &x, const PointPtr &y) { return x && x == y; };
    return same(p0, q0) || same(p0, q1) || same(q0, p1) || same(q1, p1);
}

} // namespace

// ---------------------------------------------------------------- force angle

ForceAngleStrategy::ForceAngleStrategy(MVCController2d *controller)
    : Strategy(controller)
{
    mode = qvdefs::TYPE_FORCEANGLE;
    viewTypes |= qvdefs::VIEW_POLYSECTION;
}

// A press meets one of three states. With a finished corner it is swallowed, with one line held it
// looks for the second, and with nothing picked it starts a new corner, by Alt on a point or by a
// plain click on a line.
void ForceAngleStrategy::mousePressEvent(MVCViewer2d *view, QMouseEvent *event)
{
    Strategy::mousePressEvent(view, event);
    const std::shared_ptr<ElementVectorizerGroup> group = vectools::editableGroup(view, event);
    if (!group) {
        return;
    }
    const cv::Mat p = clickPosition(view, event);
    const double radius = vectools::pickRadius(view);
    MVCModelBase *m = model();
    auto corner = std::dynamic_pointer_cast<ElementForceAngle>(element);

    // Both lines picked: they are highlighted, the element selected.
    auto complete = [&](const std::shared_ptr<ElementForceAngle> &fa) {
        // Clearing dragging while element stays set is what marks the corner as finished, so later
        // presses change nothing. The old selection is cleared before the new element is selected,
        // so that the clearing cannot undo it.
        dragging = false;
        if (controller) {
            controller->clearSelection();
        }
        for (const LinePtr &line : {fa->line1, fa->line2}) {
            line->setActive(true);
            if (m) {
                m->updateElement(line, false);
            }
        }
        fa->setSelected(true);
        fa->setActive(true);
        event->accept();
    };

    if (element && !dragging) {
        event->accept();
        return;
    }
    if (element && dragging) {
        // Without a first line there is nothing to compare the second with, so the press is left
        // alone.
        if (!corner || !corner->line1) {
            return;
        }
        const LinePtr second = group->findLine(p, radius);
        // A miss or a second click on the held line keeps the first pick and goes on waiting.
        if (!second || second == corner->line1) {
            return;
        }
        if (!sharePoint(corner->line1, second)) {
            // Not a corner: keep waiting for a line that meets the first.
            event->accept();
            return;
        }
        corner->line2 = second;
        complete(corner);
        return;
    }
    // The comparison is exact: Alt together with Shift or Ctrl falls through to the plain line
    // pick. The event is accepted before the search, so an Alt click that hits nothing is consumed
    // too.
    if (event->modifiers() == Qt::AltModifier) {
        event->accept();
        const PointPtr point = group->findPoint(p, radius, {});
        // With three lines at a point it would be unclear which two form the corner, and with one
        // there is no corner. The casts below also turn away parents that are not vector lines.
        if (!point || point->getParentList().size() != 2) {
            return;
        }
        const LinePtr first = std::dynamic_pointer_cast<ElementVecLine>(point->getParentList()[0]);
        const LinePtr second = std::dynamic_pointer_cast<ElementVecLine>(point->getParentList()[1]);
        if (!first || !second) {
            return;
        }
        auto fa = std::dynamic_pointer_cast<ElementForceAngle>(
            ElementFactory::getInstance()->createElement(qvdefs::TYPE_FORCEANGLE));
        if (!fa) {
            return;
        }
        adopt(view, fa);
        element = fa;
        fa->line1 = first;
        fa->line2 = second;
        complete(fa);
        return;
    }
    auto fa = std::dynamic_pointer_cast<ElementForceAngle>(
        ElementFactory::getInstance()->createElement(qvdefs::TYPE_FORCEANGLE));
    if (!fa) {
        return;
    }
    fa->setActive(true);
    fa->setSelected(false);
    // The new tool element is still held only by the local pointer here, so when no line is hit it
    // simply vanishes and the next press starts afresh.
    fa->line1 = group->findLine(p, radius);
    if (!fa->line1) {
        return;
    }
    // From here on the strategy waits for the second line; line2 stays empty until then.
    dragging = true;
    fa->line1->setActive(true);
    fa->line1->setSelected(false);
    adopt(view, fa);
    element = fa;
    if (m) {
        m->updateElement(fa->line1, false);
    }
    event->accept();
}

void ForceAngleStrategy::mouseMoveEvent(MVCViewer2d *view, QMouseEvent *event)
{
    Strategy::mouseMoveEvent(view, event);
    if (!view) {
        return;
    }
    // The result is not needed: the call makes sure the sheet has a vector group, so moving the
    // pointer is enough to create one.
    getVectorizerGroup(view, true);
    if (!element && event->modifiers() == Qt::AltModifier) {
        event->accept();
    }
}

void ForceAngleStrategy::stopStrategy()
{
    // A copy is kept because the base stop may let go of the member, while the element is still
    // needed after that call.
    const std::shared_ptr<Element> toolElement = element;
    MVCModelBase *m = model();
    if (auto fa = std::dynamic_pointer_cast<ElementForceAngle>(toolElement)) {
        for (const LinePtr &line : {fa->line1, fa->line2}) {
            // The second line is empty when the tool stops after the first pick.
            if (line) {
                line->setActive(false);
                if (m) {
                    m->updateElement(line, true);
                }
            }
        }
    }
    Strategy::stopStrategy();
    // The base removes an unfinished one already.
    if (toolElement && m && !toolElement->getParentList().isEmpty()) {
        m->removeElement(toolElement, nullptr, true);
    }
}

// ---------------------------------------------------------------- insert point

InsertPointStrategy::InsertPointStrategy(MVCController2d *controller)
    : Strategy(controller)
{
    mode = qvdefs::TYPE_VECINSERTPOINT;
    viewTypes |= qvdefs::VIEW_POLYSECTION;
}

// Once there is a view the press counts as handled, even when no line is hit. The old line gives
// way to two new ones that share the inserted point.
void InsertPointStrategy::mousePressEvent(MVCViewer2d *view, QMouseEvent *event)
{
    Strategy::mousePressEvent(view, event);
    if (!view) {
        return;
    }
    event->accept();
    const std::shared_ptr<ElementVectorizerGroup> group = vectools::editableGroup(view, event);
    if (!group) {
        return;
    }
    const cv::Mat p = clickPosition(view, event);
    const LinePtr line = group->findLine(p, vectools::pickRadius(view));
    if (!line) {
        return;
    }
    const PointPtr a = line->getPoint(0);
    const PointPtr b = line->getPoint(1);
    // Read after findLine and before any other search. An empty result means there is nothing to
    // project the click on.
    const cv::Mat carrier = line->getClosestPoint();
    if (!a || !b || carrier.empty()) {
        return;
    }
    // The click is rewritten as (x, y, 1) for the 2D computation, dropping the zero height. For a
    // line from (0, 0) to (10, 0) and a click at (4, 1) the foot is (4, 0), giving pieces of
    // length 4 and 6.
    const cv::Mat click = (cv::Mat_<double>(3, 1) << p.at<double>(0), p.at<double>(1), 1.0);
    const cv::Mat foot = cv::computeClosestPoint2D(carrier, click);
    if (foot.empty()) {
        return;
    }
    const QPointF at(foot.at<double>(0), foot.at<double>(1));
    const QLineF segment = line->get2dQLine();
    // A split on an end point would leave a line of no length beside a copy
    // of the whole one.
    if (at == segment.p1() || at == segment.p2()) {
        qDebug().noquote() << "Insert point: the foot is an end point of the line, nothing changed";
        return;
    }
    // All three new elements are made before the group is touched, so a failure here leaves the
    // drawing as it was.
    const PointPtr inserted = vectools::newPoint(view, cv::create4DPoint(at));
    const LinePtr first = vectools::newLine(view);
    const LinePtr second = vectools::newLine(view);
    if (!inserted || !first || !second) {
        return;
    }
    // Both lines get the same point object, not two copies, so they stay joined there and
    // sharePoint finds the corner. Together they run from a to b, in the direction of the old
    // line.
    first->addChild(a);
    first->addChild(inserted);
    group->addChild(first);
    second->addChild(inserted);
    second->addChild(b);
    group->addChild(second);
    MVCModelBase *m = model();
    if (!m) {
        return;
    }
    // One record names both new lines and the old one, so the split is undone as a whole.
    m->notifyRecord(std::make_shared<GraphRestoreReplace>(group, QList<std::shared_ptr<Element>>{first, second},
                                                          QList<std::shared_ptr<Element>>{line}));
    m->removeElement(line, nullptr, true);
    m->updateElement(first, true);
    m->updateElement(second, true);
    // The end points keep their number of lines; the views redraw them.
    m->updateElement(a, false);
    m->updateElement(b, false);
}

// ---------------------------------------------------------------- merge lines

MergeLinesStrategy::MergeLinesStrategy(MVCController2d *controller)
    : Strategy(controller)
{
    mode = qvdefs::TYPE_MERGELINES;
    viewTypes |= qvdefs::VIEW_POLYSECTION;
}

void MergeLinesStrategy::mousePressEvent(MVCViewer2d *view, QMouseEvent *event)
{
    Strategy::mousePressEvent(view, event);
    // The press starts out unhandled, and a pick that hits nothing leaves it so; a successful
    // first or second pick accepts it at its end.
    event->setAccepted(false);
    const std::shared_ptr<ElementVectorizerGroup> group = vectools::editableGroup(view, event);
    if (!group) {
        return;
    }
    const cv::Mat p = clickPosition(view, event);
    const double radius = vectools::pickRadius(view);
    MVCModelBase *m = model();

    if (!element) {
        auto merge = std::dynamic_pointer_cast<ElementMergeLines>(
            ElementFactory::getInstance()->createElement(qvdefs::TYPE_MERGELINES));
        if (!merge) {
            return;
        }
        merge->line1 = group->findLine(p, radius);
        // The tool element has not been stored yet, so a miss leaves the tool waiting for its
        // first line.
        if (!merge->line1) {
            return;
        }
        dragging = true;
        merge->line1->setSelected(true);
        element = merge;
        adopt(view, merge);
        handleIndex = 3;
        if (m) {
            m->updateElement(merge->line1, true);
        }
        event->accept();
        return;
    }
    const auto merge = std::dynamic_pointer_cast<ElementMergeLines>(element);
    if (!dragging || !merge || !merge->line1) {
        return;
    }
    merge->line2 = group->findLine(p, radius);
    // A miss or the same line again leaves dragging set, and the next press overwrites line2.
    if (!merge->line2 || merge->line2 == merge->line1) {
        return;
    }
    dragging = false;
    handleIndex = 0;
    const LinePtr line1 = merge->line1;
    const LinePtr line2 = merge->line2;
    const PointPtr p0 = line1->getPoint(0), p1 = line1->getPoint(1);
    const PointPtr q0 = line2->getPoint(0), q1 = line2->getPoint(1);
    PointPtr a, b;
    // When the lines share a point, a and b become the two far ends. For P-Q and Q-R, q0 equals
    // p1, so a is P and b is R, and the shared Q drops out.
    if (q0 == p0) {
        a = p1;
        b = q1;
    } else if (q1 == p0) {
        a = p1;
        b = q0;
    } else if (q0 == p1) {
        a = p0;
        b = q1;
    } else if (q1 == p1) {
        a = p0;
        b = q0;
    } else {
        // Separate lines: the longest of the four end-point connections, ties
        // to the earlier pair.
        const QLineF l1 = line1->get2dQLine();
        // For lines (0, 0)-(4, 0) and (6, 0)-(10, 0) the four lengths are 6, 10, 2 and 6. The
        // second wins, so a is (0, 0) and b is (10, 0), and the merged line spans both lines and
        // the gap.
        const QLineF l2 = line2->get2dQLine();
        const double dm = QLineF(l1.p1(), l2.p1()).length();
        const double dn = QLineF(l1.p1(), l2.p2()).length();
        const double dO = QLineF(l1.p2(), l2.p1()).length();
        const double dp = QLineF(l1.p2(), l2.p2()).length();
        if (dm >= dn && dm >= dO && dm >= dp) {
            a = p0;
            b = q0;
        } else if (dn >= dm && dn >= dO && dn >= dp) {
            a = p0;
            b = q1;
        } else if (dO >= dm && dO >= dn && dO >= dp) {
            a = p1;
            b = q0;
        } else {
            a = p1;
            b = q1;
        }
    }

    QList<std::shared_ptr<Element>> added;
    QList<std::shared_ptr<Element>> removed{line1, line2};
    // For P-Q and Q-P the shared-point test above gives Q for both a and b. A line from Q to Q
    // would have no length, so none is made.
    if (a == b) {
        // The two lines join the same two points: the second is a copy of
        // the first, which stays as the merged line.
        qDebug().noquote() << "Merged Line already Exists";
        removed = {line2};
    } else if (group->lineExists(a, b)) {
        qDebug().noquote() << "Merged Line already Exists";
    } else if (a && b) {
        qDebug().noquote() << "Merged Line is New";
        const LinePtr merged = vectools::newLine(view);
        if (merged) {
            merged->addChild(a);
            merged->addChild(b);
            group->addChild(merged);
            added << merged;
        }
    }
    if (m) {
        // When a line between a and b was there already, added is empty and the record only holds
        // the removals.
        m->notifyRecord(std::make_shared<GraphRestoreReplace>(group, added, removed));
        for (const std::shared_ptr<Element> &line : added) {
            m->updateElement(line, false);
        }
        // The tool element leaves the model with the view's element.
        m->removeElement(merge, nullptr, true);
        for (const std::shared_ptr<Element> &line : removed) {
            line->setSelected(false);
            m->removeElement(line, nullptr, true);
        }
        for (const PointPtr &end : {a, b}) {
            // An end point that no longer belongs to any line is skipped, as it is not part of the
            // drawing any more.
            if (end && !end->getParentList().isEmpty()) {
                m->updateElement(end, false);
            }
        }
    } else if (const std::shared_ptr<Element> shown = view->getBaseElement()) {
        shown->removeChild(merge);
    }
    // The tool element drops its hold on both lines, so it does not keep removed ones alive.
    merge->line1.reset();
    merge->line2.reset();
    // The restart's stop must not push the tool element back.
    element.reset();
    if (controller) {
        controller->clearSelection();
        // Starts the tool again for the next pair. Only the event is used after this call, no
        // member of the strategy.
        controller->setMode(qvdefs::TYPE_MERGELINES, nullptr);
    }
    event->accept();
}

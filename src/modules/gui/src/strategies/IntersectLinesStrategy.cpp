#include "strategies/IntersectLinesStrategy.h"

#include "defs/ElementTypes.h"

#include "controller/MVCController2d.h"
#include "messages/StandardMessages.h"
#include "mvc/GraphRestoreReplace.h"
#include "mvc/MVCModelBase.h"
#include "strategies/VectorTools.h"
#include "items/QGBaseItem.h"
#include "viewer2d/MVCViewer2d.h"

#include "elements/ElementFactory.h"
#include "elements/vector/ElementIntersectLines.h"
#include "elements/vector/ElementVecLine.h"
#include "elements/vector/ElementVecPoint.h"
#include "elements/vector/ElementVectorizerGroup.h"
#include "geometry/Boxes.h"
#include "util/Timing.h"

#include <QDebug>
#include <QGraphicsItem>
#include <QMouseEvent>

#include <cmath>

namespace {

double dist2(const QPointF &a, const QPointF &b)
{
    const QPointF d = a - b;
    return d.x() * d.x() + d.y() * d.y();
}

} // namespace

IntersectLinesStrategy::IntersectLinesStrategy(MVCController2d *controller)
    : Strategy(controller)
{
    mode = qvdefs::TYPE_INTERSECTLINES;
    viewTypes |= qvdefs::VIEW_POLYSECTION;
}

IntersectLinesStrategy::~IntersectLinesStrategy() = default;

std::shared_ptr<ElementIntersectLines> IntersectLinesStrategy::tool() const
{
    return std::dynamic_pointer_cast<ElementIntersectLines>(element);
}

void IntersectLinesStrategy::mousePressEvent(MVCViewer2d *view, QMouseEvent *event)
{
    Strategy::mousePressEvent(view, event);
    if (!view) {
        return;
    }
    const cv::Mat p = cv::create4DPoint(view->getScenePos(event->pos(), true));
    // This tool never leaves a press to the select tool.
    event->accept();
    const std::shared_ptr<ElementVectorizerGroup> group = getVectorizerGroup(view, true);
    if (!group || vectools::refuseDoneGroup(group, event)) {
        return;
    }
    MVCModelBase *m = model();
    if (!element) {
        dragging = true;
        auto created = std::dynamic_pointer_cast<ElementIntersectLines>(
            ElementFactory::getInstance()->createElement(qvdefs::TYPE_INTERSECTLINES));
        if (!created) {
            return;
        }
        created->line1 = group->findLine(p, vectools::pickRadius(view));
        if (!created->line1) {
            return;
        }
        created->setActive(true);
        created->setSelected(true);
        created->setActive(true);
        created->line1->setSelected(false);
        created->line1->setActive(true);
        if (const std::shared_ptr<Element> shown = view->getBaseElement()) {
            shown->addChild(created);
        }
        element = created;
        handleIndex = 3;
        if (m) {
            m->updateElement(created->line1, false);
            m->updateElement(created, false);
        }
        return;
    }
    if (!dragging) {
        return;
    }
    const std::shared_ptr<ElementIntersectLines> current = tool();
    if (!current) {
        return;
    }
    current->line2 = group->findLine(p, vectools::pickRadius(view));
    if (!current->line2 || current->line2 == current->line1) {
        current->line2.reset();
        return;
    }
    const bool joined = current->getKeep() ? intersectKeep(view) : intersect(view);
    if (!joined) {
        stopStrategy();
    }
    dragging = false;
    handleIndex = 0;
    // The clicked lines lose their highlight: those that survive the join
    // now, the removed ones before an undo brings them back.
    for (const auto &line : {current->line1, current->line2}) {
        if (line && line->isActive()) {
            line->setActive(false);
            if (m && !line->getParentList().isEmpty()) {
                m->updateElement(line, false);
            }
        }
    }
    current->line1.reset();
    current->line2.reset();
    if (joined && m) {
        m->removeElement(current, nullptr, true);
    }
    // The tool element has left the model: the restart's stop must not push
    // it back.
    element.reset();
    if (controller) {
        controller->setMode(qvdefs::TYPE_INTERSECTLINES, nullptr);
    }
}

void IntersectLinesStrategy::mouseReleaseEvent(MVCViewer2d *view, QMouseEvent *event)
{
    handleReleaseOutsideCreation(view, event);
}

void IntersectLinesStrategy::stopStrategy()
{
    if (!element) {
        removeLinePoint();
        return;
    }
    if (const std::shared_ptr<ElementIntersectLines> current = tool()) {
        for (const auto &line : {current->line1, current->line2}) {
            if (line) {
                line->setActive(false);
            }
        }
    }
    Strategy::stopStrategy();
}

bool IntersectLinesStrategy::checkConnected()
{
    const std::shared_ptr<ElementIntersectLines> current = tool();
    if (!current || !current->line1 || !current->line2) {
        return false;
    }
    const auto a1 = current->line1->getPoint(0);
    const auto b1 = current->line1->getPoint(1);
    const auto a2 = current->line2->getPoint(0);
    const auto b2 = current->line2->getPoint(1);
    auto same = [](const std::shared_ptr<ElementVecPoint> &x, const std::shared_ptr<ElementVecPoint> &y) {
        return x && x == y;
    };
    if (same(a1, a2) || same(b2, a1) || same(a2, b1) || same(b2, b1)) {
        StandardMessages::getInstance()->showMessage(356, nullptr, {});
        return true;
    }
    return false;
}

QRectF IntersectLinesStrategy::validRange(MVCViewer2d *view)
{
    QGraphicsItem *root = view ? view->getRootItem() : nullptr;
    if (!root) {
        return QRectF();
    }
    return cv::scaleRectCenter(root->childrenBoundingRect(), 2.0);
}

IntersectLinesStrategy::Crossing IntersectLinesStrategy::crossing(const QLineF &l1, const QLineF &l2,
                                                                  const QRectF &range)
{
    Crossing result;
    result.type = int(l1.intersects(l2, &result.point));
    result.accepted = result.type != 0 && !std::isnan(result.point.x()) && !std::isnan(result.point.y()) &&
                      range.contains(result.point);
    return result;
}

std::shared_ptr<ElementVecLine> IntersectLinesStrategy::addLine(MVCViewer2d *view,
                                                                const std::shared_ptr<ElementVectorizerGroup> &group,
                                                                const std::shared_ptr<Element> &from,
                                                                const std::shared_ptr<Element> &v)
{
    std::shared_ptr<ElementVecLine> line = vectools::newLine(view);
    if (!line) {
        return nullptr;
    }
    line->addChild(from);
    line->addChild(v);
    group->addChild(line);
    if (MVCModelBase *m = model()) {
        m->updateElement(line, true);
    }
    return line;
}

void IntersectLinesStrategy::recordAndRemove(const std::shared_ptr<ElementVectorizerGroup> &group,
                                             const QList<std::shared_ptr<Element>> &added,
                                             const QList<std::shared_ptr<Element>> &removed)
{
    MVCModelBase *m = model();
    if (!m) {
        return;
    }
    // One undo step takes the new lines away and brings the clicked lines
    // back with their own point objects; recorded before the removal, which
    // detaches the points from the removed lines.
    if (!added.isEmpty() || !removed.isEmpty()) {
        m->notifyRecord(std::make_shared<GraphRestoreReplace>(group, added, removed));
    }
    for (const std::shared_ptr<Element> &line : removed) {
        m->removeElement(line, nullptr, true);
    }
}

bool IntersectLinesStrategy::intersect(MVCViewer2d *view)
{
    qDebug().noquote() << "Unbounded Intersection";
    const std::shared_ptr<ElementIntersectLines> current = tool();
    if (!current || !current->line1 || !current->line2 || checkConnected()) {
        return false;
    }
    const std::shared_ptr<ElementVectorizerGroup> group = getVectorizerGroup(view, true);
    if (!group) {
        return false;
    }
    const std::shared_ptr<ElementVecLine> line1 = current->line1;
    const std::shared_ptr<ElementVecLine> line2 = current->line2;
    const QLineF l1 = line1->get2dQLine();
    const QLineF l2 = line2->get2dQLine();
    const Crossing c = crossing(l1, l2, validRange(view));
    qDebug() << "Line1: " << l1;
    qDebug() << "Line2: " << l2;
    qDebug() << "IntersectP: " << c.point;
    qDebug() << "Intersect Typ: " << c.type;
    if (!c.accepted) {
        StandardMessages::getInstance()->showMessage(355, nullptr, {});
        current->line2.reset();
        return false;
    }
    const cv::Mat p = cv::create4DPoint(c.point);
    std::shared_ptr<ElementVecPoint> v = group->findNearestPoint(p, true, 0.0001);
    if (!v) {
        v = vectools::newPoint(view, p);
    }
    const auto a1 = line1->getPoint(0);
    const auto b1 = line1->getPoint(1);
    const auto a2 = line2->getPoint(0);
    const auto b2 = line2->getPoint(1);
    const auto f1 = dist2(l1.p1(), c.point) < dist2(l1.p2(), c.point) ? b1 : a1;
    const auto f2 = dist2(l2.p1(), c.point) < dist2(l2.p2(), c.point) ? b2 : a2;
    const auto n1 = f1 == a1 ? b1 : a1;
    const auto n2 = f2 == a2 ? b2 : a2;

    // A clicked line whose near end is the crossing vertex already is its
    // own replacement: it stays.
    const bool keep1 = n1 == v;
    const bool keep2 = n2 == v;
    QList<std::shared_ptr<Element>> added;
    for (const auto &far : {f1, f2}) {
        if (far && far != v && !group->lineExists(far, v)) {
            if (const std::shared_ptr<ElementVecLine> line = addLine(view, group, far, v)) {
                added << line;
            }
        }
    }
    QList<std::shared_ptr<Element>> removed;
    if (!keep1) {
        removed << line1;
    }
    if (!keep2) {
        removed << line2;
    }
    recordAndRemove(group, added, removed);
    if (MVCModelBase *m = model()) {
        // The ends changed their number of lines: let the views redraw them.
        for (const auto &point : {f1, f2, v, n1, n2}) {
            if (point && !point->getParentList().isEmpty()) {
                m->updateElement(point, false);
            }
        }
    }
    return true;
}

bool IntersectLinesStrategy::intersectKeep(MVCViewer2d *view)
{
    TicTocHelper timer(QStringLiteral("IntersectLinesStrategy::intersectKeep"));
    const std::shared_ptr<ElementIntersectLines> current = tool();
    if (!current || !current->line1 || !current->line2) {
        return false;
    }
    if (checkConnected()) {
        qDebug().noquote() << "Check Connected: " << current->typeName() << true;
        return false;
    }
    const std::shared_ptr<ElementVectorizerGroup> group = getVectorizerGroup(view, true);
    if (!group) {
        return false;
    }
    const std::shared_ptr<ElementVecLine> line1 = current->line1;
    const std::shared_ptr<ElementVecLine> line2 = current->line2;
    const QLineF l1 = line1->get2dQLine();
    const QLineF l2 = line2->get2dQLine();
    const Crossing c = crossing(l1, l2, validRange(view));
    if (c.type == 0) {
        qDebug().noquote() << "No Intersection";
        return intersect(view);
    }
    if (!c.accepted) {
        qDebug().noquote() << "Vec intersection Outside";
        StandardMessages::getInstance()->showMessage(355, nullptr, {});
        current->line2.reset();
        return false;
    }
    const std::shared_ptr<ElementVecPoint> v = vectools::newPoint(view, cv::create4DPoint(c.point));
    if (!v) {
        return false;
    }
    const auto a1 = line1->getPoint(0);
    const auto b1 = line1->getPoint(1);
    const auto a2 = line2->getPoint(0);
    const auto b2 = line2->getPoint(1);
    auto nearer = [&c](const QLineF &l, const std::shared_ptr<ElementVecPoint> &first,
                       const std::shared_ptr<ElementVecPoint> &second) {
        return dist2(c.point, l.p2()) < dist2(c.point, l.p1()) ? second : first;
    };
    QList<std::shared_ptr<ElementVecPoint>> ends;
    QList<std::shared_ptr<ElementVecLine>> removed;
    if (c.type == 2) {
        if (QRectF(l1.p1(), l1.p2()).contains(c.point)) {
            qDebug().noquote() << "Unbounded Case 1";
            ends = {a1, b1, nearer(l2, a2, b2)};
            removed = {line1};
        } else if (QRectF(l2.p1(), l2.p2()).contains(c.point)) {
            qDebug().noquote() << "Unbounded Case 2";
            ends = {a2, b2, nearer(l1, a1, b1)};
            removed = {line2};
        } else {
            qDebug().noquote() << "Unbounded Case 3";
            qDebug().noquote() << QString::number(QPointF::dotProduct(c.point, l2.p2()), 'g', 16)
                               << QString::number(QPointF::dotProduct(c.point, l2.p1()), 'g', 16);
            ends = {nearer(l2, a2, b2), nearer(l1, a1, b1)};
        }
    } else {
        qDebug().noquote() << "Bounded";
        ends = {a1, b1, a2, b2};
        removed = {line1, line2};
    }
    QList<std::shared_ptr<Element>> added;
    for (const auto &end : ends) {
        if (end) {
            if (const std::shared_ptr<ElementVecLine> line = addLine(view, group, end, v)) {
                added << line;
            }
        }
    }
    recordAndRemove(group, added, QList<std::shared_ptr<Element>>(removed.cbegin(), removed.cend()));
    if (MVCModelBase *m = model()) {
        for (const auto &end : ends) {
            if (end && !end->getParentList().isEmpty()) {
                m->updateElement(end, false);
            }
        }
    }
    return true;
}

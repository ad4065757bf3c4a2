/*
 * Builds a pair of point features from two presses in the panoramas of different scans. The
 * half-built pair lives in element between the presses: P1 is filled by the first, P2 by the
 * second, after which element is released so that another press begins afresh. Each point is added
 * to its scan as a child and reported to the model. stopStrategy removes a pair that never got its
 * second point.
 */
#include "strategies/CorrespondenceStrategy.h"

#include "defs/ElementTypes.h"
#include "defs/ViewKinds.h"

#include "ProjectManager.h"
#include "controller/MVCController2d.h"
#include "messages/StandardMessages.h"
#include "messages/StandardMessagesHelper.h"
#include "mvc/MVCModelBase.h"
#include "strategies/MeasureToolSupport.h"
#include "viewer2d/MVCPanoViewer2d.h"
#include "viewer2d/MVCViewer2d.h"

#include "elements/ElementCorrespondence.h"
#include "elements/ElementFactory.h"
#include "elements/ElementFeature.h"
#include "elements/ElementPointFeature.h"
#include "geometry/PointsAndLines.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QDebug>
#include <QMenu>
#include <QMouseEvent>

namespace {

std::shared_ptr<Element> parentScanOf(const std::shared_ptr<ElementPointFeature> &point)
{
    return point ? point->getParent() : nullptr;
}

// The parent of a scan, compared for both points to tell whether the pair crosses groups. Two
// scans without a parent both give null and so count as the same group.
std::shared_ptr<Element> groupOf(const std::shared_ptr<Element> &scan)
{
    return scan ? scan->getParent() : nullptr;
}

} // namespace

CorrespondenceStrategy::CorrespondenceStrategy(MVCController2d *controller)
    : Strategy(controller)
{
    mode = qvdefs::TYPE_CORRESPONDENCE;
    // Limited to panoramas because the 3D position of a press comes from MVCPanoViewer2d.
    viewTypes = qvdefs::VIEW_2DPANO;
    linePointEnabled = false;
}

void CorrespondenceStrategy::stopStrategy()
{
    auto pair = std::dynamic_pointer_cast<ElementCorrespondence>(element);
    // Released first, so the tool no longer holds the pair while the model removes it; the local
    // pointer keeps it alive until the end.
    element.reset();
    if (!pair || pair->P2) {
        return;
    }
    MVCModelBase *m = model();
    if (pair->P1) {
        qDebug().noquote() << "CorrespondenceStrategy: unfinished pair, removing" << pair->P1->getName();
        if (m) {
            // Without a model the point is taken out of its scan directly, since the press had
            // added it there as a child.
            m->removeElement(pair->P1, nullptr, true);
        } else if (const std::shared_ptr<Element> scan = pair->P1->getParent()) {
            scan->removeChild(pair->P1);
        }
        pair->P1.reset();
    }
    if (m) {
        m->removeElement(pair, nullptr, true);
    }
}

void CorrespondenceStrategy::mousePressEvent(MVCViewer2d *view, QMouseEvent *event)
{
    if (!view) {
        event->setAccepted(false);
        return;
    }
    view->setFocus(Qt::OtherFocusReason);
    QApplication::processEvents();
    Strategy::mousePressEvent(view, event);
    const QPointF p = view->getScenePos(event->pos(), true);
    if (controller) {
        controller->clearSelection();
    }
    event->accept();
    const std::shared_ptr<Element> scan = view->getBaseElement();
    MVCModelBase *m = model();

    auto pair = std::dynamic_pointer_cast<ElementCorrespondence>(element);
    // Only the start of a new pair clears earlier correspondences. A press that fails further down
    // leaves the pair in element, and the next press carries on with it.
    if (!pair) {
        if (m) {
            for (const std::shared_ptr<Element> &old : m->getElementsOfType(qvdefs::TYPE_CORRESPONDENCE)) {
                m->removeElement(old, nullptr, true);
            }
        }
        pair = std::dynamic_pointer_cast<ElementCorrespondence>(
            ElementFactory::getInstance()->createElement(qvdefs::TYPE_CORRESPONDENCE));
        if (!pair) {
            return;
        }
        element = pair;
    }

    auto point = std::dynamic_pointer_cast<ElementPointFeature>(
        ElementFactory::getInstance()->createElement(qvdefs::TYPE_POINT));
    if (!point || !scan) {
        return;
    }
    point->setProjection(measuretool::viewProjectionOf(view));
    // A provisional position on the sheet; it is replaced by the 3D point below, while the project
    // rectangle keeps the place of the click.
    point->setPosition(cv::Mat_<double>(cv::create4DPoint(p.x(), p.y(), 0, 1)));
    point->setProjectRect(QRectF(p.x(), p.y(), 1, 1));
    point->setSelected(false);
    point->setActive(false);
    point->setStatus(ElementFeature::STATUS_USED | ElementFeature::STATUS_MANUALLY);

    // Both points must lie in different scans. The new point has not been added anywhere yet, so
    // returning discards it, and P1 stays to be paired by a later press.
    if (pair->P1 && parentScanOf(pair->P1) == scan) {
        StandardMessagesHelper message(367, QApplication::activeWindow());
        return;
    }
    cv::Mat xyz;
    if (auto *pano = qobject_cast<MVCPanoViewer2d *>(view)) {
        xyz = pano->get3DPoint(p);
    }
    // Also taken when the view is no panorama, because xyz is then still empty.
    if (xyz.total() < 3) {
        StandardMessages::getInstance()->showMessage(353);
        return;
    }
    cv::Mat_<double> position;
    // Row or column input becomes one column of doubles, and three values are extended to
    // homogeneous form: (2, 5, 1) becomes (2, 5, 1, 1).
    xyz.reshape(1, int(xyz.total())).convertTo(position, CV_64F);
    if (position.rows == 3) {
        position.push_back(1.0);
    }
    point->setPosition(position);
    scan->addChild(point);

    if (pair->P1) {
        // The second point takes its number from the first instead of drawing a new one: if P1 has
        // ID 12, both are named "P12".
        const int number = pair->P1->getID();
        point->setID(number);
        point->setName(QStringLiteral("P%1").arg(number));
        pair->P2 = point;
        if (groupOf(parentScanOf(pair->P1)) != groupOf(scan)) {
            pair->P1->setStatus(pair->P1->getStatus() | ElementFeature::STATUS_INTERCON);
            point->setStatus(point->getStatus() | ElementFeature::STATUS_INTERCON);
        }
        // The pair is complete: the next press starts a new one.
        element.reset();
    } else {
        const int number = m ? m->getNextNumber() : 0;
        point->setID(number);
        point->setName(QStringLiteral("P%1").arg(number));
        pair->P1 = point;
    }
    if (m) {
        m->updateElement(point, false);
        if (pair->P2) {
            // The first point's status may have gained the "intercon" bit.
            m->updateElement(pair->P1, false);
        }
    }
    pair->setSelected(true);
    if (m) {
        m->updateElement(pair, false);
    }
}

bool CorrespondenceStrategy::onContextMenu(MVCViewer2d *, QMouseEvent *)
{
    QMenu menu;
    createContextMenu(&menu);
    if (duplicateAction) {
        duplicateAction->setEnabled(false);
    }
    QAction *open = menu.addAction(tr("Open"));
    QAction *chosen = menu.exec(QCursor::pos());
    // The generic items get the first say; a dismissed menu gives null and opens nothing.
    if (!onMenuAction(chosen) && chosen && chosen == open) {
        ProjectManager::getInstance()->getSingletonView(qvdefs::VIEW_3DVIEW, nullptr);
    }
    return true;
}

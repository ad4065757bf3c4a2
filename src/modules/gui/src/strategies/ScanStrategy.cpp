/*
 * Picks scans by their position markers in sheet and panorama views, opens or saves their
 * panoramas, and moves a virtual scan by dragging its marker. collectScansAt is the common entry
 * for hovering, clicking and the context menu: it refills the list of scans under the cursor and
 * drops the held element. A held scan takes the other path, where a press grabs its handle and
 * moves rewrite its pose through dragHeldScan.
 */
#include "strategies/ScanStrategy.h"

#include "defs/ElementTypes.h"

#include "ProjectManager.h"
#include "controller/MVCController2d.h"
#include "items/QGBaseItem.h"
#include "items/ScanPositions.h"
#include "mvc/MVCModelBase.h"
#include "MainWindowServices.h"
#include "viewer2d/MVCViewer2d.h"

#include "config/ConfigFileHandler.h"
#include "defs/Constants.h"
#include "defs/EnumTexts.h"
#include "elements/ElementScan.h"
#include "elements/ElementViewAble.h"
#include "task/PanoTask.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QDebug>
#include <QMenu>
#include <QMouseEvent>

#include <cmath>
#include <utility>

namespace {

// Gives an empty matrix when the view shows no such element; dragHeldScan relies on this and
// checks the size before calculating.
cv::Mat_<double> rawViewMatrixOf(MVCViewer2d *view)
{
    if (std::shared_ptr<ElementViewAble> shown = view ? view->getViewElement() : nullptr) {
        return shown->getViewMatrix();
    }
    return cv::Mat_<double>();
}

} // namespace

ScanStrategy::ScanStrategy(MVCController2d *controller)
    : Strategy(controller)
{
    mode = qvdefs::TYPE_SCAN;
    viewTypes = qvdefs::VIEW_SHEETS | qvdefs::VIEW_2DPANO;
    setLinePointEnabled(false);
}

ScanStrategy::~ScanStrategy() = default;

// Deliberately does nothing: the override keeps the base class's stop handling from running, so
// the held element and the picked scans survive a stop.
void ScanStrategy::stopStrategy()
{
}

std::shared_ptr<ElementScan> ScanStrategy::heldScan() const
{
    return std::dynamic_pointer_cast<ElementScan>(element);
}

// A scan named S1 with 8000 columns and 4000 rows reads "S1 (8000x4000)".
QString ScanStrategy::entryText(const ElementScan &scan)
{
    return scan.getName() + QStringLiteral(" (%1x%2)").arg(scan.getPanoCols(), 0).arg(scan.getPanoRows(), 0);
}

// Clears the list and the held element before any check, so an early return leaves both empty and
// no scan from an earlier position can be used.
void ScanStrategy::collectScansAt(MVCViewer2d *view, QMouseEvent *event)
{
    scansAtCursor.clear();
    element.reset();
    MVCModelBase *m = model();
    if (!m || !view || !event) {
        return;
    }
    const QPointF p = view->getScenePos(event->pos(), true);
    const double r = view->getViewResolution();
    // A panorama view shows a scan; a sheet view a layout or section.
    const auto shownScan = std::dynamic_pointer_cast<ElementScan>(view->getBaseElement());
    const cv::Mat_<double> viewMatrix = rawViewMatrixOf(view);
    if (!shownScan && !view->getViewElement()) {
        return;
    }
    for (const std::shared_ptr<Element> &candidate : m->getElementsOfType(qvdefs::TYPE_SCAN)) {
        auto scan = std::dynamic_pointer_cast<ElementScan>(candidate);
        if (!scan || !scan->isRectLinear() || !scan->isRegistered()) {
            continue;
        }
        if (scan->isVirtual() && scan->getProcessStatus() != ElementProcessable::JOB_DONE) {
            continue;
        }
        // Only the scans whose marker this view draws are under the cursor.
        const QGBaseItem *item = view->itemOf(scan);
        if (!item || !item->isVisible()) {
            continue;
        }
        QPointF at;
        // In a panorama the marker's place follows from the poses of the shown and the candidate
        // scan; in a sheet it is the candidate's position under the view matrix. A scan that has
        // no place in the view is skipped.
        if (shownScan) {
            QPoint pixel;
            if (!scanpositions::panoramaPixel(shownScan->getMotion(), scan->getMotion(), shownScan->getPanoCols(),
                                              &pixel)) {
                continue;
            }
            at = pixel;
        } else if (!scanpositions::sheetPosition(viewMatrix, scan->getMotion(), &at)) {
            continue;
        }
        // A resolution of 0.1 gives a limit of 1 and a radius of 1; 0.4 gives a limit of 4 and a
        // radius of 2.
        const double dx = at.x() - p.x();
        const double dy = at.y() - p.y();
        // Squared sheet distance against ten times the resolution: the pick
        // radius grows with the square root of the resolution.
        if (dx * dx + dy * dy < 10 * r) {
            scansAtCursor << scan;
        }
    }
}

int ScanStrategy::getHandle(MVCViewer2d *view, QPoint viewPos)
{
    const std::shared_ptr<ElementScan> scan = heldScan();
    QPointF at;
    if (!scan || !view || !scanpositions::sheetPosition(rawViewMatrixOf(view), scan->getMotion(), &at)) {
        return 0;
    }
    // Counted in view pixels, so the marker can be grabbed equally well at any zoom.
    return (view->getViewPos(at) - viewPos).manhattanLength() < 8 ? 1 : 0;
}

void ScanStrategy::mouseMoveEvent(MVCViewer2d *view, QMouseEvent *event)
{
    Strategy::mouseMoveEvent(view, event);
    // Moves are passed on by default; only a drag that really changed the pose accepts the event
    // again.
    event->setAccepted(false);
    const std::shared_ptr<ElementScan> scan = heldScan();
    // Only a virtual scan with process status 0 can be moved. For anything else this is plain
    // hovering, and collectScansAt also lets go of the held element.
    if (!scan || !scan->isVirtual() || scan->getProcessStatus() != 0) {
        collectScansAt(view, event);
        if (controller) {
            controller->updateCursor(QCursor(scansAtCursor.isEmpty() ? Qt::CrossCursor : Qt::PointingHandCursor));
        }
        return;
    }
    if (!dragging && handleIndex == 0) {
        if (controller) {
            controller->updateCursor(QCursor(getHandle(view, event->pos()) == 1 ? Qt::SizeAllCursor : Qt::CrossCursor));
        }
        return;
    }
    if (handleIndex == 1) {
        dragHeldScan(view, event);
    }
}

// Projects the scan's position into the sheet, replaces x and y by the pointer, keeps the third
// coordinate and transforms back. With an identity view, a scan at (2, 3, 5) and the pointer at
// (4, 1) give (4, 1, 5). A scan must be held, which mouseMoveEvent checks before calling.
void ScanStrategy::dragHeldScan(MVCViewer2d *view, QMouseEvent *event)
{
    const std::shared_ptr<ElementScan> scan = heldScan();
    const cv::Mat_<double> current = scan->getMotion();
    if (current.rows != 4 || current.cols != 4) {
        return;
    }
    cv::Mat_<double> viewMatrix = rawViewMatrixOf(view);
    if (viewMatrix.rows != 4 || viewMatrix.cols != 4) {
        viewMatrix = cv::Mat_<double>::eye(4, 4);
    }
    cv::Mat_<double> inverse;
    // cv::invert returns 0 for a singular matrix; there is no way back from the sheet then, so the
    // pose stays as it is.
    if (cv::invert(viewMatrix, inverse, cv::DECOMP_LU) == 0) {
        return;
    }
    const QPointF p = view->getScenePos(event->pos(), true);
    const cv::Mat_<double> position = (cv::Mat_<double>(4, 1) << current(0, 3), current(1, 3), current(2, 3), 1.0);
    cv::Mat_<double> sheet = viewMatrix * position;
    sheet(0) = p.x();
    sheet(1) = p.y();
    const cv::Mat_<double> back = inverse * sheet;
    // Only the position in the view plane changes; the depth along the view
    // direction stays.
    const double w = std::abs(back(3)) > 1e-12 ? back(3) : 1.0;
    // Cloned because matrix copies share their data: the new pose is built apart and takes effect
    // only through setMotion. Just the translation column changes, so the scan keeps its
    // orientation.
    cv::Mat_<double> pose = current.clone();
    for (int i = 0; i < 3; ++i) {
        pose(i, 3) = back(i) / w;
    }
    scan->setMotion(pose);
    // The scan index follows the pose (in memory; saving the project
    // writes it).
    PanoTask::updateZRDxEntry(scan, cv::Mat());
    event->accept();
}

void ScanStrategy::mouseReleaseEvent(MVCViewer2d *view, QMouseEvent *event)
{
    handleRelease(view, event);
}

void ScanStrategy::mousePressEvent(MVCViewer2d *view, QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        event->setAccepted(false);
        return;
    }
    event->accept();
    // While a scan is held, a press never picks another one. It either grabs the handle or, on a
    // miss with status 0, is passed on unaccepted.
    if (const std::shared_ptr<ElementScan> held = heldScan()) {
        if (held->getProcessStatus() == 0) {
            handleIndex = getHandle(view, event->pos());
            if (handleIndex == 0) {
                event->setAccepted(false);
            }
        }
        return;
    }
    collectScansAt(view, event);
    qDebug().noquote() << "Scan On Pos: " << scansAtCursor.size();
    if (scansAtCursor.isEmpty()) {
        return;
    }
    std::shared_ptr<ElementScan> chosen = scansAtCursor.first();
    if (scansAtCursor.size() > 1) {
        QMenu menu(QApplication::activeWindow());
        for (int i = 0; i < scansAtCursor.size(); ++i) {
            menu.addAction(entryText(*scansAtCursor[i]))->setData(i);
        }
        // exec returns null when the menu is dismissed; the index then becomes -1 and the pick is
        // dropped without opening anything.
        const QAction *action = menu.exec(QCursor::pos());
        // The entry's own index: two scans may share name and size.
        const int index = action ? action->data().toInt() : -1;
        if (index < 0 || index >= scansAtCursor.size()) {
            scansAtCursor.clear();
            return;
        }
        chosen = scansAtCursor[index];
    }
    qDebug().noquote() << "Scan On Pos: " << chosen->getScanID();
    auto config = ConfigFileHandler::getInstance();
    // The display limits, the planar option and the layer choice are set before openPanorama, so
    // the view finds them in place when it opens.
    chosen->setMaxVisRows(4096);
    chosen->setMaxVisCols(8192);
    chosen->setOpenPlanar(config->getBool(QStringLiteral("PanoramaOpenPlanar"), true));
    // The configuration table's default of the preselection is the second
    // layer name ("Color").
    chosen->setRenderTypes(qvdefs::QString2PanoRenderType(
        config->getQString(QStringLiteral("PanoramaViewLayerPreSelection"), qvdefs::PanoRenderTypeNames.at(1))));
    openPanorama(chosen);
    // Nothing stays held after opening, so the next press searches afresh instead of being treated
    // as a grab.
    element.reset();
    scansAtCursor.clear();
}

void ScanStrategy::openPanorama(std::shared_ptr<ElementScan> scan)
{
    if (MainWindowServices *window = ProjectManager::getInstance()->getWindowServices()) {
        // The pointer is moved only in this branch, so the message in the other one can still read
        // the scan's name.
        window->openSinglePanoView(std::move(scan));
    } else {
        qDebug().noquote() << "ScanStrategy: no main window to open the panorama of" << scan->getName();
    }
}

bool ScanStrategy::savePanorama(std::shared_ptr<ElementScan> scan)
{
    ProjectManager::getInstance()->onSavePanorama(std::move(scan));
    // The result says only that the request was handed over; it does not tell whether the panorama
    // was saved.
    return true;
}

bool ScanStrategy::onContextMenu(MVCViewer2d *view, QMouseEvent *event)
{
    collectScansAt(view, event);
    qDebug().noquote() << "ScanStrategy::onContextMenu" << "Scan #: " << scansAtCursor.size();
    if (scansAtCursor.isEmpty()) {
        return false;
    }
    QMenu menu(QApplication::activeWindow());
    const QAction *save = menu.addAction(tr("Save panorama"));
    // A dismissed menu returns null, which differs from the save action, so this one comparison
    // covers cancelling too.
    if (menu.exec(QCursor::pos()) != save) {
        return false;
    }
    // With several scans under the cursor the first one is taken, in the order the model lists
    // them; unlike a left click, no choice is offered.
    return savePanorama(scansAtCursor.first());
}

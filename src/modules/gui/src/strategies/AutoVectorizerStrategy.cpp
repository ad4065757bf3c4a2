/*
 * Places a rectangular region with two clicks, files it under the vector group and keeps its
 * histogram up to date. The first click creates the region, the second fixes it, computes the
 * histogram and moves the region from the shown element to the group; later presses pick up a
 * corner, and the release recomputes. updateHist builds what it needs in a chain, layout sheet to
 * grey sheet to edge sheet, and makes only the sheets the window's image cache lacks. It takes the
 * section from the view, not from the region's parent, which changes during placement.
 */
#include "strategies/AutoVectorizerStrategy.h"

#include "controller/MVCController2d.h"
#include "mdi/QCustomMdiSubWindow.h"
#include "messages/StandardMessages.h"
#include "mvc/MVCModelBase.h"
#include "strategies/RegionToolSupport.h"
#include "strategies/VectorTools.h"
#include "viewer2d/MVCViewer2d.h"

#include "cache/CImgCache.h"
#include "defs/SheetTypes.h"
#include "defs/ViewKinds.h"
#include "elements/ElementBaseSection.h"
#include "elements/vector/ElementAutoVectorizer.h"
#include "elements/vector/ElementVectorizerGroup.h"
#include "filter/CFilterConvert2Gray.h"
#include "filter/CFilterVectorizeEdge.h"
#include "geometry/Boxes.h"
#include "layout/KvoFileHandler.h"
#include "pipeline/CCommand.h"
#include "task/VectorizerTask.h"

#include <QAction>
#include <QColor>
#include <QCursor>
#include <QDebug>
#include <QMenu>
#include <QMouseEvent>

AutoVectorizerStrategy::AutoVectorizerStrategy(MVCController2d *controller) : Strategy(controller)
{
    mode = qvdefs::TYPE_AUTOVECTORIZER;
    // Adds to the view types set by the base class instead of replacing them.
    viewTypes |= qvdefs::VIEW_POLYSECTION;
}

void AutoVectorizerStrategy::mousePressEvent(MVCViewer2d *view, QMouseEvent *event)
{
    Strategy::mousePressEvent(view, event);
    if (!view) {
        return;
    }
    const QPointF p = view->getScenePos(event->pos(), true);
    auto *window = qobject_cast<QCustomMdiSubWindow *>(view->parentWidget());
    const std::shared_ptr<ElementVectorizerGroup> group = getVectorizerGroup(view, true);
    // Checked ahead of every branch, so a refused group stops creating, finishing and corner
    // grabbing alike.
    if (vectools::refuseDoneGroup(group, event)) {
        return;
    }
    // Only logged: the region can still be placed without a window, but updateHist then returns
    // before computing anything.
    if (!window) {
        qDebug().noquote() << "No parent MDI or hpelement empty";
    }

    if (!element) {
        const std::shared_ptr<Element> region = regiontool::beginRegion(view, qvdefs::TYPE_AUTOVECTORIZER, p);
        if (!region) {
            return;
        }
        dragging = true;
        element = region;
        event->accept();
        return;
    }
    if (dragging) {
        // Second click. The region is finished first because updateHist reads its rectangle.
        dragging = false;
        regiontool::finishRegion(element, p);
        updateHist(view);
        // Moves the region from the shown element to the group and gives it the group's layer. The
        // element member keeps the region alive between removal and adding. Without a group it
        // stays where beginRegion put it.
        if (group) {
            if (const std::shared_ptr<Element> shown = view->getBaseElement()) {
                shown->removeChild(element);
            }
            group->addChild(element);
            element->setCadLayer(group->getCadLayer());
        }
        if (MVCModelBase *m = model()) {
            m->updateElement(element, false);
        }
        if (view->getViewType() == qvdefs::VIEW_STANDARD) {
            StandardMessages::getInstance()->showMessage(357);
        }
        event->accept();
        return;
    }
    handleIndex = getHandle(view, event->pos());
    if (handleIndex != 0) {
        event->accept();
    }
}

void AutoVectorizerStrategy::mouseMoveEvent(MVCViewer2d *view, QMouseEvent *event)
{
    Strategy::mouseMoveEvent(view, event);
    regiontool::move(*this, view, event, dragging, handleIndex);
}

void AutoVectorizerStrategy::mouseReleaseEvent(MVCViewer2d *view, QMouseEvent *event)
{
    Strategy::mouseReleaseEvent(view, event);
    // Zero means no corner was held, for instance on the release after a placing click, which has
    // computed its histogram already.
    if (handleIndex == 0) {
        return;
    }
    if (!dragging) {
        updateHist(view);
    }
    handleIndex = 0;
    event->accept();
}

bool AutoVectorizerStrategy::onContextMenu(MVCViewer2d *, QMouseEvent *)
{
    QMenu menu;
    createContextMenu(&menu);
    // Hidden between building the menu and showing it, so this tool offers no duplicating.
    duplicateAction->setVisible(false);
    onMenuAction(menu.exec(QCursor::pos()));
    return true;
}

int AutoVectorizerStrategy::getHandle(MVCViewer2d *view, QPoint viewPos)
{
    return regiontool::handleAt(view, element, viewPos);
}

void AutoVectorizerStrategy::updateHist(MVCViewer2d *view)
{
    // A null view is allowed and ends in the same early return as a missing window. Every early
    // return in this method leaves the region's histogram as it was, since setHistogram is the
    // last step.
    auto *window = view ? qobject_cast<QCustomMdiSubWindow *>(view->parentWidget()) : nullptr;
    if (!window || !element) {
        qDebug().noquote() << "AutoVectorizerStrategy::updateHist"
                           << "No mdi | elem_";
        return;
    }
    // The section the view shows: after placing, the region's only parent is
    // the vector group, which is no section.
    auto section = std::dynamic_pointer_cast<ElementBaseSection>(view->getBaseElement());
    auto region = std::dynamic_pointer_cast<ElementAutoVectorizer>(element);
    if (!section || !region) {
        qDebug().noquote() << "No Base or AutoVec";
        return;
    }
    std::shared_ptr<KvoFileHandler> layout = window->kvoHandler;
    if (!layout || !layout->setActiveSheetType(qvdefs::SHEET_LAYOUT)) {
        qDebug().noquote() << "No Layout Sheet";
        return;
    }
    qDebug().noquote() << "Update Histo on Sheet: " << qvdefs::SHEET_LAYOUT;
    region->setSheetType(qvdefs::SHEET_LAYOUT);
    std::shared_ptr<CImgCache> cache = window->getImgCache();
    qDebug() << "TileCache: " << static_cast<const void *>(cache.get());
    if (!cache) {
        return;
    }
    if (!cache->hasSheet(qvdefs::SHEET_LAYOUT)) {
        std::shared_ptr<StandardMessages> messages = StandardMessages::getInstance();
        messages->showMessage(309);
        const bool imported = cache->importKVOFile(layout, qvdefs::SHEET_LAYOUT, true);
        // Ends message 309 before the result is looked at, so it is also finalized when the import
        // failed.
        messages->finalize(309);
        if (!imported) {
            qWarning().noquote() << "Import KVO failed";
            return;
        }
    }
    auto command = std::make_shared<CCommand>(cache, 0);
    if (!cache->hasSheet(qvdefs::SHEET_GRAY)) {
        CFilterConvert2Gray grey(QStringLiteral("Convert2Gray"));
        grey.setSourceSheet(qvdefs::SHEET_LAYOUT);
        grey.setDestSheet(qvdefs::SHEET_GRAY);
        // Only an exact white gives 255; any other background colour, however light, gives 0.
        grey.setBackgroundValue(layout->getBackColor(false) == QColor(Qt::white) ? 255 : 0);
        grey.compute(command);
    }
    // Reads the grey sheet, so it has to follow the step above.
    if (!cache->hasSheet(qvdefs::SHEET_FILTER3)) {
        CFilterVectorizeEdge edges(QStringLiteral("EdgeFilter"));
        edges.setSourceSheet(qvdefs::SHEET_GRAY);
        edges.setDestSheet(qvdefs::SHEET_FILTER3);
        edges.compute(command);
    }
    const double res = section->getTileRes();
    // Written as a negated comparison so that NaN is caught as well as zero and negative values,
    // before the division below.
    if (!(res > 0)) {
        qDebug().noquote() << "AutoVectorizerStrategy::updateHist: the section has no tile resolution";
        return;
    }
    // Turns the region from section units into pixels of the sheet. With a tile resolution of
    // 0.005 the factor is 200, and a region 2 units wide becomes 400 pixels wide.
    const QRectF pixels = cv::scaleRectOrigin(region->getRegion(), 1.0 / res);
    region->setHistogram(VectorizerTask::instance()->computeHistogram(cache, qvdefs::SHEET_FILTER3, pixels));
}

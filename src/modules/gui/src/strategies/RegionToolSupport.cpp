/*
 * Holds the region handling that two drawing tools share, working on whichever of the two
 * vectorizer element types it is given. regionOf and setRegionOf hide the type difference by
 * casting, and the other functions read the rectangle, change one corner and store it back. A
 * region starts with no size in beginRegion, is stretched by move and gets its final corner in
 * finishRegion.
 */
#include "strategies/RegionToolSupport.h"

#include "ProjectManager.h"
#include "controller/Strategy.h"
#include "strategies/VectorTools.h"
#include "viewer2d/MVCViewer2d.h"

#include "elements/ElementFactory.h"
#include "elements/vector/ElementAutoVectorizer.h"
#include "elements/vector/ElementContourVectorizer.h"

#include <QCursor>
#include <QMouseEvent>

namespace regiontool {

QRectF regionOf(const std::shared_ptr<Element> &element)
{
    if (auto automatic = std::dynamic_pointer_cast<ElementAutoVectorizer>(element)) {
        return automatic->getRegion();
    }
    if (auto contour = std::dynamic_pointer_cast<ElementContourVectorizer>(element)) {
        return contour->getRegion();
    }
    return QRectF();
}

bool setRegionOf(const std::shared_ptr<Element> &element, const QRectF &region)
{
    if (auto automatic = std::dynamic_pointer_cast<ElementAutoVectorizer>(element)) {
        automatic->setRegion(region);
        return true;
    }
    if (auto contour = std::dynamic_pointer_cast<ElementContourVectorizer>(element)) {
        contour->setRegion(region);
        return true;
    }
    return false;
}

int handleAt(MVCViewer2d *view, const std::shared_ptr<Element> &element, QPoint pos)
{
    if (!view || !element) {
        return 0;
    }
    const QRectF region = regionOf(element);
    // Distances are measured in view pixels, so a handle is equally easy to hit at any zoom. An
    // offset of (5, 2) adds up to 7 and hits, (4, 4) gives 8 and misses. While both corners
    // coincide, the first test wins and returns 2.
    if ((view->getViewPos(region.bottomLeft()) - pos).manhattanLength() < 8) {
        return 2;
    }
    if ((view->getViewPos(region.topRight()) - pos).manhattanLength() < 8) {
        return 3;
    }
    return 0;
}

void move(Strategy &tool, MVCViewer2d *view, QMouseEvent *event, bool dragging, int handleIndex)
{
    const std::shared_ptr<Element> element = tool.getElement();
    if (!element || !view) {
        return;
    }
    const QPointF p = view->getScenePos(event->pos(), true);
    QRectF region = regionOf(element);
    // A running drag moves the topRight corner whatever the handle index is. The opposite corner
    // stays put, so pulling past it gives a negative width or height.
    if (dragging || handleIndex == 3) {
        region.setTopRight(p);
    } else if (handleIndex == 2) {
        region.setBottomLeft(p);
    } else {
        view->viewport()->setCursor(tool.getHandle(view, event->pos()) != 0 ? Qt::SizeAllCursor : Qt::ArrowCursor);
        return;
    }
    setRegionOf(element, region);
    event->accept();
}

std::shared_ptr<Element> beginRegion(MVCViewer2d *view, int type, QPointF p)
{
    std::shared_ptr<Element> region = ElementFactory::getInstance()->createElement(type);
    const bool isRegion = std::dynamic_pointer_cast<ElementAutoVectorizer>(region) ||
                          std::dynamic_pointer_cast<ElementContourVectorizer>(region);
    const std::shared_ptr<Element> shown = view ? view->getBaseElement() : nullptr;
    // Checked before the element is attached, so a type without a region, or a view that shows
    // nothing, leaves the element tree unchanged.
    if (!isRegion || !shown) {
        return nullptr;
    }
    shown->addChild(region);
    ProjectManager::getInstance()->initElement(region);
    vectools::takeViewProjection(view, region);
    region->setActive(true);
    region->setSelected(true);
    // All corners start at the click position; the following moves stretch the rectangle from
    // there.
    setRegionOf(region, QRectF(p, QSizeF(0, 0)));
    return region;
}

void finishRegion(const std::shared_ptr<Element> &element, QPointF p)
{
    // The element must not be null here, as it is dereferenced below without a check.
    QRectF region = regionOf(element);
    region.setTopRight(p);
    setRegionOf(element, region);
    element->setActive(true);
    element->setSelected(true);
}

} // namespace regiontool

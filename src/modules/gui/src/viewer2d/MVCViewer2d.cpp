#include "viewer2d/MVCViewer2d.h"

#include "defs/ElementTypes.h"

#include "controller/MVCController2d.h"
#include "items/ItemTypeTable.h"
#include "items/OutlinedText.h"
#include "items/QGBaseItem.h"
#include "items/QGTextItem.h"
#include "items/QGTileItem.h"
#include "items/QGVectorizerItems.h"
#include "ProjectManager.h"
#include "cache/CImgCacheFactory.h"
#include "MainWindowServices.h"
#include "layout/KvoFileHandler.h"
#include "mdi/QCustomMdiSubWindow.h"
#include "mvc/MVCModelBase.h"
#include "overlay/QControlOverlay.h"
#include "overlay/QVisibilityEditor.h"

#include "config/ConfigFileHandler.h"
#include "config/colorSetting.h"
#include "defs/EnumTexts.h"
#include "defs/Units.h"
#include "elements/Element.h"
#include "elements/ElementBaseSection.h"
#include "elements/ElementScan.h"
#include "elements/ElementViewAble.h"
#include "geometry/Boxes.h"
#include "geometry/Motions.h"

#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QStandardItemModel>
#include <QDebug>
#include <QGraphicsScene>
#include <QKeyEvent>
#include <QPainter>
#include <QPixmapCache>
#include <QScopedValueRollback>
#include <QScrollBar>
#include <QTouchEvent>
#include <QWheelEvent>
#include <QtMath>

#include <algorithm>
#include <cmath>

namespace {

bool isTile(const QGraphicsItem *item)
{
    const auto *base = dynamic_cast<const QGBaseItem *>(item);
    return base && base->getType() == qvdefs::TYPE_TILE;
}

// The part of the sheet a tile item covers, in scene coordinates.
QRectF tileArea(const QGraphicsItem *item)
{
    const auto *tile = dynamic_cast<const QGTileItem *>(item);
    return item->mapRectToScene(tile ? tile->tileRect() : item->boundingRect());
}

// Whether the item belongs to a tile: its name label, which lies on it.
bool insideTile(const QGraphicsItem *item)
{
    for (const QGraphicsItem *up = item->parentItem(); up; up = up->parentItem()) {
        if (isTile(up)) {
            return true;
        }
    }
    return false;
}

// The selectable element items among graphics items, in their order. The
// words of a text are drawn by a child of its item, so a hit on them counts
// as a hit on the text item.
QList<QGBaseItem *> selectableElementItems(const QList<QGraphicsItem *> &found)
{
    QList<QGBaseItem *> result;
    for (QGraphicsItem *graphicsItem : found) {
        auto *item = dynamic_cast<QGBaseItem *>(graphicsItem);
        if (!item && dynamic_cast<QGTextItemWrapper *>(graphicsItem)) {
            item = dynamic_cast<QGTextItem *>(graphicsItem->parentItem());
        }
        if (item && (item->flags() & QGraphicsItem::ItemIsSelectable) && !result.contains(item)) {
            result << item;
        }
    }
    return result;
}

bool isUnrolledSection(int type)
{
    return type == qvdefs::TYPE_CYLINDRICALSECTION || type == qvdefs::TYPE_POLYSECTION ||
           type == qvdefs::TYPE_CURVESECTION;
}

int viewDirection(MVCViewBase *view)
{
    const std::shared_ptr<ElementViewAble> shown = view->getViewElement();
    return shown ? shown->getViewProjection() : 0;
}

void restoreOverrideCursorOnce()
{
    if (QApplication::overrideCursor()) {
        QApplication::restoreOverrideCursor();
    }
}

// The sheet box entries of a layout sheet.
QStringList layoutSheetTexts()
{
    QStringList texts;
    for (const char *sheet : {"Layout", "Reflectivity", "Color", "Shading", "Delta", "Indexed"}) {
        texts << QCoreApplication::translate("MVCViewer2d", sheet);
    }
    return texts;
}

} // namespace

MVCViewer2d::MVCViewer2d(QWidget *parent)
    : MVCViewer2d(parent, 9, layoutSheetTexts())
{
}

MVCViewer2d::MVCViewer2d(QWidget *parent, int overlayBits, const QStringList &sheets)
    : QGraphicsView(parent)
    , QFullScreenAdapter(this)
{
    setViewportUpdateMode(QGraphicsView::MinimalViewportUpdate);
    setSizeAdjustPolicy(QAbstractScrollArea::AdjustIgnored);
    viewport()->setAttribute(Qt::WA_AcceptTouchEvents);
    viewport()->setAttribute(Qt::WA_ShowWithoutActivating);
    setDragMode(QGraphicsView::ScrollHandDrag);

    setScene(new QGraphicsScene(this));
    // Every element's item hangs below the root item, so painting walks the
    // root's children whatever the index finds; a BSP index would only add
    // a walk over all items to find the root, and its upkeep on every
    // change of bounds. Picking tests the root's children in turn.
    scene()->setItemIndexMethod(QGraphicsScene::NoIndex);
    createRootItem();

    auto config = ConfigFileHandler::getInstance();
    QPixmapCache::setCacheLimit(int(config->getLong(QStringLiteral("ViewerCacheSize"), 104857600) >> 10));

    setMinimumSize(100, 100);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::MinimumExpanding);
    setTransformationAnchor(QGraphicsView::NoAnchor);
    // A resize keeps the scene point at the view's centre there: the view
    // tracks that point through every scroll, fit and zoom.
    setResizeAnchor(QGraphicsView::AnchorViewCenter);
    setMouseTracking(true);
    setInteractive(true);
    setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    viewport()->setMouseTracking(true);
    setTransform(QTransform().scale(1, -1));

    colorSet = config->getColorSetting(false);

    overlay = new QControlOverlay(this, overlayBits);
    overlay->sheetBox->addItems(sheets);
    // Through the virtual slots, so that a subclass's override is called.
    connect(overlay->sheetBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &MVCViewer2d::onSheetChanged);
    connect(overlay->visibilityButton, &QPushButton::pressed, this, &MVCViewer2d::onOverlayButton);
    connect(overlay->sheetButton, &QPushButton::pressed, this, &MVCViewer2d::onOverlayButton);
}

MVCViewer2d::~MVCViewer2d()
{
    // No signal of a viewer being torn down reaches anyone. Blocked rather
    // than disconnected: QWidget still emits destroyed(), through which Qt's
    // style sheet caches forget the viewer; without it the next style sheet
    // or theme change would polish freed memory.
    blockSignals(true);
    clearViewBase();
    itemMap.clear();
    colorSet.reset();
}

void MVCViewer2d::createRootItem()
{
    // The root holds the view scale its vector items read: a zoom step tells
    // the root once instead of each of thousands of items.
    auto *root = new QGSheetRootItem;
    rootItem = root;
    scene()->addItem(rootItem);
    root->setViewScale(getViewResolution());
    connect(this, &MVCViewer2d::changedViewRes, root, &QGSheetRootItem::setViewScale);
}

void MVCViewer2d::print(QGraphicsItem *item, int depth)
{
    if (!item) {
        return;
    }
    auto *base = dynamic_cast<QGBaseItem *>(item);
    QStringList names;
    for (const std::shared_ptr<Element> &element : itemMap.keys(base)) {
        names << element->typeName();
    }
    qDebug().noquote() << QString(depth * 2, QLatin1Char(' ')) << item->type() << names.join(QLatin1Char(','));
    for (QGraphicsItem *child : item->childItems()) {
        print(child, depth + 1);
    }
}

std::shared_ptr<colorSetting> MVCViewer2d::getColorSetting() const
{
    return colorSet;
}

void MVCViewer2d::setColorSetting(std::shared_ptr<colorSetting> colors)
{
    colorSet = std::move(colors);
}

MVCController2d *MVCViewer2d::getController2d() const
{
    return dynamic_cast<MVCController2d *>(getController());
}

QPointF MVCViewer2d::snapToAngle(QPointF origin, QPointF p)
{
    const double dx = p.x() - origin.x();
    const double dy = p.y() - origin.y();
    const double a = std::fabs(std::atan2(dy, dx));
    if (a < 0.39269908169872414 || a > 2.748893571891069) {
        p.setY(origin.y());
    } else if (a > 1.1780972450961724 && a < 1.9634954084936207) {
        p.setX(origin.x());
    } else {
        const double d = std::max(std::fabs(dx), std::fabs(dy));
        p.setX(origin.x() + (dx >= 0 ? d : -d));
        p.setY(origin.y() + (dy >= 0 ? d : -d));
    }
    return p;
}

QPointF MVCViewer2d::getScenePos(QPoint viewPos, bool constrain)
{
    QPointF p = rootItem->mapFromScene(mapToScene(viewPos));
    if (!constrain || QGuiApplication::keyboardModifiers() != Qt::ShiftModifier || snapOrigin.isNull()) {
        return p;
    }
    return snapToAngle(snapOrigin, p);
}

QPoint MVCViewer2d::getViewPos(QPointF sheetPos)
{
    return mapFromScene(rootItem->mapToScene(sheetPos));
}

double MVCViewer2d::getViewResolution()
{
    if (!scene()) {
        return 1e-10;
    }
    QPointF a = rootItem->mapFromScene(mapToScene(QPoint(0, 0)));
    QPointF b = rootItem->mapFromScene(mapToScene(QPoint(1, 1)));
    if (ucsEnabled) {
        const QTransform inverse = ucsTransform.inverted();
        a = inverse.map(a);
        b = inverse.map(b);
    }
    return std::fabs(a.x() - b.x());
}

QRectF MVCViewer2d::getVisibleSceneRect()
{
    if (!scene()) {
        return QRectF(0, 0, 0, 0);
    }
    const int h = horizontalScrollBar()->value();
    const int v = verticalScrollBar()->value();
    if (h != 0 && v != 0) {
        const QRect vp = viewport()->rect();
        const QRectF r(QPointF(h, v), QPointF(h + vp.right(), v + vp.bottom()));
        return viewportTransform().inverted().mapRect(r.translated(-h, -v)).normalized();
    }
    const QRect own = rect();
    return QRectF(mapToScene(own.topLeft()), mapToScene(QPoint(own.right() - 1, own.bottom() - 1))).normalized();
}

void MVCViewer2d::fitInView()
{
    fitScene(ConfigFileHandler::getInstance()->getDouble(QStringLiteral("InitSceneScale"), 0.7));
    wholeSheetWhenShown = false;
    openingFit = false;
}

void MVCViewer2d::fitSheetInView()
{
    fitScene(1.0);
    wholeSheetWhenShown = fitWhenShown;
    openingFit = true;
    openingTransform = transform();
}

bool MVCViewer2d::showsOpeningFit() const
{
    return openingFit && transform() == openingTransform;
}

MVCViewer2d::Extent MVCViewer2d::sceneExtent() const
{
    Extent extent;
    if (!scene()) {
        return extent;
    }
    // A sheet with tiles is fitted to its tiles. The markers of the scans
    // stand where their files place the scanners, which for points in world
    // coordinates under an identity header is far from the sheet, and they
    // and their labels are sized in pixels: fitted to them too, the sheet
    // shrank out of sight. Everything shown stays within the scene
    // rectangle's reach. A tile counts with the sheet it covers: its bounding
    // rectangle has a margin of pixels of the view it was made in, and its
    // label lies on it. Hidden items, sized in pixels at whatever scale they
    // last took, reach no farther than the scene rectangle does.
    QRectF tiles;
    for (QGraphicsItem *item : scene()->items()) {
        if (!item->isVisible() || insideTile(item)) {
            continue;
        }
        const bool tile = isTile(item);
        const QRectF bounds = tile ? tileArea(item) : item->sceneBoundingRect();
        extent.all |= bounds;
        if (tile) {
            tiles |= bounds;
        }
    }
    extent.sheet = tiles.isEmpty() ? extent.all : tiles;
    return extent;
}

void MVCViewer2d::fitScene(double factor)
{
    const QScopedValueRollback<bool> fitting(adjusting, true);
    fitWhenShown = !isVisible();
    setTransform(QTransform().scale(1, -1));
    if (!scene()) {
        QGraphicsView::fitInView(cv::scaleRectCenter(sceneRect(), factor), Qt::KeepAspectRatio);
        emit changedViewRes(getViewResolution());
        return;
    }
    // Without items the view takes the scene's own rectangle. Items sized in
    // pixels take their size at the new scale when it is announced, and
    // scroll bars that come or go change the room: the scene rectangle,
    // taken at the old scale, is taken again then, and the fit made again
    // for the room there is now. The scene rectangle keeps the fitted part
    // in reach, so that the view centres on it.
    const Extent first = sceneExtent();
    setSceneRect(first.all);
    const QRectF fitted = first.sheet.isEmpty() ? sceneRect() : first.sheet;
    QRectF reach = sceneRect();
    for (int pass = 0; pass < 3; ++pass) {
        const QSize room = viewport()->size();
        QGraphicsView::fitInView(cv::scaleRectCenter(fitted, factor), Qt::KeepAspectRatio);
        emit changedViewRes(getViewResolution());
        const QRectF now = sceneExtent().all | fitted;
        if (pass == 2 || (now == reach && viewport()->size() == room)) {
            break;
        }
        reach = now;
        setSceneRect(reach);
    }
}

void MVCViewer2d::fitInView(std::shared_ptr<Element> element, double factor)
{
    QGBaseItem *item = itemOf(element);
    if (!item) {
        return;
    }
    openingFit = false;
    QGraphicsView::fitInView(cv::scaleRectCenter(item->sceneBoundingRect(), factor), Qt::KeepAspectRatio);
    emit changedViewRes(getViewResolution());
}

void MVCViewer2d::updateViewRes()
{
    emit changedViewRes(getViewResolution());
}

void MVCViewer2d::onOverlayButton()
{
    const bool fromVisibility = overlay && sender() == overlay->visibilityButton;
    overlayButtonPressed(fromVisibility);
}

void MVCViewer2d::overlayButtonPressed(bool visibilityButton)
{
    if (!overlay) {
        return;
    }
    if (!visibilityButton) {
        overlay->sheetBox->setVisible(!overlay->sheetBox->isVisible());
        return;
    }
    MainWindowServices *window = ProjectManager::getInstance()->getWindowServices();
    QVisibilityEditor *editor = window ? window->getVisibilityEditor() : nullptr;
    if (!editor) {
        return;
    }
    if (editor->isVisible() && editor->parentWidget() == this) {
        editor->setParent(nullptr);
        editor->hide();
        return;
    }
    editor->setParent(this);
    const QPushButton *button = overlay->visibilityButton;
    editor->showEditor(QPoint(button->x(), button->y() + button->height() + 2));
    editor->setVisible(true);
}

void MVCViewer2d::onSheetChanged(int index)
{
    if (overlay) {
        overlay->sheetBox->hide();
    }
    auto section = std::dynamic_pointer_cast<ElementBaseSection>(getBaseElement());
    if (!section) {
        return;
    }
    // The window that shows the section's layout file is the one holding this view.
    QCustomMdiSubWindow *window = holdingWindow();
    if (window) {
        window->setImgCache(CImgCacheFactory::getInstance()->createCache());
    }
    if (MVCModelBase *m = ProjectManager::getInstance()->getMVCModel()) {
        QList<std::shared_ptr<Element>> tiles;
        for (const std::shared_ptr<Element> &child : section->getChildList()) {
            if (child && child->getType() == qvdefs::TYPE_TILE) {
                tiles << child;
            }
        }
        m->removeElements(tiles);
        QCoreApplication::processEvents();
    }
    static const uint64_t kinds[] = {1, 2, 4, 32, 8, 16};
    if (index < 0 || index > 5) {
        return;
    }
    if (MainWindowServices *main = ProjectManager::getInstance()->getWindowServices()) {
        main->importKVOLayout(section, window, kinds[index]);
    }
}

void MVCViewer2d::on3DMove(std::vector<float> &)
{
}

void MVCViewer2d::onWidgetsRpos()
{
}

// ---------------------------------------------------------------- items

bool MVCViewer2d::showsElement(const std::shared_ptr<Element> &element)
{
    if (!element || !baseElement) {
        return false;
    }
    const int flags = element->getFlags();
    if (flags & Element::HIDEABLE) {
        return false;
    }
    if (!(flags & Element::MULTIVIEWABLE) && element->getViewAbleParent() != baseElement) {
        return false;
    }
    const int type = element->getType();
    if (!itemtypes::rowOf(type)) {
        return false;
    }
    const int baseType = baseElement->getType();
    const int direction = viewDirection(this);
    switch (type) {
    case qvdefs::TYPE_SCAN: {
        if (isUnrolledSection(baseType)) {
            return false;
        }
        const auto scan = std::dynamic_pointer_cast<ElementScan>(element);
        if (!scan) {
            return false;
        }
        // A section view shows the positions of the scans its section uses.
        const auto section = std::dynamic_pointer_cast<ElementBaseSection>(baseElement);
        if (section && !section->isStandardView() && !section->getUsedScans().contains(scan->getScanID())) {
            return false;
        }
        // Scans without a panorama grid have no single position to mark.
        return scan->isRectLinear() && scan->isRegistered();
    }
    case qvdefs::TYPE_SECTION: {
        if (viewType != WTYPE_STANDARD || (direction != 1 && direction != 16 && direction != 4)) {
            return false;
        }
        auto section = std::dynamic_pointer_cast<ElementBaseSection>(element);
        return !(section && section->isStandardView());
    }
    case qvdefs::TYPE_HEIGHTPOINT: return !isUnrolledSection(baseType);
    case qvdefs::TYPE_CYLINDRICALSECTION:
    case qvdefs::TYPE_POLYSECTION:
    case qvdefs::TYPE_CURVESECTION:
        if (baseElement->hasDescendant(element)) {
            return true;
        }
        return viewType == WTYPE_STANDARD && (element->getProjection() == 1 || direction == 1);
    case qvdefs::TYPE_CLOUDEXPORT: {
        if (viewType != WTYPE_STANDARD && viewType != WTYPE_LAYOUT && viewType != WTYPE_2DPANO) {
            return false;
        }
        const int own = element->getProjection();
        if ((own == 16 && direction == 4) || (own == 4 && direction == 16)) {
            return false;
        }
        auto parent = std::dynamic_pointer_cast<ElementBaseSection>(element->getParent());
        if (parent && parent->isStandardView()) {
            return viewType == WTYPE_STANDARD;
        }
        return parent && parent == baseElement;
    }
    default:
        return true;
    }
}

void MVCViewer2d::configureItem(QGBaseItem *item, double z)
{
    item->setZValue(z);
    item->setViewContext(getViewElement());
    item->setStyle(colorSet);
    item->setViewResolution(getViewResolution());
    auto *vector = dynamic_cast<QGVectorItem *>(item);
    auto *root = dynamic_cast<QGSheetRootItem *>(rootItem);
    if (vector && root) {
        root->setViewScale(getViewResolution());
        vector->followScale(root->vectorScale());
    }
}

QGBaseItem *MVCViewer2d::createViewItem(std::shared_ptr<Element> element)
{
    if (!showsElement(element)) {
        return nullptr;
    }
    const int type = element->getType();
    QGBaseItem *item = itemtypes::createItem(type, false);
    if (!item) {
        return nullptr;
    }
    if (type == qvdefs::TYPE_LINEPOINTFIND) {
        qDebug().noquote() << "MVCViewer2d::createViewItem" << "Created ELEM_LINEPOINTFIND";
    } else if (type == qvdefs::TYPE_PLANE) {
        qDebug().noquote() << "MVCViewer2d::createViewItem" << " Create Plane Feature";
    } else if (type == qvdefs::TYPE_SECTION) {
        item->setType(type);
    } else if (type == qvdefs::TYPE_SCAN) {
        // Virtual scans can be selected and handed to the scan tool to move.
        if (static_cast<ElementScan *>(element.get())->isVirtual()) {
            item->setFlag(QGraphicsItem::ItemIsSelectable, true);
        }
    }
    configureItem(item, itemtypes::rowOf(type)->sheetZ);
    return item;
}

std::shared_ptr<Element> MVCViewer2d::elementOf(QGBaseItem *item) const
{
    return itemMap.key(item, nullptr);
}

QGBaseItem *MVCViewer2d::itemOf(const std::shared_ptr<Element> &element) const
{
    return itemMap.value(element, nullptr);
}

void MVCViewer2d::updateElement(std::shared_ptr<Element> element)
{
    if (!element) {
        return;
    }
    if (QGBaseItem *item = itemMap.value(element, nullptr)) {
        const int flags = element->getFlags();
        if (!(flags & Element::MULTIVIEWABLE) && element->getViewAbleParent() != baseElement) {
            removeElement(element);
        } else if (flags & Element::HIDEABLE) {
            removeElement(element);
        } else {
            item->notify(element);
        }
        return;
    }
    QGBaseItem *item = createViewItem(element);
    if (!item) {
        return;
    }
    // A new item: a plain connection. A unique one would compare with every
    // item connected before, which makes a sheet of many items slow to open.
    // Vector items read the resolution from the root's view scale.
    auto *vector = dynamic_cast<QGVectorItem *>(item);
    if (!vector || !vector->followsScale()) {
        connect(this, &MVCViewer2d::changedViewRes, item, &QGBaseItem::setViewResolution);
    }
    itemMap.insert(element, item);
    item->setViewResolution(getViewResolution());
    item->notify(element);
    item->setParentItem(rootItem);
    item->notify(element);
}

void MVCViewer2d::removeElement(std::shared_ptr<Element> element)
{
    QGBaseItem *item = itemMap.value(element, nullptr);
    if (!item) {
        return;
    }
    item->disconnect();
    disconnect(this, nullptr, item, nullptr);
    const int removed = itemMap.remove(element);
    if (removed != 1) {
        qDebug().noquote() << " Warning: Removed " << removed << " of " << element->typeName();
    }
    delete item;
}

QList<std::shared_ptr<Element>> MVCViewer2d::selectElements(QPolygon polygon)
{
    const QList<QGraphicsItem *> found = polygon.isEmpty() ? items() : items(polygon, Qt::IntersectsItemShape);
    QList<std::shared_ptr<Element>> result;
    for (QGBaseItem *item : selectableElementItems(found)) {
        if (std::shared_ptr<Element> element = elementOf(item)) {
            result << element;
        }
    }
    return result;
}

QList<QGBaseItem *> MVCViewer2d::selectableItemsAt(QPoint viewPos)
{
    return selectableElementItems(items(viewPos));
}

void MVCViewer2d::clearViewBase()
{
    MVCViewBase::setBaseElement(nullptr);
    itemMap.clear();
    if (scene()) {
        scene()->clear();
        createRootItem();
    }
}

void MVCViewer2d::setUpdatesEnabled(bool enabled)
{
    setViewportUpdateMode(enabled ? QGraphicsView::MinimalViewportUpdate : QGraphicsView::NoViewportUpdate);
}

void MVCViewer2d::flushUpdates()
{
    setUpdatesEnabled(true);
    if (scene()) {
        scene()->invalidate(QRectF(), QGraphicsScene::AllLayers);
    }
    viewport()->update();
}

void MVCViewer2d::setBaseElement(std::shared_ptr<Element> element)
{
    MVCViewBase::setBaseElement(element);
    auto section = std::dynamic_pointer_cast<ElementBaseSection>(element);
    if (!section || !rootItem) {
        return;
    }
    // The geo-reference origin in the section's frame: the project's shift
    // keeps large geo-referenced coordinates small on the sheet.
    const cv::Mat_<double> box = section->getBoxProjectionM();
    if (box.rows == 4 && box.cols == 4) {
        const cv::Mat_<double> shift = ProjectManager::getInstance()->getGeoRefShift(qvdefs::TYPE_SCAN);
        const cv::Mat_<double> o = box * cv::getInverseMotion(shift, false) * (cv::Mat_<double>(4, 1) << 0, 0, 0, 1);
        rootItem->setTransform(QTransform::fromTranslate(-o(0), -o(1)));
    }
    // The sheet box offers the sheets the layout file of the view's window
    // holds, those that can be shown; without such a file, the sheets the
    // section has.
    if (overlay) {
        if (auto *entries = qobject_cast<QStandardItemModel *>(overlay->sheetBox->model())) {
            const quint64 bits[] = {1, 2, 4, 32, 8, 16};
            quint64 types = section->getSheetTypes();
            if (QCustomMdiSubWindow *window = holdingWindow()) {
                if (const quint64 held = window->kvoHandler ? window->kvoHandler->getSheetTypes() : 0) {
                    types = held;
                }
            }
            for (int i = 0; i < 6 && i < entries->rowCount(); ++i) {
                entries->item(i)->setEnabled(types & bits[i]);
            }
        }
    }
}

// ---------------------------------------------------------------- input

void MVCViewer2d::wheelEvent(QWheelEvent *event)
{
    if (!scene()) {
        return;
    }
    const QRectF v = getVisibleSceneRect();
    const QRectF s = scene()->sceneRect();
    const double speed = ConfigFileHandler::getInstance()->getDouble(QStringLiteral("ZoomSpeed"), 0.25);
    const double f = event->angleDelta().y() < 0 ? 1 - speed : 1 + speed;
    if (f < 1 && v.width() > 1.5 * s.width() && v.height() > 2 * s.height()) {
        return;
    }
    if (f > 1 && !canZoomIn(f)) {
        return;
    }
    // The point under the mouse stays there: the one under it at the first
    // of the steps the mouse stays for.
    const QPoint at = event->position().toPoint();
    if (!wheelAnchor || wheelAnchor->first != at ||
        QLineF(viewportTransform().map(wheelAnchor->second), QPointF(at)).length() > 1.0) {
        wheelAnchor = std::make_pair(at, viewportTransform().inverted().map(QPointF(at)));
    }
    openingFit = false;
    scale(f, f);
    placeUnder(wheelAnchor->second, at);
    // Scroll bars the zoom brings or takes away come after this event (the
    // scroll area shows and hides them on a queued call) and narrow or widen
    // the viewport, which the resize anchor answers by keeping the view's
    // centre: until the events queued so far have run, a resize keeps the
    // point under the mouse instead.
    wheelPlacePending = true;
    QMetaObject::invokeMethod(this, [this]() { wheelPlacePending = false; }, Qt::QueuedConnection);
    // The read-out shows the point now under the mouse, not the one that was
    // there before the zoom.
    mouseScreenPos = viewport()->mapToGlobal(at);
    cursorPos = getScenePos(at, false);
    viewport()->update();
    emit changedViewRes(getViewResolution());
}

bool MVCViewer2d::canZoomIn(double f)
{
    if (getViewResolution() < 0.0001) {
        return false;
    }
    // The scroll bars count view pixels in an int: a sheet in world
    // coordinates (hundreds of kilometres from the origin) zoomed in so far
    // that its place in pixels passes their range would jump away.
    const QRectF reach = transform().mapRect(sceneRect());
    const double most = std::max(std::max(std::abs(reach.left()), std::abs(reach.right())),
                                 std::max(std::abs(reach.top()), std::abs(reach.bottom())));
    return most * f < double(1 << 30);
}

void MVCViewer2d::placeUnder(const QPointF &p, QPoint at)
{
    // The view scrolls within its scene rectangle: it takes in what the view
    // shows with p at that pixel (beyond the edge of a sheet zoomed at its
    // edge, or around a sheet smaller than the view).
    const QTransform toView = transform();
    const QSize size = viewport()->size();
    // The view's top left corner in view pixels, p at that pixel.
    QPointF corner = toView.map(p) - QPointF(at);
    // Placing the view moves no item: the items' extent is taken once.
    const QRectF items = sceneExtent().all;
    const auto reachFrom = [&](const QPointF &from) {
        const QRectF reach = items | toView.inverted().mapRect(QRectF(from, QSizeF(size)));
        if (reach != sceneRect()) {
            setSceneRect(reach);
        }
    };
    reachFrom(corner);
    // Where the scene rectangle is no larger than the view in a direction,
    // the scroll bar there has nothing to scroll and the view centres the
    // scene, dropping the fraction of a pixel of that offset (towards
    // zero). The view then takes in that direction a corner half a pixel
    // from the nearest whole pixel, so that what is dropped leaves that
    // pixel: p is within half a pixel of at, as the scroll bars place it.
    const auto centred = [](double c, int extent) {
        const double whole = std::round(c);
        return (whole > 0 ? whole + 0.5 : whole - 0.5) - 0.5 * extent + std::floor(0.5 * extent);
    };
    const bool fixedX = horizontalScrollBar()->maximum() == horizontalScrollBar()->minimum();
    const bool fixedY = verticalScrollBar()->maximum() == verticalScrollBar()->minimum();
    if (fixedX || fixedY) {
        const QRectF scene = toView.mapRect(sceneRect());
        const QPointF before = corner;
        if (fixedX && qFuzzyCompare(scene.width(), double(size.width()))) {
            corner.setX(centred(corner.x(), size.width()));
        }
        if (fixedY && qFuzzyCompare(scene.height(), double(size.height()))) {
            corner.setY(centred(corner.y(), size.height()));
        }
        if (corner != before) {
            reachFrom(corner);
        }
    }
    const QPointF off = viewportTransform().map(p) - QPointF(at);
    horizontalScrollBar()->setValue(horizontalScrollBar()->value() + qRound(off.x()));
    verticalScrollBar()->setValue(verticalScrollBar()->value() + qRound(off.y()));
}

QCustomMdiSubWindow *MVCViewer2d::holdingWindow() const
{
    for (QWidget *w = parentWidget(); w; w = w->parentWidget()) {
        if (auto *window = qobject_cast<QCustomMdiSubWindow *>(w)) {
            return window;
        }
    }
    return nullptr;
}

QGTextItemWrapper *MVCViewer2d::editedText() const
{
    auto *words = scene() ? dynamic_cast<QGTextItemWrapper *>(scene()->focusItem()) : nullptr;
    return words && words->isEditing() ? words : nullptr;
}

bool MVCViewer2d::mouseToEditedText(QMouseEvent *event)
{
    QGTextItemWrapper *words = editedText();
    if (!words) {
        return false;
    }
    if (words->sceneBoundingRect().contains(mapToScene(event->pos()))) {
        // Clicks and drags on the words place the cursor and select.
        switch (event->type()) {
        case QEvent::MouseButtonPress:
            QGraphicsView::mousePressEvent(event);
            break;
        case QEvent::MouseMove:
            QGraphicsView::mouseMoveEvent(event);
            break;
        case QEvent::MouseButtonRelease:
            QGraphicsView::mouseReleaseEvent(event);
            break;
        case QEvent::MouseButtonDblClick:
            QGraphicsView::mouseDoubleClickEvent(event);
            break;
        default:
            break;
        }
        event->accept();
        return true;
    }
    if (event->type() == QEvent::MouseButtonPress) {
        // A click beside the words ends the edit and keeps them.
        finishTextEdit(words, true);
    }
    return false;
}

void MVCViewer2d::finishTextEdit(QGTextItemWrapper *words, bool keep)
{
    if (!words->finishEditing(keep)) {
        return;
    }
    pushEditedText(words);
}

void MVCViewer2d::pushEditedText(QGTextItemWrapper *words)
{
    const std::shared_ptr<Element> element = elementOf(dynamic_cast<QGBaseItem *>(words->parentItem()));
    if (MVCModelBase *m = getModel(); m && element) {
        m->updateElement(element, false);
    }
}

void MVCViewer2d::mousePressEvent(QMouseEvent *event)
{
    if (mouseToEditedText(event)) {
        return;
    }
    if (event->button() == Qt::MiddleButton) {
        if (panMode) {
            restoreOverrideCursorOnce();
        }
        QApplication::setOverrideCursor(Qt::ClosedHandCursor);
        panMode = true;
        event->accept();
        return;
    }
    if (panMode) {
        restoreOverrideCursorOnce();
        QApplication::setOverrideCursor(Qt::ClosedHandCursor);
        event->accept();
        return;
    }
    if (MVCController2d *ctl = getController2d()) {
        ctl->mousePressEvent(this, event);
    }
    if (event->button() == Qt::LeftButton) {
        snapOrigin = getScenePos(event->pos(), true);
    }
}

void MVCViewer2d::mouseMoveEvent(QMouseEvent *event)
{
    if (mouseToEditedText(event)) {
        return;
    }
    if (panMode && (event->buttons() & (Qt::LeftButton | Qt::MiddleButton))) {
        const QPointF p = getScenePos(event->pos(), false);
        const QPointF delta = rootItem->mapToScene(p) - rootItem->mapToScene(cursorPos);
        centerOn(getVisibleSceneRect().center() - delta);
        event->accept();
    }
    mouseScreenPos = viewport()->mapToGlobal(event->pos());
    cursorPos = getScenePos(event->pos(), false);
    if (scene()) {
        scene()->update(getVisibleSceneRect());
    }
    viewport()->update();
    if (!panMode) {
        if (MVCController2d *ctl = getController2d()) {
            ctl->mouseMoveEvent(this, event);
        }
    }
}

void MVCViewer2d::mouseReleaseEvent(QMouseEvent *event)
{
    if (mouseToEditedText(event)) {
        return;
    }
    if (event->button() == Qt::MiddleButton) {
        restoreOverrideCursorOnce();
        panMode = false;
        event->accept();
        return;
    }
    if (panMode) {
        restoreOverrideCursorOnce();
        QApplication::setOverrideCursor(Qt::OpenHandCursor);
    }
    if (MVCController2d *ctl = getController2d()) {
        ctl->mouseReleaseEvent(this, event);
    }
}

void MVCViewer2d::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (mouseToEditedText(event)) {
        return;
    }
    if (MVCController2d *ctl = getController2d()) {
        ctl->mouseDoubleClickEvent(this, event);
    }
    if (event->button() == Qt::LeftButton) {
        snapOrigin = getScenePos(event->pos(), true);
    }
}

void MVCViewer2d::keyPressEvent(QKeyEvent *event)
{
    // Keys typed into a text edited in place are its words, never the
    // view's shortcuts.
    if (QGTextItemWrapper *words = editedText()) {
        QGraphicsView::keyPressEvent(event);
        if (!words->isEditing()) {
            pushEditedText(words);
        }
        event->accept();
        return;
    }
    const int key = event->key();
    const Qt::KeyboardModifiers mods = event->modifiers();
    // Ctrl+C copies the selection; the key goes on through the steps below.
    if (key == Qt::Key_C && mods == Qt::ControlModifier) {
        ProjectManager::getInstance()->selectionToClipboard();
    }
    if (key == Qt::Key_Control) {
        panMode = true;
        QApplication::setOverrideCursor(Qt::OpenHandCursor);
        event->accept();
        return;
    }
    if (key == Qt::Key_U) {
        if (viewDirection(this) == 1) {
            ucsEnabled = !ucsEnabled;
            fitInView();
        }
    }
    if (key == Qt::Key_G) {
        showGrid = !showGrid;
        if (scene()) {
            scene()->invalidate(QRectF(), QGraphicsScene::AllLayers);
        }
        viewport()->update();
    }
    if (key == Qt::Key_A && mods == Qt::NoModifier) {
        const QPainter::RenderHints both = QPainter::Antialiasing | QPainter::SmoothPixmapTransform;
        setRenderHints(QPainter::RenderHints(int(renderHints()) ^ int(both)));
    }
    event->ignore();
    QGraphicsView::keyPressEvent(event);
    if (event->isAccepted()) {
        return;
    }
    if (key == Qt::Key_H && mods == Qt::NoModifier) {
        fitInView();
        emit changedViewRes(getViewResolution());
        event->accept();
        return;
    }
    if (key == Qt::Key_Plus || key == Qt::Key_Minus) {
        const QPointF c = getVisibleSceneRect().center();
        const double f = key == Qt::Key_Plus ? 1.2 : 0.8333333333333334;
        if (f > 1 && !canZoomIn(f)) {
            event->accept();
            return;
        }
        openingFit = false;
        scale(f, f);
        emit changedViewRes(getViewResolution());
        centerOn(c);
        event->accept();
        return;
    }
    if (mods == Qt::ControlModifier
        && (key == Qt::Key_Up || key == Qt::Key_Down || key == Qt::Key_Left || key == Qt::Key_Right)) {
        const QPointF centreSheet = rootItem->mapFromScene(getVisibleSceneRect().center());
        QPoint pixel = getViewPos(centreSheet);
        if (key == Qt::Key_Up) {
            pixel.ry() -= 10;
        } else if (key == Qt::Key_Down) {
            pixel.ry() += 10;
        } else if (key == Qt::Key_Left) {
            pixel.rx() -= 10;
        } else {
            pixel.rx() += 10;
        }
        centerOn(rootItem->mapToScene(getScenePos(pixel, false)));
        event->accept();
        return;
    }
    if (key == Qt::Key_F11 || (key == Qt::Key_Escape && QFullScreenAdapter::isFullScreen())) {
        toggleFullScreen();
        event->accept();
        return;
    }
    if (key == Qt::Key_F12) {
        saveScreenShot();
        event->accept();
        return;
    }
    MVCController2d *ctl = getController2d();
    if (!ctl) {
        event->ignore();
        return;
    }
    ctl->keyPressEvent(this, event);
    event->accept();
}

void MVCViewer2d::keyReleaseEvent(QKeyEvent *event)
{
    if (editedText()) {
        QGraphicsView::keyReleaseEvent(event);
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Shift) {
        qDebug().noquote() << "Shift Key released";
    } else if (event->key() == Qt::Key_Control) {
        restoreOverrideCursorOnce();
        panMode = false;
        event->accept();
        return;
    }
    if (MVCController2d *ctl = getController2d()) {
        ctl->keyReleaseEvent(this, event);
    }
}

void MVCViewer2d::resizeEvent(QResizeEvent *event)
{
    // The centre seen before the resize is kept by the resize anchor. It
    // cannot be read here: the viewport may have its new size already while
    // the transform and the scroll bars are still the old ones, and the
    // visible rectangle read now, new size at the old corner, moved the view
    // by half the change when centred on.
    {
        const QScopedValueRollback<bool> resizing(adjusting, true);
        QGraphicsView::resizeEvent(event);
    }
    if (wheelPlacePending && wheelAnchor) {
        placeUnder(wheelAnchor->second, wheelAnchor->first);
        return;
    }
    // A view nobody moved since it opened follows its window's size (the
    // windows are tiled again when one opens or closes or the main window
    // changes its size): it shows the whole sheet in the window it has now,
    // or, hidden, once it is shown.
    if (!adjusting && showsOpeningFit()) {
        fitSheetInView();
    }
}

void MVCViewer2d::scrollContentsBy(int dx, int dy)
{
    QGraphicsView::scrollContentsBy(dx, dy);
    // A scroll not made by a fit or a resize moved the view away from the
    // fit it opened with: by the user, or to show an element.
    if (!adjusting) {
        openingFit = false;
    }
}

void MVCViewer2d::showEvent(QShowEvent *event)
{
    {
        const QScopedValueRollback<bool> showing(adjusting, true);
        QGraphicsView::showEvent(event);
    }
    // Whichever came last while hidden, a fit or a restored place, is done.
    if (fitWhenShown) {
        placeWhenShown.reset();
        if (wholeSheetWhenShown) {
            fitSheetInView();
        } else {
            fitInView();
        }
    } else if (placeWhenShown) {
        restorePlace(*placeWhenShown);
    }
}

MVCViewer2d::Place MVCViewer2d::place()
{
    return Place{transform(), mapToScene(viewport()->rect().center()), showsOpeningFit()};
}

void MVCViewer2d::restorePlace(const Place &place)
{
    fitWhenShown = false;
    placeWhenShown.reset();
    if (place.openingFit) {
        fitSheetInView();
        return;
    }
    if (!isVisible()) {
        placeWhenShown = place;
    }
    openingFit = false;
    setTransform(place.transform);
    centerOn(place.centre);
    // The centre may lie beside the sheet (a view zoomed out past its fit,
    // or moved over the blank space beside it), where centerOn, held within
    // the scene rectangle, does not take the view.
    const QPoint middle = viewport()->rect().center();
    if (QLineF(viewportTransform().map(place.centre), QPointF(middle)).length() > 1.0) {
        placeUnder(place.centre, middle);
    }
    emit changedViewRes(getViewResolution());
}

bool MVCViewer2d::viewportEvent(QEvent *event)
{
    const QEvent::Type type = event->type();
    if (type == QEvent::Enter || type == QEvent::Leave || type == QEvent::MouseMove) {
        // A mouse that comes over the view without moving (a dialog or a tab
        // above it closed) is at the enter position, not at the last move's.
        if (const auto *enter = type == QEvent::Enter ? dynamic_cast<QEnterEvent *>(event) : nullptr) {
            mouseScreenPos = viewport()->mapToGlobal(enter->pos());
            followMouse();
        }
        const bool inside = type != QEvent::Leave;
        if (inside != pointerInside) {
            pointerInside = inside;
            viewport()->update();
        }
    }
    if (type != QEvent::TouchBegin && type != QEvent::TouchUpdate && type != QEvent::TouchEnd) {
        return QGraphicsView::viewportEvent(event);
    }
    auto *touch = static_cast<QTouchEvent *>(event);
    const QList<QTouchEvent::TouchPoint> points = touch->touchPoints();
    if (points.size() != 2) {
        return true;
    }
    const QLineF now(points.first().pos(), points.last().pos());
    const QLineF start(points.first().startPos(), points.last().startPos());
    if (start.length() > 0) {
        pinchScale *= now.length() / start.length();
    }
    if (touch->touchPointStates() & Qt::TouchPointReleased) {
        const QPointF c = getVisibleSceneRect().center();
        if (pinchScale > 1 && !canZoomIn(pinchScale)) {
            pinchScale = 1.0;
        }
        openingFit = false;
        scale(pinchScale, pinchScale);
        emit changedViewRes(getViewResolution());
        centerOn(c);
        pinchScale = 1.0;
    }
    return true;
}

// ---------------------------------------------------------------- overlay

void MVCViewer2d::followMouse()
{
    if (mouseScreenPos && scene() && rootItem) {
        cursorPos = getScenePos(viewport()->mapFromGlobal(*mouseScreenPos), false);
    }
}

void MVCViewer2d::paintEvent(QPaintEvent *event)
{
    // Keys, fits, scroll bars and resizes move the sheet under a mouse that
    // stays put: the read-out names what is under it now.
    if (pointerInside) {
        followMouse();
    }
    QGraphicsView::paintEvent(event);
    QPainter painter(viewport());
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    paintOverlay(painter);
}

void MVCViewer2d::paintOverlay(QPainter &painter)
{
    const int W = width();
    const int H = height();
    const std::shared_ptr<ElementViewAble> shown = getViewElement();
    const int d = shown ? shown->getViewProjection() : 64;
    const QColor overlay = colorSet ? *colorSet->color(19) : QColor(255, 255, 255);
    const QColor gridColor = colorSet ? *colorSet->color(22) : QColor(0, 0, 255, 192);

    QString hLabel;
    QString vLabel;
    axisLabels(hLabel, vLabel);
    const bool mirrored = d == 4 || d == 32;

    if (showAxes) {
        const int mh = horizontalScrollBar()->value() != 0 ? horizontalScrollBar()->height() + 20 : 20;
        const int mv = verticalScrollBar()->value() != 0 ? verticalScrollBar()->width() + 20 : 20;
        painter.save();
        painter.setPen(QPen(QBrush(overlay), 3, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        painter.setBrush(overlay);
        QFont font = painter.font();
        font.setPixelSize(20);
        font.setWeight(50);
        painter.setFont(font);
        const QPointF o = mirrored ? QPointF(W - mv, H - mh) : QPointF(mv, H - mh);
        painter.drawLine(o, QPointF(o.x(), o.y() - 30));
        painter.drawPolygon(QPolygonF(
            {QPointF(o.x(), o.y() - 45), QPointF(o.x() - 3, o.y() - 30), QPointF(o.x() + 3, o.y() - 30)}));
        if (mirrored) {
            painter.drawLine(o, QPointF(o.x() - 30, o.y()));
            painter.drawPolygon(QPolygonF(
                {QPointF(o.x() - 45, o.y()), QPointF(o.x() - 30, o.y() - 3), QPointF(o.x() - 30, o.y() + 3)}));
            painter.drawText(QPointF(o.x() - 60, o.y() + 8), hLabel);
        } else {
            painter.drawLine(o, QPointF(o.x() + 30, o.y()));
            painter.drawPolygon(QPolygonF(
                {QPointF(o.x() + 45, o.y()), QPointF(o.x() + 30, o.y() - 3), QPointF(o.x() + 30, o.y() + 3)}));
            painter.drawText(QPointF(o.x() + 50, o.y() + 8), hLabel);
        }
        painter.drawText(QPointF(o.x() - 5, o.y() - 50), vLabel);
        painter.restore();
    }

    if (showCursorInfo && pointerInside) {
        painter.save();
        const QColor halo = QColor::fromRgbF(1 - overlay.redF(), 1 - overlay.greenF(), 1 - overlay.blueF(),
                                             overlay.alphaF());
        const QFont font = readoutFont(painter.font());
        const QRect place = readoutRect(font);
        const QStringList lines = readoutLines();
        const QFontMetrics metrics(font);
        for (int i = 0; i < 3; ++i) {
            if (i >= lines.size() || lines[i].isEmpty()) {
                continue;
            }
            const int x = place.right() + 1 - metrics.horizontalAdvance(lines[i]);
            drawOutlinedText(QPointF(x, place.top() + 13 * (i + 1)), &painter, overlay, halo, lines[i], font);
        }
        painter.restore();
    }

    if (showGrid && (viewType == WTYPE_STANDARD || viewType == WTYPE_LAYOUT)) {
        auto config = ConfigFileHandler::getInstance();
        const double step = config->getDouble(QStringLiteral("GridStep"), 5);
        const double angle = config->getDouble(QStringLiteral("GridAngle"), 0) * 0.017453292519943295;
        if (!(step > 0)) {
            if (!gridStepLogged) {
                qWarning().noquote() << "Grid step" << step << "is not positive: no grid drawn";
                gridStepLogged = true;
            }
            return;
        }
        // The visible rectangle in sheet coordinates, four times enlarged.
        const QRectF visibleSheet = rootItem->mapFromScene(getVisibleSceneRect()).boundingRect();
        const QRectF g = cv::scaleRectCenter(visibleSheet, 4);
        const double x0 = std::floor(g.left() / step);
        const double x1 = std::ceil(g.right() / step);
        const double y0 = std::ceil(g.top() / step);
        const double y1 = std::floor(g.bottom() / step);
        painter.save();
        painter.setRenderHint(QPainter::Antialiasing, false);
        painter.setBrush(gridColor);
        painter.setPen(QPen(QBrush(gridColor), 1, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        const QTransform rotation = QTransform().rotateRadians(angle);
        auto toView = [&](QPointF p) { return QPointF(getViewPos(rotation.map(p))); };
        constexpr double kMaxLines = 1000;
        if (x1 - x0 <= kMaxLines) {
            for (double i = x0; i <= x1; ++i) {
                const double x = i * step;
                painter.drawLine(toView(QPointF(x, g.top())), toView(QPointF(x, g.bottom())));
            }
        }
        if (y1 - y0 <= kMaxLines) {
            for (double i = y0; i <= y1; ++i) {
                const double y = i * step;
                painter.drawLine(toView(QPointF(x0 * step, y)), toView(QPointF(x1 * step, y)));
            }
        }
        painter.restore();
    }
}

void MVCViewer2d::axisLabels(QString &hLabel, QString &vLabel)
{
    const std::shared_ptr<ElementViewAble> shown = getViewElement();
    const int d = shown ? shown->getViewProjection() : 64;
    const int shownType = baseElement ? baseElement->getType() : 0;
    hLabel = ucsEnabled ? QStringLiteral("UCS X") : QStringLiteral("X");
    vLabel = ucsEnabled ? QStringLiteral("UCS Y") : QStringLiteral("Y");
    if (shown) {
        if (d == 16 || d == 32) {
            vLabel = QStringLiteral("Z");
        } else if (d == 4 || d == 8) {
            hLabel = QStringLiteral("Y");
            vLabel = QStringLiteral("Z");
        } else if (d == 64) {
            hLabel = QStringLiteral("*");
            vLabel = QStringLiteral("Z");
        }
    }
    if (viewType == WTYPE_2DPANO || isUnrolledSection(shownType)) {
        hLabel = QStringLiteral("U");
        vLabel = QStringLiteral("V");
    }
}

QFont MVCViewer2d::readoutFont(QFont font)
{
    font.setPixelSize(13);
    font.setWeight(50);
    return font;
}

QRect MVCViewer2d::readoutRect(const QFont &font)
{
    int right = width() - 6;
    if (verticalScrollBar()->isVisible()) {
        right -= verticalScrollBar()->width();
    }
    const QFontMetrics metrics(font);
    int widest = 0;
    for (const QString &line : readoutLines()) {
        widest = std::max(widest, metrics.horizontalAdvance(line));
    }
    // Three lines, baselines 13 pixels apart, right-aligned at the top.
    QRect place(right - widest, 0, widest, 3 * 13 + metrics.descent());
    // In a narrow view the read-out moves below the corner buttons rather
    // than lying over them.
    const QRect buttons = overlay ? overlay->occupiedRect() : QRect();
    if (!buttons.isEmpty() && place.intersects(buttons.adjusted(-4, 0, 4, 4))) {
        place.moveTop(buttons.bottom() + 4);
    }
    return place;
}

QStringList MVCViewer2d::readoutLines()
{
    const std::shared_ptr<ElementViewAble> shown = getViewElement();
    const int d = shown ? shown->getViewProjection() : 64;
    const int shownType = baseElement ? baseElement->getType() : 0;
    const bool uvView = viewType == WTYPE_2DPANO || isUnrolledSection(shownType);
    QString hLabel;
    QString vLabel;
    axisLabels(hLabel, vLabel);
    QPointF q = cursorPos;
    if (ucsEnabled) {
        q = ucsTransform.inverted().map(q);
    }
    double hx = q.x();
    double vy = q.y();
    if (d == 4 || d == 32) {
        hx = -q.x();
    }
    if (d == 64 && shown && viewType != WTYPE_CYLINDRICALSECTION && viewType != WTYPE_POLYSECTION
        && viewType != WTYPE_CURVESECTION) {
        const cv::Mat_<double> view = shown->getViewMatrix();
        if (view.rows >= 3 && view.cols == 4) {
            const cv::Mat_<double> inverse = cv::getInverseMotion(view, false);
            if (!inverse.empty()) {
                const cv::Mat_<double> world = inverse * (cv::Mat_<double>(4, 1) << q.x(), q.y(), 0, 1);
                vy = world(2);
            }
        }
    }
    QStringList lines{QString(), QString(), QString()};
    if (uvView) {
        lines[1] = QStringLiteral("%1 : %2          ").arg(hx, 0, 'f', 4).arg(hLabel);
        lines[2] = QStringLiteral("%1 : %2          ").arg(vy, 0, 'f', 4).arg(vLabel);
        return lines;
    }
    const qvdefs::UNITS u = qvdefs::QString2Unit(
        ConfigFileHandler::getInstance()->getQString(QStringLiteral("GlobalUnit"), QStringLiteral("meter")));
    const int prec = qvdefs::unitPrec(4, u, 1);
    const QString unit = qvdefs::unit2shortQString(u, 1);
    lines[1] = QStringLiteral("%1 : %2 [%3]      ").arg(qvdefs::meter2Unit(hx, u, 1), 0, 'f', prec).arg(hLabel, unit);
    lines[2] = QStringLiteral("%1 : %2 [%3]      ").arg(qvdefs::meter2Unit(vy, u, 1), 0, 'f', prec).arg(vLabel, unit);
    lines[0] = QStringLiteral("%1 : R [mm/p]").arg(getViewResolution() * 1000, 0, 'f', 1);
    return lines;
}

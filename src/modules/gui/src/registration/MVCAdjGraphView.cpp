/*
 * Draws a square matrix with one cell per pair of registration scans and keeps it in step with the
 * model. Model events change the scan map, from which the index order is rebuilt; rows and columns
 * of cells then open or close at the affected index, and the scan is queued. A timer works through
 * the queue, colouring a scan's column and mirroring each result into its row. Cells turn hover
 * and press back into a scan pair through their key, so the cell keys and the scan order have to
 * change together.
 */
#include "registration/MVCAdjGraphView.h"

#include "ProjectManager.h"
#include "defs/ElementTypes.h"
#include "elements/Element.h"
#include "elements/ElementFeature.h"
#include "elements/ElementScan.h"
#include "fullscreen/QCursorLabel.h"
#include "geometry/Boxes.h"
#include "MainWindowServices.h"
#include "task/ConstellationTask.h"

#include <QCursor>
#include <QDebug>
#include <QElapsedTimer>
#include <QFont>
#include <QGraphicsScene>
#include <QGraphicsSceneHoverEvent>
#include <QGraphicsSceneMouseEvent>
#include <QGraphicsTextItem>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include <algorithm>
#include <cmath>

// ------------------------------------------------------------------ QGConItem

QGConItem::QGConItem(MVCAdjGraphView *owner)
    : view(owner)
{
    setFlag(QGraphicsItem::ItemIsSelectable, true);
    setAcceptHoverEvents(true);
}

QGConItem::~QGConItem() = default;

QRectF QGConItem::boundingRect() const
{
    return QRectF(0, 0, Edge, Edge);
}

// The default branch is fully transparent and also serves STATE_NONE, so pairs without a common
// feature show the background.
QColor QGConItem::stateColor(int state)
{
    switch (state) {
    case STATE_ONE:
        return QColor(255, 0, 0, 128);
    case STATE_TWO:
        return QColor(255, 255, 0, 128);
    case STATE_MANY:
        return QColor(0, 255, 0, 128);
    case STATE_DIAGONAL:
        return QColor(0, 0, 255, 128);
    default:
        return QColor(0, 0, 0, 0);
    }
}

// STATE_QUALITY lies outside the range that stores a colour, so the previous custom colour stays
// until setCustomColor is called. For states 0 to 4 the stored colour is overwritten, so a caller
// who wants another one has to set it after this call.
void QGConItem::setState(int newState)
{
    state = newState;
    if (state >= STATE_NONE && state <= STATE_DIAGONAL) {
        customColor = stateColor(state);
    }
}

QColor QGConItem::fillColor() const
{
    return state == STATE_QUALITY ? customColor : stateColor(state);
}

void QGConItem::setKey(unsigned int newKey)
{
    // A new item has key 0 and an identity transform, which already is the place of cell (0, 0),
    // so returning early is right for it too.
    if (newKey == key) {
        return;
    }
    key = newKey;
    // The low 16 bits are the column, the rest the row: key 131075 = 3 + 65536 * 2 gives column 3,
    // row 2 and the position (60, 40).
    setTransform(QTransform::fromTranslate(Edge * double(key % 65536u), Edge * double(key / 65536u)));
}

void QGConItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    painter->setPen(QColor(255, 255, 255, 128));
    painter->setBrush(QBrush(fillColor(), Qt::SolidPattern));
    painter->drawRect(boundingRect());
}

void QGConItem::hoverEnterEvent(QGraphicsSceneHoverEvent *event)
{
    if (view) {
        view->showPair(key);
    }
    QGraphicsItem::hoverEnterEvent(event);
}

void QGConItem::hoverLeaveEvent(QGraphicsSceneHoverEvent *event)
{
    if (view) {
        view->hidePair();
    }
    QGraphicsItem::hoverLeaveEvent(event);
}

// The base handler is not called, so a press reports the pair without changing the item's
// selection.
void QGConItem::mousePressEvent(QGraphicsSceneMouseEvent *event)
{
    if (view) {
        view->pressPair(key);
    }
    event->accept();
}

// -------------------------------------------------------------- QGClusterItem

QGClusterItem::QGClusterItem(const QRectF &frame)
    : rect(frame)
{
    setFlag(QGraphicsItem::ItemIsSelectable, false);
    // Frames are added over the cells they surround. Without accepted buttons a press passes
    // through the frame to the cell beneath.
    setAcceptedMouseButtons(Qt::NoButton);
}

QRectF QGClusterItem::boundingRect() const
{
    return rect;
}

void QGClusterItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    painter->setPen(QPen(QBrush(QColor(QStringLiteral("#f59d06"))), 2, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    // A transparent fill leaves the cells inside the frame visible.
    painter->setBrush(QColor(0, 0, 0, 0));
    painter->drawRect(rect);
}

// ------------------------------------------------------------- MVCAdjGraphView

MVCAdjGraphView::MVCAdjGraphView(QWidget *parent)
    : QGraphicsView(parent)
    , QFullScreenAdapter(this)
    , quality(&ConstellationTask::computeRelativeQuality)
{
    graphScene = new QGraphicsScene(this);
    setScene(graphScene);
    setMinimumSize(100, 100);
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::MinimumExpanding);
    // wheelEvent works out its own centre after scaling; an automatic anchor would shift the view
    // as well.
    setTransformationAnchor(QGraphicsView::NoAnchor);
    setMouseTracking(true);
    viewport()->setMouseTracking(true);
    setInteractive(true);
    setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    setTransform(QTransform());
    setBackgroundBrush(QBrush(QColor(25, 25, 25, 255), Qt::SolidPattern));

    MainWindowServices *window = ProjectManager::getInstance()->getWindowServices();
    label = new QCursorLabel(window ? window->getWindowWidget() : nullptr);

    // The queued connection makes each slice run from the event loop.
    connect(&timer, &QTimer::timeout, this, &MVCAdjGraphView::updateConnections, Qt::QueuedConnection);
    timer.start(TickMs);
}

// The containers hold plain pointers to items, so clearing them deletes nothing; the items go with
// the scene, which is a child of this view. The label is held by a QPointer, so if the window has
// already destroyed it, the delete acts on null and does nothing.
MVCAdjGraphView::~MVCAdjGraphView()
{
    timer.disconnect();
    timer.stop();
    // The label lives on the main window; it goes with this view.
    delete label.data();
    pending.clear();
    scans.clear();
    ordered.clear();
    cells.clear();
    labelList.clear();
    clusterList.clear();
}

QCursorLabel *MVCAdjGraphView::cursorLabel() const
{
    return label.data();
}

// An empty function restores the default computation, so quality can be called without a check.
void MVCAdjGraphView::setQualityFunction(QualityFunction function)
{
    quality = function ? std::move(function) : QualityFunction(&ConstellationTask::computeRelativeQuality);
}

// Precisions up to 1 mm give 1.0 and larger ones fall slowly: 0.1 m gives 1 / 100^0.1, about 0.63,
// and 1 m about 0.50. Negative input is returned before the power, which has no real result for
// it, so such a code reaches qualityColor unchanged.
double MVCAdjGraphView::qualityValue(double precision)
{
    if (precision < 0) {
        return precision;
    }
    return 1.0 / std::max(1.0, std::pow(1000.0 * precision, 0.1));
}

QColor MVCAdjGraphView::qualityColor(int count, double value)
{
    // A pair whose features fail the test, or whose adjustment finds no
    // solution, is red however few features it has.
    if (value == ConstellationTask::QualityFailed || value == ConstellationTask::QualityNotConverged) {
        return QColor(255, 0, 0, 128);
    }
    // Three or fewer common features give a dark cell whatever the value. This test has to come
    // after the failure test, which applies to any count.
    if (count <= 3) {
        return QColor(0, 0, 0, 128);
    }
    if (value < 0.33) {
        return QColor(255, 0, 0, 128);
    }
    if (value > 0.66) {
        return QColor(0, 255, 0, 128);
    }
    // Both limits belong to yellow: exactly 0.33 and exactly 0.66 end here. In terms of precision,
    // green needs better than roughly 6.4 cm.
    return QColor(255, 255, 0, 128);
}

// ---------------------------------------------------------------- matrix order

bool MVCAdjGraphView::scanKey(const std::shared_ptr<ElementScan> &scan, ScanKey &key)
{
    // Only a scan directly below a transform element gets a key; otherwise the key is left
    // untouched. The key copies the names as they are now, so after a rename it no longer matches
    // the one stored in the map.
    const std::shared_ptr<Element> cluster = scan ? scan->getParent() : nullptr;
    if (!cluster || cluster->getType() != qvdefs::TYPE_TRANSFORM) {
        return false;
    }
    key = ScanKey(cluster->getName(), scan->getName());
    return true;
}

// QMap iterates in key order, so a scan's position here is its matrix index. This has to run after
// every change to the scan map, before an index is looked up again.
void MVCAdjGraphView::syncOrder()
{
    ordered.clear();
    ordered.reserve(scans.size());
    for (auto it = scans.cbegin(); it != scans.cend(); ++it) {
        ordered.append(it.value());
    }
}

// Searches by object instead of by name, so a renamed scan is still found at its old index.
int MVCAdjGraphView::getScanIndex(std::shared_ptr<ElementScan> scan) const
{
    if (!scan) {
        return -1;
    }
    return static_cast<int>(ordered.indexOf(scan));
}

QPair<std::shared_ptr<ElementScan>, std::shared_ptr<ElementScan>> MVCAdjGraphView::getScanPair(unsigned int key) const
{
    const int x = int(key % 65536u);
    const int y = int(key / 65536u);
    // The row's scan comes first: key 65538 has column 2 and row 1 and gives (ordered[1],
    // ordered[2]). QVector::value returns an empty pointer for an index out of range.
    return {ordered.value(y), ordered.value(x)};
}

// A scan already waiting is not added twice, so a burst of changes to its features costs one
// entry.
void MVCAdjGraphView::queue(const std::shared_ptr<ElementScan> &scan)
{
    // A feature whose parent is no scan queues nothing.
    if (scan && !pending.contains(scan)) {
        pending.append(scan);
    }
}

// --------------------------------------------------------------- matrix cells

void MVCAdjGraphView::addCell(unsigned int key)
{
    auto *item = new QGConItem(this);
    item->setKey(key);
    // The scene takes ownership of the item; the map only finds it by key.
    graphScene->addItem(item);
    cells.insert(key, item);
}

void MVCAdjGraphView::dropCell(unsigned int key)
{
    // take returns null for an unknown key, so dropping an absent cell does nothing.
    if (QGConItem *item = cells.take(key)) {
        graphScene->removeItem(item);
        delete item;
    }
}

// Re-keys an existing item, which keeps its colour. The target key has to be vacant, since the
// insert would replace the map entry there without deleting its item; the loops in insertRow and
// removeRow are ordered for that.
void MVCAdjGraphView::moveCell(unsigned int from, unsigned int to, const char *missing)
{
    QGConItem *item = cells.take(from);
    if (!item) {
        if (missing) {
            qWarning().noquote() << "MVCAdjGraphView::insertRow" << missing;
        }
        return;
    }
    item->setKey(to);
    cells.insert(to, item);
}

// Opens column r and then row r, turning n * n cells into (n + 1) * (n + 1). With n = 3 and r = 1,
// columns 2 and 1 move right, 3 cells fill column 1, rows 2 and 1 move down and 4 cells fill row
// 1: 9 + 3 + 4 = 16.
void MVCAdjGraphView::insertRow(int r)
{
    // The size comes from the cells, not from the scan order, because callers have already added
    // the new scan to the order.
    const int n = int(std::sqrt(double(cells.size())));
    // r == n is allowed and appends at the end. The upper limit keeps column numbers within the 16
    // bits that the key has for them.
    if (r < 0 || r > n || n + 1 >= 65536) {
        return;
    }
    // Runs from the last column down, so that column x + 1 has been vacated before column x moves
    // into it.
    for (int x = n - 1; x >= r; --x) {
        for (int y = 0; y < n; ++y) {
            moveCell(makeKey(x, y), makeKey(x + 1, y), "1 No Hash");
        }
    }
    for (int y = 0; y < n; ++y) {
        addCell(makeKey(r, y));
    }
    // The matrix is already n + 1 columns wide here, so x runs up to and including n.
    for (int y = n - 1; y >= r; --y) {
        for (int x = 0; x <= n; ++x) {
            moveCell(makeKey(x, y), makeKey(x, y + 1), "2 No Hash");
        }
    }
    for (int x = 0; x <= n; ++x) {
        addCell(makeKey(x, r));
    }
    // A column cut short by the change starts again.
    nextRow = 0;
}

// Closes column r and then row r. With n = 3 and r = 1, 3 cells go, column 2 moves to 1, 2 more
// cells go and row 2 moves to 1, which leaves 4 cells.
void MVCAdjGraphView::removeRow(int r)
{
    qDebug().noquote() << "Remove Scan: " << r;
    const int n = int(std::sqrt(double(cells.size())));
    if (r < 0 || r >= n) {
        return;
    }
    for (int y = 0; y < n; ++y) {
        dropCell(makeKey(r, y));
    }
    // Runs upwards, the reverse of insertRow, because here the vacated place is on the left.
    for (int x = r + 1; x < n; ++x) {
        for (int y = 0; y < n; ++y) {
            moveCell(makeKey(x, y), makeKey(x - 1, y), nullptr);
        }
    }
    for (int x = 0; x < n - 1; ++x) {
        dropCell(makeKey(x, r));
    }
    for (int y = r + 1; y < n; ++y) {
        for (int x = 0; x < n - 1; ++x) {
            moveCell(makeKey(x, y), makeKey(x, y - 1), nullptr);
        }
    }
    // Row numbers have shifted, so a column that was partly computed begins again at row 0.
    nextRow = 0;
}

void MVCAdjGraphView::insertScan(std::shared_ptr<ElementScan> scan)
{
    ScanKey key;
    if (!scanKey(scan, key)) {
        qDebug().noquote() << "MVCAdjGraphView::insertScan: scan without cluster, no row:"
                           << (scan ? scan->getName() : QString());
        return;
    }
    // Cluster name and scan name together identify a row; a scan whose key is already taken gets
    // none.
    if (scans.contains(key)) {
        return;
    }
    scans.insert(key, scan);
    // The order has to be rebuilt first, since the index of the new row is read from it.
    syncOrder();
    insertRow(getScanIndex(scan));
    queue(scan);
}

void MVCAdjGraphView::removeScan(std::shared_ptr<ElementScan> scan)
{
    // The index is taken while the order still contains the scan. A queued entry may stay behind;
    // updateConnections drops it once the scan has no index.
    const int index = getScanIndex(scan);
    if (index < 0) {
        return;
    }
    removeRow(index);
    // Looks for the object rather than the key, because the scan may have been renamed or moved
    // since it was inserted.
    for (auto it = scans.begin(); it != scans.end(); ++it) {
        if (it.value() == scan) {
            scans.erase(it);
            break;
        }
    }
    syncOrder();
}

// ----------------------------------------------------------------- recomputing

void MVCAdjGraphView::computeCell(int b, int i)
{
    // b is the column of the queued scan and i the row, so the pair below holds scan i first and
    // scan b second.
    QGConItem *c = cells.value(makeKey(b, i), nullptr);
    if (!c) {
        return;
    }
    if (i == b) {
        c->setState(QGConItem::STATE_DIAGONAL);
        c->update();
        return;
    }
    const auto pair = getScanPair(c->getKey());
    if (mode == MODE_QUALITY) {
        c->setState(QGConItem::STATE_QUALITY);
        int count = 0;
        const double q = quality(pair.first, pair.second, count, CheckDistance);
        const double l = qualityValue(q);
        qDebug().noquote() << pair.first->getName() << pair.second->getName() << count << l;
        // Has to follow setState, which leaves the custom colour alone for STATE_QUALITY.
        c->setCustomColor(qualityColor(count, l));
    } else {
        const int common = ConstellationTask::getCommonFeatures(pair.first, pair.second).size();
        // The count doubles as the state: 0, 1 and 2 map to themselves, and 7 common features
        // become STATE_MANY.
        c->setState(std::min(common, int(QGConItem::STATE_MANY)));
    }
    c->update();
    // The opposite cell takes over the result, so a pair is not computed a second time for the
    // row. The state is set before the colour because setState may overwrite the colour.
    if (QGConItem *mirror = cells.value(makeKey(i, b), nullptr)) {
        mirror->setState(c->getState());
        mirror->setCustomColor(c->getCustomColor());
        mirror->update();
    }
}

void MVCAdjGraphView::updateConnections()
{
    QElapsedTimer watch;
    watch.start();
    // The budget is checked before every cell, so that a slow pair
    // computation cannot hold the window for a whole column; a column cut
    // short resumes at its next row in the next slice.
    while (!pending.isEmpty()) {
        if (watch.elapsed() >= SliceBudgetMs) {
            return;
        }
        // Looked up anew on each pass, since the matrix may have changed between slices.
        const int b = getScanIndex(pending.first());
        if (b < 0) {
            // A scan that left the matrix: dropped, the rest waits.
            pending.removeFirst();
            nextRow = 0;
            return;
        }
        const int n = matrixSize();
        while (nextRow < n) {
            computeCell(b, nextRow++);
            // Checked after a cell, so every slice that finds a valid scan finishes at least one.
            // If time runs out after row 3 of 10, nextRow is 4 and the next tick goes on there.
            // The last row skips the check so that the finished scan leaves the queue.
            if (nextRow < n && watch.elapsed() >= SliceBudgetMs) {
                return;
            }
        }
        pending.removeFirst();
        nextRow = 0;
    }
}

// ---------------------------------------------------------- labels and frames

void MVCAdjGraphView::updateCluster()
{
    for (QGClusterItem *frame : clusterList) {
        graphScene->removeItem(frame);
        delete frame;
    }
    clusterList.clear();
    // One frame per run of equal cluster names in matrix order, so that
    // every frame covers exactly its cluster's cells (clusters of one name
    // share one frame).
    int offset = 0;
    auto it = scans.cbegin();
    while (it != scans.cend()) {
        // Grouping uses the name stored in the key, the same one that determines the matrix order.
        const QString name = it.key().first;
        int m = 0;
        while (it != scans.cend() && it.key().first == name) {
            ++m;
            ++it;
        }
        auto *frame = new QGClusterItem(QRectF(0, 0, QGConItem::Edge * m, QGConItem::Edge * m));
        // Clusters lie along the diagonal. Two scans in A followed by one in B give a 40 x 40
        // frame at (0, 0) and a 20 x 20 frame at (40, 40).
        frame->setTransform(QTransform::fromTranslate(QGConItem::Edge * offset, QGConItem::Edge * offset));
        graphScene->addItem(frame);
        clusterList.append(frame);
        offset += m;
    }
}

// Rebuilds two labels per scan, one for its row and one for its column. Old labels leave the scene
// at once, while deleteLater destroys the objects themselves when control is back in the event
// loop.
void MVCAdjGraphView::updateScanText()
{
    for (QGraphicsTextItem *text : labelList) {
        graphScene->removeItem(text);
        text->deleteLater();
    }
    labelList.clear();
    QFont font(QStringLiteral("Arial"));
    font.setPixelSize(10);
    font.setWeight(QFont::Normal);
    const QColor white(QStringLiteral("#ffffff"));
    for (int i = 0; i < ordered.size(); ++i) {
        const QString name = ordered.at(i) ? ordered.at(i)->getName() : QString();
        auto *row = new QGraphicsTextItem(name);
        row->setFont(font);
        row->setDefaultTextColor(white);
        // Shifting by its own width right-aligns the text, which ends 5 units left of the matrix.
        row->setTransform(QTransform::fromTranslate(-row->boundingRect().width() - 5, QGConItem::Edge * i));
        graphScene->addItem(row);
        labelList.append(row);

        auto *column = new QGraphicsTextItem(name);
        column->setFont(font);
        column->setDefaultTextColor(white);
        QTransform t = QTransform::fromTranslate(QGConItem::Edge * i, -5);
        // The rotation acts on the text before the shift, so it reads upwards from 5 units above
        // the matrix; for index 2 it starts at (40, -5).
        t.rotate(-90);
        column->setTransform(t);
        graphScene->addItem(column);
        labelList.append(column);
    }
}

// --------------------------------------------------------------- model events

void MVCAdjGraphView::updateElement(std::shared_ptr<Element> element)
{
    if (!element) {
        return;
    }
    const int type = element->getType();
    // The whole matrix is built only while it is empty; later registration updates do not rebuild
    // it.
    if (type == qvdefs::TYPE_REGISTRATION && scans.isEmpty()) {
        qDebug().noquote() << "MVCAdjGraphView::updateElement" << "Type: " << element->typeName();
        const auto clusters = element->getChildren(qvdefs::TYPE_TRANSFORM);
        qDebug().noquote() << "Number of Transforms: " << clusters.size();
        for (const std::shared_ptr<Element> &cluster : clusters) {
            const auto members = cluster->getChildren(qvdefs::TYPE_SCAN);
            qDebug().noquote() << cluster->getName() << members.size();
            for (const std::shared_ptr<Element> &member : members) {
                if (auto scan = std::dynamic_pointer_cast<ElementScan>(member)) {
                    scans.insert(ScanKey(cluster->getName(), scan->getName()), scan);
                }
            }
        }
        qDebug().noquote() << "About to Insert: " << scans.size();
        // The order is complete before the first row opens, while the cells grow step by step: 1,
        // 4, 9 and so on.
        syncOrder();
        // The rows enter one by one in map order, so each opens at the end.
        for (int k = 0; k < ordered.size(); ++k) {
            insertRow(k);
            queue(ordered.at(k));
        }
        updateScanText();
        updateCluster();
        return;
    }
    // Before the matrix has been filled, single changes are ignored here; the registration update
    // above collects the scans from the tree.
    if (scans.isEmpty()) {
        return;
    }
    if (type == qvdefs::TYPE_SCAN) {
        auto scan = std::dynamic_pointer_cast<ElementScan>(element);
        ScanKey key;
        const bool placed = scanKey(scan, key);
        // Compares the object found under the current names. After a rename or a move to another
        // cluster the lookup misses, and the scan is taken out by object and inserted under its
        // new key. A scan that lost its cluster is taken out and gets no new row.
        if (placed && scans.value(key) == scan) {
            queue(scan);
        } else {
            qDebug().noquote() << "Scan Name changed or moved or new inserted";
            removeScan(scan);
            insertScan(scan);
            // Only a changed matrix needs new labels and frames: a scan
            // found at its place leaves both as they are.
            updateScanText();
            updateCluster();
        }
    } else if (dynamic_cast<ElementFeature *>(element.get())) {
        // A changed feature can alter every pair of its scan, so the whole scan is queued. If the
        // parent is no scan, the cast gives null, which queue ignores.
        queue(std::dynamic_pointer_cast<ElementScan>(element->getParent()));
    }
    if (type == qvdefs::TYPE_TRANSFORM) {
        updateScanText();
        updateCluster();
    }
}

void MVCAdjGraphView::removeElement(std::shared_ptr<Element> element)
{
    if (!element) {
        return;
    }
    const int type = element->getType();
    // Removing the registration element is only logged; clearViewBase is what empties the matrix.
    if (type == qvdefs::TYPE_REGISTRATION) {
        const QString line(30, QLatin1Char('+'));
        qDebug().noquote() << line;
        qDebug().noquote() << "MVCAdjGraphView::removeElement" << "Type: " << element->typeName();
        qDebug().noquote() << line;
        return;
    }
    if (type == qvdefs::TYPE_SCAN) {
        removeScan(std::dynamic_pointer_cast<ElementScan>(element));
    } else if (dynamic_cast<ElementFeature *>(element.get())) {
        // The remaining features of the scan may now match fewer others, so its pairs are computed
        // again.
        queue(std::dynamic_pointer_cast<ElementScan>(element->getParent()));
    }
    if (type == qvdefs::TYPE_TRANSFORM || type == qvdefs::TYPE_SCAN) {
        updateScanText();
        updateCluster();
    }
}

void MVCAdjGraphView::clearViewBase()
{
    qDebug().noquote() << "MVCAdjGraphView::clearViewBase";
    // Deletes the cells, labels and frames together. The containers cleared below would otherwise
    // keep dangling pointers. Scans still queued are discarded by updateConnections unless they
    // are back in the matrix by then.
    graphScene->clear();
    cells.clear();
    scans.clear();
    ordered.clear();
    labelList.clear();
    clusterList.clear();
    nextRow = 0;
}

// ------------------------------------------------------------- hover and press

void MVCAdjGraphView::showPair(unsigned int key)
{
    const auto pair = getScanPair(key);
    // The label is null once the main window has destroyed it; the scans are empty for a key
    // outside the matrix.
    if (!pair.first || !pair.second || !label) {
        return;
    }
    const std::shared_ptr<Element> a = pair.first->getParent();
    const std::shared_ptr<Element> b = pair.second->getParent();
    const QString clusterA = a ? a->getName() : QString();
    const QString clusterB = b ? b->getName() : QString();
    QString text = tr("Scan") + QStringLiteral(": %1 -> %2").arg(pair.first->getName(), pair.second->getName())
                   + QStringLiteral("<br/>");
    // Compares names, not objects, in keeping with the frames, which also join clusters of one
    // name.
    if (clusterA == clusterB) {
        text += tr("Cluster") + QStringLiteral(": ") + clusterA;
    } else {
        text += tr("Cluster connection") + QStringLiteral(": ") + clusterA + QStringLiteral(" -> ") + clusterB;
    }
    label->setText(text);
    label->move(QCursor::pos() + QPoint(10, 10));
    label->adjustSize();
    label->show();
}

void MVCAdjGraphView::hidePair()
{
    if (label) {
        label->setText(QString());
        label->hide();
    }
}

// A diagonal cell emits the same scan twice, so receivers have to cope with equal arguments.
void MVCAdjGraphView::pressPair(unsigned int key)
{
    const auto pair = getScanPair(key);
    if (!pair.first || !pair.second) {
        return;
    }
    qDebug().noquote() << "QGConItem::mousePressEvent" << pair.first->getName() << pair.second->getName();
    emit openScans(pair.first, pair.second);
}

// ------------------------------------------------------------- view handling

void MVCAdjGraphView::paintEvent(QPaintEvent *event)
{
    QGraphicsView::paintEvent(event);
}

void MVCAdjGraphView::mousePressEvent(QMouseEvent *event)
{
    QGraphicsView::mousePressEvent(event);
}

void MVCAdjGraphView::mouseMoveEvent(QMouseEvent *event)
{
    QGraphicsView::mouseMoveEvent(event);
}

void MVCAdjGraphView::keyPressEvent(QKeyEvent *event)
{
    const int key = event->key();
    // Escape only leaves full screen, whereas F11 switches both ways.
    if (key == Qt::Key_F11 || (key == Qt::Key_Escape && QFullScreenAdapter::isFullScreen())) {
        toggleFullScreen();
    } else if (key == Qt::Key_F12) {
        saveScreenShot();
    } else if (key == Qt::Key_H) {
        fitInView();
    }
    QGraphicsView::keyPressEvent(event);
    // Set after the base handler, which may have ignored the event, so that the key does not
    // travel on to the parent widget.
    event->accept();
}

void MVCAdjGraphView::fitInView()
{
    const QRectF bounds = graphScene->itemsBoundingRect();
    // Sets the rectangle of this view only; the zoom limit in wheelEvent reads the scene's own
    // rectangle.
    setSceneRect(bounds);
    QGraphicsView::fitInView(cv::scaleRectCenter(bounds, 1.3), Qt::KeepAspectRatio);
}

void MVCAdjGraphView::wheelEvent(QWheelEvent *event)
{
    if (!graphScene) {
        return;
    }
    QRectF visible;
    if (horizontalScrollBar()->value() != 0 && verticalScrollBar()->value() != 0) {
        const QRectF port = QRectF(viewport()->rect())
                                .translated(horizontalScrollBar()->value(), verticalScrollBar()->value());
        // With both scroll bars away from 0, their values are the viewport's offset in transformed
        // coordinates, and the inverse transform leads back to the scene.
        visible = transform().inverted().mapRect(port);
    } else {
        visible = QRectF(mapToScene(QPoint(0, 0)),
                         mapToScene(QPoint(viewport()->width() - 1, viewport()->height() - 1)));
    }
    const QRectF s = graphScene->sceneRect();
    double factor = 1.25;
    if (event->angleDelta().y() < 0) {
        // Zooming out stops only when both limits are passed. For a 400 x 400 scene, a visible
        // area of 700 x 700 may still grow, because 700 exceeds 600 but not 800.
        if (visible.width() > 1.5 * s.width() && visible.height() > 2 * s.height()) {
            return;
        }
        factor = 0.75;
    }
    const QPointF centre = visible.center();
    // Mapped before scaling, because the same viewport point shows another scene point afterwards.
    const QPointF mouse = mapToScene(event->position().toPoint());
    // Moves the centre a quarter of the way to the mouse: centre (100, 100) and mouse (180, 100)
    // give (120, 100).
    const QPointF target = centre + 0.25 * (mouse - centre);
    scale(factor, factor);
    centerOn(target);
}

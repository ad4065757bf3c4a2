/*
 * Keeps a two-level tree of clusters and their scans in step with the project's elements and
 * decides what may be dropped into it. Rows are looked up by their text; for scans and for
 * removals the stored element is then compared too, so a row's text has to match the element's
 * name at that moment. elementOf() is the way from an item to its element, and the colours, flags,
 * drop checks and check marks rest on it. A drop is decoded and checked in full before the base
 * class inserts anything. isUpToDate() compares and logs but repairs nothing.
 */
#include "registration/QClusterViewModel.h"

#include "defs/ElementTypes.h"
#include "elements/Element.h"
#include "elements/ElementScan.h"
#include "elements/ElementStream.h"
#include "elements/ElementTransform.h"
#include "registration/ItemListFormat.h"

#include <QBrush>
#include <QDataStream>
#include <QDebug>
#include <QMap>
#include <QMimeData>
#include <QMultiMap>
#include <QPersistentModelIndex>
#include <QStringList>

namespace {

// The background of a cluster whose scans are all disabled: the first
// scan's status colour; else white.
QBrush clusterBrush(const QList<std::shared_ptr<Element>> &scans)
{
    // The list must not be empty: the loop would then leave allDisabled true and scans.first()
    // would have nothing to return. updateElement() tests for that before it calls.
    bool allDisabled = true;
    for (const auto &element : scans) {
        const auto *scan = dynamic_cast<const ElementScan *>(element.get());
        if (!scan || !(scan->getRegStatus() & ElementScan::REG_DISABLED)) {
            allDisabled = false;
            break;
        }
    }
    if (allDisabled) {
        // The cast cannot give null here, because a first element that is no scan has already set
        // allDisabled to false.
        const auto *first = dynamic_cast<const ElementScan *>(scans.first().get());
        return QBrush(first->getRegStatusColor(-1));
    }
    return QBrush(Qt::white);
}

} // namespace

QClusterViewModel::QClusterViewModel(QObject *parent) : QStandardItemModel(parent) {}

QClusterViewModel::~QClusterViewModel() = default;

// Reads the shared pointer out of the variant in ElementRole. An item without that data gives null
// instead of an error, so callers can pass the result straight into a dynamic cast and test once.
std::shared_ptr<Element> QClusterViewModel::elementOf(const QStandardItem *item)
{
    if (!item) {
        return nullptr;
    }
    const QVariant value = item->data(ElementRole);
    if (!value.canConvert<std::shared_ptr<Element>>()) {
        return nullptr;
    }
    return value.value<std::shared_ptr<Element>>();
}

QVariant QClusterViewModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid()) {
        return QVariant();
    }
    // A scan's colour is worked out from its current status on every request, so a status change
    // needs no write to the item, only a repaint. Cluster rows fall through to the brush stored in
    // the item.
    if (role == Qt::BackgroundRole) {
        const auto element = elementOf(itemFromIndex(index));
        if (!element) {
            return QVariant();
        }
        if (const auto *scan = dynamic_cast<const ElementScan *>(element.get())) {
            const bool disabled = scan->getRegStatus() & ElementScan::REG_DISABLED;
            return QBrush(disabled ? scan->getRegStatusColor(-1) : scan->getScanColor());
        }
    }
    return QStandardItemModel::data(index, role);
}

// Flags are only added here, never taken away. A QStandardItem accepts both drags and drops by
// default, so what a row must not do has to be switched off on the item itself, as updateElement()
// does.
Qt::ItemFlags QClusterViewModel::flags(const QModelIndex &index) const
{
    Qt::ItemFlags result = QStandardItemModel::flags(index);
    const auto element = index.isValid() ? elementOf(itemFromIndex(index)) : nullptr;
    if (dynamic_cast<const ElementScan *>(element.get())) {
        result |= Qt::ItemIsDragEnabled;
    } else if (dynamic_cast<const ElementTransform *>(element.get())) {
        result |= Qt::ItemIsDropEnabled;
    }
    return result;
}

bool QClusterViewModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    return QStandardItemModel::setData(index, value, role);
}

// The drag side follows as well: by default a Qt item model offers for drags the same actions it
// supports for drops.
Qt::DropActions QClusterViewModel::supportedDropActions() const
{
    return Qt::MoveAction;
}

// Decodes the payload into temporary items without touching the model, so that one bad row refuses
// the whole drop before anything has been inserted.
bool QClusterViewModel::carriesKnownScans(const QByteArray &encoded) const
{
    // The standard encoding: per dragged item its row and column, the item
    // (its data roles and flags), its column count and its number of
    // children, then the children. Scan rows have no children.
    QDataStream stream(encoded);
    int items = 0;
    while (!stream.atEnd()) {
        int row = 0;
        int column = 0;
        QStandardItem item;
        int columns = 0;
        int children = 0;
        stream >> row >> column >> item >> columns >> children;
        // The children of an item would follow it in the stream and are not read here, so a row
        // that has any is refused rather than letting the next pass start in the middle of its
        // data.
        if (stream.status() != QDataStream::Ok || children != 0) {
            return false;
        }
        // A row whose element reference could not be restored yields null from elementOf() and
        // fails the same test as a row that holds a cluster.
        if (!dynamic_cast<const ElementScan *>(elementOf(&item).get())) {
            return false;
        }
        ++items;
    }
    // An empty payload never enters the loop and leaves the count at 0, so it is refused too.
    return items > 0;
}

bool QClusterViewModel::dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                                     const QModelIndex &parent)
{
    // An invalid parent stands for the invisible root. Accepting it would put a scan row on the
    // level where topLevelClusters() expects clusters.
    if (!parent.isValid() || action != Qt::MoveAction) {
        qDebug() << "QClusterViewModel::dropMimeData"
                 << " No Parent or not move action";
        return false;
    }
    if (!data || !data->hasFormat(kItemListFormat)) {
        qDebug() << "QClusterViewModel::dropMimeData"
                 << " MimeType not excepted: " << (data ? data->formats() : QStringList());
        return false;
    }
    // Scan rows sit under cluster rows only.
    if (!dynamic_cast<const ElementTransform *>(elementOf(itemFromIndex(parent)).get())) {
        qDebug() << "QClusterViewModel::dropMimeData"
                 << " The target is not a cluster";
        return false;
    }
    if (!carriesKnownScans(data->data(kItemListFormat))) {
        qDebug() << "QClusterViewModel::dropMimeData"
                 << " The dropped rows are not scans of this project";
        return false;
    }
    // The base class inserts new items built from the payload. With row -1, which means a drop
    // directly on the cluster, they are appended after its existing rows.
    return QStandardItemModel::dropMimeData(data, Qt::MoveAction, row, column, parent);
}

// Walks the tree with an explicit stack. Rows are pushed last to first so that they are taken off
// first to last: for cluster A with scans 1 and 2, followed by B, the result is A, 1, 2, B.
QList<QStandardItem *> QClusterViewModel::allItems() const
{
    QList<QStandardItem *> items;
    QList<QStandardItem *> stack;
    QStandardItem *root = invisibleRootItem();
    for (int row = root->rowCount() - 1; row >= 0; --row) {
        stack.append(root->child(row));
    }
    while (!stack.isEmpty()) {
        QStandardItem *item = stack.takeLast();
        if (!item) {
            continue;
        }
        items.append(item);
        for (int row = item->rowCount() - 1; row >= 0; --row) {
            stack.append(item->child(row));
        }
    }
    return items;
}

// Without Qt::MatchRecursive the search stays on the top level, so a scan that happens to bear the
// cluster's name is not returned.
QList<QStandardItem *> QClusterViewModel::topLevelClusters(const QString &name) const
{
    return findItems(name, Qt::MatchExactly, 0);
}

// First settles which cluster the element belongs to, then makes sure that cluster has a row, and
// only then places the scan. A scan without a valid cluster leaves the tree unchanged.
void QClusterViewModel::updateElement(std::shared_ptr<Element> element)
{
    if (!element) {
        return;
    }
    std::shared_ptr<Element> cluster;
    auto scan = std::dynamic_pointer_cast<ElementScan>(element);
    if (std::dynamic_pointer_cast<ElementTransform>(element)) {
        cluster = element;
    } else if (scan) {
        cluster = scan->getParent();
        if (!cluster) {
            qDebug() << "QClusterViewModel::updateElement"
                     << " ERROR: Scan has no Transformation Cluster";
            return;
        }
        if (!std::dynamic_pointer_cast<ElementTransform>(cluster)) {
            qDebug() << "QClusterViewModel::updateElement"
                     << " ERROR: " << cluster->typeName() << " not a Cluster Element";
            return;
        }
    } else {
        return;
    }

    const QString clusterName = cluster->getName();
    // Clusters are matched by name, not by identity. An existing row of that name is used as it is
    // and keeps the element it already holds.
    QList<QStandardItem *> clusterItems = topLevelClusters(clusterName);
    const bool existed = !clusterItems.isEmpty();
    if (!existed) {
        auto *item = new QStandardItem(clusterName);
        item->setData(QVariant::fromValue(cluster), ElementRole);
        item->setDropEnabled(true);
        item->setDragEnabled(false);
        invisibleRootItem()->appendRow(item);
        sort(0, Qt::AscendingOrder);
    }

    if (!scan) {
        if (existed) {
            const QList<std::shared_ptr<Element>> scans = cluster->getChildren(qvdefs::TYPE_SCAN, false);
            // clusterBrush() needs at least one scan, so an empty cluster keeps the background it
            // has.
            if (!scans.isEmpty()) {
                clusterItems.first()->setBackground(clusterBrush(scans));
            }
        }
        return;
    }

    // Rows of this scan under another cluster go; a row under its cluster
    // stays as it is.
    QList<QPersistentModelIndex> misplaced;
    bool placed = false;
    const QList<QStandardItem *> found = findItems(scan->getName(), Qt::MatchExactly | Qt::MatchRecursive, 0);
    for (int i = found.size() - 1; i >= 0; --i) {
        QStandardItem *item = found.at(i);
        // The search by name also finds a cluster of the same name, which has no parent item, and
        // other scans that share the name. Both are left alone.
        if (!item->parent() || elementOf(item) != element) {
            continue;
        }
        if (item->parent()->text() != clusterName) {
            misplaced.append(QPersistentModelIndex(item->index()));
        } else {
            placed = true;
        }
    }
    for (const QPersistentModelIndex &index : misplaced) {
        if (index.isValid()) {
            removeRow(index.row(), index.parent());
        }
    }

    if (!placed) {
        auto *item = new QStandardItem(scan->getName());
        // The base pointer is stored, not the scan pointer, because elementOf() asks the variant
        // for std::shared_ptr<Element>.
        item->setData(QVariant::fromValue(element), ElementRole);
        item->setDropEnabled(false);
        item->setDragEnabled(true);
        item->setBackground(QBrush(scan->getRegStatusColor(-1)));
        // Looked up again because the earlier list was taken before the cluster row was created
        // and is still empty in that case.
        clusterItems = topLevelClusters(clusterName);
        if (clusterItems.isEmpty()) {
            qDebug() << "QClusterViewModel::updateElement"
                     << "Ups ... cluster not available";
            // The item has not been appended, so no model owns it yet and it must be freed here.
            delete item;
        } else {
            clusterItems.first()->appendRow(item);
        }
    }
    sort(0, Qt::AscendingOrder);
}

// Searches by name on both levels, then keeps only rows that hold the same pointer. Removing a
// cluster row takes its scan rows with it.
void QClusterViewModel::removeElement(std::shared_ptr<Element> element)
{
    if (!element) {
        return;
    }
    QList<QPersistentModelIndex> rows;
    const QList<QStandardItem *> found =
        findItems(element->getName(), Qt::MatchExactly | Qt::MatchRecursive, 0);
    for (QStandardItem *item : found) {
        const auto held = elementOf(item);
        if (!held) {
            qDebug() << "QClusterViewModel::removeElement"
                     << "QSItem Can not convert data to Element";
            continue;
        }
        if (held == element) {
            rows.append(QPersistentModelIndex(item->index()));
        }
    }
    for (const QPersistentModelIndex &index : rows) {
        // An index turns invalid when its row went away together with a parent removed earlier in
        // this loop.
        if (index.isValid()) {
            removeRow(index.row(), index.parent());
        }
    }
}

// Runs from cheap to detailed checks: total count, number of clusters, size per cluster, then scan
// names. With A holding two scans and B one in the tree, but A one and B two in the project, the
// totals (3) and cluster counts (2) agree and the size of A gives the difference.
bool QClusterViewModel::isUpToDate(QList<std::shared_ptr<Element>> scans)
{
    const QList<QStandardItem *> items = allItems();
    // A tree without rows counts as out of date even when the list of scans is empty as well.
    if (items.isEmpty()) {
        qDebug() << "QClusterViewModel::isUpToDate"
                 << "NUpToDate 1";
        return false;
    }

    QStringList treeScanNames;
    QMultiMap<QString, std::shared_ptr<Element>> treeClusters;
    QStringList treeClusterNames;
    for (QStandardItem *item : items) {
        const auto element = elementOf(item);
        // A scan row without a cluster row above it takes no part.
        if (!std::dynamic_pointer_cast<ElementScan>(element) || !item->parent()) {
            continue;
        }
        const auto parentElement = elementOf(item->parent());
        if (!parentElement) {
            continue;
        }
        treeScanNames.append(item->text());
        if (std::dynamic_pointer_cast<ElementTransform>(parentElement)) {
            const QString clusterName = item->parent()->text();
            treeClusters.insert(clusterName, element);
            if (!treeClusterNames.contains(clusterName)) {
                treeClusterNames.append(clusterName);
            }
        }
    }

    // The list is counted in full, including scans that have no cluster, while the tree side
    // counts only scan rows below a cluster row. A scan without a cluster therefore makes the
    // sizes differ unless the tree holds a surplus row.
    if (scans.size() != treeClusters.size()) {
        qDebug() << "QClusterViewModel::isUpToDate"
                 << "NUpToDate 2 - The number of scans is unequal to the number of scan items ";
        return false;
    }

    QMultiMap<QString, std::shared_ptr<Element>> projectClusters;
    QStringList projectClusterNames;
    for (const auto &element : scans) {
        const auto parent = element ? element->getParent() : nullptr;
        if (!std::dynamic_pointer_cast<ElementTransform>(parent)) {
            continue;
        }
        projectClusters.insert(parent->getName(), element);
        if (!projectClusterNames.contains(parent->getName())) {
            projectClusterNames.append(parent->getName());
        }
    }

    // Cluster names are gathered from scans on both sides, so a cluster row without scans does not
    // affect the result.
    if (treeClusterNames.size() != projectClusterNames.size()) {
        qDebug() << "QClusterViewModel::isUpToDate"
                 << "NUpToDate 3 - The number of clusters are different";
        return false;
    }
    for (const QString &name : treeClusterNames) {
        if (!projectClusters.contains(name)) {
            qDebug() << "QClusterViewModel::isUpToDate"
                     << "NUpToDate 4 - A Cluster is missing";
            return false;
        }
        if (projectClusters.count(name) != treeClusters.count(name)) {
            qDebug() << "QClusterViewModel::isUpToDate"
                     << "NUpToDate 5 - A Cluster has not the same size";
            return false;
        }
    }
    // Names are looked up across the whole tree, not within the scan's own cluster.
    for (const auto &element : scans) {
        if (std::dynamic_pointer_cast<ElementScan>(element) && !treeScanNames.contains(element->getName())) {
            qDebug() << "QClusterViewModel::isUpToDate"
                     << "NUpToDate 6 - A scan name is not identical";
            return false;
        }
    }
    return true;
}

// Scan rows are set first and counted per cluster on the way, and the cluster rows are derived
// from the counts last. With three rows under a cluster and two of them listed, the count is 2 and
// the cluster becomes partially checked.
void QClusterViewModel::setActivated(QList<qint64> scanIds)
{
    const QList<QStandardItem *> items = allItems();
    QStandardItem *root = invisibleRootItem();

    QMap<qint64, QStandardItem *> scanItems;
    for (QStandardItem *item : items) {
        if (const auto scan = std::dynamic_pointer_cast<ElementScan>(elementOf(item))) {
            scanItems.insert(scan->getScanID(), item);
        }
    }
    QMap<QStandardItem *, int> checked;
    for (int row = 0; row < root->rowCount(); ++row) {
        if (root->child(row)) {
            checked.insert(root->child(row), 0);
        }
    }

    for (const qint64 id : scanIds) {
        const auto it = scanItems.find(id);
        if (it == scanItems.end()) {
            qDebug() << "QClusterViewModel::setActivated"
                     << " Ups ..." << id;
            continue;
        }
        QStandardItem *item = it.value();
        if (item->checkState() != Qt::Checked) {
            item->setCheckState(Qt::Checked);
        }
        // Taking the entry out leaves exactly the unlisted scans for the loop that unchecks. An id
        // given twice is not found the second time, so it is logged and cannot raise the cluster's
        // count again.
        scanItems.erase(it);
        if (item->parent() && checked.contains(item->parent())) {
            ++checked[item->parent()];
        }
    }
    for (QStandardItem *item : scanItems) {
        // An item without a stored check state reads as unchecked, so this test avoids writing a
        // state into rows that never had one.
        if (item->checkState() != Qt::Unchecked) {
            item->setCheckState(Qt::Unchecked);
        }
    }
    for (auto it = checked.begin(); it != checked.end(); ++it) {
        QStandardItem *cluster = it.key();
        if (it.value() == cluster->rowCount()) {
            cluster->setCheckState(Qt::Checked);
        } else if (it.value() > 0) {
            cluster->setCheckState(Qt::PartiallyChecked);
        } else {
            cluster->setCheckState(Qt::Unchecked);
        }
    }
}

void QClusterViewModel::setCheckable(bool checkable)
{
    for (QStandardItem *item : allItems()) {
        if (elementOf(item)) {
            item->setCheckable(checkable);
        }
    }
}

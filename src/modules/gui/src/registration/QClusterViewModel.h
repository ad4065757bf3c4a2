#pragma once

#include <QList>
#include <QStandardItemModel>

#include <memory>

class Element;

// The rows of the cluster tree: one top-level item per registration cluster
// (an ElementTransform under the project's registration) and below it one
// item per scan of the cluster; one column. Each item keeps its element as
// std::shared_ptr<Element> in the data role ElementRole. Scan items can be
// dragged, cluster items take drops; only moves are offered. GUI thread only.
class QClusterViewModel : public QStandardItemModel
{
    Q_OBJECT
public:
    // Qt::UserRole + 1: the item's element.
    static constexpr int ElementRole = Qt::UserRole + 1;

    explicit QClusterViewModel(QObject *parent = nullptr);
    ~QClusterViewModel() override;

    // The background of a scan item is computed from its scan: the status
    // colour of a disabled scan, else its display colour.
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    // The item's flags, with dragging for scans and drops for clusters.
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;
    Qt::DropActions supportedDropActions() const override;
    // Takes only moves of scan items of this model onto a cluster item, in
    // the standard item-model format; anything else (a drop on the root, a
    // copy, another format, a reference to an element the project does not
    // know) returns false and changes nothing.
    bool dropMimeData(const QMimeData *data, Qt::DropAction action, int row, int column,
                      const QModelIndex &parent) override;

    // Inserts the row of a cluster, or inserts or moves the row of a scan
    // under its cluster's row (created first when missing); any other
    // element is ignored.
    virtual void updateElement(std::shared_ptr<Element> element);
    // Removes the rows that hold this very element.
    virtual void removeElement(std::shared_ptr<Element> element);

    // Whether the tree shows exactly these scans, by name, in clusters of
    // the same names and sizes; the first difference found is logged.
    bool isUpToDate(QList<std::shared_ptr<Element>> scans);
    // Checks the scan rows of the ids, unchecks every other scan row, and
    // checks a cluster row when all its rows are listed, partially when
    // some are.
    void setActivated(QList<qint64> scanIds);
    // Makes every row that holds an element checkable, or not.
    void setCheckable(bool checkable);

    // The element an item holds; null for none.
    static std::shared_ptr<Element> elementOf(const QStandardItem *item);

private:
    // Every item below the root, depth first, parents before children.
    QList<QStandardItem *> allItems() const;
    QList<QStandardItem *> topLevelClusters(const QString &name) const;
    // Whether the encoded rows are scan rows of elements the project knows.
    bool carriesKnownScans(const QByteArray &encoded) const;
};

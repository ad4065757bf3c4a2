#pragma once

#include <QTreeView>

class QStandardItem;

// The scans of a project grouped by registration cluster, in a tree of its
// own model (QClusterViewModel). The user moves scans between clusters by
// dragging them onto a cluster row and renames scans and clusters in place;
// every such edit is written to the elements and announced to the project
// model at once. The embedding widget builds the context menu.
class QClusterTreeView : public QTreeView
{
    Q_OBJECT
public:
    explicit QClusterTreeView(QWidget *parent = nullptr);
    ~QClusterTreeView() override;

public slots:
    // Writes an edit of a row back to the project: a cluster's new name, a
    // scan's new name (renamed in the scan index first; a refused name is
    // put back and message 380 shown) or a scan's new cluster.
    void onItemChanged(QStandardItem *item);

protected:
    // Take only drags of this tree's own rows, and only as moves onto a
    // cluster row.
    void dragEnterEvent(QDragEnterEvent *event) override;
    void dragMoveEvent(QDragMoveEvent *event) override;
    void dropEvent(QDropEvent *event) override;
};

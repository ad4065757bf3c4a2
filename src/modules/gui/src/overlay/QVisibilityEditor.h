#pragma once

#include <QFrame>
#include <QMap>
#include <QPoint>

class QStandardItem;
class QStandardItemModel;
class QTableView;

// The program's one element-visibility panel: a check table of element kinds
// ("Elements") and CAD layers ("Layers"). Unchecking a row hides every
// element of that kind or on that layer in every view.
class QVisibilityEditor : public QFrame
{
    Q_OBJECT
public:
    explicit QVisibilityEditor(QWidget *parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());

    void showEditor(const QPoint &position);
    bool isTypeVisible(int type) const;

    QTableView *getTable() const { return table; }
    QStandardItemModel *getItemModel() const { return model; }

public slots:
    void onVisChanged(QStandardItem *item);
    void onToogleVisibility(int type);

private:
    void addTypeRow(int type, bool listed);
    void refreshTypeRows();
    void refreshLayerRows();

    QTableView *table = nullptr;
    QStandardItemModel *model = nullptr;
    QMap<int, QStandardItem *> typeItems;
    int hiddenTypeCount = 0;
    QMap<QString, QStandardItem *> layerItems;
};

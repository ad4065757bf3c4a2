#pragma once

#include <QAbstractTableModel>
#include <QList>

#include <memory>

class Element;

// Base of the tables that show project elements one per row. The rows share
// the elements with the project model; a row may be empty (made by
// insertRows before an element is set).
class ElementTableModel : public QAbstractTableModel
{
    Q_OBJECT
public:
    explicit ElementTableModel(QObject *parent = nullptr);
    ~ElementTableModel() override;

    // Replaces the row of the same element object, or appends a row for it,
    // through the model's own setData (edit role, column 0).
    virtual void updateElement(std::shared_ptr<Element> element);
    // Removes the element's row; an element not shown changes nothing.
    virtual void removeElement(std::shared_ptr<Element> element);

    QList<std::shared_ptr<Element>> &getElements() { return elements; }

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override = 0;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override = 0;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool insertRows(int row, int count, const QModelIndex &parent = QModelIndex()) override;
    bool removeRows(int row, int count, const QModelIndex &parent = QModelIndex()) override;

protected:
    // The row's element, or null for an invalid index or a row outside.
    std::shared_ptr<Element> elementAt(const QModelIndex &index) const;
    // dataChanged for the whole row.
    void rowChanged(int row);

    QList<std::shared_ptr<Element>> elements;
};

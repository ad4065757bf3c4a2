#include "tables/ElementTableModel.h"

#include "elements/Element.h"
#include "elements/ElementStream.h"

ElementTableModel::ElementTableModel(QObject *parent) : QAbstractTableModel(parent) {}

ElementTableModel::~ElementTableModel() = default;

int ElementTableModel::rowCount(const QModelIndex &parent) const
{
    // A table: no row has children.
    return parent.isValid() ? 0 : elements.size();
}

Qt::ItemFlags ElementTableModel::flags(const QModelIndex &index) const
{
    // The root of a table carries no item flags (Qt's item-model contract;
    // views and testers rely on it).
    if (!index.isValid()) {
        return Qt::NoItemFlags;
    }
    return QAbstractTableModel::flags(index) | Qt::ItemIsEditable;
}

bool ElementTableModel::insertRows(int row, int count, const QModelIndex &parent)
{
    if (parent.isValid() || count < 1 || row < 0 || row > elements.size()) {
        return false;
    }
    beginInsertRows(QModelIndex(), row, row + count - 1);
    for (int i = 0; i < count; ++i) {
        elements.insert(row, nullptr);
    }
    endInsertRows();
    return true;
}

bool ElementTableModel::removeRows(int row, int count, const QModelIndex &parent)
{
    if (parent.isValid() || count < 1 || row < 0 || row + count > elements.size()) {
        return false;
    }
    beginRemoveRows(QModelIndex(), row, row + count - 1);
    for (int i = 0; i < count; ++i) {
        elements.removeAt(row);
    }
    endRemoveRows();
    return true;
}

void ElementTableModel::updateElement(std::shared_ptr<Element> element)
{
    if (!element) {
        return;
    }
    int row = elements.indexOf(element);
    if (row < 0) {
        row = elements.size();
        insertRows(row, 1);
    }
    setData(index(row, 0), QVariant::fromValue(element), Qt::EditRole);
}

void ElementTableModel::removeElement(std::shared_ptr<Element> element)
{
    const int row = elements.indexOf(element);
    if (row >= 0) {
        removeRows(row, 1);
    }
}

std::shared_ptr<Element> ElementTableModel::elementAt(const QModelIndex &index) const
{
    if (!index.isValid() || index.row() < 0 || index.row() >= elements.size()) {
        return nullptr;
    }
    return elements.at(index.row());
}

void ElementTableModel::rowChanged(int row)
{
    emit dataChanged(index(row, 0), index(row, columnCount() - 1));
}

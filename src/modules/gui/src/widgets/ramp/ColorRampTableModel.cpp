/*
 * Serves the stops of a ramp to Qt's views and checks every edit before it reaches the ramp. An
 * accepted edit is written back and announced with dataChanged, whereas setRamp swaps the whole
 * ramp and announces it as rows removed and inserted. Access to single stops is bounded by
 * rowCount, which is 0 during the swap, so no stop is read halfway through it.
 */
#include "widgets/ramp/ColorRampTableModel.h"

#include <QDebug>

#include <algorithm>

ColorRampTableModel::ColorRampTableModel(QObject *parent)
    : QAbstractTableModel(parent)
{
}

int ColorRampTableModel::rowCount(const QModelIndex &parent) const
{
    if (parent.isValid() || m_replacing)
        return 0;
    return m_ramp.stopCount();
}

int ColorRampTableModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : 3;
}

QVariant ColorRampTableModel::data(const QModelIndex &index, int role) const
{
    const int count = rowCount();
    if (!index.isValid() || index.row() >= count)
        return QVariant();
    const int row = index.row();
    switch (role) {
    case Qt::DisplayRole:
        if (index.column() == 0)
            return m_ramp.getStop(row, true).second;
        if (index.column() == 1) {
            // The first row is tested before the last, so a ramp with a single stop shows "<=".
            if (row == 0)
                return QStringLiteral("<=");
            if (row == count - 1)
                return QStringLiteral(">=");
            return QStringLiteral("=");
        }
        return m_ramp.getStop(row, true).first;
    case Qt::TextAlignmentRole:
        if (index.column() == 1)
            return int(Qt::AlignHCenter | Qt::AlignVCenter);
        return QVariant();
    case Qt::EditRole:
        if (index.column() == 0)
            return m_ramp.getStop(row, true).second;
        if (index.column() == 2)
            return m_ramp.getStop(row, true).first;
        return QVariant();
    default:
        return QVariant();
    }
}

QVariant ColorRampTableModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole) {
        switch (section) {
        case 0:
            return QStringLiteral("Color");
        case 1:
            return QString();
        case 2:
            return QStringLiteral("Value");
        default:
            return QVariant();
        }
    }
    return QAbstractTableModel::headerData(section, orientation, role);
}

Qt::ItemFlags ColorRampTableModel::flags(const QModelIndex &index) const
{
    // No flags for the root: Qt's model checks hold a root with flags other
    // than drop-enabled to be a fault.
    if (!index.isValid())
        return Qt::NoItemFlags;
    // The flag is set for all columns, but setData accepts only the value column.
    return QAbstractTableModel::flags(index) | Qt::ItemIsEditable;
}

// With stops at 0, 5 and 10 over a range of 0 to 10, row 0 takes 3, stores -2 as 0 and refuses 5.
// Row 1 takes what lies strictly between 0 and 10. Row 2 takes 8 but refuses 5 and 12.
bool ColorRampTableModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    const int count = rowCount();
    if (role != Qt::EditRole || !index.isValid() || index.column() != 2 || index.row() >= count)
        return false;
    const int row = index.row();
    // Input that is not a number converts to 0 and is then judged like a typed 0.
    const double d = value.toDouble();
    const auto valueOf = [this](int k) { return m_ramp.getStop(k, true).first; };

    bool taken = false;
    double stored = d;
    if (row == 0) {
        // The first value may be raised up to, but not onto, the second one;
        // never lowered, since a stop before the range start would fall out
        // of the gradient.
        if (count > 1 && valueOf(1) > d) {
            stored = std::max(d, valueOf(0));
            taken = true;
        }
    } else if (row == count - 1) {
        // Beyond the range end the gradient would drop the stop: refused.
        taken = d > valueOf(row - 1) && m_ramp.normalizePosition(d, true) <= 1.0;
    } else {
        taken = valueOf(row - 1) < d && d < valueOf(row + 1);
    }
    if (!taken) {
        qDebug() << d << row << index.column();
        qDebug() << "not possible to set";
        return false;
    }
    QGradientStop stop = m_ramp.getStop(row, true);
    // Only the position is replaced; the stop keeps its colour.
    stop.first = stored;
    m_ramp.setStop(stop, row, true);
    emit dataChanged(this->index(row, 0), this->index(row, 2));
    return true;
}

bool ColorRampTableModel::insertRows(int row, int count, const QModelIndex &parent)
{
    beginInsertRows(parent, row, row + count - 1);
    endInsertRows();
    return true;
}

bool ColorRampTableModel::removeRows(int row, int count, const QModelIndex &parent)
{
    beginRemoveRows(parent, row, row + count - 1);
    endRemoveRows();
    return true;
}

void ColorRampTableModel::setRamp(const QLinearRamp &ramp)
{
    const int old = rowCount();
    // Qt's begin calls need at least one row, so an empty ramp, old or new, is passed over without
    // a signal.
    if (old > 0) {
        beginRemoveRows(QModelIndex(), 0, old - 1);
        // The flag changes between begin and end because views may ask for the row count in both
        // signals: the old count has to hold before the removal and 0 after it.
        m_replacing = true;
        endRemoveRows();
    }
    m_replacing = true;
    m_ramp = ramp;
    // Asks the ramp itself, since rowCount still answers 0 here.
    const int rows = m_ramp.stopCount();
    if (rows > 0) {
        beginInsertRows(QModelIndex(), 0, rows - 1);
        m_replacing = false;
        endInsertRows();
    }
    // Needed for a new ramp without stops, where the branch above does not clear the flag.
    m_replacing = false;
}

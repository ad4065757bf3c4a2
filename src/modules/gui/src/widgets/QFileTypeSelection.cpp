/*
 * Pairs each row of a QListWidget with a format id by keeping the ids in a second list in row
 * order. The index of an id is therefore its row number, and addType and clear change both lists
 * together; sorting, inserting or removing rows in another way would break the pairing.
 */
#include "widgets/QFileTypeSelection.h"
#include "defs/ExportTypes.h"

#include "defs/Constants.h"

namespace {

Qt::ItemFlags rowFlags(Qt::ItemFlags flags, bool enabled)
{
    flags |= Qt::ItemIsUserCheckable;
    return enabled ? flags | Qt::ItemIsEnabled : flags & ~Qt::ItemIsEnabled;
}

} // namespace

QFileTypeSelection::QFileTypeSelection(QWidget *parent) : QListWidget(parent)
{
    setMinimumHeight(50);
    clear();
    // The formats every export page offers; pages enable the ones they write.
    for (const int id : qvdefs::exportFormatIds(qvdefs::OFFER_EXPORT_LIST)) {
        addType(id, qvdefs::FileFormatNames.value(id), false, false);
    }
    connect(this, &QListWidget::itemChanged, this, &QFileTypeSelection::onCheckChanged);
}

void QFileTypeSelection::addType(int id, const QString &text, bool checked, bool enabled)
{
    if (types.contains(id)) {
        return;
    }
    auto *item = new QListWidgetItem(text);
    item->setFlags(rowFlags(item->flags(), enabled));
    item->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    types.append(id);
    addItem(item);
}

void QFileTypeSelection::enableType(int id, bool checked, bool enabled)
{
    // indexOf gives -1 for an unknown id, and item(-1) is null.
    QListWidgetItem *row = item(types.indexOf(id));
    if (!row) {
        return;
    }
    row->setCheckState(checked ? Qt::Checked : Qt::Unchecked);
    row->setFlags(rowFlags(row->flags(), enabled));
}

bool QFileTypeSelection::isChecked(int id) const
{
    const QListWidgetItem *row = item(types.indexOf(id));
    return row && row->checkState() == Qt::Checked;
}

// Changes of a row's flags raise itemChanged too, so enableType can lead to checkStateChanged
// while the check state stays the same.
void QFileTypeSelection::onCheckChanged(QListWidgetItem *changed)
{
    const int row = this->row(changed);
    if (row >= 0 && row < types.size()) {
        emit checkStateChanged(types.at(row));
    }
}

void QFileTypeSelection::clear()
{
    QListWidget::clear();
    types.clear();
}

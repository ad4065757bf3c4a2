#include "mvc/MVCHistoryAdapter.h"

#include "elements/Element.h"
#include "elements/ElementFactory.h"
#include "mvc/GraphRestoreAdd.h"
#include "mvc/GraphRestoreChange.h"

#include <QHash>

MVCHistoryAdapter::MVCHistoryAdapter() = default;

MVCHistoryAdapter::~MVCHistoryAdapter() = default;

int MVCHistoryAdapter::getMaxEntries() const
{
    return maxEntries;
}

void MVCHistoryAdapter::setMaxEntries(int count)
{
    maxEntries = count;
}

bool MVCHistoryAdapter::isEnabled() const
{
    return enabled;
}

void MVCHistoryAdapter::setEnabled(bool on)
{
    enabled = on;
}

bool MVCHistoryAdapter::notifyAdd(std::shared_ptr<Element> parent, std::shared_ptr<Element> element)
{
    if (!enabled || !element || !element->isUndoable()) {
        return false;
    }
    auto record = std::make_shared<GraphRestoreAdd>();
    record->element = element;
    if (parent) {
        record->ids << qHash(parent->getUuid(), 0u);
        record->uuids << parent->getUuid();
    }
    append(record);
    return true;
}

bool MVCHistoryAdapter::notifyChange(std::shared_ptr<Element> element)
{
    if (!enabled || !element || !element->isUndoable()) {
        return false;
    }
    auto record = std::make_shared<GraphRestoreChange>();
    std::shared_ptr<Element> copy = ElementFactory::getInstance()->createElement(element->getType());
    if (copy) {
        copy->setUuid(element->getUuid());
        element->clone(copy);
        record->element = copy;
    }
    record->ids << qHash(element->getUuid(), 0u);
    record->uuids << element->getUuid();
    append(record);
    return true;
}

bool MVCHistoryAdapter::notifyRecord(std::shared_ptr<GraphRestore> record)
{
    if (!enabled || !record) {
        return false;
    }
    append(record);
    return true;
}

bool MVCHistoryAdapter::restoreLast(MVCModelBase *model)
{
    if (entries.isEmpty()) {
        return false;
    }
    const std::shared_ptr<GraphRestore> record = entries.last();
    record->restore(model);
    // The record goes whatever the restore found; a restore never adds
    // records (it switches the history off), but remove this one by identity.
    entries.removeOne(record);
    enabled = true;
    return true;
}

const QList<std::shared_ptr<GraphRestore>> &MVCHistoryAdapter::getEntries() const
{
    return entries;
}

std::shared_ptr<GraphRestore> MVCHistoryAdapter::getLastEntry() const
{
    return entries.isEmpty() ? nullptr : entries.last();
}

void MVCHistoryAdapter::clearEntries()
{
    entries.clear();
}

void MVCHistoryAdapter::append(std::shared_ptr<GraphRestore> record)
{
    entries.append(std::move(record));
    while (entries.size() > maxEntries && !entries.isEmpty()) {
        entries.removeFirst();
    }
}

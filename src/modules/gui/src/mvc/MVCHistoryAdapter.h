#pragma once

#include <QList>

#include <memory>

class Element;
class GraphRestore;
class MVCModelBase;

// The undo history of a project: restore records of element creations and
// edits, oldest first, at most maxEntries of them. Only elements with the
// undoable flag are recorded. Mixed into the project's model; main thread
// only.
class MVCHistoryAdapter
{
public:
    MVCHistoryAdapter();
    virtual ~MVCHistoryAdapter();

    virtual int getMaxEntries() const;
    virtual void setMaxEntries(int count);
    virtual bool isEnabled() const;
    virtual void setEnabled(bool on);

    // Records that element was added under parent (call after adding it to
    // the parent, before pushing it). True when a record was made. Without
    // a parent the record restores nothing.
    bool notifyAdd(std::shared_ptr<Element> parent, std::shared_ptr<Element> element);
    // Records the element's current state before it is edited. True when a
    // record was made. When no copy can be made the record restores nothing.
    bool notifyChange(std::shared_ptr<Element> element);
    // Appends a record made by the caller (an edit of several elements that
    // one undo step takes back). True when a record was made.
    bool notifyRecord(std::shared_ptr<GraphRestore> record);
    // Undoes the newest record and drops it, whether the undo found its
    // element or not. False, changing nothing, when the history is empty.
    bool restoreLast(MVCModelBase *model);

    const QList<std::shared_ptr<GraphRestore>> &getEntries() const;
    // The newest record, null when the history is empty.
    std::shared_ptr<GraphRestore> getLastEntry() const;
    // Releases every record.
    void clearEntries();

private:
    void append(std::shared_ptr<GraphRestore> record);

    QList<std::shared_ptr<GraphRestore>> entries;
    int maxEntries = 100;
    bool enabled = true;
};

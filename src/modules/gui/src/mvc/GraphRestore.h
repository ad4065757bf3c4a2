#pragma once

#include <QList>
#include <QString>
#include <QUuid>

#include <memory>

class Element;
class MVCModelBase;

// One record of the undo history: what to do to take a step back.
class GraphRestore
{
public:
    enum Type : int { None = 0, Add = 1, Remove = 2, Change = 3 };

    GraphRestore() = default;
    virtual ~GraphRestore();

    // Takes the step back on the model; false when there was nothing to
    // restore (the element or its parent is gone).
    virtual bool restore(MVCModelBase *model) = 0;
    virtual int getType() const;
    virtual void setType(int newType);

    // "None", "Add", "Remove", "Change", else "Unknown" (translated).
    QString typeName() const;

    // Add: the added element; Change: the saved copy (may be null when no
    // copy could be made).
    std::shared_ptr<Element> element;
    // Add: the id of the parent the element was added to.
    QList<uint> ids;
    // The same elements by QUuid: the ids may collide, the QUuids do not.
    QList<QUuid> uuids;

protected:
    int type = None;
};

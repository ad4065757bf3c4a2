#pragma once

#include "mvc/MVCHistoryAdapter.h"

#include <QList>
#include <QObject>
#include <QString>
#include <QUuid>

#include <map>
#include <memory>
#include <unordered_set>

class Element;
class MVCViewBase;

// The elements of one open project. Whoever creates or edits an element
// pushes it here (updateElement); the model numbers scans and features,
// hands the element to every registered view, keeps it and signals its
// creation or change. Removal goes the same way. Also the project's undo
// history. Main thread only; signals are emitted synchronously.
//
// Elements are kept by (32-bit id, QUuid): iteration runs in ascending id
// order, and two elements whose ids collide are both kept. Whether an
// element is already present is decided by its QUuid.
class MVCModelBase : public QObject, public MVCHistoryAdapter
{
    Q_OBJECT
public:
    explicit MVCModelBase(QObject *parent = nullptr);
    ~MVCModelBase() override;

    // The element id: the 32-bit hash of the element's QUuid (seed 0).
    static uint elementId(const Element &element);

    virtual void printElements(int type);
    // Appends the view; a second registration is logged and ignored. The
    // view's model is set by whoever adds the view.
    virtual void registerView(MVCViewBase *view);
    virtual void unregisterView(MVCViewBase *view);
    // Numbers, shows, keeps and signals the element; with children also its
    // descendants (shown and kept, never signalled, never roots).
    virtual void updateElement(std::shared_ptr<Element> element, bool withChildren);
    // Signals and detaches the element from parent (null: its first
    // parent); it leaves the model when no parent is left. With children
    // its descendants go the same way; without, they stay deselected and
    // inactive.
    virtual void removeElement(std::shared_ptr<Element> element, std::shared_ptr<Element> parent,
                               bool withChildren);
    virtual void removeElements(QList<std::shared_ptr<Element>> elements);
    // Fills a view with the elements (empty list: all); nothing is signalled.
    virtual void updateView(MVCViewBase *view, QList<std::shared_ptr<Element>> elements);
    // Pushes a batch (empty list: all elements) and then refreshes every
    // view once.
    virtual void updateElements(QList<std::shared_ptr<Element>> elements, bool withChildren);
    virtual bool hasElementName(const QString &name);
    // Empties roots and elements without signals; with clearViews every view
    // drops what it shows.
    virtual void clear(bool clearViews);
    virtual QList<std::shared_ptr<Element>> getSelectedElements();
    virtual QList<std::shared_ptr<Element>> getActiveElements();
    virtual bool getUpdateMode();
    virtual void setUpdateMode(bool on);

    // The first element with the id (ids may collide), or null.
    std::shared_ptr<Element> getElementById(uint id) const;
    std::shared_ptr<Element> getElementByUuid(const QUuid &uuid) const;
    // Elements of exactly this type code, in ascending id order.
    QList<std::shared_ptr<Element>> getElementsOfType(int type) const;
    // The root elements; recursive: followed by the descendants of each
    // root, from the last root to the first.
    QList<std::shared_ptr<Element>> getElements(bool recursive) const;
    // The next free feature number (a count, 1000 on a new model), counted up.
    int getNextNumber();
    bool isMultiSelection() const;
    // Raises the scan and feature counters above every number in the model.
    void updateNumberRanges();
    // Gives scans and features without a number the next free one.
    void assignNumbers(const QList<std::shared_ptr<Element>> &elements);

    int elementCount() const;
    QList<MVCViewBase *> getViews() const;

signals:
    void elementCreatedSignal(std::shared_ptr<Element> element);
    void elementChangedSignal(std::shared_ptr<Element> element);
    void elementRemovedSignal(std::shared_ptr<Element> element);

private:
    struct Key {
        uint id;
        QUuid uuid;
    };
    struct KeyLess {
        using is_transparent = void;
        bool operator()(const Key &a, const Key &b) const;
        bool operator()(const Key &a, uint id) const { return a.id < id; }
        bool operator()(uint id, const Key &b) const { return id < b.id; }
    };
    using ElementMap = std::map<Key, std::shared_ptr<Element>, KeyLess>;

    static Key keyOf(const Element &element);
    void store(const std::shared_ptr<Element> &element);

    bool updateMode = true;
    QList<MVCViewBase *> views;
    QList<std::shared_ptr<Element>> rootElements;
    // The same roots, for a constant-time membership test.
    std::unordered_set<const Element *> rootSet;
    ElementMap elementMap;
    // Elements dropped by clear, whose relations the destructor breaks.
    QList<std::shared_ptr<Element>> released;
    qint64 nextScanNumber = 0;
    int nextNumber = 1000; // first feature number, not a type code
};

#include "mvc/MVCModelBase.h"

#include "defs/ElementTypes.h"
#include "elements/Element.h"
#include "elements/ElementStream.h"
#include "elements/ElementScan.h"
#include "mvc/MVCViewBase.h"

#include "elements/ElementFeature.h"

#include <QDebug>
#include <QHash>
#include <QMetaType>

#include <cstring>
#include <utility>

namespace {

// Scan numbers of the scan elements.
struct Scans {
    static bool get(Element *element, qint64 &number)
    {
        auto *scan = dynamic_cast<ElementScan *>(element);
        if (!scan) {
            return false;
        }
        number = static_cast<qint64>(scan->getScanID());
        return true;
    }
    static void set(Element *element, qint64 number)
    {
        if (auto *scan = dynamic_cast<ElementScan *>(element)) {
            scan->setScanID(number);
        }
    }
};

// Feature numbers of the registration features.
struct Features {
    static bool get(Element *element, int &number)
    {
        auto *feature = dynamic_cast<ElementFeature *>(element);
        if (!feature) {
            return false;
        }
        number = feature->getID();
        return true;
    }
    static void set(Element *element, int number)
    {
        if (auto *feature = dynamic_cast<ElementFeature *>(element)) {
            feature->setID(number);
        }
    }
};

bool isFeatureType(int type)
{
    return type == qvdefs::TYPE_SPHERE || type == qvdefs::TYPE_TARGET || type == qvdefs::TYPE_POINT
           || type == qvdefs::TYPE_PLANE || type == qvdefs::TYPE_GEODETIC;
}

// Name prefix of a new feature number by type.
QString featureName(int type, int number)
{
    switch (type) {
    case qvdefs::TYPE_SPHERE: return QStringLiteral("S%1").arg(number);
    case qvdefs::TYPE_TARGET: return QStringLiteral("T%1").arg(number);
    case qvdefs::TYPE_POINT: return QStringLiteral("P%1").arg(number);
    case qvdefs::TYPE_PLANE: return QStringLiteral("A%1").arg(number);
    case qvdefs::TYPE_GEODETIC: return QStringLiteral("G%1").arg(number);
    default: return QString();
    }
}

} // namespace

bool MVCModelBase::KeyLess::operator()(const Key &a, const Key &b) const
{
    if (a.id != b.id) {
        return a.id < b.id;
    }
    // Any fixed total order will do among colliding ids.
    return std::memcmp(&a.uuid, &b.uuid, sizeof(QUuid)) < 0;
}

MVCModelBase::MVCModelBase(QObject *parent)
    : QObject(parent)
{
    qRegisterMetaType<std::shared_ptr<Element>>("sptr_<Element>");
}

MVCModelBase::~MVCModelBase()
{
    rootElements.clear();
    rootSet.clear();
    // Parents and children hold each other; break the cycles.
    for (auto &entry : elementMap) {
        entry.second->clearRelations();
    }
    for (const auto &element : released) {
        element->clearRelations();
    }
    elementMap.clear();
    released.clear();
    views.clear();
    clearEntries();
}

uint MVCModelBase::elementId(const Element &element)
{
    return qHash(element.getUuid(), 0u);
}

MVCModelBase::Key MVCModelBase::keyOf(const Element &element)
{
    const QUuid uuid = element.getUuid();
    return Key{qHash(uuid, 0u), uuid};
}

void MVCModelBase::store(const std::shared_ptr<Element> &element)
{
    elementMap[keyOf(*element)] = element;
}

void MVCModelBase::printElements(int type)
{
    const QList<std::shared_ptr<Element>> list =
        type == qvdefs::TYPE_ABSTRACT ? getElements(true) : getElementsOfType(type);
    for (const auto &element : list) {
        element->print(false);
    }
}

void MVCModelBase::registerView(MVCViewBase *view)
{
    if (views.contains(view)) {
        qDebug().noquote() << QStringLiteral("View already registered on model");
        return;
    }
    views.append(view);
}

void MVCModelBase::unregisterView(MVCViewBase *view)
{
    if (views.removeOne(view) || !view) {
        return;
    }
    qDebug().noquote() << QStringLiteral("MVCModelBase::unregisterView")
                       << QStringLiteral(" Not registered Unregister View: ") + getViewTypeString(view);
}

void MVCModelBase::updateElement(std::shared_ptr<Element> element, bool withChildren)
{
    if (!element) {
        return;
    }
    QList<std::shared_ptr<Element>> list{element};
    if (withChildren) {
        list += element->getChildren(qvdefs::TYPE_ABSTRACT, true);
    }
    assignNumbers(list);

    // A copy: a view may unregister while it is handed an element.
    const QList<MVCViewBase *> targets = views;
    if (updateMode) {
        for (MVCViewBase *view : targets) {
            view->updateElement(element);
        }
    }
    const bool known = elementMap.count(keyOf(*element)) != 0;
    if (known) {
        emit elementChangedSignal(element);
    } else {
        emit elementCreatedSignal(element);
    }
    if (element->getParentList().isEmpty() && rootSet.insert(element.get()).second) {
        rootElements.append(element);
    }
    store(element);

    for (int i = 1; i < list.size(); ++i) {
        const std::shared_ptr<Element> &descendant = list.at(i);
        if (updateMode) {
            for (MVCViewBase *view : targets) {
                view->updateElement(descendant);
            }
        }
        store(descendant);
    }
}

void MVCModelBase::removeElement(std::shared_ptr<Element> element, std::shared_ptr<Element> parent,
                                 bool withChildren)
{
    if (!element) {
        return;
    }
    emit elementRemovedSignal(element);
    if (!withChildren) {
        for (const auto &descendant : element->getChildren(qvdefs::TYPE_ABSTRACT, true)) {
            descendant->setSelected(false);
            descendant->setActive(false);
            updateElement(descendant, false);
        }
    }
    if (!parent) {
        parent = element->getParent();
    }
    // An element shared by several parents stays shown while it keeps one.
    if (element->getParentList().size() < 2) {
        const QList<MVCViewBase *> targets = views;
        for (MVCViewBase *view : targets) {
            view->removeElement(element);
        }
    }
    if (parent) {
        parent->removeChild(element);
    }
    if (element->getParentList().isEmpty()) {
        if (rootSet.erase(element.get()) != 0) {
            rootElements.removeOne(element);
        }
        elementMap.erase(keyOf(*element));
    }
    if (withChildren) {
        const QList<std::shared_ptr<Element>> children = element->getChildList();
        for (const auto &child : children) {
            removeElement(child, element, true);
        }
    }
}

void MVCModelBase::removeElements(QList<std::shared_ptr<Element>> elements)
{
    for (const auto &element : elements) {
        removeElement(element, nullptr, true);
    }
}

void MVCModelBase::updateView(MVCViewBase *view, QList<std::shared_ptr<Element>> elements)
{
    if (!view) {
        return;
    }
    if (elements.isEmpty()) {
        for (const auto &entry : elementMap) {
            elements.append(entry.second);
        }
    }
    view->setUpdatesEnabled(false);
    for (const auto &element : elements) {
        view->updateElement(element);
    }
    view->flushUpdates();
}

void MVCModelBase::updateElements(QList<std::shared_ptr<Element>> elements, bool withChildren)
{
    if (elements.isEmpty()) {
        for (const auto &entry : elementMap) {
            elements.append(entry.second);
        }
    }
    const bool savedMode = updateMode;
    updateMode = false;
    for (const auto &element : elements) {
        updateElement(element, withChildren);
    }
    const QList<MVCViewBase *> targets = views;
    for (MVCViewBase *view : targets) {
        view->setUpdatesEnabled(false);
        for (const auto &element : elements) {
            view->updateElement(element);
        }
        view->flushUpdates();
    }
    updateMode = savedMode;
}

bool MVCModelBase::hasElementName(const QString &name)
{
    for (const auto &entry : elementMap) {
        if (entry.second->getName() == name) {
            return true;
        }
    }
    return false;
}

void MVCModelBase::clear(bool clearViews)
{
    rootElements.clear();
    rootSet.clear();
    // Parents and children still hold each other; the destructor breaks
    // these cycles too, or the whole element tree would never be freed.
    for (auto &entry : elementMap) {
        released.append(entry.second);
    }
    elementMap.clear();
    if (clearViews) {
        const QList<MVCViewBase *> targets = views;
        for (MVCViewBase *view : targets) {
            view->clearViewBase();
        }
    }
}

QList<std::shared_ptr<Element>> MVCModelBase::getSelectedElements()
{
    QList<std::shared_ptr<Element>> out;
    for (const auto &entry : elementMap) {
        if (entry.second->isSelected()) {
            out.append(entry.second);
        }
    }
    return out;
}

QList<std::shared_ptr<Element>> MVCModelBase::getActiveElements()
{
    QList<std::shared_ptr<Element>> out;
    for (const auto &entry : elementMap) {
        if (entry.second->isActive()) {
            out.append(entry.second);
        }
    }
    return out;
}

bool MVCModelBase::getUpdateMode()
{
    return updateMode;
}

void MVCModelBase::setUpdateMode(bool on)
{
    updateMode = on;
}

std::shared_ptr<Element> MVCModelBase::getElementById(uint id) const
{
    const auto it = elementMap.lower_bound(id);
    return (it != elementMap.end() && it->first.id == id) ? it->second : nullptr;
}

std::shared_ptr<Element> MVCModelBase::getElementByUuid(const QUuid &uuid) const
{
    const auto it = elementMap.find(Key{qHash(uuid, 0u), uuid});
    return it != elementMap.end() ? it->second : nullptr;
}

QList<std::shared_ptr<Element>> MVCModelBase::getElementsOfType(int type) const
{
    QList<std::shared_ptr<Element>> out;
    for (const auto &entry : elementMap) {
        if (entry.second->getType() == type) {
            out.append(entry.second);
        }
    }
    return out;
}

QList<std::shared_ptr<Element>> MVCModelBase::getElements(bool recursive) const
{
    QList<std::shared_ptr<Element>> out = rootElements;
    if (recursive) {
        for (int i = rootElements.size() - 1; i >= 0; --i) {
            out += rootElements.at(i)->getChildren(qvdefs::TYPE_ABSTRACT, true);
        }
    }
    return out;
}

int MVCModelBase::getNextNumber()
{
    return nextNumber++;
}

bool MVCModelBase::isMultiSelection() const
{
    int selected = 0;
    for (const auto &entry : elementMap) {
        if (entry.second->isSelected() && ++selected == 2) {
            return true;
        }
    }
    return false;
}

void MVCModelBase::updateNumberRanges()
{
    for (const auto &entry : elementMap) {
        Element *element = entry.second.get();
        const int type = element->getType();
        if (isFeatureType(type)) {
            int number = 0;
            if (Features::get(element, number) && number + 1 > nextNumber) {
                nextNumber = number + 1;
            }
        } else if (type == qvdefs::TYPE_SCAN) {
            qint64 number = 0;
            if (Scans::get(element, number) && number + 1 > nextScanNumber) {
                nextScanNumber = number + 1;
            }
        }
    }
}

void MVCModelBase::assignNumbers(const QList<std::shared_ptr<Element>> &elements)
{
    for (const auto &shared : elements) {
        Element *element = shared.get();
        const int type = element->getType();
        if (type == qvdefs::TYPE_SCAN) {
            qint64 number = 0;
            if (!Scans::get(element, number)) {
                continue;
            }
            if (number >= nextScanNumber) {
                nextScanNumber = number + 1;
            }
            if (number < 0) {
                Scans::set(element, nextScanNumber++);
            }
        } else if (isFeatureType(type)) {
            int number = 0;
            if (!Features::get(element, number) || number >= 0) {
                continue;
            }
            number = nextNumber++;
            Features::set(element, number);
            if (type != qvdefs::TYPE_GEODETIC || element->getName().isEmpty()) {
                element->setName(featureName(type, number));
            }
        }
    }
}

int MVCModelBase::elementCount() const
{
    return static_cast<int>(elementMap.size());
}

QList<MVCViewBase *> MVCModelBase::getViews() const
{
    return views;
}


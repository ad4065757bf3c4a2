/*
 * Applies selection changes in a fixed order: the flags on the elements first, then the update
 * through the model, then selectedChange, so listeners find both already done. Without a model,
 * nothing is changed and no signal goes out. Attached views are held as guarded pointers.
 */
#include "mvc/MVCControllerBase.h"

#include "elements/Element.h"
#include "mvc/MVCModelBase.h"

MVCControllerBase::MVCControllerBase() = default;

MVCControllerBase::~MVCControllerBase() = default;

void MVCControllerBase::setModel(MVCModelBase *newModel)
{
    model = newModel;
}

MVCModelBase *MVCControllerBase::getModel() const
{
    return model;
}

bool MVCControllerBase::clearSelection()
{
    if (!model) {
        return false;
    }
    // A list of its own, so clearing the flags below does not shorten what is walked here and then
    // passed to the model.
    const QList<std::shared_ptr<Element>> selected = model->getSelectedElements();
    if (selected.isEmpty()) {
        return false;
    }
    for (const auto &element : selected) {
        element->setActive(false);
        element->setSelected(false);
    }
    model->updateElements(selected, false);
    emit selectedChange();
    return true;
}

void MVCControllerBase::setSelected(QList<std::shared_ptr<Element>> elements, bool selected)
{
    if (!model) {
        return;
    }
    for (const auto &element : elements) {
        if (element) {
            element->setSelected(selected);
        }
    }
    // The loop above only skips null entries; they are dropped here before the list reaches the
    // model. The list is a by-value parameter, so the caller's stays as it was.
    elements.removeAll(nullptr);
    model->updateElements(elements, false);
    emit selectedChange();
}

void MVCControllerBase::setSelected(std::shared_ptr<Element> element, bool selected)
{
    if (!model) {
        return;
    }
    if (element) {
        element->setSelected(selected);
        model->updateElement(element, false);
    }
    // Sent for a null element too, just as the list overload signals for an empty list.
    emit selectedChange();
}

void MVCControllerBase::attachView(QWidget *view)
{
    // Duplicates are kept: a view attached twice needs two detachView calls.
    views.append(view);
}

bool MVCControllerBase::detachView(QWidget *view)
{
    for (int i = 0; i < views.size(); ++i) {
        if (views.at(i) == view) {
            views.removeAt(i);
            return true;
        }
    }
    return false;
}

QList<QWidget *> MVCControllerBase::getViews() const
{
    QList<QWidget *> alive;
    for (const QPointer<QWidget> &view : views) {
        // A deleted widget leaves a null entry in views, which is passed over here but not
        // removed.
        if (view) {
            alive.append(view.data());
        }
    }
    return alive;
}

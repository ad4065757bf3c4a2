#pragma once

#include <QList>
#include <QObject>
#include <QPointer>

#include <memory>

class Element;
class MVCModelBase;
class QWidget;

// Base of the controllers that turn the user's selection changes into model
// updates. The views it serves are attached to it; it owns neither them nor
// the model, and forgets either when it is deleted.
class MVCControllerBase : public QObject
{
    Q_OBJECT
public:
    MVCControllerBase();
    ~MVCControllerBase() override;

    virtual void setModel(MVCModelBase *newModel);
    // Switches the controller's tool mode for an element.
    virtual void setMode(int mode, std::shared_ptr<Element> element) = 0;
    // Deactivates and deselects every selected element and pushes them;
    // false (and no signal) without a model or without a selection.
    virtual bool clearSelection();
    virtual void setSelected(QList<std::shared_ptr<Element>> elements, bool selected);
    virtual void setSelected(std::shared_ptr<Element> element, bool selected);

    MVCModelBase *getModel() const;
    void attachView(QWidget *view);
    // Removes the first occurrence; false when the view was not attached.
    bool detachView(QWidget *view);
    // The attached views still alive, in the order they were attached.
    QList<QWidget *> getViews() const;

signals:
    void selectedChange();

protected:
    QList<QPointer<QWidget>> views; // not owned
    QPointer<MVCModelBase> model;   // not owned
};

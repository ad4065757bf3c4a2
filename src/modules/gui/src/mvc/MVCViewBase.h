#pragma once

#include <QPointer>
#include <QString>

#include <memory>

class Element;
class ElementViewAble;
class MVCControllerBase;
class MVCModelBase;

// The interface of everything that shows project elements (viewers, docks,
// the job list). A view is registered on the project's model, which hands
// it every element pushed or removed; the view keeps its own
// representation of them. Mixed into the view's widget class. A view that
// goes leaves its model's view list; a model that goes reads as null.
class MVCViewBase
{
public:
    // One bit per kind of view, so that tools can test a view against a
    // set of kinds.
    enum ViewType : int {
        WTYPE_NONE = 0,
        WTYPE_STANDARD = 1,
        WTYPE_LAYOUT = 2,
        WTYPE_3DVIEW = 4,
        WTYPE_3DPANO = 8,
        WTYPE_2DPANO = 16,
        WTYPE_CYLINDRICALSECTION = 32,
        WTYPE_POLYSECTION = 64,
        WTYPE_CURVESECTION = 128,
        WTYPE_REG_SPLIT = 256,
        WTYPE_REG_C2C = 1024,
        WTYPE_JOBEDIT = 2048,
        WTYPE_JOBLIST = 4096,
        WTYPE_ADVIMPORTER = 8192,
        WTYPE_HISTORY = 16384,
        WTYPE_TRANSFORM = 32768,
        WTYPE_ADVERTISEMENT = 65536,
        WTYPE_VESK_IMPORT = 131072,
        WTYPE_VESK_GEODETIC = 262144,
        WTYPE_VESK_GEOREF = 524288,
        WTYPE_VESK_2CAD = 1048576,
    };

    MVCViewBase();
    virtual ~MVCViewBase();

    // Drops everything the view shows.
    virtual void clearViewBase() = 0;
    // Creates or refreshes the view's representation of the element.
    virtual void updateElement(std::shared_ptr<Element> element) = 0;
    // Drops the element's representation.
    virtual void removeElement(std::shared_ptr<Element> element) = 0;
    // Suspends repainting during a batch (nothing in the base).
    virtual void setUpdatesEnabled(bool enabled);
    // Resumes repainting after a batch and repaints once (nothing in the base).
    virtual void flushUpdates();

    virtual void setModel(MVCModelBase *newModel);
    virtual MVCModelBase *getModel();
    virtual std::shared_ptr<Element> getBaseElement();
    virtual void setBaseElement(std::shared_ptr<Element> element);
    virtual int getViewType();
    virtual void setViewType(int type);

    // The base element as a viewable element; null when it is none.
    std::shared_ptr<ElementViewAble> getViewElement();
    void setController(MVCControllerBase *newController);
    MVCControllerBase *getController() const;

protected:
    std::shared_ptr<Element> baseElement; // null for docks
    int viewType = WTYPE_NONE;
    QPointer<MVCModelBase> model;            // not owned
    MVCControllerBase *controller = nullptr; // not owned
};

// The name of a view type ("WType-Standard" ...); "Unknown View Type" for a
// value that names no kind, 512 included.
QString getViewTypeString(int viewType);
QString getViewTypeString(MVCViewBase *view);

#pragma once

#include "defs/ViewKinds.h"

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
        WTYPE_NONE = qvdefs::VIEW_NONE,
        WTYPE_STANDARD = qvdefs::VIEW_STANDARD,
        WTYPE_LAYOUT = qvdefs::VIEW_LAYOUT,
        WTYPE_3DVIEW = qvdefs::VIEW_3DVIEW,
        WTYPE_3DPANO = qvdefs::VIEW_3DPANO,
        WTYPE_2DPANO = qvdefs::VIEW_2DPANO,
        WTYPE_CYLINDRICALSECTION = qvdefs::VIEW_CYLINDRICALSECTION,
        WTYPE_POLYSECTION = qvdefs::VIEW_POLYSECTION,
        WTYPE_CURVESECTION = qvdefs::VIEW_CURVESECTION,
        WTYPE_REG_SPLIT = qvdefs::VIEW_REG_SPLIT,
        WTYPE_REG_C2C = qvdefs::VIEW_REG_C2C,
        WTYPE_JOBEDIT = qvdefs::VIEW_JOBEDIT,
        WTYPE_JOBLIST = qvdefs::VIEW_JOBLIST,
        WTYPE_ADVIMPORTER = qvdefs::VIEW_ADVIMPORTER,
        WTYPE_HISTORY = qvdefs::VIEW_HISTORY,
        WTYPE_TRANSFORM = qvdefs::VIEW_TRANSFORM,
        WTYPE_ADVERTISEMENT = qvdefs::VIEW_ADVERTISEMENT,
        WTYPE_VESK_IMPORT = qvdefs::VIEW_VESK_IMPORT,
        WTYPE_VESK_GEODETIC = qvdefs::VIEW_VESK_GEODETIC,
        WTYPE_VESK_GEOREF = qvdefs::VIEW_VESK_GEOREF,
        WTYPE_VESK_2CAD = qvdefs::VIEW_VESK_2CAD,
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

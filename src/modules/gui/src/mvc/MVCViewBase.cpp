#include "mvc/MVCViewBase.h"

#include "elements/Element.h"
#include "elements/ElementViewAble.h"
#include "mvc/MVCModelBase.h"

MVCViewBase::MVCViewBase() = default;

MVCViewBase::~MVCViewBase()
{
    // A view deleted without being closed through the project manager (its
    // window or dock destroyed with the main window) must not stay in the
    // model's list, which hands every element change to its views.
    if (model && model->getViews().contains(this)) {
        model->unregisterView(this);
    }
}

void MVCViewBase::setUpdatesEnabled(bool enabled)
{
    Q_UNUSED(enabled);
}

void MVCViewBase::flushUpdates() {}

void MVCViewBase::setModel(MVCModelBase *newModel)
{
    model = newModel;
}

MVCModelBase *MVCViewBase::getModel()
{
    return model;
}

std::shared_ptr<Element> MVCViewBase::getBaseElement()
{
    return baseElement;
}

void MVCViewBase::setBaseElement(std::shared_ptr<Element> element)
{
    baseElement = std::move(element);
}

int MVCViewBase::getViewType()
{
    return viewType;
}

void MVCViewBase::setViewType(int type)
{
    viewType = type;
}

std::shared_ptr<ElementViewAble> MVCViewBase::getViewElement()
{
    return std::dynamic_pointer_cast<ElementViewAble>(baseElement);
}

void MVCViewBase::setController(MVCControllerBase *newController)
{
    controller = newController;
}

MVCControllerBase *MVCViewBase::getController() const
{
    return controller;
}

QString getViewTypeString(int viewType)
{
    switch (viewType) {
    case MVCViewBase::WTYPE_NONE: return QStringLiteral("WType-None");
    case MVCViewBase::WTYPE_STANDARD: return QStringLiteral("WType-Standard");
    case MVCViewBase::WTYPE_LAYOUT: return QStringLiteral("WType-Layout");
    case MVCViewBase::WTYPE_3DVIEW: return QStringLiteral("WType-3dView");
    case MVCViewBase::WTYPE_3DPANO: return QStringLiteral("WType-3dPano");
    case MVCViewBase::WTYPE_2DPANO: return QStringLiteral("WType-2dPano");
    case MVCViewBase::WTYPE_CYLINDRICALSECTION: return QStringLiteral("WType-CylindricalSection");
    case MVCViewBase::WTYPE_POLYSECTION: return QStringLiteral("WType-PolySection");
    case MVCViewBase::WTYPE_CURVESECTION: return QStringLiteral("WType-CurveSection");
    case MVCViewBase::WTYPE_REG_SPLIT: return QStringLiteral("WType-Reg-Split");
    case MVCViewBase::WTYPE_REG_C2C: return QStringLiteral("WType-Reg-C2C");
    case MVCViewBase::WTYPE_JOBEDIT: return QStringLiteral("WType-JobEdit");
    case MVCViewBase::WTYPE_JOBLIST: return QStringLiteral("WType-JobList");
    case MVCViewBase::WTYPE_ADVIMPORTER: return QStringLiteral("WType-AdvImporter");
    case MVCViewBase::WTYPE_HISTORY: return QStringLiteral("WType-History");
    case MVCViewBase::WTYPE_TRANSFORM: return QStringLiteral("WType-Transform");
    case MVCViewBase::WTYPE_ADVERTISEMENT: return QStringLiteral("WTYPE-Advertisement");
    case MVCViewBase::WTYPE_VESK_IMPORT: return QStringLiteral("WType-VESK_Import");
    case MVCViewBase::WTYPE_VESK_GEODETIC: return QStringLiteral("WType-VESK_Geodetic");
    case MVCViewBase::WTYPE_VESK_GEOREF: return QStringLiteral("WType-VESK_GeoRef");
    case MVCViewBase::WTYPE_VESK_2CAD: return QStringLiteral("WType-VESK_2CAD");
    default: return QStringLiteral("Unknown View Type");
    }
}

QString getViewTypeString(MVCViewBase *view)
{
    return view ? getViewTypeString(view->getViewType()) : getViewTypeString(-1);
}

#include "jobeditor/MVCJobEditorDock.h"

#include "defs/ElementTypes.h"
#include "jobeditor/PropSelect.h"

#include "config/ConfigFileHandler.h"
#include "elements/Element.h"
#include "elements/ElementProcessable.h"
#include "expander/QExpanderWidget.h"
#include "mvc/MVCModelBase.h"
#include "widgets/WidgetInput.h"

#include <QDebug>

// The property pages of the element types, each in gui/src/pages/.
#include "pages/PropDist.h"
#include "pages/PropArea.h"
#include "pages/PropText.h"
#include "pages/PropLayout.h"
#include "pages/PropAngle.h"
#include "pages/PropVolume.h"
#include "pages/PropMesh.h"
#include "pages/PropHP.h"
#include "pages/PropMerger.h"
#include "pages/PropWeb.h"
#include "pages/PropTransform.h"
#include "pages/PropSpaceWarp.h"
#include "pages/PropRegistration.h"
#include "pages/PropCloudExport.h"
#include "pages/PropPhotoMatch.h"
#include "pages/PropContour.h"
#include "pages/PropScan.h"
#include "pages/PropSphere.h"
#include "pages/PropTarget.h"
#include "pages/PropPoint.h"
#include "pages/PropPlane.h"
#include "pages/PropFeatureFind.h"
#include "pages/PropAutoVectorizer.h"
#include "pages/PropVectorizerGroup.h"
#include "pages/PropVecPoint.h"
#include "pages/PropVecLine.h"
#include "pages/PropVecCurve.h"
#include "pages/PropVecIntersectLines.h"
#include "pages/PropVecForceAngle.h"
#include "pages/Prop3DView.h"
#include "pages/PropColorize.h"

namespace {

template <class Page>
MVCJobEditorDock::PageMaker pageOf()
{
    return [](QWidget *parent) -> PropertyBase * { return new Page(parent); };
}

// The page of each element type; a type without one shows the Select page.
const QMap<int, MVCJobEditorDock::PageMaker> &builtInPages()
{
    static const QMap<int, MVCJobEditorDock::PageMaker> makers{
        {qvdefs::TYPE_SELECT, pageOf<PropSelect>()},
        {qvdefs::TYPE_DIST, pageOf<PropDist>()},
        {qvdefs::TYPE_AREA, pageOf<PropArea>()},
        {qvdefs::TYPE_TEXT, pageOf<PropText>()},
        {qvdefs::TYPE_SECTION, pageOf<PropLayout>()},
        {qvdefs::TYPE_ANGLE, pageOf<PropAngle>()},
        {qvdefs::TYPE_VOLUME, pageOf<PropVolume>()},
        {qvdefs::TYPE_MESH, pageOf<PropMesh>()},
        {qvdefs::TYPE_HEIGHTPOINT, pageOf<PropHP>()},
        {qvdefs::TYPE_MERGER, pageOf<PropMerger>()},
        {qvdefs::TYPE_WEB, pageOf<PropWeb>()},
        {qvdefs::TYPE_TRANSFORM, pageOf<PropTransform>()},
        {qvdefs::TYPE_CYLINDRICALSECTION, pageOf<PropSpaceWarp>()},
        {qvdefs::TYPE_POLYSECTION, pageOf<PropSpaceWarp>()},
        {qvdefs::TYPE_CURVESECTION, pageOf<PropSpaceWarp>()},
        {qvdefs::TYPE_REGISTRATION, pageOf<PropRegistration>()},
        {qvdefs::TYPE_CLOUDEXPORT, pageOf<PropCloudExport>()},
        {qvdefs::TYPE_PHOTOMATCH, pageOf<PropPhotoMatch>()},
        {qvdefs::TYPE_CONTOUR, pageOf<PropContour>()},
        {qvdefs::TYPE_SCAN, pageOf<PropScan>()},
        {qvdefs::TYPE_SPHERE, pageOf<PropSphere>()},
        {qvdefs::TYPE_TARGET, pageOf<PropTarget>()},
        {qvdefs::TYPE_POINT, pageOf<PropPoint>()},
        {qvdefs::TYPE_PLANE, pageOf<PropPlane>()},
        {qvdefs::TYPE_FEATUREFIND, pageOf<PropFeatureFind>()},
        {qvdefs::TYPE_AUTOVECTORIZER, pageOf<PropAutoVectorizer>()},
        {qvdefs::TYPE_VECTORIZERGROUP, pageOf<PropVectorizerGroup>()},
        {qvdefs::TYPE_VECPOINT, pageOf<PropVecPoint>()},
        {qvdefs::TYPE_VECLINE, pageOf<PropVecLine>()},
        {qvdefs::TYPE_VECCURVE, pageOf<PropVecCurve>()},
        {qvdefs::TYPE_INTERSECTLINES, pageOf<PropVecIntersectLines>()},
        {qvdefs::TYPE_FORCEANGLE, pageOf<PropVecForceAngle>()},
        {qvdefs::TYPE_3DVIEW, pageOf<Prop3DView>()},
        {qvdefs::TYPE_COLORIZE, pageOf<PropColorize>()},
    };
    return makers;
}

// The pages in use: the built-in ones, or another one a caller registered.
QMap<int, MVCJobEditorDock::PageMaker> &registeredPages()
{
    static QMap<int, MVCJobEditorDock::PageMaker> makers = builtInPages();
    return makers;
}

} // namespace

MVCJobEditorDock::MVCJobEditorDock(QWidget *parent) : QDockWidget(parent)
{
    setWindowTitle(tr("Job Editor"));
    setObjectName(QStringLiteral("Property Editor Dock"));
    setMinimumWidth(380);
    setViewType(WTYPE_JOBEDIT);
    showPage(selectPage());
}

MVCJobEditorDock::~MVCJobEditorDock() = default;

void MVCJobEditorDock::registerPage(int type, PageMaker maker)
{
    if (!maker) {
        maker = builtInPages().value(type);
    }
    if (maker) {
        registeredPages().insert(type, std::move(maker));
    } else {
        registeredPages().remove(type);
    }
}

bool MVCJobEditorDock::hasPage(int type)
{
    return registeredPages().contains(type);
}

PropertyBase *MVCJobEditorDock::getPropertyEditor(int type)
{
    if (PropertyBase *cached = pages.value(type, nullptr)) {
        return cached;
    }
    const auto maker = registeredPages().value(type);
    PropertyBase *page = maker ? maker(this) : nullptr;
    if (!page) {
        qDebug() << "No property for this type found: " << type << Element::typeToString(type);
        return nullptr;
    }
    page->setParent(this);
    page->hide();
    pages.insert(type, page);
    qvdefs::installDeadWheel(page);
    qvdefs::removeSpinBoxValidators(page);
    const auto config = ConfigFileHandler::getInstance();
    const QVariant iconSize = QVariant::fromValue(config->getLong(QStringLiteral("IconSize"), 36));
    for (QExpanderWidget *expander : page->findChildren<QExpanderWidget *>()) {
        connect(config.get(), &ConfigFileHandler::propertyChange, expander, &QExpanderWidget::updateProperty);
        expander->updateProperty(QStringLiteral("IconSize"), iconSize);
    }
    return page;
}

PropertyBase *MVCJobEditorDock::selectPage()
{
    return getPropertyEditor(qvdefs::TYPE_SELECT);
}

void MVCJobEditorDock::showPage(PropertyBase *page)
{
    if (!page || widget() == page) {
        return;
    }
    if (QWidget *current = widget()) {
        current->hide();
    }
    setWidget(page);
    page->show();
}

void MVCJobEditorDock::updateElement(std::shared_ptr<Element> element)
{
    // A tool is editing the current element: other updates do not switch.
    if (currentElement && currentElement != element && currentElement->isActive()) {
        return;
    }
    currentElement = element;
    if (!isEnabled() || !element || !element->isSelected() || !model || model->isMultiSelection()) {
        currentElement.reset();
        showPage(selectPage());
        return;
    }
    const auto *job = dynamic_cast<const ElementProcessable *>(element.get());
    if (job && job->getProcessStatus() == ElementProcessable::JOB_RUNS) {
        showPage(selectPage());
        return;
    }
    if (PropertyBase *page = getPropertyEditor(element->getType())) {
        showPage(page);
        page->updateView(element);
    } else {
        showPage(selectPage());
        qDebug() << " No property for element found";
    }
}

void MVCJobEditorDock::removeElement(std::shared_ptr<Element>)
{
    currentElement.reset();
    showPage(selectPage());
}

void MVCJobEditorDock::clearViewBase()
{
    currentElement.reset();
    // The page leaves the dock before it is deleted.
    if (QWidget *current = widget()) {
        current->setParent(this);
        current->hide();
    }
    setWidget(nullptr);
    for (PropertyBase *page : qAsConst(pages)) {
        std::unique_ptr<PropertyBase> owned(page);
    }
    pages.clear();
}

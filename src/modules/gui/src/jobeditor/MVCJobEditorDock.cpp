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

// The property pages come with the parts of the program that own their
// elements, each in gui/src/pages/; a type whose page is not in this build
// shows the Select page. A header that appears later is no build dependency
// of this file: whoever adds a page touches it, so that the page is made
// (last: the feature, feature-finding, registration and transform pages).
#if __has_include("pages/PropDist.h")
#include "pages/PropDist.h"
#define KV_PAGE_PropDist 1
#endif
#if __has_include("pages/PropArea.h")
#include "pages/PropArea.h"
#define KV_PAGE_PropArea 1
#endif
#if __has_include("pages/PropText.h")
#include "pages/PropText.h"
#define KV_PAGE_PropText 1
#endif
#if __has_include("pages/PropLayout.h")
#include "pages/PropLayout.h"
#define KV_PAGE_PropLayout 1
#endif
#if __has_include("pages/PropAngle.h")
#include "pages/PropAngle.h"
#define KV_PAGE_PropAngle 1
#endif
#if __has_include("pages/PropVolume.h")
#include "pages/PropVolume.h"
#define KV_PAGE_PropVolume 1
#endif
#if __has_include("pages/PropMesh.h")
#include "pages/PropMesh.h"
#define KV_PAGE_PropMesh 1
#endif
#if __has_include("pages/PropHP.h")
#include "pages/PropHP.h"
#define KV_PAGE_PropHP 1
#endif
#if __has_include("pages/PropMerger.h")
#include "pages/PropMerger.h"
#define KV_PAGE_PropMerger 1
#endif
#if __has_include("pages/PropWeb.h")
#include "pages/PropWeb.h"
#define KV_PAGE_PropWeb 1
#endif
#if __has_include("pages/PropTransform.h")
#include "pages/PropTransform.h"
#define KV_PAGE_PropTransform 1
#endif
#if __has_include("pages/PropSpaceWarp.h")
#include "pages/PropSpaceWarp.h"
#define KV_PAGE_PropSpaceWarp 1
#endif
#if __has_include("pages/PropRegistration.h")
#include "pages/PropRegistration.h"
#define KV_PAGE_PropRegistration 1
#endif
#if __has_include("pages/PropCloudExport.h")
#include "pages/PropCloudExport.h"
#define KV_PAGE_PropCloudExport 1
#endif
#if __has_include("pages/PropPhotoMatch.h")
#include "pages/PropPhotoMatch.h"
#define KV_PAGE_PropPhotoMatch 1
#endif
#if __has_include("pages/PropContour.h")
#include "pages/PropContour.h"
#define KV_PAGE_PropContour 1
#endif
#if __has_include("pages/PropScan.h")
#include "pages/PropScan.h"
#define KV_PAGE_PropScan 1
#endif
#if __has_include("pages/PropSphere.h")
#include "pages/PropSphere.h"
#define KV_PAGE_PropSphere 1
#endif
#if __has_include("pages/PropTarget.h")
#include "pages/PropTarget.h"
#define KV_PAGE_PropTarget 1
#endif
#if __has_include("pages/PropPoint.h")
#include "pages/PropPoint.h"
#define KV_PAGE_PropPoint 1
#endif
#if __has_include("pages/PropPlane.h")
#include "pages/PropPlane.h"
#define KV_PAGE_PropPlane 1
#endif
#if __has_include("pages/PropFeatureFind.h")
#include "pages/PropFeatureFind.h"
#define KV_PAGE_PropFeatureFind 1
#endif
#if __has_include("pages/PropAutoVectorizer.h")
#include "pages/PropAutoVectorizer.h"
#define KV_PAGE_PropAutoVectorizer 1
#endif
#if __has_include("pages/PropVectorizerGroup.h")
#include "pages/PropVectorizerGroup.h"
#define KV_PAGE_PropVectorizerGroup 1
#endif
#if __has_include("pages/PropVecPoint.h")
#include "pages/PropVecPoint.h"
#define KV_PAGE_PropVecPoint 1
#endif
#if __has_include("pages/PropVecLine.h")
#include "pages/PropVecLine.h"
#define KV_PAGE_PropVecLine 1
#endif
#if __has_include("pages/PropVecCurve.h")
#include "pages/PropVecCurve.h"
#define KV_PAGE_PropVecCurve 1
#endif
#if __has_include("pages/PropVecIntersectLines.h")
#include "pages/PropVecIntersectLines.h"
#define KV_PAGE_PropVecIntersectLines 1
#endif
#if __has_include("pages/PropVecForceAngle.h")
#include "pages/PropVecForceAngle.h"
#define KV_PAGE_PropVecForceAngle 1
#endif
#if __has_include("pages/Prop3DView.h")
#include "pages/Prop3DView.h"
#define KV_PAGE_Prop3DView 1
#endif
#if __has_include("pages/PropColorize.h")
#include "pages/PropColorize.h"
#define KV_PAGE_PropColorize 1
#endif

namespace {

QMap<int, MVCJobEditorDock::PageMaker> &registeredPages()
{
    static QMap<int, MVCJobEditorDock::PageMaker> makers;
    return makers;
}

PropertyBase *makeBuiltInPage(int type, QWidget *parent)
{
    switch (type) {
    case qvdefs::TYPE_SELECT:
        return new PropSelect(parent);
    case qvdefs::TYPE_DIST:
#ifdef KV_PAGE_PropDist
        return new PropDist(parent);
#else
        return nullptr;
#endif
    case qvdefs::TYPE_AREA:
#ifdef KV_PAGE_PropArea
        return new PropArea(parent);
#else
        return nullptr;
#endif
    case qvdefs::TYPE_TEXT:
#ifdef KV_PAGE_PropText
        return new PropText(parent);
#else
        return nullptr;
#endif
    case qvdefs::TYPE_SECTION:
#ifdef KV_PAGE_PropLayout
        return new PropLayout(parent);
#else
        return nullptr;
#endif
    case qvdefs::TYPE_ANGLE:
#ifdef KV_PAGE_PropAngle
        return new PropAngle(parent);
#else
        return nullptr;
#endif
    case qvdefs::TYPE_VOLUME:
#ifdef KV_PAGE_PropVolume
        return new PropVolume(parent);
#else
        return nullptr;
#endif
    case qvdefs::TYPE_MESH:
#ifdef KV_PAGE_PropMesh
        return new PropMesh(parent);
#else
        return nullptr;
#endif
    case qvdefs::TYPE_HEIGHTPOINT:
#ifdef KV_PAGE_PropHP
        return new PropHP(parent);
#else
        return nullptr;
#endif
    case qvdefs::TYPE_MERGER:
#ifdef KV_PAGE_PropMerger
        return new PropMerger(parent);
#else
        return nullptr;
#endif
    case qvdefs::TYPE_WEB:
#ifdef KV_PAGE_PropWeb
        return new PropWeb(parent);
#else
        return nullptr;
#endif
    case qvdefs::TYPE_TRANSFORM:
#ifdef KV_PAGE_PropTransform
        return new PropTransform(parent);
#else
        return nullptr;
#endif
    case qvdefs::TYPE_CYLINDRICALSECTION:
#ifdef KV_PAGE_PropSpaceWarp
        return new PropSpaceWarp(parent);
#else
        return nullptr;
#endif
    case qvdefs::TYPE_POLYSECTION:
#ifdef KV_PAGE_PropSpaceWarp
        return new PropSpaceWarp(parent);
#else
        return nullptr;
#endif
    case qvdefs::TYPE_CURVESECTION:
#ifdef KV_PAGE_PropSpaceWarp
        return new PropSpaceWarp(parent);
#else
        return nullptr;
#endif
    case qvdefs::TYPE_REGISTRATION:
#ifdef KV_PAGE_PropRegistration
        return new PropRegistration(parent);
#else
        return nullptr;
#endif
    case qvdefs::TYPE_CLOUDEXPORT:
#ifdef KV_PAGE_PropCloudExport
        return new PropCloudExport(parent);
#else
        return nullptr;
#endif
    case qvdefs::TYPE_PHOTOMATCH:
#ifdef KV_PAGE_PropPhotoMatch
        return new PropPhotoMatch(parent);
#else
        return nullptr;
#endif
    case qvdefs::TYPE_CONTOUR:
#ifdef KV_PAGE_PropContour
        return new PropContour(parent);
#else
        return nullptr;
#endif
    case qvdefs::TYPE_SCAN:
#ifdef KV_PAGE_PropScan
        return new PropScan(parent);
#else
        return nullptr;
#endif
    case qvdefs::TYPE_SPHERE:
#ifdef KV_PAGE_PropSphere
        return new PropSphere(parent);
#else
        return nullptr;
#endif
    case qvdefs::TYPE_TARGET:
#ifdef KV_PAGE_PropTarget
        return new PropTarget(parent);
#else
        return nullptr;
#endif
    case qvdefs::TYPE_POINT:
#ifdef KV_PAGE_PropPoint
        return new PropPoint(parent);
#else
        return nullptr;
#endif
    case qvdefs::TYPE_PLANE:
#ifdef KV_PAGE_PropPlane
        return new PropPlane(parent);
#else
        return nullptr;
#endif
    case qvdefs::TYPE_FEATUREFIND:
#ifdef KV_PAGE_PropFeatureFind
        return new PropFeatureFind(parent);
#else
        return nullptr;
#endif
    case qvdefs::TYPE_AUTOVECTORIZER:
#ifdef KV_PAGE_PropAutoVectorizer
        return new PropAutoVectorizer(parent);
#else
        return nullptr;
#endif
    case qvdefs::TYPE_VECTORIZERGROUP:
#ifdef KV_PAGE_PropVectorizerGroup
        return new PropVectorizerGroup(parent);
#else
        return nullptr;
#endif
    case qvdefs::TYPE_VECPOINT:
#ifdef KV_PAGE_PropVecPoint
        return new PropVecPoint(parent);
#else
        return nullptr;
#endif
    case qvdefs::TYPE_VECLINE:
#ifdef KV_PAGE_PropVecLine
        return new PropVecLine(parent);
#else
        return nullptr;
#endif
    case qvdefs::TYPE_VECCURVE:
#ifdef KV_PAGE_PropVecCurve
        return new PropVecCurve(parent);
#else
        return nullptr;
#endif
    case qvdefs::TYPE_INTERSECTLINES:
#ifdef KV_PAGE_PropVecIntersectLines
        return new PropVecIntersectLines(parent);
#else
        return nullptr;
#endif
    case qvdefs::TYPE_FORCEANGLE:
#ifdef KV_PAGE_PropVecForceAngle
        return new PropVecForceAngle(parent);
#else
        return nullptr;
#endif
    case qvdefs::TYPE_3DVIEW:
#ifdef KV_PAGE_Prop3DView
        return new Prop3DView(parent);
#else
        return nullptr;
#endif
    case qvdefs::TYPE_COLORIZE:
#ifdef KV_PAGE_PropColorize
        return new PropColorize(parent);
#else
        return nullptr;
#endif
    default:
        (void)parent;
        return nullptr;
    }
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
    if (maker) {
        registeredPages().insert(type, std::move(maker));
    } else {
        registeredPages().remove(type);
    }
}

bool MVCJobEditorDock::hasPage(int type)
{
    if (registeredPages().contains(type)) {
        return true;
    }
    QWidget probe; // deletes the page made to find out
    return makeBuiltInPage(type, &probe) != nullptr;
}

PropertyBase *MVCJobEditorDock::getPropertyEditor(int type)
{
    if (PropertyBase *cached = pages.value(type, nullptr)) {
        return cached;
    }
    PropertyBase *page = nullptr;
    const auto maker = registeredPages().value(type);
    page = maker ? maker(this) : makeBuiltInPage(type, this);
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

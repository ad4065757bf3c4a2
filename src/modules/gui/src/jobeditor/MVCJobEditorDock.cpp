/*
 * Shows one property page at a time in the dock, chosen by the type of the element the model
 * reports. updateElement stores the element and asks getPropertyEditor for its page, which comes
 * from this dock's cache or from a maker in a registry shared by the whole program; showPage then
 * swaps it in. The page of TYPE_SELECT stands in when there is nothing to edit. Pages swapped out
 * stay hidden children of the dock until clearViewBase deletes them.
 */
#include "jobeditor/MVCJobEditorDock.h"

#include "defs/ElementTypes.h"
#include "jobeditor/BuiltInPages.h"
#include "jobeditor/PropertyBase.h"

#include "config/ConfigFileHandler.h"
#include "elements/Element.h"
#include "elements/ElementProcessable.h"
#include "expander/QExpanderWidget.h"
#include "mvc/MVCModelBase.h"
#include "widgets/WidgetInput.h"

#include <QDebug>

namespace {

// The pages in use: the built-in ones, or another one a caller registered.
QMap<int, MVCJobEditorDock::PageMaker> &registeredPages()
{
    // Copied on the first call. Later registrations change this copy only, so registerPage can
    // still fetch the built-in maker from the original map.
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
        // A type without a built-in page gives an empty maker again and ends up removed below.
        // Pages a dock has already cached are not replaced.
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
    // An unknown type gives an empty function, which has to be tested because calling it would
    // throw.
    const auto maker = registeredPages().value(type);
    PropertyBase *page = maker ? maker(this) : nullptr;
    if (!page) {
        qWarning() << "No property for this type found: " << type << Element::typeToString(type);
        return nullptr;
    }
    page->setParent(this);
    page->hide();
    pages.insert(type, page);
    qvdefs::installDeadWheel(page);
    qvdefs::removeSpinBoxValidators(page);
    const auto config = ConfigFileHandler::getInstance();
    const QVariant iconSize = QVariant::fromValue(config->getLong(QStringLiteral("IconSize"), 36));
    // The connection only brings later changes of the setting, so each expander also gets the
    // current icon size directly.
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
    // The page already in place is left alone instead of being hidden and shown again.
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
    // A running job stays the current element although the blank page is shown; the cases above
    // drop it as well.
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
        // The temporary owner deletes the page at the end of each pass, so the map must be cleared
        // before anyone looks up a page again.
        std::unique_ptr<PropertyBase> owned(page);
    }
    pages.clear();
}

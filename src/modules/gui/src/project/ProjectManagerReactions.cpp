// Reactions of the project manager to created, changed and removed elements,
// to tool and selection changes of the 2D controller, and the duplicate
// dialog for an element.
#include "ProjectManager.h"

#include "dialogs/DuplicateDlg.h"
#include "jobeditor/MVCJobEditorDock.h"
#include "messages/ModalAnswer.h"
#include "project/CadHandOver.h"
#include "project/ScanAccess.h"
#include "project/ToolActions.h"

#include "config/ConfigFileHandler.h"
#include "elements/Element.h"
#include "elements/ElementProcessable.h"
#include "elements/ElementStream.h"
#include "elements/ElementViewAble.h"
#include "index/ZRDx.h"
#include "mainwindow/MainWindowQuarvind.h"
#include "mvc/MVCControllerBase.h"
#include "mvc/MVCModelBase.h"

#include "StatisticsHandler.h"

#include <QAction>
#include <QActionGroup>
#include <QApplication>
#include <QDebug>
#include <QVariant>

#include <utility>

#if __has_include("controller/MVCController2d.h")
#include "controller/MVCController2d.h"
#define KV_REACTIONS_CONTROLLER 1
#else
#define KV_REACTIONS_CONTROLLER 0
#endif

namespace {

constexpr int kModeSelect = 1018;
constexpr int kTypeRoot = 1001;
constexpr int kScanVirtual = 0x80;
const char *const kLayerColour = "#c0ff00ff";

// Usage statistics queue, the views and the main window's tool actions come
// with other parts of the program; each is reached as soon as it exists.
template <class S>
auto queueStatistics(S &statistics, const std::shared_ptr<Element> &element, int)
    -> decltype(statistics.addToQueue(QString(), QVariant()), bool())
{
    statistics.addToQueue(QStringLiteral("/Statistics/Elements"), QVariant::fromValue(element));
    return true;
}

template <class S>
bool queueStatistics(S &, const std::shared_ptr<Element> &, long)
{
    return false;
}

template <class P>
auto closeViewOf(P &manager, const QString &file, int) -> decltype(manager.closeView(file), bool())
{
    manager.closeView(file);
    return true;
}

template <class P>
bool closeViewOf(P &, const QString &, long)
{
    return false;
}

template <class W>
auto toolActionGroupOf(W &window, int) -> decltype(window.getToolActionGroup())
{
    return window.getToolActionGroup();
}

template <class W>
QActionGroup *toolActionGroupOf(W &, long)
{
    return nullptr;
}

} // namespace

bool ProjectManager::onDuplicateElement(std::shared_ptr<Element> element)
{
    DuplicateDlg dialog(QApplication::activeWindow());
    dialog.setElement(std::move(element));
    return ModalAnswer::exec(dialog) != 0;
}

void ProjectManager::onElementCreated(std::shared_ptr<Element> element)
{
    if (!element) {
        return;
    }
    // 1. CAD hand-over.
    cadhandover::handOver(cadhandover::forCreated(isDravelActive()), element, false);

    // 2. Usage statistics; jobs are counted when they are done.
    const auto *job = dynamic_cast<const ElementProcessable *>(element.get());
    if (!job || !job->isProcessable()) {
        if (!queueStatistics(*StatisticsHandler::getInstance(), element, 0)) {
            qDebug() << "Statistics queue not in this build:" << element->getName();
        }
    }

    // 3. A colour for a new CAD layer; an existing entry is never changed.
    const auto config = ConfigFileHandler::getInstance();
    auto colours = config->getQVariantMap(QStringLiteral("GeneralLayers2Colors"), {});
    if (!colours.contains(element->getCadLayer())) {
        colours.insert(element->getCadLayer(), QString::fromLatin1(kLayerColour));
        config->setQVariantMap(QStringLiteral("GeneralLayers2Colors"), colours);
    }
}

void ProjectManager::onElementChanged(std::shared_ptr<Element> element)
{
    if (!element) {
        return;
    }
    cadhandover::handOver(cadhandover::forChanged(isDravelActive()), element, false);
}

void ProjectManager::onElementRemoved(std::shared_ptr<Element> element)
{
    if (!element) {
        return;
    }
    // 1. A removed selection leaves the tool that worked on it.
    if (element->isSelected()) {
#if KV_REACTIONS_CONTROLLER
        if (controller) {
            controller->setMode(kModeSelect, nullptr);
        }
#endif
    }

    const auto *job = dynamic_cast<const ElementProcessable *>(element.get());
    // 2. A viewable element takes its root and its view with it.
    if (dynamic_cast<const ElementViewAble *>(element.get())) {
        const auto parents = element->getParentList();
        for (const auto &parent : parents) {
            if (!parent || parent->getType() != kTypeRoot) {
                continue;
            }
            parent->removeChild(element);
            if (model) {
                model->removeElement(parent, nullptr, true);
            }
            if (job && !closeViewOf(*this, job->getOutputFile(), 0)) {
                qDebug() << "No views in this build to close for" << job->getOutputFile();
            }
        }
    }

    // 3. A virtual scan leaves the scan index with its files.
    qint64 id = -1;
    int status = 0;
    if (scanaccess::read(element.get(), id, status) && (status & kScanVirtual)) {
        const QString file =
            job ? QString(job->getOutputFile()).replace(QLatin1Char('\\'), QLatin1Char('/')) : QString();
        if (!file.isEmpty() && openFiles.contains(file)) {
            closeViewOf(*this, file, 0);
        }
        if (scanIndex && scanIndex->removeScan(id, true)) {
            qDebug() << "Virtual Scan successful removed from ZRDX file";
        } else {
            qDebug() << "Virtual Scan can not be removed from ZRDX file";
        }
    }

    // 4. CAD hand-over.
    cadhandover::handOver(cadhandover::forRemoved(isDravelActive()), element, true);
}

void ProjectManager::onSelectionChanged()
{
    MVCModelBase *selectionModel = model;
#if KV_REACTIONS_CONTROLLER
    if (controller && controller->getModel()) {
        selectionModel = controller->getModel();
    }
#endif
    if (!selectionModel || !dockLookup) {
        return;
    }
    auto *dock = dynamic_cast<MVCJobEditorDock *>(dockLookup(DOCK_JOBEDITOR));
    if (!dock) {
        return;
    }
    const auto selected = selectionModel->getSelectedElements();
    dock->updateElement(selected.size() == 1 ? selected.first() : nullptr);
}

void ProjectManager::onToolChanged(int mode)
{
#if KV_REACTIONS_CONTROLLER
    const bool fromController = controller && sender() == controller;
#else
    const bool fromController = false;
#endif
    if (!fromController) {
        qDebug() << "Only Project Controler is allowed to call this function";
        return;
    }
    QActionGroup *group = mainWindow ? toolActionGroupOf(*mainWindow, 0) : nullptr;
    if (!group) {
        qDebug() << "No tool actions in this build for mode" << mode;
        return;
    }
    if (QAction *checked = group->checkedAction()) {
        checked->setChecked(false);
    }
    const QString name = toolActionName(mode);
    for (QAction *action : group->actions()) {
        if (action->objectName() == name) {
            action->setChecked(true);
            break;
        }
    }
}

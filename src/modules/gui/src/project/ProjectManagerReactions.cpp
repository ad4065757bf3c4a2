// Reactions of the project manager to created, changed and removed elements,
// to tool and selection changes of the 2D controller, and the duplicate
// dialog for an element.
#include "ProjectManager.h"

#include "defs/ElementTypes.h"
#include "dialogs/DuplicateDlg.h"
#include "jobeditor/MVCJobEditorDock.h"
#include "messages/ModalAnswer.h"
#include "project/CadHandOver.h"
#include "ProjectHelpers.h"
#include "ScanAccess.h"
#include "project/ToolActions.h"

#include "config/ConfigFileHandler.h"
#include "controller/MVCController2d.h"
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

namespace {

// Keeps the CAD link, statistics, configuration, views and scan index in step with the model's
// elements, and the job editor and tool buttons in step with the 2D controller. The created,
// changed and removed handlers ignore a null element and end up in the same CAD hand-over, which
// runs first on creation but last on removal. closeProject disconnects these three from the model
// before it releases anything. The selection and tool handlers only read controller state and pass
// it on to the user interface.
const char *const kLayerColour = "#c0ff00ff";

} // namespace

// Blocks in a modal dialog; a non-zero dialog result becomes true.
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
    // Plain elements and jobs that are not processable are queued at once; a processable job is
    // left out here.
    if (!job || !job->isProcessable()) {
        StatisticsHandler::getInstance()->addToQueue(QStringLiteral("/Statistics/Elements"),
                                                     QVariant::fromValue(element));
    }

    // 3. A colour for a new CAD layer; an existing entry is never changed.
    const auto config = ConfigFileHandler::getInstance();
    auto colours = config->getQVariantMap(QStringLiteral("GeneralLayers2Colors"), {});
    // The map is written back only when the layer is new, so a second element on the same layer
    // causes no further configuration write.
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
    if (element->isSelected() && controller) {
        // The tool is left first, while the element is still attached to its parents and its view
        // is open.
        controller->setMode(qvdefs::TYPE_SELECT, nullptr);
    }

    const auto *job = dynamic_cast<const ElementProcessable *>(element.get());
    // 2. A viewable element takes its root and its view with it.
    if (dynamic_cast<const ElementViewAble *>(element.get())) {
        // A copy of the list, since removeChild below may change the element's own list during the
        // loop.
        const auto parents = element->getParentList();
        for (const auto &parent : parents) {
            // Parents of other types keep the element as their child; only a root is detached and
            // removed from the model.
            if (!parent || parent->getType() != qvdefs::TYPE_ROOT) {
                continue;
            }
            parent->removeChild(element);
            if (model) {
                model->removeElement(parent, nullptr, true);
            }
            if (job) {
                closeView(job->getOutputFile());
            }
        }
    }

    // 3. A virtual scan leaves the scan index with its files.
    qint64 id = -1;
    int status = 0;
    // Scans without the virtual bit stay in the index, even though their element is gone.
    if (scanaccess::read(element.get(), id, status) && (status & kScanVirtual)) {
        // Slashes are unified before the look-up among open files: a\b.x is searched as a/b.x.
        const QString file =
            job ? QString(job->getOutputFile()).replace(QLatin1Char('\\'), QLatin1Char('/')) : QString();
        if (!file.isEmpty() && isFileOpen(file)) {
            closeView(file);
        }
        // The view is closed before this call, so no window still shows the scan when its files
        // go. Without a scan index the warning branch is taken too.
        if (scanIndex && scanIndex->removeScan(id, true)) {
            qDebug() << "Virtual Scan successful removed from ZRDX file";
        } else {
            qWarning() << "Virtual Scan can not be removed from ZRDX file";
        }
    }

    // 4. CAD hand-over.
    cadhandover::handOver(cadhandover::forRemoved(isDravelActive()), element, true);
}

void ProjectManager::onSelectionChanged()
{
    MVCModelBase *selectionModel = model;
    // The controller's model takes precedence over the project's own one.
    if (controller && controller->getModel()) {
        selectionModel = controller->getModel();
    }
    if (!selectionModel || !dockLookup) {
        return;
    }
    auto *dock = dynamic_cast<MVCJobEditorDock *>(dockLookup(DOCK_JOBEDITOR));
    if (!dock) {
        return;
    }
    const auto selected = selectionModel->getSelectedElements();
    // The job editor shows exactly one element: with none or with two selected it gets null and is
    // emptied of its former element.
    dock->updateElement(selected.size() == 1 ? selected.first() : nullptr);
}

void ProjectManager::onToolChanged(int mode)
{
    // sender() is null outside a signal delivery, so a direct call ends here as well.
    if (!controller || sender() != controller) {
        qDebug() << "Only Project Controler is allowed to call this function";
        return;
    }
    QActionGroup *group = mainWindow ? mainWindow->getToolActionGroup() : nullptr;
    if (!group) {
        qDebug() << "No tool actions for mode" << mode;
        return;
    }
    // Unchecked first, so that a mode without a matching action leaves no button checked.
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

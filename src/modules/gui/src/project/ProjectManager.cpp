/*
 * Holds what the open project shares, such as model, controller, main window and dock lookup, and
 * connects them by signals. The constructor installs callbacks that look up the model when they
 * are called, so they follow a change of project. setMainWindow makes the controller;
 * requestNewModel then connects a new model to the controller and to the docks known at that
 * moment, so window and dock lookup have to be set before it. Until a model is set, code here must
 * expect a null model.
 */
#include "ProjectManager.h"

#include "defs/ElementTypes.h"
#include "elements/Element.h"
#include "elements/ElementFactory.h"
#include "elements/ElementRegistration.h"
#include "elements/ElementStream.h"
#include "elements/ElementTransform.h"
#include "index/ZRDx.h"
#include "mainwindow/MainWindowQuarvind.h"
#include "mvc/MVCControllerBase.h"
#include "mvc/MVCModelBase.h"
#include "mvc/MVCViewBase.h"
#include "util/Timing.h"

#include "QvpFileHandler.h"

// The processing tasks ask the open project's model for elements through
// these providers.
#include "controller/MVCController2d.h"
#include "task/ProjectElementProvider.h"
#include "task/ProjectImportProvider.h"

#include <QAction>
#include <QCoreApplication>
#include <QDebug>

namespace {

const char *const kVirtualScans = "Virtual Scans";

} // namespace

std::shared_ptr<ProjectManager> ProjectManager::getInstance()
{
    // Created on the first call, which happens on the main thread during
    // start-up; the static initialisation itself is thread-safe.
    static std::shared_ptr<ProjectManager> manager = [] {
        std::shared_ptr<ProjectManager> created(new ProjectManager);
        // The manager belongs to the main thread even when a worker (the job
        // thread asking for the scan passwords) happens to create it.
        if (QCoreApplication *app = QCoreApplication::instance()) {
            // Without an application object there is no main thread to move to, and the manager
            // stays with the thread that created it.
            created->moveToThread(app->thread());
        }
        return created;
    }();
    return manager;
}

// Must not call getInstance directly: it runs inside the initialisation of that function's static,
// which may not be entered again. The callbacks below may do so, because they run later.
ProjectManager::ProjectManager()
{
    // The level-of-detail task takes its candidate scans from the model.
    ProjectElementProvider::install([](int type) {
        QList<std::shared_ptr<Element>> elements;
        const auto manager = ProjectManager::getInstance();
        // Without an open project the task gets an empty list.
        if (MVCModelBase *current = manager ? manager->getMVCModel() : nullptr) {
            elements = current->getElementsOfType(type);
        }
        return elements;
    });
    // The camera-file importers create virtual scans in the open project.
    ProjectImportProvider::Project project;
    project.initElement = [](std::shared_ptr<Element> element) {
        ProjectManager::getInstance()->initElement(std::move(element));
    };
    project.virtualScans = []() -> std::shared_ptr<Element> { return ProjectManager::getInstance()->getVirtualScans(); };
    project.scanIndex = [] { return ProjectManager::getInstance()->getScanIndex(); };
    project.pointCloudFolder = [] {
        const auto file = ProjectManager::getInstance()->getQvpFile();
        return file ? file->getPointCloudFolder() : QString();
    };
    ProjectImportProvider::install(std::move(project));
    // Element references dragged within the program resolve in the open
    // project's model.
    setElementReferenceLookup([](const QUuid &uuid) -> std::shared_ptr<Element> {
        const auto manager = ProjectManager::getInstance();
        MVCModelBase *current = manager ? manager->getMVCModel() : nullptr;
        return current ? current->getElementByUuid(uuid) : nullptr;
    });
}

ProjectManager::~ProjectManager()
{
    // The controller goes first, as requestNewModel gave it the model. Only the owned one is
    // deleted; controller may point to one that a caller set.
    delete ownedController;
    ownedController = nullptr;
    controller = nullptr;
    delete model;
    model = nullptr;
}

MVCController2d *ProjectManager::getMVCController2d()
{
    return controller;
}

void ProjectManager::setMVCController2d(MVCController2d *newController)
{
    // Ownership does not pass to the manager, and the tool and selection signals are connected
    // only for the controller made in setMainWindow.
    controller = newController;
}

MVCModelBase *ProjectManager::getMVCModel()
{
    return model;
}

void ProjectManager::setMVCModel(MVCModelBase *newModel)
{
    // Only swaps the pointer. Signals, controller and docks are connected in requestNewModel, not
    // here.
    model = newModel;
}

QString ProjectManager::getPassword()
{
    return password;
}

void ProjectManager::setPassword(const QString &newPassword)
{
    password = newPassword;
}

MVCControllerBase *ProjectManager::controllerBase() const
{
    return controller;
}

void ProjectManager::setMainWindow(MainWindowQuarvind *window)
{
    mainWindow = window;
    // A new main window gets a new controller; the one made for the window
    // before is owned here and goes, also when a caller has replaced it since.
    delete ownedController;
    ownedController = new MVCController2d();
    controller = ownedController;
    connect(controller, &MVCController2d::toolChanged, this, &ProjectManager::onToolChanged);
    connect(controller, &MVCControllerBase::selectedChange, this, &ProjectManager::onSelectionChanged);
    // Set after the connections, so that a signal raised by the mode change reaches the manager.
    controller->setMode(qvdefs::TYPE_SELECT, nullptr);
}

MainWindowQuarvind *ProjectManager::getMainWindow() const
{
    return mainWindow.data();
}

MainWindowServices *ProjectManager::getWindowServices() const
{
    return mainWindow.data();
}

void ProjectManager::setDockLookup(DockLookup lookup)
{
    dockLookup = std::move(lookup);
}

bool ProjectManager::hasDockLookup() const
{
    return static_cast<bool>(dockLookup);
}

QWidget *ProjectManager::getDock(int number) const
{
    // Gives null for every number until a lookup has been set.
    return dockLookup ? dockLookup(number) : nullptr;
}

MVCModelBase *ProjectManager::requestNewModel()
{
    if (model) {
        qDebug() << "Model requested .... but there is already one ?";
    }
    model = new MVCModelBase(this);
    // Direct connections run the reactions in the thread that raises the signal and finish them
    // before the signal call returns. A slow reaction therefore holds up the code that changed the
    // model.
    connect(model, &MVCModelBase::elementCreatedSignal, this, &ProjectManager::onElementCreated, Qt::DirectConnection);
    connect(model, &MVCModelBase::elementChangedSignal, this, &ProjectManager::onElementChanged, Qt::DirectConnection);
    connect(model, &MVCModelBase::elementRemovedSignal, this, &ProjectManager::onElementRemoved, Qt::DirectConnection);

    // There is no controller before setMainWindow has run; the model is then created without one.
    if (controller) {
        controller->setModel(model);
        controller->setMode(qvdefs::TYPE_ABSTRACT, nullptr);
    }

    if (mainWindow && dockLookup) {
        for (const int number : {DOCK_HISTORY, DOCK_JOBEDITOR, DOCK_JOBLIST, DOCK_IMPORTVIEW}) {
            // The cast gives null both for a missing dock and for a widget that is not a view, and
            // either is skipped.
            auto *view = dynamic_cast<MVCViewBase *>(dockLookup(number));
            if (!view) {
                continue;
            }
            // The view learns its model before the model learns of the view, so it is ready for
            // the first notification.
            view->setModel(model);
            model->registerView(view);
        }
    }
    return model;
}

std::shared_ptr<ElementRegistration> ProjectManager::getRegistrationElement()
{
    if (!model) {
        qWarning() << "No project open: no registration element";
        return nullptr;
    }
    auto found = model->getElementsOfType(qvdefs::TYPE_REGISTRATION);
    // The normal case: exactly one element of the right class. Anything else leads to a fresh one,
    // so that the project ends up with a single registration element.
    if (found.size() == 1) {
        if (auto registration = std::dynamic_pointer_cast<ElementRegistration>(found.first())) {
            return registration;
        }
    }
    if (!found.isEmpty()) {
        qDebug() << "Warning: more than one Register element";
        // Also taken for a single element of the wrong class. All found ones go, and nothing of
        // them is carried over. The loop runs over its own list, so removing from the model does
        // not disturb it.
        for (const auto &element : found) {
            model->removeElement(element, nullptr, true);
        }
    }
    qDebug() << "Create a unique registration element";
    auto registration = std::dynamic_pointer_cast<ElementRegistration>(
        ElementFactory::getInstance()->createElement(qvdefs::TYPE_REGISTRATION));
    if (!registration) {
        return nullptr;
    }
    initElement(registration);
    registration->setSelected(true);
    registration->setActive(true);
    // If the scan index is already registered, the new element starts as done instead of as work
    // still to do.
    if (scanIndex && scanIndex->isRegistered()) {
        registration->setProcessStatus(ElementProcessable::JOB_DONE);
    }
    // Selection, activity and status are set before this call, so the model is told of the element
    // in its final state.
    model->updateElement(registration, false);
    if (auto *base = controllerBase()) {
        base->clearSelection();
    }
    return registration;
}

std::shared_ptr<ElementTransform> ProjectManager::getVirtualScans()
{
    // This can have side effects: without a usable registration element a new one is created, and
    // the controller's selection is cleared.
    auto registration = getRegistrationElement();
    if (!registration) {
        return nullptr;
    }
    // No scan is passed, because only the group itself is wanted.
    return registration->assignScanToGroup(QString::fromLatin1(kVirtualScans), nullptr);
}

bool ProjectManager::isDravelActive() const
{
    if (!mainWindow) {
        return false;
    }
    // Found by its object name: if the action is renamed in the form, this returns false without
    // any message.
    auto *action = mainWindow->findChild<QAction *>(QStringLiteral("actionMenuDravel"));
    return action && action->isChecked();
}

bool ProjectManager::saveRegistration()
{
    TicTocHelper timer(QStringLiteral("ProjectManager::saveRegistration"));
    return false;
}

// The reactions to element, tool and selection changes are in
// project/ProjectManagerReactions.cpp.

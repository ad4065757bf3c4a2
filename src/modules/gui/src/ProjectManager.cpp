/*
 * Hands out the one project manager, keeps a guarded pointer to the main window, and polls or
 * stops the processing tasks through their shared list.
 */
#include "ProjectManager.h"

#include "mainwindow/MainWindowQuarvind.h"
#include "task/BaseProcessTask.h"
#include "util/Timing.h"

std::shared_ptr<ProjectManager> ProjectManager::getInstance()
{
    static std::shared_ptr<ProjectManager> manager(new ProjectManager);
    return manager;
}

void ProjectManager::setMainWindow(MainWindowQuarvind *window)
{
    mainWindow = window;
}

MainWindowQuarvind *ProjectManager::getMainWindow() const
{
    // Null once the window has been deleted, because QPointer clears itself.
    return mainWindow.data();
}

bool ProjectManager::isProcessing() const
{
    for (const auto &task : BaseProcessTask::allTasks()) {
        if (task->isRunning()) {
            return true;
        }
    }
    return false;
}

void ProjectManager::stopProcessing(bool wait)
{
    const auto tasks = BaseProcessTask::allTasks();
    // All tasks are asked before any is awaited, so they wind down side by side.
    for (const auto &task : tasks) {
        task->setTryStop(true);
    }
    if (!wait) {
        return;
    }
    for (const auto &task : tasks) {
        while (task->isRunning()) {
            SleepMs(25);
        }
    }
}

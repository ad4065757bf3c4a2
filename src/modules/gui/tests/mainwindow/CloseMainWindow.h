#pragma once

// The end of a main-window test: the project it opened and the window go,
// so the next test starts from nothing.

#include "mainwindow/MainWindowQuarvind.h"

#include "ProjectManager.h"
#include "mvc/MVCModelBase.h"
#include "shortcuts/QShortCutManager.h"

#include <memory>

namespace viewwindows {

// Closes the views, lets go of the project file, scan index and model, then
// deletes the window and the shortcut manager it registered with.
inline void closeProjectAndWindow(std::unique_ptr<MainWindowQuarvind> &window)
{
    const std::shared_ptr<ProjectManager> manager = ProjectManager::getInstance();
    manager->closeAllViews(false);
    manager->setQvpFile(nullptr);
    manager->setScanIndex(nullptr);
    MVCModelBase *model = manager->getMVCModel();
    manager->setMVCModel(nullptr);
    delete model;
    window.reset();
    QShortCutManager::releaseInstance();
}

} // namespace viewwindows

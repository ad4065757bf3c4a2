#pragma once

#include "ProjectManager.h"
#include "mvc/MVCModelBase.h"

#include <memory>

namespace kvtest {

// The end of a test that gave the project manager a project: its model is
// deleted, and the project file and scan index are let go, so the next test
// starts from nothing.
inline void releaseProject()
{
    const std::shared_ptr<ProjectManager> manager = ProjectManager::getInstance();
    MVCModelBase *model = manager->getMVCModel();
    manager->setMVCModel(nullptr);
    delete model;
    manager->setQvpFile(nullptr);
    manager->setScanIndex(nullptr);
}

} // namespace kvtest

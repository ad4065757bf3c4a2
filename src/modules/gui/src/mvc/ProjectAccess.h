#pragma once

#include "ProjectManager.h"
#include "config/ConfigFileHandler.h"

class MVCModelBase;

// The model of the open project.
inline MVCModelBase *projectModel()
{
    return ProjectManager::getInstance()->getMVCModel();
}

// The program's configuration.
inline ConfigFileHandler *config()
{
    return ConfigFileHandler::getInstance().get();
}

// The number of the job list among the docks of ProjectManager::getDock.
constexpr int kJobListDock = 2;

#pragma once

#include "config/ConfigFileHandler.h"
#include "messages/MessageCodes.h"
#include "messages/StandardMessages.h"

#include <QDebug>
#include <QVariant>

#include <cerrno>

class QWidget;

// Saves the configuration to its own file. A file that cannot be written (a
// full disk, no permission) is logged as a warning with its path; a file that
// could not be read at start is left alone on purpose and is no failure.
// Used where the save happens on the side (opening a project, the recent
// list, shut-down) and the user is not asked for anything.
// True when a failed save concerns a file of ours: not one left alone on
// purpose, not a configuration without a file.
inline bool configurationSaveFailureCounts(const ConfigFileHandler &config)
{
    return !config.isFileLeftAlone() && !config.getFilePath().isEmpty();
}

inline bool saveConfigurationLogged()
{
    const auto config = ConfigFileHandler::getInstance();
    if (config->save()) {
        return true;
    }
    if (configurationSaveFailureCounts(*config)) {
        qWarning().noquote() << "The settings could not be saved to" << config->getFilePath();
    }
    return false;
}

// The same, for a save the user asked for (OK in the settings, quitting,
// keeping colour ramp presets): the file that cannot be written is also named
// to the user, as on a full disk (message 396) or else as not written
// (message 219).
inline bool saveConfiguration(QWidget *parent)
{
    if (saveConfigurationLogged()) {
        return true;
    }
    const auto config = ConfigFileHandler::getInstance();
    if (!configurationSaveFailureCounts(*config)) {
        return false;
    }
    const int error = config->lastSaveError();
    const bool full = error == ENOSPC || error == EDQUOT;
    StandardMessages::getInstance()->showMessage(full ? kMessageDiskFull : kMessageNotWritten, parent,
                                                 {QVariant(config->getFilePath())});
    return false;
}

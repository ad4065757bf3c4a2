#pragma once

#include "config/ConfigFileHandler.h"
#include "messages/MessageCodes.h"
#include "messages/StandardMessages.h"

#include <QDebug>
#include <QVariant>

class QWidget;

// Saves the configuration to its own file. A file that cannot be written (a
// full disk, no permission) is logged as a warning with its path; a file that
// could not be read at start is left alone on purpose and is no failure.
// Used where the save happens on the side (opening a project, the recent
// list, shut-down) and the user is not asked for anything.
inline bool saveConfigurationLogged()
{
    const auto config = ConfigFileHandler::getInstance();
    if (config->save()) {
        return true;
    }
    if (config->isFileLeftAlone() || config->getFilePath().isEmpty()) {
        return false;
    }
    qWarning().noquote() << "The settings could not be saved to" << config->getFilePath();
    return false;
}

// The same, for a save the user asked for (OK in the settings, quitting,
// keeping colour ramp presets): the file that cannot be written is also named
// to the user (message 219, "not written").
inline bool saveConfiguration(QWidget *parent)
{
    if (saveConfigurationLogged()) {
        return true;
    }
    const auto config = ConfigFileHandler::getInstance();
    if (config->isFileLeftAlone() || config->getFilePath().isEmpty()) {
        return false;
    }
    StandardMessages::getInstance()->showMessage(kMessageNotWritten, parent, {QVariant(config->getFilePath())});
    return false;
}

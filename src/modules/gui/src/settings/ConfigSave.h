#pragma once

#include "config/ConfigFileHandler.h"
#include "messages/MessageCodes.h"
#include "messages/StandardMessages.h"

#include <QDebug>
#include <QVariant>

class QWidget;

// Saves the configuration. A file that cannot be written (a full disk, no
// permission) is named to the user (message 219, "not written"), not only in the log; a
// file that could not be read at start is left alone without a message.
inline bool saveConfiguration(QWidget *parent)
{
    const auto config = ConfigFileHandler::getInstance();
    if (config->save()) {
        return true;
    }
    if (config->isFileLeftAlone() || config->getFilePath().isEmpty()) {
        return false;
    }
    qDebug().noquote() << "The settings could not be saved to" << config->getFilePath();
    StandardMessages::getInstance()->showMessage(kMessageNotWritten, parent, {QVariant(config->getFilePath())});
    return false;
}

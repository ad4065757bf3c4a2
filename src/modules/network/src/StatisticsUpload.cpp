// The upload of finished statistics months: once per start the files of
// months that are over take their upload names, go to the report service in
// one archive, and are deleted once it has taken them.
#include "StatisticsHandler.h"

#include "NetworkChecker.h"
#include "config/ConfigFileHandler.h"
#include "util/Timing.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QUuid>

QString StatisticsHandler::machineIdentifier()
{
    // A random identifier made once, so no hardware address leaves the
    // machine; without braces and "_" it keeps upload names at three parts.
    const auto config = ConfigFileHandler::getInstance();
    QString id = config->getQString(QStringLiteral("MachineId"), QString()).trimmed();
    if (QUuid::fromString(id).isNull() || id.contains(QLatin1Char('{'))) {
        id = QUuid::createUuid().toString(QUuid::WithoutBraces);
        config->setQString(QStringLiteral("MachineId"), id);
    }
    return id;
}

bool StatisticsHandler::uploadStatFiles()
{
    if (env.statisticsPath.isEmpty()) {
        return false;
    }
    const bool allowed = ConfigFileHandler::getInstance()->getBool(QStringLiteral("UploadStatisticFile"), false);
    if (!allowed || env.isBeta) {
        return false;
    }
    const QStringList finished = getStatisticFiles(3);
    if (finished.isEmpty()) {
        return true;
    }
    const QString id = machineIdentifier();
    for (const QString &name : finished) {
        const QFileInfo file(statisticsFolder.absoluteFilePath() + QLatin1Char('/') + name);
        const QString uploadName =
            file.absolutePath() + QLatin1Char('/') + file.completeBaseName() + QLatin1Char('_') + id
            + QLatin1Char('.') + file.suffix();
        if (QFile::rename(file.absoluteFilePath(), uploadName)) {
            uploadList.append(uploadName);
        } else {
            qDebug() << "StatisticsHandler::uploadStatFiles"
                     << "Renaming was not successful. ";
        }
    }
    if (uploadList.isEmpty()) {
        return true;
    }
    TicTocHelper timing(QStringLiteral("StatisticsHandler::uploadStatFiles"));
    uploader = std::make_shared<NetworkUploader>();
    connect(uploader.get(), &NetworkUploader::uploadSuccess, this, &StatisticsHandler::uploadResult);
    // A time-out is a failed upload: the files get their plain names back
    // and go with a later start.
    connect(uploader.get(), &NetworkUploader::timeOut, this, &StatisticsHandler::uploadResult);
    if (!uploader->uploadFilePHPScript(env.uploadUrl, uploadList, QString())) {
        qDebug() << "StatisticsHandler::uploadStatFiles"
                 << "Starting File upload thread was not successful.";
        uploadResult(false);
        return false;
    }
    return true;
}

void StatisticsHandler::uploadResult(bool ok)
{
    qDebug() << "StatisticsHandler::uploadResult"
             << "Was success: " << ok;
    if (ok) {
        uploadList.clear();
        for (const QString &name : getStatisticFiles(2)) {
            QFile::remove(statisticsFolder.absoluteFilePath() + QLatin1Char('/') + name);
        }
        return;
    }
    for (const QString &path : qAsConst(uploadList)) {
        const QFileInfo file(path);
        const QStringList parts = file.completeBaseName().split(QLatin1Char('_'));
        if (parts.size() < 2) {
            continue;
        }
        const QString plain = file.absolutePath() + QLatin1Char('/') + parts.at(0) + QLatin1Char('_') + parts.at(1)
                              + QStringLiteral(".stats");
        if (!QFile::rename(path, plain)) {
            qDebug() << "StatisticsHandler::uploadResult"
                     << "Rename not successful";
        }
    }
    uploadList.clear();
}

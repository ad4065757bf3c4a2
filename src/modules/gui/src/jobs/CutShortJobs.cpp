#include "jobs/CutShortJobs.h"

#include "settings/ConfigSave.h"

#include <QFileInfo>
#include <QVariantMap>

namespace {

// Output file -> project file, for every stopped job of every project.
const QString kCutShortKey = QStringLiteral("CutShortJobs");

} // namespace

namespace cutshortjobs {

QString normalized(const QString &path)
{
    return QFileInfo(QString(path).replace(QLatin1Char('\\'), QLatin1Char('/'))).absoluteFilePath();
}

void note(const QString &projectFile, const QStringList &outputs)
{
    if (projectFile.isEmpty() || outputs.isEmpty()) {
        return;
    }
    const auto config = ConfigFileHandler::getInstance();
    QVariantMap stopped = config->getQVariantMap(kCutShortKey, QVariantMap());
    for (const QString &output : outputs) {
        if (!output.isEmpty()) {
            stopped.insert(normalized(output), normalized(projectFile));
        }
    }
    config->setQVariantMap(kCutShortKey, stopped);
    saveConfigurationLogged();
}

QStringList take(const QString &projectFile)
{
    const auto config = ConfigFileHandler::getInstance();
    QVariantMap stopped = config->getQVariantMap(kCutShortKey, QVariantMap());
    const QString project = normalized(projectFile);
    QStringList outputs;
    for (auto it = stopped.begin(); it != stopped.end();) {
        if (it.value().toString() == project) {
            outputs << it.key();
            it = stopped.erase(it);
        } else {
            ++it;
        }
    }
    if (!outputs.isEmpty()) {
        config->setQVariantMap(kCutShortKey, stopped);
        saveConfigurationLogged();
    }
    return outputs;
}

} // namespace cutshortjobs

#include "jobs/CutShortJobs.h"

#include "settings/ConfigSave.h"

#include <QDir>
#include <QFileInfo>
#include <QSet>
#include <QVariantMap>

namespace {

// Output file -> project file, for every unfinished job of every project.
const QString kCutShortKey = QStringLiteral("CutShortJobs");

QSet<QString> identities(const QStringList &paths)
{
    QSet<QString> result;
    for (const QString &path : paths) {
        result.insert(cutshortjobs::identity(path));
    }
    return result;
}

} // namespace

namespace cutshortjobs {

QString normalized(const QString &path)
{
    return QFileInfo(QString(path).replace(QLatin1Char('\\'), QLatin1Char('/'))).absoluteFilePath();
}

QString identity(const QString &path)
{
    const QFileInfo info(normalized(path));
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    return folder.isEmpty() ? info.absoluteFilePath() : QDir(folder).filePath(info.fileName());
}

void note(const QString &projectFile, const QStringList &outputs)
{
    if (projectFile.isEmpty() || outputs.isEmpty()) {
        return;
    }
    const auto config = ConfigFileHandler::getInstance();
    QVariantMap stopped = config->getQVariantMap(kCutShortKey, QVariantMap());
    const QVariantMap before = stopped;
    const QSet<QString> added = identities(outputs);
    // A note of the same output spelled otherwise is replaced.
    for (auto it = stopped.begin(); it != stopped.end();) {
        it = added.contains(identity(it.key())) ? stopped.erase(it) : std::next(it);
    }
    for (const QString &output : outputs) {
        if (!output.isEmpty()) {
            stopped.insert(normalized(output), normalized(projectFile));
        }
    }
    if (stopped != before) {
        config->setQVariantMap(kCutShortKey, stopped);
        saveConfigurationLogged();
    }
}

void forget(const QStringList &outputs)
{
    if (outputs.isEmpty()) {
        return;
    }
    const auto config = ConfigFileHandler::getInstance();
    QVariantMap stopped = config->getQVariantMap(kCutShortKey, QVariantMap());
    const QSet<QString> gone = identities(outputs);
    bool changed = false;
    for (auto it = stopped.begin(); it != stopped.end();) {
        if (gone.contains(identity(it.key()))) {
            it = stopped.erase(it);
            changed = true;
        } else {
            ++it;
        }
    }
    if (changed) {
        config->setQVariantMap(kCutShortKey, stopped);
        saveConfigurationLogged();
    }
}

QStringList noted(const QString &projectFile)
{
    const QVariantMap stopped =
        ConfigFileHandler::getInstance()->getQVariantMap(kCutShortKey, QVariantMap());
    const QString project = identity(projectFile);
    QStringList outputs;
    for (auto it = stopped.constBegin(); it != stopped.constEnd(); ++it) {
        if (identity(it.value().toString()) == project) {
            outputs << it.key();
        }
    }
    return outputs;
}

} // namespace cutshortjobs

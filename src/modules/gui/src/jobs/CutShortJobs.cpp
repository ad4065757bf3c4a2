/*
 * Reads a map of output files to project files from the configuration, edits a copy and writes it
 * back only when something changed. Entries are stored in normalized form but compared by
 * identity, so two spellings of one file count as one entry. note and forget both remove old
 * entries through eraseNoted; noted only reads.
 */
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
    // Backslashes are replaced by hand because Qt's own conversion leaves them alone outside
    // Windows. A relative path is completed from the current directory.
    return QFileInfo(QString(path).replace(QLatin1Char('\\'), QLatin1Char('/'))).absoluteFilePath();
}

QString identity(const QString &path)
{
    const QFileInfo info(normalized(path));
    // Only the folder is resolved, so an output that does not exist yet still has an identity. If
    // /data/link leads to /data/real, /data/link/a.png becomes /data/real/a.png. A missing folder
    // gives an empty string here.
    const QString folder = QFileInfo(info.absolutePath()).canonicalFilePath();
    return folder.isEmpty() ? info.absoluteFilePath() : QDir(folder).filePath(info.fileName());
}

namespace {

// Takes out the notes of the outputs of these identities; whether any was.
bool eraseNoted(QVariantMap &stopped, const QSet<QString> &ids)
{
    bool erased = false;
    for (auto it = stopped.begin(); it != stopped.end();) {
        if (ids.contains(identity(it.key()))) {
            // erase returns the following entry, so the iterator is advanced only in the other
            // branch.
            it = stopped.erase(it);
            erased = true;
        } else {
            ++it;
        }
    }
    return erased;
}

} // namespace

void note(const QString &projectFile, const QStringList &outputs)
{
    if (projectFile.isEmpty() || outputs.isEmpty()) {
        return;
    }
    const auto config = ConfigFileHandler::getInstance();
    QVariantMap stopped = config->getQVariantMap(kCutShortKey, QVariantMap());
    const QVariantMap before = stopped;
    // A note of the same output spelled otherwise is replaced.
    eraseNoted(stopped, identities(outputs));
    for (const QString &output : outputs) {
        if (!output.isEmpty()) {
            stopped.insert(normalized(output), normalized(projectFile));
        }
    }
    // Compared as a whole, since noting the same outputs again erases and reinserts equal entries
    // and needs no save.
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
    if (eraseNoted(stopped, identities(outputs))) {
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

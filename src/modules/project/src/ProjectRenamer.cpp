#include "ProjectRenamer.h"

#include "QvpFileHandler.h"
#include "defs/Constants.h"
#include "files/FileSystemHelpers.h"
#include "index/ZRDx.h"
#include "platform/FileRename.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>

#include <memory>

namespace {

const char *const kLogName = "QvpFileHandler::renameProject";

// The scan index with its document open for the one edit renaming makes.
class EditableIndex : public zrd::ZRDx
{
public:
    EditableIndex()
        : zrd::ZRDx(QString())
    {
    }
    QDomDocument &dom() { return document; }
};

// A name that stays inside the project's folder as one path component.
bool isPlainName(const QString &name)
{
    return !name.isEmpty() && name != QLatin1String(".") && name != QLatin1String("..")
           && !name.contains(QLatin1Char('/')) && !name.contains(QLatin1Char('\\'))
           && !name.contains(QChar(0));
}

// Absolute, cleaned, without a trailing "/": a folder that is a link is then
// renamed as the link itself.
QString entryPath(const QString &path)
{
    return QDir::cleanPath(QFileInfo(path).absoluteFilePath());
}

} // namespace

ProjectRenamer::~ProjectRenamer() = default;

bool ProjectRenamer::rename(const QString &projectFile, const QString &newName)
{
    done.clear();
    if (!isPlainName(newName)) {
        qDebug() << kLogName << " project name refused: " << newName;
        return false;
    }
    auto handler = std::make_shared<QvpFileHandler>(QString());
    if (!handler->readQVPXMLFile(projectFile)) {
        return false;
    }
    const QStringList sources = handler->getScanSources();
    if (sources.size() != 1) {
        qDebug() << "More than one zrdx file";
        return false;
    }

    const QString dir = QFileInfo(projectFile).absolutePath() + QLatin1Char('/');
    const QString oldProject = entryPath(projectFile);
    const QString oldPointCloud = entryPath(handler->getPointCloudFolder());
    const QString oldResults = entryPath(handler->getResultFolder());
    const QString oldIndex = entryPath(sources.first());
    const QString newProject = dir + newName + QStringLiteral(".qvp");
    const QString newPointCloud = entryPath(dir + newName + qvdefs::PointCloudFolder);
    const QString newResults = entryPath(dir + newName + qvdefs::ProjectResultsFolder);
    const QString intermediateIndex =
        QFileInfo(oldIndex).absolutePath() + QLatin1Char('/') + newName + QStringLiteral(".zrdx");
    const QString newIndex = newPointCloud + QLatin1Char('/') + newName + QStringLiteral(".zrdx");

    // In the order they are made; the project file first, so that the project
    // has a project file at every moment (a rename is atomic).
    const struct {
        QString from;
        QString to;
        const char *message;
    } steps[] = {
        {oldProject, newProject, " QVP can not be renamed"},
        {oldIndex, intermediateIndex, " zrdx file can not be renamed"},
        {oldPointCloud, newPointCloud, " qv folder can not be renamed"},
        {oldResults, newResults, " result folder can not be renamed"},
    };
    // Probe every rename before changing anything, in the order the user is
    // told about them: project file, point-cloud folder, results, index.
    for (int i : {0, 2, 3, 1}) {
        if (!qvdefs::isFileAccessible(steps[i].from, steps[i].to)) {
            qDebug() << kLogName << steps[i].message;
            return false;
        }
    }
    // The index is found under its new name only when it lies in the
    // point-cloud folder itself.
    if (QFileInfo(oldIndex).absolutePath() != oldPointCloud) {
        qDebug() << kLogName << " zrdx does not exist";
        return false;
    }

    // Layout files keep their place inside the results folder; the project
    // file they name is not rewritten (this edition writes no layout files).
    qDebug() << kLogName << handler->listLayoutFiles();

    for (const auto &step : steps) {
        if (!moveEntry(step.from, step.to)) {
            qDebug() << kLogName << step.message << step.from << step.to;
            rollBack();
            return false;
        }
        done.append(qMakePair(step.from, step.to));
    }
    if (!QFileInfo(newIndex).isFile()) {
        qDebug() << kLogName << " zrdx does not exist";
        rollBack();
        return false;
    }

    const QString report = dir + newName + qvdefs::ProjectResultsFolder + qvdefs::DocumentationFolder
                           + QStringLiteral("RegistrationReport_%1.pdf").arg(0);
    if (!updateScanIndex(newIndex, report)) {
        qDebug() << kLogName << " zrdx file can not be written";
        rollBack();
        return false;
    }
    done.clear();
    return true;
}

bool ProjectRenamer::moveEntry(const QString &from, const QString &to)
{
    return qvplatform::renameNoReplace(from, to);
}

bool ProjectRenamer::updateScanIndex(const QString &indexPath, const QString &reportPath)
{
    EditableIndex index;
    if (!index.readZRDxXMLFile(indexPath)) {
        // Written back, an index that did not read would lose its content.
        qDebug() << kLogName << " zrdx can not be read, registration report path kept";
        return true;
    }
    QDomElement process = index.dom()
                              .documentElement()
                              .firstChildElement(QStringLiteral("Registration"))
                              .firstChildElement(QStringLiteral("Process"));
    const QDomElement oldPath = process.firstChildElement(QStringLiteral("FilePath"));
    if (oldPath.isNull()) {
        return true;
    }
    QDomElement newPath = index.dom().createElement(QStringLiteral("FilePath"));
    newPath.appendChild(index.dom().createTextNode(
        QDir(QFileInfo(indexPath).absolutePath()).relativeFilePath(reportPath)));
    process.replaceChild(newPath, oldPath);
    return index.saveZRDxXMLFile(QString());
}

void ProjectRenamer::rollBack()
{
    for (int i = done.size() - 1; i >= 0; --i) {
        const auto &step = done.at(i);
        if (!moveEntry(step.second, step.first)) {
            qDebug() << kLogName << " could not undo the rename of " << step.first << " to " << step.second;
        }
    }
    done.clear();
}

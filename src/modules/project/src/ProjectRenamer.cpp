#include "ProjectRenamer.h"

#include "QvpFileHandler.h"
#include "defs/Constants.h"
#include "files/AtomicFile.h"
#include "files/FileSystemHelpers.h"
#include "layout/KvoFileHandler.h"
#include "index/ZRDx.h"
#include "platform/FileRename.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>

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

QStringList folderEntries(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

} // namespace

ProjectRenamer::~ProjectRenamer() = default;

bool ProjectRenamer::rename(const QString &projectFile, const QString &newName)
{
    done.clear();
    writtenProject.clear();
    keptIndex = {};
    if (!isPlainName(newName)) {
        qWarning() << kLogName << " project name refused: " << newName;
        return false;
    }
    auto handler = std::make_shared<QvpFileHandler>(QString());
    if (!handler->readQVPXMLFile(projectFile)) {
        return false;
    }
    const QStringList sources = handler->getScanSources();
    if (sources.size() != 1) {
        qWarning() << "More than one zrdx file";
        return false;
    }

    const QString dir = QFileInfo(projectFile).absolutePath() + QLatin1Char('/');
    const QString oldProject = entryPath(projectFile);
    const QString oldPointCloud = entryPath(handler->getPointCloudFolder());
    const QString oldResults = entryPath(handler->getResultFolder());
    const QString oldOrtho = entryPath(handler->getOrthoFolder());
    const QString oldIndex = entryPath(sources.first());
    const QString newProject = dir + newName + QStringLiteral(".qvp");
    const QString newPointCloud = entryPath(dir + newName + qvdefs::PointCloudFolder);
    const QString newResults = entryPath(dir + newName + qvdefs::ProjectResultsFolder);
    const QString newOrtho = newResults + QLatin1Char('/') + qvdefs::OrthophotosFolder;
    const QString intermediateIndex =
        QFileInfo(oldIndex).absolutePath() + QLatin1Char('/') + newName + QStringLiteral(".zrdx");
    const QString newIndex = newPointCloud + QLatin1Char('/') + newName + QStringLiteral(".zrdx");

    // Probe every rename before changing anything: project file, point-cloud
    // folder, results, index.
    const struct {
        QString from;
        QString to;
        const char *message;
    } probes[] = {
        {oldProject, newProject, " QVP can not be renamed"},
        {oldPointCloud, newPointCloud, " qv folder can not be renamed"},
        {oldResults, newResults, " result folder can not be renamed"},
        {oldIndex, intermediateIndex, " zrdx file can not be renamed"},
    };
    for (const auto &probe : probes) {
        if (!qvdefs::isFileAccessible(probe.from, probe.to)) {
            qWarning() << kLogName << probe.message;
            return false;
        }
    }
    // The index is found under its new name only when it lies in the
    // point-cloud folder itself.
    if (QFileInfo(oldIndex).absolutePath() != oldPointCloud) {
        qWarning() << kLogName << " zrdx does not exist";
        return false;
    }

    // The layouts name the project file they belong to; tell them the new
    // one. A layout that cannot be read is passed over.
    const QStringList layoutFiles = handler->listLayoutFiles();
    qDebug() << kLogName << layoutFiles;
    for (const QString &layoutFile : layoutFiles) {
        KvoFileHandler layout{QString()};
        if (layout.readKVOXMLFile(layoutFile)) {
            layout.setProjectFilePath(newProject, true);
            saveLayout(layout);
        }
    }

    // The document under the new name: its scan index, its layouts and its
    // display name move with it; everything else stays as it is. The new
    // project file lies in the same folder, so relative paths are formed
    // alike for both.
    handler->removeScanSource(sources.first());
    handler->addScanSource(newIndex, QvpFileHandler::ScanSourceZrdx);
    QStringList layoutNames;
    QStringList layoutPaths;
    QList<bool> layoutStandard;
    handler->getLayoutReferences(layoutNames, layoutPaths, layoutStandard, 0, false);
    QList<int> moved;
    for (int i = 0; i < layoutPaths.size(); ++i) {
        // Only the layouts in the ortho folder move with the results folder;
        // a reference to a layout elsewhere keeps pointing at it.
        if (entryPath(QFileInfo(layoutPaths.at(i)).absolutePath()) == oldOrtho
            && handler->removeLayoutReference(layoutPaths.at(i))) {
            moved.append(i);
        }
    }
    for (int i : qAsConst(moved)) {
        handler->addLayoutReference(layoutNames.at(i), newOrtho + QFileInfo(layoutPaths.at(i)).fileName(),
                                    layoutStandard.at(i));
    }
    handler->setName(newName);

    // The old project file stays until every other step has succeeded, so
    // the project has a project file at every moment.
    const QByteArray document = projectDocument(*handler);
    if (document.isEmpty() || !writeProjectFile(newProject, document, oldProject)) {
        qWarning() << kLogName << " QVP can not be written " << newProject;
        return false;
    }
    writtenProject = newProject;

    const struct {
        QString from;
        QString to;
        const char *message;
    } steps[] = {
        {oldIndex, intermediateIndex, " zrdx file can not be renamed"},
        {oldPointCloud, newPointCloud, " qv folder can not be renamed"},
        {oldResults, newResults, " result folder can not be renamed"},
    };
    for (const auto &step : steps) {
        if (!moveEntry(step.from, step.to)) {
            qDebug() << kLogName << step.message << step.from << step.to;
            rollBack();
            return false;
        }
        done.append(qMakePair(step.from, step.to));
    }
    if (!QFileInfo(newIndex).isFile()) {
        qWarning() << kLogName << " zrdx does not exist";
        rollBack();
        return false;
    }

    const QString report = dir + newName + qvdefs::ProjectResultsFolder + qvdefs::DocumentationFolder
                           + QStringLiteral("RegistrationReport_%1.pdf").arg(0);
    keepScanIndex(newIndex, newName);
    if (!updateScanIndex(newIndex, report)) {
        qWarning() << kLogName << " zrdx file can not be written";
        rollBack();
        return false;
    }

    if (!removeFile(oldProject)) {
        qWarning() << kLogName << " old QVP can not be removed " << oldProject;
        rollBack();
        return false;
    }
    done.clear();
    writtenProject.clear();
    keptIndex = {};
    return true;
}

QByteArray ProjectRenamer::projectDocument(const QvpFileHandler &handler)
{
    // A fresh document, so that the declaration always names the encoding
    // the bytes are written in, whatever the read file declared.
    QDomDocument out(QStringLiteral("QVP"));
    out.appendChild(
        out.createProcessingInstruction(QStringLiteral("xml"), QStringLiteral("version=\"1.0\" encoding=\"utf-8\"")));
    for (QDomNode node = handler.doc.firstChild(); !node.isNull(); node = node.nextSibling()) {
        if (node.isDocumentType()
            || (node.isProcessingInstruction() && node.toProcessingInstruction().target() == QLatin1String("xml"))) {
            continue;
        }
        out.appendChild(out.importNode(node, true));
    }
    const QByteArray bytes = out.toByteArray(1);
    // What is written must read back.
    QDomDocument check;
    if (!check.setContent(bytes)) {
        return QByteArray();
    }
    return bytes;
}

bool ProjectRenamer::moveEntry(const QString &from, const QString &to)
{
    return qvplatform::renameNoReplace(from, to);
}

bool ProjectRenamer::writeProjectFile(const QString &path, const QByteArray &content, const QString &modelFile)
{
    AtomicFile out(path);
    if (!out.open()) {
        qWarning() << kLogName << out.errorString();
        return false;
    }
    out.device().setPermissions(QFileInfo(modelFile).permissions());
    if (!out.write(content) || !out.commitNew()) {
        qWarning() << kLogName << out.errorString();
        return false;
    }
    return true;
}

bool ProjectRenamer::updateScanIndex(const QString &indexPath, const QString &reportPath)
{
    EditableIndex index;
    if (!index.readZRDxXMLFile(indexPath)) {
        // Written back, an index that did not read would lose its content.
        qWarning() << kLogName << " zrdx can not be read, registration report path kept";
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

void ProjectRenamer::saveLayout(KvoFileHandler &layout)
{
    // A rename leaves the layout files as they are: the new project
    // reference is taken in memory only.
    Q_UNUSED(layout);
}

bool ProjectRenamer::removeFile(const QString &path)
{
    return QFile::remove(path);
}

void ProjectRenamer::keepScanIndex(const QString &indexPath, const QString &newName)
{
    QFile file(indexPath);
    if (!file.open(QIODevice::ReadOnly)) {
        return;
    }
    keptIndex.path = indexPath;
    keptIndex.content = file.readAll();
    // Writing the index keeps the previous one as "<name>_<number>.bak".
    keptIndex.backupPattern =
        QLatin1Char('^') + QRegularExpression::escape(newName) + QStringLiteral("_\\d{4}\\.bak$");
    keptIndex.folderEntries = folderEntries(QFileInfo(indexPath).absolutePath());
}

void ProjectRenamer::restoreScanIndex()
{
    if (keptIndex.path.isEmpty()) {
        return;
    }
    QFile file(keptIndex.path);
    const bool same = file.open(QIODevice::ReadOnly) && file.readAll() == keptIndex.content;
    file.close();
    QString error;
    if (!same && !AtomicFile::writeFile(keptIndex.path, keptIndex.content, &error)) {
        qWarning() << kLogName << " could not restore the scan index " << keptIndex.path << error;
    }
    const QString folder = QFileInfo(keptIndex.path).absolutePath();
    const QRegularExpression backup(keptIndex.backupPattern);
    for (const QString &entry : folderEntries(folder)) {
        if (!keptIndex.folderEntries.contains(entry) && backup.match(entry).hasMatch()
            && !QFile::remove(folder + QLatin1Char('/') + entry)) {
            qWarning() << kLogName << " could not remove the scan index backup " << entry;
        }
    }
    keptIndex = {};
}

void ProjectRenamer::rollBack()
{
    // The index first, while it still lies where it was written.
    restoreScanIndex();
    for (int i = done.size() - 1; i >= 0; --i) {
        const auto &step = done.at(i);
        if (!moveEntry(step.second, step.first)) {
            qWarning() << kLogName << " could not undo the rename of " << step.first << " to " << step.second;
        }
    }
    done.clear();
    // The old project file is still there, so this leaves one behind.
    if (!writtenProject.isEmpty() && !QFile::remove(writtenProject)) {
        qWarning() << kLogName << " could not remove the new project file " << writtenProject;
    }
    writtenProject.clear();
}

/*
 * Translates the status words of scan entries to flags and back, and maintains the index:
 * removing, renaming, repairing and checking scans, and folding the project motion into them. The
 * work is done on the XML elements and the id map inherited from the base class. Only renameScan()
 * saves the index itself; after the other changes the caller has to save. The checks walk the id
 * and name lists side by side, which works because both follow the ascending order of the map.
 */
#include "index/ZRDx.h"

#include "container/ZrdFileNames.h"
#include "defs/EnumTexts.h"
#include "matrix/MatStatistics.h"
#include "platform/FileRename.h"
#include "reader/ZRDReader.h"
#include "util/Timing.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMap>

namespace zrd {

namespace {
// Whether the container opens and its chunks parse.
bool openContainer(const QString &path)
{
    ZRDReader reader{QString()};
    if (!reader.open(path)) {
        return false;
    }
    reader.close();
    return true;
}
} // namespace

ZRDx::ZRDx(const QString &filePath)
    : ZRDxBase(filePath)
{
}

ZRDx::~ZRDx() = default;

// An entry without a status attribute counts as "extern", the default of statusWord(); a word not
// listed here, such as "none", gives 0. An unknown id is not refused: getScanElement() creates an
// entry for it, so ask only for ids from getScanIDs().
int ZRDx::getStatus(qint64 id)
{
    const QDomElement scan = getScanElement(id);
    const QString word = statusWord(scan);
    int status = 0;
    if (word == QLatin1String("registered")) {
        status = STATUS_REGISTERED;
    } else if (word == QLatin1String("extern")) {
        status = STATUS_EXTERN;
    } else if (word == QLatin1String("origin")) {
        status = STATUS_ORIGIN;
    } else if (word == QLatin1String("virtual")) {
        status = STATUS_VIRTUAL;
    }
    if (!qvdefs::QString2Bool(scan.attribute(QStringLiteral("enabled"), QStringLiteral("true")))) {
        status |= STATUS_DISABLED;
    }
    return status;
}

void ZRDx::setStatus(qint64 id, int flags)
{
    QDomElement scan = getScanElement(id);
    QString word = QStringLiteral("none");
    // The file holds a single word, so the first match wins when several flags are set: extern and
    // registered together are stored as "extern".
    if (flags & STATUS_EXTERN) {
        word = QStringLiteral("extern");
    } else if (flags & STATUS_REGISTERED) {
        word = QStringLiteral("registered");
    } else if (flags & STATUS_ORIGIN) {
        word = QStringLiteral("origin");
    } else if (flags & STATUS_VIRTUAL) {
        word = QStringLiteral("virtual");
    }
    scan.setAttribute(QStringLiteral("status"), word);
    if (flags & STATUS_DISABLED) {
        scan.setAttribute(QStringLiteral("enabled"), QStringLiteral("false"));
    } else {
        // A missing attribute reads as enabled, so only the disabled state is written out.
        scan.removeAttribute(QStringLiteral("enabled"));
    }
}

bool ZRDx::removeScan(qint64 id, bool deleteFiles)
{
    const auto it = scans.find(id);
    if (it == scans.end()) {
        return false;
    }
    if (deleteFiles) {
        // The paths come from the entry, so the files have to be handled before the entry goes. A
        // file that is refused or cannot be deleted does not stop the removal.
        const QString container = getScanFilePath(id);
        removeOwnFile(container, false);
        if (!container.isEmpty()) {
            removeOwnFile(zrd::chunkIndexPath(container), false);
        }
        removeOwnFile(getPreview(id, true), true);
    }
    qDebug() << "ZRDX: Remove Scan: " << id;
    // This handle keeps the element usable for the steps below. The entry leaves both the document
    // and the map; one left in the map alone would still be listed by getScanIDs().
    QDomElement scan = it->second;
    QDomNode parent = scan.parentNode();
    if (parent.isNull() || parent.removeChild(scan).isNull()) {
        return false;
    }
    scans.erase(id);
    return true;
}

bool ZRDx::renameScan(qint64 id, QString newName, QString newFileName)
{
    qDebug() << "zrd::ZRDx::renameScan" << newName << newFileName;
    newName = newName.trimmed();
    newFileName = newFileName.trimmed();
    if (!newFileName.endsWith(QLatin1String(".zrd"))) {
        return false;
    }
    // The new name is a file name beside the current container, never a path.
    if (newFileName.contains(QLatin1Char('/')) || newFileName.contains(QLatin1Char('\\'))
        || newFileName == QLatin1String(".zrd")) {
        qWarning() << "ZRDXERROR: file name holds a folder" << newFileName;
        return false;
    }
    // Has to come before the first getScanFilePath(), which would create an entry for an unknown
    // id.
    if (scans.find(id) == scans.end()) {
        qWarning() << "ZRDXERROR: ID not Contains";
        return false;
    }
    // The list includes the current name of this scan, so a call that keeps the name is refused as
    // well.
    if (getScanNames().contains(newName)) {
        qWarning() << "ZRDXERROR: Contains";
        return false;
    }
    const QString container = getScanFilePath(id);
    if (!containerExists(container)) {
        qWarning() << "ZRDXERROR: Not Available File";
        return false;
    }
    // The rename happens beside the container, so only a container inside
    // the index folder is renamed.
    if (!isInsideFolder(indexFolder(), container)) {
        qWarning() << "ZRDXERROR: container outside the index folder, not renamed:" << container;
        return false;
    }
    // With "scans/a.zrd" stored and "b.zrd" given, the file becomes "scans/b.zrd" in the index
    // folder, and that relative text is what the entry receives below.
    const QString newPath = QFileInfo(container).absolutePath() + QLatin1Char('/') + newFileName;
    if (QFileInfo::exists(newPath)) {
        qWarning() << "ZRDXERROR: File exists";
        return false;
    }
    QDomElement scan = getScanElement(id);
    QDomElement pathElement = scan.firstChildElement(QStringLiteral("FilePath"));
    QDomElement nameElement = scan.firstChildElement(QStringLiteral("Name"));
    // Tested before any file is touched: setElementText() silently ignores a null element, and the
    // container would then be renamed without its entry following.
    if (pathElement.isNull() || nameElement.isNull()) {
        qWarning() << "ZRDXERROR: Missing element";
        return false;
    }
    if (!qvplatform::renameNoReplace(container, newPath)) {
        qWarning() << "ZRDXERROR: Rename failed";
        return false;
    }
    // The chunk index goes with its container; one that cannot go is
    // removed (a reader builds a new one), since it must never stand beside
    // another container of its old name.
    const QString oldIndex = zrd::chunkIndexPath(container);
    const QString newIndex = zrd::chunkIndexPath(newPath);
    bool indexMoved = false;
    // An index already standing at the new name belongs to some other container and has to make
    // room first.
    if (QFileInfo::exists(newIndex) && !QFile::remove(newIndex)) {
        qWarning() << "ZRDXERROR: chunk index at the new name not removed" << newIndex;
    }
    if (QFileInfo::exists(oldIndex)) {
        indexMoved = qvplatform::renameNoReplace(oldIndex, newIndex);
        if (!indexMoved) {
            qWarning() << "ZRDXERROR: chunk index not renamed, removed" << oldIndex;
            QFile::remove(oldIndex);
        }
    }
    const QString oldPathText = pathElement.text();
    // attribute() returns an empty text both for a missing and for an empty attribute, so its
    // presence is remembered separately for the undo below.
    const bool hadRelative = pathElement.hasAttribute(QStringLiteral("relative"));
    const QString oldRelative = pathElement.attribute(QStringLiteral("relative"));
    const QString oldName = nameElement.text();
    setElementText(pathElement, QDir(indexFolder()).relativeFilePath(newPath));
    // The text is relative now, whatever the entry said before.
    pathElement.setAttribute(QStringLiteral("relative"), QStringLiteral("true"));
    setElementText(nameElement, newName);
    if (!saveZRDxXMLFile(filePath)) {
        // The index on disk still names the old file: everything goes back,
        // or the scan would be lost on the next opening of the project.
        qWarning() << "ZRDXERROR: index not saved, rename undone";
        if (!qvplatform::renameNoReplace(newPath, container)) {
            qWarning() << "ZRDXERROR: container could not be renamed back" << newPath << container;
        }
        // An index that was removed rather than moved has nothing to bring back.
        if (indexMoved && !qvplatform::renameNoReplace(newIndex, oldIndex)) {
            QFile::remove(newIndex);
        }
        setElementText(pathElement, oldPathText);
        if (hadRelative) {
            pathElement.setAttribute(QStringLiteral("relative"), oldRelative);
        } else {
            pathElement.removeAttribute(QStringLiteral("relative"));
        }
        setElementText(nameElement, oldName);
        return false;
    }
    qDebug() << "Rename Scan ... successful";
    return true;
}

// The scan with the lowest id keeps a disputed name. A later one is dropped if it refers to the
// same container and otherwise takes the base name of its own container. Virtual scans stay
// although they have no file. The returned list holds the names as they were before, and one name
// can appear several times. The index is changed in memory only.
QStringList ZRDx::repair()
{
    QMap<QString, qint64> byName;
    QList<qint64> removeList;
    QStringList result;
    const QList<qint64> ids = getScanIDs();
    const QStringList names = getScanNames();
    for (int i = 0; i < ids.size(); ++i) {
        const qint64 id = ids.at(i);
        const QString &name = names.at(i);
        const QString container = getScanFilePath(id);
        if (containerExists(container) || isVirtual(id)) {
            if (!byName.contains(name)) {
                byName.insert(name, id);
                continue;
            }
            result.append(name);
            const qint64 other = byName.value(name);
            // Paths are compared only for scans whose names collide.
            if (getScanFilePath(other) == container) {
                qDebug() << "Double FilePath: " << container << other << id;
                removeList.append(id);
            } else {
                qDebug() << "Double Name: " << name;
                const QString baseName = QFileInfo(container).completeBaseName();
                setScanName(id, baseName);
                byName.insert(baseName, id);
            }
        } else {
            result.append(name);
            removeList.append(id);
        }
    }
    // Removal waits until the walk is over, because getScanFilePath(other) may still need an entry
    // seen earlier. The container files are left alone.
    for (const qint64 id : removeList) {
        qDebug() << "Remove Double Scan ID entry: " << id;
        removeScan(id, false);
    }
    if (!result.isEmpty()) {
        qDebug() << "Double Names" << result;
    }
    return result;
}

bool ZRDx::checkIntegrity(bool openContainers)
{
    TicTocHelper timer{QString()};
    bool result = true;
    QMap<QString, qint64> byName;
    const QList<qint64> ids = getScanIDs();
    const QStringList names = getScanNames();
    for (int i = 0; i < ids.size(); ++i) {
        const qint64 id = ids.at(i);
        const QString &name = names.at(i);
        if (byName.contains(name)) {
            qDebug() << "ID: " << id << " Double Name: " << name;
            result = false;
            // Carries on instead of returning, so one run logs the problems of all scans. A scan
            // with a repeated name is not checked further.
            continue;
        }
        byName.insert(name, id);
        const QString path = resolvedFilePath(id);
        if (!containerExists(path) && !isVirtual(id)) {
            qDebug() << "File: " << path << " does not extists";
            result = false;
            continue;
        }
        // A virtual scan has no container of its own to open.
        if (openContainers && containerExists(path)) {
            qDebug() << "Check ZRD: " << QFileInfo(path).fileName();
            TicTocHelper step(QStringLiteral("Open and Parse ZRD"));
            if (!openContainer(path)) {
                qWarning() << "File: " << path << " ERROR: parsing the zrd file chunck";
                result = false;
            }
        }
    }
    return result;
}

bool ZRDx::checkIntegrity(const QString &filePath, bool openContainers)
{
    // Works on a separate object, so checking a file leaves any index already loaded as it is. A
    // file that cannot be read counts as failed.
    ZRDx index;
    if (!index.readZRDxXMLFile(filePath)) {
        return false;
    }
    return index.checkIntegrity(openContainers);
}

// Looks at the scans in the map; containers found missing while reading were put into
// missingAtRead instead.
QStringList ZRDx::getMissingFiles(bool names)
{
    QStringList missing;
    for (const qint64 id : getScanIDs()) {
        const QString path = resolvedFilePath(id);
        if (containerExists(path) || isVirtual(id)) {
            continue;
        }
        missing.append(names ? getScanName(id) : path);
    }
    return missing;
}

// Moves the project motion P into the scans and leaves P as the identity, so their overall
// positions stay the same. If P shifts x by 2 and a stored scan motion by 3, the scan then stores
// 5.
bool ZRDx::applyProjectMotion()
{
    if (cv::isIdentity(projectMotion)) {
        return true;
    }
    const cv::Mat_<double> previous = projectMotion.clone();
    // Must precede the loop: setScanMotion() divides by the current project motion, and with the
    // old one still set each scan would get back the motion it had.
    setProjectMotion(cv::Mat_<double>::eye(4, 4));
    for (const qint64 id : getScanIDs()) {
        setScanMotion(id, getScanMotion(id, previous));
    }
    return true;
}

// Each enabled scan needs a status other than none and a motion that can be read; after that the
// Registration element decides. Without that element the scans alone are enough, but one without a
// Process child counts as unfinished.
bool ZRDx::isRegistered()
{
    const QList<cv::Mat_<double>> motions = getScanMotions(cv::Mat_<double>::eye(4, 4));
    const QList<qint64> ids = getScanIDs();
    for (int i = 0; i < ids.size(); ++i) {
        const qint64 id = ids.at(i);
        const int status = getStatus(id);
        if (status & STATUS_DISABLED) {
            continue;
        }
        if (status & (STATUS_REGISTERED | STATUS_EXTERN | STATUS_ORIGIN | STATUS_VIRTUAL)) {
            // An empty matrix means that the stored text could not be read; a scan without a
            // Motion element yields the identity and passes.
            if (motions.at(i).empty()) {
                qDebug() << "ScanID: " << id << " No Motion";
                return false;
            }
        } else {
            qDebug() << "ScanID: " << id << " Not Registered";
            return false;
        }
    }
    const QDomElement registration =
        document.documentElement().firstChildElement(QStringLiteral("Registration"));
    if (registration.isNull()) {
        return true;
    }
    const QDomElement process = registration.firstChildElement(QStringLiteral("Process"));
    if (process.isNull()) {
        return false;
    }
    const QString status = process.attribute(QStringLiteral("status")).toLower();
    return status == QLatin1String("done") || status == QLatin1String("extern");
}

// Reports the state found before marking. With markDone the first call returns true and sets
// "done" in memory, so the next call returns false.
bool ZRDx::isExternRegistration(bool markDone)
{
    const QDomElement registration =
        document.documentElement().firstChildElement(QStringLiteral("Registration"));
    QDomElement process = registration.firstChildElement(QStringLiteral("Process"));
    if (registration.isNull() || process.isNull()) {
        return false;
    }
    const bool isExtern =
        process.attribute(QStringLiteral("status")).toLower() == QLatin1String("extern");
    if (isExtern && markDone) {
        process.setAttribute(QStringLiteral("status"), QStringLiteral("done"));
    }
    return isExtern;
}

} // namespace zrd

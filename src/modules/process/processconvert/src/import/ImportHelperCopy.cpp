// ImportHelper::copyFromZRDx: bringing an existing scan index with its
// containers and previews into the project's folder.

#include "import/ImportHelper.h"

#include "defs/Constants.h"
#include "index/ZRDx.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

namespace {

// The copy of a file named by the source index, inside folder under the
// same file name; empty when the path names no file.
QString copyTarget(const QString &folder, const QString &source)
{
    // Only the last path component is kept, so "/a/b/s1.zrd" ends up as "s1.zrd" directly in the
    // folder. An empty path or one with a trailing slash has no file name, and "." and ".." name
    // folders.
    const QString name = QFileInfo(source).fileName();
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String("..")) {
        return QString();
    }
    return folder + QLatin1Char('/') + name;
}

// QFile::copy never overwrites: an existing target stays and the copy fails.
bool copyFile(const QString &from, const QString &to)
{
    return !from.isEmpty() && !to.isEmpty() && QFile::copy(from, to);
}

} // namespace

// Works in three steps: copy the whole index, copy the files of the chosen scans, then drop index
// entries that have no container. With 5 scans in the source and 2 chosen, the new index first
// lists 5 and ends with 2. It needs the scan list and name positions from setUpScans.
bool ImportHelper::copyFromZRDx()
{
    const QString source = inputFiles.value(0);
    const QString target = targetIndexes.value(0);
    const QString folder = QFileInfo(target).absolutePath();
    // The target has to go first, since QFile::copy below refuses to replace an existing file.
    if (QFile::exists(target) && !QFile::remove(target)) {
        qWarning() << "Error to remove empty zrdx file";
        return false;
    }
    setStatus(QString(), -1, -1);

    zrd::ZRDx sourceIndex;
    if (!sourceIndex.readZRDxXMLFile(source)) {
        qWarning() << "Error to read source zrdx file";
        return false;
    }
    const QList<qint64> ids = sourceIndex.getScanIDs();
    const QStringList names = sourceIndex.getScanNames();

    const QString previews = folder + QLatin1Char('/') + qvdefs::PreviewsFolder;
    if (!QFileInfo::exists(previews)) {
        QDir(folder).mkdir(qvdefs::PreviewsFolder);
    }
    if (!QFile::copy(source, target)) {
        qDebug() << source << target;
        qWarning() << "Error to copy zrdx file";
        return false;
    }

    const int n = scanList.size();
    setStatus(QString(), -1, float(n));
    int copied = 0;
    for (int i = 0; i < ids.size(); ++i) {
        // Each copy blocks the thread, so events are handled once per scan to keep the window
        // alive.
        QCoreApplication::processEvents();
        const QString name = names.value(i);
        const qint64 position = scanPositions[name];
        // The index has its own ids, while scanList holds positions; the scan name links the two.
        // Scans that were not chosen are skipped here and lose their index entry further down.
        if (!scanList.contains(position)) {
            continue;
        }
        ++copied;
        setStatus(tr("Scan %1 of %2").arg(std::min(copied, n)).arg(n), float(copied), float(n));
        qDebug() << "Scan: " << position << name;

        const QString container = sourceIndex.getScanFilePath(ids[i]);
        const QString containerCopy = copyTarget(folder, container);
        // A failed copy does not end the import. If the container is then absent from the folder,
        // the clean-up below takes the scan out of the index.
        if (copyFile(container, containerCopy)) {
            qDebug() << copied << " Copy ... success";
        } else {
            qWarning() << "Error to copy zrd ... " << container << containerCopy;
        }
        const QString preview = sourceIndex.getPreview(ids[i], true);
        const QString previewCopy = copyTarget(folder + QLatin1Char('/') + qvdefs::PreviewsFolder, preview);
        // A missing preview is only logged; the scan stays in the index, as the check below looks
        // at containers alone.
        if (copyFile(preview, previewCopy)) {
            qDebug() << copied << " Copy ... success";
        } else {
            qWarning() << "Error to copy preview ... " << preview << previewCopy;
        }
    }

    // Read again from the target, so that the paths checked are those the new index gives.
    zrd::ZRDx copy;
    if (!copy.readZRDxXMLFile(target)) {
        qWarning() << "Error to read new zrdx file";
        return false;
    }
    for (qint64 id : copy.getScanIDs()) {
        if (!QFileInfo::exists(copy.getScanFilePath(id))) {
            qDebug() << "Remove: " << copy.getScanName(id);
            if (!copy.removeScan(id, false)) {
                qWarning() << "... Failed";
            }
        }
    }
    // The removals above were made on the loaded index; saving brings them into the project's
    // file.
    if (!copy.saveZRDxXMLFile()) {
        qWarning() << "Error to Write zrdx file";
        return false;
    }
    setStatus(QString(), -1, -1);
    return true;
}

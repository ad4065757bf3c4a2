/*
 * Turns the bare change notices of QFileSystemWatcher into signals that name the entry. The
 * constructor routes both kinds of notice to slots. addWatchDir stores a first listing of a
 * folder; directoryUpdated compares it with a fresh one, emits the difference and leaves the fresh
 * one as the base for the next notice.
 */
#include "files/QExtendedFileSystemWatcher.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QSet>

QExtendedFileSystemWatcher::QExtendedFileSystemWatcher()
{
    connect(&watcher, &QFileSystemWatcher::directoryChanged, this,
            &QExtendedFileSystemWatcher::directoryUpdated);
    connect(&watcher, &QFileSystemWatcher::fileChanged, this,
            &QExtendedFileSystemWatcher::fileUpdated);
}

QExtendedFileSystemWatcher::~QExtendedFileSystemWatcher() = default;

QStringList QExtendedFileSystemWatcher::listEntries(const QString &path)
{
    // Without QDir::Hidden and QDir::System, hidden entries, sockets, pipes
    // and dangling links are left out.
    return QDir(path).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot,
                                QDir::Name | QDir::DirsFirst);
}

void QExtendedFileSystemWatcher::addWatchDir(const QString &path)
{
    qDebug() << "Add to watch: " << path;
    watcher.addPath(path);
    if (QFileInfo(path).isDir()) {
        snapshots.insert(path, listEntries(path));
    }
}

void QExtendedFileSystemWatcher::clearWatchDirs()
{
    const QStringList dirs = watcher.directories();
    // Qt prints a warning when removePaths gets an empty list.
    if (!dirs.isEmpty()) {
        watcher.removePaths(dirs);
    }
    const QStringList files = watcher.files();
    if (!files.isEmpty()) {
        watcher.removePaths(files);
    }
}

QStringList QExtendedFileSystemWatcher::snapshot(const QString &path) const
{
    return snapshots.value(path);
}

void QExtendedFileSystemWatcher::directoryUpdated(const QString &path)
{
    // A path without a snapshot reads as an empty folder, so all entries found now would count as
    // added.
    const QStringList before = snapshots.value(path);
    const QStringList now = listEntries(path);

    const QSet<QString> oldNames(before.cbegin(), before.cend());
    const QSet<QString> newNames(now.cbegin(), now.cend());
    const QSet<QString> added = newNames - oldNames;
    const QSet<QString> deleted = oldNames - newNames;

    // Stored before the signals go out, so a slot that calls snapshot() sees the new listing. An
    // unpaired change is stored too and does not come up again at the next notice.
    snapshots.insert(path, now);

    // Example: {a, b} before and {a, c} now give deleted {b} and added {c}, hence fileRenamed(b,
    // c).
    if (!added.isEmpty() && !deleted.isEmpty()) {
        // Only one name on each side can be paired with certainty.
        if (added.size() == 1 && deleted.size() == 1) {
            emit fileRenamed(*deleted.cbegin(), *added.cbegin());
        }
    } else if (!added.isEmpty()) {
        for (const QString &name : added) {
            emit fileAdded(name);
        }
    } else {
        // Also reached when both sets are empty; the loop then emits nothing.
        for (const QString &name : deleted) {
            emit fileDeleted(name);
        }
    }
}

void QExtendedFileSystemWatcher::fileUpdated(const QString &path)
{
    // Changes of watched files are not reported.
    Q_UNUSED(path)
}

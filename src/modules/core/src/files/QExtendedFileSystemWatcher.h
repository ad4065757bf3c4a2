#pragma once

#include <QFileSystemWatcher>
#include <QMap>
#include <QObject>
#include <QString>
#include <QStringList>

// Names the entries that were added, deleted or renamed in watched folders.
//
// Qt's watcher only says that a folder changed; this class keeps the visible
// entry names of each watched folder from its last listing and compares them
// with a fresh listing at every notice. One name gone and one name new in the
// same notice is a rename; several of both at once cannot be paired and give
// no event. Names passed by the signals are relative to the watched folder.
// Hidden and system entries never take part.
//
// Lives on the thread that created it; notices arrive through that thread's
// event loop.
class QExtendedFileSystemWatcher : public QObject
{
    Q_OBJECT

public:
    QExtendedFileSystemWatcher();
    ~QExtendedFileSystemWatcher() override;

    // Watches a folder (and takes its listing as the snapshot) or a file
    // (watched, without snapshot).
    void addWatchDir(const QString &path);
    // Stops watching every folder and file; the snapshots stay.
    void clearWatchDirs();

    // The names of the path's last listing (empty when there is none).
    QStringList snapshot(const QString &path) const;

    // Visible entry names of a folder, folders first, each group by name.
    static QStringList listEntries(const QString &path);

signals:
    void fileAdded(QString filepath);
    void fileDeleted(QString filepath);
    void fileRenamed(QString oldfilepath, QString newfilepath);

public slots:
    void directoryUpdated(const QString &path);
    void fileUpdated(const QString &path);

private:
    QFileSystemWatcher watcher;
    QMap<QString, QStringList> snapshots;
};

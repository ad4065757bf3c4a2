/*
 * Finds the volume holding a path and looks its file-system type up in a fixed list.
 */
#include "platform/NetworkDrive.h"

#include <QDir>
#include <QFileInfo>
#include <QStorageInfo>

namespace qvplatform {

bool isNetworkFileSystemType(const QByteArray &type)
{
    static const char *const kNetworkTypes[] = {"nfs",  "nfs4", "cifs", "smb3", "smbfs",     "fuse.sshfs",
                                                "9p",   "afs",  "ceph", "glusterfs", "davfs",
                                                "fuse.glusterfs", "fuse.davfs"};
    const QByteArray lower = type.trimmed().toLower();
    for (const char *name : kNetworkTypes) {
        // Whole names are compared, so a FUSE type counts only if listed with its suffix; plain
        // "fuse" does not.
        if (lower == name) {
            return true;
        }
    }
    return false;
}

bool isOnNetworkDrive(const QString &path)
{
    if (path.isEmpty()) {
        return false;
    }
    // QStorageInfo needs an existing entry: walk up to the nearest one.
    QFileInfo info(QDir::cleanPath(QFileInfo(path).absoluteFilePath()));
    // For /mnt/a/b/c with only /mnt/a present, this stops at /mnt/a.
    while (!info.exists() && !info.isRoot()) {
        const QString parent = info.absolutePath();
        // Ends the walk if a parent equals its child, which would otherwise loop forever.
        if (parent == info.absoluteFilePath()) {
            break;
        }
        info = QFileInfo(parent);
    }
    const QStorageInfo storage(info.absoluteFilePath());
    return storage.isValid() && isNetworkFileSystemType(storage.fileSystemType());
}

} // namespace qvplatform

#pragma once

#include <QByteArray>
#include <QString>

namespace qvplatform {

// Whether a file-system type name (as /proc/self/mountinfo and
// QStorageInfo::fileSystemType() give it, e.g. "ext4", "nfs4", "cifs")
// names a file system reached over the network: nfs, nfs4, cifs, smb3,
// smbfs, fuse.sshfs, 9p, afs, ceph, glusterfs (also fuse.glusterfs) and
// davfs (also fuse.davfs). Compared without regard to case.
bool isNetworkFileSystemType(const QByteArray &type);

// Whether path lies on a network file system: the type of the mounted
// volume that holds it (the nearest existing folder for a path that does
// not exist yet). False when no volume can be found. The import asks the
// user before it reads scans from such a drive, because converters reading
// over the network are slow and break off when the connection stalls.
bool isOnNetworkDrive(const QString &path);

} // namespace qvplatform

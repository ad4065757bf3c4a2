#pragma once

#include <QByteArray>
#include <QString>

namespace qvplatform {

// What tells one version of a file from another: its device, inode, size
// and modification time (to the millisecond, as QFileInfo gives it). A file
// rewritten through a new file and a rename has a new inode, so its stamp
// differs even where its size and modification time equal the old file's.
// Empty when the file does not exist or cannot be examined.
QByteArray fileStamp(const QString &path);

} // namespace qvplatform

#pragma once

#include <QString>

namespace qvplatform {

// Opens the lock file at path for an advisory lock (flock), making it
// (mode 0600) when it is missing. Only a plain file of the user's own with
// this one name is ever used: whatever else has the name (a file another
// user made while the folder was open to others, which may be held locked
// by that user's process; a link; a second name of another file) is
// removed first and a fresh file made. The file descriptor, or -1 with
// errno set when no such file can be had.
int openOwnLockFile(const QString &path);

} // namespace qvplatform

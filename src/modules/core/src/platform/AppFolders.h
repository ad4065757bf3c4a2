#pragma once

// Per-user folders of the program on Linux: the data folder and the temporary
// root live in the user's cache folder, are private to the user (mode 0700)
// and each running process keeps its temporary files in <root>/<pid>/.

#include <QString>

namespace qvplatform {

// The per-user cache folder (normally ~/.cache), without trailing "/".
QString cacheRoot();

// Makes sure the folder exists (parents included), creating the last level
// with mode 0700; an existing folder of ours with any other mode is set to
// 0700 (logged). Refuses (false, message in *error) a folder owned by
// another user, a path that is not a folder, and a folder whose mode cannot
// be set.
bool ensurePrivateFolder(const QString &path, QString *error = nullptr);

// The user's runtime folder; when Qt gives none (no XDG_RUNTIME_DIR and a
// refused /tmp/runtime-<user>, or one that does not exist), the private
// folder <cacheRoot>/<application name>, made with mode 0700. Without
// trailing "/". *error tells why the fallback could not be made private
// (the path is still returned) and stays unchanged otherwise.
QString runtimeFolder(QString *error = nullptr);

// Name of this process's temporary sub-folder (its pid).
QString processFolderName();

// Removes, below the temporary root, the whole content of this process's
// sub-folder (the folder stays) and the sub-folders of processes that no
// longer run. Hidden entries of the own sub-folder, and anything that is
// not a process sub-folder, are left alone.
void clearTempRoot(const QString &root);

// Whether a process with this id exists (zombies count as ended).
bool isProcessAlive(qint64 pid);

} // namespace qvplatform

#pragma once

#include <QString>

#include <sys/stat.h>
#include <sys/types.h>

// Whether another account than this user could have written, or could
// still change, a file or folder: what decides whether the program may act
// on what lies there (take back what a record names, remove what looks like
// its own leftovers, write into it). Root counts as this user: it can change
// everything anyway.
namespace qvplatform {

// Whether an account other than this user belongs to the group, as its
// member or with it as its primary group; also true when that cannot be
// told (no such group).
bool groupSharedWithOthers(gid_t gid);

// No one but this user (or root) owns the open file or folder fd (st is
// its fstat), and no other account can write it: not others, not its group
// unless the group is this user's alone, and no entry of its access list.
// With an access list the mode's group bits are the list's mask, so the
// list's own entries decide. False with the reason in *error, which names
// what.
bool unchangeableByOthers(int fd, const struct stat &st, const QString &what, QString *error = nullptr);

// The user's own work shared with a team: no one but this user (or root)
// owns the open file or folder fd, and no account can write it but through
// its owning group (the mode's group bits, or the access list's entry for
// that group): others may not, nor any named user or group of an access
// list. What a folder made with umask 002 in a team folder is. False with
// the reason.
bool changeableByItsGroupAtMost(int fd, const struct stat &st, const QString &what, QString *error = nullptr);

// An account's name, its number when it has none.
QString accountName(uid_t uid);

// The account that owns what st describes, as messages name it: "the
// account <name>" (its number when it has no name).
QString ownerText(const struct stat &st);

// A folder in which this user's entries stay this user's: one that is
// unchangeableByOthers, or one of this user's (or root's) that others may
// write with the sticky bit set, where no one but an entry's owner and the
// folder's may remove or rename it (a 1777 folder). False with the reason.
bool keepsOwnEntries(int fd, const struct stat &st, const QString &what, QString *error = nullptr);

// The folder at path as a folder others cannot change (sticky: or one that
// keepsOwnEntries). A link is taken as the folder it names only when this
// user (or root) owns the link. False with the reason in *error (which names
// the path) when it is not, or is missing or not a folder.
bool folderUnchangeableByOthers(const QString &path, bool stickyWillDo, QString *error = nullptr);

// A path that reaches name in the open folder fd through the folder itself
// ("/proc/self/fd/<fd>/<name>"), whatever its path has become since it was
// opened: a rename of the folder, or another one put in its place, never
// redirects what is written through it. Empty name: the folder.
QString throughFolder(int fd, const QString &name = QString());

// The path a path through an open folder of this process (throughFolder)
// stands for now: the folder's present path followed by the rest. Any other
// path is returned as it is. For what is stored as a path (a file naming
// another relative to itself), never for reaching a file.
QString resolvedThroughFolder(const QString &path);

} // namespace qvplatform

#pragma once

#include <QString>

// Rules for names that become file names. A name read from a file or typed
// by the user is checked here before the program writes a file under it.
namespace qvdefs {

// The message the callers show when a name fails isLatin1FileName.
constexpr int MESSAGE_FILENAME_NOT_LATIN1 = 207;

// Whether Latin-1 can encode every character of the name. The program's file
// names, and the partner programs that read them, are limited to Latin-1.
bool isLatin1FileName(const QString &name);

// Whether the name can be the base name of a file inside a folder: not empty,
// Latin-1, without a path separator ("/" or "\") and without "..", so that
// folder + "/" + name stays inside the folder.
bool isSafeFileBaseName(const QString &name);

} // namespace qvdefs

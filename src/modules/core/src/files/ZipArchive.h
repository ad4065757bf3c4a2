#pragma once

#include <QString>
#include <QStringList>

namespace qvdefs {

// Longest wait for the archiver; a project archive of many scans takes a while.
constexpr int ZipTimeoutMs = 2 * 60 * 60 * 1000;

// Packs files (folders with their whole trees) into a zip archive with the
// external archiver 7za. An existing archive is replaced only by a complete
// new one: when the archiver fails, the old archive stays as it was. Blocks the calling thread, processing its
// pending events while it waits, for at most timeoutMs. True when the
// archiver exits with 0 and the archive is not empty.
//
// An entry "@<list file>" names a list file of the archiver instead: one
// entry a line, absolute paths or paths relative to workingFolder, with the
// wildcards "*" and "?" (a relative entry keeps its folders in the archive,
// an absolute one is stored by its name). List files are not mixed with
// plain entries; such a call fails. workingFolder empty: the program's folder.
bool createTMPZipFile(const QString &zipPath, const QStringList &files, int timeoutMs = ZipTimeoutMs,
                      const QString &workingFolder = QString());

// The text's UTF-8 bytes in standard Base64 without the trailing "=".
QString toBase64(const QString &text);

} // namespace qvdefs

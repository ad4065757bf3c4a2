#pragma once

#include <QString>
#include <QStringList>

// The jobs queued for a project that have not run to their end, kept in
// the configuration by their output file from the moment they are queued
// until they end (done or failed) or the user takes them out of the run.
// Whatever ends the program or the project in between (File > Exit, a
// close, a stop signal, a lost display, a crash or a power loss), the next
// opening of the project finds them there and runs them anew. A project
// and an output are known by their files, not by how their paths were
// spelled (a link to the project's folder is the same project). Main
// thread only.
namespace cutshortjobs {

// Notes the output files of the project file's jobs (each once) and saves
// the configuration.
void note(const QString &projectFile, const QStringList &outputs);
// Takes the output files out of the notes (saved when one was there).
void forget(const QStringList &outputs);
// The output files noted for the project file, as noted; the notes stay.
QStringList noted(const QString &projectFile);
// A file as the notes compare it: its folder with links resolved and its
// name; absolute with "/" separators when the folder is not there.
QString identity(const QString &path);
// A path as the notes hold it: absolute, with "/" separators.
QString normalized(const QString &path);

} // namespace cutshortjobs

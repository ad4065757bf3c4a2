#pragma once

#include <QString>
#include <QStringList>

// The jobs that the close of their project, or the end of the program,
// stopped before they ended (the running one and those still queued), kept
// in the configuration by their output file until the project opens again
// and runs them anew. Main thread only.
namespace cutshortjobs {

// Notes the output files of the stopped jobs of the project file (each once)
// and saves the configuration.
void note(const QString &projectFile, const QStringList &outputs);
// The output files noted for the project file (as normalized gives them);
// taking them forgets them (saved).
QStringList take(const QString &projectFile);
// A path as the notes hold it: absolute, with "/" separators.
QString normalized(const QString &path);

} // namespace cutshortjobs

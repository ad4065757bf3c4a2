/*
 * Picks the 7za program anew on each call; one beside the program that is not executable is passed
 * over for one on PATH.
 */
#include "platform/Archiver.h"

#include <QCoreApplication>
#include <QFileInfo>
#include <QStandardPaths>

namespace qvplatform {

QString archiverProgram()
{
    const QFileInfo beside(QCoreApplication::applicationDirPath() + QStringLiteral("/7za"));
    if (beside.isFile() && beside.isExecutable()) {
        return beside.absoluteFilePath();
    }
    return QStandardPaths::findExecutable(QStringLiteral("7za"));
}

} // namespace qvplatform

#include "files/ZipArchive.h"

#include "platform/Archiver.h"
#include "platform/ChildProcess.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QUuid>

#include <cstdio>

namespace qvdefs {

namespace {

QString quoted(const QString &s)
{
    return QLatin1Char('"') + s + QLatin1Char('"');
}

} // namespace

bool createTMPZipFile(const QString &zipPath, const QStringList &files, int timeoutMs, const QString &workingFolder)
{
    if (files.isEmpty()) {
        return false;
    }
    QStringList lists;
    for (const QString &f : files) {
        if (f.startsWith(QLatin1Char('@'))) {
            lists.append(QFileInfo(f.mid(1)).absoluteFilePath());
        }
    }
    if (!lists.isEmpty() && lists.size() != files.size()) {
        qWarning().noquote().nospace() << "Zip: list files and plain entries cannot be mixed" << Qt::endl;
        return false;
    }
    const QFileInfo zipInfo(zipPath);
    const QString target = zipInfo.absoluteFilePath();
    // An existing archive stays until the new one is complete: the rename
    // below replaces it, so a failed run keeps it.
    qDebug().noquote().nospace() << "Zip file Path: " << zipInfo.absolutePath() << Qt::endl;
    qDebug().noquote().nospace() << "Zip file     : " << zipInfo.fileName() << Qt::endl;

    const QString program = qvplatform::archiverProgram();
    if (program.isEmpty()) {
        qWarning().noquote().nospace() << "7za not found beside the program or on PATH" << Qt::endl;
        return false;
    }

    // The archiver writes a hidden file beside the target, renamed over it
    // once complete, so that a failed or interrupted run leaves no half archive.
    const QString partial = zipInfo.absolutePath() + QStringLiteral("/.") + zipInfo.fileName() + QLatin1Char('.')
                            + QUuid::createUuid().toString(QUuid::Id128).left(12) + QStringLiteral(".zip");

    // Absolute paths after "--": no name ("-x", "@list", "a*b") can be read as
    // a switch, a list file or a wildcard (-spd). List files go in as include
    // switches ("-i@" and the absolute path), whose entries may hold
    // wildcards; the archive's name still follows "--".
    QStringList args{QStringLiteral("a"), QStringLiteral("-tzip"), QStringLiteral("-mmt=on")};
    if (lists.isEmpty()) {
        args << QStringLiteral("-spd") << QStringLiteral("--") << partial;
        for (const QString &f : files) {
            args.append(QFileInfo(f).absoluteFilePath());
        }
    } else {
        for (const QString &list : lists) {
            args.append(QStringLiteral("-i@") + list);
        }
        args << QStringLiteral("--") << partial;
    }

    QString commandLine = quoted(program);
    for (const QString &a : args) {
        commandLine += QLatin1Char(' ') + quoted(a);
    }
    qDebug().noquote().nospace() << "Start: " << commandLine << Qt::endl;

    ChildProcess proc;
    proc.setProgram(program);
    proc.setArguments(args);
    proc.setWorkingDirectory(workingFolder.isEmpty() ? QCoreApplication::applicationDirPath() : workingFolder);
    proc.setProcessChannelMode(QProcess::MergedChannels);
    proc.setStandardInputFile(QProcess::nullDevice());
    proc.start();

    bool finished = false;
    if (proc.waitForStarted(30000)) {
        QElapsedTimer clock;
        clock.start();
        while (!(finished = proc.waitForFinished(25))) {
            if (proc.state() == QProcess::NotRunning || clock.elapsed() > timeoutMs) {
                break;
            }
            QCoreApplication::processEvents();
        }
        finished = finished || proc.state() == QProcess::NotRunning;
        if (!finished) {
            qDebug().noquote().nospace() << "7za did not finish within " << timeoutMs << " ms" << Qt::endl;
            proc.kill();
            proc.waitForFinished(5000);
        }
    } else {
        qWarning().noquote().nospace() << "7za could not be started: " << proc.errorString() << Qt::endl;
    }

    qDebug().noquote().nospace() << "------------" << Qt::endl;
    qDebug().noquote().nospace() << QString::fromLocal8Bit(proc.readAll()) << Qt::endl;
    qDebug().noquote().nospace() << "------------" << Qt::endl;
    const int exitCode = finished && proc.exitStatus() == QProcess::NormalExit ? proc.exitCode() : -1;
    qDebug().noquote().nospace() << "7za Exit: " << exitCode << Qt::endl;

    const QFileInfo made(partial);
    const bool ok = exitCode == 0 && made.exists() && made.size() > 0
                    && std::rename(QFile::encodeName(partial).constData(), QFile::encodeName(target).constData()) == 0;
    if (!ok) {
        QFile::remove(partial);
    }
    return ok;
}

QString toBase64(const QString &text)
{
    return QString::fromLatin1(text.toUtf8().toBase64(QByteArray::Base64Encoding | QByteArray::OmitTrailingEquals));
}

} // namespace qvdefs

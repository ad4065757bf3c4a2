#pragma once

#include <QByteArray>
#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <gtest/gtest.h>

// Hand-made project trees for the project-file tests.
namespace projecttest {

inline void writeText(const QString &path, const QByteArray &text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(text), text.size());
}

inline QByteArray readText(const QString &path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A project file with the given body inside the root.
inline QByteArray qvp(const QByteArray &body, const QByteArray &version = "4")
{
    QByteArray text = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE QVP>\n<QVP";
    if (!version.isNull()) {
        text += " version=\"" + version + "\"";
    }
    return text + ">\n" + body + "\n</QVP>\n";
}

// Every entry below dir as "relative/path/" for folders and
// "relative/path md5" for files, sorted: equal listings mean equal trees.
inline QStringList listing(const QString &dir)
{
    QStringList out;
    QDirIterator it(dir, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    const QDir base(dir);
    while (it.hasNext()) {
        const QString path = it.next();
        const QFileInfo info(path);
        const QString rel = base.relativeFilePath(path);
        if (info.isDir() && !info.isSymLink()) {
            out << rel + QLatin1Char('/');
        } else {
            out << rel + QLatin1Char(' ')
                       + QString::fromLatin1(
                           QCryptographicHash::hash(readText(path), QCryptographicHash::Md5).toHex());
        }
    }
    out.sort();
    return out;
}

// xmllint, an independent parser, accepts the file.
inline bool xmllintAccepts(const QString &path, QString *output = nullptr)
{
    QProcess lint;
    lint.start(QStringLiteral("xmllint"), {QStringLiteral("--noout"), path});
    if (!lint.waitForFinished(30000)) {
        return false;
    }
    if (output) {
        *output = QString::fromLocal8Bit(lint.readAllStandardError());
    }
    return lint.exitStatus() == QProcess::NormalExit && lint.exitCode() == 0;
}

} // namespace projecttest

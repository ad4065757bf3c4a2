#pragma once

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QStandardPaths>
#include <QString>
#include <gtest/gtest.h>

// Small helpers for the scan-index tests: hand-written index files and
// placeholder containers (the index only tests that a container exists).
namespace zrdxtest {

inline void writeText(const QString &path, const QByteArray &text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(text);
}

inline QByteArray readText(const QString &path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        return QByteArray();
    }
    return file.readAll();
}

inline void touch(const QString &path)
{
    writeText(path, "ZRD");
}

// <ZRDX> document with the given body inside the root.
inline QByteArray index(const QByteArray &body, const QByteArray &version = "1.0")
{
    QByteArray text = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE ZRDX>\n<ZRDX";
    if (!version.isNull()) {
        text += " version=\"" + version + "\"";
    }
    return text + ">\n" + body + "\n</ZRDX>\n";
}

// A "Scan" element with a relative container path.
inline QByteArray scan(int id, const QByteArray &name, const QByteArray &file,
                       const QByteArray &extra = QByteArray(), const QByteArray &attrs = QByteArray())
{
    return "<Scan id=\"" + QByteArray::number(id) + "\"" + attrs + "><FilePath type=\"zrd\">" + file
           + "</FilePath><Name>" + name + "</Name>" + extra + "</Scan>";
}

inline QByteArray motionText(double tx, double ty, double tz)
{
    return QString::asprintf("1 0 0 %.1f 0 1 0 %.1f 0 0 1 %.1f 0 0 0 1", tx, ty, tz).toUtf8();
}

// xmllint, an independent parser, must accept the file.
inline void expectXmllintAccepts(const QString &path)
{
    if (QStandardPaths::findExecutable(QStringLiteral("xmllint")).isEmpty()) {
        GTEST_SKIP() << "xmllint not installed";
    }
    QProcess p;
    p.start(QStringLiteral("xmllint"), {QStringLiteral("--noout"), path});
    SCOPED_TRACE(path.toStdString());
    ASSERT_TRUE(p.waitForFinished(10000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
}

// Saves the index (empty path: its own) and lets xmllint check the file.
template <class Index>
bool saveAndLint(Index &zrdx, const QString &path = QString())
{
    const bool saved = zrdx.saveZRDxXMLFile(path);
    EXPECT_TRUE(saved) << zrdx.getFilePath().toStdString();
    if (saved) {
        expectXmllintAccepts(zrdx.getFilePath());
    }
    return saved;
}

} // namespace zrdxtest

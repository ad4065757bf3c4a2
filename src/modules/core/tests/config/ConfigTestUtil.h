/*
 * Helpers for configuration tests: they write a config.xml, read elements and tag names back,
 * record change signals and run xmllint. Those that return a value report trouble with EXPECT,
 * since ASSERT can only leave a void function; after a failure the caller goes on with whatever
 * they return.
 */
#pragma once

#include "config/ConfigFileHandler.h"

#include "TestEnv.h"

#include <QDomDocument>
#include <QFile>
#include <QProcess>
#include <QStandardPaths>
#include <QVector>

#include <gtest/gtest.h>

#include <memory>
#include <utility>

namespace kvtest {

// A config.xml in a fresh folder holding `content` verbatim.
inline QString writeConfigFile(const QByteArray &content)
{
    const QString path = makeTempDir(QStringLiteral("cfg")) + QStringLiteral("/config.xml");
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(content);
    // f closes as it goes out of scope, which flushes the content before the caller opens the
    // path.
    return path;
}

// A version-`version` config.xml whose root holds `body`.
inline QString writeConfigVersion(const QString &version, const QString &body)
{
    // The two-argument arg() fills both places in one pass, so a %1 inside body is left alone.
    // Nothing is escaped: body has to be ready XML.
    return writeConfigFile(QStringLiteral("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n"
                                          "<!DOCTYPE KVOConfigFile>\n<KVO version=\"%1\">%2</KVO>\n")
                               .arg(version, body)
                               .toUtf8());
}

// The key's element as the file holds it (null when missing).
inline QDomElement elementOf(const QString &path, const QString &key)
{
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::ReadOnly));
    QDomDocument doc;
    EXPECT_TRUE(doc.setContent(f.readAll())) << path.toStdString();
    return doc.documentElement().firstChildElement(key);
}

inline QStringList rootChildNames(const QString &xml)
{
    QDomDocument doc;
    EXPECT_TRUE(doc.setContent(xml));
    QStringList names;
    for (QDomElement e = doc.documentElement().firstChildElement(); !e.isNull(); e = e.nextSiblingElement()) {
        names << e.tagName();
    }
    return names;
}

// Records every propertyChange of a store.
struct ChangeRecorder
{
    // The lambda holds this and no context object ends the connection, so the recorder has to stay
    // in place and outlive the last signal of the store.
    explicit ChangeRecorder(ConfigFileHandler &store)
    {
        QObject::connect(&store, &ConfigFileHandler::propertyChange,
                         [this](const QString &key, const QVariant &value) { changes.append({key, value}); });
    }
    QVector<std::pair<QString, QVariant>> changes;
};

// Skip and ASSERT leave only this helper; the calling test runs on after it.
inline void expectXmllintAccepts(const QString &path)
{
    if (QStandardPaths::findExecutable(QStringLiteral("xmllint")).isEmpty()) {
        GTEST_SKIP() << "xmllint not installed";
    }
    QProcess p;
    p.start(QStringLiteral("xmllint"), {QStringLiteral("--noout"), path});
    // False after ten seconds, and also when the process couldn't be started.
    ASSERT_TRUE(p.waitForFinished(10000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
}

} // namespace kvtest

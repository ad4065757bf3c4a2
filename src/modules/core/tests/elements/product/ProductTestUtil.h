#pragma once

// Helpers shared by the tests of the sheet product elements.

#include "config/ConfigFileHandler.h"

#include "TreeListing.h"

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QString>
#include <QStringList>
#include <QTextStream>

#include <gtest/gtest.h>

namespace prodtest {

inline void writeText(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(f.write(bytes), bytes.size());
}

// A node written into a file of its own, for xmllint.
inline QString saveNode(const QString &dir, const QString &name, const QDomElement &node)
{
    QDomDocument doc;
    doc.appendChild(doc.createProcessingInstruction("xml", "version=\"1.0\" encoding=\"UTF-8\""));
    doc.appendChild(doc.importNode(node, true));
    const QString path = dir + "/" + name;
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(doc.toByteArray());
    return path;
}

// Sets a configuration text for the life of the object, then restores it.
class ConfigText
{
public:
    ConfigText(const QString &key, const QString &value) : m_key(key)
    {
        auto config = ConfigFileHandler::getInstance();
        m_old = config->getQString(key, QString());
        config->setQString(key, value);
    }
    ~ConfigText() { ConfigFileHandler::getInstance()->setQString(m_key, m_old); }

private:
    QString m_key;
    QString m_old;
};

} // namespace prodtest

#include "reader/ScanReaderPlugInManager.h"

#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QStringList>

namespace {

QStringList &lines()
{
    static QStringList l;
    return l;
}

void collect(QtMsgType, const QMessageLogContext &, const QString &msg)
{
    lines() << msg;
}

} // namespace

TEST(ScanReaderPlugInManagerTest, NoFolderNoPlugins)
{
    // Without the viewer's application object there is no plug-in folder.
    EXPECT_FALSE(ScanReaderPlugInManager::getInstance()->loadPlugins());
    EXPECT_FALSE(ScanReaderPlugInManager::getInstance()->loadPlugins(QString()));
    EXPECT_TRUE(ScanReaderPlugInManager::getInstance()->unloadPlugins());
}

TEST(ScanReaderPlugInManagerTest, LibrariesThatAreNoPluginsAreLoggedAndSkipped)
{
    const QString folder = kvtest::makeTempDir(QStringLiteral("plugins"));
    QFile bogus(folder + QStringLiteral("/libbogus.so"));
    ASSERT_TRUE(bogus.open(QIODevice::WriteOnly));
    bogus.write("not a library");
    bogus.close();
    QFile text(folder + QStringLiteral("/readme.txt"));
    ASSERT_TRUE(text.open(QIODevice::WriteOnly));
    text.close();

    lines().clear();
    const QtMessageHandler previous = qInstallMessageHandler(&collect);
    auto manager = ScanReaderPlugInManager::getInstance();
    const bool loaded = manager->loadPlugins(folder);
    qInstallMessageHandler(previous);

    EXPECT_TRUE(loaded);
    const QString all = lines().join(QLatin1Char('\n'));
    EXPECT_TRUE(all.contains(QStringLiteral(" Directory: ") + folder)) << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("**** Dll FileName: libbogus.so ... ERROR: not a valid plugin ")))
        << all.toStdString();
    EXPECT_FALSE(all.contains(QStringLiteral("readme.txt")));
    EXPECT_TRUE(lines().last().startsWith(QStringLiteral("LoadReaderPlugIn Extensions: ")));
    // Nothing was kept, so a second load is not refused.
    EXPECT_TRUE(manager->loadPlugins(folder));
}

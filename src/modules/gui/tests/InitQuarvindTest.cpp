#include "InitQuarvind.h"

#include "app/QuarvindApplication.h"
#include "config/ConfigFileHandler.h"

#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontInfo>
#include <QLabel>

TEST(InitQuarvindTest, StyleSheetAndDarkTheme)
{
    Q_INIT_RESOURCE(kelvane);
    InitQuarvind::updateStyle();
    EXPECT_TRUE(qApp->styleSheet().contains(QStringLiteral("QMenuBar")));
    EXPECT_EQ(ConfigFileHandler::getInstance()->getQString(QStringLiteral("Theme"), QString()),
              QStringLiteral("dark"));
    qApp->setStyleSheet(QString());
}

TEST(InitQuarvindTest, FontStandsInForTheAskedFamily)
{
    ConfigFileHandler::getInstance()->setLong(QStringLiteral("FontSize"), 11);
    InitQuarvind::initFont();
    const QFont font = QApplication::font();
    EXPECT_EQ(font.pointSize(), 11);
    // Neither Tahoma nor Arial is installed; a free font of the same metrics is used.
    const QString used = QFontInfo(font).family();
    EXPECT_TRUE(used == QStringLiteral("Liberation Sans") || used == QStringLiteral("DejaVu Sans"))
        << used.toStdString();
}

TEST(InitQuarvindTest, DebugLogLiesInTheDataFolder)
{
    EXPECT_EQ(InitQuarvind::getDebugFileName(),
              kvtest::sandboxRoot() + QStringLiteral("/cache/Kelvane/") + QCoreApplication::applicationName()
                  + QStringLiteral("-debug.txt"));
}

TEST(InitQuarvindTest, StartWindowShowsVersionAndClosingEmptiesTheTemporaryFolder)
{
    Q_INIT_RESOURCE(kelvane);
    InitQuarvind start;
    start.showVersion();
    EXPECT_TRUE(start.startWindow()->isVisible());
    auto *logo = start.startWindow()->findChild<QLabel *>(QStringLiteral("l_logo"));
    ASSERT_NE(logo, nullptr);
    EXPECT_FALSE(logo->pixmap(Qt::ReturnByValue).isNull());

    const QString tmp = QuarvindApplication::currentTmpPath();
    QDir().mkpath(tmp + QStringLiteral("/job/inner"));
    QFile f(tmp + QStringLiteral("/job/inner/a.tmp"));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.close();
    QFile hidden(tmp + QStringLiteral("/.keep"));
    ASSERT_TRUE(hidden.open(QIODevice::WriteOnly));
    hidden.close();

    start.closeStartView();
    EXPECT_FALSE(start.startWindow()->isVisible());
    EXPECT_TRUE(QFileInfo(tmp).isDir());
    EXPECT_EQ(QDir(tmp).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral(".keep")});
}

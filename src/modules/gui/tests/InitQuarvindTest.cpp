/*
 * Checks the program's start-up and shut-down helpers: style, font, log path, language, version
 * line and the start window with its status texts. Several tests write the shared configuration or
 * the application's style sheet; those that set the sheet clear it at the end, so it does not
 * reach later tests. Resources are registered before a style or a start window is used. Where the
 * cleaning of temporary files matters, one object is taken from showVersion() through to
 * closeStartView().
 */
#include "InitQuarvind.h"
#include "KelvaneResources.h"

#include "app/QuarvindApplication.h"
#include "config/ConfigFileHandler.h"
#include "defs/EnumTexts.h"

#include "TestEnv.h"
#include "widgets/WidgetScreenshots.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QFontInfo>
#include <QLabel>
#include <QLocale>

namespace kvt_InitQuarvindTest {

TEST(InitQuarvindTest, StyleSheetAndDarkTheme)
{
    initKelvaneResources();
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
    // The file is named after the running program: an application called abc would log to
    // abc-debug.txt in the cache folder of the test's sandbox.
    EXPECT_EQ(InitQuarvind::getDebugFileName(),
              kvtest::sandboxRoot() + QStringLiteral("/cache/Kelvane/") + QCoreApplication::applicationName()
                  + QStringLiteral("-debug.txt"));
}

TEST(InitQuarvindTest, StartWindowShowsVersionAndClosingEmptiesTheTemporaryFolder)
{
    initKelvaneResources();
    InitQuarvind start;
    start.showVersion();
    EXPECT_TRUE(start.startWindow()->isVisible());
    auto *logo = start.startWindow()->findChild<QLabel *>(QStringLiteral("l_logo"));
    ASSERT_NE(logo, nullptr);
    EXPECT_FALSE(logo->pixmap(Qt::ReturnByValue).isNull());

    // The folder gets a nested file and a hidden one: closing must delete job with all below it,
    // yet keep .keep and the folder itself.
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
    // QDir::Hidden makes the listing include .keep; without it the surviving entry would not show
    // on systems where a leading dot hides a file.
    EXPECT_EQ(QDir(tmp).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
              QStringList{QStringLiteral(".keep")});
}

// The version keeps one decimal even when it is zero (4.0 stays 4.0), while the revision drops
// trailing zeros: 8.0 becomes 8 and 8.25 stays.
TEST(InitQuarvindTest, VersionLineAndImageFilter)
{
    EXPECT_EQ(InitQuarvind::versionLine(QStringLiteral("Kelvane"), 3.9, 8.0),
              QStringLiteral("Kelvane Version 3.9 Revision 8"));
    EXPECT_EQ(InitQuarvind::versionLine(QStringLiteral("Kelvane"), 4.0, 8.25),
              QStringLiteral("Kelvane Version 4.0 Revision 8.25"));
    EXPECT_EQ(InitQuarvind::getImageFileFilter(),
              QStringLiteral("Image files (*.png; *.jpg; *.tif; *.bmp);; PNG (*.png);; JPG (*.jpg);; TIFF "
                             "(*.tif);; BMP (*.bmp)"));
}

TEST(InitQuarvindTest, StatusLineRunsThroughStartAndShutDownInOrder)
{
    initKelvaneResources();
    InitQuarvind start;
    // The list opens with the text present before any signal, so the comparison below covers the
    // initial state as well.
    QStringList seen{start.statusText()};
    QObject::connect(&start, &InitQuarvind::statusChanged, [&seen](const QString &text) { seen << text; });
    // The order the program's entry point calls the operations in.
    start.showVersion();
    start.initScanReader();
    start.closeStartView();
    start.showVersion();
    start.setStatusText(QCoreApplication::translate("main", "Shut down ... please wait"));
    start.closeStartView();
    // Neither showVersion() call adds an entry; each closeStartView() adds the cleaning text, even
    // the second time.
    EXPECT_EQ(seen, (QStringList{QString(), QStringLiteral("Search Faro SDK"),
                                 QStringLiteral("Cleaning temporary files"),
                                 QStringLiteral("Shut down ... please wait"),
                                 QStringLiteral("Cleaning temporary files")}));
    auto *spinner = start.startWindow()->findChild<QWidget *>(QStringLiteral("busyIndicator"));
    ASSERT_NE(spinner, nullptr);
    EXPECT_EQ(start.startWindow()->findChild<QLabel *>(QStringLiteral("start_l_quarvind"))->font().weight(), 75);
}

TEST(InitQuarvindTest, LanguageCases)
{
    auto config = ConfigFileHandler::getInstance();
    const struct {
        const char *stored;
        const char *argument;
        const char *expected;
    } cases[] = {
        {"en", "", "en"},
        {"detect", "", nullptr}, // the system's language (English on a bare system)
        {"en", "xx", "xx"},      // the argument wins and is not stored
    };
    // The stored value is rewritten for each row because the configuration is shared. A null
    // expectation means the result is compared with the system's language instead of a fixed code.
    for (const auto &c : cases) {
        config->setQString(QStringLiteral("Language"), QString::fromLatin1(c.stored));
        const QString code = InitQuarvind::initLanguage(QString::fromLatin1(c.argument));
        if (c.expected) {
            EXPECT_EQ(code, QString::fromLatin1(c.expected)) << c.stored << c.argument;
        } else {
            EXPECT_EQ(code, qvdefs::getSystemLanguage());
        }
        // For a stored en with the argument xx, the call returns xx, yet the configuration must
        // still say en.
        EXPECT_EQ(config->getQString(QStringLiteral("Language"), QString()), QString::fromLatin1(c.stored));
        // The default locale must write 1234 without a group separator, not as 1,234.
        EXPECT_TRUE(QLocale().numberOptions() & QLocale::OmitGroupSeparator);
        // No translation file ships in the test folder: nothing is installed.
        for (const char *name : {"QT-Translator", "QTBase-Translator", "QUARVIND-Translator"}) {
            EXPECT_EQ(qApp->findChild<QObject *>(QString::fromLatin1(name)), nullptr);
        }
    }
}

TEST(InitQuarvindTest, StyleAlwaysWritesDark)
{
    initKelvaneResources();
    auto config = ConfigFileHandler::getInstance();
    // Starting from light shows that updateStyle() replaces a stored theme and does not merely
    // fill in a missing one.
    config->setQString(QStringLiteral("Theme"), QStringLiteral("light"));
    InitQuarvind::updateStyle();
    EXPECT_EQ(config->getQString(QStringLiteral("Theme"), QString()), QStringLiteral("dark"));
    EXPECT_TRUE(qApp->styleSheet().contains(QStringLiteral("#StartQuarvindForm")));
    qApp->setStyleSheet(QString());
}

// Googletest skips names that begin with DISABLED_ unless disabled tests are asked for, so the
// picture is made on demand only.
TEST(InitQuarvindTest, DISABLED_Screenshot)
{
    initKelvaneResources();
    InitQuarvind::updateStyle();
    InitQuarvind start;
    start.showVersion();
    start.initScanReader();
    // Lets pending show and paint events run before the window is captured.
    QApplication::processEvents();
    widgettest::saveScreenshot(*start.startWindow(), QStringLiteral("StartWindow"));
    qApp->setStyleSheet(QString());
}

} // namespace kvt_InitQuarvindTest

// The main window's language choice, Help menu, weekly update check and
// first start, driven through its actions and timers' slots.
#include "mainwindow/MainWindowQuarvind.h"

#include "../messages/MessageTestSupport.h"

#include "ProjectManager.h"
#include "config/ConfigFileHandler.h"
#include "defs/EnumTexts.h"
#include "dialogs/FirstInitDlg.h"
#include "mainwindow/MainWindowForm.h"
#include "updater/Updater.h"

#include "LogCapture.h"
#include "PythonWith.h"
#include "TestEnv.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDesktopServices>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QGridLayout>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QUrl>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

namespace kvt_mainwindow_HelpAndFirstStartTest {

namespace {

// Receives what would go to the desktop's handlers.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    // Registers this object for each scheme. The handlers count for the whole process, so a test
    // keeps a catcher only as long as it wants addresses caught.
    explicit UrlCatcher(QStringList schemes) : schemes_(std::move(schemes))
    {
        for (const QString &s : schemes_) {
            QDesktopServices::setUrlHandler(s, this, "open");
        }
    }
    // Gives the schemes back, so that later addresses take the platform's own way again. The
    // second half of the shortcut sheet test depends on this.
    ~UrlCatcher() override
    {
        for (const QString &s : schemes_) {
            QDesktopServices::unsetUrlHandler(s);
        }
    }
    QList<QUrl> urls;
public slots:
    // QDesktopServices calls this by the name "open" given in the constructor, so it has to stay a
    // slot with that name and a QUrl argument.
    void open(const QUrl &url) { urls << url; }

private:
    QStringList schemes_;
};

// The configuration is one shared instance that outlives each window. Tests therefore set the keys
// they depend on instead of counting on defaults.
std::shared_ptr<ConfigFileHandler> config()
{
    return ConfigFileHandler::getInstance();
}

class HelpAndFirstStartTest : public ::testing::Test
{
protected:
    void SetUp() override { window = std::make_unique<MainWindowQuarvind>(); }
    void TearDown() override
    {
        // The clock is static and outlives the window. A test's clock refers to a local variable
        // that is gone by now, so it is taken out before the window is destroyed.
        MainWindowQuarvind::updateCheckClock() = nullptr;
        window.reset();
    }
    QAction *act(const char *name) const { return window->form().action(QString::fromLatin1(name)); }
    // Returns all checked entries, so a second language left checked makes the comparison fail.
    QStringList checkedLanguages() const
    {
        QStringList out;
        for (QAction *a : window->form().menuSetLanguage->actions()) {
            if (a->isChecked()) {
                out << a->objectName();
            }
        }
        return out;
    }
    // A check is recognised by the line it logs, whether or not a dialog appears.
    static bool updaterRan(const kvtest::LogCapture &log)
    {
        return log.contains(QStringLiteral("Check for update "));
    }

    std::unique_ptr<MainWindowQuarvind> window;
};

TEST_F(HelpAndFirstStartTest, ChoosingALanguageStoresItAndAsksToRestart)
{
    config()->setQString(QStringLiteral("Language"), QStringLiteral("en"));
    // setChecked does not emit triggered, so this prepares the menu without storing a language or
    // asking the question.
    act("actionEnglish")->setChecked(true);
    QStringList questions;
    // The question is modal and trigger() does not come back before it is answered, so the answer
    // has to be in place beforehand.
    kvtest::Answering abort([&questions](QDialog &d) {
        auto *box = qobject_cast<QMessageBox *>(&d);
        ASSERT_TRUE(box);
        questions << box->text();
        box->button(QMessageBox::Abort)->click();
    });
    act("actionGerman")->trigger();
    EXPECT_EQ(checkedLanguages(), QStringList{QStringLiteral("actionGerman")});
    // The language is stored even though the restart was refused; it is then used from the next
    // start.
    EXPECT_EQ(config()->getQString(QStringLiteral("Language"), QString()), QStringLiteral("de"));
    ASSERT_EQ(questions.size(), 1);
    EXPECT_EQ(questions.first(),
              QStringLiteral("Please restart %1 to apply the settings.").arg(QCoreApplication::applicationName()));

    // The checked entry again: stored again, asked again.
    act("actionGerman")->trigger();
    EXPECT_EQ(checkedLanguages(), QStringList{QStringLiteral("actionGerman")});
    EXPECT_EQ(questions.size(), 2);

    // The language codes of the table, "vn" included.
    const struct {
        const char *action;
        const char *code;
    } codes[] = {{"actionLangAutodetect", "detect"}, {"actionChinese", "zh_CN"}, {"actionVietnamese", "vn"},
                 {"actionPortuguese", "pt"},         {"actionHebrew", "he"}};
    // Each trigger asks the restart question too, which the handler above goes on refusing.
    for (const auto &c : codes) {
        act(c.action)->trigger();
        EXPECT_EQ(config()->getQString(QStringLiteral("Language"), QString()), QLatin1String(c.code)) << c.action;
        EXPECT_EQ(checkedLanguages(), QStringList{QLatin1String(c.action)});
    }
}

TEST_F(HelpAndFirstStartTest, RestartEndsTheEventLoopWithEleven)
{
    kvtest::Answering restart([](QDialog &d) {
        auto *box = qobject_cast<QMessageBox *>(&d);
        ASSERT_TRUE(box);
        // The button is searched by its text, as it is not looked up through a standard button
        // role like Abort.
        for (QAbstractButton *b : box->buttons()) {
            if (b->text() == QLatin1String("Restart")) {
                b->click();
                return;
            }
        }
        ADD_FAILURE() << "no Restart button";
    });
    // The application's own loop: it starts and ends clean, so later modal
    // runs of this test program are not ended by the restart's exit.
    QTimer::singleShot(0, act("actionFrench"), &QAction::trigger);
    // The trigger waits in the zero timer until this loop runs, because an exit without a running
    // loop has no effect. exec then returns the code that the restart passed to exit.
    EXPECT_EQ(QApplication::exec(), MainWindowQuarvind::RestartExitCode);
    EXPECT_EQ(config()->getQString(QStringLiteral("Language"), QString()), QStringLiteral("fr"));
}

TEST_F(HelpAndFirstStartTest, WeeklyCheckRunsOnlyAfterAWeekAndStampsFirst)
{
    qint64 now = 1700000000;
    // The clock reads the local variable by reference, so assigning to it lets days pass at once.
    MainWindowQuarvind::updateCheckClock() = [&now] { return now; };
    config()->setLong(QStringLiteral("UpdateCheckLast"), 0); // no stamp

    {
        // Each step gets its own capture, so the log line of an earlier check cannot count for a
        // later one.
        kvtest::LogCapture log;
        window->onUpdateCheck();
        EXPECT_TRUE(updaterRan(log));
        EXPECT_EQ(config()->getLong(QStringLiteral("UpdateCheckLast"), 0), now);
    }
    const qint64 stamp = now;
    // Seconds after the stamp. A week is 7 * 24 * 3600 = 604800 seconds; exactly that is still too
    // early, one second more lets the check run.
    const struct {
        qint64 after;
        bool runs;
    } cases[] = {{1, false}, {604800, false}, {604801, true}};
    for (const auto &c : cases) {
        // A case that ran has moved the stamp, so it is put back before the next one.
        config()->setLong(QStringLiteral("UpdateCheckLast"), stamp);
        now = stamp + c.after;
        kvtest::LogCapture log;
        window->onUpdateCheck();
        EXPECT_EQ(updaterRan(log), c.runs) << c.after;
        // A check that ran leaves the current time as the new stamp; a skipped one leaves the old
        // stamp, so skipping does not push the next check further away.
        EXPECT_EQ(config()->getLong(QStringLiteral("UpdateCheckLast"), 0), c.runs ? now : stamp) << c.after;
    }

    // The menu's check always runs, then shows the dialog, and never moves
    // the stamp; the support action runs the dialog in its support mode.
    config()->setLong(QStringLiteral("UpdateCheckLast"), stamp);
    // One second after the stamp the weekly check would not run, so a check seen now is due to the
    // menu alone.
    now = stamp + 1;
    QStringList shown;
    kvtest::Answering close([&shown](QDialog &d) {
        shown << d.objectName();
        d.reject();
    });
    kvtest::LogCapture log;
    act("actionMenuCheck_for_Updates")->trigger();
    EXPECT_TRUE(updaterRan(log));
    EXPECT_EQ(shown, QStringList{QStringLiteral("UpdaterForm")});
    EXPECT_EQ(config()->getLong(QStringLiteral("UpdateCheckLast"), 0), stamp);
    kvtest::LogCapture support;
    act("actionScreen_share_support")->trigger();
    // The support mode reports on packages.xml but does not write the line by which updaterRan
    // knows an update check.
    EXPECT_TRUE(support.contains(QStringLiteral("Download of packages.xml failed")));
    EXPECT_FALSE(updaterRan(support));
    // The list goes on from the check before: one dialog from that, one from the support action.
    EXPECT_EQ(shown.size(), 2);
}

TEST_F(HelpAndFirstStartTest, ShortcutSheetOpensAsALocalFileOrReports233)
{
    {
        UrlCatcher files({QStringLiteral("file")});
        kvtest::Answering none([](QDialog &d) {
            ADD_FAILURE() << "unexpected dialog " << d.windowTitle().toStdString();
            d.reject();
        });
        act("actionMenuShortcuts")->trigger();
        ASSERT_EQ(files.urls.size(), 1);
        const QString expected = QCoreApplication::applicationDirPath() + QStringLiteral("/shortcuts_Quarvind.pdf");
        EXPECT_EQ(files.urls.first().toString(), QStringLiteral("file://") + expected);
        EXPECT_TRUE(files.urls.first().toString().startsWith(QLatin1String("file:///")));
        EXPECT_FALSE(files.urls.first().toString().startsWith(QLatin1String("file:////")));
    }
    // No program for it (the offscreen platform opens nothing): message 233.
    QStringList texts;
    // The catcher went with its scope, so the address now reaches the platform, and the failure
    // has to bring up exactly one message box.
    kvtest::Answering seen([&texts](QDialog &d) {
        if (auto *box = qobject_cast<QMessageBox *>(&d)) {
            texts << box->text();
        }
        d.reject();
    });
    kvtest::LogCapture log;
    act("actionMenuShortcuts")->trigger();
    ASSERT_EQ(texts.size(), 1);
    EXPECT_TRUE(texts.first().contains(QStringLiteral("The PDF file could not be open."))) << texts.first().toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("Can not Open URL: shortcuts_Quarvind.pdf")));
    // The log also names the folder that was searched, which the user's message need not do.
    EXPECT_TRUE(log.contains(QStringLiteral("in APPDIRPATH: ") + QCoreApplication::applicationDirPath()));
}

TEST_F(HelpAndFirstStartTest, HandbookAddressCarriesLanguageAndApplication)
{
    // The addresses are taken apart by Python's own URL parser, as a second opinion independent of
    // Qt. Without an interpreter that has the module the test stops here.
    const QString python = kvtest::pythonWith(QStringLiteral("urllib.parse"));
    ASSERT_FALSE(python.isEmpty());
    UrlCatcher web({QStringLiteral("https"), QStringLiteral("http")});
    config()->setQString(QStringLiteral("Language"), QStringLiteral("it"));
    kvtest::LogCapture log;
    act("actionMenuHandbook")->trigger();
    EXPECT_TRUE(log.contains(QStringLiteral("Handbook Language: it")));
    // "detect" is not a language, so it must be replaced by the system's language before it goes
    // into the address.
    config()->setQString(QStringLiteral("Language"), QStringLiteral("detect"));
    act("actionMenuHandbook")->trigger();
    ASSERT_EQ(web.urls.size(), 2);
    QStringList lines;
    // A fatal failure in a helper only leaves the helper, so this macro is needed to stop the test
    // as well. The script prints the last part of the path, both values and the sorted names of
    // all parameters; strict parsing makes it fail on a malformed query.
    ASSERT_NO_FATAL_FAILURE(kvtest::runPythonScript(
        python,
        QStringLiteral("import sys, urllib.parse\n"
                       "for line in sys.stdin.read().split():\n"
                       "    u = urllib.parse.urlsplit(line)\n"
                       "    q = urllib.parse.parse_qs(u.query, strict_parsing=True)\n"
                       "    print(u.path.rsplit('/', 1)[-1], q['lang'][0], q['app'][0], sorted(q))\n"),
        web.urls[0].toEncoded() + "\n" + web.urls[1].toEncoded(), lines));
    const QString app = QCoreApplication::applicationName();
    // With "it" set, the first line reads "handbook.php it", the application's name and then
    // ['app', 'lang']. The list of names shows that no further parameter is sent.
    EXPECT_EQ(lines, (QStringList{QStringLiteral("handbook.php it %1 ['app', 'lang']").arg(app),
                                  QStringLiteral("handbook.php %1 %2 ['app', 'lang']")
                                      .arg(qvdefs::getSystemLanguage(), app)}));
}

// Started as a child process with a French locale by the test below.
TEST_F(HelpAndFirstStartTest, DISABLED_PrintHandbookAddress)
{
    UrlCatcher web({QStringLiteral("https"), QStringLiteral("http")});
    config()->setQString(QStringLiteral("Language"), QStringLiteral("detect"));
    act("actionMenuHandbook")->trigger();
    ASSERT_EQ(web.urls.size(), 1);
    // The marker lets the parent process find the address among the test framework's own output.
    printf("HANDBOOK %s\n", web.urls.first().toEncoded().constData());
    fflush(stdout);
}

// The system language comes from the environment a process starts with, so it is tested in a new
// process instead of by changing this one. No window is needed here, hence no fixture.
TEST(HelpAndFirstStartLocale, DetectOnAFrenchSystemAsksForTheFrenchHandbook)
{
    const QString python = kvtest::pythonWith(QStringLiteral("urllib.parse"));
    ASSERT_FALSE(python.isEmpty());
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // LC_ALL overrides the other locale variables, so the result does not depend on the machine's
    // own settings.
    env.insert(QStringLiteral("LC_ALL"), QStringLiteral("fr_FR.UTF-8"));
    env.insert(QStringLiteral("LANG"), QStringLiteral("fr_FR.UTF-8"));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    child.setProcessEnvironment(env);
    // Runs this same test program again, limited to the one disabled test that prints the address.
    child.start(QCoreApplication::applicationFilePath(),
                {QStringLiteral("--gtest_also_run_disabled_tests"),
                 QStringLiteral("--gtest_filter=HelpAndFirstStartTest.DISABLED_PrintHandbookAddress")});
    ASSERT_TRUE(child.waitForFinished(120000));
    const QString out = QString::fromUtf8(child.readAllStandardOutput());
    // The exit code is not zero if a check failed in the child; its output is then shown as the
    // reason.
    ASSERT_EQ(child.exitCode(), 0) << out.toStdString();
    // Takes what follows the marker up to the end of that line. Without the marker the result is
    // empty, and the script below fails on the missing "lang".
    const QString url = out.section(QStringLiteral("HANDBOOK "), 1).section(QLatin1Char('\n'), 0, 0);
    QStringList lines;
    ASSERT_NO_FATAL_FAILURE(kvtest::runPythonScript(
        python,
        QStringLiteral("import sys, urllib.parse\n"
                       "q = urllib.parse.parse_qs(urllib.parse.urlsplit(sys.stdin.read().strip()).query)\n"
                       "print(q['lang'][0], q['app'][0])\n"),
        url.toUtf8(), lines));
    EXPECT_EQ(lines, QStringList{QStringLiteral("fr ") + QCoreApplication::applicationName()});
}

TEST_F(HelpAndFirstStartTest, BugReportOnlyLogs)
{
    // Catches web and file addresses alike, so an address opened by the action would be counted
    // and not leave the test.
    UrlCatcher all({QStringLiteral("file"), QStringLiteral("https"), QStringLiteral("http")});
    kvtest::Answering none([](QDialog &d) {
        ADD_FAILURE() << "unexpected dialog";
        d.reject();
    });
    kvtest::LogCapture log;
    act("actionMenuBug_report")->trigger();
    EXPECT_TRUE(log.contains(QStringLiteral("Start Bug Report Tool")));
    EXPECT_TRUE(all.urls.isEmpty());
}

TEST_F(HelpAndFirstStartTest, FirstStartShowsTheDialogOnceAndApplyChoosesImperialUnits)
{
    const QString xmllint = QStringLiteral("xmllint");
    // Starting from metres means that the "ft" read at the end can only come from the choice made
    // in the dialog.
    config()->setQString(QStringLiteral("GlobalUnit"), QStringLiteral("m"));
    // This bit of the wait flags makes onFirstTimeInit show its dialog.
    config()->setWaitFlag(16384, true);
    QStringList visible;
    kvtest::Answering apply([&visible](QDialog &d) {
        auto *dialog = qobject_cast<FirstInitDlg *>(&d);
        ASSERT_TRUE(dialog);
        for (QWidget *w : dialog->findChildren<QWidget *>()) {
            auto *label = qobject_cast<QLabel *>(w);
            // A label without text counts as visible to Qt but shows nothing to the user, so it is
            // left out of the list.
            if (w->isVisible() && !(label && label->text().isEmpty())) {
                visible << w->objectName();
            }
        }
        dialog->ui.cb_imperial->setChecked(true);
        // The signal is sent directly, since the dialog acts on the press of the button. This has
        // to come last, as it ends the dialog.
        emit dialog->ui.pb_apply->pressed();
    });
    window->onFirstTimeInit();
    EXPECT_EQ(apply.runs, 1);
    // Sorted because the order in which the child widgets are found does not matter here.
    visible.sort();
    EXPECT_EQ(visible, (QStringList{QStringLiteral("cb_imperial"), QStringLiteral("l_imperial"),
                                    QStringLiteral("pb_apply")}));
    // Showing the dialog has used up the flag, which is why the second call below does nothing.
    EXPECT_FALSE(config()->getWaitFlag(16384));
    // Saved by the dialog: read back from the file.
    const QString file = config()->getFilePath();
    ASSERT_FALSE(file.isEmpty());
    QProcess lint;
    // An outside tool reads the file, so a value held only in memory would not pass.
    lint.start(xmllint, {QStringLiteral("--xpath"), QStringLiteral("string(//GlobalUnit)"), file});
    ASSERT_TRUE(lint.waitForFinished(30000));
    EXPECT_EQ(QString::fromUtf8(lint.readAllStandardOutput()).trimmed(), QStringLiteral("ft"));

    // Next start: nothing.
    window->onFirstTimeInit();
    EXPECT_EQ(apply.runs, 1);

    // "Restore default settings" sets every bit again: shown once more.
    kvtest::Answering abort([](QDialog &d) {
        // Two kinds of dialog arrive here: the question that follows the restore, which gets
        // Abort, and the first-start dialog, which is rejected.
        if (auto *box = qobject_cast<QMessageBox *>(&d)) {
            box->button(QMessageBox::Abort)->click();
        } else {
            d.reject();
        }
    });
    act("actionMenuRestore_Default_Setting")->trigger();
    EXPECT_TRUE(config()->getWaitFlag(16384));
    window->onFirstTimeInit();
    // One run for the question and one for the first-start dialog.
    EXPECT_EQ(abort.runs, 2);
    // Rejecting the dialog clears the flag too, so it does not come back at each start until it is
    // applied.
    EXPECT_FALSE(config()->getWaitFlag(16384));
}

// An automatic check whose packages list cannot be fetched shows nothing,
// neither while it waits nor after, and says why in the log; the menu's
// check that fails shows its dialog with the error.
TEST_F(HelpAndFirstStartTest, AFailedAutomaticCheckShowsNoDialog)
{
    qint64 now = 1700000000;
    MainWindowQuarvind::updateCheckClock() = [&now] { return now; };
    config()->setLong(QStringLiteral("UpdateCheckLast"), 0);
    QStringList visibleWhileChecking;
    // Stands in for the download. It is called in the middle of a check, which makes it the place
    // to see whether an updater window is open while the check waits.
    Updater::transport() = [&visibleWhileChecking](const QUrl &, int, Updater *, bool *ok) {
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            if (qobject_cast<Updater *>(widget) && widget->isVisible()) {
                visibleWhileChecking << widget->objectName();
            }
        }
        *ok = false;
        return QByteArray();
    };
    QStringList shown;
    QString shownText;
    kvtest::Answering close([&](QDialog &d) {
        shown << d.objectName();
        // The text is read before the dialog is rejected, while the updater certainly still
        // exists.
        if (auto *updater = qobject_cast<Updater *>(&d)) {
            shownText = updater->ui.sl_info->text();
        }
        d.reject();
    });
    {
        kvtest::LogCapture log;
        window->onUpdateCheck();
        EXPECT_TRUE(updaterRan(log));
        EXPECT_TRUE(log.contains(QStringLiteral("Package file download failed"))) << log.text().toStdString();
    }
    // Both lists have to be empty at this point: one covers the time during the check, the other
    // any dialog after it.
    EXPECT_TRUE(visibleWhileChecking.isEmpty()) << visibleWhileChecking.join(QLatin1Char(' ')).toStdString();
    EXPECT_TRUE(shown.isEmpty()) << shown.join(QLatin1Char(' ')).toStdString();

    act("actionMenuCheck_for_Updates")->trigger();
    // The transport is static and its function refers to local variables, so it is taken out
    // before they go.
    Updater::transport() = nullptr;
    // The automatic check added nothing to these lists, so the single entry in each belongs to the
    // menu's check.
    EXPECT_EQ(visibleWhileChecking, QStringList{QStringLiteral("UpdaterForm")});
    EXPECT_EQ(shown, QStringList{QStringLiteral("UpdaterForm")});
    EXPECT_TRUE(shownText.contains(QStringLiteral("Something went wrong"))) << shownText.toStdString();
}

// A first start with a newer version offered whose address is another
// host's: the update offer is not even scheduled while the first-start
// dialog is open; it comes once that is answered, Return on it presses
// Close (not Download), and nothing goes to the browser.
TEST_F(HelpAndFirstStartTest, UpdateOfferComesAfterTheFirstStartDialogAndReturnOpensNothing)
{
    // The set-up's window would run its own first-start step.
    window.reset();
    config()->setWaitFlag(16384, true);
    config()->setBool(QStringLiteral("UpdateCheck"), true);
    config()->setLong(QStringLiteral("UpdateCheckLast"), 0);
    // Version 99 is meant to be newer than the running program, so that an update is offered.
    const QByteArray list = "<?xml version=\"1.0\"?>\n<KVO><Packages application=\""
                            + QCoreApplication::applicationName().toUtf8()
                            + "\" version=\"99\" revision=\"0\" url=\"https://other.example/any/page/the/list/names\"/>"
                              "</KVO>\n";
    Updater::transport() = [list](const QUrl &, int, Updater *, bool *ok) {
        *ok = true;
        return list;
    };
    // The configuration of a fresh user is read when the window is made.
    window = std::make_unique<MainWindowQuarvind>();
    UrlCatcher links({QStringLiteral("https"), QStringLiteral("http")});
    QStringList order;
    // These three start with the values that would fail the test, so a dialog that never appears
    // cannot pass as a good result.
    bool updateDueWithFirstStart = true;
    bool downloadIsDefault = true;
    bool closedByReturn = false;
    kvtest::Answering answer([&](QDialog &d) {
        order << d.objectName();
        if (auto *first = qobject_cast<FirstInitDlg *>(&d)) {
            auto *timer = window->findChild<QTimer *>(QStringLiteral("updateCheckTimer"));
            // A timer that does not exist or is not running both mean that no update check is
            // scheduled yet.
            updateDueWithFirstStart = timer && timer->isActive();
            emit first->ui.pb_apply->pressed();
        } else if (auto *updater = qobject_cast<Updater *>(&d)) {
            downloadIsDefault = updater->ui.b_continue->isDefault();
            EXPECT_TRUE(updater->ui.b_continue->isEnabled());
            // Return presses a dialog's default button. Whether the dialog closed is read straight
            // afterwards, before the reject that would close it in any case.
            QTest::keyClick(updater, Qt::Key_Return);
            closedByReturn = !updater->isVisible();
            d.reject();
        } else {
            d.reject();
        }
    });
    // Fires the window's own timer at once instead of waiting out its delay.
    window->findChild<QTimer *>(QStringLiteral("firstTimeInitTimer"))->start(0);
    ASSERT_TRUE(kvtest::waitFor([&order] { return !order.isEmpty(); }, 60000));
    EXPECT_FALSE(updateDueWithFirstStart);
    auto *updateCheck = window->findChild<QTimer *>(QStringLiteral("updateCheckTimer"));
    ASSERT_TRUE(updateCheck);
    // Answering the first dialog has scheduled the update check. Its timer is then shortened in
    // the same way.
    EXPECT_TRUE(updateCheck->isActive());
    updateCheck->start(0);
    ASSERT_TRUE(kvtest::waitFor([&order] { return order.size() > 1; }, 60000));
    Updater::transport() = nullptr;
    // The order of the names shows that the offer came second and that each dialog appeared once.
    EXPECT_EQ(order, (QStringList{QStringLiteral("FirstInitForm"), QStringLiteral("UpdaterForm")}));
    EXPECT_FALSE(downloadIsDefault);
    EXPECT_TRUE(closedByReturn);
    EXPECT_TRUE(links.urls.isEmpty());
}

TEST(FirstInitDlg, ApplyWithoutTheBoxOrClosingChangesNothing)
{
    auto config = ConfigFileHandler::getInstance();
    config->setQString(QStringLiteral("GlobalUnit"), QStringLiteral("m"));
    {
        FirstInitDlg dialog;
        EXPECT_EQ(dialog.windowTitle(), QStringLiteral("First Init Settings"));
        EXPECT_EQ(dialog.windowModality(), Qt::ApplicationModal);
        EXPECT_EQ(dialog.ui.cb_toolbarBehavior->count(), 3);
        // The theme pictures are in the program's resources (the buttons are hidden, their
        // icons still load when the dialog is built).
        for (const char *picture : {":/img/lighttheme.svg", ":/img/darktheme.svg"}) {
            EXPECT_FALSE(QIcon(QString::fromLatin1(picture)).pixmap(100, 100).isNull()) << picture;
        }
        dialog.show();
        // click() sends pressed as well as released and clicked, so it reaches the dialog's
        // handler like a real press.
        dialog.ui.pb_apply->click();
        EXPECT_FALSE(dialog.isVisible());
        EXPECT_EQ(dialog.result(), 0);
    }
    {
        FirstInitDlg dialog;
        dialog.show();
        dialog.ui.cb_imperial->setChecked(true);
        // Here the box is ticked but the dialog is closed without Apply, so the choice has to be
        // dropped.
        dialog.close();
    }
    // Checked once for both ways out: an Apply without the tick and a close with it.
    EXPECT_EQ(config->getQString(QStringLiteral("GlobalUnit"), QString()), QStringLiteral("m"));
}

// The theme and toolbar choices are hidden: they leave no empty band above
// the unit choice, and the dialog is no higher than what it shows.
TEST(FirstInitDlg, HiddenChoicesTakeNoRoom)
{
    FirstInitDlg dialog;
    dialog.show();
    // The positions below are final only after the window has been laid out and shown.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
    const QMargins margins = dialog.layout()->contentsMargins();
    const QMargins grid = dialog.ui.gridLayout->contentsMargins();
    // Label and box share a row but may differ in height, so the row is measured from the higher
    // top to the lower bottom of the two.
    const QRect label = dialog.ui.l_imperial->geometry();
    const QRect box = dialog.ui.cb_imperial->geometry();
    // The gap above the button may hold the grid's bottom margin and one layout spacing, with two
    // pixels to spare. A negative spacing counts as zero.
    const QRect apply = dialog.ui.pb_apply->geometry();
    // The unit row is the first one.
    EXPECT_LE(std::min(label.top(), box.top()), margins.top() + grid.top() + 2);
    // The button follows it with one gap of layout spacing.
    EXPECT_LE(apply.top() - std::max(label.bottom(), box.bottom()),
              grid.bottom() + std::max(0, dialog.layout()->spacing()) + 2);
    // QRect::bottom() is the last row inside the button, one less than top plus height. With a
    // height of 100, a bottom of 90 and a margin of 9 the difference is 10, which the two spare
    // pixels cover.
    EXPECT_LE(dialog.height() - apply.bottom(), margins.bottom() + 2);
    EXPECT_EQ(dialog.width(), 431);
}

} // namespace

} // namespace kvt_mainwindow_HelpAndFirstStartTest

#include "HelpAndFirstStartTest.moc"

#include "mainwindow/MainWindowQuarvind.h"

#include "../messages/MessageTestSupport.h"
#include "ProjectFixture.h"
#include "ViewWindowsTestSupport.h"

#include "ProjectManager.h"
#include "QvpFileHandler.h"
#include "config/ConfigFileHandler.h"
#include "elements/ElementFactory.h"
#include "elements/ElementRegistration.h"
#include "elements/annotation/ElementText.h"
#include "index/ZRDx.h"
#include "jobs/TestTasks.h"
#include "layout/KvoFileHandler.h"
#include "dialogs/FirstInitDlg.h"
#include "import/NewProjectFile.h"
#include "mainwindow/RecentProjects.h"
#include "mdi/QCustomMdiArea.h"
#include "mdi/QCustomMdiSubWindow.h"
#include "mvc/MVCModelBase.h"
#include "project/TaskTable.h"
#include "viewer2d/MVCViewer2d.h"
#include "task/BaseProcessTask.h"

#include "FileFaults.h"
#include "HeldElsewhere.h"
#include "LogCapture.h"
#include "TestEnv.h"
#include "TreeListing.h"

#include "import/MVCImportView.h"
#include "widgets/DeadWheel.h"
#include "registration/QClusterTreeView.h"

#include <QTabWidget>
#include <gtest/gtest.h>

#include <QDomDocument>
#include <QScrollBar>
#include <QtTest/QTest>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QLabel>
#include <QMdiSubWindow>
#include <QPointer>
#include <QProcess>
#include <QMenu>
#include <QThread>
#include <QTimer>
#include <QToolBar>

#include <algorithm>
#include <atomic>
#include <memory>
#include <vector>
#include <cmath>

namespace kvt_mainwindow_MainWindowProjectTest {

inline namespace local {

std::shared_ptr<ProjectManager> manager()
{
    return ProjectManager::getInstance();
}

bool projectOpen()
{
    return static_cast<bool>(manager()->getQvpFile());
}

// The top, front and left layouts of the project, plain sheets of 2 x 1
// tiles; their "<Layout>" entries for the project file.
QByteArray writeStandardLayouts(const viewwindows::Project &p)
{
    QByteArray layouts;
    for (const char *view : {"top", "front", "left"}) {
        const QString name = QString::fromLatin1(view) + ".kvo";
        p.writeLayout(p.orthoFolder() + name, view, 2, 1, "#ffffff");
        layouts += "<Layout type=\"standard\"><Name>" + QByteArray(view) + "</Name><FilePath type=\"kvo\">"
                   "Hall_Results/Orthophotos/" + name.toUtf8() + "</FilePath></Layout>\n";
    }
    return layouts;
}

// A PTX file of scans standing 2 m apart along x, each of cols x rows
// samples of a sphere of 3 m around it.
QByteArray sphereScansPtx(int scans, int cols, int rows)
{
    QByteArray text;
    for (int s = 0; s < scans; ++s) {
        text += QByteArray::number(cols) + "\n" + QByteArray::number(rows) + "\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n";
        text += "1 0 0 0\n0 1 0 0\n0 0 1 0\n" + QByteArray::number(2 * s) + " 0 1.5 1\n";
        for (int c = 0; c < cols; ++c) {
            for (int r = 0; r < rows; ++r) {
                const double az = 2 * M_PI * (c + 0.5) / cols;
                const double el = -M_PI / 2 + M_PI * (r + 0.5) / rows;
                text += QByteArray::number(3 * std::cos(el) * std::cos(az), 'f', 4) + " "
                        + QByteArray::number(3 * std::cos(el) * std::sin(az), 'f', 4) + " "
                        + QByteArray::number(3 * std::sin(el), 'f', 4) + " 0.5\n";
            }
        }
    }
    return text;
}


// Answers every modal window: message boxes with their default (or first)
// button, password inputs from a list (empty entry: Cancel), file dialogs
// with a chosen file; records what was shown.
class Answers
{
public:
    Answers()
        : answering([this](QDialog &d) { answer(d); })
    {
    }

    QStringList passwords;      // answers for the password input, in turn
    QStringList passwordTitles; // titles of the password inputs
    QStringList texts;          // texts of the message boxes, in order
    int questionAnswer = QMessageBox::No;
    QString chosenFile;         // file dialogs: accepted with it, empty: cancelled
    QStringList fileDialogTitles;

    int count(const QString &part) const
    {
        int n = 0;
        for (const QString &t : texts) {
            n += t.contains(part) ? 1 : 0;
        }
        return n;
    }

private:
    void answer(QDialog &dialog)
    {
        if (auto *input = qobject_cast<QInputDialog *>(&dialog)) {
            passwordTitles << input->windowTitle();
            EXPECT_EQ(input->textEchoMode(), QLineEdit::Password);
            const QString next = passwords.isEmpty() ? QString() : passwords.takeFirst();
            if (next.isEmpty()) {
                input->reject();
            } else {
                input->setTextValue(next);
                input->accept();
            }
            return;
        }
        if (auto *files = qobject_cast<QFileDialog *>(&dialog)) {
            fileDialogTitles << files->windowTitle();
            if (chosenFile.isEmpty()) {
                files->reject();
            } else {
                files->selectFile(chosenFile);
                QMetaObject::invokeMethod(files, "accept");
            }
            return;
        }
        if (auto *box = qobject_cast<QMessageBox *>(&dialog)) {
            texts << box->text();
            if (QAbstractButton *b = box->button(static_cast<QMessageBox::StandardButton>(questionAnswer))) {
                b->click();
                return;
            }
            if (box->defaultButton()) {
                box->defaultButton()->click();
                return;
            }
        }
        // The message service's own window (notes): its label texts.
        QStringList labels;
        for (QLabel *label : dialog.findChildren<QLabel *>()) {
            labels << label->text();
        }
        texts << labels.join(QLatin1Char('|'));
        dialog.accept();
    }

    kvtest::Answering answering;
};

class MainWindowProjectTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dir = kvtest::makeTempDir("mwproject");
        ConfigFileHandler::getInstance()->setQStringList(QStringLiteral("RecentOpenedQVP"), {});
        window = std::make_unique<MainWindowQuarvind>();
    }
    void TearDown() override
    {
        // Jobs that an opening started may still report.
        Answers drain;
        manager()->closeProject();
        QCoreApplication::processEvents();
        window.reset();
    }

    kvtest::FixtureProject project(QList<kvtest::FixtureScan> scans) const
    {
        kvtest::FixtureProject p;
        p.dir = dir;
        p.scans = std::move(scans);
        return p;
    }

    QAction *act(const char *name) const { return window->form().action(QString::fromLatin1(name)); }

    QString dir;
    std::unique_ptr<MainWindowQuarvind> window;
};

} // namespace

TEST_F(MainWindowProjectTest, NameWithoutProjectSuffixOnlyStoresTheFolder)
{
    Answers answers;
    kvtest::writeFileText(dir + "/sub/notes.txt", "x");
    EXPECT_FALSE(window->openQvpProject(dir + "/sub/notes.txt", true));
    EXPECT_EQ(ConfigFileHandler::getInstance()->getQString(QStringLiteral("QVPPath"), QString()), dir + "/sub");
    EXPECT_TRUE(answers.texts.isEmpty());
    EXPECT_FALSE(projectOpen());
}

// Opening stores the folder and saves the settings on the side: a
// configuration file that cannot be replaced (a folder in its place) is a
// warning naming the file, and the user is asked nothing.
TEST_F(MainWindowProjectTest, SettingsThatCannotBeSavedWhileOpeningAreAWarning)
{
    const QString path = ConfigFileHandler::getInstance()->getFilePath();
    ASSERT_FALSE(path.isEmpty());
    QFile::remove(path);
    ASSERT_TRUE(QDir().mkpath(path + "/blocker"));
    Answers answers;
    {
        kvtest::LogCapture warnings(kvtest::LogCapture::SkipDebug);
        EXPECT_FALSE(window->openQvpProject(dir + "/sub/notes.txt", true));
        EXPECT_TRUE(warnings.contains(path)) << warnings.text().toStdString();
    }
    EXPECT_TRUE(answers.texts.isEmpty()) << answers.texts.join('\n').toStdString();
    QDir(path).removeRecursively();
    EXPECT_TRUE(ConfigFileHandler::getInstance()->save());
}

TEST_F(MainWindowProjectTest, FailedOpeningsLeaveNoProjectOpen)
{
    struct Case {
        const char *what;
        const char *message;
    } cases[] = {
        {"unreadable project file", "could not be read or is not available"},
        {"no scan source", "could not be read or is not available"},
        {"missing container", "scan files are invalid"},
        {"password cancelled", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Answers answers;
        auto p = project({{"a", 0, 0, 0}, {"b", 5, 0, 0}});
        p.dir = dir + "/" + QString::fromLatin1(c.what).replace(' ', '_');
        if (QString(c.what) == "missing container") {
            p.scans[1].containerPresent = false;
        }
        if (QString(c.what) == "no scan source") {
            p.listScanSource = false;
        }
        if (QString(c.what) == "password cancelled") {
            p.scans[0].password = "secret";
        }
        const QString file = p.write();
        if (QString(c.what) == "unreadable project file") {
            kvtest::writeFileText(file, "<QVP version=\"4\"><Project>");
        }
        const QByteArray indexBefore = kvtest::readAll(p.indexFile());

        EXPECT_FALSE(window->openQvpProject(file, true));
        EXPECT_FALSE(projectOpen());
        EXPECT_FALSE(manager()->getScanIndex());
        EXPECT_FALSE(manager()->getMVCModel());
        EXPECT_FALSE(act("actionMenu_Close")->isEnabled());
        EXPECT_TRUE(window->getMdiArea()->isStartPageShown());
        if (*c.message) {
            ASSERT_EQ(answers.texts.size(), 1) << answers.texts.join('|').toStdString();
            EXPECT_TRUE(answers.texts.first().contains(c.message)) << answers.texts.first().toStdString();
        } else {
            EXPECT_TRUE(answers.texts.isEmpty());
        }
        if (QString(c.what) == "missing container") {
            EXPECT_TRUE(answers.texts.first().contains("<br>b.zrd"));
            EXPECT_FALSE(answers.texts.first().contains("a.zrd"));
        }
        EXPECT_EQ(kvtest::readAll(p.indexFile()), indexBefore);
    }
}

TEST_F(MainWindowProjectTest, OpenedProjectSetsUpTheWindowAndCloseTakesItDown)
{
    Answers answers;
    auto p = project({{"a", 0, 0, 0}, {"b", 5, 2, 0}});
    p.name = QStringLiteral("Hall");
    const QString file = p.write();
    ASSERT_TRUE(window->openQvpProject(file, false));
    EXPECT_TRUE(answers.texts.isEmpty()) << answers.texts.join('|').toStdString();
    ASSERT_TRUE(projectOpen());
    ASSERT_TRUE(manager()->getScanIndex());
    EXPECT_EQ(manager()->getScanIndex()->getScanIDs().size(), 2);
    EXPECT_TRUE(manager()->getMVCModel());
    EXPECT_FALSE(window->getMdiArea()->isStartPageShown());
    EXPECT_EQ(window->getMdiArea()->viewMode(), QMdiArea::SubWindowView);
    EXPECT_TRUE(window->windowTitle().endsWith(" - Terrestrial - Hall")) << window->windowTitle().toStdString();
    for (const char *name : {"actionMenu_Close", "actionMenu_Save", "actionArchivate_project", "actionMenuTopView"}) {
        EXPECT_TRUE(act(name)->isEnabled()) << name;
    }
    EXPECT_TRUE(window->form().sketchToolBar->isEnabled());
    EXPECT_TRUE(window->getSelectToolBar()->isEnabled());
    EXPECT_EQ(ConfigFileHandler::getInstance()->getQStringList(QStringLiteral("RecentOpenedQVP"), {}).value(0),
              file);
    ASSERT_FALSE(window->getRecentActions().isEmpty());
    EXPECT_EQ(window->getRecentActions().first()->text(), recentprojects::menuText(file));
    // The scans of the index and the 3D view settings element are in the model.
    EXPECT_EQ(manager()->getMVCModel()->getElementsOfType(1031).size(), 2);
    EXPECT_EQ(manager()->getMVCModel()->getElementsOfType(1052).size(), 1);

    EXPECT_TRUE(window->onCloseProjectFile());
    EXPECT_FALSE(projectOpen());
    EXPECT_FALSE(manager()->getScanIndex());
    EXPECT_TRUE(window->getMdiArea()->isStartPageShown());
    EXPECT_FALSE(act("actionMenu_Close")->isEnabled());
    EXPECT_FALSE(window->form().sketchToolBar->isEnabled());
    EXPECT_FALSE(window->windowTitle().contains(" - ")) << window->windowTitle().toStdString();
}

// A project the converter made in a folder whose name holds a backslash (an
// ordinary character of a file name here) opens with its scans and its three
// standard views, also when its stored paths were turned into Windows form;
// the recent list keeps its name as it is.
TEST_F(MainWindowProjectTest, ConvertedProjectInAFolderNamedWithABackslashOpensWithItsViews)
{
    const QString folder = dir + QStringLiteral("/Hall\\2024");
    ASSERT_TRUE(QDir().mkpath(folder));
    const QString ptx = dir + QStringLiteral("/two.ptx");
    kvtest::writeFileText(ptx, sphereScansPtx(2, 48, 24));
    const QString file = folder + QStringLiteral("/P.qvp");
    QProcess converter;
    converter.start(QStringLiteral(KV_GUI_ZRDCONVERTER_BIN), {QStringLiteral("--project"), file, ptx});
    ASSERT_TRUE(converter.waitForFinished(120000));
    ASSERT_EQ(converter.exitCode(), 0) << converter.readAllStandardError().toStdString();
    const QByteArray made = kvtest::readAll(file);
    ASSERT_TRUE(made.contains("P_Results/Orthophotos/Standard_Top.kvo")) << made.toStdString();

    const struct {
        const char *what;
        bool windowsForm;   // the project file's stored paths with backslashes
        bool throughDialog; // chosen in the open dialog, else named
    } cases[] = {
        {"as the converter wrote it", false, false},
        {"chosen in the open dialog", false, true},
        {"stored with backslashes", true, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QByteArray text = made;
        if (c.windowsForm) {
            text.replace("P_PointCloud/", "P_PointCloud\\").replace("P_Results/Orthophotos/", "P_Results\\Orthophotos\\");
        }
        kvtest::writeFileText(file, text);
        Answers answers;
        answers.chosenFile = file;
        ASSERT_TRUE(c.throughDialog ? window->onOpenProjectFile() : window->openQvpProject(file, true))
            << answers.texts.join('|').toStdString();
        EXPECT_TRUE(answers.texts.isEmpty()) << answers.texts.join('|').toStdString();
        ASSERT_TRUE(manager()->getScanIndex());
        EXPECT_EQ(manager()->getScanIndex()->getScanIDs().size(), 2);
        EXPECT_EQ(manager()->getMVCModel()->getElementsOfType(1031).size(), 2);
        QStringList standard;
        for (QMdiSubWindow *sub : window->getMdiArea()->subWindowList()) {
            auto *custom = qobject_cast<QCustomMdiSubWindow *>(sub);
            if (custom && custom->getViewType() == MVCViewBase::WTYPE_STANDARD && custom->kvoHandler) {
                standard << QFileInfo(custom->kvoHandler->getFilePath()).fileName();
            }
        }
        standard.sort();
        EXPECT_EQ(standard.join(QLatin1Char(' ')).toStdString(), "Standard_Front.kvo Standard_Left.kvo Standard_Top.kvo");
        EXPECT_EQ(ConfigFileHandler::getInstance()->getQStringList(QStringLiteral("RecentOpenedQVP"), {}).value(0),
                  file);
        ASSERT_TRUE(manager()->closeProject());
        QCoreApplication::processEvents();
    }
}

// A project closed and opened again, five times in one run of the program,
// leaves the window as the first opening did: the import view guards each of
// its fields once (its fields' wheel filters do not pile up with every
// element an opening shows), and a close hands back every object the
// project's opening made.
TEST_F(MainWindowProjectTest, EveryReopeningLeavesTheWindowAsTheFirstOpeningDid)
{
    const QString ptx = dir + QStringLiteral("/three.ptx");
    kvtest::writeFileText(ptx, sphereScansPtx(3, 48, 24));
    const QString file = dir + QStringLiteral("/Reopened/R.qvp");
    QProcess converter;
    converter.start(QStringLiteral(KV_GUI_ZRDCONVERTER_BIN), {QStringLiteral("--project"), file, ptx});
    ASSERT_TRUE(converter.waitForFinished(120000));
    ASSERT_EQ(converter.exitCode(), 0) << converter.readAllStandardError().toStdString();

    auto *import = qobject_cast<MVCImportView *>(window->getDock(MainWindow::ImportViewDock));
    ASSERT_TRUE(import);
    auto settle = [] {
        for (int k = 0; k < 3; ++k) {
            QCoreApplication::processEvents();
            QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        }
    };
    struct Counts {
        int filters = 0;     // wheel filters in the import view
        int openObjects = 0; // objects of the window, the project open
        int closedObjects = 0;
    };
    QList<Counts> cycles;
    for (int cycle = 0; cycle < 6; ++cycle) {
        SCOPED_TRACE(cycle);
        Answers answers;
        ASSERT_TRUE(window->openQvpProject(file, true)) << answers.texts.join('|').toStdString();
        settle();
        ASSERT_TRUE(manager()->getScanIndex());
        Counts counts;
        counts.filters = import->findChildren<DeadWheel *>().size();
        counts.openObjects = window->findChildren<QObject *>().size();
        ASSERT_TRUE(window->onCloseProjectFile());
        settle();
        counts.closedObjects = window->findChildren<QObject *>().size();
        cycles << counts;
    }
    // The first close leaves a few objects the window keeps from then on
    // (made once, when first needed): the openings after it are compared
    // with the second.
    for (int cycle = 1; cycle < cycles.size(); ++cycle) {
        SCOPED_TRACE(cycle);
        EXPECT_EQ(cycles[cycle].filters, cycles[0].filters);
        EXPECT_EQ(cycles[cycle].openObjects, cycles[1].openObjects);
        EXPECT_EQ(cycles[cycle].closedObjects, cycles[0].closedObjects);
    }
}

// Opening a project takes back what saves and runs of its files that were
// killed left beside them: the temporary files of writers that are gone, of
// the project file, the scan index, a layout file and the layout's settings,
// and the drawings of its layouts (those it opens and those it does not).
// Those a live writer holds (another program saving, a converter run) stay.
TEST_F(MainWindowProjectTest, OpeningTakesBackTheTemporaryFilesOfGoneWritersNotOfLiveOnes)
{
    viewwindows::Project p;
    p.writeIndex({{0, "S0", "registered", true, 0.0, 1.0, true}, {1, "S1", "registered", true, 6.0, 1.0, true}});
    const QString ortho = p.orthoFolder();
    p.writeLayout(ortho + "plan.kvo", "top", 2, 1, "#ffffff");
    p.writeQvp("terrestrial", writeStandardLayouts(p) + "<Layout><Name>plan</Name><FilePath type=\"kvo\">"
                                                        "Hall_Results/Orthophotos/plan.kvo</FilePath></Layout>\n");
    const QString one = QStringLiteral("{0f8fad5b-d9cb-469f-a165-70867728950e}");
    const QString two = QStringLiteral("{7c9e6679-7425-40de-944b-e07fc1f90ae7}");
    const struct {
        QString gone;
        QString live;
    } beside[] = {
        {p.dir + "/.Hall.qvp.0123456789ab.tmp", p.dir + "/Hall" + two + ".tmp"},
        {p.dir + "/Hall_PointCloud/Hall" + one + ".tmp", p.dir + "/Hall_PointCloud/.Hall.zrdx.ba9876543210.tmp"},
        {ortho + "top" + one + ".tmp", ortho + ".top.kvo.ba9876543210.tmp"},
        {ortho + "top_info/.layout.xml.0123456789ab.tmp", ortho + "top_info/layout" + two + ".tmp"},
        {ortho + "top_results/.top_layout.dxf.0123456789ab.tmp", ortho + "top_results/.top_layout.dxf.ba9876543210.tmp"},
        {ortho + ".plan_layout.dxf.0123456789ab.tmp", ortho + "plan_results/.plan_layout_absolute.dxf.ba9876543210.tmp"},
    };
    std::vector<std::unique_ptr<kvtest::HeldElsewhere>> writers;
    for (const auto &b : beside) {
        kvtest::writeFileText(b.gone, "<?xml version=\"1.0\"?><Part");
        kvtest::writeFileText(b.live, "<?xml version=\"1.0\"?><Part");
        writers.push_back(std::make_unique<kvtest::HeldElsewhere>(b.live));
        ASSERT_TRUE(writers.back()->held()) << b.live.toStdString();
    }
    Answers answers;
    ASSERT_TRUE(window->openQvpProject(p.qvpPath(), true));
    EXPECT_EQ(window->getMdiArea()->subWindowList().size(), 3);
    for (const auto &b : beside) {
        EXPECT_FALSE(QFileInfo::exists(b.gone)) << b.gone.toStdString();
        EXPECT_TRUE(QFileInfo::exists(b.live)) << b.live.toStdString();
    }
}

TEST_F(MainWindowProjectTest, ProjectSuffixInCapitalsOpens)
{
    Answers answers;
    auto p = project({{"a", 0, 0, 0}});
    p.name = QStringLiteral("UPPER");
    const QString lower = p.write();
    const QString upper = dir + "/UPPER.QVP";
    ASSERT_TRUE(QFile::rename(lower, upper));
    EXPECT_TRUE(window->openQvpProject(upper, false));
    EXPECT_TRUE(projectOpen());
}

TEST_F(MainWindowProjectTest, WideTerrestrialAreaWarnsOnceOthersNot)
{
    struct Case {
        const char *type;
        double x;
        QByteArray status;
        int warnings;
    } cases[] = {
        {"terrestrial", 1200.0, "registered", 1},
        {"terrestrial", 900.0, "registered", 0},
        {"handheld", 1200.0, "registered", 0},
        {"terrestrial", 1200.0, "", 0}, // not registered
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.type) + " " + std::to_string(c.x) + " " + c.status.toStdString());
        Answers answers;
        auto p = project({{"a", 0, 0, 0, c.status}, {"b", c.x, 0, 0, c.status}});
        p.dir = dir + "/wide" + QString::number(n++);
        p.type = c.type;
        EXPECT_TRUE(window->openQvpProject(p.write(), false));
        EXPECT_EQ(answers.count("larger than 1000m"), c.warnings);
        EXPECT_TRUE(projectOpen());
    }
}

TEST_F(MainWindowProjectTest, OnePasswordUnlocksTwoScansAndAWrongOneAsksAgain)
{
    Answers answers;
    auto p = project({{"open", 0, 0, 0}, {"first", 1, 0, 0}, {"second", 2, 0, 0}});
    p.scans[1].password = "hall-key";
    p.scans[2].password = "hall-key";
    const QString file = p.write();
    answers.passwords = QStringList{"wrong", "hall-key"};
    kvtest::LogCapture log;
    ASSERT_TRUE(window->openQvpProject(file, false));
    ASSERT_EQ(answers.passwordTitles.size(), 2);
    EXPECT_EQ(answers.passwordTitles.first(), "Encrypted project please enter password for scan: first");
    EXPECT_EQ(answers.passwordTitles.last(), "Encrypted project please enter password for scan: first");
    EXPECT_EQ(manager()->getScanPasswordMap().size(), 2);
    EXPECT_FALSE(log.contains("hall-key"));
    EXPECT_FALSE(log.contains("wrong"));

    // The project manager forgets the passwords at close: reopening asks again.
    answers.passwords = QStringList{"hall-key"};
    ASSERT_TRUE(window->openQvpProject(file, false));
    EXPECT_EQ(answers.passwordTitles.size(), 3);
}

TEST_F(MainWindowProjectTest, StandardViewMessagesFollowRegistrationAndWarn)
{
    struct Case {
        const char *what;
        QByteArray registration;
        bool warn;
        const char *message; // empty: none
    } cases[] = {
        {"missing views, warn", "", true, "does not contain all standard views"},
        {"missing views, no warn", "", false, ""},
        {"outside change", "<Registration><Process status=\"extern\"/></Registration>", true,
         "changed by another application"},
        {"outside change, no warn", "<Registration><Process status=\"extern\"/></Registration>", false, ""},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Answers answers;
        auto p = project({{"a", 0, 0, 0}, {"b", 4, 0, 0}});
        p.dir = dir + "/views" + QString::number(n++);
        p.registration = c.registration;
        const QString file = p.write();
        const QByteArray indexBefore = kvtest::readAll(p.indexFile());
        ASSERT_TRUE(window->openQvpProject(file, c.warn));
        // Only the two opening messages count here: the regeneration's own
        // jobs report on their own.
        const int missing = answers.count("does not contain all standard views");
        const int outside = answers.count("changed by another application");
        EXPECT_EQ(missing + outside, *c.message ? 1 : 0) << answers.texts.join('|').toStdString();
        if (*c.message) {
            EXPECT_EQ(answers.count(c.message), 1) << answers.texts.join('|').toStdString();
        }
        if (!c.registration.isEmpty()) {
            // Seen in memory, never written.
            EXPECT_FALSE(manager()->getScanIndex()->isExternRegistration(false));
        }
        EXPECT_EQ(kvtest::readAll(p.indexFile()), indexBefore);
    }
}

TEST_F(MainWindowProjectTest, ThreeStandardLayoutsOpenTiledWithoutWarning)
{
    viewwindows::Project p;
    p.writeIndex({{0, "S0", "registered", true, 0.0, 1.0, true}, {1, "S1", "registered", true, 6.0, 1.0, true}});
    const QByteArray layouts = writeStandardLayouts(p);
    p.writeQvp("terrestrial", layouts);
    Answers answers;
    ASSERT_TRUE(window->openQvpProject(p.qvpPath(), true));
    EXPECT_EQ(answers.count("standard views"), 0) << answers.texts.join('|').toStdString();
    EXPECT_EQ(window->getMdiArea()->subWindowList().size(), 3);
    EXPECT_EQ(window->getMdiArea()->viewMode(), QMdiArea::SubWindowView);
}

// The extent of the first sheet of a layout file, read from its tile
// corners as plain XML (sheet coordinates, the first two of each corner).
QRectF sheetExtentInFile(const QString &path)
{
    QFile file(path);
    QDomDocument doc;
    if (!file.open(QIODevice::ReadOnly) || !doc.setContent(&file)) {
        return QRectF();
    }
    const QDomElement sheet = doc.documentElement().firstChildElement(QStringLiteral("Sheet"));
    double x0 = 1e300, y0 = 1e300, x1 = -1e300, y1 = -1e300;
    for (QDomElement tile = sheet.firstChildElement(QStringLiteral("Tile")); !tile.isNull();
         tile = tile.nextSiblingElement(QStringLiteral("Tile"))) {
        for (QDomElement corner = tile.firstChildElement(); !corner.isNull(); corner = corner.nextSiblingElement()) {
            if (!corner.tagName().startsWith(QLatin1String("Corner"))) {
                continue;
            }
            const QStringList xyz = corner.text().split(QLatin1Char(' '), Qt::SkipEmptyParts);
            x0 = std::min(x0, xyz.value(0).toDouble());
            x1 = std::max(x1, xyz.value(0).toDouble());
            y0 = std::min(y0, xyz.value(1).toDouble());
            y1 = std::max(y1, xyz.value(1).toDouble());
        }
    }
    return x1 < x0 ? QRectF() : QRectF(QPointF(x0, y0), QPointF(x1, y1));
}

// The standard views of a project open showing the whole of their sheets,
// each filling its window along its limiting side, without scroll bars:
// tiled as the project opens, after the program tiles the windows again
// (another window opens beside them, the main window grows) and as tabs. A
// view the user zoomed keeps the user's zoom and place through the tiling.
// Checked against the sheets' extents read from their layout files and the
// windows' sizes. The sheets are a few tiles of 10 m, as a room gives them:
// the five-pixel margin of a tile's bounds, taken at one metre a pixel
// before the first fit, counted as sheet, showed them inside a white
// border a tile wide, with scroll bars.
TEST_F(MainWindowProjectTest, StandardViewsOpenShowingTheirWholeSheetsWhereverTheWindowsAreTiled)
{
    window->resize(1200, 800);
    window->show();
    viewwindows::Project p;
    // The scans stand inside every sheet, as in a room: their markers and
    // names take nothing beyond it.
    p.writeIndex({{0, "S0", "registered", true, 4.0, 1.0, true, 5.0, 5.0},
                  {1, "S1", "registered", true, 8.0, 1.0, true, 5.0, 5.0}});
    const char *views[] = {"top", "front", "left"};
    const int columns[] = {3, 3, 2};
    const int rows[] = {2, 1, 1};
    QByteArray layouts;
    QStringList files;
    for (int i = 0; i < 3; ++i) {
        files << p.orthoFolder() + QString::fromLatin1(views[i]) + ".kvo";
        p.writeLayout(files[i], views[i], columns[i], rows[i], "#ffffff");
        layouts += "<Layout type=\"standard\"><Name>" + QByteArray(views[i]) + "</Name><FilePath type=\"kvo\">"
                   "Hall_Results/Orthophotos/" + QByteArray(views[i]) + ".kvo</FilePath></Layout>\n";
    }
    p.writeQvp("terrestrial", layouts);
    ASSERT_TRUE(window->openQvpProject(p.qvpPath(), false));
    QCoreApplication::processEvents();
    QCustomMdiArea *area = window->getMdiArea();
    ASSERT_EQ(area->viewMode(), QMdiArea::SubWindowView);

    QList<MVCViewer2d *> viewers;
    QList<QRectF> sheets;
    for (const QString &file : files) {
        QCustomMdiSubWindow *sub = manager()->getSubWindow(file);
        ASSERT_TRUE(sub) << file.toStdString();
        viewers << qobject_cast<MVCViewer2d *>(sub->widget());
        ASSERT_TRUE(viewers.last());
        sheets << sheetExtentInFile(file);
        ASSERT_FALSE(sheets.last().isEmpty());
    }
    // The sheet in viewport pixels.
    const auto shown = [](MVCViewer2d *viewer, const QRectF &sheet) {
        QPolygonF corners;
        for (const QPointF &corner : {sheet.topLeft(), sheet.topRight(), sheet.bottomLeft(), sheet.bottomRight()}) {
            corners << QPointF(viewer->getViewPos(corner));
        }
        return corners.boundingRect();
    };
    const auto expectWholeSheet = [&](int i, const char *when) {
        SCOPED_TRACE(std::string(views[i]) + ", " + when);
        MVCViewer2d *viewer = viewers[i];
        const QRectF on = shown(viewer, sheets[i]);
        const QSize room = viewer->viewport()->size();
        EXPECT_TRUE(QRectF(-1, -1, room.width() + 2, room.height() + 2).contains(on))
            << on.x() << " " << on.y() << " " << on.width() << " x " << on.height() << " in " << room.width()
            << " x " << room.height();
        // Along the limiting side, within the view's fit margin of two pixels
        // each side and the rounding to whole pixels.
        EXPECT_LE(std::min(room.width() - on.width(), room.height() - on.height()), 5.0)
            << on.width() << " x " << on.height() << " in " << room.width() << " x " << room.height();
        EXPECT_FALSE(viewer->horizontalScrollBar()->isVisible());
        EXPECT_FALSE(viewer->verticalScrollBar()->isVisible());
    };
    for (int i = 0; i < 3; ++i) {
        expectWholeSheet(i, "opened");
    }

    // The user zooms into the front view and moves it.
    MVCViewer2d *front = viewers[1];
    area->setActiveSubWindow(manager()->getSubWindow(files[1]));
    QCoreApplication::processEvents();
    QTest::keyClick(front, Qt::Key_Plus);
    QTest::keyClick(front, Qt::Key_Plus);
    QTest::keyClick(front, Qt::Key_Right, Qt::ControlModifier);
    QCoreApplication::processEvents();
    const double zoomed = front->getViewResolution();
    const QPointF centre = front->getScenePos(front->viewport()->rect().center(), false);
    ASSERT_LT(zoomed, 0.75 * std::max(sheets[1].width() / front->viewport()->width(),
                                      sheets[1].height() / front->viewport()->height()));
    // The zoom stays; the point the user centred stays in sight (a larger
    // window may show more than the scene rectangle lets it centre).
    const auto expectUserZoom = [&](const char *when) {
        SCOPED_TRACE(when);
        EXPECT_NEAR(front->getViewResolution(), zoomed, zoomed * 1e-9);
        EXPECT_TRUE(front->viewport()->rect().contains(front->getViewPos(centre)));
    };

    // Another window opens beside them (as the 3D view does): the program
    // tiles them again.
    const QSize topBefore = viewers[0]->viewport()->size();
    auto *beside = new QCustomMdiSubWindow;
    beside->setWidget(new QWidget);
    area->addSubWindow(beside);
    QCoreApplication::processEvents();
    ASSERT_NE(viewers[0]->viewport()->size(), topBefore);
    expectWholeSheet(0, "tiled again beside a new window");
    expectWholeSheet(2, "tiled again beside a new window");
    expectUserZoom("tiled again beside a new window");

    // The main window grows.
    window->resize(1500, 950);
    QCoreApplication::processEvents();
    ASSERT_NE(viewers[0]->viewport()->size(), topBefore);
    expectWholeSheet(0, "the main window grew");
    expectWholeSheet(2, "the main window grew");
    expectUserZoom("the main window grew");

    // As tabs, each shown in turn.
    area->setViewMode(QMdiArea::TabbedView);
    QCoreApplication::processEvents();
    for (int i : {0, 2}) {
        area->setActiveSubWindow(manager()->getSubWindow(files[i]));
        QCoreApplication::processEvents();
        expectWholeSheet(i, "tabbed");
    }
}

// A project whose file lists no standard views (the converter kept it
// without them): the first opening says they are missing and queues them.
// Once computed into the ortho folder they are the project's: the next
// opening opens them as its standard views and says nothing, and the
// project file stays as it was. Files there that are not this project's
// views of that direction do not count.
TEST_F(MainWindowProjectTest, ComputedStandardViewsBelongToTheProjectAtTheNextOpening)
{
    struct Case {
        const char *what;
        const char *projections[3]; // the files Standard_Top, _Front, _Left; null: none
        bool otherProject;           // the files name another project file
        int standardWindows;         // standard views open after the second opening
    } cases[] = {
        {"all three computed", {"top", "front", "left"}, false, 3},
        {"the left one missing", {"top", "front", nullptr}, false, 2},
        {"the front file shows the top", {"top", "top", "left"}, false, 2},
        {"files of another project", {"top", "front", "left"}, true, 0},
    };
    const char *kMissing = "does not contain all standard views";
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        auto p = project({{"a", 0, 0, 0}, {"b", 4, 0, 0}});
        p.dir = dir + "/computed" + QString::number(n++);
        const QString file = p.write();
        const QByteArray projectBefore = kvtest::readAll(file);
        {
            Answers answers;
            ASSERT_TRUE(window->openQvpProject(file, true));
            EXPECT_EQ(answers.count(kMissing), 1) << answers.texts.join('|').toStdString();
            ASSERT_TRUE(manager()->closeProject());
            QCoreApplication::processEvents();
        }
        // What the jobs write for the views: their files in the ortho folder
        // (whatever the stopped jobs left there goes first).
        QDir(p.dir + "/Hall_Results").removeRecursively();
        viewwindows::Project views;
        views.dir = c.otherProject ? dir + "/elsewhere" + QString::number(n) : p.dir;
        const char *names[] = {"Top", "Front", "Left"};
        for (int i = 0; i < 3; ++i) {
            if (c.projections[i]) {
                views.writeLayout(p.dir + "/Hall_Results/Orthophotos/Standard_" + names[i] + ".kvo",
                                  c.projections[i], 2, 1, "#ffffff");
            }
        }
        Answers answers;
        ASSERT_TRUE(window->openQvpProject(file, true));
        EXPECT_EQ(answers.count(kMissing), c.standardWindows == 3 ? 0 : 1) << answers.texts.join('|').toStdString();
        int standardWindows = 0;
        for (QMdiSubWindow *sub : window->getMdiArea()->subWindowList()) {
            auto *custom = qobject_cast<QCustomMdiSubWindow *>(sub);
            standardWindows += custom && custom->getViewType() == MVCViewBase::WTYPE_STANDARD ? 1 : 0;
        }
        EXPECT_EQ(standardWindows, c.standardWindows);
        EXPECT_EQ(kvtest::readAll(file), projectBefore);
        ASSERT_TRUE(manager()->closeProject());
        QCoreApplication::processEvents();
    }
}

// A first start with a project named on the command line: the project is
// opened before the first-start step came due. Its modal dialog comes
// first, before anything of the project loads and any of its jobs starts,
// and once; the project then loads with its three standard views.
TEST_F(MainWindowProjectTest, FirstStartDialogComesBeforeTheProjectLoads)
{
    viewwindows::Project p;
    p.writeIndex({{0, "S0", "registered", true, 0.0, 1.0, true}, {1, "S1", "registered", true, 6.0, 1.0, true}});
    p.writeQvp("terrestrial", writeStandardLayouts(p));
    auto config = ConfigFileHandler::getInstance();
    config->setWaitFlag(16384, true);
    auto *firstStart = window->findChild<QTimer *>(QStringLiteral("firstTimeInitTimer"));
    ASSERT_TRUE(firstStart);
    // Pending, as right after start-up (the set-up may have run events).
    firstStart->start();

    int dialogs = 0;
    int viewsAtDialog = -1;
    bool projectAtDialog = true;
    bool processingAtDialog = true;
    kvtest::Answering answer([&](QDialog &d) {
        if (qobject_cast<FirstInitDlg *>(&d)) {
            ++dialogs;
            viewsAtDialog = window->getMdiArea()->subWindowList().size();
            projectAtDialog = ProjectManager::getInstance()->getQvpFile() != nullptr;
            processingAtDialog = ProjectManager::getInstance()->isProcessing();
        }
        d.reject();
    });
    ASSERT_TRUE(window->openQvpProject(p.qvpPath(), true));
    EXPECT_EQ(window->getMdiArea()->subWindowList().size(), 3);
    EXPECT_EQ(dialogs, 1);
    EXPECT_EQ(viewsAtDialog, 0);
    EXPECT_FALSE(projectAtDialog);
    EXPECT_FALSE(processingAtDialog);
    EXPECT_FALSE(firstStart->isActive());
    EXPECT_FALSE(config->getWaitFlag(16384));
    // It came once: nothing is left to come afterwards.
    QCoreApplication::processEvents();
    EXPECT_EQ(dialogs, 1);
}

TEST_F(MainWindowProjectTest, LayoutWithAnImpossibleTileGridIsRefusedAndTheRestOpens)
{
    // The top layout holds two tiles but declares a grid of 2e9 x 2e9 (or a
    // negative one): reading it cell by cell would never end. Or its tiles
    // have no pixels (resolution 0 or negative, width 0): the window would
    // be an empty square.
    const char *unreadable = "The project file could not be read or is not available.";
    const char *noPixels = "These layout files cannot be shown: their tiles have no pixels";
    const struct {
        QByteArray from, to;
        const char *reason;
        const char *shown;
    } cases[] = {
        {"<Size u=\"2\" v=\"1\"/>", "<Size u=\"2000000000\" v=\"2000000000\"/>", "declared tile grid", unreadable},
        {"<Size u=\"2\" v=\"1\"/>", "<Size u=\"-3\" v=\"1\"/>", "declared tile grid", unreadable},
        {"resolution=\"0.005\"", "resolution=\"0\"",
         "its tiles of width 10 at a resolution of 0 per pixel have no pixels", noPixels},
        {"resolution=\"0.005\"", "resolution=\"-0.005\"",
         "its tiles of width 10 at a resolution of -0.005 per pixel have no pixels", noPixels},
        {"width=\"10\"", "width=\"0\"", "its tiles of width 0 at a resolution of 0.005", noPixels},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.to.toStdString());
        viewwindows::Project p;
        p.writeIndex({{0, "S0", "registered", true, 0.0, 1.0, true}});
        const QByteArray layouts = writeStandardLayouts(p);
        const QString top = p.orthoFolder() + QStringLiteral("top.kvo");
        QByteArray text = kvtest::readAll(top);
        ASSERT_TRUE(text.contains(c.from));
        text.replace(c.from, c.to);
        viewwindows::writeFile(top, text);
        p.writeQvp("terrestrial", layouts);

        Answers answers;
        kvtest::LogCapture log;
        ASSERT_TRUE(window->openQvpProject(p.qvpPath(), false));
        EXPECT_TRUE(log.contains(QStringLiteral("top.kvo refused: ") + QLatin1String(c.reason)))
            << log.text().toStdString();
        EXPECT_EQ(answers.count(c.shown), 1) << answers.texts.join('|').toStdString();
        if (c.shown == noPixels) {
            EXPECT_EQ(answers.count("top.kvo"), 1) << answers.texts.join('|').toStdString();
        }
        QStringList shown;
        for (QMdiSubWindow *sub : window->getMdiArea()->subWindowList()) {
            shown << sub->objectName();
        }
        shown.sort();
        EXPECT_EQ(shown, (QStringList{"front.kvo", "left.kvo"}));
        manager()->closeProject();
    }
}

TEST_F(MainWindowProjectTest, UnregisteredProjectOpensTabbedWithTheRegistrationSelected)
{
    Answers answers;
    auto p = project({{"a", 0, 0, 0, ""}, {"b", 4, 0, 0, ""}});
    ASSERT_TRUE(window->openQvpProject(p.write(), true));
    EXPECT_TRUE(answers.texts.isEmpty()) << answers.texts.join('|').toStdString();
    EXPECT_EQ(window->getMdiArea()->viewMode(), QMdiArea::TabbedView);
    const auto registration = manager()->getRegistrationElement();
    ASSERT_TRUE(registration);
    EXPECT_TRUE(registration->isSelected());
    // The import view shows its registration page and the scans' clusters.
    auto *view = qobject_cast<MVCImportView *>(window->getDock(MainWindow::ImportViewDock));
    ASSERT_TRUE(view);
    EXPECT_EQ(view->ui.tabWidget->currentIndex(), 2);
    EXPECT_EQ(view->ui.tv_cluster->model()->rowCount(), 1);
}

TEST_F(MainWindowProjectTest, OpeningAnotherProjectClosesTheFirst)
{
    Answers answers;
    auto first = project({{"a", 0, 0, 0}});
    first.name = "First";
    auto second = project({{"b", 0, 0, 0}});
    second.name = "Second";
    ASSERT_TRUE(window->openQvpProject(first.write(), false));
    const auto firstIndex = manager()->getScanIndex();
    ASSERT_TRUE(window->openQvpProject(second.write(), false));
    EXPECT_NE(manager()->getScanIndex(), firstIndex);
    EXPECT_EQ(manager()->getQvpFile()->getPath(), second.projectFile());
    const QStringList recent =
        ConfigFileHandler::getInstance()->getQStringList(QStringLiteral("RecentOpenedQVP"), {});
    EXPECT_EQ(recent, (QStringList{second.projectFile(), first.projectFile()}));
}

TEST_F(MainWindowProjectTest, OpenDialogRoutesByLowerCaseSuffix)
{
    auto p = project({{"a", 0, 0, 0}});
    const QString file = p.write();
    Answers answers;
    answers.chosenFile = QString();
    EXPECT_FALSE(window->onOpenProjectFile());
    EXPECT_FALSE(projectOpen());

    answers.chosenFile = file;
    EXPECT_TRUE(window->onOpenProjectFile());
    EXPECT_TRUE(projectOpen());

    // A layout file of no open project.
    manager()->closeProject();
    QCoreApplication::processEvents();
    answers.texts.clear();
    kvtest::writeFileText(dir + "/L.kvo", "<KVO/>");
    answers.chosenFile = dir + "/L.kvo";
    EXPECT_FALSE(window->onOpenProjectFile());
    EXPECT_EQ(answers.count("not part of the current project"), 1);
}

TEST_F(MainWindowProjectTest, OpenActionAsksForAProjectFile)
{
    Answers answers;
    emit act("actionMenuOpenProject")->triggered(false);
    EXPECT_EQ(answers.fileDialogTitles, QStringList{"Open project file"});
    EXPECT_FALSE(projectOpen());
}

using jobtest::StubbornTask;

TEST_F(MainWindowProjectTest, RefusedCloseKeepsTheOpenProjectAndOpensNothing)
{
    Answers answers;
    auto first = project({{"a", 0, 0, 0}});
    first.name = "First";
    auto second = project({{"b", 0, 0, 0}});
    second.name = "Second";
    ASSERT_TRUE(window->openQvpProject(first.write(), false));
    auto task = std::make_shared<StubbornTask>();
    const TaskTable table{{"Stubborn", [task] { return std::static_pointer_cast<BaseProcessTask>(task); }, true}};
    ProjectManager::setTaskTableForTests(&table, 50);
    task->start();
    while (!task->isRunning()) {
        QThread::yieldCurrentThread();
    }
    EXPECT_FALSE(window->openQvpProject(second.write(), false));
    EXPECT_EQ(answers.count("another process is currently running"), 1);
    ASSERT_TRUE(projectOpen());
    EXPECT_EQ(manager()->getQvpFile()->getPath(), first.projectFile());
    task->release = true;
    task->wait();
    ProjectManager::setTaskTableForTests(nullptr, 60000);
}

TEST(RecentProjectsTest, ListUpdates)
{
    const QStringList seven{"p1", "p2", "p3", "p4", "p5", "p6", "p7"};
    struct Case {
        const char *what;
        QStringList stored;
        QString open;
        QStringList expected;
    } cases[] = {
        {"second moves to the front", {"a", "b", "c"}, "b", {"b", "a", "c"}},
        {"new project goes in front", {"a"}, "n", {"n", "a"}},
        {"an eighth drops the oldest", seven, "p8", {"p8", "p1", "p2", "p3", "p4", "p5", "p6"}},
        {"a longer stored list is cut without a project", seven + QStringList{"p8", "p9"}, "", seven},
        {"letter case makes two entries", {"/d/Hall.qvp"}, "/d/HALL.qvp", {"/d/HALL.qvp", "/d/Hall.qvp"}},
        {"only the first duplicate goes", {"a", "x", "a"}, "a", {"a", "x", "a"}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(recentprojects::updated(c.stored, c.open), c.expected);
    }
}

TEST(RecentProjectsTest, MenuTextsAndTitles)
{
    const QString fifty = "/" + QString(49, 'a');
    const QString fiftyOne = "/b" + QString(49, 'a');
    EXPECT_EQ(recentprojects::menuText(fifty), fifty);
    EXPECT_EQ(recentprojects::menuText(fiftyOne), "..." + fiftyOne.right(47));
    EXPECT_EQ(recentprojects::menuText(fiftyOne).size(), 50);

    EXPECT_EQ(recentprojects::windowTitle("Kelvane", 3.9, 8.0, false, -1, QString()), "Kelvane 3.9 R 8");
    EXPECT_EQ(recentprojects::windowTitle("Kelvane", 3.9, 8.0, true, -1, QString()), "Kelvane 3.9 R 8 Beta");
    EXPECT_EQ(recentprojects::windowTitle("Kelvane", 3.9, 8.5, false, 1, "Hall"),
              "Kelvane 3.9 R 8.5 - Terrestrial - Hall");
    EXPECT_EQ(recentprojects::windowTitle("Kelvane", 3.9, 8.0, false, 0, "Stairs"),
              "Kelvane 3.9 R 8 - Handheld - Stairs");
}

TEST_F(MainWindowProjectTest, TitleWithoutProjectNamesTheProgram)
{
    const QString before = QCoreApplication::applicationName();
    QCoreApplication::setApplicationName("Kelvane");
    window->updateWindowTitle();
    EXPECT_EQ(window->windowTitle(), "Kelvane 3.9 R 8");
    QCoreApplication::setApplicationName(before);
}

TEST_F(MainWindowProjectTest, NewProjectReplacesAnOldOneOnlyOnceTheNewFileIsWritten)
{
    // An old project with a scan and a layout.
    auto old = project({{"old", 0, 0, 0}});
    old.name = "Site";
    const QString file = old.write();
    kvtest::writeFileText(dir + "/Site_Results/Orthophotos/Top.kvo", "<KVO/>");
    kvtest::writeFileText(dir + "/keep.txt", "not part of the project");
    const QStringList before = kvtest::treeListing(dir);

    {
        // A full disk: the new file cannot be written, the old project stays.
        kvtest::FileSizeLimit limit(16);
        EXPECT_FALSE(newproject::create(file, QvpFileHandler::PROJECT_HANDHELD));
    }
    EXPECT_EQ(kvtest::treeListing(dir), before);

    ASSERT_TRUE(newproject::create(file, QvpFileHandler::PROJECT_HANDHELD));
    EXPECT_FALSE(QFileInfo::exists(dir + "/Site_PointCloud/old.zrd"));
    EXPECT_FALSE(QFileInfo::exists(dir + "/Site_Results/Orthophotos/Top.kvo"));
    EXPECT_TRUE(QFileInfo::exists(dir + "/keep.txt"));
    QvpFileHandler created{QString()};
    ASSERT_TRUE(created.readQVPXMLFile(file));
    EXPECT_EQ(created.getProjectType(), QvpFileHandler::PROJECT_HANDHELD);
    EXPECT_EQ(created.getScanSources(), QStringList{dir + "/Site_PointCloud/Site.zrdx"});
    zrd::ZRDx index;
    EXPECT_TRUE(index.readZRDxXMLFile(dir + "/Site_PointCloud/Site.zrdx"));
    EXPECT_TRUE(index.getScanIDs().isEmpty());
    EXPECT_TRUE(QFileInfo(dir + "/Site_Results/Orthophotos").isDir());
    // No temporary file stays behind.
    for (const QString &entry : kvtest::entriesOf(dir)) {
        EXPECT_FALSE(entry.endsWith(".tmp")) << entry.toStdString();
    }

    // The new empty project opens as the new-project path opens it (no standard-view warning).
    Answers answers;
    EXPECT_TRUE(window->openQvpProject(file, false));
    EXPECT_TRUE(answers.texts.isEmpty()) << answers.texts.join('|').toStdString();
}

TEST_F(MainWindowProjectTest, EmptyProjectFromTheDialogOpensOrShowsTheFailure)
{
    Answers answers;
    answers.chosenFile = dir + "/Empty.qvp";
    EXPECT_TRUE(window->openNewEmptyProject(QvpFileHandler::PROJECT_TERRESTRIAL));
    EXPECT_TRUE(projectOpen());
    manager()->closeProject();

    // A target inside a file that is no folder cannot be written: 217.
    kvtest::writeFileText(dir + "/plain", "x");
    answers.chosenFile = dir + "/plain/New.qvp";
    EXPECT_FALSE(window->openNewEmptyProject(QvpFileHandler::PROJECT_TERRESTRIAL));
    EXPECT_EQ(answers.count("could not be created"), 1);
    EXPECT_FALSE(projectOpen());
}

TEST_F(MainWindowProjectTest, ImportResults)
{
    struct Case {
        int code;
        int questionAnswer;
        bool result;
        bool opens;
        int questions506;
        int notes256;
        QMdiArea::ViewMode mode;
    } cases[] = {
        {0, QMessageBox::No, true, true, 0, 1, QMdiArea::SubWindowView},
        {5, QMessageBox::No, true, true, 1, 0, QMdiArea::SubWindowView},
        {5, QMessageBox::Yes, true, true, 1, 1, QMdiArea::SubWindowView},
        {3, QMessageBox::No, true, true, 0, 0, QMdiArea::TabbedView},
        {1, QMessageBox::No, false, false, 0, 0, QMdiArea::SubWindowView},
        {2, QMessageBox::No, false, false, 0, 0, QMdiArea::SubWindowView},
    };
    int n = 0;
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        Answers answers;
        manager()->closeProject();
        QCoreApplication::processEvents();
        answers.texts.clear();
        answers.questionAnswer = c.questionAnswer;
        auto p = project({{"a", 0, 0, 0}, {"b", 3, 0, 0}});
        p.dir = dir + "/import" + QString::number(n++);
        EXPECT_EQ(window->onImportFinished(c.code, p.write()), c.result);
        EXPECT_EQ(projectOpen(), c.opens);
        EXPECT_EQ(answers.count("regenerate all jobs"), c.questions506);
        EXPECT_EQ(answers.count("imported successfully"), c.notes256);
        if (c.opens) {
            EXPECT_EQ(window->getMdiArea()->viewMode(), c.mode);
        }
        if (c.code == 3) {
            auto registration = manager()->getRegistrationElement();
            ASSERT_TRUE(registration);
            EXPECT_EQ(registration->getProcessStatus(), 0);
        }
    }
}

TEST_F(MainWindowProjectTest, SaveWithoutProjectOnlyLogs)
{
    kvtest::LogCapture log;
    window->saveProject();
    EXPECT_TRUE(log.contains("MainWindow::saveProject"));
    EXPECT_TRUE(log.contains("failed..."));
}

TEST_F(MainWindowProjectTest, BrokenProjectFromTheOpenDialogShowsOneMessageAndTheLogNamesTheFile)
{
    struct Case {
        const char *what;
        const char *logged;
    } cases[] = {
        {"not a project document", "QVP File Invalid"},
        {"scan index missing", "ZRDX File can not be read"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        auto p = project({{"a", 0, 0, 0}});
        p.dir = dir + "/" + QString::fromLatin1(c.what).replace(' ', '_');
        const QString file = p.write();
        if (QString(c.what) == "not a project document") {
            kvtest::writeFileText(file, "this is no XML");
        } else {
            ASSERT_TRUE(QFile::remove(p.indexFile()));
        }
        Answers answers;
        answers.chosenFile = file;
        kvtest::LogCapture log;
        EXPECT_FALSE(window->onOpenProjectFile());
        EXPECT_FALSE(projectOpen());
        ASSERT_EQ(answers.texts.size(), 1) << answers.texts.join('|').toStdString();
        EXPECT_TRUE(answers.texts.first().contains("could not be read or is not available"));
        bool named = false;
        for (const QString &line : log.lines()) {
            named = named || (line.contains(c.logged) && line.contains(QFileInfo(file).fileName()));
        }
        EXPECT_TRUE(named) << log.text().toStdString();
    }
}

namespace {

// The hall project with its top, front and left layouts in a folder of an
// 8 MB file system mounted for the object's life (root only: mounted()
// false otherwise, and the test skips).
struct SmallHall {
    explicit SmallHall(const QString &dir) : folder(dir + QStringLiteral("/small"), 8 * 1024 * 1024)
    {
        if (!folder.isMounted()) {
            return;
        }
        p.dir = folder.path() + QStringLiteral("/hall");
        p.writeIndex({{0, "S0", "registered", true, 0.0, 1.0, true}});
        const QByteArray layouts = writeStandardLayouts(p);
        p.writeQvp("terrestrial", layouts);
    }
    bool mounted() const { return folder.isMounted(); }

    kvtest::SmallFolder folder;
    viewwindows::Project p;
};

// The window of the layout file, or null.
QCustomMdiSubWindow *layoutWindow(MainWindowQuarvind &window, const QString &file)
{
    for (QMdiSubWindow *sub : window.getMdiArea()->subWindowList()) {
        auto *custom = qobject_cast<QCustomMdiSubWindow *>(sub);
        if (custom && custom->kvoHandler && custom->kvoHandler->getFilePath() == file) {
            return custom;
        }
    }
    return nullptr;
}

// A text added to the window's sheet as the text tool adds it.
std::shared_ptr<ElementText> addText(QCustomMdiSubWindow *sub, const QString &words)
{
    auto *viewer = sub ? qobject_cast<MVCViewer2d *>(sub->widget()) : nullptr;
    auto text = std::dynamic_pointer_cast<ElementText>(ElementFactory::getInstance()->createElement(1007));
    if (!viewer || !text) {
        return nullptr;
    }
    text->setText(words);
    text->setPosition(QPointF(1.0, 1.5));
    viewer->getBaseElement()->addChild(text);
    manager()->getMVCModel()->updateElement(text, false);
    return text;
}

// The texts of the layout file's annotations.
QStringList textsIn(const QString &file)
{
    KvoFileHandler handler(file);
    handler.setAutoClearRelations(false);
    QStringList texts;
    for (const auto &element : handler.annoElements) {
        if (const auto text = std::dynamic_pointer_cast<ElementText>(element)) {
            texts << text->getText();
        }
    }
    return texts;
}

constexpr const char *kNotWritten = "could not be written to these layout files";

} // namespace

// A project in a size-limited folder that is full: File > Close and Quit
// cannot write the text just added to the top view, so the project stays
// open with the text and the user is told which layout file failed (the
// unchanged views need no write and fail nothing). Once space is freed,
// File > Save writes the text and the project closes.
TEST_F(MainWindowProjectTest, FullDiskKeepsTheProjectOpenUntilTheAnnotationIsSaved)
{
    SmallHall hall(dir);
    if (!hall.mounted()) {
        GTEST_SKIP() << "mounting a size-limited folder needs root";
    }
    const QString topFile = hall.p.orthoFolder() + QStringLiteral("top.kvo");
    Answers answers;
    ASSERT_TRUE(window->openQvpProject(hall.p.qvpPath(), false));
    const auto text = addText(layoutWindow(*window, topFile), QStringLiteral("Door 1"));
    ASSERT_TRUE(text);
    const QByteArray before = kvtest::readAll(topFile);

    // The hand-over button is left as it was by a close that keeps the project.
    const bool handOver = act("actionMenuDravel")->isEnabled();
    hall.folder.fill();
    int told = 0;
    for (const char *action : {"actionMenu_Close", "actionQuit", "actionMenu_Save"}) {
        SCOPED_TRACE(action);
        act(action)->trigger();
        ASSERT_TRUE(projectOpen());
        EXPECT_EQ(act("actionMenuDravel")->isEnabled(), handOver);
        EXPECT_EQ(answers.count(kNotWritten), ++told) << answers.texts.join('|').toStdString();
        EXPECT_TRUE(answers.texts.last().contains(topFile)) << answers.texts.last().toStdString();
        EXPECT_FALSE(answers.texts.last().contains(QStringLiteral("front.kvo")));
        EXPECT_TRUE(manager()->getMVCModel()->getElementByUuid(text->getUuid()));
        EXPECT_EQ(kvtest::readAll(topFile), before);
    }

    hall.folder.free();
    act("actionMenu_Save")->trigger();
    EXPECT_EQ(answers.count(kNotWritten), told);
    EXPECT_TRUE(window->onCloseProjectFile());
    EXPECT_FALSE(projectOpen());
    EXPECT_EQ(answers.count(kNotWritten), told);
    EXPECT_EQ(textsIn(topFile), QStringList{QStringLiteral("Door 1")});
}

// A layout window the user closes on a full disk stays open with the text
// just added, and the user is told which file failed; with space freed the
// window closes and its file holds the text.
TEST_F(MainWindowProjectTest, FullDiskKeepsAClosedLayoutWindowOpen)
{
    SmallHall hall(dir);
    if (!hall.mounted()) {
        GTEST_SKIP() << "mounting a size-limited folder needs root";
    }
    const QString plan = hall.p.orthoFolder() + QStringLiteral("Plan.kvo");
    hall.p.writeLayout(plan, "top", 2, 1, "#ffffff");
    Answers answers;
    ASSERT_TRUE(window->openQvpProject(hall.p.qvpPath(), false));
    ASSERT_TRUE(window->openLayoutFile(plan));
    QPointer<QCustomMdiSubWindow> sub = layoutWindow(*window, plan);
    ASSERT_TRUE(sub);
    const auto text = addText(sub, QStringLiteral("Gate"));
    ASSERT_TRUE(text);

    hall.folder.fill();
    sub->close();
    ASSERT_TRUE(kvtest::waitFor([&] { return answers.count(kNotWritten) == 1; }));
    EXPECT_TRUE(answers.texts.last().contains(plan)) << answers.texts.last().toStdString();
    ASSERT_TRUE(sub);
    EXPECT_EQ(layoutWindow(*window, plan), sub.data());
    EXPECT_TRUE(manager()->getMVCModel()->getElementByUuid(text->getUuid()));
    EXPECT_TRUE(textsIn(plan).isEmpty());

    hall.folder.free();
    sub->close();
    ASSERT_TRUE(kvtest::waitFor([&] { return layoutWindow(*window, plan) == nullptr; }));
    EXPECT_EQ(answers.count(kNotWritten), 1);
    EXPECT_EQ(textsIn(plan), QStringList{QStringLiteral("Gate")});

    // A window the program closes (a job computing its layout again) cannot
    // stay: a file that did not take the annotations is named.
    ASSERT_TRUE(window->openLayoutFile(plan));
    sub = layoutWindow(*window, plan);
    ASSERT_TRUE(addText(sub, QStringLiteral("Gate 2")));
    hall.folder.fill();
    manager()->closeView(sub);
    EXPECT_EQ(answers.count(QStringLiteral("could not be written")), 2) << answers.texts.join('|').toStdString();
    EXPECT_TRUE(answers.texts.last().contains(plan)) << answers.texts.last().toStdString();
}

} // namespace kvt_mainwindow_MainWindowProjectTest

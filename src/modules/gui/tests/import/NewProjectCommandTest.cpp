/*
 * Runs the main window's onImportScanProject with scripted answers to its modal dialogs and checks
 * which project the shared ProjectManager holds afterwards. The fixture's answer() installs one
 * callback that tells the dialogs apart by class, records what it saw in the fixture's members and
 * hands the new-project dialog to a lambda of the test. It has to be installed before the command
 * starts, because the command runs its dialogs modally. Manager and configuration outlive a test,
 * so the fixture empties the recent list first and closes the project last.
 */
#include "mainwindow/MainWindowQuarvind.h"

#include "../mainwindow/ProjectFixture.h"
#include "../messages/MessageTestSupport.h"

#include "ProjectManager.h"
#include "QvpFileHandler.h"
#include "config/ConfigFileHandler.h"
#include "import/ImportDlg.h"
#include "mdi/QCustomMdiArea.h"

#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QComboBox>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>

#include <functional>

namespace kvt_import_NewProjectCommandTest {

// The "New" command: question 501 over an open project, the new-project
// dialog run modally over a hidden start page, and its result turned into
// a project.

inline namespace local {

std::shared_ptr<ProjectManager> manager()
{
    return ProjectManager::getInstance();
}

class NewProjectCommandTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dir = kvtest::makeTempDir("newcmd");
        ConfigFileHandler::getInstance()->setQStringList(QStringLiteral("RecentOpenedQVP"), {});
        window = std::make_unique<MainWindowQuarvind>();
    }
    void TearDown() override
    {
        // The callback holds a pointer to this fixture, so it is removed before anything it uses
        // goes away.
        ModalAnswer::setAnswerer({});
        manager()->closeProject();
        // Queued events run while the window they may concern still exists.
        QCoreApplication::processEvents();
        window.reset();
    }

    // Answers 501 with answer501, the file dialog with chosen, and the
    // new-project dialog with atDialog.
    void answer(int answer501, const QString &chosen, std::function<void(ImportDlg &)> atDialog)
    {
        // The arguments are copied, but the fixture is captured as a pointer, so the counters
        // written below are its members.
        ModalAnswer::setAnswerer([=](QDialog &d) {
            if (auto *box = qobject_cast<QMessageBox *>(&d)) {
                questions << box->text();
                // button() returns null for a button the box lacks, so answer501 has to be one
                // that the box offers.
                box->button(static_cast<QMessageBox::StandardButton>(answer501))->click();
            } else if (auto *files = qobject_cast<QFileDialog *>(&d)) {
                files->selectFile(chosen);
                // accept is a protected slot in QFileDialog, hence the call by name.
                QMetaObject::invokeMethod(files, "accept");
            } else if (auto *import = qobject_cast<ImportDlg *>(&d)) {
                ++dialogs;
                // Read while the dialog is up, since the page may be back once the command
                // returns.
                startPageShownInDialog = window->getMdiArea()->isStartPageShown();
                EXPECT_EQ(import->parentWidget(), window.get());
                atDialog(*import);
            } else {
                d.accept();
            }
        });
    }

    QString openProject()
    {
        kvtest::FixtureProject p;
        p.dir = dir;
        p.name = "Open";
        p.scans = {{"a", 0, 0, 0}};
        const QString file = p.write();
        EXPECT_TRUE(window->openQvpProject(file, false));
        return file;
    }

    QString dir;
    std::unique_ptr<MainWindowQuarvind> window;
    QStringList questions;
    int dialogs = 0;
    // Starts as true, so expecting false also proves that the dialog branch ran.
    bool startPageShownInDialog = true;
};

} // namespace

TEST_F(NewProjectCommandTest, AnOpenProjectStaysWhenTheQuestionIsDenied)
{
    const QString open = openProject();
    answer(QMessageBox::No, QString(), [](ImportDlg &) {});
    EXPECT_FALSE(window->onImportScanProject());
    EXPECT_EQ(questions.size(), 1);
    EXPECT_EQ(dialogs, 0);
    ASSERT_TRUE(manager()->getQvpFile());
    EXPECT_EQ(manager()->getQvpFile()->getPath(), open);
}

TEST_F(NewProjectCommandTest, AdvancedImporterCreatesAnEmptyProjectOfTheChosenType)
{
    openProject();
    const QString created = dir + QStringLiteral("/Empty.qvp");
    answer(QMessageBox::Yes, created, [](ImportDlg &dlg) {
        // The combo box index doubles as the project type, and it is set before the press that
        // ends the dialog's part.
        dlg.ui.cb_projectType->setCurrentIndex(QvpFileHandler::PROJECT_AIRBORNE);
        emit dlg.ui.pb_advanced->pressed();
    });
    EXPECT_TRUE(window->onImportScanProject());
    EXPECT_EQ(questions.size(), 1);
    EXPECT_EQ(dialogs, 1);
    EXPECT_FALSE(startPageShownInDialog);
    ASSERT_TRUE(manager()->getQvpFile());
    EXPECT_EQ(manager()->getQvpFile()->getPath(), created);
    EXPECT_EQ(manager()->getQvpFile()->getProjectType(), QvpFileHandler::PROJECT_AIRBORNE);
}

TEST_F(NewProjectCommandTest, AClosedDialogOpensNothing)
{
    answer(QMessageBox::Yes, QString(), [](ImportDlg &dlg) { dlg.close(); });
    EXPECT_FALSE(window->onImportScanProject());
    EXPECT_TRUE(questions.isEmpty()); // no project was open
    EXPECT_EQ(dialogs, 1);
    EXPECT_FALSE(manager()->getQvpFile());
    EXPECT_TRUE(window->getMdiArea()->isStartPageShown());
}

} // namespace kvt_import_NewProjectCommandTest

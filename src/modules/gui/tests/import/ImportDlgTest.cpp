/*
 * Runs the dialog against real files in a temporary folder, with its modal windows answered by a
 * helper instead of a user. A test writes a PTX file, queues the file names that the next file
 * dialogs shall return, and emits the button signals; the dialog then fills its import helper,
 * which starts the converter. Results are read from the dialog's return code, the recorded
 * messages and the files on disk. Plug-ins, configuration, password and scan source live in shared
 * singletons, so the fixture and some tests put them back.
 */
#include "import/ImportDlg.h"

#include "../messages/MessageTestSupport.h"
#include "../mainwindow/ProjectFixture.h"
#include "../widgets/WidgetScreenshots.h"

#include "ProjectManager.h"
#include "QvpFileHandler.h"
#include "config/ConfigFileHandler.h"
#include "import/ImportHelper.h"
#include "index/ZRDx.h"
#include "matrix/MatMetaType.h"
#include "import/NewProjectFile.h"
#include "messages/ModalAnswer.h"
#include "reader/ScanReaderPlugInManager.h"
#include "source/ScanSourceProperties.h"
#include "task/LayoutTask.h"
#include "widgets/QMetricDoubleSpinBox.h"
#include "widgets/QMultiComboBox.h"

#include "FileFaults.h"
#include "LogCapture.h"
#include "TestEnv.h"
#include "TreeListing.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QDirIterator>
#include <QDomDocument>
#include <QDoubleSpinBox>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>

namespace kvt_import_ImportDlgTest {

// The new-project dialog: analysis of PTX scans through the PTX reader
// plug-in, the presets and options it hands the converter, the password
// fields, and runs with the real converter and with a stand-in that
// succeeds, crashes or hangs.

inline namespace local {

// Serves both as the typed password and as the text that the captured log must not contain.
const QString kPassword = QStringLiteral("S3cret-pw");

// Three small scans with a pose each, as a scanner's PTX export holds them.
QByteArray ptxText()
{
    // Columns and rows of each scan, which give 24, 15 and 14 points, 53 in all.
    const int sizes[3][2] = {{6, 4}, {5, 3}, {7, 2}};
    // PTX writes the matrix row by row with the translation in the last row, so the second scan
    // stands at (15, 20, 30) and is turned by 90 degrees about z.
    const char *poses[3] = {"1 0 0 0\n0 1 0 0\n0 0 1 0\n10 20 30 1\n", "0 1 0 0\n-1 0 0 0\n0 0 1 0\n15 20 30 1\n",
                            "1 0 0 0\n0 1 0 0\n0 0 1 0\n10 28 30 1\n"};
    QByteArray text;
    int n = 0;
    for (int s = 0; s < 3; ++s) {
        const int cols = sizes[s][0];
        const int rows = sizes[s][1];
        // Each scan starts with its columns and rows, then the scanner position and its three
        // axes, here the origin and the unit axes. The 4 x 4 matrix and one line per point follow.
        text += QByteArray::number(cols) + "\n" + QByteArray::number(rows) + "\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n";
        text += poses[s];
        // k restarts with each scan while n runs on through all three, so the scans differ in
        // their points as well as in their poses.
        for (int k = 0; k < cols * rows; ++k, ++n) {
            // A point at the origin is how PTX marks a ray without a return. This makes n = 3, 10,
            // 17 and so on up to 52 such gaps, 8 of the 53 points, with at least two in each scan.
            if (n % 7 == 3) {
                text += "0 0 0 0.5\n";
                continue;
            }
            // For example the second point of the second scan has n = 25 and k = 1, which gives x
            // 1.75, y -1.98 and z 0.25. x starts at 1.5 and grows, so no measured point falls on
            // the origin.
            text += QByteArray::number(1.5 + 0.01 * n, 'f', 6) + " " + QByteArray::number(-2.0 + 0.02 * k, 'f', 6) +
                    " " + QByteArray::number(0.25 * (k % 5), 'f', 6) + " 0.5\n";
        }
    }
    return text;
}

// Answers every modal window: file dialogs from a queue of file lists
// (an empty list cancels), message boxes with Yes or their default button;
// records what was asked.
class Answers
{
public:
    Answers() : answering([this](QDialog &d) { answer(d); }) {}

    // Used from the front, one entry for each file dialog, so the entries must be queued in the
    // order in which the dialogs open.
    QList<QStringList> files;
    QStringList fileDialogTitles;
    QStringList proposals; // the file each file dialog proposed
    QStringList texts;     // message texts in order
    // Takes over dialogs that are neither file dialogs nor message boxes; while it is empty, their
    // label texts are recorded and they are accepted.
    std::function<void(QDialog &)> other;

    // Counts the messages that contain the part, case-sensitively; a message that repeats it still
    // counts once.
    int count(const QString &part) const
    {
        int n = 0;
        for (const QString &t : texts) {
            n += t.contains(part) ? 1 : 0;
        }
        return n;
    }

private:
    // The order of the branches matters: file dialogs and message boxes are dialogs too, so the
    // general handling has to come last.
    void answer(QDialog &dialog)
    {
        if (auto *chooser = qobject_cast<QFileDialog *>(&dialog)) {
            fileDialogTitles << chooser->windowTitle();
            // Read before a file is selected below, while the chooser still holds the dialog's own
            // proposal; value(0) gives an empty string if there is none.
            proposals << chooser->selectedFiles().value(0);
            // A queue that has run out cancels as well, so an unexpected file dialog does not
            // block the test.
            const QStringList chosen = files.isEmpty() ? QStringList() : files.takeFirst();
            if (chosen.isEmpty()) {
                chooser->reject();
                return;
            }
            // Choosing an existing project file would otherwise open a second modal question about
            // overwriting it.
            chooser->setOption(QFileDialog::DontConfirmOverwrite);
            // Several files are selected by bare name below, so the folder has to be set first,
            // and all of them must lie in the folder of the first.
            chooser->setDirectory(QFileInfo(chosen.first()).absolutePath());
            if (chosen.size() == 1) {
                chooser->selectFile(chosen.first());
            } else {
                // Several names go into the name field as quoted words, for example "a.ptx"
                // "b.ptx", which the file dialog splits again.
                QStringList quoted;
                for (const QString &f : chosen) {
                    quoted << QLatin1Char('"') + QFileInfo(f).fileName() + QLatin1Char('"');
                }
                chooser->selectFile(quoted.join(QLatin1Char(' ')));
            }
            // accept() is protected in QFileDialog, so it is called by name through the
            // meta-object.
            QMetaObject::invokeMethod(chooser, "accept");
            return;
        }
        if (auto *box = qobject_cast<QMessageBox *>(&dialog)) {
            texts << box->text();
            // Yes wins even where another button is the default, so questions are confirmed and
            // the tested action goes on.
            if (QAbstractButton *yes = box->button(QMessageBox::Yes)) {
                yes->click();
            } else if (box->defaultButton()) {
                box->defaultButton()->click();
            } else {
                box->accept();
            }
            return;
        }
        if (other) {
            other(dialog);
            return;
        }
        QStringList labels;
        for (QLabel *label : dialog.findChildren<QLabel *>()) {
            labels << label->text();
        }
        // Recorded with the messages, so a dialog that nobody expected shows up in the tests that
        // require an empty list.
        texts << labels.join(QLatin1Char('|'));
        dialog.accept();
    }

    // Declared last, so it is built after the lists its handler writes to and destroyed before
    // them. The handler holds this object's address, so an Answers must stay where it was created.
    kvtest::Answering answering;
};

// Gives each test freshly loaded reader plug-ins, its own folder and known configuration values.
class ImportDlgTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        auto plugins = ScanReaderPlugInManager::getInstance();
        // The manager is a singleton and may still hold plug-ins from before, so loading starts
        // from an empty state.
        plugins->unloadPlugins();
        // A failed assertion here keeps the test body from running, since no PTX file could be
        // analysed without its reader.
        ASSERT_TRUE(plugins->loadPlugins(QStringLiteral(KV_GUI_SCAN_PLUGIN_DIR)));
        dir = kvtest::makeTempDir(QStringLiteral("importdlg"));
        // Makes the dialog propose project files inside the temporary folder, which the name test
        // relies on.
        ConfigFileHandler::getInstance()->setQString(QStringLiteral("ScanSourcePath"), dir);
        // Without the prefix, result files do not carry the project name; the password test
        // switches it on for itself.
        ConfigFileHandler::getInstance()->setBool(QStringLiteral("Section_NamePrefix"), false);
    }
    void TearDown() override
    {
        ModalAnswer::setAnswerer({});
        // The scan source goes before the plug-ins are unloaded, because it may depend on a reader
        // whose code would then be gone.
        LayoutTask::instance()->releaseScanSource();
        ScanReaderPlugInManager::getInstance()->unloadPlugins();
    }

    QString writePtx(const QString &name)
    {
        const QString path = dir + QLatin1Char('/') + name;
        kvtest::writeFileText(path, ptxText());
        return path;
    }

    // Analyses files in the dialog through "Open scan data".
    void analyse(ImportDlg &dlg, Answers &answers, const QStringList &files)
    {
        // An empty list is queued like any other and makes the file dialog cancel.
        answers.files << files;
        emit dlg.ui.pb_ws->pressed();
    }

    // Names the project through "Save to" and runs the dialog until it ends.
    int run(ImportDlg &dlg, Answers &answers, const QString &project)
    {
        // The project name must be the next entry in the queue, so every earlier file dialog has
        // to be answered by now.
        answers.files << QStringList{project};
        emit dlg.ui.pb_project->pressed();
        // The result tells how the run ended. The tests expect 0 for registered scans, 3 for
        // unregistered ones, 1 when the user stops or closes, and 2 when the converter fails.
        return dlg.exec();
    }

    QString dir;
};

// Looks through the command lines under /proc for a live process that contains the text. The
// comparison is by bytes and also matches a part of an argument, so the text should be
// distinctive.
bool processWithArgument(const QString &argument)
{
    const QByteArray needle = argument.toUtf8();
    QDirIterator it(QStringLiteral("/proc"), QDir::Dirs | QDir::NoDotAndDotDot);
    while (it.hasNext()) {
        const QString pid = it.next();
        QFile cmdline(pid + QStringLiteral("/cmdline"));
        // Entries without a readable command line are passed over, be they no processes at all or
        // processes that ended during the search.
        if (cmdline.open(QIODevice::ReadOnly) && cmdline.readAll().contains(needle)) {
            QFile status(pid + QStringLiteral("/status"));
            // A zombie has ended already.
            if (status.open(QIODevice::ReadOnly) && !status.readAll().contains("State:\tZ")) {
                return true;
            }
        }
    }
    return false;
}

} // namespace

TEST_F(ImportDlgTest, PresetsPerProjectType)
{
    ImportDlg dlg;
    // The dialog opens with type 1 selected but with values of its own: 0.5 mm and 5 m, not the 1
    // mm and 10 m that choosing type 1 brings.
    EXPECT_EQ(dlg.ui.cb_projectType->currentIndex(), 1);
    EXPECT_EQ(dlg.ui.cb_maxerror->currentText(), "0.5 mm");
    EXPECT_EQ(dlg.ui.cb_cubesize->currentText(), "5 m");
    const struct {
        int type;
        const char *maxError;
        const char *blockSize;
    } cases[] = {{0, "0.1 mm", "0.5 m"}, {1, "1 mm", "10 m"},  {2, "10 mm", "100 m"},
                 {3, "50 mm", "500 m"},  {4, "1 mm", "50 m"}, {5, "1 mm", "100 m"}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.type);
        // A combo box emits no change for the index it already has, so another type is selected
        // first. Type 1 is reached from 0, and the others from 1.
        dlg.ui.cb_projectType->setCurrentIndex(c.type == 1 ? 0 : 1);
        dlg.ui.cb_projectType->setCurrentIndex(c.type);
        EXPECT_EQ(dlg.ui.cb_maxerror->currentText(), c.maxError);
        EXPECT_EQ(dlg.ui.cb_cubesize->currentText(), c.blockSize);
        // Type 4 limits intensity and colour to 255. The row before leaves 65535 in both fields,
        // so the type change itself must bring them down.
        const int lasMaximum = c.type == 4 ? 255 : 65535;
        if (c.type != 4) {
            dlg.ui.sp_las_maxintensity->setValue(65535);
            // Setting the value also proves the range: the row after type 4 can hold 65535 only if
            // the limit was raised again.
            dlg.ui.sp_las_maxcolor->setValue(65535);
        }
        EXPECT_EQ(dlg.ui.sp_las_maxintensity->value(), lasMaximum);
        EXPECT_EQ(dlg.ui.sp_las_maxcolor->value(), lasMaximum);
    }
}

TEST_F(ImportDlgTest, OptionsReachTheScanSourceProperties)
{
    ImportDlg dlg;
    // A reference to the helper's own properties, so the checks below see each new write without
    // fetching them again.
    const ScanSourceProperties &p = *dlg.getImportHelper()->scanSourceProperties;
    // The multiplier is the scale times the unit's length in metres: 2.5 with millimetres gives
    // 2.5 x 0.001 = 0.0025.
    const struct {
        const char *what;
        double scale;
        int unit;
        double multiplier;
    } units[] = {{"metre", 1, 0, 1},          {"centimetre", 1, 1, 0.01}, {"millimetre", 1, 2, 0.001},
                 {"inch", 1, 3, 0.0254},      {"foot", 1, 4, 0.3048},     {"scaled millimetre", 2.5, 2, 0.0025}};
    for (const auto &u : units) {
        SCOPED_TRACE(u.what);
        dlg.ui.sb_scalefac->setValue(u.scale);
        dlg.ui.cb_unit->setCurrentIndex(u.unit);
        dlg.writeScanSourceProperties();
        EXPECT_NEAR(p.value("ssp_unitMultiplier").toDouble(), u.multiplier, 1e-15);
    }
    for (int i = 0; i < dlg.ui.cb_cubesize->count(); ++i) {
        dlg.ui.cb_cubesize->setCurrentIndex(i);
        dlg.writeScanSourceProperties();
        // The property holds the bare number in metres, so the two last characters, the blank and
        // the unit, are cut off: "5 m" becomes "5".
        QString written = dlg.ui.cb_cubesize->itemText(i);
        written.chop(2);
        EXPECT_DOUBLE_EQ(p.value("ssp_cubeSize").toDouble(), written.toDouble()) << i;
    }

    // The values before anything is typed or chosen: no encryption, a blank as separator and
    // columns before rows.
    EXPECT_EQ(p.value("ssp_zrdcrypto").toString(), "none");
    EXPECT_EQ(p.value("ssp_zrdEncrPWD").toString(), "");
    EXPECT_EQ(p.value("ssp_xyzseparator").toString(), " ");
    EXPECT_EQ(p.value("ssp_ptx_order").toString(), "cr");
    // Entering a password is enough to turn encryption on; there is no separate switch to set
    // here.
    dlg.ui.l_pw->setText(kPassword);
    dlg.ui.cb_xyzseparator->setCurrentIndex(1);
    dlg.ui.cb_ptx_orderRowCol->setCurrentIndex(1);
    dlg.ui.cb_maxerror->setCurrentIndex(5);
    dlg.ui.sp_shiftX->setValue(100.5);
    dlg.ui.sp_shiftZ->setValue(-2);
    dlg.ui.cb_importCluster->setChecked(false);
    dlg.writeScanSourceProperties();
    EXPECT_EQ(p.value("ssp_zrdcrypto").toString(), "AES-256");
    EXPECT_EQ(p.value("ssp_zrdEncrPWD").toString(), kPassword);
    EXPECT_EQ(p.value("ssp_xyzseparator").toString(), ",");
    EXPECT_EQ(p.value("ssp_ptx_order").toString(), "rc");
    EXPECT_DOUBLE_EQ(p.value("ssp_maxerror").toDouble(), 0.01);
    // The three shifts travel as one column of doubles. Y is not touched above and must arrive as
    // 0, which also shows that X and Z keep their places.
    const cv::Mat shift = p.value("ssp_shift").value<cv::Mat>();
    ASSERT_EQ(shift.rows, 3);
    EXPECT_DOUBLE_EQ(shift.at<double>(0), 100.5);
    EXPECT_DOUBLE_EQ(shift.at<double>(1), 0);
    EXPECT_DOUBLE_EQ(shift.at<double>(2), -2);
    EXPECT_FALSE(p.value("ssp_importCluster").toBool());
}

TEST_F(ImportDlgTest, ProjectNames)
{
    // The proposal is the scan file's name with the ending replaced by .qvp and a generated-by
    // suffix removed; if nothing is left, it is Project.qvp. A typed name gets .qvp unless it
    // already ends so in lower case: "hall" becomes "hall.qvp", but "site.QVP" becomes
    // "site.QVP.qvp".
    const struct {
        const char *scanFile; // first scanner file, empty: none
        const char *proposed;
        const char *typed;
        const char *project;
    } cases[] = {
        {"", "Project.qvp", "hall", "hall.qvp"},
        {"hall_generatedByQuarvind.fws", "hall.qvp", "hall.qvp", "hall.qvp"},
        {"_generatedByQuarvind.fws", "Project.qvp", "Project.qvp", "Project.qvp"},
        {"site.ptx", "site.qvp", "site.QVP", "site.QVP.qvp"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.scanFile);
        const QStringList scans = QString(c.scanFile).isEmpty() ? QStringList() : QStringList{dir + "/" + c.scanFile};
        EXPECT_EQ(ImportDlg::proposedProjectName(scans), c.proposed);
        // Rows with a scan file test only the static proposal, since their files do not exist and
        // could not be analysed.
        if (!scans.isEmpty()) {
            continue;
        }
        Answers answers;
        ImportDlg dlg;
        answers.files << QStringList{dir + "/" + c.typed};
        emit dlg.ui.pb_project->pressed();
        EXPECT_EQ(answers.proposals.value(0), dir + "/" + c.proposed);
        EXPECT_EQ(dlg.projectFile, dir + "/" + c.project);
        EXPECT_EQ(dlg.ui.le_output->text(), dlg.projectFile);
        EXPECT_TRUE(dlg.ui.pb_start->isEnabled());
        dlg.close(); // before the run: nothing is created or removed
        EXPECT_FALSE(QFileInfo::exists(dlg.projectFile));
    }
    // Typed names and a name beyond Latin-1.
    Answers answers;
    ImportDlg dlg;
    // Two answers for the two presses below: first a valid name, then one with a character outside
    // ASCII.
    answers.files << QStringList{dir + "/site.QVP"} << QStringList{dir + QString::fromUtf8("/\xe5\xb7\xa5.qvp")};
    emit dlg.ui.pb_project->pressed();
    EXPECT_EQ(dlg.projectFile, dir + "/site.QVP.qvp");
    emit dlg.ui.pb_project->pressed();
    EXPECT_EQ(answers.count("only supports ASCII"), 1);
    // The refused name also withdraws the permission to start that the first name had given.
    EXPECT_FALSE(dlg.ui.pb_start->isEnabled());
}

TEST_F(ImportDlgTest, PasswordsMustHaveFourCharactersAndMatch)
{
    ImportDlg dlg;
    dlg.ui.w_advanced->setEnabled(true); // as after an analysis
    dlg.ui.pb_project->setEnabled(true);
    // setText() emits neither textEdited nor editingFinished, so both signals a user's typing
    // would cause are sent by hand.
    const auto finishPassword = [&](const QString &text) {
        dlg.ui.l_pw->setText(text);
        emit dlg.ui.l_pw->textEdited(text);
        emit dlg.ui.l_pw->editingFinished();
    };
    // Three characters are one too few: saving is blocked and the confirmation field stays closed.
    finishPassword(QStringLiteral("abc"));
    EXPECT_FALSE(dlg.ui.pb_project->isEnabled());
    EXPECT_TRUE(dlg.ui.label_pw_interaction->isEnabled());
    EXPECT_EQ(dlg.ui.label_pw_interaction->text(), "Password needs atleast\n4 characters.");
    EXPECT_FALSE(dlg.ui.l_pw_valid_check->isEnabled());

    // Four characters are just enough. The password reaches the project manager at once, but the
    // project cannot be named until the confirmation matches.
    finishPassword(QStringLiteral("abcd"));
    EXPECT_TRUE(dlg.ui.l_pw_valid_check->isEnabled());
    EXPECT_FALSE(dlg.ui.pb_project->isEnabled());
    EXPECT_EQ(ProjectManager::getInstance()->getPassword(), "abcd");

    // Differs only in the case of one letter, so the comparison must be exact.
    dlg.ui.l_pw_valid_check->setText(QStringLiteral("abcD"));
    emit dlg.ui.l_pw_valid_check->editingFinished();
    EXPECT_EQ(dlg.ui.label_pw_interaction->text(), "Passwords not\nmatching.");
    EXPECT_FALSE(dlg.ui.pb_project->isEnabled());

    dlg.ui.l_pw_valid_check->setText(QStringLiteral("abcd"));
    emit dlg.ui.l_pw_valid_check->editingFinished();
    EXPECT_EQ(dlg.ui.label_pw_interaction->text(), "Passwords match.\n");
    EXPECT_TRUE(dlg.ui.pb_project->isEnabled());

    // Leaving the first field again, even unchanged, asks for the
    // confirmation once more.
    emit dlg.ui.l_pw->editingFinished();
    EXPECT_EQ(dlg.ui.l_pw_valid_check->text(), "");
    EXPECT_FALSE(dlg.ui.pb_project->isEnabled());
    // The project manager is shared, so a password left in it would reach the tests that follow.
    ProjectManager::getInstance()->setPassword(QString());
}

TEST_F(ImportDlgTest, AnalysingPtxScans)
{
    const QString ptx = writePtx(QStringLiteral("hall.ptx"));
    Answers answers;
    ImportDlg dlg;
    // Cancelling the file dialog must leave the dialog as it was, with no scans and the advanced
    // button still usable.
    analyse(dlg, answers, {});
    EXPECT_EQ(dlg.ui.l_ws->text(), "");
    EXPECT_TRUE(dlg.getScanFiles().isEmpty());
    EXPECT_TRUE(dlg.ui.pb_advanced->isEnabled());

    analyse(dlg, answers, {ptx});
    EXPECT_EQ(answers.fileDialogTitles.value(0), "Open");
    EXPECT_EQ(dlg.ui.l_ws->text(), ptx);
    EXPECT_EQ(dlg.getScanFiles(), QStringList{ptx});
    EXPECT_TRUE(answers.texts.isEmpty()) << answers.texts.join('|').toStdString();
    EXPECT_FALSE(dlg.ui.pb_advanced->isEnabled());
    EXPECT_TRUE(dlg.ui.pb_project->isEnabled());
    // The visible options follow the file format: the block size and the PTX point order are
    // offered, and the LAS fields are hidden. isHidden() works here although the dialog itself is
    // never shown.
    EXPECT_FALSE(dlg.ui.w_cube->isHidden());
    EXPECT_FALSE(dlg.ui.l_ptx_order->isHidden());
    EXPECT_TRUE(dlg.ui.w_las->isHidden());
    EXPECT_DOUBLE_EQ(dlg.ui.sb_importsingledist->value(), 0);
    EXPECT_TRUE(dlg.ui.cb_scansregistered->isEnabled());
    ASSERT_EQ(dlg.ui.cb_scanPositions->count(), 3);
    // The scans are numbered from 0 in the order of the file, and all of them are selected after
    // an analysis.
    EXPECT_EQ(dlg.getImportHelper()->scanList, (QList<qint64>{0, 1, 2}));

    // Unchecking a position leaves it out of the run.
    dlg.ui.cb_scanPositions->setItemChecked(1, false);
    EXPECT_EQ(dlg.getImportHelper()->scanList.size(), 2);
    // The id is looked up by the text of the unchecked entry, so the test also shows that the
    // right scan was dropped and not just any one.
    EXPECT_FALSE(dlg.getImportHelper()->scanList.contains(
        dlg.getImportHelper()->scanPositions.value(dlg.ui.cb_scanPositions->itemText(1))));

    // A file no reader can take: message 203, and no scan of the earlier
    // analysis stays selected.
    const QString broken = dir + QStringLiteral("/broken.ptx");
    kvtest::writeFileText(broken, "not a scan\n");
    analyse(dlg, answers, {broken});
    EXPECT_EQ(answers.count("empty or can not be read"), 1);
    EXPECT_TRUE(dlg.getImportHelper()->scanList.isEmpty());
    EXPECT_TRUE(dlg.ui.pb_project->isEnabled());
}

// With KV_WIDGET_SCREENSHOTS set: the dialog after analysing a PTX file of
// three scans, for looking at it by eye.
TEST_F(ImportDlgTest, DISABLED_Screenshot)
{
    const QString ptx = writePtx(QStringLiteral("hall.ptx"));
    Answers answers;
    ImportDlg dlg;
    analyse(dlg, answers, {ptx});
    dlg.show();
    // Lets the pending layout and paint events run before the picture is taken.
    QApplication::processEvents();
    widgettest::saveScreenshot(dlg, QStringLiteral("ImportDlg"));
}

TEST_F(ImportDlgTest, ConvertedProjectsAreMarkedAsTheDialogSays)
{
    const QString ptx = writePtx(QStringLiteral("hall.ptx"));
    // The box for registered scans decides both the dialog's result code and the status stored for
    // every scan in the index.
    const struct {
        bool registered;
        int code;
        int status;
    } cases[] = {{true, 0, 8}, {false, 3, 0}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.code);
        Answers answers;
        kvtest::LogCapture log;
        ImportDlg dlg;
        dlg.getImportHelper()->setConverterProgram(QStringLiteral(KV_GUI_ZRDCONVERTER_BIN));
        analyse(dlg, answers, {ptx});
        dlg.ui.cb_scansregistered->setChecked(c.registered);
        // Both rows share one folder, so the code in the name keeps their projects apart:
        // Hall0.qvp and Hall3.qvp.
        const QString project = dir + QStringLiteral("/Hall%1.qvp").arg(c.code);
        ASSERT_EQ(run(dlg, answers, project), c.code) << answers.texts.join('|').toStdString();
        EXPECT_TRUE(answers.texts.isEmpty()) << answers.texts.join('|').toStdString();

        // The scan index lies in a folder beside the project file, and both carry the project's
        // base name.
        const QString index = dir + QStringLiteral("/Hall%1_PointCloud/Hall%1.zrdx").arg(c.code);
        EXPECT_EQ(dlg.getScanIndexFiles(), QStringList{index});
        // Needs xmllint to be installed: execute() returns a negative value if the program cannot
        // be started, which fails the check.
        EXPECT_EQ(QProcess::execute(QStringLiteral("xmllint"), {QStringLiteral("--noout"), index}), 0);
        zrd::ZRDx written;
        ASSERT_TRUE(written.readZRDxXMLFile(index));
        ASSERT_EQ(written.getScanIDs().size(), 3);
        for (qint64 id : written.getScanIDs()) {
            EXPECT_EQ(written.getStatus(id), c.status) << id;
        }
        // Unregistered scans keep no motion at all.
        QDomDocument xml;
        // Read as plain XML as well, because the test is about what the file contains, not what
        // the index class makes of it.
        ASSERT_TRUE(xml.setContent(kvtest::readAll(index)));
        const QDomNodeList motions = xml.elementsByTagName(QStringLiteral("Motion"));
        ASSERT_EQ(motions.size(), 3);
        for (int i = 0; i < motions.size(); ++i) {
            EXPECT_EQ(motions.item(i).toElement().text().trimmed().isEmpty(), !c.registered) << i;
        }
        if (c.registered) {
            // The second scan's pose survives as an extern registration.
            const cv::Mat_<double> motion = written.getScanMotion(1, cv::Mat_<double>::eye(4, 4));
            // The index keeps the translation in the last column, whereas PTX has it in the last
            // row, so the 15 of the second pose is found at row 0, column 3.
            EXPECT_DOUBLE_EQ(motion(0, 3), 15.0);
        }
        // Opened anew from disk, so the checks cover what was saved and not what the dialog still
        // holds in memory.
        QvpFileHandler reopened{QString()};
        ASSERT_TRUE(reopened.readQVPXMLFile(project));
        EXPECT_EQ(reopened.getProjectType(), dlg.ui.cb_projectType->currentIndex());
        EXPECT_EQ(reopened.getScanSources(), QStringList{index});
        // Standard layouts need the scans' positions to each other, so an unregistered import gets
        // none.
        EXPECT_EQ(dlg.getStandardLayoutFiles().size(), c.registered ? 3 : 0);
        EXPECT_TRUE(log.contains(QStringLiteral("... success")));
    }
}

TEST_F(ImportDlgTest, PasswordOnlyInTheOwnerOnlyJobFile)
{
    const QString ptx = writePtx(QStringLiteral("ok.ptx"));
    Answers answers;
    // Captures from before the dialog exists, so the check for the password covers the analysis
    // and the whole run.
    kvtest::LogCapture log;
    ImportDlg dlg;
    dlg.getImportHelper()->setConverterProgram(QStringLiteral(KV_GUI_STANDIN_CONVERTER));
    analyse(dlg, answers, {ptx});
    dlg.ui.l_pw->setText(kPassword);
    // Both fields have to report that editing is finished, or the button for the project name
    // stays disabled.
    emit dlg.ui.l_pw->editingFinished();
    dlg.ui.l_pw_valid_check->setText(kPassword);
    emit dlg.ui.l_pw_valid_check->editingFinished();
    ASSERT_TRUE(dlg.ui.pb_project->isEnabled());
    // With the prefix on, the layout file is named Secret_Standard_Top and not just Standard_Top.
    ConfigFileHandler::getInstance()->setBool(QStringLiteral("Section_NamePrefix"), true);
    EXPECT_EQ(run(dlg, answers, dir + QStringLiteral("/Secret.qvp")), 0) << answers.texts.join('|').toStdString();
    EXPECT_EQ(dlg.getStandardLayoutFiles().value(0),
              dir + QStringLiteral("/Secret_Results/Orthophotos/Secret_Standard_Top.kvo"));

    // The stand-in noted the job file's mode and path at its start.
    const QString seen = QString::fromUtf8(kvtest::readAll(dir + QStringLiteral("/Secret_PointCloud/0_Secret.zrdx.seen")));
    const QStringList fields = seen.trimmed().split(QLatin1Char(' '));
    ASSERT_EQ(fields.size(), 2) << seen.toStdString();
    // Mode 600 lets only the owner read and write the job file, which matters because it holds the
    // password.
    EXPECT_EQ(fields[0], "600");
    // The job file must be gone after the run, so the password does not stay on disk.
    EXPECT_FALSE(QFileInfo::exists(fields[1]));
    EXPECT_FALSE(log.contains(kPassword));
    ProjectManager::getInstance()->setPassword(QString());
}

TEST_F(ImportDlgTest, EscapeDuringARunStopsItAndRemovesTheNewProject)
{
    const QString ptx = writePtx(QStringLiteral("hang.ptx"));
    Answers answers;
    ImportDlg dlg;
    auto helper = dlg.getImportHelper();
    helper->setConverterProgram(QStringLiteral(KV_GUI_STANDIN_CONVERTER));
    analyse(dlg, answers, {ptx});
    const QString project = dir + QStringLiteral("/Hang.qvp");
    const QString output = ImportHelper::converterOutputPath(dir + QStringLiteral("/Hang_PointCloud/Hang.zrdx"), 0);
    bool converterSeen = false;
    QTimer escape;
    // Runs inside the event loop of the dialog's exec(), which blocks the test until the dialog
    // closes.
    QObject::connect(&escape, &QTimer::timeout, [&]() {
        // Waits for the note as well as for the import flag, because the flag alone does not show
        // that the converter process has started its work.
        if (helper->isImporting() && QFileInfo::exists(output + QStringLiteral(".seen"))) {
            converterSeen = processWithArgument(QString::fromLatin1(output.toUtf8().toBase64()));
            // Stopped before the key is sent, since handling it may run the event loop and would
            // let the timer fire again.
            escape.stop();
            kvtest::pressKey(dlg, Qt::Key_Escape);
        }
    });
    escape.start(10);
    EXPECT_EQ(run(dlg, answers, project), 1);
    EXPECT_FALSE(helper->isImporting());
    // No live process may carry the encoded output path once the dialog has ended; one that has
    // exited but is not yet collected does not count.
    EXPECT_FALSE(processWithArgument(QString::fromLatin1(output.toUtf8().toBase64())));
    // Everything the run created is removed again, the project file and both folders, while the
    // user's scan file stays.
    EXPECT_FALSE(QFileInfo::exists(project));
    EXPECT_FALSE(QFileInfo::exists(dir + QStringLiteral("/Hang_PointCloud")));
    EXPECT_FALSE(QFileInfo::exists(dir + QStringLiteral("/Hang_Results")));
    EXPECT_TRUE(QFileInfo::exists(ptx));
}

TEST_F(ImportDlgTest, ACrashingConverterFailsTheImport)
{
    const QString ptx = writePtx(QStringLiteral("crash.ptx"));
    Answers answers;
    ImportDlg dlg;
    dlg.getImportHelper()->setConverterProgram(QStringLiteral(KV_GUI_STANDIN_CONVERTER));
    analyse(dlg, answers, {ptx});
    const QString project = dir + QStringLiteral("/Crash.qvp");
    // A converter that crashes gives a result of its own, different from the 1 of a user who stops
    // the run.
    EXPECT_EQ(run(dlg, answers, project), 2);
    EXPECT_EQ(answers.count("Importing the project failed"), 1);
    // The failed run cleans up like a stopped one, so a new attempt under the same name starts
    // from nothing.
    EXPECT_FALSE(QFileInfo::exists(project));
    EXPECT_FALSE(QFileInfo::exists(dir + QStringLiteral("/Crash_PointCloud")));
}

TEST_F(ImportDlgTest, NoScansNoProject)
{
    Answers answers;
    ImportDlg dlg;
    // Set directly, since no analysis has taken place; this leaves the missing scans as the only
    // reason to refuse.
    dlg.projectFile = dir + QStringLiteral("/Empty.qvp");
    dlg.onStart();
    EXPECT_EQ(answers.count("No Scans selected"), 1);
    // The dialog stays ready for another attempt, with the start button still there under its
    // usual text.
    EXPECT_TRUE(dlg.ui.pb_start->isVisibleTo(&dlg));
    EXPECT_EQ(dlg.ui.pb_start->text(), "Create project");
    EXPECT_FALSE(QFileInfo::exists(dlg.projectFile));
    EXPECT_FALSE(QFileInfo::exists(dir + QStringLiteral("/Empty_PointCloud")));
}

TEST_F(ImportDlgTest, ClosingBeforeTheRunLeavesAnOldProjectUntouched)
{
    const QString ptx = writePtx(QStringLiteral("site.ptx"));
    const QString old = dir + QStringLiteral("/Site.qvp");
    ASSERT_TRUE(newproject::create(old, QvpFileHandler::PROJECT_HANDHELD));
    // Gives the old project a scan container, the kind of file that a wrong cleanup would destroy.
    kvtest::writeFileText(dir + QStringLiteral("/Site_PointCloud/scan.zrd"), "container");
    // Taken after the scan file and the old project are in place, so any later difference comes
    // from the dialog.
    const QStringList before = kvtest::treeListing(dir);

    Answers answers;
    ImportDlg dlg;
    analyse(dlg, answers, {ptx});
    // The user picks the existing project, so the dialog holds its path when it closes and must
    // not treat it as its own new one.
    answers.files << QStringList{old};
    emit dlg.ui.pb_project->pressed();
    EXPECT_EQ(dlg.projectFile, old);
    dlg.close();
    EXPECT_EQ(dlg.result(), 1);
    // Lets work that closing has put into the event queue run first, so a delayed removal would
    // show in the listing.
    QCoreApplication::processEvents();
    EXPECT_EQ(kvtest::treeListing(dir), before);
}

} // namespace kvt_import_ImportDlgTest

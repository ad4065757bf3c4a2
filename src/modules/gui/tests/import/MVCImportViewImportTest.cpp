/*
 * Puts scan files into the import dock by drop and by list, answers its questions, and follows
 * each started run to its finish, failure or abort. The fixture loads the reader plug-ins and
 * opens a project, Dialogs plays the user at modal windows, and runToEnd steps the converter
 * processes by hand because a test has no running event loop. The paths dir, project and indexFile
 * are shared state; openProject sets the last two. Results are mostly read back from disk through
 * a fresh index object, not from the one in memory. Replies, the converter program and the signal
 * spy have to be in place before onStart.
 */
#include "import/ImportHelper.h"
#include "import/MVCImportHelper.h"
#include "import/MVCImportView.h"
#include "import/ScanRepresentationWidget.h"

#include "../mainwindow/ProjectFixture.h"
#include "../messages/MessageTestSupport.h"
#include "../project/ReleaseProject.h"

#include "ProjectManager.h"
#include "QvpFileHandler.h"
#include "config/ConfigFileHandler.h"
#include "elements/ElementScan.h"
#include "index/ZRDx.h"
#include "messages/ModalAnswer.h"
#include "reader/ScanReaderPlugInManager.h"
#include "source/ScanSourceProperties.h"
#include "task/LayoutTask.h"

#include "LogCapture.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDir>
#include <QDoubleSpinBox>
#include <QDropEvent>
#include <QFile>
#include <QFileInfo>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMessageBox>
#include <QMimeData>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QUrl>

namespace kvt_import_MVCImportViewImportTest {

// The import dock's import: adding scan files by drop and by list, the
// questions on the way, starting, aborting and finishing a run.

inline namespace local {

// A PTX file with one 3 x 2 scan at x.
QByteArray onePtx(double x)
{
    // The header gives 3 columns, then 2 rows, the scanner position with its three axes, and a 4 x
    // 4 matrix whose last row holds the translation. So onePtx(3) ends the header with "3 0 0 1".
    QByteArray text = "3\n2\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n1 0 0 0\n0 1 0 0\n0 0 1 0\n" + QByteArray::number(x) +
                      " 0 0 1\n";
    // Six points because the header announces 3 x 2; change both together. Each line is x, y, z
    // and intensity, for example "1.5500 -1.9000 1.2500 0.5" for k = 5.
    for (int k = 0; k < 6; ++k) {
        text += QByteArray::number(1.5 + 0.01 * k, 'f', 4) + " " + QByteArray::number(-2.0 + 0.02 * k, 'f', 4) + " " +
                QByteArray::number(0.25 * k, 'f', 4) + " 0.5\n";
    }
    return text;
}

// Answers every modal window: message boxes are recorded; yes/no questions
// get the queued replies in order (Yes when none is left), other boxes
// their default button.
class Dialogs
{
public:
    // The callback captures this, so the object has to stay where it was built for as long as it
    // answers windows.
    Dialogs()
        : answering([this](QDialog &dialog) {
            auto *box = qobject_cast<QMessageBox *>(&dialog);
            // Any dialog that is not a message box is rejected, so that its modal loop ends and
            // the test goes on instead of waiting for a user.
            if (!box) {
                dialog.reject();
                return;
            }
            texts << box->text();
            if (box->button(QMessageBox::Yes)) {
                // A queued reply must be a button the box offers, since button() returns null for
                // one it lacks. With {Yes, No} the first question gets Yes and the second No.
                const QMessageBox::StandardButton reply = replies.isEmpty() ? QMessageBox::Yes : replies.takeFirst();
                box->button(reply)->click();
            } else if (box->defaultButton()) {
                // Boxes without a Yes button take nothing from the queue, so a test counts only
                // the questions when it fills replies.
                box->defaultButton()->click();
            } else {
                box->accept();
            }
        })
    {
    }
    // Searches the texts of every box since the last clear, so a test that expects the same
    // message twice has to clear texts in between or the older box would satisfy the check.
    bool saw(const QString &part) const
    {
        for (const QString &t : texts) {
            if (t.contains(part)) {
                return true;
            }
        }
        return false;
    }

    QStringList texts;
    QList<QMessageBox::StandardButton> replies;
    // Declared last on purpose: members are built in order and destroyed in reverse, so the two
    // lists the callback uses exist before it and outlive it.
    kvtest::Answering answering;
};

// Names come in the order of the dock's cards, so comparing the list checks the order as well as
// the content.
QStringList cardNames(const MVCImportView &view)
{
    QStringList names;
    for (const ScanRepresentationWidget *card : view.cards()) {
        names << card->scanElement->getName();
    }
    return names;
}

// The dock with its drop handler reachable, as a drop from a file manager
// reaches it.
class DropDock : public MVCImportView
{
public:
    void drop(const QList<QUrl> &urls)
    {
        // The event keeps only a pointer to the mime data, so data has to be declared before it
        // and live until the handler has returned.
        QMimeData data;
        data.setUrls(urls);
        QDropEvent event(QPointF(5, 5), Qt::CopyAction, &data, Qt::LeftButton, Qt::NoModifier);
        dropEvent(&event);
        // Holds for files no reader knows, too: the dock is expected to take the drop and then
        // explain itself in a message box.
        EXPECT_TRUE(event.isAccepted());
    }
};

// The configuration, plug-in manager, project manager and modal answerer are singletons or static
// state shared by the whole process, so each test sets up what it needs and TearDown releases the
// rest.
class ImportDockTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dir = kvtest::makeTempDir(QStringLiteral("importdock"));
        // Set explicitly so that the result does not hang on a value already in the configuration;
        // the tests expect cards named by the bare file name, "A" for A.ptx.
        ConfigFileHandler::getInstance()->setBool(QStringLiteral("Section_NamePrefix"), false);
        // The PTX reader and the point-list reader side by side.
        const QString plugins = dir + "/plugins";
        // loadPlugins gets a single folder, so the libraries from both build locations are first
        // copied into one.
        QDir().mkpath(plugins);
        for (const QFileInfo &lib : QDir(QStringLiteral(KV_GUI_SCAN_PLUGIN_DIR)).entryInfoList(QDir::Files)) {
            QFile::copy(lib.absoluteFilePath(), plugins + "/" + lib.fileName());
        }
        const QFileInfo pointList(QStringLiteral(KV_GUI_POINTLIST_PLUGIN));
        QFile::copy(pointList.absoluteFilePath(), plugins + "/" + pointList.fileName());
        auto manager = ScanReaderPlugInManager::getInstance();
        // The manager may still hold readers from an earlier test; dropping them first makes this
        // test work with the libraries of its own folder.
        manager->unloadPlugins();
        // A fatal failure here skips the test body, while TearDown still runs.
        ASSERT_TRUE(manager->loadPlugins(plugins));
    }
    void TearDown() override
    {
        // The order matters: a scan source may run code of a reader plug-in, so it is let go
        // before the libraries are unloaded.
        LayoutTask::instance()->releaseScanSource();
        ScanReaderPlugInManager::getInstance()->unloadPlugins();
        // An empty function takes the answerer out, so no later window calls into a Dialogs object
        // that went out of scope with the test body.
        ModalAnswer::setAnswerer({});
        kvtest::releaseProject();
    }

    // Opens a project "Hall" in dir with the given scans.
    std::shared_ptr<zrd::ZRDx> openProject(const QList<kvtest::FixtureScan> &scans, const QString &name = "Hall")
    {
        kvtest::FixtureProject fixture;
        fixture.dir = dir + "/" + name;
        fixture.name = name;
        fixture.scans = scans;
        // Both paths are overwritten by each call. A test that opens several projects, one per
        // case, therefore checks the latest one through these fields.
        project = fixture.write();
        indexFile = fixture.indexFile();
        auto qvp = std::make_shared<QvpFileHandler>(project);
        auto index = std::make_shared<zrd::ZRDx>(indexFile);
        // The docks are built without a project argument, so the project must be set in the
        // singleton before an import starts.
        ProjectManager::getInstance()->setQvpFile(qvp);
        ProjectManager::getInstance()->setScanIndex(index);
        return index;
    }

    // Runs the worker's converters to their end and delivers the queued
    // finish.
    static void runToEnd(MVCImportView &view, QSignalSpy &done)
    {
        // The shared pointer pins the helper being stepped, because the dock can replace its own,
        // as the merge test checks. A helper without processes skips the first loop and only the
        // posted events are delivered.
        const std::shared_ptr<MVCImportHelper> helper = view.getImportHelper();
        // The process list is read afresh each round, as the state check may change it. The limit
        // of 20 rounds turns a run that never ends into a failed assertion instead of an endless
        // loop.
        for (int round = 0; round < 20 && !helper->getConverterProcesses().isEmpty(); ++round) {
            for (QProcess *p : helper->getConverterProcesses()) {
                p->waitForFinished(60000);
            }
            helper->onCheckQVXMLState();
        }
        // Stops as soon as the spy has a signal. A run that reports none, such as the crash case,
        // goes through all five rounds and leaves the spy empty.
        for (int round = 0; round < 5 && done.isEmpty(); ++round) {
            QCoreApplication::sendPostedEvents();
            QCoreApplication::processEvents();
        }
    }

    // Temporary folder of the test, root of its plug-ins, input files and projects.
    QString dir;
    // Project file of the latest openProject call; importDone is expected to carry this path as
    // its second argument.
    QString project;
    // Index file of the latest openProject call. Its folder also holds the project's scan
    // containers and the log of missing scans.
    QString indexFile;
};

} // namespace

// One dock goes through all steps, so each step builds on the cards left before it: 2 after the
// drop, 4 after the renames, then 1 after each clearing. Moving a step changes the counts below
// it.
TEST_F(ImportDockTest, AddingFilesGivesOneCardPerScan)
{
    openProject({});
    const QString in = dir + "/in";
    // B is written before A, so the expected card order A, B cannot come from the order of
    // writing.
    kvtest::writeFileText(in + "/sub/B.ptx", onePtx(1));
    kvtest::writeFileText(in + "/sub/A.ptx", onePtx(2));
    kvtest::writeFileText(in + "/notes.txt", "no scan");
    kvtest::writeFileText(dir + "/other/unknown.abc", "no scan");
    kvtest::writeFileText(dir + "/p.ptl", "1 2 3\n");

    DropDock view;
    Dialogs dialogs;
    // A folder brings every scan file below it.
    view.drop({QUrl::fromLocalFile(in)});
    // notes.txt lies in the dropped folder but gives no card, so a file without a reader does not
    // spoil the scan files beside it.
    EXPECT_EQ(cardNames(view), (QStringList{"A", "B"}));
    EXPECT_TRUE(dialogs.saw("Are the new scans registered?"));
    EXPECT_TRUE(view.isImportRegistered());
    for (const ScanRepresentationWidget *card : view.cards()) {
        const std::shared_ptr<ElementScan> scan = card->scanElement;
        SCOPED_TRACE(scan->getName().toStdString());
        // The status is a set of bits. No reply is queued, so the registration question gets Yes,
        // which adds REG_EXTERN; answered with No at the end of this test, the status is
        // REG_UNIMPORTED alone.
        EXPECT_EQ(scan->getRegStatus(), ElementScan::REG_UNIMPORTED | ElementScan::REG_EXTERN);
        EXPECT_EQ(scan->getSourceFile(), in + "/sub/" + scan->getName() + ".ptx");
        EXPECT_EQ(scan->getSourceIndex(), 0);
        EXPECT_EQ(scan->getSourceType(), 2);
        // onePtx writes the column count first: "3" then "2" has to arrive as 3 columns and 2
        // rows, not the other way round.
        EXPECT_EQ(scan->getPanoRows(), 2);
        EXPECT_EQ(scan->getPanoCols(), 3);
        EXPECT_TRUE(scan->isRectLinear());
    }
    EXPECT_EQ(view.ui.l_unimportednum->text(), "2");
    EXPECT_TRUE(view.ui.pb_start->isEnabled());
    EXPECT_TRUE(view.ui.pb_add->isEnabled());
    // The remembered path is the folder that holds the scan files, here in/sub, not the folder
    // that was dropped.
    EXPECT_EQ(ConfigFileHandler::getInstance()->getQString("ScanSourcePath", QString()), in + "/sub");
    // The dock is never shown, and isVisible() is false for children of a window that is not on
    // screen. isHidden() tells whether the group itself was hidden.
    EXPECT_FALSE(view.ui.gb_unordered->isHidden());
    EXPECT_TRUE(view.ui.gb_ordered->isHidden());
    EXPECT_TRUE(view.ui.gb_riegl->isHidden());
    EXPECT_EQ(view.getImportHelper()->scanSourceType, 2);

    // Nothing any reader takes: 212, nothing changes.
    dialogs.texts.clear();
    view.drop({QUrl::fromLocalFile(dir + "/other/unknown.abc")});
    EXPECT_TRUE(dialogs.saw("The file format you tried to import is unknown."));
    // Without this clearing, the text from the drop would also satisfy the check for the list.
    dialogs.texts.clear();
    view.onAddFiles({dir + "/other/unknown.abc"});
    EXPECT_TRUE(dialogs.saw("The file format you tried to import is unknown."));
    EXPECT_EQ(view.cards().size(), 2);

    // A name already on a card: renamed on Yes with the first free number,
    // skipped on No.
    dialogs.replies = {QMessageBox::Yes, QMessageBox::Yes};
    // The second reply decides the rename: {Yes, Yes} gives A_1 and, on the next round, A_2, while
    // {Yes, No} adds no card. The queue is assigned anew each time, so nothing left over shifts
    // the answers.
    view.onAddFiles({in + "/sub/A.ptx"});
    EXPECT_TRUE(dialogs.saw("A scan with this name already exists."));
    dialogs.replies = {QMessageBox::Yes, QMessageBox::Yes};
    view.onAddFiles({in + "/sub/A.ptx"});
    dialogs.replies = {QMessageBox::Yes, QMessageBox::No};
    view.onAddFiles({in + "/sub/A.ptx"});
    // Renamed scans go behind the existing cards; the whole list is not sorted again, or A_1 would
    // stand before B.
    EXPECT_EQ(cardNames(view), (QStringList{"A", "B", "A_1", "A_2"}));
    EXPECT_EQ(view.ui.l_unimportednum->text(), "4");

    // A point list after PTX scans waiting for import: 705, nothing changes.
    dialogs.texts.clear();
    view.onAddFiles({dir + "/p.ptl"});
    EXPECT_TRUE(dialogs.saw("must be of the same type"));
    // Exactly one box: the type is refused before the dock asks whether the scans are registered.
    EXPECT_EQ(dialogs.texts.size(), 1);
    EXPECT_EQ(view.cards().size(), 4);
    EXPECT_EQ(view.getImportHelper()->scanSourceType, 2);

    // A cleared dock takes the point list; No to 504 leaves it unregistered.
    view.clearViewBase();
    dialogs.replies = {QMessageBox::No};
    view.onAddFiles({dir + "/p.ptl"});
    ASSERT_EQ(cardNames(view), QStringList{"p"});
    // The registration state is checked only if the helper reports an origin for the point list.
    if (view.getImportHelper()->originAvailable) {
        EXPECT_FALSE(view.isImportRegistered());
        EXPECT_EQ(view.cards().first()->scanElement->getRegStatus(), ElementScan::REG_UNIMPORTED);
    }
    view.clearViewBase();
    dialogs.replies = {QMessageBox::No};
    view.onAddFiles({in + "/sub/B.ptx"});
    EXPECT_FALSE(view.isImportRegistered());
    ASSERT_EQ(cardNames(view), QStringList{"B"});
    EXPECT_EQ(view.cards().first()->scanElement->getRegStatus(), ElementScan::REG_UNIMPORTED);
}

// The same check boxes are read twice, once with their groups hidden and once shown, because an
// option the user cannot see must not reach the converter.
TEST_F(ImportDockTest, ScanSourcePropertiesFollowTheVisibleOptions)
{
    MVCImportView view;
    view.ui.cb_flipscanH->setChecked(true);
    view.ui.cb_flipscanV->setChecked(true);
    view.ui.cb_rieglPOP->setChecked(false);
    view.ui.cb_unit->setCurrentIndex(2);
    view.ui.sb_scalefac->setValue(1.0);
    view.ui.l_pw->clear();
    // Both flip boxes are checked, yet flips is true only when gb_ordered is shown. cb_rieglPOP is
    // unchecked, yet motion is applied while gb_riegl is hidden; only the shown group passes on
    // the false.
    const struct {
        bool orderedShown;
        bool rieglShown;
        bool flips;
        bool projectMotion;
    } cases[] = {{false, false, false, true}, {true, true, true, false}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.orderedShown);
        view.ui.gb_ordered->setVisible(c.orderedShown);
        view.ui.gb_riegl->setVisible(c.rieglShown);
        ScanSourceProperties p;
        // Each round fills a new object, so a key written in the first round cannot hide one left
        // out in the second.
        view.writeScanSourceProperties(p);
        EXPECT_EQ(p.value("ssp_panoFlipH").toBool(), c.flips);
        EXPECT_EQ(p.value("ssp_panoFlipV").toBool(), c.flips);
        EXPECT_EQ(p.value("ssp_applyProjectMotion").toBool(), c.projectMotion);
        // Unit item 2 with a scale of 1.0 has to give 0.001, whichever groups are shown.
        EXPECT_DOUBLE_EQ(p.value("ssp_unitMultiplier").toDouble(), 0.001);
        EXPECT_EQ(p.value("ssp_zrdcrypto").toString(), "none");
        EXPECT_TRUE(p.contains("ssp_zrdEncrPWD"));
        EXPECT_EQ(p.value("ssp_zrdEncrPWD").toString(), "");
    }
    // Every block-size item sends the size written on it.
    for (int i = 0; i < view.ui.cb_cubesize->count(); ++i) {
        view.ui.cb_cubesize->setCurrentIndex(i);
        ScanSourceProperties p;
        view.writeScanSourceProperties(p);
        EXPECT_EQ(QString::number(p.value("ssp_cubeSize").toDouble()) + " m", view.ui.cb_cubesize->currentText());
    }
    // A password in the field is enough to switch the encryption on, and it has to be passed on
    // unchanged.
    view.ui.l_pw->setText("secret");
    ScanSourceProperties p;
    view.writeScanSourceProperties(p);
    EXPECT_EQ(p.value("ssp_zrdcrypto").toString(), "AES-256");
    EXPECT_EQ(p.value("ssp_zrdEncrPWD").toString(), "secret");
}

// The real converter: the import's registration state goes to the scans the
// run added only; the earlier scan keeps its status and motion.
TEST_F(ImportDockTest, FinishedImportMarksOnlyTheNewScans)
{
    // The code depends on both inputs: a registered import gives 5 beside an earlier scan and 0 in
    // an empty project, an unregistered one 3.
    const struct {
        const char *what;
        bool earlierScan;
        QMessageBox::StandardButton registered;
        int code;
        int newStatus;
    } cases[] = {
        {"registered into a project with a scan", true, QMessageBox::Yes, 5, zrd::ZRDxBase::STATUS_EXTERN},
        {"unregistered into a project with a scan", true, QMessageBox::No, 3, 0},
        {"registered into an empty project", false, QMessageBox::Yes, 0, zrd::ZRDxBase::STATUS_EXTERN},
    };
    int n = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QList<kvtest::FixtureScan> scans;
        if (c.earlierScan) {
            // The three numbers end up in the scan's motion: the checks below find 4 at (0, 3) and
            // 6 at (2, 3).
            scans << kvtest::FixtureScan("Old", 4, 5, 6);
        }
        // Hall0, Hall1 and Hall2: each case has its own project and input folder, so no file of
        // one case can satisfy the checks of the next.
        const QString name = QStringLiteral("Hall%1").arg(n++);
        std::shared_ptr<zrd::ZRDx> index = openProject(scans, name);
        const QString in = dir + "/in" + name;
        kvtest::writeFileText(in + "/New.ptx", onePtx(3));

        MVCImportView view;
        if (c.earlierScan) {
            // The project's scan has its card, as the model gives it.
            auto *card = new ScanRepresentationWidget(&view);
            auto old = std::make_shared<ElementScan>();
            old->setName("Old");
            // Registered, not waiting for import: the run is to add New alone and leave this scan
            // as it is.
            old->setRegStatus(ElementScan::REG_REGISTERED);
            card->scanElement = old;
            auto *item = new QListWidgetItem(view.ui.lw_scans);
            // The list takes ownership of the card here, and the item already belongs to the list
            // through its constructor, so neither is deleted by the test.
            view.ui.lw_scans->setItemWidget(item, card);
        }
        Dialogs dialogs;
        dialogs.replies = {c.registered};
        view.onAddFiles({in + "/New.ptx"});
        ASSERT_EQ(view.cards().size(), c.earlierScan ? 2 : 1);
        view.getImportHelper()->setConverterProgram(QStringLiteral(KV_GUI_ZRDCONVERTER_BIN));
        // Connected before the start, since a spy records only what is emitted after it was made.
        QSignalSpy done(&view, &MVCImportView::importDone);
        ASSERT_TRUE(view.onStart());
        EXPECT_EQ(view.ui.pb_start->text(), "Abort");
        EXPECT_FALSE(view.ui.pb_add->isEnabled());
        // Standard layouts belong to a registered import only: three files, or none after the
        // answer No. The project file must list the same number when the run is over.
        EXPECT_EQ(view.getStandardLayoutFiles().size(), c.registered == QMessageBox::Yes ? 3 : 0);
        runToEnd(view, done);
        ASSERT_EQ(done.size(), 1);
        EXPECT_EQ(done.first().at(0).toInt(), c.code);
        EXPECT_EQ(done.first().at(1).toString(), project);
        EXPECT_EQ(view.ui.pb_start->text(), "Start import");
        EXPECT_TRUE(dialogs.texts.filter("could not be imported").isEmpty());
        // A second report of the same run changes nothing.
        view.onFinished(0);
        EXPECT_EQ(done.size(), 1);

        // Opened from disk after the run, so the checks see what was really saved and not the
        // state of the index object in memory.
        zrd::ZRDx saved(indexFile);
        ASSERT_EQ(saved.getScanIDs().size(), c.earlierScan ? 2 : 1);
        for (const qint64 id : saved.getScanIDs()) {
            const QString scan = saved.getScanName(id);
            SCOPED_TRACE(scan.toStdString());
            // An identity matrix is handed in. If it came back for Old, the value at (0, 3) would
            // be 0 and not the expected 4.
            const cv::Mat_<double> motion = saved.getScanMotion(id, cv::Mat_<double>::eye(4, 4));
            if (scan == "Old") {
                EXPECT_EQ(saved.getStatus(id), int(zrd::ZRDxBase::STATUS_REGISTERED));
                ASSERT_FALSE(motion.empty());
                EXPECT_DOUBLE_EQ(motion(0, 3), 4.0);
                EXPECT_DOUBLE_EQ(motion(2, 3), 6.0);
            } else {
                EXPECT_EQ(scan, "New");
                EXPECT_EQ(saved.getStatus(id), c.newStatus);
            }
        }
        // The standard layouts of a registered import are listed once, also
        // after a second start.
        QStringList names;
        QStringList paths;
        QList<bool> standard;
        ProjectManager::getInstance()->getQvpFile()->getLayoutReferences(names, paths, standard, 0, true);
        EXPECT_EQ(paths.size(), c.registered == QMessageBox::Yes ? 3 : 0);
        // Closes this case's project before the next one opens; TearDown calls the same function
        // once more after the last case.
        kvtest::releaseProject();
    }
}

TEST_F(ImportDockTest, MissingScansAreLoggedInLatin1)
{
    std::shared_ptr<zrd::ZRDx> index = openProject({});
    const QString input = dir + "/missing.ptx";
    kvtest::writeFileText(input, onePtx(0));
    MVCImportView view;
    // é is one byte in Latin-1 and two in UTF-8, so the log shows which encoding was written. Both
    // cards name the same input file.
    for (const QString &name : {QString("S1"), QString::fromUtf8("é")}) {
        auto *card = new ScanRepresentationWidget(&view);
        auto scan = std::make_shared<ElementScan>();
        scan->setName(name);
        scan->setSourceType(2);
        scan->setSourceFile(input);
        scan->setRegStatus(ElementScan::REG_UNIMPORTED | ElementScan::REG_EXTERN);
        card->scanElement = scan;
        view.ui.lw_scans->setItemWidget(new QListWidgetItem(view.ui.lw_scans), card);
    }
    // Set by hand because the cards are built directly and onAddFiles, which would have found the
    // type, is not called.
    view.getImportHelper()->scanSourceType = 2;
    view.getImportHelper()->setConverterProgram(QStringLiteral(KV_GUI_STANDIN_CONVERTER));
    view.getImportHelper()->setProcessorCount(2);
    Dialogs dialogs;
    QSignalSpy done(&view, &MVCImportView::importDone);
    ASSERT_TRUE(view.onStart());
    runToEnd(view, done);
    ASSERT_EQ(done.size(), 1);
    // Scans that did not arrive do not stop the run from finishing; they are told by the message
    // box and the log instead.
    EXPECT_EQ(done.first().at(0).toInt(), 0);

    const QString log = QFileInfo(indexFile).absolutePath() + "/Hall.log";
    QFile file(log);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // The escape \xe9 ends at the following backslash, so the literal holds the single byte 0xE9
    // and then a line break.
    EXPECT_EQ(file.readAll(), QByteArray("# Missing scan names\nS1\n\xe9\n"));
    QProcess iconv;
    // Reads the file with an independent decoder. The iconv command has to be on the path,
    // otherwise the wait fails and the test with it.
    iconv.start("iconv", {"-f", "ISO-8859-1", "-t", "UTF-8", log});
    ASSERT_TRUE(iconv.waitForFinished(10000));
    EXPECT_EQ(QString::fromUtf8(iconv.readAllStandardOutput()), QString::fromUtf8("# Missing scan names\nS1\né\n"));
    // One box for the whole run, with a line per scan, however many are gone.
    ASSERT_EQ(dialogs.texts.size(), 1);
    EXPECT_TRUE(dialogs.texts.first().contains("Some scan files could not be imported."));
    EXPECT_TRUE(dialogs.texts.first().contains("<br>S1"));
    EXPECT_TRUE(dialogs.texts.first().contains(QString::fromUtf8("<br>é")));
    // The index was repaired: the missing scans are gone.
    EXPECT_TRUE(zrd::ZRDx(indexFile).getScanIDs().isEmpty());

    // A name outside Latin-1 becomes "?"; no missing scan writes no file.
    ASSERT_TRUE(MVCImportView::writeMissingScanLog(dir + "/x.log", {QString::fromUtf8("ж1")}));
    QFile other(dir + "/x.log");
    ASSERT_TRUE(other.open(QIODevice::ReadOnly));
    // Replacement goes by character, not by byte: ж takes two bytes in UTF-8 but leaves one "?",
    // so "ж1" becomes "?1".
    EXPECT_EQ(other.readAll(), QByteArray("# Missing scan names\n?1\n"));
}

TEST_F(ImportDockTest, NoMissingScanWritesNoLog)
{
    openProject({});
    const QString input = dir + "/ok.ptx";
    kvtest::writeFileText(input, onePtx(0));
    MVCImportView view;
    auto *card = new ScanRepresentationWidget(&view);
    auto scan = std::make_shared<ElementScan>();
    scan->setName("S1");
    scan->setSourceType(2);
    scan->setSourceFile(input);
    scan->setRegStatus(ElementScan::REG_UNIMPORTED);
    card->scanElement = scan;
    view.ui.lw_scans->setItemWidget(new QListWidgetItem(view.ui.lw_scans), card);
    // No question is asked for a card made by hand, so the answer No is set directly; it leads to
    // code 3, as in the unregistered case of the real converter.
    view.setImportRegistered(false);
    view.getImportHelper()->setConverterProgram(QStringLiteral(KV_GUI_STANDIN_CONVERTER));
    Dialogs dialogs;
    QSignalSpy done(&view, &MVCImportView::importDone);
    ASSERT_TRUE(view.onStart());
    runToEnd(view, done);
    ASSERT_EQ(done.size(), 1);
    EXPECT_EQ(done.first().at(0).toInt(), 3);
    EXPECT_TRUE(dialogs.texts.isEmpty());
    EXPECT_FALSE(QFileInfo::exists(QFileInfo(indexFile).absolutePath() + "/Hall.log"));
}

// Both cases share one project and use the scan name S, so the second one also starts from
// whatever the first left behind.
TEST_F(ImportDockTest, CrashAndAbortLeaveNothingOfTheRun)
{
    openProject({});
    const struct {
        const char *stub;
        bool abort;
    } cases[] = {{"crash", false}, {"hang", true}};
    for (const auto &c : cases) {
        SCOPED_TRACE(c.stub);
        // The input's name is what tells the test converter how to behave: crash.ptx ends it
        // early, hang.ptx keeps it running until the abort.
        const QString input = dir + "/" + c.stub + ".ptx";
        kvtest::writeFileText(input, onePtx(0));
        MVCImportView view;
        auto *card = new ScanRepresentationWidget(&view);
        auto scan = std::make_shared<ElementScan>();
        scan->setName("S");
        scan->setSourceType(2);
        scan->setSourceFile(input);
        scan->setRegStatus(ElementScan::REG_UNIMPORTED | ElementScan::REG_EXTERN);
        card->scanElement = scan;
        view.ui.lw_scans->setItemWidget(new QListWidgetItem(view.ui.lw_scans), card);
        view.getImportHelper()->setConverterProgram(QStringLiteral(KV_GUI_STANDIN_CONVERTER));
        Dialogs dialogs;
        QSignalSpy done(&view, &MVCImportView::importDone);
        ASSERT_TRUE(view.onStart());
        // Taken while the run is on, because the paths are needed for the checks after the helper
        // has dropped its work.
        const QStringList partial = view.getImportHelper()->getBlockIndexFiles();
        ASSERT_EQ(partial.size(), 1);
        ASSERT_EQ(view.getStandardLayoutFiles().size(), 3);
        // The layouts are written by hand to give the clean-up something to remove; otherwise the
        // checks that they are gone would hold without it.
        for (const QString &layout : view.getStandardLayoutFiles()) {
            kvtest::writeFileText(layout, "<KVO/>");
        }
        // Same folder and same suffix as the layouts but not in their list: the clean-up must go
        // by the list and not by the pattern.
        kvtest::writeFileText(QFileInfo(partial.first()).absolutePath() + "/Other.kvo", "<KVO/>");
        if (c.abort) {
            EXPECT_EQ(view.ui.pb_start->text(), "Abort");
            // The start button aborts while a run is on. The signal is emitted directly, as the
            // dock is not shown and cannot be clicked by a user.
            emit view.ui.pb_start->pressed();
            QCoreApplication::processEvents();
        } else {
            runToEnd(view, done);
            EXPECT_TRUE(dialogs.saw("Importing the project failed!"));
        }
        // Neither a crash nor an abort may report importDone, as listeners would take the project
        // for changed.
        EXPECT_TRUE(done.isEmpty());
        EXPECT_TRUE(view.getImportHelper()->getConverterProcesses().isEmpty());
        EXPECT_FALSE(QFileInfo::exists(partial.first()));
        EXPECT_FALSE(QFileInfo::exists(QFileInfo(partial.first()).absolutePath() + "/S.zrd"));
        for (const QString &layout : view.getStandardLayoutFiles()) {
            EXPECT_FALSE(QFileInfo::exists(layout)) << layout.toStdString();
        }
        EXPECT_TRUE(QFileInfo::exists(QFileInfo(partial.first()).absolutePath() + "/Other.kvo"));
        EXPECT_EQ(view.ui.pb_start->text(), "Start import");
        EXPECT_TRUE(view.ui.pb_add->isEnabled());
    }
}

// Another project's index is merged: its containers are copied under free
// names, a project file of the same name stays as it was.
TEST_F(ImportDockTest, MergingAnotherProjectsIndex)
{
    // This project is only written to disk. openProject below opens a different one, so the
    // manager never holds this one.
    kvtest::FixtureProject other;
    other.dir = dir + "/elsewhere";
    other.name = "Other";
    other.scans = {kvtest::FixtureScan("S", 1, 2, 3)};
    other.write();
    std::shared_ptr<zrd::ZRDx> index = openProject({kvtest::FixtureScan("Old", 4, 5, 6)});
    const QString cloud = QFileInfo(indexFile).absolutePath();
    // A file of the project that the index does not list.
    kvtest::writeFileText(cloud + "/S.zrd", "stray");

    MVCImportView view;
    Dialogs dialogs;
    view.onAddFiles({other.indexFile()});
    ASSERT_EQ(cardNames(view), QStringList{"S"});
    // An index file has its own source type, 12, where PTX files give 2.
    EXPECT_EQ(view.getImportHelper()->scanSourceType, 12);
    EXPECT_FALSE(view.ui.gb_riegl->isHidden());
    // Kept only to compare addresses; it must not be dereferenced after onStart, since the dock
    // may have let the helper go by then.
    const MVCImportHelper *worker = view.getImportHelper().get();
    QSignalSpy done(&view, &MVCImportView::importDone);
    ASSERT_TRUE(view.onStart());
    // The dock was cleared for the model to refill it.
    EXPECT_EQ(view.ui.lw_scans->count(), 0);
    // The dock has a new helper by now, which is why runToEnd asks the view for it instead of
    // being given one before the start.
    EXPECT_NE(view.getImportHelper().get(), worker);
    runToEnd(view, done);
    ASSERT_EQ(done.size(), 1);

    QFile stray(cloud + "/S.zrd");
    ASSERT_TRUE(stray.open(QIODevice::ReadOnly));
    EXPECT_EQ(stray.readAll(), QByteArray("stray"));
    zrd::ZRDx saved(indexFile);
    ASSERT_EQ(saved.getScanIDs().size(), 2);
    for (const qint64 id : saved.getScanIDs()) {
        if (saved.getScanName(id) == "S") {
            const QString copy = saved.getScanFilePath(id);
            // Only a different name in the same folder is asked for here; the next test checks the
            // exact number.
            EXPECT_NE(QFileInfo(copy).fileName(), "S.zrd");
            EXPECT_EQ(QFileInfo(copy).absolutePath(), cloud);
            EXPECT_TRUE(QFileInfo(copy).isFile());
        } else {
            EXPECT_EQ(saved.getStatus(id), int(zrd::ZRDxBase::STATUS_REGISTERED));
        }
    }

    // An index named like the project's: 706, code 1, no importDone.
    kvtest::FixtureProject same;
    same.dir = dir + "/third";
    // The open project is called Hall as well. The scan name T is new, so the refusal can only
    // come from the index name.
    same.name = "Hall";
    same.scans = {kvtest::FixtureScan("T", 1, 2, 3)};
    same.write();
    view.clearViewBase();
    dialogs.texts.clear();
    view.onAddFiles({same.indexFile()});
    ASSERT_EQ(cardNames(view), QStringList{"T"});
    // A second spy, because done already holds the signal of the first merge.
    QSignalSpy refused(&view, &MVCImportView::importDone);
    kvtest::LogCapture log(kvtest::LogCapture::Simplify);
    EXPECT_FALSE(view.onStart());
    // Delivers a finish that might be queued, so that an unwanted importDone would be in the spy
    // before it is checked.
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(dialogs.saw("have the same name"));
    EXPECT_TRUE(refused.isEmpty());
    EXPECT_TRUE(log.contains("UPS ... unknown code"));
    EXPECT_EQ(zrd::ZRDx(indexFile).getScanIDs().size(), 2);
}

// An index the converter made by hand from a second scan file: its
// container is copied byte for byte under the first free name when the
// project already has a file of that name, and the entry names the copy.
TEST_F(ImportDockTest, MergingAConvertedIndexCopiesItsContainerUnderAFreeName)
{
    const QString ptx = dir + "/second/Site.ptx";
    kvtest::writeFileText(ptx, onePtx(7));
    const QString converted = dir + "/second/out/Site.zrdx";
    QProcess converter;
    // The converter runs on its own here, outside the dock, to get a real container with its
    // index.
    converter.start(QStringLiteral(KV_GUI_ZRDCONVERTER_BIN), {"-o", converted, ptx});
    ASSERT_TRUE(converter.waitForFinished(60000));
    ASSERT_EQ(converter.exitCode(), 0) << converter.readAllStandardError().toStdString();
    zrd::ZRDx source(converted);
    ASSERT_EQ(source.getScanIDs().size(), 1);
    const QString sourceContainer = source.getScanFilePath(source.getScanIDs().first());
    const QString containerName = QFileInfo(sourceContainer).fileName();
    QFile sourceFile(sourceContainer);
    ASSERT_TRUE(sourceFile.open(QIODevice::ReadOnly));
    // Read before the import, so the copy is compared with the container as it was at the start.
    const QByteArray sourceBytes = sourceFile.readAll();
    // Two empty files would be equal, and the comparison at the end would then prove nothing.
    ASSERT_FALSE(sourceBytes.isEmpty());

    openProject({kvtest::FixtureScan("Old", 4, 5, 6)});
    const QString cloud = QFileInfo(indexFile).absolutePath();
    // Two files of the project named like the container, the index lists
    // neither: the copy takes the next number.
    const QString base = QFileInfo(sourceContainer).completeBaseName();
    // With the container's own name and the number 1 both taken, the copy has to become number 2.
    // As the index lists neither file, the search for a free name must look at the folder.
    kvtest::writeFileText(cloud + "/" + containerName, "first");
    kvtest::writeFileText(cloud + "/" + base + "_1.zrd", "second");

    MVCImportView view;
    Dialogs dialogs;
    view.onAddFiles({converted});
    ASSERT_EQ(view.cards().size(), 1);
    // Forgets the questions asked while adding the file, so the later check covers the messages of
    // the run alone.
    dialogs.texts.clear();
    QSignalSpy done(&view, &MVCImportView::importDone);
    ASSERT_TRUE(view.onStart());
    runToEnd(view, done);
    ASSERT_EQ(done.size(), 1);
    EXPECT_TRUE(dialogs.texts.isEmpty()) << dialogs.texts.join('\n').toStdString();

    for (const auto &kept : {std::make_pair(containerName, QByteArray("first")),
                             std::make_pair(base + "_1.zrd", QByteArray("second"))}) {
        QFile file(cloud + "/" + kept.first);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), kept.second) << kept.first.toStdString();
    }
    zrd::ZRDx saved(indexFile);
    ASSERT_EQ(saved.getScanIDs().size(), 2);
    int copies = 0;
    for (const qint64 id : saved.getScanIDs()) {
        if (saved.getScanName(id) == "Old") {
            continue;
        }
        ++copies;
        // Only the file gets a new name; the scan keeps the name it has in the source index.
        EXPECT_EQ(saved.getScanName(id), source.getScanName(source.getScanIDs().first()));
        const QString copy = saved.getScanFilePath(id);
        EXPECT_EQ(copy, cloud + "/" + base + "_2.zrd");
        QFile file(copy);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(file.readAll(), sourceBytes);
    }
    // Guards the loop above: without a second entry its checks would never have run.
    EXPECT_EQ(copies, 1);
    // The source project is left as it was.
    EXPECT_TRUE(QFileInfo(sourceContainer).isFile());
}

} // namespace kvt_import_MVCImportViewImportTest

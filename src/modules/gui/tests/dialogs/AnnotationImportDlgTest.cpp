// The annotation import dialog used through its buttons: the file choices
// of each tab, when "Import" is enabled, "Abort", the panorama counts and
// the camera import, and the remembered folder.
#include "dialogs/AnnotationImportDlg.h"

#include "AnnotationImportTestSupport.h"
#include "../widgets/WidgetScreenshots.h"

#include "config/ConfigFileHandler.h"
#include "defs/ElementTypes.h"
#include "elements/ElementFactory.h"
#include "elements/ElementTransform.h"
#include "elements/annotation/ElementDist.h"
#include "widgets/QMultiComboBox.h"

#include <QAction>
#include <QApplication>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>

namespace kvt_dialogs_AnnotationImportDlgTest {

// Drives the annotation import dialog by emitting its buttons' signals and reads the outcome from
// its widgets, its result code and the model. SetUp writes two projects, puts one distance into
// the second and opens the first, so a project import has something recognisable to bring over.
// File choosers are answered by a callback installed in SetUp: press stores the path to choose,
// and the callback takes it while the button's handler is running. The callback also logs the
// folder each chooser started in, which the test of the remembered folder reads.
inline namespace local {

// Builds a camera document with the given number of frames, numbered from 1 in name and path but
// placed from x = 0: with three frames the last is Photo_3 at "2 0 1.5" with ./photo_3.jpg. Zero
// frames give a well-formed document without any frame. The image files themselves are not
// created.
QByteArray cameraFile(int frames)
{
    QByteArray text = "<?xml version=\"1.0\"?>\n<!DOCTYPE Camera>\n<Camera version=\"2.1\">\n";
    for (int i = 0; i < frames; ++i) {
        text += "<ImageFrame><Name>Photo_" + QByteArray::number(i + 1) + "</Name><Translation>" +
                QByteArray::number(i) + " 0 1.5</Translation><Rotation>0</Rotation><Path>./photo_" +
                QByteArray::number(i + 1) + ".jpg</Path></ImageFrame>\n";
    }
    return text + "</Camera>\n";
}

class AnnotationImportDlgTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dir = kvtest::makeTempDir(QStringLiteral("annodlg"));
        here = std::make_unique<annoimport::Project>(dir + QStringLiteral("/here"), QStringLiteral("Here"));
        here->write();
        other = std::make_unique<annoimport::Project>(dir + QStringLiteral("/other"), QStringLiteral("Other"));
        other->write();
        // A distance of length 1 along x whose name shows whether the other project was really
        // imported.
        auto d = std::dynamic_pointer_cast<ElementDist>(ElementFactory::getInstance()->createElement(qvdefs::TYPE_DIST));
        d->setName(QStringLiteral("Imported"));
        d->setStartPoint((cv::Mat_<double>(4, 1) << 0.0, 0.0, 0.0, 1.0));
        d->setEndPoint((cv::Mat_<double>(4, 1) << 1.0, 0.0, 0.0, 1.0));
        ASSERT_NO_FATAL_FAILURE(annoimport::saveAnnotations(other->top(), {d}));
        ASSERT_TRUE(opened.open(here->file()));
        // The dialog's run of the file chooser: each answer is a path to
        // choose (empty: cancel).
        ModalAnswer::setAnswerer([this](QDialog &d) {
            auto *files = qobject_cast<QFileDialog *>(&d);
            ASSERT_TRUE(files) << "a dialog that is no file dialog";
            ++chooserRuns;
            // Noted before selectFile, because selecting an absolute path can move the chooser to
            // that path's folder.
            chooserFolders << files->directory().absolutePath();
            // Each answer is used up once; a further chooser during the same press finds the list
            // empty and is cancelled.
            const QString next = answers.isEmpty() ? QString() : answers.takeFirst();
            if (next.isEmpty()) {
                files->reject();
            } else {
                files->selectFile(next);
                // QFileDialog::accept is protected, so it is called by name through the
                // meta-object system.
                QMetaObject::invokeMethod(files, "accept");
            }
        });
    }
    // The callback captures this fixture, so it has to be removed before the fixture is destroyed.
    void TearDown() override { ModalAnswer::setAnswerer({}); }

    template <class W>
    W *child(AnnotationImportDlg &dialog, const char *name)
    {
        // Reports an absent widget with EXPECT, since ASSERT cannot be used in a function that
        // returns a value.
        W *w = dialog.findChild<W *>(QLatin1String(name));
        EXPECT_TRUE(w) << name;
        return w;
    }
    // Presses a button as the user does; choose answers the file chooser.
    void press(AnnotationImportDlg &dialog, const char *button, const QString &choose = QString())
    {
        // Replaces the whole list, so an answer left over from a button that opened no chooser
        // cannot reach the next one. Without a path the single entry is empty, which means cancel.
        answers = QStringList{choose};
        if (auto *b = child<QPushButton>(dialog, button)) {
            // Emitting the signal bypasses the button's enabled state: a disabled button would
            // still run its handler. Whether the user could press it has to be checked separately
            // with importEnabled.
            emit b->pressed();
        }
    }
    bool importEnabled(AnnotationImportDlg &dialog) { return child<QPushButton>(dialog, "pb_import")->isEnabled(); }
    static MVCModelBase *model() { return annoimport::OpenProject::model(); }
    static int virtualScans()
    {
        const auto group = ProjectManager::getInstance()->getVirtualScans();
        // No group of virtual scans counts as zero scans, so the count can be taken before the
        // first camera import.
        return group ? group->getChildren(qvdefs::TYPE_SCAN, false).size() : 0;
    }

    QString dir;
    std::unique_ptr<annoimport::Project> here;
    std::unique_ptr<annoimport::Project> other;
    annoimport::OpenProject opened;
    QStringList answers;
    QStringList chooserFolders;
    int chooserRuns = 0;
};

} // namespace

TEST_F(AnnotationImportDlgTest, AChosenFileEnablesImportAndACancelledChoiceClearsIt)
{
    const QString camera = dir + QStringLiteral("/cam/three.xml");
    kvtest::writeFileText(camera, cameraFile(3));
    const QString drawing = dir + QStringLiteral("/cad/plan.dxf");
    // A few bytes are enough for both drawings here, since the files are chosen but not imported.
    kvtest::writeFileText(drawing, "0\nEOF\n");
    const QString dwg = dir + QStringLiteral("/cad/plan.dwg");
    kvtest::writeFileText(dwg, "AC1015");
    struct Case {
        int tab;
        const char *button;
        const char *field;
        QString file;
        bool enables;
    } const cases[] = {
        {AnnotationImportDlg::TAB_PROJECT, "pb_file_QVP", "le_fpath_QVP", other->file(), true},
        {AnnotationImportDlg::TAB_CAD, "pb_file_dwg", "le_fpath_dwg", drawing, true},
        // DWG cannot be read here: chosen, but "Import" stays off.
        {AnnotationImportDlg::TAB_CAD, "pb_file_dwg", "le_fpath_dwg", dwg, false},
        {AnnotationImportDlg::TAB_CAMERA, "pb_file_Brevask", "le_fpath_Brevask", camera, true},
    };
    // Each case gets its own dialog, so a path chosen in one tab cannot enable "Import" in the
    // next case.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.button);
        AnnotationImportDlg dialog;
        dialog.onTabChange(c.tab);
        EXPECT_FALSE(importEnabled(dialog));
        press(dialog, c.button, c.file);
        EXPECT_EQ(child<QLineEdit>(dialog, c.field)->text(), c.file);
        EXPECT_EQ(importEnabled(dialog), c.enables);
        // Away and back: the tab's rule gives the same answer.
        dialog.onTabChange((c.tab + 1) % 4);
        // The tab visited in between is the next one modulo 4, so index 3 wraps round to 0. Coming
        // back makes the dialog work out the button's state again from the path it holds.
        dialog.onTabChange(c.tab);
        EXPECT_EQ(importEnabled(dialog), c.enables);
        // No path is passed, so the chooser is cancelled; this must drop the earlier choice and
        // not keep it.
        press(dialog, c.button);
        EXPECT_TRUE(child<QLineEdit>(dialog, c.field)->text().isEmpty());
        EXPECT_FALSE(importEnabled(dialog));
    }
}

TEST_F(AnnotationImportDlgTest, AbortImportsNothing)
{
    const int before = model()->elementCount();
    AnnotationImportDlg dialog;
    dialog.onTabChange(AnnotationImportDlg::TAB_PROJECT);
    EXPECT_EQ(child<QTabWidget>(dialog, "tab_import")->currentIndex(), 0);
    press(dialog, "pb_file_QVP", other->file());
    ASSERT_TRUE(importEnabled(dialog));
    // The dialog must be visible first, otherwise the later check that it is hidden would hold
    // without any closing.
    dialog.show();
    press(dialog, "pb_abort");
    // Abort ends with 1, while the imports below end with 0 from the project tab and 3 from the
    // camera tab.
    EXPECT_EQ(dialog.result(), 1);
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(model()->elementCount(), before);
}

TEST_F(AnnotationImportDlgTest, ImportWithEveryTypeUncheckedImportsNothingAndCloses)
{
    const int before = model()->elementCount();
    AnnotationImportDlg dialog;
    dialog.onTabChange(AnnotationImportDlg::TAB_PROJECT);
    press(dialog, "pb_file_QVP", other->file());
    auto *types = child<QMultiComboBox>(dialog, "cb_types_QVP");
    for (int row = 0; row < types->count(); ++row) {
        types->setItemChecked(row, false);
    }
    dialog.show();
    press(dialog, "pb_import");
    // A dialog that was never finished also has result 0, so it is this check that proves the
    // import closed it.
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(dialog.result(), 0);
    EXPECT_EQ(model()->elementCount(), before);

    // With the types checked the same import brings the distance.
    AnnotationImportDlg again;
    again.onTabChange(AnnotationImportDlg::TAB_PROJECT);
    press(again, "pb_file_QVP", other->file());
    press(again, "pb_import");
    // Shows that the unchanged count above came from the unchecked types and not from a project
    // with nothing to import.
    bool found = false;
    for (const auto &e : model()->getElementsOfType(qvdefs::TYPE_DIST)) {
        found = found || e->getName() == QStringLiteral("Imported");
    }
    EXPECT_TRUE(found);
}

TEST_F(AnnotationImportDlgTest, PanoramaCountsAndTheCameraImport)
{
    const QString empty = dir + QStringLiteral("/cam/empty.xml");
    kvtest::writeFileText(empty, cameraFile(0));
    const QString camera = dir + QStringLiteral("/cam/three.xml");
    kvtest::writeFileText(camera, cameraFile(3));
    QDir().mkpath(dir + QStringLiteral("/photos"));

    AnnotationImportDlg dialog;
    dialog.onTabChange(AnnotationImportDlg::TAB_CAMERA);
    press(dialog, "pb_file_Brevask", empty);
    // The file is readable but has no frames; a count of 0 must keep "Import" off even though a
    // file is chosen.
    EXPECT_EQ(child<QSpinBox>(dialog, "sp_imagesNumBrevask")->value(), 0);
    EXPECT_FALSE(importEnabled(dialog));

    // The image folder before any area file: nothing to count.
    dialog.onTabChange(AnnotationImportDlg::TAB_TIMMS);
    press(dialog, "pb_imgpath_TIMMs", dir + QStringLiteral("/photos"));
    EXPECT_EQ(child<QLineEdit>(dialog, "le_imgpath_TIMMs")->text(), dir + QStringLiteral("/photos"));
    EXPECT_EQ(child<QSpinBox>(dialog, "sp_imagesNumTIMMs")->value(), 0);
    EXPECT_FALSE(importEnabled(dialog));

    dialog.onTabChange(AnnotationImportDlg::TAB_CAMERA);
    press(dialog, "pb_file_Brevask", camera);
    EXPECT_EQ(child<QSpinBox>(dialog, "sp_imagesNumBrevask")->value(), 3);
    // The camera tab's button depends on its own count, so the image folder chosen in the other
    // tab does not matter.
    ASSERT_TRUE(importEnabled(dialog));
    // Counting created nothing.
    EXPECT_EQ(virtualScans(), 0);
    dialog.show();
    press(dialog, "pb_import");
    EXPECT_EQ(dialog.result(), 3);
    EXPECT_FALSE(dialog.isVisible());
    // One virtual scan for each of the three frames.
    EXPECT_EQ(virtualScans(), 3);
}

// With KV_WIDGET_SCREENSHOTS set: the project tab with another project
// chosen and the camera tab with a file of three frames, for looking at
// the dialog by eye.
TEST_F(AnnotationImportDlgTest, DISABLED_Screenshot)
{
    const QString camera = dir + QStringLiteral("/cam/three.xml");
    kvtest::writeFileText(camera, cameraFile(3));
    AnnotationImportDlg dialog;
    dialog.onTabChange(AnnotationImportDlg::TAB_PROJECT);
    press(dialog, "pb_file_QVP", other->file());
    dialog.show();
    // Lets pending layout and paint events run, so that the picture shows the finished dialog.
    QApplication::processEvents();
    widgettest::saveScreenshot(dialog, QStringLiteral("AnnotationImportProject"));
    dialog.onTabChange(AnnotationImportDlg::TAB_CAMERA);
    press(dialog, "pb_file_Brevask", camera);
    QApplication::processEvents();
    widgettest::saveScreenshot(dialog, QStringLiteral("AnnotationImportCamera"));
}

TEST_F(AnnotationImportDlgTest, TheChosenFilesFolderIsRemembered)
{
    auto config = ConfigFileHandler::getInstance();
    // Sets a known start folder, which the first chooser is expected to open in.
    config->setQString(QStringLiteral("QVPPath"), dir);
    AnnotationImportDlg dialog;
    press(dialog, "pb_file_QVP", other->file());
    // What is stored is the folder of the chosen file, not the file's own path.
    EXPECT_EQ(config->getQString(QStringLiteral("QVPPath"), QString()), QFileInfo(other->file()).path());
    // A cancelled choice and the image folder leave it as it is.
    press(dialog, "pb_file_dwg");
    press(dialog, "pb_imgpath_TIMMs", dir + QStringLiteral("/here"));
    EXPECT_EQ(config->getQString(QStringLiteral("QVPPath"), QString()), QFileInfo(other->file()).path());
    // One chooser per press: the project file, the cancelled drawing and the image folder. The
    // first started in the folder set above, the second already in the folder of the file chosen
    // before it.
    ASSERT_EQ(chooserFolders.size(), 3);
    EXPECT_EQ(chooserFolders[0], QDir(dir).absolutePath());
    EXPECT_EQ(chooserFolders[1], QDir(QFileInfo(other->file()).path()).absolutePath());
}

TEST_F(AnnotationImportDlgTest, TheMainWindowsCommandsOpenTheDialogs)
{
    QStringList seen;
    // -1 is no tab index, so the last check also fails if the tab widget was not found.
    int shownTab = -1;
    // Takes the place of the fixture's answerer, as these dialogs are to be recorded and not given
    // a file.
    ModalAnswer::setAnswerer([&](QDialog &d) {
        seen << QString::fromLatin1(d.metaObject()->className()) + QStringLiteral(" ") + d.windowTitle();
        if (auto *tabs = d.findChild<QTabWidget *>(QStringLiteral("tab_import"))) {
            shownTab = tabs->currentIndex();
        }
        // Ends the modal run so that trigger() can return and the next command can follow.
        d.reject();
    });
    opened.window->findChild<QAction *>(QStringLiteral("actionMenuImportAnnotation"))->trigger();
    opened.window->findChild<QAction *>(QStringLiteral("actionMenuExportAnnotation"))->trigger();
    EXPECT_EQ(seen, (QStringList{"AnnotationImportDlg Import Elements from other project",
                                 "QFileDialog Save Elements as"}));
    EXPECT_EQ(shownTab, AnnotationImportDlg::TAB_PROJECT);
}

} // namespace kvt_dialogs_AnnotationImportDlgTest

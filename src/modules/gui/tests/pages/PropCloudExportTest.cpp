/*
 * Checks the cloud export page, where format, output file, job name and export types depend on
 * each other. Picking a format renames the file, and browsing to a file or setting its suffix
 * picks the format. Tests either change a widget and read the job, or change the job, call
 * refill() and read the widgets. The save dialog is answered by chooseFile(), which sets up the
 * answer before it presses the button.
 */
#include "pages/PropCloudExport.h"

#include "PageTestProject.h"

#include "expander/QExpanderWidget.h"
#include "widgets/QMetricDoubleSpinBox.h"

#include "elements/ElementFactory.h"
#include "elements/product/ElementCloudExport.h"
#include "reader/ScanReaderPlugInManager.h"

#include "../messages/MessageTestSupport.h"
#include "../widgets/WidgetScreenshots.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStandardItemModel>

namespace kvt_pages_PropCloudExportTest {

namespace {

class PropCloudExportTest : public kvtest::PageTestProject
{
public:
    void SetUp() override
    {
        PageTestProject::SetUp();
        job = std::dynamic_pointer_cast<ElementCloudExport>(
            ElementFactory::getInstance()->createElement(qvdefs::TYPE_CLOUDEXPORT));
        ASSERT_NE(job, nullptr);
        job->setName(QStringLiteral("box"));
        job->setOutputFile(dir + "/box.xyz");
        // The radius list needs a scan container, so the job gets the project's index. One test
        // takes it away again to see the list disabled.
        job->setZRDx(index);
        // Top view, sheet and project frames alike.
        job->setProjection(1);
        job->setLivesProjM(cv::Mat_<double>::eye(4, 4));
        show(job);
        page = qobject_cast<PropCloudExport *>(dock->widget());
        ASSERT_NE(page, nullptr);
    }

    const PropCloudExportForm &ui() const { return page->form(); }

    void refill() { page->updateView(job); }

    // Answers the save dialog with path (empty: cancel).
    void chooseFile(const QString &path)
    {
        // The answer must be in place before the button is pressed, because the dialog runs inside
        // the signal call and control does not return here until it is closed.
        kvtest::Answering answer([path](QDialog &d) {
            auto *dialog = qobject_cast<QFileDialog *>(&d);
            // Another kind of dialog is rejected too, so an unexpected message box does not leave
            // the test waiting.
            if (!dialog || path.isEmpty()) {
                d.reject();
                return;
            }
            dialog->selectFile(path);
            // accept is a protected slot of QFileDialog, so it is called by name through the
            // meta-object system.
            QMetaObject::invokeMethod(dialog, "accept");
        });
        emit ui().pb_file->pressed();
    }

    std::shared_ptr<ElementCloudExport> job;
    PropCloudExport *page = nullptr;
};

TEST_F(PropCloudExportTest, OutputSuffixSelectsFormatAndFixesTheFilter)
{
    struct Case {
        const char *file;
        int format;
        int filter; // -1: the element's filter stays
        bool filterEnabled;
        bool separatorEnabled;
    };
    // The suffix is compared without regard to case, so "box.XYZ" gives format 0. An unknown or
    // absent suffix gives -1, an empty choice in the list. The ptg, ptx and asc files impose a
    // filter and lock the list, and the separator is offered for xyz alone.
    const Case cases[] = {
        {"box.ptg", 9, 3, false, false}, {"box.ptx", 8, 3, false, false}, {"box.asc", 10, 2, false, false},
        {"box.XYZ", 0, -1, true, true},  {"box.las", 1, -1, true, false}, {"box.foo", -1, -1, true, false},
        {"box", -1, -1, true, false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.file);
        // Put back to 1 for each case, since a format that fixes the filter changes it in the job
        // and the next case would start from that value.
        job->setFilterType(1);
        job->setOutputFile(dir + "/" + c.file);
        refill();
        EXPECT_EQ(ui().cb_format->currentIndex(), c.format);
        EXPECT_EQ(job->getFilterType(), c.filter < 0 ? 1 : c.filter);
        EXPECT_EQ(ui().cb_FilterType->currentIndex(), job->getFilterType());
        EXPECT_EQ(ui().cb_FilterType->isEnabled(), c.filterEnabled);
        EXPECT_EQ(ui().cb_xyzseparator->isEnabled(), c.separatorEnabled);
    }
}

TEST_F(PropCloudExportTest, ChoosingAFormatRenamesTheFileAndSwitchesOnlyItsExport)
{
    // Export 5 belongs to format 0. It is switched on first to show that choosing another format
    // removes it: format 6 has no export id and leaves the list empty, and LAS then adds 17.
    job->setExportType(5, true);
    ui().cb_format->setCurrentIndex(6); // POD
    EXPECT_EQ(job->getOutputFile(), dir + "/box.pod");
    EXPECT_EQ(ui().le_file->text(), dir + "/box.pod");
    EXPECT_TRUE(job->getExportTypes().isEmpty());
    EXPECT_EQ(job->getName(), "box");

    ui().cb_format->setCurrentIndex(1); // LAS
    EXPECT_EQ(job->getOutputFile(), dir + "/box.las");
    EXPECT_EQ(job->getExportTypes(), QList<int>({17}));
    EXPECT_EQ(ui().cb_format->currentIndex(), 1);

    // Export ids by position in the format list; -1 marks a format without one.
    const int ids[] = {5, 17, 18, 19, 20, 11, -1, -1, 23, 22, 21};
    for (int i = 0; i < 11; ++i) {
        EXPECT_EQ(PropCloudExport::exportIdOfFormat(i), ids[i]) << i;
    }
}

TEST_F(PropCloudExportTest, BrowseKeepsKnownSuffixesAndAppendsXyzToOthers)
{
    // The point-list writer is the plug-in that writes ".csv".
    auto plugins = ScanReaderPlugInManager::getInstance();
    // Plug-ins loaded earlier are dropped first, so that the known suffixes depend on this folder
    // alone. If it has no csv writer, the csv case below is skipped.
    plugins->unloadPlugins();
    ASSERT_TRUE(plugins->loadPlugins(QFileInfo(QStringLiteral(KV_GUI_POINTLIST_PLUGIN)).absolutePath()));
    const bool csvWriter = plugins->isExportSupported(QStringLiteral("x.csv"));
    struct Case {
        const char *chosen;
        const char *stored;
        const char *name;
        int format;
        QList<int> exports;
    };
    // An unknown suffix counts as part of the name: "a.txt" becomes "a.txt.xyz" and the job is
    // called "a.txt". A known one is kept with its spelling, as in "scan.LAS". The export list is
    // replaced on each choice and does not grow from case to case.
    const Case cases[] = {
        {"a.txt", "a.txt.xyz", "a.txt", 0, {5}},
        {"scan.LAS", "scan.LAS", "scan", 1, {17}},
        {"points.csv", "points.csv", "points", -1, {}}, // a writer plug-in's format
        {"cloud", "cloud.xyz", "cloud", 0, {5}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.chosen);
        if (!csvWriter && QString(c.chosen).endsWith(".csv")) {
            continue;
        }
        // A status other than 0 is set so that the reset can be seen: a new output file makes the
        // earlier processing state void.
        job->setProcessStatus(8);
        chooseFile(dir + "/" + c.chosen);
        EXPECT_EQ(job->getOutputFile(), dir + "/" + c.stored);
        EXPECT_EQ(ui().le_file->text(), dir + "/" + c.stored);
        EXPECT_EQ(job->getName(), c.name);
        EXPECT_EQ(job->getProcessStatus(), 0);
        EXPECT_EQ(ui().cb_format->currentIndex(), c.format);
        EXPECT_EQ(job->getExportTypes(), c.exports);
    }
    const QString before = job->getOutputFile();
    // An empty path cancels the dialog, which must leave the stored file as it is.
    chooseFile(QString());
    EXPECT_EQ(job->getOutputFile(), before);
    plugins->unloadPlugins();
}

TEST_F(PropCloudExportTest, DownsampleAndFilterFields)
{
    ui().cb_downsample->setCurrentIndex(4);
    EXPECT_EQ(job->getDownsample(), 16);
    EXPECT_EQ(ui().cb_downsample->currentText(), "16x");
    // The list position is the exponent of two: 1 is at 0, 16 at 4 and 1024 at 10. A value between
    // two entries goes to the higher one, so 3 is shown as 4x at position 2.
    for (const auto &c : {std::make_pair(1, 0), std::make_pair(16, 4), std::make_pair(1024, 10),
                          std::make_pair(3, 2)}) {
        job->setDownsample(c.first);
        refill();
        EXPECT_EQ(ui().cb_downsample->currentIndex(), c.second) << c.first;
    }

    // Filter type 1 works with the octree size and type 0 with the downsampling factor, so the two
    // fields are enabled in turn.
    ui().cb_FilterType->setCurrentIndex(1);
    EXPECT_EQ(job->getFilterType(), 1);
    EXPECT_TRUE(ui().sb_octreeSize->isEnabled());
    EXPECT_FALSE(ui().cb_downsample->isEnabled());
    ui().cb_FilterType->setCurrentIndex(0);
    EXPECT_FALSE(ui().sb_octreeSize->isEnabled());
    EXPECT_TRUE(ui().cb_downsample->isEnabled());

    ui().sb_octreeSize->setValue(0.25);
    emit ui().sb_octreeSize->editingFinished();
    EXPECT_DOUBLE_EQ(job->getOctreeSize(), 0.25);

    ui().cb_xyzseparator->setCurrentIndex(1);
    EXPECT_EQ(job->getSeparator(), ",");
    ui().cb_xyzseparator->setCurrentIndex(0);
    EXPECT_EQ(job->getSeparator(), " ");

    // Unchecking a flag writes it and nothing else.
    job->setUseColor(true);
    refill();
    const QString file = job->getOutputFile();
    ui().cb_reflectivity->setChecked(false);
    EXPECT_FALSE(job->getUseIntensity());
    EXPECT_TRUE(job->getUseColor());
    EXPECT_EQ(job->getOutputFile(), file);
}

TEST_F(PropCloudExportTest, OutlineGivesCornersVolumeAndHeights)
{
    job->setLower(-1.0);
    job->setUpper(2.0);
    // The outline is closed by repeating its first point, so five points make four corners. The
    // area of 4 * 3 = 12 times the height from -1 to 2 gives a volume of 36.
    job->setPolygon(QPolygonF({QPointF(0, 0), QPointF(4, 0), QPointF(4, 3), QPointF(0, 3), QPointF(0, 0)}));
    ASSERT_TRUE(job->isClosed());
    refill();
    EXPECT_EQ(ui().sl_area_corners->text(), "4");
    EXPECT_NEAR(ui().sb_volume->value(), 12.0 * 3.0, 1e-6);
    EXPECT_NEAR(ui().sp_LZ->value(), -1.0, 1e-9);
    EXPECT_NEAR(ui().sp_UZ->value(), 2.0, 1e-9);

    ui().sp_UZ->setValue(5.5);
    emit ui().sp_UZ->editingFinished();
    EXPECT_DOUBLE_EQ(job->getUpper(), 5.5);
    EXPECT_DOUBLE_EQ(job->getLower(), -1.0);
    // Raising the upper end to 5.5 makes the height 6.5, and the volume must follow to 78 without
    // a refill by the test.
    EXPECT_NEAR(ui().sb_volume->value(), 12.0 * 6.5, 1e-6);

    // An open outline encloses no area. Its three points are still counted, but the volume is 0.
    job->setPolygon(QPolygonF({QPointF(0, 0), QPointF(4, 0), QPointF(4, 3)}));
    refill();
    EXPECT_EQ(ui().sl_area_corners->text(), "3");
    EXPECT_EQ(ui().sb_volume->value(), 0.0);
}

TEST_F(PropCloudExportTest, RadiusFollowsTheListAndNeedsAScanContainer)
{
    auto *items = qobject_cast<QStandardItemModel *>(ui().cb_radius->model());
    ASSERT_NE(items, nullptr);
    EXPECT_FALSE(items->item(0)->isEnabled());
    EXPECT_EQ(ui().cb_radius->count(), 14);
    EXPECT_EQ(ui().cb_radius->itemText(9), "100 m");

    ui().cb_radius->setCurrentIndex(9);
    EXPECT_DOUBLE_EQ(job->getRangeMax(), 100.0);
    // 123 is not in the list, so no entry is selected. The refill must not write an entry's value
    // over the job's own radius.
    job->setRangeMax(123.0);
    refill();
    EXPECT_EQ(ui().cb_radius->currentIndex(), -1);
    EXPECT_DOUBLE_EQ(job->getRangeMax(), 123.0);

    job->setZRDx(nullptr);
    refill();
    EXPECT_FALSE(ui().cb_radius->isEnabled());
}

TEST_F(PropCloudExportTest, CloudGroupIsHiddenAndDoneJobIsReadOnly)
{
    // isHidden is used because isVisible would also be false for widgets that are merely inside a
    // dock not yet shown.
    EXPECT_TRUE(ui().t_cloud->isHidden());
    EXPECT_TRUE(ui().w_cloud->isHidden());
    // With this status the three groups are locked, so the settings of a finished export cannot be
    // changed here.
    job->setProcessStatus(2);
    refill();
    EXPECT_FALSE(ui().w_module->isEnabled());
    EXPECT_FALSE(ui().w_process->isEnabled());
    EXPECT_FALSE(ui().w_file->isEnabled());
}

// Writes a picture for viewing and checks nothing; GoogleTest skips it unless disabled tests are
// requested.
TEST_F(PropCloudExportTest, DISABLED_Screenshot)
{
    job->setPolygon(QPolygonF({QPointF(0, 0), QPointF(4, 0), QPointF(4, 3), QPointF(0, 3), QPointF(0, 0)}));
    refill();
    dock->resize(420, 900);
    dock->show();
    QApplication::processEvents();
    widgettest::saveScreenshot(*dock, QStringLiteral("PropCloudExport"));
}

} // namespace

// Needs no fixture, as hasPage is static and answers for an element type without a dock or a
// project.
TEST(PropertyPagesTest, DockMakesProductPages)
{
    for (int type : {qvdefs::TYPE_CLOUDEXPORT, qvdefs::TYPE_MERGER, qvdefs::TYPE_PHOTOMATCH, qvdefs::TYPE_WEB}) {
        EXPECT_TRUE(MVCJobEditorDock::hasPage(type)) << type;
    }
}

} // namespace kvt_pages_PropCloudExportTest

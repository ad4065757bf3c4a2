/*
 * Checks the page of a merger job in both directions: edits in the widgets must reach the job, and
 * changes to the job or its parent sheet must show after a refill. The job hangs below a section
 * sheet, and the page depends on that parent for the pixel size, the background and the outputs it
 * allows. A refill does more than display: it also corrects settings of the job that the parent
 * sheet rules out. File dialogs are answered by callbacks that must be in place before the button
 * signal is emitted.
 */
#include "pages/PropMerger.h"

#include "PageTestProject.h"

#include "widgets/QFileTypeSelection.h"
#include "widgets/QMetricDoubleSpinBox.h"

#include "elements/ElementBaseSection.h"
#include "elements/ElementFactory.h"
#include "elements/product/ElementMerger.h"

#include "../messages/MessageTestSupport.h"
#include "../widgets/WidgetScreenshots.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QListWidgetItem>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>

namespace kvt_pages_PropMergerTest {

namespace {

class PropMergerTest : public kvtest::PageTestProject
{
public:
    void SetUp() override
    {
        PageTestProject::SetUp();
        sheet = makeSheet(qvdefs::TYPE_SECTION);
        job = std::dynamic_pointer_cast<ElementMerger>(ElementFactory::getInstance()->createElement(qvdefs::TYPE_MERGER));
        ASSERT_NE(job, nullptr);
        // The job is attached before the page is shown, because the page takes resolution and
        // background from the parent sheet.
        sheet->addChild(job);
        job->setLivesProjM(cv::Mat_<double>::eye(4, 4));
        job->setProjection(1);
        job->setName(QStringLiteral("plan"));
        job->setOutputFile(dir + "/out/plan.png");
        // The last point repeats the first, which closes the outline. It measures 3 m by 2.05 m.
        job->setPolygon(QPolygonF({QPointF(10.2, 5.0), QPointF(13.2, 5.0), QPointF(13.2, 7.05), QPointF(10.2, 7.05),
                                   QPointF(10.2, 5.0)}));
        show(job);
        page = qobject_cast<PropMerger *>(dock->widget());
        ASSERT_NE(page, nullptr);
    }

    // Gives sheets of different types the same 0.01 m resolution and opaque white background, so
    // that tests which swap the sheet change its type and nothing else.
    std::shared_ptr<ElementBaseSection> makeSheet(int type)
    {
        auto made = std::dynamic_pointer_cast<ElementBaseSection>(ElementFactory::getInstance()->createElement(type));
        EXPECT_NE(made, nullptr);
        made->setTileRes(0.01);
        made->setBackground(QColor(Qt::white));
        return made;
    }

    const PropMergerForm &ui() const { return page->form(); }
    // Setters called directly on the job or sheet do not appear in the fields by themselves; tests
    // call this after such changes.
    void refill() { page->updateView(job); }

    // Answers the save dialog with path (empty: cancel) and any message with OK.
    int chooseFile(const QString &path)
    {
        // Captured by reference and returned right after the signal. This works because the
        // dialogs are modal and are finished when the emit returns.
        int messages = 0;
        kvtest::Answering answer([path, &messages](QDialog &d) {
            if (auto *dialog = qobject_cast<QFileDialog *>(&d)) {
                if (path.isEmpty()) {
                    d.reject();
                    return;
                }
                dialog->selectFile(path);
                QMetaObject::invokeMethod(dialog, "accept");
                return;
            }
            ++messages;
            d.accept();
        });
        emit ui().pb_file->pressed();
        return messages;
    }

    std::shared_ptr<ElementBaseSection> sheet;
    std::shared_ptr<ElementMerger> job;
    PropMerger *page = nullptr;
};

TEST_F(PropMergerTest, OutlineShowsPixelSizeAndCorners)
{
    // The sizes are extent divided by resolution: 3 / 0.01 = 300 and 2.05 / 0.01 = 205. In doubles
    // the second quotient falls just short of 205, so cutting off the fraction would show 204.
    EXPECT_EQ(ui().sp_imageW->value(), 300);
    EXPECT_EQ(ui().sp_imageH->value(), 205);
    // The left corner is the upper one, with smallest X and largest Y; the right corner has
    // largest X and smallest Y.
    EXPECT_NEAR(ui().sp_leftX->value(), 10.2, 1e-9);
    EXPECT_NEAR(ui().sp_leftY->value(), 7.05, 1e-9);
    EXPECT_NEAR(ui().sp_rightX->value(), 13.2, 1e-9);
    EXPECT_NEAR(ui().sp_rightY->value(), 5.0, 1e-9);
    EXPECT_TRUE(ui().pb_fit->isEnabled());

    // While drawn, the cursor point counts for the corners, not the size.
    job->setPolygon(QPolygonF({QPointF(0, 0), QPointF(1, 0), QPointF(1, 1)}));
    // The open outline spans 1 m by 1 m, which gives 100 pixels each way. The cursor at (-2, 3)
    // widens the box for the corners alone, so the left corner becomes (-2, 3) while the size
    // stays.
    job->setCursorPoint(QPointF(-2, 3));
    refill();
    EXPECT_FALSE(ui().pb_fit->isEnabled());
    EXPECT_EQ(ui().sp_imageW->value(), 100);
    EXPECT_EQ(ui().sp_imageH->value(), 100);
    EXPECT_NEAR(ui().sp_leftX->value(), -2.0, 1e-9);
    EXPECT_NEAR(ui().sp_leftY->value(), 3.0, 1e-9);
}

TEST_F(PropMergerTest, SavedFileSetsTheFormatAndTheFormatRenamesTheFile)
{
    struct Case {
        const char *chosen;
        const char *stored;
        const char *name;
        int format;
    };
    // Known suffixes are recognised in any case and set the format, as "plan.JPG" does. A missing
    // or unknown suffix gets ".png" appended and format 0, even when the previous case left the
    // job on JPG. The name drops just the last suffix, so "photo.gif.png" is named "photo.gif".
    const Case cases[] = {
        {"plan", "plan.png", "plan", 0},
        {"plan.JPG", "plan.JPG", "plan", 1},
        {"photo.gif", "photo.gif.png", "photo.gif", 0},
        {"map.tif", "map.tif", "map", 2},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.chosen);
        EXPECT_EQ(chooseFile(dir + "/" + c.chosen), 0);
        EXPECT_EQ(job->getOutputFile(), dir + "/" + c.stored);
        EXPECT_EQ(job->getName(), c.name);
        EXPECT_EQ(job->getImgExt(), c.format);
        EXPECT_EQ(ui().cb_imgType->currentIndex(), c.format);
    }

    // A name outside Latin-1 is refused with a message; nothing changes.
    const QString before = job->getOutputFile();
    EXPECT_EQ(chooseFile(dir + QString::fromUtf8("/\xd0\xbf\xd0\xbb\xd0\xb0\xd0\xbd")), 1);
    EXPECT_EQ(job->getOutputFile(), before);

    job->setOutputFile(QStringLiteral("/data/out/plan.png"));
    // The loop ends with format 2. Job and box go back to 0 first, so that the path ending in
    // ".png" and the format agree before index 4 is chosen.
    job->setImgExt(0);
    refill();
    ui().cb_imgType->setCurrentIndex(4);
    EXPECT_EQ(job->getOutputFile(), "/data/out/plan.webp");
    EXPECT_EQ(job->getImgExt(), 4);
}

TEST_F(PropMergerTest, SheetColourModeDownsampleAndSwitchesAreWritten)
{
    ui().cb_dataSheet->setCurrentIndex(4);
    // The chosen index becomes a single bit: index 4 gives 1 << 4, which is 0x10.
    EXPECT_EQ(job->getSheetTypes(), 0x10u);
    // Two bits are set here, but the box can show one entry; for 0x6 that is "Reflectivity".
    job->setSheetTypes(0x6);
    refill();
    EXPECT_EQ(ui().cb_dataSheet->currentText(), "Reflectivity");

    ui().cb_downsample->setCurrentIndex(3);
    // The index is the exponent of the factor, so 3 gives 8. A stored 3 is no power of two and
    // appears as the next larger entry, "4x".
    EXPECT_EQ(job->getDownsample(), 8);
    job->setDownsample(3);
    refill();
    EXPECT_EQ(ui().cb_downsample->currentText(), "4x");

    ui().cb_colormode->setCurrentIndex(2);
    EXPECT_EQ(job->getColorMode(), 2);

    struct Flag {
        QCheckBox *box;
        bool (ElementMerger::*get)() const;
    };
    const Flag flags[] = {{ui().cb_cut, &ElementMerger::getImgCut},
                          {ui().cb_scaler, &ElementMerger::getImgScaler},
                          {ui().cb_grid, &ElementMerger::getImgGrid},
                          {ui().cb_scanmarker, &ElementMerger::getScanMarker},
                          {ui().cb_annotations, &ElementMerger::getAnnotations}};
    for (const Flag &f : flags) {
        SCOPED_TRACE(f.box->objectName().toStdString());
        // The start value is read instead of assumed, and the box is switched both ways, so
        // setting and clearing are both covered. The parentheses around the member pointer
        // expression are needed, as a call binds tighter than the .* operator.
        const bool was = ((*job).*f.get)();
        f.box->setChecked(!was);
        EXPECT_EQ(((*job).*f.get)(), !was);
        f.box->setChecked(was);
        EXPECT_EQ(((*job).*f.get)(), was);
    }
}

TEST_F(PropMergerTest, TransparentBackgroundMakesTheImageTransparent)
{
    EXPECT_FALSE(job->getImgTransparent());
    EXPECT_FALSE(ui().cb_transparent->isEnabled());
    // An alpha of 0 in the sheet's background has to switch the image to transparent during the
    // refill, without any click on the box.
    sheet->setBackground(QColor(255, 255, 255, 0));
    refill();
    EXPECT_TRUE(job->getImgTransparent());
    EXPECT_TRUE(ui().cb_transparent->isChecked());
}

TEST_F(PropMergerTest, UnrolledSectionTurnsScaleBarGridAndTextOff)
{
    job->setExportType(14, true);
    // Type 1 serves as the control: it must survive the unrolled sheets that switch type 14 off.
    job->setExportType(1, true);
    refill();
    QFileTypeSelection *list = ui().lw_fileselection;
    EXPECT_TRUE(list->isChecked(14));
    EXPECT_TRUE(list->item(list->getTypes().indexOf(14))->flags() & Qt::ItemIsEnabled);

    for (int type : {qvdefs::TYPE_CYLINDRICALSECTION, qvdefs::TYPE_POLYSECTION, qvdefs::TYPE_CURVESECTION}) {
        SCOPED_TRACE(type);
        auto unrolled = makeSheet(type);
        // Parent and child know each other, so both sides of the old link are removed before the
        // job gets its new sheet.
        job->removeParent(sheet);
        sheet->getChildList().removeAll(job);
        unrolled->addChild(job);
        // These are switched on deliberately, so that the refill has something to clear in the job
        // itself and not just boxes to grey out.
        job->setImgScaler(true);
        job->setImgGrid(true);
        job->setExportType(14, true);
        refill();
        EXPECT_FALSE(job->getImgScaler());
        EXPECT_FALSE(job->getImgGrid());
        EXPECT_FALSE(job->isExportType(14));
        EXPECT_TRUE(job->isExportType(1));
        EXPECT_FALSE(ui().cb_scaler->isEnabled());
        EXPECT_FALSE(ui().cb_scaler->isChecked());
        EXPECT_FALSE(ui().cb_grid->isEnabled());
        EXPECT_FALSE(ui().cb_grid->isChecked());
        EXPECT_FALSE(list->isChecked(14));
        EXPECT_FALSE(list->item(list->getTypes().indexOf(14))->flags() & Qt::ItemIsEnabled);
        // The next pass detaches the job from this sheet, so the member must name its current
        // parent.
        sheet = unrolled;
    }
}

TEST_F(PropMergerTest, ExportListWritesEveryOfferedSwitch)
{
    QFileTypeSelection *list = ui().lw_fileselection;
    EXPECT_EQ(list->getTypes(), QList<int>({0, 1, 2, 13, 15, 14}));
    // Rows follow the order of getTypes(), not the type numbers: type 15 is in row 4 and type 14
    // in row 5.
    list->item(list->getTypes().indexOf(15))->setCheckState(Qt::Checked);
    EXPECT_TRUE(job->isExportType(15));
    list->item(list->getTypes().indexOf(14))->setCheckState(Qt::Checked);
    EXPECT_TRUE(job->isExportType(14));
    list->item(list->getTypes().indexOf(15))->setCheckState(Qt::Unchecked);
    EXPECT_FALSE(job->isExportType(15));
}

TEST_F(PropMergerTest, LogoDialogAnswerIsStoredAndCancelRemovesIt)
{
    const QString logo = dir + "/logo.png";
    // The picture is written first, so that the path handed to the dialog names an existing file.
    QImage(8, 8, QImage::Format_ARGB32).save(logo);
    {
        kvtest::Answering answer([logo](QDialog &d) {
            auto *dialog = qobject_cast<QFileDialog *>(&d);
            dialog->selectFile(logo);
            QMetaObject::invokeMethod(dialog, "accept");
        });
        emit ui().pb_logo->pressed();
    }
    EXPECT_EQ(job->getImgLogo(), logo);
    EXPECT_EQ(ui().le_logo->text(), logo);
    {
        // The first answerer ends with its block, which leaves this one alone to reject the second
        // dialog. Cancelling clears the stored logo instead of keeping it.
        kvtest::Answering answer([](QDialog &d) { d.reject(); });
        emit ui().pb_logo->pressed();
    }
    EXPECT_TRUE(job->getImgLogo().isEmpty());
}

// Skipped in normal runs because of its prefix; it saves a picture of the page and checks nothing.
TEST_F(PropMergerTest, DISABLED_Screenshot)
{
    dock->resize(420, 900);
    dock->show();
    QApplication::processEvents();
    widgettest::saveScreenshot(*dock, QStringLiteral("PropMerger"));
}

} // namespace

} // namespace kvt_pages_PropMergerTest

/*
 * Runs the colourisation page inside the editor dock and checks it against the job element behind
 * it. The fixture prepares one job with a scan, an image path and a preview, shows it in the dock
 * and takes the page from there. The tests then set widgets through form(), emit the finishing
 * signals by hand and read the job back, or change the job and refresh the page.
 */
#include "pages/PropColorize.h"

#include "PageTestProject.h"

#include "defs/TaskStatus.h"
#include "elements/ElementColorize.h"
#include "elements/ElementFactory.h"

#include "../messages/MessageTestSupport.h"
#include "../widgets/WidgetScreenshots.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

namespace kvt_pages_PropColorizeTest {

namespace {

class PropColorizeTest : public kvtest::PageTestProject
{
public:
    void SetUp() override
    {
        PageTestProject::SetUp();
        // The cast gives null if the factory makes another type. A fatal assertion in SetUp()
        // keeps the test body from running.
        job = std::dynamic_pointer_cast<ElementColorize>(
            ElementFactory::getInstance()->createElement(qvdefs::TYPE_COLORIZE));
        ASSERT_NE(job, nullptr);
        job->setScan(byName["Alpha"]);
        job->setImageFile(dir + "/first.nctri");
        QImage preview(40, 20, QImage::Format_RGB32);
        preview.fill(Qt::red);
        job->setPreviewImage(preview);
        show(job);
        page = qobject_cast<PropColorize *>(dock->widget());
        ASSERT_NE(page, nullptr);
    }

    const PropColorizeForm &ui() const { return page->form(); }

    std::shared_ptr<ElementColorize> job;
    // Borrowed from the dock, so the fixture never deletes it.
    PropColorize *page = nullptr;
};

TEST_F(PropColorizeTest, ScanNumberSwitchesTheScanOnlyWhenAScanHasIt)
{
    EXPECT_EQ(ui().le_scanname->text(), "Alpha");
    ui().sb_scanid->setValue(int(byName["Charlie"]->getScanID()));
    // setValue() does not emit editingFinished(), so the end of typing is signalled by hand.
    emit ui().sb_scanid->editingFinished();
    EXPECT_EQ(job->getScan(), byName["Charlie"]);
    EXPECT_EQ(ui().le_scanname->text(), "Charlie");

    // This case needs a number that no scan of the project has: the job keeps Charlie and the
    // field goes back to Charlie's ID.
    ui().sb_scanid->setValue(4711);
    emit ui().sb_scanid->editingFinished();
    EXPECT_EQ(job->getScan(), byName["Charlie"]);
    EXPECT_EQ(ui().sb_scanid->value(), int(byName["Charlie"]->getScanID()));

    ui().cb_HDR->setChecked(false);
    EXPECT_FALSE(job->isHDR());
}

TEST_F(PropColorizeTest, PreviewIsHalfAsHighAsWide)
{
    // The half is rounded down: 600 / 2 and 601 / 2 both give 300.
    for (int width : {600, 601}) {
        SCOPED_TRACE(width);
        ui().w_image->resize(width, 10);
        page->updatePreview(job->getPreviewImage());
        EXPECT_EQ(ui().w_image->height(), 300);
        // The preview is painted as the background brush of the widget, so its scaled size is read
        // from the brush texture.
        EXPECT_EQ(ui().w_image->palette().brush(QPalette::Active, ui().w_image->backgroundRole()).textureImage().size(),
                  QSize(width, 300));
    }
}

TEST_F(PropColorizeTest, RunningJobDisablesThePage)
{
    EXPECT_TRUE(page->isEnabled());
    for (int status : {int(qvdefs::JOB_AUTOSTART), int(qvdefs::JOB_DONE)}) {
        job->setProcessStatus(status);
        page->updateView(job);
        EXPECT_FALSE(page->isEnabled()) << status;
    }
}

TEST_F(PropColorizeTest, CancelChangesNothingAndAChosenFileIsStoredWithoutPreview)
{
    const QImage before = job->getPreviewImage();
    {
        // The answering object must exist before the button signal, because the dialog is answered
        // during that call. The block ends it before the second one is set up.
        kvtest::Answering cancel([](QDialog &d) { d.reject(); });
        emit ui().pb_image->pressed();
        EXPECT_EQ(cancel.runs, 1);
    }
    EXPECT_EQ(job->getImageFile(), dir + "/first.nctri");
    EXPECT_EQ(job->getPreviewImage(), before);
    EXPECT_EQ(ui().le_image->text(), dir + "/first.nctri");

    const QString chosen = dir + "/second.nctri";
    writeFile(chosen, "raw");
    {
        kvtest::Answering choose([chosen](QDialog &d) {
            auto &dialog = static_cast<QFileDialog &>(d);
            dialog.selectFile(chosen);
            // accept() is protected in QFileDialog, but as a slot it can be called by name.
            QMetaObject::invokeMethod(&dialog, "accept");
        });
        emit ui().pb_image->pressed();
    }
    EXPECT_EQ(job->getImageFile(), chosen);
    EXPECT_EQ(ui().le_image->text(), chosen);
    EXPECT_TRUE(job->getPreviewImage().isNull()); // no camera library here
}

// For looking at the page by eye: with KV_WIDGET_SCREENSHOTS set, saves the
// dock as the user sees it with a real scan index behind it.
TEST_F(PropColorizeTest, DISABLED_Screenshot)
{
    dock->resize(420, 900);
    dock->show();
    // Lets the pending show, resize and layout events run before the picture is taken.
    QApplication::processEvents();
    widgettest::saveScreenshot(*dock, QStringLiteral("PropColorize"));
}

} // namespace

TEST(PropertyPagesTest, DockMakesPagesForViewScanAndColourisation)
{
    for (int type : {qvdefs::TYPE_3DVIEW, qvdefs::TYPE_SCAN, qvdefs::TYPE_COLORIZE}) {
        EXPECT_TRUE(MVCJobEditorDock::hasPage(type)) << type;
    }
}

} // namespace kvt_pages_PropColorizeTest

/*
 * Edits one scan through its property page and follows the effect into the element, the files in
 * the cloud folder and the scan index. The fixture shows "Alpha" from the test project. Tests
 * enter values, emit editingFinished themselves and read the scan back. The pose is compared with
 * a rotation built by Eigen, while renaming and choosing an image are also checked on disk. Where
 * a message is expected, its answer has to be installed before the edit is finished.
 */
#include "pages/PropScan.h"

#include "PageTestProject.h"

#include "config/ConfigFileHandler.h"
#include "registration/QClusterTreeView.h"
#include "widgets/QMetricDoubleSpinBox.h"
#include "widgets/QMultiComboBox.h"

#include "../messages/MessageTestSupport.h"
#include "../widgets/WidgetScreenshots.h"

#include <Eigen/Geometry>

#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>

namespace kvt_pages_PropScanTest {

namespace {

class PropScanTest : public kvtest::PageTestProject
{
public:
    void SetUp() override
    {
        PageTestProject::SetUp();
        alpha = byName["Alpha"];
        show(alpha);
        page = qobject_cast<PropScan *>(dock->widget());
        ASSERT_NE(page, nullptr);
    }

    const PropScanForm &ui() const { return page->form(); }

    // setText does not raise editingFinished, so it is emitted here. A message caused by the name
    // is shown inside this call.
    void enterName(const QString &text)
    {
        ui().le_name->setText(text);
        emit ui().le_name->editingFinished();
    }

    // Chooses path in the next file dialog (empty: cancels it).
    void chooseImage(const QString &path)
    {
        kvtest::Answering answer([path](QDialog &d) {
            if (path.isEmpty()) {
                d.reject();
                return;
            }
            auto &dialog = static_cast<QFileDialog &>(d);
            dialog.selectFile(path);
            // accept is protected in QFileDialog and is therefore called by name.
            QMetaObject::invokeMethod(&dialog, "accept");
        });
        emit ui().pb_image->pressed();
    }

    std::shared_ptr<ElementScan> alpha;
    PropScan *page = nullptr;
};

TEST_F(PropScanTest, PanoramaSizeKeepsTwoToOneAndSizesAreMillimetres)
{
    struct Case {
        QSpinBox *box;
        int entered, columns, rows;
    };
    // The box entered last leads. An odd number of columns is raised to the next even one, so 4001
    // becomes 4002 with 2001 rows, and 2500 rows give 5000 columns.
    const Case cases[] = {
        {ui().sp_columns, 4001, 4002, 2001},
        {ui().sp_columns, 6000, 6000, 3000},
        {ui().sp_rows, 2500, 5000, 2500},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.entered);
        c.box->setValue(c.entered);
        emit c.box->editingFinished();
        EXPECT_EQ(alpha->getMaxVisCols(), c.columns);
        EXPECT_EQ(alpha->getMaxVisRows(), c.rows);
        EXPECT_EQ(ui().sp_columns->value(), c.columns);
    }
    ui().sb_pointsize->setValue(5);
    emit ui().sb_pointsize->editingFinished();
    EXPECT_DOUBLE_EQ(alpha->getPointSize(), 0.005);
    // 30 and 120 millimetres become 0.03 and 0.12 metres. Just the second box gets a hand-emitted
    // signal, yet both sizes must be stored.
    ui().sb_singlepointpatchsize->setValue(30);
    ui().sb_fillpatchsize->setValue(120);
    emit ui().sb_fillpatchsize->editingFinished();
    EXPECT_DOUBLE_EQ(alpha->getSinglePointPatchSize(), 0.03);
    EXPECT_DOUBLE_EQ(alpha->getFillPatchSize(), 0.12);
}

TEST_F(PropScanTest, RadiusOutsideTheTableShowsNoItemAndStays)
{
    // 1 is row 3 of the table, while 75 is not in it, so the upper box shows no item.
    alpha->setRangeMin(1);
    alpha->setRangeMax(75);
    page->updateView(alpha);
    EXPECT_EQ(ui().cb_radiusMin->currentIndex(), 3);
    EXPECT_EQ(ui().cb_radiusMax->currentIndex(), -1);

    ui().cb_radiusMin->setCurrentIndex(2);
    EXPECT_DOUBLE_EQ(alpha->getRangeMin(), 0.5);
    // Choosing a new minimum must not write the empty upper box back: the 75 stays until an item
    // is chosen there.
    EXPECT_DOUBLE_EQ(alpha->getRangeMax(), 75);
    EXPECT_EQ(ui().cb_radiusMax->currentIndex(), -1);

    ui().cb_radiusMax->setCurrentIndex(9);
    EXPECT_DOUBLE_EQ(alpha->getRangeMax(), 100);
}

TEST_F(PropScanTest, RenderingLayersComeOnlyFromTheThreeItems)
{
    EXPECT_FALSE(ui().cb_vrendering->isEnabled()); // a real scan
    alpha->setRegStatus(ElementScan::REG_VIRTUAL);
    // Sets 0x200000 and in addition 0x4. Both must be gone after the edit: the result is 0x100000
    // | 0x1000000, the two layers checked below.
    alpha->setRenderTypes(0x200000 | 0x4);
    page->updateView(alpha);
    EXPECT_TRUE(ui().cb_vrendering->isEnabled());
    ui().cb_vrendering->setItemChecked(1, false);
    ui().cb_vrendering->setItemChecked(0, true);
    ui().cb_vrendering->setItemChecked(2, true);
    emit ui().cb_vrendering->itemChanged();
    EXPECT_EQ(alpha->getRenderTypes(), 0x1100000u);
}

TEST_F(PropScanTest, PoseEditsMatchAnIndependentRotationAndUseTheGlobalUnit)
{
    // The unit is a global setting, so it is put back right after the edit and before an assertion
    // can leave the test.
    ConfigFileHandler::getInstance()->setQString("GlobalUnit", "millimeter");
    const double omega = 12.5, phi = -33.25, kappa = 171.0;
    ui().sp_omega->setValue(omega);
    ui().sp_phi->setValue(phi);
    ui().sp_kappa->setValue(kappa);
    // The base class's setValue enters the plain number as typing would. 10000 in millimetres has
    // to arrive as 10 in the matrix.
    ui().sp_pointX->QDoubleSpinBox::setValue(10000); // typed in millimetres
    emit ui().sp_kappa->editingFinished();
    ConfigFileHandler::getInstance()->setQString("GlobalUnit", "meter");

    const double k = 0.017453292519943295;
    // Extrinsic x-y-z rotation: Rz(kappa) * Ry(phi) * Rx(omega).
    const Eigen::Matrix3d expected = (Eigen::AngleAxisd(kappa * k, Eigen::Vector3d::UnitZ())
                                      * Eigen::AngleAxisd(phi * k, Eigen::Vector3d::UnitY())
                                      * Eigen::AngleAxisd(omega * k, Eigen::Vector3d::UnitX()))
                                         .toRotationMatrix();
    // The pose is a 4x4 matrix with the rotation in the upper left 3x3 block and the translation
    // in the last column.
    const cv::Mat_<double> motion = alpha->getMotion();
    ASSERT_EQ(motion.rows, 4);
    for (int r = 0; r < 3; ++r) {
        for (int c = 0; c < 3; ++c) {
            EXPECT_NEAR(motion(r, c), expected(r, c), 1e-12) << r << "," << c;
        }
    }
    EXPECT_NEAR(motion(0, 3), 10.0, 1e-12);
    EXPECT_EQ(motion(3, 3), 1.0);
    // The refresh shows the same angles again.
    EXPECT_NEAR(ui().sp_omega->value(), omega, 1e-6);
    // The angles are recovered from the matrix. As phi lies between -90 and 90 degrees, the split
    // gives back the same three angles and not an equivalent set.
    EXPECT_NEAR(ui().sp_phi->value(), phi, 1e-6);
    EXPECT_NEAR(ui().sp_kappa->value(), kappa, 1e-6);
}

TEST_F(PropScanTest, ScanWithoutPoseEditsTheIdentity)
{
    // An empty matrix stands for a scan without a pose. The page shows zeros, and the first edit
    // has to build a full 4x4 identity in which just the entered shift differs.
    alpha->setMotion(cv::Mat_<double>());
    page->updateView(alpha);
    EXPECT_EQ(ui().sp_omega->value(), 0);
    ui().sp_pointY->setValue(2.5);
    emit ui().sp_pointY->editingFinished();
    const cv::Mat_<double> motion = alpha->getMotion();
    ASSERT_EQ(motion.rows, 4);
    EXPECT_EQ(motion(1, 3), 2.5);
    EXPECT_EQ(motion(0, 0), 1.0);
}

TEST_F(PropScanTest, RenameMovesTheContainerAndRefusesClashes)
{
    // Blanks at the ends are dropped and the slash, which would separate folders, becomes an
    // underscore.
    enterName("  North/East ");
    EXPECT_EQ(alpha->getName(), "North_East");
    EXPECT_TRUE(QFileInfo::exists(cloudDir + "/North_East.zrd"));
    EXPECT_FALSE(QFileInfo::exists(cloudDir + "/Alpha.zrd"));
    EXPECT_EQ(alpha->getOutputFile(), cloudDir + "/North_East.zrd");
    EXPECT_TRUE(index->getScanNames().contains("North_East"));
    // The index must follow the renamed file, or the scan could no longer be found by its number.
    EXPECT_EQ(QFileInfo(index->getScanFilePath(alpha->getScanID())).fileName(), "North_East.zrd");

    struct Case {
        const char *entered;
        int messages;
    };
    writeFile(cloudDir + "/Taken.zrd", "not a scan of this index");
    const Case refused[] = {
        {"Bravo", 1},  // another scan's name
        {"Taken", 1},  // a file of that name exists
        {"..", 0},     // names no file: ignored
        {"   ", 0},
    };
    for (const Case &c : refused) {
        SCOPED_TRACE(c.entered);
        // Created anew for each case, so that runs counts the messages of this one name.
        kvtest::Answering answer([](QDialog &d) { d.accept(); });
        enterName(c.entered);
        EXPECT_EQ(answer.runs, c.messages);
        EXPECT_EQ(alpha->getName(), "North_East");
        // The refused text must not stay in the box, which goes back to the scan's current name.
        EXPECT_EQ(ui().le_name->text(), "North_East");
        EXPECT_TRUE(QFileInfo::exists(cloudDir + "/North_East.zrd"));
    }
    // The foreign file must keep its content, which shows that the refused rename did not
    // overwrite it.
    QFile taken(cloudDir + "/Taken.zrd");
    ASSERT_TRUE(taken.open(QIODevice::ReadOnly));
    EXPECT_EQ(taken.readAll(), "not a scan of this index");
    EXPECT_TRUE(QFileInfo::exists(cloudDir + "/Bravo.zrd"));
}

TEST_F(PropScanTest, BackgroundImageIsCopiedIntoTheReferences)
{
    const QString source = dir + "/photo.png";
    // Plain text is enough here, because the test compares copied bytes and not pixels.
    writeFile(source, "first");
    chooseImage(source);
    // The copy takes the scan's name and the suffix of the source, so photo.png becomes Alpha.png.
    const QString copy = cloudDir + "/References/Alpha.png";
    EXPECT_EQ(alpha->getBackgroundImage(), copy);
    EXPECT_EQ(ui().le_image->text(), copy);
    QFile file(copy);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), "first");
    file.close();
    EXPECT_TRUE(index->getReferences(alpha->getScanID(), zrd::ZRDxBase::REFERENCE_IMAGE).join(' ').contains("Alpha.png"));

    // Choosing the copy itself keeps it.
    chooseImage(copy);
    EXPECT_EQ(alpha->getBackgroundImage(), copy);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Source and target are the same file here. Removing the target before copying would have lost
    // the content.
    EXPECT_EQ(file.readAll(), "first");
    file.close();

    // A copy that cannot be made keeps the previous image.
    ASSERT_TRUE(QDir().mkpath(cloudDir + "/References/Alpha.jpg/inside"));
    // The folder made above occupies the name Alpha.jpg and is not empty, so no file can be put in
    // its place.
    writeFile(dir + "/other.jpg", "second");
    chooseImage(dir + "/other.jpg");
    EXPECT_EQ(alpha->getBackgroundImage(), copy);

    // A cancelled dialog clears the image.
    chooseImage(QString());
    EXPECT_EQ(alpha->getBackgroundImage(), QString());
    // Cancelling clears the path in the element but leaves the copied file on disk. The photo
    // match page differs: there a cancelled dialog keeps the photo.
    EXPECT_TRUE(QFileInfo::exists(copy));
}

// For looking at the page by eye: with KV_WIDGET_SCREENSHOTS set, saves the
// dock as the user sees it with a real scan index behind it.
TEST_F(PropScanTest, DISABLED_Screenshot)
{
    dock->resize(420, 900);
    dock->show();
    // Lets the dock finish its layout and painting before the picture is saved.
    QApplication::processEvents();
    widgettest::saveScreenshot(*dock, QStringLiteral("PropScan"));
}

} // namespace

} // namespace kvt_pages_PropScanTest

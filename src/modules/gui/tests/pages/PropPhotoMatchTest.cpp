/*
 * Drives the photo match page through its widgets and compares the element's state with values
 * worked out apart from it, partly by OpenCV. The fixture puts a photo match job with four sheet
 * corners into the dock. Tests then press buttons or move sliders through ui() and read the result
 * from job. A change made directly on the job reaches the widgets through refill(). File dialogs
 * are modal, so the code that answers them has to be in place before the button signal is emitted.
 */
#include "pages/PropPhotoMatch.h"

#include "PageTestProject.h"

#include "widgets/QFileTypeSelection.h"

#include "elements/ElementFactory.h"
#include "elements/product/ElementPhotoMatch.h"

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
#include <QSlider>
#include <QSpinBox>

#include <opencv2/imgproc.hpp>

namespace kvt_pages_PropPhotoMatchTest {

namespace {

// Builds a homogeneous 4x1 column with z = 0 and w = 1, the form in which the handles are stored,
// so sheetPoint(10, 9) is (10, 9, 0, 1).
cv::Mat sheetPoint(double x, double y)
{
    return cv::Mat((cv::Mat_<double>(4, 1) << x, y, 0.0, 1.0));
}

class PropPhotoMatchTest : public kvtest::PageTestProject
{
public:
    void SetUp() override
    {
        // The base class goes first, since dir, dock and manager() used below come from it.
        PageTestProject::SetUp();
        job = std::dynamic_pointer_cast<ElementPhotoMatch>(
            ElementFactory::getInstance()->createElement(qvdefs::TYPE_PHOTOMATCH));
        ASSERT_NE(job, nullptr);
        job->setOutputFile(dir + "/out/photo.png");
        // The four corners span a 4 by 4 square from (10, 5) to (14, 9). A 4:3 photo does not
        // match it, which gives the aspect fit something to change.
        job->handles.insert(ElementPhotoMatch::LEFT_UPPER, sheetPoint(10, 9));
        job->handles.insert(ElementPhotoMatch::RIGHT_UPPER, sheetPoint(14, 9));
        job->handles.insert(ElementPhotoMatch::RIGHT_BOTTOM, sheetPoint(14, 5));
        job->handles.insert(ElementPhotoMatch::LEFT_BOTTOM, sheetPoint(10, 5));
        show(job);
        // The cast gives null when the dock shows a page of another class, and the assertion then
        // keeps the test body from running with a null page.
        page = qobject_cast<PropPhotoMatch *>(dock->widget());
        ASSERT_NE(page, nullptr);
    }

    const PropPhotoMatchForm &ui() const { return page->form(); }
    // Needed after a test has changed the job directly, because the checks and edits that follow
    // go through the widgets.
    void refill() { page->updateView(job); }

    // The path is cleaned so that it can be compared as a string with the paths the element
    // stores.
    QString documentation() const { return QDir::cleanPath(manager()->getQvpFile()->getDocumentationFolder()); }

    // Answers the open dialog with path (empty: cancel); counts messages.
    int choosePhoto(const QString &path)
    {
        // The handler below counts into this local by reference, which works because answer is
        // destroyed before the function's locals are gone.
        int messages = 0;
        // A dialog that is no file dialog counts as a message and is accepted, so an unexpected
        // one shows up in the returned count instead of blocking the test.
        kvtest::Answering answer([path, &messages](QDialog &d) {
            if (auto *dialog = qobject_cast<QFileDialog *>(&d)) {
                if (path.isEmpty()) {
                    d.reject();
                    return;
                }
                dialog->selectFile(path);
                // QFileDialog::accept is protected, so it is called by name through the meta
                // object.
                QMetaObject::invokeMethod(dialog, "accept");
                return;
            }
            ++messages;
            d.accept();
        });
        // The page's handler runs inside this emit, dialogs included, so the count is complete
        // when the function returns.
        emit ui().pb_image->pressed();
        return messages;
    }

    static void savePhoto(const QString &path, int w, int h, QColor colour)
    {
        // QImage::save creates no folders, so the parent folder is made first. A failed assertion
        // below leaves just this helper, not the calling test.
        QDir().mkpath(QFileInfo(path).absolutePath());
        QImage image(w, h, QImage::Format_RGB32);
        image.fill(colour);
        ASSERT_TRUE(image.save(path, "JPG"));
    }

    // The homography of the element's four corner pairs as OpenCV computes it.
    cv::Mat referenceHomography() const
    {
        std::vector<cv::Point2f> from;
        std::vector<cv::Point2f> to;
        // The order of the keys does not matter as long as both lists use the same one, since the
        // homography depends on the pairs. After the fit checked further down, 3 is upper left, 2
        // upper right, 4 bottom right and 5 bottom left.
        for (int key : {3, 2, 4, 5}) {
            const QPointF pixel = job->imageCorners.value(key);
            cv::Mat_<double> sheet;
            // Converting to double first makes the element access valid whatever depth the handle
            // was stored with.
            job->handles.value(key).convertTo(sheet, CV_64F);
            from.emplace_back(float(pixel.x()), float(pixel.y()));
            to.emplace_back(float(sheet(0)), float(sheet(1)));
        }
        return cv::getPerspectiveTransform(from, to);
    }

    // A homography is defined up to a factor, so H and 2H must count as equal. Both inputs have to
    // be CV_64F with a non-zero last entry, because that entry is read as a double and divided by.
    static void expectSameUpToScale(const cv::Mat &a, const cv::Mat &b)
    {
        ASSERT_EQ(a.size(), cv::Size(3, 3));
        ASSERT_EQ(b.size(), cv::Size(3, 3));
        cv::Mat na;
        cv::Mat nb;
        a.convertTo(na, CV_64F, 1.0 / a.at<double>(2, 2));
        b.convertTo(nb, CV_64F, 1.0 / b.at<double>(2, 2));
        // Apply both to the image corners: the sheet points must agree.
        for (const cv::Point2d p : {cv::Point2d(0, 0), cv::Point2d(4000, 3000), cv::Point2d(1234, 567)}) {
            const cv::Mat v = (cv::Mat_<double>(3, 1) << p.x, p.y, 1.0);
            const cv::Mat qa = na * v;
            const cv::Mat qb = nb * v;
            // Dividing by the third coordinate turns the homogeneous result into a sheet point.
            // The tolerance is in sheet units and leaves room for the float corners of the
            // reference.
            EXPECT_NEAR(qa.at<double>(0) / qa.at<double>(2), qb.at<double>(0) / qb.at<double>(2), 1e-4);
            EXPECT_NEAR(qa.at<double>(1) / qa.at<double>(2), qb.at<double>(1) / qb.at<double>(2), 1e-4);
        }
    }

    std::shared_ptr<ElementPhotoMatch> job;
    PropPhotoMatch *page = nullptr;
};

TEST_F(PropPhotoMatchTest, ChosenPhotoAndAspectFitGiveTheOpenCvHomography)
{
    // Without a photo there is nothing to place or fit, so both buttons start disabled.
    EXPECT_FALSE(ui().pb_handles->isEnabled());
    EXPECT_FALSE(ui().pb_aspect->isEnabled());
    const QString photo = dir + "/camera/site.jpg";
    savePhoto(photo, 4000, 3000, Qt::darkGreen);
    EXPECT_EQ(choosePhoto(photo), 0);

    // The element refers to the copy in the documentation folder, not to the file that was picked.
    EXPECT_EQ(job->getImagePath(), documentation() + "/site.jpg");
    EXPECT_EQ(ui().le_image->text(), job->getImagePath());
    ASSERT_TRUE(job->rawImage);
    EXPECT_EQ(job->rawImage->size(), QSize(4000, 3000));
    // A JPEG has no alpha channel, so this format shows that the loaded image was converted.
    EXPECT_EQ(job->rawImage->format(), QImage::Format_ARGB32);
    EXPECT_EQ(job->imageCorners.value(4), QPointF(4000, 3000));
    EXPECT_TRUE(ui().pb_aspect->isEnabled());
    expectSameUpToScale(job->getHomography(), referenceHomography());

    emit ui().pb_aspect->pressed();
    // The fit keeps the upper edge and the width of 4 and derives the height: 4 * 3000 / 4000 = 3.
    // The lower edge therefore moves from 5 to 9 - 3 = 6, and the centre under key 1 becomes (12,
    // 7.5).
    const struct {
        int key;
        double x, y;
    } corners[] = {{3, 10, 9}, {2, 14, 9}, {4, 14, 6}, {5, 10, 6}, {1, 12, 7.5}};
    for (const auto &c : corners) {
        cv::Mat_<double> p;
        job->handles.value(c.key).convertTo(p, CV_64F);
        EXPECT_NEAR(p(0), c.x, 1e-12) << c.key;
        EXPECT_NEAR(p(1), c.y, 1e-12) << c.key;
    }
    // Checked again because the handles have moved: a homography left from before the fit would
    // still send pixel (4000, 3000) to (14, 5) instead of (14, 6).
    expectSameUpToScale(job->getHomography(), referenceHomography());
}

TEST_F(PropPhotoMatchTest, TwoPhotosOfOneNameAreKeptApart)
{
    const QString first = dir + "/x/a.jpg";
    const QString second = dir + "/y/a.jpg";
    // Both photos share name and size and differ in colour alone, so neither of the first two can
    // stand in for the content.
    savePhoto(first, 40, 30, Qt::red);
    savePhoto(second, 40, 30, Qt::blue);
    EXPECT_EQ(choosePhoto(first), 0);
    EXPECT_EQ(job->getImagePath(), documentation() + "/a.jpg");
    EXPECT_EQ(choosePhoto(second), 0);
    EXPECT_EQ(job->getImagePath(), documentation() + "/a_1.jpg");
    // JPEG is lossy, so the test asks for a strong blue rather than an exact value. The red photo
    // would give a value near 0.
    EXPECT_EQ(job->rawImage->pixelColor(5, 5).blue() > 200, true);
    // The same photo again is found, not copied a third time.
    EXPECT_EQ(choosePhoto(first), 0);
    EXPECT_EQ(job->getImagePath(), documentation() + "/a.jpg");
    EXPECT_EQ(QDir(documentation()).entryList(QDir::Files).size(), 2);
    QFile a(documentation() + "/a.jpg");
    QFile b(first);
    ASSERT_TRUE(a.open(QIODevice::ReadOnly) && b.open(QIODevice::ReadOnly));
    EXPECT_EQ(a.readAll(), b.readAll());
    // A photo already in the folder is used where it lies.
    EXPECT_EQ(choosePhoto(documentation() + "/a_1.jpg"), 0);
    EXPECT_EQ(job->getImagePath(), documentation() + "/a_1.jpg");
}

TEST_F(PropPhotoMatchTest, FailedCopyKeepsThePreviousPhoto)
{
    const QString first = dir + "/x/a.jpg";
    savePhoto(first, 40, 30, Qt::red);
    ASSERT_EQ(choosePhoto(first), 0);
    // Holding the shared pointer lets the test check for the very same image object later, not
    // just for equal pixels.
    const auto before = job->rawImage;
    const QString path = job->getImagePath();
    // The documentation folder cannot be made: a file is in its place.
    QDir(documentation()).removeRecursively();
    writeFile(documentation(), "not a folder");
    const QString second = dir + "/y/b.jpg";
    savePhoto(second, 40, 30, Qt::blue);
    EXPECT_EQ(choosePhoto(second), 1);
    EXPECT_EQ(job->getImagePath(), path);
    EXPECT_EQ(job->rawImage, before);

    // Cancelling the dialog raises no message and also leaves the photo as it was.
    EXPECT_EQ(choosePhoto(QString()), 0);
    EXPECT_EQ(job->getImagePath(), path);
}

TEST_F(PropPhotoMatchTest, BrightnessAndContrastMatchOpenCv)
{
    // The fixed seed gives the same pixels on each run. The upper bound of the fill is exclusive,
    // so 256 yields bytes from 0 to 255.
    cv::RNG rng(7);
    cv::Mat bgra(12, 16, CV_8UC4);
    rng.fill(bgra, cv::RNG::UNIFORM, 0, 256);
    // This QImage merely wraps the matrix's buffer. The copy() below gives the job pixels of its
    // own, so bgra stays untouched as the input for the expected values.
    QImage raw(bgra.data, bgra.cols, bgra.rows, int(bgra.step), QImage::Format_ARGB32);
    job->rawImage = std::make_shared<QImage>(raw.copy());
    refill();
    const int settings[][2] = {{20, 10}, {-35, 0}, {0, -40}, {100, 100}, {-100, -100}};
    for (const auto &s : settings) {
        SCOPED_TRACE(testing::Message() << s[0] << " " << s[1]);
        ui().sl_brightness->setValue(s[0]);
        ui().sl_contast->setValue(s[1]);
        ASSERT_TRUE(job->drawImage);
        // Contrast 10 gives a gain of 1.1 * 1.1 = 1.21 and brightness 20 an offset of 51, so a
        // byte of 100 becomes 172, while 200 would reach 293 and is clamped to 255. Contrast -100
        // gives gain 0.
        const double gain = (s[1] * 0.01 + 1.0) * (s[1] * 0.01 + 1.0);
        cv::Mat expected;
        bgra.convertTo(expected, CV_8UC4, gain, s[0] * 0.01 * 255.0);
        const QImage &drawn = *job->drawImage;
        for (int y = 0; y < bgra.rows; ++y) {
            const uchar *got = drawn.constScanLine(y);
            for (int x = 0; x < bgra.cols; ++x) {
                // Three channels are compared and alpha is left out, because convertTo has scaled
                // the alpha of the expected matrix as well. One step of difference is allowed for
                // rounding.
                for (int c = 0; c < 3; ++c) {
                    EXPECT_NEAR(got[4 * x + c], expected.at<cv::Vec4b>(y, x)[c], 1) << x << "," << y;
                }
            }
        }
    }
}

TEST_F(PropPhotoMatchTest, FadeAndCutAreNeverOnTogether)
{
    job->rawImage = std::make_shared<QImage>(64, 32, QImage::Format_ARGB32);
    job->rawImage->fill(Qt::gray);
    job->setCut(true);
    refill();
    // A fade above 0 has to switch the cut off, and checking the cut further down has to bring the
    // fade back to 0, in the element and in the widgets.
    ui().sl_fade->setValue(30);
    EXPECT_DOUBLE_EQ(job->getFade(), 0.3);
    EXPECT_FALSE(job->isCut());
    EXPECT_FALSE(ui().cb_cut->isChecked());
    EXPECT_EQ(ui().sp_fade->value(), 30);

    ui().cb_cut->setChecked(true);
    EXPECT_TRUE(job->isCut());
    EXPECT_EQ(job->getFade(), 0.0);
    EXPECT_EQ(ui().sl_fade->value(), 0);

    // Transparency and scaler do not re-render the drawn image.
    const auto drawn = job->drawImage;
    ui().sp_transparency->setValue(40);
    ui().cb_scaler->setChecked(true);
    EXPECT_EQ(job->drawImage, drawn);
    EXPECT_DOUBLE_EQ(job->getTransparency(), 0.4);
    EXPECT_TRUE(job->isScaler());
}

TEST_F(PropPhotoMatchTest, PercentagesRoundTripWithoutDrift)
{
    for (int v = 0; v <= 100; ++v) {
        ui().sl_transparency->setValue(v);
        EXPECT_EQ(ui().sp_transparency->value(), v);
        ui().sp_fade->setValue(v);
        EXPECT_EQ(ui().sl_fade->value(), v);
    }
    for (int v = -100; v <= 100; ++v) {
        ui().sl_brightness->setValue(v);
        EXPECT_DOUBLE_EQ(job->getBrightness(), v * 0.01);
        // The page is filled from the stored value at each step, so a rounding loss between -100
        // and 100 would show as a slider that is off by one.
        refill();
        EXPECT_EQ(ui().sl_brightness->value(), v);
    }
    // In doubles 0.29 * 100 is 28.999999999999996, so cutting off the fraction would show 28. The
    // value has to be rounded.
    job->setTransparency(0.29);
    refill();
    EXPECT_EQ(ui().sp_transparency->value(), 29);
}

TEST_F(PropPhotoMatchTest, ImageWithoutPixelsCannotBeFitted)
{
    // The pointer is set but the image is null, with width and height 0. The handles can still be
    // used, whereas an aspect ratio cannot be formed from such a size.
    job->rawImage = std::make_shared<QImage>();
    refill();
    EXPECT_TRUE(ui().pb_handles->isEnabled());
    EXPECT_FALSE(ui().pb_aspect->isEnabled());

    ui().pb_handles->setChecked(true);
    EXPECT_TRUE(job->isHandleMode());
}

TEST_F(PropPhotoMatchTest, OutputFileSetsTheImageFormat)
{
    struct Case {
        const char *chosen;
        const char *stored;
        int format;
    };
    // A known suffix is kept in the case it was typed, while an unknown or missing one gets .png
    // appended. The last number is both the element's format and the row of the combo box.
    const Case cases[] = {{"photo.JPG", "photo.JPG", 1}, {"photo.gif", "photo.gif.png", 0}, {"photo", "photo.png", 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.chosen);
        const QString path = dir + "/" + c.chosen;
        kvtest::Answering answer([path](QDialog &d) {
            auto *dialog = qobject_cast<QFileDialog *>(&d);
            dialog->selectFile(path);
            QMetaObject::invokeMethod(dialog, "accept");
        });
        emit ui().pb_file->pressed();
        EXPECT_EQ(job->getOutputFile(), dir + "/" + c.stored);
        EXPECT_EQ(job->getImageExt(), c.format);
        EXPECT_EQ(ui().cb_imgType->currentIndex(), c.format);
    }
    QFileTypeSelection *list = ui().lw_fileselection;
    // Rows and type numbers differ: row 5 holds type 14, which cannot be enabled or checked here,
    // and row 3 holds type 13.
    EXPECT_EQ(list->getTypes(), QList<int>({0, 1, 2, 13, 15, 14}));
    EXPECT_FALSE(list->item(5)->flags() & Qt::ItemIsEnabled);
    EXPECT_FALSE(list->isChecked(14));
    list->item(3)->setCheckState(Qt::Checked);
    EXPECT_TRUE(job->isExportType(13));
}

TEST_F(PropPhotoMatchTest, DISABLED_Screenshot)
{
    dock->resize(420, 900);
    dock->show();
    // Pending layout and paint events are handled before the picture is taken.
    QApplication::processEvents();
    widgettest::saveScreenshot(*dock, QStringLiteral("PropPhotoMatch"));
}

} // namespace

} // namespace kvt_pages_PropPhotoMatchTest

/*
 * Checks the photo element, which places a photo on the sheet through a homography from four image
 * corners to four sheet corners. The corners are matched by the keys 2 to 5, and moving one has no
 * effect on the matrix until updateHomography runs. For display, updateBrightnessContrast builds a
 * new drawImage from rawImage, alpha included, and updateCut and updateFade then replace the alpha
 * in it. Cut or fade therefore has to come after brightness, or its alpha is lost. The remaining
 * tests take the element through its XML node, photo files, clone and print.
 */
#include "elements/product/ElementPhotoMatch.h"

#include "LogCapture.h"
#include "TestEnv.h"
#include "config/ConfigFileHandler.h"
#include "elements/ElementFactory.h"
#include "elements/annotation/SheetFrame.h"
#include "files/XmlFiles.h"
#include "geometry/Motions.h"

#include <gtest/gtest.h>

#include <QDir>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <random>

namespace kvt_elements_product_ElementPhotoMatchTest {

namespace {

// As this is not a void function, it can only EXPECT; a cast that fails is reported and null goes
// back to the caller.
std::shared_ptr<ElementPhotoMatch> newPhoto()
{
    auto photo = std::dynamic_pointer_cast<ElementPhotoMatch>(ElementFactory::getInstance()->createElement(1029));
    EXPECT_TRUE(photo);
    return photo;
}

cv::Mat_<double> pt4(double x, double y, double z)
{
    return (cv::Mat_<double>(4, 1) << x, y, z, 1.0);
}

// Expects the order left upper, right upper, right bottom, left bottom; the array reference makes
// the compiler insist on four points. The corners lie in the sheet plane, so z is 0. This fills
// the handles but leaves the homography as it was.
void setSheetCorners(ElementPhotoMatch &photo, const QPointF (&corners)[4])
{
    const int keys[] = {ElementPhotoMatch::LEFT_UPPER, ElementPhotoMatch::RIGHT_UPPER, ElementPhotoMatch::RIGHT_BOTTOM,
                        ElementPhotoMatch::LEFT_BOTTOM};
    for (int i = 0; i < 4; ++i) {
        photo.handles.insert(keys[i], pt4(corners[i].x(), corners[i].y(), 0));
    }
}

// A photo of random bytes (alpha random too), as the element holds it.
std::shared_ptr<QImage> randomImage(int width, int height, unsigned seed)
{
    auto image = std::make_shared<QImage>(width, height, QImage::Format_ARGB32);
    // The standard fixes the output of mt19937, so a seed yields the same photo on each run and
    // platform.
    std::mt19937 rng(seed);
    for (int r = 0; r < height; ++r) {
        uchar *line = image->scanLine(r);
        for (int i = 0; i < 4 * width; ++i) {
            line[i] = uchar(rng());
        }
    }
    return image;
}

// Wraps the pixels without copying them. The image must outlive the matrix, and the matrix must
// not be written to, as constBits does not detach shared image data. On a little-endian machine
// Format_ARGB32 lies in memory as blue, green, red, alpha, so channel 3 is alpha.
cv::Mat asMat(const QImage &image)
{
    return cv::Mat(image.height(), image.width(), CV_8UC4, const_cast<uchar *>(image.constBits()),
                   size_t(image.bytesPerLine()));
}

// extractChannel allocates its own storage, so the result stays valid and unchanged when drawImage
// is replaced or rewritten later.
cv::Mat alphaOf(const QImage &image)
{
    cv::Mat alpha;
    cv::extractChannel(asMat(image), alpha, 3);
    return alpha;
}

} // namespace

TEST(ElementPhotoMatchTest, DefaultsFromTheSettings)
{
    const auto config = ConfigFileHandler::getInstance();
    const QString unit = config->getQString("DXFUnit", "meter");
    const QString type = config->getQString("ImageType", "png");
    const bool x = config->getBool("WriteXFile", false);
    config->setQString("DXFUnit", "millimeter");
    config->setQString("ImageType", "webp");
    config->setBool("WriteXFile", true);
    // Built while the changed settings are in force; they are put back before the first check, so
    // a failing check cannot leave them behind for other tests.
    auto photo = newPhoto();
    config->setQString("DXFUnit", unit);
    config->setQString("ImageType", type);
    config->setBool("WriteXFile", x);

    // The names are turned into numbers on construction: "millimeter" becomes 2 and "webp" becomes
    // 4.
    EXPECT_EQ(photo->getCadUnit(), 2);
    EXPECT_EQ(photo->getImageExt(), 4);
    EXPECT_TRUE(photo->isExportType(13));
    EXPECT_EQ(photo->isExportType(15), config->getBool("Write3DS", false));
    EXPECT_EQ(photo->getFlags(), 870);
    EXPECT_EQ(photo->getTransparency(), 0.5);
    EXPECT_EQ(photo->getFade(), 0.0);
    EXPECT_FALSE(photo->isCut());
    EXPECT_EQ(cv::norm(photo->getHomography(), cv::Mat::eye(3, 3, CV_64F), cv::NORM_INF), 0.0);
    // Before a photo is loaded the image corners span 100 x 100. Read in the order 3, 2, 4, 5 they
    // go round from left upper to left bottom, with y growing downwards.
    EXPECT_EQ(photo->imageCorners.value(2), QPointF(100, 0));
    EXPECT_EQ(photo->imageCorners.value(3), QPointF(0, 0));
    EXPECT_EQ(photo->imageCorners.value(4), QPointF(100, 100));
    EXPECT_EQ(photo->imageCorners.value(5), QPointF(0, 100));
    EXPECT_FALSE(photo->rawImage);
    EXPECT_FALSE(photo->drawImage);
    EXPECT_EQ(photo->getCadLayer(), "QuarvindPhotoMatch");
}

namespace {

// Equal indices belong together, starting at the left upper corner and going round by the right.
// In the image y grows downwards and on the sheet upwards, so image[0] has a small y while
// sheet[0] has a large one.
struct CornerPairs {
    QPointF image[4]; // keys 3, 2, 4, 5
    QPointF sheet[4];
};

// Random corner pairs: a jittered w x h rectangle of image pixels onto a
// jittered square of side s at (ox, oy) on the sheet. With grid set, pixels
// are whole numbers below 4096 and sheet values multiples of 1/16 below 256
// in size, so that every product OpenCV's four-point solver forms in float
// is exact.
CornerPairs randomPairs(std::mt19937 &rng, double w, double h, double ox, double oy, double s, bool grid)
{
    // With a width of 1000, the left corners fall between 0 and 400 and the right ones between 800
    // and 1200, so the two sides cannot change places.
    std::uniform_real_distribution<double> jitter(-0.2, 0.2);
    const auto pixel = [&](double x, double y) {
        return grid ? QPointF(std::round(x), std::round(y)) : QPointF(x, y);
    };
    const auto onSheet = [&](double x, double y) {
        // Multiplying by 16, rounding and dividing again snaps to sixteenths: 3.14 becomes 50.24,
        // then 50, then 3.125. Such values convert to float without loss.
        return grid ? QPointF(std::round(x * 16) / 16, std::round(y * 16) / 16) : QPointF(x, y);
    };
    CornerPairs p;
    p.image[0] = pixel(w * (0.2 + jitter(rng)), h * (0.2 + jitter(rng)));
    p.image[1] = pixel(w * (1 + jitter(rng)), h * (0.2 + jitter(rng)));
    p.image[2] = pixel(w * (1 + jitter(rng)), h * (1 + jitter(rng)));
    p.image[3] = pixel(w * (0.2 + jitter(rng)), h * (1 + jitter(rng)));
    p.sheet[0] = onSheet(ox + s * jitter(rng), oy + s * (1 + jitter(rng)));
    p.sheet[1] = onSheet(ox + s * (1 + jitter(rng)), oy + s * (1 + jitter(rng)));
    p.sheet[2] = onSheet(ox + s * (1 + jitter(rng)), oy + s * jitter(rng));
    p.sheet[3] = onSheet(ox + s * jitter(rng), oy + s * jitter(rng));
    return p;
}

// Sets both corner sets before updateHomography, which works on what the element holds at that
// moment. A homography is defined only up to a factor, so the result is divided by its last entry
// to make two of them comparable.
cv::Mat homographyOf(const CornerPairs &pairs)
{
    auto photo = newPhoto();
    const int keys[] = {3, 2, 4, 5};
    for (int i = 0; i < 4; ++i) {
        photo->imageCorners[keys[i]] = pairs.image[i];
    }
    setSheetCorners(*photo, pairs.sheet);
    photo->updateHomography();
    const cv::Mat h = photo->getHomography();
    EXPECT_EQ(h.rows, 3);
    EXPECT_EQ(h.cols, 3);
    return h / h.at<double>(2, 2);
}

} // namespace

// Compares the element's matrix with the one OpenCV computes from the same corners. The grid makes
// the conversion to float exact, so differences cannot be blamed on rounded input.
TEST(ElementPhotoMatchTest, HomographyEqualsOpenCvPerspectiveTransform)
{
    std::mt19937 rng(17);
    // These ranges keep the grid's limits: at most 1.2 * 3300 = 3960 pixels, below 4096, and at
    // most 120 + 1.2 * 100 = 240 on the sheet, below 256. Raising a bound can break the exactness
    // the comparison rests on.
    std::uniform_real_distribution<double> size(50, 3300);
    std::uniform_real_distribution<double> place(-120, 120);
    std::uniform_real_distribution<double> side(1, 100);
    for (int round = 0; round < 200; ++round) {
        SCOPED_TRACE(round);
        // C++ leaves open in which order these arguments are evaluated, and the distributions are
        // up to the standard library. Another compiler may thus test other pairs from the same
        // seed, so nothing here may depend on a particular pair.
        const CornerPairs pairs = randomPairs(rng, size(rng), size(rng), place(rng), place(rng), side(rng), true);
        std::vector<cv::Point2f> src, dst;
        for (int i = 0; i < 4; ++i) {
            src.emplace_back(float(pairs.image[i].x()), float(pairs.image[i].y()));
            dst.emplace_back(float(pairs.sheet[i].x()), float(pairs.sheet[i].y()));
        }
        cv::Mat expected = cv::getPerspectiveTransform(src, dst, cv::DECOMP_LU);
        expected /= expected.at<double>(2, 2);
        const cv::Mat actual = homographyOf(pairs);
        // Entry by entry, relative to the entry's own size (the perspective
        // entries are orders of magnitude below the shift).
        for (int k = 0; k < 9; ++k) {
            const double e = expected.at<double>(k / 3, k % 3);
            // An entry of 120 may be off by 1.2e-7, but one of 1e-6 or less by no more than 1e-15.
            // A single absolute tolerance would hide errors in the tiny perspective entries.
            EXPECT_NEAR(actual.at<double>(k / 3, k % 3), e, 1e-9 * std::max(std::abs(e), 1e-6)) << k;
        }
    }
}

// Uses coordinates off the grid and larger photos, where OpenCV's float input would round. Instead
// of comparing matrices, it checks the property that matters: each image corner lands on its sheet
// corner.
TEST(ElementPhotoMatchTest, HomographyOfCameraSizedPhotosMapsTheCorners)
{
    std::mt19937 rng(18);
    std::uniform_real_distribution<double> size(50, 6000);
    std::uniform_real_distribution<double> place(-1000, 1000);
    for (int round = 0; round < 100; ++round) {
        SCOPED_TRACE(round);
        const CornerPairs pairs =
            randomPairs(rng, size(rng), size(rng), place(rng), place(rng), size(rng) / 100, false);
        const cv::Mat h = homographyOf(pairs);
        for (int i = 0; i < 4; ++i) {
            cv::Mat p = h * (cv::Mat_<double>(3, 1) << pairs.image[i].x(), pairs.image[i].y(), 1.0);
            // The product is homogeneous, so it has to be divided by its third component before x
            // and y are sheet coordinates.
            p /= p.at<double>(2);
            // Neighbouring float values near 1000 are about 6e-5 apart, so 1e-9 can be met only if
            // the element calculates in double throughout.
            EXPECT_NEAR(p.at<double>(0), pairs.sheet[i].x(), 1e-9);
            EXPECT_NEAR(p.at<double>(1), pairs.sheet[i].y(), 1e-9);
        }
    }
}

// Checks the colour formula against OpenCV, then the exact bytes for one setting, then the copy
// made when nothing is adjusted, and last an element without a photo.
TEST(ElementPhotoMatchTest, BrightnessContrastMatchesConvertTo)
{
    auto photo = newPhoto();
    photo->rawImage = randomImage(123, 77, 5);
    const struct {
        double b, c;
    } cases[] = {{0.1, 0.0}, {-0.3, 0.5}, {0.25, -0.4}, {1.0, 1.0}, {-1.0, -1.0}, {0.0, 0.2}};
    for (const auto &k : cases) {
        SCOPED_TRACE(k.b);
        photo->updateBrightnessContrast(k.b, k.c);
        ASSERT_TRUE(photo->drawImage);
        cv::Mat expected;
        // The gain is the square of contrast plus one and the offset is 255 times brightness.
        // Contrast 0.5 with brightness -0.3 gives 2.25 * value - 76.5, and contrast -1 makes the
        // gain 0.
        asMat(*photo->rawImage).convertTo(expected, -1, (k.c + 1) * (k.c + 1), 255 * k.b);
        const cv::Mat actual = asMat(*photo->drawImage);
        std::vector<cv::Mat> e, a, raw;
        cv::split(expected, e);
        cv::split(actual, a);
        cv::split(asMat(*photo->rawImage), raw);
        for (int ch = 0; ch < 3; ++ch) {
            // One step of difference is allowed because convertTo rounds to the nearest value
            // while the element truncates.
            EXPECT_LE(cv::norm(e[ch], a[ch], cv::NORM_INF), 1.0) << "channel " << ch;
        }
        // convertTo has changed the alpha of the expected image as well, so alpha is compared with
        // the raw photo instead.
        EXPECT_EQ(cv::norm(a[3], raw[3], cv::NORM_INF), 0.0);
    }
    // Brightness 0.1: every colour byte gains 25 (25.5 truncated).
    photo->updateBrightnessContrast(0.1, 0.0);
    const cv::Mat raw = asMat(*photo->rawImage);
    const cv::Mat out = asMat(*photo->drawImage);
    for (int r = 0; r < raw.rows; ++r) {
        for (int c = 0; c < raw.cols; ++c) {
            for (int ch = 0; ch < 3; ++ch) {
                // The sum is clamped and must not wrap round: 240 + 25 stays at 255.
                ASSERT_EQ(out.at<cv::Vec4b>(r, c)[ch], std::min(raw.at<cv::Vec4b>(r, c)[ch] + 25, 255));
            }
        }
    }
    // No adjustment: an exact copy, alpha included, in a new image.
    const std::shared_ptr<QImage> before = photo->drawImage;
    // The pointer above refers to the same image object, so it would follow a change made in
    // place. This deep copy shows that the old image is left alone for anyone still holding it.
    const QImage kept = before->copy();
    photo->updateBrightnessContrast(0.0, 0.0);
    EXPECT_NE(photo->drawImage, before);
    EXPECT_EQ(*photo->drawImage, *photo->rawImage);
    EXPECT_EQ(*before, kept);
    // Without a photo there is nothing to draw.
    auto empty = newPhoto();
    empty->updateBrightnessContrast(0.5, 0.5);
    empty->updateCut(true);
    empty->updateFade(0.5);
    EXPECT_FALSE(empty->drawImage);
}

// Follows the alpha channel through cut and fade. Each call sets alpha anew and does not multiply
// it into what was there, so the last call decides.
TEST(ElementPhotoMatchTest, CutAndFadeAlpha)
{
    auto photo = newPhoto();
    photo->rawImage = randomImage(300, 200, 6);
    // Creates drawImage, which the alpha operations work on. It starts with the random alpha of
    // the raw photo, so the 255 found below must have been written by updateCut.
    photo->updateBrightnessContrast(0, 0);
    photo->updateCut(false);
    EXPECT_EQ(cv::countNonZero(alphaOf(*photo->drawImage) != 255), 0);
    // Brings the random alpha back. Without it, fade 0 would be tested on an image that is opaque
    // already.
    photo->updateBrightnessContrast(0, 0);
    photo->updateFade(0.0);
    EXPECT_EQ(cv::countNonZero(alphaOf(*photo->drawImage) != 255), 0);

    // Fade 1: 0 on the left and top borders. The ramps towards the right and
    // bottom end one pixel beyond the mask (at 513), and the last column and
    // row of a small image sample the mask a little inside its border, so
    // these keep a residue of a few 255ths.
    photo->updateFade(1.0);
    const cv::Mat alpha = alphaOf(*photo->drawImage);
    EXPECT_EQ(cv::countNonZero(alpha.row(0)), 0);
    EXPECT_EQ(cv::countNonZero(alpha.col(0)), 0);
    double lastMax = 0;
    cv::minMaxLoc(alpha.row(alpha.rows - 1), nullptr, &lastMax);
    EXPECT_LE(lastMax, 3);
    cv::minMaxLoc(alpha.col(alpha.cols - 1), nullptr, &lastMax);
    EXPECT_LE(lastMax, 3);
    EXPECT_GT(alpha.at<uchar>(100, 150), 240);
    // Along the middle row alpha must not fall on the way from the left border to the centre.
    for (int c = 1; c <= 150; ++c) {
        EXPECT_GE(alpha.at<uchar>(100, c), alpha.at<uchar>(100, c - 1)) << c;
    }
    // Fade 0.5: full alpha in the middle half, and every pixel the integer
    // product of its column's and its row's ramp.
    photo->updateFade(0.5);
    const cv::Mat half = alphaOf(*photo->drawImage);
    // The middle half of 300 x 200 covers columns 75 to 224 and rows 50 to 149. The rectangle
    // stays five pixels inside that, away from where the ramps end.
    EXPECT_EQ(cv::countNonZero(half(cv::Rect(80, 55, 140, 90)) != 255), 0);
    EXPECT_LE(half.at<uchar>(0, 150), 1);
    EXPECT_LT(half.at<uchar>(100, 20), 128);
    for (int r = 0; r < half.rows; ++r) {
        for (int c = 0; c < half.cols; ++c) {
            // Row 100 and column 150 run through the full-alpha middle, so each shows one ramp by
            // itself. The division drops the remainder: 128 * 64 / 255 gives 32.
            ASSERT_EQ(half.at<uchar>(r, c), half.at<uchar>(100, c) * half.at<uchar>(r, 150) / 255) << r << ' ' << c;
        }
    }

    // Cut to the quadrilateral of the image corners.
    photo->imageCorners[3] = QPointF(50, 40);
    photo->imageCorners[2] = QPointF(250, 40);
    photo->imageCorners[4] = QPointF(250, 160);
    photo->imageCorners[5] = QPointF(50, 160);
    photo->updateCut(true);
    const cv::Mat cut = alphaOf(*photo->drawImage);
    // Columns 51 to 248 and rows 41 to 158 lie inside the corners with a small margin, so partly
    // covered edge pixels are not judged. Pixels near column 51 had been dimmed by the fade and
    // are opaque again, as the cut replaces alpha.
    EXPECT_EQ(cv::countNonZero(cut(cv::Rect(51, 41, 198, 118)) != 255), 0);
    EXPECT_EQ(cv::countNonZero(cut(cv::Rect(0, 0, 300, 39))), 0);
    EXPECT_EQ(cv::countNonZero(cut(cv::Rect(0, 161, 300, 39))), 0);
    // A corner off the pixel grid gives partly covered edge pixels.
    photo->imageCorners[2] = QPointF(250.5, 40);
    photo->imageCorners[4] = QPointF(250.5, 160);
    photo->updateCut(true);
    // The right edge now runs through the middle of pixel 250, so about half of it is covered and
    // its alpha should be near 128. The wide bounds leave room for how the edge is smoothed.
    const uchar edge = alphaOf(*photo->drawImage).at<uchar>(100, 250);
    EXPECT_GT(edge, 64);
    EXPECT_LT(edge, 192);
    // Colours are not touched by the alpha operations.
    std::vector<cv::Mat> a, b;
    cv::split(asMat(*photo->drawImage), a);
    cv::split(asMat(*photo->rawImage), b);
    for (int ch = 0; ch < 3; ++ch) {
        EXPECT_EQ(cv::norm(a[ch], b[ch], cv::NORM_INF), 0.0);
    }
}

// Reads a node with values out of range, a word in place of a number and flags in different
// spellings. None of them makes reading fail.
TEST(ElementPhotoMatchTest, NodeValuesAreClamped)
{
    QDomDocument document;
    document.setContent(QStringLiteral(
        "<Element type='photomatch'><Process status='done' cut='TRUE' scaler='1'/>"
        "<Geometry transparency='1.7' fade='-0.2' brightness='-3' contrast='word'>"
        "<LeftUpper>0 0 0 1</LeftUpper><RightUpper>4 0 0 1</RightUpper>"
        "<RightBottom>4 2 0 1</RightBottom><LeftBottom>0 2 0 1</LeftBottom></Geometry>"
        "<Export extra='projectiveplanar' unit='inch' extension='jpg' dxf='true'/></Element>"));
    auto photo = newPhoto();
    photo->setLivesProjM(cv::Mat_<double>::eye(4, 4));
    ASSERT_TRUE(photo->fromDomElement(document, document.documentElement(), QString()));
    // 1.7 is brought down to 1, a fade of -0.2 up to 0 and a brightness of -3 up to -1, while the
    // word given for contrast counts as 0. Both "TRUE" and "1" are accepted as true.
    EXPECT_EQ(photo->getTransparency(), 1.0);
    EXPECT_EQ(photo->getFade(), 0.0);
    EXPECT_EQ(photo->getBrightness(), -1.0);
    EXPECT_EQ(photo->getContrast(), 0.0);
    EXPECT_TRUE(photo->isCut());
    EXPECT_TRUE(photo->isScaler());
    EXPECT_EQ(photo->getProcessStatus(), 2);
    EXPECT_EQ(photo->getForceProjection(), 3);
    EXPECT_EQ(photo->getCadUnit(), 3);
    EXPECT_EQ(photo->getImageExt(), 1);
    EXPECT_TRUE(photo->isExportType(1));
    // Centre of the corners, and the homography of the unit square's
    // default image corners onto them.
    EXPECT_EQ(cv::norm(photo->handles.value(1), pt4(2, 1, 0), cv::NORM_INF), 0.0);
    cv::Mat h = photo->getHomography() / photo->getHomography().at<double>(2, 2);
    // 100 image pixels cover 4 units across and 2 down, which gives the factors 0.04 and 0.02. The
    // image point (50, 50) thus lands on the centre (2, 1).
    const cv::Mat expected = (cv::Mat_<double>(3, 3) << 0.04, 0, 0, 0, 0.02, 0, 0, 0, 1);
    EXPECT_LT(cv::norm(h, expected, cv::NORM_INF), 1e-12);
}

// Here a missing Export resets the projection to 0 but leaves unit and image type alone. The mesh
// element differs: it keeps its projection without Export and turns an unknown name into -1.
TEST(ElementPhotoMatchTest, ForceProjectionNamesAndMissingParts)
{
    struct Case {
        const char *exports;
        int projection;
    };
    // An unknown name reads as the first entry.
    const Case cases[] = {{"<Export extra='planar'/>", 1}, {"<Export extra='sideways'/>", 0}, {"", 0}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.exports);
        QDomDocument document;
        document.setContent(QStringLiteral("<Element><Process/><Geometry><LeftUpper>0 0 0</LeftUpper>"
                                           "<RightUpper>1 0 0</RightUpper><RightBottom>1 1 0</RightBottom>"
                                           "<LeftBottom>0 1 0</LeftBottom></Geometry>%1</Element>")
                                .arg(QString::fromLatin1(c.exports)));
        auto photo = newPhoto();
        // The three setters use values other than those expected from reading, so that kept and
        // overwritten fields can be told apart.
        photo->setForceProjection(2);
        photo->setCadUnit(4);
        photo->setImageExt(3);
        kvtest::LogCapture log;
        EXPECT_TRUE(photo->fromDomElement(document, document.documentElement(), QString()));
        EXPECT_EQ(photo->getForceProjection(), c.projection);
        if (QString::fromLatin1(c.exports).isEmpty()) {
            EXPECT_EQ(photo->getCadUnit(), 4);
            EXPECT_EQ(photo->getImageExt(), 3);
        }
    }
    // Without Process or Geometry, or with a sheet corner missing: false.
    for (const char *xml : {"<Element><Geometry/></Element>", "<Element><Process/></Element>",
                            "<Element><Process/><Geometry transparency='0.25'><LeftUpper>0 0 0</LeftUpper>"
                            "<RightUpper>1 0 0</RightUpper><RightBottom>1 1 0</RightBottom></Geometry></Element>"}) {
        QDomDocument document;
        document.setContent(QString::fromLatin1(xml));
        auto photo = newPhoto();
        kvtest::LogCapture log;
        EXPECT_FALSE(photo->fromDomElement(document, document.documentElement(), QString())) << xml;
    }
}

// Writes and reads a photo under a projection with a general rotation and shift. Sheet corners are
// converted on the way out and back again, image corners are not.
TEST(ElementPhotoMatchTest, NodeRoundTripUnderALiveProjection)
{
    std::mt19937 rng(2);
    cv::Mat_<double> projection = cv::Mat_<double>::eye(4, 4);
    cv::rotRollPitchYaw(0.3, -1.1, 2.0, projection);
    projection(0, 3) = 12.5;
    projection(1, 3) = -40;
    projection(2, 3) = 3;
    const QString dir = kvtest::makeTempDir("photo");
    const QString layout = dir + "/Layouts/L.kvo";
    QDir().mkpath(dir + "/Layouts");

    auto photo = newPhoto();
    photo->setLivesProjM(projection);
    const QPointF corners[4] = {{1, 9}, {11, 9.5}, {10, 1}, {0.5, 0}};
    setSheetCorners(*photo, corners);
    photo->imageCorners[3] = QPointF(0, 0);
    photo->imageCorners[2] = QPointF(640, 0);
    photo->imageCorners[4] = QPointF(640, 480);
    photo->imageCorners[5] = QPointF(0, 480);
    photo->setTransparency(0.25);
    photo->setFade(0.125);
    photo->setBrightness(-0.5);
    photo->setContrast(0.75);
    photo->setCut(false);
    photo->setScaler(true);
    photo->setImageExt(2);
    // Written as "none" and read back as 0, so this field is checked against 0 below and not
    // against its old value.
    photo->setForceProjection(-1);
    photo->updateHomography();

    QDomDocument document;
    const QDomElement node = photo->toDomElement(document, layout);
    QStringList tags;
    for (QDomElement c = node.firstChildElement(); !c.isNull(); c = c.nextSiblingElement()) {
        tags << c.tagName();
    }
    EXPECT_EQ(tags, QStringList({"Process", "Geometry", "Export"}));
    EXPECT_EQ(node.firstChildElement("Export").attribute("extension"), "tif");
    EXPECT_EQ(node.firstChildElement("Export").attribute("extra"), "none");
    // The file holds project coordinates: the inverse motion of the corners.
    const cv::Mat_<double> stored = qvdefs::parseMat(node.firstChildElement("Geometry").firstChildElement("LeftUpper"));
    const cv::Mat_<double> expected = cv::getInverseMotion(projection, false) * pt4(1, 9, 0);
    EXPECT_LT(cv::norm(stored, expected, cv::NORM_INF), 1e-12);

    auto read = newPhoto();
    // Assigning a cv::Mat shares its data, so the reader gets its own copy and cannot depend on
    // the matrix of the writer.
    read->setLivesProjM(projection.clone());
    kvtest::LogCapture log;
    ASSERT_TRUE(read->fromDomElement(document, node, layout));
    for (int key : {2, 3, 4, 5}) {
        // The sheet corners pass through the inverse motion and back, which leaves rounding
        // errors, hence the tolerance. The image corners are stored directly and have to match
        // exactly.
        EXPECT_LT(cv::norm(read->handles.value(key), photo->handles.value(key), cv::NORM_INF), 1e-12) << key;
        EXPECT_EQ(read->imageCorners.value(key), photo->imageCorners.value(key));
    }
    EXPECT_EQ(read->getTransparency(), 0.25);
    EXPECT_EQ(read->getFade(), 0.125);
    EXPECT_EQ(read->getBrightness(), -0.5);
    EXPECT_EQ(read->getContrast(), 0.75);
    EXPECT_TRUE(read->isScaler());
    EXPECT_EQ(read->getImageExt(), 2);
    EXPECT_EQ(read->getForceProjection(), 0);
    // The homography is computed again from the corners read. Neither matrix is divided by its
    // last entry here, so both also have to come out with the same scale.
    EXPECT_LT(cv::norm(read->getHomography(), photo->getHomography(), cv::NORM_INF), 1e-9);
}

// Loads real files named in the node and checks that reading also prepares the image for display,
// without a separate update call.
TEST(ElementPhotoMatchTest, PhotoFilesLoadAndRefresh)
{
    const QString dir = kvtest::makeTempDir("photos");
    QDir().mkpath(dir + "/Layouts");
    QDir().mkpath(dir + "/Photos");
    // The matrix takes rows first and QSize width first, so 48 x 64 here is the same size as
    // QSize(64, 48) below.
    cv::Mat bgr(48, 64, CV_8UC3);
    cv::randu(bgr, 0, 256);
    // Written by OpenCV, read through Qt's image plug-ins.
    for (const char *suffix : {"png", "tif", "webp"}) {
        SCOPED_TRACE(suffix);
        const QString file = dir + "/Photos/p." + suffix;
        std::vector<int> params;
        if (QString(suffix) == "webp") {
            params = {cv::IMWRITE_WEBP_QUALITY, 101}; // lossless
        }
        ASSERT_TRUE(cv::imwrite(file.toStdString(), bgr, params));
        QDomDocument document;
        // The path is relative to the folder of the layout file and uses backslashes, which must
        // work on each platform: from Layouts it leads up and into Photos.
        document.setContent(QStringLiteral("<Element><Process/><Geometry brightness='0.1' fade='0.5'>"
                                           "<FilePath>..\\Photos\\p.%1</FilePath>"
                                           "<LeftUpper>0 0 0</LeftUpper><RightUpper>1 0 0</RightUpper>"
                                           "<RightBottom>1 1 0</RightBottom><LeftBottom>0 1 0</LeftBottom>"
                                           "<LeftUpperImage>0 0 1</LeftUpperImage><RightUpperImage>64 0 1</RightUpperImage>"
                                           "<RightBottomImage>64 48 1</RightBottomImage>"
                                           "<LeftBottomImage>0 48 1</LeftBottomImage></Geometry></Element>")
                                .arg(QString::fromLatin1(suffix)));
        auto photo = newPhoto();
        kvtest::LogCapture log;
        ASSERT_TRUE(photo->fromDomElement(document, document.documentElement(), dir + "/Layouts/L.kvo"));
        EXPECT_TRUE(log.contains(" Parse ImagePath: "));
        // Canonical paths resolve ".." and symbolic links, so two spellings of one file compare
        // equal.
        EXPECT_EQ(QFileInfo(photo->getImagePath()).canonicalFilePath(), QFileInfo(file).canonicalFilePath());
        ASSERT_TRUE(photo->rawImage);
        ASSERT_EQ(photo->rawImage->size(), QSize(64, 48));
        EXPECT_EQ(photo->rawImage->format(), QImage::Format_ARGB32);
        const cv::Mat raw = asMat(*photo->rawImage);
        cv::Mat rawBgr;
        cv::cvtColor(raw, rawBgr, cv::COLOR_BGRA2BGR);
        // Demands identical pixels, which is why the formats above have to be stored without loss.
        EXPECT_EQ(cv::norm(rawBgr, bgr, cv::NORM_INF), 0.0);
        // The refresh ran: brightness applied, fade on the border.
        ASSERT_TRUE(photo->drawImage);
        // Brightness 0.1 adds 25, clamped at 255. The fade of 0.5 leaves the middle half opaque,
        // rows 12 to 35 and columns 16 to 47, so the pixel at row 24, column 32 keeps 255 while
        // the top border goes to 0 or 1.
        EXPECT_EQ(asMat(*photo->drawImage).at<cv::Vec4b>(20, 30)[0], std::min(raw.at<cv::Vec4b>(20, 30)[0] + 25, 255));
        EXPECT_LE(alphaOf(*photo->drawImage).at<uchar>(0, 30), 1);
        EXPECT_EQ(alphaOf(*photo->drawImage).at<uchar>(24, 32), 255);
    }
    // A missing file: no photo, the path stays, the node still reads.
    QDomDocument document;
    document.setContent(QStringLiteral("<Element><Process/><Geometry><FilePath>gone.png</FilePath>"
                                       "<LeftUpper>0 0 0</LeftUpper><RightUpper>1 0 0</RightUpper>"
                                       "<RightBottom>1 1 0</RightBottom><LeftBottom>0 1 0</LeftBottom>"
                                       "</Geometry></Element>"));
    auto photo = newPhoto();
    // Set beforehand to show that a file that cannot be found does not replace the path already
    // there.
    photo->setImagePath("/keep/me.png");
    kvtest::LogCapture log;
    EXPECT_TRUE(photo->fromDomElement(document, document.documentElement(), dir + "/Layouts/L.kvo"));
    EXPECT_EQ(photo->getImagePath(), "/keep/me.png");
    EXPECT_FALSE(photo->rawImage);
}

// A clone must own its images and matrices. Copying a shared_ptr or a cv::Mat shares the data
// behind it, so the test writes to the clone and looks for changes in the original.
TEST(ElementPhotoMatchTest, CloneCopiesImagesAndMatrices)
{
    auto photo = newPhoto();
    photo->rawImage = randomImage(20, 10, 1);
    photo->updateBrightnessContrast(0.2, 0);
    const QPointF corners[4] = {{0, 0}, {2, 0}, {2, 1}, {0, 1}};
    setSheetCorners(*photo, corners);
    photo->updateHomography();
    photo->setScaler(true);
    photo->setTransparency(0.9);
    photo->setImagePath("/p/x.png");
    photo->imageCorners[2] = QPointF(7, 7);
    auto copy = newPhoto();
    photo->clone(copy);
    // The scaler flag was set on the original and is deliberately expected to stay behind, while
    // transparency, path and image corners are copied.
    EXPECT_FALSE(copy->isScaler());
    EXPECT_EQ(copy->getTransparency(), 0.9);
    EXPECT_EQ(copy->getImagePath(), "/p/x.png");
    EXPECT_EQ(copy->imageCorners.value(2), QPointF(7, 7));
    ASSERT_TRUE(copy->rawImage && copy->drawImage);
    EXPECT_NE(copy->rawImage, photo->rawImage);
    EXPECT_EQ(*copy->drawImage, *photo->drawImage);
    const QImage before = photo->drawImage->copy();
    copy->drawImage->fill(Qt::red);
    EXPECT_EQ(*photo->drawImage, before);
    copy->getHomography().at<double>(0, 0) = 99;
    EXPECT_NE(photo->getHomography().at<double>(0, 0), 99);
    // Key 2 is the right upper corner, whose x was set to 2, so the original must still show 2
    // after this write.
    copy->handles[2].at<double>(0) = 99;
    EXPECT_EQ(photo->handles.value(2).at<double>(0), 2);
}

TEST(ElementPhotoMatchTest, Print)
{
    auto photo = newPhoto();
    photo->rawImage = randomImage(20, 10, 1);
    kvtest::LogCapture log;
    photo->print(false);
    const QStringList lines = log.lines();
    // Has to be an ASSERT: the indexing below would run past the end of a shorter list.
    ASSERT_GE(lines.size(), 17);
    EXPECT_EQ(lines[0], "Element Type: PhotoMatch");
    EXPECT_EQ(lines[1], "ImagePath   : ");
    EXPECT_EQ(lines[2], "Transparency: 0.5");
    EXPECT_EQ(lines[8], "Raw ImageSize   : 20 x 10");
    EXPECT_TRUE(lines[9].startsWith("N1          : "));
    // updateHomography was not called, so the matrix printed is still the identity and begins with
    // 1. It has to be the last line of the output.
    EXPECT_TRUE(lines.last().startsWith("HomoGraphy  : [ 1"));
}

} // namespace kvt_elements_product_ElementPhotoMatchTest

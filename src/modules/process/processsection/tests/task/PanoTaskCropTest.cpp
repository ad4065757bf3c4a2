#include "task/PanoTask.h"

#include "LogCapture.h"
#include "PythonWith.h"

#include <gtest/gtest.h>

#include <QTemporaryFile>

#include <cmath>

namespace kvt_task_PanoTaskCropTest {

namespace {

// A noise panorama whose candidate column k (column C - J - 1 + k) repeats
// column 0; k < 0: no repeat.
cv::Mat panorama(int rows, int cols, int J, int k, unsigned seed = 7)
{
    cv::Mat image(rows, cols, CV_8UC1);
    cv::RNG rng(seed);
    rng.fill(image, cv::RNG::UNIFORM, 0, 256);
    if (k >= 0) {
        image.col(0).copyTo(image.col(cols - J - 1 + k));
    }
    return image;
}

} // namespace

TEST(PanoTaskCropTest, CandidateStripWidthFollowsTheAngle)
{
    struct Case {
        int cols;
        double angle;
        int J;
    } cases[] = {{8000, 5.0, 112}, {7201, 5.0, 101}, {400, 5.0, 6}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.cols);
        cv::Mat image = panorama(200, k.cols, k.J, -1);
        kvtest::LogCapture log(kvtest::LogCapture::Simplify);
        EXPECT_TRUE(PanoTask::cropOverlap(image, k.angle, 0.95));
        EXPECT_TRUE(log.contains(QStringLiteral("CropNumCols : %1 of %2").arg(k.J).arg(k.cols)))
            << log.text().toStdString();
        EXPECT_EQ(image.cols, k.cols) << "noise does not correlate";
    }
}

// The matching column is kept and the image becomes W / 2 x W, a region of
// the original.
TEST(PanoTaskCropTest, CropsAfterTheMatchingColumn)
{
    cv::Mat image = panorama(4000, 8000, 112, 40);
    const uchar *data = image.data;
    kvtest::LogCapture log(kvtest::LogCapture::Simplify);
    EXPECT_TRUE(PanoTask::cropOverlap(image, 5.0, 0.95));
    EXPECT_EQ(image.rows, 3964);
    EXPECT_EQ(image.cols, 7928);
    EXPECT_EQ(image.data, data) << "no copy";
    EXPECT_TRUE(log.contains(QStringLiteral("Cropping : 7928 | 8000 112 40"))) << log.text().toStdString();

    // The last column repeating the first: the width stays, the height is C/2.
    cv::Mat last = panorama(300, 400, 6, 6);
    EXPECT_TRUE(PanoTask::cropOverlap(last, 5.0, 0.95));
    EXPECT_EQ(last.size(), cv::Size(400, 200));

    // Colour is compared in grey.
    cv::Mat grey = panorama(300, 400, 6, 2);
    cv::Mat colour;
    cv::merge(std::vector<cv::Mat>{grey, grey, grey}, colour);
    EXPECT_TRUE(PanoTask::cropOverlap(colour, 5.0, 0.95));
    EXPECT_EQ(colour.size(), cv::Size(396, 198));
    EXPECT_EQ(colour.type(), CV_8UC3);
}

// The match must be strictly better than the threshold; thresholds outside
// [-1, 1) mean 0.95; non-positive correlations never win.
TEST(PanoTaskCropTest, ThresholdDecides)
{
    // Candidate 3 correlates with column 0 at about 0.97 over the band.
    const int R = 300, C = 400, J = 6;
    cv::Mat base = panorama(R, C, J, -1);
    cv::Mat noise(R, 1, CV_8UC1);
    cv::RNG(3).fill(noise, cv::RNG::UNIFORM, 0, 256);
    cv::Mat mixed;
    cv::addWeighted(base.col(0), 0.9, noise, 0.2, 0.0, mixed, CV_8U);
    mixed.copyTo(base.col(C - J - 1 + 3));
    struct Case {
        double t;
        bool crops;
    } cases[] = {{0.95, true}, {1.5, true}, {0.999, false}, {-2.0, true}};
    for (const Case &k : cases) {
        SCOPED_TRACE(k.t);
        cv::Mat image = base.clone();
        EXPECT_TRUE(PanoTask::cropOverlap(image, 5.0, k.t));
        EXPECT_EQ(image.cols, k.crops ? C - J + 3 : C);
    }

    // No positive correlation at all (constant candidates): with t = -0.5
    // the start value 0 at k = -1 exceeds t, and W = C - J - 1.
    cv::Mat flat = panorama(R, C, J, -1);
    flat.colRange(C - J - 1, C).setTo(9);
    EXPECT_TRUE(PanoTask::cropOverlap(flat, 5.0, -0.5));
    EXPECT_EQ(flat.cols, C - J - 1);
    cv::Mat kept = panorama(R, C, J, -1);
    kept.colRange(C - J - 1, C).setTo(9);
    kvtest::LogCapture log;
    EXPECT_TRUE(PanoTask::cropOverlap(kept, 5.0, 0.5));
    EXPECT_EQ(kept.cols, C);
    EXPECT_TRUE(log.contains(QStringLiteral("No cropping because mcc < 0.95")));
}

TEST(PanoTaskCropTest, SkipsWhatItCannotCompare)
{
    struct Case {
        int rows, cols, type;
        double angle;
        bool result;
    } cases[] = {
        {99, 400, CV_8UC1, 5.0, false},   {200, 199, CV_8UC1, 5.0, false}, {200, 400, CV_8UC1, 0.0, false},
        {200, 400, CV_8UC1, 400.0, false}, {200, 400, CV_8UC1, -5.0, false}, {200, 400, CV_16UC1, 5.0, false},
        {0, 0, CV_8UC1, 5.0, false},
    };
    for (const Case &k : cases) {
        SCOPED_TRACE(testing::Message() << k.rows << "x" << k.cols << " angle " << k.angle);
        cv::Mat image = cv::Mat::zeros(k.rows, k.cols, k.type);
        const cv::Size before = image.size();
        EXPECT_EQ(PanoTask::cropOverlap(image, k.angle, 0.95), k.result);
        EXPECT_EQ(image.size(), before);
    }
}

// The best candidate is the one numpy's correlation coefficient picks
// (first of equal maxima, positive only), on panoramas with several partly
// matching columns.
TEST(PanoTaskCropTest, BestCandidateAsNumpyFindsIt)
{
    const QString python = kvtest::pythonWith(QStringLiteral("numpy"));
    if (python.isEmpty()) {
        ADD_FAILURE() << "python3 with numpy missing (package python3-numpy)";
        return;
    }
    const int R = 240, C = 480, J = 7, kImages = 6;
    std::vector<cv::Mat> images;
    QTemporaryFile file;
    ASSERT_TRUE(file.open());
    for (unsigned seed = 1; seed <= kImages; ++seed) {
        cv::Mat image = panorama(R, C, J, -1, seed);
        cv::RNG rng(seed * 11);
        for (int k = 0; k <= J; ++k) {
            // Partly the first column, partly noise, in varying shares.
            const double w = rng.uniform(0.0, 1.0);
            cv::Mat noise(R, 1, CV_8UC1);
            rng.fill(noise, cv::RNG::UNIFORM, 0, 256);
            cv::Mat mixed;
            cv::addWeighted(image.col(0), w, noise, 1.0 - w, 0.0, mixed, CV_8U);
            mixed.copyTo(image.col(C - J - 1 + k));
        }
        file.write(reinterpret_cast<const char *>(image.data), qint64(image.total()));
        images.push_back(image);
    }
    file.flush();
    const QString script = QStringLiteral(
        "import numpy as np\n"
        "R, C, J, N = %1, %2, %3, %5\n"
        "a = np.fromfile('%4', dtype=np.uint8).reshape(N, R, C).astype(float)\n"
        "for g in a:\n"
        "    b = g[int(0.1 * R):int(0.9 * R)]\n"
        "    best, bk = 0.0, -1\n"
        "    for k in range(J + 1):\n"
        "        c = np.corrcoef(b[:, 0], b[:, C - J - 1 + k])[0, 1]\n"
        "        if c > best:\n"
        "            best, bk = c, k\n"
        "    print(C - J + bk if best > 0.5 else C)\n")
                               .arg(R)
                               .arg(C)
                               .arg(J)
                               .arg(file.fileName())
                               .arg(kImages);
    QStringList lines;
    ASSERT_NO_FATAL_FAILURE(kvtest::runPythonScript(python, script, QByteArray(), lines));
    ASSERT_EQ(lines.size(), kImages);
    for (int i = 0; i < kImages; ++i) {
        SCOPED_TRACE(i);
        cv::Mat cropped = images[size_t(i)].clone();
        EXPECT_TRUE(PanoTask::cropOverlap(cropped, 360.0 * J / C, 0.5));
        EXPECT_EQ(cropped.cols, lines.at(i).trimmed().toInt());
    }
}

} // namespace kvt_task_PanoTaskCropTest

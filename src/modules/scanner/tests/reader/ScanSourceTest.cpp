#include "reader/ScanSource.h"

#include <gtest/gtest.h>

namespace kvt_reader_ScanSourceTest {

namespace {

// A source whose scan motions the test sets directly.
class MotionSource : public ScanSource
{
public:
    void setManager(std::shared_ptr<ScanReaderPlugInManager>) override {}
    bool isReader() override { return true; }
    void start() override {}
    QStringList getExtensions() override { return {}; }
    QString getName() override { return QStringLiteral("motions"); }

    void add(int scan, cv::Mat motion) { scanMotions.insert(scan, motion); }
};

cv::Mat at(double x, double y)
{
    cv::Mat m = cv::Mat::eye(4, 4, CV_64F);
    m.at<double>(0, 3) = x;
    m.at<double>(1, 3) = y;
    return m;
}

} // namespace

TEST(ScanSourceTest, TypeNames)
{
    const QStringList names = {"none", "faro", "ptx", "ptg", "riegl", "las", "e57", "zf",
                               "ipcwrapper", "xyz", "Sim", "Kvo", "Zrdx", "Mpc", "Pcd", "vtk",
                               "mesh", "dotProduct", "Rcp", "Potree", "Surestar", "GeoTiff", "Esri",
                               "ply", "CloudCompare", "Image", "topcon", "SEMA", "PointTools", "Artec"};
    for (int type = 0; type < names.size(); ++type) {
        EXPECT_EQ(ScanSource::getScanSourceTypeName(type), names.at(type)) << type;
    }
    EXPECT_EQ(ScanSource::getScanSourceTypeName(-1), "UNKNOWN");
    EXPECT_EQ(ScanSource::getScanSourceTypeName(30), "UNKNOWN");
}

TEST(ScanSourceTest, BoundingRectOfTheScanPositions)
{
    struct Case {
        const char *name;
        QList<cv::Mat> motions; // scans 0, 1, ...
        QRectF expected;
    };
    const Case cases[] = {
        {"none", {}, QRectF(0, 0, 0, 0)},
        {"first empty", {cv::Mat(), at(3, 3)}, QRectF(0, 0, 0, 0)},
        {"single", {at(2, -7)}, QRectF(2, -7, 0, 0)},
        {"three", {at(1, 2), at(4, -1), at(0, 5)}, QRectF(0, -1, 4, 6)},
        {"later empty skipped", {at(1, 1), cv::Mat(), at(-1, 3)}, QRectF(-1, 1, 2, 2)},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        MotionSource source;
        for (int i = 0; i < c.motions.size(); ++i) {
            source.add(i, c.motions.at(i));
        }
        EXPECT_EQ(source.getScansBoundingRect(), c.expected);
    }
}

} // namespace kvt_reader_ScanSourceTest

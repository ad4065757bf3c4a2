/*
 * Checks the outline helpers: storing points in an ElementArea as a closed polygon, writing points
 * as text, exporting through a file dialog and sizing a filter kernel. The helpers report refusals
 * in message boxes, so the tests keep an Answering object alive around the call to close the
 * dialogs and count the messages. The written text is read back by programs that must be installed
 * on the machine.
 */
#include "pages/OutlineSections.h"

#include "PageTestProject.h"

#include "elements/ElementFactory.h"
#include "elements/annotation/ElementArea.h"

#include "../messages/MessageTestSupport.h"

#include <QFile>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QProcess>

namespace kvt_pages_OutlineSectionsTest {

namespace {

cv::Mat_<double> p4(double x, double y, double z)
{
    return (cv::Mat_<double>(4, 1) << x, y, z, 1.0);
}

class OutlineSectionsTest : public kvtest::PageTestProject
{
public:
    void SetUp() override
    {
        PageTestProject::SetUp();
        area = std::dynamic_pointer_cast<ElementArea>(ElementFactory::getInstance()->createElement(qvdefs::TYPE_AREA));
        ASSERT_NE(area, nullptr);
    }

    // Answers every message box with OK and counts those whose text has needle.
    static std::unique_ptr<kvtest::Answering> countMessages(int &count, const QString &needle)
    {
        // The lambda refers to count itself, so the caller's variable must outlive the returned
        // object; needle is copied. A message with other text is closed but not counted, so it
        // shows up as a wrong count.
        return std::make_unique<kvtest::Answering>([&count, needle](QDialog &d) {
            if (auto *box = qobject_cast<QMessageBox *>(&d)) {
                if (box->text().contains(needle)) {
                    ++count;
                }
                box->accept();
            } else {
                d.reject();
            }
        });
    }

    std::shared_ptr<ElementArea> area;
};

TEST_F(OutlineSectionsTest, ImportedPointsAreClosedOrRefused)
{
    const QString refusal = QStringLiteral("at least 3 points for a valid polygon");
    int refused = 0;
    auto answer = countMessages(refused, refusal);

    ASSERT_TRUE(outlinepages::storeOutline({p4(0, 0, 0), p4(1, 0, 0), p4(0, 1, 0)}, *area));
    const auto stored = area->getPoints();
    // The first point is repeated at the end to close the polygon, so index 3 is (0, 0) again.
    ASSERT_EQ(stored.size(), 4);
    for (const auto &p : stored) {
        EXPECT_EQ(p.rows, 3);
        EXPECT_EQ(p.cols, 1);
    }
    EXPECT_EQ(stored[3](0), 0.0);
    EXPECT_EQ(stored[3](1), 0.0);
    EXPECT_EQ(stored[1](0), 1.0);
    EXPECT_EQ(refused, 0);

    // The second list has three entries, but its last repeats its first, which leaves two distinct
    // points. Each refusal must leave the four points stored above in place.
    const QList<QList<cv::Mat_<double>>> bad = {
        {p4(0, 0, 0), p4(1, 0, 0)},
        {p4(0, 0, 0), p4(1, 0, 0), p4(0, 0, 0)},
        {},
    };
    for (const auto &points : bad) {
        EXPECT_FALSE(outlinepages::storeOutline(points, *area));
        EXPECT_EQ(area->getPoints().size(), 4);
    }
    EXPECT_EQ(refused, 3);
}

TEST_F(OutlineSectionsTest, ExportWritesCrlfLinesThatNumpyReads)
{
    // The second point tests rounding to five decimals: 1234.567891 becomes 1234.56789 and
    // 0.000004 becomes 0.00000, both within the 1e-5 allowed below. The third equals the first, so
    // dropping a repeated point would give two rows.
    const QList<cv::Mat_<double>> points = {(cv::Mat_<double>(3, 1) << 1.5, -2.0, 0.25),
                                            (cv::Mat_<double>(3, 1) << 1234.567891, 0.000004, -7.0),
                                            (cv::Mat_<double>(3, 1) << 1.5, -2.0, 0.25)};
    EXPECT_EQ(outlinepages::outlineText(points.mid(0, 1)), QByteArray("1.50000 -2.00000 0.25000\r\n"));

    const QString path = dir + "/outline.xyz";
    ASSERT_TRUE(outlinepages::writeOutline(path, points));
    QProcess file;
    file.start(QStringLiteral("file"), {path});
    ASSERT_TRUE(file.waitForFinished(30000));
    EXPECT_TRUE(file.readAllStandardOutput().contains("CRLF"));

    QProcess python;
    python.start(QStringLiteral("/usr/bin/python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import numpy,sys; a=numpy.loadtxt(sys.argv[1]); print(a.shape[0], a.shape[1]);"
                                 "print(*['%.9f' % v for v in a.ravel()])"),
                  path});
    ASSERT_TRUE(python.waitForFinished(60000));
    const QList<QByteArray> lines = python.readAllStandardOutput().trimmed().split('\n');
    ASSERT_EQ(lines.size(), 2);
    EXPECT_EQ(lines[0].trimmed(), "3 3");
    const QList<QByteArray> values = lines[1].trimmed().split(' ');
    ASSERT_EQ(values.size(), 9);
    for (int i = 0; i < 9; ++i) {
        // ravel runs row by row: i = 5 is point 1, coordinate 2, which is -7.0.
        EXPECT_NEAR(values[i].toDouble(), points[i / 3](i % 3), 1e-5) << i;
    }
}

TEST_F(OutlineSectionsTest, UnwritableFileGivesMessage219AndNoFile)
{
    int refused = 0;
    auto answer = countMessages(refused, QStringLiteral("The file could not be written"));
    const QString path = dir + "/missing/folder/outline.xyz";
    EXPECT_FALSE(outlinepages::writeOutline(path, {(cv::Mat_<double>(3, 1) << 1, 2, 3)}));
    EXPECT_EQ(refused, 1);
    EXPECT_FALSE(QFile::exists(path));
}

TEST_F(OutlineSectionsTest, ExportDialogAppendsXyzAndRefusesNonLatin1)
{
    area->setPoints({(cv::Mat_<double>(3, 1) << 1, 2, 3)});
    const auto exportAs = [this](const QString &name, int &refused) {
        kvtest::Answering answer([name, &refused](QDialog &d) {
            if (auto *dialog = qobject_cast<QFileDialog *>(&d)) {
                dialog->selectFile(name);
                QMetaObject::invokeMethod(dialog, "accept");
            } else if (auto *box = qobject_cast<QMessageBox *>(&d)) {
                ++refused;
                box->accept();
            }
        });
        return outlinepages::exportOutline(nullptr, *area, QStringLiteral("Area"));
    };
    int refused = 0;
    EXPECT_TRUE(exportAs(dir + "/a.XYZ", refused));
    // The suffix test is case-sensitive, so .XYZ still gets .xyz appended. Both exports share
    // refused, so the final 1 also shows that this one raised no message.
    EXPECT_TRUE(QFile::exists(dir + "/a.XYZ.xyz"));
    EXPECT_FALSE(exportAs(dir + QString::fromUtf8("/\xd0\xb0"), refused));
    EXPECT_EQ(refused, 1);
    EXPECT_FALSE(QFile::exists(dir + QString::fromUtf8("/\xd0\xb0.xyz")));
}

TEST(OutlineFilter, KernelFromCentimetresAndPixelSize)
{
    struct Case {
        double cm, pixel;
        int kernel;
    };
    // The rows fit n = ceil(2 * cm / 100 / pixel), with the kernel as the next odd number above n:
    // 5 and 6 give 7, 0 gives 1. In the 7 cm row the floating-point excess lifts n from 14 to 15,
    // and the kernel from 15 to 17.
    const Case cases[] = {
        {0, 0.01, 1},  {25, 0.1, 7}, // n = 5
        {30, 0.1, 7},                // n = 6
        {10, 0.01, 21}, {7, 0.01, 17}, // 14.000000000000002 rounds up to 15
        {3, 1.0, 3},                 // scan: n = ceil(0.06) = 1
    };
    for (const Case &c : cases) {
        EXPECT_EQ(outlinepages::filterKernel(c.cm, c.pixel), c.kernel) << c.cm << " " << c.pixel;
    }
    // The way back is half the kernel width, 21 * 0.01 * 100 / 2 = 10.5, so the 10 cm that gave 21
    // does not return exactly.
    EXPECT_DOUBLE_EQ(outlinepages::filterCentimetres(21, 0.01), 10.5);
}

} // namespace

} // namespace kvt_pages_OutlineSectionsTest

/*
 * Generates a small PTX text, has the converter program turn it into a project index with
 * containers, and checks the scan source that the plug-in manager hands out for "zrdx". Expected
 * values come by two separate routes: the index parsed on its own gives ids, names, sizes and
 * motions, and a direct reader gives the pixel data. The source's blocks are pasted into full-size
 * images before they are compared with the direct read. The refusal checks come last because they
 * delete a container and replace the opened project.
 */
#include "zrdx/ZRDxSource.h"

#include "TestEnv.h"
#include "block/ScanLineBlock.h"
#include "index/ZRDx.h"
#include "reader/ScanReaderPlugInManager.h"
#include "reader/ZRDReader.h"
#include "source/ScanSourceProperties.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QProcess>
#include <QRectF>

#include <cmath>

namespace kvt_zrdx_ZRDxSourceTest {

// A project index converted from a PTX file by the scan converter is read
// through the program's own scan source and compared with the index entries
// and with the containers read directly.

namespace {

// Two scans: 8 x 600 (more columns than one converted block holds), with
// colour, and 5 x 30 at another position. Cells (r + c) % 7 == 0 have no
// return.
QByteArray ptxText()
{
    struct Spec { int rows, cols; double tx; };
    QByteArray text;
    for (const Spec &s : {Spec{8, 600, 0.0}, Spec{5, 30, 12.5}}) {
        // The header gives columns before rows, then the scanner's position and axes; the 4 x 4
        // matrix after it holds the translation in its last line, here tx, 2, 0.5.
        text += QByteArray::number(s.cols) + "\n" + QByteArray::number(s.rows) + "\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n";
        text += "1 0 0 0\n0 1 0 0\n0 0 1 0\n" + QByteArray::number(s.tx) + " 2 0.5 1\n";
        for (int c = 0; c < s.cols; ++c) {
            for (int k = 0; k < s.rows; ++k) {
                // Points are written column by column with the row index falling: for 8 rows, k =
                // 0 gives r = 7 and k = 7 gives r = 0. In column 0 both of these are cells without
                // a return.
                const int r = s.rows - 1 - k;
                if ((r + c) % 7 == 0) {
                    text += "0 0 0 0 0 0 0\n";
                    continue;
                }
                // 600 columns reach 5.99 rad, just short of a full turn, so no two columns share a
                // direction.
                const double a = c * 0.01;
                text += QByteArray::number(std::cos(a) * (3 + r), 'f', 4) + " " +
                        QByteArray::number(std::sin(a) * (3 + r), 'f', 4) + " " +
                        QByteArray::number(0.1 * r - 0.3, 'f', 4) + " " +
                        QByteArray::number(((r * 31 + c) % 100) / 100.0, 'f', 2) + " " +
                        QByteArray::number(c % 256) + " " + QByteArray::number(r * 20) + " 77\n";
            }
        }
    }
    return text;
}

// Returns the index path even when a step failed: gtest's ASSERT macros need a void function, so
// EXPECT is used here and the caller's own check on reading the index stops the test.
QString convertedProject(const QString &dir)
{
    const QString ptx = dir + QStringLiteral("/site.ptx");
    QFile f(ptx);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(ptxText());
    // Closing flushes the text to disk before the converter opens it.
    f.close();
    const QString index = dir + QStringLiteral("/Site.zrdx");
    QProcess p;
    p.start(QStringLiteral(KV_ZRDCONVERTER_BIN), {QStringLiteral("-o"), index, ptx});
    EXPECT_TRUE(p.waitForFinished(120000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    return index;
}

bool sameMat(const cv::Mat &a, const cv::Mat &b)
{
    // Size and type are compared first because cv::norm throws on matrices that differ in either.
    // Two empty matrices of the same size and type count as equal.
    if (a.size() != b.size() || a.type() != b.type()) {
        return false;
    }
    return a.empty() || cv::norm(a.reshape(1), b.reshape(1), cv::NORM_INF) == 0.0;
}

} // namespace

TEST(ZRDxSourceTest, TheManagerAlwaysHasTheIndexSource)
{
    std::shared_ptr<ScanReaderPlugInManager> manager = ScanReaderPlugInManager::getInstance();
    // With no plug-ins loaded the source must still be found, and the filter texts below are exact
    // for this state: the brackets after "All supported" stay empty.
    manager->unloadPlugins();
    const std::shared_ptr<ScanSource> source = manager->getScanSource(QStringLiteral("zrdx"));
    ASSERT_NE(source, nullptr);
    EXPECT_NE(dynamic_cast<ZRDxSource *>(source.get()), nullptr);
    EXPECT_EQ(ScanSource::getScanSourceTypeName(source->getType()), QStringLiteral("Zrdx"));
    EXPECT_FALSE(source->isWriter());
    // Listed as the project's own index, never among the raw formats.
    EXPECT_EQ(manager->getImportFilter(), QStringLiteral("All supported ();; Project scan index(*.zrdx)"));
    EXPECT_FALSE(manager->getImportExtensions().contains(QStringLiteral("*.zrdx")));
    EXPECT_EQ(manager->getExportFilter(), QStringLiteral("All supported ()"));
}

TEST(ZRDxSourceTest, ReadsTheConvertedScansAsTheIndexAndTheContainersHoldThem)
{
    const QString dir = kvtest::makeTempDir(QStringLiteral("zrdxsource"));
    const QString indexPath = convertedProject(dir);
    zrd::ZRDx index;
    ASSERT_TRUE(index.readZRDxXMLFile(indexPath));
    const QList<qint64> indexIds = index.getScanIDs();
    ASSERT_EQ(indexIds.size(), 2);

    const std::shared_ptr<ScanSource> source = ScanReaderPlugInManager::getInstance()->getScanSource("zrdx");
    ASSERT_NE(source, nullptr);
    source->setProperties(std::make_shared<ScanSourceProperties>());
    source->start();
    // Colour is requested up front because the colour images are compared below.
    source->setColorDemand(true, true);
    ASSERT_EQ(source->openFiles({indexPath}), ScanSource::OPEN_OK);

    QList<int> ids;
    source->getScanIds(ids);
    ASSERT_EQ(ids.size(), 2);
    EXPECT_EQ(source->getScanCount(), 2);
    for (int k = 0; k < ids.size(); ++k) {
        const int id = ids[k];
        SCOPED_TRACE(id);
        // The source's ids are int and the index's are 64-bit, so they are widened to compare; the
        // order must match too.
        EXPECT_EQ(qint64(id), indexIds[k]);
        EXPECT_EQ(source->getScanName(id), index.getScanName(id));
        EXPECT_EQ(source->getScanInfo(id), index.getScanFilePath(id));
        int rows = 0, cols = 0, indexRows = 0, indexCols = 0;
        source->getScanSize(id, rows, cols);
        index.getRowColCount(id, indexRows, indexCols);
        EXPECT_EQ(rows, indexRows);
        EXPECT_EQ(cols, indexCols);
        cv::Mat motion;
        source->getScanMotion(id, motion);
        // The index is given the project motion as well, so the source's motion has to take it
        // into account.
        EXPECT_TRUE(sameMat(motion, cv::Mat(index.getScanMotion(id, index.getProjectMotion()))));

        // Every block, placed into full-size images, equals the container's
        // whole rectangle read directly; each cell is delivered once.
        zrd::ZRDReader reader;
        ASSERT_TRUE(reader.open(index.getScanFilePath(id)));
        reader.setDataTypes({1, 2, 3, 5, 7});
        // QRectF takes x, y, width, height, so columns come before rows.
        const std::shared_ptr<zrd::ScanLineBlock> whole = reader.getZRDBlock(QRectF(0, 0, cols, rows));
        ASSERT_NE(whole, nullptr);
        ASSERT_FALSE(whole->X.empty());
        ASSERT_FALSE(whole->color.empty());

        cv::Mat_<double> X(rows, cols, 0.0), Y(rows, cols, 0.0), Z(rows, cols, 0.0);
        cv::Mat_<uchar> refl(rows, cols, uchar(0)), valid(rows, cols, uchar(0));
        cv::Mat_<cv::Vec3b> color(rows, cols, cv::Vec3b(0, 0, 0));
        // Counts deliveries per cell. A cell delivered twice with the same values would look right
        // in the other images and shows up only here.
        cv::Mat_<int> cover(rows, cols, 0);
        ASSERT_NE(source->openScan(id), ScanSource::OPEN_SCAN_SKIP);
        int blocks = 0;
        for (;;) {
            auto block = std::make_shared<zrd::ScanLineBlock>();
            const int code = source->readBlock(id, block);
            // readBlock may reset the pointer, so it is tested before any use; a null block or
            // READ_END ends the scan.
            if (!block || code == ScanSource::READ_END) {
                break;
            }
            ++blocks;
            // Stops the test if the source keeps delivering blocks without reaching an end.
            ASSERT_LT(blocks, 1000);
            // End row and column are inclusive, hence the + 1: columns 0 to 511 are 512 wide.
            const cv::Rect r(block->startCol, block->startRow, block->endCol - block->startCol + 1,
                             block->endRow - block->startRow + 1);
            // The intersection equals r only if r lies inside the image; taking a view outside it
            // would throw.
            ASSERT_TRUE((r & cv::Rect(0, 0, cols, rows)) == r);
            // X(r) is a view sharing X's memory, so the copy lands in that rectangle of the full
            // image.
            block->X.copyTo(X(r));
            block->Y.copyTo(Y(r));
            block->Z.copyTo(Z(r));
            block->refl.copyTo(refl(r));
            block->color.copyTo(color(r));
            block->valid.copyTo(valid(r));
            cover(r) += 1;
            EXPECT_EQ(block->scanId, id);
        }
        source->endRead();
        source->closeScan(id);
        // The 600-column scan must arrive in several blocks, the 30-column one in no more than
        // one.
        EXPECT_EQ(blocks > 1, cols > 512);
        EXPECT_EQ(cv::countNonZero(cover != 1), 0);
        EXPECT_TRUE(sameMat(X, whole->X));
        EXPECT_TRUE(sameMat(Y, whole->Y));
        EXPECT_TRUE(sameMat(Z, whole->Z));
        EXPECT_TRUE(sameMat(refl, whole->refl));
        EXPECT_TRUE(sameMat(color, whole->color));
        EXPECT_TRUE(sameMat(valid, whole->valid));
        // Some cells must be valid and some not, as the gaps in the PTX text demand; otherwise two
        // uniform masks could match and prove little.
        EXPECT_GT(cv::countNonZero(valid), 0);
        EXPECT_LT(cv::countNonZero(valid), rows * cols);
    }

    // A scan the index does not list, and one whose container went, are
    // refused; a file that is no index does not open.
    EXPECT_EQ(source->openScan(9999), ScanSource::OPEN_SCAN_SKIP);
    ASSERT_TRUE(QFile::remove(index.getScanFilePath(ids[1])));
    EXPECT_EQ(source->openScan(ids[1]), ScanSource::OPEN_SCAN_SKIP);
    // Starts as a real block, so the null check below shows that readBlock itself cleared the
    // pointer.
    std::shared_ptr<zrd::ScanLineBlock> none = std::make_shared<zrd::ScanLineBlock>();
    EXPECT_EQ(source->readBlock(ids[1], none), ScanSource::READ_END);
    EXPECT_EQ(none, nullptr);
    const QString broken = dir + QStringLiteral("/broken.zrdx");
    QFile b(broken);
    ASSERT_TRUE(b.open(QIODevice::WriteOnly));
    // Neither element is closed, so this is not well-formed XML.
    b.write("<ZRDx><Scan>");
    b.close();
    EXPECT_NE(source->openFiles({broken}), ScanSource::OPEN_OK);
    // The count was 2 before: a failed open also drops the scans of the project opened earlier.
    EXPECT_EQ(source->getScanCount(), 0);
}

} // namespace kvt_zrdx_ZRDxSourceTest

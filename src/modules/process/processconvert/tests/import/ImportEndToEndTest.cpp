/*
 * Checks that grid samples, transforms and previews survive the way from a text scan file, through
 * a converter process, into a project's scan index and containers. ptxScans makes the expected
 * grids, ptxText writes them as input, and the first test compares the finished containers with
 * the same grids cell by cell. The copy tests first run the converter through convertedIndex to
 * get a source index, then let an ImportHelper copy it and look at the target index, the files on
 * disk and the reported status. The plug-in manager and the layout task are shared by the whole
 * process, so the fixture sets them up and clears them around each test.
 */
#include "import/ImportHelper.h"

#include "FileFaults.h"
#include "ImportTestSupport.h"
#include "LogCapture.h"
#include "QvpFileHandler.h"
#include "TestEnv.h"
#include "block/ScanLineBlock.h"
#include "container/ZrdTypes.h"
#include "index/ZRDx.h"
#include "reader/ScanReaderPlugInManager.h"
#include "reader/ZRDReader.h"
#include "source/ScanSourceProperties.h"
#include "task/LayoutTask.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QRegularExpression>

#include <cfloat>
#include <cmath>

#include <sys/stat.h>

namespace kvt_import_ImportEndToEndTest {

// Scans of a PTX file imported into a new project with the real converter
// and the PTX reader plug-in, as the new-project dialog drives the helper;
// and scan indexes copied into a project.

inline namespace local {

// The path comes from the build as a string literal macro, like the plug-in folder in SetUp.
const QString kConverter = QStringLiteral(KV_ZRDCONVERTER_BIN);
// Encrypts the containers of the first test, opens them again for the comparison and is searched
// for in the captured log.
const QString kPassword = QStringLiteral("c0ntainer-Secret");

// Expected content of one scan, used both to write the text file and to check the container. The
// columns stand before the rows, as in the file's header, and the initialisers in ptxScans rely on
// that order. Each vector holds rows * cols entries; row r, column c is entry r * cols + c.
struct PtxScan
{
    int cols;
    int rows;
    double transform[16]; // as written: rows of the 4 x 4 for row vectors
    std::vector<double> x, y, z; // grid row-major, row 0 at the top
    std::vector<bool> hit;
};

// Three scans of different sizes; every seventh cell has no return. The
// points are written column by column, each column from its lowest cell.
std::vector<PtxScan> ptxScans()
{
    // The motions differ in kind: a quarter turn about z with large coordinates, a plain shift,
    // and a tilt about x with cosine 0.8 and sine 0.6. No grid is square, so swapped rows and
    // columns would show.
    std::vector<PtxScan> scans = {
        {6, 4, {0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1, 0, 512345.5, 5412345.25, 312.125, 1}, {}, {}, {}, {}},
        {5, 3, {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 10, 20, 30, 1}, {}, {}, {}, {}},
        {7, 2, {1, 0, 0, 0, 0, 0.8, 0.6, 0, 0, -0.6, 0.8, 0, -5, -6, -7, 1}, {}, {}, {}, {}},
    };
    // Runs on across the scans, so the gaps fall on different cells in each. The first scan lacks
    // cells 3, 10 and 17; the second starts with a gap, since 24 % 7 is 3. That leaves 21, 12 and
    // 12 returns.
    int n = 0;
    for (PtxScan &s : scans) {
        const int cells = s.rows * s.cols;
        s.x.resize(cells);
        s.y.resize(cells);
        s.z.resize(cells);
        s.hit.resize(cells);
        for (int k = 0; k < cells; ++k, ++n) {
            s.hit[k] = n % 7 != 3;
            // The constants have at most six decimals, so the six that ptxText writes lose nothing
            // and the later tolerance is left to the conversion alone. A hit has x and y other
            // than 0 and cannot be mistaken for a gap, which is written as 0 0 0.
            s.x[k] = s.hit[k] ? 12.345678 + 0.0137 * n : 0;
            s.y[k] = s.hit[k] ? -2.000001 * (k + 1) : 0;
            s.z[k] = s.hit[k] ? 0.5 * (k % 5) - 1.234567 : 0;
        }
    }
    return scans;
}

// Writes the scans one after the other: size, scanner position and axes (here the origin and the
// unit axes), the 4 x 4 transform, then one line per cell, gaps included, because a point's place
// in the grid follows only from its line number.
QByteArray ptxText(const std::vector<PtxScan> &scans)
{
    QByteArray text;
    for (const PtxScan &s : scans) {
        text += QByteArray::number(s.cols) + "\n" + QByteArray::number(s.rows) + "\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n";
        for (int r = 0; r < 4; ++r) {
            for (int c = 0; c < 4; ++c) {
                text += QByteArray::number(s.transform[r * 4 + c], 'f', 6) + (c < 3 ? " " : "\n");
            }
        }
        for (int c = 0; c < s.cols; ++c) {
            for (int k = 0; k < s.rows; ++k) {
                // Turns the file's bottom-up order into the top-down order of the vectors. With 6
                // columns and 4 rows, column 0 gives cells 18, 12, 6, 0, and column 1 starts at
                // 19.
                const int cell = (s.rows - 1 - k) * s.cols + c;
                text += QByteArray::number(s.x[cell], 'f', 6) + " " + QByteArray::number(s.y[cell], 'f', 6) + " " +
                        QByteArray::number(s.z[cell], 'f', 6) + " 0.5\n";
            }
        }
    }
    return text;
}

// Permission bits without the file type, or -1 if the file cannot be examined, which equals no
// real mode.
int fileMode(const QString &path)
{
    struct stat info {};
    return ::stat(QFile::encodeName(path).constData(), &info) == 0 ? int(info.st_mode & 07777) : -1;
}

// Returns void because ASSERT_TRUE needs that; a failure ends only this helper, and the caller
// goes on. The file is closed, and its buffer written out, when f goes out of scope.
void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(bytes);
}

// A new project's scan index.
QString newProject(const QString &dir)
{
    const QString qvp = dir + QStringLiteral("/Site.qvp");
    EXPECT_TRUE(QvpFileHandler::createQvpProject(qvp, 0));
    QvpFileHandler project(qvp);
    // The name is appended without a separator, so the folder has to end in a slash. The index
    // already exists on disk at this point; the unreadable-source case depends on it.
    return project.getPointCloudFolder() + QStringLiteral("Site.zrdx");
}

class ImportEndToEndTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The manager outlives the single test, so whatever an earlier one left loaded goes first.
        // If loading fails, the assertion keeps the test body from running.
        auto manager = ScanReaderPlugInManager::getInstance();
        manager->unloadPlugins();
        ASSERT_TRUE(manager->loadPlugins(QStringLiteral(KV_SCAN_PLUGIN_DIR)));
    }
    // Also runs after a fatal failure in SetUp or in the test body, so the plug-ins do not stay
    // loaded for the next test.
    void TearDown() override
    {
        // The layout task keeps the reader it determined the scans with;
        // it goes before its library does.
        LayoutTask::instance()->releaseScanSource();
        ScanReaderPlugInManager::getInstance()->unloadPlugins();
    }
};

// A source scan index with its containers, written by the converter's
// direct form, and a preview per scan.
QString convertedIndex(const QString &dir, const std::vector<PtxScan> &scans)
{
    const QString ptx = dir + QStringLiteral("/site.ptx");
    writeFile(ptx, ptxText(scans));
    const QString index = dir + QStringLiteral("/source.zrdx");
    QProcess p;
    // Takes plain paths, and the process ends by itself; the index is read only after the wait, as
    // it has to be complete by then.
    p.start(kConverter, {QStringLiteral("-o"), index, ptx});
    EXPECT_TRUE(p.waitForFinished(60000));
    EXPECT_EQ(p.exitCode(), 0) << p.readAllStandardError().toStdString();
    zrd::ZRDx source;
    EXPECT_TRUE(source.readZRDxXMLFile(index));
    QDir(dir).mkdir(QStringLiteral("Previews"));
    for (qint64 id : source.getScanIDs()) {
        const QString preview = dir + QStringLiteral("/Previews/preview_%1.jpg").arg(id);
        // The id is part of the content, so a preview that ends up at the wrong scan is noticed.
        writeFile(preview, "preview " + QByteArray::number(id));
        source.setPreview(id, preview, true);
    }
    EXPECT_TRUE(source.saveZRDxXMLFile());
    return index;
}

// Selects every scan of the index: each name is mapped to its place in the list, and the same
// number goes into scanList. The names have to differ, or a later scan would take over the entry
// of an earlier one.
void useAllScans(ImportHelper &helper, const QString &index)
{
    zrd::ZRDx source;
    ASSERT_TRUE(source.readZRDxXMLFile(index));
    const QStringList names = source.getScanNames();
    for (int i = 0; i < names.size(); ++i) {
        helper.scanPositions[names[i]] = i;
        helper.scanList.append(i);
    }
}

} // namespace

TEST_F(ImportEndToEndTest, PtxScansBecomeTheProjectsContainers)
{
    const QString dir = kvtest::makeTempDir(QStringLiteral("e2e"));
    const std::vector<PtxScan> scans = ptxScans();
    const QString ptx = dir + QStringLiteral("/site.ptx");
    writeFile(ptx, ptxText(scans));
    const QString target = newProject(dir);

    // Set up ahead of the helper so that the later search for the password covers the whole
    // import.
    kvtest::LogCapture log;
    ImportHelper helper;
    importtest::FinishedLog finished(&helper);
    helper.setConverterProgram(kConverter);
    helper.scanSourceProperties->insert(QStringLiteral("ssp_maxerror"), 5e-7);
    // Deliberately more than the reader permits; setUpScans has to lower it.
    helper.maxParallelImports = 48;
    QStringList files{ptx};
    ASSERT_TRUE(helper.setUpScans(files));
    EXPECT_EQ(files, QStringList{ptx});
    ASSERT_EQ(helper.scanList, (QList<qint64>{0, 1, 2}));
    EXPECT_EQ(helper.maxParallelImports, 1); // the PTX reader converts one at a time
    EXPECT_TRUE(helper.originAvailable);
    for (int i = 0; i < 3; ++i) {
        // Only the product is compared here; the exact shape is checked on the container below.
        EXPECT_EQ(helper.rowCounts.value(i) * helper.colCounts.value(i), scans[i].rows * scans[i].cols);
    }

    helper.inputFiles = files;
    helper.targetIndexes = QStringList{target};
    helper.scanSourceProperties->insert(QStringLiteral("ssp_zrdcrypto"), QStringLiteral("AES-256"));
    helper.scanSourceProperties->insert(QStringLiteral("ssp_zrdEncrPWD"), kPassword);
    ASSERT_TRUE(helper.startImport());
    // Path and mode are taken while the import is under way, since the job file is gone once it
    // has finished.
    const QString job = helper.getJobFiles().value(0);
    EXPECT_EQ(fileMode(job), 0600);
    // The converter runs as a process of its own, so startImport returns before the result is
    // there.
    ASSERT_TRUE(importtest::waitFor([&]() { return !finished.codes.isEmpty(); }));
    EXPECT_EQ(finished.codes, QList<int>{0});
    EXPECT_FALSE(QFile::exists(job));
    EXPECT_FALSE(helper.isImporting());
    EXPECT_FALSE(log.contains(kPassword));
    EXPECT_FALSE(QFile::exists(ImportHelper::converterOutputPath(target, 0)));

    // Judges the XML with an independent parser. xmllint has to be installed: if it cannot be
    // started, execute returns a negative value and the check fails.
    EXPECT_EQ(QProcess::execute(QStringLiteral("xmllint"), {QStringLiteral("--noout"), target}), 0);
    zrd::ZRDx index;
    ASSERT_TRUE(index.readZRDxXMLFile(target));
    ASSERT_EQ(index.getScanIDs(), (QList<qint64>{0, 1, 2}));
    const cv::Mat_<double> eye = cv::Mat_<double>::eye(4, 4);
    for (int id = 0; id < 3; ++id) {
        SCOPED_TRACE(id);
        const PtxScan &s = scans[size_t(id)];
        // The PTX transform is written for row vectors: its transpose is the motion.
        const cv::Mat_<double> motion = cv::Mat_<double>(4, 4, const_cast<double *>(s.transform)).t();
        // The bound is about one step of a double at 5412345.25 (2^-30, roughly 9.3e-10), so a
        // motion that passed through single precision would fail.
        EXPECT_LT(cv::norm(index.getScanMotion(id, eye), motion, cv::NORM_INF), 1e-9);
        const QString container = index.getScanFilePath(id);
        EXPECT_EQ(QFileInfo(container).absolutePath() + QLatin1Char('/'), QFileInfo(target).absolutePath() + QLatin1Char('/'));
        zrd::ZRDReader reader;
        // The password has to be known before open, because the import encrypted the container.
        reader.setPassword(kPassword);
        ASSERT_TRUE(reader.open(container));
        reader.setDataTypes({zrd::LAYER_X, zrd::LAYER_Y, zrd::LAYER_Z, zrd::LAYER_VALID});
        // The rectangle is given as x, y, width, height, so columns come before rows, unlike in
        // the matrix accesses below.
        auto whole = reader.getZRDBlock(QRectF(0, 0, s.cols, s.rows));
        ASSERT_TRUE(whole);
        ASSERT_EQ(whole->X.rows, s.rows);
        ASSERT_EQ(whole->X.cols, s.cols);
        int points = 0;
        for (int r = 0; r < s.rows; ++r) {
            for (int c = 0; c < s.cols; ++c) {
                const int cell = r * s.cols + c;
                // Gaps must match exactly; the coordinates of a gap are not compared.
                ASSERT_EQ(whole->valid(r, c) != 0, bool(s.hit[cell])) << r << " " << c;
                if (!s.hit[cell]) {
                    continue;
                }
                ++points;
                // Allows the ssp_maxerror set above plus the rounding of a float. For x =
                // 12.345678 that is 5e-7 + 1.5e-6, about 2e-6.
                EXPECT_NEAR(whole->X(r, c), s.x[cell], 5e-7 + std::abs(s.x[cell]) * FLT_EPSILON);
                EXPECT_NEAR(whole->Y(r, c), s.y[cell], 5e-7 + std::abs(s.y[cell]) * FLT_EPSILON);
                EXPECT_NEAR(whole->Z(r, c), s.z[cell], 5e-7 + std::abs(s.z[cell]) * FLT_EPSILON);
            }
        }
        // The index counts returns, not cells: 21 rather than 24 for the first scan.
        EXPECT_EQ(index.getPointCount(id), points);
    }
}

TEST_F(ImportEndToEndTest, AConvertedIndexIsCopiedIntoANewProject)
{
    const QString dir = kvtest::makeTempDir(QStringLiteral("copy"));
    const QString source = convertedIndex(dir, ptxScans());
    const QString target = newProject(dir);
    ImportHelper helper;
    importtest::FinishedLog finished(&helper);
    useAllScans(helper, source);
    helper.inputFiles = QStringList{source};
    helper.targetIndexes = QStringList{target};
    ASSERT_TRUE(helper.startImport());
    // No wait is needed: an index as input is copied within startImport, and the result is
    // reported before it returns.
    EXPECT_EQ(finished.codes, QList<int>{0});
    QString text;
    float progress = 0, maximum = 0;
    helper.getStatus(text, progress, maximum);
    EXPECT_EQ(text, QString());
    EXPECT_EQ(progress, 3.0f);
    EXPECT_EQ(maximum, 3.0f);

    const QString folder = QFileInfo(target).absolutePath();
    zrd::ZRDx copy;
    ASSERT_TRUE(copy.readZRDxXMLFile(target));
    ASSERT_EQ(copy.getScanIDs().size(), 3);
    for (qint64 id : copy.getScanIDs()) {
        EXPECT_EQ(QFileInfo(copy.getScanFilePath(id)).absolutePath(), folder);
        zrd::ZRDReader reader;
        EXPECT_TRUE(reader.open(copy.getScanFilePath(id)));
        // The copied preview keeps its file name, and its content still has to belong to the scan
        // with the same id.
        EXPECT_EQ(kvtest::readAll(folder + QStringLiteral("/Previews/preview_%1.jpg").arg(id)),
                  "preview " + QByteArray::number(id));
    }
}

TEST_F(ImportEndToEndTest, CopyCases)
{
    const std::vector<PtxScan> scans = ptxScans();
    {
        SCOPED_TRACE("a scan outside the list");
        const QString dir = kvtest::makeTempDir(QStringLiteral("copy"));
        const QString source = convertedIndex(dir, scans);
        const QString target = newProject(dir);
        ImportHelper helper;
        useAllScans(helper, source);
        // Removes the value 1, not the entry at position 1. The name stays in scanPositions, so
        // the list alone decides what is copied.
        helper.scanList.removeAll(1);
        helper.inputFiles = QStringList{source};
        helper.targetIndexes = QStringList{target};
        kvtest::LogCapture log;
        ASSERT_TRUE(helper.copyFromZRDx());
        EXPECT_FALSE(log.contains(QStringLiteral("Remove: ")));
        zrd::ZRDx copy;
        ASSERT_TRUE(copy.readZRDxXMLFile(target));
        // The remaining scans keep their ids; the gap at 1 is not closed. The container left out
        // is not copied either, and the progress counts only the two selected scans.
        EXPECT_EQ(copy.getScanIDs(), (QList<qint64>{0, 2}));
        EXPECT_EQ(QDir(QFileInfo(target).absolutePath()).entryList({QStringLiteral("*.zrd")}).size(), 2);
        float progress = 0, maximum = 0;
        QString text;
        helper.getStatus(text, progress, maximum);
        EXPECT_EQ(progress, 2.0f);
        EXPECT_EQ(maximum, 2.0f);
    }
    {
        SCOPED_TRACE("a container already in the project");
        const QString dir = kvtest::makeTempDir(QStringLiteral("copy"));
        const QString source = convertedIndex(dir, scans);
        const QString target = newProject(dir);
        zrd::ZRDx src;
        ASSERT_TRUE(src.readZRDxXMLFile(source));
        // The path that the container of scan 0 would get in the project, taken up before the copy
        // starts.
        const QString present = QFileInfo(target).absolutePath() + QLatin1Char('/') +
                                QFileInfo(src.getScanFilePath(0)).fileName();
        QFile::copy(src.getScanFilePath(0), present);
        const QByteArray before = kvtest::readAll(present);
        ImportHelper helper;
        useAllScans(helper, source);
        helper.inputFiles = QStringList{source};
        helper.targetIndexes = QStringList{target};
        kvtest::LogCapture log;
        ASSERT_TRUE(helper.copyFromZRDx());
        // The collision is logged but does not fail the copy: the file stays as it was, and the
        // scan is still listed in the new index.
        EXPECT_TRUE(log.contains(QStringLiteral("Error to copy zrd ... ")));
        EXPECT_EQ(kvtest::readAll(present), before);
        zrd::ZRDx copy;
        ASSERT_TRUE(copy.readZRDxXMLFile(target));
        EXPECT_EQ(copy.getScanIDs().size(), 3);
    }
    {
        SCOPED_TRACE("absolute paths");
        const QString dir = kvtest::makeTempDir(QStringLiteral("copy"));
        QString source = convertedIndex(dir, scans);
        QByteArray xml = kvtest::readAll(source);
        // Every container named by its absolute path.
        QString text = QString::fromUtf8(xml);
        // Keeps the other attributes through the two groups, so <FilePath relative="true">site
        // becomes <FilePath relative="false"> followed by the folder and /site. The count below
        // makes sure that all three entries were changed.
        text.replace(QRegularExpression(QStringLiteral("<FilePath([^>]*)relative=\"true\"([^>]*)>site")),
                     QStringLiteral("<FilePath\\1relative=\"false\"\\2>") + dir + QStringLiteral("/site"));
        xml = text.toUtf8();
        ASSERT_EQ(xml.count("relative=\"false\""), 3) << xml.toStdString();
        writeFile(source, xml);
        const QString target = newProject(dir);
        ImportHelper helper;
        useAllScans(helper, source);
        helper.inputFiles = QStringList{source};
        helper.targetIndexes = QStringList{target};
        ASSERT_TRUE(helper.copyFromZRDx());
        zrd::ZRDx copy;
        ASSERT_TRUE(copy.readZRDxXMLFile(target));
        ASSERT_EQ(copy.getScanIDs().size(), 3);
        const QString folder = QFileInfo(target).absolutePath();
        EXPECT_EQ(QDir(folder).entryList({QStringLiteral("*.zrd")}).size(), 3);
        for (qint64 id : copy.getScanIDs()) {
            // The containers are copied into the project, yet the index keeps the absolute paths,
            // which lead to the source folder.
            EXPECT_EQ(QFileInfo(copy.getScanFilePath(id)).absolutePath(), dir);
        }
    }
    {
        SCOPED_TRACE("an unreadable source");
        const QString dir = kvtest::makeTempDir(QStringLiteral("copy"));
        const QString source = dir + QStringLiteral("/broken.zrdx");
        // The elements are never closed, so the index cannot be parsed. useAllScans is left out
        // because it would have to read it.
        writeFile(source, "<ZRDx><Scan>");
        const QString target = newProject(dir);
        ASSERT_TRUE(QFile::exists(target));
        ImportHelper helper;
        importtest::FinishedLog finished(&helper);
        helper.inputFiles = QStringList{source};
        helper.targetIndexes = QStringList{target};
        EXPECT_FALSE(helper.startImport());
        EXPECT_EQ(finished.codes, QList<int>{2});
        // A failed copy is reported once, with code 2, and takes the project's scan index away,
        // although it existed before the import.
        EXPECT_FALSE(QFile::exists(target));
    }
}

} // namespace kvt_import_ImportEndToEndTest

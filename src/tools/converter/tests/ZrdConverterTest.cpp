/*
 * Tests the scan converter from its command line down to single classes, by generating small scan
 * files, converting them and reading the results back. Most tests follow one path: a fixture
 * function makes the scan text, writeJob lays a job file beside it, runJob or runConverter
 * converts, and exitStatus, containersIn and the index reader tell what came of it. Expected cell
 * values come from a second reading of the same input with PtxSource, so the fixtures need no
 * table of results. Three tests call ScanConverter, ConversionJob or directform::convert directly,
 * and one checks argument parsing alone. Each test works in its own temporary folders, so no state
 * passes from one to another.
 */
#include "ConverterRun.h"
#include "ConversionJob.h"
#include "ConverterCommandLine.h"
#include "DirectForm.h"
#include "QvpFileHandler.h"
#include "StandardLayouts.h"
#include "ScanConverter.h"

#include "BlockDigest.h"
#include "TestEnv.h"
#include "TreeListing.h"
#include "block/ScanLineBlock.h"
#include "cache/CImgCache.h"
#include "cache/CImgCacheFactory.h"
#include "defs/ElementTypes.h"
#include "defs/EnumTexts.h"
#include "defs/SheetTypes.h"
#include "elements/ElementBaseSection.h"
#include "layout/KvoFileHandler.h"
#include "layout/LayoutJobFile.h"
#include "container/ZrdTypes.h"
#include "crypto/PasswordCipher.h"
#include "files/ZipArchive.h"
#include "index/ZRDx.h"
#include "plugins/pointlist/PointListSource.h"
#include "ptx/PtxSource.h"
#include "reader/ZRDReader.h"
#include "source/ScanSourceProperties.h"

#include <gtest/gtest.h>

#include <QCryptographicHash>
#include <QDataStream>
#include <QDir>
#include <QDirIterator>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QStandardPaths>

#include <cmath>
#include <functional>
#include <new>

#include <sys/stat.h>

namespace kvt_ZrdConverterTest {

// The converter program is run as the import runs it: a job file, Base64
// paths, the exit status in the job file. The containers are read back with
// the container reader and compared with what the scan readers deliver.

namespace {

using convertertest::ConverterRun;
using convertertest::runConverter;
using convertertest::writeBytes;

// Gives an empty array both for an empty file and for one that can not be opened. Where that
// difference matters the caller must check it, as RewrittenJobsReadAgain does before it uses its
// data file.
QByteArray readBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Three scans: 6 x 4 with colour and a moved, rotated transform, 5 x 3
// without colour, 4 x 2 with a cell without return.
QByteArray ptxFixture()
{
    struct S
    {
        int cols, rows;
        bool color;
        // The four matrix rows of the PTX header. PTX keeps the translation in the last row, so
        // the first scan lies at 512345.5, 5412345.25, 312.125.
        const char *transform;
    };
    const S scans[] = {
        {6, 4, true, "0 1 0 0\n-1 0 0 0\n0 0 1 0\n512345.5 5412345.25 312.125 1\n"},
        {5, 3, false, "1 0 0 0\n0 1 0 0\n0 0 1 0\n10 20 30 1\n"},
        {4, 2, false, "1 0 0 0\n0 1 0 0\n0 0 1 0\n-5 -6 -7 1\n"},
    };
    QByteArray text;
    // n counts points through the whole file while k starts again with each scan. The scans have
    // 24, 15 and 8 cells, so n runs 0 to 23, 24 to 38 and 39 to 46.
    int n = 0;
    for (const S &s : scans) {
        // Scanner position and axes are the same for each scan, at the origin and unrotated, so
        // the poses differ only by the matrix that follows.
        text += QByteArray::number(s.cols) + "\n" + QByteArray::number(s.rows) + "\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n";
        text += s.transform;
        for (int k = 0; k < s.cols * s.rows; ++k, ++n) {
            // x depends on n and so differs from scan to scan, which shows up a container filled
            // from the wrong scan. z runs through the five values -1, -0.5, 0, 0.5 and 1.
            const double x = 1.0 + 0.0137 * n, y = -2.0 + 0.0071 * k, z = 0.5 * (k % 5) - 1.0;
            // The point 0 0 0 is how PTX marks a cell without return. n == 40 is the second cell
            // of the third scan (39 + 1), which is why that scan is expected to have 7 points
            // instead of 8.
            text += (n == 40) ? QByteArray("0 0 0") : QByteArray::number(x, 'f', 4) + " " + QByteArray::number(y, 'f', 4) +
                                                          " " + QByteArray::number(z, 'f', 4);
            // Eleven steps from 0.000 to 1.000, so both ends of the intensity range occur in a
            // scan with more than ten cells.
            text += " " + QByteArray::number((k % 11) / 10.0, 'f', 3);
            if (s.color) {
                // The first two channels wrap at 256. The third needs no modulo, as k is at most
                // 23 in the coloured scan and the value stays at 232 or above.
                text += " " + QByteArray::number(k * 7 % 256) + " " + QByteArray::number(k * 13 % 256) + " " +
                        QByteArray::number(255 - k);
            }
            text += "\n";
        }
    }
    return text;
}

// A value as the import writes it: the QVariant streamed by a default
// QDataStream, in lower-case hex.
QString streamedHex(const QVariant &value)
{
    // The stream carries the variant's type ahead of its value, and a string goes in as UTF-16
    // with the high byte first. A search for the plain text therefore does not find what this
    // returns, which the password test relies on.
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out << value;
    return QString::fromLatin1(bytes.toHex());
}

// A job file as the import writes it; with outputs, the dock's form (one
// output container per scan position).
void writeJob(const QString &path, const std::shared_ptr<ScanSourceProperties> &props, const QStringList &inputs,
              const QString &positions, const QStringList &outputs = {})
{
    QDomDocument doc;
    doc.appendChild(doc.createProcessingInstruction("xml", "version=\"1.0\" encoding=\"utf-8\""));
    doc.appendChild(doc.implementation().createDocumentType("QVZRDXFile", QString(), QString()));
    QDomElement root = doc.createElement("ZRDXConvert");
    doc.appendChild(root);
    // The import writes the password into the job (the only file that
    // carries it).
    root.appendChild(props->toXMLElement(doc, ScanSourceProperties::WithSecrets));
    // Appends one list element with a File child for each path. It adds to root at once, so the
    // order of the calls is the order of the elements in the job.
    auto fileList = [&](const char *tag, const QStringList &files) {
        QDomElement list = doc.createElement(tag);
        for (const QString &file : files) {
            QDomElement f = doc.createElement("File");
            f.appendChild(doc.createTextNode(file));
            list.appendChild(f);
        }
        root.appendChild(list);
    };
    fileList("InputFiles", inputs);
    // Without outputs the element is left out altogether instead of being written empty; its
    // presence is what sets the two job forms apart here.
    if (!outputs.isEmpty()) {
        fileList("OutputFiles", outputs);
    }
    QDomElement idx = doc.createElement("ScanIndices");
    idx.appendChild(doc.createTextNode(positions));
    root.appendChild(idx);
    QDomElement status = doc.createElement("ExitStatus");
    // The job starts with status 6. The tests expect 0 after success and 2 after failure, so
    // either value proves that the converter wrote the status itself.
    status.appendChild(doc.createTextNode("6"));
    root.appendChild(status);
    writeBytes(path, doc.toByteArray(2));
    // Owner-only access is set before the converter sees the job. Tests that read mode 0600
    // afterwards thereby check that rewriting the status did not widen it.
    QFile::setPermissions(path, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
}

QString exitStatus(const QString &job)
{
    // A job that does not parse gives a marker text and a job without the element gives an empty
    // string. Neither equals a status number, so a comparison fails and its message tells the two
    // apart.
    QDomDocument doc;
    if (!doc.setContent(readBytes(job))) {
        return QStringLiteral("<no xml>");
    }
    return doc.documentElement().firstChildElement("ExitStatus").text().trimmed();
}

QStringList containersIn(const QString &folder)
{
    // Temporary .part files, hidden ones too, are listed beside the containers, so a leftover of
    // an aborted write makes an "is empty" check fail. Sorting by name lets callers compare with a
    // fixed list.
    return QDir(folder).entryList({"*.zrd", "*.part", ".*.part"}, QDir::Files | QDir::Hidden, QDir::Name);
}

ConverterRun runJob(const QString &job, const QString &index, const QString &debugWord = QStringLiteral("wqm!"))
{
    // Both paths go over as Base64, and the word after -d stands for the debug word. A test that
    // must find out whether that word leaks passes one of its own.
    return runConverter({"-c", "--enc", "-d", debugWord, "-i", qvdefs::toBase64(job), "-o", qvdefs::toBase64(index),
                         "--com", "Quarvind"});
}

std::shared_ptr<ScanSourceProperties> defaultProps()
{
    // A new object for each call, so a test can insert settings without changing those of another
    // job.
    return std::make_shared<ScanSourceProperties>();
}

int fileMode(const QString &path)
{
    struct stat st = {};
    // The mask drops the file type and keeps the permission bits with setuid, setgid and sticky. A
    // failed stat gives -1, which equals no mode.
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

int xmllint(const QString &path)
{
    // Returns 0 for well-formed XML. QProcess::execute gives a negative value when the tool can
    // not be started, so a machine without xmllint fails the check instead of passing it
    // unnoticed.
    return QProcess::execute("xmllint", {"--noout", path});
}

// The container of one index entry read back against the reader's blocks of
// the same scan.
void expectContainerMatchesReader(const QString &container, ScanSource &reader, int position, double step,
                                  const QString &password = QString())
{
    // An ASSERT in a void helper like this one returns from the helper only and the calling test
    // goes on. The trace puts the container's path into each message, as one test compares
    // several.
    SCOPED_TRACE(container.toStdString());
    int rows = 0, cols = 0;
    reader.getScanSize(position, rows, cols);
    zrd::ZRDReader zr;
    zr.setPassword(password);
    ASSERT_TRUE(zr.open(container));
    zr.setDataTypes({zrd::LAYER_X, zrd::LAYER_Y, zrd::LAYER_Z, zrd::LAYER_REFL, zrd::LAYER_COLOR, zrd::LAYER_VALID});
    // The container is read as a single block over the whole scan, so its cells are addressed by
    // scan row and column. The rectangle takes columns as x and rows as y.
    auto whole = zr.getZRDBlock(QRectF(0, 0, cols, rows));
    ASSERT_TRUE(whole);
    ASSERT_EQ(reader.openScan(position), 0);
    for (;;) {
        // Each turn hands readBlock a fresh block. At the end of the scan the reader clears the
        // pointer, which is the only way out of the loop besides a failed ASSERT.
        auto b = std::make_shared<zrd::ScanLineBlock>();
        reader.readBlock(position, b);
        if (!b) {
            break;
        }
        // endRow and endCol belong to the block, hence <=. The reader's block counts from its own
        // corner: with startCol 4, scan column 6 is block column 2.
        for (int r = b->startRow; r <= b->endRow; ++r) {
            for (int c = b->startCol; c <= b->endCol; ++c) {
                const int br = r - b->startRow, bc = c - b->startCol;
                ASSERT_EQ(whole->valid(r, c), b->valid(br, bc)) << r << " " << c;
                if (b->valid(br, bc)) {
                    // Coordinates are compared to half a step, the largest error of rounding to
                    // the nearest multiple: 0.0005 for a step of 0.001. The extra 1e-9 takes up
                    // floating point error. Cells without return are left out, as their
                    // coordinates carry no meaning.
                    ASSERT_NEAR(whole->X(r, c), b->X(br, bc), step / 2 + 1e-9);
                    ASSERT_NEAR(whole->Y(r, c), b->Y(br, bc), step / 2 + 1e-9);
                    ASSERT_NEAR(whole->Z(r, c), b->Z(br, bc), step / 2 + 1e-9);
                }
                // Reflectance is compared exactly and in cells without return too, since the input
                // gives an intensity there as well.
                ASSERT_EQ(whole->refl(r, c), b->refl(br, bc));
                // A scan without colour delivers an empty colour matrix, which must not be
                // indexed.
                if (!b->color.empty()) {
                    ASSERT_EQ(whole->color(r, c), b->color(br, bc));
                }
            }
        }
    }
    reader.closeScan(position);
}

// Scans as a scanner exports them, large enough for blocks of many columns
// read in pieces: 300 x 200 with colour, 257 x 33 without, 7 x 5.
QByteArray largerPtx()
{
    // The digests in ContainersMatchTheRecordedConversion depend on this text to the last digit.
    // Changing a size, a formula or a number of decimals makes new digests necessary.
    QByteArray text;
    // Columns, rows and a colour flag. Together they make 60000 + 8481 + 35 = 68516 points.
    const int sizes[][3] = {{300, 200, 1}, {257, 33, 0}, {7, 5, 0}};
    int n = 0;
    for (const auto &sz : sizes) {
        // The matrix turns the scan by 30 degrees about z (cosine 0.866025, sine 0.5) and moves it
        // to 1, 2, 3, the same place the header gives as scanner position.
        text += QByteArray::number(sz[0]) + "\n" + QByteArray::number(sz[1]) +
                "\n1 2 3\n1 0 0\n0 1 0\n0 0 1\n0.866025 0.5 0 0\n-0.5 0.866025 0 0\n0 0 1 0\n1 2 3 1\n";
        for (int k = 0; k < sz[0] * sz[1]; ++k, ++n) {
            // The sine term lies between 0 and 1, so the distance r swings between 3 and 23. The
            // angle a grows through the whole file and goes round about eleven times.
            const double a = 0.001 * n, r = 3.0 + 20.0 * (0.5 + 0.5 * std::sin(a * 7.0));
            // Every 97th point has no return, starting with the very first. 97 divides neither 200
            // nor 33, so the gaps do not line up along the columns of the two large scans.
            text += (n % 97 == 0) ? QByteArray("0 0 0")
                                  : QByteArray::number(r * std::cos(a), 'f', 4) + " " +
                                        QByteArray::number(r * std::sin(a), 'f', 4) + " " +
                                        QByteArray::number(std::cos(a * 3.0), 'f', 4);
            // 101 steps from 0.00 to 1.00, written for points without return too.
            text += " " + QByteArray::number((n % 101) / 100.0, 'f', 6);
            if (sz[2]) {
                text += " " + QByteArray::number(n % 256) + " " + QByteArray::number(n * 3 % 256) + " " +
                        QByteArray::number(255 - n % 256);
            }
            text += "\n";
        }
    }
    return text;
}

// What a container holds as it reads, block by block. False when the
// container does not open or a block does not decode.
bool addDecodedContent(QCryptographicHash &h, const QString &path)
{
    // No password and no choice of layers is set: the digest takes in what the reader delivers by
    // default.
    zrd::ZRDReader reader;
    if (!reader.open(path))
        return false;
    int startRow = 0, startCol = 0;
    // The blocks are counted through the validity layer, and getBlockPosition ends the loop by
    // returning false after the last one. Their order goes into the digest, so the same pixels cut
    // into other blocks give another value, as the case with 7 columns per block shows.
    for (int n = 0; reader.getBlockPosition(zrd::LAYER_VALID, n, startRow, startCol); ++n) {
        const auto block = reader.getZRDBlock(startRow, startCol);
        if (!block)
            return false;
        // Blocks before a failing one have been added by then, so the digest is of use only when
        // the function returns true.
        kvtest::addBlockContent(h, *block);
    }
    return true;
}

// The containers of a conversion against those the converter wrote before
// it read blocks in pieces and ahead of the writer: zstd containers byte for
// byte, PNG ones by what they decode to (a PNG payload is pinned by its
// pixels, not by how the coder compressed them).
TEST(ZrdConverterTest, ContainersMatchTheRecordedConversion)
{
    const QString folder = kvtest::makeTempDir("ptxrecorded");
    const QString ptx = folder + "/site.ptx";
    writeBytes(ptx, largerPtx());
    // One row per setting, with a function that changes a fresh set of defaults. The digest covers
    // the file names and contents of all three containers of the run.
    const struct
    {
        const char *name;
        std::function<void(ScanSourceProperties &)> set;
        bool bytes; // zstd containers, compared byte for byte
        const char *digest;
    } cases[] = {
        {"defaults", [](ScanSourceProperties &) {}, false,
         "dd938618a76a8ab663f63d9766d70e999639dd39258e2e64722812088c150aa2"},
        {"blocks of 7 columns", [](ScanSourceProperties &p) { p.insert("ssp_blockCols", 7); }, false,
         "fb18a6322ca379db0c88ce2e3d26b2c91d388f5fc8ab7a12c00fbf156278efda"},
        {"row order", [](ScanSourceProperties &p) { p.insert("ssp_ptx_order", "rc"); }, false,
         "51fe7ef921fe66e4c71112766e813573b310c06b42125a0b0c92421532d273ef"},
        {"zstd, unit multiplier",
         [](ScanSourceProperties &p) {
             // Compression 2.0 selects zstd, whose output is compared as bytes. That also pins the
             // effect of the unit multiplier on the stored values.
             p.insert("ssp_zrdcompression", 2.0);
             p.insert("ssp_unitMultiplier", 0.5);
         },
         true, "f7309eaf068fbca3ae6f37c73d0537173a77b16249f3f7ea7cb06ec44d9529a5"},
    };
    int run = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A folder for each case keeps the container names equal. In a shared one the second run
        // would meet existing files and take names such as site_1_1.zrd, and the names are part of
        // the digest.
        const QString out = folder + QStringLiteral("/out%1").arg(run++);
        ASSERT_TRUE(QDir().mkpath(out));
        auto props = defaultProps();
        c.set(*props);
        ScanConverter converter;
        ASSERT_TRUE(converter.open({ptx}, props));
        const ScanConverter::Result result = converter.convert({0, 1, 2}, out + "/scans.zrdx");
        ASSERT_TRUE(result.ok);
        QCryptographicHash h(QCryptographicHash::Sha256);
        for (const QString &container : result.containers) {
            // Only the file name is added, as the temporary folder's path is not part of what a
            // conversion should reproduce.
            h.addData(QFileInfo(container).fileName().toUtf8());
            if (c.bytes)
                h.addData(readBytes(container));
            else
                ASSERT_TRUE(addDecodedContent(h, container));
        }
        EXPECT_EQ(h.result().toHex(), QByteArray(c.digest));
    }
}

TEST(ZrdConverterTest, PtxJobConvertsTheGivenPositions)
{
    // Position 2 would give site_3.zrd, since names count from 1. That name is taken, so the scan
    // goes to site_3_1.zrd and the index must point there.
    const QString folder = kvtest::makeTempDir("conv");
    const QString ptx = folder + "/site.ptx";
    writeBytes(ptx, ptxFixture());
    // A container of that name exists already and must stay as it is.
    writeBytes(folder + "/site_3.zrd", "keep");
    const QString index = folder + "/0_scans.zrdx";
    const QString job = index + ".qvxml";
    // The index exists as an empty file before the run. The job form fills it, while the direct
    // form refuses an index that is already there.
    writeBytes(index, QByteArray());
    // Positions count from 0 and each is followed by a space. They are given in falling order on
    // purpose: the index is still expected to list 0 before 2.
    writeJob(job, defaultProps(), {ptx}, "2 0 ");

    const ConverterRun run = runJob(job, index);
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(exitStatus(job), "0");
    EXPECT_EQ(readBytes(folder + "/site_3.zrd"), "keep");
    EXPECT_EQ(containersIn(folder), (QStringList{"site_1.zrd", "site_3.zrd", "site_3_1.zrd"}));
    EXPECT_EQ(xmllint(index), 0);
    EXPECT_EQ(fileMode(job), 0600);

    zrd::ZRDx zrdx;
    ASSERT_TRUE(zrdx.readZRDxXMLFile(index));
    // In this job form a scan's ID is its position in the input, so the IDs have a gap where
    // position 1 was not asked for.
    EXPECT_EQ(zrdx.getScanIDs(), (QList<qint64>{0, 2}));
    PtxSource reader;
    ASSERT_EQ(reader.openFiles({ptx}), ScanSource::OPEN_OK);
    const cv::Mat_<double> eye = cv::Mat_<double>::eye(4, 4);
    for (const int position : {0, 2}) {
        SCOPED_TRACE(position);
        EXPECT_EQ(zrdx.getScanName(position), reader.getScanName(position));
        int rows = 0, cols = 0, irows = 0, icols = 0;
        reader.getScanSize(position, rows, cols);
        ASSERT_TRUE(zrdx.getRowColCount(position, irows, icols));
        EXPECT_EQ(irows, rows);
        EXPECT_EQ(icols, cols);
        // The first scan has 6 * 4 = 24 points. The third has 4 * 2 - 1 = 7, as points are counted
        // and not cells.
        EXPECT_EQ(zrdx.getPointCount(position), rows * cols - (position == 2 ? 1 : 0)); // one cell without return
        cv::Mat motion;
        reader.getScanMotion(position, motion);
        // NORM_INF is the largest difference of two elements. Doubles near 5412345.25 are about
        // 9.3e-10 apart, so 1e-9 lets the shift be off by one such step at most when it goes
        // through the index's text.
        EXPECT_LT(cv::norm(zrdx.getScanMotion(position, eye), cv::Mat_<double>(motion), cv::NORM_INF), 1e-9);
        EXPECT_TRUE(zrdx.hasDataType(position, zrd::LAYER_X));
        EXPECT_TRUE(zrdx.hasDataType(position, zrd::LAYER_REFL));
        EXPECT_EQ(zrdx.hasDataType(position, zrd::LAYER_COLOR), position == 0);
        EXPECT_TRUE(zrdx.getCryptedScans().isEmpty());
        expectContainerMatchesReader(zrdx.getScanFilePath(position), reader, position, 0.001);
    }
    EXPECT_EQ(QFileInfo(zrdx.getScanFilePath(2)).fileName(), "site_3_1.zrd");

    // Without colour the coloured scan keeps its other layers only.
    const QString plain = kvtest::makeTempDir("plain") + "/0_p.zrdx";
    auto props = defaultProps();
    props->insert("ssp_useColor", false);
    // No empty index is laid down for this job, so the converter also has to make the index from
    // nothing.
    writeJob(plain + ".qvxml", props, {ptx}, "0 ");
    ASSERT_EQ(runJob(plain + ".qvxml", plain).exitCode, 0);
    zrd::ZRDx plainx;
    ASSERT_TRUE(plainx.readZRDxXMLFile(plain));
    EXPECT_FALSE(plainx.hasDataType(0, zrd::LAYER_COLOR));
    EXPECT_TRUE(plainx.hasDataType(0, zrd::LAYER_REFL));
    zrd::ZRDReader zr;
    // The index and the container each state their layers, so both are asked. Reflectance and X
    // must remain, or dropping colour took more than it should.
    ASSERT_TRUE(zr.open(plainx.getScanFilePath(0)));
    EXPECT_FALSE(zr.hasLayerType(zrd::LAYER_COLOR));
    EXPECT_TRUE(zr.hasLayerType(zrd::LAYER_X));
}

TEST(ZrdConverterTest, PointListJobWithUnitsAndWithoutColour)
{
    const QString folder = kvtest::makeTempDir("conv");
    const QString ptl = folder + "/points.ptl";
    // The first line places the scanner, the others are points with a reflectance. The third point
    // is the origin with reflectance 0, which in a PTX file would mean no return.
    writeBytes(ptl, "# position 1 2 3\n0.1 0.2 0.3 10\n1.5 -2.5 3.25 200\n0 0 0 0\n4 5 6 255\n");
    const QString index = folder + "/0_p.zrdx";
    const QString job = index + ".qvxml";
    auto props = defaultProps();
    // The multiplier applies to the scanner position and to the points: 1 2 3 becomes 2 4 6, and
    // the second point 1.5 -2.5 3.25 becomes 3 -5 6.5. Reflectance is not scaled, so 200 stays
    // 200.
    props->insert("ssp_unitMultiplier", 2.0);
    // The permitted error set here is the tolerance of the coordinate checks below, so the two
    // numbers must change together.
    props->insert("ssp_maxerror", 0.005);
    writeJob(job, props, {ptl}, "0 ");
    const ConverterRun run = runJob(job, index);
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(exitStatus(job), "0");
    EXPECT_EQ(xmllint(index), 0);
    zrd::ZRDx zrdx;
    ASSERT_TRUE(zrdx.readZRDxXMLFile(index));
    ASSERT_EQ(zrdx.getScanIDs(), (QList<qint64>{0}));
    EXPECT_EQ(zrdx.getPointCount(0), 4); // a listed point is a point, also at the origin
    const cv::Mat_<double> motion = zrdx.getScanMotion(0, cv::Mat_<double>::eye(4, 4));
    EXPECT_DOUBLE_EQ(motion(0, 3), 2.0);
    EXPECT_DOUBLE_EQ(motion(2, 3), 6.0);
    zrd::ZRDReader zr;
    ASSERT_TRUE(zr.open(zrdx.getScanFilePath(0)));
    zr.setDataTypes({zrd::LAYER_X, zrd::LAYER_Y, zrd::LAYER_Z, zrd::LAYER_REFL, zrd::LAYER_VALID});
    // A point list has no grid, so its points form a single row: four columns wide and one high,
    // in the order of the file.
    auto b = zr.getZRDBlock(QRectF(0, 0, 4, 1));
    ASSERT_TRUE(b);
    EXPECT_NEAR(b->X(0, 1), 3.0, 0.005);
    EXPECT_NEAR(b->Y(0, 1), -5.0, 0.005);
    EXPECT_NEAR(b->Z(0, 3), 12.0, 0.005);
    EXPECT_EQ(b->refl(0, 1), 200);
    EXPECT_EQ(cv::countNonZero(b->valid), 4);
    EXPECT_FALSE(zrdx.hasDataType(0, zrd::LAYER_COLOR));
}

struct FaultCase
{
    const char *name;
    // Lays the faulty input into the given empty folder and hands back the job and index paths
    // through its last two parameters. A case may point the index elsewhere after the job has been
    // written.
    std::function<void(const QString &folder, QString &job, QString &index)> setUp;
    bool jobTouched; // whether the job gets status 2
};

TEST(ZrdConverterTest, FaultsFailTheJobWithoutContainers)
{
    // The usual set-up of scan file, empty index and job in one folder. Cases that need another
    // fault call it first and then spoil one part.
    auto standard = [](const QString &folder, const QString &scanName, const QByteArray &scan,
                       const QString &positions, QString &job, QString &index) {
        writeBytes(folder + "/" + scanName, scan);
        index = folder + "/0_s.zrdx";
        job = index + ".qvxml";
        writeBytes(index, QByteArray());
        writeJob(job, defaultProps(), {folder + "/" + scanName}, positions);
    };
    QByteArray truncated = ptxFixture();
    // Cuts off the last point's line of 28 bytes and 12 bytes of the line before, both in the
    // third scan. The case asks for position 0 only, so damage outside the wanted scan must fail
    // the job as well.
    truncated.chop(40);
    const FaultCase cases[] = {
        {"unknown suffix", [&](const QString &d, QString &j, QString &i) { standard(d, "s.xyz", "1 2 3\n", "0 ", j, i); }, true},
        {"broken PTX", [&](const QString &d, QString &j, QString &i) { standard(d, "s.ptx", truncated, "0 ", j, i); }, true},
        {"bad point late in a scan",
         [&](const QString &d, QString &j, QString &i) {
             QByteArray text = ptxFixture();
             // The search starts before the final line break and so finds the one ahead of the
             // last line. Its first four characters, "1.63", become "1 x ", which leaves a second
             // value that is no number. The first two scans convert before this point is reached,
             // and their containers must be gone too.
             text.replace(text.lastIndexOf("\n", text.size() - 2) + 1, 4, "1 x ");
             standard(d, "s.ptx", text, "0 1 2 ", j, i);
         },
         true},
        {"position beyond the scan count",
         [&](const QString &d, QString &j, QString &i) { standard(d, "s.ptx", ptxFixture(), "0 3 ", j, i); }, true},
        {"job not XML",
         [&](const QString &d, QString &j, QString &i) {
             standard(d, "s.ptx", ptxFixture(), "0 ", j, i);
             // Overwrites a good job, so only the job's text is at fault. There is no place for a
             // status in it, and the file must stay as it was byte for byte.
             writeBytes(j, "not <xml");
         },
         false},
        {"dock job without scan positions",
         [&](const QString &d, QString &j, QString &i) {
             writeBytes(d + "/s.ptx", ptxFixture());
             i = d + "/0_s.zrdx";
             j = i + ".qvxml";
             // An output is named but no position belongs to it. The job itself can be read, so it
             // gets the failure status.
             writeJob(j, defaultProps(), {d + "/s.ptx"}, QString(), {d + "/out.zrd"});
         },
         true},
        {"target folder is a file",
         [&](const QString &d, QString &j, QString &i) {
             standard(d, "s.ptx", ptxFixture(), "0 ", j, i);
             writeBytes(d + "/blocker", "x");
             // The index path leads through a plain file, so its folder can not be made. The job
             // keeps its place in the folder above and can still take the status.
             i = d + "/blocker/0_s.zrdx";
         },
         true},
        {"encipher without password",
         [&](const QString &d, QString &j, QString &i) {
             standard(d, "s.ptx", ptxFixture(), "0 ", j, i);
             auto p = defaultProps();
             p->insert("ssp_zrdcrypto", QStringLiteral("AES-256"));
             // Replaces the job just written with one that asks for AES-256 and has no
             // ssp_zrdEncrPWD entry.
             writeJob(j, p, {d + "/s.ptx"}, "0 ");
         },
         true},
    };
    for (const FaultCase &fc : cases) {
        SCOPED_TRACE(fc.name);
        const QString folder = kvtest::makeTempDir("fault");
        QString job, index;
        fc.setUp(folder, job, index);
        // Taken before the run for the case in which the job must not be changed.
        const QByteArray before = readBytes(job);
        const ConverterRun run = runJob(job, index);
        EXPECT_EQ(run.exitCode, 1) << run.err.toStdString();
        if (fc.jobTouched) {
            EXPECT_EQ(exitStatus(job), "2");
            EXPECT_EQ(fileMode(job), 0600);
        } else {
            EXPECT_EQ(readBytes(job), before);
        }
        // The list includes partly written files, so this covers scans given up halfway as well as
        // finished ones taken back.
        EXPECT_TRUE(containersIn(folder).isEmpty()) << containersIn(folder).join(" ").toStdString();
        EXPECT_FALSE(run.err.isEmpty());
    }
}

TEST(ZrdConverterTest, EncipheredJobKeepsThePasswordInTheJobFileOnly)
{
    // The accented letter takes two bytes in UTF-8 and one unit in UTF-16. A hash or a search made
    // with the wrong encoding would therefore not match.
    const QString password = QString::fromUtf8("S3cr\xc3\xa9t-Pa55w0rd");
    const QString debugWord = QStringLiteral("dbgWord4711");
    const QString folder = kvtest::makeTempDir("crypt");
    const QString ptx = folder + "/site.ptx";
    writeBytes(ptx, ptxFixture());
    const QString index = folder + "/0_scans.zrdx";
    const QString job = index + ".qvxml";
    auto props = defaultProps();
    props->insert("ssp_zrdcrypto", QStringLiteral("AES-256"));
    props->insert("ssp_zrdEncrPWD", password);
    props->insert("ssp_zrdcompression", 2.0);
    writeJob(job, props, {ptx}, "1 ");
    const ConverterRun run = runJob(job, index, debugWord);
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(exitStatus(job), "0");

    zrd::ZRDx zrdx;
    ASSERT_TRUE(zrdx.readZRDxXMLFile(index));
    // The scan's ID is 1, its position in the input, although it is the only scan of the job.
    EXPECT_EQ(zrdx.getCryptedScans(), (QList<qint64>{1}));
    // The index holds a hash of the password's UTF-8 bytes. Building it again here ties the index
    // to that function and to that encoding.
    EXPECT_EQ(zrdx.getCryptoHash(1), QString::fromStdString(cv::buildPasswordHash(password.toUtf8().toStdString())));
    PtxSource reader;
    ASSERT_EQ(reader.openFiles({ptx}), ScanSource::OPEN_OK);
    expectContainerMatchesReader(zrdx.getScanFilePath(1), reader, 1, 0.001, password);
    {
        // Opens the same container without a password. Opening works, but reading must yield no
        // block or one without a single valid cell; either counts as refused. The rectangle is the
        // full 5 x 3 scan.
        zrd::ZRDReader zr;
        ASSERT_TRUE(zr.open(zrdx.getScanFilePath(1)));
        zr.setDataTypes({zrd::LAYER_X, zrd::LAYER_VALID});
        auto b = zr.getZRDBlock(QRectF(0, 0, 5, 3));
        EXPECT_TRUE(!b || cv::countNonZero(b->valid) == 0);
    }

    // Neither the password (as text or in the stream's UTF-16 form) nor the
    // debug word is in any output or file but the job file.
    const QList<QByteArray> secrets = {password.toUtf8(), debugWord.toUtf8(), QByteArray::fromRawData(reinterpret_cast<const char *>(password.utf16()), password.size() * 2)};
    for (const QByteArray &secret : secrets) {
        EXPECT_FALSE(run.out.contains(secret));
        EXPECT_FALSE(run.err.contains(secret));
    }
    QDirIterator it(folder, QDir::Files | QDir::Hidden, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QByteArray bytes = readBytes(path);
        // The plain text and the debug word are searched for in the job file too. Only the hex
        // form is exempt there, because the job has to carry the password in that form.
        EXPECT_FALSE(bytes.contains(password.toUtf8())) << path.toStdString();
        EXPECT_FALSE(bytes.contains(debugWord.toUtf8())) << path.toStdString();
        if (path != job) {
            EXPECT_FALSE(bytes.contains(streamedHex(password).toLatin1())) << path.toStdString();
        }
    }
    // The job carries it in the import's hex form, readable by its owner only.
    EXPECT_TRUE(readBytes(job).contains(streamedHex(password).toLatin1()));
    EXPECT_EQ(fileMode(job), 0600);
}

// A scan that fails in the direct form leaves no container and no index,
// and takes back the index folders the run made; a folder that was there
// before stays.
TEST(ZrdConverterTest, FailedDirectFormLeavesNoFolderItMade)
{
    const QString folder = kvtest::makeTempDir("directfail");
    QByteArray text = ptxFixture();
    // Makes the second value of the file's last point unreadable, so the first two scans are
    // converted before the run fails.
    text.replace(text.lastIndexOf("\n", text.size() - 2) + 1, 4, "1 x ");
    writeBytes(folder + "/bad.ptx", text);
    QDir().mkpath(folder + "/there");
    // The three paths need two new folders, one new folder inside an existing one, and none. They
    // use the same base folder, so something left by one run also fails the next.
    for (const char *index : {"/new/deeper/s.zrdx", "/there/new/s.zrdx", "/there/s.zrdx"}) {
        SCOPED_TRACE(index);
        const ConverterRun run = runConverter({"-o", folder + index, folder + "/bad.ptx"});
        EXPECT_EQ(run.exitCode, 1) << run.out.toStdString();
        QStringList entries;
        QDirIterator it(folder, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDirIterator::Subdirectories);
        while (it.hasNext()) {
            // Cuts off the base folder and keeps the leading slash. Hidden entries and subfolders
            // are listed, so temporary files show up as well.
            entries << it.next().mid(folder.size());
        }
        entries.sort();
        const QStringList expected{"/bad.ptx", "/there"};
        EXPECT_EQ(entries, expected);
    }
}

// An exception out of the direct form (out of memory, here where it reports
// a converted scan) after it made the index's folders: on its way out the
// run takes back the containers it wrote and the folders it made, and
// leaves a folder that was there.
TEST(ZrdConverterTest, AnExceptionOutOfTheDirectFormTakesBackItsFolders)
{
    const QString folder = kvtest::makeTempDir("directthrow");
    writeBytes(folder + "/scans.ptx", convertertest::spherePtx(2, 36, 18));
    QDir().mkpath(folder + "/there");
    const QStringList before = kvtest::treeListing(folder);
    // The first row throws before a second scan has been done, the second when two have been
    // reported, and the third where part of the index's path existed beforehand.
    const struct {
        const char *index;
        const char *line;
    } cases[] = {
        {"/new/deeper/s.zrdx", "Scan 1 of 2"},
        {"/new/deeper/s.zrdx", "Scan 2 of 2"},
        {"/there/new/s.zrdx", "Scan 2 of 2"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(std::string(c.index) + " at " + c.line);
        bool thrown = false;
        const auto report = [&](const QString &line) {
            // Throws once only. Should the same line be reported again while the run cleans up, a
            // second exception would hide what is tested. The flag also proves afterwards that the
            // bad_alloc came from here.
            if (line.startsWith(QLatin1String(c.line)) && !thrown) {
                thrown = true;
                throw std::bad_alloc();
            }
        };
        // Called inside the test's own process instead of through runConverter, since only so can
        // the report function throw into the conversion and the exception be caught here.
        EXPECT_THROW(directform::convert({folder + "/scans.ptx"}, std::make_shared<ScanSourceProperties>(),
                                         folder + c.index, nullptr, report, nullptr),
                     std::bad_alloc);
        EXPECT_TRUE(thrown);
        // The whole tree must equal the listing from before the run. That holds for "there" as
        // well, which has to survive when the "new" folder inside it goes.
        EXPECT_EQ(kvtest::treeListing(folder), before);
    }
    // Without the exception the same run converts.
    QStringList notes;
    // The first two cases used this very index path, so the success also shows that nothing they
    // left stands in the way. An empty report function is accepted.
    EXPECT_EQ(directform::convert({folder + "/scans.ptx"}, std::make_shared<ScanSourceProperties>(),
                                  folder + "/new/deeper/s.zrdx", nullptr, {}, &notes),
              directform::Outcome::Converted);
    EXPECT_TRUE(QFileInfo(folder + "/new/deeper/s.zrdx").isFile());
}

TEST(ZrdConverterTest, DirectFormMakesTheSameContainersAsTheJob)
{
    const QString folder = kvtest::makeTempDir("direct");
    const QString ptx = folder + "/site.ptx";
    writeBytes(ptx, ptxFixture());
    // Separate folders let both runs use the same container names. In one folder the second run
    // would have to number around the first one's files.
    QDir().mkpath(folder + "/job");
    QDir().mkpath(folder + "/hand");
    const QString jobIndex = folder + "/job/0_s.zrdx";
    writeJob(jobIndex + ".qvxml", defaultProps(), {ptx}, "0 1 2 ");
    ASSERT_EQ(runJob(jobIndex + ".qvxml", jobIndex).exitCode, 0);

    const ConverterRun help = runConverter({"--help"});
    EXPECT_EQ(help.exitCode, 0);
    EXPECT_TRUE(help.out.contains("-i <job file as Base64>"));
    EXPECT_TRUE(help.out.contains("<scan file>..."));

    const QString handIndex = folder + "/hand/site.zrdx";
    const ConverterRun run = runConverter({"-o", handIndex, ptx});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    // One progress line for each of the three scans and one further place where the output says
    // "Scan ".
    EXPECT_EQ(run.out.count("Scan "), 3 + 1);
    EXPECT_TRUE(run.out.contains("Scan 3 of 3: site_3"));
    EXPECT_EQ(xmllint(handIndex), 0);
    EXPECT_EQ(containersIn(folder + "/hand"), containersIn(folder + "/job"));
    for (const QString &name : containersIn(folder + "/job")) {
        // Equal bytes, not just equal contents: the way a conversion is started must leave no
        // trace in a container. The index files are not compared, as they lie at different paths.
        EXPECT_EQ(readBytes(folder + "/hand/" + name), readBytes(folder + "/job/" + name)) << name.toStdString();
    }
    zrd::ZRDx zrdx;
    ASSERT_TRUE(zrdx.readZRDxXMLFile(handIndex));
    EXPECT_EQ(zrdx.getScanNames(), (QStringList{"site_1", "site_2", "site_3"}));
    // The index names the program and its version.
    EXPECT_TRUE(readBytes(handIndex).contains("<Created>ZrdConverter 3.9 R 8</Created>"))
        << readBytes(handIndex).left(300).toStdString();

    // An existing index is not replaced.
    const ConverterRun again = runConverter({"-o", handIndex, ptx});
    EXPECT_EQ(again.exitCode, 1);
    // Still three: the refused run has added no numbered copies beside the existing containers.
    EXPECT_EQ(containersIn(folder + "/hand").size(), 3);

    // The index's folder is made when missing; failures name what the user
    // asked for, never the hidden temporary files.
    const QString deeper = folder + "/out/new/site.zrdx";
    const ConverterRun made = runConverter({"-o", deeper, ptx});
    ASSERT_EQ(made.exitCode, 0) << made.err.toStdString();
    EXPECT_EQ(xmllint(deeper), 0);
    EXPECT_EQ(containersIn(folder + "/out/new").size(), 3);
    // On Linux /proc accepts neither new folders nor new files, even from root. A folder without
    // write permission would not stop root, so the cases hold whoever runs the tests.
    const struct
    {
        const char *what;
        QString index;
        QString named; // in the error output
    } failures[] = {
        {"folder below a file", folder + "/site.ptx/out/site.zrdx", folder + "/site.ptx/out/site.zrdx"},
        {"folder where nothing can be written", "/proc/kv-no-such/site.zrdx", "/proc/kv-no-such/site.zrdx"},
        {"folder where no file can be made", "/proc/site.zrdx", "/proc/site.zrdx"},
    };
    for (const auto &f : failures) {
        SCOPED_TRACE(f.what);
        const ConverterRun failed = runConverter({"-o", f.index, ptx});
        EXPECT_EQ(failed.exitCode, 1);
        // The path must appear as it was typed. Names with .part or .run belong to temporary files
        // and would tell the user nothing.
        EXPECT_TRUE(failed.err.contains(f.named.toUtf8())) << failed.err.toStdString();
        EXPECT_FALSE(failed.err.contains(".part")) << failed.err.toStdString();
        EXPECT_FALSE(failed.err.contains(".run")) << failed.err.toStdString();
    }

    // A password only from a file.
    const QString pwFile = folder + "/pw.txt";
    // The line break at the end is not part of the password: the hash below is built from
    // "from-a-file" without it.
    writeBytes(pwFile, "from-a-file\n");
    const QString cryptIndex = folder + "/hand/crypt.zrdx";
    const ConverterRun crypt = runConverter({"-o", cryptIndex, "--password-file", pwFile, ptx});
    ASSERT_EQ(crypt.exitCode, 0) << crypt.err.toStdString();
    zrd::ZRDx cryptx;
    ASSERT_TRUE(cryptx.readZRDxXMLFile(cryptIndex));
    // Giving the password file is enough to have the scans enciphered, as no other option asks for
    // it here.
    EXPECT_EQ(cryptx.getCryptoHash(0), QString::fromStdString(cv::buildPasswordHash("from-a-file")));
    EXPECT_FALSE(crypt.out.contains("from-a-file"));
}

TEST(ZrdConverterTest, Base64PathsFromTheBase64Tool)
{
    const QString folder = kvtest::makeTempDir("b64") + QString::fromUtf8("/Projekt \xc3\x84rger \xc3\xb8/scan dir");
    ASSERT_TRUE(QDir().mkpath(folder));
    // The literal is split after \x9f because an e is a hex digit too, and the escape would
    // otherwise run on into it.
    const QString ptx = folder + QString::fromUtf8("/Stra\xc3\x9f" "e 1.ptx");
    writeBytes(ptx, ptxFixture());
    const QString index = folder + "/0_s.zrdx";
    const QString job = index + ".qvxml";
    writeJob(job, defaultProps(), {ptx}, "1 ");
    auto base64 = [](const QString &path) {
        QProcess p;
        // -w0 keeps the tool from breaking its output into lines, which a long path would
        // otherwise get.
        p.start("base64", {"-w0"});
        p.write(path.toUtf8());
        // The tool reads to the end of its input, so without closing the channel it would wait
        // until the timeout.
        p.closeWriteChannel();
        EXPECT_TRUE(p.waitForFinished(10000));
        QByteArray out = p.readAllStandardOutput().trimmed();
        // Removes the padding signs, so the converter has to decode Base64 without them.
        while (out.endsWith('=')) {
            out.chop(1);
        }
        return QString::fromLatin1(out);
    };
    const ConverterRun run = runConverter({"-c", "--enc", "-d", "wqm!", "-i", base64(job), "-o", base64(index), "--com", "Quarvind"});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(exitStatus(job), "0");
    // Position 1 gives the number 2 in the name. Umlauts, the sharp s and spaces must come through
    // decoding and file naming unchanged.
    EXPECT_TRUE(QFileInfo::exists(folder + QString::fromUtf8("/Stra\xc3\x9f" "e 1_2.zrd")));

    // Missing or broken -i / -o: exit code 1 and the usage line.
    for (const QStringList &args : {QStringList{"-i", base64(job)}, QStringList{"-i", "@@@", "-o", base64(index)},
                                    QStringList{"-o", base64(index)}, QStringList{}}) {
        const ConverterRun bad = runConverter(args);
        EXPECT_EQ(bad.exitCode, 1) << args.join(' ').toStdString();
        EXPECT_TRUE(bad.err.contains("Usage: ZrdConverter"));
    }
}

// Inputs the job-file fuzz target found: after the exit status is written
// the job must still read, or the import would wait for it forever.
TEST(ConversionJobTest, RewrittenJobsReadAgain)
{
    const struct
    {
        const char *name;
        QByteArray text;
    } cases[] = {
        {"odd declaration from the fuzzer", readBytes(kvtest::dataDir() + "/fuzz-odd-declaration.qvxml")},
        {"odd declaration by hand",
         "<?xml version=\"1.'\" encoding=\"utf-8\"?>\n<ZRDXConvert><InputFiles><File>a.ptx</File></InputFiles>"
         "<ScanIndices>0 </ScanIndices><ExitStatus>6</ExitStatus></ZRDXConvert>\n"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        // A missing data file would come back as an empty text; this stops the test there, instead
        // of letting it go on with no input.
        ASSERT_FALSE(c.text.isEmpty());
        const QString path = kvtest::makeTempDir("job") + "/job.qvxml";
        writeBytes(path, c.text);
        ConversionJob job;
        // load has more than one result besides Unreadable, and any of those will do: the test is
        // about whether the text can be read, not whether the job is complete.
        ASSERT_NE(job.load(path), ConversionJob::Unreadable);
        ASSERT_TRUE(job.writeExitStatus(ConversionJob::StatusFailure));
        // A second object reads the file anew, so nothing kept in memory by the first can stand in
        // for what was written.
        ConversionJob again;
        EXPECT_NE(again.load(path), ConversionJob::Unreadable);
        EXPECT_EQ(exitStatus(path), "2");
    }
}

TEST(ConverterCommandLineTest, Forms)
{
    // The path has 17 bytes, for which padded Base64 ends in one equals sign. One row below adds
    // that sign by hand.
    const QString job = qvdefs::toBase64(QStringLiteral("/p/0_s.zrdx.qvxml"));
    const QString index = qvdefs::toBase64(QStringLiteral("/p/0_s.zrdx"));
    struct Case
    {
        QStringList args;
        ConverterCommandLine::Form form;
        // Compared only for accepted forms, like the file list. In rows that expect Invalid both
        // values are mere fillers.
        bool debug;
        QStringList files;
    };
    // With "-d a.ptx" the direct and project forms keep a.ptx as a scan file, while the job form
    // drops the word behind -d. The layout form takes no files, so there a word after -d makes the
    // call invalid.
    const Case cases[] = {
        {{"-c", "--enc", "-d", "wqm!", "-i", job, "-o", index, "--com", "Quarvind"}, ConverterCommandLine::Job, true, {}},
        {{"-i", job, "-o", index}, ConverterCommandLine::Job, false, {}},
        {{"-i", job + "=", "-o", index}, ConverterCommandLine::Job, false, {}},
        {{"-i", job}, ConverterCommandLine::Invalid, false, {}},
        {{"-i", "%%%", "-o", index}, ConverterCommandLine::Invalid, false, {}},
        {{"-i", job, "-o", index, "extra.ptx"}, ConverterCommandLine::Invalid, false, {}},
        {{"-o", "/p/s.zrdx", "a.ptx", "b.ptx"}, ConverterCommandLine::Direct, false, {"a.ptx", "b.ptx"}},
        {{"-d", "-o", "/p/s.zrdx", "a.ptx"}, ConverterCommandLine::Direct, true, {"a.ptx"}},
        {{"-o", "/p/s.zrdx"}, ConverterCommandLine::Invalid, false, {}},
        {{"--password", "x", "-o", "/p/s.zrdx", "a.ptx"}, ConverterCommandLine::Invalid, false, {}},
        {{"--help"}, ConverterCommandLine::Help, false, {}},
        {{"--project", "/p/Hall.qvp", "a.ptx", "b.ptx"}, ConverterCommandLine::Project, false, {"a.ptx", "b.ptx"}},
        {{"-d", "--project", "/p/Hall.qvp", "a.ptx"}, ConverterCommandLine::Project, true, {"a.ptx"}},
        {{"--project", "/p/Hall.qvp"}, ConverterCommandLine::Invalid, false, {}},
        {{"--project", "/p/Hall.qvp", "-o", "/p/s.zrdx", "a.ptx"}, ConverterCommandLine::Invalid, false, {}},
        {{"--layout", "/tmp/job.xml"}, ConverterCommandLine::Layout, false, {}},
        {{"--layout", "/tmp/job.xml", "a.ptx"}, ConverterCommandLine::Invalid, false, {}},
        {{"--layout", "/tmp/job.xml", "--project", "/p/Hall.qvp", "a.ptx"}, ConverterCommandLine::Invalid, false, {}},
        // -d in every position: only the job form skips a word after it.
        {{"-i", job, "-d", "wqm!", "-o", index}, ConverterCommandLine::Job, true, {}},
        {{"-i", job, "-o", index, "-d", "wqm!"}, ConverterCommandLine::Job, true, {}},
        {{"-i", job, "-o", index, "-d"}, ConverterCommandLine::Job, true, {}},
        {{"-i", job, "-o", index, "-d", "wqm!", "extra.ptx"}, ConverterCommandLine::Invalid, false, {}},
        {{"-o", "/p/s.zrdx", "-d", "a.ptx", "b.ptx"}, ConverterCommandLine::Direct, true, {"a.ptx", "b.ptx"}},
        {{"-o", "/p/s.zrdx", "a.ptx", "-d", "b.ptx"}, ConverterCommandLine::Direct, true, {"a.ptx", "b.ptx"}},
        {{"-o", "/p/s.zrdx", "a.ptx", "b.ptx", "-d"}, ConverterCommandLine::Direct, true, {"a.ptx", "b.ptx"}},
        {{"-d", "a.ptx", "-o", "/p/s.zrdx"}, ConverterCommandLine::Direct, true, {"a.ptx"}},
        {{"--project", "/p/Hall.qvp", "-d", "a.ptx", "b.ptx"}, ConverterCommandLine::Project, true, {"a.ptx", "b.ptx"}},
        {{"--project", "/p/Hall.qvp", "a.ptx", "-d", "b.ptx"}, ConverterCommandLine::Project, true, {"a.ptx", "b.ptx"}},
        {{"--project", "/p/Hall.qvp", "a.ptx", "b.ptx", "-d"}, ConverterCommandLine::Project, true, {"a.ptx", "b.ptx"}},
        {{"-d", "a.ptx", "--project", "/p/Hall.qvp"}, ConverterCommandLine::Project, true, {"a.ptx"}},
        {{"--project", "/p/Hall.qvp", "-d", "a.ptx"}, ConverterCommandLine::Project, true, {"a.ptx"}},
        {{"--layout", "/tmp/job.xml", "-d"}, ConverterCommandLine::Layout, true, {}},
        {{"-d", "--layout", "/tmp/job.xml"}, ConverterCommandLine::Layout, true, {}},
        {{"--layout", "/tmp/job.xml", "-d", "word"}, ConverterCommandLine::Invalid, false, {}},
        {{"-d", "word", "--layout", "/tmp/job.xml"}, ConverterCommandLine::Invalid, false, {}},
        // The job form's other switches are errors elsewhere; --com needs its name.
        {{"-c", "-o", "/p/s.zrdx", "a.ptx"}, ConverterCommandLine::Invalid, false, {}},
        {{"--project", "/p/Hall.qvp", "--enc", "a.ptx"}, ConverterCommandLine::Invalid, false, {}},
        {{"--layout", "/tmp/job.xml", "--com", "Quarvind"}, ConverterCommandLine::Invalid, false, {}},
        {{"-i", job, "-o", index, "--com"}, ConverterCommandLine::Invalid, false, {}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.args.join(' ').toStdString());
        const ConverterCommandLine cl = ConverterCommandLine::parse(c.args);
        EXPECT_EQ(cl.form, c.form);
        if (c.form == ConverterCommandLine::Job) {
            EXPECT_EQ(cl.jobPath, "/p/0_s.zrdx.qvxml");
            EXPECT_EQ(cl.indexPath, "/p/0_s.zrdx");
        }
        if (c.form == ConverterCommandLine::Project) {
            EXPECT_EQ(cl.projectPath, "/p/Hall.qvp");
        }
        if (c.form == ConverterCommandLine::Layout) {
            EXPECT_EQ(cl.layoutJobPath, "/tmp/job.xml");
        }
        if (c.form != ConverterCommandLine::Invalid) {
            EXPECT_EQ(cl.debug, c.debug);
            EXPECT_EQ(cl.scanFiles, c.files);
        }
        // The word after -d is dropped, never kept.
        EXPECT_FALSE(cl.error.contains("wqm!"));
        // Every refusal says why.
        EXPECT_EQ(cl.error.isEmpty(), c.form != ConverterCommandLine::Invalid);
    }
}

// The dock's job form: scan i is the one at position i inside input file i
// alone and goes to output file i; a single input serves every scan.
TEST(ZrdConverterTest, DockFormWritesEachScanToItsOutput)
{
    const QString folder = kvtest::makeTempDir("dockform");
    const QString site = folder + "/site.ptx";
    const QString other = folder + "/other.ptx";
    writeBytes(site, ptxFixture());
    writeBytes(other, ptxFixture());
    // An existing container of a requested name stays; the scan takes the
    // first free name.
    writeBytes(folder + "/Taken.zrd", "keep");
    const QString index = folder + "/0_Site.zrdx";
    writeBytes(index, QByteArray());
    // The three lists are read in step: position 2 of site goes to Third.zrd, position 0 of other
    // to First.zrd, and position 1 of site to Taken.zrd, which is in use and becomes Taken_1.zrd.
    writeJob(index + ".qvxml", defaultProps(), {site, other, site}, "2 0 1 ",
             {folder + "/Third.zrd", folder + "/First.zrd", folder + "/Taken.zrd"});
    const ConverterRun run = runJob(index + ".qvxml", index);
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(exitStatus(index + ".qvxml"), "0");
    EXPECT_EQ(readBytes(folder + "/Taken.zrd"), "keep");
    EXPECT_EQ(containersIn(folder), (QStringList{"First.zrd", "Taken.zrd", "Taken_1.zrd", "Third.zrd"}));

    zrd::ZRDx zrdx;
    ASSERT_TRUE(zrdx.readZRDxXMLFile(index));
    // IDs here are running numbers, unlike in the job without outputs, where they are positions.
    // Two input files may well give the same position, which could not serve as an ID.
    ASSERT_EQ(zrdx.getScanIDs(), (QList<qint64>{0, 1, 2}));
    const struct {
        qint64 id;
        QString input;
        int position;
        const char *file;
    } expected[] = {{0, site, 2, "Third.zrd"}, {1, other, 0, "First.zrd"}, {2, site, 1, "Taken_1.zrd"}};
    for (const auto &e : expected) {
        SCOPED_TRACE(e.file);
        // The reader opens just the one input, so the position counts inside that file as it does
        // in the job.
        PtxSource reader;
        ASSERT_EQ(reader.openFiles({e.input}), ScanSource::OPEN_OK);
        EXPECT_EQ(QFileInfo(zrdx.getScanFilePath(e.id)).fileName(), e.file);
        EXPECT_EQ(zrdx.getScanName(e.id), reader.getScanName(e.position));
        expectContainerMatchesReader(zrdx.getScanFilePath(e.id), reader, e.position, 0.001);
    }

    // A workspace block: one input file for all scans.
    const QString ws = kvtest::makeTempDir("dockws");
    writeBytes(ws + "/w.ptx", ptxFixture());
    // One input for two outputs: positions 1 and 2 both refer to it, and B.zrd and C.zrd take them
    // in that order.
    writeJob(ws + "/0_W.zrdx.qvxml", defaultProps(), {ws + "/w.ptx"}, "1 2 ", {ws + "/B.zrd", ws + "/C.zrd"});
    ASSERT_EQ(runJob(ws + "/0_W.zrdx.qvxml", ws + "/0_W.zrdx").exitCode, 0);
    EXPECT_EQ(containersIn(ws), (QStringList{"B.zrd", "C.zrd"}));
}

TEST(ZrdConverterTest, DockFormFaultsFailWithoutContainers)
{
    const QString folder = kvtest::makeTempDir("dockfault");
    const QString ptx = folder + "/s.ptx";
    writeBytes(ptx, ptxFixture());
    const QString outside = kvtest::makeTempDir("dockoutside");
    // The climbing path begins with the index folder's own text, so comparing path beginnings
    // would not catch it. Two inputs for three outputs fits neither rule, one input for each
    // output or one for all. In the case with positions 0 and 3 the first scan is valid and must
    // leave no container either.
    const struct {
        const char *what;
        QStringList inputs;
        QString positions;
        QStringList outputs;
    } cases[] = {
        {"output outside the index folder", {ptx}, "0 ", {outside + "/A.zrd"}},
        {"output climbing out of the folder", {ptx}, "0 ", {folder + "/../A.zrd"}},
        {"output that is no container", {ptx}, "0 ", {folder + "/A.txt"}},
        {"fewer positions than outputs", {ptx}, "0 ", {folder + "/A.zrd", folder + "/B.zrd"}},
        {"two inputs for three outputs", {ptx, ptx}, "0 1 2 ", {folder + "/A.zrd", folder + "/B.zrd", folder + "/C.zrd"}},
        {"position beyond the file", {ptx}, "0 3 ", {folder + "/A.zrd", folder + "/B.zrd"}},
        {"no positions", {ptx}, "", {folder + "/A.zrd"}},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const QString index = folder + "/0_S.zrdx";
        // The cases share one folder. Writing the job again sets its status back to 6, so the 2
        // expected below can not be left over from the case before.
        writeJob(index + ".qvxml", defaultProps(), c.inputs, c.positions, c.outputs);
        runJob(index + ".qvxml", index);
        EXPECT_EQ(exitStatus(index + ".qvxml"), "2");
        EXPECT_TRUE(containersIn(folder).isEmpty()) << containersIn(folder).join(' ').toStdString();
        EXPECT_TRUE(containersIn(outside).isEmpty());
    }
}

} // namespace

// The project form on the three scans of the room fixture: the project the
// program opens, read back by the project and layout file handlers and the
// image cache.
TEST(ZrdConverterTest, ProjectFormMakesAProjectTheProgramReads)
{
    const QString python = QStandardPaths::findExecutable(QStringLiteral("python3"));
    if (python.isEmpty()) {
        GTEST_SKIP() << "python3 is not installed";
    }
    const QString folder = kvtest::makeTempDir("project");
    const QString ptx = folder + "/room.ptx";
    QProcess script;
    // With -c the arguments after the program text start at sys.argv[1]: the folder to import
    // from, then the file to write. The room's scans are thus made afresh for each run.
    script.start(python, {"-c",
                          "import sys; sys.path.insert(0, sys.argv[1]); import make_room_project as m; "
                          "m.write_ptx(sys.argv[2], 240, [])",
                          QStringLiteral(KV_SOURCE_ROOT "/testing"), ptx});
    ASSERT_TRUE(script.waitForFinished(120000));
    ASSERT_EQ(script.exitCode(), 0) << script.readAllStandardError().toStdString();

    // The Hall folder does not exist yet; the converter has to make it with its subfolders.
    const QString project = folder + "/Hall/Hall.qvp";
    const ConverterRun run = runConverter({"--project", project, ptx});
    ASSERT_EQ(run.exitCode, 0) << run.err.toStdString() << run.out.toStdString();
    EXPECT_TRUE(run.out.contains("Scan 3 of 3")) << run.out.toStdString();
    EXPECT_TRUE(run.out.contains("Level of detail 3 of 3")) << run.out.toStdString();
    EXPECT_TRUE(run.out.contains("Project: " + project.toUtf8())) << run.out.toStdString();
    EXPECT_EQ(xmllint(project), 0);

    QvpFileHandler qvp(QString{});
    ASSERT_TRUE(qvp.readQVPXMLFile(project));
    EXPECT_EQ(qvp.getName(), "Hall");
    EXPECT_EQ(qvp.getProjectType(), QvpFileHandler::PROJECT_TERRESTRIAL);
    // The names derive from the project's: Hall.qvp puts its index into Hall_PointCloud as
    // Hall.zrdx.
    const QString index = folder + "/Hall/Hall_PointCloud/Hall.zrdx";
    EXPECT_EQ(qvp.getScanSources(), QStringList{index});
    for (const QString &sub : {qvp.getPointCloudFolder() + "Previews", qvp.getOrthoFolder(), qvp.get3DFolder(),
                               qvp.getDocumentationFolder()}) {
        EXPECT_TRUE(QFileInfo(sub).isDir()) << sub.toStdString();
    }

    // The scans are placed by the poses of their file, and the 3D view finds
    // the level-of-detail data of each.
    zrd::ZRDx zrdx;
    ASSERT_TRUE(zrdx.readZRDxXMLFile(index));
    const QList<qint64> ids = zrdx.getScanIDs();
    ASSERT_EQ(ids.size(), 3);
    const cv::Mat_<double> second = zrdx.getScanMotion(ids[1], zrdx.getProjectMotion());
    // The fourth column holds the translation. The second scan stands at 2.5, 1.5 in the room, so
    // a pose lost or given to another scan would show here.
    EXPECT_NEAR(second(0, 3), 2.5, 1e-6);
    EXPECT_NEAR(second(1, 3), 1.5, 1e-6);
    for (qint64 id : ids) {
        const QString uuid = zrdx.getUuid(id).toString();
        const QString lod = folder + "/Hall/Hall_PointCloud/LevelOfDetail/" + uuid + "/" + uuid + ".zrdx";
        EXPECT_TRUE(QFileInfo::exists(lod)) << lod.toStdString();
    }

    QStringList names, paths;
    QList<bool> standard;
    // Direction 0 brings the references of all views, in the order of the list below. Inside the
    // loop the same call with one direction must give just that view's file.
    ASSERT_TRUE(qvp.getLayoutReferences(names, paths, standard, 0, true));
    EXPECT_EQ(names, (QStringList{"Standard_Top", "Standard_Front", "Standard_Left"}));
    // The rows stand in the same order as the project's references, because the loop uses one
    // index for both.
    const struct {
        int direction;
        const char *file;
        // The room's extent on the sheet (u, v): x, y from the top, x, z
        // from the front, -y, z from the left.
        double u0, u1, v0, v1;
    } views[] = {{1, "Standard_Top.kvo", -5, 5, -3, 3},
                 {16, "Standard_Front.kvo", -5, 5, 0, 3},
                 {4, "Standard_Left.kvo", -3, 3, 0, 3}};
    for (int k = 0; k < 3; ++k) {
        const auto &view = views[k];
        SCOPED_TRACE(view.file);
        const QString kvo = qvp.getOrthoFolder() + view.file;
        EXPECT_EQ(paths.value(k), kvo);
        EXPECT_EQ(xmllint(kvo), 0);
        // The reference is found by its view direction.
        QStringList n, p;
        QList<bool> s;
        ASSERT_TRUE(qvp.getLayoutReferences(n, p, s, view.direction, true));
        EXPECT_EQ(p, QStringList{kvo});

        auto layout = std::make_shared<KvoFileHandler>();
        ASSERT_TRUE(layout->readKVOXMLFile(kvo));
        EXPECT_EQ(layout->getProjectFilePath(false), project);
        EXPECT_TRUE(layout->isSheetTypeAvailable(qvdefs::SHEET_LAYOUT));
        EXPECT_TRUE(layout->isSheetTypeAvailable(qvdefs::SHEET_REFLECTIVITY));
        EXPECT_TRUE(layout->isSheetTypeAvailable(qvdefs::SHEET_ELEVATION));
        EXPECT_FALSE(layout->isSheetTypeAvailable(qvdefs::SHEET_COLOR)); // the scans have no colour
        // The getters below answer for the active sheet, so each kind is made active before its
        // values are read.
        for (quint64 kind : {qvdefs::SHEET_LAYOUT, qvdefs::SHEET_ELEVATION}) {
            ASSERT_TRUE(layout->setActiveSheetType(kind));
            EXPECT_EQ(layout->getProjection(), view.direction);
            EXPECT_DOUBLE_EQ(layout->getResolution(), 0.005);
            // 5.0 at a resolution of 0.005 makes 1000 pixels along a tile's side, the size the
            // image cache is asked for further down.
            EXPECT_DOUBLE_EQ(layout->getTileWidth(), 5.0);
            const cv::Mat_<double> P = layout->getProjectionMatrix();
            const cv::Mat_<double> standardMotion = qvdefs::getProjectionMotion(view.direction);
            // Only the 3 x 3 rotation is compared, and exactly. The translation is left out
            // because the matrix is shifted to the scans.
            EXPECT_EQ(cv::norm(P(cv::Rect(0, 0, 3, 3)), standardMotion(cv::Rect(0, 0, 3, 3)), cv::NORM_INF), 0.0);
            // The grid covers the room, tile-aligned, and no more than a tile around it.
            cv::Mat_<double> lo, hi;
            layout->getMinMaxCorners(lo, hi);
            int u = 0, v = 0;
            layout->getTileSize(u, v);
            // The corners must span as many tiles as the layout says it has. If the top view
            // reaches from -5 to 5 across, that is 10 / 5 = 2 tiles.
            EXPECT_NEAR((hi(0) - lo(0)) / 5.0, u, 1e-9);
            EXPECT_NEAR((hi(1) - lo(1)) / 5.0, v, 1e-9);
            EXPECT_LE(lo(0), view.u0 + 0.01);
            EXPECT_GE(hi(0), view.u1 - 0.01);
            EXPECT_LE(lo(1), view.v0 + 0.01);
            EXPECT_GE(hi(1), view.v1 - 0.01);
            // (Wall points a rounding below a tile border start a tile there.)
            EXPECT_GT(lo(0), view.u0 - 5.0 - 0.01);
            EXPECT_LT(hi(0), view.u1 + 5.0 + 0.01);
            // Elevations are kept as 64-bit values per pixel, the drawing itself with 8 bits.
            EXPECT_EQ(layout->getImageBitDepth(), kind == qvdefs::SHEET_ELEVATION ? 64 : 8);
        }
        // The loop above ended with the elevation sheet active, so the drawing has to be chosen
        // again before its thumbnail is read.
        ASSERT_TRUE(layout->setActiveSheetType(qvdefs::SHEET_LAYOUT));
        EXPECT_FALSE(QImage(layout->getThumbnail(true)).isNull());

        auto cache = CImgCacheFactory::getInstance()->createCache();
        ASSERT_TRUE(cache->importKVOFile(layout, qvdefs::SHEET_LAYOUT | qvdefs::SHEET_ELEVATION, true));
        EXPECT_EQ(cache->getTileSize(qvdefs::SHEET_LAYOUT), QSize(1000, 1000));
        cv::Mat_<double> lo, hi;
        ASSERT_TRUE(layout->setActiveSheetType(qvdefs::SHEET_LAYOUT));
        layout->getMinMaxCorners(lo, hi);
        // Tile numbers are the corner divided by the tile width, -5 / 5 = -1 for example. Rounding
        // matters, because a plain cast would turn -0.9999999 into 0 and ask for the wrong tile.
        const int c0 = int(std::lround(lo(0) / 5.0)), r0 = int(std::lround(lo(1) / 5.0));
        EXPECT_TRUE(cache->hasTile(c0, r0, qvdefs::SHEET_LAYOUT));
        EXPECT_TRUE(cache->hasTile(c0, r0, qvdefs::SHEET_ELEVATION));
    }
    // The top view looks onto the ceiling at 3 m. Its elevations are the
    // third coordinate in the view frame of its projection matrix, which is
    // shifted to the scans' height: mapped back through the matrix they are
    // heights.
    const auto heightOf = [](KvoFileHandler &layout, double elevation) {
        // Sheet coordinates of 0 are good enough here: the view looks straight down, so the height
        // follows from the elevation alone. Element 2 of the resulting vector is z.
        const cv::Mat_<double> frame = layout.getProjectionMatrix();
        return cv::Mat_<double>(frame.inv() * (cv::Mat_<double>(4, 1) << 0.0, 0.0, elevation, 1.0))(2);
    };
    auto top = std::make_shared<KvoFileHandler>();
    ASSERT_TRUE(top->readKVOXMLFile(paths.value(0)));
    ASSERT_TRUE(top->setActiveSheetType(qvdefs::SHEET_ELEVATION));
    double lowest = 0, highest = 0;
    top->getMinMaxValue(lowest, highest);
    // A shift other than 0 makes sure that the height check below really depends on mapping back
    // through the matrix.
    EXPECT_NE(top->getProjectionMatrix()(2, 3), 0.0);
    EXPECT_NEAR(heightOf(*top, highest), 3.0, 0.002);

    // The layout form: a section of the top view cut at 2 m, handed over in
    // a job file, sees the table and the floor instead of the ceiling.
    const QList<std::shared_ptr<ElementBaseSection>> standards = standardlayouts::build(zrdx, qvp);
    ASSERT_EQ(standards.size(), 3);
    // The first of the standard views is the one from the top. The list hands out a shared
    // pointer, so the changes below also apply to the element it holds.
    auto cut = standards[0];
    // The bound counts from the scans' height, so 0.5 puts the cut at 1.5 + 0.5 = 2.0, the limit
    // checked on the result.
    cut->setBoxBound(0.5, 6); // the scans stand at 1.5 m
    cut->setStandardView(false);
    // Two kinds are asked for, so the finished layout must not offer a reflectivity sheet.
    cut->setSheetTypes(qvdefs::SHEET_LAYOUT | qvdefs::SHEET_ELEVATION);
    LayoutJobFile job;
    job.project = project;
    job.scanIndex = index;
    job.output = qvp.getOrthoFolder() + "Section_1.kvo";
    job.element = cut;
    QString error;
    ASSERT_TRUE(job.write(folder + "/layout.job", &error)) << error.toStdString();
    const ConverterRun section = runConverter({"--layout", folder + "/layout.job"});
    ASSERT_EQ(section.exitCode, 0) << section.err.toStdString();
    EXPECT_TRUE(section.out.contains("Progress 100")) << section.out.toStdString();
    KvoFileHandler cutLayout;
    ASSERT_TRUE(cutLayout.readKVOXMLFile(job.output));
    ASSERT_TRUE(cutLayout.setActiveSheetType(qvdefs::SHEET_ELEVATION));
    EXPECT_FALSE(cutLayout.isSheetTypeAvailable(qvdefs::SHEET_REFLECTIVITY));
    cutLayout.getMinMaxValue(lowest, highest);
    // The ceiling at 3.0 is above the cut and must be gone from the elevations, while the floor at
    // 0 remains as the lowest value.
    EXPECT_LE(heightOf(cutLayout, highest), 2.0 + 1e-6);
    EXPECT_NEAR(heightOf(cutLayout, lowest), 0.0, 0.002);
    // What cannot be rendered fails with the reason.
    auto unrolled = std::make_shared<ElementBaseSection>();
    // A copy is changed, so the type set next does not turn the section used above into an
    // unrolled one.
    cut->clone(unrolled);
    unrolled->setType(qvdefs::TYPE_CYLINDRICALSECTION);
    // The job object is used again: project and scan index stay, while element and output are
    // replaced before it is written under another name.
    job.element = unrolled;
    job.output = qvp.getOrthoFolder() + "Unrolled_1.kvo";
    ASSERT_TRUE(job.write(folder + "/unrolled.job", &error));
    const struct {
        const char *name;
        QString job;
        const char *error;
    } failures[] = {{"unrolled", folder + "/unrolled.job", "unrolled sections are not computed"},
                    {"no job file", folder + "/missing.job", "can not read the job file"}};
    for (const auto &f : failures) {
        SCOPED_TRACE(f.name);
        const ConverterRun failed = runConverter({"--layout", f.job});
        EXPECT_EQ(failed.exitCode, 1);
        EXPECT_TRUE(failed.err.contains(f.error)) << failed.err.toStdString();
    }
    // job.output now names Unrolled_1.kvo. The refused section must not leave a layout file there.
    EXPECT_FALSE(QFileInfo::exists(job.output));

    // An existing project is never replaced.
    const QByteArray before = readBytes(project);
    const ConverterRun again = runConverter({"--project", project, ptx});
    EXPECT_EQ(again.exitCode, 1);
    EXPECT_TRUE(again.err.contains("exists")) << again.err.toStdString();
    // Comparing the bytes shows that the refused run did not even write the project anew with the
    // same content.
    EXPECT_EQ(readBytes(project), before);
    EXPECT_TRUE(QFileInfo::exists(index));

    // A run that fails leaves nothing behind.
    const ConverterRun broken = runConverter({"--project", folder + "/Bad/Bad.qvp", folder + "/missing.ptx"});
    // The input does not exist, so the run fails after being given a valid project path. Neither
    // the project file nor its point cloud folder may remain.
    EXPECT_EQ(broken.exitCode, 1);
    EXPECT_FALSE(QFileInfo::exists(folder + "/Bad/Bad.qvp"));
    EXPECT_FALSE(QFileInfo::exists(folder + "/Bad/Bad_PointCloud"));
}

} // namespace kvt_ZrdConverterTest

/*
 * Exercises how ZRDx reads and changes the scan entries of an XML index: motions, paths, counts,
 * attributes, previews, references, data types and the summaries over several scans. Most tests
 * build a Fixture, which writes a small index into a temporary folder and loads it, then call
 * getters and setters on it by scan id. Many expectations concern what an absent, empty or odd
 * entry falls back to. Setters change the loaded document, so later checks within a test depend on
 * the calls before them.
 */
#include "index/ZRDx.h"

#include "TestEnv.h"
#include "index/ZRDxTestUtil.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <cmath>

namespace kvt_index_ZRDxEntriesTest {

using namespace zrdxtest;

namespace {

// A 4 x 4 matrix that turns about the z axis by an angle in radians and then shifts by x, y, z.
cv::Mat_<double> motion(double angle, double x, double y, double z)
{
    cv::Mat_<double> m = cv::Mat_<double>::eye(4, 4);
    m(0, 0) = std::cos(angle);
    m(0, 1) = -std::sin(angle);
    m(1, 0) = std::sin(angle);
    m(1, 1) = std::cos(angle);
    m(0, 3) = x;
    m(1, 3) = y;
    m(2, 3) = z;
    return m;
}

// An index in a fresh folder with one placeholder container per scan.
struct Fixture {
    // dir must stay declared ahead of path, since members are initialised in this order and path
    // is built from dir.
    QString dir;
    QString path;
    zrd::ZRDx zrdx;

    explicit Fixture(const QByteArray &scans, const QByteArray &project = QByteArray())
        : dir(kvtest::makeTempDir())
        , path(dir + "/s.zrdx")
    {
        for (const char *name : {"a.zrd", "b.zrd", "c.zrd", "d.zrd"}) {
            touch(dir + "/" + name);
        }
        writeText(path, index(project + "<Scans>" + scans + "</Scans>"));
        // EXPECT and not ASSERT, because a failing ASSERT returns from the function, which a
        // constructor doesn't allow.
        EXPECT_TRUE(zrdx.readZRDxXMLFile(path));
    }
};

} // namespace

TEST(ZRDxEntriesTest, ScanMotionFollowsStatusAndProjectMotion)
{
    const QByteArray m = "<Motion>" + motionText(1, 2, 3) + "</Motion>";
    Fixture f(scan(1, "origin", "a.zrd", m, " status=\"origin\"")
              + scan(2, "empty", "b.zrd", "<Motion/>", " status=\"registered\"")
              + scan(3, "nomotion", "c.zrd", "", " status=\"registered\"")
              + scan(4, "extern", "d.zrd", m));
    const cv::Mat_<double> base = motion(0.5, 10, 0, 0);
    const cv::Mat_<double> eye = cv::Mat_<double>::eye(4, 4);
    // The origin scan ignores both its own motion and the base. An empty Motion element gives an
    // empty matrix, whereas a registered scan with no such element gives the identity. Scan 4 gets
    // the base multiplied from the left onto its own motion.
    EXPECT_EQ(cv::norm(f.zrdx.getScanMotion(1, base), eye), 0.0);
    EXPECT_TRUE(f.zrdx.getScanMotion(2, base).empty());
    EXPECT_EQ(cv::norm(f.zrdx.getScanMotion(3, base), eye), 0.0);
    EXPECT_LT(cv::norm(f.zrdx.getScanMotion(4, base), base * motion(0, 1, 2, 3)), 1e-12);

    // Set in project coordinates, stored relative to the project motion.
    f.zrdx.setProjectMotion(motion(0.3, 5, -2, 1));
    const cv::Mat_<double> wanted = motion(-1.1, 7, 8, 9);
    // The project motion has to be set before this call, as the scan's motion is stored relative
    // to it. Reading with the project motion gives the wanted matrix back, while reading with the
    // identity shows the stored, relative one.
    f.zrdx.setScanMotion(4, wanted);
    EXPECT_LT(cv::norm(f.zrdx.getScanMotion(4, f.zrdx.getProjectMotion()), wanted), 1e-12);
    EXPECT_GT(cv::norm(f.zrdx.getScanMotion(4, cv::Mat_<double>::eye(4, 4)), wanted), 1.0);
    ASSERT_TRUE(saveAndLint(f.zrdx));
    // Loaded afresh from the file, so the matrix elements must be written with enough digits to
    // stay within 1e-12.
    zrd::ZRDx read(f.path);
    EXPECT_LT(cv::norm(read.getScanMotion(4, read.getProjectMotion()), wanted), 1e-12);
}

TEST(ZRDxEntriesTest, ContainerPathHonoursTheRelativeAttribute)
{
    struct Case {
        QByteArray relative; // null: attribute absent
        bool resolved;
    };
    // A missing attribute counts as true, and case doesn't matter for TRUE. With false or no the
    // path comes back as written, without the index's folder.
    const Case cases[] = {{QByteArray(), true}, {"TRUE", true}, {"1", true}, {"false", false},
                          {"no", false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.relative.isNull() ? "none" : c.relative.constData());
        const QString dir = kvtest::makeTempDir();
        touch(dir + "/a.zrd");
        const QByteArray attr = c.relative.isNull() ? QByteArray() : " relative=\"" + c.relative + "\"";
        writeText(dir + "/s.zrdx", index("<Scans><Scan id=\"1\"><FilePath" + attr
                                         + ">a.zrd</FilePath></Scan></Scans>"));
        zrd::ZRDx zrdx(dir + "/s.zrdx");
        EXPECT_EQ(zrdx.getScanFilePath(1), c.resolved ? dir + "/a.zrd" : QString("a.zrd"));
    }
}

TEST(ZRDxEntriesTest, CountsAccuracyUprightAndCluster)
{
    Fixture f(scan(1, "big", "a.zrd", "<RowCount>50000</RowCount><ColCount>50000</ColCount>"
                                      "<PointAccuracy>0</PointAccuracy>")
              + scan(2, "lod", "b.zrd", "<PointCount>123</PointCount><RowCount>5</RowCount>"
                                        "<ColCount>5</ColCount><CubeSize>2.5</CubeSize>"
                                        "<LevelOfDetail>3</LevelOfDetail>",
                     " upright=\"no\" cluster=\"north\" datatype=\" CUBE \""));
    // 50000 * 50000 exceeds the 2147483647 of a 32-bit int, so the product has to be formed in 64
    // bits.
    EXPECT_EQ(f.zrdx.getPointCount(1), 2500000000LL);
    // A stated PointCount goes before the grid, which would give 5 * 5 = 25.
    EXPECT_EQ(f.zrdx.getPointCount(2), 123);
    // An accuracy of 0 is replaced by 0.001.
    EXPECT_EQ(f.zrdx.getPointAccuracy(1), 0.001);
    f.zrdx.setPointAccuracy(1, 0.0123456);
    EXPECT_EQ(f.zrdx.getScanElement(1).firstChildElement("PointAccuracy").text(), "0.01235");
    // A scan without a cube size is listed with 0, so the list keeps one value for each scan.
    EXPECT_EQ(f.zrdx.getScanCubeSizes(), QList<double>({0.0, 2.5}));
    EXPECT_EQ(f.zrdx.getLevelOfDetail(2), 3);

    EXPECT_TRUE(f.zrdx.isUpright(1));
    EXPECT_FALSE(f.zrdx.isUpright(2));
    f.zrdx.setUpright(2, true);
    // Upright is the default, so setting it removes the attribute; only the other state is written
    // out.
    EXPECT_FALSE(f.zrdx.getScanElement(2).hasAttribute("upright"));
    f.zrdx.setUpright(1, false);
    EXPECT_EQ(f.zrdx.getScanElement(1).attribute("upright"), "false");

    EXPECT_EQ(f.zrdx.getScanCluster(2), "north");
    f.zrdx.setScanCluster(1, "  west ");
    EXPECT_EQ(f.zrdx.getScanCluster(1), "west");

    EXPECT_EQ(f.zrdx.getDataLayout(1), 1);
    EXPECT_EQ(f.zrdx.getDataLayout(2), 2);
    // Id -1 asks about the scans together, and the answer combines their layouts as bits: 1 for
    // the grid and 2 for the cube give 3. An index without scans gives 0.
    EXPECT_EQ(f.zrdx.getDataLayout(-1), 3);
    zrd::ZRDx empty;
    empty.create(f.dir + "/e.zrdx");
    EXPECT_EQ(empty.getDataLayout(-1), 0);
    EXPECT_TRUE(empty.getScanIDs().isEmpty());
}

TEST(ZRDxEntriesTest, CryptoNamesAndCompression)
{
    Fixture f(scan(1, "", "a.zrd", "<Crypto type=\"AES-256\" hash=\"00FF\"/>")
              + scan(2, "plain", "b.zrd", "<Crypto type=\"none\"/>") + scan(3, "c", "c.zrd"));
    // Type "none" doesn't count as encrypted, nor does a scan without a Crypto element.
    EXPECT_EQ(f.zrdx.getCryptedScans(), QList<qint64>({1}));
    EXPECT_EQ(f.zrdx.getCryptoHash(1), "00FF");
    EXPECT_EQ(f.zrdx.getCryptoHash(2), QString());
    // The first scan has an empty name, so it takes that of its container file without the suffix.
    EXPECT_EQ(f.zrdx.getScanNames(), QStringList({"a", "plain", "c"}));

    ASSERT_TRUE(f.zrdx.setCompression(3, 2.0f));
    const QDomElement compression = f.zrdx.getScanElement(3).firstChildElement("Compression");
    EXPECT_EQ(compression.attribute("type"), "ZRD");
    EXPECT_EQ(compression.attribute("version"), "2.0");
}

TEST(ZRDxEntriesTest, PreviewAndReferences)
{
    Fixture f(scan(1, "a", "a.zrd") + scan(2, "b", "b.zrd", "<Preview>/elsewhere/p.png</Preview>"));
    f.zrdx.setPreview(1, f.dir + "/Previews/a.png", true);
    // With true as the last argument setPreview stores the path relative to the index's folder;
    // getPreview joins the two again on request and leaves an absolute path as it is.
    EXPECT_EQ(f.zrdx.getPreview(1, false), "Previews/a.png");
    EXPECT_EQ(f.zrdx.getPreview(1, true), f.dir + "/Previews/a.png");
    EXPECT_EQ(f.zrdx.getPreview(2, true), "/elsewhere/p.png");
    f.zrdx.setPreview(1, "/abs/x.png", false);
    EXPECT_EQ(f.zrdx.getPreview(1, true), "/abs/x.png");
    EXPECT_EQ(f.zrdx.getPreview(3, true), QString());

    touch(f.dir + "/refs/photo.jpg");
    EXPECT_FALSE(f.zrdx.addReference(1, QString(), 0, true));
    ASSERT_TRUE(f.zrdx.addReference(1, f.dir + "/refs/photo.jpg", 1, true));
    ASSERT_TRUE(f.zrdx.addReference(1, "/tmp/notes.txt", 2, false));
    ASSERT_TRUE(f.zrdx.addReference(1, "/tmp/x", 7, false));
    EXPECT_EQ(f.zrdx.getReferences(1, -1),
              QStringList({f.dir + "/refs/photo.jpg", "/tmp/notes.txt", "/tmp/x"}));
    EXPECT_EQ(f.zrdx.getReferences(1, 1), QStringList({f.dir + "/refs/photo.jpg"}));
    // Type 7 was accepted when added but is found under type 0, whereas an empty path is refused.
    // Type -1 selects the references of every type, in the order they were added.
    EXPECT_EQ(f.zrdx.getReferences(1, 0), QStringList({"/tmp/x"}));
    EXPECT_TRUE(f.zrdx.getReferences(2, -1).isEmpty());
    EXPECT_EQ(zrd::ZRDxBase::referenceTypeName(3), "video");
}

TEST(ZRDxEntriesTest, DataTypes)
{
    Fixture f(scan(1, "a", "a.zrd", "<DataTypes><Data type=\"points\"/></DataTypes>")
              + scan(2, "b", "b.zrd"));
    struct Case {
        int layer;
        bool has;
    };
    // One "points" entry answers for several layer numbers, here 1 and 4. The numbers 0 and 9 are
    // no layers, so they are denied here and refused by setDataTypes below.
    const Case cases[] = {{1, true}, {4, true}, {5, false}, {7, false}, {0, false}, {9, false}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.layer);
        EXPECT_EQ(f.zrdx.hasDataType(1, c.layer), c.has);
    }
    EXPECT_FALSE(f.zrdx.setDataTypes(1, 0));
    EXPECT_FALSE(f.zrdx.setDataTypes(1, 9));
    EXPECT_TRUE(f.zrdx.setDataTypes(1, 2));
    // Layer 2 leaves a single entry in the list, so no second one is added beside "points".
    EXPECT_EQ(f.zrdx.getScanElement(1).firstChildElement("DataTypes").childNodes().size(), 1);
    EXPECT_TRUE(f.zrdx.setDataTypes(1, 6));
    // Layer 5 is reported after setting 6, since the two share an entry.
    EXPECT_TRUE(f.zrdx.hasDataType(1, 5));
    // Scan 2 had no DataTypes element, so the call has to create it.
    EXPECT_TRUE(f.zrdx.setDataTypes(2, 7));
    EXPECT_TRUE(f.zrdx.hasDataType(2, 7));
}

TEST(ZRDxEntriesTest, BoundingBoxOfScanPositions)
{
    const QByteArray extra = "<MaxDistance>5</MaxDistance><MinDistance>1</MinDistance>";
    Fixture f(scan(1, "a", "a.zrd", "<Motion>" + motionText(0, 0, 0) + "</Motion>" + extra)
              + scan(2, "b", "b.zrd", "<Motion>" + motionText(10, 0, 0) + "</Motion>" + extra));
    const cv::Mat_<double> with = f.zrdx.getBoundingBox(-1, true);
    cv::Mat_<double> expected(4, 2);
    // Rows are x, y, z and a homogeneous 1; columns are minimum and maximum. The scans stand at x
    // = 0 and x = 10, and true widens the box by MaxDistance, from 0 - 5 = -5 to 10 + 5 = 15.
    // MinDistance plays no part.
    expected << -5, 15, -5, 5, -5, 5, 1, 1;
    ASSERT_EQ(with.rows, 4);
    EXPECT_EQ(cv::norm(with, expected), 0.0);
    expected << 0, 10, 0, 0, 0, 0, 1, 1;
    EXPECT_EQ(cv::norm(f.zrdx.getBoundingBox(-1, false), expected), 0.0);
    expected << 10, 10, 0, 0, 0, 0, 1, 1;
    EXPECT_EQ(cv::norm(f.zrdx.getBoundingBox(2, false), expected), 0.0);

    // Under a project motion the box is in project coordinates; a cube size
    // widens it downwards and upwards only.
    f.zrdx.setProjectMotion(motion(0, 100, 0, 0));
    // QDomElement refers to the node in the loaded document, so the element added here is seen by
    // the next call. The inner appendChild returns the new CubeSize node, which then receives the
    // text.
    f.zrdx.getScanElement(1).appendChild(f.zrdx.getScanElement(1).ownerDocument().createElement("CubeSize"))
        .appendChild(f.zrdx.getScanElement(1).ownerDocument().createTextNode("2"));
    // The project motion shifts x from 0..10 to 100..110, and the cube size of 2 takes z to -2..2
    // while y stays flat.
    expected << 100, 110, 0, 0, -2, 2, 1, 1;
    EXPECT_EQ(cv::norm(f.zrdx.getBoundingBox(-1, false), expected), 0.0);

    zrd::ZRDx empty;
    empty.create(f.dir + "/e.zrdx");
    EXPECT_TRUE(empty.getBoundingBox(-1, true).empty());
}

TEST(ZRDxEntriesTest, ContentSummary)
{
    Fixture f(scan(1, "a", "a.zrd", "<RowCount>10</RowCount><ColCount>20</ColCount>"
                                    "<PointCount>999</PointCount>"
                                    "<DataTypes><Data type=\"reflection\"/></DataTypes>")
              + scan(2, "b", "b.zrd", "<PointCount>7</PointCount><RowCount>3</RowCount>",
                     " datatype=\"cube\"")
              + scan(3, "c", "c.zrd", "<RowCount>2</RowCount><ColCount>2</ColCount>"
                                      "<Inclinometer>" + motionText(0, 0, 0) + "</Inclinometer>",
                     " datatype=\"other\""));
    qint64 total = -1;
    // total and color start with values that the call must overwrite, so a result left unset would
    // show.
    bool rect = false, cube = false, refl = false, color = true, incl = false;
    f.zrdx.getContentInfo(total, rect, cube, refl, color, incl);
    // Scan 1 gives 10 * 20 = 200 in spite of its PointCount of 999, and scan 2 gives 7. Scan 3 has
    // another datatype and adds nothing for its 2 x 2 grid, yet its Inclinometer still counts.
    EXPECT_EQ(total, 200 + 7); // rectlinear counts its grid, a cube its points
    EXPECT_TRUE(rect);
    EXPECT_TRUE(cube);
    EXPECT_TRUE(refl);
    EXPECT_FALSE(color);
    EXPECT_TRUE(incl);
}

} // namespace kvt_index_ZRDxEntriesTest

/*
 * Checks the operations that change or inspect a whole index together with the files around it:
 * merging, integrity check, repair, renaming, removal, folding of the project motion and
 * registration state. Each test builds a small project in a temporary folder, with placeholder
 * containers and an index text put together by the helpers, then runs one operation and looks at
 * both the object and the disk. The order of setup matters: a container must exist when its index
 * is read, or the scan is dropped, so tests about lost containers delete them after the read.
 * Where an operation has to reach the file, the index is read again into a second object.
 */
#include "index/ZRDx.h"

#include "TestEnv.h"
#include "FileFaults.h"
#include "matrix/MatText.h"
#include "index/ZRDxTestUtil.h"
#include "ZrdTestUtil.h"
#include "writer/ZRDWriter.h"

#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

#include <cmath>

namespace kvt_index_ZRDxMaintenanceTest {

using namespace zrdxtest;

namespace {

// The shift sits in the last column, so matrices act on column vectors and pure shifts add up when
// multiplied: translation(10, 0, 0) times translation(1, 0, 0) is translation(11, 0, 0).
cv::Mat_<double> translation(double x, double y, double z)
{
    cv::Mat_<double> m = cv::Mat_<double>::eye(4, 4);
    m(0, 3) = x;
    m(1, 3) = y;
    m(2, 3) = z;
    return m;
}

// Gives a project whose motion is a pure shift along x, so expected scan positions can be worked
// out by adding.
QByteArray project(double x)
{
    return "<Project><Motion>" + motionText(x, 0, 0) + "</Motion></Project>";
}

// A rotation about z by angle with a translation.
cv::Mat_<double> motion(double angle, double x, double y, double z)
{
    // Only the upper left block is overwritten below, so the shift in the last column stays. The
    // result turns a point first and moves it afterwards.
    cv::Mat_<double> m = translation(x, y, z);
    m(0, 0) = std::cos(angle);
    m(0, 1) = -std::sin(angle);
    m(1, 0) = std::sin(angle);
    m(1, 1) = std::cos(angle);
    return m;
}

// Uses the library's own matrix text, so the numbers in the test file have the form that the index
// itself stores.
QByteArray motionElement(const cv::Mat_<double> &m)
{
    return "<Motion>" + cv::mat2QString(m).toUtf8() + "</Motion>";
}

} // namespace

// Both indexes use ids 0 and 1 and differ in their project motion, so the merge has to renumber
// the incoming scans and recompute their motions. The virtual scan v is in the source only to show
// that it is not taken over.
TEST(ZRDxMaintenanceTest, MergeRebasesMotionsCopiesContainersAndMakesIdsUnique)
{
    const QString target = kvtest::makeTempDir();
    const QString source = kvtest::makeTempDir();
    touch(target + "/a.zrd");
    touch(target + "/b.zrd");
    touch(source + "/c.zrd");
    touch(source + "/d.zrd");
    const QByteArray m = "<Motion>" + motionText(1, 0, 0) + "</Motion>";
    writeText(target + "/p.zrdx",
              index(project(100) + "<Scans>" + scan(0, "a", "a.zrd", m) + scan(1, "b", "b.zrd", m)
                    + "</Scans>"));
    writeText(source + "/q.zrdx",
              index(project(10) + "<Scans>" + scan(0, "c", "c.zrd", m) + scan(1, "d", "d.zrd", m)
                    + scan(5, "v", "v.zrd", m, " status=\"virtual\"") + "</Scans>"));

    zrd::ZRDx zrdx(target + "/p.zrdx");
    // The list also names the target's own file. It is passed over: a and b appear once in the
    // result, not twice.
    ASSERT_TRUE(zrdx.insertZRDX({target + "/p.zrdx", source + "/q.zrdx"}));
    // The incoming 0 and 1 are taken, so c and d get the next free ids 2 and 3. The virtual scan
    // gets none.
    EXPECT_EQ(zrdx.getScanIDs(), QList<qint64>({0, 1, 2, 3}));
    EXPECT_EQ(zrdx.getScanNames(), QStringList({"a", "b", "c", "d"}));
    // c sat at 10 + 1 in the other project; it stays there in ours.
    const cv::Mat_<double> c = zrdx.getScanMotion(2, zrdx.getProjectMotion());
    // For c to stay at 11 under a project motion of 100, its stored shift must become 11 - 100 =
    // -89; the project motion then brings it back to 11. The small tolerance allows for rounding
    // in the matrix arithmetic.
    EXPECT_LT(cv::norm(c, translation(11, 0, 0)), 1e-12);
    const cv::Mat_<double> a = zrdx.getScanMotion(0, zrdx.getProjectMotion());
    // Scans that were already in the target keep their motion: 100 + 1 = 101.
    EXPECT_LT(cv::norm(a, translation(101, 0, 0)), 1e-12);
    EXPECT_TRUE(QFileInfo::exists(target + "/c.zrd"));
    EXPECT_TRUE(QFileInfo::exists(target + "/d.zrd"));
    EXPECT_FALSE(QFileInfo::exists(target + "/v.zrd"));

    // Saved and read again, the merged scans are found through the copies.
    ASSERT_TRUE(saveAndLint(zrdx));
    zrd::ZRDx read(target + "/p.zrdx");
    EXPECT_EQ(read.getScanIDs(), QList<qint64>({0, 1, 2, 3}));
    expectXmllintAccepts(target + "/p.zrdx");
}

TEST(ZRDxMaintenanceTest, MergeKeepsRotatedScansWhereTheyWere)
{
    // Both projects rotated and moved: a scan's place in world coordinates
    // (project motion times stored motion) must survive the merge.
    const QString target = kvtest::makeTempDir();
    const QString source = kvtest::makeTempDir();
    touch(source + "/c.zrd");
    const cv::Mat_<double> p = motion(0.7, 100, -20, 3);
    const cv::Mat_<double> q = motion(-1.9, 4, 50, -2);
    const cv::Mat_<double> m = motion(2.5, 1, 2, 3);
    // The target has no scans, so the incoming scan can keep its id 0.
    writeText(target + "/p.zrdx", index("<Project>" + motionElement(p) + "</Project><Scans/>"));
    writeText(source + "/q.zrdx", index("<Project>" + motionElement(q) + "</Project><Scans>"
                                        + scan(0, "c", "c.zrd", motionElement(m), " status=\"registered\"")
                                        + "</Scans>"));
    zrd::ZRDx zrdx(target + "/p.zrdx");
    // The stored motion has to become inverse(p) * q * m, so that p times it gives q * m again.
    // With rotations the order of the factors matters; the pure shifts of the test above would
    // give the same sum in any order and could not show a mistake there.
    ASSERT_TRUE(zrdx.insertZRDX({source + "/q.zrdx"}));
    ASSERT_EQ(zrdx.getScanIDs(), QList<qint64>({0}));
    EXPECT_LT(cv::norm(zrdx.getScanMotion(0, zrdx.getProjectMotion()), cv::Mat_<double>(q * m)), 1e-9);
    ASSERT_TRUE(saveAndLint(zrdx));
    zrd::ZRDx read(target + "/p.zrdx");
    // This time the motion has gone through the text of the file, so the check also covers the
    // digits lost in writing it.
    EXPECT_LT(cv::norm(read.getScanMotion(0, read.getProjectMotion()), cv::Mat_<double>(q * m)), 1e-9);
}

TEST(ZRDxMaintenanceTest, MergeCopiesOnlyContainers)
{
    const QString target = kvtest::makeTempDir();
    const QString source = kvtest::makeTempDir();
    touch(source + "/c.zrd");
    touch(source + "/secret.txt");
    // The second entry names an existing file that is no container. An index from elsewhere must
    // not be able to pull arbitrary files into the project folder.
    writeText(source + "/q.zrdx", index("<Scans>" + scan(0, "c", "c.zrd") + scan(1, "s", "secret.txt")
                                        + "</Scans>"));
    writeText(source + "/future.zrdx", index("<Scans>" + scan(0, "c", "c.zrd") + "</Scans>", "1.1"));
    zrd::ZRDx zrdx;
    // Sets the path and an empty document without writing a file. The folder of this path is where
    // the merge puts its copies.
    zrdx.create(target + "/p.zrdx");
    // An index the reader refuses is not merged.
    EXPECT_FALSE(zrdx.insertZRDX({source + "/future.zrdx"}));
    EXPECT_TRUE(zrdx.getScanIDs().isEmpty());

    ASSERT_TRUE(zrdx.insertZRDX({source + "/q.zrdx"}));
    EXPECT_TRUE(QFileInfo::exists(target + "/c.zrd"));
    EXPECT_FALSE(QFileInfo::exists(target + "/secret.txt"));
    // Only the copy is withheld: the entry for the text file is still merged and has its id.
    EXPECT_EQ(zrdx.getScanIDs(), QList<qint64>({0, 1}));
}

TEST(ZRDxMaintenanceTest, UniqueIdsTakeTheLowestFreeCounter)
{
    struct Case {
        QList<int> ids;
        QList<qint64> expected;
    };
    // The first scan to use an id keeps it; a later one with the same id gets the lowest number
    // not in use, counted from 0. For 5, 5, 5 that gives 5, then 0, then 1. For 2, 0, 2 the last
    // scan finds 0 taken by the second and gets 1.
    const Case cases[] = {{{0, 1, 0, 1}, {0, 1, 2, 3}}, {{5, 5, 5}, {5, 0, 1}}, {{2, 0, 2}, {2, 0, 1}}};
    for (const Case &c : cases) {
        const QString dir = kvtest::makeTempDir();
        QByteArray scans;
        int n = 0;
        for (const int id : c.ids) {
            const QByteArray file = "s" + QByteArray::number(n++) + ".zrd";
            touch(dir + "/" + file);
            // The file name also serves as scan name. It is the only thing that identifies a scan
            // once the merge has changed the ids.
            scans += scan(id, file, file);
        }
        writeText(dir + "/other.zrdx", index("<Scans>" + scans + "</Scans>"));
        zrd::ZRDx zrdx;
        zrdx.create(dir + "/p.zrdx");
        ASSERT_TRUE(zrdx.insertZRDX({dir + "/other.zrdx"}));
        // Collects the new ids in the order in which the scans were written. The id list alone
        // would not tell which scan received which id.
        QList<qint64> inOrder;
        for (int i = 0; i < c.ids.size(); ++i) {
            const QString file = QString("s%1.zrd").arg(i);
            for (const qint64 id : zrdx.getScanIDs()) {
                if (zrdx.getScanName(id) == file) {
                    inOrder.append(id);
                }
            }
        }
        EXPECT_EQ(inOrder, c.expected);
    }
}

// A merge takes all listed files or none. The readable q.zrdx comes first in both lists, so a
// merge that added scans file by file would already hold a2 when the second file fails.
TEST(ZRDxMaintenanceTest, MergeWithAnUnreadableFileChangesNothing)
{
    const QString dir = kvtest::makeTempDir();
    touch(dir + "/a.zrd");
    writeText(dir + "/p.zrdx", index("<Scans>" + scan(0, "a", "a.zrd") + "</Scans>"));
    writeText(dir + "/q.zrdx", index("<Scans>" + scan(0, "a2", "a.zrd") + "</Scans>"));
    writeText(dir + "/broken.zrdx", "<ZRDX>");
    zrd::ZRDx zrdx(dir + "/p.zrdx");
    EXPECT_FALSE(zrdx.insertZRDX({dir + "/q.zrdx", dir + "/missing.zrdx"}));
    EXPECT_FALSE(zrdx.insertZRDX({dir + "/q.zrdx", dir + "/broken.zrdx"}));
    EXPECT_EQ(zrdx.getScanNames(), QStringList({"a"}));
    ASSERT_TRUE(saveAndLint(zrdx));
    // The save must not bring the refused scan in either, so the document is checked here as well
    // as the scan list above.
    EXPECT_FALSE(readText(dir + "/p.zrdx").contains("a2"));
}

TEST(ZRDxMaintenanceTest, IntegrityFindsDoubleNamesAndMissingContainers)
{
    const QString dir = kvtest::makeTempDir();
    touch(dir + "/a.zrd");
    touch(dir + "/b.zrd");
    touch(dir + "/c.zrd");
    writeText(dir + "/double.zrdx",
              index("<Scans>" + scan(0, "x", "a.zrd") + scan(1, "x", "b.zrd") + "</Scans>"));
    // The virtual scan points to a container that does not exist. That is allowed for this status,
    // so the index still passes.
    writeText(dir + "/ok.zrdx", index("<Scans>" + scan(0, "x", "a.zrd") + scan(1, "y", "b.zrd")
                                      + scan(2, "v", "none.zrd", "", " status=\"virtual\"")
                                      + scan(3, "z", "c.zrd") + "</Scans>"));
    EXPECT_FALSE(zrd::ZRDx::checkIntegrity(dir + "/double.zrdx", false));
    // No file of this name was written: an index that cannot be read fails the check.
    EXPECT_FALSE(zrd::ZRDx::checkIntegrity(dir + "/missing.zrdx", false));

    zrd::ZRDx zrdx(dir + "/ok.zrdx");
    EXPECT_TRUE(zrdx.checkIntegrity(false));
    // Removed only after the read. Had it been gone before, the reader would have dropped scan 3
    // and the object would have nothing to report.
    QFile::remove(dir + "/c.zrd");
    EXPECT_FALSE(zrdx.checkIntegrity(false));
    // The flag chooses the form of the answer: true lists scan names, false the full paths of the
    // containers.
    EXPECT_EQ(zrdx.getMissingFiles(true), QStringList({"z"}));
    EXPECT_EQ(zrdx.getMissingFiles(false), QStringList({dir + "/c.zrd"}));
}

TEST(ZRDxMaintenanceTest, IntegrityOpensContainersWhenAsked)
{
    const QString dir = kvtest::makeTempDir();
    // A placeholder made by touch() is enough for tests that look only at existence. The deep
    // check opens the container, so this one is written by the real writer and closed before it is
    // used.
    zrd::ZRDWriter writer(2.0f, 3);
    ASSERT_TRUE(writer.createNewZRDFile(dir + "/real.zrd", false));
    ASSERT_GT(writer.writeScanLineBlock(zrdtest::makeBlock(0, 0, 4, 5)), 0);
    ASSERT_TRUE(writer.close());
    touch(dir + "/fake.zrd");
    writeText(dir + "/real.zrdx", index("<Scans>" + scan(0, "r", "real.zrd")
                                        + scan(1, "v", "none.zrd", "", " status=\"virtual\"") + "</Scans>"));
    writeText(dir + "/fake.zrdx", index("<Scans>" + scan(0, "r", "real.zrd") + scan(1, "f", "fake.zrd")
                                        + "</Scans>"));
    // Passes although none.zrd does not exist: a virtual scan is left out of the deep check too.
    EXPECT_TRUE(zrd::ZRDx::checkIntegrity(dir + "/real.zrdx", true));
    // The placeholder exists, so only opening it finds the fault.
    EXPECT_TRUE(zrd::ZRDx::checkIntegrity(dir + "/fake.zrdx", false));
    EXPECT_FALSE(zrd::ZRDx::checkIntegrity(dir + "/fake.zrdx", true));
}

TEST(ZRDxMaintenanceTest, DoubleScansOfAnotherIndex)
{
    const QString dir = kvtest::makeTempDir();
    for (const char *f : {"a.zrd", "b.zrd", "sub/b.zrd", "sub/c.zrd"}) {
        touch(dir + "/" + f);
    }
    writeText(dir + "/p.zrdx", index("<Scans>" + scan(0, "a", "a.zrd") + scan(1, "b", "b.zrd") + "</Scans>"));
    writeText(dir + "/sub/q.zrdx", index("<Scans>" + scan(4, "c", "c.zrd") + scan(7, "bb", "b.zrd") + "</Scans>"));
    zrd::ZRDx zrdx(dir + "/p.zrdx");
    // Scans match by the file name of their container alone. b.zrd occurs in both indexes although
    // folder, id (1 and 7) and scan name (b and bb) differ. The result carries the name used in
    // this object, not the one in the other index.
    EXPECT_EQ(zrdx.getDoubleScans(dir + "/sub/q.zrdx"), QStringList({"b"}));
    // An index that cannot be read also gives an empty list, so an empty result alone does not
    // prove that there are no doubles.
    EXPECT_TRUE(zrdx.getDoubleScans(dir + "/nothing.zrdx").isEmpty());
}

TEST(ZRDxMaintenanceTest, RepairRemovesDuplicatesAndRenamesClashes)
{
    const QString dir = kvtest::makeTempDir();
    for (const char *f : {"a.zrd", "b.zrd", "gone.zrd"}) {
        touch(dir + "/" + f);
    }
    // One entry for each kind of trouble: scan 1 repeats the container of scan 0, scan 2 has its
    // own container but a name already in use, and scan 3 loses its container after the read.
    writeText(dir + "/p.zrdx", index("<Scans>" + scan(0, "x", "a.zrd") + scan(1, "x", "a.zrd")
                                     + scan(2, "x", "b.zrd") + scan(3, "lost", "gone.zrd")
                                     + "</Scans>"));
    zrd::ZRDx zrdx(dir + "/p.zrdx");
    QFile::remove(dir + "/gone.zrd");
    // The list holds the old name of each entry that was touched: x for the removed scan 1, x for
    // the renamed scan 2, and lost for scan 3. Scan 0 came first and stays as it was.
    EXPECT_EQ(zrdx.repair(), QStringList({"x", "x", "lost"}));
    EXPECT_EQ(zrdx.getScanIDs(), QList<qint64>({0, 2}));
    // The clashing scan takes the base name of its container, b.zrd, as its new name.
    EXPECT_EQ(zrdx.getScanNames(), QStringList({"x", "b"}));
    // Only the entry of the duplicate goes. Its container is still used by scan 0 and must not be
    // deleted with it.
    EXPECT_TRUE(QFileInfo::exists(dir + "/a.zrd"));
    EXPECT_TRUE(zrdx.checkIntegrity(false));
}

TEST(ZRDxMaintenanceTest, RenameScanChecksAndSaves)
{
    const QString dir = kvtest::makeTempDir();
    const QString outside = kvtest::makeTempDir();
    touch(dir + "/a.zrd");
    touch(dir + "/b.zrd");
    touch(dir + "/taken.zrd");
    touch(outside + "/o.zrd");
    writeText(dir + "/p.zrdx",
              index("<Scans>" + scan(0, "a", "a.zrd") + scan(1, "b", "b.zrd") + "<Scan id=\"2\">"
                    "<FilePath relative=\"false\">" + outside.toUtf8() + "/o.zrd</FilePath><Name>o</Name></Scan>"
                    + "</Scans>"));
    zrd::ZRDx zrdx(dir + "/p.zrdx");
    struct Case {
        qint64 id;
        const char *name;
        const char *file;
    };
    // One reason for refusal per row: an extension that is not lower case, an unknown id, the
    // scan's own present name, the name of another scan, a file that already exists, a path that
    // leaves the folder, a path into a subfolder, and a scan whose container lies outside the
    // index folder.
    const Case refused[] = {
        {0, "new", "new.ZRD"},       {9, "new", "new.zrd"},     {0, "a", "new.zrd"},
        {0, "b", "new.zrd"},         {0, "new", "taken.zrd"},   {0, "new", "../new.zrd"},
        {0, "new", "sub/new.zrd"},   {2, "new", "new.zrd"},
    };
    for (const Case &c : refused) {
        SCOPED_TRACE(c.file);
        EXPECT_FALSE(zrdx.renameScan(c.id, c.name, c.file));
        EXPECT_TRUE(QFileInfo::exists(dir + "/a.zrd"));
    }
    // A save over an existing index leaves a numbered backup, so its absence shows that no refused
    // call got as far as saving.
    EXPECT_FALSE(QFileInfo::exists(dir + "/p_0001.bak"));
    EXPECT_TRUE(QFileInfo::exists(outside + "/o.zrd"));
    EXPECT_FALSE(QFileInfo::exists(outside + "/new.zrd"));

    // Blanks around both the scan name and the file name are cut off before use. The call also
    // saves the index, which is why the file can be read below without a separate save.
    ASSERT_TRUE(zrdx.renameScan(0, "  Hall  ", " hall.zrd "));
    expectXmllintAccepts(dir + "/p.zrdx");
    EXPECT_FALSE(QFileInfo::exists(dir + "/a.zrd"));
    EXPECT_TRUE(QFileInfo::exists(dir + "/hall.zrd"));
    zrd::ZRDx read(dir + "/p.zrdx");
    EXPECT_EQ(read.getScanName(0), "Hall");
    EXPECT_EQ(read.getScanFilePath(0), dir + "/hall.zrd");
    // The entry keeps a path relative to the index folder, so the project can still be moved as a
    // whole.
    EXPECT_EQ(read.getScanElement(0).firstChildElement("FilePath").text(), "hall.zrd");
}

TEST(ZRDxMaintenanceTest, RenameScanTakesTheChunkIndexAlong)
{
    const QString dir = kvtest::makeTempDir();
    touch(dir + "/a.zrd");
    writeText(dir + "/a.zrdi", "index of a");
    touch(dir + "/b.zrd");
    // A leftover without a container of its own. It has to be replaced by the index of a, or
    // hall.zrd would end up beside an index that describes other data.
    writeText(dir + "/hall.zrdi", "left from an old hall.zrd");
    writeText(dir + "/p.zrdx", index("<Scans>" + scan(0, "a", "a.zrd") + scan(1, "b", "b.zrd") + "</Scans>"));
    zrd::ZRDx zrdx(dir + "/p.zrdx");
    ASSERT_TRUE(zrdx.renameScan(0, "Hall", "hall.zrd"));
    EXPECT_FALSE(QFileInfo::exists(dir + "/a.zrdi"));
    EXPECT_EQ(readText(dir + "/hall.zrdi"), QByteArray("index of a"));
    // Without an index beside it, none appears.
    ASSERT_TRUE(zrdx.renameScan(1, "Yard", "yard.zrd"));
    EXPECT_FALSE(QFileInfo::exists(dir + "/yard.zrdi"));
    EXPECT_FALSE(QFileInfo::exists(dir + "/b.zrdi"));
}

TEST(ZRDxMaintenanceTest, RenameScanIsUndoneWhenTheIndexCannotBeSaved)
{
    const QString dir = kvtest::makeTempDir();
    touch(dir + "/a.zrd");
    writeText(dir + "/a.zrdi", "index of a");
    const QByteArray text = index("<Scans>" + scan(0, "a", "a.zrd") + "</Scans>");
    writeText(dir + "/p.zrdx", text);
    zrd::ZRDx zrdx(dir + "/p.zrdx");
    // Starts as true, so that the false expected below can only come from the call.
    bool renamed = true;
    {
        // Renaming writes no data; saving the index does and fails.
        kvtest::FileSizeLimit limit(16);
        // The result is tested after the block, when the limit no longer applies to what the test
        // itself writes and reads.
        renamed = zrdx.renameScan(0, "Hall", "hall.zrd");
    }
    EXPECT_FALSE(renamed);
    EXPECT_TRUE(QFileInfo::exists(dir + "/a.zrd"));
    EXPECT_FALSE(QFileInfo::exists(dir + "/hall.zrd"));
    // The chunk index moved along with the container, so undoing the rename has to bring back both
    // files.
    EXPECT_EQ(readText(dir + "/a.zrdi"), QByteArray("index of a"));
    EXPECT_FALSE(QFileInfo::exists(dir + "/hall.zrdi"));
    EXPECT_EQ(readText(dir + "/p.zrdx"), text);
    // The object still describes the files, and the project finds the scan.
    EXPECT_EQ(zrdx.getScanName(0), "a");
    EXPECT_EQ(zrdx.getScanFilePath(0), dir + "/a.zrd");
    // The entry had no such attribute before the call. Undoing must restore the element itself and
    // not only the text of its path.
    EXPECT_FALSE(zrdx.getScanElement(0).firstChildElement("FilePath").hasAttribute("relative"));
    zrd::ZRDx read(dir + "/p.zrdx");
    EXPECT_EQ(read.getScanIDs(), QList<qint64>({0}));
    // Once the disk takes writes again, the same rename works.
    ASSERT_TRUE(zrdx.renameScan(0, "Hall", "hall.zrd"));
    EXPECT_TRUE(QFileInfo::exists(dir + "/hall.zrd"));
}

TEST(ZRDxMaintenanceTest, MergeCopiesUnderAFreeNameWhenTheTargetHoldsOne)
{
    const QString target = kvtest::makeTempDir();
    const QString first = kvtest::makeTempDir();
    const QString second = kvtest::makeTempDir();
    // Each a.zrd has its own content, so the checks below can tell whose file ended up under which
    // name.
    writeText(target + "/a.zrd", "ours");
    writeText(first + "/a.zrd", "first");
    writeText(second + "/a.zrd", "second");
    // a_1.zrd is named by an entry of ours whose container is offline: a
    // copy must not take its place either.
    writeText(target + "/p.zrdx",
              index("<Scans>" + scan(0, "a", "a.zrd") + scan(1, "offline", "a_1.zrd") + "</Scans>"));
    writeText(first + "/q.zrdx", index("<Scans>" + scan(0, "b", "a.zrd") + "</Scans>"));
    // An absolute path in the other index is followed, and the copy named.
    writeText(second + "/r.zrdx", index("<Scans><Scan id=\"0\"><FilePath relative=\"false\">" + second.toUtf8()
                                        + "/a.zrd</FilePath><Name>c</Name></Scan></Scans>"));
    zrd::ZRDx zrdx(target + "/p.zrdx");
    ASSERT_TRUE(zrdx.insertZRDX({first + "/q.zrdx", second + "/r.zrdx"}));
    // After the merge the offline entry is listed too, at ids[1], so the two merged scans are
    // found at ids[2] and ids[3].
    ASSERT_EQ(zrdx.getScanNames(), QStringList({"a", "offline", "b", "c"}));
    const QList<qint64> ids = zrdx.getScanIDs();
    EXPECT_EQ(readText(zrdx.getScanFilePath(ids[0])), QByteArray("ours"));
    // a.zrd exists and a_1.zrd is reserved by the offline entry, so the first copy becomes
    // a_2.zrd. That name is then taken as well, and the second copy becomes a_3.zrd.
    EXPECT_EQ(zrdx.getScanFilePath(ids[2]), target + "/a_2.zrd");
    EXPECT_EQ(readText(target + "/a_2.zrd"), QByteArray("first"));
    EXPECT_EQ(zrdx.getScanFilePath(ids[3]), target + "/a_3.zrd");
    EXPECT_EQ(readText(target + "/a_3.zrd"), QByteArray("second"));
    EXPECT_FALSE(QFileInfo::exists(target + "/a_1.zrd"));
    ASSERT_TRUE(saveAndLint(zrdx));
    zrd::ZRDx read(target + "/p.zrdx");
    // A plain read drops the offline scan again because its container is still missing.
    EXPECT_EQ(read.getScanNames(), QStringList({"a", "b", "c"}));
}

TEST(ZRDxMaintenanceTest, RemoveScanDeletesOnlyItsOwnFiles)
{
    const QString dir = kvtest::makeTempDir();
    const QString outside = kvtest::makeTempDir();
    touch(dir + "/a.zrd");
    touch(dir + "/a.zrdi");
    touch(dir + "/Previews/a.png");
    touch(dir + "/b.zrd");
    touch(outside + "/keep.zrd");
    touch(outside + "/keep.png");
    // Scan 0 keeps all its files inside the index folder, scan 1 has its preview outside, and scan
    // 2 its container.
    writeText(dir + "/p.zrdx",
              index("<Scans>" + scan(0, "a", "a.zrd", "<Preview>Previews/a.png</Preview>")
                    + scan(1, "b", "b.zrd", "<Preview>" + outside.toUtf8() + "/keep.png</Preview>")
                    + "<Scan id=\"2\"><FilePath relative=\"false\">" + outside.toUtf8()
                    + "/keep.zrd</FilePath></Scan>" + "</Scans>"));
    zrd::ZRDx zrdx(dir + "/p.zrdx");
    // An unknown id is reported as a failure and does not add an entry, unlike the setters, which
    // create one.
    EXPECT_FALSE(zrdx.removeScan(7, true));
    ASSERT_TRUE(zrdx.removeScan(0, true));
    EXPECT_FALSE(QFileInfo::exists(dir + "/a.zrd"));
    EXPECT_FALSE(QFileInfo::exists(dir + "/a.zrdi"));
    EXPECT_FALSE(QFileInfo::exists(dir + "/Previews/a.png"));
    ASSERT_TRUE(zrdx.removeScan(1, true));
    ASSERT_TRUE(zrdx.removeScan(2, true));
    // Files outside the index folder survive even though deletion was asked for; the entries that
    // named them are gone all the same.
    EXPECT_TRUE(QFileInfo::exists(outside + "/keep.png"));
    EXPECT_TRUE(QFileInfo::exists(outside + "/keep.zrd"));
    EXPECT_TRUE(zrdx.getScanIDs().isEmpty());
    // Without deleting, the entry goes and the container stays.
    touch(dir + "/c.zrd");
    // Naming an unused id creates its entry, so scan 3 exists without having been read from a
    // file.
    zrdx.setScanName(3, "c");
    zrdx.getScanElement(3).appendChild(zrdx.getScanElement(3).ownerDocument().createElement("FilePath"));
    EXPECT_TRUE(zrdx.removeScan(3, false));
    EXPECT_TRUE(QFileInfo::exists(dir + "/c.zrd"));
}

TEST(ZRDxMaintenanceTest, RemoveIndexDeletesItsFilesAndOwnBackups)
{
    const QString dir = kvtest::makeTempDir();
    const QString outside = kvtest::makeTempDir();
    for (const char *f : {"a.zrd", "a.zrdi", "p_0001.bak", "p_0002.bak", "other_0001.bak", "notes.txt"}) {
        touch(dir + "/" + f);
    }
    touch(outside + "/x.zrd");
    // The second path is written as relative but climbs out of the folder. What counts is where
    // the path ends up, not how it is written, so x.zrd must stay.
    writeText(dir + "/p.zrdx", index("<Scans>" + scan(0, "a", "a.zrd")
                                     + scan(1, "x", "../" + QFileInfo(outside).fileName().toUtf8()
                                                        + "/x.zrd")
                                     + "</Scans>"));
    EXPECT_FALSE(zrd::ZRDxBase::removeZRDX(dir + "/none.zrdx", true));
    ASSERT_TRUE(zrd::ZRDxBase::removeZRDX(dir + "/p.zrdx", true));
    // Index, container, chunk index and both backups of p are gone. A backup with another base
    // name and the unrelated text file stay.
    EXPECT_EQ(QDir(dir).entryList(QDir::Files, QDir::Name), QStringList({"notes.txt", "other_0001.bak"}));
    EXPECT_TRUE(QFileInfo::exists(outside + "/x.zrd"));
}

TEST(ZRDxMaintenanceTest, ProjectMotionFoldsIntoScans)
{
    const QString dir = kvtest::makeTempDir();
    for (const char *f : {"a.zrd", "b.zrd", "c.zrd"}) {
        touch(dir + "/" + f);
    }
    const QByteArray m = "<Motion>" + motionText(1, 2, 3) + "</Motion>";
    // Three cases: an ordinary scan with a motion, an origin scan with the same motion, and a scan
    // without any.
    writeText(dir + "/p.zrdx", index(project(10) + "<Scans>" + scan(0, "a", "a.zrd", m)
                                     + scan(1, "b", "b.zrd", m, " status=\"origin\"")
                                     + scan(2, "c", "c.zrd") + "</Scans>"));
    zrd::ZRDx zrdx(dir + "/p.zrdx");
    ASSERT_TRUE(zrdx.applyProjectMotion());
    // The project motion is now exactly the identity, having been moved into the scans.
    EXPECT_EQ(cv::norm(zrdx.getProjectMotion(), cv::Mat_<double>::eye(4, 4)), 0.0);
    const cv::Mat_<double> eye = cv::Mat_<double>::eye(4, 4);
    // With the identity as project motion the call returns what the scan stores: 10 + 1 = 11 along
    // x, y and z unchanged.
    EXPECT_LT(cv::norm(zrdx.getScanMotion(0, eye), translation(11, 2, 3)), 1e-12);
    // The origin scan does not become 11, 2, 3 like scan 0; its motion is set to the identity.
    EXPECT_EQ(zrdx.getScanElement(1).firstChildElement("Motion").text(), cv::mat2QString(eye));
    EXPECT_TRUE(zrdx.getScanElement(2).firstChildElement("Motion").isNull());

    const QByteArray before = zrdx.getScanElement(0).firstChildElement("Motion").text().toUtf8();
    ASSERT_TRUE(zrdx.applyProjectMotion());
    // A second call multiplies by the identity and must leave the text the same to the last digit,
    // so repeating it is harmless.
    EXPECT_EQ(zrdx.getScanElement(0).firstChildElement("Motion").text().toUtf8(), before);
}

TEST(ZRDxMaintenanceTest, RegistrationState)
{
    struct Case {
        const char *name;
        QByteArray scans;
        QByteArray registration;
        bool registered;
    };
    const QByteArray m = "<Motion>" + motionText(0, 0, 0) + "</Motion>";
    // Without a Registration element the scans decide: each enabled one needs a motion and a
    // status other than none, and a missing status is accepted. With the element present its
    // process decides, so running or no process at all means not registered even though the scan
    // has a motion.
    const Case cases[] = {
        {"all placed", scan(0, "a", "a.zrd", m, " status=\"registered\"") + scan(1, "b", "b.zrd", m)
             + scan(2, "c", "c.zrd", m, " status=\"origin\""), "", true},
        {"disabled none", scan(0, "a", "a.zrd", m) + scan(1, "b", "b.zrd", m, " status=\"none\" enabled=\"false\""),
         "", true},
        {"enabled none", scan(0, "a", "a.zrd", m) + scan(1, "b", "b.zrd", m, " status=\"none\""), "", false},
        {"empty motion", scan(0, "a", "a.zrd", "<Motion/>", " status=\"registered\""), "", false},
        {"process done", scan(0, "a", "a.zrd", m), "<Registration><Process status=\"Done\"/></Registration>", true},
        {"process running", scan(0, "a", "a.zrd", m), "<Registration><Process status=\"running\"/></Registration>",
         false},
        {"no process", scan(0, "a", "a.zrd", m), "<Registration/>", false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString dir = kvtest::makeTempDir();
        for (const char *f : {"a.zrd", "b.zrd", "c.zrd"}) {
            touch(dir + "/" + f);
        }
        writeText(dir + "/p.zrdx", index("<Scans>" + c.scans + "</Scans>" + c.registration));
        zrd::ZRDx zrdx(dir + "/p.zrdx");
        EXPECT_EQ(zrdx.isRegistered(), c.registered);
    }

    const QString dir = kvtest::makeTempDir();
    writeText(dir + "/p.zrdx", index("<Registration><Process status=\"extern\"/></Registration>"));
    zrd::ZRDx zrdx(dir + "/p.zrdx");
    EXPECT_TRUE(zrdx.isExternRegistration(false));
    // Passing true reports the state and clears it, so the next call answers false. The call
    // before, with false, only looked.
    EXPECT_TRUE(zrdx.isExternRegistration(true));
    EXPECT_FALSE(zrdx.isExternRegistration(true));
    EXPECT_TRUE(zrdx.isRegistered());
}

} // namespace kvt_index_ZRDxMaintenanceTest

/*
 * Checks the index class itself: which files and scans a read accepts, what a save writes, and
 * what remains when either fails. Most tests write an index text into a fresh folder, read it, and
 * compare the object or the bytes saved from it. Two rules run through them: a refused read leaves
 * the loaded document and its path alone, and a failed save leaves the file on disk alone. Several
 * lookups create what they do not find, so the order of calls in a test can decide what the
 * document holds.
 */
#include "index/ZRDx.h"

#include "TestEnv.h"
#include "FileFaults.h"
#include "XmlFaults.h"
#include "index/ZRDxTestUtil.h"

#include <QDomDocument>
#include <QDir>
#include <QFileInfo>
#include <gtest/gtest.h>

namespace kvt_index_ZRDxTest {

using namespace zrdxtest;

namespace {

// Lets expected ids be written as a list inside the test macros. The parentheses of the call keep
// the preprocessor from splitting the list at its commas.
QList<qint64> ids(std::initializer_list<qint64> list)
{
    return QList<qint64>(list);
}

// The order is that of the text, not of the number: a_10000.bak comes before a_9999.bak. Expected
// lists have to follow it.
QStringList backupNames(const QString &dir)
{
    return QDir(dir).entryList({QStringLiteral("*.bak")}, QDir::Files, QDir::Name);
}

cv::Mat_<double> translation(double x, double y, double z)
{
    cv::Mat_<double> m = cv::Mat_<double>::eye(4, 4);
    m(0, 3) = x;
    m(1, 3) = y;
    m(2, 3) = z;
    return m;
}

} // namespace

TEST(ZRDxTest, VersionDecidesWhetherAFileIsRead)
{
    struct Case {
        QByteArray version; // null: no attribute
        bool accepted;
    };
    // Only a number above 1.0 is refused. An older version, a missing attribute and a text that is
    // no number are all read.
    const Case cases[] = {{"1.1", false}, {"2", false}, {"1.0", true}, {"0.9", true},
                          {QByteArray(), true}, {"abc", true}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.version.isNull() ? "none" : c.version.constData());
        const QString dir = kvtest::makeTempDir();
        touch(dir + "/a.zrd");
        writeText(dir + "/s.zrdx", index("<Scans>" + scan(3, "a", "a.zrd") + "</Scans>", c.version));
        zrd::ZRDx zrdx;
        EXPECT_EQ(zrdx.readZRDxXMLFile(dir + "/s.zrdx"), c.accepted);
        // A refused file must not leave some of its scans behind in a new object.
        EXPECT_EQ(zrdx.getScanIDs(), c.accepted ? ids({3}) : ids({}));
    }
}

TEST(ZRDxTest, FailedReadLeavesTheIndexAsItWas)
{
    const QString dir = kvtest::makeTempDir();
    touch(dir + "/a.zrd");
    writeText(dir + "/good.zrdx", index("<Scans>" + scan(1, "a", "a.zrd") + "</Scans>"));
    writeText(dir + "/broken.zrdx", "<ZRDX version=\"1.0\"><Scans>");
    writeText(dir + "/future.zrdx", index("<Scans/>", "1.1"));

    zrd::ZRDx zrdx(dir + "/good.zrdx");
    ASSERT_EQ(zrdx.getScanIDs(), ids({1}));
    for (const char *name : {"broken.zrdx", "future.zrdx", "missing.zrdx"}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(zrdx.readZRDxXMLFile(dir + "/" + name));
        // The path has to stay together with the document. Had it moved to the refused file, the
        // save below would write the good index over it.
        EXPECT_EQ(zrdx.getFilePath(), dir + "/good.zrdx");
        EXPECT_EQ(zrdx.getScanIDs(), ids({1}));
        EXPECT_EQ(zrdx.getScanName(1), "a");
    }
    // A save after the refusals writes the good document, not an empty one.
    ASSERT_TRUE(saveAndLint(zrdx));
    zrd::ZRDx again(dir + "/good.zrdx");
    EXPECT_EQ(again.getScanIDs(), ids({1}));
}

TEST(ZRDxTest, ReadKeepsOnlyScansWithAnExistingContainerOrVirtual)
{
    const QString dir = kvtest::makeTempDir();
    touch(dir + "/a.zrd");
    touch(dir + "/sub/b.zrd");
    touch(dir + "/c.zrd");
    // Scan 3 loses its container, scan 5 has no path, and id 7 occurs twice. The status of scan 4
    // is written with blanks and a capital letter and must still be recognised as virtual.
    const QByteArray body = "<Scans>"
                            + scan(1, "a", "a.zrd")
                            + scan(2, "b", "sub/b.zrd")
                            + scan(3, "gone", "gone.zrd")
                            + scan(4, "virt", "none.zrd", "", " status=\" Virtual \"")
                            + "<Scan id=\"5\"><Name>no path</Name></Scan>"
                            + scan(7, "first", "a.zrd")
                            + scan(7, "second", "c.zrd")
                            + "</Scans>";
    writeText(dir + "/s.zrdx", index(body));
    zrd::ZRDx zrdx(dir + "/s.zrdx");
    // Scans 3 and 5 are left out. Of the two entries with id 7 the later one wins, as its name
    // shows.
    EXPECT_EQ(zrdx.getScanIDs(), ids({1, 2, 4, 7}));
    EXPECT_EQ(zrdx.getScanName(7), "second");
    // A relative path is resolved against the folder of the index, not the working directory.
    EXPECT_EQ(zrdx.getScanFilePath(2), QDir::cleanPath(dir + "/sub/b.zrd"));
    // The dropped container is remembered, the virtual scan's is not.
    EXPECT_EQ(zrdx.getFilesMissingAtRead(), QStringList{QDir::cleanPath(dir + "/gone.zrd")});

    // The scan without FilePath stays in the file untouched.
    ASSERT_TRUE(saveAndLint(zrdx));
    EXPECT_TRUE(readText(dir + "/s.zrdx").contains("<Scan id=\"5\">\n      <Name>no path</Name>"));
}

TEST(ZRDxTest, AFolderIsNoContainer)
{
    // An empty "FilePath" names the index folder itself.
    const QString dir = kvtest::makeTempDir();
    // A folder with the extension of a container: it exists and its name fits, but it is no file.
    QDir().mkpath(dir + "/sub.zrd");
    writeText(dir + "/s.zrdx", index("<Scans><Scan id=\"1\"><FilePath/></Scan>"
                                     "<Scan id=\"2\"><FilePath>sub.zrd</FilePath></Scan></Scans>"));
    zrd::ZRDx zrdx(dir + "/s.zrdx");
    EXPECT_TRUE(zrdx.getScanIDs().isEmpty());
}

TEST(ZRDxTest, AnIndexWithoutDocumentIsNeverSaved)
{
    const QString dir = kvtest::makeTempDir();
    const QByteArray good = index("<Scans/>");
    writeText(dir + "/s.zrdx", good);
    writeText(dir + "/broken.zrdx", "<ZRDX");

    zrd::ZRDx empty;
    EXPECT_FALSE(empty.saveZRDxXMLFile(dir + "/s.zrdx"));
    // Built on a file that does not read: the path is kept, the document is
    // empty, and a save must not put an empty file there.
    zrd::ZRDx broken(dir + "/broken.zrdx");
    EXPECT_FALSE(broken.saveZRDxXMLFile());
    EXPECT_FALSE(broken.saveZRDxXMLFile(dir + "/s.zrdx"));
    EXPECT_EQ(readText(dir + "/s.zrdx"), good);
    EXPECT_EQ(readText(dir + "/broken.zrdx"), QByteArray("<ZRDX"));
    // Refusing comes before any backup is made, so the folder is left without traces of the three
    // attempts.
    EXPECT_TRUE(backupNames(dir).isEmpty());
}

TEST(ZRDxTest, TextsAreWrittenSoThatTheFileReadsBack)
{
    const QString dir = kvtest::makeTempDir();
    zrd::ZRDx zrdx;
    zrdx.create(dir + "/s.zrdx");
    // Markup characters, both kinds of quotes, the sequence that ends a CDATA section, and a
    // character beyond 16 bits. That one is a pair of surrogates in a QString and must not be
    // dropped like the single one below.
    const QString special = QString::fromUtf8("a&b <c> \"d\" 'e' ]]> \xc3\xa4\xf0\x9f\x98\x80");
    // 0x01, 0xFFFF and a surrogate without its partner are not allowed in XML; the tab is. So x,
    // y, z, tab and w should remain.
    const QString control = QStringLiteral("x") + QChar(0x01) + QStringLiteral("y") + QChar(0xFFFF)
                            + QChar(0xD800) + QStringLiteral("z\tw");
    zrdx.setScanName(0, special);
    zrdx.setScanName(1, control);
    zrdx.setScanCluster(1, control);
    zrdx.addReference(1, control, 2, false);
    ASSERT_TRUE(saveAndLint(zrdx));

    zrd::ZRDx read;
    ASSERT_TRUE(read.readZRDxXMLFile(dir + "/s.zrdx"));
    // These scans have no container and a read drops such entries, so the texts are looked up in
    // the plain document.
    QDomDocument doc;
    ASSERT_TRUE(doc.setContent(readText(dir + "/s.zrdx")));
    const QDomNodeList scans = doc.elementsByTagName("Scan");
    ASSERT_EQ(scans.size(), 2);
    EXPECT_EQ(scans.at(0).firstChildElement("Name").text(), special);
    // Characters XML cannot hold are dropped, the rest is kept.
    EXPECT_EQ(scans.at(1).firstChildElement("Name").text(), "xyz\tw");
    // By the XML standard a bare tab in an attribute is read as a blank, so its return as a tab is
    // a stricter test than in the element above.
    EXPECT_EQ(scans.at(1).toElement().attribute("cluster"), "xyz\tw");
}

TEST(ZRDxTest, UnknownIdGetsANewEntryWithUuid)
{
    const QString dir = kvtest::makeTempDir();
    writeText(dir + "/s.zrdx", index("<Project/>"));
    zrd::ZRDx zrdx(dir + "/s.zrdx");
    ASSERT_TRUE(zrdx.getScanIDs().isEmpty());
    // Even this getter adds an entry for an unknown id, together with the Scans element that the
    // file lacked. Code that only wants to ask should check the id list first.
    EXPECT_TRUE(zrdx.getInclinometer(42).empty());
    EXPECT_EQ(zrdx.getScanIDs(), ids({42}));
    const QDomElement scan = zrdx.getScanElement(42);
    EXPECT_EQ(scan.parentNode().nodeName(), "Scans");
    EXPECT_EQ(scan.attribute("id"), "42");
    EXPECT_FALSE(QUuid(scan.attribute("uuid")).isNull());
    EXPECT_EQ(zrdx.getUuid(42), QUuid(scan.attribute("uuid")));
    // Lookups that test the map first add nothing.
    EXPECT_EQ(zrdx.getCryptoHash(43), QString());
    EXPECT_EQ(zrdx.getScanIDs(), ids({42}));
}

TEST(ZRDxTest, ProjectMotionIsReadAndCreated)
{
    const QString dir = kvtest::makeTempDir();
    writeText(dir + "/fifteen.zrdx",
              index("<Project><Motion>1 0 0 0 0 1 0 0 0 0 1 0 0 0 0</Motion></Project>"));
    writeText(dir + "/moved.zrdx",
              index("<Project><Motion>" + motionText(1, 2, 3) + "</Motion></Project>"));
    writeText(dir + "/none.zrdx", index("<Scans/>"));

    // Fifteen numbers do not make a 4 by 4 matrix. The result is empty and not the identity, so
    // callers have to test for it.
    EXPECT_TRUE(zrd::ZRDx(dir + "/fifteen.zrdx").getProjectMotion().empty());
    EXPECT_EQ(cv::norm(zrd::ZRDx(dir + "/moved.zrdx").getProjectMotion(), translation(1, 2, 3)), 0.0);

    zrd::ZRDx none(dir + "/none.zrdx");
    // With no motion in the file the getter returns the identity and also puts it into the
    // document: it is the only call before the save, yet the saved file holds a project motion.
    EXPECT_EQ(cv::norm(none.getProjectMotion(), cv::Mat_<double>::eye(4, 4)), 0.0);
    ASSERT_TRUE(saveAndLint(none));
    const QByteArray saved = readText(dir + "/none.zrdx");
    EXPECT_TRUE(saved.contains("<Project>\n    <Motion>1.0000000000000000 0.0000000000000000"));
}

TEST(ZRDxTest, CreateWritesNothingAndSaveWritesTheFormat)
{
    const QString dir = kvtest::makeTempDir();
    const QString path = dir + "/Scans.zrdx";
    zrd::ZRDx zrdx;
    ASSERT_TRUE(zrdx.create(path));
    // The path is only remembered; nothing reaches the disk before the first save.
    EXPECT_FALSE(QFileInfo::exists(path));
    EXPECT_EQ(zrdx.getZRDxVersion(), 1.0);
    zrdx.setProjectMotion(translation(1, 0, 0));
    zrdx.setScanName(0, "Scan 0");

    ASSERT_TRUE(saveAndLint(zrdx, QString()));
    const QByteArray text = readText(path);
    // A document made by create() carries a document type, whereas one read from a file without it
    // is saved without it.
    EXPECT_TRUE(text.startsWith("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE ZRDX>\n<ZRDX "
                                "version=\"1.0\">\n  <Project>\n    <Created>"))
        << text.constData();
    EXPECT_TRUE(text.contains("\n    <Scan ")) << text.constData();
    EXPECT_TRUE(text.contains("\n      <Name>Scan 0</Name>\n")) << text.constData();
    expectXmllintAccepts(path);
    // No temporary file is left behind.
    EXPECT_EQ(QDir(dir).entryList(QDir::Files), QStringList{"Scans.zrdx"});

    zrd::ZRDx read(path);
    EXPECT_EQ(cv::norm(read.getProjectMotion(), translation(1, 0, 0)), 0.0);
}

// Bytes coded before the save are what the save itself writes; none are
// never written.
TEST(ZRDxTest, BytesCodedBeforeTheSaveAreWhatTheSaveWrites)
{
    const QString dir = kvtest::makeTempDir();
    zrd::ZRDx zrdx;
    ASSERT_TRUE(zrdx.create(dir + "/a.zrdx"));
    zrdx.setScanName(0, "Scan 0");
    zrdx.setScanCluster(0, "near");
    // Coding and writing are separate steps, so the bytes can be made once and handed to the save
    // later.
    const QByteArray bytes = zrdx.toXmlBytes();
    ASSERT_TRUE(zrdx.saveZRDxXMLFile(dir + "/a.zrdx", bytes));
    ASSERT_TRUE(zrdx.saveZRDxXMLFile(dir + "/b.zrdx"));
    EXPECT_EQ(readText(dir + "/a.zrdx"), bytes);
    // Coding the unchanged document again gives the same bytes, so both ways of saving are equal.
    EXPECT_EQ(readText(dir + "/b.zrdx"), bytes);
    expectXmllintAccepts(dir + "/a.zrdx");
    // Empty bytes are refused before a file is created. This is also what an object without a
    // document produces, as the last line shows, so it cannot overwrite an index with nothing.
    EXPECT_FALSE(zrdx.saveZRDxXMLFile(dir + "/c.zrdx", QByteArray()));
    EXPECT_FALSE(QFileInfo::exists(dir + "/c.zrdx"));
    EXPECT_TRUE(zrd::ZRDx().toXmlBytes().isEmpty());
}

TEST(ZRDxTest, FailedWriteFailsAndKeepsTheIndex)
{
    const QString dir = kvtest::makeTempDir();
    const QString path = dir + "/s.zrdx";
    const QByteArray old = index("<Scans/>");
    writeText(path, old);
    zrd::ZRDx zrdx(path);
    // The change makes the new text differ from the file, so the comparison below would notice a
    // partial write.
    zrdx.setProjectMotion(translation(1, 2, 3));
    bool saved = true;
    {
        // A disk that takes no more bytes, whoever runs the test.
        kvtest::FileSizeLimit limit(16);
        saved = zrdx.saveZRDxXMLFile();
    }
    EXPECT_FALSE(saved);
    EXPECT_EQ(readText(path), old);
    // Neither a temporary file nor a backup is left.
    EXPECT_EQ(QDir(dir).entryList(QDir::Files), QStringList{"s.zrdx"});
}

TEST(ZRDxTest, BackupsAreNumberedAndPruned)
{
    struct Case {
        const char *name;
        QStringList before;
        QStringList after; // besides the index itself
        QString newest;
    };
    QStringList twelve;
    for (int i = 1; i <= 12; ++i) {
        twelve << QString::asprintf("a_%04d.bak", i);
    }
    // Saving with twelve backups drops the two oldest, 0001 and 0002, and adds 0013, which leaves
    // eleven.
    QStringList expectedTwelve = twelve.mid(2);
    expectedTwelve << "a_0013.bak";
    // The next number is one above the highest backup of the same base name, so x_abc.bak and
    // b_0007.bak neither count nor get deleted. Numbers are compared as values: after 9999 and
    // 10000 comes 10001, although a_9999.bak is last in text order.
    const Case cases[] = {
        {"none", {}, {"a_0001.bak"}, "a_0001.bak"},
        {"twelve", twelve, expectedTwelve, "a_0013.bak"},
        {"foreign", {"x_abc.bak"}, {"a_0001.bak", "x_abc.bak"}, "a_0001.bak"},
        {"other index", {"b_0007.bak"}, {"a_0001.bak", "b_0007.bak"}, "a_0001.bak"},
        {"past 9999", {"a_9999.bak", "a_10000.bak"}, {"a_10000.bak", "a_10001.bak", "a_9999.bak"},
         "a_10001.bak"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        const QString dir = kvtest::makeTempDir();
        for (const QString &name : c.before) {
            writeText(dir + "/" + name, "old");
        }
        const QByteArray previous = index("<Scans/>");
        writeText(dir + "/a.zrdx", previous);
        zrd::ZRDx zrdx(dir + "/a.zrdx");
        zrdx.setProjectMotion(translation(5, 0, 0));
        ASSERT_TRUE(saveAndLint(zrdx));
        EXPECT_EQ(backupNames(dir), c.after);
        // The newest backup must hold the file as it was before this save, not the text just
        // written.
        EXPECT_EQ(readText(dir + "/" + c.newest), previous);
        EXPECT_NE(readText(dir + "/a.zrdx"), previous);
    }
}

TEST(ZRDxTest, IndexFailingTheCheckIsBackedUpNotDeleted)
{
    const QString dir = kvtest::makeTempDir();
    // Two scans of one name and a container that is gone after reading.
    touch(dir + "/a.zrd");
    touch(dir + "/b.zrd");
    const QByteArray previous =
        index("<Scans>" + scan(1, "same", "a.zrd") + scan(2, "same", "b.zrd") + "</Scans>");
    writeText(dir + "/s.zrdx", previous);
    // Makes sure that the input really fails the check, or the test would show nothing.
    ASSERT_FALSE(zrd::ZRDx::checkIntegrity(dir + "/s.zrdx", false));
    zrd::ZRDx zrdx(dir + "/s.zrdx");
    ASSERT_TRUE(saveAndLint(zrdx));
    EXPECT_EQ(readText(dir + "/s_0001.bak"), previous);
}

TEST(ZRDxTest, StatusFlagsReadAndWrite)
{
    struct ReadCase {
        QByteArray attrs;
        int status;
    };
    // Bit 1 means disabled and is added to the status: extern is 8, so a disabled extern scan
    // gives 9. Without a status the scan counts as extern, with an unknown one as 0. Case and
    // outer blanks do not matter. For enabled, true and 1 are accepted, while yes counts as
    // disabled.
    const ReadCase reads[] = {
        {"", 8},
        {" status=\" Registered \"", 4},
        {" status=\"origin\"", 64},
        {" status=\"VIRTUAL\"", 128},
        {" status=\"none\"", 0},
        {" status=\"whatever\"", 0},
        {" status=\"extern\" enabled=\"yes\"", 9},
        {" status=\"registered\" enabled=\"1\"", 4},
        {" enabled=\" TRUE \"", 8},
        {" enabled=\"false\"", 9},
    };
    const QString dir = kvtest::makeTempDir();
    touch(dir + "/a.zrd");
    for (const ReadCase &c : reads) {
        SCOPED_TRACE(c.attrs.constData());
        writeText(dir + "/s.zrdx",
                  index("<Scans><Scan id=\"1\"" + c.attrs + "><FilePath>a.zrd</FilePath></Scan></Scans>"));
        zrd::ZRDx zrdx;
        ASSERT_TRUE(zrdx.readZRDxXMLFile(dir + "/s.zrdx"));
        EXPECT_EQ(zrdx.getStatus(1), c.status);
    }

    struct WriteCase {
        int flags;
        const char *status;
        const char *enabled; // null: attribute absent
    };
    // If several status bits are set, one text has to be chosen: extern goes before registered,
    // registered before origin, origin before virtual. Bits 2 and 16 leave no trace in the file,
    // and without a status bit the text is none.
    const WriteCase writes[] = {
        {4 | 64, "registered", nullptr},
        {8 | 4, "extern", nullptr},
        {64 | 128, "origin", nullptr},
        {128, "virtual", nullptr},
        {1, "none", "false"},
        {0, "none", nullptr},
        {1 | 4 | 2 | 16, "registered", "false"},
    };
    zrd::ZRDx zrdx;
    zrdx.create(dir + "/w.zrdx");
    for (const WriteCase &c : writes) {
        SCOPED_TRACE(c.flags);
        // First disables the scan, so the attribute enabled is there. The next call then has to
        // remove it when bit 1 is not set, and not merely avoid adding it.
        zrdx.setStatus(0, 1);
        zrdx.setStatus(0, c.flags);
        const QDomElement scan = zrdx.getScanElement(0);
        EXPECT_EQ(scan.attribute("status"), c.status);
        EXPECT_EQ(scan.hasAttribute("enabled"), c.enabled != nullptr);
        // A null pointer here means that the attribute is absent, so there is no text to compare.
        if (c.enabled) {
            EXPECT_EQ(scan.attribute("enabled"), c.enabled);
        }
    }
}

TEST(ZRDxTest, DeeplyNestedIndexIsRefusedByEveryReader)
{
    const QString dir = kvtest::makeTempDir();
    touch(dir + "/a.zrd");
    const QByteArray good = index("<Scans>" + scan(1, "a", "a.zrd") + "</Scans>");
    writeText(dir + "/good.zrdx", good);
    // 30,000 levels inside a scan entry.
    writeText(dir + "/deep.zrdx",
              kvtest::nestedXml("<ZRDX version=\"1.0\"><Scans><Scan id=\"7\"><FilePath>a.zrd</FilePath>",
                                "</Scan></Scans></ZRDX>", 30000));
    zrd::ZRDx zrdx(dir + "/good.zrdx");
    EXPECT_FALSE(zrdx.readZRDxXMLFile(dir + "/deep.zrdx"));
    EXPECT_EQ(zrdx.getScanIDs(), QList<qint64>({1}));
    // The same limit has to hold for each way into the reader, since merging, comparing and
    // checking open the other file too.
    EXPECT_FALSE(zrdx.insertZRDX({dir + "/deep.zrdx"}));
    EXPECT_EQ(zrdx.getScanIDs(), QList<qint64>({1}));
    EXPECT_TRUE(zrdx.getDoubleScans(dir + "/deep.zrdx").isEmpty());
    EXPECT_FALSE(zrd::ZRDx::checkIntegrity(dir + "/deep.zrdx", false));
    // Removing an unreadable index removes only the index file.
    EXPECT_TRUE(zrd::ZRDx::removeZRDX(dir + "/deep.zrdx", true));
    // The container names cannot be taken from an index that does not read, so a.zrd stays
    // although its deletion was asked for.
    EXPECT_TRUE(QFileInfo::exists(dir + "/a.zrd"));
}

} // namespace kvt_index_ZRDxTest

/*
 * Exercises ConfigFileHandler against real files: creating, loading, replacing, saving and sharing
 * a config.xml. A store loads its file on construction, keeps the document in memory and answers
 * getters from it; a getter for a missing key also adds the caller's default. Changes stay in
 * memory until save writes the document out. The tests therefore look from two sides, through the
 * store's getters or toXmlString for the memory and through elementOf or a second store for the
 * file. The later ones add damaged files, threads, rival processes and leftovers of interrupted
 * saves.
 */
#include "config/ConfigFileHandler.h"

#include "ConfigTestUtil.h"
#include "FileFaults.h"
#include "HeldElsewhere.h"
#include "TestEnv.h"
#include "XmlFaults.h"

#include <QCoreApplication>
#include <QDir>
#include <QDomDocument>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QProcess>
#include <QProcessEnvironment>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <thread>
#include <vector>

namespace kvt_config_ConfigFileHandlerTest {

using kvtest::elementOf;

TEST(ConfigFileHandlerTest, MissingFileIsCreatedWithDefaultsAndPassesXmllint)
{
    const QString path = kvtest::makeTempDir() + "/config.xml";
    ConfigFileHandler store(path);

    ASSERT_TRUE(QFileInfo::exists(path));
    kvtest::expectXmllintAccepts(path);
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    // Fixes the head of a fresh file byte by byte: UTF-8 declaration, document type, root with
    // version 4 and an indent of two blanks.
    EXPECT_TRUE(bytes.startsWith("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE KVOConfigFile>\n<KVO version=\"4\">\n  <"))
        << bytes.left(120).toStdString();
    // The fallback of 1.0 differs from the default, so 0.005 can only come from the stored key.
    EXPECT_DOUBLE_EQ(store.getDouble("TileResolution", 1.0), 0.005);
    // The migration does not run on a fresh file: the layer map stays empty.
    EXPECT_TRUE(elementOf(path, "GeneralLayers2Colors").elementsByTagName("item").isEmpty());
    EXPECT_TRUE(elementOf(path, "HTML-Template").isNull());
}

TEST(ConfigFileHandlerTest, ValuesAreStoredInTheirDocumentedForm)
{
    const QString path = kvtest::makeTempDir() + "/config.xml";
    ConfigFileHandler store(path);
    store.setBool("K_Bool", true);
    store.setDouble("K_Double", 0.1);
    store.setLong("K_Long", -129);
    store.setQString("K_String", "a <b> & \"c\"");
    store.setQString("K_Empty", "");
    store.setQColor("K_Color", QColor(192, 192, 192, 128));
    // The empty entry in the middle counts as an entry of its own; dropping it would move "z" from
    // index 2 to 1.
    store.setQStringList("K_List", {"x", "", "z"});
    // Given as b, a, but QVariantMap sorts by key, so a is written first.
    store.setQVariantMap("K_Map", {{"b", 5}, {"a", true}});
    ASSERT_TRUE(store.save());

    EXPECT_EQ(elementOf(path, "K_Bool").attribute("bool"), "1");
    EXPECT_EQ(elementOf(path, "K_Double").attribute("double"), "0.1");
    EXPECT_EQ(elementOf(path, "K_Long").attribute("long"), "-129");
    // text() gives the string with XML escapes resolved, so this shows that the markup characters
    // and quotes were escaped properly on the way out.
    EXPECT_EQ(elementOf(path, "K_String").text(), "a <b> & \"c\"");
    // An empty string is a stored value: its element must exist, or the next read would take the
    // key as missing and store another default.
    EXPECT_FALSE(elementOf(path, "K_Empty").isNull());
    EXPECT_EQ(elementOf(path, "K_Color").text(), "192 192 192 128");

    const QDomElement list = elementOf(path, "K_List");
    EXPECT_EQ(list.attribute("type"), "stringlist");
    EXPECT_EQ(list.elementsByTagName("string").size(), 3);
    EXPECT_EQ(list.elementsByTagName("string").at(2).toElement().text(), "z");

    const QDomElement map = elementOf(path, "K_Map");
    EXPECT_EQ(map.attribute("type"), "variantmap");
    const QDomElement first = map.firstChildElement("item");
    EXPECT_EQ(first.firstChildElement("key").text(), "a") << "items in ascending key order";
    // Map values are stored as text whatever their type: the bool becomes "true" and the number
    // "5".
    EXPECT_EQ(first.firstChildElement("value").text(), "true");
    EXPECT_EQ(first.nextSiblingElement("item").firstChildElement("value").text(), "5");
    kvtest::expectXmllintAccepts(path);
}

// The round trip through a new store on the same file: each value keeps its
// type and exact value.
TEST(ConfigFileHandlerTest, SavedSettingsReadBackInAFreshStore)
{
    const QString path = kvtest::makeTempDir() + "/config.xml";
    const double awkward = 0.1 + 0.2; // needs 17 digits
    {
        // This store is gone when the block ends, so the second one can get the values from the
        // file alone.
        ConfigFileHandler store(path);
        store.setBool("R_Bool", true);
        store.setDouble("R_Double", awkward);
        store.setDouble("R_Big", 1.5e300);
        // The lowest 64-bit value, whose digits without the sign would no longer fit a qint64.
        store.setLong("R_Long", std::numeric_limits<qint64>::min());
        store.setQString("R_String", "Grüße\nzweite Zeile");
        // XML readers may drop text nodes made of white space alone, which would turn this value
        // and the tab below into empty strings.
        store.setQString("R_Blank", " ");
        store.setQString("R_Tab", "\t");
        store.setQString("R_Padded", "  a  ");
        store.setQColor("R_Color", QColor(1, 2, 3, 4));
        store.setQStringList("R_List", {"C:\\a", "b"});
        store.setQVariantMap("R_Map", {{"k", "v"}, {"n", 5}});
        ASSERT_TRUE(store.save());
    }
    ConfigFileHandler again(path);
    EXPECT_TRUE(again.getBool("R_Bool", false));
    // Compared for exact equality: 0.1 + 0.2 is 0.30000000000000004, and a text form with fewer
    // digits would come back as 0.3.
    EXPECT_EQ(again.getDouble("R_Double", 0), awkward);
    EXPECT_EQ(again.getDouble("R_Big", 0), 1.5e300);
    EXPECT_EQ(again.getLong("R_Long", 0), std::numeric_limits<qint64>::min());
    EXPECT_EQ(again.getQString("R_String", ""), "Grüße\nzweite Zeile");
    // White-space-only texts (field separators) survive the file.
    EXPECT_EQ(again.getQString("R_Blank", "x"), " ");
    EXPECT_EQ(again.getQString("R_Tab", "x"), "\t");
    EXPECT_EQ(again.getQString("R_Padded", "x"), "  a  ");
    EXPECT_EQ(again.getQColor("R_Color", Qt::red), QColor(1, 2, 3, 4));
    EXPECT_EQ(again.getQStringList("R_List", {}), (QStringList{"C:\\a", "b"}));
    const QVariantMap map = again.getQVariantMap("R_Map", {});
    // A number put into a map comes back as the string "5". Its type is lost, unlike that of a
    // plain key, and callers convert it themselves.
    EXPECT_EQ(map.value("n").userType(), QMetaType::QString);
    EXPECT_EQ(map.value("n").toInt(), 5);
    EXPECT_EQ(map.value("k").toString(), "v");
}

TEST(ConfigFileHandlerTest, MissingKeyStoresTheCallersDefaultOnce)
{
    const QString path = kvtest::makeTempDir() + "/config.xml";
    ConfigFileHandler store(path);
    // Connected after construction, so the defaults written for the new file are not among the
    // recorded changes.
    kvtest::ChangeRecorder rec(store);

    EXPECT_EQ(store.getLong("New_Long", 42), 42);
    EXPECT_EQ(store.getLong("New_Long", 7), 42) << "second default is ignored";
    EXPECT_EQ(store.getQStringList("New_List", {"d"}), QStringList{"d"});
    EXPECT_EQ(store.getQColor("New_Color", QColor(1, 2, 3)), QColor(1, 2, 3));
    // Four reads give three changes: the second read of New_Long finds the key and leaves it
    // alone.
    ASSERT_EQ(rec.changes.size(), 3);
    EXPECT_EQ(rec.changes[0].first, "New_Long");
    // The signal carries the value in its typed form: a 64-bit integer here, a list and a colour
    // below.
    EXPECT_EQ(rec.changes[0].second.userType(), QMetaType::LongLong);
    EXPECT_EQ(rec.changes[1].second.userType(), QMetaType::QStringList);
    EXPECT_EQ(rec.changes[2].second.userType(), QMetaType::QColor);

    // Nothing reaches the file before a save.
    EXPECT_TRUE(elementOf(path, "New_Long").isNull());
    // Without this save the stored default would be lost with the store.
    ASSERT_TRUE(store.save());
    EXPECT_EQ(elementOf(path, "New_Long").attribute("long"), "42");
}

// Readers see only their own representation of a key.
TEST(ConfigFileHandlerTest, HandEditedValuesReadByTheirOwnRules)
{
    const QString path = kvtest::writeConfigVersion("4",
        "<ShowAds bool=\"true\"/><Other bool=\"2\"/><TextOnly>2.5</TextOnly>"
        "<ShortColor>10 20</ShortColor><BigColor>300 -5 x 7</BigColor>"
        "<EmptyList type=\"stringlist\"/><Deep><a><string>s1</string></a><string>s2</string></Deep>"
        "<Dup long=\"1\"/><Dup long=\"2\"/>");
    ConfigFileHandler store(path);
    kvtest::ChangeRecorder rec(store);

    // The word "true" reads as false while "2" on the next line reads as true, which fits a
    // numeric reading where non-zero means true.
    EXPECT_FALSE(store.getBool("ShowAds", true));
    EXPECT_TRUE(store.getBool("Other", false));
    // The key exists but has no double attribute, so the result is 0 and not the caller's 9.0. The
    // caller's default is for keys whose element is missing; getLong below behaves alike.
    EXPECT_EQ(store.getDouble("TextOnly", 9.0), 0.0);
    EXPECT_EQ(store.getQString("TextOnly", ""), "2.5");
    EXPECT_EQ(store.getLong("TextOnly", 9), 0);
    // Missing parts are filled in: blue becomes 0 and alpha 255, so a short colour stays opaque.
    EXPECT_EQ(store.getQColor("ShortColor", Qt::red), QColor(10, 20, 0, 255));
    // Parts out of range are limited and unreadable ones become 0: 300 gives 255, -5 gives 0, x
    // gives 0, and 7 stays as alpha.
    EXPECT_EQ(store.getQColor("BigColor", Qt::red), QColor(255, 0, 0, 7));
    // An empty list is a value of its own and must not bring back the default.
    EXPECT_TRUE(store.getQStringList("EmptyList", {"default"}).isEmpty());
    // Entries are gathered at any depth below the key, in document order, so s1 inside the nested
    // element comes before s2.
    EXPECT_EQ(store.getQStringList("Deep", {}), (QStringList{"s1", "s2"}));
    EXPECT_EQ(store.getLong("Dup", 0), 1) << "only the first element of a name counts";
    EXPECT_TRUE(rec.changes.isEmpty()) << "reads of present keys write nothing";

    // One element may carry several typed attributes.
    store.setDouble("ShowAds", 2.5);
    // The new double attribute sits beside the old bool one, which still reads as before.
    EXPECT_FALSE(store.getBool("ShowAds", true));
    EXPECT_EQ(store.getDouble("ShowAds", 0), 2.5);
}

// Every read follows every change of the document: keys read while missing
// (their default is stored), replaced lists and maps, a key a hand-edited
// file names twice. The reference is the document's own text, parsed anew:
// the first element of the key's name there holds what a read gives.
TEST(ConfigFileHandlerTest, ReadsFollowEveryChangeOfTheDocument)
{
    // Twice appears on both sides of Middle, so removing the first one changes which element of
    // that name a read finds.
    const QString path = kvtest::writeConfigVersion("4",
        "<Twice type=\"stringlist\"><string>first</string></Twice><Middle long=\"3\"/>"
        "<Twice type=\"stringlist\"><string>second</string></Twice>");
    ConfigFileHandler store(path);
    // Parses the store's current text from scratch at each call, so the reference cannot share
    // stale state with the store's getters.
    const auto firstInText = [&store](const QString &key) {
        QDomDocument doc;
        EXPECT_TRUE(doc.setContent(store.toXmlString()));
        return doc.documentElement().firstChildElement(key);
    };
    const auto listInText = [&](const QString &key) {
        QStringList list;
        const QDomNodeList items = firstInText(key).elementsByTagName("string");
        for (int i = 0; i < items.size(); ++i) {
            list << items.at(i).toElement().text();
        }
        return list;
    };

    EXPECT_EQ(store.getQStringList("Twice", {}), listInText("Twice"));
    // The set removes the first element and appends the new one at the end. The order becomes
    // second, new, and a read gives "second", not the value just set. The next set leaves new
    // before newer in the same way. A getter that simply remembered the last value set would fail
    // here.
    store.setQStringList("Twice", {"new"});
    EXPECT_EQ(store.getQStringList("Twice", {}), listInText("Twice")) << "the file's second one comes first now";
    store.setQStringList("Twice", {"newer"});
    EXPECT_EQ(store.getQStringList("Twice", {}), listInText("Twice"));

    // This read stores 5 as a side effect; the set that follows has to change that same element.
    EXPECT_EQ(store.getLong("Later", 5), 5);
    EXPECT_EQ(firstInText("Later").attribute("long"), "5");
    store.setLong("Later", 6);
    EXPECT_EQ(store.getLong("Later", 0), 6);
    EXPECT_EQ(firstInText("Later").attribute("long"), "6");

    const QVariantMap colors{{"walls", "#00a000"}};
    EXPECT_TRUE(store.getQVariantMap("Layers", {}).isEmpty());
    store.setQVariantMap("Layers", colors);
    EXPECT_EQ(store.getQVariantMap("Layers", {}), colors);
    store.setQVariantMap("Layers", {});
    // The key is present with no items, so the fallback entry must not come back.
    EXPECT_TRUE(store.getQVariantMap("Layers", {{"x", "y"}}).isEmpty());
    EXPECT_TRUE(firstInText("Layers").elementsByTagName("item").isEmpty());
    // The neighbour between the two lists has to survive their removal and rewriting.
    EXPECT_EQ(store.getLong("Middle", 0), 3);
}

TEST(ConfigFileHandlerTest, SettersKeepElementPlacement)
{
    const QString path = kvtest::makeTempDir() + "/config.xml";
    ConfigFileHandler store(path);
    // Taken from the store's text in memory, so placement is checked without a save.
    auto last = [&] { return kvtest::rootChildNames(store.toXmlString()).constLast(); };

    store.setQStringList("RecentUsedTools", {"a"});
    store.setBool("AfterList", true);
    EXPECT_EQ(last(), "AfterList");
    // Replacing a list removes its element and appends a new one, so RecentUsedTools passes
    // AfterList. The order of keys in the file is therefore not fixed after the first write.
    store.setQStringList("RecentUsedTools", {"b"});
    EXPECT_EQ(last(), "RecentUsedTools") << "a list is rewritten at the end";
    store.setBool("AfterList", false);
    EXPECT_EQ(last(), "RecentUsedTools") << "attributes change in place";
    EXPECT_EQ(store.getQStringList("RecentUsedTools", {}), QStringList{"b"});

    store.setQString("Text", "one");
    // The second text has to replace the first; adding it to the same element would read "onetwo".
    store.setQString("Text", "two");
    EXPECT_EQ(store.getQString("Text", ""), "two");
}

TEST(ConfigFileHandlerTest, WaitFlags)
{
    ConfigFileHandler store(kvtest::makeTempDir() + "/config.xml");
    // -1 has all bits set, so a fresh store reports each wait flag as on.
    EXPECT_EQ(store.getLong("WaitFlags", 0), -1);
    store.setWaitFlag(128, false);
    // Clearing bit 128 in -1 gives -1 - 128 = -129. The other bits stay set, as the check of 256
    // shows.
    EXPECT_EQ(store.getLong("WaitFlags", 0), -129);
    EXPECT_FALSE(store.getWaitFlag(128));
    EXPECT_TRUE(store.getWaitFlag(256));
    store.setWaitFlag(128, true);
    EXPECT_EQ(store.getLong("WaitFlags", 0), -1);
}

TEST(ConfigFileHandlerTest, InvalidKeysAreRefusedAndSavingStillWorks)
{
    const QString path = kvtest::makeTempDir() + "/config.xml";
    ConfigFileHandler store(path);
    // These keys become element names, and XML allows no blank in a name, no digit at its start,
    // no empty name and no "<". Letting one through would make the saved file unreadable.
    store.setBool("has blank", true);
    store.setQString("1digit", "x");
    store.setQString("", "x");
    // A refused key still gives the caller its default, though nothing can be stored under it.
    EXPECT_EQ(store.getLong("a<b", 3), 3);
    EXPECT_TRUE(store.save());
    kvtest::expectXmllintAccepts(path);
}

TEST(ConfigFileHandlerTest, SaveToAnotherPathRetargetsLaterSaves)
{
    const QString dir = kvtest::makeTempDir();
    ConfigFileHandler store(dir + "/config.xml");
    // A successful save to a given path also makes it the store's own path, which the plain save
    // below then uses.
    ASSERT_TRUE(store.save(dir + "/other.xml"));
    EXPECT_EQ(store.getFilePath(), dir + "/other.xml");
    store.setLong("Later", 5);
    ASSERT_TRUE(store.save());
    EXPECT_EQ(elementOf(dir + "/other.xml", "Later").attribute("long"), "5");
    // The first file keeps what it held when the store moved on.
    EXPECT_TRUE(elementOf(dir + "/config.xml", "Later").isNull());
    // save does not create missing folders; it reports failure through its result.
    EXPECT_FALSE(store.save(dir + "/no/such/folder/c.xml"));
}

TEST(ConfigFileHandlerTest, CorruptOrForeignFileIsReplacedAndKeptAside)
{
    const QByteArray cases[] = {
        "<?xml version=\"1.0\"?><KVO version=\"4\"><Broken",  // parse error
        "<?xml version=\"1.0\"?><Other version=\"4\"/>",      // foreign root
        "<?xml version=\"1.0\"?><KVO><ShowAds bool=\"0\"/></KVO>", // no version
    };
    for (const QByteArray &content : cases) {
        SCOPED_TRACE(content.toStdString());
        const QString path = kvtest::writeConfigFile(content);
        ConfigFileHandler store(path);
        // The stored default is true and the fallback is false, so true shows that the defaults
        // were loaded. In the third case it also shows that the file's own "0" is ignored when the
        // version is missing.
        EXPECT_TRUE(store.getBool("ShowAds", false)) << "defaults in use";

        QFile backup(path + ".corrupt");
        ASSERT_TRUE(backup.open(QIODevice::ReadOnly));
        // The old content is kept byte for byte beside the replacement, so a user's settings can
        // still be recovered by hand.
        EXPECT_EQ(backup.readAll(), content);

        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        const QByteArray bytes = f.readAll();
        // In little-endian UTF-16 each of these characters takes two bytes, the second being zero.
        // The explicit length of 4 is needed because the literal contains zero bytes.
        EXPECT_EQ(bytes.left(4), QByteArray("<\0?\0", 4)) << "the replacement is UTF-16";
        kvtest::expectXmllintAccepts(path);
        // The migration ran on the replacement (in memory, after its save).
        EXPECT_TRUE(store.getQVariantMap("GeneralLayers2Colors", {}).contains("QuarvindLayer"));
        // The UTF-16 replacement loads again on the next start.
        store.setLong("Marker", 7);
        ASSERT_TRUE(store.save());
        // A second store on the same path shows that the saved value can be loaded, whatever the
        // encoding of the file.
        EXPECT_EQ(ConfigFileHandler(path).getLong("Marker", 0), 7);
    }
}

TEST(ConfigFileHandlerTest, UnreadableFileIsLeftAlone)
{
    // A folder in place of the file: it exists but cannot be read as a file.
    const QString dir = kvtest::makeTempDir();
    const QString path = dir + "/config.xml";
    ASSERT_TRUE(QDir().mkpath(path + "/inside"));
    ConfigFileHandler store(path);
    EXPECT_EQ(store.getLong("ProxyPort", 0), 80) << "defaults in memory";
    // The store works on its defaults, but a save must fail rather than clear the folder out of
    // the way.
    EXPECT_FALSE(store.save());
    EXPECT_TRUE(QFileInfo(path + "/inside").isDir());
    // Hidden entries are listed too, so neither a .corrupt copy nor a temporary file may remain
    // after the failed load and save.
    EXPECT_EQ(QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), QStringList{"config.xml"});
}

TEST(ConfigFileHandlerTest, InstanceLivesInThePrivateDataFolder)
{
    const auto store = ConfigFileHandler::getInstance();
    ASSERT_TRUE(store);
    // Both calls return the same object, so all users of the instance share one document in
    // memory.
    EXPECT_EQ(store, ConfigFileHandler::getInstance());
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::GenericCacheLocation) + "/Kelvane";
    EXPECT_EQ(store->getFilePath(), folder + "/config.xml");
    EXPECT_TRUE(QFileInfo::exists(folder + "/config.xml"));
    struct stat st {};
    ASSERT_EQ(::stat(QFile::encodeName(folder).constData(), &st), 0);
    // The mask keeps the permission bits and drops the file type. 0700 lets the owner alone list
    // or enter the folder, which holds the user's settings.
    EXPECT_EQ(st.st_mode & 0777, 0700u);
}

// Worker threads read (and so write) settings while others set and save.
TEST(ConfigFileHandlerTest, ConcurrentThreadsKeepTheDocumentWhole)
{
    const QString path = kvtest::makeTempDir() + "/config.xml";
    ConfigFileHandler store(path);
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&store, t] {
            for (int i = 0; i < 200; ++i) {
                // Twenty keys per thread, named after the thread, so the final value of each is
                // known: K19 is last written at i = 199.
                const QString own = QStringLiteral("T%1_K%2").arg(t).arg(i % 20);
                // Looks like a read but writes on the first pass, when the key is missing, so
                // readers need the same locking as writers.
                store.getLong(own, i);
                store.setDouble(own, i);
                // All threads replace the same list. Removing the old element and adding the new
                // one must be one step, or two copies could remain.
                store.setQStringList(QStringLiteral("Shared_List"), {QString::number(t), QString::number(i)});
                // Threads 0 to 3 use the bits 2, 4, 8 and 16 of one shared number. Reading it,
                // changing a bit and writing it back must happen under one lock, or one thread
                // would undo another's change.
                store.setWaitFlag(1ULL << (t + 1), i % 2 == 0);
                if (i % 50 == 0) {
                    store.save();
                }
            }
        });
    }
    for (auto &th : threads) {
        th.join();
    }
    // The last round, i = 199, is odd and clears the thread's bit. The four bits add up to 0x1E,
    // so the result is -1 without them, which is -31.
    EXPECT_EQ(store.getLong("WaitFlags", 0), -1 & ~0x1E) << "every thread's last clear survives";
    ASSERT_TRUE(store.save());
    ConfigFileHandler again(path);
    for (int t = 0; t < 4; ++t) {
        EXPECT_EQ(again.getDouble(QStringLiteral("T%1_K19").arg(t), -1), 199.0);
    }
    EXPECT_EQ(kvtest::rootChildNames(again.toXmlString()).count("Shared_List"), 1);
}

// Helper run in a child process by the test below; does nothing on its own.
TEST(ConfigFileHandlerTest, DISABLED_ChildWriter)
{
    const QString path = qEnvironmentVariable("KV_CONFIG_CHILD_FILE");
    const QString tag = qEnvironmentVariable("KV_CONFIG_CHILD_TAG");
    // Fails at once if the helper is started without its environment, before a store is opened on
    // an empty path.
    ASSERT_FALSE(path.isEmpty());
    ConfigFileHandler store(path);
    for (int i = 0; i < 40; ++i) {
        // The tag is the key, so the two children write different keys, and 39 marks a child's
        // final round.
        store.setLong(tag, i);
        store.setQStringList(tag + "_List", QVector<QString>(50, tag).toList());
        ASSERT_TRUE(store.save());
    }
}

// Two processes saving the same config.xml at once: a reader never finds a
// broken file, and each save leaves one writer's complete document.
TEST(ConfigFileHandlerTest, ConcurrentProcessesNeverLeaveABrokenFile)
{
    // The file has to exist before the children start, because the reading loop opens it at once
    // and takes a missing file as a failure. The block below creates it and lets the seeding store
    // go.
    const QString path = kvtest::makeTempDir() + "/config.xml";
    { ConfigFileHandler seed(path); }

    std::vector<std::unique_ptr<QProcess>> children;
    for (const char *tag : {"ChildA", "ChildB"}) {
        auto p = std::make_unique<QProcess>();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("KV_CONFIG_CHILD_FILE", path);
        env.insert("KV_CONFIG_CHILD_TAG", tag);
        p->setProcessEnvironment(env);
        // Merges the child's error output into its normal output, so the readAll in the exit check
        // shows all it printed.
        p->setProcessChannelMode(QProcess::MergedChannels);
        // Starts this same test program again; the filter picks the helper alone, and the extra
        // flag is needed because its name marks it as disabled.
        p->start(QCoreApplication::applicationFilePath(),
                 {"--gtest_also_run_disabled_tests", "--gtest_filter=ConfigFileHandlerTest.DISABLED_ChildWriter"});
        ASSERT_TRUE(p->waitForStarted(5000));
        children.push_back(std::move(p));
    }
    int reads = 0;
    auto running = [&] {
        for (auto &c : children) {
            if (c->state() != QProcess::NotRunning) {
                return true;
            }
        }
        return false;
    };
    QElapsedTimer timer;
    timer.start();
    // The time limit ends the reading even if a child hangs; the loop after it then waits for the
    // children.
    while (running() && timer.elapsed() < 20000) {
        QFile f(path);
        ASSERT_TRUE(f.open(QIODevice::ReadOnly)) << "the file is never missing";
        QDomDocument doc;
        // A save has to swap the complete file in at once. If it wrote into the existing file, a
        // read in between would find half a document and fail to parse.
        ASSERT_TRUE(doc.setContent(f.readAll())) << "read " << reads;
        ASSERT_EQ(doc.documentElement().tagName(), "KVO");
        ++reads;
        for (auto &c : children) {
            // Returns without waiting but lets QProcess notice that the child has ended. No event
            // loop runs here, so the state would otherwise stay at running.
            c->waitForFinished(0);
        }
    }
    for (auto &c : children) {
        // Generous: a sanitizer build on a loaded machine starts and saves slowly.
        if (c->state() != QProcess::NotRunning) {
            // Asked just for a child still running, because waitForFinished returns false for one
            // that has already ended.
            ASSERT_TRUE(c->waitForFinished(300000));
        }
        EXPECT_EQ(c->exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(c->exitCode(), 0) << c->readAll().toStdString();
    }
    EXPECT_GT(reads, 0);
    // The last save to land is one child's complete final state.
    const QString a = elementOf(path, "ChildA").attribute("long");
    const QString b = elementOf(path, "ChildB").attribute("long");
    // Each child saves its own whole document, so the last save replaces the other child's
    // changes. One of the two must have reached 39, while the other may show an older number or be
    // missing.
    EXPECT_TRUE(a == "39" || b == "39") << a.toStdString() << " " << b.toStdString();
    kvtest::expectXmllintAccepts(path);
    // Hidden files are included, so a forgotten temporary or backup file would fail the test.
    const QStringList leftovers = QDir(QFileInfo(path).path()).entryList(QDir::Files | QDir::Hidden);
    EXPECT_EQ(leftovers, QStringList{"config.xml"});
}

// Reading the file at the program's start takes back the temporary file a
// save that was killed left beside it; the one another program's save still
// holds stays, and the file keeps what it held.
TEST(ConfigFileHandlerTest, ReadingTakesBackWhatAKilledSaveLeftButNotALiveSavesFile)
{
    const QString path = kvtest::writeConfigVersion("4", "<TileResolution double=\"0.25\"/>");
    const QString folder = QFileInfo(path).absolutePath();
    const QString gone = folder + "/config{0f8fad5b-d9cb-469f-a165-70867728950e}.tmp";
    const QString live = folder + "/config{7c9e6679-7425-40de-944b-e07fc1f90ae7}.tmp";
    // Both files get the same half-written document, so their content cannot tell the store which
    // one is still in use.
    for (const QString &temp : {gone, live}) {
        QFile f(temp);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<KVO version=\"4\"><TileRes");
    }
    const QByteArray before = kvtest::readAll(path);
    // The hold must be in place before the store is constructed, since the clean-up happens while
    // the file is being read.
    kvtest::HeldElsewhere saving(live);
    ASSERT_TRUE(saving.held());
    ConfigFileHandler store(path);
    // 0.25 is neither the built-in default of 0.005 nor the fallback of 1.0, so the real file was
    // loaded and not a leftover.
    EXPECT_DOUBLE_EQ(store.getDouble("TileResolution", 1.0), 0.25);
    EXPECT_FALSE(QFileInfo::exists(gone));
    EXPECT_TRUE(QFileInfo::exists(live));
    // Loading an intact file must not write it back, not even with the same settings in another
    // layout.
    EXPECT_EQ(kvtest::readAll(path), before);
}

TEST(ConfigFileHandlerTest, DeeplyNestedFileIsTreatedAsCorrupt)
{
    // Root name and version are in order here, so the nesting is the one reason left to refuse the
    // file. ShowAds is set to 0 so that its default of true shows the whole file was dropped.
    const QByteArray content =
        kvtest::nestedXml("<?xml version=\"1.0\"?><KVO version=\"4\"><ShowAds bool=\"0\"/>", "</KVO>", 30000);
    const QString path = kvtest::writeConfigFile(content);
    ConfigFileHandler store(path);
    EXPECT_TRUE(store.getBool("ShowAds", false)) << "defaults in use";
    QFile backup(path + ".corrupt");
    ASSERT_TRUE(backup.open(QIODevice::ReadOnly));
    EXPECT_EQ(backup.readAll(), content);
    kvtest::expectXmllintAccepts(path);
}

TEST(ConfigFileHandlerTest, CharactersXmlCannotHoldAreDropped)
{
    const QString path = kvtest::makeTempDir() + "/config.xml";
    {
        ConfigFileHandler store(path);
        // The literal is split after \x01 because a hex escape takes in all hex digits that
        // follow, and the next character is 0. Of the control characters, \x01 and \x1f are
        // dropped, while the tab and \x7f are allowed in XML 1.0 and stay.
        store.setQString("ProxyIP", QString::fromUtf8("10.\x01" "0.0\x1f.1\tend\x7f"));
        // U+FFFE and the lone surrogate D800 are dropped, while D83D followed by DE00 forms one
        // valid character and must stay whole. Checking each half alone would lose it.
        store.setQString("Web-logo", QString("a") + QChar(0xFFFE) + QChar(0xD800) + "b" + QChar(0xD83D) + QChar(0xDE00));
        // The same filter has to reach list entries and, in the next line, both keys and values of
        // a map.
        store.setQStringList("RecentOpenedQVP", {QString::fromUtf8("/p/\x02x.qvp"), "/p/y.qvp"});
        store.setQVariantMap("ShortCuts", {{QString::fromUtf8("Open\x03"), QString::fromUtf8("Ctrl+O\x04")}});
        ASSERT_TRUE(store.save());
    }
    kvtest::expectXmllintAccepts(path);
    ConfigFileHandler again(path);
    EXPECT_EQ(again.getQString("ProxyIP", QString()), QString::fromUtf8("10.0.0.1\tend\x7f"));
    EXPECT_EQ(again.getQString("Web-logo", QString()), QString("ab") + QChar(0xD83D) + QChar(0xDE00));
    EXPECT_EQ(again.getQStringList("RecentOpenedQVP", {}), (QStringList{"/p/x.qvp", "/p/y.qvp"}));
    // The key lost its control character as well, so the entry is found under the plain name
    // "Open".
    EXPECT_EQ(again.getQVariantMap("ShortCuts", {}).value("Open").toString(), "Ctrl+O");
}

} // namespace kvt_config_ConfigFileHandlerTest

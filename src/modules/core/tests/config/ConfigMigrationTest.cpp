/*
 * Checks how ConfigFileHandler changes existing configuration files while opening them. Values
 * reset by the version stages of an older file are told apart from repairs that also happen to a
 * file already at version 4, and user values that need neither have to survive. The last test
 * covers the switch to imperial units, in memory and on disk. Where a test needs a prepared file,
 * it is written before the store is built, since loading and upgrading happen in the constructor.
 */
#include "config/ConfigFileHandler.h"

#include "ConfigTestUtil.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

namespace kvt_config_ConfigMigrationTest {

namespace {

// Keys that each version stage resets, all holding user values that differ
// from what the stages write.
const char *const kUserValues =
    "<RegisterSphereDiameterActive type=\"stringlist\"><string>0</string></RegisterSphereDiameterActive>"
    "<RegisterC2CPointsPerScan long=\"77\"/>"   // stage below 3.01
    "<ZoomSpeed double=\"0.9\"/>"               // below 3.5
    "<KVOOverViewGrid bool=\"1\"/>"             // below 3.6
    "<ConnectCADSema bool=\"1\"/>"              // below 3.7
    "<Mesh3D_General>1 2 3 4</Mesh3D_General>"; // below 4

// Tells for each version bound whether its stage ran, or should have run. The fields go from the
// lowest bound to the highest; the value returned by stagesRun and the case rows both rely on that
// order.
struct Stages
{
    bool below301, below35, below36, below37, below4;
};

// Reads one key per stage and takes the value that the stage writes as proof that it ran. The
// fallbacks are picked so that a missing key counts as not run: 0 isn't 5000, and true is negated
// to false.
Stages stagesRun(ConfigFileHandler &s)
{
    return {s.getLong("RegisterC2CPointsPerScan", 0) == 5000, s.getDouble("ZoomSpeed", 0) == 0.25,
            !s.getBool("KVOOverViewGrid", true), !s.getBool("ConnectCADSema", true),
            s.getQColor("Mesh3D_General", Qt::black) == QColor(192, 192, 255, 128)};
}

} // namespace

TEST(ConfigMigrationTest, StagesRunByVersion)
{
    struct Case {
        const char *version;
        Stages expected;
    };
    // The bounds are strict: 3.01 itself skips the first stage and runs the four others, and 3.55
    // skips the 3.5 stage but runs the one below 3.6.
    const Case cases[] = {
        {"3", {true, true, true, true, true}},
        {"3.01", {false, true, true, true, true}},
        {"3.55", {false, false, true, true, true}},
        {"3.6", {false, false, false, true, true}},
        {"3.7", {false, false, false, false, true}},
        {"4", {false, false, false, false, false}},
        {"5", {false, false, false, false, false}},
        {"x3", {true, true, true, true, true}}, // not a number: version 0
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.version);
        const QString path = kvtest::writeConfigVersion(c.version, kUserValues);
        ConfigFileHandler store(path);
        const Stages got = stagesRun(store);
        EXPECT_EQ(got.below301, c.expected.below301);
        EXPECT_EQ(got.below35, c.expected.below35);
        EXPECT_EQ(got.below36, c.expected.below36);
        EXPECT_EQ(got.below37, c.expected.below37);
        EXPECT_EQ(got.below4, c.expected.below4);
        // A fresh file has 0, 0, 0, 1, 0 under this key and the user's list is a single 0, so
        // neither can be mistaken for the stage's list.
        if (c.expected.below301) {
            // The old stage's own list, not the defaults routine's.
            EXPECT_EQ(store.getQStringList("RegisterSphereDiameterActive", {}),
                      (QStringList{"1", "1", "0", "1", "0"}));
        }
        // Loaded and upgraded in memory only; relabelled 4 at the next save.
        ASSERT_TRUE(store.save());
        // Holds for the file labelled 5 too, which is written back as 4.
        EXPECT_TRUE(store.toXmlString().contains("<KVO version=\"4\">"));
        // A new store on the same path finds version 4, so no stage runs again and the saved value
        // comes back: 5000 where the first stage ran, otherwise the user's 77.
        EXPECT_EQ(ConfigFileHandler(path).getLong("RegisterC2CPointsPerScan", 0),
                  c.expected.below301 ? 5000 : 77);
    }
}

// The files are at version 4, past every stage tested above, so the changes seen here don't depend
// on an old version.
TEST(ConfigMigrationTest, RepairsOnEveryStart)
{
    struct Case {
        const char *timeout;
        qint64 expected;
    };
    // Only the upper end is limited: 31 and 120 become 30, while 30, 7 and even -3 are kept.
    const Case cases[] = {{"120", 30}, {"31", 30}, {"30", 30}, {"7", 7}, {"-3", -3}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.timeout);
        const QString path = kvtest::writeConfigVersion(
            "4", QStringLiteral("<ConnectionTimeOut long=\"%1\"/>"
                                "<RecentOpenedQVP type=\"stringlist\"><string>C:\\proj\\a.qvp</string>"
                                "<string>/home/u/b.qvp</string><string>/home/u/Hall\\2024/c.qvp</string>"
                                "<string>\\\\server\\d.qvp</string></RecentOpenedQVP><After bool=\"1\"/>")
                     .arg(c.timeout));
        ConfigFileHandler store(path);
        EXPECT_EQ(store.getLong("ConnectionTimeOut", 0), c.expected);
        // A path of this system keeps a backslash of a folder's name.
        EXPECT_EQ(store.getQStringList("RecentOpenedQVP", {}),
                  (QStringList{"C:/proj/a.qvp", "/home/u/b.qvp", "/home/u/Hall\\2024/c.qvp", "//server/d.qvp"}));
        // The missing element is added at the end of the root, behind After, which the file had
        // last.
        EXPECT_EQ(kvtest::rootChildNames(store.toXmlString()).constLast(), "GeneralLayers2Colors");
        EXPECT_EQ(store.getQString("HTML-Template", ""), "Quarvind.html");
        const QVariantMap layers = store.getQVariantMap("GeneralLayers2Colors", {});
        EXPECT_EQ(layers.value("QuarvindLayer").toString(), "#c0ff00ff");
    }
}

TEST(ConfigMigrationTest, RepairsKeepUserValues)
{
    const QString path = kvtest::writeConfigVersion(
        "4", "<HTML-Template>Own.html</HTML-Template>"
             "<GeneralLayers2Colors type=\"variantmap\"><item><key>Walls</key><value>#ff0000</value></item>"
             "</GeneralLayers2Colors>");
    ConfigFileHandler store(path);
    EXPECT_EQ(store.getQString("HTML-Template", ""), "Own.html");
    const QVariantMap layers = store.getQVariantMap("GeneralLayers2Colors", {});
    // A map that exists is left as it is: QuarvindLayer isn't added beside Walls.
    EXPECT_EQ(layers.keys(), QStringList{"Walls"});
    // The fallback passed in is 0, so the 5 comes from the store and not from this call.
    EXPECT_EQ(store.getLong("ConnectionTimeOut", 0), 5) << "missing timeout gets the reader's default";

    // An empty template text counts as missing.
    ConfigFileHandler empty(kvtest::writeConfigVersion("4", "<HTML-Template></HTML-Template>"));
    EXPECT_EQ(empty.getQString("HTML-Template", ""), "Quarvind.html");
}

TEST(ConfigMigrationTest, ImperialSwitch)
{
    const QString path = kvtest::makeTempDir() + "/config.xml";
    ConfigFileHandler store(path);
    store.changeStandardUnits2Imperial(false);
    EXPECT_EQ(kvtest::elementOf(path, "GlobalUnit").text(), "Meter") << "not saved without the flag";

    struct Case {
        const char *key;
        // Null marks a row as a double; check then compares value instead.
        const char *text;  // string keys
        double value;      // double keys
    };
    // The Delta_ keys aren't among those of a fresh file, so the switch has to add them.
    // TileResolutionAirborne expects 1.0, which is its fresh default as well.
    const Case cases[] = {
        {"GlobalUnit", "ft", 0},           {"DXFUnit", "ft", 0},
        {"Vectorizer_DXFUnit", "ft", 0},   {"Delta_DXFUnit", "ft", 0},
        {"TileResolution", nullptr, 0.00635}, {"TileResolutionMobil", nullptr, 0.1016},
        {"TileResolutionAirborne", nullptr, 1.0}, {"TileResolutionBrevask", nullptr, 0.0254},
        {"TileResolutionNavvis", nullptr, 0.0127}, {"Delta_TileResolution", nullptr, 0.0127},
        {"Delta_TileResolutionBrevask", nullptr, 0.0508}, {"Delta_TileResolutionNavvis", nullptr, 0.0254},
        {"TileResolutionHandheld", nullptr, 0.001}, // untouched
    };
    auto check = [&](ConfigFileHandler &s) {
        for (const Case &c : cases) {
            if (c.text) {
                EXPECT_EQ(s.getQString(c.key, ""), c.text) << c.key;
            } else {
                // The equality is exact, so on the reloaded store the doubles must survive being
                // written as text and parsed again. The fallback -1 matches no expected value.
                EXPECT_EQ(s.getDouble(c.key, -1), c.value) << c.key;
            }
        }
    };
    // Run before the second call, so that it shows the effect of the unsaved switch on the store
    // in memory.
    check(store);
    store.changeStandardUnits2Imperial(true);
    ConfigFileHandler reloaded(path);
    check(reloaded);
    // The reset brings the metric defaults back.
    reloaded.standardValues(false);
    EXPECT_EQ(reloaded.getQString("GlobalUnit", ""), "Meter");
    EXPECT_EQ(reloaded.getDouble("TileResolution", 0), 0.005);
}

} // namespace kvt_config_ConfigMigrationTest

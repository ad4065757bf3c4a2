/*
 * Compares what a fresh or reset ConfigFileHandler holds with the table from
 * ConfigDefaults::standardTable. Some tests parse the written file and bring each element into a
 * short text through storedForm, others ask the store's getters or record its change signals. The
 * table is the reference for key order, value types and the number of signals a reset sends.
 * Setters change the store in memory, so file checks depend on whether a save came before them.
 */
#include "config/ConfigDefaults.h"
#include "config/ConfigFileHandler.h"

#include "ConfigTestUtil.h"
#include "TestEnv.h"

#include <QColor>
#include <QFileInfo>
#include <QStandardPaths>

#include <gtest/gtest.h>

namespace kvt_config_ConfigDefaultsTest {

using kvtest::elementOf;

namespace {

// How the file holds a key: attribute for bool/double/long, text for
// strings and colours, typed children for lists and maps.
QString storedForm(const QDomElement &e)
{
    // The checks run in a fixed order, so an element with several typed attributes is reported by
    // the first that matches: bool, then double, then long.
    if (e.hasAttribute("bool")) {
        return "bool:" + e.attribute("bool");
    }
    if (e.hasAttribute("double")) {
        return "double:" + e.attribute("double");
    }
    if (e.hasAttribute("long")) {
        return "long:" + e.attribute("long");
    }
    if (e.attribute("type") == "stringlist") {
        QStringList items;
        // Visits direct children in document order. Five entries of RegisterSphereDiameterActive
        // become "list:0|0|0|1|0"; a list without entries becomes "list:".
        for (QDomElement s = e.firstChildElement("string"); !s.isNull(); s = s.nextSiblingElement("string")) {
            items << s.text();
        }
        return "list:" + items.join('|');
    }
    if (e.attribute("type") == "variantmap") {
        QStringList items;
        for (QDomElement i = e.firstChildElement("item"); !i.isNull(); i = i.nextSiblingElement("item")) {
            // An item holding key Index0_Main_toolbar and value true becomes
            // "Index0_Main_toolbar=true", and the items are then joined with a bar in file order.
            items << i.firstChildElement("key").text() + "=" + i.firstChildElement("value").text();
        }
        return "map:" + items.join('|');
    }
    // Anything without a known attribute or type ends here, even a null element, which gives
    // "text:" just like a key with empty text.
    return "text:" + e.text();
}

} // namespace

// A sample across every type and every group of the key table, checked in
// the file a fresh store writes.
TEST(ConfigDefaultsTest, FreshFileHoldsSampleKeysWithTypeAndDefault)
{
    const QString path = kvtest::makeTempDir() + "/config.xml";
    ConfigFileHandler store(path);
    struct Case {
        const char *key;
        const char *stored;
    };
    // The expected texts use the form storedForm builds. "text:" and "map:" stand for keys that
    // are present but empty, and doubles appear in short form, such as 10 rather than 10.0.
    const Case cases[] = {
        {"Language", "text:detect"},
        {"TempPath", "text:"},
        {"WaitFlags", "long:-1"},
        {"ProxyIP", "text:127.0.0.1"},
        {"Import_ZRDCompression", "double:1"},
        {"ViewerCacheSize", "long:104857600"},
        {"MinFreeProcessingMem", "long:1048576000"},
        {"PDF-Paperformat", "text:A4"},
        {"PDF-PaperDPI", "long:150"},
        {"UploadCrashes", "bool:1"},
        {"ShowAds", "bool:1"},
        {"ToolbarIconTextVisibility",
         "map:Index0_Main_toolbar=true|Index1_Secondary_toolbars=false|Index2_LastTools_toolbar=false|"
         "Index3_Tools_toolbar=true|Index4_Dropdown_toolbars=false"},
        {"ScanNameAngle", "long:-25"},
        {"GridStep", "double:10"},
        {"View3D_PointSize", "double:1.5"},
        {"View3D_PointNumber", "long:15000000"},
        {"TileResolution", "double:0.005"},
        {"ElevationQuantization", "double:0.0001"},
        {"Section_BackGroundColor", "text:255 255 255 255"},
        {"ForceProjection", "text:none"},
        {"GlobalUnit", "text:Meter"},
        {"WriteCollada", "bool:1"},
        {"WriteXFile", "bool:0"},
        {"PanoramaViewLayerPreSelection", "text:Color"},
        {"GridColor", "text:192 192 192 128"},
        {"Background3D", "text:45 45 100 255"},
        {"Vectorizer_CurveType", "text:cubicbezier"},
        {"Vectorizer_ForceProjection", "text:None"},
        {"GeneralLayers2Colors", "map:"},
        {"PanoramaRenderTypes", "text:reflection,color,points"},
        {"Point3DTextDisplay", "list:1|0|0|0"},
        {"CloudExport_FilterType", "text:downsample"},
        {"CloudExport_Format", "text:rcp"},
        {"CloudExport_ASCIISeparator", "text: "},
        {"RegisterSphereDiameter", "list:0.060|0.100|0.140|0.145|0.200"},
        {"RegisterSphereDiameterActive", "list:0|0|0|1|0"},
        {"RegisterScanPointStd", "double:0.0025"},
        {"RegisterRefPointColor", "text:128 0 0 128"},
        {"ShortCuts", "map:"},
    };
    for (const Case &c : cases) {
        const QDomElement e = elementOf(path, c.key);
        // Must come before the comparison: a missing TempPath would also give "text:" and pass
        // unnoticed.
        ASSERT_FALSE(e.isNull()) << c.key;
        EXPECT_EQ(storedForm(e), QString::fromUtf8(c.stored)) << c.key;
    }
    EXPECT_TRUE(storedForm(elementOf(path, "PanoramaDepthColorMap"))
                    .startsWith("text:DepthColorMap: QLinearGradient(x1: 0, y1: 0, x2: 5, y2: 0, stop: 0 #ffff0000,"));
    // The desktop folder differs between machines, so the expected text is asked from Qt here.
    // value(0) gives an empty string if Qt reports no folder.
    EXPECT_EQ(elementOf(path, "ScanSourcePath").text(),
              QStandardPaths::standardLocations(QStandardPaths::DesktopLocation).value(0));
    // Keys that only their readers create are not written.
    for (const char *key : {"HTML-Template", "RecentOpenedQVP", "View3D_Controller", "Delta_DXFUnit"}) {
        EXPECT_TRUE(elementOf(path, key).isNull()) << key;
    }
}

TEST(ConfigDefaultsTest, FreshFileFollowsTableOrderAndEditionValues)
{
    const QString path = kvtest::makeTempDir() + "/config.xml";
    ConfigFileHandler store(path);
    QStringList expected;
    // These arguments give the table whose keys a fresh store writes; other first arguments can
    // change values, as the end of this test shows.
    for (const ConfigDefault &d : ConfigDefaults::standardTable(3, QString())) {
        expected << d.key;
    }
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    // Comparing whole lists catches a missing key, an extra key and a changed order at once.
    EXPECT_EQ(kvtest::rootChildNames(QString::fromUtf8(f.readAll())), expected);
    // removeDuplicates returns how many entries it took out, so zero means the keys are unique. It
    // alters the list, which is why it follows the order check.
    EXPECT_EQ(expected.removeDuplicates(), 0);

    // Returns the value of the first entry with this key. An unknown key gives an invalid
    // QVariant, which converts to 0 or an empty string and so fails the comparisons below.
    auto valueOf = [](const QVector<ConfigDefault> &t, const char *key) {
        for (const ConfigDefault &d : t) {
            if (d.key == QLatin1String(key)) {
                return d.value;
            }
        }
        return QVariant();
    };
    const auto partner = ConfigDefaults::standardTable(2, "https://partner.example/");
    // The first argument picks this value: 2 gives 0.02, while 0 gives 0.005, the same as in the
    // fresh file made with 3.
    EXPECT_EQ(valueOf(partner, "TileResolution").toDouble(), 0.02);
    EXPECT_EQ(valueOf(partner, "WebExport_Link").toString(), "https://partner.example/");
    EXPECT_EQ(valueOf(ConfigDefaults::standardTable(0, QString()), "TileResolution").toDouble(), 0.005);
}

// The reset of all settings: every key back to its default, one change
// signal per key, nothing on disk unless asked.
TEST(ConfigDefaultsTest, ResetRestoresEveryDefault)
{
    const QString path = kvtest::makeTempDir() + "/config.xml";
    ConfigFileHandler store(path);
    // Takes the bytes right after creation, before any setter runs; the lambda's QFile closes when
    // it returns.
    const QByteArray before = [&] {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }();
    // Changes one key of each of four kinds, number, list, colour and bool, in memory alone, as no
    // save follows.
    store.setLong("ProxyPort", 8080);
    store.setQStringList("RegisterSphereDiameterActive", {"1"});
    store.setQColor("GridColor", Qt::red);
    store.setBool("WriteDXF", false);

    // Attached after the setters, so their signals are not counted and the list holds just what
    // the reset sends.
    kvtest::ChangeRecorder rec(store);
    store.standardValues(false);
    const QVector<ConfigDefault> table = ConfigDefaults::standardTable(3, QString());
    // Has to stop the test on a mismatch, because the loop indexes both lists with the same
    // counter.
    ASSERT_EQ(rec.changes.size(), table.size());
    for (int i = 0; i < table.size(); ++i) {
        EXPECT_EQ(rec.changes[i].first, table[i].key);
        // Receivers get the value in the table's own type, not as the text stored in the file.
        EXPECT_EQ(rec.changes[i].second.userType(), table[i].value.userType()) << table[i].key.toStdString();
    }
    // The fallbacks passed here (0, an empty list, black, false) differ from the expected
    // defaults, so a key lost in the reset would show up.
    EXPECT_EQ(store.getLong("ProxyPort", 0), 80);
    EXPECT_EQ(store.getQStringList("RegisterSphereDiameterActive", {}), (QStringList{"0", "0", "0", "1", "0"}));
    EXPECT_EQ(store.getQColor("GridColor", Qt::black), QColor(192, 192, 192, 128));
    EXPECT_TRUE(store.getBool("WriteDXF", false));
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), before) << "save false writes nothing";

    store.setLong("ProxyPort", 8080);
    store.standardValues(true);
    EXPECT_EQ(elementOf(path, "ProxyPort").attribute("long"), "80");
    kvtest::expectXmllintAccepts(path);
}

TEST(ConfigDefaultsTest, ToolbarMapReadsBackAsBooleanTexts)
{
    ConfigFileHandler store(kvtest::makeTempDir() + "/config.xml");
    const QVariantMap map = store.getQVariantMap("ToolbarIconTextVisibility", {});
    ASSERT_EQ(map.size(), 5);
    // The map's values are strings once stored. QVariant turns the text "false" into false and
    // "true" into true, so toBool still works for callers, but a check for a bool type would not.
    EXPECT_EQ(map.value("Index0_Main_toolbar").userType(), QMetaType::QString);
    EXPECT_TRUE(map.value("Index0_Main_toolbar").toBool());
    EXPECT_FALSE(map.value("Index1_Secondary_toolbars").toBool());
    EXPECT_TRUE(map.value("Index3_Tools_toolbar").toBool());
}

} // namespace kvt_config_ConfigDefaultsTest

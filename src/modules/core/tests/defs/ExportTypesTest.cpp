/*
 * Checks the table of export formats and the lists and defaults that are derived from it. The
 * first test guards what makes the table usable as a source, such as unique ids, keys and
 * extensions, and texts where a list needs them. The others fix the content and order of each
 * derived list. They compare ordered lists, so moving a row can fail a test even when no format is
 * added or removed.
 */
#include "defs/Constants.h"
#include "defs/ExportTypes.h"

#include "config/ConfigDefaults.h"

#include <gtest/gtest.h>

#include <QSet>

namespace kvt_defs_ExportTypesTest {

// The export-format rows: what every list read from them must keep.

TEST(ExportTypesTest, RowsAreUniqueAndCompleteForWhatTheyOffer)
{
    // These sets collect what earlier rows used, so a repeat is found at the second row. The ids
    // are needed again after the loop to look for gaps.
    QSet<int> ids;
    QSet<QString> keys;
    QSet<QString> extensions;
    for (const qvdefs::ExportFormat &f : qvdefs::exportFormatTable()) {
        SCOPED_TRACE(f.id);
        EXPECT_FALSE(ids.contains(f.id));
        ids.insert(f.id);
        // Asserted because the extension is used as a string right below; a null pointer ends the
        // test here.
        ASSERT_NE(f.extension, nullptr);
        ASSERT_NE(f.name, nullptr);
        EXPECT_FALSE(extensions.contains(QLatin1String(f.extension)));
        extensions.insert(QLatin1String(f.extension));
        // A format may do without a configuration key. Such rows are skipped, as several of them
        // would otherwise count as duplicates.
        if (f.configKey) {
            EXPECT_FALSE(keys.contains(QLatin1String(f.configKey))) << f.configKey;
            keys.insert(QLatin1String(f.configKey));
        }
        // A switch read from or written to the configuration needs its key.
        if (f.inConfigDefaults || (f.offers & (qvdefs::OFFER_SECTION_DEFAULT | qvdefs::OFFER_SETTINGS))) {
            EXPECT_NE(f.configKey, nullptr);
        }
        // A row that takes part in the layout job needs at least one step and a status text; for
        // the others neither is checked.
        if (f.layout != qvdefs::LayoutExport::None) {
            EXPECT_GE(f.layoutSteps, 1);
            EXPECT_NE(f.layoutStatus, nullptr);
        }
        // Compares addresses, so the lookup must return the table's own row and not a copy. The
        // loop variable has to stay a reference for the same reason.
        EXPECT_EQ(qvdefs::exportFormat(f.id), &f);
    }
    // The texts are addressed by id: no id is left without a row.
    for (int id = 0; id < qvdefs::FileFormatExtensions.size(); ++id) {
        EXPECT_TRUE(ids.contains(id)) << id;
    }
    // The valid ids run from 0 to size - 1, so these are the nearest ones outside on both sides.
    EXPECT_EQ(qvdefs::exportFormat(-1), nullptr);
    EXPECT_EQ(qvdefs::exportFormat(qvdefs::FileFormatExtensions.size()), nullptr);
}

TEST(ExportTypesTest, EachListOffersItsFormats)
{
    using namespace qvdefs;
    // The order of the ids counts too. DWG stands before DXF here although the table has DXF
    // first, as the layout job test shows, so exportFormatIds does not simply return the rows in
    // table order.
    const struct {
        unsigned offer;
        QList<int> ids;
    } cases[] = {
        {OFFER_SECTION_DEFAULT, {EXPORT_DWG, EXPORT_DXF, EXPORT_COLLADA, EXPORT_KMZ, EXPORT_PDF, EXPORT_DIRECTX,
                                 EXPORT_3DS}},
        {OFFER_EXPORT_LIST, {EXPORT_DWG, EXPORT_DXF, EXPORT_COLLADA, EXPORT_DIRECTX, EXPORT_3DS}},
        {OFFER_LAYOUT_PAGE, {EXPORT_DWG, EXPORT_DXF, EXPORT_COLLADA, EXPORT_DIRECTX, EXPORT_3DS}},
        {OFFER_SPACEWARP_PAGE, {EXPORT_DWG, EXPORT_DXF, EXPORT_COLLADA}},
        {OFFER_VOLUME_PAGE, {EXPORT_DWG, EXPORT_DXF, EXPORT_COLLADA}},
        {OFFER_MESH_WRITES, {EXPORT_DWG, EXPORT_DXF, EXPORT_COLLADA, EXPORT_OBJ, EXPORT_STL, EXPORT_PLY,
                             EXPORT_DIRECTX, EXPORT_3DS, EXPORT_STEP}},
        {OFFER_MESH_LIST, {EXPORT_STL, EXPORT_STEP}},
        {OFFER_SETTINGS, {EXPORT_DWG, EXPORT_DXF, EXPORT_COLLADA, EXPORT_KMZ, EXPORT_WORLD, EXPORT_OBJ, EXPORT_STL,
                          EXPORT_PLY, EXPORT_DIRECTX, EXPORT_3DS}},
        {OFFER_LAYOUT_SCENE, {EXPORT_COLLADA, EXPORT_DIRECTX, EXPORT_3DS, EXPORT_STEP}},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(exportFormatIds(c.offer), c.ids) << c.offer;
    }
}

TEST(ExportTypesTest, LayoutJobWritesInTheRowOrder)
{
    QList<int> perSheet;
    QList<int> perSection;
    // Reads the table directly because its row order is what is being tested. Formats without a
    // part in the layout job fall through both branches.
    for (const qvdefs::ExportFormat &f : qvdefs::exportFormatTable()) {
        if (f.layout == qvdefs::LayoutExport::PerSheet) {
            perSheet << f.id;
        } else if (f.layout == qvdefs::LayoutExport::PerSection) {
            perSection << f.id;
        }
    }
    const QList<int> sheetOrder = {qvdefs::EXPORT_DXF,     qvdefs::EXPORT_DWG, qvdefs::EXPORT_COLLADA,
                                   qvdefs::EXPORT_DIRECTX, qvdefs::EXPORT_3DS, qvdefs::EXPORT_STEP,
                                   qvdefs::EXPORT_KMZ};
    EXPECT_EQ(perSheet, sheetOrder);
    EXPECT_EQ(perSection, QList<int>{qvdefs::EXPORT_WORLD});
    // The row test demands just one step or more, so the two steps of DXF are fixed here.
    EXPECT_EQ(qvdefs::exportFormat(qvdefs::EXPORT_DXF)->layoutSteps, 2);
}

TEST(ExportTypesTest, ConfigurationDefaultsKeepTheirKeysValuesAndOrder)
{
    const QVector<ConfigDefault> table = ConfigDefaults::standardTable(0, QString());
    QStringList written;
    for (const ConfigDefault &d : table) {
        // The filter goes by prefix, so a new default whose key starts with "Write" must be added
        // to the expected list at its place. It also catches WriteAbsolutePathDWG, which names no
        // format of its own.
        if (d.key.startsWith(QLatin1String("Write"))) {
            written << d.key + QLatin1Char('=') + d.value.toString();
        }
    }
    const QStringList expected = {
        "WriteDXF=true",  "WriteDWG=true",  "WriteCollada=true", "WriteXFile=false",      "Write3DS=false",
        "WriteOBJ=false", "WriteSTL=false", "WritePLY=false",    "WriteKMZ=false",        "WriteWorldFiles=false",
        "WriteAbsolutePathDWG=false"};
    EXPECT_EQ(written, expected);
}

} // namespace kvt_defs_ExportTypesTest

/*
 * Checks the table of sheet kinds and what is derived from it: the texts, the choice of sheets to
 * render and the order in which sections store them. The kinds are bits of one mask, so the first
 * test makes sure that each row is a single bit with a text of its own. The later tests rely on
 * that when they combine bits. Text order and section order differ, and each is fixed separately.
 */
#include "defs/EnumTexts.h"
#include "defs/SheetTypes.h"

#include <gtest/gtest.h>

#include <QSet>
#include <QStringList>

namespace kvt_defs_SheetTypesTest {

// The sheet-kind rows: what the texts, the renderer, the caches and the
// sections read from them.

TEST(SheetTypesTest, EveryKindHasOneRowOfASingleBit)
{
    QSet<quint64> bits;
    QSet<QString> texts;
    for (const qvdefs::SheetKind &kind : qvdefs::sheetKindTable()) {
        SCOPED_TRACE(kind.text);
        // A count of one rules out both an empty row and a combined one. Either would break masks
        // that are built by joining kinds.
        EXPECT_EQ(qPopulationCount(kind.bit), 1);
        EXPECT_FALSE(bits.contains(kind.bit));
        EXPECT_FALSE(texts.contains(QLatin1String(kind.text)));
        bits.insert(kind.bit);
        texts.insert(QLatin1String(kind.text));
        // The lookup must hand out the row inside the table, not a copy, since the addresses are
        // compared.
        EXPECT_EQ(qvdefs::sheetKind(kind.bit), &kind);
        // A rendered kind is one a layout file names, so it is read back.
        if (kind.render != qvdefs::SheetRender::Never) {
            EXPECT_TRUE(kind.readBack);
            EXPECT_NE(kind.pixels, qvdefs::SheetPixels::None);
        }
    }
    for (const quint64 bit : {qvdefs::SHEET_LAYOUT, qvdefs::SHEET_TEMPINT, qvdefs::SHEET_SAVE,
                              qvdefs::SHEET_PANOHISTEQ, qvdefs::SHEET_PANOSUPERPIX}) {
        EXPECT_TRUE(bits.contains(bit)) << bit;
    }
    // The lookup wants exactly one kind: no bit and two bits both give null, so callers with a
    // mask must test for it.
    EXPECT_EQ(qvdefs::sheetKind(0), nullptr);
    EXPECT_EQ(qvdefs::sheetKind(qvdefs::SHEET_LAYOUT | qvdefs::SHEET_COLOR), nullptr);
}

TEST(SheetTypesTest, TextsAreJoinedInTheirOwnOrderAndOnlyLayoutKindsReadBack)
{
    const struct {
        quint64 bits;
        const char *text;
    } cases[] = {
        {qvdefs::SHEET_DELTA | qvdefs::SHEET_ELEVATION | qvdefs::SHEET_LAYOUT, "layout elevation delta"},
        {qvdefs::SHEET_INDEXED | qvdefs::SHEET_DELTA, "delta indexed"},
        {qvdefs::SHEET_PANOHISTEQ | qvdefs::SHEET_PANOSUPERPIX | qvdefs::SHEET_SAVE, "panosuperpix panohisteq save"},
        {qvdefs::SHEET_GRAY | qvdefs::SHEET_SHADING, "shading gray"},
        {0, "unknown"},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(qvdefs::layerTypes2QString(c.bits), QLatin1String(c.text)) << c.text;
    }
    // Each kind has a text, but just these seven are turned back into their bit. The loop below
    // walks the whole table, so a new kind is expected to read as 0 until it is listed here.
    const QStringList readBack = {"layout", "reflectivity", "color", "shading", "elevation", "delta", "indexed"};
    for (const qvdefs::SheetKind &kind : qvdefs::sheetKindTable()) {
        const bool read = readBack.contains(QLatin1String(kind.text));
        EXPECT_EQ(qvdefs::QString2LayerType(QLatin1String(kind.text)), read ? kind.bit : 0u) << kind.text;
    }
}

TEST(SheetTypesTest, RenderedSheetsFollowTheScansData)
{
    using namespace qvdefs;
    // Sets unnamed bits as well, which must not show up in the result.
    const quint64 all = ~quint64(0);
    const struct {
        quint64 requested;
        bool reflectivity, color;
        quint64 expected;
    } cases[] = {
        {0, false, false, SHEET_LAYOUT},
        {all, true, true, SHEET_LAYOUT | SHEET_REFLECTIVITY | SHEET_COLOR | SHEET_ELEVATION},
        {all, false, true, SHEET_LAYOUT | SHEET_COLOR | SHEET_ELEVATION},
        {all, true, false, SHEET_LAYOUT | SHEET_REFLECTIVITY | SHEET_ELEVATION},
        {SHEET_COLOR | SHEET_DELTA | SHEET_SHADING, true, true, SHEET_LAYOUT | SHEET_COLOR},
    };
    for (const auto &c : cases) {
        EXPECT_EQ(renderedSheets(c.requested, c.reflectivity, c.color), c.expected) << c.requested;
    }
    EXPECT_EQ(heightSheets(), SHEET_ELEVATION | SHEET_ELEVATIONMAXFILLED | SHEET_ELEVATIONMAXINTEGER);
}

TEST(SheetTypesTest, SectionsStoreTheirSheetsInTheirOwnOrder)
{
    QStringList order;
    // This order is not that of the texts: indexed, delta, elevation here, but elevation, delta,
    // indexed when a mask is written as text.
    for (const qvdefs::SheetKind *kind : qvdefs::sectionSheetOrder()) {
        order << QLatin1String(kind->text);
    }
    EXPECT_EQ(order.join(QLatin1Char(' ')), QStringLiteral("layout reflectivity color shading indexed delta elevation"));
}

} // namespace kvt_defs_SheetTypesTest

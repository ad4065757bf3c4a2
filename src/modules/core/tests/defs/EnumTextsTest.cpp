/*
 * Runs tables of expected pairs through the conversions between texts and numeric codes, in both
 * directions where both exist. Each test loops over its own rows and streams the row's input into
 * the assertion, so a failure names the row. The rows pin the fallbacks as firmly as the regular
 * values, because unknown input yields a default that callers cannot tell from a real match. The
 * motion test also watches the log, where an unsupported code is reported.
 */
#include "defs/EnumTexts.h"

#include "LogCapture.h"

#include <gtest/gtest.h>

#include <QLocale>

namespace kvt_defs_EnumTextsTest {

using namespace qvdefs;

// Padding, tabs and letter case do not matter when a text is read. An unknown text gives 0, the
// same result as "none", so the code alone does not show that reading failed.
TEST(EnumTextsTest, ProjectionTexts)
{
    struct Case {
        const char *text;
        int code;
    };
    const Case toCode[] = {
        {"top", 1},   {"  Top  ", 1}, {"TOP", 1},      {"bottom", 2}, {"left", 4},
        {"right", 8}, {"front", 16},  {"\tback\n", 32}, {"custom", 64}, {"none", 0},
        {"", 0},      {"sideways", 0},
    };
    for (const Case &c : toCode) {
        EXPECT_EQ(QString2Projection(c.text), c.code) << c.text;
    }
    // The way back compares the whole code and does not split it into bits: 3 is top (1) plus
    // bottom (2), yet it becomes "custom", as does -1.
    const Case toText[] = {
        {"none", 0}, {"top", 1}, {"bottom", 2}, {"left", 4}, {"right", 8}, {"front", 16},
        {"back", 32}, {"custom", 64}, {"custom", 3}, {"custom", -1},
    };
    for (const Case &c : toText) {
        EXPECT_EQ(projection2QString(c.code), QString(c.text)) << c.code;
    }
}

TEST(EnumTextsTest, ProjectionMotions)
{
    struct Case {
        int code;
        double m[9]; // upper 3x3 block, row by row
    };
    // Each row is a matrix applied to column vectors. For code 4 the result of (x, y, z) is (-y,
    // z, -x), so the x axis (1, 0, 0) goes to (0, 0, -1).
    const Case cases[] = {
        {1, {1, 0, 0, 0, 1, 0, 0, 0, 1}},
        {4, {0, -1, 0, 0, 0, 1, -1, 0, 0}},
        {8, {0, 1, 0, 0, 0, 1, 1, 0, 0}},
        {16, {1, 0, 0, 0, 0, 1, 0, -1, 0}},
        {32, {-1, 0, 0, 0, 0, 1, 0, 1, 0}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        // Created before the call so that it can catch what the call logs, and separately for each
        // code so that the check for silence concerns this code alone.
        kvtest::LogCapture log;
        const cv::Mat_<double> m = getProjectionMotion(c.code);
        // The size is asserted, not just expected, because the element reads below reach up to (3,
        // 3) and would leave a smaller matrix.
        ASSERT_EQ(m.rows, 4);
        ASSERT_EQ(m.cols, 4);
        for (int r = 0; r < 3; ++r) {
            for (int k = 0; k < 3; ++k) {
                EXPECT_EQ(m(r, k), c.m[3 * r + k]) << r << "," << k;
            }
            // The same index serves the last column and the bottom row, so the motion must have no
            // translation and no projective part.
            EXPECT_EQ(m(r, 3), 0.0);
            EXPECT_EQ(m(3, r), 0.0);
        }
        EXPECT_EQ(m(3, 3), 1.0);
        // Each named motion is a proper rotation.
        EXPECT_NEAR(cv::determinant(m), 1.0, 1e-12);
        EXPECT_TRUE(log.empty());
    }
    // Code 2 has a text, but no motion. The fallback is not the identity: one non-zero element,
    // found at (3, 3), means that the whole upper block is zero, so applying the matrix would move
    // each point to the origin.
    for (int code : {0, 2, 64}) {
        SCOPED_TRACE(code);
        kvtest::LogCapture log;
        const cv::Mat_<double> m = getProjectionMotion(code);
        EXPECT_EQ(cv::countNonZero(m), 1);
        EXPECT_EQ(m(3, 3), 1.0);
        EXPECT_TRUE(log.contains(" NOT Supported"));
    }
}

// Feet are read from "ft" alone. "feet" and "m" are no known texts and end at metres like the
// empty text, so "m" is right merely through the fallback.
TEST(EnumTextsTest, UnitTexts)
{
    struct Case {
        const char *text;
        UNITS unit;
    };
    const Case cases[] = {
        {"meter", UNIT_METER},         {"centimeter", UNIT_CENTIMETER}, {"Millimeter", UNIT_MILLIMETER},
        {"inch", UNIT_INCH},           {"FT", UNIT_FEET},               {"yard", UNIT_YARD},
        {" USFT", UNIT_USFEET},        {"feet", UNIT_METER},            {"", UNIT_METER},
        {"m", UNIT_METER},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(QString2Unit(c.text), c.unit) << c.text;
    }
}

TEST(EnumTextsTest, ImageFormats)
{
    struct Case {
        const char *text;
        int code;
    };
    // Both JPEG and both TIFF spellings share a code. An unknown suffix gives 0, which is also the
    // code of png.
    const Case suffixes[] = {
        {"png", 0}, {"jpg", 1}, {"JPEG", 1}, {" tif ", 2}, {"tiff", 2}, {"bmp", 3},
        {"webp", 4}, {"gif", 0}, {"", 0},
    };
    for (const Case &c : suffixes) {
        EXPECT_EQ(QString2ImageFormat(c.text), c.code) << c.text;
    }
    // With file names the fallback is -1 instead, so a caller can tell an unknown format from png.
    // The last suffix decides: "scan.jpg.bak" is no image, and "png" without a dot has no suffix.
    const Case names[] = {
        {"scan.png", 0},     {"a/b.JPG", 1},   {"x.jpeg", 1},    {"scan.TIFF", 2},  {"scan.tif", 2},
        {"s.bmp", 3},        {"s.WebP", 4},    {"scan.gif", -1}, {"scan.jpg.bak", -1},
        {"png", -1},         {"", -1},
    };
    for (const Case &c : names) {
        EXPECT_EQ(imageFormatFromFileName(c.text), c.code) << c.text;
    }
    // One spelling is written per format, so "jpeg" read as 1 comes back as "jpg". Codes on either
    // side of 0 to 4 give "png", which means that the -1 of an unknown file name turns into "png"
    // here.
    const Case toSuffix[] = {
        {"png", 0}, {"jpg", 1}, {"tif", 2}, {"bmp", 3}, {"webp", 4}, {"png", -1}, {"png", 5},
    };
    for (const Case &c : toSuffix) {
        EXPECT_EQ(imageFormat2Suffix(c.code), QString(c.text)) << c.code;
    }
}

TEST(EnumTextsTest, LayerTypeFromText)
{
    struct Case {
        const char *text;
        quint64 bits;
    };
    // Fewer texts are read than written: "gray" and "panocolor" are names that layerTypes2QString
    // produces, but reading them gives 0.
    const Case cases[] = {
        {"layout", 0x1},     {"reflectivity", 0x2}, {" Color ", 0x4},  {"shading", 0x20},
        {"ELEVATION", 0x100}, {"delta", 0x8},       {"indexed", 0x10}, {"gray", 0},
        {"panocolor", 0},    {"", 0},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(QString2LayerType(c.text), c.bits) << c.text;
    }
}

TEST(EnumTextsTest, LayerTypesToText)
{
    struct Case {
        quint64 bits;
        const char *text;
    };
    // Zero gives "unknown", while a value made of unnamed bits gives an empty text. The names do
    // not follow the bit values: 0x109 is 0x100 + 0x8 + 0x1, and elevation (0x100) is written
    // before delta (0x8). The last row sets 33 bits and lists 32 names, since 0x80 has none.
    const Case cases[] = {
        {0, "unknown"},
        {0x80, ""}, // only unnamed bits
        {0x200000000ull, ""},
        {0x109, "layout elevation delta"},
        {0x180000000ull, "panosuperpix panohisteq"},
        {0x80001, "layout save"},
        {0x7, "layout reflectivity color"},
        {0x700, "elevation elevationmaxfilled elevationmaxinteger"},
        {0x10000000, "panonormals"},
        {0x1FFFFFFFFull,
         "layout reflectivity color shading gray elevation elevationmaxfilled elevationmaxinteger "
         "delta indexed float floatreflection colorconvolution binary filter1 filter2 filter3 "
         "tempint panoreflection panocolor panodepth panovalid panopoints panopointsx panopointsy "
         "panopointsz panonormals panospherical panoghdr panosuperpix panohisteq save"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(layerTypes2QString(c.bits), QString(c.text)) << std::hex << c.bits;
    }
}

TEST(EnumTextsTest, JobStatusText)
{
    struct Case {
        uint status;
        const char *text;
    };
    // The text is the decimal value, a space, then the name of each named bit with a space after
    // it, which explains the trailing space even for 0. For example 10 is 8 + 2 and gives two
    // names, and 0x41 is 64 + 1. The value is printed unsigned, so all bits set read 4294967295
    // and not -1.
    const Case cases[] = {
        {0, "0 "},
        {10, "10 JOB_DONE JOB_FAILED "},
        {4, "4 "}, // unnamed bit
        {0x41, "65 JOB_RUNS STATUSERROR_NONE "},
        {0x10000000, "268435456 STATUSERROR_NOFILEACCESS "},
        {0x40000000, "1073741824 JOB_NOTCOMPUTED "},
        {0x2800000, "41943040 STATUS_FETCH STATUSERROR_NOTENOUTHFEATURES "},
        {0xFFFFFFFFu,
         "4294967295 JOB_RUNS JOB_DONE JOB_FAILED JOB_INTERRUPTED JOB_AUTOSTART STATUSERROR_NONE "
         "STATUSERROR_UNKNOWN STATUSERROR_RES2 STATUSERROR_RES3 STATUSERROR_LOAD STATUSERROR_SAVE "
         "STATUSERROR_NOSCAN STATUSERROR_NOSCANDATA STATUSERROR_MEMORY STATUSERROR_MEM_SCANLOAD "
         "STATUSERROR_NOACCESS STATUSERROR_NOTSUPPORTED STATUSERROR_NOTRECTLINEAR "
         "STATUSERROR_INPUTERROR STATUSERROR_FETCH STATUSERROR_LAYOUT "
         "STATUSERROR_VOLUMEINTERPOLATION STATUS_FETCH STATUS_LAYOUT STATUSERROR_NOTENOUTHFEATURES "
         "STATUSERROR_INDEPENDENTGRAPH STATUSERROR_UNINITSCANS STATUSERROR_NOFILEACCESS JOB_NOTCOMPUTED "},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(jobStatus2QString(c.status), QString(c.text)) << c.status;
    }
}

TEST(EnumTextsTest, Booleans)
{
    struct Case {
        const char *text;
        bool value;
    };
    // Just "true" in any case or padding and the exact number "1" count as true. Other texts,
    // "yes" and "10" among them, are false and not an error.
    const Case cases[] = {
        {"true", true}, {" TRUE ", true}, {"1", true},  {"yes", false},
        {"0", false},   {"false", false}, {"", false},  {"10", false},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(QString2Bool(c.text), c.value) << c.text;
    }
    EXPECT_EQ(bool2QString(true), "true");
    EXPECT_EQ(bool2QString(false), "false");
    EXPECT_TRUE(QString2Bool(bool2QString(true)));
    EXPECT_FALSE(QString2Bool(bool2QString(false)));
}

TEST(EnumTextsTest, LanguageCodes)
{
    struct Case {
        QLocale::Language language;
        const char *code;
    };
    // Chinese is the row that carries a region. Languages without a code of their own, here Dutch
    // and the C locale, fall back to English.
    const Case cases[] = {
        {QLocale::Arabic, "ar"},   {QLocale::Chinese, "zh_CN"},   {QLocale::English, "en"},
        {QLocale::French, "fr"},   {QLocale::German, "de"},       {QLocale::Hebrew, "he"},
        {QLocale::Italian, "it"},  {QLocale::Japanese, "ja"},     {QLocale::Polish, "pl"},
        {QLocale::Portuguese, "pt"}, {QLocale::Romanian, "ro"},   {QLocale::Russian, "ru"},
        {QLocale::Spanish, "es"},  {QLocale::Turkish, "tr"},      {QLocale::Vietnamese, "vn"},
        {QLocale::Dutch, "en"},    {QLocale::C, "en"},
    };
    for (const Case &c : cases) {
        EXPECT_EQ(languageCode(c.language), QString(c.code)) << c.language;
    }
    // The result depends on the machine that runs the test, so the expected value is worked out
    // from the same system locale.
    EXPECT_EQ(getSystemLanguage(), languageCode(QLocale::system().language()));
}

TEST(EnumTextsTest, PanoRenderTypes)
{
    struct Case {
        const char *name;
        quint64 bit;
    };
    // These rows hold in both directions, so each name and bit here must stay a unique pair.
    const Case known[] = {
        {"Reflectivity", 0x100000}, {"Color", 0x200000},      {"Distance", 0x400000},
        {"Validity", 0x800000},     {"Normal", 0x10000000},   {"Enhanced Reflectivity", 0x80000000ull},
    };
    for (const Case &c : known) {
        EXPECT_EQ(QString2PanoRenderType(c.name), c.bit) << c.name;
        EXPECT_EQ(panoRenderType2QString(c.bit), QString(c.name)) << c.name;
    }
    // Exact comparison; names without a bit and unknown names give Reflectivity.
    for (const char *name : {"color", " Color", "Super Color", "Super Pixel", ""}) {
        EXPECT_EQ(QString2PanoRenderType(name), 0x100000u) << name;
    }
    // Only a single bit has a name.
    for (quint64 value : {quint64(0x300000), quint64(0), quint64(0x1), quint64(0x100000000ull)}) {
        // 0x300000 combines the bits of Reflectivity and Color and still gets the default name, so
        // a caller must pass one type at a time.
        EXPECT_EQ(panoRenderType2QString(value), "Reflectivity") << value;
    }
}

} // namespace kvt_defs_EnumTextsTest

/*
 * Translates codes and bit masks to text and back, and gives the matrix of a view direction. Most
 * text lookups pass through normalised() and then search a small static table, so the table texts
 * have to be lower-case to be found; the panorama names are compared exactly instead. Layer types
 * have no table here: both directions walk sheetKindTable(). A lookup that finds nothing ends in a
 * fixed fallback value, not an error.
 */
#include "defs/EnumTexts.h"

#include "defs/Constants.h"
#include "defs/SheetTypes.h"

#include <QDebug>
#include <QLocale>

namespace qvdefs {

namespace {

QString normalised(const QString &text)
{
    return text.trimmed().toLower();
}

struct Named {
    quint64 bit;
    const char *text;
};

// Job status bits in ascending order. The bits stay written as numbers: this
// table is the reference the named constants of TaskStatus.h are tested against.
const Named JobStatusTexts[] = {
    {0x1, "JOB_RUNS "},
    {0x2, "JOB_DONE "},
    {0x8, "JOB_FAILED "},
    {0x10, "JOB_INTERRUPTED "},
    {0x20, "JOB_AUTOSTART "},
    {0x40, "STATUSERROR_NONE "},
    {0x80, "STATUSERROR_UNKNOWN "},
    {0x100, "STATUSERROR_RES2 "},
    {0x200, "STATUSERROR_RES3 "},
    {0x400, "STATUSERROR_LOAD "},
    {0x800, "STATUSERROR_SAVE "},
    {0x1000, "STATUSERROR_NOSCAN "},
    {0x2000, "STATUSERROR_NOSCANDATA "},
    {0x4000, "STATUSERROR_MEMORY "},
    {0x8000, "STATUSERROR_MEM_SCANLOAD "},
    {0x10000, "STATUSERROR_NOACCESS "},
    {0x20000, "STATUSERROR_NOTSUPPORTED "},
    {0x40000, "STATUSERROR_NOTRECTLINEAR "},
    {0x80000, "STATUSERROR_INPUTERROR "},
    {0x100000, "STATUSERROR_FETCH "},
    {0x200000, "STATUSERROR_LAYOUT "},
    {0x400000, "STATUSERROR_VOLUMEINTERPOLATION "},
    {0x800000, "STATUS_FETCH "},
    {0x1000000, "STATUS_LAYOUT "},
    {0x2000000, "STATUSERROR_NOTENOUTHFEATURES "},
    {0x4000000, "STATUSERROR_INDEPENDENTGRAPH "},
    {0x8000000, "STATUSERROR_UNINITSCANS "},
    {0x10000000, "STATUSERROR_NOFILEACCESS "},
    {0x40000000, "JOB_NOTCOMPUTED "},
};

// Render-type bit of the entries 0 to 5 of PanoRenderTypeNames; the entries
// after them ("Super Color", "Super Pixel") have no bit.
const quint64 PanoRenderTypeBits[] = {0x100000, 0x200000, 0x400000, 0x800000, 0x10000000, 0x80000000ull};
constexpr int PanoRenderTypeCount = int(sizeof PanoRenderTypeBits / sizeof PanoRenderTypeBits[0]);

} // namespace

int QString2Projection(const QString &text)
{
    static const struct {
        const char *text;
        int code;
    } names[] = {{"custom", PROJECTION_CUSTOM}, {"top", PROJECTION_TOP},     {"left", PROJECTION_LEFT},
                 {"right", PROJECTION_RIGHT},   {"front", PROJECTION_FRONT}, {"back", PROJECTION_BACK},
                 {"bottom", PROJECTION_BOTTOM}};
    const QString t = normalised(text);
    for (const auto &n : names) {
        if (t == QLatin1String(n.text)) {
            return n.code;
        }
    }
    // "none" has no entry: it reaches this line like an unknown text and still reads back as its
    // own code, 0.
    return PROJECTION_NONE;
}

QString forceProjectionName(int index)
{
    if (index < 0 || index >= ForceProjectionNames.size()) {
        return ForceProjectionNames.first();
    }
    return ForceProjectionNames.at(index);
}

// Matches whole codes, not single bits, so a combination such as TOP and BOTTOM (3) gives
// "custom".
QString projection2QString(int projection)
{
    switch (projection) {
    case PROJECTION_NONE: return QStringLiteral("none");
    case PROJECTION_TOP: return QStringLiteral("top");
    case PROJECTION_BOTTOM: return QStringLiteral("bottom");
    case PROJECTION_LEFT: return QStringLiteral("left");
    case PROJECTION_RIGHT: return QStringLiteral("right");
    case PROJECTION_FRONT: return QStringLiteral("front");
    case PROJECTION_BACK: return QStringLiteral("back");
    default: return QStringLiteral("custom");
    }
}

// Applied to a column vector, left maps (x, y, z) to (-y, z, -x), right to (y, z, x), front to (x,
// z, -y) and back to (-x, z, y). For left, the point (1, 2, 3) becomes (-2, 3, -1). In these four
// the old z becomes the new y.
cv::Mat_<double> getProjectionMotion(int projection)
{
    cv::Mat_<double> m = cv::Mat_<double>::zeros(4, 4);
    // The four side views fill only the upper 3x3 part; without this 1 the w of a transformed
    // point would become 0.
    m(3, 3) = 1.0;
    switch (projection) {
    case PROJECTION_TOP:
        m = cv::Mat_<double>::eye(4, 4);
        break;
    case PROJECTION_LEFT:
        m(0, 1) = -1.0;
        m(1, 2) = 1.0;
        m(2, 0) = -1.0;
        break;
    case PROJECTION_RIGHT:
        m(0, 1) = 1.0;
        m(1, 2) = 1.0;
        m(2, 0) = 1.0;
        break;
    case PROJECTION_FRONT:
        m(0, 0) = 1.0;
        m(1, 2) = 1.0;
        m(2, 1) = -1.0;
        break;
    case PROJECTION_BACK:
        m(0, 0) = -1.0;
        m(1, 2) = 1.0;
        m(2, 1) = 1.0;
        break;
    default:
        qDebug() << " NOT Supported" << Qt::endl;
        break;
    }
    return m;
}

UNITS QString2Unit(const QString &text)
{
    // The position of a name is the returned code, so the list has to keep the order of the UNITS
    // values and the loop limit has to grow with it: "inch" at index 3 gives the unit with the
    // value 3.
    static const char *const names[] = {"meter", "centimeter", "millimeter", "inch", "ft", "yard", "usft"};
    const QString t = normalised(text);
    for (int i = 0; i < 7; ++i) {
        if (t == QLatin1String(names[i])) {
            return static_cast<UNITS>(i);
        }
    }
    return UNIT_METER;
}

// Expects the suffix without its dot: "JPEG" gives IMAGEFORMAT_JPG, while ".jpg" matches no entry
// and ends in the PNG fallback.
int QString2ImageFormat(const QString &suffix)
{
    static const struct {
        const char *name;
        int code;
    } names[] = {{"png", IMAGEFORMAT_PNG}, {"jpg", IMAGEFORMAT_JPG},  {"jpeg", IMAGEFORMAT_JPG},
                 {"tif", IMAGEFORMAT_TIF}, {"tiff", IMAGEFORMAT_TIF}, {"bmp", IMAGEFORMAT_BMP},
                 {"webp", IMAGEFORMAT_WEBP}};
    const QString t = normalised(suffix);
    for (const auto &n : names) {
        if (t == QLatin1String(n.name)) {
            return n.code;
        }
    }
    return IMAGEFORMAT_PNG;
}

// Tests the end of the name with the dot included, so "Plan.TIFF" gives IMAGEFORMAT_TIF and "tiff"
// alone gives IMAGEFORMAT_UNKNOWN. Unlike QString2ImageFormat() it reports a miss instead of
// assuming PNG.
int imageFormatFromFileName(const QString &fileName)
{
    static const struct {
        const char *ending;
        int code;
    } endings[] = {{".png", IMAGEFORMAT_PNG},   {".jpg", IMAGEFORMAT_JPG}, {".jpeg", IMAGEFORMAT_JPG},
                   {".tiff", IMAGEFORMAT_TIF},  {".tif", IMAGEFORMAT_TIF}, {".bmp", IMAGEFORMAT_BMP},
                   {".webp", IMAGEFORMAT_WEBP}};
    const QString name = fileName.toLower();
    for (const auto &e : endings) {
        if (name.endsWith(QLatin1String(e.ending))) {
            return e.code;
        }
    }
    return IMAGEFORMAT_UNKNOWN;
}

QString imageFormat2Suffix(int format)
{
    switch (format) {
    case IMAGEFORMAT_JPG: return QStringLiteral("jpg");
    case IMAGEFORMAT_TIF: return QStringLiteral("tif");
    case IMAGEFORMAT_BMP: return QStringLiteral("bmp");
    case IMAGEFORMAT_WEBP: return QStringLiteral("webp");
    default: return QStringLiteral("png");
    }
}

// Reads one kind, not a list: "reflectivity color" gives 0. Kinds whose row is not marked readBack
// give 0 as well, so "gray" is written by layerTypes2QString() but not recognised here.
quint64 QString2LayerType(const QString &text)
{
    const QString t = normalised(text);
    for (const SheetKind &kind : sheetKindTable()) {
        if (kind.readBack && t == QLatin1String(kind.text)) {
            return kind.bit;
        }
    }
    return 0;
}

QString layerTypes2QString(quint64 types)
{
    if (types == 0) {
        return QStringLiteral("unknown");
    }
    QStringList texts;
    // Texts follow the row order, not the bit order: 0x28 holds delta (0x8) and shading (0x20) and
    // gives "shading delta". A bit without a row adds nothing.
    for (const SheetKind &kind : sheetKindTable()) {
        if (types & kind.bit) {
            texts << QLatin1String(kind.text);
        }
    }
    return texts.join(QLatin1Char(' '));
}

// Compares the name exactly, without trimming or lower-casing. Its index in PanoRenderTypeNames
// selects the bit, so the two lists have to stay in step.
quint64 QString2PanoRenderType(const QString &name)
{
    for (int i = 0; i < PanoRenderTypeCount && i < PanoRenderTypeNames.size(); ++i) {
        if (name == PanoRenderTypeNames.at(i)) {
            return PanoRenderTypeBits[i];
        }
    }
    return PanoRenderTypeBits[0];
}

QString panoRenderType2QString(quint64 renderType)
{
    for (int i = 0; i < PanoRenderTypeCount && i < PanoRenderTypeNames.size(); ++i) {
        // This is equality, not a mask test: a value with two of the bits set, such as 0x300000,
        // takes the fallback below.
        if (renderType == PanoRenderTypeBits[i]) {
            return PanoRenderTypeNames.at(i);
        }
    }
    return PanoRenderTypeNames.value(0);
}

// The leading number keeps bits without a text visible: 0x42 gives "66 JOB_DONE STATUSERROR_NONE
// ", and 0x4 gives just "4 ". The trailing space stays.
QString jobStatus2QString(uint status)
{
    QString text = QStringLiteral("%1 ").arg(status);
    for (const Named &n : JobStatusTexts) {
        if (status & n.bit) {
            text += QLatin1String(n.text);
        }
    }
    return text;
}

QString scanRenderTypes2QString(int renderTypes)
{
    QString text;
    if (renderTypes & (1 << 20)) {
        text += QLatin1String("reflection,");
    }
    if (renderTypes & (1 << 21)) {
        text += QLatin1String("color,");
    }
    if (renderTypes & (1 << 24)) {
        text += QLatin1String("points,");
    }
    // Drops the comma after the last name; on an empty text chop() does nothing. Bits 20 and 24
    // together give "reflection,points".
    text.chop(1);
    return text;
}

// Everything but "true" and "1" counts as false, the empty text and "yes" included; " TRUE " is
// true once normalised.
bool QString2Bool(const QString &text)
{
    const QString t = normalised(text);
    return t == QLatin1String("true") || t == QLatin1String("1");
}

QString bool2QString(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

// Only the language counts, not the country or script: Brazilian and European Portuguese both give
// "pt".
QString languageCode(int qlocaleLanguage)
{
    switch (static_cast<QLocale::Language>(qlocaleLanguage)) {
    case QLocale::Arabic: return QStringLiteral("ar");
    case QLocale::Chinese: return QStringLiteral("zh_CN");
    case QLocale::English: return QStringLiteral("en");
    case QLocale::French: return QStringLiteral("fr");
    case QLocale::German: return QStringLiteral("de");
    case QLocale::Hebrew: return QStringLiteral("he");
    case QLocale::Italian: return QStringLiteral("it");
    case QLocale::Japanese: return QStringLiteral("ja");
    case QLocale::Polish: return QStringLiteral("pl");
    case QLocale::Portuguese: return QStringLiteral("pt");
    case QLocale::Romanian: return QStringLiteral("ro");
    case QLocale::Russian: return QStringLiteral("ru");
    case QLocale::Spanish: return QStringLiteral("es");
    case QLocale::Turkish: return QStringLiteral("tr");
    // The translation files use "vn", not the ISO code "vi".
    case QLocale::Vietnamese: return QStringLiteral("vn");
    default: return QStringLiteral("en");
    }
}

QString getSystemLanguage()
{
    return languageCode(QLocale::system().language());
}

} // namespace qvdefs

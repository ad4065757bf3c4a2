#include "layout/LayoutFileWriter.h"
#include "files/XmlFiles.h"

#include "layout/SheetRaster.h"
#include "coding/PngEncoder.h"
#include "layout/KvoFileHandler.h"

#include "defs/EnumTexts.h"
#include "defs/SheetTypes.h"
#include "elements/ElementPaths.h"
#include "files/AtomicFile.h"
#include "matrix/MatQuantisation.h"
#include "parallel/ParallelRun.h"
#include "platform/FileTrust.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QMutex>
#include <QRegularExpression>
#include <QSet>
#include <QtEndian>


#include <fcntl.h>
#include <immintrin.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <exception>
#include <limits>
#include <new>

namespace {

constexpr double kElevationStep = 0.001;

QString number(double v)
{
    // Corners and matrices carry 16 significant digits; rounding noise far
    // below the pixel size is written as 0.
    if (std::abs(v) < 1e-12) {
        v = 0.0;
    }
    return QString::number(v, 'g', 16);
}

QString matrixText(const cv::Mat_<double> &m)
{
    QStringList values;
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            values << number(m(r, c));
        }
    }
    return values.join(QLatin1Char(' '));
}

QDomElement matrixElement(QDomDocument &doc, const QString &tag, const cv::Mat_<double> &m)
{
    QDomElement e = doc.createElement(tag);
    e.setAttribute(QStringLiteral("rows"), 4);
    e.setAttribute(QStringLiteral("cols"), 4);
    e.setAttribute(QStringLiteral("type"), QStringLiteral("double"));
    e.appendChild(doc.createTextNode(matrixText(m)));
    return e;
}

// Tiles and previews get the filter, "sub" or "up", that suits them best:
// which one does depends on the view (see PngEncoder::Filter).
bool encodePng(zrd::PngEncoder &encoder, const cv::Mat &image, std::vector<uchar> &bytes, QString *error)
{
    using Filter = zrd::PngEncoder::Filter;
    if (encoder.encode(image, bytes, zrd::PngEncoder::cheapest(image, {Filter::Sub, Filter::Up}))) {
        return true;
    }
    *error = QStringLiteral("cannot encode a %1 x %2 tile").arg(image.cols).arg(image.rows);
    return false;
}

// Tiles are written without a sync each; syncFolder makes them durable at
// once before the layout file that names them is written. The disk starts
// on each tile as soon as it is written, while the others are coded, so
// that the sync waits for little.
bool writeTileFile(const QString &path, const char *data, qint64 size, QString *why)
{
    if (!AtomicFile::writeFile(path, data, size, false, why)) {
        return false;
    }
    const int fd = ::open(QFile::encodeName(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd >= 0) {
        ::sync_file_range(fd, 0, 0, SYNC_FILE_RANGE_WRITE);
        ::close(fd);
    }
    return true;
}

bool writePng(const QString &path, const cv::Mat &image, QString *error)
{
    zrd::PngEncoder encoder;
    std::vector<uchar> bytes;
    if (!encodePng(encoder, image, bytes, error)) {
        return false;
    }
    QString why;
    if (!writeTileFile(path, reinterpret_cast<const char *>(bytes.data()), qint64(bytes.size()), &why)) {
        *error = QStringLiteral("cannot write %1: %2").arg(path, why);
        return false;
    }
    return true;
}

bool syncFolder(const QString &folder, QString *error)
{
    const int dir = ::open(QFile::encodeName(folder).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    const bool synced = dir >= 0 && ::syncfs(dir) == 0;
    const int code = errno;
    if (dir >= 0) {
        ::close(dir);
    }
    if (!synced) {
        *error = QStringLiteral("the tiles in %1 did not reach the disk: %2").arg(folder, QString::fromLocal8Bit(std::strerror(code)));
    }
    return synced;
}

using qvdefs::SheetKind;

// The kinds a render can write, in the order of the layout file's sheets.
QList<SheetKind> renderedKinds()
{
    QList<SheetKind> kinds;
    for (const SheetKind &kind : qvdefs::sheetKindTable()) {
        if (kind.render != qvdefs::SheetRender::Never) {
            kinds.append(kind);
        }
    }
    return kinds;
}

const QList<SheetKind> kKinds = renderedKinds();

const SheetKind &renderedKind(quint64 bit)
{
    return *qvdefs::sheetKind(bit);
}

// The layout file's "imagebitdepth" of a sheet of the kind.
int imageBitDepth(const SheetKind &kind, bool color)
{
    switch (kind.pixels) {
    case qvdefs::SheetPixels::Height64:
        return 64;
    case qvdefs::SheetPixels::Rgb24:
        return 24;
    case qvdefs::SheetPixels::GreyOrRgb:
        return color ? 24 : 8;
    default:
        return 8;
    }
}

// Calls run(b, at, i, count) for the runs of pixels the blocks of a tile
// hold: count pixels from at in the planes of block b and from i in the
// whole tile (i = row * pixels + column, rows top first), one run per row of
// a block's area. The tile's other pixels are empty.
template <typename Run>
void forEachRun(const SheetRaster::Tile &tile, Run &&run)
{
    const std::size_t P = std::size_t(tile.pixels());
    for (const auto &block : tile.blocks) {
        if (!block) {
            continue;
        }
        const SheetRaster::Block &b = *block;
        const SheetRaster::Window &a = b.area();
        if (a.empty()) {
            continue;
        }
        const std::size_t width = std::size_t(a.x1 - a.x0 + 1);
        for (int y = a.y1; y >= a.y0; --y) {
            run(b, b.offset(a.x0, y), (P - 1 - std::size_t(y)) * P + std::size_t(a.x0), width);
        }
    }
}

// The lightest grey a colour takes in the layout sheet, whose background
// is white: 211 of 255, a contrast of 1.5 : 1, so that no point vanishes
// into the background however light its colour. A lighter colour (BGR) is
// darkened to it keeping its hue; the colour sheet keeps the measured
// colours, and a layout sheet without colour is the reflectivity.
constexpr double kLightestColor = 211.0;

cv::Vec3b visibleOnWhite(const cv::Vec3b &c)
{
    const double grey = 0.114 * c[0] + 0.587 * c[1] + 0.299 * c[2];
    if (grey <= kLightestColor) {
        return c;
    }
    const double scale = kLightestColor / grey;
    return cv::Vec3b(uchar(c[0] * scale), uchar(c[1] * scale), uchar(c[2] * scale));
}

// The colour of a point in the layout sheet: its reflectivity as grey, or
// its colour mixed with the reflectivity by weight (color null: the point
// has none) and no lighter than kLightestColor.
cv::Vec3b layoutColor(uchar g, const cv::Vec3b *color, double mixRefl)
{
    if (!color) {
        return cv::Vec3b(g, g, g);
    }
    const cv::Vec3b c = *color;
    const double w = std::min(1.0, std::max(0.0, mixRefl));
    cv::Vec3b out;
    for (int k = 0; k < 3; ++k) {
        out[k] = cv::saturate_cast<uchar>(c[k] * (1.0 - w) + g * w);
    }
    return visibleOnWhite(out);
}

// Folds the depths of the pixels from .. n-1 of a run where a point landed
// into least and most (a NaN depth changes neither).
void depthRange(const std::uint8_t *state, const float *depth, std::size_t from, std::size_t n, float &least,
                float &most)
{
    for (std::size_t i = from; i < n; ++i) {
        const float d = state[i] ? depth[i] : least;
        least = d < least ? d : least;
        const float e = state[i] ? depth[i] : most;
        most = e > most ? e : most;
    }
}

// The same eight pixels at a time, without the loop's chain of selects
// (0.2 ms a million pixels where the loop above takes 1.5 ms, longer than
// quantising them); returns the pixels done. minps and maxps keep their second operand for a NaN, as the
// comparisons above do.
__attribute__((target("avx2"))) std::size_t depthRangeAvx2(const std::uint8_t *state, const float *depth,
                                                           std::size_t n, float &least, float &most)
{
    const __m256 above = _mm256_set1_ps(std::numeric_limits<float>::infinity());
    const __m256 below = _mm256_set1_ps(-std::numeric_limits<float>::infinity());
    const __m256i zero = _mm256_setzero_si256();
    __m256 lo = _mm256_set1_ps(least);
    __m256 hi = _mm256_set1_ps(most);
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256 empty = _mm256_castsi256_ps(_mm256_cmpeq_epi32(
            _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(state + i))), zero));
        const __m256 d = _mm256_loadu_ps(depth + i);
        lo = _mm256_min_ps(_mm256_blendv_ps(d, above, empty), lo);
        hi = _mm256_max_ps(_mm256_blendv_ps(d, below, empty), hi);
    }
    alignas(32) float los[8];
    alignas(32) float his[8];
    _mm256_store_ps(los, lo);
    _mm256_store_ps(his, hi);
    for (int k = 0; k < 8; ++k) {
        least = los[k] < least ? los[k] : least;
        most = his[k] > most ? his[k] : most;
    }
    return i;
}

// The range of a tile's elevations (the depths where a point landed);
// false when no point landed.
bool elevationRange(const SheetRaster::Tile &t, double &lo, double &hi)
{
    static const bool avx2 = __builtin_cpu_supports("avx2");
    float least = std::numeric_limits<float>::infinity();
    float most = -std::numeric_limits<float>::infinity();
    forEachRun(t, [&](const SheetRaster::Block &b, std::size_t at, std::size_t, std::size_t count) {
        const std::uint8_t *state = b.state.data() + at;
        const float *depth = b.depth.data() + at;
        const std::size_t done = avx2 ? depthRangeAvx2(state, depth, count, least, most) : 0;
        depthRange(state, depth, done, count, least, most);
    });
    if (!(least <= most)) {
        return false;
    }
    lo = double(least);
    hi = double(most);
    return true;
}

// Quantises the elevations of pixels from .. n-1 of a run of pixels (their
// states and depths) into the byte planes exactly as cv::quantisizeRows does
// (code floor((e - lo) / step + 0.5), byte j of the code in plane j, the
// all-ones code for pixels without a point).
void quantiseElevations(const std::uint8_t *state, const float *depth, std::size_t from, std::size_t n, double lo,
                        double invalid, uchar *const *planes, int layers)
{
    constexpr double kTwo63 = 9223372036854775808.0;
    for (std::size_t i = from; i < n; ++i) {
        std::uint64_t code = ~std::uint64_t(0);
        if (state[i]) {
            const double v = double(depth[i]);
            if (v != invalid && std::isfinite(v)) {
                const double f = std::floor((v - lo) / kElevationStep + 0.5);
                code = (f >= -kTwo63 && f < kTwo63) ? std::uint64_t(std::int64_t(f)) : (std::uint64_t(1) << 63);
            }
        }
        for (int j = 0; j < layers; ++j) {
            planes[j][i] = uchar(code >> (8 * j));
        }
    }
}

// The codes of four depths (see quantiseElevations).
__attribute__((target("avx2"), always_inline)) inline __m128i elevationCodes(__m128 depths, __m256d lo, __m256d step,
                                                                            __m256d half)
{
    const __m256d v = _mm256_cvtps_pd(depths);
    return _mm256_cvttpd_epi32(_mm256_floor_pd(_mm256_add_pd(_mm256_div_pd(_mm256_sub_pd(v, lo), step), half)));
}

// The same eight pixels at a time for codes below 2^24 (up to three
// planes), where every code is a 32-bit integer; returns the pixels done.
__attribute__((target("avx2"))) std::size_t quantiseElevationsAvx2(const std::uint8_t *state, const float *depth,
                                                                   std::size_t n, double lo, uchar *const *planes,
                                                                   int layers)
{
    const __m256d loV = _mm256_set1_pd(lo);
    const __m256d stepV = _mm256_set1_pd(kElevationStep);
    const __m256d halfV = _mm256_set1_pd(0.5);
    const __m256i zero = _mm256_setzero_si256();
    // Byte j of each 32-bit code, gathered into the lanes' low four bytes.
    const __m256i bytes[3] = {
        _mm256_setr_epi8(0, 4, 8, 12, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 0, 4, 8, 12, -1, -1, -1, -1, -1,
                         -1, -1, -1, -1, -1, -1, -1),
        _mm256_setr_epi8(1, 5, 9, 13, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 1, 5, 9, 13, -1, -1, -1, -1, -1,
                         -1, -1, -1, -1, -1, -1, -1),
        _mm256_setr_epi8(2, 6, 10, 14, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, 2, 6, 10, 14, -1, -1, -1, -1,
                         -1, -1, -1, -1, -1, -1, -1, -1),
    };
    std::size_t i = 0;
    for (; i + 8 <= n; i += 8) {
        const __m256i empty = _mm256_cmpeq_epi32(
            _mm256_cvtepu8_epi32(_mm_loadl_epi64(reinterpret_cast<const __m128i *>(state + i))), zero);
        const __m256 depths = _mm256_loadu_ps(depth + i);
        __m256i codes = _mm256_set_m128i(elevationCodes(_mm256_extractf128_ps(depths, 1), loV, stepV, halfV),
                                         elevationCodes(_mm256_castps256_ps128(depths), loV, stepV, halfV));
        codes = _mm256_or_si256(codes, empty);
        for (int j = 0; j < layers; ++j) {
            const __m256i b = _mm256_shuffle_epi8(codes, bytes[j]);
            const std::uint32_t low = std::uint32_t(_mm256_extract_epi32(b, 0));
            const std::uint32_t high = std::uint32_t(_mm256_extract_epi32(b, 4));
            const std::uint64_t eight = std::uint64_t(low) | (std::uint64_t(high) << 32);
            std::memcpy(planes[j] + i, &eight, sizeof eight);
        }
    }
    return i;
}

// The file bytes of rows x cols quantised elevations: the header, then each
// byte plane as a PNG (encoded into pngs) after its record.
QByteArray qdimFile(int rows, int cols, double lo, double invalid, const std::vector<cv::Mat> &layers,
                    std::vector<std::vector<uchar>> &pngs, zrd::PngEncoder &encoder)
{
    // bits / 8 + 1 byte layers.
    const quint32 bits = quint32(8 * (layers.size() - 1) + 7);

    char h[88] = {};
    qToLittleEndian<quint32>(0x5144494D, h);
    qToLittleEndian<qint32>(1, h + 4);
    qToLittleEndian<qint32>(rows, h + 8);
    qToLittleEndian<qint32>(cols, h + 12);
    qToLittleEndian<qint32>(CV_64F, h + 16);
    qToLittleEndian<quint32>(bits, h + 20);
    qToLittleEndian<double>(kElevationStep, h + 24);
    qToLittleEndian<double>(lo, h + 32);
    qToLittleEndian<double>(invalid, h + 48);
    pngs.resize(layers.size());
    int size = int(sizeof h);
    for (std::size_t j = 0; j < layers.size(); ++j) {
        // No filter for the long runs of top views' planes, "sub" for the
        // gradients of side views'.
        using Filter = zrd::PngEncoder::Filter;
        if (!encoder.encode(layers[j], pngs[j], zrd::PngEncoder::cheapest(layers[j], {Filter::None, Filter::Sub}))) {
            return QByteArray();
        }
        size += 32 + int(pngs[j].size());
    }
    QByteArray out;
    out.reserve(size);
    out.append(h, int(sizeof h));
    for (const std::vector<uchar> &png : pngs) {
        char record[32];
        const qint32 fields[8] = {-1, -1, 0, rows - 1, 0, cols - 1, -1, qint32(png.size())};
        for (int k = 0; k < 8; ++k) {
            qToLittleEndian<qint32>(fields[k], record + 4 * k);
        }
        out.append(record, int(sizeof record));
        out.append(reinterpret_cast<const char *>(png.data()), int(png.size()));
    }
    return out;
}

} // namespace

double LayoutFileWriter::noDataElevation()
{
    return -0.9 * std::numeric_limits<double>::max();
}

QByteArray LayoutFileWriter::qdimBytes(const cv::Mat_<double> &values, double invalid)
{
    double lo = 0.0;
    double hi = 0.0;
    bool any = false;
    for (int r = 0; r < values.rows; ++r) {
        const double *row = values[r];
        for (int c = 0; c < values.cols; ++c) {
            const double v = row[c];
            if (v == invalid || !std::isfinite(v)) {
                continue;
            }
            lo = any ? std::min(lo, v) : v;
            hi = any ? std::max(hi, v) : v;
            any = true;
        }
    }
    QdimBuffers buffers;
    return qdimBytes(values, invalid, lo, hi, buffers);
}

QByteArray LayoutFileWriter::qdimBytes(const cv::Mat_<double> &values, double invalid, double lo, double hi,
                                       QdimBuffers &buffers)
{
    const int layerCount = std::max(1, cv::quantisationLayerCount(lo, hi, kElevationStep));
    if (layerCount > 8) {
        return QByteArray();
    }
    std::vector<cv::Mat> &layers = buffers.layers;
    layers.resize(size_t(layerCount));
    for (cv::Mat &layer : layers) {
        layer.create(values.rows, values.cols, CV_8U);
    }
    if (!cv::quantisizeRows(values, layers, 0, values.rows, lo, kElevationStep, invalid)) {
        return QByteArray();
    }
    zrd::PngEncoder encoder;
    return qdimFile(values.rows, values.cols, lo, invalid, layers, buffers.pngs, encoder);
}

namespace {

// A layout file being written: its grid, folders and tiles, and what this
// render made on the disk.
struct Layout {
    const LayoutFileWriter::Output *out = nullptr;
    int c0 = 0, r0 = 0, c1 = -1, r1 = -1;
    QDir folder;
    QString results;    // relative to folder
    QString infoFolder; // relative to folder
    int px = 0;
    double res = 0.0;
    double width = 0.0;
    int u = 0, v = 0;
    bool color = false;
    // Elevation range over the tiles, guarded by the writer's mutex.
    double minValue = 0.0;
    double maxValue = 0.0;
    bool anyValue = false;
    // The name suffix of this render's files: one that no file of the
    // layout's folders carries.
    QString suffix;
    // Folders this render created (outermost first) and files it wrote,
    // absolute; the files guarded by the writer's mutex.
    QStringList made;
    QStringList written;
    // Set once the layout file is written: from then on the render's files
    // are the layout's.
    bool committed = false;

    QString tileFile(const SheetKind &kind, int id) const
    {
        return results + QLatin1String(kind.text) +
               QStringLiteral("/t%1%2.%3").arg(id).arg(suffix, kind.pixels == qvdefs::SheetPixels::Height64 ? "qdim" : "png");
    }
    QString thumbnailFile() const { return infoFolder + QStringLiteral("thumbnail%1.png").arg(suffix); }
};

// Tiles, world files and previews of a render, and their temporary files
// (those of a render that was killed while writing them).
const QRegularExpression &renderTileName()
{
    static const QRegularExpression name(QStringLiteral("^(t\\d+(_\\d+)?)\\.(png|qdim|pgw)$"));
    return name;
}

const QRegularExpression &renderThumbnailName()
{
    static const QRegularExpression name(QStringLiteral("^thumbnail(_\\d+)?\\.png$"));
    return name;
}

const QRegularExpression &renderTemporaryName()
{
    static const QRegularExpression name(
        QStringLiteral("^\\.(t\\d+(_\\d+)?\\.(png|qdim)|thumbnail(_\\d+)?\\.png)\\.[^.]+\\.tmp$"));
    return name;
}

// The first name suffix that no tile, world file or preview in the layout's
// folders carries: none when there is no earlier render, else "_1", "_2" ...
QString freeSuffix(const Layout &l)
{
    QSet<QString> taken;
    for (const SheetKind &kind : kKinds) {
        for (const QString &name : QDir(l.folder.filePath(l.results + QLatin1String(kind.text))).entryList(QDir::Files)) {
            const QRegularExpressionMatch match = renderTileName().match(name);
            if (match.hasMatch()) {
                taken.insert(match.captured(2));
            }
        }
    }
    for (const QString &name : QDir(l.folder.filePath(l.infoFolder)).entryList(QDir::Files)) {
        const QRegularExpressionMatch match = renderThumbnailName().match(name);
        if (match.hasMatch()) {
            taken.insert(match.captured(1));
        }
    }
    for (int n = 0;; ++n) {
        const QString suffix = n == 0 ? QString() : QStringLiteral("_%1").arg(n);
        if (!taken.contains(suffix)) {
            return suffix;
        }
    }
}

// Makes the folder and the levels above it that are missing, recording each
// level it created in l.made.
bool makeFolder(Layout &l, const QString &path, QString *error)
{
    QStringList missing;
    for (QString level = QDir::cleanPath(path); !QFileInfo::exists(level); level = QFileInfo(level).absolutePath()) {
        missing.prepend(level);
        if (QFileInfo(level).absolutePath() == level) {
            break;
        }
    }
    for (const QString &level : qAsConst(missing)) {
        if (!QDir().mkdir(level) && !QFileInfo(level).isDir()) {
            *error = QStringLiteral("cannot create %1").arg(level);
            return false;
        }
        l.made << level;
    }
    if (!QFileInfo(path).isDir()) {
        *error = QStringLiteral("cannot create %1").arg(path);
        return false;
    }
    return true;
}

// Removes what a render that did not complete made: its files, then the
// folders it created where they are empty.
void removeRender(const Layout &l)
{
    for (const QString &file : l.written) {
        if (!QFile::remove(file) && QFileInfo::exists(file)) {
            qWarning().noquote() << "LayoutFileWriter: cannot remove the file of a render that did not complete" << file;
        }
    }
    for (auto level = l.made.crbegin(); level != l.made.crend(); ++level) {
        QDir().rmdir(*level);
    }
}

// Canonical paths (QFileInfo::canonicalFilePath: empty for a file that is
// not there) of files that lie, most of them, in a few folders: each folder
// is resolved once, and a file that is no link takes the resolved folder
// and its own name. A render names thousands of tiles, and resolving each
// path anew reads every link on the way, one call for each of its parts.
class CanonicalPaths
{
public:
    QString of(const QString &path)
    {
        const QFileInfo info(path);
        if (info.isSymLink()) {
            return info.canonicalFilePath();
        }
        if (!info.exists()) {
            return QString();
        }
        const QString folder = info.absolutePath();
        auto found = m_folders.constFind(folder);
        if (found == m_folders.constEnd()) {
            found = m_folders.insert(folder, QFileInfo(folder).canonicalFilePath());
        }
        if (found->isEmpty()) {
            return QString();
        }
        return found->endsWith(QLatin1Char('/')) ? *found + info.fileName()
                                                 : *found + QLatin1Char('/') + info.fileName();
    }

private:
    QHash<QString, QString> m_folders;
};

// The files a layout file names: its tiles (canonical paths without their
// endings, which keeps their world files too), its previews (canonical
// paths) and its sheet kinds.
struct NamedFiles {
    QSet<QString> tiles;
    QSet<QString> previews;
    quint64 sheets = 0;
};

QString withoutEnding(const QString &path)
{
    const int dot = path.lastIndexOf(QLatin1Char('.'));
    return dot > path.lastIndexOf(QLatin1Char('/')) ? path.left(dot) : path;
}

// Where a layout's files may be written and removed: its project's
// folders, or without a project the layout file's own folder (and the
// project's folders when that lies in them).
QStringList layoutRoots(const QString &kvoPath, const QString &projectFile)
{
    return ElementPaths::allowedRoots(QFileInfo(projectFile.isEmpty() ? kvoPath : projectFile).absoluteFilePath());
}

// Removes the tiles, world files and previews of renders (and the
// temporary files of renders that were killed) in a layout's results and
// information folders (absolute, ending in "/") that its layout file does
// not name: they are no part of it, and left, they would travel with the
// sheet's folder (archives take every image there). A sheet folder of a
// kind the layout file has not is removed when nothing else is in it.
// Only folders inside roots (ElementPaths) are touched, links resolved: a
// sheet folder linked to one elsewhere keeps its files.
void removeUnnamed(const QString &results, const QString &info, const NamedFiles &named, const QStringList &roots)
{
    // Only this user's own files go: in a folder that others may write, a
    // file of a render's naming may be another account's.
    auto remove = [](const QString &path) {
        struct stat st {};
        if (::lstat(QFile::encodeName(path).constData(), &st) != 0 || !S_ISREG(st.st_mode) ||
            st.st_uid != ::geteuid()) {
            return;
        }
        if (!QFile::remove(path)) {
            qWarning().noquote() << "LayoutFileWriter: cannot remove the file of an earlier render" << path;
        }
    };
    // A folder another account can change (without the sticky bit) lets it
    // put its file in place of ours between the look and the removal.
    auto inside = [&roots](const QString &folder) {
        if (!ElementPaths::isInside(folder, roots)) {
            qWarning().noquote() << "LayoutFileWriter: a folder of the layout lies outside its project; its files stay"
                                 << folder;
            return false;
        }
        QString why;
        if (!qvplatform::folderUnchangeableByOthers(folder, true, &why)) {
            qWarning().noquote() << "LayoutFileWriter: the files of an earlier render stay:" << why;
            return false;
        }
        return true;
    };
    CanonicalPaths canonical;
    for (const SheetKind &kind : kKinds) {
        const QDir dir(results + QLatin1String(kind.text));
        if (!dir.exists() || !inside(dir.path())) {
            continue;
        }
        for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden)) {
            const QString path = dir.filePath(name);
            if ((renderTileName().match(name).hasMatch() &&
                 !named.tiles.contains(withoutEnding(canonical.of(path)))) ||
                renderTemporaryName().match(name).hasMatch()) {
                remove(path);
            }
        }
        if (!(named.sheets & kind.bit)) {
            QDir().rmdir(dir.path());
        }
    }
    if (!QFileInfo(info).isDir() || !inside(info)) {
        return;
    }
    const QDir infoDir(info);
    for (const QString &name : infoDir.entryList(QDir::Files | QDir::Hidden)) {
        const QString path = infoDir.filePath(name);
        if ((renderThumbnailName().match(name).hasMatch() &&
             !named.previews.contains(canonical.of(path))) ||
            renderTemporaryName().match(name).hasMatch()) {
            remove(path);
        }
    }
}

// Rethrows a failure of the writing threads; OpenCV's lack of memory comes
// out as std::bad_alloc.
[[noreturn]] void rethrowFailure(const std::exception_ptr &failure)
{
    try {
        std::rethrow_exception(failure);
    } catch (const cv::Exception &e) {
        if (e.code == cv::Error::StsNoMem) {
            throw std::bad_alloc();
        }
        throw;
    }
}

// One tile of one layout.
struct TileJob {
    Layout *layout;
    int id;
    const SheetRaster::Tile *tile;
};

// Memory for a worker's images, in huge pages where the system offers
// them: a worker fills its images tile after tile.
class WorkerMemory
{
public:
    explicit WorkerMemory(std::size_t bytes) : m_bytes(bytes), m_memory(SheetRaster::allocateZeroed(bytes))
    {
        if (!m_memory) {
            throw std::bad_alloc();
        }
    }
    ~WorkerMemory() { SheetRaster::releaseZeroed(m_memory, m_bytes); }
    WorkerMemory(const WorkerMemory &) = delete;
    WorkerMemory &operator=(const WorkerMemory &) = delete;
    unsigned char *data() const { return static_cast<unsigned char *>(m_memory); }

private:
    std::size_t m_bytes;
    void *m_memory;
};

} // namespace

bool LayoutFileWriter::write(const QString &kvoPath, const Sheet &sheet, const SheetRaster &raster, QString *error)
{
    return write(std::vector<Output>{{kvoPath, &sheet, &raster}}, error);
}

bool LayoutFileWriter::write(const std::vector<Output> &outputs, QString *error, MemoryBudget *budget,
                             const std::function<bool()> &stop)
{
    QString dummy;
    if (!error) {
        error = &dummy;
    }
    const double invalid = noDataElevation();
    // Each worker encodes its tiles in images of its own (reflectivity,
    // colour and up to eight byte planes) and its PNG encoder's buffers; with a
    // budget, there are as many workers as it holds, and none is made (nor
    // any folder) when it cannot hold one.
    int maxPixels = 0;
    bool anyColor = false;
    for (const Output &o : outputs) {
        maxPixels = std::max(maxPixels, o.raster->tilePixels());
        anyColor = anyColor || o.raster->hasColorChannel();
    }
    const std::size_t most = std::size_t(maxPixels) * std::size_t(maxPixels);
    const std::size_t workerBytes = most * (1 + (anyColor ? sizeof(cv::Vec3b) : 0) + 8) +
                                    zrd::PngEncoder::workingBytes(maxPixels, maxPixels, anyColor ? 3 : 1);
    int workers = cv::jobThreadCount();
    if (budget) {
        workers = int(std::min<std::size_t>(std::size_t(workers), budget->left() / std::max<std::size_t>(1, workerBytes)));
        if (workers < 1) {
            throw std::bad_alloc();
        }
    }

    std::vector<Layout> layouts(outputs.size());
    // Whatever way the write ends before a layout file is written (a
    // failure, a stop, an exception), what it made for that layout goes.
    struct Undo {
        std::vector<Layout> &layouts;
        ~Undo()
        {
            for (const Layout &l : layouts) {
                if (!l.committed) {
                    removeRender(l);
                }
            }
        }
    } undo{layouts};
    std::vector<TileJob> jobs;
    for (std::size_t o = 0; o < outputs.size(); ++o) {
        Layout &l = layouts[o];
        l.out = &outputs[o];
        const Sheet &sheet = *l.out->sheet;
        const SheetRaster &raster = *l.out->raster;
        if (!raster.tileRange(l.c0, l.r0, l.c1, l.r1)) {
            *error = QStringLiteral("no scan point lies inside the box");
            return false;
        }
        const QFileInfo info(l.out->kvoPath);
        l.folder = info.absoluteDir();
        const QString base = info.completeBaseName();
        l.results = base + QStringLiteral("_results/");
        l.infoFolder = base + QStringLiteral("_info/");
        l.px = raster.tilePixels();
        l.res = raster.resolution();
        l.width = l.px * l.res;
        l.u = l.c1 - l.c0 + 1;
        l.v = l.r1 - l.r0 + 1;
        l.color = raster.hasColorChannel();
        // Every folder the render writes into or clears lies where the
        // layout file may be written, links resolved.
        if (!LayoutFileWriter::foldersInside(l.out->kvoPath, sheet.projectFile, error)) {
            return false;
        }
        l.suffix = freeSuffix(l);
        if (!makeFolder(l, l.folder.filePath(l.infoFolder), error)) {
            return false;
        }
        for (const SheetKind &kind : kKinds) {
            if ((sheet.sheets & kind.bit) && !makeFolder(l, l.folder.filePath(l.results + QLatin1String(kind.text)), error)) {
                return false;
            }
        }
        // The tiles with points, and every sheet's file of each.
        for (int c = l.c0; c <= l.c1; ++c) {
            for (int r = l.r0; r <= l.r1; ++r) {
                if (const SheetRaster::Tile *t = raster.tile(c, r)) {
                    jobs.push_back({&l, (c - l.c0) * l.v + (r - l.r0), t});
                }
            }
        }
    }

    // The tiles holding the most pixels first, so that the small ones fill
    // the end of the write on every core rather than a large one running
    // on one core at the end.
    std::stable_sort(jobs.begin(), jobs.end(), [](const TileJob &a, const TileJob &b) {
        return a.tile->areaPixels() > b.tile->areaPixels();
    });

    // The tiles of all layouts are encoded and written on all cores, every
    // sheet of a tile by one task. Without colour the layout sheet is the
    // reflectivity: its tile is encoded once and written for both. Each
    // worker takes the next tile until none is left, reusing its images and
    // buffers.
    QMutex mutex;
    QString firstError;
    std::exception_ptr thrown;
    std::atomic<std::size_t> nextJob{0};
    std::atomic<bool> failed{false};
    const QString stopped = QStringLiteral("stopped");
    workers = std::max(1, std::min(int(jobs.size()), workers));
    if (budget && !budget->take(workerBytes * std::size_t(workers))) {
        throw std::bad_alloc();
    }
    cv::forEachJob(
        workers, workers,
        [&](int) {
            // A worker that throws (memory) ends the others' work too; the
            // exception goes to the caller once they are done.
            try {
                WorkerMemory memory(workerBytes);
                unsigned char *const greyAt = memory.data();
                unsigned char *const rgbAt = greyAt + most;
                unsigned char *const planesAt = rgbAt + (anyColor ? most * sizeof(cv::Vec3b) : 0);
                zrd::PngEncoder encoder;
                std::vector<uchar> bytes;
                QdimBuffers qdim;
                for (std::size_t j = nextJob++; j < jobs.size() && !failed.load(); j = nextJob++) {
                    if (stop && stop()) {
                        QMutexLocker lock(&mutex);
                        if (firstError.isEmpty()) {
                            firstError = stopped;
                        }
                        failed = true;
                        return;
                    }
                    const TileJob &job = jobs[j];
                    Layout &l = *job.layout;
                    const Sheet &sheet = *l.out->sheet;
                    const SheetRaster::Tile &t = *job.tile;
                    const int id = job.id;
                    const int px = l.px;
                    const std::size_t n = std::size_t(px) * std::size_t(px);
                    const bool greyLayout = !l.color;
                    const bool wantLayout = sheet.sheets & qvdefs::SHEET_LAYOUT;
                    const bool wantRefl = sheet.sheets & qvdefs::SHEET_REFLECTIVITY;
                    const bool wantColor = sheet.sheets & qvdefs::SHEET_COLOR;
                    const bool wantElevation = sheet.sheets & qvdefs::SHEET_ELEVATION;
                    QString why;
                    bool ok = true;
                    auto writeImage = [&](const SheetKind &kind, const std::vector<uchar> &data) {
                        const QString target = l.folder.filePath(l.tileFile(kind, id));
                        QString reason;
                        if (!AtomicFile::writeFile(target, reinterpret_cast<const char *>(data.data()),
                                                   qint64(data.size()), false, &reason)) {
                            why = QStringLiteral("cannot write %1: %2").arg(target, reason);
                            return false;
                        }
                        QMutexLocker lock(&mutex);
                        l.written << target;
                        return true;
                    };
                    if (ok && ((wantLayout && greyLayout) || wantRefl)) {
                        cv::Mat_<uchar> grey(px, px, greyAt);
                        uchar *g = grey[0];
                        if (!t.whole()) {
                            std::memset(g, 255, n);
                        }
                        forEachRun(t, [&](const SheetRaster::Block &b, std::size_t at, std::size_t i, std::size_t count) {
                            const std::uint8_t *state = b.state.data() + at;
                            const std::uint8_t *refl = b.refl.data() + at;
                            for (std::size_t k = 0; k < count; ++k) {
                                g[i + k] = state[k] ? refl[k] : uchar(255);
                            }
                        });
                        ok = encodePng(encoder, grey, bytes, &why);
                        ok = ok && (!(wantLayout && greyLayout) || writeImage(renderedKind(qvdefs::SHEET_LAYOUT), bytes));
                        ok = ok && (!wantRefl || writeImage(renderedKind(qvdefs::SHEET_REFLECTIVITY), bytes));
                    }
                    if (ok && wantLayout && !greyLayout) {
                        cv::Mat_<cv::Vec3b> rgb(px, px, reinterpret_cast<cv::Vec3b *>(rgbAt));
                        cv::Vec3b *out = rgb[0];
                        if (!t.whole()) {
                            std::fill(out, out + n, cv::Vec3b(255, 255, 255));
                        }
                        forEachRun(t, [&](const SheetRaster::Block &b, std::size_t at, std::size_t i, std::size_t count) {
                            for (std::size_t k = at; k < at + count; ++k, ++i) {
                                out[i] = b.state[k] ? layoutColor(b.refl[k], b.hasColor[k] ? &b.color[k] : nullptr,
                                                                  sheet.mixRefl)
                                                    : cv::Vec3b(255, 255, 255);
                            }
                        });
                        ok = encodePng(encoder, rgb, bytes, &why) && writeImage(renderedKind(qvdefs::SHEET_LAYOUT), bytes);
                    }
                    if (ok && wantColor) {
                        cv::Mat_<cv::Vec3b> rgb(px, px, reinterpret_cast<cv::Vec3b *>(rgbAt));
                        cv::Vec3b *out = rgb[0];
                        if (!t.whole()) {
                            std::fill(out, out + n, cv::Vec3b(255, 255, 255));
                        }
                        forEachRun(t, [&](const SheetRaster::Block &b, std::size_t at, std::size_t i, std::size_t count) {
                            for (std::size_t k = at; k < at + count; ++k, ++i) {
                                out[i] = b.state[k] && !b.hasColor.empty() && b.hasColor[k] ? b.color[k]
                                                                                            : cv::Vec3b(255, 255, 255);
                            }
                        });
                        ok = encodePng(encoder, rgb, bytes, &why) && writeImage(renderedKind(qvdefs::SHEET_COLOR), bytes);
                    }
                    if (ok && wantElevation) {
                        // The third coordinate of the surface in the view
                        // frame of the layout's projection matrix, which the
                        // readers map back through that matrix (the height
                        // in a top view whose frame is not shifted). Its
                        // range over the tile first, then the elevations
                        // quantised straight from the depths into the byte
                        // planes.
                        double lo = 0.0, hi = 0.0;
                        const bool any = elevationRange(t, lo, hi);
                        QByteArray data;
                        const int layerCount = std::max(1, cv::quantisationLayerCount(lo, hi, kElevationStep));
                        if (layerCount <= 8) {
                            qdim.layers.resize(size_t(layerCount));
                            uchar *planes[8] = {};
                            for (std::size_t k = 0; k < qdim.layers.size(); ++k) {
                                qdim.layers[k] = cv::Mat(px, px, CV_8U, planesAt + k * n);
                                planes[k] = qdim.layers[k].data;
                            }
                            // Pixels outside the tile's area have no point.
                            if (!t.whole()) {
                                for (int k = 0; k < layerCount; ++k) {
                                    std::memset(planes[k], 0xff, n);
                                }
                            }
                            static const bool avx2 = __builtin_cpu_supports("avx2");
                            forEachRun(t, [&](const SheetRaster::Block &b, std::size_t at, std::size_t i,
                                              std::size_t count) {
                                uchar *run[8] = {};
                                for (int k = 0; k < layerCount; ++k) {
                                    run[k] = planes[k] + i;
                                }
                                const std::uint8_t *state = b.state.data() + at;
                                const float *depth = b.depth.data() + at;
                                const std::size_t done =
                                    avx2 && layerCount <= 3
                                        ? quantiseElevationsAvx2(state, depth, count, lo, run, layerCount)
                                        : 0;
                                quantiseElevations(state, depth, done, count, lo, invalid, run, layerCount);
                            });
                            // The codes count from the tile's least depth as
                            // the raster holds it; the file's from that
                            // elevation in the view frame.
                            data = qdimFile(px, px, lo + l.out->raster->depthOrigin(), invalid, qdim.layers,
                                            qdim.pngs, encoder);
                        }
                        const QString target = l.folder.filePath(l.tileFile(renderedKind(qvdefs::SHEET_ELEVATION), id));
                        QString reason;
                        ok = !data.isEmpty() &&
                             writeTileFile(target, data.constData(), data.size(), &reason);
                        if (!ok) {
                            why = QStringLiteral("cannot write %1: %2").arg(target, reason);
                        }
                        QMutexLocker lock(&mutex);
                        if (ok) {
                            l.written << target;
                        }
                        if (any) {
                            l.minValue = l.anyValue ? std::min(l.minValue, lo) : lo;
                            l.maxValue = l.anyValue ? std::max(l.maxValue, hi) : hi;
                            l.anyValue = true;
                        }
                    }
                    if (!ok) {
                        QMutexLocker lock(&mutex);
                        if (firstError.isEmpty()) {
                            firstError = why;
                        }
                        failed = true;
                        return;
                    }
                }
            } catch (...) {
                QMutexLocker lock(&mutex);
                if (!thrown) {
                    thrown = std::current_exception();
                }
                failed = true;
                return;
            }
        });
    if (budget) {
        budget->giveBack(workerBytes * std::size_t(workers));
    }
    if (thrown) {
        rethrowFailure(thrown);
    }
    if (!firstError.isEmpty()) {
        *error = firstError;
        return false;
    }

    // Each layout's sheets, preview and settings; the layout files
    // themselves once every tile is on the disk.
    std::vector<QByteArray> documents;
    for (Layout &l : layouts) {
        const Sheet &sheet = *l.out->sheet;
        const SheetRaster &raster = *l.out->raster;
        const QDir &folder = l.folder;
        const int c0 = l.c0, r0 = l.r0, c1 = l.c1, r1 = l.r1;
        const int px = l.px, u = l.u, v = l.v;
        const double res = l.res, width = l.width;
        const bool color = l.color;
        const double minValue = l.minValue, maxValue = l.maxValue;
        const bool anyValue = l.anyValue;
        const cv::Mat_<double> back = cv::Mat_<double>(sheet.view.inv());
        auto tileFile = [&](const SheetKind &kind, int id) { return l.tileFile(kind, id); };

        QDomDocument doc(QStringLiteral("KVO"));
        doc.appendChild(doc.createProcessingInstruction(QStringLiteral("xml"),
                                                        QStringLiteral("version=\"1.0\" encoding=\"utf-8\"")));
        QDomElement root = doc.createElement(QStringLiteral("KVO"));
        root.setAttribute(QStringLiteral("version"), 4);
        doc.appendChild(root);
        // The paths are stored as the files lie: a layout written through
        // its held folder names them from where that folder is.
        const QDir storedFrom(qvplatform::resolvedThroughFolder(folder.absolutePath()));
        const auto storedPath = [](const QString &path) {
            return qvplatform::resolvedThroughFolder(QFileInfo(path).absoluteFilePath());
        };
        QDomElement project = doc.createElement(QStringLiteral("Project"));
        project.appendChild(qvdefs::textElement(doc, QStringLiteral("Created"),
                                                QStringLiteral("%1 %2")
                                                    .arg(QCoreApplication::applicationName(),
                                                         QCoreApplication::applicationVersion())
                                                    .trimmed()));
        if (!sheet.projectFile.isEmpty()) {
            QDomElement path = qvdefs::textElement(doc, QStringLiteral("FilePath"),
                                                   storedFrom.relativeFilePath(storedPath(sheet.projectFile)));
            path.setAttribute(QStringLiteral("type"), QStringLiteral("qvp"));
            path.setAttribute(QStringLiteral("relative"), QStringLiteral("true"));
            project.appendChild(path);
        }
        root.appendChild(project);
        QDomElement sources = doc.createElement(QStringLiteral("ScanSource"));
        if (!sheet.scanSource.isEmpty()) {
            QDomElement source = qvdefs::textElement(doc, QStringLiteral("SourceFile"),
                                                     storedFrom.relativeFilePath(storedPath(sheet.scanSource)));
            source.setAttribute(QStringLiteral("relative"), QStringLiteral("true"));
            sources.appendChild(source);
        }
        root.appendChild(sources);

        int sheetIndex = 0;
        for (const SheetKind &kind : kKinds) {
            if (!(sheet.sheets & kind.bit)) {
                continue;
            }
            const bool elevation = kind.pixels == qvdefs::SheetPixels::Height64;
            const QString name = QLatin1String(kind.text);
            QDomElement s = doc.createElement(QStringLiteral("Sheet"));
            s.setAttribute(QStringLiteral("id"), sheetIndex++);
            s.setAttribute(QStringLiteral("type"), name);
            s.setAttribute(QStringLiteral("projection"), qvdefs::projection2QString(sheet.viewDirection));
            s.setAttribute(QStringLiteral("unit"), QStringLiteral("m"));
            QDomElement size = doc.createElement(QStringLiteral("Size"));
            size.setAttribute(QStringLiteral("u"), u);
            size.setAttribute(QStringLiteral("v"), v);
            s.appendChild(size);
            if (kind.bit == qvdefs::SHEET_LAYOUT) {
                s.appendChild(qvdefs::textElement(doc, QStringLiteral("Thumbnail"), l.thumbnailFile()));
            }
            s.appendChild(matrixElement(doc, QStringLiteral("ProjectionMatrix"), sheet.view));
            s.appendChild(matrixElement(doc, QStringLiteral("AdditionalTileProjectionMatrix"), cv::Mat_<double>::eye(4, 4)));

            // Only the tiles holding points: a tile missing from the grid is
            // empty to every reader, so a sparse view spread over a large
            // grid lists as many tiles as hold its points.
            QList<QPair<int, QString>> tileFiles;
            for (int c = c0; c <= c1; ++c) {
                for (int r = r0; r <= r1; ++r) {
                    if (raster.tile(c, r)) {
                        const int id = (c - c0) * v + (r - r0);
                        tileFiles.append({id, tileFile(kind, id)});
                    }
                }
            }
            double sheetMin = 0.0;
            double sheetMax = 255.0;
            if (elevation) {
                sheetMin = anyValue ? minValue : 0.0;
                sheetMax = anyValue ? maxValue : 0.0;
            }
            QDomElement geometry = doc.createElement(QStringLiteral("TileGeometry"));
            geometry.setAttribute(QStringLiteral("width"), number(width));
            geometry.setAttribute(QStringLiteral("resolution"), number(res));
            geometry.setAttribute(QStringLiteral("minvalue"), number(sheetMin));
            geometry.setAttribute(QStringLiteral("maxvalue"), number(sheetMax));
            s.appendChild(geometry);
            QDomElement scanGeometry = doc.createElement(QStringLiteral("ScanGeometry"));
            scanGeometry.setAttribute(QStringLiteral("range"), number(sheet.range));
            scanGeometry.setAttribute(QStringLiteral("low"), 0);
            scanGeometry.setAttribute(QStringLiteral("high"), 0);
            s.appendChild(scanGeometry);
            QDomElement colors = doc.createElement(QStringLiteral("TileColorSettings"));
            colors.setAttribute(QStringLiteral("backcolor"), QStringLiteral("#ffffff"));
            colors.setAttribute(QStringLiteral("mixintensity"), number(sheet.mixRefl));
            colors.setAttribute(QStringLiteral("mixcolor"), number(sheet.mixColor));
            colors.setAttribute(QStringLiteral("imagebitdepth"), imageBitDepth(kind, color));
            s.appendChild(colors);

            for (const auto &entry : qAsConst(tileFiles)) {
                const int c = entry.first / v;
                const int r = entry.first % v;
                const double x0 = (c0 + c) * width;
                const double y0 = (r0 + r) * width;
                auto corner = [&](const QString &tag, double su, double sv) {
                    const cv::Mat_<double> p = back * (cv::Mat_<double>(4, 1) << su, sv, 0.0, 1.0);
                    return qvdefs::textElement(doc, tag, number(p(0)) + QLatin1Char(' ') + number(p(1)) + QLatin1Char(' ') +
                                                     number(p(2)));
                };
                QDomElement tile = doc.createElement(QStringLiteral("Tile"));
                tile.setAttribute(QStringLiteral("id"), entry.first);
                tile.appendChild(corner(QStringLiteral("CornerLeftBottom"), x0, y0));
                tile.appendChild(corner(QStringLiteral("CornerRightBottom"), x0 + width, y0));
                tile.appendChild(corner(QStringLiteral("CornerLeftUpper"), x0, y0 + width));
                tile.appendChild(corner(QStringLiteral("CornerRightUpper"), x0 + width, y0 + width));
                tile.appendChild(qvdefs::textElement(doc, QStringLiteral("FilePath"), entry.second));
                s.appendChild(tile);
            }
            root.appendChild(s);
        }
        root.appendChild(doc.createElement(QStringLiteral("Annotation")));

        // The preview: the layout sheet, at most 512 pixels along its longer side.
        {
            const double scale = std::min(1.0, 512.0 / (double(std::max(u, v)) * px));
            const int tw = std::max(1, int(std::lround(u * px * scale)));
            const int th = std::max(1, int(std::lround(v * px * scale)));
            cv::Mat_<cv::Vec3b> thumb(th, tw, cv::Vec3b(255, 255, 255));
            for (int y = 0; y < th; ++y) {
                const int sy = std::min(v * px - 1, int((y + 0.5) / scale)); // from the top
                const int row = r1 - sy / px;
                const int iy = sy % px;
                for (int x = 0; x < tw; ++x) {
                    const int sx = std::min(u * px - 1, int((x + 0.5) / scale));
                    const SheetRaster::Tile *t = raster.tile(c0 + sx / px, row);
                    if (!t) {
                        continue;
                    }
                    const SheetRaster::Pixel p = t->pixel(std::size_t(iy) * std::size_t(px) + std::size_t(sx % px));
                    if (p.state) {
                        thumb(y, x) = layoutColor(p.refl, p.hasColor ? &p.color : nullptr, sheet.mixRefl);
                    }
                }
            }
            const QString target = folder.filePath(l.thumbnailFile());
            if (!writePng(target, thumb, error)) {
                return false;
            }
            l.written << target;
        }
        documents.push_back(qvdefs::orderedXml(doc, 1));
    }
    // One sync for every folder's file system.
    QStringList synced;
    for (const Layout &l : layouts) {
        const QString path = l.folder.absolutePath();
        if (synced.contains(path)) {
            continue;
        }
        if (!syncFolder(path, error)) {
            return false;
        }
        synced << path;
    }
    if (stop && stop()) {
        *error = stopped;
        return false;
    }
    // Each layout file (the switch from the earlier render to this one),
    // then the settings it was made with: these tell whether the layout
    // file must be made again, so they never describe a render whose layout
    // file was not written (a run ended between the two leaves the earlier
    // settings beside the earlier layout file, and the job renders again).
    // Then the files of earlier renders go.
    for (std::size_t o = 0; o < layouts.size(); ++o) {
        Layout &l = layouts[o];
        const QString path = QFileInfo(l.out->kvoPath).absoluteFilePath();
        const QString settingsPath = l.folder.filePath(l.infoFolder + QStringLiteral("layout.xml"));
        // What a render that was killed on these two writes left beside them.
        AtomicFile::removeStaleTemporaries(path);
        AtomicFile::removeStaleTemporaries(settingsPath);
        QString why;
        if (!AtomicFile::writeFile(path, documents[o], &why)) {
            *error = QStringLiteral("cannot write %1: %2").arg(path, why);
            return false;
        }
        l.committed = true;
        const QByteArray &settings = l.out->sheet->elementXml;
        QString settingsError;
        if (!settings.isEmpty() &&
            !AtomicFile::writeFile(settingsPath, settings, &why)) {
            settingsError = QStringLiteral("cannot write the layout settings: %1").arg(why);
        }
        NamedFiles named;
        CanonicalPaths canonical;
        named.sheets = l.out->sheet->sheets;
        named.previews.insert(canonical.of(l.folder.filePath(l.thumbnailFile())));
        for (const TileJob &job : jobs) {
            if (job.layout == &l) {
                for (const SheetKind &kind : kKinds) {
                    if (named.sheets & kind.bit) {
                        named.tiles.insert(
                            withoutEnding(canonical.of(l.folder.filePath(l.tileFile(kind, job.id)))));
                    }
                }
            }
        }
        removeUnnamed(l.folder.filePath(l.results), l.folder.filePath(l.infoFolder), named,
                      layoutRoots(l.out->kvoPath, l.out->sheet->projectFile));
        if (!settingsError.isEmpty()) {
            *error = settingsError;
            return false;
        }
    }
    return true;
}

QStringList LayoutFileWriter::renderFolders(const QString &kvoPath)
{
    const QFileInfo info(kvoPath);
    const QString base = QDir::cleanPath(info.absolutePath() + QLatin1Char('/') + info.completeBaseName());
    QStringList folders{base + QStringLiteral("_info"), base + QStringLiteral("_results")};
    for (const SheetKind &kind : kKinds) {
        folders << base + QStringLiteral("_results/") + QLatin1String(kind.text);
    }
    return folders;
}

QStringList LayoutFileWriter::renderFilesIn(const QString &kvoPath)
{
    const QString settings = QFileInfo(settingsFile(kvoPath)).fileName();
    const QRegularExpression settingsTemporary(
        QStringLiteral("^\\.%1\\.[0-9a-f]{12}\\.tmp$").arg(QRegularExpression::escape(settings)));
    const QStringList folders = renderFolders(kvoPath);
    QStringList files;
    for (const QString &folder : folders) {
        // The settings file lies in the first folder only.
        const bool settingsFolder = folder == folders.first();
        for (const QString &name : QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System)) {
            if (renderTileName().match(name).hasMatch() || renderThumbnailName().match(name).hasMatch() ||
                renderTemporaryName().match(name).hasMatch() ||
                (settingsFolder && (name == settings || settingsTemporary.match(name).hasMatch()))) {
                files << folder + QLatin1Char('/') + name;
            }
        }
    }
    return files;
}

QString LayoutFileWriter::settingsFile(const QString &kvoPath)
{
    return renderFolders(kvoPath).first() + QStringLiteral("/layout.xml");
}

void LayoutFileWriter::removeStaleTemporaries(const QString &kvoPath)
{
    AtomicFile::removeStaleTemporaries(QFileInfo(kvoPath).absoluteFilePath());
    AtomicFile::removeStaleTemporaries(settingsFile(kvoPath));
}

bool LayoutFileWriter::foldersInside(const QString &kvoPath, const QString &projectFile, QString *error)
{
    const QStringList roots = layoutRoots(kvoPath, projectFile);
    const QString layout = QDir::toNativeSeparators(QDir::cleanPath(QFileInfo(kvoPath).absoluteFilePath()));
    const QString owner = QDir::toNativeSeparators(projectFile.isEmpty() ? QFileInfo(kvoPath).absolutePath() : projectFile);
    if (!ElementPaths::isInside(kvoPath, roots)) {
        if (error) {
            *error = QStringLiteral("the layout file %1 lies outside the project %2; nothing was written").arg(layout, owner);
        }
        return false;
    }
    for (const QString &folder : renderFolders(kvoPath)) {
        if (!ElementPaths::isInside(folder, roots)) {
            if (error) {
                *error = QStringLiteral("the sheet folder %1 of the layout file %2 lies outside the project %3; nothing "
                                        "was written")
                             .arg(QDir::toNativeSeparators(folder), layout, owner);
            }
            return false;
        }
    }
    return true;
}

void LayoutFileWriter::removeUnnamedRenderFiles(const QString &kvoPath, const QString &projectFile)
{
    const QFileInfo info(kvoPath);
    const QString base = info.absolutePath() + QLatin1Char('/') + info.completeBaseName();
    NamedFiles named;
    CanonicalPaths canonical;
    if (info.exists()) {
        KvoFileHandler layout;
        if (!layout.readKVOXMLFile(info.absoluteFilePath())) {
            qWarning().noquote() << "LayoutFileWriter: the layout file does not read; the files beside it stay"
                                 << info.absoluteFilePath();
            return;
        }
        for (int i = 0; i < layout.getSheetCount(); ++i) {
            QString why;
            if (!layout.setActiveSheet(i) || !layout.isTileGridReadable(&why)) {
                qWarning().noquote() << "LayoutFileWriter: a sheet of the layout file does not read; the files beside "
                                        "it stay:"
                                     << info.absoluteFilePath() << why;
                return;
            }
            named.sheets |= layout.getLayoutType();
            for (const int id : layout.getGridTileIds()) {
                const QString tile = layout.getTileFilePath(id, true);
                if (!tile.isEmpty()) {
                    named.tiles.insert(withoutEnding(canonical.of(tile)));
                }
            }
            const QString preview = layout.getThumbnail(true);
            if (!preview.isEmpty()) {
                named.previews.insert(canonical.of(preview));
            }
        }
    }
    named.tiles.remove(QString());
    named.previews.remove(QString());
    removeUnnamed(base + QStringLiteral("_results/"), base + QStringLiteral("_info/"), named,
                  layoutRoots(kvoPath, projectFile));
}

/*
 * Turns tiles of an image sheet into contrast-stretched or shaded 8-bit tiles, with compute()
 * choosing one of five ways. Each way takes the component mutex, lets prepare() size the output
 * sheets and list the input tiles, then goes through that list taking, processing and freeing
 * tiles of the shared cache. The two per-tile equalisations read the source sheet and write the
 * destination sheet. The global equalisation and the two incidence shadings read the reflection
 * sheet and write the fixed result sheet instead. The global one needs two passes, because its
 * lookup table depends on the histogram of the whole panorama.
 */
#include "filter/CFilterHistEqual.h"
#include "filter/MatTiles.h"

#include "cache/CImgCache.h"
#include "cache/MatTile.h"
#include "defs/SheetTypes.h"
#include "filter/TileTasks.h"
#include "util/Timing.h"

#include <QDebug>
#include <QMutex>
#include <QMutexLocker>

#include <opencv2/imgproc.hpp>

#include <cmath>

namespace {

constexpr quint64 kResultSheet = qvdefs::SHEET_PANOHISTEQ;

// Stores result as the tile (c, r) of sheet and releases it.
void storeResult(CImgCache &cache, int c, int r, quint64 sheet, const cv::Mat &result)
{
    // The free is paired with a successful take; without a tile the result is dropped and the
    // caller is not told.
    if (auto tile = takeMatTile(cache, c, r, sheet, CV_8UC1)) {
        tile->setData(result, QString());
        cache.freeTile(c, r, sheet);
    }
}

// Position of list entry i.
void entryAt(const cv::Mat &tiles, int i, int &c, int &r)
{
    // Each row of the list holds 64-bit integers, column first, then row. ptr does not check the
    // element type in release builds, so a list of another type would be misread.
    const qint64 *entry = tiles.ptr<qint64>(i);
    c = int(entry[0]);
    r = int(entry[1]);
}

} // namespace

CFilterHistEqual::CFilterHistEqual(QString) : CFilter(QStringLiteral("Filter")) {}

bool CFilterHistEqual::compute(std::shared_ptr<CCommand> command, int method)
{
    TicTocHelper timer(QStringLiteral("Create Sharped Sheet"));
    // The base call comes first, and when it refuses the command no sheet is touched here.
    if (!CFilter::compute(std::move(command))) {
        return false;
    }
    switch (method) {
    case MethodEqualizeTiles:
        return computeEqualizeTiles();
    case MethodEqualizeGlobal:
        return computeEqualizeGlobal();
    case MethodIncidenceShading:
        return computeIncidenceShading();
    case MethodIncidenceShadingAtan:
        return computeIncidenceShadingAtan();
    // Any value without a case of its own ends up here too, so an unknown method runs CLAHE rather
    // than failing.
    default:
        return computeCLAHE();
    }
}

// Returns the list of input tiles, or an empty matrix when the input has no tile size; its zero
// rows then leave the callers' own loops nothing to do. The result sheet takes the input's tile
// size, so a result computed from an input tile fits the tile at the same position.
cv::Mat CFilterHistEqual::prepare(quint64 input, bool toDestination)
{
    const QSize size = m_cache->getTileSize(input);
    if (size.width() <= 0 || size.height() <= 0) {
        qDebug() << "CFilterHistEqual" << " no tile size of sheet " << input;
        return cv::Mat();
    }
    m_cache->setTileSize(kResultSheet, size);
    if (toDestination) {
        m_cache->setTileSize(m_destSheet, size);
    }
    m_cache->setDefaultValue(kResultSheet, cv::Scalar::all(0));
    // Size and default value are set before this first request for the result sheet. The tile is
    // freed at once because its pixels are not needed here.
    if (m_cache->requestTile(0, 0, kResultSheet, CV_8UC1)) {
        m_cache->freeTile(0, 0, kResultSheet);
    }
    return m_cache->getTileIndices(input);
}

bool CFilterHistEqual::computeCLAHE()
{
    QMutexLocker lock(&componentMutex());
    const std::shared_ptr<CImgCache> cache = m_cache;
    const quint64 source = m_sourceSheet;
    const quint64 dest = m_destSheet;
    const cv::Mat tiles = prepare(source, true);
    QMutex resultMutex;
    bool result = true;
    // The lambda captures locals by reference, so forEachTile must not return while a task is
    // still running.
    tiletasks::forEachTile(tiles, getNumThreads(), this, [&](int c, int r) {
        if (auto tile = takeMatTile(*cache, c, r, source, -1)) {
            const cv::Mat data = tile->getData();
            cv::Mat equalised;
            if (data.type() == CV_8UC1) {
                // Each tile gets its own CLAHE object, since the object keeps working buffers that
                // parallel tasks must not share.
                cv::createCLAHE(4.0, cv::Size(4, 4))->apply(data, equalised);
            }
            // The equalised image has its own buffer, so the source tile can be given back before
            // the destination tile is requested.
            cache->freeTile(c, r, source);
            if (!equalised.empty()) {
                storeResult(*cache, c, r, dest, equalised);
            }
        }
        // Several tasks write this flag, hence the mutex. The tile that finishes last decides the
        // value, and with no tiles it stays true.
        QMutexLocker resultLock(&resultMutex);
        result = !isTryStop();
    });
    return result;
}

// Runs serially and checks for a stop between tiles; tiles stored before the stop remain. False
// means a stop or an empty list, while a skipped tile of another type does not change the result.
bool CFilterHistEqual::computeEqualizeTiles()
{
    QMutexLocker lock(&componentMutex());
    const cv::Mat tiles = prepare(m_sourceSheet, true);
    for (int i = 0; i < tiles.rows; ++i) {
        if (isTryStop()) {
            return false;
        }
        int c = 0, r = 0;
        entryAt(tiles, i, c, r);
        if (auto tile = takeMatTile(*m_cache, c, r, m_sourceSheet, -1)) {
            const cv::Mat data = tile->getData();
            cv::Mat equalised;
            if (data.type() == CV_8UC1) {
                cv::equalizeHist(data, equalised);
            }
            m_cache->freeTile(c, r, m_sourceSheet);
            if (!equalised.empty()) {
                storeResult(*m_cache, c, r, m_destSheet, equalised);
            }
        }
    }
    return tiles.rows > 0;
}

// Builds the lookup table from the cumulative histogram. With 4 pixels of value 10, 4 of 20 and 2
// of 30, the sums are 4, 8 and 10 and the scale is 255 / 6 = 42.5. Entries 10 to 19 then become 0,
// 20 to 29 become 170, and 30 upwards 255.
std::array<uchar, 256> CFilterHistEqual::computeEqualizationTable(const std::array<qint32, 256> &histogram)
{
    std::array<uchar, 256> table{};
    std::array<qint64, 256> cdf{};
    qint64 sum = 0;
    for (int j = 0; j < 256; ++j) {
        sum += histogram[size_t(j)];
        cdf[size_t(j)] = sum;
    }
    int k = 0;
    while (k < 256 && cdf[size_t(k)] == 0) {
        ++k;
    }
    // An empty histogram gives an all-zero table, which maps every pixel to 0.
    if (k == 256) {
        return table;
    }
    const qint64 cdfMin = cdf[size_t(k)];
    const qint64 total = cdf[255];
    // This also keeps the division below from having a zero denominator.
    if (total == cdfMin) {
        // One value only: no spread to stretch, the values stay.
        for (int j = 0; j < 256; ++j) {
            table[size_t(j)] = uchar(j);
        }
        return table;
    }
    const float scale = 255.0f / float(total - cdfMin);
    for (int j = k; j < 256; ++j) {
        const float v = std::floor(float(cdf[size_t(j)] - cdfMin) * scale);
        table[size_t(j)] = uchar(std::min(255.0f, std::max(0.0f, v)));
    }
    return table;
}

bool CFilterHistEqual::computeEqualizeGlobal()
{
    QMutexLocker lock(&componentMutex());
    const std::shared_ptr<CImgCache> cache = m_cache;
    const quint64 refl = qvdefs::SHEET_PANOREFLECTION;
    const quint64 validSheet = qvdefs::SHEET_PANOVALID;
    const cv::Mat tiles = prepare(refl, false);

    std::array<qint32, 256> histogram{};
    for (int i = 0; i < tiles.rows && !isTryStop(); ++i) {
        int c = 0, r = 0;
        entryAt(tiles, i, c, r);
        // A tile without validity counts no pixel.
        if (!cache->hasTile(c, r, validSheet)) {
            continue;
        }
        const auto reflTile = takeMatTile(*cache, c, r, refl, CV_8UC1);
        const auto validTile = takeMatTile(*cache, c, r, validSheet, CV_8UC1);
        if (reflTile && validTile) {
            const cv::Mat values = reflTile->getData();
            const cv::Mat valid = validTile->getData();
            // The validity row is indexed with the reflection tile's coordinates, so both must
            // have the same size.
            if (values.type() == CV_8UC1 && valid.type() == CV_8UC1 && values.size() == valid.size()) {
                for (int y = 0; y < values.rows; ++y) {
                    const uchar *v = values.ptr<uchar>(y);
                    const uchar *m = valid.ptr<uchar>(y);
                    for (int x = 0; x < values.cols; ++x) {
                        if (m[x]) {
                            ++histogram[v[x]];
                        }
                    }
                }
            }
        }
        if (reflTile) {
            cache->freeTile(c, r, refl);
        }
        if (validTile) {
            cache->freeTile(c, r, validSheet);
        }
    }
    const std::array<uchar, 256> table = computeEqualizationTable(histogram);
    // The matrix only wraps the table's memory, so the table has to outlive the second pass. The
    // cast is acceptable because cv::LUT just reads it, which also lets the tasks share it.
    const cv::Mat lut(1, 256, CV_8UC1, const_cast<uchar *>(table.data()));

    // Validity decides which pixels are counted, not which are mapped: the table is applied to
    // invalid pixels as well.
    tiletasks::forEachTile(tiles, getNumThreads(), this, [&](int c, int r) {
        if (auto tile = takeMatTile(*cache, c, r, refl, CV_8UC1)) {
            const cv::Mat values = tile->getData();
            cv::Mat mapped;
            if (values.type() == CV_8UC1) {
                cv::LUT(values, lut, mapped);
            }
            cache->freeTile(c, r, refl);
            if (!mapped.empty()) {
                storeResult(*cache, c, r, kResultSheet, mapped);
            }
        }
    });
    return true;
}

// Scales reflectance by the cosine c between the normal and the direction from the point back to
// the origin. For reflectance 100 and c = 0.5 the linear form gives 50. The arctangent form gives
// 87, and 84 at c = 1, so it varies far less with the angle.
uchar CFilterHistEqual::shade(uchar reflectance, const cv::Vec3d &point, const cv::Vec3f &normal, bool atan)
{
    const double px = double(float(-point[0]));
    const double py = double(float(-point[1]));
    const double pz = double(float(-point[2]));
    const double nx = normal[0], ny = normal[1], nz = normal[2];
    const double c = (nx * px + ny * py + nz * pz) /
                     (std::sqrt(px * px + py * py + pz * pz) * std::sqrt(nx * nx + ny * ny + nz * nz));
    const double v = atan ? std::round(std::atan(4.0 / std::pow(c, 0.3)) * reflectance / (M_PI / 2.0))
                          : std::round(reflectance * c);
    // NaN arises from a zero-length point or normal, and from pow when c is negative. It must be
    // caught before the cast to uchar, which is undefined for it.
    if (std::isnan(v) || v <= 0.0) {
        return 0;
    }
    return v >= 255.0 ? uchar(255) : uchar(v);
}

bool CFilterHistEqual::computeIncidenceShading()
{
    return computeIncidence(false);
}

bool CFilterHistEqual::computeIncidenceShadingAtan()
{
    return computeIncidence(true);
}

bool CFilterHistEqual::computeIncidence(bool atan)
{
    QMutexLocker lock(&componentMutex());
    const std::shared_ptr<CImgCache> cache = m_cache;
    const quint64 refl = qvdefs::SHEET_PANOREFLECTION;
    const cv::Mat tiles = prepare(refl, false);
    tiletasks::forEachTile(tiles, getNumThreads(), this, [&](int c, int r) {
        const auto reflTile = takeMatTile(*cache, c, r, refl, CV_8UC1);
        if (!reflTile) {
            return;
        }
        const cv::Mat values = reflTile->getData();
        cv::Mat result = cv::Mat::zeros(values.size(), CV_8UC1);
        // The other inputs are read only where they exist: without them
        // there is no incidence angle and the tile stays 0.
        struct Input {
            quint64 sheet;
            int type;
            std::shared_ptr<MatTile> tile;
            // The order matters: the pixel loop picks validity, points and normals by index.
            cv::Mat data;
        } inputs[] = {{qvdefs::SHEET_PANOVALID, CV_8UC1, nullptr, cv::Mat()},
                      {qvdefs::SHEET_PANOPOINTS, CV_64FC3, nullptr, cv::Mat()},
                      {qvdefs::SHEET_PANONORMALS, CV_32FC3, nullptr, cv::Mat()}};
        bool complete = values.type() == CV_8UC1;
        for (Input &in : inputs) {
            if (complete && cache->hasTile(c, r, in.sheet)) {
                in.tile = takeMatTile(*cache, c, r, in.sheet, in.type);
                if (in.tile) {
                    in.data = in.tile->getData();
                }
            }
            // Once one input fails, the later ones are not fetched. The emptiness test is needed
            // because an empty matrix reports type CV_8UC1 and would pass as validity beside an
            // empty reflection tile.
            complete = complete && in.data.type() == in.type && in.data.size() == values.size() && !in.data.empty();
        }
        if (complete) {
            const cv::Mat &valid = inputs[0].data;
            const cv::Mat &points = inputs[1].data;
            const cv::Mat &normals = inputs[2].data;
            for (int y = 0; y < values.rows; ++y) {
                const uchar *v = values.ptr<uchar>(y);
                const uchar *m = valid.ptr<uchar>(y);
                const cv::Vec3d *p = points.ptr<cv::Vec3d>(y);
                const cv::Vec3f *n = normals.ptr<cv::Vec3f>(y);
                uchar *out = result.ptr<uchar>(y);
                for (int x = 0; x < values.cols; ++x) {
                    if (m[x]) {
                        out[x] = shade(v[x], p[x], n[x], atan);
                    }
                }
            }
        } else {
            qDebug() << "CFilterHistEqual" << " tile" << c << r << " lacks validity, points or normals";
        }
        // Tiles are freed by whether they were taken, not by completeness, so one rejected for its
        // type or size is released too.
        for (const Input &in : inputs) {
            if (in.tile) {
                cache->freeTile(c, r, in.sheet);
            }
        }
        cache->freeTile(c, r, refl);
        storeResult(*cache, c, r, kResultSheet, result);
    });
    return true;
}

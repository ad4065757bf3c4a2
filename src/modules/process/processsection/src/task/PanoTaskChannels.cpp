// Panorama channels of a scan read from its container, and the depth, points
// and normal images derived from them.
#include "task/PanoTask.h"

#include "cache/CImgCache.h"
#include "cache/CImgCacheFactory.h"
#include "container/ZrdTypes.h"
#include "defs/SheetTypes.h"
#include "defs/TaskStatus.h"
#include "elements/ElementScan.h"
#include "filter/CFilterCreateDepth.h"
#include "filter/CFilterCreateNormalSheet.h"
#include "index/ZRDx.h"
#include "pipeline/CCommand.h"
#include "status/StatusSlaveHelper.h"
#include "block/ScanLineBlock.h"
#include "reader/ZRDReader.h"
#include "util/Timing.h"

#include <QDebug>
#include <QRectF>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Reads the panorama layers of a scan from its container into full-size matrices and turns them
// into the requested views. The data travels in a list of nine matrices in which the layer number
// is the position and an absent layer stays empty; depth and points are computed pixel by pixel
// from its X, Y, Z and validity entries. Normals take another route, through an image cache where
// a depth sheet is computed first and the normals from it. The overloads with a ScanContext work
// on the context's cache, and those without one store that cache in the task afterwards.
constexpr int kListSize = 9;

// Matrix type of a list entry.
int entryType(int layer)
{
    switch (layer) {
    case zrd::LAYER_X:
    case zrd::LAYER_Y:
    case zrd::LAYER_Z:
        return CV_64FC1;
    case zrd::LAYER_COLOR:
        return CV_8UC3;
    case zrd::LAYER_REFL:
    case zrd::LAYER_VALID:
        return CV_8UC1;
    default:
        // Marks a layer that has no place in the panorama list; getPano skips a type with this
        // result.
        return -1;
    }
}

// Copies the part of src that lies inside dst, with src's top-left corner at
// (row, col) of dst. Blocks whose rectangle reaches past the panorama (a
// damaged container) are clipped.
void paste(const cv::Mat &src, int row, int col, int blockRows, int blockCols, cv::Mat &dst)
{
    // A type mismatch is dropped without a message, because copyTo would give the temporary region
    // a new buffer instead of writing into dst; that part of the panorama then keeps its zeros.
    if (src.empty() || dst.empty() || src.type() != dst.type() || row < 0 || col < 0) {
        return;
    }
    // The smallest of three limits wins: a block of 10 rows pasted at row 495 of a 500-row
    // panorama copies 5 rows.
    const int rows = std::min({src.rows, blockRows, dst.rows - row});
    const int cols = std::min({src.cols, blockCols, dst.cols - col});
    if (rows <= 0 || cols <= 0) {
        return;
    }
    src(cv::Rect(0, 0, cols, rows)).copyTo(dst(cv::Rect(col, row, cols, rows)));
}

// X, Y, Z as doubles and the mask as bytes, all of the size of X; false
// (with the log line of caller) when one is missing or the sizes differ.
bool geometryInputs(QList<cv::Mat> &pano, const char *caller, cv::Mat_<double> &x, cv::Mat_<double> &y,
                    cv::Mat_<double> &z, cv::Mat_<uchar> &mask)
{
    // The fixed positions 1, 2, 3 and 8 have to stay equal to the zrd layer numbers of X, Y, Z and
    // validity, by which getPano fills the list.
    const bool has[4] = {pano.size() > 1 && !pano.at(1).empty(), pano.size() > 2 && !pano.at(2).empty(),
                         pano.size() > 3 && !pano.at(3).empty(), pano.size() > 8 && !pano.at(8).empty()};
    if (!(has[0] && has[1] && has[2] && has[3])) {
        qWarning() << caller << has[0] << has[1] << has[2] << has[3];
        return false;
    }
    // A matrix that already has the type and is continuous is shared, not copied, so the results
    // must be treated as read-only: writing to them would change the list. The clone gives the
    // callers one unbroken buffer to walk with plain pointers.
    auto asType = [](const cv::Mat &m, int type) {
        cv::Mat out;
        if (m.type() == type) {
            out = m;
        } else {
            m.convertTo(out, type);
        }
        return out.isContinuous() ? out : out.clone();
    };
    x = asType(pano.at(1), CV_64F);
    y = asType(pano.at(2), CV_64F);
    z = asType(pano.at(3), CV_64F);
    mask = asType(pano.at(8), CV_8U);
    // The callers run one counter over all four buffers up to the size of X, so a smaller matrix
    // would be read past its end.
    if (y.size() != x.size() || z.size() != x.size() || mask.size() != x.size()) {
        qWarning() << caller << "sizes of X, Y, Z and validity differ";
        return false;
    }
    return true;
}

} // namespace

QList<cv::Mat> PanoTask::getPano(std::shared_ptr<ElementScan> scan, const QList<int> &layerTypes)
{
    QList<cv::Mat> pano;
    // Every return path hands back all nine entries, so callers may use at() with a layer number
    // without checking the length.
    for (int i = 0; i < kListSize; ++i) {
        pano.append(cv::Mat());
    }
    const std::shared_ptr<zrd::ZRDx> index = scan ? scan->getZRDx() : nullptr;
    if (!index) {
        return pano;
    }
    int rowCount = 0;
    int C = 0;
    index->getRowColCount(scan->getScanID(), rowCount, C);
    const QString path = index->getScanFilePath(scan->getScanID());
    // The height is half the width unless the index reports more rows: 1000 columns with 400 rows
    // give 500 rows, with 600 rows they give 600. Rows that no block covers stay zero.
    int R = C / 2;
    if (R < rowCount) {
        qDebug().noquote() << " WARNING: nrows<rows: " << C / 2 << "<" << rowCount << " c: " << C;
        R = rowCount;
    }
    if (R <= 0 || C <= 0) {
        return pano;
    }

    zrd::ZRDReader reader;
    reader.setPassword(scan->getPassword());
    if (!reader.open(path)) {
        qWarning().noquote() << "Failed to read ZRD file: " << path;
        return pano;
    }
    QList<int> decoded;
    try {
        for (const int type : layerTypes) {
            const int matType = entryType(type);
            // The range test has to come before at(), which needs a valid position. A type listed
            // twice finds its matrix already allocated and is passed over.
            if (type < 0 || type >= kListSize || matType < 0 || !pano.at(type).empty()) {
                continue;
            }
            // A layer the container lacks keeps its empty matrix, which lets callers tell it from
            // one that is present but all zero.
            if (reader.hasLayerType(type)) {
                pano[type] = cv::Mat::zeros(R, C, matType);
                decoded.append(type);
            }
        }
    } catch (const cv::Exception &) {
        // A scan index can claim any size: one that does not fit into memory
        // is a memory error, not a crash.
        qWarning().noquote() << "PanoTask::getPano: no memory for a panorama of" << R << "x" << C;
        setErrorCode(qvdefs::STATUSERROR_MEMORY);
        // Layers allocated before the failure are dropped too, so that no all-zero image is taken
        // for a panorama.
        for (cv::Mat &m : pano) {
            m.release();
        }
        return pano;
    }
    reader.setDataTypes(layerTypes);

    // Strip by strip: every block is fetched once when the blocks of a strip
    // share their columns; a strip advances to the smallest end column of
    // its blocks, so no column is left out when they do not.
    int c = 0;
    // Example: if the blocks met at column 0 end at columns 99 and 79, the next strip starts at
    // column 80. The wider block is then met again and pasted over itself with the same position.
    while (c < C) {
        int stripEnd = std::numeric_limits<int>::max();
        int r = 0;
        while (r < rowCount) {
            if (isTryStop()) {
                // The matrices are only partly filled here; createPanoViews asks isTryStop again
                // before it uses them.
                return pano;
            }
            const std::shared_ptr<zrd::ScanLineBlock> block = reader.getZRDBlock(r, c);
            // A block that ends before the requested cell counts as none. Accepting it would set r
            // or c back and the loops might not end.
            if (!block || block->endRow < r || block->endCol < c) {
                // No block holds this cell: the next row of the strip.
                ++r;
                continue;
            }
            // Has to come before the channels are taken from the block below, so that the pasted
            // pixels are those left by this call.
            zrd::ZRDReader::zeroInvalidPoints(block);
            const int rows = block->endRow - block->startRow + 1;
            const int cols = block->endCol - block->startCol + 1;
            const struct {
                int layer;
                const cv::Mat src;
            } channels[] = {{zrd::LAYER_REFL, block->refl},  {zrd::LAYER_COLOR, block->color},
                            {zrd::LAYER_X, block->X},        {zrd::LAYER_Y, block->Y},
                            {zrd::LAYER_Z, block->Z},        {zrd::LAYER_VALID, block->valid}};
            for (const auto &channel : channels) {
                if (decoded.contains(channel.layer)) {
                    paste(channel.src, block->startRow, block->startCol, rows, cols, pano[channel.layer]);
                }
            }
            stripEnd = std::min(stripEnd, block->endCol);
            r = block->endRow + 1;
        }
        // A strip without blocks leaves the limit at its start value; c then moves on by a single
        // column.
        if (stripEnd != std::numeric_limits<int>::max()) {
            c = std::max(c, stripEnd);
        }
        if (isTryStop()) {
            return pano;
        }
        ++c;
    }
    return pano;
}

// Lends the task's cache to the overload through a local context and stores whatever cache the
// context holds afterwards, which is a new one if normals were created.
QMap<quint64, cv::Mat> PanoTask::createPanoViews(std::shared_ptr<ElementScan> scan)
{
    ScanContext context;
    context.imageCache = getImageCache();
    QMap<quint64, cv::Mat> views = createPanoViews(std::move(scan), context);
    setImageCache(context.imageCache);
    return views;
}

QMap<quint64, cv::Mat> PanoTask::createPanoViews(std::shared_ptr<ElementScan> scan, ScanContext &context)
{
    TicTocHelper timer(QStringLiteral("Create PanoViews"));
    QMap<quint64, cv::Mat> views;
    if (!scan) {
        return views;
    }
    const quint64 types = scan->getRenderTypes();

    // Normals exclude the other views: only the normals and validity sheets are returned, whatever
    // further bits are set, and neither the flips nor the overlap crop apply to them. The result
    // of createNormals is not used; hasSheet decides what goes into the map.
    if (types & qvdefs::SHEET_PANONORMALS) {
        createNormals(scan, context);
        if (context.imageCache) {
            const QRectF rect(0, 0, double(scan->getPanoCols()), double(scan->getPanoRows()));
            const cv::Scalar sheetDefault = cv::Scalar::all(std::numeric_limits<double>::quiet_NaN());
            for (const quint64 sheet : {qvdefs::SHEET_PANONORMALS, qvdefs::SHEET_PANOVALID}) {
                if (!context.imageCache->hasSheet(sheet)) {
                    continue;
                }
                const cv::Mat image = context.imageCache->getRect(sheet, rect, true, sheetDefault);
                if (!image.empty()) {
                    views.insert(sheet, image);
                }
            }
        }
        return views;
    }

    QList<int> layers;
    if (types & qvdefs::SHEET_PANOCOLOR) {
        layers.append(zrd::LAYER_COLOR);
    }
    if (types & qvdefs::SHEET_PANOREFLECTION) {
        layers.append(zrd::LAYER_REFL);
    }
    // Depth and points need the mask as well, since geometryInputs refuses to work without it. A
    // request for depth alone therefore reads validity, X, Y and Z, and the result also holds a
    // validity view.
    if (types & (qvdefs::SHEET_PANODEPTH | qvdefs::SHEET_PANOVALID | qvdefs::SHEET_PANOPOINTS)) {
        layers.append(zrd::LAYER_VALID);
    }
    if (types & (qvdefs::SHEET_PANODEPTH | qvdefs::SHEET_PANOPOINTS)) {
        layers << zrd::LAYER_X << zrd::LAYER_Y << zrd::LAYER_Z;
    }
    QList<cv::Mat> pano = getPano(scan, layers);
    if (isTryStop()) {
        return views;
    }
    // All layers are flipped alike before depth and points are derived, so every view shows the
    // same scene at the same pixel. With both flags set the result is a rotation by 180 degrees.
    for (cv::Mat &entry : pano) {
        if (entry.empty()) {
            continue;
        }
        if (m_flipVertical) {
            qDebug() << "Flip Panorama Vertically";
            cv::Mat flipped;
            cv::flip(entry, flipped, 0);
            entry = flipped;
        }
        if (m_flipHorizontal) {
            qDebug() << "Flip Panorama Horizontally";
            cv::Mat flipped;
            cv::flip(entry, flipped, 1);
            entry = flipped;
        }
    }
    // Depth and points are entered even when their inputs were missing, then as an empty matrix
    // under their key, whereas the layers below are entered only if they hold data.
    if (types & qvdefs::SHEET_PANODEPTH) {
        views.insert(qvdefs::SHEET_PANODEPTH, createDepthImage(pano));
    }
    if (types & qvdefs::SHEET_PANOPOINTS) {
        views.insert(qvdefs::SHEET_PANOPOINTS, createPointsImage(pano));
    }
    if (!pano.at(zrd::LAYER_REFL).empty()) {
        views.insert(qvdefs::SHEET_PANOREFLECTION, pano.at(zrd::LAYER_REFL));
    }
    if (!pano.at(zrd::LAYER_COLOR).empty()) {
        views.insert(qvdefs::SHEET_PANOCOLOR, pano.at(zrd::LAYER_COLOR));
    }
    if (!pano.at(zrd::LAYER_VALID).empty()) {
        views.insert(qvdefs::SHEET_PANOVALID, pano.at(zrd::LAYER_VALID));
    }
    // Only the reflectance view is cropped, so it can be smaller than the others in the map. The
    // crop makes it a region of the larger matrix and hence usually not continuous. The test with
    // contains keeps operator[] from adding an empty view.
    if (views.contains(qvdefs::SHEET_PANOREFLECTION)) {
        cropOverlap(views[qvdefs::SHEET_PANOREFLECTION], m_overlapAngle, m_minCorrelation);
    }
    return views;
}

// Depth is the distance from the origin: a valid point (3, 4, 12) gives 13, and a pixel with mask
// 0 gives 0.
cv::Mat PanoTask::createDepthImage(QList<cv::Mat> &pano)
{
    TicTocHelper timer(QStringLiteral("PanoTask::createDepthImage"));
    cv::Mat_<double> x, y, z;
    cv::Mat_<uchar> mask;
    if (!geometryInputs(pano, "PanoTask::createDepthImage", x, y, z, mask)) {
        return cv::Mat();
    }
    cv::Mat_<double> depth(x.rows, x.cols);
    const size_t n = x.total();
    // One pointer per matrix is enough for all rows because geometryInputs delivers continuous,
    // non-empty matrices and a newly allocated one is continuous too.
    const double *px = x[0], *py = y[0], *pz = z[0];
    const uchar *pm = mask[0];
    double *out = depth[0];
    for (size_t i = 0; i < n; ++i) {
        out[i] = pm[i] ? std::sqrt(px[i] * px[i] + py[i] * py[i] + pz[i] * pz[i]) : 0.0;
    }
    return std::move(depth);
}

cv::Mat PanoTask::createPointsImage(QList<cv::Mat> &pano)
{
    TicTocHelper timer(QStringLiteral("PanoTask::createPointsImage"));
    cv::Mat_<double> x, y, z;
    cv::Mat_<uchar> mask;
    if (!geometryInputs(pano, "PanoTask::createPointsImage", x, y, z, mask)) {
        return cv::Mat();
    }
    // Starts from zeros because the loop writes valid pixels only; the others remain (0, 0, 0).
    cv::Mat_<cv::Vec3d> points = cv::Mat_<cv::Vec3d>::zeros(x.rows, x.cols);
    const size_t n = x.total();
    const double *px = x[0], *py = y[0], *pz = z[0];
    const uchar *pm = mask[0];
    cv::Vec3d *out = points[0];
    for (size_t i = 0; i < n; ++i) {
        if (pm[i]) {
            out[i] = cv::Vec3d(px[i], py[i], pz[i]);
        }
    }
    return std::move(points);
}

// Works on a fresh context and gives its cache to the task whatever the result, so a failed import
// also replaces the cache the task had.
bool PanoTask::createNormals(std::shared_ptr<ElementScan> scan)
{
    ScanContext context;
    const bool imported = createNormals(std::move(scan), context);
    setImageCache(context.imageCache);
    return imported;
}

// The result tells only whether the import succeeded. It stays true when a filter stops or fails,
// so callers have to look in the cache for the sheets they need.
bool PanoTask::createNormals(std::shared_ptr<ElementScan> scan, ScanContext &context)
{
    if (!scan) {
        return false;
    }
    {
        auto timer = std::make_unique<TicTocHelper>(QStringLiteral("Import Points of Scan"));
        context.imageCache = CImgCacheFactory::getInstance()->createCache();
        if (!context.imageCache->importZRDScan(scan, qvdefs::SHEET_PANOPOINTS | qvdefs::SHEET_PANOVALID)) {
            // Ends the timer ahead of the warning; on success it ends with this block, so the
            // filters are not counted in the import time.
            timer.reset();
            qWarning().noquote() << "Failed to import Scan: " << scan->getName();
            return false;
        }
    }
    // The depth sheet, then the normals from it. While a filter computes,
    // its status adapter is a slave of the task's, so a stop request of the
    // task reaches it; a filter that stops or fails leaves its sheet
    // incomplete.
    auto command = std::make_shared<CCommand>(context.imageCache);
    {
        auto depth = std::make_shared<CFilterCreateDepth>(QStringLiteral("CreateDepth"));
        depth->setDepthMode(CFilterCreateDepth::ModeDistance);
        depth->setSourceSheet(qvdefs::SHEET_PANOPOINTS);
        depth->setDestSheet(qvdefs::SHEET_PANODEPTH);
        // Declared after the filter and so destroyed before it: the link is gone while the filter
        // still exists.
        StatusSlaveHelper link(this, depth);
        depth->compute(command);
    }
    {
        auto normals = std::make_shared<CFilterCreateNormalSheet>(QStringLiteral("CreateNormalSheet"));
        normals->setElement(scan);
        normals->setSourceSheet(qvdefs::SHEET_PANODEPTH);
        normals->setDestSheet(qvdefs::SHEET_PANONORMALS);
        normals->setMaxPatchSize(0.05);
        StatusSlaveHelper link(this, normals);
        normals->compute(command);
    }
    return true;
}

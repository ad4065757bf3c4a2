#include "layout/LayoutRenderer.h"

#include "layout/LayoutFileWriter.h"
#include "layout/SheetRaster.h"

#include "block/ScanLineBlock.h"
#include "defs/ElementTypes.h"
#include "defs/SheetTypes.h"
#include "elements/ElementBaseSection.h"
#include "index/ZRDx.h"
#include "parallel/ParallelRun.h"
#include "reader/ZRDReader.h"

#include <QDebug>
#include <QDomDocument>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <new>
#include <set>

namespace {

enum : int { LayerRefl = 5, LayerColor = 7 };

// The largest footprint in pixels on each side of a point: beyond it a
// single far point would paint a patch rather than close a gap.
constexpr int kMaxHalfFootprint = 16;

struct ViewState {
    LayoutRenderer::View view;
    cv::Mat_<double> motion; // project -> view
    cv::Mat_<double> box;    // rows u, v, depth; columns min, max
    quint64 sheets = 0;
    QSet<qint64> scans;      // empty: every scan
    std::unique_ptr<SheetRaster> raster;
};

// Range jump test between two grid neighbours.
inline bool isJump(double r, double rn, double footprint)
{
    return std::abs(r - rn) > 0.05 * r + 3.0 * footprint;
}

} // namespace

LayoutRenderer::LayoutRenderer(std::shared_ptr<zrd::ZRDx> index, QString password)
    : m_index(std::move(index)), m_password(std::move(password))
{
}

quint64 LayoutRenderer::writtenSheets(quint64 requested, bool anyReflectivity, bool anyColor)
{
    quint64 sheets = qvdefs::SHEET_LAYOUT;
    if (anyReflectivity) {
        sheets |= requested & qvdefs::SHEET_REFLECTIVITY;
    }
    if (anyColor) {
        sheets |= requested & qvdefs::SHEET_COLOR;
    }
    sheets |= requested & qvdefs::SHEET_ELEVATION;
    return sheets;
}

bool LayoutRenderer::viewAndBox(ElementBaseSection &element, cv::Mat_<double> &view, cv::Mat_<double> &box)
{
    view = element.getProjectM();
    if (view.rows != 4 || view.cols != 4) {
        view = element.getBoxProjectionM();
        element.setProjectM(view);
    }
    for (int k = 2; k <= 7; ++k) {
        if (!element.handles.contains(k)) {
            return false;
        }
    }
    const cv::Mat_<double> corners = element.getBoxCorners();
    box = cv::Mat_<double>(3, 2);
    for (int r = 0; r < 3; ++r) {
        double lo = 0.0, hi = 0.0;
        cv::minMaxLoc(corners.row(r), &lo, &hi);
        box(r, 0) = lo;
        box(r, 1) = hi;
    }
    return box(0, 1) > box(0, 0) && box(1, 1) > box(1, 0);
}

double LayoutRenderer::angularStep(const cv::Mat_<double> &X, const cv::Mat_<double> &Y, const cv::Mat_<double> &Z,
                                   const cv::Mat_<uchar> &valid)
{
    std::vector<double> angles;
    const int rows = X.rows;
    const int cols = X.cols;
    auto direction = [&](int r, int c, cv::Vec3d &d) {
        if (!valid(r, c)) {
            return false;
        }
        d = cv::Vec3d(X(r, c), Y(r, c), Z(r, c));
        const double n = cv::norm(d);
        if (!(n > 0)) {
            return false;
        }
        d /= n;
        return true;
    };
    // A sample of the block is enough for a median.
    const int stride = std::max(1, (rows * cols) / 4096);
    for (int i = 0; i < rows * cols; i += stride) {
        const int r = i / cols;
        const int c = i % cols;
        cv::Vec3d a, b;
        if (!direction(r, c, a)) {
            continue;
        }
        if (r + 1 < rows && direction(r + 1, c, b)) {
            angles.push_back(std::acos(std::min(1.0, std::max(-1.0, a.dot(b)))));
        }
        if (c + 1 < cols && direction(r, c + 1, b)) {
            angles.push_back(std::acos(std::min(1.0, std::max(-1.0, a.dot(b)))));
        }
    }
    if (angles.empty()) {
        return 0.0;
    }
    auto mid = angles.begin() + std::ptrdiff_t(angles.size() / 2);
    std::nth_element(angles.begin(), mid, angles.end());
    return *mid;
}

LayoutRenderer::Result LayoutRenderer::render(const QList<View> &views)
{
    try {
        return renderViews(views);
    } catch (const std::bad_alloc &) {
        Result result;
        result.error = QStringLiteral("out of memory: the sheets are too large for this computer's memory");
        return result;
    }
}

LayoutRenderer::Result LayoutRenderer::renderViews(const QList<View> &views)
{
    Result result;
    if (!m_index) {
        result.error = QStringLiteral("no scan index");
        return result;
    }
    const QList<qint64> allIds = m_index->getScanIDs();
    bool anyRefl = false;
    bool anyColor = false;
    for (qint64 id : allIds) {
        anyRefl = anyRefl || m_index->hasDataType(id, LayerRefl);
        anyColor = anyColor || m_index->hasDataType(id, LayerColor);
    }

    std::vector<ViewState> states;
    std::set<qint64> wanted;
    bool everyScan = false;
    for (const View &v : views) {
        ViewState s;
        s.view = v;
        // The renderer projects along straight view axes; the unrolling of
        // cylindrical, polyline and curve sections is not reproduced.
        if (v.element && v.element->getType() != qvdefs::TYPE_SECTION) {
            result.error = QStringLiteral("unrolled sections are not computed: %1").arg(v.layoutPath);
            return result;
        }
        if (!v.element || !viewAndBox(*v.element, s.motion, s.box)) {
            result.error = QStringLiteral("the layout %1 has no section box").arg(v.layoutPath);
            return result;
        }
        const double res = v.element->getTileRes();
        const double width = v.element->getImgTileSize();
        const double pixels = std::floor(width / res + 0.5);
        if (!(res > 0) || !(pixels >= 1) || pixels > 20000) {
            result.error = QStringLiteral("the layout %1 has no usable resolution (%2 m) and tile width (%3 m)")
                               .arg(v.layoutPath)
                               .arg(res)
                               .arg(width);
            return result;
        }
        s.sheets = writtenSheets(v.element->getSheetTypes(), anyRefl, anyColor);
        const bool color = anyColor && (s.sheets & (qvdefs::SHEET_LAYOUT | qvdefs::SHEET_COLOR));
        s.raster = std::make_unique<SheetRaster>(res, int(pixels), color);
        for (qint64 id : v.element->getUsedScans()) {
            s.scans.insert(id);
            wanted.insert(id);
        }
        everyScan = everyScan || s.scans.isEmpty();
        states.push_back(std::move(s));
    }

    QList<qint64> ids;
    for (qint64 id : allIds) {
        const int status = m_index->getStatus(id);
        if (status & (zrd::ZRDxBase::STATUS_DISABLED | zrd::ZRDxBase::STATUS_VIRTUAL)) {
            continue;
        }
        if (everyScan || wanted.count(id)) {
            ids << id;
        }
    }
    qint64 total = 0;
    for (qint64 id : qAsConst(ids)) {
        total += std::max<qint64>(0, m_index->getPointCount(id));
    }
    const cv::Mat_<double> projectMotion = m_index->getProjectMotion();

    qint64 done = 0;
    int scanNumber = 0;
    for (qint64 id : qAsConst(ids)) {
        ++scanNumber;
        const QString name = m_index->getScanName(id);
        const QString message = QStringLiteral("Scan %1 of %2: %3").arg(scanNumber).arg(ids.size()).arg(name);
        if (m_progress) {
            m_progress(message, done, total);
        }
        const cv::Mat_<double> pose = m_index->getScanMotion(id, projectMotion);
        if (pose.rows != 4 || pose.cols != 4) {
            qDebug().noquote() << "LayoutRenderer: scan" << name << "has no pose and is left out";
            continue;
        }
        zrd::ZRDReader reader{QString()};
        reader.setPassword(m_password);
        const QString path = m_index->getScanFilePath(id);
        if (!reader.open(path)) {
            result.error = QStringLiteral("cannot read the scan container %1").arg(path);
            return result;
        }
        int rows = 0, cols = 0;
        m_index->getRowColCount(id, rows, cols);
        int storedRows = 0, storedCols = 0;
        reader.getBlockExtent(storedRows, storedCols);
        rows = std::min(rows, storedRows);
        cols = std::min(cols, storedCols);
        const bool hasRefl = m_index->hasDataType(id, LayerRefl);
        const bool hasColor = m_index->hasDataType(id, LayerColor);

        // Per view: the motion from container to view coordinates.
        std::vector<cv::Matx34d> toView(states.size());
        std::vector<char> uses(states.size());
        for (size_t i = 0; i < states.size(); ++i) {
            const cv::Mat_<double> m = states[i].motion * pose;
            toView[i] = cv::Matx34d(m(0, 0), m(0, 1), m(0, 2), m(0, 3), m(1, 0), m(1, 1), m(1, 2), m(1, 3), m(2, 0),
                                    m(2, 1), m(2, 2), m(2, 3));
            uses[i] = states[i].scans.isEmpty() || states[i].scans.contains(id);
        }

        double step = 0.0;
        std::vector<double> range;
        std::vector<std::uint8_t> jump;
        for (int col = 0; col < cols;) {
            int lastEndCol = col;
            for (int row = 0; row < rows;) {
                const std::shared_ptr<zrd::ScanLineBlock> B = reader.getZRDBlock(row, col);
                if (!B) {
                    break;
                }
                lastEndCol = std::max(lastEndCol, B->endCol);
                const int n = int(B->valid.total());
                const int bc = B->endCol - B->startCol + 1;
                if (n > 0 && bc > 0 && B->X.total() == size_t(n) && B->Y.total() == size_t(n) &&
                    B->Z.total() == size_t(n) && B->X.isContinuous() && B->Y.isContinuous() && B->Z.isContinuous() &&
                    B->valid.isContinuous()) {
                    if (!(step > 0)) {
                        step = angularStep(B->X, B->Y, B->Z, B->valid);
                    }
                    const double *X = B->X.ptr<double>(0);
                    const double *Y = B->Y.ptr<double>(0);
                    const double *Z = B->Z.ptr<double>(0);
                    const uchar *V = B->valid.ptr<uchar>(0);
                    const uchar *R = hasRefl && B->refl.total() == size_t(n) && B->refl.isContinuous()
                                         ? B->refl.ptr<uchar>(0)
                                         : nullptr;
                    const cv::Vec3b *C = hasColor && B->color.total() == size_t(n) && B->color.isContinuous()
                                             ? B->color.ptr<cv::Vec3b>(0)
                                             : nullptr;
                    range.resize(size_t(n));
                    jump.resize(size_t(n));
                    for (int k = 0; k < n; ++k) {
                        range[size_t(k)] = V[k] ? std::sqrt(X[k] * X[k] + Y[k] * Y[k] + Z[k] * Z[k]) : 0.0;
                    }
                    // A point whose grid neighbour lies across a range jump
                    // is an edge: it keeps to its own pixel.
                    for (int k = 0; k < n; ++k) {
                        if (!V[k]) {
                            continue;
                        }
                        const double r = range[size_t(k)];
                        const double f = r * step;
                        const int c = k % bc;
                        bool j = false;
                        if (c > 0 && V[k - 1]) {
                            j = j || isJump(r, range[size_t(k - 1)], f);
                        }
                        if (c + 1 < bc && V[k + 1]) {
                            j = j || isJump(r, range[size_t(k + 1)], f);
                        }
                        if (k >= bc && V[k - bc]) {
                            j = j || isJump(r, range[size_t(k - bc)], f);
                        }
                        if (k + bc < n && V[k + bc]) {
                            j = j || isJump(r, range[size_t(k + bc)], f);
                        }
                        jump[size_t(k)] = j ? 1 : 0;
                    }
                    cv::parallelRun(int(states.size()), [&](int, int i) {
                        if (!uses[size_t(i)]) {
                            return;
                        }
                        ViewState &s = states[size_t(i)];
                        const cv::Matx34d &m = toView[size_t(i)];
                        const double u0 = s.box(0, 0), u1 = s.box(0, 1);
                        const double v0 = s.box(1, 0), v1 = s.box(1, 1);
                        const double d0 = s.box(2, 0), d1 = s.box(2, 1);
                        const double res = s.raster->resolution();
                        for (int k = 0; k < n; ++k) {
                            if (!V[k]) {
                                continue;
                            }
                            const double x = X[k], y = Y[k], z = Z[k];
                            const double u = m(0, 0) * x + m(0, 1) * y + m(0, 2) * z + m(0, 3);
                            const double v = m(1, 0) * x + m(1, 1) * y + m(1, 2) * z + m(1, 3);
                            const double d = m(2, 0) * x + m(2, 1) * y + m(2, 2) * z + m(2, 3);
                            if (!(u >= u0 && u <= u1 && v >= v0 && v <= v1 && d >= d0 && d <= d1)) {
                                continue;
                            }
                            int half = 0;
                            if (!jump[size_t(k)]) {
                                const double pixels = range[size_t(k)] * step / res;
                                if (pixels > 1.0) {
                                    half = std::min(kMaxHalfFootprint, int(std::ceil((pixels - 1.0) / 2.0)));
                                }
                            }
                            s.raster->add(u, v, float(d), R ? R[k] : uchar(0), C ? C + k : nullptr, half);
                        }
                    });
                    done += n;
                    std::size_t bytes = 0;
                    for (const ViewState &s : states) {
                        bytes += s.raster->memoryBytes();
                    }
                    result.peakRasterBytes = std::max(result.peakRasterBytes, bytes);
                }
                row = B->endRow + 1;
                if (m_stop && m_stop->load()) {
                    result.stopped = true;
                    result.error = QStringLiteral("stopped");
                    return result;
                }
            }
            col = lastEndCol + 1;
            if (m_progress) {
                m_progress(message, std::min(done, total), total);
            }
        }
    }
    result.points = done;

    for (ViewState &s : states) {
        if (m_progress) {
            m_progress(QStringLiteral("Write %1").arg(QFileInfo(s.view.layoutPath).fileName()), total, total);
        }
        LayoutFileWriter::Sheet sheet;
        sheet.projectFile = m_projectFile;
        sheet.scanSource = m_index->getFilePath();
        sheet.view = s.motion;
        sheet.viewDirection = s.view.element->getViewDirection();
        sheet.sheets = s.sheets;
        sheet.mixRefl = s.view.element->getMixRefl();
        sheet.mixColor = s.view.element->getMixColor();
        sheet.range = s.view.element->getRangeMax();
        QDomDocument doc;
        QDomElement node = s.view.element->toDomElement(doc, s.view.layoutPath);
        doc.appendChild(node);
        sheet.elementXml = doc.toByteArray(1);
        QString error;
        if (!LayoutFileWriter::write(s.view.layoutPath, sheet, *s.raster, &error)) {
            result.error = error;
            return result;
        }
        s.raster.reset();
    }
    result.ok = true;
    return result;
}

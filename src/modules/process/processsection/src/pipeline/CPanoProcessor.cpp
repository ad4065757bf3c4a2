/*
 * Projects streamed scan points into the panorama images and keeps the nearest point per pixel.
 * Call initNewScan first: it fixes the size, clears the images and allocates the range buffer,
 * without which renderBlock draws nothing. compute then starts the thread, and run pulls commands
 * from the splitter and hands their blocks to renderBlock. That method moves the points into the
 * virtual scan's frame, turns them into polar angles and writes pixels that pass a depth test.
 * CBase::m_mutex is held for a whole run and m_rendering marks it, so compute can refuse without
 * blocking.
 */
#include "pipeline/CPanoProcessor.h"

#include "block/ScanLineBlock.h"
#include "defs/ValueColors.h"
#include "elements/ElementProcessable.h"
#include "elements/ElementScan.h"
#include "geometry/Motions.h"
#include "io/ImageFiles.h"
#include "matrix/MatPolar.h"
#include "pipeline/CCommand.h"
#include "pipeline/CCommandScanData.h"
#include "pipeline/CSplitter.h"
#include "util/Timing.h"

#include <QDebug>
#include <QFileInfo>
#include <QImage>
#include <QLocale>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <exception>
#include <stdexcept>
#include <vector>

namespace {

constexpr quint64 kRenderGray = 0x100000;
constexpr quint64 kRenderColor = 0x200000;

// Base-2 logarithm of a positive float from its exponent and a quadratic in
// its significand (error below 0.01), as the range colours need it.
inline float fastLog2(float x)
{
    // Needs a positive, normal x. The lowered offset of 128 is made up by the quadratic, which
    // gives 1 at m = 1 and 2 at m = 2, so the curve joins up between powers of two. For x = 8 the
    // exponent field is 130 and m is 1: 2 + 1 = 3.
    quint32 bits;
    std::memcpy(&bits, &x, sizeof bits);
    const int e = int((bits >> 23) & 0xFF);
    bits = (bits & 0x807FFFFFu) | (127u << 23);
    float m;
    std::memcpy(&m, &bits, sizeof m);
    return float(e - 128) + (2.0f - m / 3.0f) * m - 2.0f / 3.0f;
}

inline int wrapColumn(int j, int cols)
{
    // The remainder keeps the sign of j in C++, so -1 with 360 columns stays -1 and needs the
    // added 360 to become 359.
    j %= cols;
    return j < 0 ? j + cols : j;
}

// A matrix whose elements can be walked with one pointer.
cv::Mat continuous(const cv::Mat &m)
{
    // The uncloned result shares its pixels with m, so callers must only read it.
    return m.empty() || m.isContinuous() ? m : m.clone();
}

} // namespace

CPanoProcessor::CPanoProcessor() : CBase(TypePanoProcessor) {}

CPanoProcessor::~CPanoProcessor()
{
    // The thread uses this object's members and must end before they are destroyed. The stop flag
    // makes renderBlock return early, which keeps the wait short.
    setTryStop(true);
    wait();
}

bool CPanoProcessor::initNewScan()
{
    QString reason;
    try {
        auto scan = std::dynamic_pointer_cast<ElementScan>(getElement());
        if (!scan) {
            throw std::runtime_error("no scan element");
        }
        const QString background = scan->getBackgroundImage();
        QImage image;
        const bool withPoints = (scan->getRenderTypes() & kRenderPoints) != 0;
        if (!background.isEmpty() && QFileInfo::exists(background) && image.load(background)) {
            qDebug() << "Image R/C From BackGroundImage: " << scan->getPanoRows() << scan->getPanoCols();
            // Without points the panorama takes the photo's own size. With points the element's
            // size stands and the photo is stretched to it below.
            if (!withPoints) {
                scan->setPanoRows(image.height());
                scan->setPanoCols(image.width());
            }
        }
        const qint64 rows = scan->getPanoRows();
        const qint64 cols = scan->getPanoCols();
        // Written as a division so that the test cannot overflow itself; it keeps rows * cols
        // within an int.
        if (rows <= 0 || cols <= 0 || rows > 0x7FFFFFFF / cols) {
            throw std::runtime_error("no panorama size");
        }
        const int R = int(rows);
        const int C = int(cols);
        if (!image.isNull()) {
            QImage scaled = image.scaled(C, R, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
            QImage rgb = scaled.convertToFormat(QImage::Format_RGB888);
            cv::Mat color = cv::QImage2Mat(rgb, CV_8UC3);
            QImage grey = scaled.convertToFormat(QImage::Format_Grayscale8);
            cv::Mat gray = cv::QImage2Mat(grey, CV_8UC1);
            if (color.size() != cv::Size(C, R) || gray.size() != cv::Size(C, R)) {
                throw std::runtime_error("background image not converted");
            }
            if (color.type() != CV_8UC3) {
                color.convertTo(color, CV_8UC3);
            }
            // The photo comes red first; colour layers of scans hold blue,
            // green, red, as the scan readers write them and the panorama
            // views read them.
            cv::cvtColor(color, color, cv::COLOR_RGB2BGR);
            if (gray.type() != CV_8UC1) {
                gray.convertTo(gray, CV_8UC1);
            }
            // Deep copies, so the members own their pixels whatever the conversion shares with the
            // local QImage objects.
            m_color = color.clone();
            m_gray = gray.clone();
        } else {
            qDebug() << "Image R/C Init: " << R << C;
            m_gray = cv::Mat_<uchar>::zeros(R, C);
            m_color = cv::Mat_<cv::Vec3b>(R, C, cv::Vec3b(0, 0, 0));
        }
        if (withPoints) {
            qDebug() << "Image P/D Init: " << R << C;
            m_X = cv::Mat_<double>::zeros(R, C);
            m_Y = cv::Mat_<double>::zeros(R, C);
            m_Z = cv::Mat_<double>::zeros(R, C);
            // The empty value is larger than any range drawn, so the first point to reach a pixel
            // passes the depth test.
            m_range = cv::Mat_<float>(R, C, kEmptyRange);
        } else {
            // Empty matrices make renderBlock return at once, so a panorama without points keeps
            // its background untouched.
            m_X.release();
            m_Y.release();
            m_Z.release();
            m_range.release();
        }
        return true;
    } catch (const std::exception &e) {
        reason = QString::fromLocal8Bit(e.what());
    } catch (...) {
        reason = QStringLiteral("unknown exception");
    }
    const auto element = getElement();
    qWarning().noquote() << "CPanoProcessor::initNewScan" << "We got an Error" << QStringLiteral("(%1)").arg(reason)
                         << "for the scan" << (element ? element->getName() : QStringLiteral("(none)"));
    // With the stop flag set, blocks that still arrive are taken from the queue but not drawn.
    setTryStop(true);
    return false;
}

bool CPanoProcessor::compute(std::shared_ptr<CCommand> command)
{
    // run holds the mutex until it ends, so a plain lock here would block the caller for the whole
    // run.
    if (m_rendering.load() || !CBase::m_mutex.tryLock()) {
        return false;
    }
    const std::shared_ptr<CBase> source = command ? command->getSource() : nullptr;
    if (source && source->getType() == TypeSplitter) {
        // A run that has just seen the splitter empty may not have left its
        // thread yet; start() would then do nothing.
        if (QThread::isRunning()) {
            QThread::wait();
        }
        // Set before start, so that a second call is refused even if the new thread has not yet
        // reached run.
        m_rendering = true;
        start(QThread::InheritPriority);
    }
    CBase::m_mutex.unlock();
    return true;
}

void CPanoProcessor::run()
{
    CBase::m_mutex.lock();
    const QList<std::shared_ptr<CBase>> splitters = getInputsOfType(TypeSplitter);
    auto splitter = splitters.isEmpty() ? nullptr : std::dynamic_pointer_cast<CSplitter>(splitters.first());
    if (!splitter) {
        CBase::m_mutex.unlock();
        m_rendering = false;
        return;
    }
    const std::shared_ptr<CBase> self = shared_from_this();
    for (;;) {
        while (const std::shared_ptr<CCommand> command = splitter->takeCommand(self)) {
            // Commands of other kinds are taken from the queue and dropped.
            if (auto data = std::dynamic_pointer_cast<CCommandScanData>(command)) {
                renderBlock(data->block);
            }
        }
        // Leave only when the queue is seen empty under its own lock; the
        // processor counts as idle from that moment, so the acknowledge of a
        // command queued afterwards starts a new run.
        if (splitter->endIfEmpty([this]() {
                CBase::m_mutex.unlock();
                m_rendering = false;
            })) {
            return;
        }
    }
}

void CPanoProcessor::renderBlock(std::shared_ptr<zrd::ScanLineBlock> block)
{
    if (isTryStop() || !block || block->X.empty() || m_X.empty() || m_range.empty()) {
        return;
    }
    auto scan = std::dynamic_pointer_cast<ElementScan>(getElement());
    if (!scan) {
        return;
    }
    // The lower limit also bounds the division by r below, which sets the angular size of a point.
    const double rmin = std::max(0.05, scan->getRangeMin());
    const double rmax = scan->getRangeMax();
    TicTocHelper timer{QString()};

    const int R = m_range.rows;
    const int C = m_range.cols;
    const double s = scan->getPointSize();
    const int N = int(block->X.total());

    cv::Mat_<double> pose = scan->getMotion();
    if (pose.rows < 3 || pose.cols < 4) {
        pose = cv::Mat_<double>::eye(4, 4);
    }
    cv::Mat_<double> motion = block->motion;
    if (motion.rows != 4 || motion.cols != 4) {
        motion = cv::Mat_<double>::eye(4, 4);
    }
    // Applied from right to left: the block's own motion first, then the inverse of the virtual
    // scan's pose.
    const cv::Mat_<double> T = cv::getInverseMotion(pose, false) * motion;
    // 3 x N: the block's points in the frame of the virtual scan.
    const cv::Mat P = continuous(block->transform(T, false));
    const cv::Mat S = cv::Points2Polar(P);
    // The loops below index all rows up to N without further checks, so a result of another shape
    // ends the block here.
    if (P.rows < 3 || P.cols != N || S.rows < 3 || S.cols != N) {
        return;
    }
    const double *px = P.ptr<double>(0);
    const double *py = P.ptr<double>(1);
    const double *pz = P.ptr<double>(2);
    const double *sr = S.ptr<double>(0);
    const double *sphi = S.ptr<double>(1);
    const double *stheta = S.ptr<double>(2);

    const quint64 types = scan->getRenderTypes();
    const bool drawGray = (types & kRenderGray) != 0;
    const bool drawColor = (types & kRenderColor) != 0;
    const bool drawPoints = (types & kRenderPoints) != 0;

    // A layer whose element count differs from N is treated as absent. These locals also keep the
    // storage alive behind the raw pointers taken next.
    const cv::Mat valid = block->valid.total() == size_t(N) ? continuous(block->valid) : cv::Mat();
    const cv::Mat refl = block->refl.total() == size_t(N) ? continuous(block->refl) : cv::Mat();
    const cv::Mat color = block->color.total() == size_t(N) ? continuous(block->color) : cv::Mat();
    const uchar *pValid = valid.empty() ? nullptr : valid.ptr<uchar>();
    const uchar *pRefl = refl.empty() ? nullptr : refl.ptr<uchar>();
    const cv::Vec3b *pColor = color.empty() ? nullptr : color.ptr<cv::Vec3b>();

    const double kv = R / CV_PI;
    const double kh = C / (2.0 * CV_PI);
    const double h = s / 2.0;
    // The bounds belong to log2(r + 1), so the grey scale runs from range 0.5 to range 100.
    const double Lmin = std::log2(1.5);
    const double Lmax = std::log2(101.0);
    std::vector<double> sinTheta;
    if (s > 0) {
        sinTheta.resize(size_t(R));
        for (int k = 0; k < R; ++k) {
            // Equals sin(k / kv), the sine of the row's polar angle, computed once per row instead
            // of once per point.
            sinTheta[size_t(k)] = std::cos(CV_PI / 2.0 - k / kv);
        }
    }

    // The caller must have done the depth test. Range and selected layers are written together
    // from point n, so they describe the same point. Colour prefers the block's colour, then
    // reflectance, then range grey; grey prefers reflectance, then the colour mean, so (30, 60,
    // 90) gives 60.
    auto draw = [&](int i, int j, int n, double r) {
        m_range(i, j) = float(r);
        uchar rangeGray[3] = {0, 0, 0};
        const bool rangeColored = !pColor && !pRefl;
        if (rangeColored) {
            qvdefs::value2Gray(fastLog2(float(r) + 1.0f), Lmin, Lmax, rangeGray, nullptr);
        }
        if (drawColor) {
            if (pColor) {
                m_color(i, j) = pColor[n];
            } else if (pRefl) {
                m_color(i, j) = cv::Vec3b(pRefl[n], pRefl[n], pRefl[n]);
            } else {
                m_color(i, j) = cv::Vec3b(rangeGray[0], rangeGray[1], rangeGray[2]);
            }
        }
        if (drawGray) {
            if (pRefl) {
                m_gray(i, j) = pRefl[n];
            } else if (pColor) {
                const cv::Vec3b &c = pColor[n];
                m_gray(i, j) = uchar((int(c[0]) + int(c[1]) + int(c[2])) / 3);
            } else {
                m_gray(i, j) = rangeGray[0];
            }
        }
        if (drawPoints) {
            m_X(i, j) = px[n];
            m_Y(i, j) = py[n];
            m_Z(i, j) = pz[n];
        }
    };

    for (int n = 0; n < N; ++n) {
        if (n % 100 == 0 && isTryStop()) {
            break;
        }
        if (pValid && pValid[n] == 0) {
            continue;
        }
        const double r = sr[n];
        // The negated form also rejects a range that is not a number.
        if (!(r >= rmin && r <= rmax)) {
            continue;
        }
        double phi = sphi[n];
        double theta = stheta[n];
        // A negative polar angle is the same direction seen from the opposite azimuth: theta -0.1
        // at phi 0.5 becomes 0.1 at about 3.64.
        if (theta < 0) {
            theta = -theta;
            phi += CV_PI;
        }
        if (theta > CV_PI) {
            theta -= CV_PI;
            phi += CV_PI;
        }
        while (phi < 0) {
            phi += 2.0 * CV_PI;
        }
        while (phi > 2.0 * CV_PI) {
            phi -= 2.0 * CV_PI;
        }
        // Rounds to the nearest row. An angle within half a row of pi rounds to R and the point is
        // dropped, also when it would be drawn as a patch.
        const int i = int(std::floor(theta * kv + 0.5));
        if (i < 0 || i >= R) {
            continue;
        }
        if (s <= 0) {
            // With 360 columns, phi 0 gives column 359; phi 2 pi gives -1, which wraps to 359 as
            // well.
            const int j = wrapColumn(C - 1 - int(std::floor(phi * kh + 0.5)), C);
            // A point must be nearer by this margin to replace another, so of equal ranges the
            // first drawn stays.
            if (r <= double(m_range(i, j)) - 0.001) {
                draw(i, j, n, r);
            }
            continue;
        }
        // Half the angle the point covers. With size 0.02, range 2 and R = 3600, a is 0.005 or
        // 5.73 rows, so a point at row 1800 fills rows 1794 to 1806.
        const double a = h / r;
        // Row 0 is left out because its sine is practically zero and divides the column half-width
        // below.
        const int k0 = std::max(1, int(std::floor((theta - a) * kv + 0.5)));
        const int k1 = std::min(R - 2, int(std::floor((theta + a) * kv + 0.5)));
        for (int k = k0; k <= k1; ++k) {
            // Columns crowd together towards the poles, so the same width covers more of them: at
            // a sine of 0.5, twice as many.
            const double b = a / sinTheta[size_t(k)];
            // Columns run against the azimuth, so the larger angle gives the first column. Doubles
            // hold the very wide spans near the poles, and fmod shortens the value before it
            // becomes an int.
            const double first = C - 1 - std::floor((phi + b) * kh + 0.5);
            const double last = C - 1 - std::floor((phi - b) * kh + 0.5);
            // A span of more than C columns covers every column once.
            const int count = int(std::min(double(C), last - first + 1));
            const int j0 = int(std::fmod(first, double(C)));
            for (int m = 0; m < count; ++m) {
                // Carries a patch across the seam: with C = 7200, phi 0 and b = 0.005, first is
                // 7193 and count 13, giving columns 7193 to 7199 and then 0 to 5.
                const int j = wrapColumn(j0 + m, C);
                if (r <= double(m_range(k, j)) - 0.01) {
                    draw(k, j, n, r);
                }
            }
        }
    }
    timer.setText(QStringLiteral("PanoRender: %1 -> %2 R|C|P: %3 %4 %5")
                      .arg(rmin, 0, 'g', QLocale::FloatingPointShortest)
                      .arg(rmax, 0, 'g', QLocale::FloatingPointShortest)
                      .arg(drawGray ? 1 : 0)
                      .arg(drawColor ? 1 : 0)
                      .arg(drawPoints ? 1 : 0));
}

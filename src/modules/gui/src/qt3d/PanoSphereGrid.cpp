/*
 * Resamples scan points into an equirectangular grid of coordinates, reflectance and colour, and
 * turns a picked direction back into a pixel of such a grid. resample derives one target pixel per
 * source point from its azimuth and polar angle, then writes it and two neighbours through
 * PixelWriter, whose valid mask decides which pixels a neighbour may still fill. pickPixel uses
 * the same orientation, columns against the azimuth and rows down from polar angle 0, so its
 * result indexes the grids directly.
 */
#include "qt3d/PanoSphereGrid.h"

#include "matrix/MatPolar.h"

#include <QDebug>

#include <algorithm>
#include <cmath>
#include <new>

namespace panosphere {

namespace {

constexpr double kTwoPi = 6.283185307179586;
constexpr double kPi = 3.141592653589793;

// Writes what a scan point brings to one grid pixel.
struct PixelWriter {
    Grids &g;
    const uchar *refl;
    const cv::Vec3b *color;

    // Leaves the valid mask alone, so a pixel that got only image values still counts as empty for
    // fillIfEmpty.
    void images(int p, size_t i) const
    {
        if (refl) {
            g.reflectance.data[p] = refl[i];
        }
        if (color) {
            reinterpret_cast<cv::Vec3b *>(g.color.data)[p] = color[i];
        }
    }
    void point(int p, const cv::Vec3d &xyz) const
    {
        g.valid.data[p] = 1;
        reinterpret_cast<double *>(g.x.data)[p] = xyz[0];
        reinterpret_cast<double *>(g.y.data)[p] = xyz[1];
        reinterpret_cast<double *>(g.z.data)[p] = xyz[2];
    }
    // The neighbour fill: only a pixel without a 3D point takes the values.
    void fillIfEmpty(int p, size_t i, const cv::Vec3d &xyz, bool has3d) const
    {
        if (g.valid.data[p] != 0) {
            return;
        }
        images(p, i);
        if (has3d) {
            point(p, xyz);
        }
    }
};

} // namespace

int gridColumns(qint64 scanColumns)
{
    // For 5000 scan columns one halving gives 4096. A count of 0 or less halves 1 down to 0, where
    // the first condition ends the loop.
    int a = MaxGridColumns;
    while (a > 0 && a > scanColumns) {
        a /= 2;
    }
    return a;
}

bool resample(int columns, int rows, const cv::Mat &points, const cv::Mat &polar, const cv::Mat &reflectance,
              const cv::Mat &color, const cv::Mat_<double> &phiMap, const cv::Mat_<double> &thetaMap, Grids &out)
{
    if (columns <= 0 || rows <= 0) {
        qWarning().noquote() << "panosphere::resample: no grid for" << columns << "x" << rows;
        return false;
    }
    // Built apart and moved to out only at the end, so a failed allocation cannot leave the caller
    // with half a set of grids.
    Grids g;
    try {
        g.x = cv::Mat_<double>::zeros(rows, columns);
        g.y = cv::Mat_<double>::zeros(rows, columns);
        g.z = cv::Mat_<double>::zeros(rows, columns);
        g.valid = cv::Mat::zeros(rows, columns, CV_8UC1);
        g.reflectance = cv::Mat::zeros(rows, columns, CV_8UC1);
        g.color = cv::Mat::zeros(rows, columns, CV_8UC3);
    } catch (const cv::Exception &e) {
        qWarning().noquote() << "panosphere::resample: grids of" << columns << "x" << rows
                             << "cannot be allocated:" << e.what();
        return false;
    } catch (const std::bad_alloc &) {
        qWarning().noquote() << "panosphere::resample: grids of" << columns << "x" << rows
                             << "cannot be allocated";
        return false;
    }

    // The loop below walks both matrices as flat arrays, hence the type, size and continuity
    // checks. If they fail, the grids stay all zero and the call still returns true.
    const bool havePoints = !points.empty() && points.type() == CV_64FC3 && points.isContinuous() &&
                            polar.size() == points.size() && polar.type() == CV_64FC3 && polar.isContinuous();
    if (havePoints) {
        const int C = points.cols;
        const size_t n = points.total();
        const bool useRefl = reflectance.size() == points.size() && reflectance.type() == CV_8UC1 &&
                             reflectance.isContinuous();
        const bool useColor =
            color.size() == points.size() && color.type() == CV_8UC3 && color.isContinuous();
        const PixelWriter write{g, useRefl ? reflectance.ptr<uchar>() : nullptr,
                                useColor ? color.ptr<cv::Vec3b>() : nullptr};
        const auto *xyz = points.ptr<cv::Vec3d>();
        const auto *rap = polar.ptr<cv::Vec3d>();
        const size_t phiCount = phiMap.total();
        const size_t thetaCount = thetaMap.total();
        const double *phis = phiCount ? reinterpret_cast<const double *>(phiMap.data) : nullptr;
        const double *thetas = thetaCount ? reinterpret_cast<const double *>(thetaMap.data) : nullptr;
        const double a = columns;
        const double b = rows;
        const int limit = rows * columns;
        for (size_t i = 0; i < n; ++i) {
            const cv::Vec3d &p = xyz[i];
            const bool has3d = p[0] != 0.0 || p[1] != 0.0 || p[2] != 0.0;
            double phi = 0;
            double theta = 0;
            if (has3d) {
                phi = rap[i][1];
                theta = rap[i][2];
            } else {
                // Scan pixels run row by row: with 1000 columns, i = 2500 is column 500 of row 2.
                const size_t column = i % size_t(C);
                const size_t row = i / size_t(C);
                if (!phis || !thetas || column >= phiCount || row >= thetaCount) {
                    continue;
                }
                phi = phis[column];
                theta = thetas[row];
            }
            if (!std::isfinite(phi) || !std::isfinite(theta)) {
                continue;
            }
            // At 8192 columns, azimuth pi/2 gives 8192 - 2048 = 6144. Azimuth 0 gives 8192, which
            // fmod brings back to 0; an azimuth more than half a pixel above 2pi goes negative,
            // hence the added width.
            double fu = std::floor(a - a * phi / kTwoPi + 0.5);
            fu = std::fmod(fu, a);
            if (fu < 0) {
                fu += a;
            }
            const int u = std::min(int(fu), columns - 1);
            const double fv = std::floor(b * theta / kPi + 0.5);
            // Bounded while still a double, so a large value never reaches the int conversion.
            // With 4096 rows, a polar angle of pi gives 4096 and lands in row 4095.
            const int v = fv >= b ? rows - 1 : (fv < 0 ? 0 : int(fv));
            const int P = v * columns + u;
            if (has3d) {
                write.point(P, p);
            }
            // Runs without 3D data too: such a scan pixel replaces the image values here but keeps
            // the coordinates an earlier point left.
            write.images(P, i);
            // At 8192 columns a point on pixel 81925 also offers its values to 81924 and to 73732,
            // one row up.
            const int P1 = P > 0 ? P - 1 : P;
            write.fillIfEmpty(P1, i, p, has3d);
            if (P1 > columns) {
                const int P2 = P1 - columns;
                if (P2 >= 0 && P2 < limit) {
                    write.fillIfEmpty(P2, i, p, has3d);
                }
            }
        }
    }
    out = std::move(g);
    return true;
}

bool pickPixel(double x, double y, double z, int rows, int columns, int &row, int &column)
{
    if (rows <= 0 || columns <= 0 || !std::isfinite(x) || !std::isfinite(y) || !std::isfinite(z)) {
        return false;
    }
    const cv::Mat polar = cv::Points2Polar(cv::Mat(cv::Mat_<cv::Vec3d>(1, 1, cv::Vec3d(x, y, z))));
    if (polar.empty()) {
        return false;
    }
    const cv::Vec3d rap = polar.at<cv::Vec3d>(0, 0);
    const double phi = rap[1] < 0 ? rap[1] + kTwoPi : rap[1];
    const double theta = rap[2];
    // Rounds down where resample rounds to the nearest: a position of 6000.7 is column 6000 here
    // and 6001 there.
    const double fc = std::floor(columns * (kTwoPi - phi) / kTwoPi);
    const double fr = theta / kPi * rows;
    if (!std::isfinite(fc) || !std::isfinite(fr)) {
        return false;
    }
    // Azimuth 0 names column C: the same direction as column 0.
    int c = int(fc) % columns;
    if (c < 0) {
        c += columns;
    }
    column = c;
    row = std::clamp(int(fr), 0, rows - 1);
    return true;
}

float markerScale(double distance)
{
    if (distance == 0.0) {
        return 0.1f;
    }
    // At distance 10 the scale is 0.035; from 76 on the lower bound of 0.002 holds.
    return float(std::max(MinMarkerScale, 0.04 - 0.0005 * distance));
}

} // namespace panosphere

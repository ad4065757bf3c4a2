#pragma once

#include <opencv2/core.hpp>

#include <climits>
#include <cmath>
#include <vector>

class CImgCache;

// The angle maps of a scan panorama, derived from the cache's points sheet:
// phi (1 x cols), the horizontal angle of each column, and theta (rows x 1),
// the polar angle of each row. While a map is built, the marker 4 pi stands
// for an entry without a value.
namespace scanangles {

constexpr double kMarker = 12.566370614359172; // 4 pi

// Phi of every column before the clean-up: atan2(y, x) of the column's point
// in the reference row q = (int)(rows * 0.75), taken into (-2 pi, 0]; a column
// without a point there is interpolated between the nearest points above and
// below q; kMarker where neither helps. Empty when a stop was requested.
cv::Mat_<double> rawPhiMap(CImgCache &cache, int rows, int cols);
// Theta of every row before the clean-up: acos(z / |p|) of the first point
// met in the sampled columns 10, 10 + s, ... (s = 2 * floor(cols / 20), at
// least 1); kMarker where no sampled column has a point. Empty when a stop
// was requested.
cv::Mat_<double> rawThetaMap(CImgCache &cache, int rows, int cols);
// Keeps the angles that follow the sequence's regular (median) step, fills
// the others by interpolation (ends extrapolated) and wraps the first row
// into [0, 2 pi).
void cleanAngles(cv::Mat_<double> &values, double marker = kMarker);

// Whether a point carries a direction for phi: finite x and y, not both 0.
inline bool hasXY(const cv::Vec3d &p)
{
    if (!std::isfinite(p[0]) || !std::isfinite(p[1]))
        return false;
    return p[0] != 0.0 || p[1] != 0.0;
}

// atan2 of the point taken into (-2 pi, 0].
inline double phiOf(const cv::Vec3d &p)
{
    double phi = std::atan2(p[1], p[0]);
    while (phi > 0.0)
        phi -= 2.0 * M_PI;
    return phi;
}

// The values of rawPhiMap and rawThetaMap gathered from the points while an
// import writes them, so that nothing is read back from the cache: blocks of
// points come in any order, each cell of the rows x cols grid once, and the
// maps equal those the two functions give on a points sheet holding exactly
// these points. Each block costs a few points per column plus the sampled
// columns of theta.
class RawAngleMaps
{
public:
    RawAngleMaps(int rows, int cols);
    int rows() const { return m_rows; }
    int cols() const { return m_cols; }
    // The block of scan rows r0..r1 and columns c0..c1 (inside the grid);
    // point(r, c) gives the point the points sheet holds at (r, c).
    template <class Point>
    void addBlock(int r0, int r1, int c0, int c1, const Point &point);
    // The maps as rawPhiMap and rawThetaMap give them.
    cv::Mat_<double> phi() const;
    cv::Mat_<double> theta() const;

private:
    struct Found {
        int row;
        double angle;
    };
    int m_rows;
    int m_cols;
    int m_q;         // the reference row of phi
    int m_thetaStep; // the column step of theta
    std::vector<double> m_rowQ;   // phi in row q, kMarker where none
    std::vector<Found> m_above;   // per column, the point nearest q above it (rows 11 .. q - 1)
    std::vector<Found> m_below;   // and below it (rows q + 1 .. rows - 11)
    std::vector<Found> m_theta;   // per row: row = index of the sampled column, angle = theta
};

template <class Point>
void RawAngleMaps::addBlock(int r0, int r1, int c0, int c1, const Point &point)
{
    if (m_q >= r0 && m_q <= r1) {
        for (int c = c0; c <= c1; ++c) {
            const cv::Vec3d p = point(m_q, c);
            if (hasXY(p))
                m_rowQ[size_t(c)] = phiOf(p);
        }
    }
    // Nearest points to q: scanned from the side of q, stopping at the first
    // one or at a point found before nearer to q.
    const int aboveLo = std::max(r0, 11), aboveHi = std::min(r1, m_q - 1);
    const int belowLo = std::max(r0, m_q + 1), belowHi = std::min(r1, m_rows - 11);
    for (int c = c0; c <= c1; ++c) {
        Found &above = m_above[size_t(c)];
        for (int r = aboveHi; r >= aboveLo && r > above.row; --r) {
            const cv::Vec3d p = point(r, c);
            if (hasXY(p)) {
                above = {r, phiOf(p)};
                break;
            }
        }
        Found &below = m_below[size_t(c)];
        for (int r = belowLo; r <= belowHi && r < below.row; ++r) {
            const cv::Vec3d p = point(r, c);
            if (hasXY(p)) {
                below = {r, phiOf(p)};
                break;
            }
        }
    }
    // Theta: the first sampled column (in column order) with a point.
    if (m_cols <= 10)
        return;
    int k = c0 <= 10 ? 0 : (c0 - 10 + m_thetaStep - 1) / m_thetaStep;
    for (int e = 10 + k * m_thetaStep; e <= c1 && e < m_cols; e += m_thetaStep, ++k) {
        for (int r = r0; r <= r1; ++r) {
            Found &t = m_theta[size_t(r)];
            if (t.row <= k)
                continue;
            const cv::Vec3d p = point(r, e);
            if (p[0] == 0.0 && p[1] == 0.0 && p[2] == 0.0)
                continue;
            const double range = std::sqrt(p[0] * p[0] + p[1] * p[1] + p[2] * p[2]);
            const double angle = std::acos(p[2] / range);
            if (std::isfinite(angle))
                t = {k, angle};
        }
    }
}

} // namespace scanangles

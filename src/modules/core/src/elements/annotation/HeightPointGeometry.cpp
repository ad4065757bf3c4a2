/*
 * Gives height points their heights from an elevation sheet and makes new points for rasters and
 * imported lists. Height work moves a point into its layout frame with the 4x4 projection, reads
 * pixels of side r through an ElevationSource, and brings the result back with the inverse motion.
 * The interpolation state on the point records how the height was found, or that none was. For new
 * points, rasterPositions or a caller's list gives the positions and freeNumbers the numbers;
 * rasterPoints and importedPoints then pair them up by index.
 */
#include "elements/annotation/HeightPointGeometry.h"

#include "defs/ElementTypes.h"
#include "elements/Element.h"
#include "elements/ElementFactory.h"
#include "elements/annotation/ElementHeightPoint.h"
#include "geometry/Motions.h"
#include "geometry/PlanesAndLines.h"
#include "geometry/PointsAndLines.h"

#include <QCoreApplication>
#include <QDebug>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace heightpoint {

namespace {

// Start value for the nearest-pixel search, above any squared distance that occurs in it.
constexpr double kFar = 1.6179238213760842e308;
// Upper bound on the samples along one ray, so a ray that never leaves the sheet still ends. With
// r = 0.003 and a normal of length 1 the step is 0.001, so the walk covers at most 10000 units.
constexpr qint64 kRaySamples = 10000000;

// Raster geometry: the grid transform and the running sums -F, -F + step,
// ... up to F that both grid coordinates take.
struct RasterGrid {
    cv::Mat_<double> g;
    std::vector<double> steps;
};

// Half the extent, f, is the longer side times the square root of 2, rounded up to whole steps.
// That is at least the diagonal, so from an origin inside the rectangle or on its edge the grid
// covers it at any angle. Sides 10 and 4 with step 1 give 14.14, hence f = 15.
RasterGrid rasterGrid(const QRectF &rect, double step, double angle, const cv::Mat_<double> &origin)
{
    RasterGrid grid;
    const double f = std::ceil(std::max(rect.width(), rect.height()) * 1.4142135623730951 / step) * step;
    grid.g = cv::Mat_<double>::eye(4, 4);
    cv::Mat_<double> rotation;
    cv::rotRollPitchYaw(0.0, 0.0, angle, rotation);
    rotation(cv::Rect(0, 0, 3, 3)).copyTo(grid.g(cv::Rect(0, 0, 3, 3)));
    // Without an origin the grid starts at the left edge and the largest y, which is the top-left
    // corner when y points up. An origin with at least two values replaces both coordinates below.
    grid.g(0, 3) = rect.x();
    grid.g(1, 3) = rect.y() + rect.height();
    if (!origin.empty() && origin.total() >= 2) {
        grid.g(0, 3) = origin(0);
        grid.g(1, 3) = origin(1);
    }
    // Plain summation keeps the list ascending, which the binary searches in rasterPositions
    // depend on.
    for (double u = -f; u <= f; u += step) {
        grid.steps.push_back(u);
    }
    return grid;
}

// The range [lo, hi] of v for which lo' <= k * v <= hi' holds, intersected
// into [lo, hi]; false when no v does (up to the margin).
bool limitBy(double k, double low, double high, double margin, double &lo, double &hi)
{
    // With k practically zero the product does not depend on v, so the condition holds for every v
    // or for none, and dividing by k would blow up.
    if (std::abs(k) < 1e-12) {
        return low - margin <= 0.0 && 0.0 <= high + margin;
    }
    double a = low / k;
    double b = high / k;
    // A negative k turns the inequality round: k = -2 with bounds -4 and 6 gives 2 and -3, which
    // become the range -3 to 2.
    if (a > b) {
        std::swap(a, b);
    }
    lo = std::max(lo, a);
    hi = std::min(hi, b);
    return lo <= hi + margin;
}

} // namespace

// Values come out row by row, so a column vector prints as one line; the conversion to double
// accepts a matrix of another depth.
QString transposed(const cv::Mat &m)
{
    QString text;
    cv::Mat_<double> d;
    m.convertTo(d, CV_64F);
    for (const double v : d) {
        text += QString::number(v, 'g', 10) + QLatin1Char(' ');
    }
    return text.trimmed();
}

// The marker is compared exactly, so an ElevationSource has to hand it over unrounded. The
// separate NaN test is needed because NaN differs from everything and would pass the comparison.
bool validHeight(double v)
{
    return !std::isnan(v) && v != kInvalidHeight;
}

namespace {

// The mean of the valid heights of values; false when there is none.
bool meanOfValid(const cv::Mat_<double> &values, double &mean)
{
    double sum = 0.0;
    qint64 count = 0;
    for (const double v : values) {
        if (validHeight(v)) {
            sum += v;
            ++count;
        }
    }
    // An empty matrix also ends here, and mean then keeps the value the caller put in.
    if (count == 0) {
        return false;
    }
    mean = sum / double(count);
    return true;
}

} // namespace

// A row or a column will do, and a longer vector passes too, since homogeneous reads just the
// first three values.
bool isPosition(const cv::Mat_<double> &p)
{
    return p.total() >= 3 && (p.rows == 1 || p.cols == 1);
}

// Use w = 1 for a point, so that a motion's translation applies, and w = 0 for a direction, which
// must only be rotated.
cv::Mat_<double> homogeneous(const cv::Mat_<double> &p, double w)
{
    return (cv::Mat_<double>(4, 1) << p(0), p(1), p(2), w);
}

// Treat the result as read-only, because a cv::Mat copy shares its data; rasterPoints clones it
// before giving it to new points.
cv::Mat_<double> layoutMatrix(const Element &element)
{
    const cv::Mat_<double> m = element.getLivesProjM();
    if (m.rows == 4 && m.cols == 4) {
        return m;
    }
    return cv::Mat_<double>::eye(4, 4);
}

// Only z changes in the layout frame; x and y stay, and the position is written once, at the end.
// Each failing return therefore leaves the old position and sets just the state.
bool elevate(ElevationSource &source, double r, const QRectF &sheet, ElementHeightPoint &point)
{
    const cv::Mat_<double> world = point.getPoint3d();
    if (!isPosition(world)) {
        point.setInterpolation(ElementHeightPoint::INTERPOLATION_INVALID);
        return false;
    }
    const cv::Mat_<double> m = layoutMatrix(point);
    cv::Mat_<double> p = m * homogeneous(world, 1.0);
    // The pixel that covers the position, as the sheet is drawn (pixel k
    // covers k * r up to (k + 1) * r), the same cell the height-point tool
    // reads under a click.
    const double cx = std::floor(p(0) / r);
    const double cy = std::floor(p(1) / r);
    // Converting a non-finite or huge double to qint64 is undefined, so such cells are refused
    // first. This also catches the infinities and NaN that r = 0 produces.
    if (!std::isfinite(cx) || !std::isfinite(cy) || std::abs(cx) > 1e15 || std::abs(cy) > 1e15) {
        point.setInterpolation(ElementHeightPoint::INTERPOLATION_INVALID);
        return false;
    }
    // This test comes before the choice of method, so a point without a tile of its own gets no
    // height even if its mean area would reach a neighbouring tile.
    if (!source.hasTileAt(qint64(cx), qint64(cy))) {
        point.setInterpolation(ElementHeightPoint::INTERPOLATION_INVALID);
        return false;
    }

    double z = kInvalidHeight;
    const double area = point.getInterpolationArea();
    if (area > 0.0) {
        qDebug() << "Upate using Mean interpolation";
        point.setInterpolation(ElementHeightPoint::INTERPOLATION_MEAN);
        // The area becomes an odd number of whole pixels so that it has a centre pixel. An area of
        // 1 with r = 0.25 gives 4 cells, raised to 5, so h = 2 and the window runs from cx - 2 to
        // cx + 2. The cap is applied before the conversion to keep the integer in range.
        const double cells = std::ceil(area / r);
        qint64 w = cells > 1e9 ? qint64(1e9) : qint64(std::max(1.0, cells));
        if (w % 2 == 0) {
            ++w;
        }
        const qint64 h = (w - 1) / 2;
        // Whole pixels centred on the point's pixel, clipped to the sheet so
        // that a large area never asks for more than the sheet holds.
        QRectF wanted(cx - h, cy - h, double(w), double(w));
        if (!sheet.isEmpty()) {
            wanted = wanted.intersected(sheet);
        }
        const cv::Mat_<double> values =
            wanted.isEmpty() ? cv::Mat_<double>() : source.window(wanted, false);
        if (!meanOfValid(values, z)) {
            qDebug() << "Mean area no valid point";
            point.setInterpolation(ElementHeightPoint::INTERPOLATION_INVALID);
            return false;
        }
    } else {
        bool valid = false;
        z = source.pixel(cx, cy, valid);
        point.setInterpolation(ElementHeightPoint::INTERPOLATION_NONE);
        if (!valid || !validHeight(z)) {
            point.setInterpolation(ElementHeightPoint::INTERPOLATION_INVALID);
            // The 11 x 11 window puts the point's own pixel at index (5, 5). The distances below
            // are measured from that index, so they rely on a window that is not cropped at the
            // sheet edge.
            const cv::Mat_<double> values = source.window(QRectF(cx - 5, cy - 5, 11, 11), true);
            if (values.empty()) {
                qDebug() << "Extracted Rect is not valid (Point out of Bounds)";
                return false;
            }
            // The nearest valid pixel; on equal distance the first visited.
            double best = kFar;
            bool found = false;
            for (int i = 0; i < values.rows; ++i) {
                for (int j = 0; j < values.cols; ++j) {
                    // Squared distances are enough for comparing. A pixel 3 columns away scores 9
                    // and loses to one 2 rows and 2 columns away, which scores 8.
                    const double d = double((i - 5) * (i - 5) + (j - 5) * (j - 5));
                    if (validHeight(values(i, j)) && d < best) {
                        best = d;
                        z = values(i, j);
                        found = true;
                    }
                }
            }
            if (!found) {
                // No height near the point: its position stays, rather than
                // a made-up height of 0.
                return false;
            }
            point.setInterpolation(ElementHeightPoint::INTERPOLATION_NEAREST);
        }
    }
    // The height replaces z in the layout frame, and the inverse motion then turns the whole point
    // back, so a tilted layout can change all three project coordinates.
    p(2) = z;
    point.setPoint3d(cv::Mat_<double>(cv::getInverseMotion(m, false) * p));
    return true;
}

// The ray is sampled from the point in the direction of the normal, never backwards. Consecutive
// surface samples under the ray form a line, and the point moves to where the ray cuts it. The
// state starts as invalid, so every early return leaves it that way and the position untouched.
void elevateAlongNormal(ElevationSource &source, double r, ElementHeightPoint &point)
{
    const double s = r / 3.0;
    point.setInterpolation(ElementHeightPoint::INTERPOLATION_INVALID);
    const cv::Mat_<double> world = point.getPoint3d();
    const cv::Mat_<double> normal = point.getNormal();
    if (!isPosition(world) || !isPosition(normal)) {
        return;
    }
    qDebug().noquote() << "Orig X/N: " << transposed(world) << transposed(normal);
    const cv::Mat_<double> m = layoutMatrix(point);
    const cv::Mat_<double> x = m * homogeneous(world, 1.0);
    const cv::Mat_<double> n = m * homogeneous(normal, 0.0);
    qDebug().noquote() << "Point: " << point.getNumber() << point.getName() << "Xr: " << transposed(x)
                       << "N : " << transposed(n) << "Step: " << s << "m";

    // b is the last surface sample and l the second point of the surface line. Both take x and y
    // from the ray's own track, so that line and the ray lie in one vertical plane.
    cv::Mat_<double> b;
    cv::Mat_<double> l;
    bool approached = false;
    bool found = false;
    int state = ElementHeightPoint::INTERPOLATION_INVALID;
    // These start values can't match a real pixel, as indices beyond 1e15 are refused below, so
    // the first sample is always read.
    qint64 lastX = std::numeric_limits<qint64>::max();
    qint64 lastY = std::numeric_limits<qint64>::max();
    for (qint64 i = 0; i <= kRaySamples; ++i) {
        // Each sample is computed from the start rather than added up, so rounding errors don't
        // accumulate. The normal is not normalised here: its length scales the step.
        const cv::Mat_<double> p = x + n * (double(i) * s);
        const double fx = std::floor(p(0) / r);
        const double fy = std::floor(p(1) / r);
        if (!std::isfinite(fx) || !std::isfinite(fy) || std::abs(fx) > 1e15 || std::abs(fy) > 1e15) {
            break;
        }
        const qint64 px = qint64(fx);
        const qint64 py = qint64(fy);
        // Several samples fall into one pixel with a step of r / 3. Skipping repeats reads each
        // window once per pixel entered, and the height tests use the first sample in it.
        if (px == lastX && py == lastY) {
            continue;
        }
        lastX = px;
        lastY = py;
        const QRectF area(double(px - 1), double(py - 1), 3, 3);
        const cv::Mat_<double> values = source.window(area, true);
        if (values.empty() || values.rows < 3 || values.cols < 3) {
            qDebug() << "Rec is empty, so out of bound: " << area;
            break;
        }
        double z = values(1, 1);
        int sample = ElementHeightPoint::INTERPOLATION_NONE;
        if (!validHeight(z)) {
            // A gap in the sheet is bridged by the mean of the neighbours. With no valid neighbour
            // the pixel is passed over and b stays, so the surface line can span the hole.
            if (!meanOfValid(values, z)) {
                continue;
            }
            sample = ElementHeightPoint::INTERPOLATION_MEAN;
        }
        state = sample;
        if (!b.empty()) {
            const double zb = b(2);
            // The ray has crossed when its height lies between both samples or has already gone
            // past them. Going down with zb = 2.0 and z = 2.2, a height of 2.1 counts as between
            // and 1.9 as passed.
            const bool between = std::min(zb, z) <= p(2) && p(2) <= std::max(zb, z);
            const bool passedDown = n(2) < 0 && p(2) < zb && p(2) < z;
            const bool passedUp = n(2) > 0 && p(2) > zb && p(2) > z;
            if (between || passedDown || passedUp) {
                found = true;
                l = (cv::Mat_<double>(4, 1) << p(0), p(1), z, 1.0);
                break;
            }
        }
        b = (cv::Mat_<double>(4, 1) << p(0), p(1), z, 1.0);
        if (!approached) {
            // Remembers that the ray was once on the side from which it heads for the surface:
            // above it going down, or below it going up.
            approached = (n(2) < 0 && p(2) > z) || (n(2) > 0 && p(2) < z);
        }
        // Provisional line for a walk that ends without a crossing, for example at the sheet edge:
        // the surface is continued level at the last height in the ray's direction. It is used
        // only when approached is set.
        l = b + n;
        l(2) = z;
    }
    if (state == ElementHeightPoint::INTERPOLATION_INVALID) {
        return;
    }
    cv::Mat q;
    if ((approached || found) && !b.empty() && !l.empty()) {
        const cv::Mat_<double> x2 = x + n;
        q = cv::intersectLines3D(x, x2, b, l);
    }
    if (q.empty()) {
        point.setInterpolation(ElementHeightPoint::INTERPOLATION_INVALID);
        qDebug() << "No Intersection";
        return;
    }
    cv::Mat_<double> at;
    q.convertTo(at, CV_64F);
    point.setPoint3d(cv::Mat_<double>(cv::getInverseMotion(m, false) * homogeneous(at, 1.0)));
    // The state belongs to the last surface sample read: none for the pixel's own height, mean for
    // one filled from its neighbours.
    point.setInterpolation(state);
}

// Walks u in the outer loop and v in the inner one, both ascending, and keeps what falls in the
// rectangle, edges included. A 10 x 10 rectangle at (0, 0) with step 5, angle 0 and no origin
// yields 9 positions, starting (0, 0), (0, 5), (0, 10). Counting takes the same walk, so both
// modes agree; found positions are appended to the list.
qint64 rasterPositions(QRectF rect, double step, double angle, const cv::Mat_<double> &origin,
                       QList<cv::Mat_<double>> *positions)
{
    rect = rect.normalized();
    // Written as a negation so that a NaN step is refused as well.
    if (!(step > 0.0) || !std::isfinite(step) || !std::isfinite(angle) || !std::isfinite(rect.width())
        || !std::isfinite(rect.height())) {
        return 0;
    }
    const RasterGrid grid = rasterGrid(rect, step, angle, origin);
    const std::vector<double> &steps = grid.steps;
    if (steps.empty()) {
        return 0;
    }
    const cv::Mat_<double> &g = grid.g;
    const double left = rect.x();
    const double right = rect.x() + rect.width();
    const double top = rect.y();
    const double bottom = rect.y() + rect.height();
    // Only the v that can meet the rectangle are visited on a row: the
    // range where the linear conditions hold, widened by a margin and one
    // running-sum step on each side; every candidate takes the exact test.
    const double margin = 1e-9 * (std::abs(g(0, 3)) + std::abs(g(1, 3)) + std::abs(steps.back()) + rect.width()
                                  + rect.height() + std::abs(left) + std::abs(top) + 1.0);
    qint64 count = 0;
    cv::Mat_<double> p = (cv::Mat_<double>(4, 1) << 0.0, 0.0, 0.0, 1.0);
    for (const double u : steps) {
        double lo = steps.front() - step;
        double hi = steps.back() + step;
        const double ax = g(0, 3) + g(0, 0) * u;
        const double ay = g(1, 3) + g(1, 0) * u;
        if (!limitBy(g(0, 1), left - ax - margin, right - ax + margin, margin, lo, hi)
            || !limitBy(g(1, 1), top - ay - margin, bottom - ay + margin, margin, lo, hi)) {
            continue;
        }
        const double slack = margin + step * 1e-6;
        auto from = std::lower_bound(steps.begin(), steps.end(), lo - slack);
        auto to = std::upper_bound(steps.begin(), steps.end(), hi + slack);
        if (from != steps.begin()) {
            --from;
        }
        if (to != steps.end()) {
            ++to;
        }
        p(0) = u;
        for (auto it = from; it < to; ++it) {
            p(1) = *it;
            // The product is a new matrix each time, so the list can hold it while p is reused.
            const cv::Mat_<double> q = g * p;
            if (left <= q(0) && q(0) <= right && top <= q(1) && q(1) <= bottom) {
                ++count;
                if (positions) {
                    positions->append(q);
                }
            }
        }
    }
    return count;
}

// Elements that are not height points are ignored. With 3 and 5 taken, first = 3 and count = 3
// give 4, 6 and 7.
QList<qint64> freeNumbers(const QList<std::shared_ptr<Element>> &points, qint64 first, int count)
{
    QSet<qint64> used;
    for (const auto &e : points) {
        if (auto hp = std::dynamic_pointer_cast<ElementHeightPoint>(e)) {
            used.insert(hp->getNumber());
        }
    }
    QList<qint64> numbers;
    qint64 next = first;
    for (int i = 0; i < count; ++i) {
        while (used.contains(next)) {
            ++next;
        }
        numbers << next;
        used.insert(next);
        ++next;
    }
    return numbers;
}

// Needs one number per position and at least three values in each position; only names may be
// shorter. The normals are used only if their count matches the positions. New points are appended
// to made.
bool importedPoints(ElementHeightPoint &model, const QList<cv::Mat_<double>> &positions, const QStringList &names,
                    const QList<cv::Mat_<double>> &normals, const QList<qint64> &numbers, const QString &code,
                    QList<std::shared_ptr<Element>> &made)
{
    const bool withNormals = normals.size() == positions.size();
    for (int i = 0; i < positions.size(); ++i) {
        auto point = std::dynamic_pointer_cast<ElementHeightPoint>(
            ElementFactory::getInstance()->createElement(qvdefs::TYPE_HEIGHTPOINT));
        if (!point) {
            return false;
        }
        // The clone has to come first, because it would overwrite the fields set below. What is
        // not set afterwards, such as a normal when none is given, stays as the clone left it.
        model.clone(point);
        const cv::Mat_<double> &p = positions.at(i);
        point->setPoint3d(cv::Mat_<double>(cv::create4DPoint(p(0), p(1), p(2), 1.0)));
        point->setNumber(numbers.at(i));
        const QString name = i < names.size() ? names.at(i) : QString();
        point->setName(name.isEmpty() ? code : name);
        point->setInterpolation(ElementHeightPoint::INTERPOLATION_NONE);
        point->setSelected(true);
        point->setActive(true);
        if (withNormals && isPosition(normals.at(i))) {
            point->setNormal(homogeneous(normals.at(i), 0.0));
        }
        made << point;
    }
    return true;
}

// Unlike importedPoints this copies only selected fields of the model. The inverse is computed
// once, as all positions share the model's layout frame, and numbers must hold one entry per
// position.
bool rasterPoints(const ElementHeightPoint &model, const QList<cv::Mat_<double>> &positions,
                  const QList<qint64> &numbers, const QString &name, const QString &layer,
                  QList<std::shared_ptr<Element>> &made)
{
    const cv::Mat_<double> m = layoutMatrix(model);
    const cv::Mat_<double> inverse = cv::getInverseMotion(m, false);
    for (int i = 0; i < positions.size(); ++i) {
        auto point = std::dynamic_pointer_cast<ElementHeightPoint>(
            ElementFactory::getInstance()->createElement(qvdefs::TYPE_HEIGHTPOINT));
        if (!point) {
            return false;
        }
        point->setProjection(model.getProjection());
        point->setCadLayer(layer);
        // Each point gets its own matrix, so changing one projection in place can't affect the
        // others.
        point->setLivesProjM(m.clone());
        point->setPoint3d(cv::Mat_<double>(inverse * positions.at(i)));
        point->setNumber(numbers.at(i));
        point->setInterpolationArea(model.getInterpolationArea());
        point->setName(name);
        point->setSelected(false);
        point->setActive(false);
        made << point;
        // Runs for the first point and then at 256, 512 and so on. Other handlers can run here, so
        // the model, the lists and made must stay alive until the loop ends.
        if (i % 256 == 0) {
            QCoreApplication::processEvents();
        }
    }
    return true;
}

} // namespace heightpoint

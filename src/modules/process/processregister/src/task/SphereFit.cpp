#include "task/SphereFit.h"

#include "defs/ElementTypes.h"
#include "elements/ElementFactory.h"
#include "elements/ElementSphereFeature.h"
#include "util/Timing.h"

#include <QDebug>

#include <algorithm>
#include <cmath>
#include <limits>
#include <vector>

namespace {

// The last step (sum of the absolute coordinate changes, metres) of a fit
// that counts as converged.
constexpr double kSphereConvergedStep = 0.001;
// Steps below this end the iteration.
constexpr double kSphereStopStep = 1e-5;
// The clicked point may lie this many point standard deviations off the
// fitted sphere.
constexpr double kSphereClickTolerance = 3.0;
// Rounds of fitting and dropping points off the fitted surface.
constexpr int kSphereTrimRounds = 8;
// Points further off the surface than this many standard deviations of the
// residuals (estimated robustly from their median size) are dropped.
constexpr double kSphereTrimSigmas = 3.0;
// Points further off the surface than this many times the expected accuracy
// of a point are dropped however widely the residuals spread: points of the
// stand pull the centre off and widen the spread of the sphere's own
// points, so that a limit taken from the spread alone keeps them. A fit
// that keeps such points is refused.
constexpr double kSphereStraySigmas = 3.0;
// Points are gathered again about a fitted centre that moved further than
// this many times the expected accuracy of a point from the centre they
// were gathered about, at most this many times.
constexpr double kSphereRegatherSigmas = 1.0;
constexpr int kSphereRegatherRounds = 3;
constexpr double kSphereMadToSigma = 1.4826;
// The smallest spread assumed (metres), so that noise-free points keep
// their rounding-level residuals.
constexpr double kSphereMinSpread = 0.0002;
// The part of the sphere's silhouette (in radii about its centre) whose rays
// must end on its surface, and the share of them that must.
constexpr double kSphereSilhouette = 0.8;
constexpr double kSphereSeenShare = 0.9;
// Of the rays through that part (those ending in front of it included),
// at least this many, or this share where fewer pass, end on its surface.
constexpr int kSphereSeenRays = 10;
constexpr double kSphereSeenHidden = 0.5;
// A ray ending in front of the fitted surface met something else than the
// sphere where it ends in front of the sphere's nearest point and a ray at
// most this many grid steps beside it ends on the fitted surface further
// away than a surface can run between the two: more than the tolerance
// plus this slope times their distance across the line of sight (a surface
// turned more than 63 degrees from the scanner).
constexpr double kSphereNeighbourSteps = 2.01;
constexpr double kSphereOccluderSlope = 2.0;
// Where several radii are searched the points must tell the radius: fitted
// with any other candidate radius their sum of squared distances grows by
// more than this many expected standard deviations, squared.
constexpr double kSphereRadiusSigmas = 3.0;
// A fit that did not converge is gathered about once more where its sphere
// passes the clicked point within this share of its radius.
constexpr double kSphereNearClick = 0.5;
// A ray in front of the fitted surface continues the surface of a ray
// beside it (at most this many grid steps away: the eight neighbours)
// where it ends within the tolerance of the line through that ray and the
// one beyond it (found within this share of a grid step of the mirrored
// direction).
constexpr double kSphereSurfaceSteps = 1.5;
constexpr double kSphereMirrorStep = 0.5;
// The directions of the image in which the points must pin the sphere
// down, this many over half a turn.
constexpr int kSphereDiscDirections = 12;
// Points reach the sphere's outline where they come within this many grid
// steps of it; the rays this many grid steps beyond it show what lies
// there, those within this angle about the direction from the centre.
constexpr double kSphereOutlineSteps = 1.5;
constexpr double kSphereBeyondSteps = 2.0;
constexpr double kSphereBeyondAngle = 30.0 * M_PI / 180.0;
// A fit with the radius free, by Gauss-Newton: at most this many steps,
// the last below this length (metres).
constexpr int kSphereFreeIterations = 20;
constexpr double kSphereFreeStep = 1e-7;
// Points tell a sphere's radius where, fitted with the radius free, its
// standard deviation at the expected point accuracy is at most this share
// of the radius; the free radius lies within this many of its standard
// deviations (at the free fit's own accuracy) of the candidate, together
// with how far (metres) a target's scanned radius may sit off its nominal
// one however many points show it: the make of the ball and a scanner's
// range offset on its surface. Points that show their radius to a few
// tenths of a millimetre tell a ball 1.5 mm larger or smaller apart; a
// ball within this of the radius settles less than a millimetre off its
// centre.
constexpr double kSphereRadiusTold = 0.1;
constexpr double kSphereFreeRadiusSigmas = 3.0;
constexpr double kSphereRadiusBias = 0.0005;
// Rounds of fitting on the points whose rays meet the fitted sphere.
constexpr int kSphereDiscRounds = 4;

cv::Vec3d sphereXyz(const cv::Mat_<double> &m)
{
    return {m(0), m(1), m(2)};
}

bool refuseSphere(QString *reason, const QString &why)
{
    if (reason) {
        *reason = why;
    }
    return false;
}

QString sphereMm(double metres)
{
    return QString::number(metres * 1000.0, 'f', 1);
}

// The distance of each point from the sphere's surface.
std::vector<double> surfaceResiduals(const cv::Mat_<double> &points, const cv::Vec3d &centre, double radius)
{
    std::vector<double> residuals(size_t(points.rows >= 3 ? points.cols : 0));
    for (int i = 0; i < int(residuals.size()); ++i) {
        residuals[size_t(i)] = cv::norm(cv::Vec3d(points(0, i), points(1, i), points(2, i)) - centre) - radius;
    }
    return residuals;
}

// The median angle from a direction to its nearest other one, from a sample
// of the directions: the grid step of the scan's rays (0 with fewer than
// two directions).
double gridStep(const std::vector<cv::Vec3d> &directions)
{
    std::vector<double> nearest;
    const size_t every = std::max<size_t>(1, directions.size() / 32);
    for (size_t i = 0; i < directions.size(); i += every) {
        double best = std::numeric_limits<double>::infinity();
        for (size_t j = 0; j < directions.size(); ++j) {
            const double angle = cv::norm(directions[i] - directions[j]);
            if (j != i && angle > 0.0 && angle < best) {
                best = angle;
            }
        }
        if (std::isfinite(best)) {
            nearest.push_back(best);
        }
    }
    if (nearest.empty()) {
        return 0.0;
    }
    const auto middle = nearest.begin() + std::ptrdiff_t(nearest.size() / 2);
    std::nth_element(nearest.begin(), middle, nearest.end());
    return *middle;
}

// Each measured point about a sphere as the ray it ends: visit gets the
// ray's unit direction, its range, how far along it the ray passes nearest
// to the centre c and the offset from c of that nearest point (viewpoint,
// c and the directions relative to the viewpoint v). Points at the
// viewpoint or not finite are left out.
template <typename Visit>
void forEachRay(const cv::Mat_<double> &around, const cv::Vec3d &v, const cv::Vec3d &c, const Visit &visit)
{
    for (int i = 0; i < around.cols && around.rows >= 3; ++i) {
        const cv::Vec3d p = cv::Vec3d(around(0, i), around(1, i), around(2, i)) - v;
        const double range = cv::norm(p);
        if (!(range > 0.0) || !std::isfinite(range)) {
            continue;
        }
        const cv::Vec3d ray = p / range;
        const double along = c.dot(ray);
        visit(ray, range, along, along * ray - c);
    }
}

// Two unit vectors square to the direction towards and to each other: the
// horizontal and the vertical of the image seen along it (z up).
void imageAxes(const cv::Vec3d &towards, cv::Vec3d &across, cv::Vec3d &up)
{
    across = towards.cross(cv::Vec3d(0.0, 0.0, 1.0));
    if (!(cv::norm(across) > 1e-9)) {
        across = towards.cross(cv::Vec3d(1.0, 0.0, 0.0));
    }
    across *= 1.0 / cv::norm(across);
    up = across.cross(towards);
}

// A sphere fitted to points with its radius free.
struct FreeSphere {
    cv::Vec3d centre;
    double radius = 0.0;
    // The a-posteriori standard deviation of a point, and the radius's
    // entry of the inverted normal matrix: the radius's standard deviation
    // is a point's times its square root.
    double sigma0 = 0.0;
    double radiusCofactor = 0.0;
};

// Centre and radius from the points' distances |p - c| - r, by Gauss-Newton
// from the given centre and radius; false with fewer than five points, with
// singular normal equations or without a sphere in front of the points.
bool fitFreeRadius(const cv::Mat_<double> &points, const cv::Vec3d &centre, double radius, FreeSphere &fitted)
{
    const int n = points.rows >= 3 ? points.cols : 0;
    if (n < 5) {
        return false;
    }
    cv::Vec4d x(centre[0], centre[1], centre[2], radius);
    // The normal equations and the sum of squares at x; false where a
    // point lies at the centre.
    cv::Matx44d normal;
    cv::Vec4d rhs;
    double sum = 0.0;
    const auto sums = [&]() {
        normal = cv::Matx44d::zeros();
        rhs = cv::Vec4d(0.0, 0.0, 0.0, 0.0);
        sum = 0.0;
        for (int i = 0; i < n; ++i) {
            const cv::Vec3d d = cv::Vec3d(points(0, i), points(1, i), points(2, i)) - cv::Vec3d(x[0], x[1], x[2]);
            const double length = cv::norm(d);
            if (!(length > 0.0)) {
                return false;
            }
            const cv::Vec4d row(-d[0] / length, -d[1] / length, -d[2] / length, -1.0);
            const double misclosure = length - x[3];
            normal += row * row.t();
            rhs -= misclosure * row;
            sum += misclosure * misclosure;
        }
        return true;
    };
    for (int iteration = 0; iteration < kSphereFreeIterations; ++iteration) {
        cv::Vec4d step;
        if (!sums() || !cv::solve(normal, rhs, step, cv::DECOMP_CHOLESKY)) {
            return false;
        }
        x += step;
        if (cv::norm(step) < kSphereFreeStep) {
            break;
        }
    }
    bool invertible = false;
    if (!sums()) {
        return false;
    }
    const cv::Matx44d cofactors = normal.inv(cv::DECOMP_CHOLESKY, &invertible);
    if (!invertible || !(x[3] > 0.0) || !std::isfinite(sum) || !(cofactors(3, 3) > 0.0)) {
        return false;
    }
    fitted.centre = cv::Vec3d(x[0], x[1], x[2]);
    fitted.radius = x[3];
    fitted.sigma0 = std::sqrt(sum / (n - 4));
    fitted.radiusCofactor = cofactors(3, 3);
    return true;
}

// The distance from the fitted surface beyond which a point leaves the fit:
// three robust standard deviations of the residuals, and at most three
// times the expected accuracy sigma of a point (no cap when sigma is not
// positive).
double trimLimit(const std::vector<double> &residuals, double sigma)
{
    std::vector<double> sizes(residuals.size());
    std::transform(residuals.begin(), residuals.end(), sizes.begin(), [](double r) { return std::abs(r); });
    if (sizes.empty()) {
        return 0.0;
    }
    const auto middle = sizes.begin() + std::ptrdiff_t(sizes.size() / 2);
    std::nth_element(sizes.begin(), middle, sizes.end());
    const double spread = kSphereMadToSigma * *middle;
    const double limit = kSphereTrimSigmas * std::max(spread, kSphereMinSpread);
    return sigma > 0.0 ? std::min(limit, kSphereStraySigmas * sigma) : limit;
}


} // namespace

bool SphereFit::fitTrimmed(ElementSphereFeature &sphere, double sigma, bool &converged)
{
    converged = false;
    for (int round = 0; round < kSphereTrimRounds; ++round) {
        if (!fit(sphere, sigma, 5, &converged)) {
            return false;
        }
        // Points of the stand or of a background within the search distance
        // pull a least-squares sphere off: those further from the fitted
        // surface than the points' own spread or their expected accuracy
        // allows leave the fit.
        const cv::Mat_<double> points = sphere.getSpherePoints();
        const std::vector<double> residuals =
            surfaceResiduals(points, sphereXyz(sphere.getPosition()), sphere.getRadius());
        if (residuals.empty()) {
            return true;
        }
        const double limit = trimLimit(residuals, sigma);
        std::vector<int> kept;
        kept.reserve(residuals.size());
        for (int i = 0; i < int(residuals.size()); ++i) {
            if (std::abs(residuals[size_t(i)]) <= limit) {
                kept.push_back(i);
            }
        }
        if (kept.size() == residuals.size()) {
            return true;
        }
        cv::Mat_<double> trimmed(points.rows, int(kept.size()));
        for (int k = 0; k < trimmed.cols; ++k) {
            points.col(kept[size_t(k)]).copyTo(trimmed.col(k));
        }
        sphere.setSpherePoints(trimmed);
    }
    return fit(sphere, sigma, 5, &converged);
}

bool SphereFit::fitSeenFrom(ElementSphereFeature &sphere, double sigma, const cv::Mat_<double> &viewpoint,
                            bool &converged)
{
    if (viewpoint.total() < 3) {
        return fitTrimmed(sphere, sigma, converged);
    }
    const cv::Mat_<double> given = sphere.getSpherePoints().clone();
    const int n = given.rows >= 3 ? given.cols : 0;
    const double radius = sphere.getRadius();
    const cv::Vec3d v = sphereXyz(viewpoint);
    if (!fitTrimmed(sphere, sigma, converged)) {
        return false;
    }
    // The given points whose rays meet the sphere about the last fitted
    // centre: each round starts from all of them, so that a point of the
    // sphere left out beside a first fit that a wall pulled aside comes back
    // once the fit sits on the sphere.
    std::vector<int> used(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        used[size_t(i)] = i;
    }
    for (int round = 0; round < kSphereDiscRounds; ++round) {
        const cv::Vec3d c = sphereXyz(sphere.getPosition()) - v;
        std::vector<int> onDisc;
        onDisc.reserve(size_t(n));
        for (int i = 0; i < n; ++i) {
            const cv::Vec3d p = cv::Vec3d(given(0, i), given(1, i), given(2, i)) - v;
            const double range = cv::norm(p);
            if (!(range > 0.0)) {
                continue;
            }
            const cv::Vec3d ray = p / range;
            const double along = c.dot(ray);
            if (along > 0.0 && cv::norm(along * ray - c) <= radius) {
                onDisc.push_back(i);
            }
        }
        if (onDisc == used) {
            return true;
        }
        // Too few points on the disc of a first fit far off the sphere to
        // fit again: the last fit stands, to be gathered about again or
        // refused by the rules that judge it.
        const cv::Mat_<double> points = sphere.getSpherePoints(), position = sphere.getPosition().clone(),
                               covariance = sphere.getPositionCovariance().clone();
        const double sig0 = sphere.getSig0();
        const bool lastConverged = converged;
        const auto keepLast = [&]() {
            sphere.setSpherePoints(points);
            sphere.setPosition(position);
            sphere.setPositionCovariance(covariance);
            sphere.setSig0(sig0);
            converged = lastConverged;
            return true;
        };
        if (int(onDisc.size()) < MinEstimablePoints) {
            return keepLast();
        }
        cv::Mat_<double> seen(given.rows, int(onDisc.size()));
        for (int k = 0; k < seen.cols; ++k) {
            given.col(onDisc[size_t(k)]).copyTo(seen.col(k));
        }
        sphere.setSpherePoints(seen);
        if (!fitTrimmed(sphere, sigma, converged)) {
            return keepLast();
        }
        used = std::move(onDisc);
    }
    return true;
}

bool SphereFit::fit(ElementSphereFeature &sphere, double sigma, int maxIterations, bool *converged)
{
    if (converged) {
        *converged = false;
    }
    const cv::Mat_<double> points = sphere.getSpherePoints();
    const int n = points.rows >= 3 ? points.cols : 0;
    TicTocHelper timer(QStringLiteral("FitSphere R-%1 N-%2 Sig-%3").arg(sphere.getRadius()).arg(n).arg(sigma));
    const cv::Mat_<double> start = sphere.getPosition();
    if (maxIterations <= 0 || start.total() < 3) {
        return false;
    }
    // One Gauss-Helmert condition per point: its corrected position z + v
    // lies on the sphere of the known radius about the centre c, with the
    // point's covariance the identity. The conditions are those of the
    // sphere observation group (misclosure, Jacobians, corrections), kept
    // in plain arrays: thousands of small elements and matrices per fit
    // would cost far more than the sums themselves.
    struct Condition {
        cv::Vec3d z;
        cv::Vec3d v;
        cv::Vec3d ja;
        double cg = 0.0;
        double weight = 0.0;
    };
    std::vector<Condition> conditions(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        conditions[size_t(i)].z = cv::Vec3d(points(0, i), points(1, i), points(2, i));
    }
    const double radius = sphere.getRadius();
    bool corrected = false;
    cv::Vec3d c(start(0), start(1), start(2));
    cv::Matx33d M;
    double s = 0.0;
    for (int i = 0; i < maxIterations; ++i) {
        // Misclosure g = |l - c|^2 - r^2 at the corrected point l = z + v,
        // JA = dg/dc = 2 (c - l), JB = dg/dz = -JA, cg = -g + JB v and the
        // weight 1 / (JB JB^T).
        M = cv::Matx33d::zeros();
        cv::Vec3d rhs(0.0, 0.0, 0.0);
        for (Condition &k : conditions) {
            double g = -radius * radius;
            double jbv = 0.0;
            for (int j = 0; j < 3; ++j) {
                const double l = k.z[j] + (corrected ? k.v[j] : 0.0);
                k.ja[j] = 2.0 * c[j] - 2.0 * l;
                g += (l - c[j]) * (l - c[j]);
                jbv += corrected ? -k.ja[j] * k.v[j] : 0.0;
            }
            k.cg = -g + jbv;
            k.weight = 1.0 / k.ja.dot(k.ja);
            M += k.ja * k.ja.t() * k.weight;
            rhs += k.ja * (k.cg * k.weight);
        }
        cv::Vec3d dc;
        if (!cv::solve(M, rhs, dc, cv::DECOMP_LU)) {
            qDebug() << "FeatureFindTask::fitSphere" << "Singular normal equations with" << n << "points";
            return false;
        }
        // The corrections v = -JB^T (JA dc - cg) / (JB JB^T).
        for (Condition &k : conditions) {
            const double t = (k.ja.dot(dc) - k.cg) * k.weight;
            k.v = k.ja * t;
        }
        corrected = true;
        c += dc;
        s = std::abs(dc(0)) + std::abs(dc(1)) + std::abs(dc(2));
        if (s < kSphereStopStep) {
            break;
        }
    }
    if (s > kSphereConvergedStep) {
        qDebug() << n << " *** Warning: Estimation maybe doent converged! sum | dp | = " << s;
    }
    double omega = 0.0;
    for (const Condition &k : conditions) {
        omega += k.v.dot(k.v);
    }
    const int redundancy = n - 3;
    float s2 = 0.0f;
    if (redundancy > MinEstimablePoints - 4) {
        s2 = float(omega / redundancy);
    } else {
        qDebug() << "Force Sig0 to be point accuracy because not enough redundance";
        s2 = float(sigma * sigma);
    }
    cv::Mat_<double> inverseM;
    if (cv::invert(cv::Mat(M), inverseM, cv::DECOMP_LU) == 0) {
        qDebug() << "FeatureFindTask::fitSphere" << "Singular normal equations with" << n << "points";
        return false;
    }
    sphere.setPosition((cv::Mat_<double>(4, 1) << c(0), c(1), c(2), 1.0));
    sphere.setPositionCovariance(cv::Mat_<double>(inverseM * double(s2)));
    sphere.setSig0(double(std::sqrt(s2)));
    if (converged) {
        *converged = !(s > kSphereConvergedStep);
    }
    return true;
}

bool SphereFit::shown(const cv::Mat_<double> &points, const cv::Mat_<double> &centre, double radius,
                      const cv::Mat_<double> &viewpoint, QString *reason)
{
    const int n = points.rows >= 3 ? points.cols : 0;
    if (n < 4 || centre.total() < 3 || !(radius > 0.0)) {
        return refuseSphere(reason, QStringLiteral("too few points or no centre"));
    }
    const cv::Vec3d c = sphereXyz(centre);
    cv::Vec3d mean(0.0, 0.0, 0.0);
    double sphereSquares = 0.0;
    for (int i = 0; i < n; ++i) {
        const cv::Vec3d p(points(0, i), points(1, i), points(2, i));
        mean += p;
        const double d = cv::norm(p - c) - radius;
        sphereSquares += d * d;
    }
    mean *= 1.0 / n;
    const double sphereRms = std::sqrt(sphereSquares / n);

    if (viewpoint.total() >= 3) {
        // Seen from the scanner a sphere shows its near side: along each
        // point's ray the centre lies further away than the point.
        const cv::Vec3d v = sphereXyz(viewpoint);
        std::vector<double> behind;
        behind.reserve(size_t(n));
        for (int i = 0; i < n; ++i) {
            const cv::Vec3d p(points(0, i), points(1, i), points(2, i));
            const cv::Vec3d ray = p - v;
            const double length = cv::norm(ray);
            if (length > 0.0) {
                behind.push_back((c - p).dot(ray) / length);
            }
        }
        if (behind.empty()) {
            return refuseSphere(reason, QStringLiteral("no point apart from the viewpoint"));
        }
        const auto middle = behind.begin() + std::ptrdiff_t(behind.size() / 2);
        std::nth_element(behind.begin(), middle, behind.end());
        if (!(*middle > 0.0)) {
            return refuseSphere(reason, QStringLiteral("the centre does not lie behind the surface (median %1 mm)")
                                      .arg(sphereMm(*middle)));
        }
    }

    // The best plane through the points: its normal is the eigenvector of
    // the smallest eigenvalue of their scatter matrix, which is the mean
    // squared distance to it.
    cv::Matx33d scatter = cv::Matx33d::zeros();
    for (int i = 0; i < n; ++i) {
        const cv::Vec3d d = cv::Vec3d(points(0, i), points(1, i), points(2, i)) - mean;
        scatter += d * d.t();
    }
    scatter *= 1.0 / n;
    cv::Mat eigenvalues;
    if (!cv::eigen(cv::Mat(scatter), eigenvalues)) {
        return refuseSphere(reason, QStringLiteral("no plane comparison"));
    }
    const double planeRms = std::sqrt(std::max(0.0, eigenvalues.at<double>(2)));
    if (!(planeRms > sphereRms)) {
        return refuseSphere(reason, QStringLiteral("a plane fits the points as well as the sphere (plane %1 mm, sphere %2 mm)")
                                  .arg(sphereMm(planeRms), sphereMm(sphereRms)));
    }
    return true;
}

bool SphereFit::meetsClick(const cv::Mat_<double> &centre, double radius, const View &view, double tolerance,
                           QString *reason)
{
    if (view.viewpoint.total() < 3 || view.clicked.total() < 3) {
        return true;
    }
    if (centre.total() < 3) {
        return refuseSphere(reason, QStringLiteral("no centre"));
    }
    const cv::Vec3d v = sphereXyz(view.viewpoint), p = sphereXyz(view.clicked), c = sphereXyz(centre);
    const double length = cv::norm(p - v);
    if (!(length > 0.0)) {
        return refuseSphere(reason, QStringLiteral("the clicked point is the viewpoint"));
    }
    const cv::Vec3d ray = (p - v) / length;
    // A ray that passes the centre further than the radius misses the
    // sphere: the click was beside it (on its stand, on a background).
    const double along = (c - v).dot(ray);
    const double beside = cv::norm((c - v) - along * ray);
    if (!(beside <= radius)) {
        return refuseSphere(reason, QStringLiteral("the clicked ray passes the centre %1 mm away, beyond the radius")
                                  .arg(sphereMm(beside)));
    }
    const double off = std::abs(cv::norm(p - c) - radius);
    if (!(off <= tolerance)) {
        return refuseSphere(reason, QStringLiteral("the clicked point lies %1 mm off the sphere").arg(sphereMm(off)));
    }
    return true;
}

bool SphereFit::keepsNoStrays(const cv::Mat_<double> &points, const cv::Mat_<double> &centre, double radius,
                              double sigma, QString *reason)
{
    if (!(sigma > 0.0)) {
        return true;
    }
    if (centre.total() < 3) {
        return refuseSphere(reason, QStringLiteral("no centre"));
    }
    const double limit = kSphereStraySigmas * sigma;
    const std::vector<double> residuals = surfaceResiduals(points, sphereXyz(centre), radius);
    const auto strays = std::count_if(residuals.begin(), residuals.end(), [limit](double r) {
        return !(std::abs(r) <= limit);
    });
    if (strays > 0) {
        return refuseSphere(reason, QStringLiteral("%1 of its %2 points lie more than %3 mm off its surface")
                                        .arg(qint64(strays))
                                        .arg(qint64(residuals.size()))
                                        .arg(sphereMm(limit)));
    }
    return true;
}

bool SphereFit::seenWhereFitted(const cv::Mat_<double> &centre, double radius, const View &view, double tolerance,
                                QString *reason)
{
    if (view.viewpoint.total() < 3 || view.around.rows < 3 || view.around.cols == 0) {
        return true;
    }
    if (centre.total() < 3) {
        return refuseSphere(reason, QStringLiteral("no centre"));
    }
    const cv::Vec3d v = sphereXyz(view.viewpoint), c = sphereXyz(centre) - v;
    const double inner = kSphereSilhouette * radius;
    // The rays through the fitted sphere's silhouette and where each ends
    // against its near surface.
    enum class End { OnSurface, InFront, Other };
    struct Ray {
        cv::Vec3d direction;
        double range;
        double nearSurface;
        bool inner;
        End end;
    };
    std::vector<Ray> rays;
    forEachRay(view.around, v, c,
               [&](const cv::Vec3d &ray, double range, double along, const cv::Vec3d &offset) {
                   const double beside = cv::norm(offset);
                   if (!(beside <= radius) || along <= radius) {
                       return;
                   }
                   const double nearSurface = along - std::sqrt(radius * radius - beside * beside);
                   const End end = std::abs(range - nearSurface) <= tolerance ? End::OnSurface
                                   : range < nearSurface - tolerance          ? End::InFront
                                                                              : End::Other;
                   rays.push_back({ray, range, nearSurface, beside <= inner, end});
               });
    std::vector<cv::Vec3d> directions(rays.size());
    std::transform(rays.begin(), rays.end(), directions.begin(), [](const Ray &ray) { return ray.direction; });
    const double step = gridStep(directions);
    // A ray ending in front of the near surface met something between the
    // scanner and the sphere when it ends further in front than a radius,
    // or in front of the sphere's nearest point with a ray beside it ending
    // on the fitted surface far behind it: an edge of something in front.
    // The sphere's own surface in front of a fit that settled too deep, a
    // box edge that a fit settled into, run on without such a step and
    // count against the fit.
    const double nearest = cv::norm(c) - radius - tolerance;
    const auto occluder = [&](const Ray &ray) {
        if (ray.range < ray.nearSurface - std::max(radius, tolerance)) {
            return true;
        }
        if (!(ray.range < nearest) || !(step > 0.0)) {
            return false;
        }
        for (const Ray &other : rays) {
            const double angle = cv::norm(ray.direction - other.direction);
            if (other.end == End::OnSurface && angle <= kSphereNeighbourSteps * step &&
                other.range - ray.range > tolerance + kSphereOccluderSlope * angle * ray.range) {
                return true;
            }
        }
        return false;
    };
    std::vector<char> hidden(rays.size(), 0);
    bool anyHidden = false;
    for (size_t i = 0; i < rays.size(); ++i) {
        hidden[i] = rays[i].inner && rays[i].end == End::InFront && occluder(rays[i]) ? 1 : 0;
        anyHidden = anyHidden || hidden[i];
    }
    // What the fit's own surface runs on into is no occluder, however far
    // in front of the fit it ends: a box face seen at a grazing angle runs
    // from where the fitted surface meets it on towards the scanner. From
    // the rays ending on the fitted surface, each ray beside one of the
    // surface's that ends on the line through that ray and the next one
    // beyond it joins the surface, and so on; a post or a pole in front
    // ends with a step off that line.
    if (anyHidden && step > 0.0) {
        cv::Vec3d across, up;
        imageAxes(c / cv::norm(c), across, up);
        // The rays by their cell of a grid one step wide across the view.
        const auto cellOf = [&](const cv::Vec3d &direction) {
            return cv::Point(int(std::lround(direction.dot(across) / step)),
                             int(std::lround(direction.dot(up) / step)));
        };
        cv::Rect extent;
        for (size_t i = 0; i < rays.size(); ++i) {
            const cv::Point cell = cellOf(rays[i].direction);
            extent = i == 0 ? cv::Rect(cell, cv::Size(1, 1)) : extent | cv::Rect(cell, cv::Size(1, 1));
        }
        std::vector<std::vector<int>> cells(size_t(extent.area()));
        const auto cellIndex = [&](const cv::Point &cell) {
            return extent.contains(cell) ? int((cell.y - extent.y) * extent.width + (cell.x - extent.x)) : -1;
        };
        for (size_t i = 0; i < rays.size(); ++i) {
            cells[size_t(cellIndex(cellOf(rays[i].direction)))].push_back(int(i));
        }
        // The rays within the given angle of a direction.
        const auto within = [&](const cv::Vec3d &direction, double angle, const auto &visit) {
            const cv::Point cell = cellOf(direction);
            const int reach = int(std::ceil(angle / step)) + 1;
            for (int dy = -reach; dy <= reach; ++dy) {
                for (int dx = -reach; dx <= reach; ++dx) {
                    const int index = cellIndex(cell + cv::Point(dx, dy));
                    if (index < 0) {
                        continue;
                    }
                    for (const int j : cells[size_t(index)]) {
                        if (cv::norm(rays[size_t(j)].direction - direction) <= angle) {
                            visit(j);
                        }
                    }
                }
            }
        };
        std::vector<char> joined(rays.size(), 0);
        std::vector<int> open;
        for (size_t i = 0; i < rays.size(); ++i) {
            if (rays[i].end == End::OnSurface) {
                joined[i] = 1;
                open.push_back(int(i));
            }
        }
        while (!open.empty()) {
            const Ray &on = rays[size_t(open.back())];
            open.pop_back();
            within(on.direction, kSphereSurfaceSteps * step, [&](int j) {
                const Ray &next = rays[size_t(j)];
                if (joined[size_t(j)]) {
                    return;
                }
                // The ray beyond: the mirror of next's direction about on's.
                cv::Vec3d mirrored = 2.0 * on.direction - next.direction;
                mirrored *= 1.0 / cv::norm(mirrored);
                double closest = kSphereMirrorStep * step;
                const Ray *beyond = nullptr;
                within(mirrored, kSphereMirrorStep * step, [&](int k) {
                    const double angle = cv::norm(rays[size_t(k)].direction - mirrored);
                    if (k != j && angle <= closest) {
                        closest = angle;
                        beyond = &rays[size_t(k)];
                    }
                });
                if (beyond && std::abs(next.range - (2.0 * on.range - beyond->range)) <= tolerance) {
                    joined[size_t(j)] = 1;
                    open.push_back(j);
                }
            });
        }
        for (size_t i = 0; i < rays.size(); ++i) {
            hidden[i] = hidden[i] && !joined[i];
        }
    }
    // Rays through the fitted sphere's inner part end on its near surface,
    // on something in front of it (no evidence either way) or elsewhere
    // (nothing is there, or the measured surface lies in front of the
    // fitted one: the sphere itself, when the fit settled behind it).
    int through = 0;
    int onSurface = 0;
    int against = 0;
    for (size_t i = 0; i < rays.size(); ++i) {
        const Ray &ray = rays[i];
        if (!ray.inner) {
            continue;
        }
        ++through;
        if (ray.end == End::OnSurface) {
            ++onSurface;
        } else if (!hidden[i]) {
            ++against;
        }
    }
    if (through == 0) {
        return refuseSphere(reason, QStringLiteral("no measured ray passes through the fitted sphere"));
    }
    if (!(onSurface >= kSphereSeenShare * (onSurface + against))) {
        return refuseSphere(reason, QStringLiteral("%1 of %2 rays through the fitted sphere do not end on its surface")
                                        .arg(against)
                                        .arg(onSurface + against));
    }
    // A sphere hidden behind something in front shows enough of its inner
    // part: a few rays, or half of those through it where only a few pass.
    // How small a share of its disc shows does not count against a fit that
    // nothing contradicts: its accuracy, its points and, with several radii,
    // whether they tell its radius judge it.
    if (!(onSurface >= std::min(double(kSphereSeenRays), kSphereSeenHidden * through))) {
        return refuseSphere(reason, QStringLiteral("only %1 of %2 rays through the fitted sphere end on its surface")
                                        .arg(onSurface)
                                        .arg(through));
    }
    return true;
}

bool SphereFit::coversDisc(const cv::Mat_<double> &points, const cv::Mat_<double> &centre, double radius,
                           const View &view, double sigma, QString *reason)
{
    if (view.viewpoint.total() < 3) {
        return true;
    }
    if (centre.total() < 3 || !(radius > 0.0)) {
        return refuseSphere(reason, QStringLiteral("no centre"));
    }
    const int n = points.rows >= 3 ? points.cols : 0;
    const cv::Vec3d v = sphereXyz(view.viewpoint), c = sphereXyz(centre) - v;
    const double distance = cv::norm(c);
    if (n == 0 || !(distance > radius)) {
        return refuseSphere(reason, QStringLiteral("no points in front of the sphere"));
    }
    const cv::Vec3d towards = c / distance;
    cv::Vec3d across, up;
    imageAxes(towards, across, up);
    // Where each point lies on the disc, in radii from its middle: the
    // direction from the centre to the point, seen along the line of sight.
    std::vector<cv::Vec2d> onDisc(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i) {
        cv::Vec3d d = cv::Vec3d(points(0, i), points(1, i), points(2, i)) - v - c;
        d *= 1.0 / std::max(cv::norm(d), std::numeric_limits<double>::min());
        onDisc[size_t(i)] = cv::Vec2d(d.dot(across), d.dot(up));
    }
    // The rays about the disc out to a few grid steps beyond its outline:
    // their place on the disc (in radii) and whether they pass behind the
    // sphere.
    struct Beyond {
        cv::Vec2d onDisc;
        bool behind;
    };
    std::vector<Beyond> around;
    std::vector<cv::Vec3d> disc;
    forEachRay(view.around, v, c,
               [&](const cv::Vec3d &ray, double range, double along, const cv::Vec3d &offset) {
                   const double beside = cv::norm(offset);
                   if (!(along > radius) || !(beside <= 2.0 * radius)) {
                       return;
                   }
                   if (beside <= radius) {
                       disc.push_back(ray);
                   }
                   around.push_back({cv::Vec2d(offset.dot(across), offset.dot(up)) / radius, range > along});
               });
    // The grid step, as an angle and in radii on the disc.
    const double step = gridStep(disc);
    const double stepOnDisc = step * distance / radius;
    // In each direction of the image the points either span an arc of the
    // sphere whose bulge (seen from its centre) reaches the point accuracy,
    // or run up to its outline on one side, where the rays just beyond it
    // pass behind the sphere: what shows is bounded there by the sphere's
    // own edge, not by something in front. A strip through a slit shows a
    // sphere and a pipe of its radius alike.
    const auto outlineSeen = [&](const cv::Vec2d &e) {
        double reach = -1.0;
        for (const cv::Vec2d &p : onDisc) {
            reach = std::max(reach, p.dot(e));
        }
        if (!(step > 0.0) || !(reach >= 1.0 - kSphereOutlineSteps * stepOnDisc)) {
            return false;
        }
        int passing = 0;
        for (const Beyond &ray : around) {
            const double out = cv::norm(ray.onDisc);
            if (out > 1.0 && out <= 1.0 + kSphereBeyondSteps * stepOnDisc &&
                ray.onDisc.dot(e) >= std::cos(kSphereBeyondAngle) * out) {
                if (!ray.behind) {
                    return false;
                }
                ++passing;
            }
        }
        return passing > 0;
    };
    const double accuracy = std::max(sigma, kSphereMinSpread);
    for (int k = 0; k < kSphereDiscDirections; ++k) {
        const double a = M_PI * k / kSphereDiscDirections;
        const cv::Vec2d e(std::cos(a), std::sin(a));
        double low = M_PI, high = -M_PI;
        for (const cv::Vec2d &p : onDisc) {
            const double angle = std::asin(std::max(-1.0, std::min(1.0, p.dot(e))));
            low = std::min(low, angle);
            high = std::max(high, angle);
        }
        const double arc = high - low;
        const double bulge = radius * (1.0 - std::cos(arc / 2.0));
        if (bulge >= accuracy || outlineSeen(e) || outlineSeen(-e)) {
            continue;
        }
        return refuseSphere(reason, QStringLiteral("its points span %1 degrees of the sphere across the image (%2 "
                                                   "degrees from the horizontal), a bulge of %3 mm, less than the "
                                                   "point accuracy, and reach its outline on neither side: a cylinder "
                                                   "fits such a strip as well")
                                        .arg(arc * 180.0 / M_PI, 0, 'f', 0)
                                        .arg(a * 180.0 / M_PI, 0, 'f', 0)
                                        .arg(sphereMm(bulge)));
    }
    return true;
}

bool SphereFit::tellsOwnRadius(const cv::Mat_<double> &points, const cv::Mat_<double> &centre, double radius,
                               double sigma, QString *reason)
{
    if (centre.total() < 3 || !(radius > 0.0)) {
        return refuseSphere(reason, QStringLiteral("no centre"));
    }
    FreeSphere freeFit;
    if (!fitFreeRadius(points, sphereXyz(centre), radius, freeFit)) {
        return refuseSphere(reason, QStringLiteral("its points fix no sphere with the radius left free"));
    }
    const double accuracy = std::max(sigma, kSphereMinSpread);
    const double told = accuracy * std::sqrt(freeFit.radiusCofactor);
    if (!(told <= kSphereRadiusTold * radius)) {
        return refuseSphere(reason, QStringLiteral("its points do not tell its radius: with the radius left free they "
                                                   "give %1 mm, to within %2 mm at the point accuracy")
                                        .arg(sphereMm(freeFit.radius), sphereMm(told)));
    }
    // Three standard deviations of the free radius, from how closely the
    // points fit it, and the little a target's scanned radius may sit off
    // its nominal one: a ball whose radius its points tell apart from the
    // candidate's by more is that ball.
    const double deviation = std::max(freeFit.sigma0, kSphereMinSpread) * std::sqrt(freeFit.radiusCofactor);
    const double off = std::abs(freeFit.radius - radius);
    if (!(off <= std::hypot(kSphereFreeRadiusSigmas * deviation, kSphereRadiusBias))) {
        return refuseSphere(reason, QStringLiteral("with the radius left free its points give %1 mm (standard "
                                                   "deviation %2 mm), not the %3 mm set")
                                        .arg(sphereMm(freeFit.radius), QString::number(deviation * 1000.0, 'f', 2),
                                             sphereMm(radius)));
    }
    return true;
}

bool SphereFit::tellsRadius(const ElementSphereFeature &sphere, const QList<double> &radii, double sigma,
                            QString *reason)
{
    const double radius = sphere.getRadius();
    QList<double> others;
    for (const double r : radii) {
        if (r > 0.0 && r != radius && !others.contains(r)) {
            others.append(r);
        }
    }
    if (others.isEmpty()) {
        return true;
    }
    const cv::Mat_<double> points = sphere.getSpherePoints();
    const cv::Mat_<double> centre = sphere.getPosition();
    if (points.rows < 3 || points.cols < MinEstimablePoints || centre.total() < 3 || !(radius > 0.0)) {
        return refuseSphere(reason, QStringLiteral("too few points to tell the radius"));
    }
    // The sum of the squared distances of the points from a sphere, each
    // capped where the trimming drops a point: a few points of a stand
    // weigh no more than their cap.
    const double cap = kSphereStraySigmas * std::max(sigma, kSphereMinSpread);
    const auto score = [&](const cv::Vec3d &c, double r) {
        double sum = 0.0;
        for (const double residual : surfaceResiduals(points, c, r)) {
            sum += std::min(residual * residual, cap * cap);
        }
        return sum;
    };
    const cv::Vec3d fitted = sphereXyz(centre);
    const double own = score(fitted, radius);
    // Each other radius is fitted to the same points, started with its
    // centre moved along the line from the points' middle through the
    // fitted centre so that its surface starts near the points.
    cv::Vec3d middle(0.0, 0.0, 0.0);
    for (int i = 0; i < points.cols; ++i) {
        middle += cv::Vec3d(points(0, i), points(1, i), points(2, i));
    }
    middle *= 1.0 / points.cols;
    const double away = cv::norm(fitted - middle);
    const cv::Vec3d outwards = away > 0.0 ? (fitted - middle) / away : cv::Vec3d(0.0, 0.0, 0.0);
    const double allowed = kSphereRadiusSigmas * kSphereRadiusSigmas * std::max(sigma, kSphereMinSpread) *
                           std::max(sigma, kSphereMinSpread);
    for (const double other : others) {
        auto alternative = std::dynamic_pointer_cast<ElementSphereFeature>(
            ElementFactory::getInstance()->createElement(qvdefs::TYPE_SPHERE));
        if (!alternative) {
            return refuseSphere(reason, QStringLiteral("no sphere to compare"));
        }
        alternative->setSpherePoints(points.clone());
        alternative->setRadius(other);
        const cv::Vec3d start = fitted + (other - radius) * outwards;
        alternative->setPosition((cv::Mat_<double>(4, 1) << start[0], start[1], start[2], 1.0));
        bool converged = false;
        if (!fitTrimmed(*alternative, sigma, converged)) {
            continue;
        }
        const double theirs = score(sphereXyz(alternative->getPosition()), other);
        if (!(theirs - own > allowed)) {
            return refuseSphere(reason, QStringLiteral("the points fit a radius of %1 mm about as well as %2 mm or better "
                                                       "(%3 and %4 mm squared)")
                                            .arg(sphereMm(other), sphereMm(radius))
                                            .arg(theirs * 1e6, 0, 'f', 1)
                                            .arg(own * 1e6, 0, 'f', 1));
        }
    }
    return true;
}

bool SphereFit::accepted(const ElementSphereFeature &sphere, QString *reason)
{
    if (sphere.getPosition().total() < 3) {
        return refuseSphere(reason, QStringLiteral("no position"));
    }
    const cv::Mat_<double> points = sphere.getSpherePoints();
    const int n = points.rows >= 3 ? points.cols : 0;
    if (n < MinEstimablePoints) {
        return refuseSphere(reason, QStringLiteral("its accuracy cannot be estimated from %1 points").arg(n));
    }
    if (!(sphere.getSig0() <= AcceptFactor * sphere.getExpAccuracy())) {
        return refuseSphere(reason, QStringLiteral("sigma0 %1 mm exceeds %2 times the expected accuracy of %3 mm")
                                  .arg(sphereMm(sphere.getSig0()))
                                  .arg(AcceptFactor)
                                  .arg(sphereMm(sphere.getExpAccuracy())));
    }
    return true;
}

std::shared_ptr<ElementSphereFeature> SphereFit::findBest(const std::shared_ptr<ElementSphereFeature> &sphere,
                                                          const QList<double> &radii, double sigma, const View &view,
                                                          const Gather &gather, const Gather &regather)
{
    std::shared_ptr<ElementSphereFeature> best;
    if (!sphere || !gather) {
        return best;
    }
    for (const double radius : radii) {
        if (!(radius > 0.0)) {
            continue;
        }
        auto candidate = std::dynamic_pointer_cast<ElementSphereFeature>(
            ElementFactory::getInstance()->createElement(qvdefs::TYPE_SPHERE));
        if (!candidate) {
            return nullptr;
        }
        sphere->clone(candidate);
        candidate->setRadius(radius);
        if (!gather(radius, candidate)) {
            continue;
        }
        bool converged = false;
        if (!fitSeenFrom(*candidate, sigma, view.viewpoint, converged)) {
            continue;
        }
        // The points about a centre that the fit moved on are gathered again
        // about the fitted centre: the sphere's points on its far side from
        // the start come in, points of the stand beyond the search distance
        // go.
        // A first fit that did not converge but whose sphere passes near the
        // clicked point (a click near the rim, the search area half off the
        // sphere) is gathered about once before it is refused.
        const bool nearClick = !converged && view.clicked.total() >= 3 &&
                               meetsClick(candidate->getPosition(), radius, view, kSphereNearClick * radius);
        cv::Mat_<double> gatheredAbout;
        bool refitted = true;
        for (int round = 0; (converged || (round == 0 && nearClick)) && regather && round < kSphereRegatherRounds;
             ++round) {
            const cv::Mat_<double> fitted = candidate->getPosition().clone();
            if (round > 0 && !(cv::norm(sphereXyz(fitted) - sphereXyz(gatheredAbout)) >
                               kSphereRegatherSigmas * sigma)) {
                break;
            }
            if (!regather(radius, candidate)) {
                break;
            }
            gatheredAbout = fitted;
            if (!fitSeenFrom(*candidate, sigma, view.viewpoint, converged)) {
                refitted = false;
                break;
            }
        }
        if (!refitted) {
            continue;
        }
        QString reason;
        const bool taken = converged
                               ? accepted(*candidate, &reason) &&
                                     keepsNoStrays(candidate->getSpherePoints(), candidate->getPosition(),
                                                   radius, sigma, &reason) &&
                                     shown(candidate->getSpherePoints(), candidate->getPosition(), radius,
                                           view.viewpoint, &reason) &&
                                     meetsClick(candidate->getPosition(), radius, view, kSphereClickTolerance * sigma,
                                                &reason) &&
                                     seenWhereFitted(candidate->getPosition(), radius, view,
                                                     kSphereClickTolerance * sigma, &reason) &&
                                     coversDisc(candidate->getSpherePoints(), candidate->getPosition(), radius,
                                                view, sigma, &reason) &&
                                     (view.viewpoint.total() < 3 ||
                                      tellsOwnRadius(candidate->getSpherePoints(), candidate->getPosition(),
                                                     radius, sigma, &reason)) &&
                                     tellsRadius(*candidate, radii, sigma, &reason)
                               : refuseSphere(&reason, QStringLiteral("the fit did not converge"));
        if (!taken) {
            qDebug().noquote() << "FeatureFindTask::getFast3dSphere: radius" << radius << "refused:" << reason;
            continue;
        }
        qDebug() << "- Radius: " << radius << " Sig0: " << candidate->getSig0();
        if (!best || candidate->getSig0() < best->getSig0()) {
            best = candidate;
        }
    }
    return best;
}

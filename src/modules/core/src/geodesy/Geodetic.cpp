#include "geodesy/Geodetic.h"

#include "geodesy/Wgs84.h"

#include <cmath>

namespace {

constexpr double kDegToRad = 0.017453292519943295;
constexpr double kRadToDeg = 57.29577951308232;

double primeVerticalRadius(double a, double e2, double sinPhi)
{
    return a / std::sqrt(1.0 - e2 * sinPhi * sinPhi);
}

// Height above the ellipsoid of the point at distance p from the polar axis
// and height z over the equator, at geodetic latitude phi (radians). The usual
// p / cos(phi) - N loses all precision near the poles (an error of one ulp in
// phi there moves the height by decimetres); this form of the same quantity
// is well conditioned at every latitude.
double heightAt(double p, double z, double phi, double a, double e2)
{
    const double s = std::sin(phi);
    return p * std::cos(phi) + z * s - a * std::sqrt(1.0 - e2 * s * s);
}

} // namespace

double ellipsoidRadius(double latitudeDegrees)
{
    const wgs84::WorkingSet &w = wgs84::constants();
    const double e2 = 1.0 - (w.b * w.b) / (w.a * w.a);
    const double s = std::sin(latitudeDegrees * kDegToRad);
    const double c = std::cos(latitudeDegrees * kDegToRad);
    const double n = primeVerticalRadius(w.a, e2, s);
    const double zs = (1.0 - e2) * n * s;
    const double xs = c * n;
    return std::sqrt(zs * zs + xs * xs);
}

void ECEF2Geodetic(double x, double y, double z, double *latitude, double *longitude,
                   double *height)
{
    const wgs84::WorkingSet &w = wgs84::constants();
    const double a = w.a;
    const double e2 = w.e2;

    const double p2 = x * x + y * y;
    const double r = std::sqrt(z * z + p2);

    double lon = 0.0;
    if (std::abs(x) + std::abs(y) >= 1e-10) {
        lon = std::atan2(y, x) * kRadToDeg;
        if (lon < 0.0) {
            lon += 360.0;
        }
    }

    double lat;
    double h;
    const double p = std::sqrt(p2);
    if (p < 1e-10) {
        lat = z < 0.0 ? -90.0 : 90.0;
        h = r - ellipsoidRadius(lat);
    } else {
        // The geocentric latitude is the start; two fixed-point steps from the
        // height above the ellipsoid at that latitude give a close start value.
        const double psi = std::asin(z / r);
        const double h0 = r - ellipsoidRadius(psi * kRadToDeg);
        const double t = std::tan(psi);
        const double n1 = primeVerticalRadius(a, e2, std::sin(psi));
        const double phi1 = std::atan(t / (1.0 - e2 * n1 / (h0 + n1)));
        const double n2 = primeVerticalRadius(a, e2, std::sin(phi1));
        lat = std::atan(t / (1.0 - e2 * n2 / (h0 + n2))) * kRadToDeg;

        double n = primeVerticalRadius(a, e2, std::sin(lat * kDegToRad));
        h = heightAt(p, z, lat * kDegToRad, a, e2);
        for (int i = 0; i < 5; ++i) {
            const double next = std::atan((e2 * n * std::sin(lat * kDegToRad) + z) / p) * kRadToDeg;
            n = primeVerticalRadius(a, e2, std::sin(next * kDegToRad));
            h = heightAt(p, z, next * kDegToRad, a, e2);
            const bool done = std::abs(next - lat) < 1e-12;
            lat = next;
            if (done) {
                break;
            }
        }
    }
    if (latitude) {
        *latitude = lat;
    }
    if (longitude) {
        *longitude = lon;
    }
    if (height) {
        *height = h;
    }
}

namespace cv {

cv::Mat ECEF2Geodetic(cv::Mat xyz)
{
    if (xyz.total() * xyz.channels() < 3) {
        return cv::Mat(0, 0, CV_64F);
    }
    cv::Mat d;
    xyz.convertTo(d, CV_64F);
    d = d.reshape(1, 1).clone();
    cv::Mat out(3, 1, CV_64F);
    ::ECEF2Geodetic(d.at<double>(0), d.at<double>(1), d.at<double>(2), &out.at<double>(0),
                    &out.at<double>(1), &out.at<double>(2));
    return out;
}

} // namespace cv

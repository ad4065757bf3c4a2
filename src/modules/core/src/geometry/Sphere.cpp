/*
 * Builds point sets on a sphere in two ways. isoSphere splits the triangles of an icosahedron
 * level by level as loose corner triples, and only afterwards merges equal corners into numbered
 * vertices and, on request, scales them to unit length. sphereSamples fills a grid of azimuth and
 * polar angle directly. The merge compares bits, so it relies on neighbouring triangles computing
 * identical midpoints.
 */
#include "geometry/Sphere.h"

#include <array>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <map>

namespace cv {

namespace {

using Vertex = std::array<double, 4>;
using Triangle = std::array<Vertex, 3>;

Vertex midpoint(const Vertex &a, const Vertex &b)
{
    // Floating-point addition gives the same result in either order, so two triangles that walk a
    // shared edge in opposite directions get bit-identical midpoints. A formula that is not
    // symmetric in a and b would leave duplicate vertices.
    return {(a[0] + b[0]) / 2, (a[1] + b[1]) / 2, (a[2] + b[2]) / 2, (a[3] + b[3]) / 2};
}

// Exact, bitwise key of a vertex (0.0 and -0.0 differ, as in isMatEqual).
std::array<std::uint64_t, 4> bitsOf(const Vertex &v)
{
    std::array<std::uint64_t, 4> k{};
    std::memcpy(k.data(), v.data(), sizeof(k));
    return k;
}

} // namespace

void isoSphere(QList<cv::Mat> &vertices, QList<cv::Mat> &faces, int n, bool normalise)
{
    vertices.clear();
    faces.clear();
    const double phi = (std::sqrt(5.0) + 1.0) * 0.5;
    const Vertex base[12] = {{0, 1, phi, 1},  {0, 1, -phi, 1},  {0, -1, phi, 1},  {0, -1, -phi, 1},
                             {1, phi, 0, 1},  {1, -phi, 0, 1},  {-1, phi, 0, 1},  {-1, -phi, 0, 1},
                             {phi, 0, 1, 1},  {phi, 0, -1, 1},  {-phi, 0, 1, 1},  {-phi, 0, -1, 1}};
    const int baseFaces[20][3] = {{4, 0, 8},   {6, 0, 4},  {6, 10, 0}, {11, 10, 6}, {0, 2, 8},
                                  {10, 2, 0},  {10, 7, 2}, {11, 7, 10}, {2, 5, 8},  {7, 5, 2},
                                  {7, 3, 5},   {11, 3, 7}, {5, 9, 8},  {3, 9, 5},   {3, 1, 9},
                                  {11, 1, 3},  {9, 4, 8},  {1, 4, 9},  {1, 6, 4},   {11, 6, 1}};

    std::vector<Triangle> current;
    current.reserve(20);
    for (const auto &f : baseFaces)
        current.push_back({base[f[0]], base[f[1]], base[f[2]]});

    // Each level multiplies the faces by four: n = 2 gives 20 * 16 = 320 faces, which share 162
    // vertices.
    for (int level = 0; level < n; ++level) {
        std::vector<Triangle> next;
        next.reserve(current.size() * 4);
        for (const Triangle &t : current) {
            const Vertex &a = t[0], &b = t[1], &c = t[2];
            const Vertex ab = midpoint(a, b), bc = midpoint(b, c), ca = midpoint(c, a);
            // All four children keep the parent's turning direction. They go into a separate
            // vector because a, b and c refer into current, which must not reallocate meanwhile.
            next.push_back({a, ab, ca});
            next.push_back({ab, b, bc});
            next.push_back({ab, bc, ca});
            next.push_back({ca, bc, c});
        }
        current.swap(next);
    }

    // Merge corners by exact equality, numbering vertices by first use.
    std::map<std::array<std::uint64_t, 4>, int> index;
    std::vector<Vertex> ordered;
    for (const Triangle &t : current) {
        cv::Mat face(3, 1, CV_32S);
        for (int k = 0; k < 3; ++k) {
            const auto key = bitsOf(t[static_cast<size_t>(k)]);
            auto it = index.find(key);
            if (it == index.end()) {
                it = index.emplace(key, static_cast<int>(ordered.size())).first;
                ordered.push_back(t[static_cast<size_t>(k)]);
            }
            face.at<int>(k) = it->second;
        }
        faces.append(face);
    }
    // Scaling waits until the indices are fixed, so it affects neither the merge nor the faces.
    // The loop variable is a copy, and the homogeneous 1 is not scaled.
    for (Vertex v : ordered) {
        if (normalise) {
            const double len = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
            v[0] /= len;
            v[1] /= len;
            v[2] /= len;
        }
        vertices.append((cv::Mat_<double>(4, 1) << v[0], v[1], v[2], v[3]));
    }
}

cv::Mat sphereSamples(double radius, double azimuthStep, double polarStep)
{
    const double twoPi = 6.283185307179586;
    const double pi = 3.141592653589793;
    if (!(azimuthStep > 0.0) || !(polarStep > 0.0) || !std::isfinite(azimuthStep) || !std::isfinite(polarStep))
        return cv::Mat(4, 0, CV_64F);
    // Rounding down drops a partial last step. Steps of 1 and 1 give 6 azimuths and 3 polar
    // angles, so 18 columns, with azimuth 2 in columns 6 to 8. A step beyond the full range gives
    // no samples.
    const double nA = std::floor(twoPi / azimuthStep);
    const double nP = std::floor(pi / polarStep);
    // Beyond this a single matrix row cannot hold the samples.
    if (nA * nP > static_cast<double>(INT_MAX) / 8)
        return cv::Mat(4, 0, CV_64F);
    const int na = static_cast<int>(nA), np = static_cast<int>(nP);
    cv::Mat result(4, na * np, CV_64F);
    double a = 0.0;
    for (int j = 0; j < na; ++j) {
        double p = 0.0;
        for (int k = 0; k < np; ++k) {
            const int col = j * np + k;
            result.at<double>(0, col) = (std::cos(a) * radius) * std::sin(p);
            result.at<double>(1, col) = (std::sin(a) * radius) * std::sin(p);
            result.at<double>(2, col) = std::cos(p) * radius;
            result.at<double>(3, col) = 1.0;
            p += polarStep;
        }
        a += azimuthStep;
    }
    return result;
}

} // namespace cv

#include "filter/CFilterExtractPlanes.h"

#include "FilterTestSheets.h"
#include "LogCapture.h"
#include "PythonWith.h"
#include "elements/ElementPlaneFeature.h"
#include "filter/CFilterCreateDepth.h"
#include "filter/CFilterCreateNormalSheet.h"
#include "geometry/Sphere.h"
#include "matrix/MatImage.h"
#include "pipeline/CCommand.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <set>
#include <tuple>
#include <vector>

namespace kvt_filter_CFilterExtractPlanesTest {

namespace {

using filtertest::makeCache;
using filtertest::putSheet;
using filtertest::readSheet;
using qvdefs::SHEET_PANODEPTH;
using qvdefs::SHEET_PANONORMALS;
using qvdefs::SHEET_PANOPOINTS;
using qvdefs::SHEET_PANOSUPERPIX;
using qvdefs::SHEET_PANOVALID;
using Label = CFilterExtractPlanes::Label;
using Graph = QList<std::shared_ptr<Patchlet>>;

// The unit direction through the centre of each face of the twice
// subdivided icosahedron.
std::vector<cv::Vec3d> faceDirections()
{
    QList<cv::Mat> vertices, faces;
    cv::isoSphere(vertices, faces, 2, true);
    std::vector<cv::Vec3d> dirs;
    for (const cv::Mat &f : faces) {
        cv::Vec3d c(0, 0, 0);
        for (int k = 0; k < 3; ++k) {
            const cv::Mat &v = vertices[f.at<int>(k)];
            c += cv::Vec3d(v.at<double>(0), v.at<double>(1), v.at<double>(2));
        }
        dirs.push_back(c / cv::norm(c));
    }
    return dirs;
}

// Faces used by the cases: A, B adjacent to A, C on the far side (adjacent
// to neither).
struct Faces {
    int a, b, c;
    std::vector<cv::Vec3d> dirs = faceDirections();

    explicit Faces(const CFilterExtractPlanes &filter)
    {
        const cv::Mat_<int> &map = filter.getFaceIndexMap();
        a = map(128, 60);
        b = filter.getFaceAdjacency().value(a).value(0);
        c = map(128, 60 + 256);
    }
    cv::Vec3f normal(int face) const
    {
        const cv::Vec3d &d = dirs[size_t(face)];
        return cv::Vec3f(float(d[0]), float(d[1]), float(d[2]));
    }
};

// A panorama of superpixel cells: every pixel has the normal of one face
// and the same point, so every cell is a flat piece of that face unless a
// case changes it. The cache gets the normal, point and depth sheets.
struct CellPanorama {
    int S, rows, cols;
    cv::Mat normals, points;
    std::shared_ptr<ElementScan> scan = std::make_shared<ElementScan>();

    CellPanorama(int cellRows, int cellCols, int size, cv::Vec3f normal, int panoRows = 0, int panoCols = 0)
        : S(size), rows(panoRows ? panoRows : cellRows * size), cols(panoCols ? panoCols : cellCols * size),
          normals(rows, cols, CV_32FC3, cv::Scalar(normal[0], normal[1], normal[2])),
          points(rows, cols, CV_64FC3, cv::Scalar(2.0, 0.5, 0.25))
    {
        scan->setType(qvdefs::TYPE_SCAN);
        scan->setPanoRows(rows);
        scan->setPanoCols(cols);
    }
    // Calls change(k, normal, point) for the pixels k (row-major) of a cell
    // that lie on the panorama.
    void cell(int j, int i, const std::function<void(int, cv::Vec3f &, cv::Vec3d &)> &change)
    {
        for (int k = 0; k < S * S; ++k) {
            const int y = j * S + k / S, x = i * S + k % S;
            if (y < rows && x < cols) {
                change(k, normals.at<cv::Vec3f>(y, x), points.at<cv::Vec3d>(y, x));
            }
        }
    }
    // Points on the plane x = 2: pixel (x, y) at (2, 0.01 x, 0.01 y).
    void planar()
    {
        for (int y = 0; y < rows; ++y) {
            for (int x = 0; x < cols; ++x) {
                points.at<cv::Vec3d>(y, x) = cv::Vec3d(2.0, 0.01 * x, 0.01 * y);
            }
        }
    }
    void fill(int j, int i, cv::Vec3f normal)
    {
        cell(j, i, [&](int, cv::Vec3f &n, cv::Vec3d &) { n = normal; });
    }
    std::shared_ptr<CImgCache> cache(bool topDown = true, bool withDepth = true) const
    {
        auto c = makeCache(topDown);
        putSheet(*c, SHEET_PANONORMALS, normals, QSize(16, 16));
        putSheet(*c, SHEET_PANOPOINTS, points, QSize(16, 16));
        putSheet(*c, SHEET_PANOVALID, cv::Mat(rows, cols, CV_8UC1, cv::Scalar(1)), QSize(16, 16));
        if (withDepth) {
            putSheet(*c, SHEET_PANODEPTH, cv::Mat(rows, cols, CV_32FC1, cv::Scalar(1.0)), QSize(16, 16));
        }
        return c;
    }
    std::shared_ptr<CFilterExtractPlanes> filter(int threads = 2) const
    {
        auto f = std::make_shared<CFilterExtractPlanes>(QStringLiteral("ExtractPlanes"));
        f->setElement(scan);
        f->setSuperPixelSize(S);
        f->setNumThreads(threads);
        return f;
    }
    cv::Mat_<int> labels(const std::shared_ptr<CImgCache> &c, int threads = 2) const
    {
        auto f = filter(threads);
        EXPECT_TRUE(f->CFilter::compute(std::make_shared<CCommand>(c)));
        cv::Mat_<int> labels;
        cv::Mat_<cv::Vec3d> p, n;
        EXPECT_TRUE(f->createSuperPixel(labels, p, n));
        return labels;
    }
};

// Patch cells as a set, for comparing partitions.
std::set<std::pair<int, int>> cellSet(const std::shared_ptr<Patchlet> &p)
{
    std::set<std::pair<int, int>> s;
    for (const auto &c : p->cells) {
        s.insert({c.first, c.second});
    }
    return s;
}

// Neighbour sets are symmetric, never hold the patch itself and only hold
// patches of the graph.
void expectConsistent(const Graph &graph)
{
    std::set<const Patchlet *> members;
    for (const auto &p : graph) {
        members.insert(p.get());
    }
    for (const auto &p : graph) {
        EXPECT_FALSE(p->neighbours.contains(p.get()));
        for (const auto &n : p->neighbours) {
            EXPECT_TRUE(members.count(n.get())) << "neighbour outside the graph";
            EXPECT_TRUE(n->neighbours.contains(p.get())) << "one-sided link";
        }
    }
}

TEST(CFilterExtractPlanesTest, NewFilterDefaultsAndFaceMap)
{
    CFilterExtractPlanes filter(QStringLiteral("ExtractPlanes"));
    EXPECT_TRUE(filter.getMergeGraph());
    EXPECT_EQ(filter.getSuperPixelSize(), 7);
    EXPECT_EQ(filter.getMaxPlanes(), -1);
    EXPECT_EQ(filter.getMinimumArea(), 10000000.0);

    QList<cv::Mat> vertices, faces;
    cv::isoSphere(vertices, faces, 2, true);
    EXPECT_EQ(vertices.size(), 162);
    ASSERT_EQ(faces.size(), 320);

    // The map against the polyhedron itself: the ray through a cell centre
    // leaves the convex body through the face maximising (n . dir) / d,
    // n the outward unit normal of the face's plane and d its distance.
    std::vector<cv::Vec3d> n(320);
    std::vector<double> d(320);
    for (int f = 0; f < 320; ++f) {
        cv::Vec3d v[3];
        for (int k = 0; k < 3; ++k) {
            const cv::Mat &m = vertices[faces[f].at<int>(k)];
            v[k] = cv::Vec3d(m.at<double>(0), m.at<double>(1), m.at<double>(2));
        }
        n[size_t(f)] = (v[1] - v[0]).cross(v[2] - v[0]);
        n[size_t(f)] /= cv::norm(n[size_t(f)]);
        if (n[size_t(f)].dot(v[0]) < 0) {
            n[size_t(f)] = -n[size_t(f)];
        }
        d[size_t(f)] = n[size_t(f)].dot(v[0]);
    }
    const cv::Mat_<int> &map = filter.getFaceIndexMap();
    ASSERT_EQ(map.rows, 256);
    ASSERT_EQ(map.cols, 512);
    std::set<int> seen;
    for (int r = 0; r < map.rows; ++r) {
        const double theta = (r + 0.5) * M_PI / map.rows;
        for (int c = 0; c < map.cols; ++c) {
            const double phi = (c + 0.5) * 2.0 * M_PI / map.cols;
            const cv::Vec3d dir(std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi), std::cos(theta));
            const int f = map(r, c);
            ASSERT_GE(f, 0) << r << " " << c;
            ASSERT_LT(f, 320);
            seen.insert(f);
            double best = -1e9;
            for (int g = 0; g < 320; ++g) {
                best = std::max(best, n[size_t(g)].dot(dir) / d[size_t(g)]);
            }
            EXPECT_NEAR(n[size_t(f)].dot(dir) / d[size_t(f)], best, 1e-9) << r << " " << c;
        }
    }
    EXPECT_EQ(seen.size(), 320u);

    const QMap<int, QList<int>> &adjacency = filter.getFaceAdjacency();
    ASSERT_EQ(adjacency.size(), 320);
    for (int f = 0; f < 320; ++f) {
        ASSERT_TRUE(adjacency.contains(f));
        EXPECT_FALSE(adjacency[f].contains(f));
        for (const int g : adjacency[f]) {
            EXPECT_TRUE(adjacency[g].contains(f)) << f << " " << g;
            int shared = 0;
            for (int i = 0; i < 3; ++i) {
                for (int k = 0; k < 3; ++k) {
                    shared += faces[f].at<int>(i) == faces[g].at<int>(k) ? 1 : 0;
                }
            }
            EXPECT_GE(shared, 1);
        }
    }
}

// The worked cases of the superpixel rules on a 5 x 6 grid of 10 x 10
// cells that are all flat pieces of face A unless the case changes them;
// the label of one cell is checked (and sometimes a neighbour's).
TEST(CFilterExtractPlanesTest, SuperpixelCases)
{
    CFilterExtractPlanes probe(QStringLiteral("probe"));
    const Faces faces(probe);
    ASSERT_TRUE(probe.getFaceAdjacency()[faces.a].contains(faces.b));
    ASSERT_FALSE(probe.getFaceAdjacency()[faces.a].contains(faces.c));
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const int lower = std::min(faces.a, faces.b), higher = std::max(faces.a, faces.b);
    const cv::Vec3f A = faces.normal(faces.a), C = faces.normal(faces.c);
    const double acc = 0.001;
    const cv::Vec3d planeNormal(A[0], A[1], A[2]);

    struct Case {
        const char *name;
        std::function<void(CellPanorama &)> change;
        int row, column, expected;
    };
    const std::vector<Case> cases = {
        {"untouched cell", [](CellPanorama &) {}, 2, 2, faces.a},
        {"first and last rows have no data", [](CellPanorama &) {}, 0, 2, Label::LabelNoData},
        {"exactly 20 % missing normals", [](CellPanorama &p) {
             p.cell(2, 2, [](int k, cv::Vec3f &n, cv::Vec3d &) { if (k < 20) n = cv::Vec3f(0, 0, 0); });
         }, 2, 2, Label::LabelNoData},
        {"a missing cell makes no crease beside it", [](CellPanorama &p) {
             p.cell(2, 2, [](int k, cv::Vec3f &n, cv::Vec3d &) { if (k < 20) n = cv::Vec3f(0, 0, 0); });
         }, 2, 1, faces.a},
        {"one missing normal fewer is examined", [](CellPanorama &p) {
             p.cell(2, 2, [](int k, cv::Vec3f &n, cv::Vec3d &) { if (k < 19) n = cv::Vec3f(0, 0, 0); });
         }, 2, 2, faces.a},
        {"support of exactly 70 %", [&](CellPanorama &p) {
             p.cell(2, 2, [&](int k, cv::Vec3f &n, cv::Vec3d &) {
                 // 10 missing, 27 of face C, 63 of face A: 63 / 90.
                 n = k < 10 ? cv::Vec3f(0, 0, 0) : k < 37 ? C : A;
             });
         }, 2, 2, faces.a},
        {"support below 70 %", [&](CellPanorama &p) {
             p.cell(2, 2, [&](int k, cv::Vec3f &n, cv::Vec3d &) {
                 n = k < 10 ? cv::Vec3f(0, 0, 0) : k < 38 ? C : A; // 62 / 90
             });
         }, 2, 2, Label::LabelIncoherent},
        {"an incoherent cell creases its neighbour", [&](CellPanorama &p) {
             p.cell(2, 2, [&](int k, cv::Vec3f &n, cv::Vec3d &) { n = k < 10 ? cv::Vec3f(0, 0, 0) : k < 38 ? C : A; });
         }, 2, 1, Label::LabelCrease},
        {"equal counts take the lower face", [&](CellPanorama &p) {
             p.cell(2, 2, [&](int k, cv::Vec3f &n, cv::Vec3d &) {
                 n = k < 45 ? faces.normal(higher) : k < 90 ? faces.normal(lower) : cv::Vec3f(0, 0, 0);
             });
         }, 2, 2, lower},
        {"a normal outside the face map counts as valid without a face", [&](CellPanorama &p) {
             // 31 % without a face: incoherent, where counted as missing it would be no data.
             p.cell(2, 2, [&](int k, cv::Vec3f &n, cv::Vec3d &) { if (k < 31) n = cv::Vec3f(nan, nan, nan); });
         }, 2, 2, Label::LabelIncoherent},
        {"a point 9 accuracies off the plane", [&](CellPanorama &p) {
             p.cell(2, 2, [&](int k, cv::Vec3f &, cv::Vec3d &q) { if (k == 7) q += 9.0 * acc * planeNormal; });
         }, 2, 2, Label::LabelOutlier},
        {"a point 7 accuracies off the plane", [&](CellPanorama &p) {
             p.cell(2, 2, [&](int k, cv::Vec3f &, cv::Vec3d &q) { if (k == 7) q += 7.0 * acc * planeNormal; });
         }, 2, 2, faces.a},
        {"a rough cell", [&](CellPanorama &p) {
             p.cell(2, 2, [&](int k, cv::Vec3f &, cv::Vec3d &q) { q += (k % 2 ? 3.5 : -3.5) * acc * planeNormal; });
         }, 2, 2, Label::LabelRough},
        {"column 0 meets the last column", [&](CellPanorama &p) { p.fill(2, 5, C); }, 2, 0, Label::LabelCrease},
        {"left and right of non-adjacent faces", [&](CellPanorama &p) { p.fill(2, 3, C); }, 2, 2,
         Label::LabelCrease},
        {"up and down of non-adjacent faces", [&](CellPanorama &p) { p.fill(1, 2, C); }, 2, 2,
         Label::LabelCrease},
        {"left and right of adjacent faces", [&](CellPanorama &p) { p.fill(2, 3, faces.normal(faces.b)); }, 2,
         2, faces.a},
    };
    for (const Case &c : cases) {
        CellPanorama pano(5, 6, 10, A);
        c.change(pano);
        const cv::Mat_<int> labels = pano.labels(pano.cache());
        ASSERT_EQ(labels.size(), cv::Size(6, 5)) << c.name;
        EXPECT_EQ(labels(c.row, c.column), c.expected) << c.name;
    }
}

// Means of an accepted cell, partial cells at the right edge, a grid of two
// rows, and S = 1 where the roughness test cannot reject.
TEST(CFilterExtractPlanesTest, SuperpixelMeansAndGridEdges)
{
    CFilterExtractPlanes probe(QStringLiteral("probe"));
    const Faces faces(probe);
    const cv::Vec3f A = faces.normal(faces.a), B = faces.normal(faces.b);
    {
        // 27 columns: the last column of cells holds 2 of 5 pixel columns.
        CellPanorama pano(5, 6, 5, A, 25, 27);
        pano.cell(2, 1, [&](int k, cv::Vec3f &n, cv::Vec3d &q) {
            n = k < 10 ? B : A;
            q = cv::Vec3d(1.0 + 0.0001 * (k % 3), 2.0, 3.0);
        });
        auto f = pano.filter(3);
        ASSERT_TRUE(f->CFilter::compute(std::make_shared<CCommand>(pano.cache())));
        cv::Mat_<int> labels;
        cv::Mat_<cv::Vec3d> points, normals;
        f->createSuperPixel(labels, points, normals);
        EXPECT_EQ(labels(2, 5), Label::LabelNoData);
        EXPECT_EQ(labels(2, 1), faces.a);
        cv::Vec3d sum = 10.0 * cv::Vec3d(B[0], B[1], B[2]) + 15.0 * cv::Vec3d(A[0], A[1], A[2]);
        const cv::Vec3d mean = sum / cv::norm(sum);
        EXPECT_LT(cv::norm(normals(2, 1) - mean), 1e-6);
        EXPECT_NEAR(points(2, 1)[0], 1.0 + 0.0001 * (8 * 1 + 8 * 2) / 25.0, 1e-12);
    }
    {
        CellPanorama pano(2, 4, 5, A);
        const cv::Mat_<int> labels = pano.labels(pano.cache());
        EXPECT_EQ(cv::countNonZero(labels != int(Label::LabelNoData)), 0);
    }
    {
        CellPanorama pano(5, 5, 1, A);
        const cv::Mat_<int> labels = pano.labels(pano.cache());
        EXPECT_EQ(labels(2, 2), faces.a);
    }
}

// The columns of cells are read in groups from each task's first column;
// any task count, in both row orders, gives the same labels and means
// (every cell's points differ, so a column read from the wrong place shows).
TEST(CFilterExtractPlanesTest, SuperpixelsDoNotDependOnTheTaskCount)
{
    CFilterExtractPlanes probe(QStringLiteral("probe"));
    const Faces faces(probe);
    const cv::Vec3f normals[3] = {faces.normal(faces.a), faces.normal(faces.b), faces.normal(faces.c)};
    CellPanorama pano(8, 45, 4, normals[0], 30, 179);
    for (int j = 0; j < 8; ++j) {
        for (int i = 0; i < 45; ++i) {
            pano.cell(j, i, [&](int, cv::Vec3f &n, cv::Vec3d &q) {
                n = normals[(7 * i + 3 * j) % 5 % 3];
                q = cv::Vec3d(2.0 + 0.001 * i, 0.5 + 0.001 * j, 0.25);
            });
        }
    }
    for (const bool topDown : {true, false}) {
        cv::Mat first[3];
        for (const int threads : {1, 2, 5}) {
            auto f = pano.filter(threads);
            ASSERT_TRUE(f->CFilter::compute(std::make_shared<CCommand>(pano.cache(topDown))));
            cv::Mat_<int> labels;
            cv::Mat_<cv::Vec3d> points, means;
            ASSERT_TRUE(f->createSuperPixel(labels, points, means));
            const cv::Mat results[3] = {labels, points, means};
            for (int k = 0; k < 3; ++k) {
                if (first[k].empty()) {
                    first[k] = results[k].clone();
                } else {
                    EXPECT_TRUE(filtertest::sameBytes(results[k], first[k]))
                        << topDown << " " << threads << " " << k;
                }
            }
        }
        EXPECT_GT(cv::countNonZero(cv::Mat_<int>(first[0]) >= 0), 45);
    }
}

// A stop request before the run leaves every cell unprocessed.
TEST(CFilterExtractPlanesTest, StopRequestLeavesCellsUnprocessed)
{
    CFilterExtractPlanes probe(QStringLiteral("probe"));
    const Faces faces(probe);
    CellPanorama pano(5, 6, 5, faces.normal(faces.a));
    auto f = pano.filter();
    ASSERT_TRUE(f->CFilter::compute(std::make_shared<CCommand>(pano.cache())));
    f->setTryStop(true);
    cv::Mat_<int> labels;
    cv::Mat_<cv::Vec3d> points, normals;
    f->createSuperPixel(labels, points, normals);
    EXPECT_EQ(labels(2, 2), Label::LabelUnprocessed);
    EXPECT_EQ(f->initGraph(labels, points, normals).size(), 0);
}

// Graph cases on hand-made label grids (-2 = no patch). The expected
// patches are given as cell sets with their ids.
TEST(CFilterExtractPlanesTest, GraphCases)
{
    CFilterExtractPlanes filter(QStringLiteral("ExtractPlanes"));
    const Faces faces(filter);
    const int A = faces.a, B = faces.b, C = faces.c, _ = -2;
    struct Expected {
        int id;
        std::set<std::pair<int, int>> cells;
    };
    struct Case {
        const char *name;
        std::vector<std::vector<int>> grid;
        std::vector<Expected> patches;
    };
    const std::vector<Case> cases = {
        {"4-neighbours of one face merge, diagonal ones do not",
         {{A, _, _, _, _}, {_, A, _, _, A}, {_, _, A, A, _}, {_, _, _, _, A}},
         {{A, {{0, 0}}}, {A, {{1, 1}}}, {A, {{2, 2}, {2, 3}}}, {A, {{1, 4}}}, {A, {{3, 4}}}}},
        {"first and last columns are neighbours", {{A, _, _, A}, {_, A, _, _}}, {{A, {{0, 0}, {0, 3}}}, {A, {{1, 1}}}}},
        {"an adjacent face joins the larger patch and takes its id",
         {{A, A, A, B}, {C, _, _, _}},
         {{A, {{0, 0}, {0, 1}, {0, 2}, {0, 3}}}, {C, {{1, 0}}}}},
        {"a lone patch of a far face stays", {{C, _}, {_, _}}, {{C, {{0, 0}}}}},
        {"no face label gives no patch", {{_, -3}, {-6, -1}}, {}},
    };
    for (const Case &c : cases) {
        cv::Mat_<int> labels(int(c.grid.size()), int(c.grid[0].size()));
        for (int r = 0; r < labels.rows; ++r) {
            for (int k = 0; k < labels.cols; ++k) {
                labels(r, k) = c.grid[size_t(r)][size_t(k)];
            }
        }
        Graph graph = filter.initGraph(labels, cv::Mat_<cv::Vec3d>(), cv::Mat_<cv::Vec3d>());
        expectConsistent(graph);
        QMap<int, QList<int>> adjacency = filter.getFaceAdjacency();
        kvtest::LogCapture log(kvtest::LogCapture::Simplify);
        filter.mergeGraph(graph, adjacency);
        expectConsistent(graph);
        std::vector<std::pair<int, std::set<std::pair<int, int>>>> got, want;
        for (const auto &p : graph) {
            got.emplace_back(p->id, cellSet(p));
        }
        for (const Expected &e : c.patches) {
            want.emplace_back(e.id, e.cells);
        }
        std::sort(got.begin(), got.end());
        std::sort(want.begin(), want.end());
        EXPECT_EQ(got, want) << c.name;
        if (c.patches.empty()) {
            EXPECT_EQ(log.lines().filter(QStringLiteral("MergeCount: 0 GraphSize: 0")).size(), 2) << log.text().toStdString();
        }
        releasePatchletGraph(graph);
    }
}

// Merge choices follow the order in which neighbours were linked (up, down,
// left, right), so the cell order of a merged patch is fixed: in a 2 x 2
// block of one face the bottom-right cell joins the one above it first.
TEST(CFilterExtractPlanesTest, MergeOrderFollowsLinkOrder)
{
    CFilterExtractPlanes filter(QStringLiteral("ExtractPlanes"));
    const int A = Faces(filter).a;
    cv::Mat_<int> labels = (cv::Mat_<int>(2, 2) << A, A, A, A);
    for (int run = 0; run < 2; ++run) {
        Graph graph = filter.initGraph(labels, cv::Mat_<cv::Vec3d>(), cv::Mat_<cv::Vec3d>());
        QMap<int, QList<int>> adjacency = filter.getFaceAdjacency();
        filter.mergeGraph(graph, adjacency);
        ASSERT_EQ(graph.size(), 1);
        const QList<QPair<int, int>> order = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
        EXPECT_EQ(graph[0]->cells, order);
        releasePatchletGraph(graph);
    }
}

// The fused graph merges to the cell-by-cell graph's result, in every
// patch, cell, point, normal and neighbour and in their order: without face
// adjacency (the merge only sorts the fused patches by size) and with it.
// Random grids of three faces (two of them adjacent) and holes, narrow ones
// among them for the seam's cases.
TEST(CFilterExtractPlanesTest, FusedGraphEqualsTheCellByCellMerge)
{
    CFilterExtractPlanes filter(QStringLiteral("ExtractPlanes"));
    const Faces faces(filter);
    // Each patch: id, cells, points, normals and its neighbours' places in
    // the graph, all in order.
    using Patch = std::tuple<int, QList<QPair<int, int>>, QVector<cv::Vec3d>, QVector<cv::Vec3d>, std::vector<int>>;
    auto describe = [](const Graph &graph) {
        std::vector<Patch> out;
        for (const auto &p : graph) {
            std::vector<int> links;
            for (const auto &n : p->neighbours) {
                links.push_back(int(graph.indexOf(n)));
            }
            out.emplace_back(p->id, p->cells, p->points, p->normals, links);
        }
        return out;
    };
    cv::RNG rng(11);
    const std::vector<cv::Size> sizes = {{1, 6}, {2, 5}, {3, 4}, {7, 9}, {17, 12}, {40, 30}, {120, 90}};
    const int labels3[] = {faces.a, faces.b, faces.c, Label::LabelRough};
    for (const cv::Size &size : sizes) {
        for (int run = 0; run < 4; ++run) {
            SCOPED_TRACE(testing::Message() << size << " run " << run);
            // Blobs: a cell mostly repeats its left or upper neighbour.
            cv::Mat_<int> labels(size);
            cv::Mat_<cv::Vec3d> points(size), normals(size);
            for (int r = 0; r < size.height; ++r) {
                for (int c = 0; c < size.width; ++c) {
                    const int roll = rng.uniform(0, 10);
                    int label = labels3[rng.uniform(0, 4)];
                    if (roll < 4 && c > 0) {
                        label = labels(r, c - 1);
                    } else if (roll < 8 && r > 0) {
                        label = labels(r - 1, c);
                    }
                    labels(r, c) = label;
                    points(r, c) = cv::Vec3d(rng.uniform(-5.0, 5.0), r, c);
                    normals(r, c) = cv::Vec3d(c, r, rng.uniform(-1.0, 1.0));
                }
            }
            for (const bool adjacent : {false, true}) {
                QMap<int, QList<int>> adjacency = adjacent ? filter.getFaceAdjacency() : QMap<int, QList<int>>();
                Graph cellByCell = filter.initGraph(labels, points, normals);
                filter.mergeGraph(cellByCell, adjacency);
                Graph fused = filter.initFusedGraph(labels, points, normals);
                filter.mergeGraph(fused, adjacency);
                EXPECT_EQ(describe(fused), describe(cellByCell)) << adjacent;
                releasePatchletGraph(cellByCell);
                releasePatchletGraph(fused);
            }
        }
    }
}

// Area per cell w^2 / max(cos, 0.1), w = S * (2 pi / columns) * |p|; a
// cell seen edge-on adds a finite area, one facing away adds nothing.
TEST(CFilterExtractPlanesTest, AreasOfCells)
{
    CFilterExtractPlanes filter(QStringLiteral("ExtractPlanes"));
    auto scan = std::make_shared<ElementScan>();
    scan->setPanoCols(360);
    filter.setElement(scan);
    filter.setSuperPixelSize(5);
    const double w = 5.0 * (2.0 * M_PI / 360.0) * 2.0;
    const cv::Vec3d p(2.0, 0.0, 0.0);
    struct Case {
        const char *name;
        cv::Vec3d normal;
        double area;
    };
    const std::vector<Case> cases = {
        {"facing the scanner", {-1, 0, 0}, w * w},
        {"at 60 degrees", {-0.5, std::sqrt(0.75), 0}, w * w / 0.5},
        {"edge-on", {0, 1, 0}, w * w / 0.1},
        {"nearly edge-on", {-0.01, 1, 0}, w * w / 0.1},
        {"facing away", {1, 0, 0}, 0.0},
    };
    Graph graph;
    for (const Case &c : cases) {
        auto patch = std::make_shared<Patchlet>();
        patch->cells.append(qMakePair(0, 0));
        patch->points.append(p);
        patch->normals.append(c.normal / cv::norm(c.normal));
        graph.append(patch);
    }
    filter.computeAreas(graph);
    for (int i = 0; i < graph.size(); ++i) {
        EXPECT_NEAR(graph[i]->area, cases[size_t(i)].area, 1e-12) << cases[size_t(i)].name;
        EXPECT_EQ(graph[i]->superPixelSize, 5);
    }
    // A patch sums its cells.
    auto two = std::make_shared<Patchlet>();
    two->points = {p, 2.0 * p};
    two->normals = {cv::Vec3d(-1, 0, 0), cv::Vec3d(-1, 0, 0)};
    Graph one = {two};
    filter.computeAreas(one);
    EXPECT_NEAR(two->area, w * w * 5.0, 1e-12);
}

// One cell of 5 x 5 panorama pixels (3600 columns: 0.5 degrees a cell) on a
// plane, seen at several polar angles. The exact area of the cell's footprint
// comes from integrating over the plane: on a horizontal plane at height h,
// the ring between polar angles t0 and t1 over an azimuth span a covers
// a h^2 (tan^2 t1 - tan^2 t0) / 2; on the wall x = d, the cell between
// azimuths -a/2 and a/2 and polar angles t0 and t1 covers
// (cot t0 - cot t1) times the integral of sqrt(d^2 + y^2) for |y| below
// d tan(a/2).
TEST(CFilterExtractPlanesTest, CellAreaMatchesItsFootprintOnThePlane)
{
    constexpr int columns = 3600, S = 5;
    const double span = S * 2.0 * M_PI / columns;
    const double deg = M_PI / 180.0;
    CFilterExtractPlanes filter(QStringLiteral("ExtractPlanes"));
    auto scan = std::make_shared<ElementScan>();
    scan->setPanoCols(columns);
    filter.setElement(scan);
    filter.setSuperPixelSize(S);

    struct Case {
        const char *name;
        double polarDegrees;
        double azimuthDegrees;
        char plane; // 'c' ceiling 2 m above, 'f' floor 1.6 m below, 'w' wall 4 m ahead
    };
    const std::vector<Case> cases = {
        {"ceiling near the zenith", 8.0, 0.0, 'c'},    {"ceiling at 30 degrees", 30.0, 40.0, 'c'},
        {"ceiling at 60 degrees", 60.0, 200.0, 'c'},   {"floor below the scanner", 165.0, 0.0, 'f'},
        {"floor at 120 degrees", 120.0, 300.0, 'f'},   {"wall above the horizon", 40.0, 0.0, 'w'},
        {"wall at the horizon", 90.0, 0.0, 'w'},       {"wall below the horizon", 135.0, 0.0, 'w'},
    };
    Graph graph;
    std::vector<double> exact;
    for (const Case &c : cases) {
        const double t = c.polarDegrees * deg, phi = c.azimuthDegrees * deg;
        const double t0 = t - span / 2.0, t1 = t + span / 2.0;
        const cv::Vec3d dir(std::sin(t) * std::cos(phi), std::sin(t) * std::sin(phi), std::cos(t));
        cv::Vec3d normal;
        double distance = 0.0;
        if (c.plane == 'w') {
            const double d = 4.0, y = d * std::tan(span / 2.0);
            const double rowIntegral = y * std::sqrt(d * d + y * y) + d * d * std::asinh(y / d);
            exact.push_back(rowIntegral * (1.0 / std::tan(t0) - 1.0 / std::tan(t1)));
            distance = d / dir[0];
            normal = cv::Vec3d(-1, 0, 0);
        } else {
            const double h = c.plane == 'c' ? 2.0 : 1.6;
            exact.push_back(span * h * h / 2.0 * std::abs(std::pow(std::tan(t1), 2) - std::pow(std::tan(t0), 2)));
            distance = h / std::abs(dir[2]);
            normal = cv::Vec3d(0, 0, c.plane == 'c' ? -1.0 : 1.0);
        }
        auto patch = std::make_shared<Patchlet>();
        patch->cells.append(qMakePair(0, 0));
        patch->points.append(distance * dir);
        patch->normals.append(normal);
        graph.append(patch);
    }
    filter.computeAreas(graph);
    for (std::size_t i = 0; i < cases.size(); ++i) {
        EXPECT_NEAR(graph[int(i)]->area, exact[i], 2e-3 * exact[i]) << cases[i].name;
    }
}

// A scanner 1.5 m above the floor of a hall 12 m x 8 m x 3.5 m, at (3, 3)
// from a corner, sees every face through a full panorama (polar angle 0 to
// pi over the rows). One patch per face gathers the cells whose central ray
// meets that face; the patch areas add up to the faces' areas.
TEST(CFilterExtractPlanesTest, AreasOfAHallsFacesAddUpToTheirSize)
{
    constexpr int columns = 2880, rows = 1440, S = 4;
    const double step = 2.0 * M_PI / columns;
    const cv::Vec3d low(-3.0, -3.0, -1.5), high(9.0, 5.0, 2.0); // faces relative to the scanner
    const double lx = high[0] - low[0], ly = high[1] - low[1], lz = high[2] - low[2];
    struct Face {
        const char *name;
        cv::Vec3d normal; // facing into the hall
        double area;
    };
    const std::vector<Face> faces = {
        {"wall at -x", {1, 0, 0}, ly * lz},  {"wall at +x", {-1, 0, 0}, ly * lz}, {"wall at -y", {0, 1, 0}, lx * lz},
        {"wall at +y", {0, -1, 0}, lx * lz}, {"floor", {0, 0, 1}, lx * ly},       {"ceiling", {0, 0, -1}, lx * ly},
    };
    Graph graph;
    for (std::size_t f = 0; f < faces.size(); ++f) {
        graph.append(std::make_shared<Patchlet>());
    }
    for (int r = 0; r < rows / S; ++r) {
        for (int c = 0; c < columns / S; ++c) {
            const double t = (r * S + S / 2.0) * step, phi = (c * S + S / 2.0) * step;
            const cv::Vec3d dir(std::sin(t) * std::cos(phi), std::sin(t) * std::sin(phi), std::cos(t));
            double nearest = std::numeric_limits<double>::infinity();
            int face = -1;
            for (int axis = 0; axis < 3; ++axis) {
                if (std::abs(dir[axis]) < 1e-12) {
                    continue;
                }
                const bool upper = dir[axis] > 0.0;
                const double hit = (upper ? high[axis] : low[axis]) / dir[axis];
                if (hit < nearest) {
                    nearest = hit;
                    face = 2 * (axis == 0 ? 0 : axis == 1 ? 1 : 2) + (upper ? 1 : 0);
                }
            }
            const std::shared_ptr<Patchlet> &patch = graph[face];
            patch->cells.append(qMakePair(r, c));
            patch->points.append(nearest * dir);
            patch->normals.append(faces[std::size_t(face)].normal);
        }
    }
    CFilterExtractPlanes filter(QStringLiteral("ExtractPlanes"));
    auto scan = std::make_shared<ElementScan>();
    scan->setPanoCols(columns);
    filter.setElement(scan);
    filter.setSuperPixelSize(S);
    filter.computeAreas(graph);
    for (std::size_t f = 0; f < faces.size(); ++f) {
        EXPECT_NEAR(graph[int(f)]->area, faces[f].area, 0.02 * faces[f].area) << faces[f].name;
    }
}

// Two faces side by side on a panorama of 23 x 27 pixels (grid 5 x 6 of
// 5-pixel cells): the crease between them splits two patches, the sheet is
// 25 x 30 pixels with one colour per patch and black elsewhere (also past
// the picture, to the edge of its tiles), the skip
// is logged under the limit 0, and a bottom-up cache gives the same sheet.
TEST(CFilterExtractPlanesTest, ComputeWritesTheSuperpixelSheet)
{
    CFilterExtractPlanes probe(QStringLiteral("probe"));
    const Faces faces(probe);
    cv::Mat first;
    for (const bool topDown : {true, false}) {
        CellPanorama pano(5, 6, 5, faces.normal(faces.a), 23, 27);
        for (int j = 0; j < 5; ++j) {
            for (int i = 3; i < 6; ++i) {
                pano.fill(j, i, faces.normal(faces.c));
            }
        }
        auto cache = pano.cache(topDown);
        auto f = pano.filter();
        f->setMaxPlanes(0);
        f->setDestSheet(SHEET_PANOSUPERPIX);
        kvtest::LogCapture log(kvtest::LogCapture::Simplify);
        ASSERT_TRUE(f->compute(std::make_shared<CCommand>(cache)));
        EXPECT_TRUE(log.contains(QStringLiteral("Skip extract plane representation")));
        EXPECT_TRUE(f->getPlanes().isEmpty());
        const Graph graph = f->getPatchlets();
        ASSERT_EQ(graph.size(), 2);
        EXPECT_EQ(graph[0]->id, faces.a);
        EXPECT_EQ(cellSet(graph[0]), (std::set<std::pair<int, int>>{{1, 0}, {1, 1}, {2, 0}, {2, 1}, {3, 0}, {3, 1}}));
        EXPECT_EQ(graph[1]->id, faces.c);
        EXPECT_EQ(cellSet(graph[1]), (std::set<std::pair<int, int>>{{1, 4}, {2, 4}, {3, 4}}));

        ASSERT_TRUE(cache->hasSheet(SHEET_PANOSUPERPIX));
        // The sheet's tiles (16 x 16) reach past the picture: black there.
        const cv::Mat sheet = readSheet(*cache, SHEET_PANOSUPERPIX, 32, 32);
        ASSERT_EQ(sheet.type(), CV_8UC3);
        ASSERT_EQ(sheet.size(), cv::Size(32, 32));
        const cv::Mat hues = cv::matrix2ColorCyclic((cv::Mat_<int>(1, 2) << 1, 2), 0, 319, 20.0);
        for (int y = 0; y < 32; ++y) {
            for (int x = 0; x < 32; ++x) {
                const int j = y / 5, i = x / 5;
                cv::Vec3b expected(0, 0, 0);
                if (y >= 25 || x >= 30) {
                    // past the picture
                } else if (j >= 1 && j <= 3 && i <= 1) {
                    expected = hues.at<cv::Vec3b>(0, 0);
                } else if (j >= 1 && j <= 3 && i == 4) {
                    expected = hues.at<cv::Vec3b>(0, 1);
                }
                ASSERT_EQ(sheet.at<cv::Vec3b>(y, x), expected) << x << " " << y;
            }
        }
        if (!first.empty()) {
            EXPECT_TRUE(filtertest::sameBytes(sheet, first));
        }
        first = sheet;
    }
}

// Plane features from patches, on a panorama without data but for the
// patches' cells, whose points lie on the plane x = 2: a row of three cells
// is outlined by the 3 x 5 block of cells around it (corners on the centres
// of the block's corner cells), fitted, and bounded by the valid points
// nearest the corners (closed like the outline); a plane below the minimum
// area is detached from the scan again; patches of one or two cells never
// become planes, even as the largest ones.
TEST(CFilterExtractPlanesTest, PlanesFromPatches)
{
    CFilterExtractPlanes probe(QStringLiteral("probe"));
    const Faces faces(probe);
    const cv::Vec3f X(-1, 0, 0);
    auto makePano = [&](const std::vector<std::pair<int, int>> &cells) {
        CellPanorama pano(7, 9, 5, cv::Vec3f(0, 0, 0));
        pano.planar();
        for (const auto &c : cells) {
            pano.fill(c.first, c.second, X);
        }
        return pano;
    };
    {
        CellPanorama pano = makePano({{3, 2}, {3, 3}, {3, 4}});
        auto f = pano.filter();
        f->setMinimumArea(0.0);
        ASSERT_TRUE(f->compute(std::make_shared<CCommand>(pano.cache())));
        ASSERT_EQ(f->getPlanes().size(), 1);
        const auto plane = f->getPlanes()[0];
        EXPECT_EQ(plane->getParent(), pano.scan);
        const QPolygonF outline = plane->getPolygon();
        ASSERT_EQ(outline.size(), 5);
        EXPECT_EQ(outline.first(), outline.last());
        const std::set<std::pair<double, double>> corners(
            {{7.5, 12.5}, {27.5, 12.5}, {27.5, 22.5}, {7.5, 22.5}});
        std::set<std::pair<double, double>> got;
        for (int i = 0; i < 4; ++i) {
            got.insert({outline[i].x(), outline[i].y()});
        }
        EXPECT_EQ(got, corners);
        const cv::Mat_<double> p = plane->getPosition();
        ASSERT_EQ(p.total(), 4u);
        EXPECT_NEAR(std::abs(p(0)), 1.0, 1e-9);
        EXPECT_NEAR(p(1), 0.0, 1e-9);
        EXPECT_NEAR(p(2), 0.0, 1e-9);
        EXPECT_NEAR(p(3) / p(0), -2.0, 1e-9);
        const QList<cv::Mat_<double>> boundary = plane->getBoundary();
        ASSERT_EQ(boundary.size(), 5);
        for (int i = 0; i < 5; ++i) {
            // The centre pixel of the corner cell: (2, 0.01 x, 0.01 y).
            const double x = outline[i].x() - 0.5, y = outline[i].y() - 0.5;
            EXPECT_NEAR(boundary[i](0), 2.0, 1e-9);
            EXPECT_NEAR(boundary[i](1), 0.01 * x, 1e-9) << i;
            EXPECT_NEAR(boundary[i](2), 0.01 * y, 1e-9) << i;
        }
        EXPECT_EQ(cv::norm(boundary.first() - boundary.last()), 0.0);
    }
    {
        CellPanorama pano = makePano({{3, 2}, {3, 3}, {3, 4}});
        auto f = pano.filter();
        kvtest::LogCapture log(kvtest::LogCapture::Simplify);
        ASSERT_TRUE(f->compute(std::make_shared<CCommand>(pano.cache())));
        EXPECT_TRUE(f->getPlanes().isEmpty());
        EXPECT_TRUE(log.contains(QStringLiteral("Plane is too small:")));
        EXPECT_TRUE(pano.scan->getChildList().isEmpty());
    }
    {
        CellPanorama pano = makePano({{2, 2}, {2, 3}, {4, 6}});
        auto f = pano.filter();
        f->setMinimumArea(0.0);
        ASSERT_TRUE(f->compute(std::make_shared<CCommand>(pano.cache())));
        EXPECT_EQ(f->getPatchlets().size(), 2);
        EXPECT_TRUE(f->getPlanes().isEmpty());
        EXPECT_TRUE(pano.scan->getChildList().isEmpty());
    }
}

// A wall across the first/last column of a full-circle panorama is one
// patch and one plane: outlined in one piece, its polygon runs on past the
// panorama's width and its points are read across the seam.
TEST(CFilterExtractPlanesTest, WallAcrossTheSeamIsOnePlane)
{
    const cv::Vec3f X(-1, 0, 0);
    CellPanorama pano(7, 12, 5, cv::Vec3f(0, 0, 0));
    pano.planar();
    for (int j = 2; j <= 4; ++j) {
        for (const int i : {0, 1, 10, 11}) {
            pano.fill(j, i, X);
        }
    }
    auto f = pano.filter();
    f->setMinimumArea(0.0);
    ASSERT_TRUE(f->compute(std::make_shared<CCommand>(pano.cache())));
    ASSERT_EQ(f->getPatchlets().size(), 1);
    EXPECT_EQ(f->getPatchlets()[0]->cells.size(), 12);
    ASSERT_EQ(f->getPlanes().size(), 1);
    const auto plane = f->getPlanes()[0];
    const QRectF bounds = plane->getPolygon().boundingRect();
    // Cell centres of columns 10 and 11, then of 0 and 1 (and the grown
    // column 2) after the 60 pixel columns.
    EXPECT_DOUBLE_EQ(bounds.left(), 52.5);
    EXPECT_DOUBLE_EQ(bounds.right(), 72.5);
    const cv::Mat_<double> p = plane->getPosition();
    ASSERT_EQ(p.total(), 4u);
    EXPECT_NEAR(std::abs(p(0)), 1.0, 1e-9);
    EXPECT_NEAR(p(3) / p(0), -2.0, 1e-9);
    // Every outline corner found its point, those past the width on the
    // panorama's first columns.
    const QList<cv::Mat_<double>> boundary = plane->getBoundary();
    ASSERT_EQ(boundary.size(), plane->getPolygon().size());
    for (int i = 0; i < boundary.size(); ++i) {
        const double x = plane->getPolygon()[i].x() - 0.5;
        EXPECT_NEAR(boundary[i](1), 0.01 * (x >= 60 ? x - 60 : x), 1e-9) << i;
    }
}

// Missing sheets and bad settings refuse the run and keep the last results;
// a destination other than the superpixel sheet writes no sheet.
TEST(CFilterExtractPlanesTest, RefusalsKeepEarlierResultsAndOtherDestinationsWriteNothing)
{
    CFilterExtractPlanes probe(QStringLiteral("probe"));
    const Faces faces(probe);
    CellPanorama pano(5, 6, 5, faces.normal(faces.a));
    auto cache = pano.cache();
    auto f = pano.filter();
    f->setMaxPlanes(0);
    f->setDestSheet(SHEET_PANONORMALS);
    ASSERT_TRUE(f->compute(std::make_shared<CCommand>(cache)));
    EXPECT_FALSE(cache->hasSheet(SHEET_PANOSUPERPIX));
    const Graph before = f->getPatchlets();
    ASSERT_EQ(before.size(), 1);
    EXPECT_EQ(before[0]->cells.size(), 18);

    {
        kvtest::LogCapture log(kvtest::LogCapture::Simplify);
        EXPECT_FALSE(f->compute(std::make_shared<CCommand>(pano.cache(true, false))));
        EXPECT_TRUE(log.contains(QStringLiteral("CFilterExtractPlanes::compute Points/Normals/Depth Sheet is not "
                                                "available")))
            << log.text().toStdString();
    }
    f->setSuperPixelSize(0);
    EXPECT_FALSE(f->compute(std::make_shared<CCommand>(cache)));
    EXPECT_FALSE(f->compute(std::make_shared<CCommand>(nullptr)));
    EXPECT_EQ(f->getPatchlets(), before);
    EXPECT_EQ(before[0]->cells.size(), 18);
}

// The patches of a run end once a second run replaced them, whether the
// filter alone holds them or a scan keeps a copy of the list (as the
// panorama loader does with a new filter per run).
TEST(CFilterExtractPlanesTest, SecondRunReleasesTheFirstRunsPatches)
{
    CFilterExtractPlanes probe(QStringLiteral("probe"));
    const Faces faces(probe);
    CellPanorama pano(6, 6, 5, faces.normal(faces.a));
    pano.fill(3, 2, faces.normal(faces.c));
    auto cache = pano.cache();
    auto weakly = [](const Graph &g) {
        std::vector<std::weak_ptr<Patchlet>> w;
        for (const auto &p : g) {
            w.push_back(p);
        }
        return w;
    };
    auto expired = [](const std::vector<std::weak_ptr<Patchlet>> &w) {
        return !w.empty() && std::all_of(w.begin(), w.end(), [](const auto &p) { return p.expired(); });
    };

    auto f = pano.filter();
    f->setMaxPlanes(0);
    ASSERT_TRUE(f->compute(std::make_shared<CCommand>(cache)));
    ASSERT_GT(f->getPatchlets().size(), 1);
    const auto firstRun = weakly(f->getPatchlets());
    ASSERT_TRUE(f->compute(std::make_shared<CCommand>(cache)));
    EXPECT_TRUE(expired(firstRun));

    auto scan = pano.scan;
    for (int run = 0; run < 2; ++run) {
        auto g = pano.filter();
        g->setMaxPlanes(0);
        ASSERT_TRUE(g->compute(std::make_shared<CCommand>(cache)));
        scan->setPatchlets(g->getPatchlets());
    }
    const auto held = weakly(scan->getPatchlets());
    EXPECT_FALSE(expired(held));
    auto g = pano.filter();
    g->setMaxPlanes(0);
    ASSERT_TRUE(g->compute(std::make_shared<CCommand>(cache)));
    scan->setPatchlets(g->getPatchlets());
    EXPECT_TRUE(expired(held));
    scan->setPatchlets({});
}

// The room of the project script, Scan_A (cells of 3 pixels at 1 degree):
// the six largest patches by area lie on the floor, the ceiling and the
// four walls, one face each (the far wall is cut by the pillar and by the
// panorama's seam, so its largest piece is the smallest of the six); the
// patches and the sheet do not depend on the task count or the cache's row
// order.
TEST(CFilterExtractPlanesTest, RoomsLargestPatchesAreItsSixFaces)
{
    filtertest::Room room(360);
    ASSERT_TRUE(room.made) << "room project not made (python3, scan converter)";
    cv::Mat firstSheet;
    std::vector<std::vector<std::pair<int, int>>> firstCells;
    for (const bool topDown : {true, false}) {
        auto scan = room.scanA();
        auto cache = makeCache(topDown);
        ASSERT_TRUE(cache->importZRDScan(scan, SHEET_PANOPOINTS | SHEET_PANOVALID));
        auto command = std::make_shared<CCommand>(cache);
        auto depth = std::make_shared<CFilterCreateDepth>(QStringLiteral("CreateDepth"));
        depth->setSourceSheet(SHEET_PANOPOINTS);
        depth->setDestSheet(SHEET_PANODEPTH);
        ASSERT_TRUE(depth->compute(command));
        auto normals = std::make_shared<CFilterCreateNormalSheet>(QStringLiteral("CreateNormalSheet"));
        normals->setElement(scan);
        normals->setSourceSheet(SHEET_PANODEPTH);
        normals->setDestSheet(SHEET_PANONORMALS);
        normals->setMaxPatchSize(0.1);
        ASSERT_TRUE(normals->compute(command));

        auto f = std::make_shared<CFilterExtractPlanes>(QStringLiteral("ExtractPlanes"));
        f->setElement(scan);
        f->setSuperPixelSize(3);
        f->setMaxPlanes(0);
        f->setDestSheet(SHEET_PANOSUPERPIX);
        f->setNumThreads(topDown ? 1 : 3);
        ASSERT_TRUE(f->compute(command));
        Graph graph = f->getPatchlets();
        std::vector<std::vector<std::pair<int, int>>> cells;
        for (const auto &p : graph) {
            const auto set = cellSet(p);
            cells.emplace_back(set.begin(), set.end());
        }
        const cv::Mat sheet = readSheet(*cache, SHEET_PANOSUPERPIX, int(scan->getPanoRows()),
                                        int(scan->getPanoCols()));
        if (!firstSheet.empty()) {
            EXPECT_EQ(cells, firstCells);
            EXPECT_TRUE(filtertest::sameBytes(sheet, firstSheet));
            break;
        }
        firstSheet = sheet;
        firstCells = cells;

        std::stable_sort(graph.begin(), graph.end(), [](const auto &a, const auto &b) { return a->area > b->area; });
        ASSERT_GE(graph.size(), 6);
        // Room planes (axis, world coordinate): walls x, walls y, floor, ceiling.
        const std::vector<std::pair<int, double>> planes = {{0, -5.0}, {0, 5.0}, {1, -3.0},
                                                            {1, 3.0},  {2, 0.0}, {2, 3.0}};
        std::set<int> found;
        for (int k = 0; k < 6; ++k) {
            int plane = -1;
            for (size_t i = 0; i < planes.size(); ++i) {
                int on = 0;
                for (const cv::Vec3d &p : graph[k]->points) {
                    const int axis = planes[i].first;
                    on += std::abs(p[axis] + filtertest::kScanAPosition[axis] - planes[i].second) < 0.01 ? 1 : 0;
                }
                if (on == graph[k]->points.size()) {
                    plane = int(i);
                }
            }
            EXPECT_GE(plane, 0) << "patch " << k << " of " << graph[k]->cells.size() << " cells, area "
                                << graph[k]->area << " lies on no room face";
            found.insert(plane);
        }
        EXPECT_EQ(found.size(), 6u);

        // Plane features of every patch (limit -1): those of the six faces
        // against Open3D's plane segmentation of the points inside their
        // outlines (segment_plane repeated on what is left, the plane of
        // most inliers kept), seeded.
        const QString python = kvtest::pythonWith(QStringLiteral("open3d"));
        ASSERT_FALSE(python.isEmpty()) << "python3-open3d missing (scripts/install-deps.sh)";
        auto withPlanes = std::make_shared<CFilterExtractPlanes>(QStringLiteral("ExtractPlanes"));
        withPlanes->setElement(scan);
        withPlanes->setSuperPixelSize(3);
        withPlanes->setMinimumArea(0.0);
        ASSERT_TRUE(withPlanes->compute(command));
        const cv::Mat points = readSheet(*cache, SHEET_PANOPOINTS, int(scan->getPanoRows()), int(scan->getPanoCols()));
        QByteArray input;
        std::vector<std::pair<int, cv::Vec4d>> ours;
        for (const auto &plane : withPlanes->getPlanes()) {
            const cv::Mat_<double> p = plane->getPosition();
            const cv::Vec3d n(p(0), p(1), p(2));
            int face = -1;
            for (size_t i = 0; i < planes.size(); ++i) {
                const int axis = planes[i].first;
                const double offset = planes[i].second - filtertest::kScanAPosition[axis];
                if (std::abs(n[axis]) > 0.999 && std::abs(std::abs(p(3)) - std::abs(offset)) < 0.05 &&
                    (p(3) * n[axis] > 0) == (offset < 0)) {
                    face = int(i);
                }
            }
            if (face < 0 || std::any_of(ours.begin(), ours.end(), [&](const auto &o) { return o.first == face; })) {
                continue;
            }
            ours.emplace_back(face, cv::Vec4d(p(0), p(1), p(2), p(3)));
            const QPolygonF outline = plane->getPolygon();
            const QRect box = outline.boundingRect().toAlignedRect();
            for (int y = std::max(0, box.top()); y <= std::min(points.rows - 1, box.bottom()); ++y) {
                for (int x = std::max(0, box.left()); x <= std::min(points.cols - 1, box.right()); ++x) {
                    const cv::Vec3d q = points.at<cv::Vec3d>(y, x);
                    if (q != cv::Vec3d(0, 0, 0) && outline.containsPoint(QPointF(x + 0.5, y + 0.5), Qt::OddEvenFill)) {
                        input += QByteArray::number(q[0], 'g', 12) + ' ' + QByteArray::number(q[1], 'g', 12) + ' ' +
                                 QByteArray::number(q[2], 'g', 12) + '\n';
                    }
                }
            }
            input += "plane\n";
        }
        ASSERT_EQ(ours.size(), 6u) << "a room face without its plane feature";
        const QString script = QStringLiteral(R"(
import sys
import numpy as np
import open3d as o3d
o3d.utility.random.seed(85)
for block in sys.stdin.read().split('plane\n'):
    if not block.strip():
        continue
    pts = np.loadtxt(block.strip().splitlines())
    rest, best = pts, None
    while len(rest) >= max(50, len(pts) // 10):
        cloud = o3d.geometry.PointCloud(o3d.utility.Vector3dVector(rest))
        model, inliers = cloud.segment_plane(distance_threshold=0.005, ransac_n=3, num_iterations=2000)
        if best is None or len(inliers) > best[1]:
            best = (model, len(inliers))
        keep = np.ones(len(rest), dtype=bool)
        keep[inliers] = False
        rest = rest[keep]
    a, b, c, d = best[0]
    n = (a * a + b * b + c * c) ** 0.5
    print(a / n, b / n, c / n, d / n)
)");
        QStringList lines;
        ASSERT_NO_FATAL_FAILURE(kvtest::runPythonScript(python, script, input, lines));
        ASSERT_EQ(lines.size(), 6);
        for (size_t i = 0; i < ours.size(); ++i) {
            const QStringList v = lines[int(i)].split(' ', Qt::SkipEmptyParts);
            ASSERT_EQ(v.size(), 4);
            cv::Vec4d other(v[0].toDouble(), v[1].toDouble(), v[2].toDouble(), v[3].toDouble());
            const cv::Vec4d &mine = ours[i].second;
            if (other[0] * mine[0] + other[1] * mine[1] + other[2] * mine[2] < 0) {
                other = -other;
            }
            const double cosine = std::min(1.0, other[0] * mine[0] + other[1] * mine[1] + other[2] * mine[2]);
            EXPECT_LT(std::acos(cosine) * 180.0 / M_PI, 1.0) << "face " << ours[i].first;
            EXPECT_LT(std::abs(other[3] - mine[3]), 0.01) << "face " << ours[i].first;
        }
    }
}

} // namespace

} // namespace kvt_filter_CFilterExtractPlanesTest

/*
 * Splits a scan panorama into planar patches and turns the largest ones into plane elements of the
 * scan. The constructor builds a map from normal direction to icosphere face; compute then
 * averages square cells of m_superPixelSize pixels, gives each a face index or a negative label,
 * and joins neighbouring cells into Patchlets whose outlines are fitted as planes. Labels, mean
 * points and mean normals travel as three grids of equal size, one entry per cell, rows counted in
 * the sheet's y direction. The face tables do not change after construction, so the parallel tasks
 * read them without a lock, and each task writes cells, patches or tiles of its own. The helpers
 * read m_cache and m_element, so compute runs the base class and its checks before calling them.
 */
#include "filter/CFilterExtractPlanes.h"

#include "cache/CImgCache.h"
#include "cache/HugePages.h"
#include "platform/HugePageAdvice.h"
#include "cache/MatTile.h"
#include "cache/UnfilledTiles.h"
#include "defs/ElementTypes.h"
#include "defs/SheetTypes.h"
#include "elements/ElementFactory.h"
#include "elements/ElementPlaneFeature.h"
#include "elements/ElementScan.h"
#include "elements/vector/ElementVecLine.h"
#include "geometry/Polygons.h"
#include "geometry/Sphere.h"
#include "matrix/MatAssembly.h"
#include "matrix/MatImage.h"
#include "matrix/MatPrint.h"
#include "mesh/Mesh.h"
#include "parallel/ParallelRun.h"
#include "pipeline/CCommand.h"
#include "task/FeatureFindTask.h"
#include "util/Timing.h"

#include <QDebug>
#include <QMutexLocker>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <limits>
#include <unordered_map>
#include <unordered_set>
#include <vector>

using namespace qvdefs;

namespace {

constexpr double kTwoPi = 2.0 * M_PI;
// Share of missing normals from which a cell has no data: 1 / 5.
constexpr int kNoDataDenominator = 5;
// Support a cell needs: 7 / 10 of its valid normals.
constexpr int kSupportNumerator = 7;
// The share is tested in integers as support * 10 < 7 * valid. With 16 valid normals a support of
// 11 fails (110 < 112) and 12 passes (120).
constexpr int kSupportDenominator = 10;
// Both factors multiply the scan's point accuracy. At 0.001 a single point may lie up to 0.008 off
// the cell's plane, and the deviation over the whole cell may reach 0.003.
constexpr double kOutlierFactor = 8.0;
constexpr double kRoughFactor = 3.0;
// A unit normal stored in single precision may overshoot |z| = 1 by a few
// units in the last place; such a z is the pole, not a bad direction.
constexpr float kUnitOvershoot = 1e-5f;
// Lines logged per run for normals outside the face map.
constexpr int kMaxOutsideLogs = 10;
// Smallest cosine used for the area of a cell seen at a grazing angle.
constexpr double kMinAreaCosine = 0.1;

// The comparison is exact because (0, 0, 0) is the normal sheet's mark for a pixel without a
// normal, not a small measured value.
bool isZero(const cv::Vec3f &n)
{
    return n[0] == 0.0f && n[1] == 0.0f && n[2] == 0.0f;
}

// An adjacency map as a set of (face, listed face) keys.
std::unordered_set<qint64> adjacencyKeys(const QMap<int, QList<int>> &adjacency)
{
    // The key holds the face in the upper 32 bits and the listed face in the lower 32; face 2
    // listing face 5 gives 2 * 2^32 + 5. The cast to quint32 keeps a negative index from spreading
    // its sign into the upper half.
    std::unordered_set<qint64> keys;
    for (auto it = adjacency.cbegin(); it != adjacency.cend(); ++it) {
        for (const int other : it.value()) {
            keys.insert((qint64(it.key()) << 32) ^ qint64(quint32(other)));
        }
    }
    return keys;
}

// Asks in one direction: whether the list of face names other. The key must be built exactly as in
// adjacencyKeys.
bool lists(const std::unordered_set<qint64> &keys, int face, int other)
{
    return keys.count((qint64(face) << 32) ^ qint64(quint32(other))) != 0;
}

// Drops the null entries left by removals, keeping the order.
void compactGraph(QList<std::shared_ptr<Patchlet>> &graph)
{
    graph.erase(std::remove(graph.begin(), graph.end(), nullptr), graph.end());
}


// An insertion-ordered set of patch indices: the neighbour set of a patch
// of the fusing step, walked in the order PatchletNeighbours walks its
// patches (added at the end, removals keep the order). Up to kSmall entries
// live inside the set (most patches have four neighbours); a set that
// outgrows them moves to a list of its own, searched in place up to
// kLinearLimit entries, beyond that with an index for the lookups and gaps
// (-1) where entries went. A set stays small in memory (one per cell).
class IndexNeighbours
{
public:
    // The data pointer and the count are taken before the loop, so f must not insert into or
    // remove from this same set. Changing other sets is fine, and the fusing step does so.
    template <typename F>
    void forEach(F f) const
    {
        const int *items = data();
        for (std::size_t i = 0, n = count(); i < n; ++i) {
            if (items[i] >= 0) {
                f(items[i]);
            }
        }
    }
    // The first entry for which f is true, or -1.
    template <typename F>
    int findFirst(F f) const
    {
        const int *items = data();
        for (std::size_t i = 0, n = count(); i < n; ++i) {
            if (items[i] >= 0 && f(items[i])) {
                return items[i];
            }
        }
        return -1;
    }
    // A negative index stands for a cell without a patch and is ignored, so callers can pass grid
    // lookups straight in. A value already present keeps its old place, which matters because the
    // first match decides a merge.
    void insert(int v)
    {
        if (v < 0 || find(v) >= 0) {
            return;
        }
        if (!m_large) {
            if (m_smallCount < int(kSmall)) {
                m_small[m_smallCount++] = v;
                return;
            }
            // The seventh entry no longer fits inside the set; the six inline ones are copied over
            // in order, and from here until clear the inline array is not read.
            m_large = std::make_unique<Large>();
            m_large->items.assign(m_small, m_small + m_smallCount);
            m_large->live = std::size_t(m_smallCount);
        }
        Large &large = *m_large;
        ++large.live;
        if (large.indexed) {
            // The new entry's position is the size before the push_back below, so the index has to
            // be updated first.
            large.index.emplace(v, large.items.size());
        }
        large.items.push_back(v);
        // The 25th entry switches the index on. No gaps exist yet, since a list without an index
        // closes them at once, so every item can be numbered as it stands.
        if (!large.indexed && large.items.size() > kLinearLimit) {
            large.indexed = true;
            for (std::size_t i = 0; i < large.items.size(); ++i) {
                large.index.emplace(large.items[i], i);
            }
        }
    }
    void remove(int v)
    {
        // Removing a value that is not in the set does nothing.
        const std::ptrdiff_t at = find(v);
        if (at < 0) {
            return;
        }
        if (!m_large) {
            // The later entries move down by one, so the order of the remaining ones is kept.
            std::copy(m_small + at + 1, m_small + m_smallCount, m_small + at);
            --m_smallCount;
            return;
        }
        Large &large = *m_large;
        --large.live;
        if (!large.indexed) {
            large.items.erase(large.items.begin() + at);
            return;
        }
        // Erasing would shift the positions of all later entries and make the index wrong; a gap
        // leaves them as they are.
        large.items[std::size_t(at)] = -1;
        large.index.erase(v);
        const std::size_t gaps = large.items.size() - large.live;
        // Gaps are closed once there are more than 24 of them and they outnumber the live entries.
        // With 60 places, 29 live entries leave 31 gaps and trigger it, while 30 live entries do
        // not. The rebuild is thus spread over many removals.
        if (gaps > kLinearLimit && gaps > large.live) {
            large.items.erase(std::remove(large.items.begin(), large.items.end(), -1), large.items.end());
            large.index.clear();
            for (std::size_t i = 0; i < large.items.size(); ++i) {
                large.index.emplace(large.items[i], i);
            }
        }
    }
    void clear()
    {
        // Frees the list and its index and returns the set to inline storage, so a patch that has
        // been merged away holds no heap memory.
        m_large.reset();
        m_smallCount = 0;
    }

private:
    static constexpr std::size_t kSmall = 6;
    static constexpr std::size_t kLinearLimit = 24;

    // items keeps the insertion order and holds -1 for a gap once indexed is set; index maps a
    // value to its place in items; live counts the entries that are not gaps. indexed is not
    // turned off again while the list exists.
    struct Large {
        std::vector<int> items;
        std::unordered_map<int, std::size_t> index;
        std::size_t live = 0;
        bool indexed = false;
    };

    // The pointer holds until the next change of the set, as an insertion may move the list or
    // switch from the inline array to it.
    const int *data() const { return m_large ? m_large->items.data() : m_small; }
    std::size_t count() const { return m_large ? m_large->items.size() : std::size_t(m_smallCount); }

    // Gives the position in items, not the value, or -1 when v is absent. The linear scan runs on
    // lists without gaps, because gaps appear in indexed lists alone.
    std::ptrdiff_t find(int v) const
    {
        if (m_large && m_large->indexed) {
            const auto it = m_large->index.find(v);
            return it == m_large->index.end() ? -1 : std::ptrdiff_t(it->second);
        }
        const int *items = data();
        for (std::size_t i = 0, n = count(); i < n; ++i) {
            if (items[i] == v) {
                return std::ptrdiff_t(i);
            }
        }
        return -1;
    }

    int m_small[kSmall] = {};
    int m_smallCount = 0;
    // Owning the list through a unique_ptr makes the set movable but not copyable; initFusedGraph
    // creates its vector of sets at full size and does not grow it.
    std::unique_ptr<Large> m_large;
};

// The fusing step's arrays, one or more entries per cell: huge pages where
// the system offers them.
template <typename T>
using BigVector = std::vector<T, imgcache::HugePageAllocator<T>>;

} // namespace

// The face map depends on constants alone, not on the superpixel size or the scan, so one build
// serves all runs of the filter.
CFilterExtractPlanes::CFilterExtractPlanes(QString name) : CFilter(std::move(name))
{
    TicTocHelper timer(QStringLiteral("Render Isosahedron"));
    buildFaceMap();
}

CFilterExtractPlanes::~CFilterExtractPlanes()
{
    // Neighbouring patches refer to each other through shared pointers, so the graph is taken
    // apart explicitly instead of just dropping the list.
    releasePatchletGraph(m_patchlets);
}

// Builds the tables classifyColumns needs to turn a normal into a face: a raster over azimuth
// (columns) and polar angle (rows), and the adjacency of the faces. Both come from the same face
// list in the same order, because the values read from the raster are used as indices into the
// adjacency.
void CFilterExtractPlanes::buildFaceMap()
{
    QList<cv::Mat> vertices, faces;
    cv::isoSphere(vertices, faces, 2, true);
    QList<std::shared_ptr<Triangle>> triangles;
    triangles.reserve(faces.size());
    for (const cv::Mat &face : faces) {
        auto t = std::make_shared<Triangle>();
        // Each face is a matrix of three vertex indices, which also select the corner positions
        // below.
        for (int k = 0; k < 3; ++k) {
            t->vertexIds[k] = face.at<int>(k);
        }
        t->p1 = vertices[t->vertexIds[0]];
        t->p2 = vertices[t->vertexIds[1]];
        t->p3 = vertices[t->vertexIds[2]];
        triangles.append(t);
    }
    m_faceIndexMap = Mesh::rasterizeTriangles(triangles, FaceMapCols, FaceMapRows);
    m_faceAdjacency = Mesh::getNeighborList(faces);
    m_faceCount = faces.size();
    // The adjacency as a square table of bytes, row = face, column = listed face. The per-cell
    // tests look it up many times, and a table entry costs less than a search through the map's
    // lists.
    m_adjacent.assign(std::size_t(m_faceCount) * std::size_t(m_faceCount), 0);
    for (auto it = m_faceAdjacency.cbegin(); it != m_faceAdjacency.cend(); ++it) {
        for (const int other : it.value()) {
            if (it.key() >= 0 && it.key() < m_faceCount && other >= 0 && other < m_faceCount) {
                m_adjacent[std::size_t(it.key()) * std::size_t(m_faceCount) + std::size_t(other)] = 1;
            }
        }
    }
}

// A negative label or an index out of range is adjacent to nothing, so callers may pass cell
// labels unchecked. Whether a face counts as adjacent to itself depends on the lists, which is why
// callers test equality first.
bool CFilterExtractPlanes::adjacent(int face, int other) const
{
    return face >= 0 && other >= 0 && face < m_faceCount && other < m_faceCount &&
           m_adjacent[std::size_t(face) * std::size_t(m_faceCount) + std::size_t(other)] != 0;
}

// The old graph is released before the assignment, while m_patchlets still refers to its patches.
void CFilterExtractPlanes::replacePatchlets(QList<std::shared_ptr<Patchlet>> graph)
{
    releasePatchletGraph(m_patchlets);
    m_patchlets = std::move(graph);
}

// Returns false before anything is changed when a check fails, so the planes and patches of an
// earlier run stay in place. A run without any resulting plane still returns true.
bool CFilterExtractPlanes::compute(std::shared_ptr<CCommand> command)
{
    TicTocHelper timer(QStringLiteral("Merge Normals SuperPixelSize: %1").arg(m_superPixelSize));
    if (!CFilter::compute(std::move(command))) {
        return false;
    }
    const std::shared_ptr<CImgCache> cache = m_cache;
    if (!cache->hasSheet(SHEET_PANOPOINTS) || !cache->hasSheet(SHEET_PANONORMALS) ||
        !cache->hasSheet(SHEET_PANODEPTH)) {
        qWarning() << "CFilterExtractPlanes::compute" << "Points/Normals/Depth Sheet is not available";
        return false;
    }
    if (!std::dynamic_pointer_cast<ElementScan>(m_element)) {
        qWarning() << "CFilterExtractPlanes::compute" << "no scan element bound";
        return false;
    }
    if (m_superPixelSize < 1) {
        qWarning() << "CFilterExtractPlanes::compute" << "superpixel size below 1:" << m_superPixelSize;
        return false;
    }
    // Held until compute returns, so replacing the patches, adding planes to the scan and filling
    // m_planes happen under one lock.
    QMutexLocker lock(&componentMutex());
    m_planes.clear();

    cv::Mat_<int> labels;
    cv::Mat_<cv::Vec3d> points, normals;
    createSuperPixel(labels, points, normals);
    // initFusedGraph already joins cells of the same face, so mergeGraph's first stage finds no
    // pair left and its work is joining patches of adjacent faces.
    if (m_mergeGraph) {
        replacePatchlets(initFusedGraph(labels, points, normals));
        mergeGraph(m_patchlets, m_faceAdjacency);
    } else {
        // Without merging every patch is a single cell; such patches serve the label sheet and the
        // areas but are too small for the plane loop below.
        replacePatchlets(initGraph(labels, points, normals));
    }
    computeAreas(m_patchlets);
    // The label image is made before the sort by area, so the numbers in the sheet follow the
    // graph's order and not the order m_patchlets has when compute returns.
    if (m_destSheet == SHEET_PANOSUPERPIX) {
        writeSuperPixelSheet(createLabelImage(m_patchlets, labels.rows, labels.cols, -1));
    }
    if (m_maxPlanes == 0) {
        qDebug() << "CFilterExtractPlanes::compute" << "Skip extract plane representation";
        return true;
    }
    // The sort is stable: patches of equal area keep their graph order, so the same input selects
    // the same patches under the limit.
    std::stable_sort(m_patchlets.begin(), m_patchlets.end(),
                     [](const std::shared_ptr<Patchlet> &a, const std::shared_ptr<Patchlet> &b) {
                         return a->area > b->area;
                     });
    qDebug().nospace() << "Extract Planes " << quint32(m_maxPlanes) << " of " << m_patchlets.size();
    // The limit is compared as unsigned: a value of -1 becomes 4294967295 and takes every patch.
    const quint32 limit = quint32(m_maxPlanes);
    // The limit counts patches looked at, not planes made. With a limit of 10, three patches that
    // are skipped or rejected leave at most seven planes.
    for (quint32 i = 0; i < quint32(m_patchlets.size()) && i < limit; ++i) {
        const std::shared_ptr<Patchlet> patch = m_patchlets[int(i)];
        if (patch->cells.size() < 3) {
            continue;
        }
        const std::shared_ptr<ElementPlaneFeature> plane = createPlane(patch, labels);
        if (!plane) {
            continue;
        }
        double length = 0.0, area = 0.0;
        plane->computeExtent(length, area);
        if (m_minimumArea > area) {
            qDebug() << "Plane is too small: " << area << "<" << m_minimumArea;
            // createPlane has already made the plane a child of the scan, so one below the minimum
            // area must be detached again. An area equal to the minimum is kept.
            plane->removeParent(plane->getParent());
        } else {
            m_planes.append(plane);
        }
    }
    return true;
}

// Fills the three grids in two passes: classifyColumns judges every cell by itself, then the loop
// below compares each cell with its four neighbours. The first and last row of labels keep
// LabelNoData, so no patch reaches them.
bool CFilterExtractPlanes::createSuperPixel(cv::Mat_<int> &labels, cv::Mat_<cv::Vec3d> &points,
                                            cv::Mat_<cv::Vec3d> &normals)
{
    const std::shared_ptr<ElementScan> scan = std::dynamic_pointer_cast<ElementScan>(m_element);
    const double accuracy = scan ? scan->getPointAccuracy() : 0.001;
    qDebug() << "PointExpectedAcc: " << accuracy;
    const int S = std::max(1, m_superPixelSize);
    const qint64 R = scan ? std::max<qint64>(0, scan->getPanoRows()) : 0;
    const qint64 C = scan ? std::max<qint64>(0, scan->getPanoCols()) : 0;
    // Rounded up, so a partial cell at the edge counts: with S = 16, 4000 rows give 250 cells and
    // 4001 give 251. The pixels such a cell lacks are read as zero normals and count as missing.
    const int rows = int((R + S - 1) / S);
    const int columns = int((C + S - 1) / S);
    // The grids take their memory as huge pages where they can (a cell grid
    // of an 8000 x 4000 panorama is 60 MB of fresh memory).
    imgcache::createFilled(labels, rows, columns, labels.type(), LabelNoData);
    imgcache::createFilled(points, rows, columns, points.type(), cv::Scalar::all(0));
    imgcache::createFilled(normals, rows, columns, normals.type(), cv::Scalar::all(0));
    TicTocHelper timer(
        QStringLiteral("Create SuperPixel - %1x%2 - %3x%4").arg(R).arg(C).arg(rows).arg(columns));
    // With two rows or fewer every cell is a first or last row: no data.
    if (rows <= 2 || columns == 0 || !m_cache) {
        return true;
    }

    m_outsideLogs = 0;
    // The cells' own labels go to a separate grid because the second pass must see its neighbours
    // as they were classified. Written in place, one crease would turn the next cell into a crease
    // too, and so on along the row.
    cv::Mat_<int> work;
    imgcache::createFilled(work, rows, columns, work.type(), int(LabelUnprocessed));
    const int tasks = std::max(1, getNumThreads());
    // Each task gets a range of cell columns, last included, and writes work, points and normals
    // in those columns alone, so no lock is needed.
    cv::parallelRun(tasks, [&](int parts, int part) {
        int first = 0, last = -1;
        if (cv::getPartRange(parts, columns, part, first, last)) {
            classifyColumns(first, last, rows, accuracy, work, points, normals);
        }
    });

    // Leaving out the first and last row also means that j - 1 and j + 1 exist for every cell
    // visited.
    for (int j = 1; j < rows - 1; ++j) {
        for (int i = 0; i < columns; ++i) {
            int label = work(j, i);
            if (label >= 0) {
                // The panorama closes on itself in azimuth, so the first and the last column are
                // neighbours.
                const int left = work(j, i == 0 ? columns - 1 : i - 1);
                const int right = work(j, i == columns - 1 ? 0 : i + 1);
                const int up = work(j - 1, i);
                const int down = work(j + 1, i);
                // A neighbour labelled below LabelNoData makes this cell a crease, while one that
                // merely has no data does not; a hole in the scan therefore does not eat into the
                // surface around it.
                if (left < LabelNoData || right < LabelNoData || up < LabelNoData || down < LabelNoData) {
                    // Two opposite neighbours whose faces differ and do not touch mean that the
                    // surface bends across this cell. If one of the two has no face, that pair is
                    // not judged.
                    label = LabelCrease;
                } else if (left >= 0 && right >= 0 && left != right && !adjacent(left, right)) {
                    label = LabelCrease;
                } else if (up >= 0 && down >= 0 && up != down && !adjacent(up, down)) {
                    label = LabelCrease;
                }
            }
            labels(j, i) = label;
        }
    }
    return true;
}

// Labels the cells of columns first to last (inclusive). The tests run in a fixed order and the
// first that fails names the cell: too many missing normals, directions too scattered, one point
// far off the plane, too much scatter about the plane. A cell that passes gets its dominant face.
void CFilterExtractPlanes::classifyColumns(int first, int last, int rows, double accuracy, cv::Mat_<int> &work,
                                           cv::Mat_<cv::Vec3d> &meanPoints, cv::Mat_<cv::Vec3d> &meanNormals)
{
    const std::shared_ptr<CImgCache> cache = m_cache;
    const int S = std::max(1, m_superPixelSize);
    const int cellPixels = S * S;
    const bool topDown = cache->isTopDown() != 0;
    const float twoPi = float(kTwoPi);
    // Histogram of faces for one cell. It must be all zero when a cell starts; clearing only the
    // faces listed in touched restores that without walking the whole table for every cell.
    std::vector<int> counts(std::size_t(std::max(m_faceCount, 1)), 0);
    std::vector<int> touched;
    touched.reserve(std::size_t(cellPixels));
    std::vector<int> pixelFace(std::size_t(cellPixels), -1);
    // The sheets are read for kReadColumns columns at a time (each tile is
    // taken from the cache once per group rather than once per column) and
    // each column's strip is copied out of the group. The matrices are kept
    // from one group and column to the next: fresh ones would take fresh
    // pages every time.
    constexpr int kReadColumns = 16;
    cv::Mat groupN, groupP, n, p;

    for (int i = first; i <= last; ++i) {
        // On a stop the task's remaining columns keep the label they were filled with.
        if (isTryStop()) {
            return;
        }
        // Position of the column in its read group; 0 means that a new group has to be read. A
        // task with 40 columns reads groups of 16, 16 and 8.
        const int g = (i - first) % kReadColumns;
        if (g == 0) {
            const int count = std::min(kReadColumns, last - i + 1);
            QRectF area(double(i) * S, 0.0, double(S) * count, double(S) * rows);
            cache->getRect(SHEET_PANONORMALS, area, false, cv::Scalar::all(0), groupN);
            cache->getRect(SHEET_PANOPOINTS, area, false, cv::Scalar::all(0), groupP);
        }
        const cv::Size size(S, S * rows);
        // An unreadable group skips its columns one by one; their cells keep LabelUnprocessed and
        // the run goes on.
        if (groupN.rows != size.height || groupP.rows != size.height || groupN.cols < (g + 1) * S ||
            groupP.cols < (g + 1) * S || groupN.channels() != 3 || groupP.channels() != 3) {
            qWarning() << "CFilterExtractPlanes::createSuperPixel" << "column" << i << "not readable";
            continue;
        }
        // The strip is exactly S pixels wide, so in continuous memory the S * S pixels of cell j
        // follow one another, starting at j * S * S.
        groupN(cv::Rect(g * S, 0, S, size.height)).copyTo(n);
        groupP(cv::Rect(g * S, 0, S, size.height)).copyTo(p);
        if (n.type() != CV_32FC3) {
            n.convertTo(n, CV_32FC3);
        }
        if (p.type() != CV_64FC3) {
            p.convertTo(p, CV_64FC3);
        }
        // Reversing the rows of a bottom-up sheet makes matrix row k the sheet's row k in both
        // layouts, so cell indices mean the same everywhere else.
        if (!topDown) {
            cv::flip(n, n, 0);
            cv::flip(p, p, 0);
        }
        // The cell pointers below step over whole cells without regard to row ends, which needs
        // memory without padding between rows.
        if (!n.isContinuous()) {
            n = n.clone();
        }
        if (!p.isContinuous()) {
            p = p.clone();
        }
        const cv::Vec3f *N = n.ptr<cv::Vec3f>();
        const cv::Vec3d *P = p.ptr<cv::Vec3d>();

        for (int j = 0; j < rows; ++j) {
            const cv::Vec3f *cn = N + std::size_t(j) * std::size_t(cellPixels);
            const cv::Vec3d *cp = P + std::size_t(j) * std::size_t(cellPixels);
            int invalid = 0;
            for (int k = 0; k < cellPixels; ++k) {
                invalid += isZero(cn[k]) ? 1 : 0;
            }
            // Tested in integers: of 16 pixels, 3 missing normals pass (15 < 16) and 4 do not
            // (20). A cell that gets past this has at least one valid normal.
            if (invalid * kNoDataDenominator >= cellPixels) {
                work(j, i) = LabelNoData;
                continue;
            }

            // Faces of the valid pixels; -1 for one without a face.
            touched.clear();
            for (int k = 0; k < cellPixels; ++k) {
                // -2 marks a pixel to leave out of the cell altogether; -1 marks a valid normal
                // without a face, which still takes part in the mean and in the count of valid
                // normals.
                pixelFace[std::size_t(k)] = -2;
                if (isZero(cn[k])) {
                    continue;
                }
                const float nx = cn[k][0], ny = cn[k][1];
                float nz = cn[k][2];
                if (std::abs(nz) > 1.0f && std::abs(nz) <= 1.0f + kUnitOvershoot) {
                    nz = nz > 0.0f ? 1.0f : -1.0f;
                }
                float azimuth = std::atan2(ny, nx);
                if (azimuth < 0.0f) {
                    azimuth += twoPi;
                }
                // Adding 2 pi to a tiny negative angle can round to 2 pi itself, which would be
                // one column past the map; it is turned back to 0.
                if (azimuth >= twoPi) {
                    azimuth -= twoPi;
                }
                const float polar = std::acos(nz);
                const float col = std::floor(float(FaceMapCols) * azimuth / twoPi);
                // A polar angle of pi gives FaceMapRows, one row too far, so the row is held at
                // the last one.
                const float row = std::min(float(FaceMapRows - 1), std::floor(float(FaceMapRows) * polar / float(M_PI)));
                int face = -1;
                // A column that is not a number fails these comparisons and ends up in the log
                // branch with face -1. The counter is shared by all tasks, so the limit on log
                // lines holds for the run as a whole.
                if (col >= 0.0f && col < float(m_faceIndexMap.cols) && row >= 0.0f &&
                    row < float(m_faceIndexMap.rows)) {
                    face = m_faceIndexMap(int(row), int(col));
                } else if (m_outsideLogs.fetch_add(1) < kMaxOutsideLogs) {
                    qDebug() << "Ups: " << col << row << m_faceIndexMap.cols << m_faceIndexMap.rows
                             << polar * 180.0 / M_PI << nx << ny << cn[k][2];
                }
                pixelFace[std::size_t(k)] = face;
                if (face >= 0 && face < m_faceCount) {
                    // The first hit of a face records it in touched, so the loops below visit the
                    // few faces present in the cell and not the whole sphere.
                    if (counts[std::size_t(face)]++ == 0) {
                        touched.push_back(face);
                    }
                }
            }
            int dominant = -1, best = 0;
            for (const int face : touched) {
                const int c = counts[std::size_t(face)];
                // Equal counts go to the lower face index, so the result does not depend on the
                // order in which the pixels met the faces.
                if (c > best || (c == best && face < dominant)) {
                    best = c;
                    dominant = face;
                }
            }
            int support = -1;
            if (dominant >= 0) {
                // Normals of a flat surface near the edge between two faces spread over both, so
                // faces adjacent to the dominant one add to its support. With 16 valid normals, 7
                // on the dominant face and 5 on adjacent ones give 12, which is enough.
                support = best;
                for (const int face : touched) {
                    if (face != dominant && adjacent(dominant, face)) {
                        support += counts[std::size_t(face)];
                    }
                }
            }
            for (const int face : touched) {
                // Must come before any continue below, or the next cell would start with this
                // cell's counts.
                counts[std::size_t(face)] = 0;
            }
            const int valid = cellPixels - invalid;
            // Without any face support is still -1, so the test holds and the cell is incoherent.
            if (support * kSupportDenominator < kSupportNumerator * valid) {
                work(j, i) = LabelIncoherent;
                continue;
            }

            // The cell's plane: mean point and mean normal of its valid
            // pixels (those with finite values).
            cv::Vec3d sumP(0, 0, 0), sumN(0, 0, 0);
            int m = 0;
            for (int k = 0; k < cellPixels; ++k) {
                if (pixelFace[std::size_t(k)] == -2) {
                    continue;
                }
                const cv::Vec3d q = cp[k];
                const cv::Vec3d v(cn[k][0], cn[k][1], cn[k][2]);
                // One sum tests three coordinates, since a NaN or an infinity in any of them makes
                // the sum non-finite. The pixel is then marked -2 so that the distance loop below
                // leaves it out as well.
                if (!std::isfinite(q[0] + q[1] + q[2]) || !std::isfinite(v[0] + v[1] + v[2])) {
                    pixelFace[std::size_t(k)] = -2;
                    continue;
                }
                sumP += q;
                sumN += v;
                ++m;
            }
            // The normals were there but not one pixel had both a finite point and a finite
            // normal, so there is nothing to average.
            if (m == 0) {
                work(j, i) = LabelNoData;
                continue;
            }
            const cv::Vec3d mean = sumP / double(m);
            const double length = cv::norm(sumN);
            // Normals that cancel out to a zero sum are left as they are to avoid a division by
            // zero.
            const cv::Vec3d normal = length > 0.0 ? sumN / length : sumN;
            // Stored before the last two tests, so outlier and rough cells have a mean in the
            // grids too; their negative label keeps them out of the patches.
            meanPoints(j, i) = mean;
            meanNormals(j, i) = normal;
            double largest = 0.0, squares = 0.0;
            for (int k = 0; k < cellPixels; ++k) {
                if (pixelFace[std::size_t(k)] == -2) {
                    continue;
                }
                // Distance of the point from the plane through the cell's mean point along its
                // mean normal.
                const double d = std::abs(normal.dot(cp[k] - mean));
                largest = std::max(largest, d);
                squares += d * d;
            }
            // The single worst point is tested first, so a cell that fails both tests is labelled
            // as outlier and not as rough.
            if (largest > kOutlierFactor * accuracy) {
                work(j, i) = LabelOutlier;
            } else if (std::sqrt(squares / double(m - 1)) > kRoughFactor * accuracy) {
                work(j, i) = LabelRough;
            } else {
                work(j, i) = dominant;
            }
        }
    }
}

QList<std::shared_ptr<Patchlet>> CFilterExtractPlanes::initGraph(const cv::Mat_<int> &labels,
                                                                 const cv::Mat_<cv::Vec3d> &points,
                                                                 const cv::Mat_<cv::Vec3d> &normals)
{
    TicTocHelper timer(QStringLiteral("Init Graph"));
    const int rows = labels.rows, columns = labels.cols;
    // Points and normals are optional: a grid that is empty or of another size is ignored and the
    // patches' lists for it stay empty.
    const bool withPoints = !points.empty() && points.size() == labels.size();
    const bool withNormals = !normals.empty() && normals.size() == labels.size();
    // Cells of negative labels make no patch: they would be dropped at once
    // and are never anyone's neighbour.
    std::vector<std::shared_ptr<Patchlet>> full(std::size_t(rows) * std::size_t(columns));
    int made = 0;
    for (int i = 0; i < rows; ++i) {
        for (int j = 0; j < columns; ++j) {
            if (labels(i, j) < 0) {
                continue;
            }
            auto patch = std::make_shared<Patchlet>();
            patch->id = labels(i, j);
            patch->cells.append(qMakePair(i, j));
            if (withPoints) {
                patch->points.append(points(i, j));
            }
            if (withNormals) {
                patch->normals.append(normals(i, j));
            }
            full[std::size_t(i) * std::size_t(columns) + std::size_t(j)] = std::move(patch);
            ++made;
        }
    }
    auto at = [&](int r, int c) -> const std::shared_ptr<Patchlet> & {
        return full[std::size_t(r) * std::size_t(columns) + std::size_t(c)];
    };
    QList<std::shared_ptr<Patchlet>> graph;
    graph.reserve(made);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < columns; ++c) {
            const std::shared_ptr<Patchlet> &patch = at(r, c);
            if (!patch) {
                continue;
            }
            // Neighbours go in as above, below, left, right. This order matters: merging by face
            // takes the first neighbour that fits, and initFusedGraph has to insert in the same
            // order.
            if (r >= 1) {
                patch->neighbours.insert(at(r - 1, c));
            }
            if (r + 1 < rows) {
                patch->neighbours.insert(at(r + 1, c));
            }
            // The columns go once around: the first and the last are
            // neighbours.
            if (c > 0) {
                patch->neighbours.insert(at(r, c - 1));
            } else if (columns > 2) {
                // The wrap needs three columns. With two, the cell across the edge is the ordinary
                // neighbour already inserted, and with one it would be the cell itself.
                patch->neighbours.insert(at(r, columns - 1));
            }
            if (c + 1 < columns) {
                patch->neighbours.insert(at(r, c + 1));
            } else if (columns > 2) {
                patch->neighbours.insert(at(r, 0));
            }
            graph.append(patch);
        }
    }
    timer.setText(QStringLiteral("Init Graph: %1 of %2").arg(graph.size()).arg(qint64(rows) * columns));
    return graph;
}

// Merges on plain indices, and Patchlet objects are made only for the patches that survive. This
// spares one object with its lists and links per cell, which initGraph would create only for most
// of them to be merged away.
QList<std::shared_ptr<Patchlet>> CFilterExtractPlanes::initFusedGraph(const cv::Mat_<int> &labels,
                                                                      const cv::Mat_<cv::Vec3d> &points,
                                                                      const cv::Mat_<cv::Vec3d> &normals)
{
    TicTocHelper timer(QStringLiteral("Init Fused Graph"));
    const int rows = labels.rows, columns = labels.cols;
    const bool withPoints = !points.empty() && points.size() == labels.size();
    const bool withNormals = !normals.empty() && normals.size() == labels.size();
    // Patch k is the k-th cell of a face label in row-major order, as in
    // initGraph; cellOf gives its cell, indexOf the patch of a cell.
    BigVector<int> indexOf(std::size_t(rows) * std::size_t(columns), -1);
    BigVector<int> cellOf;
    // Counts the cells with a face label beforehand, so the list takes its memory once.
    cellOf.reserve(std::size_t(std::max(0, cv::countNonZero(labels >= 0))));
    for (int i = 0; i < rows; ++i) {
        for (int j = 0; j < columns; ++j) {
            if (labels(i, j) >= 0) {
                indexOf[std::size_t(i) * std::size_t(columns) + std::size_t(j)] = int(cellOf.size());
                cellOf.push_back(i * columns + j);
            }
        }
    }
    const int n = int(cellOf.size());
    const std::size_t count = cellOf.size();
    BigVector<int> id(count);
    BigVector<IndexNeighbours> neighbours(count);
    // Gives -1 for a cell without a patch, which IndexNeighbours::insert ignores.
    auto at = [&](int r, int c) { return indexOf[std::size_t(r) * std::size_t(columns) + std::size_t(c)]; };
    for (int k = 0; k < n; ++k) {
        const int r = cellOf[std::size_t(k)] / columns, c = cellOf[std::size_t(k)] % columns;
        id[std::size_t(k)] = labels(r, c);
        IndexNeighbours &list = neighbours[std::size_t(k)];
        if (r >= 1) {
            list.insert(at(r - 1, c));
        }
        if (r + 1 < rows) {
            list.insert(at(r + 1, c));
        }
        if (c > 0) {
            list.insert(at(r, c - 1));
        } else if (columns > 2) {
            list.insert(at(r, columns - 1));
        }
        if (c + 1 < columns) {
            list.insert(at(r, c + 1));
        } else if (columns > 2) {
            list.insert(at(r, 0));
        }
    }
    // The cells of each patch as a chain (first, last, next), joined in
    // the order mergePatchlets appends them.
    BigVector<int> first(count), last(count), next(count, -1);
    // Every patch starts as a chain of its own single cell, which is both first and last.
    for (int k = 0; k < n; ++k) {
        first[std::size_t(k)] = last[std::size_t(k)] = k;
    }
    // Appends the cells of from to those of into by relinking two ends, whatever their lengths: 5,
    // 9 joined by 2, 3 reads 5, 9, 2, 3. The cells of from stay reachable through into alone.
    auto merge = [&](int into, int from) {
        next[std::size_t(last[std::size_t(into)])] = first[std::size_t(from)];
        last[std::size_t(into)] = last[std::size_t(from)];
        IndexNeighbours &target = neighbours[std::size_t(into)];
        IndexNeighbours &source = neighbours[std::size_t(from)];
        // The neighbours taken over go behind those that into already had, and shared ones keep
        // their place.
        source.forEach([&](int v) { target.insert(v); });
        // Neighbour links run both ways, so each neighbour of from has to replace it by into;
        // otherwise a later search could find a patch that no longer exists. No patch lists
        // itself, so this loop does not alter the set it walks.
        source.forEach([&](int v) {
            neighbours[std::size_t(v)].insert(into);
            neighbours[std::size_t(v)].remove(from);
        });
        // into was a neighbour of from and so was copied into its own set; it must not find itself
        // as a merge target.
        target.remove(into);
        source.clear();
    };
    // mergeGraph's first step: from the end of the list, a patch joins the
    // first neighbour of its face, pass after pass.
    BigVector<int> graph(count);
    for (int k = 0; k < n; ++k) {
        graph[std::size_t(k)] = k;
    }
    int merges = 0;
    do {
        merges = 0;
        // Three cells 0, 1, 2 side by side with the same face fuse in one pass: 2 joins 1, then 1
        // joins 0. The next pass merges nothing and ends the loop. Each merge removes one patch,
        // so the passes come to an end.
        for (int b = int(graph.size()) - 1; b >= 0; --b) {
            const int patch = graph[std::size_t(b)];
            const int face = id[std::size_t(patch)];
            const int target = neighbours[std::size_t(patch)].findFirst([&](int v) { return id[std::size_t(v)] == face; });
            if (target >= 0) {
                merge(target, patch);
                // The entry is only marked here, so the positions still to be visited do not move;
                // the gaps are closed after the pass.
                graph[std::size_t(b)] = -1;
                ++merges;
            }
        }
        graph.erase(std::remove(graph.begin(), graph.end(), -1), graph.end());
    } while (merges > 0);

    // Patch objects for what remains, linked in their neighbours' order;
    // slot gives a remaining patch's place in the list.
    BigVector<int> slot(count, -1);
    QList<std::shared_ptr<Patchlet>> fused;
    fused.reserve(int(graph.size()));
    std::vector<int> sizes(graph.size(), 0);
    for (std::size_t g = 0; g < graph.size(); ++g) {
        const int k = graph[g];
        auto patch = std::make_shared<Patchlet>();
        patch->id = id[std::size_t(k)];
        // Counts the cells by walking the chain; the sizes are needed below both to share out the
        // work and to reserve the lists.
        for (int m = first[std::size_t(k)]; m >= 0; m = next[std::size_t(m)]) {
            ++sizes[g];
        }
        slot[std::size_t(k)] = fused.size();
        fused.append(patch);
    }
    // The patches' cells, points and normals on parallel tasks, each over a
    // run of patches of about an equal share of the cells.
    const int tasks = std::max(1, std::min(getNumThreads(), int(graph.size())));
    // Task t handles the patches from runStart[t] up to, but not including, runStart[t + 1].
    // Entries that are not set keep the end of the list, so every patch is covered.
    std::vector<std::size_t> runStart(std::size_t(tasks) + 1, graph.size());
    runStart[0] = 0;
    {
        std::int64_t sum = 0;
        int run = 1;
        for (std::size_t g = 0; g < graph.size() && run < tasks; ++g) {
            sum += sizes[g];
            // A patch is not split, so a large one can fill several shares. For 100 cells in
            // patches of 60, 20 and 20 on four tasks the starts are 0, 1, 1, 2: the second task
            // stays empty. The 64-bit sum keeps the product with the task count from overflowing.
            while (run < tasks && sum * tasks >= std::int64_t(n) * run) {
                runStart[std::size_t(run++)] = g + 1;
            }
        }
    }
    // The patch objects exist already and each belongs to one run, so the tasks fill them without
    // a lock while the chains and grids are only read.
    cv::parallelRun(tasks, [&](int, int part) {
        for (std::size_t g = runStart[std::size_t(part)]; g < runStart[std::size_t(part) + 1]; ++g) {
            const int k = graph[g];
            Patchlet &patch = *fused[int(g)];
            const int cells = sizes[g];
            // The full capacity is taken before the huge-page advice, so the advice applies to the
            // memory the lists keep; the appends below do not outgrow it.
            patch.cells.reserve(cells);
            patch.points.reserve(withPoints ? cells : 0);
            patch.normals.reserve(withNormals ? cells : 0);
            // A large patch's lists are tens of MB of fresh memory.
            qvplatform::adviseHugePages(patch.points.constData(),
                                        std::size_t(patch.points.capacity()) * sizeof(cv::Vec3d));
            qvplatform::adviseHugePages(patch.normals.constData(),
                                        std::size_t(patch.normals.capacity()) * sizeof(cv::Vec3d));
            // The three lists are filled in the same chain order, so entry k of points and of
            // normals belongs to cell k.
            for (int m = first[std::size_t(k)]; m >= 0; m = next[std::size_t(m)]) {
                const int r = cellOf[std::size_t(m)] / columns, c = cellOf[std::size_t(m)] % columns;
                patch.cells.append(qMakePair(r, c));
                if (withPoints) {
                    patch.points.append(points(r, c));
                }
                if (withNormals) {
                    patch.normals.append(normals(r, c));
                }
            }
        }
    });
    // The links are set on one thread after the tasks, because linking reaches into other patches.
    // The order of the index sets carries over to the patches' neighbour sets.
    for (const int k : graph) {
        const std::shared_ptr<Patchlet> &patch = fused[slot[std::size_t(k)]];
        neighbours[std::size_t(k)].forEach([&](int v) {
            if (slot[std::size_t(v)] >= 0) {
                patch->neighbours.insert(fused[slot[std::size_t(v)]]);
            }
        });
    }
    timer.setText(QStringLiteral("Init Fused Graph: %1 of %2").arg(fused.size()).arg(n));
    return fused;
}

// Joins patches in two stages, first neighbours of the same face, then neighbours of adjacent
// faces, each repeated until a pass merges nothing. Every merge removes one patch, so both loops
// end. The list is changed in place and comes out sorted by cell count as of the last pass.
void CFilterExtractPlanes::mergeGraph(QList<std::shared_ptr<Patchlet>> &graph, QMap<int, QList<int>> &faceAdjacency)
{
    const std::unordered_set<qint64> adjacency = adjacencyKeys(faceAdjacency);
    // A merged patch leaves a null entry until the end of its pass: indices
    // below the current one stay as they would after a removal.
    auto logPass = [&graph](int merges) {
        qDebug() << "MergeCount: " << merges << "GraphSize: " << graph.size();
    };
    {
        TicTocHelper timer(QStringLiteral("Merge Nodes same ID"));
        int merges = 0;
        do {
            merges = 0;
            for (int b = graph.size() - 1; b >= 0; --b) {
                // The copy of the pointer keeps the patch alive after its list entry is set to
                // null.
                const std::shared_ptr<Patchlet> patch = graph[b];
                std::shared_ptr<Patchlet> target;
                for (const std::shared_ptr<Patchlet> &n : patch->neighbours) {
                    if (n->id == patch->id) {
                        // The target is copied and the loop left before merging, because
                        // mergePatchlets must not change a neighbour set that is being walked.
                        target = n;
                        break;
                    }
                }
                if (target) {
                    mergePatchlets(target, patch);
                    graph[b] = nullptr;
                    ++merges;
                }
            }
            compactGraph(graph);
            logPass(merges);
        } while (merges > 0);
    }
    {
        TicTocHelper timer(QStringLiteral("Merge Graph Close to"));
        int merges = 0;
        do {
            // Sorted from large to small and walked from the end, so the smallest patches are
            // absorbed first. The order is renewed for each pass, since the sizes grow during it.
            std::stable_sort(graph.begin(), graph.end(),
                             [](const std::shared_ptr<Patchlet> &a, const std::shared_ptr<Patchlet> &b) {
                                 return a->cells.size() > b->cells.size();
                             });
            merges = 0;
            for (int f = graph.size() - 1; f >= 0; --f) {
                const std::shared_ptr<Patchlet> patch = graph[f];
                std::shared_ptr<Patchlet> best;
                for (const std::shared_ptr<Patchlet> &n : patch->neighbours) {
                    // Among the neighbours whose face lists this patch's face the one with the
                    // most cells wins, and the first of equals stays. A patch of 2 cells next to
                    // such neighbours of 40 and 90 cells joins the one of 90.
                    if (lists(adjacency, n->id, patch->id) && (!best || n->cells.size() > best->cells.size())) {
                        best = n;
                    }
                }
                if (best) {
                    mergePatchlets(best, patch);
                    graph[f] = nullptr;
                    ++merges;
                }
            }
            compactGraph(graph);
            logPass(merges);
        } while (merges > 0);
    }
}

// Sums an estimated surface area in space per patch, from the distance and the tilt of each cell.
// compute ranks the patches by it, so a distant wall can outrank a near object that covers more
// cells.
void CFilterExtractPlanes::computeAreas(QList<std::shared_ptr<Patchlet>> &graph)
{
    const std::shared_ptr<ElementScan> scan = std::dynamic_pointer_cast<ElementScan>(m_element);
    const qint64 columns = scan ? scan->getPanoCols() : 0;
    const int S = m_superPixelSize;
    // Angle between two panorama columns, used for the rows as well. Without a scan it is 0 and so
    // are all the areas.
    const double step = columns > 0 ? kTwoPi / double(columns) : 0.0;
    for (const std::shared_ptr<Patchlet> &patch : graph) {
        patch->area = 0.0;
        patch->superPixelSize = S;
        const int cells = std::min(patch->points.size(), patch->normals.size());
        for (int k = 0; k < cells; ++k) {
            const cv::Vec3d &p = patch->points.at(k);
            const cv::Vec3d &n = patch->normals.at(k);
            // Angle between the normal and the direction from the point back to the scanner at the
            // origin: 0 for a surface seen head-on, a right angle for one seen edge-on.
            const double theta = angleBetweenVectors(-p[0], -p[1], -p[2], n[0], n[1], n[2]);
            const double cosine = std::cos(theta);
            if (cosine < 0.0) {
                continue; // the surface faces away from the scanner
            }
            // The cell spans S rows and S columns of the panorama. Its polar
            // edge is an arc of radius |p|; its azimuthal edge is an arc
            // around the scanner's z axis, of radius |p| sin(polar angle),
            // the point's distance from that axis. Cells above and below the
            // horizon are therefore narrower than they are tall.
            const double polarEdge = S * step * cv::norm(p);
            const double azimuthEdge = S * step * std::hypot(p[0], p[1]);
            // Dividing by the cosine undoes the foreshortening, by a factor of 10 at most. With
            // 8000 columns and S = 16, a cell at distance 10 on the horizon has edges of about
            // 0.126 and, seen head-on, an area of about 0.0158.
            const double add = polarEdge * azimuthEdge / std::max(cosine, kMinAreaCosine);
            // An angle that is not a number passes the cosine test above and is dropped here, so
            // one bad cell does not spoil the patch's sum.
            if (std::isfinite(add)) {
                patch->area += add;
            }
        }
    }
}

// Paints each patch with its position in the list plus 1 and leaves -1 where there is no patch. A
// negative count takes the whole list, any other value at most that many patches from its start.
cv::Mat_<int> CFilterExtractPlanes::createLabelImage(const QList<std::shared_ptr<Patchlet>> &graph, int rows,
                                                     int columns, int count)
{
    cv::Mat_<int> image(std::max(rows, 0), std::max(columns, 0), -1);
    const int n = count < 0 ? graph.size() : std::min(count, graph.size());
    for (int k = 0; k < n; ++k) {
        for (const QPair<int, int> &cell : graph[k]->cells) {
            if (cell.first >= 0 && cell.first < image.rows && cell.second >= 0 && cell.second < image.cols) {
                image(cell.first, cell.second) = k + 1;
            }
        }
    }
    return image;
}

// Returns false when there is nothing to draw or when a tile could not be had or has the wrong
// shape; the other tiles are written even then.
bool CFilterExtractPlanes::writeSuperPixelSheet(const cv::Mat_<int> &labelImage)
{
    const std::shared_ptr<CImgCache> cache = m_cache;
    if (!cache || labelImage.empty()) {
        return false;
    }
    const cv::Mat colour = cv::matrix2ColorCyclic(labelImage, 0.0, double(m_faceCount - 1), 20.0);
    if (colour.empty() || colour.type() != CV_8UC3) {
        return false;
    }
    // The picture is the colour image scaled by S with cv::resize's nearest
    // neighbours; which cell each picture column and row shows is taken from
    // cv::resize itself (on an index row and column), and the picture is
    // written tile by tile without being made as a whole.
    const double S = std::max(1, m_superPixelSize);
    // Holding its own position in each entry, the index row scaled by S tells which cell a picture
    // column shows: three cells at S = 2 give 0 0 1 1 2 2.
    cv::Mat_<int> columnIndex(1, colour.cols), rowIndex(colour.rows, 1);
    for (int x = 0; x < colour.cols; ++x) {
        columnIndex(x) = x;
    }
    for (int y = 0; y < colour.rows; ++y) {
        rowIndex(y) = y;
    }
    cv::Mat cellColumn, cellRow;
    cv::resize(columnIndex, cellColumn, cv::Size(), S, 1.0, cv::INTER_NEAREST);
    cv::resize(rowIndex, cellRow, cv::Size(), 1.0, S, cv::INTER_NEAREST);
    const int width = cellColumn.cols, height = cellRow.rows;
    if (width <= 0 || height <= 0) {
        return false;
    }
    // The picture takes over the tile size of the normal sheet; if that has none, the whole
    // picture becomes a single tile.
    QSize tile = cache->getTileSize(SHEET_PANONORMALS);
    if (tile.width() <= 0 || tile.height() <= 0) {
        tile = QSize(width, height);
    }
    // A sheet of an earlier run may have other tiles; the picture replaces it.
    cache->removeSheet(SHEET_PANOSUPERPIX);
    cache->setTileSize(SHEET_PANOSUPERPIX, tile);
    // The first tile is requested and given back once on this thread, before several tasks request
    // tiles of the new sheet at the same time.
    if (cache->requestTile(0, 0, SHEET_PANOSUPERPIX, CV_8UC3)) {
        cache->freeTile(0, 0, SHEET_PANOSUPERPIX);
    }
    const int tw = tile.width(), th = tile.height();
    const int tileColumns = (width + tw - 1) / tw, tileRows = (height + th - 1) / th;
    const int tiles = tileColumns * tileRows;
    const bool topDown = cache->isTopDown() != 0;
    // Atomic because several tasks may report a failed tile.
    std::atomic<bool> written{true};
    cv::parallelRun(std::max(1, std::min(getNumThreads(), tiles)), [&](int parts, int part) {
        int first = 0, last = -1;
        if (!cv::getPartRange(parts, tiles, part, first, last)) {
            return;
        }
        // Each pixel of a tile is written (0 past the picture, the sheet's
        // default), so the new tiles come unfilled. The part's tiles take
        // their memory as row ranges of one block of huge pages: a tile
        // alone (3 MB at 1024 x 1024) gets few of them.
        const imgcache::UnfilledTiles unfilled(cache.get());
        cv::Mat block;
        imgcache::createHugePaged(block, (last - first + 1) * th, tw, CV_8UC3);
        for (int k = first; k <= last; ++k) {
            const int c = k % tileColumns, r = k / tileColumns;
            auto matTile = std::dynamic_pointer_cast<MatTile>(cache->requestTile(c, r, SHEET_PANOSUPERPIX, CV_8UC3));
            if (!matTile) {
                written = false;
                continue;
            }
            // The tile is given its own row range of the block. A cv::Mat range shares ownership
            // of the memory, so the block outlives this task's local variable.
            matTile->setData(block.rowRange((k - first) * th, (k - first + 1) * th), QString());
            cv::Mat data = matTile->getData();
            // The rows are written through raw pointers, so the matrix the tile hands back is
            // checked for type and size first.
            if (data.type() == CV_8UC3 && data.rows == th && data.cols == tw) {
                for (int i = 0; i < th; ++i) {
                    // Rows inside a tile run from its top edge down; bottom-up
                    // the sheet's y axis points up.
                    const int y = topDown ? r * th + i : r * th + (th - 1) - i;
                    cv::Vec3b *out = data.ptr<cv::Vec3b>(i);
                    if (y < 0 || y >= height) {
                        std::fill(out, out + tw, cv::Vec3b(0, 0, 0));
                        continue;
                    }
                    const cv::Vec3b *in = colour.ptr<cv::Vec3b>(cellRow.at<int>(y));
                    const int *cell = cellColumn.ptr<int>() + std::size_t(c) * std::size_t(tw);
                    // Number of picture columns in this tile; the rest is filled with 0. A picture
                    // 1000 wide in tiles of 256 leaves 232 for the fourth tile, and cell must not
                    // be read beyond them.
                    const int inside = std::max(0, std::min(tw, width - c * tw));
                    for (int j = 0; j < inside; ++j) {
                        out[j] = in[cell[j]];
                    }
                    std::fill(out + inside, out + tw, cv::Vec3b(0, 0, 0));
                }
            } else {
                written = false;
            }
            cache->freeTile(c, r, SHEET_PANOSUPERPIX);
        }
    });
    return written.load();
}

// Sets one pixel per cell, so the image is in cells and not in panorama pixels. An image of
// another type is left untouched, cells outside it are skipped, and a grey image takes the first
// channel of the colour.
void CFilterExtractPlanes::paintPatchlet(const std::shared_ptr<Patchlet> &patch, cv::Mat &image, cv::Scalar colour)
{
    if (!patch || (image.type() != CV_8UC1 && image.type() != CV_8UC3)) {
        return;
    }
    for (const QPair<int, int> &cell : patch->cells) {
        if (cell.first < 0 || cell.first >= image.rows || cell.second < 0 || cell.second >= image.cols) {
            continue;
        }
        if (image.type() == CV_8UC1) {
            image.at<uchar>(cell.first, cell.second) = cv::saturate_cast<uchar>(colour[0]);
        } else {
            image.at<cv::Vec3b>(cell.first, cell.second) =
                cv::Vec3b(cv::saturate_cast<uchar>(colour[0]), cv::saturate_cast<uchar>(colour[1]),
                          cv::saturate_cast<uchar>(colour[2]));
        }
    }
}

// Goes from the patch's cells to an outline in panorama pixels, fits a plane to the points inside
// it and sets the boundary from the points near its corners. Returns null when any step fails, and
// in that case the scan has no new child.
std::shared_ptr<ElementPlaneFeature> CFilterExtractPlanes::createPlane(const std::shared_ptr<Patchlet> &patch,
                                                                       const cv::Mat_<int> &labels)
{
    if (!patch) {
        return nullptr;
    }
    TicTocHelper timer(QStringLiteral("Extract Plane Node %1 with %2").arg(patch->id).arg(patch->cells.size()));
    const std::shared_ptr<ElementScan> scan = std::dynamic_pointer_cast<ElementScan>(m_element);
    if (!scan || !m_cache || labels.empty()) {
        return nullptr;
    }
    qDebug().nospace() << "RectScan: " << scan->getPanoRows() << "x" << scan->getPanoCols();
    const int S = std::max(1, m_superPixelSize);

    // The outline in cells: the patch grown by one cell all round. A patch
    // across the first/last column is outlined in columns turned by shift,
    // so that it lies in one piece.
    const int shift = seamShift(*patch, labels.cols);
    cv::Mat paint(labels.rows, labels.cols, CV_8UC3, cv::Scalar::all(0));
    if (shift == 0) {
        paintPatchlet(patch, paint, cv::Scalar(255, 255, 255));
    } else {
        auto turned = std::make_shared<Patchlet>();
        for (const QPair<int, int> &cell : patch->cells) {
            // With 100 columns and a shift of 90, column 95 becomes 5 and column 3 becomes 13, so
            // the two sides of the seam lie next to each other.
            turned->cells.append(qMakePair(cell.first, (cell.second - shift + labels.cols) % labels.cols));
        }
        paintPatchlet(turned, paint, cv::Scalar(255, 255, 255));
    }
    const cv::Mat mask = cv::matrix2Gray(paint, 0.0, 255.0);
    cv::Mat grown;
    cv::dilate(mask, grown, cv::Mat::ones(3, 3, CV_8U), cv::Point(-1, -1), 1, cv::BORDER_CONSTANT,
               cv::morphologyDefaultBorderValue());
    std::vector<std::vector<cv::Point>> contours;
    // Only outer contours are asked for, so holes in the patch are covered by the outline.
    cv::findContours(grown, contours, cv::RETR_EXTERNAL, cv::CHAIN_APPROX_NONE);
    if (contours.empty()) {
        return nullptr;
    }
    std::vector<cv::Point> corners;
    // Drops corners that lie within one cell of the simplified outline.
    cv::approxPolyDP(contours[0], corners, 1.0, true);

    auto plane =
        std::dynamic_pointer_cast<ElementPlaneFeature>(ElementFactory::getInstance()->createElement(TYPE_PLANE));
    if (!plane) {
        return nullptr;
    }
    plane->setLivesProjM(cv::Mat_<double>::eye(4, 4));
    // Each outline corner becomes the centre of its cell on the panorama;
    // past the last column the polygon goes on beyond the panorama's width.
    const double panoColumns = double(scan->getPanoCols());
    QPolygonF polygon;
    for (const cv::Point &c : corners) {
        const int column = c.x + shift;
        // Undoes the shift. With 100 columns, S = 16 and a width of 1590, column 95 gives 1528 and
        // column 103 gives 1590 + 48 + 8 = 1646. Counting on from the true width matters because
        // the last cell may be narrower than S.
        const double x = column < labels.cols ? S * column + S / 2.0
                                              : panoColumns + S * (column - labels.cols) + S / 2.0;
        polygon << QPointF(x, S * c.y + S / 2.0);
    }
    if (polygon.isEmpty()) {
        return nullptr;
    }
    // Repeats the first corner at the end, so boundaryPoints looks up a point for that corner
    // twice.
    polygon << polygon.first();
    // An outline that collapsed to a point or a line encloses no area and is turned down before
    // the plane becomes a child of the scan.
    if (std::abs(cv::polygonArea(polygon)) < 1.0) {
        return nullptr;
    }
    plane->setPolygon(polygon);
    scan->addChild(plane);

    if (!FeatureFindTask::instance()->fitPlane(plane, pointsInPolygon(polygon), 0.001, 5.0)) {
        qDebug() << "Plane Fit ... Failed";
        // No half-made plane stays in the model.
        plane->removeParent(scan);
        return nullptr;
    }
    qDebug() << "Plane Fit ... Successful";
    plane->setBoundary(boundaryPoints(polygon));
    plane->transformBoundary();
    return plane;
}

// Gives the column at which a patch across the seam starts, or 0 when the patch does not use both
// the first and the last column. Of 10 columns with 0, 1, 8 and 9 in use, columns 2 to 7 are free
// and the shift is 8.
int CFilterExtractPlanes::seamShift(const Patchlet &patch, int columns)
{
    if (columns < 3) {
        return 0;
    }
    std::vector<char> used(std::size_t(columns), 0);
    for (const QPair<int, int> &cell : patch.cells) {
        if (cell.second >= 0 && cell.second < columns) {
            used[std::size_t(cell.second)] = 1;
        }
    }
    if (!used.front() || !used.back()) {
        return 0;
    }
    // The widest run of free columns; the patch then starts after it.
    int bestStart = -1, bestLength = 0;
    // Both end columns are in use here, so a free run cannot continue across the seam and one walk
    // from left to right finds them all. Of equally wide runs the first is taken.
    for (int c = 0; c < columns;) {
        if (used[std::size_t(c)]) {
            ++c;
            continue;
        }
        const int start = c;
        while (c < columns && !used[std::size_t(c)]) {
            ++c;
        }
        if (c - start > bestLength) {
            bestLength = c - start;
            bestStart = start;
        }
    }
    // A patch that takes every column has no piece to start from.
    return bestStart < 0 ? 0 : (bestStart + bestLength) % columns;
}

// Reads an area that may reach past the left or right edge of the panorama, as the outlines of
// seam patches and the windows around their corners do. The result is an empty matrix when a piece
// cannot be read in full, so callers check the size.
cv::Mat CFilterExtractPlanes::readAround(quint64 sheet, const QRectF &area, cv::Scalar fill)
{
    const std::shared_ptr<ElementScan> scan = std::dynamic_pointer_cast<ElementScan>(m_element);
    const qint64 C = scan ? scan->getPanoCols() : 0;
    const QRect aligned = area.toAlignedRect();
    if (C <= 0 || aligned.width() <= 0 || (aligned.x() >= 0 && aligned.x() + qint64(aligned.width()) <= C)) {
        return m_cache->getRect(sheet, area, false, fill);
    }
    // The columns taken modulo the panorama's width, read piece by piece.
    cv::Mat out;
    qint64 x = aligned.x();
    const qint64 end = aligned.x() + qint64(aligned.width());
    while (x < end) {
        // The remainder of a negative number is negative in C++, hence the second step: with a
        // width of 1600, column -3 becomes 1597.
        const qint64 column = ((x % C) + C) % C;
        // A piece ends at the panorama's edge at the latest. Columns -3 to 4 of a panorama 1600
        // wide are read as 3 columns from 1597 and 5 from 0.
        const qint64 width = std::min(end - x, C - column);
        const cv::Mat piece =
            m_cache->getRect(sheet, QRectF(double(column), aligned.y(), double(width), aligned.height()), false, fill);
        if (piece.empty() || piece.rows != aligned.height() || piece.cols != int(width)) {
            return cv::Mat();
        }
        if (out.empty()) {
            out.create(aligned.height(), aligned.width(), piece.type());
        }
        // The pieces go into one matrix whose type the first piece sets; a piece of another type
        // cannot be copied in without changing that type.
        if (piece.type() != out.type()) {
            return cv::Mat();
        }
        piece.copyTo(out(cv::Rect(int(x - aligned.x()), 0, int(width), aligned.height())));
        x += width;
    }
    return out;
}

// Collects the scan points whose pixel centres lie in the polygon, as homogeneous columns for the
// plane fit. An area that cannot be read gives a matrix of 4 rows and no columns.
cv::Mat CFilterExtractPlanes::pointsInPolygon(const QPolygonF &polygon)
{
    const QRect rect = polygon.boundingRect().toAlignedRect();
    // Filling with NaN lets the finiteness test below drop pixels for which the sheet has no data.
    cv::Mat area = readAround(SHEET_PANOPOINTS, QRectF(rect), cv::Scalar::all(std::numeric_limits<double>::quiet_NaN()));
    if (area.empty() || area.channels() != 3 || area.rows != rect.height() || area.cols != rect.width()) {
        return cv::Mat_<double>(4, 0);
    }
    if (area.type() != CV_64FC3) {
        area.convertTo(area, CV_64FC3);
    }
    // The mask is drawn with y growing with the row, so the points of a bottom-up sheet have to be
    // turned to match before the two are compared.
    if (!m_cache->isTopDown()) {
        cv::flip(area, area, 0);
    }
    // Pixel (x, y) covers [x, x + 1) x [y, y + 1) of the panorama; it is
    // inside when its centre is. Polygon points in half pixels (shift 1).
    cv::Mat inside(area.size(), CV_8UC1, cv::Scalar(0));
    std::vector<cv::Point> corners;
    for (const QPointF &p : polygon) {
        // Takes off half a pixel so that whole numbers fall on pixel centres, then doubles. For a
        // rectangle starting at 20, x = 24 gives 7, that is 3.5: the border between pixels 3 and
        // 4.
        corners.emplace_back(int(std::lround(2.0 * (p.x() - rect.x() - 0.5))),
                             int(std::lround(2.0 * (p.y() - rect.y() - 0.5))));
    }
    const std::vector<std::vector<cv::Point>> shapes{corners};
    cv::fillPoly(inside, shapes, cv::Scalar(1), cv::LINE_8, 1);
    for (int y = 0; y < area.rows; ++y) {
        cv::Vec3d *p = area.ptr<cv::Vec3d>(y);
        const uchar *in = inside.ptr<uchar>(y);
        for (int x = 0; x < area.cols; ++x) {
            // Pixels outside the polygon and points that are not finite are both set to (0, 0, 0),
            // so the matrix keeps its rectangular shape for the conversion.
            if (!in[x] || !std::isfinite(p[x][0] + p[x][1] + p[x][2])) {
                p[x] = cv::Vec3d(0, 0, 0);
            }
        }
    }
    return cv::vectorToHomogeneous(area, 0.0);
}

// Finds for each polygon corner one measured point in the 3 x 3 cells around it. A corner without
// a valid pixel adds nothing, so the list can be shorter than the polygon and must not be matched
// to it by index.
QList<cv::Mat_<double>> CFilterExtractPlanes::boundaryPoints(const QPolygonF &polygon)
{
    const int S = std::max(1, m_superPixelSize);
    const int n = 3 * S;
    const cv::Mat spiral = cv::spiralIndices(n, n);
    const cv::Scalar nan = cv::Scalar::all(std::numeric_limits<double>::quiet_NaN());
    const bool topDown = m_cache->isTopDown() != 0;
    QList<cv::Mat_<double>> boundary;
    for (const QPointF &c : polygon) {
        // Corners are cell centres, so the window starts on a whole pixel: with S = 5 a centre at
        // 12.5 gives 5. It therefore covers exactly n x n pixels, which the size check below
        // relies on.
        const QRectF window(c.x() - 1.5 * S, c.y() - 1.5 * S, n, n);
        cv::Mat points = readAround(SHEET_PANOPOINTS, window, nan);
        cv::Mat valid = readAround(SHEET_PANOVALID, window, nan);
        bool found = false;
        if (points.size() == cv::Size(n, n) && valid.size() == points.size() && valid.type() == CV_8UC1 &&
            points.channels() == 3) {
            if (points.type() != CV_64FC3) {
                points.convertTo(points, CV_64FC3);
            }
            // Points and validity are turned together, so that one index means the same pixel in
            // both.
            if (!topDown) {
                cv::flip(points, points, 0);
                cv::flip(valid, valid, 0);
            }
            // Takes the first valid pixel in the order of the spiral; each entry is row * n +
            // column of the window.
            for (int k = 0; k < int(spiral.total()) && !found; ++k) {
                const int index = spiral.at<int>(k);
                const int row = index / n, col = index % n;
                if (valid.at<uchar>(row, col) != 0) {
                    const cv::Vec3d p = points.at<cv::Vec3d>(row, col);
                    // Stored as a homogeneous column with 1 as its last component, so that a 4 x 4
                    // matrix can be applied to it.
                    boundary.append((cv::Mat_<double>(4, 1) << p[0], p[1], p[2], 1.0));
                    found = true;
                }
            }
        }
        if (!found) {
            // The point is left out of the boundary; the plane goes on.
            qDebug() << "CFilterExtractPlanes::createPlane" << " Empty 3D Point";
            qDebug() << window << m_cache->isValidRect(SHEET_PANOPOINTS, window)
                     << m_cache->isValidRect(SHEET_PANOVALID, window);
            cv::printMatrix(points, QStringLiteral("Patch"), 3);
            cv::printMatrix(valid, QStringLiteral("PatchV"), 0);
        }
    }
    return boundary;
}

/*
 * Keeps a mesh as parallel lists of parts, where entry i of partTriangles takes its corners from
 * entry i of partVertices, and saves, loads, copies and queries it. Loading reads the lists in the
 * order serialize writes them, checks the vertex indices and only then links the corners, which
 * from there on share storage with the vertex matrices. getUniqueVertList uses that sharing to
 * recognise a vertex that belongs to several triangles. rasterizeTriangles and getNeighborList
 * work on the lists passed in, not on the mesh's own parts.
 */
#include "mesh/Mesh.h"

#include "io/MatrixStream.h"
#include "matrix/MatStatistics.h"
#include "util/Timing.h"

#include <QDebug>
#include <QHash>

#include <algorithm>
#include <cmath>
#include <future>
#include <limits>
#include <vector>

namespace {

constexpr double kStartZ = 1.6179238213760842e308; // 0.9 x the largest double

// Reads a 32-bit count followed by that many items with readItem. When the
// stream fails inside the list, the list is emptied and reading stops; the
// failed status stays on the stream, so later lists read a count of 0.
template <typename T, typename Reader>
void readList(QDataStream &stream, QList<T> &list, Reader readItem)
{
    list.clear();
    quint32 count = 0;
    stream >> count;
    // No memory is reserved from the count, so a damaged count ends at the first failed read. In
    // nested lists the failed status empties the enclosing lists too.
    for (quint32 i = 0; i < count && stream.status() == QDataStream::Ok; ++i) {
        T item;
        readItem(item);
        if (stream.status() != QDataStream::Ok) {
            list.clear();
            return;
        }
        list.append(item);
    }
}

// Moeller-Trumbore test of the ray from the origin along dir against the
// triangle p, with the thresholds of cv::triangleRayIntersection: no hit for
// a determinant within 1e-10 of zero, barycentric coordinates outside the
// triangle (its edges included), or a distance along the ray of at most 1e-10.
// Written on plain doubles because the direction map runs it for every cell.
bool rayHitsTriangle(const double (&p)[3][3], const double (&dir)[3])
{
    // Example: dir (0, 0, 1) and the corners (-1, -1, 2), (3, -1, 2), (-1, 3, 2) give det = -16, u
    // = v = 0.25 and t = 2, a hit. Either sign of det is accepted, so a triangle is hit from both
    // sides.
    const double e1[3] = {p[1][0] - p[0][0], p[1][1] - p[0][1], p[1][2] - p[0][2]};
    const double e2[3] = {p[2][0] - p[0][0], p[2][1] - p[0][1], p[2][2] - p[0][2]};
    const double h[3] = {dir[1] * e2[2] - dir[2] * e2[1], dir[2] * e2[0] - dir[0] * e2[2],
                         dir[0] * e2[1] - dir[1] * e2[0]};
    const double det = e1[0] * h[0] + e1[1] * h[1] + e1[2] * h[2];
    if (det > -1e-10 && det < 1e-10)
        return false;
    const double inv = 1.0 / det;
    const double s[3] = {-p[0][0], -p[0][1], -p[0][2]}; // origin minus p0
    const double u = inv * (s[0] * h[0] + s[1] * h[1] + s[2] * h[2]);
    if (u < 0.0 || u > 1.0)
        return false;
    const double q[3] = {s[1] * e1[2] - s[2] * e1[1], s[2] * e1[0] - s[0] * e1[2], s[0] * e1[1] - s[1] * e1[0]};
    const double v = inv * (dir[0] * q[0] + dir[1] * q[1] + dir[2] * q[2]);
    if (v < 0.0 || u + v > 1.0)
        return false;
    const double t = inv * (e2[0] * q[0] + e2[1] * q[1] + e2[2] * q[2]);
    return t > 1e-10;
}

bool isEmptyCorner(const cv::Mat &m)
{
    return !m.data || m.total() == 0 || m.dims == 0;
}

} // namespace

Mesh::Mesh() = default;

Mesh::~Mesh()
{
    clear();
}

// Calls clear() on each triangle before the lists let go, so it also reaches a triangle that
// someone else still holds through a shared pointer. The copies from getTriangles are separate
// objects and stay as they are.
void Mesh::clear()
{
    tileColumns.clear();
    tileRows.clear();
    partMotions.clear();
    for (auto &part : partTriangles)
        for (auto &t : part)
            if (t)
                t->clear();
    partVertices.clear();
    partTriangles.clear();
}

// Each list is a 32-bit count followed by its items, and the lists of parts nest this form;
// deserialize depends on this exact order. Returns how far the device position moved, or 0 for a
// stream without a device.
qint64 Mesh::serialize(QDataStream &stream)
{
    QIODevice *device = stream.device();
    const qint64 start = device ? device->pos() : 0;
    stream << quint32(tileColumns.size());
    for (int v : tileColumns)
        stream << qint32(v);
    stream << quint32(tileRows.size());
    for (int v : tileRows)
        stream << qint32(v);
    stream << quint32(partMotions.size());
    for (const cv::Mat_<double> &m : partMotions)
        stream << static_cast<const cv::Mat &>(m);
    stream << quint32(partVertices.size());
    for (const auto &part : partVertices) {
        stream << quint32(part.size());
        for (const cv::Mat_<double> &v : part)
            stream << static_cast<const cv::Mat &>(v);
    }
    stream << quint32(partTriangles.size());
    for (const auto &part : partTriangles) {
        stream << quint32(part.size());
        for (const auto &t : part)
            stream << t;
    }
    return device ? device->pos() - start : 0;
}

// The old content is dropped first and does not come back after a failed read. The byte count is
// returned on failure as well, so success has to be taken from the stream status.
qint64 Mesh::deserialize(QDataStream &stream)
{
    QIODevice *device = stream.device();
    const qint64 start = device ? device->pos() : 0;
    clear();

    auto readInt = [&](int &v) {
        qint32 x = 0;
        stream >> x;
        v = x;
    };
    auto readMat = [&](cv::Mat_<double> &m) {
        cv::Mat raw;
        stream >> raw;
        m = raw.empty() ? cv::Mat_<double>() : cv::Mat_<double>(raw);
    };
    readList(stream, tileColumns, readInt);
    readList(stream, tileRows, readInt);
    readList(stream, partMotions, readMat);
    readList(stream, partVertices, [&](QList<cv::Mat_<double>> &part) { readList(stream, part, readMat); });
    readList(stream, partTriangles, [&](QList<std::shared_ptr<Triangle>> &part) {
        readList(stream, part, [&](std::shared_ptr<Triangle> &t) { stream >> t; });
    });

    // Check every index before any corner is linked: a part without a vertex
    // list, an index outside it or a vertex without x, y and z is damage.
    bool valid = partTriangles.size() <= partVertices.size();
    for (int i = 0; valid && i < partTriangles.size(); ++i) {
        const auto &vertices = partVertices[i];
        for (const auto &t : partTriangles[i]) {
            for (int k = 0; k < 3 && valid; ++k) {
                const int id = t->vertexIds[k];
                valid = id >= 0 && id < vertices.size() && vertices[id].total() >= 3;
            }
            if (!valid)
                break;
        }
    }
    if (!valid) {
        qDebug() << "Mesh::deserialize" << "triangle refers to a vertex that the mesh does not hold";
        clear();
        if (stream.status() == QDataStream::Ok)
            stream.setStatus(QDataStream::ReadCorruptData);
        return device ? device->pos() - start : 0;
    }

    for (int i = 0; i < partTriangles.size(); ++i) {
        const auto &vertices = partVertices[i];
        for (const auto &t : partTriangles[i]) {
            // Assigning a cv::Mat_ shares its data, so triangles of a part with the same vertex id
            // point at the same storage. The side lengths follow once all three corners are set.
            t->p1 = vertices[t->vertexIds[0]];
            t->p2 = vertices[t->vertexIds[1]];
            t->p3 = vertices[t->vertexIds[2]];
            t->updateSideLengths();
        }
    }
    return device ? device->pos() - start : 0;
}

// Takes the third value of each vertex as z and passes over matrices that are too short or not
// continuous. Without a usable vertex the start values remain, which leaves minZ above maxZ.
void Mesh::getMinMaxZ(double &minZ, double &maxZ)
{
    minZ = kStartZ;
    maxZ = -kStartZ;
    const int parts = std::min(partTriangles.size(), partVertices.size());
    for (int i = 0; i < parts; ++i) {
        for (const cv::Mat_<double> &v : partVertices[i]) {
            if (v.total() < 3 || !v.isContinuous())
                continue;
            const double z = v.ptr<double>(0)[2];
            if (z < minZ)
                minZ = z;
            if (z > maxZ)
                maxZ = z;
        }
    }
}

// Builds new triangles whose corners have their own storage, so changing them leaves the mesh
// alone. Only the corners are carried over, not the ids.
QList<std::shared_ptr<Triangle>> Mesh::getTriangles(cv::Mat motion)
{
    const bool place = !motion.empty() && !cv::isIdentity(motion);
    cv::Mat_<double> m;
    if (place)
        m = cv::Mat_<double>(motion);
    auto placed = [&](const cv::Mat_<double> &corner) -> cv::Mat_<double> {
        if (corner.empty())
            return cv::Mat_<double>();
        if (!place)
            return corner.clone();
        // A 4 x 4 motion moves a 4 x 1 corner; a 3 x 1 corner does not fit it and becomes empty,
        // where the product would throw.
        if (m.cols != corner.rows || corner.cols != 1)
            return cv::Mat_<double>();
        return cv::Mat_<double>(m * corner);
    };
    QList<std::shared_ptr<Triangle>> result;
    for (const auto &part : partTriangles) {
        for (const auto &t : part) {
            if (!t)
                continue;
            auto copy = std::make_shared<Triangle>();
            copy->p1 = placed(t->p1);
            copy->p2 = placed(t->p2);
            copy->p3 = placed(t->p3);
            result.append(copy);
        }
    }
    return result;
}

// The data pointer is the key, so a vertex shared by several triangles appears once, while equal
// coordinates in separate matrices stay separate. Corners without data share the null key and add
// at most one entry. QHash gives the result no fixed order.
QList<cv::Mat_<double>> Mesh::getUniqueVertList()
{
    QHash<const uchar *, cv::Mat_<double>> byStorage;
    for (const auto &part : partTriangles) {
        for (const auto &t : part) {
            if (!t)
                continue;
            if (isEmptyCorner(t->p1) || isEmptyCorner(t->p2) || isEmptyCorner(t->p3))
                qDebug() << "Mesh::getUniqueVertList" << "Ups: Empty Points";
            for (const cv::Mat_<double> *p : {&t->p1, &t->p2, &t->p3})
                byStorage.insert(p->data, *p);
        }
    }
    return byStorage.values();
}

// Gives each cell the list position of a triangle that the ray from the origin in the cell's
// direction hits, or -1. The triangles' ids are overwritten with their positions, even when the
// map is empty, and a null entry still uses up a position.
cv::Mat Mesh::rasterizeTriangles(QList<std::shared_ptr<Triangle>> &triangles, int cols, int rows)
{
    for (int i = 0; i < triangles.size(); ++i)
        if (triangles[i])
            triangles[i]->id = i;
    if (rows <= 0 || cols <= 0)
        return cv::Mat(std::max(rows, 0), std::max(cols, 0), CV_32S, cv::Scalar(-1));
    cv::Mat map(rows, cols, CV_32S, cv::Scalar(-1));

    // Corners as plain doubles, read-only while the workers run.
    struct Face {
        double p[3][3];
        int id;
    };
    std::vector<Face> faces;
    faces.reserve(size_t(triangles.size()));
    for (const auto &t : triangles) {
        if (!t || t->p1.total() < 3 || t->p2.total() < 3 || t->p3.total() < 3)
            continue;
        Face f;
        const cv::Mat_<double> *corners[3] = {&t->p1, &t->p2, &t->p3};
        for (int k = 0; k < 3; ++k) {
            const cv::Mat_<double> c = corners[k]->isContinuous() ? *corners[k] : corners[k]->clone();
            for (int j = 0; j < 3; ++j)
                f.p[k][j] = c.ptr<double>(0)[j];
        }
        f.id = t->id;
        faces.push_back(f);
    }

    // Leaves one CPU free where there are several and starts at most one worker per row. The rows
    // are interleaved: with 3 workers, worker 1 takes rows 1, 4, 7 and so on. No row has two
    // writers, so the map needs no lock.
    const int workers = std::max(1, std::min(rows, cv::getNumberOfCPUs() - 1));
    auto work = [&](int first) {
        // Each worker keeps its own order: the last hit moves to the front,
        // so the next cell tests it first.
        std::vector<const Face *> order;
        order.reserve(faces.size());
        for (const Face &f : faces)
            order.push_back(&f);
        for (int r = first; r < rows; r += workers) {
            int *out = map.ptr<int>(r);
            // Rows run over the polar angle from +z to -z and columns around the z axis, both
            // taken at the cell centre. In a map of 2 rows and 4 columns, cell (0, 0) has theta =
            // phi = pi / 4 and looks along about (0.5, 0.5, 0.707).
            const double theta = (r + 0.5) * M_PI / rows;
            for (int c = 0; c < cols; ++c) {
                const double phi = (c + 0.5) * 2.0 * M_PI / cols;
                const double dir[3] = {std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi),
                                       std::cos(theta)};
                for (size_t i = 0; i < order.size(); ++i) {
                    if (rayHitsTriangle(order[i]->p, dir)) {
                        out[c] = order[i]->id;
                        // Entry i goes to the front and those before it move back one place: A B C
                        // D with i = 2 becomes C A B D. The search ends at the first hit in this
                        // order, with no comparison of distances.
                        std::rotate(order.begin(), order.begin() + long(i), order.begin() + long(i) + 1);
                        break;
                    }
                }
            }
        }
    };
    std::vector<std::future<void>> running;
    for (int t = 0; t < workers; ++t)
        running.push_back(std::async(std::launch::async, work, t));
    // Waits for the workers, which hold references to faces and map, and passes on an exception
    // thrown in one of them.
    for (auto &f : running)
        f.get();
    return map;
}

// Two faces are neighbours when an index of the later one is among the first three of the earlier
// one, so a single common vertex is enough. The faces 0 1 2, 2 3 4 and 5 6 7 give 0: [1], 1: [0]
// and 2: []. The time grows with the square of the face count.
QMap<int, QList<int>> Mesh::getNeighborList(QList<cv::Mat> faces)
{
    TicTocHelper timer(QStringLiteral("NeightborList"));
    // Vertex indices as plain ints; a face of another integer type is
    // converted, one with fewer than three entries compares what it has.
    std::vector<std::vector<int>> ids(size_t(faces.size()));
    for (int i = 0; i < faces.size(); ++i) {
        cv::Mat f;
        if (faces[i].empty())
            continue;
        // One channel and one column make f.rows the number of indices, whatever shape the face
        // had.
        faces[i].reshape(1, int(faces[i].total() * faces[i].channels())).convertTo(f, CV_32S);
        ids[size_t(i)].assign(f.ptr<int>(0), f.ptr<int>(0) + f.rows);
    }
    QMap<int, QList<int>> result;
    for (int i = 0; i < faces.size(); ++i) {
        result.insert(i, QList<int>());
        const std::vector<int> &fi = ids[size_t(i)];
        // Each pair is visited once and entered on both sides; result[j] already exists because j
        // < i.
        for (int j = 0; j < i; ++j) {
            const std::vector<int> &fj = ids[size_t(j)];
            const size_t firstThree = std::min<size_t>(3, fj.size());
            bool shared = false;
            for (int k : fi)
                shared = shared || std::find(fj.begin(), fj.begin() + long(firstThree), k) != fj.begin() + long(firstThree);
            if (shared) {
                if (!result[i].contains(j))
                    result[i].append(j);
                if (!result[j].contains(i))
                    result[j].append(i);
            }
        }
    }
    return result;
}

/*
 * Tests Mesh: its binary format, the relinking of triangles to vertices on reading, placed copies,
 * direction maps and face neighbours. The fixtures set just the vertex indices of a triangle; its
 * corner points appear when deserialize looks them up in the vertex list of the same part. Tests
 * that need corner points therefore send a mesh through serialized and deserialized first. The
 * direction map tests instead fill the corners by hand or from cv::isoSphere, and check cells
 * against insideCone, a separate geometric test.
 */
#include "mesh/Mesh.h"

#include "geometry/Sphere.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QSet>

#include <random>

namespace kvt_mesh_MeshTest {

namespace {

// Points are homogeneous columns of four, with a final 1 so that 4x4 motions can translate them.
cv::Mat_<double> point(double x, double y, double z)
{
    return (cv::Mat_<double>(4, 1) << x, y, z, 1.0);
}

// Sets the indices alone; p1, p2 and p3 are not filled until the mesh has been read back.
std::shared_ptr<Triangle> face(int a, int b, int c)
{
    auto t = std::make_shared<Triangle>();
    t->vertexIds[0] = a;
    t->vertexIds[1] = b;
    t->vertexIds[2] = c;
    return t;
}

QByteArray serialized(Mesh &mesh, qint64 *written = nullptr)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QDataStream out(&buffer);
    const qint64 n = mesh.serialize(out);
    if (written)
        *written = n;
    return bytes;
}

qint64 deserialized(const QByteArray &bytes, Mesh &mesh, QDataStream::Status *status = nullptr)
{
    QBuffer buffer;
    buffer.setData(bytes);
    buffer.open(QIODevice::ReadOnly);
    QDataStream in(&buffer);
    const qint64 n = mesh.deserialize(in);
    // The byte count alone does not show failure, so callers that expect damage ask for the stream
    // status as well.
    if (status)
        *status = in.status();
    return n;
}

// One part: a square of four vertices as two triangles sharing an edge.
std::shared_ptr<Mesh> square()
{
    auto mesh = std::make_shared<Mesh>();
    // Vertices 0 and 2 belong to both triangles, and the heights 1, 2, 3, -4 give the range -4 to
    // 3 that a later test expects.
    mesh->partVertices.append({point(0, 0, 1), point(1, 0, 2), point(1, 1, 3), point(0, 1, -4)});
    mesh->partTriangles.append({face(0, 1, 2), face(0, 2, 3)});
    return mesh;
}

TEST(MeshTest, EmptyMeshIsFiveZeroCounts)
{
    Mesh mesh;
    qint64 written = 0;
    const QByteArray bytes = serialized(mesh, &written);
    EXPECT_EQ(written, 20);
    EXPECT_EQ(bytes, QByteArray(20, 0));
    Mesh back;
    // The leftover 5 shows that reading replaces the previous contents and does not append to
    // them.
    back.tileColumns.append(5);
    EXPECT_EQ(deserialized(bytes, back), 20);
    EXPECT_TRUE(back.tileColumns.isEmpty());
    EXPECT_TRUE(back.partTriangles.isEmpty());
}

TEST(MeshTest, OnePartLayoutAndRelinking)
{
    Mesh mesh;
    mesh.partVertices.append({point(0, 0, 0), point(3, 0, 0), point(0, 4, 0)});
    mesh.partTriangles.append({face(2, 0, 1)});
    qint64 written = 0;
    const QByteArray bytes = serialized(mesh, &written);
    // The sum is 20 bytes of counts, 3 * 44 for the vertices (12 of header, 32 of values), 24 for
    // the triangle count, numbers and indices, and 20 for the trailing empty matrix and double: 20
    // + 132 + 24 + 20 = 196.
    EXPECT_EQ(written, 196);
    ASSERT_EQ(bytes.size(), 196);

    // The same bytes written field by field from the documented layout.
    QByteArray expected;
    {
        QDataStream out(&expected, QIODevice::WriteOnly);
        out << quint32(0) << quint32(0) << quint32(0) << quint32(1) << quint32(3);
        for (const cv::Mat_<double> &v : mesh.partVertices[0]) {
            out << qint32(CV_64F) << qint32(4) << qint32(1);
            // The four doubles are copied raw in the machine's byte order, while numbers streamed
            // with << are big-endian by default. Streaming these values with << would change the
            // format on little-endian machines.
            out.writeRawData(reinterpret_cast<const char *>(v.data), 32);
        }
        out << quint32(1) << quint32(1) << qint32(0) << qint32(2) << qint32(0) << qint32(1);
        out << qint32(CV_64F) << qint32(0) << qint32(0) << 0.0;
    }
    EXPECT_EQ(bytes.toHex(), expected.toHex());

    Mesh back;
    EXPECT_EQ(deserialized(bytes, back), 196);
    ASSERT_EQ(back.partTriangles.size(), 1);
    // The indices 2, 0, 1 must become the corners (0,4,0), (0,0,0) and (3,0,0) in that order.
    const auto &t = back.partTriangles[0][0];
    EXPECT_EQ(cv::norm(t->p1, point(0, 4, 0), cv::NORM_INF), 0.0);
    EXPECT_EQ(cv::norm(t->p2, point(0, 0, 0), cv::NORM_INF), 0.0);
    EXPECT_EQ(cv::norm(t->p3, point(3, 0, 0), cv::NORM_INF), 0.0);
    // Reading also derives the side lengths: c from p1 to p2 is 4, a from p2 to p3 is 3, and b
    // from p1 to p3 is 5.
    EXPECT_DOUBLE_EQ(t->c, 4.0);
    EXPECT_DOUBLE_EQ(t->a, 3.0);
    EXPECT_DOUBLE_EQ(t->b, 5.0);
}

TEST(MeshTest, ReadBackMeshSharesVertexStorage)
{
    auto mesh = square();
    mesh->tileColumns = {3};
    mesh->tileRows = {4};
    mesh->partMotions.append(cv::Mat_<double>::eye(4, 4));
    Mesh back;
    const QByteArray bytes = serialized(*mesh);
    EXPECT_EQ(deserialized(bytes, back), bytes.size());
    EXPECT_EQ(back.tileColumns, QList<int>{3});
    EXPECT_EQ(back.tileRows, QList<int>{4});
    ASSERT_EQ(back.partMotions.size(), 1);
    EXPECT_EQ(cv::norm(back.partMotions[0], cv::Mat_<double>::eye(4, 4), cv::NORM_INF), 0.0);

    // Corners are headers onto the same matrix data as the vertex list, so one write to vertex 2
    // shows up in both triangles that use it. Copying the data on reading would break this.
    back.partVertices[0][2](0, 0) = 42.0;
    EXPECT_EQ(back.partTriangles[0][0]->p3(0, 0), 42.0);
    EXPECT_EQ(back.partTriangles[0][1]->p2(0, 0), 42.0);
    // Six corners refer to four stored vertices.
    EXPECT_EQ(back.getUniqueVertList().size(), 4);

    double minZ = 0;
    double maxZ = 0;
    back.getMinMaxZ(minZ, maxZ);
    EXPECT_EQ(minZ, -4.0);
    EXPECT_EQ(maxZ, 3.0);
}

TEST(MeshTest, UniqueVerticesAreToldApartByStorage)
{
    // Two parts with equal coordinates: once per part.
    Mesh mesh;
    for (int part = 0; part < 2; ++part) {
        mesh.partVertices.append({point(0, 0, 0), point(1, 0, 0), point(0, 1, 0)});
        mesh.partTriangles.append({face(0, 1, 2)});
    }
    Mesh back;
    deserialized(serialized(mesh), back);
    // Comparing coordinates would merge the two parts and give 3; comparing storage gives 2 * 3 =
    // 6.
    EXPECT_EQ(back.getUniqueVertList().size(), 6);
}

TEST(MeshTest, TrianglesArePlacedCopies)
{
    auto mesh = square();
    Mesh back;
    deserialized(serialized(*mesh), back);
    // An empty motion means no movement, and both it and the identity must still give deep copies.
    // A shortcut that returns shared corners would fail below.
    for (const cv::Mat &motion : {cv::Mat(), cv::Mat(cv::Mat_<double>::eye(4, 4))}) {
        const auto copies = back.getTriangles(motion);
        ASSERT_EQ(copies.size(), 2);
        // Moving the mesh vertex after copying must leave the copy behind by exactly 1.
        back.partVertices[0][0](0, 0) += 1.0;
        EXPECT_EQ(copies[0]->p1(0, 0), back.partVertices[0][0](0, 0) - 1.0);
        EXPECT_EQ(copies[0]->id, 0);
        // Copies no longer refer to a vertex list, so their indices are reset to -1.
        EXPECT_EQ(copies[0]->vertexIds[0], -1);
    }
    cv::Mat_<double> shift = cv::Mat_<double>::eye(4, 4);
    shift(0, 3) = 10;
    shift(2, 3) = -1;
    const auto moved = back.getTriangles(shift);
    ASSERT_EQ(moved.size(), 2);
    // Vertex 3 at (0,1,-4) moves by 10 in x and -1 in z; the next check shows that the mesh itself
    // did not move.
    EXPECT_EQ(cv::norm(moved[1]->p3, point(10, 1, -5), cv::NORM_INF), 0.0);
    EXPECT_EQ(cv::norm(back.partVertices[0][3], point(0, 1, -4), cv::NORM_INF), 0.0);
}

TEST(MeshTest, MinMaxZOfEmptyMesh)
{
    Mesh mesh;
    double minZ = 0;
    double maxZ = 0;
    mesh.getMinMaxZ(minZ, maxZ);
    // Without vertices the inverted start values come back. The literal is somewhat below DBL_MAX,
    // so a test against DBL_MAX would not recognise an empty mesh.
    EXPECT_EQ(minZ, 1.6179238213760842e308);
    EXPECT_EQ(maxZ, -1.6179238213760842e308);
}

TEST(MeshTest, DamagedStreamsAreCleanFailures)
{
    auto mesh = square();
    const QByteArray good = serialized(*mesh);

    // serialize writes these inconsistent meshes without complaint, which makes it a handy source
    // of corrupt streams. Here index 2 points past two vertices.
    Mesh badIndex;
    badIndex.partVertices.append({point(0, 0, 0), point(1, 0, 0)});
    badIndex.partTriangles.append({face(0, 1, 2)});
    Mesh noVertices;
    noVertices.partTriangles.append({face(0, 0, 0)});
    Mesh negative;
    negative.partVertices.append({point(0, 0, 0)});
    negative.partTriangles.append({face(0, -1, 0)});
    Mesh shortVertex;
    // A 1x1 vertex is a readable matrix but has no third row to take z from.
    shortVertex.partVertices.append({cv::Mat_<double>(1, 1, 5.0)});
    shortVertex.partTriangles.append({face(0, 0, 0)});

    QByteArray hugeCount;
    {
        QDataStream out(&hugeCount, QIODevice::WriteOnly);
        // Announces 4294967295 entries and supplies one, so the reader has to hit the end of the
        // data and not trust the count for its allocation.
        out << quint32(0xffffffff) << qint32(1);
    }
    // Complete but contradictory data must end as ReadCorruptData, and data that stops early as
    // ReadPastEnd. The counts take 20 bytes and the first vertex 44, so a cut at 60 falls inside
    // the values of that vertex, while dropping the last 4 bytes halves the final double.
    struct Case {
        const char *name;
        QByteArray bytes;
        QDataStream::Status status;
    } cases[] = {
        {"index past the vertices", serialized(badIndex), QDataStream::ReadCorruptData},
        {"triangles without vertex list", serialized(noVertices), QDataStream::ReadCorruptData},
        {"negative index", serialized(negative), QDataStream::ReadCorruptData},
        {"vertex without z", serialized(shortVertex), QDataStream::ReadCorruptData},
        {"truncated in the triangles", good.left(good.size() - 4), QDataStream::ReadPastEnd},
        {"truncated in the vertices", good.left(60), QDataStream::ReadPastEnd},
        {"huge count", hugeCount, QDataStream::ReadPastEnd},
    };
    for (const Case &c : cases) {
        Mesh back;
        QDataStream::Status status = QDataStream::Ok;
        deserialized(c.bytes, back, &status);
        EXPECT_EQ(status, c.status) << c.name;
        // No failure may leave triangles behind, since they could have corners that were never
        // linked.
        EXPECT_TRUE(back.partTriangles.isEmpty()) << c.name;
        for (const auto &part : back.partTriangles)
            for (const auto &t : part)
                EXPECT_TRUE(t->p1.empty());
    }
}

// True when the ray from the origin along dir passes through the triangle:
// dir lies on the inner side of the three planes through the origin and an edge.
bool insideCone(const std::shared_ptr<Triangle> &t, const cv::Vec3d &dir)
{
    const cv::Vec3d a(t->p1(0), t->p1(1), t->p1(2));
    const cv::Vec3d b(t->p2(0), t->p2(1), t->p2(2));
    const cv::Vec3d c(t->p3(0), t->p3(1), t->p3(2));
    // Each cross product is the normal of the plane through the origin and one edge, so the sign
    // of the dot product tells the side on which dir lies.
    const double s1 = a.cross(b).dot(dir);
    const double s2 = b.cross(c).dot(dir);
    const double s3 = c.cross(a).dot(dir);
    const double eps = 1e-9;
    // All three signs must agree, and either sign is accepted so that the winding of the triangle
    // does not matter. The small margin lets directions on a shared edge count for both
    // neighbours.
    return (s1 >= -eps && s2 >= -eps && s3 >= -eps) || (s1 <= eps && s2 <= eps && s3 <= eps);
}

QList<std::shared_ptr<Triangle>> icosphereTriangles(int level, QList<cv::Mat> *facesOut = nullptr)
{
    QList<cv::Mat> vertices;
    QList<cv::Mat> faces;
    cv::isoSphere(vertices, faces, level, true);
    QList<std::shared_ptr<Triangle>> triangles;
    for (const cv::Mat &f : faces) {
        auto t = std::make_shared<Triangle>();
        // A deliberately wrong number, which lets the map test see that rasterizeTriangles
        // renumbers the triangles by list position.
        t->id = 1000;
        t->p1 = vertices[f.at<int>(0)];
        t->p2 = vertices[f.at<int>(1)];
        t->p3 = vertices[f.at<int>(2)];
        triangles.append(t);
    }
    if (facesOut)
        *facesOut = faces;
    return triangles;
}

TEST(MeshTest, IcosphereDirectionMapHasNoHoles)
{
    auto triangles = icosphereTriangles(2);
    ASSERT_EQ(triangles.size(), 320);
    // The arguments are columns, then rows: columns run around the z axis and rows run from +z
    // down to -z.
    const cv::Mat map = Mesh::rasterizeTriangles(triangles, 512, 256);
    ASSERT_EQ(map.type(), CV_32S);
    ASSERT_EQ(map.size(), cv::Size(512, 256));
    // Cells that no triangle covers hold -1, so a closed surface must leave no negative cell.
    EXPECT_EQ(cv::countNonZero(map < 0), 0);
    for (int i = 0; i < triangles.size(); ++i)
        ASSERT_EQ(triangles[i]->id, i);

    // Every cell's face really lies in the cell's direction.
    for (int r = 0; r < 256; r += 5) {
        for (int c = 0; c < 512; c += 7) {
            // The half step aims at the centre of a cell, so no sample falls exactly on a pole or
            // on the seam at angle 0.
            const double theta = (r + 0.5) * M_PI / 256;
            const double phi = (c + 0.5) * 2 * M_PI / 512;
            const cv::Vec3d dir(std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi), std::cos(theta));
            // The cell value can index the list directly because the loop above has shown that id
            // and position agree.
            const int id = map.at<int>(r, c);
            ASSERT_TRUE(insideCone(triangles[id], dir)) << r << "," << c;
        }
    }
}

TEST(MeshTest, DirectionMapOfOneTriangleAndOfNone)
{
    QList<std::shared_ptr<Triangle>> none;
    // With no triangles the map still has its full size, every cell -1.
    const cv::Mat empty = Mesh::rasterizeTriangles(none, 16, 8);
    EXPECT_EQ(cv::countNonZero(empty == -1), 16 * 8);

    // One triangle around +x: hit cells lie near row rows/2, column 0 or the last.
    auto t = std::make_shared<Triangle>();
    t->p1 = point(1, -0.5, -0.5);
    t->p2 = point(1, 0.5, -0.5);
    t->p3 = point(1, 0, 0.5);
    QList<std::shared_ptr<Triangle>> one{t};
    // The triangle straddles angle 0, so its cells are split between the left and right borders of
    // the map; filling between the smallest and largest column would cover the wrong side.
    const cv::Mat map = Mesh::rasterizeTriangles(one, 64, 32);
    int hits = 0;
    for (int r = 0; r < 32; ++r) {
        for (int c = 0; c < 64; ++c) {
            const double theta = (r + 0.5) * M_PI / 32;
            const double phi = (c + 0.5) * 2 * M_PI / 64;
            const cv::Vec3d dir(std::sin(theta) * std::cos(phi), std::sin(theta) * std::sin(phi), std::cos(theta));
            // insideCone accepts both signs, so it also passes directions pointing straight away
            // from the triangle; requiring a positive x removes them.
            const bool expected = dir[0] > 0 && insideCone(t, dir);
            EXPECT_EQ(map.at<int>(r, c), expected ? 0 : -1) << r << "," << c;
            hits += expected;
        }
    }
    // Guards against a map and an expectation that agree merely because both are empty.
    EXPECT_GT(hits, 10);
}

TEST(MeshTest, NeighbourListsShareVertices)
{
    EXPECT_TRUE(Mesh::getNeighborList({}).isEmpty());
    // A face without neighbours still has an entry, with an empty list.
    const QMap<int, QList<int>> single = Mesh::getNeighborList({(cv::Mat_<int>(3, 1) << 0, 1, 2)});
    ASSERT_EQ(single.size(), 1);
    EXPECT_TRUE(single[0].isEmpty());
    // One common vertex, here 2, is enough to be neighbours; a shared edge is not required.
    const QMap<int, QList<int>> corner =
        Mesh::getNeighborList({(cv::Mat_<int>(3, 1) << 0, 1, 2), (cv::Mat_<int>(3, 1) << 2, 3, 4)});
    EXPECT_EQ(corner[0], QList<int>{1});
    EXPECT_EQ(corner[1], QList<int>{0});
    // A face of four rows is compared on all of them.
    const QMap<int, QList<int>> four =
        Mesh::getNeighborList({(cv::Mat_<int>(3, 1) << 0, 1, 2), (cv::Mat_<int>(4, 1) << 5, 6, 7, 1)});
    // The only common vertex is 1, in the fourth row of the second face, so a comparison stopping
    // after three rows would miss it.
    EXPECT_EQ(four[1], QList<int>{0});

    // Icosahedron: every face shares a vertex with nine others; check against sets.
    QList<cv::Mat> faces;
    icosphereTriangles(1, &faces);
    const QMap<int, QList<int>> lists = Mesh::getNeighborList(faces);
    ASSERT_EQ(lists.size(), faces.size());
    for (int i = 0; i < faces.size(); ++i) {
        // Built by comparing all pairs of corners with j rising, so the lists must be ascending,
        // free of duplicates and without the face itself.
        QList<int> expected;
        for (int j = 0; j < faces.size(); ++j) {
            if (j == i)
                continue;
            bool shared = false;
            for (int a = 0; a < 3; ++a)
                for (int b = 0; b < 3; ++b)
                    shared = shared || faces[i].at<int>(a) == faces[j].at<int>(b);
            if (shared)
                expected.append(j);
        }
        EXPECT_EQ(lists[i], expected) << i;
    }
}

} // namespace

} // namespace kvt_mesh_MeshTest

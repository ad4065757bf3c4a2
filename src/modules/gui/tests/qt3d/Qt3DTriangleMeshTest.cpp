// Byte layout of the flat-shaded triangle geometry, read back with a decoder
// written from the documented layout.
#include "qt3d/Qt3DTriangleMesh.h"

#include "LogCapture.h"
#include "mesh/Triangle.h"

#include <gtest/gtest.h>

#include <QPointer>
#include <Qt3DRender/QAttribute>
#include <Qt3DRender/QBuffer>
#include <Qt3DRender/QGeometry>

#include <array>
#include <cstring>

namespace kvt_qt3d_Qt3DTriangleMeshTest {

using namespace Qt3DRender;

namespace {

// Two corners are homogeneous 4x1 matrices and the third is a plain 3x1, so every triangle built
// here also checks that both shapes are accepted.
std::shared_ptr<Triangle> tri(std::array<double, 3> a, std::array<double, 3> b, std::array<double, 3> c)
{
    auto t = std::make_shared<Triangle>();
    t->p1 = (cv::Mat_<double>(4, 1) << a[0], a[1], a[2], 1);
    t->p2 = (cv::Mat_<double>(4, 1) << b[0], b[1], b[2], 1);
    t->p3 = (cv::Mat_<double>(3, 1) << c[0], c[1], c[2]);
    return t;
}

// Little-endian float32 / uint32 at a byte position.
float f32(const QByteArray &b, int at)
{
    // The bytes are read as unsigned, since a signed char above 127 would be sign-extended and
    // spoil the upper bits when the four are joined.
    const auto *u = reinterpret_cast<const unsigned char *>(b.constData() + at);
    const quint32 v = quint32(u[0]) | quint32(u[1]) << 8 | quint32(u[2]) << 16 | quint32(u[3]) << 24;
    float f;
    std::memcpy(&f, &v, 4);
    return f;
}

quint32 u32(const QByteArray &b, int at)
{
    const auto *u = reinterpret_cast<const unsigned char *>(b.constData() + at);
    return quint32(u[0]) | quint32(u[1]) << 8 | quint32(u[2]) << 16 | quint32(u[3]) << 24;
}

QAttribute *attribute(QGeometry *g, QAttribute::AttributeType kind, const QString &name)
{
    for (QAttribute *a : g->attributes()) {
        if (a->attributeType() == kind && a->name() == name) {
            return a;
        }
    }
    return nullptr;
}

// Holds the raw bytes together with pointers borrowed from the mesh's geometry. The pointers go
// stale once the mesh replaces that geometry, so a Layout must be taken again after such a call.
struct Layout
{
    QByteArray vertices;
    QByteArray indices;
    QAttribute *position = nullptr;
    QAttribute *normal = nullptr;
    QAttribute *index = nullptr;
};

// A mesh without geometry gives empty arrays and null pointers. The bytes are filled in only when
// both the position and the index attribute were found.
Layout layoutOf(Qt3DTriangleMesh &mesh)
{
    Layout l;
    QGeometry *g = mesh.geometry();
    if (!g) {
        return l;
    }
    l.position = attribute(g, QAttribute::VertexAttribute, QAttribute::defaultPositionAttributeName());
    l.normal = attribute(g, QAttribute::VertexAttribute, QAttribute::defaultNormalAttributeName());
    l.index = attribute(g, QAttribute::IndexAttribute, QString());
    if (l.position && l.index) {
        l.vertices = l.position->buffer()->data();
        l.indices = l.index->buffer()->data();
    }
    return l;
}

} // namespace

TEST(Qt3DTriangleMesh, OneTriangleGivesReversedCornersAndNegatedNormal)
{
    Qt3DTriangleMesh mesh;
    mesh.setTriangles({tri({0, 0, 0}, {1, 0, 0}, {0, 1, 0})});
    const Layout l = layoutOf(mesh);
    ASSERT_EQ(l.vertices.size(), 72);
    // The corners come out as first, third, second. The input winding has the normal (1, 0, 0) x
    // (0, 1, 0) = (0, 0, 1); reversing it goes together with the stored (0, 0, -1).
    const float expected[3][6] = {{0, 0, 0, 0, 0, -1}, {0, 1, 0, 0, 0, -1}, {1, 0, 0, 0, 0, -1}};
    for (int v = 0; v < 3; ++v) {
        for (int k = 0; k < 6; ++k) {
            // A vertex takes 24 bytes, three position floats and then three normal floats. The
            // normal's z of vertex 1 is therefore at 24 + 5 * 4 = 44.
            EXPECT_EQ(f32(l.vertices, v * 24 + k * 4), expected[v][k]) << "vertex " << v << " value " << k;
        }
    }
    ASSERT_EQ(l.indices.size(), 12);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(u32(l.indices, i * 4), quint32(i));
    }

    struct Expect
    {
        QAttribute *a;
        QAttribute::VertexBaseType type;
        uint size, stride, offset;
    };
    const Expect table[] = {
        {l.position, QAttribute::Float, 3, 24, 0},
        {l.normal, QAttribute::Float, 3, 24, 12},
        {l.index, QAttribute::UnsignedInt, 1, 4, 0},
    };
    for (const Expect &e : table) {
        ASSERT_NE(e.a, nullptr);
        EXPECT_EQ(e.a->vertexBaseType(), e.type);
        EXPECT_EQ(e.a->vertexSize(), e.size);
        EXPECT_EQ(e.a->byteStride(), e.stride);
        EXPECT_EQ(e.a->byteOffset(), e.offset);
        EXPECT_EQ(e.a->count(), 3u);
    }
    // Position and normal are interleaved in one buffer, which is why they share the stride of 24
    // and differ in their offset; the indices have a buffer of their own.
    EXPECT_EQ(l.position->buffer(), l.normal->buffer());
    EXPECT_NE(l.position->buffer(), l.index->buffer());
    EXPECT_EQ(mesh.primitiveType(), QGeometryRenderer::Triangles);
    EXPECT_EQ(mesh.instanceCount(), 1);
    EXPECT_FALSE(mesh.primitiveRestartEnabled());
}

TEST(Qt3DTriangleMesh, VertexAndIndexCountsWithSkippedTriangles)
{
    auto broken = tri({5, 5, 5}, {6, 5, 5}, {5, 6, 5});
    // An empty matrix as one corner makes the whole triangle unusable.
    broken->p2 = cv::Mat_<double>();
    struct Case
    {
        const char *name;
        QList<std::shared_ptr<Triangle>> triangles;
        int vertices;
        bool upps;
    };
    // Three vertices are written per usable triangle. With the broken one in the middle, two of
    // three remain and give 6. The degenerate one has its corners on one line, so the cross
    // product is zero and there is no direction for a normal.
    const Case cases[] = {
        {"two", {tri({0, 0, 0}, {1, 0, 0}, {0, 1, 0}), tri({0, 0, 1}, {0, 1, 1}, {1, 0, 1})}, 6, false},
        {"broken second",
         {tri({0, 0, 0}, {1, 0, 0}, {0, 1, 0}), broken, tri({0, 0, 2}, {2, 0, 2}, {0, 2, 2})},
         6,
         true},
        {"degenerate (no normal)", {tri({0, 0, 0}, {1, 0, 0}, {2, 0, 0})}, 0, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // A new capture for each case, set up before the mesh is filled, keeps the messages of one
        // case out of the next.
        kvtest::LogCapture log;
        Qt3DTriangleMesh mesh;
        mesh.setTriangles(c.triangles);
        const Layout l = layoutOf(mesh);
        EXPECT_EQ(l.vertices.size(), c.vertices * 24);
        ASSERT_EQ(l.indices.size(), c.vertices * 4);
        for (int i = 0; i < c.vertices; ++i) {
            // The indices run on without a gap even when a triangle was skipped, so they have to
            // follow the vertices written and not the position in the list.
            EXPECT_EQ(u32(l.indices, i * 4), quint32(i));
        }
        for (QAttribute *a : {l.position, l.normal, l.index}) {
            // Also holds with no usable triangle at all: the geometry and its attributes exist,
            // with a count of 0.
            ASSERT_NE(a, nullptr);
            EXPECT_EQ(a->count(), uint(c.vertices));
        }
        EXPECT_EQ(log.contains(QStringLiteral("Upps...")), c.upps);
    }
}

TEST(Qt3DTriangleMesh, SecondTrianglesReplaceAndReleaseTheFirst)
{
    Qt3DTriangleMesh mesh;
    mesh.setTriangles({tri({0, 0, 0}, {1, 0, 0}, {0, 1, 0})});
    // A QPointer turns null when its object is deleted. Both have to be taken before the second
    // setTriangles, as they are the evidence that the old geometry and its buffer were released
    // and do not pile up.
    QPointer<QGeometry> first = mesh.geometry();
    ASSERT_TRUE(first);
    QPointer<QBuffer> firstBuffer = layoutOf(mesh).position->buffer();

    mesh.setTriangles({tri({0, 0, 0}, {1, 0, 0}, {0, 1, 0}), tri({0, 0, 1}, {0, 1, 1}, {1, 0, 1})});
    EXPECT_NE(mesh.geometry(), first.data());
    EXPECT_FALSE(first);
    EXPECT_FALSE(firstBuffer);
    EXPECT_EQ(layoutOf(mesh).vertices.size(), 6 * 24);
}

TEST(Qt3DTriangleMesh, EmptyListKeepsWhatItHadAndLogsTheCount)
{
    Qt3DTriangleMesh empty;
    {
        kvtest::LogCapture log(kvtest::LogCapture::Simplify);
        // An empty list is logged but creates nothing. This differs from a list whose triangles
        // are all skipped, which does give a geometry with a count of 0.
        empty.setTriangles({});
        EXPECT_TRUE(log.lines().contains(QStringLiteral("Qt3DTriangleMesh::setTriangles 0")));
    }
    EXPECT_EQ(empty.geometry(), nullptr);

    Qt3DTriangleMesh filled;
    filled.setTriangles({tri({0, 0, 0}, {1, 0, 0}, {0, 1, 0})});
    QGeometry *g = filled.geometry();
    // An empty list does not clear the mesh: the earlier triangle stays in place with the same
    // geometry object.
    filled.setTriangles({});
    EXPECT_EQ(filled.geometry(), g);
}

} // namespace kvt_qt3d_Qt3DTriangleMeshTest

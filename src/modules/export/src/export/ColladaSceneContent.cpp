// The content operations of the scene builder: layout tiles, annotations,
// triangle meshes and line sets (see ColladaFileHandler.h for the scene
// conventions and the local origin).
#include "export/ColladaFileHandler.h"

#include "QvpFileHandler.h"
#include "defs/ElementTypes.h"
#include "defs/ValueColors.h"
#include "elements/ElementBaseSection.h"
#include "elements/annotation/ElementDist.h"
#include "geometry/Motions.h"
#include "layout/KvoFileHandler.h"
#include "mesh/Mesh.h"

#include <QDebug>
#include <QDir>
#include <QDomElement>
#include <QDomNodeList>
#include <QFileInfo>

#include <assimp/material.h>
#include <assimp/scene.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

// The first three values of a point (any depth, row or column); false when
// it holds fewer.
bool point3(const cv::Mat &point, cv::Vec3d &out)
{
    // total() times channels() counts scalars, so a 3x1 column, a 1x3 row, a homogeneous 4x1 point
    // and a single three-channel element all pass; a fourth value is ignored. On false, out keeps
    // its old contents, which createLineMesh relies on.
    if (point.empty() || point.total() * point.channels() < 3) {
        return false;
    }
    // The direct read needs values that lie side by side in memory. In a 3x1 column cut out of a
    // wider matrix, v[1] would be the neighbour in the same row, not the next row, so such a view
    // takes the path below.
    if (point.depth() == CV_64F && point.isContinuous()) {
        const double *v = point.ptr<double>();
        out = cv::Vec3d(v[0], v[1], v[2]);
        return true;
    }
    cv::Mat values;
    // The reshape puts one scalar in each row, so that at<double>(i) finds value i whatever the
    // input layout: a 1x3 float row becomes a 3x1 double column.
    point.reshape(1, int(point.total() * point.channels())).convertTo(values, CV_64F);
    out = cv::Vec3d(values.at<double>(0), values.at<double>(1), values.at<double>(2));
    return true;
}

cv::Vec3d apply(const cv::Matx44d &m, const cv::Vec3d &p)
{
    // h[3] is dropped without a division, so m has to be affine, with 0, 0, 0, 1 as its last row.
    const cv::Vec4d h = m * cv::Vec4d(p[0], p[1], p[2], 1.0);
    return cv::Vec3d(h[0], h[1], h[2]);
}

// A 4x4 matrix, or the identity (logged) for anything else.
cv::Matx44d matrix44(const cv::Mat &m, const char *what)
{
    if (m.rows == 4 && m.cols == 4 && m.channels() == 1) {
        cv::Mat d;
        m.convertTo(d, CV_64F);
        // d was allocated by convertTo and is therefore contiguous, which lets the constructor
        // copy its 16 values row by row from one pointer.
        return cv::Matx44d(d.ptr<double>());
    }
    // An empty matrix counts as "no motion given" and becomes the identity silently; only a matrix
    // of the wrong shape or channel count is logged.
    if (!m.empty()) {
        qDebug().noquote() << QStringLiteral("AssImpExporter: %1 is not a 4x4 matrix; identity used").arg(what);
    }
    return cv::Matx44d::eye();
}

// Unit normal of (a, b, c), as cv::triangleNormal computes it; (0, 0, 1)
// for a triangle without area (where that gives none).
aiVector3D normalOf(const cv::Vec3d &a, const cv::Vec3d &b, const cv::Vec3d &c)
{
    const cv::Vec3d n = (b - a).cross(c - a);
    const double length = cv::norm(n);
    // The negated comparison also catches NaN, which "length <= 0" would let through. Corners on
    // one line, such as (0,0,0), (1,0,0), (2,0,0), have a zero cross product, and dividing by its
    // length would put NaN into the mesh.
    if (!(length > 0.0) || !std::isfinite(length)) {
        return aiVector3D(0, 0, 1);
    }
    return aiVector3D(static_cast<ai_real>(n[0] / length), static_cast<ai_real>(n[1] / length),
                      static_cast<ai_real>(n[2] / length));
}

void setFace(aiFace &face, std::initializer_list<unsigned int> indices)
{
    face.mNumIndices = static_cast<unsigned int>(indices.size());
    // aiFace releases mIndices with delete[], so the array must come from new[]. The face must not
    // hold indices yet, because the old array would be lost.
    face.mIndices = new unsigned int[indices.size()];
    std::copy(indices.begin(), indices.end(), face.mIndices);
}

aiVector3D toAi(const cv::Vec3d &v)
{
    // Narrows to Assimp's precision and subtracts nothing, so callers pass coordinates that are
    // already small. Near 1,000,000 m single precision moves in steps of 0.0625 m.
    return aiVector3D(static_cast<ai_real>(v[0]), static_cast<ai_real>(v[1]), static_cast<ai_real>(v[2]));
}

// The footprint or the line of an annotation element, in system
// coordinates; false for other types and for elements lacking points.
struct AnnotationShape {
    // When false, only corners 0 and 1 (start and end) are set and name stays empty; when true,
    // all four corners form a ring.
    bool quad = false;
    std::array<cv::Vec3d, 4> corners;
    QString name;
};

// Both passes of writeAnnotations use this one test, so that the number of meshes counted matches
// the number built. An element it rejects with a warning is therefore reported once in each pass.
bool annotationShape(const std::shared_ptr<Element> &element, AnnotationShape &shape)
{
    if (!element) {
        return false;
    }
    if (element->getType() == qvdefs::TYPE_SECTION) {
        const auto section = std::dynamic_pointer_cast<ElementBaseSection>(element);
        if (!section || !AssImpExporter::sectionFootprint(*section, shape.corners)) {
            qWarning().noquote() << QStringLiteral("AssImpExporter::writeAnnotations: section \"%1\" left out")
                                      .arg(element->getName());
            return false;
        }
        shape.quad = true;
        shape.name = element->getName();
        return true;
    }
    if (element->getType() == qvdefs::TYPE_DIST) {
        const auto dist = std::dynamic_pointer_cast<ElementDist>(element);
        if (!dist || !point3(dist->getStartPoint(), shape.corners[0]) || !point3(dist->getEndPoint(), shape.corners[1])) {
            qWarning().noquote() << QStringLiteral("AssImpExporter::writeAnnotations: distance without points left out");
            return false;
        }
        shape.quad = false;
        return true;
    }
    return false;
}

// Whether every tile of the layout's first sheet of the kind has its four
// corner elements (the handler reads a missing corner as the origin). The
// sheet and tile lookup follows the handler's: the first "Sheet" in
// document order whose type is the kind, the last "Tile" of an id.
QMap<int, bool> tilesWithCorners(KvoFileHandler &layout, quint64 kind)
{
    QMap<int, bool> result;
    int index = -1;
    // The scan moves the active sheet of the caller's handler. It stops with the found sheet
    // active, and the caller goes on working with the handler in that state; when no sheet
    // matches, the last one stays active.
    for (int i = 0; i < layout.getSheetCount() && index < 0; ++i) {
        layout.setActiveSheet(i);
        if (layout.getLayoutType() == kind) {
            index = i;
        }
    }
    if (index < 0) {
        return result;
    }
    layout.setActiveSheet(index);
    // The handler's sheet index serves as the position among the document's "Sheet" elements, so
    // both must count in the same order. An index past the end gives a null element, hence no
    // tiles.
    const QDomElement sheet =
        layout.getDom().documentElement().elementsByTagName(QStringLiteral("Sheet")).at(index).toElement();
    const QDomNodeList tiles = sheet.elementsByTagName(QStringLiteral("Tile"));
    for (int i = 0; i < tiles.size(); ++i) {
        const QDomElement tile = tiles.at(i).toElement();
        bool complete = true;
        for (const char *corner : {"CornerLeftBottom", "CornerRightBottom", "CornerLeftUpper", "CornerRightUpper"}) {
            complete = complete && !tile.firstChildElement(QLatin1String(corner)).isNull();
        }
        // insert() replaces an earlier entry, which makes the last tile of an id decide: a
        // complete tile 5 followed by a tile 5 without "CornerLeftUpper" yields false. A missing
        // or non-numeric id is filed under 0.
        result.insert(tile.attribute(QStringLiteral("id")).toInt(), complete);
    }
    return result;
}

} // namespace

bool AssImpExporter::sectionFootprint(const ElementBaseSection &section, std::array<cv::Vec3d, 4> &corners)
{
    cv::Vec3d h2, h3, h4;
    // A handle that is absent and one with fewer than three values are treated alike, as missing.
    const auto handle = [&section](int id, cv::Vec3d &out) {
        const auto it = section.handles.constFind(id);
        return it != section.handles.constEnd() && point3(*it, out);
    };
    if (!handle(2, h2) || !handle(3, h3) || !handle(4, h4)) {
        qWarning().noquote() << QStringLiteral("AssImpExporter: section \"%1\" lacks handle PO_X, NE_X or PO_Y")
                                  .arg(section.getName());
        return false;
    }
    // The box centre is the midpoint of handles 2 and 3.
    const cv::Vec3d f = h4 - (h2 + h3) * 0.5;
    // f leads from the centre to the middle of one long side, so the corners run round the box.
    // With h2 = (2,0,0), h3 = (-2,0,0) and h4 = (0,1,0), f is (0,1,0) and the ring is (-2,-1,0),
    // (2,-1,0), (2,1,0), (-2,1,0).
    corners = {h3 - f, h2 - f, h2 + f, h3 + f};
    return true;
}

aiMesh *AssImpExporter::createQuadMesh(const cv::Mat &c0, const cv::Mat &c1, const cv::Mat &c2, const cv::Mat &c3)
{
    cv::Vec3d v[4];
    const cv::Mat *in[4] = {&c0, &c1, &c2, &c3};
    for (int k = 0; k < 4; ++k) {
        // An unreadable corner becomes (0, 0, 0) instead of failing, so the caller always receives
        // a mesh with four vertices.
        if (!point3(*in[k], v[k])) {
            v[k] = cv::Vec3d(0.0, 0.0, 0.0);
        }
    }
    auto *mesh = new aiMesh();
    mesh->mPrimitiveTypes = aiPrimitiveType_POINT | aiPrimitiveType_LINE | aiPrimitiveType_TRIANGLE
                            | aiPrimitiveType_POLYGON;
    mesh->mNumVertices = 4;
    mesh->mVertices = new aiVector3D[4];
    mesh->mNormals = new aiVector3D[4];
    // For the unit square (0,0), (1,0), (1,1), (0,1) this gives (0, 0, 1), so a ring that runs
    // counter-clockwise seen from above faces up. Corner 2 takes no part: a quad that is not flat
    // gets the normal of its other three corners.
    const aiVector3D normal = normalOf(v[1], v[3], v[0]);
    for (int k = 0; k < 4; ++k) {
        mesh->mVertices[k] = toAi(v[k]);
        mesh->mNormals[k] = normal;
    }
    mesh->mNumFaces = 1;
    mesh->mFaces = new aiFace[1];
    setFace(mesh->mFaces[0], {0, 1, 2, 3});
    mesh->mMaterialIndex = 0;
    return mesh;
}

aiMesh *AssImpExporter::createLineMesh(const cv::Mat &start, const cv::Mat &end)
{
    cv::Vec3d a(0.0, 0.0, 0.0), b(0.0, 0.0, 0.0);
    // The results are ignored on purpose of the zeros above: a point that cannot be read leaves
    // its variable at (0, 0, 0).
    point3(start, a);
    point3(end, b);
    auto *mesh = new aiMesh();
    mesh->mPrimitiveTypes = aiPrimitiveType_POINT | aiPrimitiveType_LINE;
    mesh->mNumVertices = 2;
    mesh->mVertices = new aiVector3D[2]{toAi(a), toAi(b)};
    mesh->mNumFaces = 1;
    mesh->mFaces = new aiFace[1];
    setFace(mesh->mFaces[0], {0, 1});
    mesh->mMaterialIndex = 0;
    return mesh;
}

bool AssImpExporter::writeLayout(const QString &layoutPath, quint64 sheetTypes)
{
    KvoFileHandler layout(layoutPath);
    if (!layout.setActiveSheetType(sheetTypes)) {
        return false;
    }
    const QMap<int, bool> withCorners = tilesWithCorners(layout, sheetTypes);
    QString reason;
    QList<int> ids;
    // An unreadable grid is not a failure: ids stays empty, and the result is a scene with a root
    // node, no children and the return value true.
    if (layout.isTileGridReadable(&reason)) {
        ids = layout.getGridTileIds();
    } else {
        qDebug().noquote() << QStringLiteral("AssImpExporter::writeLayout: ") + reason;
    }

    struct Tile {
        int id;
        cv::Mat_<double> lb, rb, ru, lu;
    };
    std::vector<Tile> tiles;
    for (const int id : ids) {
        const QString path = layout.getTileFilePath(id, true);
        // An id that the corner map does not know counts as incomplete. Tiles must be dropped
        // here, before count is taken, because the child, mesh and material arrays are sized from
        // it.
        if (path.isEmpty() || !QFileInfo(path).isFile() || !withCorners.value(id, false)) {
            continue;
        }
        Tile tile{id, {}, {}, {}, {}};
        // The handler's argument order is lb, ru, lu, rb, which is not the ring order lb, rb, ru,
        // lu used for the vertices below.
        if (layout.getTileCorners(id, tile.lb, tile.ru, tile.lu, tile.rb)) {
            tiles.push_back(tile);
        }
    }

    const auto count = static_cast<unsigned int>(tiles.size());
    createRoot("QuarvindLayout", count);
    m_scene->mNumMaterials = count;
    // The trailing parentheses set every slot to null until setTextureMaterial fills it in the
    // loop, and that method needs the array to exist already.
    m_scene->mMaterials = new aiMaterial *[std::max(count, 1u)]();

    const cv::Matx44d projection = matrix44(layout.getAdditionalTileProjectionMatrix(), "the tile projection");
    const cv::Matx44d motion = matrix44(m_motion, "the motion");
    for (unsigned int n = 0; n < count; ++n) {
        const Tile &tile = tiles[n];
        const cv::Matx44d t = matrix44(layout.getTileMotion(tile.id), "the tile motion");
        // Motion acts on a corner first, then the projection, then the inverse tile motion. The
        // node applies t again, so the tile motion cancels in the final position and only decides
        // the frame of the vertices. With t a shift by 10 in x and a corner at x = 12, the vertex
        // has x = 2 and the node brings it back to 12.
        const cv::Matx44d a = matrix44(cv::getInverseMotion(cv::Mat_<double>(cv::Mat(t)), false), "the tile motion")
                              * projection * motion;
        std::vector<cv::Vec3d> local;
        for (const cv::Mat_<double> *c : {&tile.lb, &tile.rb, &tile.ru, &tile.lu}) {
            cv::Vec3d p(0.0, 0.0, 0.0);
            point3(*c, p);
            local.push_back(apply(a, p));
            // The origin must be known before the first addChild, which works relative to it. It
            // is taken from the corner's full system position, without the inverse tile motion,
            // since the tile frame says nothing about where the scene lies.
            if (n == 0 && local.size() == 1) {
                setOriginFrom(apply(projection * motion, p));
            }
        }

        // The vertices and their count are not set here; addChild fills them from local. The
        // normals and texture coordinates must therefore have exactly as many entries as local,
        // four, and in the same order.
        auto *mesh = new aiMesh();
        mesh->mName = toAiString(QStringLiteral("Tile_%1").arg(n));
        mesh->mPrimitiveTypes = aiPrimitiveType_POINT | aiPrimitiveType_LINE | aiPrimitiveType_TRIANGLE
                                | aiPrimitiveType_POLYGON;
        const aiVector3D normal = normalOf(local[0], local[1], local[3]);
        mesh->mNormals = new aiVector3D[4]{normal, normal, normal, normal};
        mesh->mNumUVComponents[0] = 2;
        mesh->mTextureCoords[0] = new aiVector3D[4]{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
        mesh->mNumFaces = 2;
        mesh->mFaces = new aiFace[2];
        // The quad is split along the diagonal from left bottom to right upper. Both triangles
        // keep the direction of the ring, so the one normal computed above suits both.
        setFace(mesh->mFaces[0], {0, 1, 2});
        setFace(mesh->mFaces[1], {0, 2, 3});
        // Mesh names and materials count the exported tiles, while node names carry the tile id.
        // If only tiles 3 and 7 are left, they become Tile_0 under Node_Tile_3 and Tile_1 under
        // Node_Tile_7.
        mesh->mMaterialIndex = n;
        addChild(mesh, t, &local, QStringLiteral("Node_Tile_%1").arg(tile.id));
        setTextureMaterial(int(n), layout.getTileFilePath(tile.id, false));
    }
    return true;
}

bool AssImpExporter::writeAnnotations(const QString &projectPath)
{
    QvpFileHandler project{QString()};
    if (!project.readQVPXMLFile(projectPath)) {
        return false;
    }
    QStringList names;
    QStringList paths;
    QList<bool> standard;
    project.getLayoutReferences(names, paths, standard, 0, true);
    qDebug() << names;
    qDebug() << paths;

    // First pass: the meshes that the second pass will build.
    unsigned int count = 0;
    // Counting comes first because createRoot reserves a fixed number of children and meshes.
    // Files that cannot be read are skipped in both passes.
    for (const QString &path : paths) {
        KvoFileHandler layout;
        if (!layout.readKVOXMLFile(path)) {
            continue;
        }
        for (const std::shared_ptr<Element> &element : layout.annoElements) {
            AnnotationShape shape;
            if (annotationShape(element, shape)) {
                ++count;
            }
        }
    }

    createRoot("QuarvindExport", count);
    setDefaultMaterial();

    // Second pass, reading every file again.
    bool first = true;
    for (const QString &path : paths) {
        KvoFileHandler layout;
        if (!layout.readKVOXMLFile(path)) {
            continue;
        }
        for (const std::shared_ptr<Element> &element : layout.annoElements) {
            AnnotationShape shape;
            if (!annotationShape(element, shape)) {
                continue;
            }
            // A file that gained elements since the count would write past the reserved arrays.
            // The scene built so far is complete in itself and is kept, hence true.
            if (m_scene->mNumMeshes >= count) {
                qDebug().noquote() << QStringLiteral("AssImpExporter::writeAnnotations: ") + path
                                          + QStringLiteral(" changed between the passes");
                return true;
            }
            // Must run before rel is used, since rel reads m_origin at the time of the call.
            if (first) {
                setOriginFrom(shape.corners[0]);
                first = false;
            }
            // Identity children: the vertices carry the coordinates that the
            // elements store, relative to the local origin.
            const auto rel = [this](const cv::Vec3d &p) { return cv::Mat(cv::Vec3d(p - m_origin)); };
            aiMesh *mesh = nullptr;
            // rel subtracts the origin in double precision, before the mesh builders narrow the
            // values. Subtracting afterwards could not bring back the lost digits.
            if (shape.quad) {
                mesh = createQuadMesh(rel(shape.corners[0]), rel(shape.corners[1]), rel(shape.corners[2]),
                                      rel(shape.corners[3]));
                mesh->mName = toAiString(shape.name);
            } else {
                mesh = createLineMesh(rel(shape.corners[0]), rel(shape.corners[1]));
            }
            addChild(mesh, cv::Matx44d::eye(), nullptr, QString());
        }
    }
    return true;
}

bool AssImpExporter::writeTriMesh(std::string name, std::shared_ptr<Mesh> mesh, std::shared_ptr<KvoFileHandler> layout)
{
    // A null mesh counts as zero parts. This also protects the loops below, which use mesh without
    // another check.
    const int parts = mesh ? mesh->partTriangles.size() : 0;
    double tileWidth = 1.0;
    bool textured = false;
    if (layout) {
        layout->setActiveSheetType(0x1);
        tileWidth = layout->getTileWidth();
        qDebug().noquote() << QStringLiteral("Write Layout Texture-Material for mesh - ") + QString::number(tileWidth);
        if (!(tileWidth > 0.0) || !std::isfinite(tileWidth)) {
            qDebug().noquote() << QStringLiteral("AssImpExporter::writeTriMesh: tile width not usable, texture "
                                                 "coordinates are 0");
        }
        textured = true;
        // Material i belongs to part i, as mMaterialIndex is set to the part number further down.
        m_scene->mNumMaterials = static_cast<unsigned int>(parts);
        m_scene->mMaterials = new aiMaterial *[std::max(parts, 1)]();
        int firstColumn = 0, firstRow = 0, lastColumn = 0, lastRow = 0;
        layout->getTilesExtent(firstColumn, firstRow, lastColumn, lastRow);
        const QDir target = QFileInfo(m_fileName).absoluteDir();
        for (int i = 0; i < parts; ++i) {
            const int column = mesh->tileColumns.value(i);
            const int row = mesh->tileRows.value(i);
            // The mesh numbers its tiles absolutely, while the lookup takes positions relative to
            // the layout's extent: with firstColumn 10, column 12 is looked up as 2.
            const QString path =
                layout->getTileFilePath(layout->getTileIndex(column - firstColumn, row - firstRow), true);
            if (path.isEmpty()) {
                qDebug().noquote() << QStringLiteral("No tile available: %1 %2").arg(column).arg(row);
                // The slot still gets a material, with an empty texture path, so that no null
                // pointer stays in the array and the following indices do not shift.
                setTextureMaterial(i, QString());
            } else {
                // A path relative to the target's folder stays valid when the export and its
                // textures are moved together.
                setTextureMaterial(i, target.relativeFilePath(path));
            }
        }
    }
    double minZ = 0.0;
    double maxZ = 0.0;
    if (!textured) {
        setDefaultMaterial();
        // An inverted range, lowest above highest, is the start of a search: real heights lie
        // below minZ and above maxZ. Without a mesh it stays inverted, but then there are no parts
        // to colour.
        minZ = 0.9 * std::numeric_limits<double>::max();
        maxZ = -minZ;
        if (mesh) {
            mesh->getMinMaxZ(minZ, maxZ);
        }
    }
    const bool usableWidth = tileWidth > 0.0 && std::isfinite(tileWidth);

    createRoot(name, static_cast<unsigned int>(parts));
    bool first = true;
    for (int g = 0; g < parts; ++g) {
        // c takes the part's frame to system coordinates and w takes stored corners into that
        // frame, so node and vertex together give the stored position again. A part without a
        // motion entry gets the identity.
        const cv::Matx44d c = matrix44(mesh->partMotions.value(g), "a part motion");
        const cv::Matx44d w = matrix44(cv::getInverseMotion(cv::Mat_<double>(cv::Mat(c)), false), "a part motion");

        // Corners as stored and in the part's frame, reversed: p3, p2, p1.
        std::vector<cv::Vec3d> stored;
        for (const std::shared_ptr<Triangle> &triangle : mesh->partTriangles[g]) {
            cv::Vec3d p1, p2, p3;
            if (!triangle || !point3(triangle->p1, p1) || !point3(triangle->p2, p2) || !point3(triangle->p3, p3)) {
                qDebug().noquote() << QStringLiteral("AssImpExporter::writeTriMesh: a triangle without corners "
                                                     "in part %1 left out")
                                          .arg(g);
                continue;
            }
            // Reversing the corners flips the facing. The triangle (0,0), (1,0), (0,1) faces up as
            // stored; as (0,1), (1,0), (0,0) its normal is (0, 0, -1). Adding three corners or
            // none keeps the size a multiple of 3, on which the face count below depends.
            stored.insert(stored.end(), {p3, p2, p1});
        }
        std::vector<cv::Vec3d> local;
        local.reserve(stored.size());
        for (const cv::Vec3d &p : stored) {
            local.push_back(apply(w, p));
        }
        // The first part with a usable triangle supplies the origin, as earlier parts may be
        // empty. c undoes w, so the point is stored[0] in system coordinates.
        if (first && !local.empty()) {
            setOriginFrom(apply(c, local[0]));
            first = false;
        }

        const auto vertices = static_cast<unsigned int>(local.size());
        auto *out = new aiMesh();
        out->mName = toAiString(QString::fromStdString(name) + QStringLiteral("_%1").arg(g));
        out->mPrimitiveTypes = aiPrimitiveType_POINT | aiPrimitiveType_LINE | aiPrimitiveType_TRIANGLE;
        out->mMaterialIndex = textured ? static_cast<unsigned int>(g) : 0u;
        out->mNumFaces = vertices / 3;
        // The minimum of one element keeps the arrays allocated for a part without triangles,
        // while its counts stay 0. Such a part still gets its mesh and node, so that child g
        // remains part g.
        out->mFaces = new aiFace[std::max(out->mNumFaces, 1u)];
        out->mNormals = new aiVector3D[std::max(vertices, 1u)];
        if (textured) {
            out->mNumUVComponents[0] = 2;
            out->mTextureCoords[0] = new aiVector3D[std::max(vertices, 1u)];
        } else {
            out->mColors[0] = new aiColor4D[std::max(vertices, 1u)];
        }
        for (unsigned int j = 0; j < out->mNumFaces; ++j) {
            // Triangles share no vertices: face 2 owns vertices 6, 7 and 8. This allows each
            // vertex to carry the flat normal of its own face.
            const unsigned int v = 3 * j;
            setFace(out->mFaces[j], {v, v + 1, v + 2});
            const aiVector3D normal = normalOf(local[v], local[v + 1], local[v + 2]);
            for (unsigned int k = v; k < v + 3; ++k) {
                out->mNormals[k] = normal;
                if (textured) {
                    // Texture coordinates are the position in the part's frame measured in tile
                    // widths: x = 2.5 with a width of 5 gives 0.5. An unusable width must not
                    // reach the division, which would yield infinite or NaN coordinates.
                    out->mTextureCoords[0][k] =
                        usableWidth ? aiVector3D(static_cast<ai_real>(local[k][0] / tileWidth),
                                                 static_cast<ai_real>(local[k][1] / tileWidth), 0)
                                    : aiVector3D(0, 0, 0);
                } else {
                    unsigned char rgb[3] = {0, 0, 0};
                    // The height is that of the stored corner, not of local, where a part motion
                    // with a tilt or a vertical shift would give equal heights different colours
                    // in different parts.
                    qvdefs::value2Jet(stored[k][2], minZ, maxZ, rgb);
                    out->mColors[0][k] = aiColor4D(rgb[0] / 255.0f, rgb[1] / 255.0f, rgb[2] / 255.0f, 0.0f);
                }
            }
        }
        addChild(out, c, &local, QStringLiteral("Node_%1").arg(g));
    }
    return true;
}

bool AssImpExporter::writeLines(std::string name, QList<cv::Mat> points)
{
    if (points.isEmpty()) {
        return false;
    }
    QList<QPair<int, int>> pairs;
    // An odd last point gets no segment: five points give (0, 1) and (2, 3). It still becomes a
    // vertex of the mesh, and a single point gives a mesh without faces.
    for (int i = 0; i + 1 < points.size(); i += 2) {
        pairs.append(qMakePair(i, i + 1));
    }
    return writeLineSet(name, points, pairs);
}

bool AssImpExporter::writeLineSet(std::string name, QList<cv::Mat> points, QList<QPair<int, int>> pairs)
{
    std::vector<cv::Vec3d> values;
    // All points are checked before the root is created, so a bad one leaves a scene that
    // saveExportFile refuses to write.
    for (const cv::Mat &point : points) {
        cv::Vec3d p;
        if (!point3(point, p)) {
            qWarning().noquote() << QStringLiteral("AssImpExporter::writeLineSet: a point has fewer than three values");
            return false;
        }
        values.push_back(p);
    }
    if (values.empty()) {
        return false;
    }
    setDefaultMaterial();
    createRoot(name, 1);

    const cv::Vec3d p0 = values.front();
    setOriginFrom(p0);
    std::vector<cv::Vec3d> local;
    for (const cv::Vec3d &p : values) {
        // Vertices are exact differences from the first point, and the node below carries that
        // point. With p0 at x = 1000000.4 the origin is 1000000, and the first point ends up at
        // 0.4 relative to it.
        local.push_back(p - p0);
    }
    std::vector<QPair<int, int>> segments;
    for (const QPair<int, int> &pair : pairs) {
        // Only the range is checked. Pairs may share a point, so (0, 1) and (1, 2) form a polyline
        // through one common vertex; a dropped pair leaves the vertices and the other indices
        // untouched.
        if (pair.first < 0 || pair.second < 0 || pair.first >= int(values.size()) || pair.second >= int(values.size())) {
            qDebug().noquote() << QStringLiteral("AssImpExporter::writeLineSet: pair (%1, %2) left out")
                                      .arg(pair.first)
                                      .arg(pair.second);
            continue;
        }
        segments.push_back(pair);
    }
    auto *mesh = new aiMesh();
    mesh->mName = toAiString(QString::fromStdString(name));
    mesh->mPrimitiveTypes = aiPrimitiveType_POINT | aiPrimitiveType_LINE | aiPrimitiveType_TRIANGLE;
    mesh->mMaterialIndex = 0;
    mesh->mNumFaces = static_cast<unsigned int>(segments.size());
    mesh->mFaces = new aiFace[std::max<size_t>(segments.size(), 1)];
    for (size_t j = 0; j < segments.size(); ++j) {
        setFace(mesh->mFaces[j], {unsigned(segments[j].first), unsigned(segments[j].second)});
    }
    // Matx takes its values row by row, which puts the translation in the fourth column, as apply
    // and addChild expect for column vectors.
    const cv::Matx44d translation(1, 0, 0, p0[0], 0, 1, 0, p0[1], 0, 0, 1, p0[2], 0, 0, 0, 1);
    addChild(mesh, translation, &local, QString());
    return true;
}

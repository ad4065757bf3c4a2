// Mesh-format export through the scene builder: a 100 x 100 tile layout and
// a 10^6-triangle mesh written as Collada. Each is timed beside Assimp
// exporting an equivalent scene built directly (same meshes, vertices,
// normals, texture coordinates or colours, materials), so the counter
// "ratio" is the builder's whole cost (reading the layout, building the
// scene with its local origin, saving) over the library's export alone.
#include "PrivateFolders.h"

#include "export/ColladaFileHandler.h"
#include "defs/ValueColors.h"
#include "mesh/Mesh.h"

#include <QDir>
#include <QFile>
#include <QImage>

#include <assimp/Exporter.hpp>
#include <assimp/material.h>
#include <assimp/scene.h>

#include "BenchSize.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <memory>
#include <string>

namespace {

// Constructed before main because it sits at namespace scope. workDir() builds its path on the
// root held here, so it has to outlive both benchmarks.
kvbench::PrivateFolders folders;

// mkpath also succeeds when the directory is already there, so callers may ask for the path
// repeatedly.
QString workDir()
{
    const QString dir = QString::fromUtf8(folders.root) + QStringLiteral("/assimpbench");
    QDir().mkpath(dir);
    return dir;
}

double seconds(std::chrono::steady_clock::time_point since)
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - since).count();
}

// Fixed during static initialisation, so KVBENCH_SMOKE has to be in the environment before the
// program starts. 100 a side gives 10 000 tiles, 10 a side gives 100.
const int kGrid = kvbench::scaled(100, 10); // a tenth a side in a smoke run

// A layout of kGrid x kGrid tiles of 5 m, all showing one image.
QString writeTileLayout()
{
    const QString dir = workDir();
    QImage image(8, 8, QImage::Format_RGB32);
    image.fill(Qt::gray);
    // The layout and texturedMaterial() both refer to this image by the bare name t.png, so
    // renaming it means changing all three places.
    image.save(dir + QStringLiteral("/t.png"));
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<KVO version=\"4\">\n"
                     "<Sheet id=\"0\" type=\"layout\" projection=\"top\" unit=\"m\">";
    xml += QStringLiteral("<Size u=\"%1\" v=\"%1\"/>").arg(kGrid).toUtf8();
    xml += "<ProjectionMatrix rows=\"4\" cols=\"4\" type=\"double\">1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1</ProjectionMatrix>"
           "<TileGeometry width=\"5\" resolution=\"0.005\" minvalue=\"0\" maxvalue=\"255\"/>\n";
    for (int c = 0; c < kGrid; ++c) {
        for (int r = 0; r < kGrid; ++r) {
            const double x = 5.0 * c;
            const double y = 5.0 * r;
            // Ids run up one column before moving to the next, the order directTileScene() also
            // uses. With kGrid = 100, c = 2 and r = 3 give id 203 and a tile from (10, 15) to (15,
            // 20). A marker that occurs several times, such as %3, is filled everywhere by one
            // arg().
            xml += QStringLiteral("<Tile id=\"%1\"><CornerLeftBottom>%2 %3 0</CornerLeftBottom>"
                                  "<CornerRightBottom>%4 %3 0</CornerRightBottom>"
                                  "<CornerLeftUpper>%2 %5 0</CornerLeftUpper>"
                                  "<CornerRightUpper>%4 %5 0</CornerRightUpper>"
                                  "<FilePath>t.png</FilePath></Tile>\n")
                       .arg(c * kGrid + r)
                       .arg(x)
                       .arg(y)
                       .arg(x + 5.0)
                       .arg(y + 5.0)
                       .toUtf8();
        }
    }
    xml += "</Sheet>\n</KVO>\n";
    const QString path = dir + QStringLiteral("/tiles.kvo");
    // The file is closed and flushed when f goes out of scope on return, so the caller gets the
    // path of a completely written layout.
    QFile f(path);
    f.open(QIODevice::WriteOnly | QIODevice::Truncate);
    f.write(xml);
    return path;
}

// Returns a material the caller must hand to a scene, which then owns it. AddProperty copies the
// values it is pointed at, so the locals may go out of scope. The index enters the name alone: all
// materials made here are otherwise equal and show the same image.
aiMaterial *texturedMaterial(int index)
{
    auto *m = new aiMaterial();
    const aiString name(("Image_" + std::to_string(index) + "_Material").c_str());
    m->AddProperty(&name, AI_MATKEY_NAME);
    const int phong = 3;
    m->AddProperty(&phong, 1, AI_MATKEY_SHADING_MODEL);
    const int twoSided = 1;
    m->AddProperty(&twoSided, 1, AI_MATKEY_TWOSIDED);
    const aiColor4D diffuse(0.8f, 0.8f, 0.8f, 1.0f);
    m->AddProperty(&diffuse, 1, AI_MATKEY_COLOR_DIFFUSE);
    const aiColor4D ambient(0.2f, 0.2f, 0.2f, 1.0f);
    m->AddProperty(&ambient, 1, AI_MATKEY_COLOR_AMBIENT);
    const aiColor4D specular(0.5f, 0.5f, 0.5f, 0.5f);
    m->AddProperty(&specular, 1, AI_MATKEY_COLOR_SPECULAR);
    const float shininess = 5.0f;
    m->AddProperty(&shininess, 1, AI_MATKEY_SHININESS);
    const aiString texture("t.png");
    m->AddProperty(&texture, AI_MATKEY_TEXTURE_DIFFUSE(0));
    const int clamp = aiTextureMapMode_Clamp;
    m->AddProperty(&clamp, 1, AI_MATKEY_MAPPINGMODE_U_DIFFUSE(0));
    m->AddProperty(&clamp, 1, AI_MATKEY_MAPPINGMODE_V_DIFFUSE(0));
    return m;
}

// Prepares a scene with one mesh slot per child node. The new pointer arrays are uninitialised
// while their counts are already set, so addNode() must fill every slot from 0 to children - 1
// before the scene is exported or destroyed. The arrays come from new[] because the Assimp
// destructors release them with delete[].
aiScene *sceneWithRoot(unsigned int children)
{
    auto *scene = new aiScene();
    scene->mRootNode = new aiNode("Root");
    // Turns Z-up coordinates into Y-up ones: (x, y, z) becomes (x, z, -y), for example (1, 2, 3)
    // becomes (1, 3, -2). As it sits on the root, it applies to all child nodes.
    scene->mRootNode->mTransformation = aiMatrix4x4(1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1);
    scene->mRootNode->mNumChildren = children;
    scene->mRootNode->mChildren = new aiNode *[children];
    scene->mNumMeshes = children;
    scene->mMeshes = new aiMesh *[children];
    return scene;
}

// Hands the mesh over to the scene and hangs it under the root in a node of its own. The index i
// is the slot in both arrays and also the mesh number the node stores, so the three must agree.
// Use each i once, since a second call would overwrite the pointers of the first.
void addNode(aiScene *scene, unsigned int i, aiMesh *mesh, const aiVector3D &translation, const std::string &nodeName,
             const std::string &meshName)
{
    mesh->mName = aiString(meshName);
    auto *node = new aiNode(nodeName);
    aiMatrix4x4::Translation(translation, node->mTransformation);
    node->mParent = scene->mRootNode;
    node->mNumMeshes = 1;
    node->mMeshes = new unsigned int[1]{i};
    scene->mRootNode->mChildren[i] = node;
    scene->mMeshes[i] = mesh;
}

// The tile layout as a directly built scene.
std::unique_ptr<aiScene> directTileScene()
{
    const unsigned int n = kGrid * kGrid;
    aiScene *scene = sceneWithRoot(n);
    scene->mNumMaterials = n;
    scene->mMaterials = new aiMaterial *[n];
    for (unsigned int i = 0; i < n; ++i) {
        auto *mesh = new aiMesh();
        mesh->mPrimitiveTypes = aiPrimitiveType_TRIANGLE;
        mesh->mNumVertices = 4;
        // The corners are the same for all tiles and relative to the tile's lower left corner. The
        // node's translation puts the tile in its place.
        mesh->mVertices = new aiVector3D[4]{{0, 0, 0}, {5, 0, 0}, {5, 5, 0}, {0, 5, 0}};
        mesh->mNormals = new aiVector3D[4]{{0, 0, 1}, {0, 0, 1}, {0, 0, 1}, {0, 0, 1}};
        mesh->mNumUVComponents[0] = 2;
        mesh->mTextureCoords[0] = new aiVector3D[4]{{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
        mesh->mNumFaces = 2;
        mesh->mFaces = new aiFace[2];
        for (unsigned int f = 0; f < 2; ++f) {
            mesh->mFaces[f].mNumIndices = 3;
            // The square is split as a fan around corner 0: f = 0 gives 0, 1, 2 and f = 1 gives 0,
            // 2, 3. Both run counter-clockwise seen from +Z, which agrees with the normals above.
            mesh->mFaces[f].mIndices = new unsigned int[3]{0, f + 1, f + 2};
        }
        mesh->mMaterialIndex = i;
        // Integer division and remainder recover column and row from the index. With kGrid = 100,
        // i = 203 gives column 2 and row 3, so a translation of (10, 15, 0), as for tile 203 of
        // the layout file.
        addNode(scene, i, mesh, aiVector3D(5.0f * float(i / kGrid), 5.0f * float(i % kGrid), 0),
                "Node_Tile_" + std::to_string(i), "Tile_" + std::to_string(i));
        scene->mMaterials[i] = texturedMaterial(int(i));
    }
    return std::unique_ptr<aiScene>(scene);
}

constexpr int kParts = 10;
// With ten parts this makes 1 000 000 triangles, or 10 000 in a smoke run.
const int kTrianglesPerPart = kvbench::scaled(100000, 100);

// 10^6 triangles in ten parts of a 1 km x 1 km terrain-like surface.
std::shared_ptr<Mesh> bigMesh()
{
    auto mesh = std::make_shared<Mesh>();
    for (int p = 0; p < kParts; ++p) {
        QList<std::shared_ptr<Triangle>> triangles;
        QList<cv::Mat_<double>> vertices;
        for (int t = 0; t < kTrianglesPerPart; ++t) {
            // Triangles fill rows of 300 at a spacing of 0.3 m, with t / 300 as an integer row
            // number. Part 2 with t = 301 starts at x = 200.3, y = 0.3. A row is 90 m wide and
            // parts start 100 m apart, so they don't overlap.
            const double x = 100.0 * p + 0.3 * (t % 300);
            const double y = 0.3 * (t / 300);
            auto triangle = std::make_shared<Triangle>();
            // The three different moduli make the corner heights drift apart as t grows, which
            // varies the face normals. Heights stay between 0 and 0.96 m.
            triangle->p1 = (cv::Mat_<double>(4, 1) << x, y, 0.01 * (t % 97), 1.0);
            triangle->p2 = (cv::Mat_<double>(4, 1) << x + 0.3, y, 0.01 * (t % 89), 1.0);
            triangle->p3 = (cv::Mat_<double>(4, 1) << x, y + 0.3, 0.01 * (t % 83), 1.0);
            // Copying a cv::Mat_ copies its header and shares the data, so the vertex list and the
            // triangles refer to the same numbers. Changing a corner in place would show in both.
            vertices << triangle->p1 << triangle->p2 << triangle->p3;
            triangles.append(triangle);
        }
        // These five lists run in parallel with the part number as index, so each part has to
        // append one entry to all of them.
        mesh->partTriangles.append(triangles);
        mesh->partVertices.append(vertices);
        mesh->partMotions.append(cv::Mat_<double>::eye(4, 4));
        mesh->tileColumns.append(0);
        mesh->tileRows.append(0);
    }
    return mesh;
}

// The mesh as a directly built scene with the same vertices (relative to
// the same whole-metre origin), face normals and height colours.
std::unique_ptr<aiScene> directMeshScene(Mesh &mesh)
{
    double minZ = 0.0;
    double maxZ = 0.0;
    mesh.getMinMaxZ(minZ, maxZ);
    // The origin comes from p3, the corner that is also written first below. For bigMesh() it is
    // (0, 0.3, 0), which rounds to (0, 0, 0).
    const cv::Mat_<double> &first = mesh.partTriangles[0][0]->p3;
    const double origin[3] = {std::round(first(0)), std::round(first(1)), std::round(first(2))};
    aiScene *scene = sceneWithRoot(kParts);
    scene->mNumMaterials = 1;
    // One material serves all parts: the meshes keep Assimp's default material index of 0.
    scene->mMaterials = new aiMaterial *[1]{texturedMaterial(0)};
    for (int p = 0; p < kParts; ++p) {
        const QList<std::shared_ptr<Triangle>> &triangles = mesh.partTriangles[p];
        const unsigned int n = unsigned(triangles.size());
        auto *out = new aiMesh();
        out->mPrimitiveTypes = aiPrimitiveType_TRIANGLE;
        // Corners are not shared between triangles, because each carries the normal of its own
        // face.
        out->mNumVertices = 3 * n;
        out->mVertices = new aiVector3D[3 * n];
        out->mNormals = new aiVector3D[3 * n];
        out->mColors[0] = new aiColor4D[3 * n];
        out->mNumFaces = n;
        out->mFaces = new aiFace[n];
        for (unsigned int j = 0; j < n; ++j) {
            const Triangle &t = *triangles[int(j)];
            // The corners are taken in reverse order, which sets both the winding and the sign of
            // the normal. The flat first triangle of bigMesh() gets (0, 0, -1).
            const cv::Mat_<double> *corners[3] = {&t.p3, &t.p2, &t.p1};
            cv::Vec3d p[3];
            for (unsigned int k = 0; k < 3; ++k) {
                const cv::Mat_<double> &c = *corners[k];
                p[k] = cv::Vec3d(c(0), c(1), c(2));
            }
            // From here to the end of this loop body n is the normal and p the corners, hiding the
            // triangle count and the part number. The division needs a triangle with an area,
            // which the 0.3 m legs in bigMesh() ensure.
            cv::Vec3d n = (p[1] - p[0]).cross(p[2] - p[0]);
            n /= cv::norm(n);
            for (unsigned int k = 0; k < 3; ++k) {
                // The origin is subtracted in double precision before narrowing to float, which
                // keeps fine detail when coordinates are large.
                out->mVertices[3 * j + k] = aiVector3D(float(p[k][0] - origin[0]), float(p[k][1] - origin[1]),
                                                       float(p[k][2] - origin[2]));
                out->mNormals[3 * j + k] = aiVector3D(float(n[0]), float(n[1]), float(n[2]));
                unsigned char rgb[3];
                // The colour uses the absolute height, not the one relative to the origin, because
                // minZ and maxZ are absolute too.
                qvdefs::value2Jet(p[k][2], minZ, maxZ, rgb);
                out->mColors[0][3 * j + k] = aiColor4D(rgb[0] / 255.0f, rgb[1] / 255.0f, rgb[2] / 255.0f, 0);
            }
            out->mFaces[j].mNumIndices = 3;
            out->mFaces[j].mIndices = new unsigned int[3]{3 * j, 3 * j + 1, 3 * j + 2};
        }
        addNode(scene, unsigned(p), out, aiVector3D(0, 0, 0), "Node_" + std::to_string(p),
                "Height_Points_" + std::to_string(p));
    }
    return std::unique_ptr<aiScene>(scene);
}

// The layout file and the direct scene are prepared before the loop, so neither time includes
// making them.
void BM_TileLayoutToCollada(benchmark::State &state)
{
    const QString layout = writeTileLayout();
    const std::unique_ptr<aiScene> direct = directTileScene();
    const QString ours = workDir() + QStringLiteral("/ours_tiles.dae");
    const std::string theirs = (workDir() + QStringLiteral("/direct_tiles.dae")).toStdString();
    double oursSeconds = 0.0;
    double directSeconds = 0.0;
    for (auto _ : state) {
        QFile::remove(ours);
        auto start = std::chrono::steady_clock::now();
        // This exporter lives until the end of the iteration, so its destruction falls outside
        // both measured times.
        AssImpExporter exporter(ours);
        exporter.writeLayout(layout, 1);
        benchmark::DoNotOptimize(exporter.saveExportFile());
        oursSeconds += seconds(start);

        start = std::chrono::steady_clock::now();
        Assimp::Exporter library;
        // Export leaves the scene with its owner, so the same one serves all iterations. The 0
        // asks for no extra post-processing.
        benchmark::DoNotOptimize(library.Export(direct.get(), "collada", theirs, 0));
        directSeconds += seconds(start);
    }
    state.counters["ours_s"] = oursSeconds / double(state.iterations());
    state.counters["assimp_s"] = directSeconds / double(state.iterations());
    state.counters["ratio"] = oursSeconds / directSeconds;
}
BENCHMARK(BM_TileLayoutToCollada)->Unit(benchmark::kSecond)->Iterations(2);

void BM_MillionTriangleMeshToCollada(benchmark::State &state)
{
    std::shared_ptr<Mesh> mesh = bigMesh();
    const std::unique_ptr<aiScene> direct = directMeshScene(*mesh);
    const QString ours = workDir() + QStringLiteral("/ours_mesh.dae");
    const std::string theirs = (workDir() + QStringLiteral("/direct_mesh.dae")).toStdString();
    double oursSeconds = 0.0;
    double directSeconds = 0.0;
    for (auto _ : state) {
        QFile::remove(ours);
        auto start = std::chrono::steady_clock::now();
        {
            // The block destroys the exporter before the clock is read, so its clean-up counts
            // here and its memory is released before the library's turn.
            AssImpExporter exporter(ours);
            exporter.writeTriMesh("Height_Points", mesh, nullptr);
            benchmark::DoNotOptimize(exporter.saveExportFile());
        }
        oursSeconds += seconds(start);

        start = std::chrono::steady_clock::now();
        Assimp::Exporter library;
        benchmark::DoNotOptimize(library.Export(direct.get(), "collada", theirs, 0));
        directSeconds += seconds(start);
    }
    QFile::remove(ours);
    QFile::remove(QString::fromStdString(theirs));
    state.counters["ours_s"] = oursSeconds / double(state.iterations());
    state.counters["assimp_s"] = directSeconds / double(state.iterations());
    state.counters["ratio"] = oursSeconds / directSeconds;
}
BENCHMARK(BM_MillionTriangleMeshToCollada)->Unit(benchmark::kSecond)->Iterations(1);

} // namespace

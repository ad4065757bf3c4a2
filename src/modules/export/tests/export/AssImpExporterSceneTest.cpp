// The scenes that the content operations build, checked in memory: names,
// counts, vertices (placed by their nodes and the local origin), normals,
// texture coordinates, colours, primitive kinds and materials.
#include "AssImpTestSupport.h"

#include "LogCapture.h"
#include "TestEnv.h"

#include "defs/ElementTypes.h"

#include <assimp/material.h>
#include <assimp/postprocess.h>

#include <cstring>

namespace kvt_export_AssImpExporterSceneTest {

using namespace assimptest;

namespace {

// Compares component by component, so a failure names the axis that is off. EXPECT_NEAR accepts a
// difference equal to the tolerance, so passing 0.0 asks for exact equality while the 1e-9 default
// forgives rounding in double arithmetic. Callers loosen it to 1e-4 where float vertices have gone
// through a node matrix.
void expectNear(const cv::Vec3d &actual, const cv::Vec3d &expected, double tolerance = 1e-9)
{
    EXPECT_NEAR(actual[0], expected[0], tolerance);
    EXPECT_NEAR(actual[1], expected[1], tolerance);
    EXPECT_NEAR(actual[2], expected[2], tolerance);
}

// Widens the Assimp components to double so that expectNear can take them. The widening is exact,
// so a tolerance of 0.0 still tests the stored value itself.
cv::Vec3d vec(const aiVector3D &v)
{
    return cv::Vec3d(v.x, v.y, v.z);
}

// One material property as the table states it.
struct Prop {
    const char *key;
    // The semantic is the texture type and index the texture slot; both stay 0 for properties that
    // do not belong to a texture. Together with the key they identify a property, which is how
    // aiGetMaterialString finds it.
    unsigned int semantic;
    unsigned int index;
    aiPropertyTypeInfo type;
    // One vector serves the integer and the float rows: expectProperties converts the entries with
    // int() when the type is aiPTI_Integer. Its length also fixes the expected byte size, so a
    // colour needs four entries (16 bytes) and a scalar one.
    std::vector<float> numbers; // integers, floats or colours
    std::string text;           // strings
};

// Compares by position, so the order in which the exporter adds its properties is part of what is
// tested. An ASSERT that fails in here leaves this helper alone; the calling test carries on with
// its next statement.
void expectProperties(const aiMaterial *material, const std::vector<Prop> &expected)
{
    ASSERT_EQ(material->mNumProperties, expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        const aiMaterialProperty *p = material->mProperties[i];
        const Prop &e = expected[i];
        // Puts the key into the failure messages of this round, since the loop position alone
        // would not tell which property differs.
        SCOPED_TRACE(e.key);
        EXPECT_STREQ(p->mKey.C_Str(), e.key);
        EXPECT_EQ(p->mSemantic, e.semantic);
        EXPECT_EQ(p->mIndex, e.index);
        ASSERT_EQ(p->mType, e.type);
        // Strings are stored in a packed form with a length in front, so they are read back
        // through the Assimp getter instead of comparing mData directly.
        if (e.type == aiPTI_String) {
            aiString s;
            ASSERT_EQ(aiGetMaterialString(material, e.key, e.semantic, e.index, &s), aiReturn_SUCCESS);
            EXPECT_EQ(std::string(s.C_Str()), e.text);
        } else if (e.type == aiPTI_Integer) {
            // The size is asserted before the copy, because memcpy fills a buffer sized from the
            // expected entries with as many bytes as the property holds. Reading the raw bytes
            // also avoids the type conversion that Assimp's numeric getters may perform.
            ASSERT_EQ(p->mDataLength, sizeof(int) * e.numbers.size());
            std::vector<int> values(e.numbers.size());
            std::memcpy(values.data(), p->mData, p->mDataLength);
            for (size_t k = 0; k < values.size(); ++k) {
                EXPECT_EQ(values[k], int(e.numbers[k]));
            }
        } else {
            ASSERT_EQ(p->mDataLength, sizeof(float) * e.numbers.size());
            std::vector<float> values(e.numbers.size());
            std::memcpy(values.data(), p->mData, p->mDataLength);
            for (size_t k = 0; k < values.size(); ++k) {
                // Exact float comparison: the table must use the same float literals as the
                // exporter. 0.2f matches a stored 0.2f, but a value that took a detour through
                // other arithmetic could miss by one bit.
                EXPECT_EQ(values[k], e.numbers[k]);
            }
        }
    }
}

// Row order matters here, as expectProperties goes by position. This table has ambient before
// diffuse and no two-sided row, while the textured table has diffuse first, so the two cannot
// share their common rows as one block.
std::vector<Prop> defaultMaterialTable()
{
    return {
        {"?mat.name", 0, 0, aiPTI_String, {}, "DefaultMaterial"},
        {"$mat.shadingm", 0, 0, aiPTI_Integer, {3}, {}},
        {"$clr.ambient", 0, 0, aiPTI_Float, {0.2f, 0.2f, 0.2f, 1.0f}, {}},
        {"$clr.diffuse", 0, 0, aiPTI_Float, {0.8f, 0.8f, 0.8f, 1.0f}, {}},
        {"$clr.specular", 0, 0, aiPTI_Float, {0.5f, 0.5f, 0.5f, 0.5f}, {}},
        {"$mat.shininess", 0, 0, aiPTI_Float, {5.0f}, {}},
    };
}

// The index goes into the material name and is the slot in the scene's material array, not the
// tile id. The texture is the path text expected in the material, compared as UTF-8 bytes; an
// empty string stands for a part whose tile has no file path.
std::vector<Prop> texturedMaterialTable(int index, const std::string &texture)
{
    return {
        {"?mat.name", 0, 0, aiPTI_String, {}, "Image_" + std::to_string(index) + "_Material"},
        {"$mat.shadingm", 0, 0, aiPTI_Integer, {3}, {}},
        {"$mat.twosided", 0, 0, aiPTI_Integer, {1}, {}},
        {"$clr.diffuse", 0, 0, aiPTI_Float, {0.8f, 0.8f, 0.8f, 1.0f}, {}},
        {"$clr.ambient", 0, 0, aiPTI_Float, {0.2f, 0.2f, 0.2f, 1.0f}, {}},
        {"$clr.specular", 0, 0, aiPTI_Float, {0.5f, 0.5f, 0.5f, 0.5f}, {}},
        {"$mat.shininess", 0, 0, aiPTI_Float, {5.0f}, {}},
        {"$tex.file", aiTextureType_DIFFUSE, 0, aiPTI_String, {}, texture},
        {"$tex.mapmodeu", aiTextureType_DIFFUSE, 0, aiPTI_Integer, {1}, {}},
        {"$tex.mapmodev", aiTextureType_DIFFUSE, 0, aiPTI_Integer, {1}, {}},
    };
}

// The root matrix sends (x, y, z) to (x, z, -y), turning z-up project data into a y-up scene:
// (100, 200, 5) becomes (100, 5, -200). Below it there must be one child per mesh in mesh order,
// child i holding just mesh i. Other tests rely on that pairing when they use one index for both.
// A scene without meshes passes if the root has no children.
void expectYUpRoot(const aiScene *scene, const char *name)
{
    ASSERT_NE(scene->mRootNode, nullptr);
    EXPECT_STREQ(scene->mRootNode->mName.C_Str(), name);
    const aiMatrix4x4 expected(1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1);
    // Epsilon 0 requires exact matrix entries, which is possible because they are whole numbers.
    EXPECT_TRUE(scene->mRootNode->mTransformation.Equal(expected, 0.0f));
    ASSERT_EQ(scene->mRootNode->mNumChildren, scene->mNumMeshes);
    for (unsigned int i = 0; i < scene->mNumMeshes; ++i) {
        const aiNode *child = scene->mRootNode->mChildren[i];
        ASSERT_EQ(child->mNumMeshes, 1u);
        EXPECT_EQ(child->mMeshes[0], i);
        EXPECT_EQ(child->mParent, scene->mRootNode);
    }
}

} // namespace

TEST(AssImpExporter, TargetNameAndFormatBySuffix)
{
    // The folder name holds a space too. The stored names below keep the folder as it is and turn
    // spaces into underscores in the file name alone.
    const QString folder = QDir(kvtest::makeTempDir(QStringLiteral("my folder"))).absolutePath();
    struct Case {
        QString target;
        QString stored;
        std::string format;
        unsigned int flags;
    };
    // The suffix is matched without regard to case and the last one counts, so two.stl.dae gives
    // collada. No suffix and kmz also give collada, whereas stp, which has no special treatment,
    // comes back as its own format id. The x and 3ds rows expect the flag that bakes node
    // transforms into the vertices.
    const std::vector<Case> cases{
        {folder + "/my layout.dae", folder + "/my_layout.dae", "collada", 0},
        {folder + "/a b c.obj", folder + "/a_b_c.obj", "obj", 0},
        {folder + "/A.DAE", folder + "/A.DAE", "collada", 0},
        {folder + "/a.kmz", folder + "/a.kmz", "collada", 0},
        {folder + "/noSuffix", folder + "/noSuffix", "collada", 0},
        {folder + "/a.STL", folder + "/a.STL", "stl", 0},
        {folder + "/a.ply", folder + "/a.ply", "ply", 0},
        {folder + "/a.X", folder + "/a.X", "x", aiProcess_PreTransformVertices},
        {folder + "/a.3DS", folder + "/a.3DS", "3ds", aiProcess_PreTransformVertices},
        {folder + "/a.stp", folder + "/a.stp", "stp", 0},
        {folder + "/two.stl.dae", folder + "/two.stl.dae", "collada", 0},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.target.toStdString());
        AssImpExporter exporter(c.target);
        EXPECT_EQ(exporter.getFileName(), c.stored);
        // Starts at a value that no case expects, so a formatFor that left the flags untouched for
        // formats without flags would fail here.
        unsigned int flags = 99;
        EXPECT_EQ(AssImpExporter::formatFor(exporter.getFileName(), flags), c.format);
        EXPECT_EQ(flags, c.flags);
    }
    // A relative target is made absolute against the working folder.
    AssImpExporter relative(QStringLiteral("sub/x y.dae"));
    EXPECT_EQ(relative.getFileName(), QDir::currentPath() + QStringLiteral("/sub/x_y.dae"));
}

// A cv::Mat copy shares its data with the source. The exporter is expected to keep such a shallow
// copy, so a caller who alters the matrix after setMotion alters the export as well, and has to
// pass a clone to prevent that.
TEST(AssImpExporter, MotionIsSharedAndStartsAsIdentity)
{
    AssImpExporter exporter(QStringLiteral("/tmp/m.dae"));
    const cv::Mat start = exporter.getMotion();
    EXPECT_EQ(cv::norm(start, cv::Mat::eye(4, 4, CV_64F)), 0.0);
    cv::Mat motion = cv::Mat::eye(4, 4, CV_64F);
    exporter.setMotion(motion);
    // Written after setMotion on purpose: if the exporter had cloned the matrix, the read below
    // would give 0 instead of 7.
    motion.at<double>(0, 3) = 7.0;
    EXPECT_EQ(exporter.getMotion().at<double>(0, 3), 7.0);
}

TEST(AssImpExporter, DefaultAndTexturedMaterials)
{
    AssImpExporter exporter(QStringLiteral("/tmp/materials.dae"));
    ASSERT_TRUE(exporter.setDefaultMaterial());
    const aiScene *scene = exporter.getScene();
    ASSERT_EQ(scene->mNumMaterials, 1u);
    expectProperties(scene->mMaterials[0], defaultMaterialTable());

    // A textured material goes into a slot of an allocated array; the layout
    // operation allocates its array, here a mesh-less layout does.
    const QString dir = kvtest::makeTempDir(QStringLiteral("mat"));
    // Four tiles side by side, each with corners and an image file, so that writeLayout produces
    // four materials and slot 3 is the last valid one.
    std::vector<TileSpec> tiles;
    for (int i = 0; i < 4; ++i) {
        writeImage(dir + QStringLiteral("/t%1.png").arg(i));
        tiles.push_back({i, corner(i, 0, 0), corner(i + 1, 0, 0), corner(i, 1, 0), corner(i + 1, 1, 0),
                         QStringLiteral("t%1.png").arg(i)});
    }
    AssImpExporter layout(dir + QStringLiteral("/out.dae"));
    ASSERT_TRUE(layout.writeLayout(writeLayout(dir + QStringLiteral("/L.kvo"), 4, 1, 1.0, tiles), 1));
    // Replaces the material that writeLayout put into slot 3. No image is written under this path,
    // so the call stores the text without needing the file. The non-ASCII letter and the space
    // must arrive in the material unchanged.
    ASSERT_TRUE(layout.setTextureMaterial(3, QStringLiteral("tiles/ä 3.png")));
    expectProperties(layout.getScene()->mMaterials[3], texturedMaterialTable(3, "tiles/ä 3.png"));
    // An index outside the array changes nothing.
    kvtest::LogCapture log;
    // Index 4 equals the number of materials, the first value past the end. The call still returns
    // true, so its result does not tell a caller whether a material was set; the array must keep
    // its size.
    EXPECT_TRUE(layout.setTextureMaterial(4, QStringLiteral("x.png")));
    EXPECT_EQ(layout.getScene()->mNumMaterials, 4u);
}

// An aiString holds at most 1023 bytes plus the terminator, and the limit counts UTF-8 bytes, not
// characters. Cutting at a fixed byte could leave half a character, which would make the exported
// XML invalid, so the cut moves back to the last character that fits completely.
TEST(AssImpExporter, LongNamesAreCutAtWholeCharacters)
{
    const QString dir = kvtest::makeTempDir(QStringLiteral("names"));
    struct Case {
        QString text;
        int bytes; // after the cut
    };
    // For two-byte letters 1023 / 2 leaves 511 whole characters, or 1022 bytes. In the last row
    // 1021 single bytes plus one three-byte character would need 1024, one too many, so nothing
    // after the 1021st byte remains. The second row fits exactly and must not lose anything.
    const std::vector<Case> cases{
        {QString(2000, QLatin1Char('a')), 1023},
        {QString(1023, QLatin1Char('b')), 1023},
        // Two-byte characters: 1023 would split the 512th one.
        {QString(1000, QChar(0x00E4)), 1022},
        // A three-byte character straddling byte 1023 goes entirely.
        {QString(1021, QLatin1Char('c')) + QString(10, QChar(0x20AC)), 1021},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.bytes);
        const aiString s = AssImpExporter::toAiString(c.text);
        EXPECT_EQ(int(s.length), c.bytes);
        const QByteArray bytes(s.data, int(s.length));
        EXPECT_EQ(bytes, c.text.toUtf8().left(c.bytes));
        // A split character would decode to the replacement character and encode to other bytes
        // than before, so this round trip fails for any partial sequence.
        EXPECT_EQ(QString::fromUtf8(bytes).toUtf8(), bytes); // whole characters only
    }

    // A mesh name and a texture path are cut; a node name that does not
    // fit leaves the node unnamed. The Collada file stays valid XML.
    const std::string longName(1100, 'n');
    AssImpExporter lines(dir + QStringLiteral("/lines.dae"));
    // The name has 1102 bytes, as the last letter takes two. The mesh name goes through the cut
    // and keeps its first 1023 bytes, while the root node's name ends up empty, so code that looks
    // up nodes by name cannot count on finding a very long one.
    ASSERT_TRUE(lines.writeLines(longName + "\xc3\xa4", {point(0, 0, 0), point(1, 0, 0)}));
    EXPECT_EQ(lines.getScene()->mRootNode->mName.length, 0u);
    EXPECT_EQ(std::string(lines.getScene()->mMeshes[0]->mName.C_Str()), longName.substr(0, 1023));
    ASSERT_TRUE(lines.saveExportFile());
    EXPECT_EQ(xmllint(lines.getFileName()), "");

    writeImage(dir + QStringLiteral("/t.png"));
    AssImpExporter layout(dir + QStringLiteral("/layout.dae"));
    ASSERT_TRUE(layout.writeLayout(writeLayout(dir + QStringLiteral("/L.kvo"), 1, 1, 1.0,
                                               {{0, corner(0, 0, 0), corner(1, 0, 0), corner(0, 1, 0),
                                                 corner(1, 1, 0), QStringLiteral("t.png")}}),
                                   1));
    // 700 two-byte letters and the suffix make 1404 bytes. The cut keeps 511 letters, 1022 bytes,
    // so the file extension is lost along with the rest.
    const QString path = QString(700, QChar(0x00F6)) + QStringLiteral(".png");
    layout.setTextureMaterial(0, path);
    aiString stored;
    ASSERT_EQ(aiGetMaterialString(layout.getScene()->mMaterials[0], AI_MATKEY_TEXTURE_DIFFUSE(0), &stored),
              aiReturn_SUCCESS);
    EXPECT_EQ(int(stored.length), 1022);
    ASSERT_TRUE(layout.saveExportFile());
    EXPECT_EQ(xmllint(layout.getFileName()), "");
}

TEST(AssImpExporterLayout, GridWithMissingImagesKeepsTileIndicesInNodeNames)
{
    // A 3 x 2 grid of 10 m tiles (id = column * 2 + row); tiles 1 and 4 have
    // no image file.
    const QString dir = kvtest::makeTempDir(QStringLiteral("grid"));
    // Ids run up each column first: id 5 is column 2, row 1, with its left-bottom corner at (120,
    // 210, 5).
    std::vector<TileSpec> tiles;
    std::map<int, std::array<cv::Vec3d, 4>> corners; // LB, RB, RU, LU
    for (int id = 0; id < 6; ++id) {
        const double x = 100 + 10 * (id / 2);
        const double y = 200 + 10 * (id % 2);
        corners[id] = {cv::Vec3d(x, y, 5), cv::Vec3d(x + 10, y, 5), cv::Vec3d(x + 10, y + 10, 5),
                       cv::Vec3d(x, y + 10, 5)};
        const QString file = QStringLiteral("Tiles/tile %1.png").arg(id);
        if (id != 1 && id != 4) {
            writeImage(dir + QLatin1Char('/') + file);
        }
        // TileSpec takes the corners as LB, RB, LU, RU, whereas the map above and the mesh go
        // round the quad as LB, RB, RU, LU. The last two are therefore swapped between the two
        // lists; mixing them up gives a quad that crosses itself.
        tiles.push_back({id, corner(x, y, 5), corner(x + 10, y, 5), corner(x, y + 10, 5), corner(x + 10, y + 10, 5),
                         file});
    }
    const QString kvo = writeLayout(dir + QStringLiteral("/Site.kvo"), 3, 2, 10.0, tiles);

    AssImpExporter exporter(dir + QStringLiteral("/out.dae"));
    ASSERT_TRUE(exporter.writeLayout(kvo, 1));
    const aiScene *scene = exporter.getScene();
    expectYUpRoot(scene, "QuarvindLayout");
    ASSERT_EQ(scene->mNumMeshes, 4u);
    ASSERT_EQ(scene->mNumMaterials, 4u);

    // The ids that remain without 1 and 4. Node names and texture paths follow the tile id, but
    // mesh names, material names and material indices count the written tiles. For n = 3 that
    // means Node_Tile_5 and tile 5.png, yet Tile_3 and Image_3_Material.
    const std::vector<int> written{0, 2, 3, 5};
    // Brings the vertices back to project coordinates, so the checks compare with the corners
    // given to the layout and do not depend on how the placement is split between vertex, node and
    // origin.
    const std::vector<Placed> placed = systemPoints(scene, exporter.getLocalOrigin());
    for (unsigned int n = 0; n < 4; ++n) {
        SCOPED_TRACE(n);
        const int id = written[n];
        const aiMesh *mesh = scene->mMeshes[n];
        EXPECT_STREQ(scene->mRootNode->mChildren[n]->mName.C_Str(), ("Node_Tile_" + std::to_string(id)).c_str());
        EXPECT_STREQ(mesh->mName.C_Str(), ("Tile_" + std::to_string(n)).c_str());
        EXPECT_EQ(mesh->mMaterialIndex, n);
        EXPECT_EQ(mesh->mPrimitiveTypes, 15u);
        expectProperties(scene->mMaterials[n],
                         texturedMaterialTable(int(n), "Tiles/tile " + std::to_string(id) + ".png"));
        // Vertices LB, RB, RU, LU with the texture corners (0,0) (1,0) (1,1) (0,1).
        ASSERT_EQ(mesh->mNumVertices, 4u);
        const cv::Vec3d uv[4] = {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}};
        EXPECT_EQ(mesh->mNumUVComponents[0], 2u);
        for (int k = 0; k < 4; ++k) {
            expectNear(placed[n].points[k], corners[id][k], 1e-4);
            expectNear(vec(mesh->mTextureCoords[0][k]), uv[k], 0.0);
            // The tile's own frame: the quad lies in its x-y plane.
            expectNear(vec(mesh->mNormals[k]), cv::Vec3d(0, 0, 1), 1e-7);
        }
        ASSERT_EQ(mesh->mNumFaces, 2u);
        // Both triangles share the diagonal from LB to RU and run counterclockwise, which agrees
        // with the normal (0, 0, 1).
        EXPECT_EQ(std::vector<unsigned>(mesh->mFaces[0].mIndices, mesh->mFaces[0].mIndices + 3),
                  (std::vector<unsigned>{0, 1, 2}));
        EXPECT_EQ(std::vector<unsigned>(mesh->mFaces[1].mIndices, mesh->mFaces[1].mIndices + 3),
                  (std::vector<unsigned>{0, 2, 3}));
    }
    // The origin is the first tile's left-bottom corner, in whole metres.
    expectNear(exporter.getLocalOrigin(), cv::Vec3d(100, 200, 5), 0.0);
}

TEST(AssImpExporterLayout, MotionAndTileProjectionPlaceTheCorners)
{
    const QString dir = kvtest::makeTempDir(QStringLiteral("motion"));
    writeImage(dir + QStringLiteral("/t.png"));
    // Additional projection: a quarter turn about z; motion: a shift.
    const QString kvo =
        writeLayout(dir + QStringLiteral("/L.kvo"), 1, 1, 4.0,
                    {{0, corner(1, 2, 0), corner(5, 2, 0), corner(1, 4, 0), corner(5, 4, 0), QStringLiteral("t.png")}},
                    QStringLiteral("0 -1 0 0 1 0 0 0 0 0 1 0 0 0 0 1"));
    AssImpExporter exporter(dir + QStringLiteral("/out.dae"));
    cv::Mat motion = cv::Mat::eye(4, 4, CV_64F);
    // The fractions are there to make the rounding of the local origin visible in the last check.
    motion.at<double>(0, 3) = 1000.25;
    motion.at<double>(1, 3) = -20.5;
    motion.at<double>(2, 3) = 3.0;
    exporter.setMotion(motion);
    ASSERT_TRUE(exporter.writeLayout(kvo, 1));
    const std::vector<Placed> placed = systemPoints(exporter.getScene(), exporter.getLocalOrigin());
    ASSERT_EQ(placed.size(), 1u);
    // P * M * c with P (x, y) -> (-y, x).
    const auto expected = [](double x, double y) { return cv::Vec3d(-(y - 20.5), x + 1000.25, 3.0); };
    expectNear(placed[0].points[0], expected(1, 2), 1e-4);
    expectNear(placed[0].points[1], expected(5, 2), 1e-4);
    expectNear(placed[0].points[2], expected(5, 4), 1e-4);
    expectNear(placed[0].points[3], expected(1, 4), 1e-4);
    // The first corner (18.5, 1001.25, 3) rounded to whole metres. 18.5 has to become 19; rounding
    // halves to the even number would give 18.
    expectNear(exporter.getLocalOrigin(), cv::Vec3d(19, 1001, 3), 0.0);
}

TEST(AssImpExporterLayout, SkippedTilesAndMissingSheet)
{
    const QString dir = kvtest::makeTempDir(QStringLiteral("skip"));
    writeImage(dir + QStringLiteral("/a.png"));
    writeImage(dir + QStringLiteral("/b.png"));
    // Tile 0: image but no corners; tile 1: written; tile 2: no path; tile 3:
    // zero area (all corners equal).
    const QString kvo = writeLayout(dir + QStringLiteral("/L.kvo"), 2, 2, 1.0,
                                    {{0, {}, {}, {}, {}, QStringLiteral("a.png")},
                                     {1, corner(0, 0, 0), corner(1, 0, 0), corner(0, 1, 0), corner(1, 1, 0),
                                      QStringLiteral("b.png")},
                                     {2, corner(0, 0, 0), corner(1, 0, 0), corner(0, 1, 0), corner(1, 1, 0), {}},
                                     {3, corner(2, 2, 2), corner(2, 2, 2), corner(2, 2, 2), corner(2, 2, 2),
                                      QStringLiteral("a.png")}});
    AssImpExporter exporter(dir + QStringLiteral("/out.3ds"));
    ASSERT_TRUE(exporter.writeLayout(kvo, 1));
    const aiScene *scene = exporter.getScene();
    // Tiles 1 and 3 remain. A missing set of corners or a missing path drops a tile, but a zero
    // area does not: tile 3 is written and gets its own material.
    ASSERT_EQ(scene->mNumMeshes, 2u);
    EXPECT_EQ(scene->mNumMaterials, 2u);
    EXPECT_STREQ(scene->mRootNode->mChildren[0]->mName.C_Str(), "Node_Tile_1");
    EXPECT_STREQ(scene->mRootNode->mChildren[1]->mName.C_Str(), "Node_Tile_3");
    // Four equal corners give a zero cross product, which has no direction and cannot be
    // normalised. The exporter falls back to exactly (0, 0, 1), which keeps NaN out of the
    // normals.
    for (int k = 0; k < 4; ++k) {
        expectNear(vec(scene->mMeshes[1]->mNormals[k]), cv::Vec3d(0, 0, 1), 0.0);
    }
    // Saved as 3DS, whose writer triangulates (the tiles declare polygons).
    EXPECT_TRUE(exporter.saveExportFile());

    // No sheet of the type: false and nothing built.
    AssImpExporter none(dir + QStringLiteral("/none.dae"));
    // The second argument picks the sheet type. The same file succeeds with 1 above, so the
    // failure here comes from the type alone. After a failure the exporter still has a scene
    // object, but its root is null, and callers must check the result before walking the nodes.
    EXPECT_FALSE(none.writeLayout(kvo, 0x4));
    EXPECT_EQ(none.getScene()->mRootNode, nullptr);
    AssImpExporter unreadable(dir + QStringLiteral("/none2.dae"));
    EXPECT_FALSE(unreadable.writeLayout(dir + QStringLiteral("/missing.kvo"), 1));
    EXPECT_EQ(unreadable.getScene()->mRootNode, nullptr);
}

namespace {

// Builds a section from three of its handles: keys 2, 3 and 4 hold the positive x, negative x and
// positive y handle. There is no negative y handle, as the footprint mirrors the y side about the
// centre.
std::shared_ptr<ElementBaseSection> section(const QString &name, cv::Vec3d poX, cv::Vec3d neX, cv::Vec3d poY)
{
    auto s = std::dynamic_pointer_cast<ElementBaseSection>(
        ElementFactory::getInstance()->createElement(qvdefs::TYPE_SECTION));
    s->setName(name);
    s->handles[2] = point(poX[0], poX[1], poX[2]);
    s->handles[3] = point(neX[0], neX[1], neX[2]);
    s->handles[4] = point(poY[0], poY[1], poY[2]);
    return s;
}

std::shared_ptr<ElementDist> distance(cv::Vec3d a, cv::Vec3d b)
{
    auto d = std::dynamic_pointer_cast<ElementDist>(ElementFactory::getInstance()->createElement(qvdefs::TYPE_DIST));
    d->setStartPoint(cv::Mat_<double>(point(a[0], a[1], a[2])));
    d->setEndPoint(cv::Mat_<double>(point(b[0], b[1], b[2])));
    // The element keeps its end points twice, as given and projected to z = 0. Both pairs are
    // filled so that the element is complete whichever of them is read after saving and loading.
    d->setStartPointProj(cv::Mat_<double>(point(a[0], a[1], 0)));
    d->setEndPointProj(cv::Mat_<double>(point(b[0], b[1], 0)));
    return d;
}

// A layout file holding the elements as its annotations.
QString layoutWith(const QString &path, const QList<std::shared_ptr<Element>> &elements)
{
    // An empty layout without tiles has to exist first, because the handler below loads this path.
    // The annotations are then replaced and saved over the same file.
    writeLayout(path, 0, 0, 1.0, {});
    KvoFileHandler handler(path);
    handler.annoElements = elements;
    // EXPECT instead of ASSERT, since a fatal assertion returns without a value and so does not
    // compile in a function that returns a QString.
    EXPECT_TRUE(handler.save(path));
    return path;
}

// Writes a minimal project file listing the layouts in the given order; the flag marks a layout as
// standard (true) or custom (false). Passing the three texts to a single arg call substitutes them
// in one pass, so a percent sign in a path is not taken for a placeholder.
QString projectWith(const QString &path, const QList<QPair<QString, bool>> &layouts)
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<QVP version=\"4\">\n"
                     "<Project type=\"terrestrial\"><Name>P</Name></Project>\n";
    for (const auto &l : layouts) {
        xml += QStringLiteral("<Layout type=\"%1\"><Name>%2</Name><FilePath type=\"kvo\">%3</FilePath></Layout>\n")
                   .arg(l.second ? QStringLiteral("standard") : QStringLiteral("custom"),
                        QFileInfo(l.first).completeBaseName(), l.first)
                   .toUtf8();
    }
    xml += "</QVP>\n";
    writeFile(path, xml);
    return path;
}

} // namespace

TEST(AssImpExporterAnnotations, SectionsAndDistancesOfTheStandardLayoutsInOrder)
{
    const QString dir = kvtest::makeTempDir(QStringLiteral("anno"));
    const QString first = layoutWith(dir + QStringLiteral("/First.kvo"),
                                     {section(QStringLiteral("A"), {5, 0, 0}, {-5, 0, 0}, {0, 2, 0}),
                                      distance({1, 2, 0}, {4, 6, 0})});
    const QString second = layoutWith(dir + QStringLiteral("/Second.kvo"), {distance({-1, -2, 0}, {0, 0, 0})});
    const QString custom = layoutWith(dir + QStringLiteral("/Custom.kvo"), {distance({9, 9, 9}, {8, 8, 8})});
    // The custom layout sits between the two standard ones to show that it is passed over without
    // disturbing the order. The last entry names a file that is not there; it must be skipped and
    // not make the whole export fail.
    const QString project =
        projectWith(dir + QStringLiteral("/P.qvp"), {{first, true}, {custom, false}, {second, true},
                                                     {dir + QStringLiteral("/Missing.kvo"), true}});

    AssImpExporter exporter(dir + QStringLiteral("/anno.dae"));
    ASSERT_TRUE(exporter.writeAnnotations(project));
    const aiScene *scene = exporter.getScene();
    expectYUpRoot(scene, "QuarvindExport");
    ASSERT_EQ(scene->mNumMeshes, 3u);
    ASSERT_EQ(scene->mNumMaterials, 1u);
    expectProperties(scene->mMaterials[0], defaultMaterialTable());
    const std::vector<Placed> placed = systemPoints(scene, exporter.getLocalOrigin());

    // A: the footprint (-5,-2,0) (5,-2,0) (5,2,0) (-5,2,0), normal (0,0,1).
    const aiMesh *a = scene->mMeshes[0];
    EXPECT_STREQ(a->mName.C_Str(), "A");
    EXPECT_EQ(a->mPrimitiveTypes, 15u);
    // The handles at x = 5 and x = -5 give the ends, and the handle at y = 2 gives half the depth,
    // applied to both sides. The corners start at negative x, negative y and run counterclockwise.
    // Unlike a layout tile, the section stays one face with four indices.
    const cv::Vec3d footprint[4] = {{-5, -2, 0}, {5, -2, 0}, {5, 2, 0}, {-5, 2, 0}};
    for (int k = 0; k < 4; ++k) {
        expectNear(placed[0].points[k], footprint[k]);
        expectNear(vec(a->mNormals[k]), cv::Vec3d(0, 0, 1));
    }
    ASSERT_EQ(a->mNumFaces, 1u);
    EXPECT_EQ(a->mFaces[0].mNumIndices, 4u);

    // B and C: unnamed two-point lines without normals.
    // Distances are stored as sheet points; the top sheet puts them at z = 0.
    const cv::Vec3d lines[2][2] = {{{1, 2, 0}, {4, 6, 0}}, {{-1, -2, 0}, {0, 0, 0}}};
    for (int i = 1; i <= 2; ++i) {
        const aiMesh *line = scene->mMeshes[i];
        EXPECT_EQ(line->mName.length, 0u);
        EXPECT_EQ(line->mPrimitiveTypes, 3u);
        EXPECT_EQ(line->mNormals, nullptr);
        EXPECT_EQ(line->mMaterialIndex, 0u);
        ASSERT_EQ(line->mNumFaces, 1u);
        EXPECT_EQ(line->mFaces[0].mNumIndices, 2u);
        expectNear(placed[i].points[0], lines[i - 1][0]);
        expectNear(placed[i].points[1], lines[i - 1][1]);
    }
    for (unsigned int i = 0; i < 3; ++i) {
        const aiNode *child = scene->mRootNode->mChildren[i];
        EXPECT_EQ(child->mName.length, 0u);
        // Annotation nodes carry no placement: the vertices themselves are stored relative to the
        // local origin. That origin is the first corner of the first mesh, (-5, -2, 0), as checked
        // below.
        EXPECT_TRUE(child->mTransformation.IsIdentity());
    }
    expectNear(exporter.getLocalOrigin(), cv::Vec3d(-5, -2, 0), 0.0);
}

TEST(AssImpExporterAnnotations, EmptyAndUnreadableProjects)
{
    const QString dir = kvtest::makeTempDir(QStringLiteral("annoempty"));
    const QString custom = layoutWith(dir + QStringLiteral("/Custom.kvo"), {distance({9, 9, 9}, {8, 8, 8})});
    const QString project = projectWith(dir + QStringLiteral("/P.qvp"), {{custom, false}});

    AssImpExporter empty(dir + QStringLiteral("/empty.dae"));
    // A readable project without standard layouts is a success: root and default material are
    // there, just no meshes. An unreadable project returns false and leaves the root null, so the
    // two situations can be told apart.
    ASSERT_TRUE(empty.writeAnnotations(project));
    expectYUpRoot(empty.getScene(), "QuarvindExport");
    EXPECT_EQ(empty.getScene()->mNumMeshes, 0u);
    EXPECT_EQ(empty.getScene()->mNumMaterials, 1u);

    AssImpExporter unreadable(dir + QStringLiteral("/none.dae"));
    EXPECT_FALSE(unreadable.writeAnnotations(dir + QStringLiteral("/missing.qvp")));
    EXPECT_EQ(unreadable.getScene()->mRootNode, nullptr);
}

TEST(AssImpExporterAnnotations, SectionLackingAHandleIsLeftOut)
{
    for (const int missing : {2, 3, 4}) {
        SCOPED_TRACE(missing);
        auto s = section(QStringLiteral("S"), {5, 0, 0}, {-5, 0, 0}, {0, 2, 0});
        // Removes one handle per round, since each of the three is needed to compute the
        // footprint. The log text is the same whichever one is absent.
        s->handles.remove(missing);
        std::array<cv::Vec3d, 4> corners;
        kvtest::LogCapture log;
        EXPECT_FALSE(AssImpExporter::sectionFootprint(*s, corners));
        EXPECT_TRUE(log.contains(QStringLiteral("AssImpExporter: section \"S\" lacks handle PO_X, NE_X or PO_Y")));
    }
    // A box whose PO_Y handle sits at the centre has a footprint without
    // area: its normal is (0, 0, 1).
    auto flat = section(QStringLiteral("F"), {5, 0, 0}, {-5, 0, 0}, {0, 0, 0});
    std::array<cv::Vec3d, 4> corners;
    ASSERT_TRUE(AssImpExporter::sectionFootprint(*flat, corners));
    // The mesh does not become part of a scene here, so the test owns it and the unique_ptr frees
    // it.
    std::unique_ptr<aiMesh> mesh(AssImpExporter::createQuadMesh(cv::Mat(corners[0]), cv::Mat(corners[1]),
                                                                cv::Mat(corners[2]), cv::Mat(corners[3])));
    for (int k = 0; k < 4; ++k) {
        expectNear(vec(mesh->mNormals[k]), cv::Vec3d(0, 0, 1), 0.0);
    }
}

TEST(AssImpExporterTriMesh, ReversedCornersAndHeightColours)
{
    Mesh mesh;
    // Part 0, identity motion: the lowest and the highest corner of the mesh.
    addPart(mesh, {{{cv::Vec3d(0, 0, 10), cv::Vec3d(1, 0, 10), cv::Vec3d(0, 1, 14)}}});
    // Part 1 placed by a motion; its corners are stored in project coordinates.
    cv::Mat_<double> motion = cv::Mat_<double>::eye(4, 4);
    motion(0, 0) = 0;
    motion(0, 1) = -1;
    motion(1, 0) = 1;
    motion(1, 1) = 0;
    motion(0, 3) = 50;
    motion(1, 3) = 60;
    motion(2, 3) = 1;
    // The corners are given as placed, so the part's own frame is found through the inverse
    // motion: (52, 60, 12) corresponds to (0, -2, 11) there, and the motion (-y + 50, x + 60, z +
    // 1) brings it back. Applying the motion to the stored corner directly would put it at (-10,
    // 112, 13).
    addPart(mesh, {{{cv::Vec3d(50, 60, 11), cv::Vec3d(52, 60, 12), cv::Vec3d(50, 63, 13)}}}, motion);

    AssImpExporter exporter(QStringLiteral("/tmp/mesh.dae"));
    // With no layout there are no tiles to take textures from, so the parts share the default
    // material and carry vertex colours.
    ASSERT_TRUE(exporter.writeTriMesh("Height_Points", std::make_shared<Mesh>(mesh), nullptr));
    const aiScene *scene = exporter.getScene();
    expectYUpRoot(scene, "Height_Points");
    ASSERT_EQ(scene->mNumMeshes, 2u);
    ASSERT_EQ(scene->mNumMaterials, 1u);
    expectProperties(scene->mMaterials[0], defaultMaterialTable());
    const std::vector<Placed> placed = systemPoints(scene, exporter.getLocalOrigin());

    const aiMesh *first = scene->mMeshes[0];
    EXPECT_STREQ(first->mName.C_Str(), "Height_Points_0");
    EXPECT_STREQ(scene->mRootNode->mChildren[0]->mName.C_Str(), "Node_0");
    EXPECT_STREQ(scene->mRootNode->mChildren[1]->mName.C_Str(), "Node_1");
    EXPECT_STREQ(scene->mMeshes[1]->mName.C_Str(), "Height_Points_1");
    EXPECT_EQ(first->mPrimitiveTypes, 7u);
    EXPECT_EQ(first->mMaterialIndex, 0u);
    // p3, p2, p1 in that order, each coloured by its own height.
    expectNear(placed[0].points[0], cv::Vec3d(0, 1, 14));
    expectNear(placed[0].points[1], cv::Vec3d(1, 0, 10));
    expectNear(placed[0].points[2], cv::Vec3d(0, 0, 10));
    const aiColor4D top = first->mColors[0][0];
    // Vertex 0 is p3 at z = 14, the top of the colour range; vertex 2 is p1 at z = 10, the bottom.
    // The range spans 10 to 14. Alpha is 0 in both, and the comparison is exact.
    EXPECT_EQ(top, aiColor4D(1, 0, 0, 0));
    const aiColor4D bottom = first->mColors[0][2];
    EXPECT_EQ(bottom, aiColor4D(0, 0, 144 / 255.0f, 0));
    // The reversed triangle faces down.
    const cv::Vec3d n = vec(first->mNormals[0]);
    // The edges from the first written vertex are (1, -1, -4) and (0, -1, -4); their cross product
    // is (0, 4, -1), hence a negative z. In the stored corner order the same triangle would face
    // up.
    EXPECT_LT(n[2], 0.0);
    // The second part lands back on its stored corners.
    expectNear(placed[1].points[0], cv::Vec3d(50, 63, 13));
    expectNear(placed[1].points[1], cv::Vec3d(52, 60, 12));
    expectNear(placed[1].points[2], cv::Vec3d(50, 60, 11));
    // The origin comes from the first vertex written, which is p3 because of the reversal, and not
    // from the first stored corner (0, 0, 10).
    expectNear(exporter.getLocalOrigin(), cv::Vec3d(0, 1, 14), 0.0);
}

TEST(AssImpExporterTriMesh, TexturedFromTheLayoutTiles)
{
    const QString dir = kvtest::makeTempDir(QStringLiteral("tex"));
    writeImage(dir + QStringLiteral("/Site/tiles/t0.png"));
    // 2 x 1 grid of 10 m tiles starting at column 0; tile 1 has no file path.
    const QString kvo = writeLayout(dir + QStringLiteral("/Site/Site.kvo"), 2, 1, 10.0,
                                    {{0, corner(0, 0, 0), corner(10, 0, 0), corner(0, 10, 0), corner(10, 10, 0),
                                      QStringLiteral("tiles/t0.png")},
                                     {1, corner(10, 0, 0), corner(20, 0, 0), corner(10, 10, 0), corner(20, 10, 0),
                                      {}}});
    auto layout = std::make_shared<KvoFileHandler>(kvo);
    Mesh mesh;
    // The last two arguments are the part's column and row in the tile grid. They select the tile
    // whose image and extent are used for the texture.
    addPart(mesh, {{{cv::Vec3d(2.5, 5, 0), cv::Vec3d(7.5, 5, 0), cv::Vec3d(5, 10, 0)}}}, cv::Mat_<double>::eye(4, 4),
            0, 0);
    addPart(mesh, {{{cv::Vec3d(12.5, 5, 0), cv::Vec3d(17.5, 5, 0), cv::Vec3d(15, 10, 0)}}},
            cv::Mat_<double>::eye(4, 4), 1, 0);

    // The target lies in a sibling folder of the layout. Texture paths are stored relative to the
    // exported file, so tiles/t0.png beside Site.kvo becomes ../Site/tiles/t0.png.
    AssImpExporter exporter(dir + QStringLiteral("/export/mesh.dae"));
    kvtest::LogCapture log;
    ASSERT_TRUE(exporter.writeTriMesh("M", std::make_shared<Mesh>(mesh), layout));
    // A part without a usable tile is reported by column and row but does not stop the export. It
    // keeps its place with a material of its own, whose texture path is empty, so mesh and
    // material indices stay in step.
    EXPECT_TRUE(log.contains(QStringLiteral("No tile available: 1 0")));
    const aiScene *scene = exporter.getScene();
    ASSERT_EQ(scene->mNumMaterials, 2u);
    expectProperties(scene->mMaterials[0], texturedMaterialTable(0, "../Site/tiles/t0.png"));
    expectProperties(scene->mMaterials[1], texturedMaterialTable(1, ""));
    EXPECT_EQ(scene->mMeshes[0]->mMaterialIndex, 0u);
    EXPECT_EQ(scene->mMeshes[1]->mMaterialIndex, 1u);
    const aiMesh *m = scene->mMeshes[0];
    EXPECT_EQ(m->mColors[0], nullptr);
    EXPECT_EQ(m->mNumUVComponents[0], 2u);
    // Vertex 2 is p1 = (2.5, 5, 0): texture coordinates (0.25, 0.5).
    expectNear(vec(m->mTextureCoords[0][2]), cv::Vec3d(0.25, 0.5, 0), 1e-7);
    expectNear(vec(m->mTextureCoords[0][0]), cv::Vec3d(0.5, 1.0, 0), 1e-7);
}

TEST(AssImpExporterTriMesh, ZeroAreaTriangleAndEmptyMesh)
{
    Mesh mesh;
    // The first triangle has its corners on one line and therefore no normal of its own; the
    // second is an ordinary one that follows it. Both must be kept, so a degenerate triangle does
    // not shift those after it.
    addPart(mesh, {{{cv::Vec3d(1, 1, 1), cv::Vec3d(2, 2, 2), cv::Vec3d(3, 3, 3)}},
                   {{cv::Vec3d(0, 0, 0), cv::Vec3d(1, 0, 0), cv::Vec3d(0, 1, 0)}}});
    AssImpExporter exporter(QStringLiteral("/tmp/zero.dae"));
    ASSERT_TRUE(exporter.writeTriMesh("Z", std::make_shared<Mesh>(mesh), nullptr));
    const aiMesh *m = exporter.getScene()->mMeshes[0];
    ASSERT_EQ(m->mNumFaces, 2u);
    for (int k = 0; k < 3; ++k) {
        expectNear(vec(m->mNormals[k]), cv::Vec3d(0, 0, 1), 0.0);
        // Vertices are not shared between triangles, so the second one starts at index 3. Its
        // stored corners face up and the reversal turns the normal to (0, 0, -1), whereas the
        // fallback for the first is not reversed.
        expectNear(vec(m->mNormals[3 + k]), cv::Vec3d(0, 0, -1), 1e-7);
    }

    AssImpExporter none(QStringLiteral("/tmp/none.dae"));
    // A null mesh counts as an empty one: the call succeeds and leaves a named root without
    // children.
    EXPECT_TRUE(none.writeTriMesh("N", nullptr, nullptr));
    expectYUpRoot(none.getScene(), "N");
    EXPECT_EQ(none.getScene()->mNumMeshes, 0u);
}

TEST(AssImpExporterLines, PairsOfConsecutivePointsRelativeToTheFirst)
{
    AssImpExporter exporter(QStringLiteral("/tmp/lines.dae"));
    // Points are joined in pairs, 0 to 1 and 2 to 3, not as a continuous line. The fifth point has
    // no partner: it stays in the vertex list but no face refers to it.
    ASSERT_TRUE(exporter.writeLines("Vectorizer_1", {point(1000, 2000, 100), point(1010, 2000, 100),
                                                     point(1010, 2005, 100), point(1000, 2005, 101),
                                                     point(1000, 2000, 102)}));
    const aiScene *scene = exporter.getScene();
    expectYUpRoot(scene, "Vectorizer_1");
    ASSERT_EQ(scene->mNumMeshes, 1u);
    const aiMesh *m = scene->mMeshes[0];
    EXPECT_STREQ(m->mName.C_Str(), "Vectorizer_1");
    EXPECT_EQ(m->mPrimitiveTypes, 7u);
    EXPECT_EQ(m->mNumVertices, 5u);
    ASSERT_EQ(m->mNumFaces, 2u);
    EXPECT_EQ(std::vector<unsigned>(m->mFaces[0].mIndices, m->mFaces[0].mIndices + 2), (std::vector<unsigned>{0, 1}));
    EXPECT_EQ(std::vector<unsigned>(m->mFaces[1].mIndices, m->mFaces[1].mIndices + 2), (std::vector<unsigned>{2, 3}));
    // Vertices relative to the first point; the child translates by it,
    // here entirely taken up by the local origin.
    expectNear(vec(m->mVertices[0]), cv::Vec3d(0, 0, 0), 0.0);
    expectNear(vec(m->mVertices[1]), cv::Vec3d(10, 0, 0), 0.0);
    const aiMatrix4x4 &t = scene->mRootNode->mChildren[0]->mTransformation;
    // a4, b4 and c4 form the translation column of the matrix. Node translation and local origin
    // have to add up to the first point (1000, 2000, 100); keeping the large part out of the
    // vertices preserves float precision.
    expectNear(cv::Vec3d(t.a4, t.b4, t.c4) + exporter.getLocalOrigin(), cv::Vec3d(1000, 2000, 100), 0.0);
    EXPECT_EQ(scene->mRootNode->mChildren[0]->mName.length, 0u);
    ASSERT_EQ(scene->mNumMaterials, 1u);

    // Empty list or a point with fewer than three values: nothing built.
    AssImpExporter empty(QStringLiteral("/tmp/e.dae"));
    EXPECT_FALSE(empty.writeLines("E", {}));
    EXPECT_EQ(empty.getScene()->mRootNode, nullptr);
    AssImpExporter flat(QStringLiteral("/tmp/f.dae"));
    // The second point has two values. It comes after a valid one, so the root being null shows
    // that no half-built scene remains when a later point is rejected.
    EXPECT_FALSE(flat.writeLines("F", {point(0, 0, 0), cv::Mat((cv::Mat_<double>(2, 1) << 1, 2))}));
    EXPECT_EQ(flat.getScene()->mRootNode, nullptr);
    // Pairs outside the list are left out.
    AssImpExporter set(QStringLiteral("/tmp/s.dae"));
    kvtest::LogCapture log;
    // With two points the valid indices are 0 and 1. The pair (1, 2) goes past the end and (-1, 0)
    // starts before the beginning; both are dropped while the call still succeeds with the one
    // remaining line.
    ASSERT_TRUE(set.writeLineSet("S", {point(0, 0, 0), point(1, 0, 0)}, {{0, 1}, {1, 2}, {-1, 0}}));
    EXPECT_EQ(set.getScene()->mMeshes[0]->mNumFaces, 1u);
}

} // namespace kvt_export_AssImpExporterSceneTest

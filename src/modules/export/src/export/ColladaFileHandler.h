#pragma once

// The scene builder behind every mesh-format export (Collada, DirectX X,
// 3DS, STEP, STL, OBJ, PLY). One exporter stands for one target file:
// construct it with the target path, optionally set its motion, call one
// content operation, save, destroy. The exporter owns its Assimp scene.
//
// Every scene has one root node whose transformation turns the system's
// Z-up coordinates into Y-up output axes, (x, y, z) -> (x, z, -y), and one
// child node per mesh (child i holds mesh i).
//
// Local origin: the Assimp library of the platform stores coordinates and
// matrices in single precision, which cannot hold geo-referenced coordinates
// near 10^6 m to the millimetre. Every content operation therefore picks a
// local origin O, the first vertex of the scene in system coordinates
// (after the operation's own transformations, the motion included), rounded
// to whole metres, and hands vertices and node translations over relative
// to it. In the formats that keep node transformations (Collada, DirectX)
// the saved root node carries the shift back: its transformation is the
// axis turn after the translation by O, so that a reader places a point p
// of the system at root * p, where the scans are. O is whole metres, which
// single precision holds exactly up to 16,777,216 m, so the shift costs no
// precision in the file. The other formats (3DS, OBJ, STL, PLY, STEP),
// whose writers place the vertices themselves in single precision, and a
// scene placed by other means (setOriginInRoot(false), the KMZ model on the
// globe) keep the local frame: a point p is in the file at root * (p - O).
// Saving records O (system axes, metres) in every case: a Collada file in
// its asset's contributor comments as "local origin X Y Z", every other
// format in the side file "<target>.origin.txt" holding the three numbers.

#include <QList>
#include <QPair>
#include <QString>
#include <opencv2/core.hpp>

#include <array>
#include <memory>
#include <string>

#include <assimp/matrix4x4.h>

struct aiMesh;
struct aiNode;
struct aiString;
struct aiScene;
namespace Assimp {
class Logger;
}
class ElementBaseSection;
class KvoFileHandler;
class Mesh;

class AssImpExporter
{
public:
    // Names held in Assimp's fixed strings are at most this many bytes.
    static constexpr int MAX_NAME_BYTES = 1023;
    // Side file of the formats that cannot carry the local origin.
    static QString originFileName(const QString &target);
    // Prefix of the Collada asset comment that records the local origin.
    static QString originCommentPrefix();

    // The stored file name is the absolute folder of path, "/", and the
    // file name with every blank replaced by "_"; the motion is the identity.
    explicit AssImpExporter(const QString &path);
    virtual ~AssImpExporter();

    AssImpExporter(const AssImpExporter &) = delete;
    AssImpExporter &operator=(const AssImpExporter &) = delete;

    // The motion shares its data with the returned or given matrix.
    virtual cv::Mat getMotion();
    virtual void setMotion(cv::Mat motion);

    // Content operations; each builds the whole scene and is called once.
    // Layout tiles of the first sheet of the type as textured quads; false
    // when the layout has no such sheet (nothing built).
    bool writeLayout(const QString &layoutPath, quint64 sheetTypes);
    // Sections (footprints) and distances (lines) of the project's standard
    // layouts; false when the project file cannot be read (nothing built).
    bool writeAnnotations(const QString &projectPath);
    // A multi-part triangle mesh, textured from the layout's sheet 1 tiles
    // when a layout is given, else coloured by height; always true.
    bool writeTriMesh(std::string name, std::shared_ptr<Mesh> mesh, std::shared_ptr<KvoFileHandler> layout);
    // Line segments of consecutive point pairs; false for an empty list or
    // a point with fewer than three values (nothing built).
    bool writeLines(std::string name, QList<cv::Mat> points);
    // The line-set builder behind writeLines; pairs that do not index two
    // points of the list are left out with a log line.
    bool writeLineSet(std::string name, QList<cv::Mat> points, QList<QPair<int, int>> pairs);

    // Writes the scene in the format of the file name's suffix. A scene
    // without a root node (no content operation succeeded) writes nothing
    // and gives false. When Assimp cannot write the target, the scene is
    // written to a fresh temporary folder and copied to the target without
    // overwriting. False also when the origin side file cannot be written.
    bool saveExportFile();

    // Material count 1 with the default material at index 0; always true.
    bool setDefaultMaterial();
    // The textured material "Image_<index>_Material" at index of the
    // already allocated material array; always true (an index outside the
    // array is logged and ignored).
    bool setTextureMaterial(int index, const QString &texturePath);

    // The annotation mesh builders (new meshes, owned by the caller). A quad
    // of four corners (x, y, z in the first three rows) with one face and
    // the normal of (corner 1, corner 3, corner 0), (0, 0, 1) when those
    // coincide or lie on a line; a two-point line without normals.
    static aiMesh *createQuadMesh(const cv::Mat &c0, const cv::Mat &c1, const cv::Mat &c2, const cv::Mat &c3);
    static aiMesh *createLineMesh(const cv::Mat &start, const cv::Mat &end);
    // The footprint of a section box: H3 - f, H2 - f, H2 + f, H3 + f with
    // f = H4 - box centre. False (logged) when handle 2, 3 or 4 is missing.
    static bool sectionFootprint(const ElementBaseSection &section, std::array<cv::Vec3d, 4> &corners);

    // Text as UTF-8 in Assimp's fixed string, cut to at most MAX_NAME_BYTES
    // bytes at the end of the last whole character.
    static aiString toAiString(const QString &text);

    // Assimp format id and pre-processing flags for a file name's suffix.
    static std::string formatFor(const QString &fileName, unsigned int &flags);

    // Installs, once per process, Assimp's default logger forwarding to the
    // debug log. Exporters never create or replace it, so exports on the job
    // thread and the GUI thread can run at the same time.
    static void installDebugLogger();

    // The stored target path.
    QString getFileName() const { return m_fileName; }
    // The scene being built (tests, diagnostics).
    const aiScene *getScene() const { return m_scene; }
    // The local origin of the scene in system coordinates, metres; zero
    // until a content operation has set it.
    cv::Vec3d getLocalOrigin() const { return m_origin; }
    // Whether the saved root node carries the local origin (the default);
    // off for a scene that is placed by other means.
    void setOriginInRoot(bool on) { m_originInRoot = on; }
    // The root node's transformation as saved in a file of the format
    // ("collada", "x", "3ds", ...: formatFor).
    aiMatrix4x4 savedRootTransformation(const std::string &format) const;
    // Whether the root node of a file of the format carries the local
    // origin (unless setOriginInRoot(false)).
    static bool originInRootFormat(const std::string &format);

private:
    friend class AssImpExporterTestPeer;

    // Creates the root node with the Z-up-to-Y-up transformation and room
    // for the children, and the mesh array; the counts start at zero.
    aiNode *createRoot(const std::string &name, unsigned int children);
    // Sets the local origin from the scene's first vertex (system axes).
    void setOriginFrom(const cv::Vec3d &firstVertex);
    // Adds child node and mesh of the next index. transform is the child
    // transformation (4x4 double). With local (the vertices in the child's
    // frame), the vertices are set from it and shifted so that both the
    // node translation and the vertices stay small relative to the local
    // origin: node * vertex = transform * local - O. Without local the node
    // takes transform as it is and the caller has set the vertices.
    void addChild(aiMesh *mesh, const cv::Matx44d &transform, const std::vector<cv::Vec3d> *local,
                  const QString &nodeName);
    // Narrows every mesh's declared primitive kinds to those of its faces
    // (Assimp's triangulation asserts on declared polygons it cannot find).
    void narrowPrimitiveTypes();
    // Removes the faces of fewer than three corners (formats of triangles).
    void dropLinesAndPoints();
    bool writeOrigin(const std::string &format);

    cv::Mat m_motion;
    QString m_fileName;
    aiScene *m_scene = nullptr;
    Assimp::Logger *m_logger = nullptr;
    cv::Vec3d m_origin{0.0, 0.0, 0.0};
    // Off only in checks that show what the origin protects against.
    bool m_useLocalOrigin = true;
    bool m_originInRoot = true;
};

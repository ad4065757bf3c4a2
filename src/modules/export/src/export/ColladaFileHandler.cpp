// The scene builder's class: construction, materials, local origin, format
// choice, saving and the debug-log bridge of Assimp's logger. The content
// operations are in ColladaSceneContent.cpp.
#include "export/ColladaFileHandler.h"

#include "app/QuarvindApplication.h"
#include "files/AtomicFile.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <assimp/DefaultLogger.hpp>
#include <assimp/Exporter.hpp>
#include <assimp/LogStream.hpp>
#include <assimp/material.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <mutex>

namespace {

// Assimp's messages as debug-log lines (they end with a line feed).
class DebugLogStream : public Assimp::LogStream
{
public:
    // Line feeds at the end are cut because qDebug ends each line itself; those inside the message
    // stay.
    void write(const char *message) override
    {
        QString text = QString::fromUtf8(message);
        while (text.endsWith(QLatin1Char('\n'))) {
            text.chop(1);
        }
        qDebug().noquote() << QStringLiteral("Assimp: ") + text;
    }
};

// A fresh folder below the program's per-user temporary folder.
QString freshTmpFolder()
{
    // The application object supplies the folder when there is one. Without it the base folder may
    // not exist yet, so it is made before the subfolder. Callers must check for an empty result.
    if (QuarvindApplication *app = QuarvindApplication::application()) {
        return app->createTmpPath(QString());
    }
    const QString base = QuarvindApplication::currentTmpPath();
    QDir().mkpath(base);
    return QuarvindApplication::createSubFolder(base, QString());
}

// The primitive-type bits that the faces of a mesh hold.
unsigned int primitiveTypesOfFaces(const aiMesh &mesh)
{
    // The result is the union over all faces: two triangles and a quad give TRIANGLE | POLYGON. A
    // mesh without faces gives 0.
    unsigned int types = 0;
    for (unsigned int f = 0; f < mesh.mNumFaces; ++f) {
        const unsigned int n = mesh.mFaces[f].mNumIndices;
        types |= n == 1   ? aiPrimitiveType_POINT
                 : n == 2 ? aiPrimitiveType_LINE
                 : n == 3 ? aiPrimitiveType_TRIANGLE
                          : aiPrimitiveType_POLYGON;
    }
    return types;
}

// The fixed notation without decimals keeps large coordinates out of exponent form: 5412346 is
// written as 5412346, not as 5.41235e+06.
QString originText(const cv::Vec3d &origin)
{
    // Adding 0.0 turns a negative zero into a plain zero.
    return QStringLiteral("%1 %2 %3")
        .arg(origin[0] + 0.0, 0, 'f', 0)
        .arg(origin[1] + 0.0, 0, 'f', 0)
        .arg(origin[2] + 0.0, 0, 'f', 0);
}

} // namespace

// Converts to UTF-8 and cuts what exceeds MAX_NAME_BYTES, without leaving half a character at the
// end.
aiString AssImpExporter::toAiString(const QString &text)
{
    QByteArray bytes = text.toUtf8();
    if (bytes.size() > AssImpExporter::MAX_NAME_BYTES) {
        // bytes.at(cut) is the first byte to go. If it is the second byte of a two-byte character
        // such as C3 A4, A4 & C0 gives 80, so cut steps back onto C3 and the whole character is
        // dropped.
        int cut = AssImpExporter::MAX_NAME_BYTES;
        // A byte 10xxxxxx continues a character that began before it.
        while (cut > 0 && (static_cast<unsigned char>(bytes.at(cut)) & 0xC0) == 0x80) {
            --cut;
        }
        bytes.truncate(cut);
    }
    aiString result;
    result.length = static_cast<ai_uint32>(bytes.size());
    memcpy(result.data, bytes.constData(), static_cast<size_t>(bytes.size()));
    result.data[bytes.size()] = '\0';
    return result;
}

QString AssImpExporter::originFileName(const QString &target)
{
    // The full file name stays in front, so model.obj and model.ply in one folder get separate
    // origin files.
    return target + QStringLiteral(".origin.txt");
}

QString AssImpExporter::originCommentPrefix()
{
    return QStringLiteral("local origin ");
}

// Makes the path absolute and replaces spaces in the file name only, not in the folders: "/a b/my
// file.obj" becomes "/a b/my_file.obj". Saving and the origin file both use this changed name.
AssImpExporter::AssImpExporter(const QString &path)
    : m_motion(cv::Mat::eye(4, 4, CV_64F))
{
    const QFileInfo info(path);
    m_fileName = info.absolutePath() + QLatin1Char('/') + info.fileName().replace(QLatin1Char(' '), QLatin1Char('_'));
    // Whatever logger the process has (a null logger when none was
    // installed); exporters never create or replace it.
    m_logger = Assimp::DefaultLogger::get();
    m_scene = new aiScene();
}

// The scene frees the meshes, materials, nodes and metadata attached to it, so nothing handed over
// to it may be deleted elsewhere.
AssImpExporter::~AssImpExporter()
{
    delete m_scene;
}

// Copies of a cv::Mat share their elements, so writing into the returned matrix changes the
// exporter's motion as well. Clone it first to get an independent one.
cv::Mat AssImpExporter::getMotion()
{
    return m_motion;
}

// Shares the elements with the caller's matrix for the same reason; later writes there show up
// here.
void AssImpExporter::setMotion(cv::Mat motion)
{
    m_motion = motion;
}

// Works once per process, and only when no real logger exists; one that is already set up is left
// as it is, without the bridge. An exporter fetches its logger in the constructor, so one built
// before this call still holds the earlier logger.
void AssImpExporter::installDebugLogger()
{
    static std::once_flag once;
    std::call_once(once, [] {
        if (Assimp::DefaultLogger::isNullLogger()) {
            Assimp::DefaultLogger::create("", Assimp::Logger::VERBOSE, 0);
            // The zero above asks for no default stream, so messages leave through this one. The
            // logger takes ownership of the stream, which is why it is not kept or deleted here.
            Assimp::DefaultLogger::get()->attachStream(new DebugLogStream(), Assimp::Logger::Debugging
                                                                                 | Assimp::Logger::Info
                                                                                 | Assimp::Logger::Warn
                                                                                 | Assimp::Logger::Err);
        }
    });
}

// Throws away all existing materials and leaves exactly one, in slot 0. Meshes refer to materials
// by index, so after this call only index 0 is valid, and textured materials set earlier are gone.
bool AssImpExporter::setDefaultMaterial()
{
    if (m_scene->mMaterials) {
        for (unsigned int i = 0; i < m_scene->mNumMaterials; ++i) {
            delete m_scene->mMaterials[i];
        }
        delete[] m_scene->mMaterials;
    }
    m_scene->mNumMaterials = 1;
    m_scene->mMaterials = new aiMaterial *[1];
    auto *material = new aiMaterial();
    const aiString name("DefaultMaterial");
    material->AddProperty(&name, AI_MATKEY_NAME);
    const int phong = aiShadingMode_Phong;
    material->AddProperty(&phong, 1, AI_MATKEY_SHADING_MODEL);
    const aiColor4D ambient(0.2f, 0.2f, 0.2f, 1.0f);
    material->AddProperty(&ambient, 1, AI_MATKEY_COLOR_AMBIENT);
    const aiColor4D diffuse(0.8f, 0.8f, 0.8f, 1.0f);
    material->AddProperty(&diffuse, 1, AI_MATKEY_COLOR_DIFFUSE);
    const aiColor4D specular(0.5f, 0.5f, 0.5f, 0.5f);
    material->AddProperty(&specular, 1, AI_MATKEY_COLOR_SPECULAR);
    const float shininess = 5.0f;
    material->AddProperty(&shininess, 1, AI_MATKEY_SHININESS);
    m_scene->mMaterials[0] = material;
    return true;
}

// Replaces the material in an existing slot and never adds one; the slots must be there first.
// Right after setDefaultMaterial only index 0 is accepted. Any other index is logged and changes
// nothing, and the result is true in that case too.
bool AssImpExporter::setTextureMaterial(int index, const QString &texturePath)
{
    if (!m_scene->mMaterials || index < 0 || unsigned(index) >= m_scene->mNumMaterials) {
        qDebug().noquote() << QStringLiteral("AssImpExporter::setTextureMaterial: no material slot %1").arg(index);
        return true;
    }
    auto *material = new aiMaterial();
    const aiString name = toAiString(QStringLiteral("Image_%1_Material").arg(index));
    material->AddProperty(&name, AI_MATKEY_NAME);
    const int phong = aiShadingMode_Phong;
    material->AddProperty(&phong, 1, AI_MATKEY_SHADING_MODEL);
    const int twoSided = 1;
    material->AddProperty(&twoSided, 1, AI_MATKEY_TWOSIDED);
    const aiColor4D diffuse(0.8f, 0.8f, 0.8f, 1.0f);
    material->AddProperty(&diffuse, 1, AI_MATKEY_COLOR_DIFFUSE);
    const aiColor4D ambient(0.2f, 0.2f, 0.2f, 1.0f);
    material->AddProperty(&ambient, 1, AI_MATKEY_COLOR_AMBIENT);
    const aiColor4D specular(0.5f, 0.5f, 0.5f, 0.5f);
    material->AddProperty(&specular, 1, AI_MATKEY_COLOR_SPECULAR);
    const float shininess = 5.0f;
    material->AddProperty(&shininess, 1, AI_MATKEY_SHININESS);
    const aiString texture = toAiString(texturePath);
    material->AddProperty(&texture, AI_MATKEY_TEXTURE_DIFFUSE(0));
    // Clamping repeats the border pixels for coordinates outside 0 to 1, where wrapping would
    // bring in the opposite edge of the image.
    const int clamp = aiTextureMapMode_Clamp;
    material->AddProperty(&clamp, 1, AI_MATKEY_MAPPINGMODE_U_DIFFUSE(0));
    material->AddProperty(&clamp, 1, AI_MATKEY_MAPPINGMODE_V_DIFFUSE(0));
    // The slot is switched only after the new material is complete.
    delete m_scene->mMaterials[index];
    m_scene->mMaterials[index] = material;
    return true;
}

// Picks Assimp's format id from the last suffix, ignoring case, and sets flags in every case.
// "scene.OBJ" gives "obj"; an unknown suffix or none at all, like "scene.dae", ends in "collada".
std::string AssImpExporter::formatFor(const QString &fileName, unsigned int &flags)
{
    const QString suffix = QFileInfo(fileName).suffix().toLower();
    flags = 0;
    if (suffix == QLatin1String("stl")) {
        return "stl";
    }
    if (suffix == QLatin1String("obj")) {
        return "obj";
    }
    if (suffix == QLatin1String("ply")) {
        return "ply";
    }
    if (suffix == QLatin1String("x")) {
        flags = aiProcess_PreTransformVertices;
        return "x";
    }
    if (suffix == QLatin1String("3ds")) {
        // Assimp's 3DS writer stores each mesh's vertices in its node's
        // frame, where 3DS readers expect them placed; see saveExportFile.
        flags = aiProcess_PreTransformVertices;
        return "3ds";
    }
    if (suffix == QLatin1String("stp")) {
        return "stp";
    }
    return "collada";
}

// Recomputes each mesh's type bits from the faces it really has. It must run after
// dropLinesAndPoints: a mesh of triangles and lines carries both bits before and only TRIANGLE
// after. Meshes without faces keep the bits they were given, since there is nothing to derive them
// from.
void AssImpExporter::narrowPrimitiveTypes()
{
    for (unsigned int i = 0; i < m_scene->mNumMeshes; ++i) {
        aiMesh *mesh = m_scene->mMeshes[i];
        if (mesh && mesh->mNumFaces > 0) {
            mesh->mPrimitiveTypes = primitiveTypesOfFaces(*mesh);
        }
    }
}

// Removes faces of fewer than three indices in place by moving the kept ones forward. With faces
// of 3, 2 and 4 indices, the second is freed, the third moves into slot 1 and the count becomes 2.
// The scene itself changes, so a later save in another format no longer has the lines and points.
void AssImpExporter::dropLinesAndPoints()
{
    for (unsigned int i = 0; i < m_scene->mNumMeshes; ++i) {
        aiMesh *mesh = m_scene->mMeshes[i];
        if (!mesh) {
            continue;
        }
        unsigned int kept = 0;
        for (unsigned int f = 0; f < mesh->mNumFaces; ++f) {
            aiFace &face = mesh->mFaces[f];
            if (face.mNumIndices < 3) {
                // The face array is later destroyed at its full allocated length, including slots
                // past mNumFaces, and each face frees its indices. Pointers freed or moved must
                // therefore be null, or they would be freed twice.
                delete[] face.mIndices;
                face.mIndices = nullptr;
                face.mNumIndices = 0;
                continue;
            }
            if (kept != f) {
                // The slot at kept was dropped or moved from already.
                mesh->mFaces[kept].mNumIndices = face.mNumIndices;
                mesh->mFaces[kept].mIndices = face.mIndices;
                face.mIndices = nullptr;
                face.mNumIndices = 0;
            }
            ++kept;
        }
        mesh->mNumFaces = kept;
    }
}

// Runs after the model has been written. If the origin file fails, the save reports false although
// the model file is already there.
bool AssImpExporter::writeOrigin(const std::string &format)
{
    if (format == "collada") {
        return true; // recorded in the asset
    }
    AtomicFile out(originFileName(m_fileName));
    if (!out.open() || !out.write((originText(m_origin) + QStringLiteral("\n")).toUtf8()) || !out.commit()) {
        qWarning().noquote() << QStringLiteral("Failed to write the local origin file: ") + out.errorString();
        return false;
    }
    return true;
}

// Chooses the format, adapts the scene to it, exports under a temporary root transformation and
// finally records the origin. If the direct export fails, it is tried once more in a temporary
// folder and the result is copied to the target.
bool AssImpExporter::saveExportFile()
{
    unsigned int flags = 0;
    const std::string format = formatFor(m_fileName, flags);
    qDebug().noquote() << QStringLiteral("Save: ") + m_fileName;
    // Has to come before the root transformation is swapped below, which dereferences the root.
    if (!m_scene->mRootNode) {
        qWarning().noquote() << QStringLiteral("AssImpExporter::saveExportFile: the scene is empty, nothing written");
        return false;
    }
    if (format == "stl" || format == "3ds") {
        // Formats of triangles only; the STL writer would put lines into
        // facets, the 3DS writer would leave a file without meshes.
        dropLinesAndPoints();
        bool anyFace = false;
        for (unsigned int i = 0; i < m_scene->mNumMeshes; ++i) {
            anyFace = anyFace || (m_scene->mMeshes[i] && m_scene->mMeshes[i]->mNumFaces > 0);
        }
        // Also catches scenes that held nothing but lines and points and became empty just now.
        if (!anyFace) {
            qWarning().noquote() << QStringLiteral("AssImpExporter::saveExportFile: no triangles for this format, "
                                                 "nothing written");
            return false;
        }
    }
    narrowPrimitiveTypes();
    if (format == "collada") {
        // An earlier save may have left metadata here; it is freed before the pointer is replaced.
        delete m_scene->mMetaData;
        m_scene->mMetaData = aiMetadata::Alloc(1);
        m_scene->mMetaData->Set(0, "Comments", toAiString(originCommentPrefix() + originText(m_origin)));
    }

    // Puts the file's transformation on the root and restores the former one on every way out of
    // the function. Without that, a second save would start from a root already shifted and add
    // the origin again. The new transformation is computed before the constructor body overwrites
    // the root, so it is derived from the unchanged one.
    struct RootFrame {
        aiNode *root;
        aiMatrix4x4 kept;
        RootFrame(aiNode *node, const aiMatrix4x4 &saved) : root(node), kept(node->mTransformation)
        {
            root->mTransformation = saved;
        }
        ~RootFrame() { root->mTransformation = kept; }
    } rootFrame(m_scene->mRootNode, savedRootTransformation(format));

    Assimp::Exporter exporter;
    Assimp::ExportProperties properties;
    properties.SetPropertyInteger("EXPORT_XFILE_64BIT", 1);
    if (exporter.Export(m_scene, format, m_fileName.toUtf8().toStdString(), flags, &properties) != aiReturn_FAILURE) {
        return writeOrigin(format);
    }

    qWarning().noquote() << QStringLiteral("AssImp Error: ") + QString::fromUtf8(exporter.GetErrorString());
    qWarning().noquote() << QStringLiteral("Collade write failed to this path, use a temporary one");
    const QString folder = freshTmpFolder();
    if (folder.isEmpty()) {
        qWarning().noquote() << QStringLiteral("Failed to write Tmp Assimp file");
        return false;
    }
    // Only the folder and base name differ from the first attempt. The suffix, format, flags and
    // properties are the same, so the copy is the file the direct export would have written.
    const QString tmpFile = folder + QStringLiteral("/tmp.") + QFileInfo(m_fileName).suffix();
    qDebug().noquote() << QStringLiteral("Write Tmp and copy: ") + tmpFile;
    if (exporter.Export(m_scene, format, tmpFile.toUtf8().toStdString(), flags, &properties) != aiReturn_SUCCESS) {
        qWarning().noquote() << QStringLiteral("Failed to write Tmp Assimp file");
        return false;
    }
    // Never over an existing file.
    if (!QFile::copy(tmpFile, m_fileName)) {
        qWarning().noquote() << QStringLiteral("Failed to copy the temporary file to ") + m_fileName;
        return false;
    }
    return writeOrigin(format);
}

// Tells for which formats savedRootTransformation may put the origin into the root.
bool AssImpExporter::originInRootFormat(const std::string &format)
{
    return format == "collada" || format == "x";
}

// Gives the root transformation the file should get, without touching the scene; saveExportFile
// installs it for the duration of the export.
aiMatrix4x4 AssImpExporter::savedRootTransformation(const std::string &format) const
{
    // 3DS is a Z-up format whose readers turn it to Y-up themselves: its
    // vertices are written placed (pre-transformed) in the system's axes,
    // relative to the local origin, as the format keeps no root
    // transformation.
    if (format == "3ds") {
        // A default-constructed aiMatrix4x4 is the identity.
        return aiMatrix4x4();
    }
    const aiMatrix4x4 turn = m_scene && m_scene->mRootNode ? m_scene->mRootNode->mTransformation : aiMatrix4x4();
    // Only Collada and DirectX keep node transformations; the writers of the
    // other formats place the vertices themselves, in single precision, so
    // the scene stays in its local frame there.
    if (!m_originInRoot || !originInRootFormat(format)) {
        return turn;
    }
    aiMatrix4x4 shift;
    shift.a4 = static_cast<ai_real>(m_origin[0]);
    shift.b4 = static_cast<ai_real>(m_origin[1]);
    shift.c4 = static_cast<ai_real>(m_origin[2]);
    // The right factor acts first: the origin is added in the system's axes, then the axes are
    // turned. With the root from createRoot and origin (100, 200, 50), the local point (1, 2, 3)
    // becomes (101, 202, 53) and then (101, 53, -202). The opposite order would shift along the
    // turned axes.
    return turn * shift;
}

// Prepares the root and the mesh table for addChild. The argument is a capacity: addChild does not
// check it, so no more than that many children may be added.
aiNode *AssImpExporter::createRoot(const std::string &name, unsigned int children)
{
    auto *root = new aiNode();
    // A name too long for Assimp's string leaves the node unnamed.
    if (name.size() <= size_t(MAX_NAME_BYTES)) {
        root->mName = toAiString(QString::fromStdString(name));
    }
    // (x, y, z) -> (x, z, -y)
    root->mTransformation = aiMatrix4x4(1, 0, 0, 0, 0, 0, 1, 0, 0, -1, 0, 0, 0, 0, 0, 1);
    // The counts cover only filled slots and start at 0, so the scene never claims entries whose
    // pointers are still unset.
    root->mNumChildren = 0;
    root->mChildren = new aiNode *[children > 0 ? children : 1];
    m_scene->mRootNode = root;
    m_scene->mNumMeshes = 0;
    m_scene->mMeshes = new aiMesh *[children > 0 ? children : 1];
    return root;
}

// Must be called before addChild, which subtracts m_origin from each placement; children added
// under different origins would not fit together. With the local origin on, (451234.4, 5412345.6,
// NaN) gives (451234, 5412346, 0). Whole metres keep the origin exact in the text written by
// originText.
void AssImpExporter::setOriginFrom(const cv::Vec3d &firstVertex)
{
    m_origin = cv::Vec3d(0.0, 0.0, 0.0);
    if (!m_useLocalOrigin) {
        return;
    }
    for (int k = 0; k < 3; ++k) {
        m_origin[k] = std::isfinite(firstVertex[k]) ? std::round(firstVertex[k]) : 0.0;
    }
}

// Attaches the mesh to the root under a node of its own; the scene owns it from then on. With
// local given, the vertices are filled from it and the origin is taken off the translation. With a
// null pointer the mesh must already have its vertices, and transform is used as it stands.
// createRoot must have run before.
void AssImpExporter::addChild(aiMesh *mesh, const cv::Matx44d &transform, const std::vector<cv::Vec3d> *local,
                              const QString &nodeName)
{
    aiMatrix4x4 m;
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            m[r][c] = static_cast<ai_real>(transform(r, c));
        }
    }
    if (local) {
        // node * (v - s) with the translation t + R s - O equals
        // transform * v - O; s, the first vertex rounded to the metre, keeps
        // both the vertices and the translation small.
        cv::Vec3d s(0.0, 0.0, 0.0);
        if (m_useLocalOrigin && !local->empty()) {
            for (int k = 0; k < 3; ++k) {
                const double v0 = (*local)[0][k];
                s[k] = std::isfinite(v0) ? std::round(v0) : 0.0;
            }
        }
        // The sum is formed in double and narrowed only at the end, so large terms cancel before
        // precision is lost. With no rotation or translation, origin x = 1000 and a first vertex
        // at x = 1250.75, s is 1251, the translation 0 - 1000 + 1251 = 251 and the stored vertex
        // -0.25. Together they give 250.75, which is 1250.75 - 1000.
        for (int r = 0; r < 3; ++r) {
            double t = transform(r, 3) - m_origin[r];
            for (int c = 0; c < 3; ++c) {
                t += transform(r, c) * s[c];
            }
            m[r][3] = static_cast<ai_real>(t);
        }
        mesh->mNumVertices = static_cast<unsigned int>(local->size());
        mesh->mVertices = new aiVector3D[std::max<size_t>(local->size(), 1)];
        for (size_t k = 0; k < local->size(); ++k) {
            const cv::Vec3d v = (*local)[k] - s;
            mesh->mVertices[k] = aiVector3D(static_cast<ai_real>(v[0]), static_cast<ai_real>(v[1]),
                                            static_cast<ai_real>(v[2]));
        }
    }

    aiNode *root = m_scene->mRootNode;
    // Each call adds one node and one mesh, so the same index serves both tables, and child i
    // refers to mesh i. Adding a mesh by another route would break this.
    const unsigned int index = root->mNumChildren;
    auto *node = new aiNode();
    // A name too long for Assimp's string leaves the node unnamed.
    if (!nodeName.isEmpty() && nodeName.toUtf8().size() <= MAX_NAME_BYTES) {
        node->mName = toAiString(nodeName);
    }
    node->mTransformation = m;
    node->mParent = root;
    node->mNumMeshes = 1;
    node->mMeshes = new unsigned int[1]{index};
    root->mChildren[index] = node;
    root->mNumChildren = index + 1;
    m_scene->mMeshes[index] = mesh;
    m_scene->mNumMeshes = index + 1;
}

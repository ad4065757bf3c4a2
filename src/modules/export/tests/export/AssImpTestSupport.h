#pragma once

// Helpers of the scene-builder tests: fixtures on disk (layouts, projects,
// meshes), the world positions of a scene's vertices, and the local origin
// a saved file records.

#include "export/ColladaFileHandler.h"

#include "elements/ElementBaseSection.h"
#include "elements/ElementFactory.h"
#include "elements/annotation/ElementDist.h"
#include "layout/KvoFileHandler.h"
#include "mesh/Mesh.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QProcess>
#include <QRegularExpression>
#include <QTextStream>

#include <assimp/Importer.hpp>
#include <assimp/scene.h>

#include <array>
#include <memory>
#include <vector>

// Switches the local origin off, to show what it protects against.
class AssImpExporterTestPeer
{
public:
    static void withoutLocalOrigin(AssImpExporter &exporter) { exporter.m_useLocalOrigin = false; }
};

namespace assimptest {

inline void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    f.write(bytes);
}

inline void writeImage(const QString &path)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QImage image(8, 4, QImage::Format_RGB32);
    image.fill(Qt::gray);
    ASSERT_TRUE(image.save(path));
}

// One tile of a layout sheet: corners as "x y z" texts (empty: element left
// out) and the stored file path.
struct TileSpec {
    int id;
    QString lb, rb, lu, ru;
    QString file;
};

inline QByteArray tileXml(const TileSpec &t)
{
    QString xml = QStringLiteral("<Tile id=\"%1\">").arg(t.id);
    const auto corner = [&xml](const char *tag, const QString &value) {
        if (!value.isEmpty()) {
            xml += QStringLiteral("<%1>%2</%1>").arg(QLatin1String(tag), value);
        }
    };
    corner("CornerLeftBottom", t.lb);
    corner("CornerRightBottom", t.rb);
    corner("CornerLeftUpper", t.lu);
    corner("CornerRightUpper", t.ru);
    xml += QStringLiteral("<FilePath>%1</FilePath></Tile>\n").arg(t.file);
    return xml.toUtf8();
}

// A layout file with one sheet of the type text, a u x v grid of the tile
// width, the given tiles and an optional additional tile projection.
inline QString writeLayout(const QString &path, int u, int v, double width, const std::vector<TileSpec> &tiles,
                           const QString &additional = QString(), const QByteArray &annotation = QByteArray())
{
    QByteArray xml = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<KVO version=\"4\">\n"
                     "<Sheet id=\"0\" type=\"layout\" projection=\"top\" unit=\"m\">";
    xml += QStringLiteral("<Size u=\"%1\" v=\"%2\"/>").arg(u).arg(v).toUtf8();
    xml += "<ProjectionMatrix rows=\"4\" cols=\"4\" type=\"double\">1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1</ProjectionMatrix>";
    if (!additional.isEmpty()) {
        xml += "<AdditionalTileProjectionMatrix rows=\"4\" cols=\"4\" type=\"double\">" + additional.toUtf8()
               + "</AdditionalTileProjectionMatrix>";
    }
    xml += QStringLiteral("<TileGeometry width=\"%1\" resolution=\"0.1\" minvalue=\"0\" maxvalue=\"255\"/>\n")
               .arg(width, 0, 'g', 17)
               .toUtf8();
    for (const TileSpec &t : tiles) {
        xml += tileXml(t);
    }
    xml += "</Sheet>\n" + annotation + "</KVO>\n";
    writeFile(path, xml);
    return path;
}

inline QString corner(double x, double y, double z)
{
    return QStringLiteral("%1 %2 %3").arg(x, 0, 'f', 6).arg(y, 0, 'f', 6).arg(z, 0, 'f', 6);
}

inline cv::Mat point(double x, double y, double z)
{
    return cv::Mat((cv::Mat_<double>(4, 1) << x, y, z, 1.0));
}

// A mesh part of the triangles (three corners each), motion and tile cell.
inline void addPart(Mesh &mesh, const std::vector<std::array<cv::Vec3d, 3>> &triangles,
                    const cv::Mat_<double> &motion = cv::Mat_<double>::eye(4, 4), int column = 0, int row = 0)
{
    QList<std::shared_ptr<Triangle>> tris;
    QList<cv::Mat_<double>> vertices;
    for (const auto &t : triangles) {
        auto triangle = std::make_shared<Triangle>();
        cv::Mat_<double> *corners[3] = {&triangle->p1, &triangle->p2, &triangle->p3};
        for (int k = 0; k < 3; ++k) {
            cv::Mat_<double> p = (cv::Mat_<double>(4, 1) << t[k][0], t[k][1], t[k][2], 1.0);
            *corners[k] = p;
            vertices.append(p);
        }
        tris.append(triangle);
    }
    mesh.partTriangles.append(tris);
    mesh.partVertices.append(vertices);
    mesh.partMotions.append(motion);
    mesh.tileColumns.append(column);
    mesh.tileRows.append(row);
}

// A vertex of the scene placed by its node chain, mapped back from the
// output axes to the system axes ((x, y, z) <- (x, -z', y')) and shifted by
// origin: the system point it stands for.
struct Placed {
    std::string mesh;
    std::vector<cv::Vec3d> points;
};

inline void collect(const aiScene *scene, const aiNode *node, const cv::Matx44d &parent, const cv::Vec3d &origin,
                    bool mapBack, std::vector<Placed> &out)
{
    cv::Matx44d m;
    for (int r = 0; r < 4; ++r) {
        for (int c = 0; c < 4; ++c) {
            m(r, c) = node->mTransformation[r][c];
        }
    }
    const cv::Matx44d world = parent * m;
    for (unsigned int i = 0; i < node->mNumMeshes; ++i) {
        const aiMesh *mesh = scene->mMeshes[node->mMeshes[i]];
        Placed placed{mesh->mName.C_Str(), {}};
        for (unsigned int k = 0; k < mesh->mNumVertices; ++k) {
            const aiVector3D &v = mesh->mVertices[k];
            const cv::Vec4d w = world * cv::Vec4d(v.x, v.y, v.z, 1.0);
            cv::Vec3d p(w[0], w[1], w[2]);
            if (mapBack) {
                p = cv::Vec3d(w[0], -w[2], w[1]);
            }
            placed.points.push_back(p + origin);
        }
        out.push_back(placed);
    }
    for (unsigned int i = 0; i < node->mNumChildren; ++i) {
        collect(scene, node->mChildren[i], world, origin, mapBack, out);
    }
}

// The system points of every mesh of the scene (root transformation
// included, then mapped back to Z up).
inline std::vector<Placed> systemPoints(const aiScene *scene, const cv::Vec3d &origin)
{
    std::vector<Placed> out;
    if (scene && scene->mRootNode) {
        collect(scene, scene->mRootNode, cv::Matx44d::eye(), origin, true, out);
    }
    return out;
}

// The origin that a saved file records: the asset comment of a Collada
// file, else the side file.
inline bool recordedOrigin(const QString &target, cv::Vec3d &origin)
{
    QString text;
    if (target.endsWith(QLatin1String(".dae"), Qt::CaseInsensitive)) {
        QFile f(target);
        if (!f.open(QIODevice::ReadOnly)) {
            return false;
        }
        const QRegularExpression comment(QStringLiteral("<comments>local origin ([^<]*)</comments>"));
        const QRegularExpressionMatch match = comment.match(QString::fromUtf8(f.readAll()));
        if (!match.hasMatch()) {
            return false;
        }
        text = match.captured(1);
    } else {
        QFile f(target + QStringLiteral(".origin.txt"));
        if (!f.open(QIODevice::ReadOnly)) {
            return false;
        }
        text = QString::fromUtf8(f.readAll());
    }
    const QStringList words = text.split(QLatin1Char(' '), Qt::SkipEmptyParts);
    if (words.size() != 3) {
        return false;
    }
    for (int k = 0; k < 3; ++k) {
        bool ok = false;
        origin[k] = words[k].trimmed().toDouble(&ok);
        if (!ok) {
            return false;
        }
    }
    return true;
}

// What a reader adds to the points of a saved file (placed by its nodes) to
// get the system's points: nothing for Collada and DirectX files, whose root
// node carries the local origin, the recorded origin for the other formats.
// False when the file records no origin.
inline bool readBackOffset(const QString &target, cv::Vec3d &offset)
{
    if (!recordedOrigin(target, offset)) {
        return false;
    }
    if (target.endsWith(QLatin1String(".dae"), Qt::CaseInsensitive) ||
        target.endsWith(QLatin1String(".x"), Qt::CaseInsensitive)) {
        offset = cv::Vec3d(0.0, 0.0, 0.0);
    }
    return true;
}

// Runs xmllint --noout; its output when it fails.
inline std::string xmllint(const QString &path)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(QStringLiteral("xmllint"), {QStringLiteral("--noout"), path});
    if (!p.waitForFinished(60000)) {
        return "xmllint did not run";
    }
    return p.exitCode() == 0 ? std::string() : p.readAll().toStdString();
}

} // namespace assimptest

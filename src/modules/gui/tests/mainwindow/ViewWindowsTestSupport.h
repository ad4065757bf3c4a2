#pragma once

// A project on disk for the main window's view-window tests: the project
// file "Hall.qvp", its scan index with a few scans, and layout files with
// tile images, all written from their documented formats.

#include "TestEnv.h"

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QImage>
#include <QPainter>

#include <gtest/gtest.h>

namespace viewwindows {

inline void writeFile(const QString &path, const QByteArray &bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    ASSERT_EQ(file.write(bytes), bytes.size());
}

inline void writeImage(const QString &path, const QImage &image)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    ASSERT_TRUE(image.save(path, "PNG")) << path.toStdString();
}

// One scan entry of the index.
struct Scan {
    int id;
    const char *name;
    const char *status; // "registered", "extern", "virtual"
    bool enabled;
    double x; // position, metres
    double cube;
    bool reflection;
    double y = 0;
    double z = 0;
};

struct Project {
    QString dir = kvtest::makeTempDir(QStringLiteral("hall"));
    QString qvpPath() const { return dir + QStringLiteral("/Hall.qvp"); }
    QString indexPath() const { return dir + QStringLiteral("/Hall_PointCloud/Hall.zrdx"); }
    QString orthoFolder() const { return dir + QStringLiteral("/Hall_Results/Orthophotos/"); }

    // The project file; layouts: "<Layout>" entries.
    void writeQvp(const QByteArray &type = "terrestrial", const QByteArray &layouts = QByteArray()) const
    {
        writeFile(qvpPath(), "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE QVP>\n<QVP version=\"4\">\n"
                             " <Project type=\"" + type + "\"><Name>Hall</Name></Project>\n"
                             " <ScanSource><SourceFile type=\"Zrdx\">Hall_PointCloud/Hall.zrdx</SourceFile></ScanSource>\n"
                                 + layouts + "</QVP>\n");
    }

    void writeIndex(const QList<Scan> &scans) const
    {
        QByteArray entries;
        for (const Scan &s : scans) {
            const QByteArray file = QByteArray("s") + QByteArray::number(s.id) + ".zrd";
            writeFile(dir + QStringLiteral("/Hall_PointCloud/") + QString::fromLatin1(file), "ZRD");
            entries += "<Scan id=\"" + QByteArray::number(s.id) + "\" status=\"" + s.status + "\" enabled=\""
                       + (s.enabled ? "true" : "false") + "\" datatype=\"rectlinear\"><FilePath type=\"zrd\">" + file
                       + "</FilePath><Name>" + s.name + "</Name><Motion>1 0 0 " + QByteArray::number(s.x)
                       + " 0 1 0 " + QByteArray::number(s.y) + " 0 0 1 " + QByteArray::number(s.z)
                       + " 0 0 0 1</Motion><RowCount>100</RowCount><ColCount>200</ColCount>"
                       + "<CubeSize>" + QByteArray::number(s.cube) + "</CubeSize><DataTypes><Data type=\"points\"/>"
                       + (s.reflection ? "<Data type=\"reflection\"/>" : "") + "<Data type=\"valid\"/></DataTypes></Scan>";
        }
        writeFile(indexPath(), "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE ZRDX>\n<ZRDX version=\"1.0\">\n"
                               "<Scans>" + entries + "</Scans>\n</ZRDX>\n");
    }

    // A layout file of one sheet kind "layout" with u x v tiles of 10 m at
    // 0.005 m per pixel, their images drawn by paint (null: plain), tiles
    // listed in missing get an entry without image file; annotations: the
    // "<Element>" entries.
    void writeLayout(const QString &path, const char *projection, int u, int v, const QByteArray &backColor,
                     const QByteArray &annotations = QByteArray(), QList<int> missing = {},
                     const std::function<void(QPainter &, int, int)> &paint = {},
                     const QByteArray &extraSheets = QByteArray()) const
    {
        QByteArray tiles;
        for (int c = 0; c < u; ++c) {
            for (int r = 0; r < v; ++r) {
                const int id = c * v + r;
                const QByteArray x0 = QByteArray::number(10 * c);
                const QByteArray x1 = QByteArray::number(10 * c + 10);
                const QByteArray y0 = QByteArray::number(10 * r);
                const QByteArray y1 = QByteArray::number(10 * r + 10);
                // Each layout keeps its tiles in a folder of its own.
                const QByteArray image =
                    QFileInfo(path).completeBaseName().toUtf8() + "_tiles/t" + QByteArray::number(id) + ".png";
                if (!missing.contains(id)) {
                    QImage picture(200, 200, QImage::Format_RGB32);
                    picture.fill(QColor(200, 200, 200));
                    if (paint) {
                        QPainter painter(&picture);
                        paint(painter, c, r);
                    }
                    writeImage(QFileInfo(path).absolutePath() + QStringLiteral("/") + QString::fromLatin1(image), picture);
                }
                tiles += "<Tile id=\"" + QByteArray::number(id) + "\"><CornerLeftBottom>" + x0 + " " + y0
                         + " 0</CornerLeftBottom><CornerRightBottom>" + x1 + " " + y0 + " 0</CornerRightBottom>"
                         + "<CornerLeftUpper>" + x0 + " " + y1 + " 0</CornerLeftUpper><CornerRightUpper>" + x1 + " "
                         + y1 + " 0</CornerRightUpper><FilePath>" + image + "</FilePath></Tile>";
            }
        }
        const QString project = QDir(QFileInfo(path).absolutePath()).relativeFilePath(qvpPath());
        writeFile(path, "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<KVO version=\"4\">\n<Project>"
                        "<FilePath type=\"qvp\" relative=\"true\">" + project.toUtf8() + "</FilePath></Project>\n"
                        "<Sheet id=\"0\" type=\"layout\" projection=\"" + projection + "\" unit=\"m\"><Size u=\""
                            + QByteArray::number(u) + "\" v=\"" + QByteArray::number(v) + "\"/>"
                            "<ProjectionMatrix rows=\"4\" cols=\"4\" type=\"double\">1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1"
                            "</ProjectionMatrix><TileGeometry width=\"10\" resolution=\"0.005\" minvalue=\"0\" "
                            "maxvalue=\"255\"/><TileColorSettings backcolor=\"" + backColor
                            + "\" mixintensity=\"0.25\" imagebitdepth=\"8\"/>" + tiles + "</Sheet>\n" + extraSheets
                            + "<Annotation>" + annotations + "</Annotation>\n</KVO>\n");
    }
};

} // namespace viewwindows

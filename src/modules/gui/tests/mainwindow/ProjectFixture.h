/*
 * Builds throwaway projects on disk so that tests can open real files. A test fills in a
 * FixtureProject with its scans and calls write(), which creates the containers, then the index,
 * then the project file, and returns the project file's path. The path helpers derive every
 * location from dir and name, so both must be set before any of them is used. Failures are
 * reported through gtest checks, not through the returned path.
 */
#pragma once

// Small projects on disk for the main window's tests: a project file, its
// scan index written from the documented layout, and real scan containers
// written by the container writer.

#include "block/ScanLineBlock.h"
#include "crypto/PasswordCipher.h"
#include "writer/ZRDWriter.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QString>
#include <QUuid>

#include <gtest/gtest.h>

#include <memory>
#include <utility>

namespace kvtest {

// Returns void because ASSERT_TRUE needs that. A failed open ends only this function: the test is
// marked failed, but the caller carries on.
inline void writeFileText(const QString &path, const QByteArray &text)
{
    // QFile::open creates no folders, so the parent has to exist first.
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(text);
}

// A container of one small block of a scanned wall (reflectance and
// coordinates).
inline bool writeSmallContainer(const QString &path)
{
    auto block = std::make_shared<zrd::ScanLineBlock>();
    const int rows = 8;
    const int cols = 16;
    // The end row and column are inclusive: 8 rows give 0 to 7, 16 columns give 0 to 15.
    block->startRow = 0;
    block->endRow = rows - 1;
    block->startCol = 0;
    block->endCol = cols - 1;
    block->X.create(rows, cols);
    block->Y.create(rows, cols);
    block->Z.create(rows, cols);
    block->refl.create(rows, cols);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            // A flat wall at X = 5, with Y from -1.0 to 0.875 and Z from 0.5 to 1.375. Steps of
            // 0.125 are exact in binary.
            block->X(r, c) = 5.0;
            block->Y(r, c) = -1.0 + c * 0.125;
            block->Z(r, c) = 0.5 + r * 0.125;
            // The largest value is 7 * 16 + 15 * 8 = 232, so the cast to uchar never wraps.
            block->refl(r, c) = static_cast<uchar>(r * 16 + c * 8);
        }
    }
    zrd::ZRDWriter writer(2.0f, 3);
    return writer.createNewZRDFile(path, false) && writer.writeScanLineBlock(block) > 0 && writer.close();
}

struct FixtureScan {
    // Password and containerPresent are not parameters; set them on the object afterwards.
    FixtureScan(QByteArray name, double x, double y, double z, QByteArray status = "registered")
        : name(std::move(name))
        , x(x)
        , y(y)
        , z(z)
        , status(std::move(status))
    {
    }
    QByteArray name;
    double x = 0.0;
    double y = 0.0;
    double z = 0.0;
    QByteArray status;
    QByteArray password;            // empty: not enciphered
    bool containerPresent = true;   // false: the index names a missing container
};

// <dir>/<name>.qvp with <name>_PointCloud/<name>.zrdx and one container per
// scan; the standard layouts are referenced (relative to the project folder).
struct FixtureProject {
    QString dir;
    QString name = QStringLiteral("Hall");
    QByteArray type = "terrestrial";
    QList<FixtureScan> scans;
    QByteArray registration;        // extra body of the index, e.g. "<Registration>..."
    QStringList standardLayouts;
    // False leaves the index on disk but without a reference in the project file.
    bool listScanSource = true;

    QString projectFile() const { return dir + QLatin1Char('/') + name + QStringLiteral(".qvp"); }
    QString pointCloudFolder() const { return dir + QLatin1Char('/') + name + QStringLiteral("_PointCloud"); }
    QString indexFile() const { return pointCloudFolder() + QLatin1Char('/') + name + QStringLiteral(".zrdx"); }

    // Names and paths go into the XML unescaped, so they must not contain characters such as & or
    // <. Scans of the same name would share one container path.
    QString write() const
    {
        QByteArray body;
        int id = 0;
        for (const FixtureScan &scan : scans) {
            const QByteArray file = scan.name + ".zrd";
            if (scan.containerPresent) {
                QDir().mkpath(pointCloudFolder());
                EXPECT_TRUE(writeSmallContainer(pointCloudFolder() + QLatin1Char('/') + QString::fromUtf8(file)));
            }
            // Ids count from 0 in list order, while the uuid is new on each call, so two writes of
            // one project differ. The motion is a 4x4 matrix by rows, an identity rotation with x,
            // y and z ending the first three rows, rounded to three decimals: 1.23456 becomes
            // 1.235.
            body += "<Scan id=\"" + QByteArray::number(id++) + "\" status=\"" + scan.status + "\" uuid=\""
                    + QUuid::createUuid().toString().toUtf8() + "\"><FilePath type=\"zrd\">" + file
                    + "</FilePath><Name>" + scan.name + "</Name><Motion>"
                    + QString::asprintf("1 0 0 %.3f 0 1 0 %.3f 0 0 1 %.3f 0 0 0 1", scan.x, scan.y, scan.z).toUtf8()
                    + "</Motion>";
            // The password enters the index only as a hash.
            if (!scan.password.isEmpty()) {
                body += "<Crypto type=\"AES-256\" hash=\""
                        + QByteArray::fromStdString(cv::buildPasswordHash(scan.password.toStdString())) + "\"/>";
            }
            body += "</Scan>";
        }
        writeFileText(indexFile(), "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE ZRDX>\n<ZRDX version=\"1.0\">\n"
                                       + registration + "<Scans>" + body + "</Scans>\n</ZRDX>\n");
        QByteArray project = "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE QVP>\n<QVP version=\"4\">\n"
                             "<Project type=\"" + type + "\"><Name>" + name.toUtf8() + "</Name></Project>\n";
        if (listScanSource) {
            project += "<ScanSource><SourceFile type=\"Zrdx\">" + name.toUtf8() + "_PointCloud/" + name.toUtf8()
                       + ".zrdx</SourceFile></ScanSource>\n";
        }
        // The layout files themselves are not created here. baseName() cuts at the first dot:
        // "a/Standard_Top.kvo" is listed as "Standard_Top".
        for (const QString &layout : standardLayouts) {
            project += "<Layout type=\"standard\"><Name>" + QFileInfo(layout).baseName().toUtf8()
                       + "</Name><FilePath type=\"kvo\">" + layout.toUtf8() + "</FilePath></Layout>\n";
        }
        writeFileText(projectFile(), project + "</QVP>\n");
        return projectFile();
    }
};

} // namespace kvtest

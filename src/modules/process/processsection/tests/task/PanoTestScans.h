#pragma once

// Scans of a small project for the panorama task tests: containers written
// with the container writer, listed in one scan index, each with its own
// pixel values so that two scans' channels can be told apart.

#include "ScanFixture.h"
#include "defs/ElementTypes.h"
#include "task/PanoTask.h"

#include <QDir>
#include <QFile>
#include <QMutex>
#include <QMutexLocker>
#include <QProcess>

#include <functional>
#include <memory>

namespace panotest {

// A task of its own for every test; the image writer can refuse images.
// The workers of an all-scans run write at once, so the record of attempts
// is guarded.
class TestTask : public PanoTask
{
public:
    // Columns above which writeImage refuses (0: never).
    int refuseAbove = 0;
    bool refuseAll = false;
    // Read after the thread has ended.
    QList<cv::Size> attempts;
    std::function<void()> afterWrite;

    using PanoTask::run;

protected:
    bool writeImage(const QString &path, const cv::Mat &image) override
    {
        {
            QMutexLocker lock(&m_attemptsMutex);
            attempts.append(image.size());
        }
        if (refuseAll || (refuseAbove > 0 && image.cols > refuseAbove)) {
            return false;
        }
        const bool ok = PanoTask::writeImage(path, image);
        if (afterWrite) {
            afterWrite();
        }
        return ok;
    }

private:
    QMutex m_attemptsMutex;
};

// Colour and reflectance of scan `tag`: distinct per scan and pixel.
inline uchar reflOf(int tag, int r, int c)
{
    return uchar((r * 13 + c * 5 + tag * 71) & 0xFF);
}

inline cv::Vec3b colorOf(int tag, int r, int c)
{
    return cv::Vec3b(uchar(r + tag * 40), uchar(c + tag), uchar((r ^ c) + tag * 7));
}

// Writes a container of spec s whose reflectance and colour carry the tag;
// skip(r0, c0) leaves that block out.
inline bool writeTaggedContainer(const QString &path, const scanfixture::ScanSpec &s, int tag,
                                 const std::function<bool(int, int)> &skip = nullptr)
{
    zrd::ZRDWriter w(s.version, 9);
    if (!w.createNewZRDFile(path, false)) {
        return false;
    }
    for (int r = 0; r < s.rows; r += s.blockRows) {
        for (int c = 0; c < s.cols; c += s.blockCols) {
            if (skip && skip(r, c)) {
                continue;
            }
            const int rows = std::min(s.blockRows, s.rows - r);
            const int cols = std::min(s.blockCols, s.cols - c);
            auto b = scanfixture::makeBlock(s, r, c, rows, cols);
            for (int i = 0; i < rows; ++i) {
                for (int j = 0; j < cols; ++j) {
                    if (s.refl) {
                        b->refl(i, j) = reflOf(tag, r + i, c + j);
                    }
                    if (s.color) {
                        b->color(i, j) = colorOf(tag, r + i, c + j);
                    }
                }
            }
            if (w.writeScanLineBlock(b) < 0) {
                return false;
            }
        }
    }
    return w.close();
}

struct IndexedScan {
    scanfixture::ScanSpec spec;
    // Index entry's sizes when they differ from the container's (0: same).
    int listedRows = 0;
    int listedCols = 0;
    std::function<bool(int, int)> skip{};
};

// Writes scan_<id>.zrd for every scan (ids 1, 2, ...) and "project.zrdx";
// returns the scan elements attached to the index, empty on failure.
inline QList<std::shared_ptr<ElementScan>> makeProject(const QString &dir, const QList<IndexedScan> &scans)
{
    QByteArray entries;
    for (int i = 0; i < scans.size(); ++i) {
        const IndexedScan &s = scans.at(i);
        const int id = i + 1;
        const QString file = QStringLiteral("scan_%1.zrd").arg(id);
        if (!writeTaggedContainer(dir + QLatin1Char('/') + file, s.spec, id, s.skip)) {
            return {};
        }
        const int rows = s.listedRows > 0 ? s.listedRows : s.spec.rows;
        const int cols = s.listedCols > 0 ? s.listedCols : s.spec.cols;
        entries += "<Scan id=\"" + QByteArray::number(id) + "\" uuid=\"{11111111-2222-3333-4444-55555555555" +
                   QByteArray::number(id % 10) + "}\" status=\"registered\" datatype=\"rectlinear\"><FilePath type=\"zrd\">" +
                   file.toUtf8() + "</FilePath><Name>scan_" + QByteArray::number(id) + "</Name>" +
                   "<Motion>1 0 0 0 0 1 0 0 0 0 1 0 0 0 0 1</Motion>"
                   "<RowCount>" + QByteArray::number(rows) + "</RowCount><ColCount>" + QByteArray::number(cols) +
                   "</ColCount><Crypto type=\"none\"/><DataTypes><Data type=\"points\"/><Data type=\"reflection\"/>"
                   "<Data type=\"color\"/><Data type=\"valid\"/></DataTypes></Scan>";
    }
    QFile file(dir + QStringLiteral("/project.zrdx"));
    if (!file.open(QIODevice::WriteOnly)) {
        return {};
    }
    file.write("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE ZRDX>\n<ZRDX version=\"1.0\">\n<Scans>" + entries +
               "</Scans>\n</ZRDX>\n");
    file.close();
    auto index = std::make_shared<zrd::ZRDx>(dir + QStringLiteral("/project.zrdx"));
    QList<std::shared_ptr<ElementScan>> result;
    for (int i = 0; i < scans.size(); ++i) {
        auto scan = std::make_shared<ElementScan>();
        scan->setType(qvdefs::TYPE_SCAN);
        scan->setZRDx(index);
        scan->setScanID(i + 1);
        scan->setName(QStringLiteral("scan_%1").arg(i + 1));
        scan->setRegStatus(ElementScan::REG_REGISTERED);
        scan->setPanoRows(scans.at(i).listedRows > 0 ? scans.at(i).listedRows : scans.at(i).spec.rows);
        scan->setPanoCols(scans.at(i).listedCols > 0 ? scans.at(i).listedCols : scans.at(i).spec.cols);
        result.append(scan);
    }
    return result;
}

// Output of a command line; empty when it could not run.
inline QString run(const QString &program, const QStringList &args)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(60000) || p.exitStatus() != QProcess::NormalExit) {
        return QString();
    }
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

} // namespace panotest

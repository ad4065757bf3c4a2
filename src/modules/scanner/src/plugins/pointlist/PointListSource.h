/*
 * Parses whole files into memory on opening, then hands out each scan's points block by block.
 * openFiles() fills scans and, for files that give a position, the inherited scanMotions; both go
 * by the same scan index, which the other methods take. openScan() rewinds a scan's cursor and
 * readBlock() moves it on until READ_END. The separator is looked up during parsing, so
 * setProperties() has to come before openFiles() to affect it, while the block size is looked up
 * at each read.
 */
#pragma once

#include "block/ScanLineBlock.h"
#include "reader/ScanSource.h"
#include "source/ScanSourceProperties.h"

#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTextStream>
#include <QVector>

#include <algorithm>
#include <array>

// A small scan source over plain-text point lists, one scan per file:
//
//     # position <x> <y> <z>     (optional: the scan's position)
//     <x> <y> <z> [<intensity 0..255>]
//
// Lines starting with '#' and blank lines are skipped. Fields are separated
// by the "ssp_xyzseparator" option (a blank: any run of white space). Points
// come out as 1 x N scan-line blocks of at most "ssp_xyzPointNumBlockSize"
// points. Used by the test plug-ins of the reader plug-in manager; everything
// is inline so that the plug-in libraries need nothing of the program.
class PointListSource : public ScanSource
{
public:
    void setManager(std::shared_ptr<ScanReaderPlugInManager> m) override { manager = std::move(m); }
    void setProperties(std::shared_ptr<ScanSourceProperties> p) override { properties = std::move(p); }
    void start() override
    {
        scans.clear();
        scanMotions.clear();
    }
    QString getName() override { return QStringLiteral("PointList"); }
    int getType() override { return 9; } // "xyz"

    int openFiles(const QStringList &files) override
    {
        scans.clear();
        scanMotions.clear();
        for (const QString &file : files) {
            Scan scan;
            if (!parse(file, scan)) {
                // One file that fails to parse drops those parsed before it, so a failed call
                // leaves no scans behind.
                scans.clear();
                scanMotions.clear();
                return 2;
            }
            // The scan is not appended yet, so scans.size() is the index it is about to get. A
            // file without a position gets no entry, which is what isAvailable() reports.
            if (!scan.position.empty()) {
                scanMotions.insert(scans.size(), scan.position);
            }
            scans.append(scan);
        }
        return OPEN_OK;
    }
    int getScanCount() override { return scans.size(); }
    void getScanIds(QList<int> &ids) override
    {
        ids.clear();
        for (int i = 0; i < scans.size(); ++i) {
            ids.append(i);
        }
    }
    QString getScanName(int scan) override { return valid(scan) ? scans[scan].name : QString(); }
    bool isAvailable(int scan) override
    {
        // Scan -1 asks whether at least one scan has a position.
        return scan == -1 ? !scanMotions.isEmpty() : scanMotions.contains(scan);
    }
    int openScan(int scan) override
    {
        if (!valid(scan)) {
            return OPEN_SCAN_SKIP;
        }
        scans[scan].next = 0;
        return 0;
    }
    bool isScanEnabled(int scan) override { return valid(scan); }
    bool hasReflectance(int scan) override
    {
        if (scan == -1) {
            return std::any_of(scans.begin(), scans.end(), [](const Scan &s) { return s.withIntensity; });
        }
        return valid(scan) && scans[scan].withIntensity;
    }
    void getScanSize(int scan, int &rows, int &cols) override
    {
        rows = valid(scan) ? 1 : 0;
        cols = valid(scan) ? scans[scan].points.size() : 0;
    }
    void getScanMotion(int scan, cv::Mat &motion) override
    {
        // Copies of a cv::Mat share their data; the clone keeps a caller's changes out of the
        // stored matrix. A scan without a position gets the identity.
        motion = scanMotions.value(scan, cv::Mat::eye(4, 4, CV_64F)).clone();
    }
    int readBlock(int scan, std::shared_ptr<zrd::ScanLineBlock> &block) override
    {
        // A scan without points ends at the first call. At the end the caller's block is released
        // as well.
        if (!valid(scan) || !block || scans[scan].next >= scans[scan].points.size()) {
            block.reset();
            return READ_END;
        }
        Scan &s = scans[scan];
        int size = 1 << 20;
        if (properties && properties->contains(QStringLiteral("ssp_xyzPointNumBlockSize"))) {
            // At least one point per block, so that a setting of 0 or text that is no number (read
            // as 0) still moves the cursor on.
            size = std::max(1, int(properties->value(QStringLiteral("ssp_xyzPointNumBlockSize")).toDouble()));
        }
        // With 2500 points and a size of 1000, the blocks cover columns 0..999, 1000..1999 and
        // 2000..2499 (endCol is inclusive); the fourth call returns READ_END.
        const int count = std::min(size, int(s.points.size()) - s.next);
        block->startRow = block->endRow = 0;
        block->startCol = s.next;
        block->endCol = s.next + count - 1;
        block->X.create(1, count);
        block->Y.create(1, count);
        block->Z.create(1, count);
        block->refl.create(1, count);
        block->valid = cv::Mat_<uchar>(1, count, uchar(1));
        for (int i = 0; i < count; ++i) {
            const std::array<double, 4> &p = s.points[s.next + i];
            block->X(0, i) = p[0];
            block->Y(0, i) = p[1];
            block->Z(0, i) = p[2];
            // Clamped first, then cut to a whole number: 300 gives 255, -5 gives 0 and 12.7 gives
            // 12.
            block->refl(0, i) = uchar(std::clamp(p[3], 0.0, 255.0));
        }
        s.next += count;
        return 0;
    }

private:
    struct Scan {
        QString name;
        // x, y, z and intensity; the intensity stays 0 where the line has none.
        QVector<std::array<double, 4>> points;
        // Empty when the file gives no position, else a 4 x 4 identity with the position in its
        // last column.
        cv::Mat position;
        bool withIntensity = false;
        // Index of the point the next block starts with.
        int next = 0;
    };

    bool valid(int scan) const { return scan >= 0 && scan < scans.size(); }

    QString separator() const
    {
        if (properties && properties->contains(QStringLiteral("ssp_xyzseparator"))) {
            return properties->value(QStringLiteral("ssp_xyzseparator")).toString();
        }
        return QStringLiteral(" ");
    }

    QStringList split(const QString &line) const
    {
        const QString sep = separator();
        // A tab or several blanks count as a blank too.
        if (sep.trimmed().isEmpty()) {
            return line.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
        }
        // Empty fields are kept here: with a comma, "1,2,3," gives four fields, and the empty last
        // one makes parse() reject the file.
        QStringList fields = line.split(sep);
        for (QString &f : fields) {
            f = f.trimmed();
        }
        return fields;
    }

    // False when the file cannot be opened or a data line is not three or four numbers, so a
    // column heading without '#' rejects the file. An empty file is accepted as a scan without
    // points.
    bool parse(const QString &path, Scan &scan) const
    {
        QFile file(path);
        if (!file.open(QIODevice::ReadOnly | QIODevice::Text)) {
            return false;
        }
        scan.name = QFileInfo(path).completeBaseName();
        QTextStream in(&file);
        while (!in.atEnd()) {
            const QString line = in.readLine().trimmed();
            if (line.isEmpty()) {
                continue;
            }
            if (line.startsWith(QLatin1Char('#'))) {
                const QStringList f = line.mid(1).split(QRegularExpression(QStringLiteral("\\s+")),
                                                        Qt::SkipEmptyParts);
                // The '#' is cut off first, so "#position 1 2 3" matches as well. White space
                // separates these fields whatever the separator option says. With another field
                // count the line is an ordinary comment, but a bad number rejects the file; of
                // several positions the last one holds.
                if (f.size() == 4 && f[0] == QLatin1String("position")) {
                    cv::Mat m = cv::Mat::eye(4, 4, CV_64F);
                    for (int k = 0; k < 3; ++k) {
                        bool ok = false;
                        m.at<double>(k, 3) = f[k + 1].toDouble(&ok);
                        if (!ok) {
                            return false;
                        }
                    }
                    scan.position = m;
                }
                continue;
            }
            const QStringList f = split(line);
            if (f.size() != 3 && f.size() != 4) {
                return false;
            }
            std::array<double, 4> p{0, 0, 0, 0};
            for (int k = 0; k < f.size(); ++k) {
                bool ok = false;
                p[size_t(k)] = f[k].toDouble(&ok);
                if (!ok) {
                    return false;
                }
            }
            // A single line with four fields is enough for hasReflectance() to be true for the
            // scan.
            scan.withIntensity = scan.withIntensity || f.size() == 4;
            scan.points.append(p);
        }
        return true;
    }

    std::shared_ptr<ScanReaderPlugInManager> manager;
    std::shared_ptr<ScanSourceProperties> properties;
    QVector<Scan> scans;
};

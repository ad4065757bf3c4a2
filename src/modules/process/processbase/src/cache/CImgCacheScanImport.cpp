// Scan import into the image cache: the panorama sheets of one scan, decoded
// block by block from its container, and the scan's angle maps.

#include "cache/CImgCache.h"
#include "cache/ScanAngleMaps.h"
#include "defs/SheetTypes.h"
#include "elements/ElementScan.h"
#include "index/ZRDx.h"
#include "reader/ZRDReader.h"
#include "block/ScanLineBlock.h"
#include "util/Timing.h"

#include <QDebug>
#include <QRectF>

#include <cmath>

namespace {


// Layer types of the container.
enum : int { LayerX = 1, LayerY = 2, LayerZ = 3, LayerRefl = 5, LayerColor = 7, LayerValid = 8 };

constexpr quint64 kPointSheets = qvdefs::SHEET_PANOPOINTS | qvdefs::SHEET_PANOPOINTSX | qvdefs::SHEET_PANOPOINTSY | qvdefs::SHEET_PANOPOINTSZ;

// The sheets an import rebuilds, in the order they are removed.
const quint64 kImportSheets[] = {qvdefs::SHEET_PANOREFLECTION, qvdefs::SHEET_PANOCOLOR,   qvdefs::SHEET_PANOVALID,  qvdefs::SHEET_PANOPOINTS,
                                 qvdefs::SHEET_PANOPOINTSX,    qvdefs::SHEET_PANOPOINTSY, qvdefs::SHEET_PANOPOINTSZ};

// The block's matrix for a sheet (a header sharing the block's data, or the
// interleaved points).
cv::Mat blockData(const zrd::ScanLineBlock &block, quint64 sheet)
{
    switch (sheet) {
    case qvdefs::SHEET_PANOREFLECTION:
        return block.refl;
    case qvdefs::SHEET_PANOCOLOR:
        return block.color;
    case qvdefs::SHEET_PANOVALID:
        return block.valid;
    case qvdefs::SHEET_PANOPOINTS:
        return block.X.empty() ? cv::Mat() : block.getXYZ();
    case qvdefs::SHEET_PANOPOINTSX:
        return block.X;
    case qvdefs::SHEET_PANOPOINTSY:
        return block.Y;
    case qvdefs::SHEET_PANOPOINTSZ:
        return block.Z;
    default:
        return cv::Mat();
    }
}

} // namespace

bool CImgCache::importZRDScan(std::shared_ptr<ElementScan> scan, quint64 sheets)
{
    TicTocHelper timer(QStringLiteral("CImgCache::importZRDScan"));
    setTryStop(false);
    if (!scan) {
        qDebug() << "Failed to import ZRD Scan";
        return false;
    }
    if (!importZRDFile(scan->getZRDx(), int(scan->getScanID()), sheets, scan->getPassword())) {
        qDebug() << "Failed to import ZRD Scan";
        return false;
    }
    const std::pair<quint64, const char *> checks[] = {
        {qvdefs::SHEET_PANOREFLECTION, "No Intensity sheet"},
        {qvdefs::SHEET_PANOCOLOR, "No Color sheet"},
        {qvdefs::SHEET_PANOVALID, "No Valid sheet"},
        {qvdefs::SHEET_PANOPOINTS, "No Point sheet"},
    };
    for (const auto &check : checks) {
        if ((sheets & check.first) && !hasSheet(check.first)) {
            qDebug() << check.second;
            return false;
        }
    }
    cv::Mat_<double> phi = scan->getPhiMap().clone();
    cv::Mat_<double> theta = scan->getThetaMap().clone();
    createPhiThetaMap(int(scan->getPanoRows()), int(scan->getPanoCols()), phi, theta);
    scan->setPhiMap(phi);
    scan->setThetaMap(theta);
    return true;
}

bool CImgCache::importZRDFile(std::shared_ptr<zrd::ZRDx> index, int scanId, quint64 sheets, QString password)
{
    setTryStop(false);
    if (!index) {
        qDebug() << "CImgCache::importZRDFile" << " No scan index";
        return false;
    }
    const bool hasXYZ = index->hasDataType(scanId, LayerX) && index->hasDataType(scanId, LayerY) &&
                        index->hasDataType(scanId, LayerZ);
    if ((sheets & kPointSheets) && !hasXYZ)
        return false;

    const QString path = index->getScanFilePath(scanId);
    int rows = 0;
    int cols = 0;
    index->getRowColCount(scanId, rows, cols);

    auto reader = std::make_shared<zrd::ZRDReader>(QString());
    reader->setPassword(password);
    if (!reader->open(path)) {
        qDebug() << "Error read: " << path;
        return false;
    }

    for (quint64 sheet : kImportSheets) {
        if (sheets & sheet)
            removeSheet(sheet);
    }

    const bool hasRefl = index->hasDataType(scanId, LayerRefl);
    const bool hasColor = index->hasDataType(scanId, LayerColor);
    QList<quint64> written; // sheets set up, in the order blocks are written
    QList<int> layers;
    auto setUp = [this](quint64 sheet, int type) {
        setTileSize(sheet, QSize(1024, 1024));
        requestTile(0, 0, sheet, type);
        freeTile(0, 0, sheet);
    };
    if (sheets & qvdefs::SHEET_PANOPOINTS) {
        layers << LayerX << LayerY << LayerZ;
        setUp(qvdefs::SHEET_PANOPOINTS, CV_64FC3);
    }
    if (sheets & qvdefs::SHEET_PANOPOINTSX) {
        layers << LayerX;
        setUp(qvdefs::SHEET_PANOPOINTSX, CV_64FC1);
    }
    if (sheets & qvdefs::SHEET_PANOPOINTSY) {
        layers << LayerY;
        setUp(qvdefs::SHEET_PANOPOINTSY, CV_64FC1);
    }
    if (sheets & qvdefs::SHEET_PANOPOINTSZ) {
        layers << LayerZ;
        setUp(qvdefs::SHEET_PANOPOINTSZ, CV_64FC1);
    }
    if ((sheets & qvdefs::SHEET_PANOREFLECTION) && hasRefl) {
        layers << LayerRefl;
        setUp(qvdefs::SHEET_PANOREFLECTION, CV_8UC1);
    }
    if ((sheets & qvdefs::SHEET_PANOCOLOR) && hasColor) {
        layers << LayerColor;
        setUp(qvdefs::SHEET_PANOCOLOR, CV_8UC3);
    }
    layers << LayerValid;
    reader->setDataTypes(layers);
    if (sheets & qvdefs::SHEET_PANOVALID)
        setUp(qvdefs::SHEET_PANOVALID, CV_8UC1);
    for (quint64 sheet : {qvdefs::SHEET_PANOREFLECTION, qvdefs::SHEET_PANOCOLOR, qvdefs::SHEET_PANOVALID, qvdefs::SHEET_PANOPOINTS,
                          qvdefs::SHEET_PANOPOINTSX, qvdefs::SHEET_PANOPOINTSY, qvdefs::SHEET_PANOPOINTSZ}) {
        if ((sheets & sheet) && hasSheet(sheet))
            written << sheet;
    }

    // A stopped or failed walk must not leave a partial sheet that a reader
    // could take for the scan.
    auto dropBegun = [this, &written]() {
        for (quint64 sheet : qAsConst(written))
            removeSheet(sheet);
    };

    const bool topDown = isTopDown() != 0;
    bool stopped = false;
    bool failed = false;
    int i = 0;
    while (i < rows && !stopped && !failed) {
        int j = 0;
        int lastEndRow = i;
        bool rowDone = false;
        while (!rowDone) {
            const std::shared_ptr<zrd::ScanLineBlock> block = reader->getZRDBlock(i, j);
            if (!block) {
                qDebug() << "CImgCache::importZRDFile" << " Ups ... no SLB";
                lastEndRow = i;
                break;
            }
            zrd::ZRDReader::zeroInvalidPoints(block);
            QRectF area(block->startCol, block->startRow, block->endCol - block->startCol + 1,
                        block->endRow - block->startRow + 1);
            for (quint64 sheet : qAsConst(written)) {
                cv::Mat data = blockData(*block, sheet);
                // Sheet row y is scan row y: a bottom-up cache takes its
                // matrices with the largest y first. The block is shared
                // with the reader, so it is flipped into a copy.
                if (!data.empty() && !topDown) {
                    cv::Mat flipped;
                    cv::flip(data, flipped, 0);
                    data = flipped;
                }
                if (data.empty() || !setRect(sheet, data, area, false)) {
                    qDebug() << "CImgCache::importZRDFile" << " Block not written: " << area << sheet;
                    failed = true;
                    break;
                }
            }
            if (failed)
                break;
            lastEndRow = block->endRow;
            // A block that does not advance would repeat forever.
            if (block->endCol < j || block->endRow < i) {
                qDebug() << "CImgCache::importZRDFile" << " Block outside its request: " << area;
                failed = true;
                break;
            }
            j = block->endCol;
            if (isTryStop()) {
                stopped = true;
                break;
            }
            if (j + 1 >= cols)
                break;
            ++j;
        }
        if (failed || stopped)
            break;
        i = lastEndRow;
        if (isTryStop()) {
            stopped = true;
            break;
        }
        if (i + 1 >= rows)
            break;
        ++i;
    }
    if (stopped || failed) {
        dropBegun();
        return false;
    }
    return true;
}

bool CImgCache::createPhiThetaMap(int rows, int cols, cv::Mat_<double> &phiMap, cv::Mat_<double> &thetaMap)
{
    if (!hasSheet(qvdefs::SHEET_PANOPOINTS))
        return false;
    if (!phiMap.empty() && !thetaMap.empty())
        return true;
    if (!isTryStop()) {
        TicTocHelper timer(QStringLiteral("Determine the phimap"));
        cv::Mat_<double> phi = scanangles::rawPhiMap(*this, rows, cols);
        if (!phi.empty()) {
            scanangles::cleanAngles(phi);
            phiMap = phi;
        }
    }
    if (!isTryStop()) {
        TicTocHelper timer(QStringLiteral("Determine the thetamap"));
        cv::Mat_<double> theta = scanangles::rawThetaMap(*this, rows, cols);
        if (!theta.empty()) {
            scanangles::cleanAngles(theta);
            for (int i = 0; i < theta.rows; ++i) {
                double &t = theta(i, 0);
                while (t < 0.0)
                    t += M_PI;
                while (t > M_PI)
                    t -= M_PI;
            }
            thetaMap = theta;
        }
    }
    return !phiMap.empty() && !thetaMap.empty();
}

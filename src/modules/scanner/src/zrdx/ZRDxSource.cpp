/*
 * Presents a scan index file and the containers it names as a ScanSource. openFiles reads the
 * index and caches scan numbers and motions, openScan opens the container of one scan, and
 * readBlock then hands out its blocks one by one until closeScan or start releases the reader. One
 * scan is open at a time; reader, openScanId and nextBlock describe it and change together. The
 * public methods that touch this state lock the mutex, while passwordFor and blockLayer take no
 * lock and count on the caller holding it.
 */
#include "zrdx/ZRDxSource.h"

#include "block/ScanLineBlock.h"
#include "container/ZrdTypes.h"
#include "index/ZRDx.h"
#include "reader/ZRDReader.h"
#include "source/ScanSourceProperties.h"

#include <QCoreApplication>
#include <QDebug>
#include <QMutexLocker>
#include <QVariantMap>

#include <limits>

ZRDxSource::ZRDxSource() = default;

ZRDxSource::~ZRDxSource() = default;

void ZRDxSource::setManager(std::shared_ptr<ScanReaderPlugInManager> manager)
{
    // The manager holds this source; keeping it here would make a cycle.
    Q_UNUSED(manager)
}

void ZRDxSource::setProperties(std::shared_ptr<ScanSourceProperties> props)
{
    QMutexLocker lock(&mutex);
    // openScan takes the password from these properties, so they have to be set before a scan is
    // opened; a reader that is already open is not affected.
    properties = std::move(props);
}

QString ZRDxSource::getDescription()
{
    return QCoreApplication::translate("ZRDxSource", "Project scan index");
}

// Ends the reading of the current scan but keeps the index, the scan numbers and the motions, so
// openScan works afterwards without another openFiles.
void ZRDxSource::start()
{
    QMutexLocker lock(&mutex);
    reader.reset();
    openScanId = -1;
    nextBlock = 0;
}

QStringList ZRDxSource::getExtensions()
{
    return QStringList{QStringLiteral("zrdx")};
}

QString ZRDxSource::getName()
{
    return QStringLiteral("Zrdx");
}

int ZRDxSource::openFiles(const QStringList &files)
{
    QMutexLocker lock(&mutex);
    // The old state goes before the new file is tried. After a failure there is no index and
    // getScanCount gives 0, instead of scans from the previous file.
    reader.reset();
    openScanId = -1;
    index.reset();
    ids.clear();
    if (files.isEmpty()) {
        return OPEN_FAILED;
    }
    auto loaded = std::make_unique<zrd::ZRDx>();
    // Only the first file is read; further names in the list are ignored.
    if (!loaded->readZRDxXMLFile(files.first())) {
        qWarning().noquote() << QStringLiteral("ZRDxSource: cannot read scan index ") + files.first();
        return OPEN_FAILED;
    }
    for (qint64 id : loaded->getScanIDs()) {
        // The plug-in interface numbers scans with int.
        if (id < 0 || id > std::numeric_limits<int>::max()) {
            qDebug() << "ZRDxSource: scan id out of range skipped:" << id;
            continue;
        }
        ids.append(int(id));
    }
    // The index has to be moved into the member first, because the loop below asks the member for
    // the motions.
    index = std::move(loaded);
    scanMotions.clear();
    for (int id : qAsConst(ids)) {
        // The scan's motion is fetched with the project motion passed in and cached.
        // getScanMotion, readBlock and the base class's getScansBoundingRect all work from this
        // copy.
        scanMotions.insert(id, cv::Mat(index->getScanMotion(id, index->getProjectMotion())));
    }
    return OPEN_OK;
}

int ZRDxSource::getScanCount()
{
    QMutexLocker lock(&mutex);
    return ids.size();
}

void ZRDxSource::getScanIds(QList<int> &out)
{
    QMutexLocker lock(&mutex);
    out = ids;
}

QString ZRDxSource::getScanName(int scan)
{
    QMutexLocker lock(&mutex);
    return known(scan) ? index->getScanName(scan) : QString();
}

QString ZRDxSource::getScanInfo(int scan)
{
    QMutexLocker lock(&mutex);
    // The info text is the path of the scan's container, the same one openScan opens.
    return known(scan) ? index->getScanFilePath(scan) : QString();
}

bool ZRDxSource::isAvailable(int scan)
{
    QMutexLocker lock(&mutex);
    if (!known(scan)) {
        return false;
    }
    const int status = index->getStatus(scan);
    // One of the four status bits is enough to report the origin as known.
    return (status & (zrd::ZRDx::STATUS_REGISTERED | zrd::ZRDx::STATUS_EXTERN | zrd::ZRDx::STATUS_ORIGIN
                      | zrd::ZRDx::STATUS_VIRTUAL)) != 0;
}

void ZRDxSource::getScanBounds(int scan, cv::Mat &low, cv::Mat &high)
{
    QMutexLocker lock(&mutex);
    // Both corners are emptied first, so an unknown scan or a box of the wrong shape leaves empty
    // matrices that the caller can test for.
    low.release();
    high.release();
    if (!known(scan)) {
        return;
    }
    const cv::Mat_<double> box = index->getBoundingBox(scan, true);
    if (box.rows < 3 || box.cols < 2) {
        return;
    }
    // Column 0 holds the low corner and column 1 the high one. col() only refers into the box, so
    // clone gives each corner its own continuous storage.
    low = cv::Mat(box.col(0)).clone();
    high = cv::Mat(box.col(1)).clone();
}

bool ZRDxSource::hasReflectance(int scan)
{
    QMutexLocker lock(&mutex);
    // For the source as a whole, one scan with the layer is enough. The same rule holds in
    // hasColor.
    if (scan == -1 && index) {
        for (int id : qAsConst(ids)) {
            if (index->hasDataType(id, zrd::LAYER_REFL)) {
                return true;
            }
        }
        return false;
    }
    return known(scan) && index->hasDataType(scan, zrd::LAYER_REFL);
}

bool ZRDxSource::hasColor(int scan)
{
    QMutexLocker lock(&mutex);
    if (scan == -1 && index) {
        for (int id : qAsConst(ids)) {
            if (index->hasDataType(id, zrd::LAYER_COLOR)) {
                return true;
            }
        }
        return false;
    }
    return known(scan) && index->hasDataType(scan, zrd::LAYER_COLOR);
}

bool ZRDxSource::isScanEnabled(int scan)
{
    QMutexLocker lock(&mutex);
    // An unknown scan counts as not enabled.
    return known(scan) && (index->getStatus(scan) & zrd::ZRDx::STATUS_DISABLED) == 0;
}

void ZRDxSource::getScanSize(int scan, int &rows, int &cols)
{
    QMutexLocker lock(&mutex);
    rows = 0;
    cols = 0;
    if (known(scan)) {
        index->getRowColCount(scan, rows, cols);
    }
}

void ZRDxSource::getScanMotion(int scan, cv::Mat &motion)
{
    QMutexLocker lock(&mutex);
    motion.release();
    if (known(scan)) {
        // Copying a cv::Mat shares its data, so without the clone a caller that changes its matrix
        // would change the cached motion too. An unknown scan leaves the matrix empty, unlike the
        // base class, which answers with the identity.
        motion = scanMotions.value(scan).clone();
    }
}

QString ZRDxSource::passwordFor(int scan) const
{
    if (!properties) {
        return QString();
    }
    const QVariant value = properties->value(QStringLiteral("ssp_zrdEncrPWD"));
    // The option is either one password for all scans or a map keyed by the scan number in
    // decimal: scan 7 is looked up as "7". A map without that key gives an empty string.
    if (value.type() == QVariant::Map) {
        return value.toMap().value(QString::number(scan)).toString();
    }
    return value.toString();
}

// Picks the layer whose block positions drive readBlock, taking the first one present in this
// order. nextBlock counts within that layer, so the choice must stay the same for the whole scan.
// Needs an open reader.
int ZRDxSource::blockLayer() const
{
    for (int type : {zrd::LAYER_VALID, zrd::LAYER_X, zrd::LAYER_REFL, zrd::LAYER_COLOR}) {
        if (reader->hasLayerType(type)) {
            return type;
        }
    }
    return zrd::LAYER_NONE;
}

int ZRDxSource::openScan(int scan)
{
    QMutexLocker lock(&mutex);
    // The previous scan is closed even if this one cannot be opened. readBlock then finds no
    // reader and reports the end at once.
    reader.reset();
    openScanId = -1;
    nextBlock = 0;
    if (!known(scan)) {
        return OPEN_SCAN_SKIP;
    }
    const QString path = index->getScanFilePath(scan);
    auto opened = std::make_unique<zrd::ZRDReader>(QString());
    // The password has to be in place before open() is called on the container.
    opened->setPassword(passwordFor(scan));
    if (path.isEmpty() || !opened->open(path)) {
        qWarning().noquote() << QStringLiteral("ZRDxSource: cannot open container ") + path;
        return OPEN_SCAN_SKIP;
    }
    // Coordinates are always requested; reflectance and colour only when they are both wanted and
    // stored. setColorDemand therefore has to come before openScan, as a later call does not alter
    // the list for the scan already open.
    QList<int> types{zrd::LAYER_X, zrd::LAYER_Y, zrd::LAYER_Z};
    if (reflectanceDemand && opened->hasLayerType(zrd::LAYER_REFL)) {
        types << zrd::LAYER_REFL;
    }
    if (colorDemand && opened->hasLayerType(zrd::LAYER_COLOR)) {
        types << zrd::LAYER_COLOR;
    }
    opened->setDataTypes(types);
    reader = std::move(opened);
    openScanId = scan;
    return OPEN_SCAN_OK;
}

int ZRDxSource::readBlock(int scan, std::shared_ptr<zrd::ScanLineBlock> &block)
{
    QMutexLocker lock(&mutex);
    // Asking for a scan other than the open one also ends the loop, so blocks of one scan are
    // never passed off as another's.
    if (!reader || scan != openScanId) {
        block.reset();
        return READ_END;
    }
    int row = 0;
    int col = 0;
    // No position for this number means that the layer's blocks are used up, which is the normal
    // end of a scan. The rectangle that the caller set in the block is not consulted; blocks come
    // in the layer's order.
    if (!reader->getBlockPosition(blockLayer(), nextBlock, row, col)) {
        block.reset();
        return READ_END;
    }
    ++nextBlock;
    const std::shared_ptr<zrd::ScanLineBlock> stored = reader->getZRDBlock(row, col);
    if (!stored) {
        block.reset();
        if (reader->outOfMemory()) {
            // Not the scan's end: the caller must not take the blocks so far
            // for the whole scan.
            qWarning() << "ZRDxSource: out of memory reading scan" << scan << "row" << row << "col" << col;
            return READ_NO_MEMORY;
        }
        qDebug() << "ZRDxSource: block not decoded, scan" << scan << "row" << row << "col" << col;
        return READ_END;
    }
    // A block handed in by the caller is reused and its contents overwritten; a new one is made
    // only when the pointer is empty.
    if (!block) {
        block = std::make_shared<zrd::ScanLineBlock>();
    }
    // The reader's block is shared with its cache: the caller's block takes
    // the matrices (read-only) and the rectangle.
    block->X = stored->X;
    block->Y = stored->Y;
    block->Z = stored->Z;
    block->refl = stored->refl;
    block->color = stored->color;
    block->valid = stored->valid;
    block->startRow = stored->startRow;
    block->endRow = stored->endRow;
    block->startCol = stored->startCol;
    block->endCol = stored->endCol;
    block->scanId = scan;
    // Each block gets its own copy of the motion, so a consumer can change it without touching the
    // cached one or that of other blocks.
    block->motion = cv::Mat_<double>(scanMotions.value(scan).clone());
    return READ_OK;
}

// Nothing to do after the block loop; the reader is released in closeScan.
void ZRDxSource::endRead() {}

void ZRDxSource::closeScan(int scan)
{
    QMutexLocker lock(&mutex);
    // Closing a scan that is not the open one has no effect: with scan 4 open, closeScan(3) leaves
    // it readable. The value -1 closes whichever scan is open.
    if (scan == openScanId || scan == -1) {
        reader.reset();
        openScanId = -1;
        nextBlock = 0;
    }
}

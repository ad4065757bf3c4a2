#include "lod/LODScanRunner.h"

#include "block/ScanLineBlock.h"
#include "config/ConfigFileHandler.h"
#include "defs/Constants.h"
#include "elements/ElementScan.h"
#include "files/FileSystemHelpers.h"
#include "index/ZRDx.h"
#include "lod/DynamicPointBuffer.h"
#include "lod/MortonOrder.h"
#include "matrix/MatText.h"
#include "parallel/ParallelRun.h"
#include "reader/ZRDReader.h"
#include "util/Timing.h"
#include "writer/ZRDWriter.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>

#include <atomic>
#include <cmath>
#include <cstring>
#include <utility>
#include <vector>

namespace {

enum : int { LayerRefl = 5, LayerColor = 7 };

float compressionVersion()
{
    const auto config = ConfigFileHandler::getInstance();
    return float(config ? config->getDouble(QStringLiteral("Import_ZRDCompression"), 1.0) : 1.0);
}

QDomElement appendText(QDomElement parent, const QString &name, const QString &text)
{
    QDomDocument doc = parent.ownerDocument();
    QDomElement e = doc.createElement(name);
    e.appendChild(doc.createTextNode(text));
    parent.appendChild(e);
    return e;
}

} // namespace

LODScanRunner::LODScanRunner() = default;

LODScanRunner::~LODScanRunner()
{
    m_slice.reset();
    m_blocks.clear();
    m_scan.reset();
    CStatusAdapter::unlink(this, nullptr);
}

int LODScanRunner::levelCount(double cubeSize)
{
    double c = cubeSize;
    int i = 0;
    while (c > 2.0 && i < 7) {
        c /= 2.0;
        ++i;
    }
    return i;
}

QString LODScanRunner::lodFolder(const std::shared_ptr<ElementScan> &scan)
{
    if (!scan || !scan->getZRDx())
        return QString();
    const QString indexPath = scan->getZRDx()->getFilePath();
    return QFileInfo(indexPath).absolutePath() + QLatin1Char('/') + qvdefs::LevelOfDetailFolder +
           scan->getUuid().toString();
}

void LODScanRunner::run()
{
    if (!computeBlockBuffers(m_scan, m_cubeSize)) {
        qDebug() << "LODScanRunner::run" << "BlocksBuffer is empty";
        setErrorCode(STATUSERROR_LOAD);
        return;
    }
    if (isTryStop())
        return;
    if (!createCachedDataStruct(m_scan)) {
        qDebug() << "LODScanRunner::run" << "BlocksBuffer write failed";
        setErrorCode(STATUSERROR_LOAD);
        return;
    }
    if (!writeSliceFile(m_scan)) {
        qDebug() << "LODScanRunner::run" << "Slice write failed";
        setErrorCode(STATUSERROR_LOAD);
        return;
    }
    m_blocks.clear();
    if (hasError())
        return;
    setErrorCode(STATUSERROR_NONE);
}

bool LODScanRunner::computeBlockBuffers(std::shared_ptr<ElementScan> scan, double cubeSize)
{
    TicTocHelper timer(QStringLiteral("computeBlockBuffers C: %1").arg(QString::number(cubeSize, 'g')));
    if (!scan || !scan->getZRDx()) {
        qDebug() << "LODScanRunner::computeBlockBuffers" << " No scan index";
        return false;
    }
    const double x = cubeSize;
    const double half = x / 2.0;
    const int numLOD = levelCount(x);
    const double c = x / std::pow(2.0, numLOD);
    const cv::Mat box = (cv::Mat_<double>(3, 1) << x, x, x);
    quint64 tag[16];
    int shift[16];
    for (int L = 0; L < 16; ++L) {
        tag[L] = quint64(L) << 56;
        shift[L] = 21 - 3 * L;
    }
    qDebug() << "Max/Min BlockSize: " << 2 * x << "/" << c << "NumLOD: " << numLOD;

    const std::shared_ptr<zrd::ZRDx> index = scan->getZRDx();
    const qint64 id = scan->getScanID();
    int rows = 0;
    int cols = 0;
    index->getRowColCount(id, rows, cols);
    const QString path = index->getScanFilePath(id);

    zrd::ZRDReader reader{QString()};
    reader.setPassword(scan->getPassword());
    if (!reader.open(path)) {
        qDebug() << "LODScanRunner::computeBlockBuffers" << "Error read: " << path;
        return false;
    }
    m_quanti = reader.getQuanti();
    const bool hasRefl = index->hasDataType(id, LayerRefl);
    const bool hasColor = index->hasDataType(id, LayerColor);

    auto top = std::make_shared<DynamicLODPointBuffer>(x, hasRefl, hasColor);
    top->originX = top->originY = top->originZ = -half;
    m_blocks.insert(0, top);
    m_slice = std::make_shared<DynamicPointBuffer>(x, hasRefl, hasColor);
    m_outside = 0;
    if (top->failed() || m_slice->failed())
        return false;

    auto blockKey = [&](std::uint64_t m, int L) -> quint64 {
        return quint64(((m >> shift[L]) << shift[L]) | tag[L]);
    };
    // The block of level L for code m, made when missing.
    auto blockAt = [&](std::uint64_t m, int L) -> DynamicLODPointBuffer * {
        const quint64 key = blockKey(m, L);
        auto it = m_blocks.find(key);
        if (it != m_blocks.end())
            return it->get();
        auto made = std::make_shared<DynamicLODPointBuffer>(x / std::pow(2.0, L), hasRefl, hasColor);
        made->key = key;
        made->level = L;
        mortonDecodePosition((m >> shift[L]) << shift[L], c, box, made->originX, made->originY, made->originZ);
        m_blocks.insert(key, made);
        return made.get();
    };

    const int h = rows / 2;
    const uchar noColor[3] = {0, 0, 0};
    bool failed = false;
    cv::Mat codes;
    bool stop = false;
    for (int col = 0; col < cols && !stop && !failed;) {
        int lastEndCol = col;
        for (int row = 0; row < rows;) {
            const std::shared_ptr<zrd::ScanLineBlock> B = reader.getZRDBlock(row, col);
            if (!B) {
                qDebug() << "LODScanRunner::computeBlockBuffers" << " Ups ...";
                break;
            }
            const int blockCols = B->endCol - B->startCol + 1;
            const int n = int(B->valid.total());
            lastEndCol = std::max(lastEndCol, B->endCol);
            if (n > 0 && B->X.total() == size_t(n) && B->Y.total() == size_t(n) && B->Z.total() == size_t(n) &&
                B->X.isContinuous() && B->Y.isContinuous() && B->Z.isContinuous() && B->valid.isContinuous()) {
                const double *X = B->X.ptr<double>(0);
                const double *Y = B->Y.ptr<double>(0);
                const double *Z = B->Z.ptr<double>(0);
                const uchar *V = B->valid.ptr<uchar>(0);
                // A block lacking a matrix its scan lists gives the defaults.
                const uchar *R = hasRefl && B->refl.total() == size_t(n) && B->refl.isContinuous()
                                     ? B->refl.ptr<uchar>(0)
                                     : nullptr;
                const uchar *C = hasColor && B->color.total() == size_t(n) && B->color.isContinuous()
                                     ? B->color.ptr<uchar>(0)
                                     : nullptr;
                mortonEncodePoints(codes, n, X, Y, Z, c, box, false, 0);
                const std::uint64_t *M = codes.ptr<std::uint64_t>(0);
                for (int k = 0; k < n && !failed; ++k) {
                    if (!V[k])
                        continue;
                    const double px = X[k], py = Y[k], pz = Z[k];
                    if (!(px >= -half && px < half && py >= -half && py < half && pz >= -half && pz < half)) {
                        ++m_outside;
                        continue;
                    }
                    const uchar zero = 0;
                    const uchar *refl = R ? R + k : &zero;
                    const uchar *color = C ? C + 3 * size_t(k) : noColor;
                    // The sample's scan row: blocks need not span all rows.
                    const int r = B->startRow + k / blockCols;
                    if (r >= h - 3 && r <= h + 3) {
                        if (!m_slice->append(&px, &py, &pz, refl, color, false, -1))
                            failed = m_slice->failed();
                    }
                    const std::uint64_t m = M[k];
                    int L = numLOD;
                    auto it = m_blocks.find(blockKey(m, L));
                    while (it == m_blocks.end() && L > 0) {
                        --L;
                        it = m_blocks.find(blockKey(m, L));
                    }
                    DynamicLODPointBuffer *bk = it->get();
                    qint64 cell = bk->freeCellKey(px - bk->originX, py - bk->originY, pz - bk->originZ);
                    while (cell >= 0 && L > 0) {
                        --L;
                        bk = m_blocks.value(blockKey(m, L)).get();
                        cell = bk->freeCellKey(px - bk->originX, py - bk->originY, pz - bk->originZ);
                    }
                    DynamicLODPointBuffer *target = top.get();
                    if (cell < 0) {
                        target = blockAt(m, L < numLOD ? L + 1 : L);
                        cell = target->freeCellKey(px - target->originX, py - target->originY,
                                                   pz - target->originZ);
                    }
                    const double u = px - target->originX, v = py - target->originY, w = pz - target->originZ;
                    if (!target->append(&u, &v, &w, refl, color, true, cell) && target->failed())
                        failed = true;
                }
            }
            row = B->endRow + 1;
            if (isTryStop()) {
                stop = true;
                break;
            }
            if (failed)
                break;
        }
        col = lastEndCol + 1;
        if (isTryStop())
            stop = true;
    }
    if (m_outside > 0)
        qDebug() << "LODScanRunner::computeBlockBuffers" << " Points outside the top cube: " << m_outside;
    timer.setText(QStringLiteral("ComputeBlockBuffers #%1 Scan %2 (%3x%4)")
                      .arg(m_blocks.size())
                      .arg(id)
                      .arg(rows)
                      .arg(cols));
    if (failed) {
        qDebug() << "LODScanRunner::computeBlockBuffers" << " Out of memory";
        return false;
    }
    return !m_blocks.isEmpty();
}

bool LODScanRunner::writeBlockFile(const QString &path, double quanti, int n, const double *X, const double *Y,
                                   const double *Z, const uchar *reflectance, const uchar *color)
{
    return writeBlockFile(path, compressionVersion(), quanti, n, X, Y, Z, reflectance, color);
}

bool LODScanRunner::writeBlockFile(const QString &path, float version, double quanti, int n, const double *X,
                                   const double *Y, const double *Z, const uchar *reflectance, const uchar *color)
{
    zrd::ZRDWriter writer(version, 9);
    writer.setQuanti(quanti);
    if (!writer.createNewZRDFile(path, true))
        return false;
    const int R = std::max(1, int(std::ceil(double(n) / 256.0)));
    auto block = std::make_shared<zrd::ScanLineBlock>();
    block->X = cv::Mat_<double>::zeros(R, 256);
    block->Y = cv::Mat_<double>::zeros(R, 256);
    block->Z = cv::Mat_<double>::zeros(R, 256);
    block->valid = cv::Mat_<uchar>(R, 256, uchar(1));
    if (n > 0) {
        std::memcpy(block->X.ptr<double>(0), X, sizeof(double) * size_t(n));
        std::memcpy(block->Y.ptr<double>(0), Y, sizeof(double) * size_t(n));
        std::memcpy(block->Z.ptr<double>(0), Z, sizeof(double) * size_t(n));
    }
    if (reflectance) {
        block->refl = cv::Mat_<uchar>::zeros(R, 256);
        if (n > 0)
            std::memcpy(block->refl.ptr<uchar>(0), reflectance, size_t(n));
    }
    if (color) {
        block->color = cv::Mat_<cv::Vec3b>(R, 256, cv::Vec3b(0, 0, 0));
        if (n > 0)
            std::memcpy(block->color.ptr<uchar>(0), color, 3 * size_t(n));
    }
    block->startRow = 0;
    block->endRow = R - 1;
    block->startCol = 0;
    block->endCol = 255;
    block->scanRows = R;
    block->scanCols = 256;
    std::memset(block->valid.ptr<uchar>(0) + n, 0, size_t(R) * 256 - size_t(n));
    if (writer.writeScanLineBlock(block) < 0) {
        writer.close();
        return false;
    }
    // A container the writer could not finish is not left behind as done.
    return writer.close();
}

bool LODScanRunner::createCachedDataStruct(std::shared_ptr<ElementScan> scan)
{
    const QString folder = lodFolder(scan);
    if (folder.isEmpty())
        return false;
    const QString uuid = scan->getUuid().toString();
    qvdefs::removeRecursively(folder, true);
    if (!QFileInfo::exists(folder))
        QDir(QFileInfo(scan->getZRDx()->getFilePath()).absolutePath()).mkpath(folder);

    const qint64 id = scan->getScanID();
    const bool hasRefl = scan->getZRDx()->hasDataType(id, LayerRefl);
    const bool hasColor = scan->getZRDx()->hasDataType(id, LayerColor);
    const float version = compressionVersion();

    auto lod = std::make_shared<zrd::ZRDx>(QString());
    lod->create(folder + QStringLiteral("/%1.zrdx").arg(uuid));

    TicTocHelper timer(QStringLiteral("CreateCachedDataStruct Scan %1 (%2x%3)")
                           .arg(id)
                           .arg(scan->getPanoRows())
                           .arg(scan->getPanoCols()));
    // The block files are written on all cores, each by its own writer;
    // the index lists them in the block table's order afterwards.
    std::vector<std::pair<quint64, const DynamicLODPointBuffer *>> blocks;
    blocks.reserve(size_t(m_blocks.size()));
    for (auto it = m_blocks.cbegin(); it != m_blocks.cend(); ++it)
        blocks.emplace_back(it.key(), it.value().get());
    std::atomic<size_t> next{0};
    std::atomic<bool> stopped{false};
    const int workers = int(std::max<size_t>(1, std::min<size_t>(size_t(cv::parallelWorkerCount()), blocks.size())));
    cv::parallelRun(workers, [&](int, int) {
        for (;;) {
            if (stopped.load())
                return;
            if (isTryStop()) {
                stopped = true;
                return;
            }
            const size_t i = next.fetch_add(1);
            if (i >= blocks.size())
                return;
            const DynamicLODPointBuffer &b = *blocks[i].second;
            const QString name = QString::number(blocks[i].first);
            if (!writeBlockFile(folder + QStringLiteral("/%1.zrd").arg(name), version, m_quanti, int(b.pointCount()),
                                b.xData(), b.yData(), b.zData(), hasRefl ? b.reflectanceData() : nullptr,
                                hasColor ? b.colorData() : nullptr)) {
                qDebug() << "LODScanRunner::createCachedDataStruct" << " Block not written: " << name;
                stopped = true;
                return;
            }
        }
    });
    const bool early = stopped.load();
    for (size_t i = 0; i < blocks.size() && !early; ++i) {
        const quint64 key = blocks[i].first;
        const DynamicLODPointBuffer &b = *blocks[i].second;
        const int n = int(b.pointCount());
        const int R = std::max(1, int(std::ceil(double(n) / 256.0)));
        const QString name = QString::number(key);
        QDomElement entry = lod->getScanElement(qint64(key));
        entry.setAttribute(QStringLiteral("datatype"), QStringLiteral("cube"));
        QDomElement file = appendText(entry, QStringLiteral("FilePath"), name + QStringLiteral(".zrd"));
        file.setAttribute(QStringLiteral("type"), QStringLiteral("zrd"));
        appendText(entry, QStringLiteral("Name"), name);
        cv::Mat_<double> motion = cv::Mat_<double>::eye(4, 4);
        motion(0, 3) = b.originX;
        motion(1, 3) = b.originY;
        motion(2, 3) = b.originZ;
        appendText(entry, QStringLiteral("Motion"), cv::mat2QString(motion, 16));
        appendText(entry, QStringLiteral("CubeSize"), QString::number(b.getCellSize(), 'g'));
        appendText(entry, QStringLiteral("LevelOfDetail"), QString::number(b.level));
        appendText(entry, QStringLiteral("PointCount"), QString::number(n));
        appendText(entry, QStringLiteral("ColCount"), QStringLiteral("256"));
        appendText(entry, QStringLiteral("RowCount"), QString::number(R));
        lod->setCompression(qint64(key), version < 2.0f ? 1.0f : 2.0f);
        QDomElement crypto = entry.ownerDocument().createElement(QStringLiteral("Crypto"));
        crypto.setAttribute(QStringLiteral("type"), QStringLiteral("none"));
        entry.appendChild(crypto);
        QDomElement types = entry.ownerDocument().createElement(QStringLiteral("DataTypes"));
        QStringList words{QStringLiteral("points")};
        if (hasRefl)
            words << QStringLiteral("reflection");
        if (hasColor)
            words << QStringLiteral("color");
        words << QStringLiteral("valid");
        for (const QString &w : qAsConst(words)) {
            QDomElement data = entry.ownerDocument().createElement(QStringLiteral("Data"));
            data.setAttribute(QStringLiteral("type"), w);
            types.appendChild(data);
        }
        entry.appendChild(types);
    }
    if (early)
        return false;
    // An index that is not on disk would leave the scan looking done.
    if (!lod->saveZRDxXMLFile(QString())) {
        qDebug() << "LODScanRunner::createCachedDataStruct" << " Block index not saved: " << lod->getFilePath();
        return false;
    }
    scan->setLODContainer(lod);
    return true;
}

bool LODScanRunner::writeSliceFile(std::shared_ptr<ElementScan> scan)
{
    const QString folder = lodFolder(scan);
    if (folder.isEmpty() || !m_slice)
        return false;
    const int n = int(m_slice->pointCount());
    qDebug() << "SlicePoints: " << n;
    const qint64 id = scan->getScanID();
    const bool hasRefl = scan->getZRDx()->hasDataType(id, LayerRefl);
    const bool hasColor = scan->getZRDx()->hasDataType(id, LayerColor);
    return writeBlockFile(folder + QStringLiteral("/%1.zrd").arg(QStringLiteral("Slice")), m_quanti, n,
                          m_slice->xData(), m_slice->yData(), m_slice->zData(),
                          hasRefl ? m_slice->reflectanceData() : nullptr, hasColor ? m_slice->colorData() : nullptr);
}

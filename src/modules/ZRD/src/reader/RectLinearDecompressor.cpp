#include "reader/RectLinearDecompressor.h"
#include "crypto/WipeString.h"

#include "block/ScanLineBlock.h"
#include "coding/PayloadCoding.h"
#include "container/ChunkData.h"
#include "container/ChunkRectlinLayer.h"
#include "matrix/MatQuantisation.h"
#include "parallel/CodingTasks.h"
#include "platform/ProcessorCount.h"
#include "reader/ZRDReader.h"

#include <QDebug>
#include <QMutexLocker>
#include <QTimer>

#include <cryptopp/misc.h>

#include <climits>
#include <mutex>
#include <exception>
#include <new>

namespace zrd {

namespace {

qint64 blockKey(const ChunkRectlinLayer &layer)
{
    return (qint64(layer.StartRow) << 32) + qint64(quint32(layer.StartCol));
}

bool isKnownLayer(int type)
{
    return type == LAYER_X || type == LAYER_Y || type == LAYER_Z || type == LAYER_REFL ||
           type == LAYER_COLOR || type == LAYER_VALID;
}

bool isCoordinate(int type)
{
    return type == LAYER_X || type == LAYER_Y || type == LAYER_Z;
}

// Payloads decoded for a layer: its byte planes for X, Y and Z (at most
// eight), the first one for an image layer.
int payloadCount(const ChunkRectlinLayer &layer)
{
    return isCoordinate(layer.LayerType) ? int(std::min(layer.QuantiL, kMaxQuantLayers)) : 1;
}

// The matrix type a decoded plane of the layer must have.
int planeType(int layerType)
{
    return layerType == LAYER_COLOR ? CV_8UC3 : CV_8UC1;
}

// Bytes the decoding of the layer produces at most: each byte plane or image
// and, for X, Y and Z, the matrix the planes are assembled into.
qint64 decodeBytes(const ChunkRectlinLayer &layer)
{
    const qint64 samples = qint64(layer.rows()) * layer.cols();
    const qint64 planeBytes = layer.LayerType == LAYER_COLOR ? 3 : 1;
    return samples * (payloadCount(layer) * planeBytes + (isCoordinate(layer.LayerType) ? 8 : 0));
}

// The matrix of block that holds layers of the given type (a header sharing
// its memory).
cv::Mat layerMat(const ScanLineBlock &block, int type)
{
    switch (type) {
    case LAYER_X: return block.X;
    case LAYER_Y: return block.Y;
    case LAYER_Z: return block.Z;
    case LAYER_REFL: return block.refl;
    case LAYER_COLOR: return block.color;
    case LAYER_VALID: return block.valid;
    default: return cv::Mat();
    }
}

// m when it has exactly the given size and type, else an empty matrix.
cv::Mat ifShaped(const cv::Mat &m, int rows, int cols, int type)
{
    return (m.dims == 2 && m.rows == rows && m.cols == cols && m.type() == type) ? m : cv::Mat();
}

// Whether an exception from a decoding says that memory ran out.
bool isMemoryShortage(std::exception_ptr e)
{
    try {
        std::rethrow_exception(e);
    } catch (const std::bad_alloc &) {
        return true;
    } catch (const cv::Exception &x) {
        return x.code == cv::Error::StsNoMem;
    } catch (...) {
        return false;
    }
}

QString layerName(int type)
{
    switch (type) {
    case LAYER_X: return QStringLiteral("X");
    case LAYER_Y: return QStringLiteral("Y");
    case LAYER_Z: return QStringLiteral("Z");
    case LAYER_REFL: return QStringLiteral("reflectance");
    case LAYER_COLOR: return QStringLiteral("colour");
    case LAYER_VALID: return QStringLiteral("validity");
    default: return QString::number(type);
    }
}

void wipe(std::string &s)
{
    if (!s.empty()) {
        CryptoPP::SecureWipeBuffer(reinterpret_cast<CryptoPP::byte *>(&s[0]), s.size());
    }
    s.clear();
}

} // namespace

namespace {

// The decoding threads all readers share: as many as there are processors,
// named so that tools and tests can tell them. They are kept once started,
// also while no reader is open: a reader opened after another finds them
// with their decoders' state and memory at hand.
struct DecodingThreads {
    std::mutex mutex;
    std::shared_ptr<cv::CodingTasks> kept;
};

DecodingThreads &decodingThreads()
{
    static DecodingThreads threads;
    return threads;
}

std::shared_ptr<cv::CodingTasks> decodingTasks()
{
    DecodingThreads &threads = decodingThreads();
    std::lock_guard<std::mutex> lock(threads.mutex);
    if (!threads.kept) {
        threads.kept = std::make_shared<cv::CodingTasks>(qvplatform::usableProcessorCount(), "zrd decoding");
    }
    return threads.kept;
}

} // namespace

RectLinearDecompressor::RectLinearDecompressor(ZRDReader *r)
    : cryptType(QString::fromLatin1(cryptTypeNone())), reader(r), tasks(decodingTasks())
{
}

void RectLinearDecompressor::releaseDecodingThreads()
{
    std::shared_ptr<cv::CodingTasks> released;
    DecodingThreads &threads = decodingThreads();
    std::lock_guard<std::mutex> lock(threads.mutex);
    std::swap(released, threads.kept);
}

RectLinearDecompressor::~RectLinearDecompressor()
{
    if (isRunning()) {
        exit(0);
        wait();
    }
    cv::wipeString(password);
}

QString RectLinearDecompressor::getCryptType() const { return cryptType; }
void RectLinearDecompressor::setCryptType(const QString &type) { cryptType = type; }
QString RectLinearDecompressor::getPassword() const { return password; }
void RectLinearDecompressor::setPassword(const QString &pw)
{
    password.fill(QChar(0));
    password = pw;
}

void RectLinearDecompressor::run()
{
    // An exception leaving this thread would end the process. Without memory
    // for its timer or event loop the thread ends instead, and requests are
    // decoded on the requesting thread (see requestBlock).
    try {
        QTimer timer;
        if (!connect(&timer, &QTimer::timeout, this, &RectLinearDecompressor::onUpdateCache,
                     Qt::DirectConnection)) {
            qWarning() << "ERROR to connect a timer to the onUpdateCache";
        }
        timer.start(1);
        exec();
        timer.stop();
    } catch (...) {
    }
}

std::shared_ptr<ScanLineBlock> RectLinearDecompressor::findDecoded(int row, int col) const
{
    for (const Entry &e : cache) {
        const ScanLineBlock *b = e.block.get();
        if (b && b->startRow <= row && row <= b->endRow && b->startCol <= col && col <= b->endCol) {
            return e.block;
        }
    }
    return nullptr;
}

std::shared_ptr<ScanLineBlock> RectLinearDecompressor::requestBlock(int row, int col,
                                                                    STRAT_PREREAD strategy)
{
    std::shared_ptr<ScanLineBlock> found;
    {
        QMutexLocker lock(&mutex);
        bool scheduled = false;
        for (Entry &e : cache) {
            if (e.holds(row, col)) {
                scheduled = true;
                e.asked = true;
                e.dropped = false;
                // A block that ran out of memory is decoded again.
                e.failed = false;
                if (e.block && !found) {
                    found = e.block;
                }
            }
        }
        if (!scheduled) {
            // The caller left the path the pre-reads followed.
            for (Entry &e : cache) {
                if (!e.asked) {
                    e.asked = true;
                    e.dropped = !e.block && !e.busy;
                }
            }
        }
    }
    QList<std::shared_ptr<Chunk>> layers;
    const bool known = reader->getChunksAt(CHUNK_RECTLIN, row, col, layers);
    if (found) {
        if (!known) {
            qWarning() << "zrd::RectLinearDecompressor::requestBlock" << "This is not possible ?";
            return nullptr;
        }
        scheduleBlock(layers, strategy);
        return found;
    }
    if (!known) {
        return nullptr;
    }
    if (!scheduleBlock(layers, strategy)) {
        qWarning() << "zrd::RectLinearDecompressor::requestBlock" << "This is not possible ?";
        return nullptr;
    }
    for (;;) {
        if (!isRunning()) {
            // No worker thread (not started or already stopped): decode here.
            onUpdateCache();
        }
        QMutexLocker lock(&mutex);
        if ((found = findDecoded(row, col))) {
            return found;
        }
        for (const Entry &e : qAsConst(cache)) {
            if (e.failed && e.holds(row, col)) {
                return nullptr;
            }
        }
        // Entries not yet decoded are never trimmed; this only guards against
        // waiting for an entry that is not there.
        addEntry(layers, false);
        published.wait(&mutex, 1);
    }
}

void RectLinearDecompressor::addEntry(const QList<std::shared_ptr<Chunk>> &layers, bool preread)
{
    const auto &first = static_cast<const ChunkRectlinLayer &>(*layers.first());
    const qint64 key = blockKey(first);
    // The key names the block's corner only; a damaged file can hold two
    // blocks with one corner, and a requester must get one that holds the
    // place it waits for, so the whole rectangle has to match.
    int at = -1;
    for (int i = 0; i < cache.size() && at < 0; ++i) {
        const Entry &c = cache[i];
        if (c.key == key && c.endRow == first.EndRow && c.endCol == first.EndCol) {
            at = i;
        }
    }
    if (at >= 0) {
        if (!preread) {
            cache[at].asked = true;
            cache[at].dropped = false;
        }
        return;
    }
    if (preread) {
        int waiting = 0;
        for (const Entry &e : cache) {
            waiting += e.asked ? 0 : 1;
        }
        if (waiting >= capacity - 1) {
            return;
        }
    }
    Entry e;
    e.layers = layers;
    e.key = key;
    e.serial = nextSerial++;
    e.startRow = first.StartRow;
    e.endRow = first.EndRow;
    e.startCol = first.StartCol;
    e.endCol = first.EndCol;
    e.asked = !preread;
    cache.append(e);
    keys.append(key);
}

bool RectLinearDecompressor::scheduleBlock(const QList<std::shared_ptr<Chunk>> &layers,
                                           STRAT_PREREAD strategy)
{
    if (layers.isEmpty() || layers.first()->ChunkTyp != CHUNK_RECTLIN) {
        return false;
    }
    const auto &first = static_cast<const ChunkRectlinLayer &>(*layers.first());
    {
        QMutexLocker lock(&mutex);
        addEntry(layers, false);
    }
    if (strategy == PREREAD_NEIGHBOURS) {
        // Below first, so that a walk down a column strip keeps one block
        // ahead even when the pre-reads to the right fill the room.
        const int neighbours[2][2] = {{first.EndRow + 1, first.StartCol}, {first.StartRow, first.EndCol + 1}};
        const bool exists[2] = {first.EndRow < INT_MAX, first.EndCol < INT_MAX};
        for (int i = 0; i < 2; ++i) {
            QList<std::shared_ptr<Chunk>> next;
            if (exists[i] && reader->getChunksAt(CHUNK_RECTLIN, neighbours[i][0], neighbours[i][1], next)) {
                QMutexLocker lock(&mutex);
                addEntry(next, true);
            }
        }
    }
    return true;
}

namespace {
// Most bytes of spare matrices kept: the matrices of about four 1000 x 1000
// blocks with coordinates, reflectance, colour and validity.
constexpr size_t kMaxSpareBytes = size_t(128) << 20;
// Spare matrices are released after this long without anything to decode.
constexpr qint64 kSpareIdleMs = 1000;

size_t matBytes(const cv::Mat &m)
{
    return m.total() * m.elemSize();
}
} // namespace

void RectLinearDecompressor::keepSpares(const ScanLineBlock &block)
{
    for (const cv::Mat &m : {cv::Mat(block.X), cv::Mat(block.Y), cv::Mat(block.Z), cv::Mat(block.refl),
                              cv::Mat(block.color), cv::Mat(block.valid)}) {
        // 2: the block's own header and the copy m; nobody else may share it.
        giveSpare(m, 2);
    }
}

void RectLinearDecompressor::giveSpare(const cv::Mat &m, int owners)
{
    if (m.empty() || !m.u || m.u->refcount != owners || !m.isContinuous() || m.dims > 2 ||
        m.data != m.datastart) {
        return;
    }
    const size_t bytes = matBytes(m);
    if (bytes > kMaxSpareBytes) {
        return;
    }
    QMutexLocker lock(&spareMutex);
    // The oldest spares make room: what was given back last is what the
    // next decodings need (and what is still in the processor's caches).
    while (!spares.isEmpty() && spareBytes + bytes > kMaxSpareBytes) {
        spareBytes -= matBytes(spares.first());
        spares.removeFirst();
    }
    spares.append(m);
    spareBytes += bytes;
}

cv::Mat RectLinearDecompressor::takeSpare(int rows, int cols, int type)
{
    QMutexLocker lock(&spareMutex);
    for (int i = spares.size() - 1; i >= 0; --i) {
        if (spares[i].rows == rows && spares[i].cols == cols && spares[i].type() == type) {
            spareBytes -= matBytes(spares[i]);
            return spares.takeAt(i);
        }
    }
    return cv::Mat();
}

void RectLinearDecompressor::trim()
{
    QMutexLocker lock(&mutex);
    while (cache.size() > capacity) {
        // Oldest first: given-up pre-reads, then blocks already asked for,
        // then decoded pre-reads; never a block still to be decoded.
        int victim = -1;
        for (int i = 0; i < cache.size() && victim < 0; ++i) {
            if (cache[i].dropped && !cache[i].busy) {
                victim = i;
            }
        }
        for (int i = 0; i < cache.size() && victim < 0; ++i) {
            if ((cache[i].block && cache[i].asked) || (cache[i].failed && !cache[i].busy)) {
                victim = i;
            }
        }
        for (int i = 0; i < cache.size() && victim < 0; ++i) {
            if (cache[i].block) {
                victim = i;
            }
        }
        if (victim < 0) {
            break;
        }
        // Under the mutex nobody can take a new reference to the block, so
        // a use count of one means it is the cache's alone.
        if (cache[victim].block && cache[victim].block.use_count() == 1) {
            keepSpares(*cache[victim].block);
        }
        cache.removeAt(victim);
        keys.removeAt(victim);
    }
}

std::shared_ptr<const std::string> RectLinearDecompressor::passwordBytes() const
{
    // Wiped when the last decoding that uses it has finished.
    return std::shared_ptr<const std::string>(new std::string(password.toUtf8().toStdString()),
                                              [](const std::string *s) {
                                                  std::string *w = const_cast<std::string *>(s);
                                                  wipe(*w);
                                                  delete w;
                                              });
}

void RectLinearDecompressor::onUpdateCache()
{
    // Runs on the decoding thread, where an exception would end the
    // process: whatever runs out of memory outside a block's own decoding
    // (the cache's lists, the password copy) fails the blocks waiting to be
    // decoded, and their requesters are told. Nothing here allocates.
    try {
        decodeRound(passwordBytes());
    } catch (...) {
        {
            QMutexLocker lock(&mutex);
            // The blocks being decoded, and those the round would have
            // decoded (it may have failed before it began).
            for (Entry &e : cache) {
                if (e.busy || (!e.block && !e.dropped && !e.failed)) {
                    e.busy = false;
                    e.failed = true;
                    ++memoryFailed;
                }
            }
        }
        published.wakeAll();
    }
}

void RectLinearDecompressor::decodeRound(const std::shared_ptr<const std::string> &pw)
{
    for (;;) {
        // Trimmed before every round: a requester that keeps scheduling
        // keeps this loop going, and the cache must stay bounded meanwhile
        // (the matrices of the trimmed blocks are the next rounds' spares).
        trim();
        // Everything scheduled is decoded together; blocks a requester
        // waits for are started first.
        QList<quint64> serials;
        QList<QList<std::shared_ptr<Chunk>>> work;
        {
            QMutexLocker lock(&mutex);
            for (int pass = 0; pass < 2; ++pass) {
                for (Entry &e : cache) {
                    if (!e.block && !e.busy && !e.dropped && !e.failed && e.asked == (pass == 0)) {
                        e.busy = true;
                        serials.append(e.serial);
                        work.append(e.layers);
                    }
                }
            }
        }
        if (work.isEmpty()) {
            // A reader left idle does not keep its spare matrices.
            if (!idle.isValid()) {
                idle.start();
            } else if (idle.elapsed() >= kSpareIdleMs) {
                QMutexLocker lock(&spareMutex);
                spares.clear();
                spareBytes = 0;
            }
            return;
        }
        idle.invalidate();
        std::vector<std::unique_ptr<PendingBlock>> pending;
        pending.reserve(size_t(work.size()));
        // The blocks' tasks in the order they are handed out, so that the
        // first one is ready first.
        for (int i = 0; i < work.size(); ++i) {
            pending.push_back(startBlock(work[i], pw, nullptr, -2 * i));
        }
        for (int i = 0; i < serials.size(); ++i) {
            auto block = finishBlock(pending[size_t(i)].get());
            pending[size_t(i)].reset();
            if (block) {
                ++decoded;
            }
            {
                // Only this thread removes entries, so the entry is there.
                QMutexLocker lock(&mutex);
                for (Entry &e : cache) {
                    if (e.serial == serials[i]) {
                        e.block = block;
                        e.busy = false;
                        e.failed = !block;
                        break;
                    }
                }
            }
            published.wakeAll();
        }
    }
}

cv::Mat RectLinearDecompressor::decodePlane(const ChunkRectlinLayer &layer, const ChunkData &data,
                                            const std::string &password, cv::Mat into,
                                            std::atomic<bool> *noMemory)
{
    try {
        if (!data.DataPtr || data.DataLen == 0 || data.DataLen > quint32(INT_MAX)) {
            return cv::Mat();
        }
        quint32 len = data.DataLen;
        const uchar *bytes = data.DataPtr;
        QByteArray plain;
        if (!password.empty()) {
            if (!ZRDReader::decryptChunk(len, bytes, plain, password)) {
                return cv::Mat();
            }
            bytes = reinterpret_cast<const uchar *>(plain.constData());
        }
        cv::Mat plane = decodePayload(bytes, len, layer.Compress, layer.rows(), layer.cols(), into);
        if (plane.type() != planeType(layer.LayerType)) {
            return cv::Mat();
        }
        return plane;
    } catch (...) {
        // A library exception fails the layer alone; memory exhaustion
        // fails the block.
        if (noMemory && isMemoryShortage(std::current_exception())) {
            *noMemory = true;
        }
        return cv::Mat();
    }
}

bool RectLinearDecompressor::storeLayer(ScanLineBlock &block, const ChunkRectlinLayer &layer,
                                        const QList<cv::Mat> &planes, cv::Mat target, std::atomic<bool> *noMemory)
{
    const int rows = layer.rows(), cols = layer.cols();
    cv::Mat result;
    bool ok = !planes.isEmpty();
    for (const cv::Mat &p : planes) {
        ok = ok && !p.empty();
    }
    try {
        if (ok && isCoordinate(layer.LayerType)) {
            ok = layer.QuantiL >= 1 && layer.QuantiL <= kMaxQuantLayers &&
                 quint32(planes.size()) == layer.QuantiL;
            if (ok) {
                result = (target.rows == rows && target.cols == cols && target.type() == CV_64F)
                             ? target
                             : cv::Mat(rows, cols, CV_64F);
                ok = cv::dequantisize(planes, result, layer.MinVal, layer.Quanti, 0.0);
            }
        } else if (ok) {
            result = planes.first();
        }
        if (!ok) {
            if (noMemory && noMemory->load()) {
                return false;
            }
            qWarning() << " Decompress failed! ... Set result matrix to zero";
            layer.print();
            result = cv::Mat::zeros(rows, cols, isCoordinate(layer.LayerType) ? CV_64F
                                                                              : planeType(layer.LayerType));
        }
    } catch (...) {
        if (noMemory && isMemoryShortage(std::current_exception())) {
            *noMemory = true;
        } else {
            qWarning() << " Decompress failed! ... Set result matrix to zero";
        }
        return false;
    }
    switch (layer.LayerType) {
    case LAYER_X: block.X = result; break;
    case LAYER_Y: block.Y = result; break;
    case LAYER_Z: block.Z = result; break;
    case LAYER_REFL: block.refl = result; break;
    case LAYER_COLOR: block.color = result; break;
    case LAYER_VALID: block.valid = result; break;
    default: qDebug() << "UNKNOWN_DTYPE"; break;
    }
    return ok;
}

void RectLinearDecompressor::decompressChunk(ScanLineBlock &block, const ChunkRectlinLayer &layer,
                                             const QList<std::shared_ptr<ChunkData>> &data,
                                             const std::string &password)
{
    if (!isKnownLayer(layer.LayerType)) {
        qDebug() << "Unknown Layer type in ZRD file";
        return;
    }
    if (!layer.hasSaneRect() || decodeBytes(layer) > kMaxBlockDecodeBytes) {
        qDebug() << "zrd::RectLinearDecompressor::decompressChunk" << "layer at" << layer.StartRow
                 << layer.StartCol << "would decode to more than" << kMaxBlockDecodeBytes << "bytes; not decoded";
        return;
    }
    QList<cv::Mat> planes;
    for (int i = 0; i < data.size() && i < payloadCount(layer); ++i) {
        planes.append(decodePlane(layer, *data[i], password));
    }
    storeLayer(block, layer, planes);
}

struct RectLinearDecompressor::PendingBlock
{
    std::shared_ptr<ScanLineBlock> block;
    QList<std::shared_ptr<ChunkRectlinLayer>> layers;
    // Per layer, one decoded plane per payload, written by its task; sized
    // before the tasks start and never resized while they run.
    std::vector<std::vector<cv::Mat>> planes;
    // Per layer, the planes handed to its assembly (kept for the spares),
    // whether it decoded, and the payloads still decoding: the last one to
    // end starts the assembly.
    std::vector<QList<cv::Mat>> assembled;
    std::vector<char> good;
    std::unique_ptr<std::atomic<int>[]> left;
    std::shared_ptr<const std::string> password;
    const ScanLineBlock *into = nullptr; // matrices to decode into, or null
    std::atomic<bool> noMemory{false};   // a task or the assembly ran out of memory
    int priority = 0;                    // of the block's tasks; its assemblies one above
    cv::CodingTasks *tasks = nullptr;
    cv::CodingTasks::Group group;

    explicit PendingBlock(cv::CodingTasks *t) : tasks(t) {}
    PendingBlock(const PendingBlock &) = delete;
    PendingBlock &operator=(const PendingBlock &) = delete;
    // The tasks write into planes: however a decoding ends, they end first.
    ~PendingBlock() { tasks->wait(group); }
};

std::unique_ptr<RectLinearDecompressor::PendingBlock>
RectLinearDecompressor::startBlock(const QList<std::shared_ptr<Chunk>> &layers,
                                   const std::shared_ptr<const std::string> &pw, const ScanLineBlock *into,
                                   int priority)
{
    std::unique_ptr<PendingBlock> pending;
    try {
        pending = std::make_unique<PendingBlock>(tasks.get());
        pending->priority = priority;
        startTasks(pending.get(), layers, pw, into);
    } catch (...) {
        // Only memory runs out here; the tasks already started finish and
        // the block fails as a whole.
        if (pending) {
            pending->noMemory = true;
        }
    }
    return pending;
}

void RectLinearDecompressor::startTasks(PendingBlock *pending, const QList<std::shared_ptr<Chunk>> &layers,
                                        const std::shared_ptr<const std::string> &pw, const ScanLineBlock *into)
{
    pending->block = std::make_shared<ScanLineBlock>();
    pending->password = pw;
    pending->into = into;
    if (layers.isEmpty()) {
        return;
    }
    const auto &first = static_cast<const ChunkRectlinLayer &>(*layers.first());
    ScanLineBlock &block = *pending->block;
    block.startRow = first.StartRow;
    block.endRow = first.EndRow;
    block.startCol = first.StartCol;
    block.endCol = first.EndCol;

    // One layer per known, selected type, all of the block's rectangle: a
    // damaged file could list overlapping layers, and two decodings must
    // never write the same matrix.
    const QList<int> types = reader->getDataTypes();
    QList<int> seen;
    QList<QList<std::shared_ptr<ChunkData>>> data;
    for (const auto &c : layers) {
        auto layer = std::static_pointer_cast<ChunkRectlinLayer>(c);
        if (!types.contains(layer->LayerType) || seen.contains(layer->LayerType) || !layer->sameRect(first)) {
            continue;
        }
        if (!isKnownLayer(layer->LayerType)) {
            qDebug() << "Unknown Layer type in ZRD file";
            continue;
        }
        seen.append(layer->LayerType);
        QList<std::shared_ptr<ChunkData>> d = reader->getDataChunks(*layer);
        while (d.size() > payloadCount(*layer)) {
            d.removeLast();
        }
        pending->layers.append(layer);
        data.append(d);
    }
    // What the block decodes to is known from its headers: a damaged or
    // hostile block that claims more than the budget fails before anything
    // is allocated, and is handed out without matrices.
    qint64 budget = kMaxBlockDecodeBytes;
    for (const auto &layer : qAsConst(pending->layers)) {
        budget -= layer->hasSaneRect() ? decodeBytes(*layer) : kMaxBlockDecodeBytes + 1;
    }
    if (budget < 0) {
        qDebug() << "zrd::RectLinearDecompressor" << "block at" << block.startRow << block.startCol
                 << "would decode to more than" << kMaxBlockDecodeBytes << "bytes; not decoded";
        pending->layers.clear();
        return;
    }
    const size_t count = size_t(data.size());
    pending->planes.resize(count);
    pending->assembled.resize(count);
    pending->good.assign(count, 1);
    pending->left.reset(new std::atomic<int>[count]);
    for (size_t l = 0; l < count; ++l) {
        pending->planes[l].resize(size_t(data[int(l)].size()));
        pending->left[l] = data[int(l)].size();
    }
    // Every payload (each byte plane of X, Y and Z too) is its own task,
    // decoded into the caller's matrix of an image layer, else into a spare
    // matrix when there is one of its size. The last payload of a layer to
    // be decoded starts the layer's assembly, so that a layer is put
    // together while the others are still decoding.
    for (int l = 0; l < data.size(); ++l) {
        const auto layer = pending->layers[l];
        if (data[l].isEmpty()) {
            startAssembly(pending, l);
            continue;
        }
        for (int i = 0; i < data[l].size(); ++i) {
            const std::shared_ptr<ChunkData> chunk = data[l][i];
            cv::Mat *slot = &pending->planes[size_t(l)][size_t(i)];
            if (into && !isCoordinate(layer->LayerType)) {
                *slot = ifShaped(layerMat(*into, layer->LayerType), layer->rows(), layer->cols(),
                                 planeType(layer->LayerType));
            }
            if (slot->empty() && layer->rows() > 0 && layer->cols() > 0) {
                *slot = takeSpare(layer->rows(), layer->cols(), planeType(layer->LayerType));
            }
            pending->tasks->start(
                [this, pending, l, layer, chunk, slot]() {
                    try {
                        *slot = decodePlane(*layer, *chunk, *pending->password, *slot, &pending->noMemory);
                    } catch (...) {
                        pending->noMemory = true;
                    }
                    if (pending->left[size_t(l)].fetch_sub(1) == 1) {
                        startAssembly(pending, l);
                    }
                },
                pending->priority, &pending->group);
        }
    }
}

void RectLinearDecompressor::startAssembly(PendingBlock *pending, int l)
{
    try {
        pending->tasks->start([this, pending, l]() { assembleLayer(pending, l); }, pending->priority + 1,
                              &pending->group);
    } catch (...) {
        pending->noMemory = true;
    }
}

void RectLinearDecompressor::assembleLayer(PendingBlock *pending, int l)
{
    if (pending->noMemory) {
        return;
    }
    try {
        QList<cv::Mat> &planes = pending->assembled[size_t(l)];
        for (cv::Mat &p : pending->planes[size_t(l)]) {
            planes.append(p);
            p.release();
        }
        const auto layer = pending->layers[l];
        cv::Mat into;
        if (isCoordinate(layer->LayerType) && pending->into) {
            into = ifShaped(layerMat(*pending->into, layer->LayerType), layer->rows(), layer->cols(), CV_64F);
        }
        if (isCoordinate(layer->LayerType) && into.empty() && layer->rows() > 0 && layer->cols() > 0) {
            into = takeSpare(layer->rows(), layer->cols(), CV_64F);
        }
        // Each layer writes its own matrix of the block.
        pending->good[size_t(l)] = storeLayer(*pending->block, *layer, planes, into, &pending->noMemory) ? 1 : 0;
    } catch (...) {
        pending->noMemory = true; // only its lists and log line can throw, for lack of memory
    }
}

std::shared_ptr<ScanLineBlock> RectLinearDecompressor::finishBlock(PendingBlock *pending)
{
    if (!pending) {
        ++memoryFailed;
        return nullptr;
    }
    // The block is handed out only when every layer is assembled.
    tasks->wait(pending->group);
    if (pending->noMemory) {
        ++memoryFailed;
        return nullptr;
    }
    try {
        // The byte planes of X, Y and Z were only needed for the assembly;
        // keeping them is a saving, not a need.
        for (int l = 0; l < pending->layers.size(); ++l) {
            if (isCoordinate(pending->layers[l]->LayerType)) {
                for (cv::Mat &p : pending->assembled[size_t(l)]) {
                    cv::Mat own;
                    std::swap(own, p);
                    giveSpare(own, 1);
                }
            }
        }
    } catch (...) {
    }
    try {
        // A payload that does not decode would leave a hole in whatever is
        // made of the scan; the block reads as zeros there and the reader
        // says so.
        for (int l = 0; l < pending->layers.size(); ++l) {
            if (!pending->good[size_t(l)]) {
                const ChunkRectlinLayer &layer = *pending->layers[l];
                reader->noteDamage(QStringLiteral("the %1 layer of the block at row %2, column %3 does not decode")
                                       .arg(layerName(layer.LayerType))
                                       .arg(layer.StartRow)
                                       .arg(layer.StartCol));
            }
        }
    } catch (...) {
        ++memoryFailed;
        return nullptr;
    }
    return pending->block;
}

std::shared_ptr<ScanLineBlock> RectLinearDecompressor::decompressBlock(QList<std::shared_ptr<Chunk>> layers)
{
    std::shared_ptr<const std::string> pw;
    try {
        pw = passwordBytes();
    } catch (...) {
        ++memoryFailed;
        return nullptr;
    }
    return finishBlock(startBlock(layers, pw).get());
}

void RectLinearDecompressor::decompressBlockInto(const QList<std::shared_ptr<Chunk>> &layers,
                                                 const ScanLineBlock &into)
{
    std::shared_ptr<const std::string> pw;
    try {
        pw = passwordBytes();
    } catch (...) {
        ++memoryFailed;
    }
    const auto block = pw ? finishBlock(startBlock(layers, pw, &into).get()) : nullptr;
    if (!block) {
        // Out of memory: what the block covers is cleared; the caller learns
        // of it from memoryFailures().
        for (const int type : {LAYER_X, LAYER_Y, LAYER_Z, LAYER_REFL, LAYER_COLOR, LAYER_VALID}) {
            cv::Mat dst = layerMat(into, type);
            if (!dst.empty()) {
                dst.setTo(0);
            }
        }
        return;
    }
    // A layer decoded in place shares its memory with into's matrix. One
    // decoded elsewhere (a PNG of another kind goes through the general
    // decoder) is copied over; what failed or is missing is cleared, also
    // where a failed decoding had begun to write.
    for (const int type : {LAYER_X, LAYER_Y, LAYER_Z, LAYER_REFL, LAYER_COLOR, LAYER_VALID}) {
        cv::Mat dst = layerMat(into, type);
        if (dst.empty()) {
            continue;
        }
        const cv::Mat got = layerMat(*block, type);
        if (got.data == dst.data && got.step == dst.step) {
            continue;
        }
        try {
            if (!ifShaped(got, dst.rows, dst.cols, dst.type()).empty()) {
                got.copyTo(dst);
            } else {
                dst.setTo(0);
            }
        } catch (const cv::Exception &) {
            dst.setTo(0);
        }
    }
}

} // namespace zrd

// libFuzzer target for the scan container reader: the chunk walk of a whole
// file (full mode), the block decode of every listed block and a rectangle
// across them. The first input byte picks what the rest is:
//   0: a DTSZ block, decoded directly;
//   1: a PNG payload of a 16 x 16 plane;
//   otherwise: a ".zrd" file (optionally enciphered when the byte is odd).
// Any crash, sanitizer report, hang or allocation beyond the limits is a bug.
//
// Seeds: KV_FUZZ_SEEDS=<folder> writes a few valid containers there on start.

#include "block/ScanLineBlock.h"
#include "coding/PayloadCoding.h"
#include "coding/ZSTDImage.h"
#include "container/ZrdTypes.h"
#include "reader/ZRDReader.h"
#include "writer/ZRDWriter.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QRectF>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdlib>
#include <memory>

namespace {

QtMessageHandler quiet = [](QtMsgType, const QMessageLogContext &, const QString &) {};

std::shared_ptr<zrd::ScanLineBlock> seedBlock(int r0, int c0, int rows, int cols)
{
    auto b = std::make_shared<zrd::ScanLineBlock>();
    b->startRow = r0;
    b->endRow = r0 + rows - 1;
    b->startCol = c0;
    b->endCol = c0 + cols - 1;
    b->X = cv::Mat_<double>(rows, cols);
    b->Y = cv::Mat_<double>(rows, cols);
    b->Z = cv::Mat_<double>(rows, cols);
    b->refl = cv::Mat_<uchar>(rows, cols);
    b->color = cv::Mat_<cv::Vec3b>(rows, cols);
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c) {
            b->X(r, c) = r * 0.01 + c;
            b->Y(r, c) = (r + c) % 3 ? 1.0 : 0.0;
            b->Z(r, c) = -0.5 * r;
            b->refl(r, c) = uchar(r * c);
            b->color(r, c) = cv::Vec3b(uchar(r), uchar(c), 7);
        }
    }
    return b;
}

void writeSeeds(const QString &dir)
{
    QDir().mkpath(dir);
    const struct { const char *name; float version; bool crypt; } seeds[] = {
        {"zstd.zrd", 2.0f, false}, {"png.zrd", 1.0f, false}, {"crypt.zrd", 2.0f, true}};
    for (const auto &s : seeds) {
        const QString tmp = dir + "/tmp.zrd";
        zrd::ZRDWriter w(s.version, 3);
        if (s.crypt) {
            w.setCryptType("aes");
            w.setPassword("fuzz");
        }
        w.createNewZRDFile(tmp, false);
        w.writeScanLineBlock(seedBlock(0, 0, 3, 4));
        w.writeScanLineBlock(seedBlock(3, 0, 2, 4));
        w.writeScanLineBlock(seedBlock(0, 4, 5, 2));
        w.close();
        QFile f(tmp);
        f.open(QIODevice::ReadOnly);
        // The selector byte: even for plain files, odd for enciphered ones.
        QByteArray bytes = QByteArray(1, s.crypt ? char(3) : char(2)) + f.readAll();
        f.close();
        QFile::remove(tmp);
        QFile out(dir + "/" + s.name);
        out.open(QIODevice::WriteOnly);
        out.write(bytes);
    }
}

QTemporaryDir *workDir = nullptr;

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    static QCoreApplication app(*argc, *argv);
    workDir = new QTemporaryDir();
    if (const char *seeds = std::getenv("KV_FUZZ_SEEDS")) {
        writeSeeds(QString::fromLocal8Bit(seeds));
    }
    if (!std::getenv("KV_FUZZ_VERBOSE")) {
        qInstallMessageHandler(quiet);
    }
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1) {
        return 0;
    }
    const uint8_t mode = data[0];
    const uchar *body = data + 1;
    const size_t len = size - 1;
    if (mode == 0) {
        cv::Mat m = zrd::ZSTDImage::decompress(body, len);
        (void)m;
        return 0;
    }
    if (mode == 1) {
        cv::Mat m = zrd::decodePayload(body, len, zrd::COMPRESS_PNG, 16, 16);
        (void)m;
        return 0;
    }
    const QString path = workDir->path() + "/input.zrd";
    {
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
            return 0;
        }
        f.write(reinterpret_cast<const char *>(body), qint64(len));
    }
    zrd::ZRDReader reader;
    if (mode & 1) {
        reader.setPassword("fuzz");
    }
    if (!reader.open(path)) {
        return 0;
    }
    reader.getQuanti();
    int row = 0, col = 0;
    for (int n = 0; n < 16 && reader.getBlockPosition(zrd::LAYER_VALID, n, row, col); ++n) {
        auto b = reader.getZRDBlock(row, col);
        zrd::ZRDReader::zeroInvalidPoints(b);
    }
    auto all = reader.getZRDBlock(QRectF(0, 0, 64, 64));
    (void)all;
    return 0;
}

// libFuzzer target for the PTX scan reader. The first input byte picks the
// sample order ("cr" or "rc") and the block width (1 to 8 columns), the rest
// is the ".ptx" file. The file is opened and every scan is read block by
// block. Any crash, sanitizer report or hang is a bug, and so is a scan that
// reads "to the end" without its blocks covering every column exactly once
// with matrices of the announced size.
//
// Seeds: KV_FUZZ_SEEDS=<folder> writes a few valid files there on start.

#include "FuzzSupport.h"
#include "block/ScanLineBlock.h"
#include "ptx/PtxSource.h"
#include "source/ScanSourceProperties.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

using fuzzsupport::writeFile;

QTemporaryDir *workDir = nullptr;
std::shared_ptr<ScanSourceProperties> properties;

const char *const seeds[] = {
    "\x01"
    "2\n3\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n0 1 0 0\n-1 0 0 0\n0 0 1 0\n10 20 30 1\n"
    "1 2 3 0.5 10 20 30\n0 0 0 0.5 0 0 0\n-1.5e2 +2 3 1 255 0 7\n"
    "4 5 6 0 1 2 3\n7 8 9 0.25 4 5 6\n1 1 1 0.75 9 9 9\n"
    "1\n2\n0 0 0\n1 0 0\n0 1 0\n0 0 1\n2 0 0 0\n0 2 0 0\n0 0 2 0\n1 2 3 1\n"
    "1 2 3 0.5\n0 0 0 0\n\n",
    "\x86"
    "3\r\n1\r\n0 0 0\r\n1 0 0\r\n0 1 0\r\n0 0 1\r\n1 0 0 0\r\n0 1 0 0\r\n0 0 1 0\r\n0 0 0 1\r\n"
    "1 2 3 0.5\r\n4 5 6 0.5\r\n7 8 9 0.5",
};

void check(bool condition)
{
    if (!condition) {
        std::fprintf(stderr, "PTX reader invariant broken\n");
        std::abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *argc, char ***argv)
{
    workDir = fuzzsupport::start(argc, argv, [](const QString &dir) {
        int n = 0;
        for (const char *seed : seeds) {
            writeFile(dir + QString("/seed%1.bin").arg(n++), seed);
        }
    });
    properties = std::make_shared<ScanSourceProperties>();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 1) {
        return 0;
    }
    const QString in = workDir->path() + "/s.ptx";
    writeFile(in, QByteArray(reinterpret_cast<const char *>(data + 1), int(size - 1)));
    properties->insert(QStringLiteral("ssp_ptx_order"), (data[0] & 0x80) ? QStringLiteral("rc") : QStringLiteral("cr"));
    const int width = 1 + (data[0] & 7);
    properties->insert(QStringLiteral("ssp_blockCols"), width);

    PtxSource source;
    source.setProperties(properties);
    source.start();
    if (source.openFiles({in}) != ScanSource::OPEN_OK) {
        check(source.getScanCount() == 0);
        return 0;
    }
    for (int scan = 0; scan < source.getScanCount(); ++scan) {
        int rows = 0, cols = 0;
        source.getScanSize(scan, rows, cols);
        check(rows > 0 && cols > 0);
        cv::Mat motion;
        source.getScanMotion(scan, motion);
        check(motion.rows == 4 && motion.cols == 4 && motion.type() == CV_64F);
        check(source.openScan(scan) == 0);
        int next = 0;
        for (;;) {
            auto block = std::make_shared<zrd::ScanLineBlock>();
            const int status = source.readBlock(scan, block);
            if (!block) {
                check(status == ScanSource::READ_END ? next == cols : status == PtxSource::READ_FAILED);
                break;
            }
            check(status == 0 && block->startCol == next && block->startRow == 0 && block->endRow == rows - 1);
            const int n = block->endCol - block->startCol + 1;
            check(n >= 1 && n <= width && block->endCol < cols);
            check(block->X.rows == rows && block->X.cols == n && block->valid.size() == block->X.size());
            check(block->color.empty() != source.hasColor(scan));
            next = block->endCol + 1;
        }
        source.closeScan(scan);
    }
    return 0;
}

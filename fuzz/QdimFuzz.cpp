// libFuzzer target: the block-quantised (QDIM) matrix reader on arbitrary bytes.
#include "io/QdimFile.h"

#include <QtGlobal>

#include <cstddef>
#include <cstdint>

static void quiet(QtMsgType, const QMessageLogContext &, const QString &) {}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool silenced = (qInstallMessageHandler(quiet), true);
    (void)silenced;
    cv::Mat m;
    cv::decodeBlockQuantization(reinterpret_cast<const char *>(data), qint64(size), m);
    return 0;
}

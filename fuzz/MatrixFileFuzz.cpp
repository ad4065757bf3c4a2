// libFuzzer target: the temporary (zstd), raw and run-length matrix readers
// and the matrix stream reader on arbitrary bytes. The first byte picks the
// reader, the rest is the file.
#include "io/MatrixFiles.h"
#include "io/MatrixStream.h"
#include "io/RleBlockFile.h"

#include <QByteArray>
#include <QDataStream>
#include <QtGlobal>

#include <cstddef>
#include <cstdint>

static void quiet(QtMsgType, const QMessageLogContext &, const QString &) {}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    static const bool silenced = (qInstallMessageHandler(quiet), true);
    (void)silenced;
    if (size < 1)
        return 0;
    const char *file = reinterpret_cast<const char *>(data + 1);
    const qint64 n = qint64(size - 1);
    cv::Mat m;
    switch (data[0] % 4) {
    case 0:
        cv::decodeTMPZSTD(file, n, m);
        break;
    case 1:
        cv::decodeRawMatrix(file, n, m);
        break;
    case 2:
        cv::decodeRLEBlock(reinterpret_cast<const unsigned char *>(file), n, m);
        break;
    default: {
        const QByteArray bytes = QByteArray::fromRawData(file, int(n));
        QDataStream in(bytes);
        while (in.status() == QDataStream::Ok && !in.atEnd())
            in >> m;
        break;
    }
    }
    return 0;
}

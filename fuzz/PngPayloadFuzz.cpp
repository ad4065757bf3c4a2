// libFuzzer target comparing the PNG payload decoding of the scan container
// with libpng (through OpenCV's decoder). Input layout:
//   byte 0:  bits 0-3: rows - 1; bit 7: offer a CV_8UC3 matrix to decode into
//            (else CV_8UC1);
//   byte 1:  bits 0-3: columns - 1; bit 7: offer that matrix at all;
//   then:    the payload.
// The payload must decode exactly as libpng decodes it, to the same image or
// to nothing; a difference, a crash or a sanitizer report is a bug.
//
// Seeds: KV_FUZZ_SEEDS=<folder> writes a few PNG images of this program's
// kind there (grey and colour, several sizes and contents).

#include "coding/PayloadCoding.h"
#include "container/ZrdTypes.h"

#include <QDir>
#include <QFile>

#include <opencv2/imgcodecs.hpp>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

void quiet(QtMsgType, const QMessageLogContext &, const QString &) {}

void writeSeeds(const QString &dir)
{
    QDir().mkpath(dir);
    int n = 0;
    for (int type : {CV_8UC1, CV_8UC3}) {
        for (int rows : {1, 3, 9, 16}) {
            for (int cols : {1, 5, 16}) {
                for (int spread : {1, 4, 10}) {
                    cv::Mat m(rows, cols, type);
                    cv::randu(m, 0, 256 / spread);
                    std::vector<uchar> png;
                    zrd::encodePayload(m, zrd::COMPRESS_PNG, 0, png);
                    QByteArray input;
                    input.append(char((rows - 1) | (type == CV_8UC3 ? 0x80 : 0)));
                    input.append(char((cols - 1) | (n % 2 ? 0x80 : 0)));
                    input.append(reinterpret_cast<const char *>(png.data()), int(png.size()));
                    QFile f(dir + QString("/png-%1").arg(n++));
                    if (f.open(QIODevice::WriteOnly)) {
                        f.write(input);
                    }
                }
            }
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int *, char ***)
{
    if (const char *seeds = std::getenv("KV_FUZZ_SEEDS")) {
        writeSeeds(QString::fromLocal8Bit(seeds));
    }
    qInstallMessageHandler(quiet);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    if (size < 2) {
        return 0;
    }
    const int rows = 1 + (data[0] & 0x0F), cols = 1 + (data[1] & 0x0F);
    std::vector<uchar> png(data + 2, data + size);
    cv::Mat into;
    if (data[1] & 0x80) {
        into = cv::Mat(rows, cols, (data[0] & 0x80) ? CV_8UC3 : CV_8UC1, cv::Scalar::all(0));
    }
    const cv::Mat got = zrd::decodePayload(png.data(), png.size(), zrd::COMPRESS_PNG, rows, cols, into);

    // libpng, for a PNG image of the requested size (other formats are
    // never handed to OpenCV by the payload decoding).
    static const uint8_t sig[8] = {0x89, 'P', 'N', 'G', 0x0D, 0x0A, 0x1A, 0x0A};
    cv::Mat ref;
    if (png.size() >= 24 && std::memcmp(png.data(), sig, 8) == 0 && std::memcmp(png.data() + 12, "IHDR", 4) == 0) {
        try {
            ref = cv::imdecode(cv::Mat(1, int(png.size()), CV_8U, png.data()), cv::IMREAD_ANYCOLOR);
        } catch (const cv::Exception &) {
            ref = cv::Mat();
        }
    }
    if (!ref.empty() && (ref.rows != rows || ref.cols != cols)) {
        ref = cv::Mat();
    }
    const bool same = (got.empty() && ref.empty()) ||
                      (!got.empty() && !ref.empty() && got.type() == ref.type() &&
                       cv::norm(got, ref, cv::NORM_INF) == 0.0);
    if (!same) {
        std::fprintf(stderr, "PNG payload decodes to %s, libpng to %s\n", got.empty() ? "nothing" : "an image",
                     ref.empty() ? "nothing" : "an image");
        std::abort();
    }
    return 0;
}

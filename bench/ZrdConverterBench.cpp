// Scan conversion throughput: a synthetic PTX scan (columns x rows given as
// the arguments, 10,000 x 5,000 for the full-size case) converted into a
// scan container and a scan index by the converter's own code, next to the
// PTX reader alone and a plain std::from_chars parse of the same file in the
// same run. Throughput counters are bytes of PTX text per second.
//
// The file is written once per size into a temporary folder.

#include "ScanConverter.h"
#include "block/ScanLineBlock.h"
#include "ptx/PtxSource.h"
#include "source/ScanSourceProperties.h"

#include "BenchSize.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <charconv>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <vector>

namespace {

int qtArgc = 1;
char qtName[] = "ZrdConverterBench";
char *qtArgv[] = {qtName, nullptr};
QCoreApplication qtApp(qtArgc, qtArgv);

QTemporaryDir &workDir()
{
    static QTemporaryDir dir;
    return dir;
}

// A scan as a scanner exports it: points on a sphere-like room of 3 to 25 m
// with millimetre digits, reflectance, a ring without returns at the top.
QString ptxFile(int cols, int rows)
{
    static std::map<std::pair<int, int>, QString> files;
    const auto key = std::make_pair(cols, rows);
    if (files.count(key)) {
        return files[key];
    }
    const QString path = workDir().path() + QStringLiteral("/scan_%1x%2.ptx").arg(cols).arg(rows);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return QString();
    }
    file.write(QByteArray::number(cols) + "\n" + QByteArray::number(rows) +
               "\n512345.678 5412345.123 312.5\n1 0 0\n0 1 0\n0 0 1\n"
               "0.866025 0.5 0 0\n-0.5 0.866025 0 0\n0 0 1 0\n512345.678 5412345.123 312.5 1\n");
    std::vector<char> buffer;
    buffer.reserve(size_t(64) * rows + 64);
    char number[32];
    auto put = [&](double v, int decimals) {
        const std::to_chars_result r = std::to_chars(number, number + sizeof number, v, std::chars_format::fixed, decimals);
        buffer.insert(buffer.end(), number, r.ptr);
    };
    for (int c = 0; c < cols; ++c) {
        buffer.clear();
        const double az = 2.0 * M_PI * c / cols;
        for (int k = 0; k < rows; ++k) {
            const double el = (-60.0 + 150.0 * k / rows) * M_PI / 180.0;
            if (k >= rows - rows / 50) {
                buffer.insert(buffer.end(), {'0', ' ', '0', ' ', '0', ' ', '0', '.', '5', '\n'});
                continue;
            }
            const double range = 3.0 + 22.0 * (0.5 + 0.5 * std::sin(3 * az) * std::cos(2 * el));
            put(range * std::cos(el) * std::cos(az), 4);
            buffer.push_back(' ');
            put(range * std::cos(el) * std::sin(az), 4);
            buffer.push_back(' ');
            put(range * std::sin(el), 4);
            buffer.push_back(' ');
            put(0.2 + 0.6 * (0.5 + 0.5 * std::cos(az * 7 + el)), 6);
            buffer.push_back('\n');
        }
        file.write(buffer.data(), qint64(buffer.size()));
    }
    file.close();
    files[key] = path;
    return path;
}

void setBytes(benchmark::State &state, const QString &path)
{
    state.SetBytesProcessed(int64_t(state.iterations()) * QFileInfo(path).size());
    state.counters["ptx_MB"] = double(QFileInfo(path).size()) / 1e6;
}

// The converter's job: reader, container (default properties) and index.
void BM_ConvertPtx(benchmark::State &state)
{
    const QString path = ptxFile(int(state.range(0)), int(state.range(1)));
    const QString out = workDir().path() + "/out";
    for (auto _ : state) {
        QDir(out).removeRecursively();
        QDir().mkpath(out);
        ScanConverter converter;
        auto props = std::make_shared<ScanSourceProperties>();
        if (!converter.open({path}, props) || !converter.convert({0}, out + "/scans.zrdx").ok) {
            state.SkipWithError("conversion failed");
            break;
        }
    }
    setBytes(state, path);
}

// The PTX reader alone: every block of the scan.
void BM_ReadPtxBlocks(benchmark::State &state)
{
    const QString path = ptxFile(int(state.range(0)), int(state.range(1)));
    double sum = 0;
    for (auto _ : state) {
        PtxSource source;
        source.setProperties(std::make_shared<ScanSourceProperties>());
        if (source.openFiles({path}) != ScanSource::OPEN_OK || source.openScan(0) != 0) {
            state.SkipWithError("open failed");
            break;
        }
        for (;;) {
            auto block = std::make_shared<zrd::ScanLineBlock>();
            source.readBlock(0, block);
            if (!block) {
                break;
            }
            sum += block->X(0, 0);
        }
    }
    benchmark::DoNotOptimize(sum);
    setBytes(state, path);
}

// The floor: the file read in large pieces and every field of every line
// parsed by std::from_chars, nothing checked or stored.
void BM_FromCharsParse(benchmark::State &state)
{
    const QString path = ptxFile(int(state.range(0)), int(state.range(1)));
    double sum = 0;
    std::vector<char> buffer(size_t(1) << 22);
    for (auto _ : state) {
        std::FILE *f = std::fopen(QFile::encodeName(path).constData(), "rb");
        size_t keep = 0;
        for (;;) {
            const size_t got = std::fread(buffer.data() + keep, 1, buffer.size() - keep, f);
            const size_t len = keep + got;
            const char *p = buffer.data();
            const char *end = p + len;
            const char *lastLine = p;
            while (p < end) {
                const char *nl = static_cast<const char *>(std::memchr(p, '\n', size_t(end - p)));
                if (!nl) {
                    break;
                }
                while (p < nl) {
                    while (p < nl && *p == ' ') {
                        ++p;
                    }
                    double v = 0;
                    const std::from_chars_result r = std::from_chars(p, nl, v);
                    sum += v;
                    p = r.ptr == p ? nl : r.ptr;
                }
                p = nl + 1;
                lastLine = p;
            }
            keep = size_t(end - lastLine);
            std::memmove(buffer.data(), lastLine, keep);
            if (got == 0) {
                break;
            }
        }
        std::fclose(f);
    }
    benchmark::DoNotOptimize(sum);
    setBytes(state, path);
}

// A small scan for quick runs and the full-size scan of 10,000 columns by
// 5,000 rows (about 1.8 GB of text; select it with --benchmark_filter=10000).
#define KV_PTX_SMALL ->Args({1000, 500})->Unit(benchmark::kMillisecond)->UseRealTime()
#define KV_PTX_FULL ->Args({kvbench::scaled(10000, 20), kvbench::scaled(5000, 20)})->Unit(benchmark::kMillisecond)->Iterations(1)->UseRealTime()
BENCHMARK(BM_FromCharsParse) KV_PTX_SMALL;
BENCHMARK(BM_ReadPtxBlocks) KV_PTX_SMALL;
BENCHMARK(BM_ConvertPtx) KV_PTX_SMALL;
BENCHMARK(BM_FromCharsParse) KV_PTX_FULL;
BENCHMARK(BM_ReadPtxBlocks) KV_PTX_FULL;
BENCHMARK(BM_ConvertPtx) KV_PTX_FULL;

} // namespace

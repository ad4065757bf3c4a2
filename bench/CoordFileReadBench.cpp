// Reading a coordinate file into the import dialog's table model, next to a
// plain std::from_chars parse of the same file (three doubles per line into
// one vector) in the same run. Files of 10^6 and 10^7 lines, three numbers
// each. Counters: seconds and peak resident growth (MB, peak reset through
// /proc/self/clear_refs before each run) of both, and their ratios
// "time_ratio" and "mem_ratio" (model / from_chars).

#include "dialogs/CoordRowModel.h"

#include "PrivateFolders.h"

#include "BenchSize.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>

#include <charconv>
#include <chrono>
#include <climits>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

namespace {

// QCoreApplication keeps referring to argc and argv, so they must live as long as it does and be
// initialised first. The name is a writable array because argv takes char pointers.
int qtArgc = 1;
char qtName[] = "CoordFileReadBench";
char *qtArgv[] = {qtName, nullptr};
QCoreApplication qtApp(qtArgc, qtArgv);
// Declared after the application and therefore destroyed before it.
kvbench::PrivateFolders g_folders;

// kB of a line of /proc/self/status ("VmHWM:", "VmRSS:").
long statusKb(const char *key)
{
    std::ifstream in("/proc/self/status");
    std::string line;
    const std::size_t n = std::strlen(key);
    while (std::getline(in, line)) {
        if (line.compare(0, n, key) == 0) {
            // stol skips the blanks after the key and stops at the unit, so a rest of "  123456
            // kB" gives 123456.
            return std::stol(line.substr(n));
        }
    }
    return 0;
}

// Writing 5 lowers the kernel's recorded peak (VmHWM) to the current resident size. Without it the
// second measurement would still show the peak of the first. The temporary stream is flushed and
// closed at the end of the statement.
void resetPeak()
{
    std::ofstream("/proc/self/clear_refs") << "5";
}

// The line count is part of the name, so each size has its own file and a repeated call reuses it.
QString makeFile(long lines)
{
    const QString path = QString::fromUtf8(g_folders.root) + QStringLiteral("/points_%1.xyz").arg(lines);
    if (QFile::exists(path)) {
        return path;
    }
    std::FILE *f = std::fopen(path.toLocal8Bit().constData(), "wb");
    // A fixed start value makes the file the same in every run. It must not be zero, because the
    // xorshift steps below would then stay at zero.
    unsigned long long state = 88172645463325252ull;
    char line[96];
    for (long i = 0; i < lines; ++i) {
        state ^= state << 13;
        state ^= state >> 7;
        state ^= state << 17;
        // Each column draws on the state from a different bit upwards. The remainder is taken
        // before the division, so the first column runs from 100000 to about 242857. The longest
        // line has 31 characters, well within the buffer.
        const int n = std::snprintf(line, sizeof line, "%.3f %.3f %.3f\n", 100000.0 + (state % 1000000) / 7.0,
                                    200000.0 + (state >> 20) % 1000000 / 11.0, 300.0 + (state >> 40) % 100000 / 13.0);
        std::fwrite(line, 1, static_cast<std::size_t>(n), f);
    }
    std::fclose(f);
    return path;
}

// The plain parse: chunks, lines, three from_chars per line.
std::size_t fromCharsParse(const QString &path, std::vector<double> &out)
{
    std::FILE *f = std::fopen(path.toLocal8Bit().constData(), "rb");
    std::vector<char> chunk(1 << 20);
    // Holds the start of a line that a chunk boundary has cut. If one chunk ends in "100000.1" and
    // the next begins with "23 2 3", the parser sees "100000.123 2 3".
    std::string carry;
    const auto line = [&out](const char *p, const char *end) {
        for (int k = 0; k < 3; ++k) {
            // from_chars does not skip leading blanks itself.
            while (p < end && *p == ' ') {
                ++p;
            }
            double v = 0.0;
            const auto r = std::from_chars(p, end, v);
            if (r.ec != std::errc()) {
                return;
            }
            out.push_back(v);
            p = r.ptr;
        }
    };
    std::size_t got;
    while ((got = std::fread(chunk.data(), 1, chunk.size(), f)) > 0) {
        const char *p = chunk.data();
        const char *end = p + got;
        while (const char *nl = static_cast<const char *>(std::memchr(p, '\n', end - p))) {
            if (!carry.empty()) {
                carry.append(p, nl);
                line(carry.data(), carry.data() + carry.size());
                carry.clear();
            } else {
                line(p, nl);
            }
            p = nl + 1;
        }
        // Keeps the unfinished tail for the next chunk. Lines are parsed at their newline, so the
        // file must end in one, as those from makeFile() do.
        carry.append(p, end);
    }
    std::fclose(f);
    return out.size() / 3;
}

void BM_CoordFileRead(benchmark::State &state)
{
    const long lines = state.range(0);
    const QString path = makeFile(lines);
    double modelSeconds = 0.0;
    double plainSeconds = 0.0;
    double modelMb = 0.0;
    double plainMb = 0.0;
    for (auto _ : state) {
        {
            // The base is read before the peak is reset, and the peak while the model is still
            // alive. A base of 50 000 kB and a peak of 152 400 kB give 100 MB.
            const long base = statusKb("VmRSS:");
            resetPeak();
            const auto t0 = std::chrono::steady_clock::now();
            CoordRowModel model;
            QFile file(path);
            file.open(QIODevice::ReadOnly);
            const auto result = model.readText(file, CoordRowModel::SEP_WHITESPACE, CoordRowModel::DEC_DOT, INT_MAX);
            modelSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            modelMb = (statusKb("VmHWM:") - base) / 1024.0;
            if (result.rows != lines) {
                state.SkipWithError("model read a wrong row count");
            }
            benchmark::DoNotOptimize(model.field(result.rows - 1, 2));
        }
        {
            const long base = statusKb("VmRSS:");
            resetPeak();
            const auto t0 = std::chrono::steady_clock::now();
            // Nothing is reserved, so the peak includes the moments when the vector holds its old
            // and new buffers while growing.
            std::vector<double> values;
            const std::size_t rows = fromCharsParse(path, values);
            plainSeconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
            plainMb = (statusKb("VmHWM:") - base) / 1024.0;
            if (rows != static_cast<std::size_t>(lines)) {
                state.SkipWithError("plain parse read a wrong row count");
            }
            benchmark::DoNotOptimize(values.data());
        }
    }
    // The loop assigns these values instead of summing them, so they describe the last iteration,
    // which is the single one registered below.
    state.counters["model_s"] = modelSeconds;
    state.counters["from_chars_s"] = plainSeconds;
    state.counters["time_ratio"] = modelSeconds / plainSeconds;
    state.counters["model_MB"] = modelMb;
    state.counters["from_chars_MB"] = plainMb;
    state.counters["mem_ratio"] = modelMb / plainMb;
}

// A hundredth of the lines in a smoke run.
BENCHMARK(BM_CoordFileRead)->Arg(kvbench::scaled(1000000, 100))->Arg(kvbench::scaled(10000000, 100))->Iterations(1)->Unit(benchmark::kSecond);

} // namespace

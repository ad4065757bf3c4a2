// Reading a DXF drawing at the CAD converter's entity bound: one POLYLINE of
// 1,000,000 segments (a 39 MB file) read by the converter program into its
// element exchange file, next to python3-ezdxf reading the same file, in the
// same run. Each is a child process, waited for with wait4; the counter
// "peak_MB" is its peak resident size, the memory the read takes.
//
// The file is written once into a temporary folder. Segments are given as
// the argument (1,000,000 for the bound).

#include "ChildProcess.h"
#include "PrivateFolders.h"

#include "BenchSize.h"

#include <benchmark/benchmark.h>

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QTemporaryDir>

#include <map>
#include <string>
#include <vector>

#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using kvbench::ChildRun;
using kvbench::runChild;

kvbench::PrivateFolders privateFolders;

QTemporaryDir &workDir()
{
    static QTemporaryDir dir;
    return dir;
}

// A POLYLINE of segments + 1 vertices along x, as a CAD program writes one.
QString polylineFile(int segments)
{
    static std::map<int, QString> files;
    if (files.count(segments)) {
        return files[segments];
    }
    const QString path = workDir().path() + QStringLiteral("/polyline_%1.dxf").arg(segments);
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return QString();
    }
    QByteArray text = "0\nSECTION\n2\nENTITIES\n0\nPOLYLINE\n8\n0\n66\n1\n70\n8\n";
    for (int i = 0; i <= segments; ++i) {
        text += "0\nVERTEX\n8\n0\n10\n" + QByteArray::number(i) + "\n20\n" + QByteArray::number(i % 7) +
                "\n30\n0\n70\n32\n";
        if (text.size() > (1 << 20)) {
            file.write(text);
            text.clear();
        }
    }
    text += "0\nSEQEND\n0\nENDSEC\n0\nEOF\n";
    file.write(text);
    files[segments] = path;
    return path;
}

void report(benchmark::State &state, const ChildRun &run)
{
    state.counters["peak_MB"] = double(run.peakKb) / 1024.0;
}

void BM_Kvo2DwgReadsPolyline(benchmark::State &state)
{
    const QString dxf = polylineFile(int(state.range(0)));
    const std::string exchange = (workDir().path() + QStringLiteral("/exchange.bin")).toStdString();
    ChildRun run;
    for (auto _ : state) {
        run = runChild({KV_KVO2DWG_BIN, "-i", dxf.toStdString(), "-o", "qvp", "--idwg", exchange});
        if (run.exitCode != 0) {
            state.SkipWithError("Kvo2Dwg did not read the drawing");
            return;
        }
    }
    report(state, run);
    state.counters["segments"] = double(state.range(0));
}
// A polyline of 1,000,000 vertices; a hundredth in a smoke run.
const int kVertices = kvbench::scaled(1000000, 100);
BENCHMARK(BM_Kvo2DwgReadsPolyline)->Arg(kVertices)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

// The nearest library doing the same work: ezdxf reading the drawing into
// its entities and walking the polyline's vertices.
void BM_EzdxfReadsPolyline(benchmark::State &state)
{
    const QString dxf = polylineFile(int(state.range(0)));
    const std::string script = "import sys, ezdxf\n"
                               "doc = ezdxf.readfile(sys.argv[1])\n"
                               "n = sum(len(list(e.vertices)) for e in doc.modelspace().query('POLYLINE'))\n";
    ChildRun run;
    for (auto _ : state) {
        run = runChild({"/usr/bin/python3", "-c", script, dxf.toStdString()});
        if (run.exitCode != 0) {
            state.SkipWithError("python3 with ezdxf could not read the drawing (package python3-ezdxf)");
            return;
        }
    }
    report(state, run);
}
BENCHMARK(BM_EzdxfReadsPolyline)->Arg(kVertices)->Iterations(1)->Unit(benchmark::kSecond)->UseRealTime();

} // namespace

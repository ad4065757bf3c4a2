// Cost on the GUI thread of the change test the CAD hand-over runs for every
// changed element, on a vectorizer group of 10 000 lines (a polyline grid
// whose lines share their points): building the element's XML form,
// writing it as text and its CRC-32. For scale, QDomDocument::toByteArray of
// the same document alone; "ratio" is the change test's time over that.
#include "plugins/PlugInExport.h"
#include "plugins/PlugInExportDravel.h"

#include "elements/ElementFactory.h"
#include "elements/vector/ElementVecLine.h"
#include "elements/vector/ElementVecPoint.h"
#include "elements/vector/ElementVectorizerGroup.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <random>

namespace {

std::shared_ptr<ElementVectorizerGroup> drawing()
{
    static const std::shared_ptr<ElementVectorizerGroup> group = [] {
        const auto factory = ElementFactory::getInstance();
        auto out = std::dynamic_pointer_cast<ElementVectorizerGroup>(factory->createElement(1041));
        std::mt19937 rng(47);
        std::uniform_real_distribution<double> jitter(-0.2, 0.2);
        // 100 rows of 101 points joined by 100 lines each.
        for (int row = 0; row < 100; ++row) {
            std::shared_ptr<ElementVecPoint> previous;
            for (int col = 0; col <= 100; ++col) {
                auto p = std::dynamic_pointer_cast<ElementVecPoint>(factory->createElement(1042));
                p->setPosition((cv::Mat_<double>(4, 1) << col + jitter(rng), row + jitter(rng), 0.0, 1.0));
                if (previous) {
                    auto line = std::dynamic_pointer_cast<ElementVecLine>(factory->createElement(1043));
                    line->addChild(previous);
                    line->addChild(p);
                    out->addChild(line);
                }
                previous = p;
            }
        }
        return out;
    }();
    return group;
}

template <class F>
double secondsPerCall(F f, int calls)
{
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < calls; ++i) {
        f();
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / calls;
}

void BM_ChangeTest(benchmark::State &state)
{
    const auto group = drawing();
    PlugInExportDravel connector;
    for (auto _ : state) {
        benchmark::DoNotOptimize(connector.testChanged(group));
    }
    const QDomDocument document = PlugInExport::snapshotXml(group);
    const double plain = secondsPerCall([&document] { benchmark::DoNotOptimize(document.toByteArray(1)); }, 10);
    const double ours = secondsPerCall([&] { benchmark::DoNotOptimize(connector.testChanged(group)); }, 10);
    state.counters["ms_per_call"] = ours * 1e3;
    state.counters["to_byte_array_ms"] = plain * 1e3;
    state.counters["ratio"] = ours / plain;
}

} // namespace

BENCHMARK(BM_ChangeTest)->Unit(benchmark::kMillisecond);

// Cost on the GUI thread of the change test the CAD hand-over runs for every
// element it is given, on a vectorizer group of 10 000 lines (a polyline grid
// whose lines share their points). BM_ChangeTest moves one point before every
// test, so each call meets a changed drawing; BM_UnchangedTest tests the same
// drawing again. For scale, QDomDocument::toByteArray of the drawing's
// XML form alone ("ratio" is the change test's time over that) and the CRC-32
// of the whole XML form written as text ("xml_checksum_ms").
#include "plugins/PlugInExport.h"
#include "plugins/PlugInExportDravel.h"

#include "elements/ElementFactory.h"
#include "elements/vector/ElementVecLine.h"
#include "elements/vector/ElementVecPoint.h"
#include "elements/vector/ElementVectorizerGroup.h"
#include "util/Crc32.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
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

// Moves one point of the drawing back and forth.
void nudge(const std::shared_ptr<ElementVectorizerGroup> &group)
{
    static int calls = 0;
    const auto point = group->lines().at(5000)->getPoint(0);
    point->setPosition((cv::Mat_<double>(4, 1) << 50.0 + (++calls % 2) * 1e-3, 49.0, 0.0, 1.0));
}

void report(benchmark::State &state, const std::function<void()> &test)
{
    const auto group = drawing();
    const QDomDocument document = PlugInExport::snapshotXml(group);
    const double plain = secondsPerCall([&document] { benchmark::DoNotOptimize(document.toByteArray(1)); }, 10);
    const double xml = secondsPerCall(
        [&group] {
            const QByteArray bytes = PlugInExport::snapshotXml(group).toByteArray(1);
            benchmark::DoNotOptimize(crc32(quint32(0), static_cast<const void *>(bytes.constData()),
                                           std::size_t(bytes.size())));
        },
        10);
    const double ours = secondsPerCall(test, 20);
    state.counters["ms_per_call"] = ours * 1e3;
    state.counters["to_byte_array_ms"] = plain * 1e3;
    state.counters["xml_checksum_ms"] = xml * 1e3;
    state.counters["ratio"] = ours / plain;
}

void BM_ChangeTest(benchmark::State &state)
{
    const auto group = drawing();
    PlugInExportDravel connector;
    bool changed = true;
    const auto test = [&] {
        nudge(group);
        changed = changed && connector.testChanged(group);
    };
    for (auto _ : state) {
        test();
    }
    report(state, test);
    if (!changed) {
        state.SkipWithError("a changed drawing tested as unchanged");
    }
}

void BM_UnchangedTest(benchmark::State &state)
{
    const auto group = drawing();
    PlugInExportDravel connector;
    connector.testChanged(group);
    bool unchanged = true;
    const auto test = [&] { unchanged = unchanged && !connector.testChanged(group); };
    for (auto _ : state) {
        test();
    }
    report(state, test);
    if (!unchanged) {
        state.SkipWithError("an unchanged drawing tested as changed");
    }
}

} // namespace

BENCHMARK(BM_ChangeTest)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_UnchangedTest)->Unit(benchmark::kMillisecond);

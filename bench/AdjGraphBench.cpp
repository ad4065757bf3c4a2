// The adjacency graph in quality mode over 300 scans: the longest time
// slice (how long the window can be held at once) and the time until every
// cell is computed, with the slices started back to back and with the
// graph's own tick interval added. The reference is a plain loop of the same
// pair computations in the same run; "ratio" is the graph's computing time
// over the loop's.
#include "defs/ElementTypes.h"
#include "elements/ElementFactory.h"
#include "elements/ElementFeature.h"
#include "elements/ElementRegistration.h"
#include "elements/ElementScan.h"
#include "geometry/Poses.h"
#include "registration/MVCAdjGraphView.h"
#include "task/ConstellationTask.h"

#include <QApplication>

#include "BenchApplication.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <random>

namespace {

constexpr int kScans = 300;
// Each scan shares five spheres with each of its next two scans.
constexpr int kNeighbours = 2;
constexpr int kShared = 5;

QApplication &app()
{
    return kvbench::application("AdjGraphBench");
}

void quiet(QtMsgType, const QMessageLogContext &, const QString &) {}

std::shared_ptr<ElementRegistration> makeProject()
{
    auto factory = ElementFactory::getInstance();
    auto registration =
        std::dynamic_pointer_cast<ElementRegistration>(factory->createElement(qvdefs::TYPE_REGISTRATION));
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> place(-15.0, 15.0);
    std::normal_distribution<double> noise(0.0, 0.002);
    QVector<std::shared_ptr<ElementScan>> scans;
    for (int i = 0; i < kScans; ++i) {
        auto scan = std::dynamic_pointer_cast<ElementScan>(factory->createElement(qvdefs::TYPE_SCAN));
        scan->setScanID(i + 1);
        scan->setName(QStringLiteral("Scan%1").arg(i, 3, 10, QLatin1Char('0')));
        registration->assignScanToGroup(QStringLiteral("Cluster%1").arg(i / 50), scan);
        scans.append(scan);
    }
    for (int i = 0; i < kScans; ++i) {
        for (int k = 1; k <= kNeighbours && i + k < kScans; ++k) {
            const cv::Mat_<double> motion(
                cv::Pose2Motion((cv::Mat_<double>(6, 1) << 8, -3, 0.1, 0.01, -0.02, 0.4 * k), false));
            for (int f = 0; f < kShared; ++f) {
                const cv::Mat_<double> p = (cv::Mat_<double>(4, 1) << place(rng), place(rng), place(rng) / 5, 1);
                cv::Mat_<double> q = motion * p;
                for (int r = 0; r < 3; ++r) {
                    q(r) += noise(rng);
                }
                const QString name = QStringLiteral("S%1_%2_%3").arg(i).arg(k).arg(f);
                for (const auto &[scan, position] : {std::make_pair(scans.at(i), p), std::make_pair(scans.at(i + k), q)}) {
                    auto feature =
                        std::dynamic_pointer_cast<ElementFeature>(factory->createElement(qvdefs::TYPE_SPHERE));
                    feature->setName(name);
                    feature->setPosition(cv::Mat_<double>(position.clone()));
                    feature->setPositionCovariance(cv::Mat_<double>::eye(3, 3) * 1e-6);
                    scan->addChild(feature);
                }
            }
        }
    }
    return registration;
}

void release(const std::shared_ptr<Element> &root)
{
    for (const auto &element : root->getChildren(Element::TYPE_ABSTRACT, true)) {
        element->clearRelations();
    }
    root->clearRelations();
}

void BM_QualityMatrix300(benchmark::State &state)
{
    app();
    const QtMessageHandler previous = qInstallMessageHandler(quiet);
    const std::shared_ptr<ElementRegistration> registration = makeProject();
    using Clock = std::chrono::steady_clock;
    using Ms = std::chrono::duration<double, std::milli>;
    double plain = 0, graphTotal = 0, longest = 0, wall = 0;
    int ticks = 0;
    for (auto _ : state) {
        MVCAdjGraphView view;
        view.mode = MVCAdjGraphView::MODE_QUALITY;
        view.updateElement(registration);
        const int n = view.matrixSize();

        // The same calls, in the graph's order, in a plain loop.
        const auto plainStart = Clock::now();
        double sink = 0;
        for (int b = 0; b < n; ++b) {
            for (int i = 0; i < n; ++i) {
                if (i == b) {
                    continue;
                }
                const auto pair = view.getScanPair(MVCAdjGraphView::makeKey(b, i));
                int count = 0;
                sink += ConstellationTask::computeRelativeQuality(pair.first, pair.second, count, 20.0);
            }
        }
        benchmark::DoNotOptimize(sink);
        plain = Ms(Clock::now() - plainStart).count();

        graphTotal = longest = 0;
        ticks = 0;
        double lastTick = 0;
        while (view.pendingCount() > 0) {
            const auto tickStart = Clock::now();
            view.updateConnections();
            lastTick = Ms(Clock::now() - tickStart).count();
            graphTotal += lastTick;
            longest = std::max(longest, lastTick);
            ++ticks;
        }
        // With the timer, one slice starts every tick interval.
        wall = (ticks - 1) * double(MVCAdjGraphView::TickMs) + lastTick;
        state.SetIterationTime(graphTotal / 1000.0);
    }
    qInstallMessageHandler(previous);
    release(registration);
    state.counters["scans"] = kScans;
    state.counters["plain_loop_ms"] = plain;
    state.counters["graph_compute_ms"] = graphTotal;
    state.counters["ratio"] = plain > 0 ? graphTotal / plain : 0;
    state.counters["longest_tick_ms"] = longest;
    state.counters["ticks"] = ticks;
    state.counters["complete_with_timer_ms"] = wall;
}

} // namespace

BENCHMARK(BM_QualityMatrix300)->Unit(benchmark::kMillisecond)->Iterations(1)->UseManualTime();

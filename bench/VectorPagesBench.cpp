// The property pages of vector drawings on a drawing of 100,000 points in
// 10,000 closed loops of ten lines each. "ratio" = the page's time over the
// element model's own pass over the same elements (MVCModelBase::updateElement
// with children, no views registered) in the same run.
#include "pages/PropVectorizerGroup.h"

#include "defs/ElementTypes.h"
#include "elements/ElementFactory.h"
#include "elements/vector/ElementVecLine.h"
#include "elements/vector/ElementVecPoint.h"
#include "elements/vector/ElementVectorizerGroup.h"
#include "mvc/MVCModelBase.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QSpinBox>

#include <chrono>
#include <memory>

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kLoops = 10000;
constexpr int kPointsPerLoop = 10;

QApplication &app()
{
    static int argc = 1;
    static char name[] = "VectorPagesBench";
    static char *argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication application(argc, argv);
    return application;
}

double seconds(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double>(b - a).count();
}

std::shared_ptr<ElementVecPoint> point(double x, double y)
{
    auto p = std::dynamic_pointer_cast<ElementVecPoint>(
        ElementFactory::getInstance()->createElement(qvdefs::TYPE_VECPOINT));
    p->setPosition(cv::Mat((cv::Mat_<double>(4, 1) << x, y, 0.0, 1.0)));
    return p;
}

// Loop i is a decagon around (3 i mod 300, 3 (i / 100)).
std::shared_ptr<ElementVectorizerGroup> drawing()
{
    auto group = std::dynamic_pointer_cast<ElementVectorizerGroup>(
        ElementFactory::getInstance()->createElement(qvdefs::TYPE_VECTORIZERGROUP));
    for (int loop = 0; loop < kLoops; ++loop) {
        const double cx = 3.0 * (loop % 100);
        const double cy = 3.0 * (loop / 100);
        QList<std::shared_ptr<ElementVecPoint>> points;
        for (int k = 0; k < kPointsPerLoop; ++k) {
            const double a = 2.0 * M_PI * k / kPointsPerLoop;
            points.append(point(cx + std::cos(a), cy + std::sin(a)));
        }
        for (int k = 0; k < kPointsPerLoop; ++k) {
            auto line = std::dynamic_pointer_cast<ElementVecLine>(
                ElementFactory::getInstance()->createElement(qvdefs::TYPE_VECLINE));
            line->addChild(points[k]);
            line->addChild(points[(k + 1) % kPointsPerLoop]);
            group->addChild(line);
        }
    }
    return group;
}

void BM_VectorDrawingPageRefill(benchmark::State &state)
{
    app();
    static const std::shared_ptr<ElementVectorizerGroup> group = drawing();
    MVCModelBase model;
    PropVectorizerGroup page;
    double ours = 0;
    double reference = 0;
    for (auto _ : state) {
        const auto t0 = Clock::now();
        page.updateView(group);
        const auto t1 = Clock::now();
        model.updateElement(group, true);
        const auto t2 = Clock::now();
        ours += seconds(t0, t1);
        reference += seconds(t1, t2);
    }
    benchmark::DoNotOptimize(page.form().sb_points->value());
    const double n = double(state.iterations());
    state.counters["points"] = page.form().sb_points->value();
    state.counters["lines"] = page.form().sb_lines->value();
    state.counters["ms_refill"] = 1000 * ours / n;
    state.counters["ms_model_pass"] = 1000 * reference / n;
    state.counters["ratio"] = ours / reference;
}
BENCHMARK(BM_VectorDrawingPageRefill)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

// The property pages of vector drawings. The drawing page's refill on a
// drawing of 100,000 points in 10,000 closed loops of ten lines each, as a
// ratio to the element model's own pass over the same elements
// (MVCModelBase::updateElement with children, no views registered). One edit
// on the vector line page in a drawing of 100,000 elements (50,000 points and
// lines), as a ratio to MVCModelBase::updateElements of the same neighbour
// list alone. Both in the same run.
#include "pages/PropVecLine.h"
#include "pages/PropVectorizerGroup.h"
#include "pages/VectorPageSupport.h"

#include "ProjectManager.h"
#include "widgets/QMetricDoubleSpinBox.h"

#include "defs/ElementTypes.h"
#include "elements/ElementFactory.h"
#include "elements/vector/ElementVecLine.h"
#include "elements/vector/ElementVecPoint.h"
#include "elements/vector/ElementVectorizerGroup.h"
#include "mvc/MVCModelBase.h"

#include "BenchApplication.h"

#include "BenchSize.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QSpinBox>

#include <chrono>
#include <memory>

namespace {

using Clock = std::chrono::steady_clock;

const int kLoops = kvbench::scaled(10000, 100); // a hundredth in a smoke run
constexpr int kPointsPerLoop = 10;

QApplication &app()
{
    return kvbench::application("VectorPagesBench");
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
std::shared_ptr<ElementVectorizerGroup> drawing(int kLoops = ::kLoops)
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
    // A drawing of this run's own: the model of a run empties the drawing it
    // was given when it goes, so a drawing kept across repetitions would be
    // empty from the second on.
    const std::shared_ptr<ElementVectorizerGroup> group = drawing();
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

void BM_VectorLineEdit(benchmark::State &state)
{
    app();
    const std::shared_ptr<ElementVectorizerGroup> group = drawing(kLoops / 2);
    if (group->getChildList().isEmpty()) {
        state.SkipWithError("empty drawing");
        return;
    }
    MVCModelBase model;
    model.updateElement(group, true);
    MVCModelBase *previous = ProjectManager::getInstance()->getMVCModel();
    ProjectManager::getInstance()->setMVCModel(&model);
    // A line in the middle of the drawing: its end points are shared with
    // the neighbouring lines of its loop.
    const auto line = std::dynamic_pointer_cast<ElementVecLine>(group->getChildList().at(group->getChildList().size() / 2));
    PropVecLine page;
    page.updateView(line);
    const QList<std::shared_ptr<Element>> points{line->getPoint(0), line->getPoint(1)};
    const QList<std::shared_ptr<Element>> neighbours = vectorpages::parentsOf(points);
    double ours = 0;
    double reference = 0;
    double x = page.form().sp_leftX->value();
    for (auto _ : state) {
        x += 1e-3;
        page.form().sp_leftX->setValue(x);
        const auto t0 = Clock::now();
        emit page.form().sp_leftX->editingFinished();
        const auto t1 = Clock::now();
        model.updateElements(neighbours, true);
        const auto t2 = Clock::now();
        ours += seconds(t0, t1);
        reference += seconds(t1, t2);
    }
    ProjectManager::getInstance()->setMVCModel(previous);
    const double n = double(state.iterations());
    state.counters["elements"] = model.elementCount();
    state.counters["neighbours"] = neighbours.size();
    state.counters["us_edit"] = 1e6 * ours / n;
    state.counters["us_update_neighbours"] = 1e6 * reference / n;
    state.counters["ratio"] = ours / reference;
}
BENCHMARK(BM_VectorLineEdit)->Unit(benchmark::kMicrosecond)->Iterations(200);

} // namespace

// 2D view costs.
// BM_Snapping: one Alt-snapping search (the line search of one mouse move)
// on an 81 x 81 layout window, next to the three library steps it is built
// from on the same window in the same run: cv::GaussianBlur, Otsu
// cv::threshold and cv::ximgproc::thinning (Guo-Hall). Goal: under 10 ms per
// move.
// BM_ZoomStep: one zoom step of a viewer with 10,000 vector line and point
// items (every item is given the new resolution and the view
// repaints), next to a plain QGraphicsView zooming 10,000 path items;
// "ratio" = our time / reference; ms_ours_notify and ms_ours_paint split our
// time into the items' resolution work and the repaint.
#include "controller/LinePointFindAdapter.h"
#include "viewer2d/MVCViewer2d.h"

#include "elements/ElementBaseSection.h"
#include "elements/ElementFactory.h"
#include "elements/vector/ElementVecLine.h"
#include "elements/vector/ElementVecPoint.h"
#include "elements/vector/ElementVectorizerGroup.h"

#include "BenchApplication.h"

#include <benchmark/benchmark.h>

#include <QApplication>
#include <QGraphicsPathItem>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QPainter>
#include <QRandomGenerator>

#include <opencv2/imgproc.hpp>
#include <opencv2/ximgproc.hpp>

#include <chrono>

namespace {

using Clock = std::chrono::steady_clock;

QApplication &app()
{
    return kvbench::application("Viewer2dBench");
}

cv::Mat layoutWindow()
{
    cv::Mat window(81, 81, CV_8UC1, cv::Scalar(235));
    cv::RNG rng(7);
    cv::randn(window, 235, 12);
    cv::line(window, cv::Point(5, 70), cv::Point(78, 20), cv::Scalar(30), 2);
    cv::line(window, cv::Point(40, 0), cv::Point(44, 80), cv::Scalar(40), 1);
    return 255 - window;
}

double seconds(Clock::time_point a, Clock::time_point b)
{
    return std::chrono::duration<double>(b - a).count();
}

void BM_Snapping(benchmark::State &state)
{
    const cv::Mat window = layoutWindow();
    double ours = 0;
    double blur = 0;
    double otsu = 0;
    double thin = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        cv::Mat result;
        benchmark::DoNotOptimize(LinePointFindAdapter::detectEdge(window, result));
        auto t1 = Clock::now();
        cv::Mat blurred;
        cv::GaussianBlur(window, blurred, cv::Size(9, 9), 2.0, 2.0, cv::BORDER_REPLICATE);
        auto t2 = Clock::now();
        cv::Mat mask;
        cv::threshold(blurred, mask, 0, 255, cv::THRESH_BINARY | cv::THRESH_OTSU);
        auto t3 = Clock::now();
        cv::Mat skeleton;
        cv::ximgproc::thinning(mask, skeleton, cv::ximgproc::THINNING_GUOHALL);
        auto t4 = Clock::now();
        ours += seconds(t0, t1);
        blur += seconds(t1, t2);
        otsu += seconds(t2, t3);
        thin += seconds(t3, t4);
    }
    const double n = double(state.iterations());
    state.counters["ms_per_move"] = 1000 * ours / n;
    state.counters["ms_blur"] = 1000 * blur / n;
    state.counters["ms_otsu"] = 1000 * otsu / n;
    state.counters["ms_thinning"] = 1000 * thin / n;
    state.counters["ratio"] = ours / (blur + otsu + thin);
}
BENCHMARK(BM_Snapping)->Unit(benchmark::kMillisecond);

void BM_ZoomStep(benchmark::State &state)
{
    app();
    MVCViewer2d viewer;
    viewer.resize(800, 600);
    auto base = ElementFactory::getInstance()->createElement(1008);
    viewer.setViewType(MVCViewBase::WTYPE_LAYOUT);
    viewer.setBaseElement(base);
    auto group = ElementFactory::getInstance()->createElement(1041);
    base->addChild(group);
    viewer.updateElement(group);
    QRandomGenerator random(3);
    QGraphicsView plain;
    plain.resize(800, 600);
    auto *plainScene = new QGraphicsScene(&plain);
    plain.setScene(plainScene);
    auto vecPoint = [](QPointF p) {
        auto point = std::static_pointer_cast<ElementVecPoint>(ElementFactory::getInstance()->createElement(1042));
        point->setPosition((cv::Mat_<double>(4, 1) << p.x(), p.y(), 0, 1));
        return point;
    };
    // 3,334 lines with two points each: 10,002 vector items.
    const auto setupStart = Clock::now();
    for (int i = 0; i < 3334; ++i) {
        const QPointF a(random.bounded(1000.0), random.bounded(1000.0));
        const QPointF b = a + QPointF(1 + random.bounded(5.0), 1 + random.bounded(5.0));
        auto line = ElementFactory::getInstance()->createElement(1043);
        auto p0 = vecPoint(a);
        auto p1 = vecPoint(b);
        line->addChild(p0);
        line->addChild(p1);
        group->addChild(line);
        viewer.updateElement(line);
        viewer.updateElement(p0);
        viewer.updateElement(p1);
        for (const QLineF &l : {QLineF(a, b), QLineF(a, a + QPointF(0.05, 0.05)), QLineF(b, b + QPointF(0.05, 0.05))}) {
            QPainterPath path(l.p1());
            path.lineTo(l.p2());
            plainScene->addPath(path, QPen(Qt::black, 0));
        }
    }
    const double setup = seconds(setupStart, Clock::now());
    viewer.show();
    plain.show();
    viewer.fitInView();
    plain.fitInView(plainScene->itemsBoundingRect(), Qt::KeepAspectRatio);
    QImage target(800, 600, QImage::Format_ARGB32);
    double ours = 0;
    double oursNotify = 0;
    double reference = 0;
    bool in = true;
    for (auto _ : state) {
        const double f = in ? 1.2 : 1 / 1.2;
        in = !in;
        auto t0 = Clock::now();
        viewer.scale(f, f);
        viewer.updateViewRes();
        auto tn = Clock::now();
        {
            QPainter painter(&target);
            viewer.render(&painter);
        }
        auto t1 = Clock::now();
        plain.scale(f, f);
        {
            QPainter painter(&target);
            plain.render(&painter);
        }
        auto t2 = Clock::now();
        ours += seconds(t0, t1);
        oursNotify += seconds(t0, tn);
        reference += seconds(t1, t2);
    }
    state.counters["ms_ours"] = 1000 * ours / double(state.iterations());
    state.counters["ms_ours_notify"] = 1000 * oursNotify / double(state.iterations());
    state.counters["ms_ours_paint"] = 1000 * (ours - oursNotify) / double(state.iterations());
    state.counters["ms_plain"] = 1000 * reference / double(state.iterations());
    state.counters["ratio"] = ours / reference;
    // Adding the items to both views, once (mostly the viewer's side).
    state.counters["s_add_items"] = setup;
}
BENCHMARK(BM_ZoomStep)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

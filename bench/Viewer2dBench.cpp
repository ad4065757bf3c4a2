// 2D view costs.
// BM_Snapping: one Alt-snapping search (the line search of one mouse move)
// on an 81 x 81 layout window, next to the three library steps it is built
// from on the same window in the same run: cv::GaussianBlur, Otsu
// cv::threshold and cv::ximgproc::thinning (Guo-Hall). Goal: under 10 ms per
// move.
// BM_ZoomStep: one zoom step of a viewer with 10,000 element items (every
// item is re-notified for the new resolution and the view repaints), next to
// a plain QGraphicsView zooming 10,000 path items; "ratio" = our time /
// reference.
#include "items/QGBaseItem.h"
#include "strategies/LinePointFindAdapter.h"
#include "viewer2d/MVCViewer2d.h"

#include "elements/ElementBaseSection.h"
#include "elements/ElementFactory.h"
#include "elements/ElementSelect.h"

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
    static int argc = 1;
    static char name[] = "Viewer2dBench";
    static char *argv[] = {name, nullptr};
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static QApplication application(argc, argv);
    return application;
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

// A small selectable item drawing its element's rectangle (the real item
// classes of vector lines join the table later; the zoom path is the same).
class BoxItem : public QGBaseItem
{
public:
    BoxItem()
        : QGBaseItem(nullptr, 1043)
    {
    }
    void notify(std::shared_ptr<Element> element) override
    {
        QGBaseItem::notify(element);
        auto select = std::static_pointer_cast<ElementSelect>(element);
        setBoundRect(select->getRect(), true, 2);
    }
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *) override
    {
        painter->setPen(QPen(Qt::black, 2 * getViewResolution()));
        painter->drawLine(boundingRect().topLeft(), boundingRect().bottomRight());
    }
};

class BenchViewer : public MVCViewer2d
{
public:
    QGBaseItem *createViewItem(std::shared_ptr<Element>) override
    {
        auto *item = new BoxItem;
        configureItem(item, 5);
        return item;
    }
};

void BM_ZoomStep(benchmark::State &state)
{
    app();
    BenchViewer viewer;
    viewer.resize(800, 600);
    auto base = ElementFactory::getInstance()->createElement(1008);
    viewer.setViewType(MVCViewBase::WTYPE_LAYOUT);
    viewer.setBaseElement(base);
    QRandomGenerator random(3);
    QGraphicsView plain;
    plain.resize(800, 600);
    auto *plainScene = new QGraphicsScene(&plain);
    plain.setScene(plainScene);
    for (int i = 0; i < 10000; ++i) {
        auto element = std::make_shared<ElementSelect>();
        element->setFlags(Element::DEFAULT_FLAGS);
        const QRectF r(random.bounded(1000.0), random.bounded(1000.0), 1 + random.bounded(5.0), 1 + random.bounded(5.0));
        element->setRect(r);
        base->addChild(element);
        viewer.updateElement(element);
        QPainterPath path(r.topLeft());
        path.lineTo(r.bottomRight());
        plainScene->addPath(path, QPen(Qt::black, 0));
    }
    viewer.show();
    plain.show();
    viewer.fitInView();
    plain.fitInView(plainScene->itemsBoundingRect(), Qt::KeepAspectRatio);
    QImage target(800, 600, QImage::Format_ARGB32);
    double ours = 0;
    double reference = 0;
    bool in = true;
    for (auto _ : state) {
        const double f = in ? 1.2 : 1 / 1.2;
        in = !in;
        auto t0 = Clock::now();
        viewer.scale(f, f);
        viewer.updateViewRes();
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
        reference += seconds(t1, t2);
    }
    state.counters["ms_ours"] = 1000 * ours / double(state.iterations());
    state.counters["ms_plain"] = 1000 * reference / double(state.iterations());
    state.counters["ratio"] = ours / reference;
}
BENCHMARK(BM_ZoomStep)->Unit(benchmark::kMillisecond)->Iterations(20);

} // namespace

// One step of a mixing slider of the layout page in a project of 1,000
// elements: the page writes the weight, hands the layout to the model, and
// the job editor dock refills the whole page. The reference, measured in the
// same run, is the model's updateElement of the same layout without the job
// editor registered (what every edit costs anyway); "ratio" is the slider
// step over it.
#include "jobeditor/MVCJobEditorDock.h"
#include "pages/PropLayout.h"

#include "ProjectManager.h"
#include "defs/ElementTypes.h"
#include "elements/ElementBaseSection.h"
#include "elements/ElementFactory.h"
#include "mvc/MVCModelBase.h"

#include <QApplication>
#include <QSlider>

#include "BenchApplication.h"

#include <benchmark/benchmark.h>

#include <chrono>

namespace {

constexpr int kElements = 1000;

QApplication &app()
{
    return kvbench::application("LayoutPageBench");
}

void quiet(QtMsgType, const QMessageLogContext &, const QString &) {}

void BM_LayoutSliderStep(benchmark::State &state)
{
    app();
    const QtMessageHandler previous = qInstallMessageHandler(quiet);
    auto *model = ProjectManager::getInstance()->requestNewModel();
    auto factory = ElementFactory::getInstance();
    // 1,000 elements: layouts with a distance each below one root.
    auto root = std::make_shared<Element>();
    std::shared_ptr<Element> layout;
    for (int i = 0; i < kElements / 2; ++i) {
        auto sheet = factory->createElement(qvdefs::TYPE_SECTION);
        sheet->setProjection(i % 2 ? 1 : 16);
        sheet->addChild(factory->createElement(qvdefs::TYPE_DIST));
        root->addChild(sheet);
        if (!layout && sheet->getProjection() == 16) {
            layout = sheet;
        }
    }
    model->updateElement(root, true);
    layout->setSelected(true);

    using Clock = std::chrono::steady_clock;
    using Us = std::chrono::duration<double, std::micro>;
    double reference = 0;
    double step = 0;
    long steps = 0;

    MVCJobEditorDock dock;
    dock.setModel(model);
    for (auto _ : state) {
        // The model alone.
        const auto refStart = Clock::now();
        model->updateElement(layout, false);
        reference += Us(Clock::now() - refStart).count();

        // The slider step through the page, with the dock refilling it.
        model->registerView(&dock);
        model->updateElement(layout, false);
        auto *page = qobject_cast<PropLayout *>(dock.widget());
        if (!page) {
            state.SkipWithError("no layout page");
            break;
        }
        QSlider *slider = page->form().sl_reflectivity;
        const auto stepStart = Clock::now();
        slider->setValue(slider->value() == 50 ? 51 : 50);
        const double us = Us(Clock::now() - stepStart).count();
        step += us;
        ++steps;
        state.SetIterationTime(us / 1e6);
        model->unregisterView(&dock);
    }
    qInstallMessageHandler(previous);
    if (steps > 0) {
        state.counters["elements"] = kElements;
        state.counters["model_update_us"] = reference / steps;
        state.counters["slider_step_us"] = step / steps;
        state.counters["ratio"] = reference > 0 ? step / reference : 0;
    }
    model->unregisterView(&dock);
}

} // namespace

BENCHMARK(BM_LayoutSliderStep)->UseManualTime()->Unit(benchmark::kMicrosecond)->Iterations(200);

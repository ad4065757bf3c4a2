// Pushing a parent with 50,000 children into the element model with three
// registered views, next to inserting the same (id, QUuid) keys into a
// std::map: the map is the floor the model's own bookkeeping sits on.
#include "elements/Element.h"
#include "mvc/MVCModelBase.h"
#include "mvc/MVCViewBase.h"

#include <benchmark/benchmark.h>

#include <QHash>
#include <QUuid>

#include <cstring>
#include <map>
#include <memory>
#include <utility>
#include <vector>

namespace {

constexpr int kChildren = 50000;

class CountingView : public MVCViewBase
{
public:
    void clearViewBase() override { count = 0; }
    void updateElement(std::shared_ptr<Element>) override { ++count; }
    void removeElement(std::shared_ptr<Element>) override { --count; }
    long count = 0;
};

// Each child is linked directly: Element::addChild checks the whole child
// list, which would make building the fixture quadratic.
std::shared_ptr<Element> makeTree()
{
    auto parent = std::make_shared<Element>();
    auto &children = parent->getChildList();
    children.reserve(kChildren);
    for (int i = 0; i < kChildren; ++i) {
        auto child = std::make_shared<Element>();
        children.append(child);
        child->getParentList().append(parent);
    }
    return parent;
}

void BM_ModelPushParentWithChildren(benchmark::State &state)
{
    for (auto _ : state) {
        state.PauseTiming();
        auto parent = makeTree();
        auto model = std::make_unique<MVCModelBase>();
        CountingView views[3];
        for (CountingView &v : views) {
            model->registerView(&v);
        }
        state.ResumeTiming();

        model->updateElement(parent, true);
        benchmark::DoNotOptimize(model->elementCount());

        state.PauseTiming();
        if (model->elementCount() != kChildren + 1 || views[2].count != kChildren + 1) {
            state.SkipWithError("not every element arrived");
        }
        model.reset();
        parent.reset();
        state.ResumeTiming();
    }
    state.SetItemsProcessed(state.iterations() * (kChildren + 1));
}
BENCHMARK(BM_ModelPushParentWithChildren)->Unit(benchmark::kMillisecond)->Iterations(10);

struct Key {
    uint id;
    QUuid uuid;
    bool operator<(const Key &o) const
    {
        return id != o.id ? id < o.id : std::memcmp(&uuid, &o.uuid, sizeof(QUuid)) < 0;
    }
};

void BM_StdMapInsertSameKeys(benchmark::State &state)
{
    std::vector<std::shared_ptr<Element>> elements;
    elements.push_back(std::make_shared<Element>());
    for (int i = 0; i < kChildren; ++i) {
        elements.push_back(std::make_shared<Element>());
    }
    for (auto _ : state) {
        std::map<Key, std::shared_ptr<Element>> map;
        for (const auto &e : elements) {
            const QUuid uuid = e->getUuid();
            map[Key{qHash(uuid, 0u), uuid}] = e;
        }
        benchmark::DoNotOptimize(map.size());
    }
    state.SetItemsProcessed(state.iterations() * (kChildren + 1));
}
BENCHMARK(BM_StdMapInsertSameKeys)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

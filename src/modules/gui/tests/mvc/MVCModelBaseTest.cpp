#include "MvcTestSupport.h"

#include "mvc/MVCControllerBase.h"

#include "LogCapture.h"

#include <gtest/gtest.h>

#include <QHash>
#include <QWidget>

#include <algorithm>

#include <functional>
#include <random>
#include <unordered_map>

namespace kvt_mvc_MVCModelBaseTest {

using kvtest::named;
using kvtest::RecordingView;

namespace {

QStringList thrice(const QString &text)
{
    return QStringList{text, text, text};
}

// A model with three recording views and a log of its signals.
struct Scene {
    Scene()
    {
        for (RecordingView &v : views) {
            model.registerView(&v);
        }
        QObject::connect(&model, &MVCModelBase::elementCreatedSignal, [this](std::shared_ptr<Element> e) {
            signalLog << QStringLiteral("created:") + e->getName();
            viewCallsAtSignal << callsSeen();
        });
        QObject::connect(&model, &MVCModelBase::elementChangedSignal, [this](std::shared_ptr<Element> e) {
            signalLog << QStringLiteral("changed:") + e->getName();
            viewCallsAtSignal << callsSeen();
        });
        QObject::connect(&model, &MVCModelBase::elementRemovedSignal, [this](std::shared_ptr<Element> e) {
            signalLog << QStringLiteral("removed:") + e->getName();
        });
    }
    QStringList callsSeen() const
    {
        QStringList out;
        for (const RecordingView &v : views) {
            out << v.calls.join(QLatin1Char(','));
        }
        return out;
    }
    void forgetCalls()
    {
        for (RecordingView &v : views) {
            v.calls.clear();
        }
        signalLog.clear();
        viewCallsAtSignal.clear();
    }
    QStringList names(const QList<std::shared_ptr<Element>> &list) const
    {
        QStringList out;
        for (const auto &e : list) {
            out << e->getName();
        }
        return out;
    }

    MVCModelBase model;
    RecordingView views[3];
    QStringList signalLog;
    QList<QStringList> viewCallsAtSignal;
};

// A small tree: p with children a and b; a has the child a1.
struct Tree {
    Tree()
    {
        p->addChild(a);
        p->addChild(b);
        a->addChild(a1);
    }
    std::shared_ptr<Element> p = named(QStringLiteral("p"));
    std::shared_ptr<Element> a = named(QStringLiteral("a"));
    std::shared_ptr<Element> b = named(QStringLiteral("b"));
    std::shared_ptr<Element> a1 = named(QStringLiteral("a1"));
};

class TestController : public MVCControllerBase
{
public:
    void setMode(int, std::shared_ptr<Element>) override {}
};

struct EdgeCase {
    const char *name;
    std::function<void(Scene &)> run;
};

const EdgeCase kEdgeCases[] = {
    {"created signal after every view, changed on the second push",
     [](Scene &s) {
         auto e = named(QStringLiteral("e"));
         s.model.updateElement(e, false);
         ASSERT_EQ(s.signalLog, QStringList{QStringLiteral("created:e")});
         EXPECT_EQ(s.viewCallsAtSignal.value(0), thrice(QStringLiteral("update:e")));
         s.model.updateElement(e, false);
         EXPECT_EQ(s.signalLog, (QStringList{QStringLiteral("created:e"), QStringLiteral("changed:e")}));
         EXPECT_EQ(s.model.getElements(false).size(), 1);
         EXPECT_EQ(s.model.elementCount(), 1);
     }},
    {"a parent pushed with children: all in map and views, one signal, one root",
     [](Scene &s) {
         Tree t;
         s.model.updateElement(t.p, true);
         EXPECT_EQ(s.signalLog, QStringList{QStringLiteral("created:p")});
         for (const RecordingView &v : s.views) {
             EXPECT_EQ(v.calls.join(QLatin1Char(',')), QStringLiteral("update:p,update:a,update:b,update:a1"));
         }
         EXPECT_EQ(s.model.elementCount(), 4);
         for (const auto &e : {t.p, t.a, t.b, t.a1}) {
             EXPECT_EQ(s.model.getElementByUuid(e->getUuid()), e);
         }
         EXPECT_EQ(s.names(s.model.getElements(false)), QStringList{QStringLiteral("p")});
         EXPECT_EQ(s.model.getElements(true).size(), 4);
     }},
    {"an element pushed while it has a parent never becomes a root",
     [](Scene &s) {
         Tree t;
         s.model.updateElement(t.a, false);
         EXPECT_TRUE(s.model.getElements(false).isEmpty());
         s.model.updateElement(t.p, false);
         s.model.updateElement(t.a, false);
         EXPECT_EQ(s.names(s.model.getElements(false)), QStringList{QStringLiteral("p")});
     }},
    {"removing an element with two parents detaches it from the first only",
     [](Scene &s) {
         auto first = named(QStringLiteral("first"));
         auto second = named(QStringLiteral("second"));
         auto shared = named(QStringLiteral("shared"));
         first->addChild(shared);
         second->addChild(shared);
         s.model.updateElement(first, true);
         s.model.updateElement(second, true);
         s.forgetCalls();
         s.model.removeElement(shared, nullptr, false);
         EXPECT_EQ(s.signalLog, QStringList{QStringLiteral("removed:shared")});
         EXPECT_TRUE(first->getChildList().isEmpty());
         EXPECT_EQ(second->getChildList().size(), 1);
         ASSERT_EQ(shared->getParentList().size(), 1);
         EXPECT_EQ(shared->getParent(), second);
         EXPECT_EQ(s.model.getElementByUuid(shared->getUuid()), shared);
         for (const RecordingView &v : s.views) {
             EXPECT_FALSE(v.calls.contains(QStringLiteral("remove:shared")));
         }
     }},
    {"removing without children leaves the descendants deselected and inactive",
     [](Scene &s) {
         Tree t;
         s.model.updateElement(t.p, true);
         for (const auto &e : {t.a, t.b, t.a1}) {
             e->setSelected(true);
             e->setActive(true);
         }
         s.forgetCalls();
         s.model.removeElement(t.a, nullptr, false);
         EXPECT_EQ(s.model.getElementByUuid(t.a->getUuid()), nullptr);
         EXPECT_EQ(s.model.getElementByUuid(t.a1->getUuid()), t.a1);
         EXPECT_FALSE(t.a1->isSelected());
         EXPECT_FALSE(t.a1->isActive());
         EXPECT_TRUE(t.b->isSelected()) << "only descendants of the removed element";
         for (const RecordingView &v : s.views) {
             EXPECT_EQ(v.calls.join(QLatin1Char(',')), QStringLiteral("update:a1,remove:a"));
         }
         EXPECT_EQ(s.signalLog, (QStringList{QStringLiteral("removed:a"), QStringLiteral("changed:a1")}));
     }},
    {"removing with children takes every descendant out of model and views",
     [](Scene &s) {
         Tree t;
         s.model.updateElement(t.p, true);
         s.forgetCalls();
         s.model.removeElement(t.p, nullptr, true);
         EXPECT_EQ(s.model.elementCount(), 0);
         EXPECT_TRUE(s.model.getElements(false).isEmpty());
         for (const RecordingView &v : s.views) {
             EXPECT_EQ(v.calls.join(QLatin1Char(',')), QStringLiteral("remove:p,remove:a,remove:a1,remove:b"));
         }
     }},
    {"updateElements with an empty list refreshes every element and restores the mode",
     [](Scene &s) {
         Tree t;
         s.model.updateElement(t.p, true);
         for (bool mode : {true, false}) {
             s.model.setUpdateMode(mode);
             s.forgetCalls();
             s.model.updateElements({}, false);
             EXPECT_EQ(s.model.getUpdateMode(), mode);
             EXPECT_EQ(s.signalLog.size(), 4);
             for (const RecordingView &v : s.views) {
                 ASSERT_EQ(v.calls.size(), 6);
                 EXPECT_EQ(v.calls.first(), QStringLiteral("suspend"));
                 EXPECT_EQ(v.calls.last(), QStringLiteral("flush"));
                 QStringList updated = v.calls.mid(1, 4);
                 updated.sort();
                 EXPECT_EQ(updated, (QStringList{QStringLiteral("update:a"), QStringLiteral("update:a1"),
                                                 QStringLiteral("update:b"), QStringLiteral("update:p")}));
             }
         }
     }},
    {"with the update mode off pushes reach no view",
     [](Scene &s) {
         s.model.setUpdateMode(false);
         s.model.updateElement(named(QStringLiteral("quiet")), false);
         EXPECT_EQ(s.signalLog, QStringList{QStringLiteral("created:quiet")});
         EXPECT_EQ(s.callsSeen(), thrice(QString()));
     }},
    {"getNextNumber counts from 1000",
     [](Scene &s) {
         EXPECT_EQ(s.model.getNextNumber(), 1000);
         EXPECT_EQ(s.model.getNextNumber(), 1001);
     }},
    {"clearSelection with nothing selected returns false and emits nothing",
     [](Scene &s) {
         TestController controller;
         int changes = 0;
         QObject::connect(&controller, &MVCControllerBase::selectedChange, [&changes] { ++changes; });
         EXPECT_FALSE(controller.clearSelection()) << "without a model";
         controller.setModel(&s.model);
         s.model.updateElement(named(QStringLiteral("x")), false);
         s.forgetCalls();
         EXPECT_FALSE(controller.clearSelection());
         EXPECT_EQ(changes, 0);
         EXPECT_TRUE(s.signalLog.isEmpty());

         auto y = named(QStringLiteral("y"));
         y->setActive(true);
         controller.setSelected(y, true);
         EXPECT_EQ(changes, 1);
         EXPECT_TRUE(controller.clearSelection());
         EXPECT_EQ(changes, 2);
         EXPECT_FALSE(y->isSelected());
         EXPECT_FALSE(y->isActive());
         EXPECT_TRUE(s.views[0].calls.endsWith(QStringLiteral("flush")));
     }},
    {"selection queries and names",
     [](Scene &s) {
         Tree t;
         s.model.updateElement(t.p, true);
         EXPECT_FALSE(s.model.isMultiSelection());
         t.a->setSelected(true);
         EXPECT_FALSE(s.model.isMultiSelection());
         t.a1->setSelected(true);
         t.b->setActive(true);
         EXPECT_TRUE(s.model.isMultiSelection());
         EXPECT_EQ(s.model.getSelectedElements().size(), 2);
         EXPECT_EQ(s.names(s.model.getActiveElements()), QStringList{QStringLiteral("b")});
         EXPECT_TRUE(s.model.hasElementName(QStringLiteral("a1")));
         EXPECT_FALSE(s.model.hasElementName(QStringLiteral("zz")));
     }},
    {"clear empties the model without signals; views drop what they show",
     [](Scene &s) {
         Tree t;
         s.model.updateElement(t.p, true);
         s.forgetCalls();
         s.model.clear(true);
         EXPECT_EQ(s.model.elementCount(), 0);
         EXPECT_TRUE(s.model.getElements(true).isEmpty());
         EXPECT_TRUE(s.signalLog.isEmpty());
         EXPECT_EQ(s.callsSeen(), thrice(QStringLiteral("clear")));
     }},
};

} // namespace

TEST(MVCModelBaseTest, EdgeCases)
{
    for (const EdgeCase &c : kEdgeCases) {
        SCOPED_TRACE(c.name);
        Scene scene;
        c.run(scene);
    }
}

TEST(MVCModelBaseTest, ElementsOfTypeComeInAscendingIdOrder)
{
    MVCModelBase model;
    QList<uint> ids;
    for (int i = 0; i < 50; ++i) {
        auto e = named(QString::number(i), i % 2 ? 1003 : 1004);
        model.updateElement(e, false);
    }
    for (const auto &e : model.getElementsOfType(1003)) {
        ids << MVCModelBase::elementId(*e);
        EXPECT_EQ(e->getType(), 1003);
    }
    EXPECT_EQ(ids.size(), 25);
    EXPECT_TRUE(std::is_sorted(ids.begin(), ids.end()));
    EXPECT_TRUE(model.getElementsOfType(1000).isEmpty()) << "1000 is a type here, not 'all'";
    auto any = model.getElementsOfType(1004).value(0);
    EXPECT_EQ(model.getElementById(MVCModelBase::elementId(*any)), any);
    EXPECT_EQ(MVCModelBase::elementId(*any), qHash(any->getUuid(), 0u));
}

TEST(MVCModelBaseTest, ElementsWithCollidingIdsBothStay)
{
    // Search two QUuids whose 32-bit ids collide (birthday search, fixed seed).
    std::mt19937_64 random(20261214);
    std::unordered_map<uint, QUuid> seen;
    QUuid first;
    QUuid second;
    while (first.isNull()) {
        const quint64 hi = random();
        const quint64 lo = random();
        const QUuid uuid(static_cast<uint>(hi >> 32), static_cast<ushort>(hi >> 16), static_cast<ushort>(hi),
                         static_cast<uchar>(lo >> 56), static_cast<uchar>(lo >> 48), static_cast<uchar>(lo >> 40),
                         static_cast<uchar>(lo >> 32), static_cast<uchar>(lo >> 24), static_cast<uchar>(lo >> 16),
                         static_cast<uchar>(lo >> 8), static_cast<uchar>(lo));
        const auto inserted = seen.emplace(qHash(uuid, 0u), uuid);
        if (!inserted.second && inserted.first->second != uuid) {
            first = inserted.first->second;
            second = uuid;
        }
    }
    ASSERT_EQ(qHash(first, 0u), qHash(second, 0u));
    ASSERT_NE(first, second);

    Scene s;
    auto e1 = named(QStringLiteral("one"));
    auto e2 = named(QStringLiteral("two"));
    e1->setUuid(first);
    e2->setUuid(second);
    s.model.updateElement(e1, false);
    s.model.updateElement(e2, false);
    EXPECT_EQ(s.signalLog, (QStringList{QStringLiteral("created:one"), QStringLiteral("created:two")}));
    EXPECT_EQ(s.model.elementCount(), 2);
    EXPECT_EQ(s.callsSeen(), thrice(QStringLiteral("update:one,update:two")));
    EXPECT_EQ(s.model.getElementByUuid(first), e1);
    EXPECT_EQ(s.model.getElementByUuid(second), e2);
    const auto byId = s.model.getElementById(qHash(first, 0u));
    EXPECT_TRUE(byId == e1 || byId == e2);

    s.model.updateElement(e2, false);
    EXPECT_EQ(s.signalLog.last(), QStringLiteral("changed:two"));
    s.model.removeElement(e1, nullptr, true);
    EXPECT_EQ(s.model.elementCount(), 1);
    EXPECT_EQ(s.model.getElementById(qHash(first, 0u)), e2);
}

TEST(MVCModelBaseTest, ViewRegistration)
{
    MVCModelBase model;
    RecordingView view;
    view.setViewType(MVCViewBase::WTYPE_JOBLIST);
    model.registerView(&view);
    {
        kvtest::LogCapture log;
        model.registerView(&view);
        EXPECT_TRUE(log.contains(QStringLiteral("View already registered on model")));
    }
    EXPECT_EQ(model.getViews().size(), 1);
    EXPECT_EQ(view.getModel(), nullptr) << "the model does not set the view's model";
    model.unregisterView(&view);
    {
        kvtest::LogCapture log;
        model.unregisterView(&view);
        EXPECT_TRUE(log.contains(QStringLiteral("MVCModelBase::unregisterView")));
        EXPECT_TRUE(log.contains(QStringLiteral("WType-JobList")));
    }
    {
        kvtest::LogCapture log;
        model.unregisterView(nullptr);
        EXPECT_TRUE(log.empty());
    }
}

TEST(MVCModelBaseTest, UpdateViewFillsOneViewWithoutSignals)
{
    Scene s;
    Tree t;
    s.model.updateElement(t.p, true);
    s.forgetCalls();
    RecordingView late;
    s.model.updateView(&late, {});
    EXPECT_EQ(late.calls.size(), 6);
    EXPECT_EQ(late.calls.first(), QStringLiteral("suspend"));
    EXPECT_EQ(late.calls.last(), QStringLiteral("flush"));
    EXPECT_TRUE(s.signalLog.isEmpty());
    late.calls.clear();
    s.model.updateView(&late, {t.b});
    EXPECT_EQ(late.calls.join(QLatin1Char(',')), QStringLiteral("suspend,update:b,flush"));
}

TEST(MVCModelBaseTest, ReleasingTheModelBreaksParentChildCycles)
{
    std::weak_ptr<Element> parent;
    std::weak_ptr<Element> child;
    {
        MVCModelBase model;
        Tree t;
        parent = t.p;
        child = t.a1;
        model.updateElement(t.p, true);
    }
    EXPECT_TRUE(parent.expired());
    EXPECT_TRUE(child.expired());
}

TEST(MVCModelBaseTest, ReleasingAClearedModelFreesItsElements)
{
    std::weak_ptr<Element> parent;
    std::weak_ptr<Element> child;
    {
        MVCModelBase model;
        Tree t;
        parent = t.p;
        child = t.a1;
        model.updateElement(t.p, true);
        model.clear(false);
        EXPECT_EQ(t.a1->getParent(), t.a) << "clearing leaves the tree as it is";
    }
    EXPECT_TRUE(parent.expired());
    EXPECT_TRUE(child.expired());
}

TEST(MVCModelBaseTest, ViewTypeNames)
{
    const std::pair<int, const char *> names[] = {
        {0, "WType-None"},           {1, "WType-Standard"},       {2, "WType-Layout"},
        {4, "WType-3dView"},         {8, "WType-3dPano"},         {16, "WType-2dPano"},
        {32, "WType-CylindricalSection"}, {64, "WType-PolySection"}, {128, "WType-CurveSection"},
        {256, "WType-Reg-Split"},    {512, "Unknown View Type"},  {1024, "WType-Reg-C2C"},
        {2048, "WType-JobEdit"},     {4096, "WType-JobList"},     {8192, "WType-AdvImporter"},
        {16384, "WType-History"},    {32768, "WType-Transform"},  {65536, "WTYPE-Advertisement"},
        {131072, "WType-VESK_Import"}, {262144, "WType-VESK_Geodetic"}, {524288, "WType-VESK_GeoRef"},
        {1048576, "WType-VESK_2CAD"}, {3, "Unknown View Type"},   {-1, "Unknown View Type"},
    };
    for (const auto &n : names) {
        EXPECT_EQ(getViewTypeString(n.first), QLatin1String(n.second)) << n.first;
    }
    RecordingView view;
    view.setViewType(512);
    EXPECT_EQ(getViewTypeString(&view), QStringLiteral("Unknown View Type"));
}

TEST(MVCModelBaseTest, ControllerAttachesAndDetachesViews)
{
    TestController controller;
    QWidget a;
    QWidget b;
    controller.attachView(&a);
    controller.attachView(&b);
    controller.attachView(&a);
    EXPECT_TRUE(controller.detachView(&a));
    EXPECT_EQ(controller.getViews(), (QList<QWidget *>{&b, &a}));
    EXPECT_TRUE(controller.detachView(&a));
    EXPECT_FALSE(controller.detachView(&a));
}

// Views, controllers and models are deleted in whatever order windows,
// docks and projects close: none may keep a pointer to one that is gone.
TEST(MVCModelBaseTest, ViewsControllersAndModelsForgetWhatIsDeleted)
{
    auto model = std::make_unique<MVCModelBase>();
    TestController controller;
    controller.setModel(model.get());

    // A view deleted without being unregistered leaves the model's list;
    // the next element change reaches only the views still there.
    RecordingView staying;
    auto leaving = std::make_unique<RecordingView>();
    for (RecordingView *view : {&staying, leaving.get()}) {
        view->setModel(model.get());
        model->registerView(view);
    }
    leaving.reset();
    EXPECT_EQ(model->getViews(), QList<MVCViewBase *>{&staying});
    model->updateElement(named(QStringLiteral("after")), false);
    EXPECT_EQ(staying.calls, QStringList{QStringLiteral("update:after")});

    // An attached widget deleted is no longer among the controller's views.
    QWidget kept;
    auto gone = std::make_unique<QWidget>();
    controller.attachView(gone.get());
    controller.attachView(&kept);
    gone.reset();
    EXPECT_EQ(controller.getViews(), QList<QWidget *>{&kept});

    // A deleted model reads as null to its controller and views; the
    // controller then works as without a model.
    model.reset();
    EXPECT_EQ(controller.getModel(), nullptr);
    EXPECT_EQ(staying.getModel(), nullptr);
    EXPECT_FALSE(controller.clearSelection());
    controller.setSelected(named(QStringLiteral("late")), true);
}

} // namespace kvt_mvc_MVCModelBaseTest

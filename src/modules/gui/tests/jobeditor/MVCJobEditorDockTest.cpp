/*
 * Drives the job editor dock through a real model and checks which page it shows for the elements
 * it is told about. The fixture registers a recording page for one element type, so a test can
 * tell that page from the Select page and see which element it received. Elements reach the dock
 * through model.updateElement(), so a changed flag or status has no effect on the page until the
 * next update. Two further tests cover functions of the page base class: mapping points between
 * view and page, and spreading check marks over a scan tree.
 */
#include "jobeditor/MVCJobEditorDock.h"
#include "jobeditor/PropSelect.h"
#include "jobeditor/PropertyBase.h"

#include "elements/Element.h"
#include "elements/ElementFactory.h"
#include "elements/ElementProcessable.h"
#include "elements/ElementStream.h"
#include "mvc/MVCModelBase.h"

#include "widgets/WidgetScreenshots.h"

#include <gtest/gtest.h>

#include <QPointer>
#include <QStandardItemModel>
#include <QTreeView>
#include <QVBoxLayout>

namespace kvt_jobeditor_MVCJobEditorDockTest {

inline namespace local {

// The one type with a page in these tests. Elements of this type are also processable, which the
// test of the running job relies on.
constexpr int kPagedType = 1008;

// A page that records what it was given, with a scan tree.
class RecordingPage : public PropertyBase
{
public:
    explicit RecordingPage(QWidget *parent) : PropertyBase(parent)
    {
        auto *contents = new QWidget(this);
        auto *layout = new QVBoxLayout(contents);
        tree = new QTreeView(contents);
        // A view does not take ownership of its model, so the tree is made the model's parent and
        // deletes it.
        tree->setModel(new QStandardItemModel(tree));
        // Several rows must be selectable at once for the test that spreads a check over the
        // selection.
        tree->setSelectionMode(QAbstractItemView::ExtendedSelection);
        layout->addWidget(tree);
        setWidget(contents);
    }
    // Keeps the element it was given, so a test can compare it with the one it sent, and counts
    // the calls.
    void updateView(std::shared_ptr<Element> element) override
    {
        shown = element;
        ++updates;
    }
    std::shared_ptr<Element> shown;
    int updates = 0;
    QTreeView *tree = nullptr;
};

class JobEditorTest : public ::testing::Test
{
protected:
    // The page is registered before the dock exists, so the dock can find it from its first update
    // on.
    void SetUp() override
    {
        MVCJobEditorDock::registerPage(kPagedType, [](QWidget *parent) { return new RecordingPage(parent); });
        dock = std::make_unique<MVCJobEditorDock>();
        dock->setModel(&model);
        model.registerView(dock.get());
    }
    // The model was given a plain pointer to the dock, so the dock is unregistered before it is
    // destroyed. Registering an empty function afterwards takes the recording page out again, as
    // the registration is static and would outlast the test.
    void TearDown() override
    {
        model.unregisterView(dock.get());
        dock.reset();
        MVCJobEditorDock::registerPage(kPagedType, {});
    }

    // Makes an element without telling the model; the dock learns of it through updateElement().
    std::shared_ptr<Element> layout(bool selected = true)
    {
        auto element = ElementFactory::getInstance()->createElement(kPagedType);
        element->setSelected(selected);
        return element;
    }

    // Tells the pages apart by the class of the widget in the dock. RecordingPage has no Q_OBJECT
    // macro, so page() needs dynamic_cast instead of qobject_cast. It returns null while another
    // page is shown.
    bool showsSelect() const { return qobject_cast<PropSelect *>(dock->widget()) != nullptr; }
    RecordingPage *page() const { return dynamic_cast<RecordingPage *>(dock->widget()); }

    MVCModelBase model;
    std::unique_ptr<MVCJobEditorDock> dock;
};

} // namespace

TEST_F(JobEditorTest, ConstructionShowsTheSelectPage)
{
    EXPECT_EQ(dock->windowTitle(), "Job Editor");
    EXPECT_EQ(dock->objectName(), "Property Editor Dock");
    EXPECT_EQ(dock->minimumWidth(), 380);
    EXPECT_EQ(dock->getViewType(), MVCViewBase::WTYPE_JOBEDIT);
    EXPECT_TRUE(showsSelect());
    // A type without a registered page gives null and not a substitute page.
    EXPECT_EQ(dock->getPropertyEditor(1000), nullptr);
}

TEST_F(JobEditorTest, OneSelectedElementShowsItsPage)
{
    auto a = layout();
    model.updateElement(a, false);
    ASSERT_NE(page(), nullptr);
    EXPECT_EQ(page()->shown, a);
    EXPECT_EQ(dock->getCurrentElement(), a);

    // With a second selected element in the model: the Select page, no
    // current element (the model tells its views before it stores an
    // element, so the next update sees both).
    auto b = layout();
    model.updateElement(b, false);
    model.updateElement(a, false);
    EXPECT_TRUE(showsSelect());
    EXPECT_EQ(dock->getCurrentElement(), nullptr);
}

TEST_F(JobEditorTest, UnselectedElementShowsSelectAndClearsTheCurrentElement)
{
    auto a = layout();
    model.updateElement(a, false);
    ASSERT_NE(page(), nullptr);
    a->setSelected(false);
    model.updateElement(a, false);
    EXPECT_TRUE(showsSelect());
    EXPECT_EQ(dock->getCurrentElement(), nullptr);
}

TEST_F(JobEditorTest, ActiveElementKeepsItsPage)
{
    auto a = layout();
    model.updateElement(a, false);
    a->setActive(true);
    // Remembered to show that the same page object stays in the dock and is not replaced by a new
    // one for the same element.
    auto *shown = page();
    ASSERT_NE(shown, nullptr);
    auto other = layout(false);
    model.updateElement(other, false);
    EXPECT_EQ(page(), shown);
    EXPECT_EQ(dock->getCurrentElement(), a);
    EXPECT_EQ(shown->shown, a);
}

TEST_F(JobEditorTest, RunningJobShowsTheSelectPage)
{
    auto a = layout();
    // Status 1 is a running job: the Select page appears although the element is still selected.
    // With status 2 the element's page returns on the next update.
    dynamic_cast<ElementProcessable *>(a.get())->setProcessStatus(1);
    model.updateElement(a, false);
    EXPECT_TRUE(showsSelect());
    dynamic_cast<ElementProcessable *>(a.get())->setProcessStatus(2);
    model.updateElement(a, false);
    EXPECT_NE(page(), nullptr);
}

TEST_F(JobEditorTest, ClearDeletesTheCachedPages)
{
    auto a = layout();
    model.updateElement(a, false);
    // A QPointer becomes null when its object is destroyed, so the checks below prove that the
    // pages were deleted and not just hidden. No events are processed in between, so the deletion
    // has to happen inside clearViewBase().
    QPointer<PropertyBase> cached = page();
    QPointer<PropertyBase> select = dock->getPropertyEditor(1018);
    ASSERT_TRUE(cached && select);
    dock->clearViewBase();
    EXPECT_TRUE(cached.isNull());
    EXPECT_TRUE(select.isNull());
    EXPECT_EQ(dock->widget(), nullptr);
    EXPECT_EQ(dock->getCurrentElement(), nullptr);
    // The next removal shows a new Select page.
    dock->removeElement(a);
    EXPECT_TRUE(showsSelect());
}

TEST(PropertyBaseTest, MappingBetweenViewAndPage)
{
    // Rotation by 90 degrees about x with translation (2, 3, 4): its inverse
    // maps (1, 2, 0) to (-1, -4, 1) and has the z translation 3.
    const cv::Mat motion = (cv::Mat_<double>(4, 4) << 1, 0, 0, 2, 0, 0, -1, 3, 0, 1, 0, 4, 0, 0, 0, 1);
    struct Case {
        int code;
        QPointF to;
        QPointF from;
    } cases[] = {{8, {1, 2}, {1, 2}},    {1, {1, 2}, {1, 2}},   {4, {-1, 2}, {-1, 2}},
                 {32, {-1, 2}, {-1, 2}}, {64, {1, 1}, {1, -1}}, {16, {1, 2}, {1, 2}}};
    // Codes 8, 1 and 16 leave the point as it is, while 4 and 32 negate x. Code 64 is the one
    // whose result depends on the direction: y = 2 becomes 1 towards the view and -1 from it.
    for (const Case &c : cases) {
        SCOPED_TRACE(c.code);
        const QPointF to = PropertyBase::mapToView(QPointF(1, 2), motion, c.code);
        const QPointF from = PropertyBase::mapFromView(QPointF(1, 2), motion, c.code);
        EXPECT_NEAR(to.x(), c.to.x(), 1e-12);
        EXPECT_NEAR(to.y(), c.to.y(), 1e-12);
        EXPECT_NEAR(from.x(), c.from.x(), 1e-12);
        EXPECT_NEAR(from.y(), c.from.y(), 1e-12);
    }
}

inline namespace local {

// A checkable tree row that carries its element in the role after Qt::UserRole. The caller appends
// the returned item to a tree, which then owns it.
QStandardItem *elementItem(int type, const QString &name)
{
    auto element = std::make_shared<Element>();
    element->setType(type);
    element->setName(name);
    auto *item = new QStandardItem(name);
    item->setCheckable(true);
    item->setData(QVariant::fromValue(element), Qt::UserRole + 1);
    return item;
}

} // namespace

TEST_F(JobEditorTest, ScanChecksSpreadOverClusterAndSelection)
{
    auto a = layout();
    model.updateElement(a, false);
    RecordingPage *shown = page();
    ASSERT_NE(shown, nullptr);
    auto *tree = qobject_cast<QStandardItemModel *>(shown->tree->model());
    QStandardItem *cluster = elementItem(1021, "Hall");
    QList<QStandardItem *> scans;
    for (int i = 0; i < 3; ++i) {
        scans << elementItem(1031, QStringLiteral("Scan_%1").arg(i));
        cluster->appendRow(scans.last());
    }
    tree->appendRow(cluster);

    // One scan of three: the cluster is partially checked.
    scans[0]->setCheckState(Qt::Checked);
    auto changed = shown->onScanItemChanged(scans[0]);
    // The returned list names the scans whose check changed. The cluster's own mark is adjusted
    // too but is not in the list.
    EXPECT_EQ(changed, QList<QStandardItem *>{scans[0]});
    EXPECT_EQ(cluster->checkState(), Qt::PartiallyChecked);

    // With the other two selected, checking one checks both.
    shown->tree->selectionModel()->select(scans[1]->index(), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    shown->tree->selectionModel()->select(scans[2]->index(), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    scans[1]->setCheckState(Qt::Checked);
    // The check spreads from scan 1 to scan 2 because both are selected. Together with scan 0 from
    // before, all three are now checked, so the cluster goes from partially to fully checked.
    changed = shown->onScanItemChanged(scans[1]);
    EXPECT_EQ(changed.size(), 2);
    EXPECT_EQ(scans[2]->checkState(), Qt::Checked);
    EXPECT_EQ(cluster->checkState(), Qt::Checked);

    // Unchecking the cluster unchecks all its scans.
    shown->tree->selectionModel()->clearSelection();
    cluster->setCheckState(Qt::Unchecked);
    changed = shown->onScanItemChanged(cluster);
    EXPECT_EQ(changed.size(), 3);
    for (QStandardItem *scan : scans) {
        EXPECT_EQ(scan->checkState(), Qt::Unchecked);
    }

    // A scan without cluster and a page outside the dock change what they can.
    QStandardItem *loose = elementItem(1031, "Loose");
    tree->appendRow(loose);
    loose->setCheckState(Qt::Checked);
    EXPECT_EQ(shown->onScanItemChanged(loose).size(), 1);
    RecordingPage outside(nullptr);
    EXPECT_TRUE(outside.onScanItemChanged(nullptr).isEmpty());
}

TEST_F(JobEditorTest, Screenshot)
{
    auto a = layout();
    model.updateElement(a, false);
    dock->resize(400, 300);
    dock->show();
    widgettest::saveScreenshot(*dock, QStringLiteral("JobEditorPage"));
    // Removing the element through the model brings the Select page back for the second picture.
    model.removeElement(a, nullptr, false);
    widgettest::saveScreenshot(*dock, QStringLiteral("JobEditorSelect"));
    EXPECT_TRUE(showsSelect());
}

} // namespace kvt_jobeditor_MVCJobEditorDockTest

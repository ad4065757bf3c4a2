/*
 * Tests the registration editor: two panoramas side by side, a combo box and arrow buttons for
 * each, a bar that states the precision of the shown pair, and the pair matrix. Most tests use a
 * fixture that feeds scans straight into the view and replaces the precision computation with a
 * table the test fills in. A scan enters through updateElement, is listed by name and may open on
 * a free side; a change of the pair or of its features then refreshes the bar. The last test
 * builds the main window and a project instead, and checks that the model fills the view.
 */
#include "registration/MVCRegistrationView.h"

#include "mainwindow/CloseMainWindow.h"

#include "ProjectManager.h"
#include "defs/ElementTypes.h"
#include "elements/ElementFactory.h"
#include "elements/ElementFeature.h"
#include "elements/ElementRegistration.h"
#include "elements/ElementScan.h"
#include "mdi/QCustomMdiArea.h"
#include "mdi/QCustomMdiSubWindow.h"
#include "mvc/MVCModelBase.h"
#include "overlay/QControlOverlay.h"
#include "shortcuts/QShortCutManager.h"
#include "viewer2d/MVCPanoViewer2d.h"
#include "task/ConstellationTask.h"

#include "LogCapture.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QComboBox>
#include <QProgressBar>
#include <QPushButton>
#include <QStandardItemModel>
#include <QToolButton>
#include <QtTest/QTest>

#include <cmath>

namespace kvt_registration_MVCRegistrationViewTest {

inline namespace local {

// The defaults describe a scan the editor lists: registered and with a grid. The scan belongs to
// no registration, so the tests using it cover the editor without a project.
std::shared_ptr<ElementScan> makeScan(qint64 id, const QString &name, int status = ElementScan::REG_REGISTERED,
                                      bool grid = true)
{
    auto scan = std::dynamic_pointer_cast<ElementScan>(ElementFactory::getInstance()->createElement(qvdefs::TYPE_SCAN));
    scan->setScanID(id);
    scan->setName(name);
    scan->setRegStatus(status);
    scan->setRectLinear(grid);
    return scan;
}

// Reads the model in its own order, so comparisons check the sorting along with the content.
QStringList listed(const MVCRegistrationView &view)
{
    QStringList names;
    for (int r = 0; r < view.scanListModel()->rowCount(); ++r) {
        names << view.scanListModel()->item(r)->text();
    }
    return names;
}

// Precision and common-feature count by pair name ("A|B", either order).
struct KnownQuality {
    QMap<QString, QPair<double, int>> pairs;
    int calls = 0;
    double distance = 0;
    // An unknown pair yields -1 and a count of 0, which the bar reports as no pose. Tests
    // therefore need to enter only the pairs they care about.
    double operator()(std::shared_ptr<ElementScan> a, std::shared_ptr<ElementScan> b, int &count, double d)
    {
        // Lets a test tell a new computation from a bar that merely kept its text.
        ++calls;
        distance = d;
        QPair<double, int> known(-1.0, 0);
        // Tries the names both ways round, so a test need not know in which order the view asks.
        for (const QString &key : {a->getName() + "|" + b->getName(), b->getName() + "|" + a->getName()}) {
            if (pairs.contains(key)) {
                known = pairs.value(key);
            }
        }
        count = known.second;
        return known.first;
    }
};

class MVCRegistrationViewTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        view = std::make_unique<MVCRegistrationView>();
        known = std::make_shared<KnownQuality>();
        // The function shares ownership of the table. Members are destroyed in reverse order, so
        // known goes before the view, and the copy held here keeps the table alive until the view
        // is gone. Changes a test makes through known are seen by the view as well.
        std::shared_ptr<KnownQuality> k = known;
        view->setQualityFunction(
            [k](std::shared_ptr<ElementScan> a, std::shared_ptr<ElementScan> b, int &count, double d) {
                return (*k)(a, b, count, d);
            });
    }
    // Takes the way by which a changed element is reported to the view, not a shortcut into its
    // list.
    void push(const std::shared_ptr<ElementScan> &scan) { view->updateElement(scan); }
    RegistrationViewForm &ui() { return view->form(); }
    QProgressBar *bar() { return ui().pb_quality; }

    std::unique_ptr<MVCRegistrationView> view;
    std::shared_ptr<KnownQuality> known;
};

} // namespace

TEST_F(MVCRegistrationViewTest, FirstScanOpensLeftSecondRightAndOnlyPanoramasAreListed)
{
    // With no scan at all both sides are off and the bar is at 0.
    EXPECT_FALSE(ui().mvc2d_leftview->isEnabled());
    EXPECT_FALSE(ui().mvc2d_rightview->isEnabled());
    EXPECT_EQ(bar()->value(), 0);
    push(makeScan(5, "B"));
    EXPECT_TRUE(ui().mvc2d_leftview->isEnabled());
    EXPECT_FALSE(ui().mvc2d_rightview->isEnabled());
    EXPECT_EQ(ui().cb_left->currentText(), "B");
    // Virtual and gridless scans never enter, whatever their other bits.
    push(makeScan(6, "V", ElementScan::REG_VIRTUAL | ElementScan::REG_REGISTERED | ElementScan::REG_ORIGIN));
    push(makeScan(7, "G", ElementScan::REG_REGISTERED, false));
    push(makeScan(2, "A"));
    push(makeScan(9, "C"));
    // The list is sorted by name, not by the order of arrival B, A, C. The two rejected scans left
    // no item either.
    EXPECT_EQ(listed(*view), (QStringList{"A", "B", "C"}));
    EXPECT_TRUE(ui().mvc2d_rightview->isEnabled());
    // A was inserted above B and moved it from index 0 to 1, yet the box must still show B. C
    // arrived when both sides were taken and opens nowhere.
    EXPECT_EQ(ui().cb_left->currentText(), "B");
    EXPECT_EQ(ui().cb_right->currentText(), "A");
    EXPECT_EQ(ui().mvc2d_leftview->getBaseElement()->getName(), "B");
    EXPECT_EQ(ui().mvc2d_rightview->getBaseElement()->getName(), "A");
    // The search buttons follow the pair but stay hidden.
    EXPECT_TRUE(ui().pb_searchC2C->isEnabled());
    // The view is not shown in this test, so isVisible would be false for any button. isHidden
    // tells whether the button itself was hidden.
    EXPECT_TRUE(ui().pb_searchC2C->isHidden());
}

TEST_F(MVCRegistrationViewTest, BarStatesThePairsPrecision)
{
    auto a = makeScan(1, "A"), b = makeScan(2, "B");
    // The value is the quality times 100, cut to a whole number: 10 mm gives 79.4 and so 79, 1 m
    // gives 50.1 and so 50. The text depends on the code first and then on the count: a failed
    // test with three features is reported as failed, not as too few targets.
    const struct {
        const char *what;
        double q;
        int count;
        QString text;
        int value;
        const QString *style;
    } cases[] = {
        {"2.5 mm", 0.0025, 5, "#5 Precision 2.5 mm", int(100.0 / std::pow(2.5, 0.1)),
         &MVCRegistrationView::GreyBarStyle},
        {"1 mm", 0.001, 4, "#4 Precision 1 mm", 100, &MVCRegistrationView::GreyBarStyle},
        {"10 mm", 0.01, 6, "#6 Precision 10 mm", 79, &MVCRegistrationView::GreyBarStyle},
        {"1 m", 1.0, 6, "#6 Precision 1000 mm", 50, &MVCRegistrationView::BlueBarStyle},
        // Two common features give no pose at all; three give one without
        // an estimate of its precision.
        {"no pose", -1.0, 2, "#2 No pose: too few common targets", 0, &MVCRegistrationView::BlueBarStyle},
        {"no common feature", -1.0, 0, "#0 No pose: too few common targets", 0, &MVCRegistrationView::BlueBarStyle},
        {"no estimate, three features", -1.0, 3, "#3 Precision cannot be told from fewer than 4 common point targets", 0,
         &MVCRegistrationView::BlueBarStyle},
        // Three point targets and a plane: four common features, still no
        // estimate of the precision.
        {"no estimate, three point targets and a plane", -1.0, 4,
         "#4 Precision cannot be told from fewer than 4 common point targets", 0, &MVCRegistrationView::BlueBarStyle},
        {"failed test", ConstellationTask::QualityFailed, 5, "#5 Failed: the residuals exceed the test", 0,
         &MVCRegistrationView::BlueBarStyle},
        {"failed test, three features", ConstellationTask::QualityFailed, 3,
         "#3 Failed: the residuals exceed the test", 0, &MVCRegistrationView::BlueBarStyle},
        {"not converged", ConstellationTask::QualityNotConverged, 6, "#6 Failed: the adjustment did not converge", 0,
         &MVCRegistrationView::BlueBarStyle},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Replaces the entry for the same pair, so each case differs only in what the function
        // answers.
        known->pairs["A|B"] = {c.q, c.count};
        // After a pair with a high value, so a stale value would show.
        bar()->setValue(90);
        view->updatePrecision(a, b);
        EXPECT_EQ(bar()->format(), c.text);
        EXPECT_EQ(bar()->value(), c.value);
        // Grey is for values above 0.66; lower ones and those without a precision get the blue
        // style.
        EXPECT_EQ(bar()->styleSheet(), *c.style);
        EXPECT_EQ(bar()->maximum(), 100);
    }
    EXPECT_EQ(known->distance, 20.0);
    // One side empty or the same scan: identity at 100.
    for (const auto &[l, r] : {std::pair{a, a}, std::pair{a, std::shared_ptr<ElementScan>()},
                               std::pair{std::shared_ptr<ElementScan>(), b}}) {
        // Seeded with a low value, so 100 has to be written by the call.
        bar()->setValue(3);
        view->updatePrecision(l, r);
        EXPECT_EQ(bar()->format(), "Identity scan");
        EXPECT_EQ(bar()->value(), 100);
        EXPECT_EQ(bar()->styleSheet(), MVCRegistrationView::BlueBarStyle);
    }
    // The thresholds take the blue style.
    EXPECT_EQ(MVCRegistrationView::barStyle(0.33), MVCRegistrationView::BlueBarStyle);
    EXPECT_EQ(MVCRegistrationView::barStyle(0.66), MVCRegistrationView::BlueBarStyle);
    EXPECT_EQ(MVCRegistrationView::barStyle(std::nextafter(0.66, 1.0)), MVCRegistrationView::GreyBarStyle);
}

TEST_F(MVCRegistrationViewTest, PairChangesAndFeatureChangesRefreshTheBar)
{
    auto a = makeScan(1, "A"), b = makeScan(2, "B"), c = makeScan(3, "C");
    known->pairs["A|B"] = {0.0025, 5};
    push(a);
    push(b);
    push(c);
    // A and B took the two sides, so the arrival of C must leave their result in place.
    EXPECT_EQ(bar()->format(), "#5 Precision 2.5 mm");
    // A pair without estimate after it shows 0.
    view->setScanSelection(nullptr, c);
    // A null scan leaves its side alone: A is still on the left. Had it been emptied, the bar
    // would read "Identity scan".
    EXPECT_EQ(bar()->format(), "#0 No pose: too few common targets");
    EXPECT_EQ(bar()->value(), 0);

    // A feature of a shown scan changes: the bar is computed again.
    known->pairs["A|C"] = {0.001, 4};
    auto feature =
        std::dynamic_pointer_cast<ElementFeature>(ElementFactory::getInstance()->createElement(qvdefs::TYPE_SPHERE));
    // The feature must hang below its scan before it is reported, since its parent is what links
    // it to a shown side.
    c->addChild(feature);
    const int before = known->calls;
    view->updateElement(feature);
    // Exactly one more call: a feature change must cause one computation, not one for each side.
    EXPECT_EQ(known->calls, before + 1);
    EXPECT_EQ(bar()->format(), "#4 Precision 1 mm");
    // A feature of a scan not shown changes nothing.
    auto other =
        std::dynamic_pointer_cast<ElementFeature>(ElementFactory::getInstance()->createElement(qvdefs::TYPE_POINT));
    b->addChild(other);
    view->updateElement(other);
    // B is in the list but on neither side, so its new feature must not cost a computation.
    EXPECT_EQ(known->calls, before + 1);
    // Parent and child hold each other by shared pointers; without this they would outlive the
    // test.
    feature->clearRelations();
    other->clearRelations();
}

TEST_F(MVCRegistrationViewTest, ArrowButtonsStepThroughTheList)
{
    push(makeScan(1, "A"));
    // A single item: no step either way.
    EXPECT_FALSE(ui().tb_leftUp->isEnabled());
    EXPECT_FALSE(ui().tb_leftDown->isEnabled());
    push(makeScan(2, "B"));
    push(makeScan(3, "C"));
    // A is on the left at the top of the list and B on the right in the middle, so only the left
    // up arrow has nowhere to go.
    EXPECT_FALSE(ui().tb_leftUp->isEnabled());
    EXPECT_TRUE(ui().tb_leftDown->isEnabled());
    EXPECT_TRUE(ui().tb_rightUp->isEnabled());
    EXPECT_TRUE(ui().tb_rightDown->isEnabled());

    QTest::mouseClick(ui().tb_leftDown, Qt::LeftButton);
    // Both sides now show B. The arrows do not skip the scan on the other side.
    EXPECT_EQ(ui().cb_left->currentText(), "B");
    EXPECT_TRUE(ui().tb_leftUp->isEnabled());
    QTest::mouseClick(ui().tb_leftDown, Qt::LeftButton);
    EXPECT_EQ(ui().cb_left->currentText(), "C");
    // C is the last item, so the arrow switches itself off at the end; the list does not wrap
    // around.
    EXPECT_FALSE(ui().tb_leftDown->isEnabled());
    EXPECT_EQ(ui().mvc2d_leftview->getBaseElement()->getName(), "C");
    QTest::mouseClick(ui().tb_rightUp, Qt::LeftButton);
    EXPECT_EQ(ui().cb_right->currentText(), "A");
    EXPECT_FALSE(ui().tb_rightUp->isEnabled());
    // Stepping on the right must not touch the left.
    EXPECT_EQ(ui().cb_left->currentText(), "C");

    // The combo box opens the chosen scan on its side.
    ui().cb_right->setCurrentIndex(1);
    EXPECT_EQ(ui().mvc2d_rightview->getBaseElement()->getName(), "B");
}

TEST_F(MVCRegistrationViewTest, RemovingAScanResetsBothBoxes)
{
    auto a = makeScan(1, "A"), b = makeScan(2, "B"), c = makeScan(3, "C");
    push(a);
    push(b);
    push(c);
    // Puts C on the left and B on the right, so neither side starts at index 0 and the reset below
    // can be seen.
    view->setScanSelection(c, b);
    view->removeElement(b);
    EXPECT_EQ(listed(*view), (QStringList{"A", "C"}));
    EXPECT_EQ(ui().cb_left->currentIndex(), 0);
    EXPECT_EQ(ui().cb_right->currentIndex(), 0);
    // An unknown name gives a null pointer, which callers have to expect.
    EXPECT_EQ(view->getScanByName("B"), nullptr);
    // The panoramas stay.
    EXPECT_EQ(ui().mvc2d_leftview->getBaseElement(), c);
    // After a removal the boxes point at the first item, A, while the panoramas still hold C and
    // B. Code that needs the shown scan must ask the panorama, not the box.
    EXPECT_EQ(ui().mvc2d_rightview->getBaseElement(), b);
}

TEST_F(MVCRegistrationViewTest, NamesLookUpTheLowestIdAndUnmappedNamesAreLogged)
{
    auto first = makeScan(4, "Same"), second = makeScan(2, "Same");
    push(first);
    push(second);
    // The list holds names, so two scans of one name share an item.
    EXPECT_EQ(listed(*view), (QStringList{"Same"}));
    // Id 2 wins over id 4 although it came second, so the result does not depend on the order of
    // arrival.
    EXPECT_EQ(view->getScanByName("Same"), second);
    // An id already listed: a new name gets an item but no map entry.
    auto renamed = makeScan(4, "Other");
    push(renamed);
    EXPECT_EQ(listed(*view), (QStringList{"Other", "Same"}));
    kvtest::LogCapture log(kvtest::LogCapture::Simplify);
    // The left box is on "Same", which moved to index 1 when "Other" was inserted above it. Index
    // 0 is thus a real change and starts the lookup that finds no scan.
    ui().cb_left->setCurrentIndex(0);
    EXPECT_TRUE(log.contains("not in map"));
}

TEST_F(MVCRegistrationViewTest, GraphCellOpensItsPairAndOverlayButtonsSwitchTheMode)
{
    auto a = makeScan(1, "A"), b = makeScan(2, "B"), c = makeScan(3, "C");
    push(a);
    push(b);
    push(c);
    // Sent in place of a click on the matrix. The first scan goes to the left and the second to
    // the right, replacing both A and B.
    emit ui().w_adjeditor->openScans(c, a);
    EXPECT_EQ(ui().cb_left->currentText(), "C");
    EXPECT_EQ(ui().cb_right->currentText(), "A");
    EXPECT_EQ(ui().mvc2d_leftview->getBaseElement(), c);

    QControlOverlay *overlay = view->controlOverlay();
    // The later lines use the two buttons without a check, so the test stops here if one is
    // missing.
    ASSERT_TRUE(overlay->overlapButton);
    ASSERT_TRUE(overlay->qualityButton);
    EXPECT_EQ(overlay->qualityButton->toolTip(), "Switch between overlap and quality view");
    emit overlay->qualityButton->pressed();
    // Queued: the switch follows the press.
    EXPECT_EQ(ui().w_adjeditor->mode, MVCAdjGraphView::MODE_OVERLAP);
    // The mode changes only when the event loop delivers the queued call, so code that reads the
    // mode right after a press still gets the old one.
    QCoreApplication::processEvents();
    EXPECT_EQ(ui().w_adjeditor->mode, MVCAdjGraphView::MODE_QUALITY);
    emit overlay->overlapButton->pressed();
    QCoreApplication::processEvents();
    EXPECT_EQ(ui().w_adjeditor->mode, MVCAdjGraphView::MODE_OVERLAP);
}

TEST(MVCRegistrationViewWindow, SingletonViewIsMadeOnceAndFilledByTheModel)
{
    QShortCutManager::releaseInstance();
    auto window = std::make_unique<MainWindowQuarvind>();
    std::shared_ptr<ProjectManager> manager = ProjectManager::getInstance();
    MVCModelBase *model = manager->requestNewModel();
    ASSERT_NE(model, nullptr);
    std::shared_ptr<ElementRegistration> registration = manager->getRegistrationElement();
    ASSERT_TRUE(registration);
    // The scans are in the registration before an editor exists, so the new view has to be filled
    // with what is already there, not just with later changes.
    for (const char *name : {"S1", "S2"}) {
        auto scan =
            std::dynamic_pointer_cast<ElementScan>(ElementFactory::getInstance()->createElement(qvdefs::TYPE_SCAN));
        scan->setName(name);
        scan->setRegStatus(ElementScan::REG_REGISTERED);
        registration->assignScanToGroup("Base", scan);
    }

    // The main window's registration command opens it in tabbed view.
    window->getMdiArea()->setViewMode(QMdiArea::SubWindowView);
    window->form().action(QStringLiteral("actionMenuRegistration"))->trigger();
    EXPECT_EQ(window->getMdiArea()->viewMode(), QMdiArea::TabbedView);
    const auto editors = manager->getViews(qvdefs::VIEW_REG_SPLIT);
    ASSERT_EQ(editors.size(), 1);
    auto *first = dynamic_cast<MVCRegistrationView *>(editors.first()->widget());
    ASSERT_NE(first, nullptr);
    // The type is what the manager finds the view by, so it has to match the one asked for.
    EXPECT_EQ(first->getViewType(), qvdefs::VIEW_REG_SPLIT);
    // The registration reached the editor and, through it, the graph.
    EXPECT_EQ(listed(*first), (QStringList{"S1", "S2"}));
    EXPECT_EQ(first->form().w_adjeditor->matrixSize(), 2);
    // Asking again must hand back the existing view. The windows are counted after this, so a
    // second one made here would be noticed.
    EXPECT_EQ(manager->getSingletonView(qvdefs::VIEW_REG_SPLIT, nullptr), first);
    int windows = 0;
    for (QMdiSubWindow *sub : window->getMdiArea()->subWindowList()) {
        // The area may hold other windows, so the editor's are picked out by object name.
        if (sub->objectName() == "Registration Editor") {
            ++windows;
            EXPECT_EQ(sub->widget(), first);
            EXPECT_EQ(sub->windowTitle(), "Registration Editor");
            EXPECT_EQ(window->getMdiArea()->activeSubWindow(), sub);
        }
    }
    EXPECT_EQ(windows, 1);
    viewwindows::closeProjectAndWindow(window);
}

} // namespace kvt_registration_MVCRegistrationViewTest

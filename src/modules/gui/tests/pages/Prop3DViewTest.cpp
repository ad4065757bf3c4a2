/*
 * Runs the 3D view's property page against a project with scans, acting as the user would and then
 * checking the element, the scans and the folders on disk. The fixture shows one 3D view in the
 * dock and takes the page from it, so values travel both ways: tests change a page widget and read
 * the element, or set the element, refill the page and read the widgets. Checking a scan in the
 * tree leads to its viewer data under the cloud folder. The delete button asks first, so its tests
 * install the answer before they press it.
 */
#include "pages/Prop3DView.h"

#include "PageTestProject.h"

#include "defs/TaskStatus.h"
#include "elements/Element3DView.h"
#include "elements/ElementFactory.h"
#include "registration/QClusterTreeView.h"
#include "widgets/QMetricDoubleSpinBox.h"

#include "../messages/MessageTestSupport.h"
#include "LogCapture.h"

#include <QApplication>
#include <QComboBox>
#include <QFocusEvent>
#include <QDoubleSpinBox>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>

namespace kvt_pages_Prop3DViewTest {

namespace {

// Holds one 3D view element and the page the dock made for it. The page belongs to the dock, so
// the fixture keeps a plain pointer.
class Prop3DViewTest : public kvtest::PageTestProject
{
public:
    void SetUp() override
    {
        PageTestProject::SetUp();
        view = std::dynamic_pointer_cast<Element3DView>(ElementFactory::getInstance()->createElement(qvdefs::TYPE_3DVIEW));
        ASSERT_NE(view, nullptr);
        // The index is set before the view is shown, so the page's first fill already has the
        // scans for its tree.
        view->setZRDx(index);
        show(view);
        page = qobject_cast<Prop3DView *>(dock->widget());
        // A fatal failure in SetUp makes GoogleTest skip the test body, so the tests can use page
        // without a check of their own.
        ASSERT_NE(page, nullptr);
    }

    const Prop3DViewForm &ui() const { return page->form(); }
    QStandardItemModel *tree() const { return qobject_cast<QStandardItemModel *>(ui().tv_cluster->model()); }
    // Setting the check state on the model item emits the model's change signal, so the page
    // reacts as it would to a click in the tree.
    void check(const char *scan) { rowOf(tree(), scan)->setCheckState(Qt::Checked); }
    // Gives the path where the page looks for a scan's viewer data: a folder named after the
    // scan's uuid with a file of the same name in it. A test that writes this file beforehand
    // makes the data count as built.
    QString lodFile(const char *scan) const
    {
        const QString uuid = byName.value(scan)->getUuid().toString();
        return cloudDir + "/LevelOfDetail/" + uuid + "/" + uuid + ".zrdx";
    }

    std::shared_ptr<Element3DView> view;
    Prop3DView *page = nullptr;
};

TEST_F(Prop3DViewTest, ZRangeKeepsAGapWhicheverEndChanges)
{
    struct Case {
        const char *box;
        double lowerShown, upperShown, entered, lower, upper;
    };
    // The entered end wins and the other one moves 0.01 away if the range would be empty or
    // reversed. Entering 50 as the lower end over an upper end of 20 gives 50 to 50.01, and -3 as
    // the upper end under 0 gives -3.01 to -3. Entering 2 below 5 leaves the 5 alone.
    const Case cases[] = {
        {"lower", -10000, 20, 50, 50, 50.01},
        {"upper", 0, 10000, -3, -3.01, -3},
        {"lower", 1, 5, 2, 2, 5},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.box);
        view->setLowerZ(c.lowerShown);
        view->setUpperZ(c.upperShown);
        page->updateView(view);
        QMetricDoubleSpinBox *box = QString(c.box) == "lower" ? ui().sb_lowerZ : ui().sb_upperZ;
        box->setValue(c.entered);
        EXPECT_NEAR(view->getLowerZ(), c.lower, 1e-9);
        EXPECT_NEAR(view->getUpperZ(), c.upper, 1e-9);
        // The model update refreshed the page with the stored values.
        EXPECT_NEAR(ui().sb_lowerZ->value(), c.lower, 1e-9);
        EXPECT_NEAR(ui().sb_upperZ->value(), c.upper, 1e-9);
    }
}

// Typed into a Z box as a user types (the old text selected, the new one
// key by key, then Return or leaving the box): the range takes the
// whole number, a height with decimals included. Keystrokes before it store
// nothing, so the page's refresh does not rewrite the text under the cursor.
TEST_F(Prop3DViewTest, TypedHeightsAreTakenWholeOnceEntered)
{
    struct Case {
        const char *box;
        const char *typed;
        bool leave; // the box loses the focus instead of taking Return
        double lower, upper;
    };
    const Case cases[] = {
        {"lower", "311.5", false, 311.5, 10000},
        {"upper", "313.25", true, -10000, 313.25},
        {"lower", "-2.75", false, -2.75, 10000},
    };
    page->show();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.typed);
        view->setLowerZ(-10000);
        view->setUpperZ(10000);
        page->updateView(view);
        QMetricDoubleSpinBox *box = QString(c.box) == "lower" ? ui().sb_lowerZ : ui().sb_upperZ;
        // Guards the time between the first key and the commit. If each key were stored, the "3"
        // of "311.5" would already set the lower end to 3.
        const auto unchanged = [this] {
            EXPECT_EQ(view->getLowerZ(), -10000.0);
            EXPECT_EQ(view->getUpperZ(), 10000.0);
        };
        if (c.leave) {
            box->setFocus();
            box->selectAll();
            QTest::keyClicks(box, QString::fromLatin1(c.typed));
            unchanged();
            // The event is sent straight to the box, so the test does not depend on the window
            // system giving or taking focus. sendEvent returns after the box has handled it, so
            // the range can be read at once.
            QFocusEvent out(QEvent::FocusOut, Qt::TabFocusReason);
            QApplication::sendEvent(box, &out);
        } else {
            typeInto(box, QString::fromLatin1(c.typed), unchanged);
        }
        EXPECT_NEAR(view->getLowerZ(), c.lower, 1e-9);
        EXPECT_NEAR(view->getUpperZ(), c.upper, 1e-9);
    }
}

TEST_F(Prop3DViewTest, PointBudgetInWholeMillionsAndAdaptiveSizeDisablesPointSize)
{
    view->setPointNumber(15500000);
    view->setPointSizeMode(0);
    page->updateView(view);
    EXPECT_EQ(ui().sb_view3D_pointNumber->text(), "15 Million");
    EXPECT_TRUE(ui().sb_view3D_pointSize->isEnabled());
    // Writing back goes through the whole millions shown: 15500000 is displayed as 15, and
    // finishing the edit stores 15000000 even though nothing was typed.
    emit ui().sb_view3D_pointNumber->editingFinished();
    EXPECT_EQ(view->getPointNumber(), 15000000);

    ui().cb_view3D_pointType->setCurrentIndex(1);
    EXPECT_EQ(view->getPointSizeMode(), 1);
    EXPECT_FALSE(ui().sb_view3D_pointSize->isEnabled());

    // Filling the page reaches no setter: editors are blocked meanwhile and
    // unblocked afterwards.
    view->setFOV(72.9);
    page->updateView(view);
    // The slider holds whole numbers, so 72.9 is shown as 72. The element must still hold 72.9
    // afterwards, which proves that the fill did not write the cut value back.
    EXPECT_EQ(ui().hs_FOV->value(), 72);
    EXPECT_EQ(view->getFOV(), 72.9);
    EXPECT_FALSE(ui().hs_FOV->signalsBlocked());
    ui().hs_FOV->setValue(30);
    EXPECT_EQ(view->getFOV(), 30);
    EXPECT_EQ(ui().sb_FOV->value(), 30);
}

// Four scans cover the cases in turn: Alpha has data on disk and gets its container, Delta is
// virtual and starts no job, Bravo has no data and starts one, and Charlie meets a job that is
// already under way. The order matters, because the view stays processable after Bravo.
TEST_F(Prop3DViewTest, CheckingScansAttachesExistingDataOrStartsTheJobOnce)
{
    writeFile(lodFile("Alpha"), "<ZRDX/>");
    byName["Delta"]->setRegStatus(ElementScan::REG_VIRTUAL);

    check("Alpha");
    EXPECT_TRUE(byName["Alpha"]->isLODEnabled());
    ASSERT_NE(byName["Alpha"]->getLODContainer(), nullptr);
    EXPECT_EQ(byName["Alpha"]->getLODContainer()->getFilePath(), lodFile("Alpha"));
    EXPECT_FALSE(view->isProcessable());

    check("Delta"); // virtual: never built
    EXPECT_TRUE(byName["Delta"]->isLODEnabled());
    EXPECT_FALSE(view->isProcessable());
    EXPECT_EQ(view->getProcessStatus(), 0);

    {
        kvtest::LogCapture log(kvtest::LogCapture::Simplify);
        check("Bravo");
        EXPECT_TRUE(log.contains("Start LOD Processing: 1")) << log.text().toStdString();
    }
    EXPECT_TRUE(view->isProcessable());
    EXPECT_EQ(view->getProcessStatus(), int(qvdefs::JOB_AUTOSTART));
    EXPECT_EQ(byName["Bravo"]->getLODContainer(), nullptr);

    view->setProcessStatus(0); // the job list took it over
    // A second capture, opened after Bravo's has closed, keeps Bravo's start message out of the
    // check that Charlie starts nothing.
    kvtest::LogCapture log(kvtest::LogCapture::Simplify);
    check("Charlie");
    EXPECT_TRUE(byName["Charlie"]->isLODEnabled());
    EXPECT_TRUE(log.contains("3DView is Running already")) << log.text().toStdString();
    EXPECT_FALSE(log.contains("Start LOD Processing"));
    EXPECT_EQ(view->getProcessStatus(), 0);
}

TEST_F(Prop3DViewTest, DeleteViewerDataAsksAndRemovesOnlyTheProjectsFolder)
{
    writeFile(lodFile("Alpha"), "<ZRDX/>");
    check("Alpha");
    ASSERT_NE(byName["Alpha"]->getLODContainer(), nullptr);
    const QString outside = kvtest::makeTempDir("outside");
    writeFile(outside + "/keep.zrdx", "keep");
    // The link sits inside the folder to be deleted and points out of it. Deletion has to remove
    // the link itself without following it, or keep.zrdx would be lost.
    ASSERT_TRUE(QFile::link(outside, cloudDir + "/LevelOfDetail/linked"));

    {
        kvtest::Answering no([](QDialog &d) { static_cast<QMessageBox &>(d).button(QMessageBox::No)->click(); });
        emit ui().pb_delete_VierwerCloud->pressed();
        EXPECT_EQ(no.runs, 1);
    }
    EXPECT_TRUE(QFileInfo::exists(lodFile("Alpha")));
    EXPECT_TRUE(byName["Alpha"]->isLODEnabled());
    EXPECT_NE(byName["Alpha"]->getLODContainer(), nullptr);

    {
        kvtest::Answering yes([](QDialog &d) { static_cast<QMessageBox &>(d).button(QMessageBox::Yes)->click(); });
        emit ui().pb_delete_VierwerCloud->pressed();
    }
    EXPECT_FALSE(QFileInfo::exists(cloudDir + "/LevelOfDetail"));
    EXPECT_TRUE(QFileInfo::exists(outside + "/keep.zrdx"));
    EXPECT_TRUE(QFileInfo::exists(cloudDir + "/Alpha.zrd"));
    EXPECT_FALSE(byName["Alpha"]->isLODEnabled());
    EXPECT_EQ(byName["Alpha"]->getLODContainer(), nullptr);
    EXPECT_EQ(rowOf(tree(), "Alpha")->checkState(), Qt::Unchecked);
}

TEST_F(Prop3DViewTest, DeleteWithoutIndexPathDeletesNothing)
{
    // The working folder would be the target of a path-less index.
    const QString work = kvtest::makeTempDir("work");
    writeFile(work + "/LevelOfDetail/x.zrdx", "x");
    const QString old = QDir::currentPath();
    QDir::setCurrent(work);
    // An index with an empty path has no folder of its own. A relative "LevelOfDetail" would then
    // resolve against the current folder, which is why the test moves into one that contains such
    // a folder.
    view->setZRDx(std::make_shared<zrd::ZRDx>(QString()));
    kvtest::LogCapture log(kvtest::LogCapture::Simplify);
    {
        kvtest::Answering yes([](QDialog &d) { static_cast<QMessageBox &>(d).button(QMessageBox::Yes)->click(); });
        emit ui().pb_delete_VierwerCloud->pressed();
    }
    // The working folder belongs to the whole process, so it is put back before the checks and
    // later tests do not run in the temporary one.
    QDir::setCurrent(old);
    EXPECT_TRUE(QFileInfo::exists(work + "/LevelOfDetail/x.zrdx"));
    EXPECT_TRUE(log.contains("no file path")) << log.text().toStdString();
}

} // namespace

} // namespace kvt_pages_Prop3DViewTest

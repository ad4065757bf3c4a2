/*
 * Drives the point, target and sphere tools with simulated mouse input and checks what they leave
 * in the scan's child list, the model and the controller. The panorama tests go through the
 * controller: setMode picks a tool, a click places an element, and held() reads it from whichever
 * tool is current afterwards. The section tests use a 2D scene with an identity view matrix, so
 * expected positions follow from simple sums. An Answering object rejects message boxes and has to
 * exist before the click that opens them. Sphere diameters and the project's scan index are shared
 * state, so they are cleared or restored after use.
 */
#include "strategies/FeatureStrategies.h"

#include "PanoToolFixture.h"
#include "controller/Scene2dFixture.h"

#include "elements/ElementBaseSection.h"
#include "elements/ElementPointFeature.h"
#include "elements/ElementSphereFeature.h"
#include "elements/ElementTargetFeature.h"
#include "index/ZRDx.h"

#include <QFile>

namespace kvt_strategies_FeatureStrategiesTest {

using namespace panotool;

namespace {

// Asks the controller for its strategy on each call, since a click can replace the tool. The
// result is null both when the tool holds nothing and when it holds an element of another type, so
// one ASSERT_TRUE covers both.
template <typename T>
std::shared_ptr<T> held(MVCController2d &controller)
{
    return std::dynamic_pointer_cast<T>(controller.getStrategy()->getElement());
}

// Writes two parallel lists that are paired by index: entry i of active ("1" or "0") switches
// entry i of diameters on or off. They go into the ConfigFileHandler singleton and outlive the
// test that set them, hence the clearing calls after use.
void setDiameters(const QStringList &diameters, const QStringList &active)
{
    ConfigFileHandler::getInstance()->setQStringList(QStringLiteral("RegisterSphereDiameter"), diameters);
    ConfigFileHandler::getInstance()->setQStringList(QStringLiteral("RegisterSphereDiameterActive"), active);
}

struct FeatureTools : PanoScene {
    void TearDown() override
    {
        // Runs after a failed ASSERT as well, so a test that stops early can't pass its diameters
        // on to the next one.
        setDiameters({}, {});
        PanoScene::TearDown();
    }
};

TEST_F(FeatureTools, APointTakesTheScansPointUnderTheClickAndNoneWithoutOne)
{
    panotest::PanoViewer *view = openNewScan(QStringLiteral("A"));
    ASSERT_TRUE(view);
    const auto scan = scanOf(view);
    controller.setMode(qvdefs::TYPE_POINT, nullptr);
    const auto placer = controller.getStrategy();
    // click returns the scene position it hit. The checks below use p instead of (300.5, 40.5), so
    // a shift from landing on a whole view pixel can't break them.
    const QPointF p = click(view, QPointF(300.5, 40.5));
    auto point = held<ElementPointFeature>(controller);
    ASSERT_TRUE(point);
    EXPECT_NE(controller.getStrategy(), placer); // a fresh tool holds it
    EXPECT_EQ(controller.getMode(), qvdefs::TYPE_POINT);
    EXPECT_EQ(point->getParent(), scan);
    EXPECT_TRUE(point->isSelected() && point->isActive());
    EXPECT_TRUE(model.getElementsOfType(qvdefs::TYPE_POINT).contains(point));
    // The project rectangle is one unit wide and high, with its top left corner on the clicked
    // position and not its centre.
    EXPECT_EQ(point->getProjectRect(), QRectF(p.x(), p.y(), 1, 1));
    EXPECT_LT(cv::norm(point->getPosition() - pointAt(view, p)), 1e-12);

    // The next click places another point; the hole gives message 353.
    kvtest::Answering answering([](QDialog &dialog) { dialog.reject(); });
    click(view, QPointF(210.5, 110.5));
    EXPECT_FALSE(controller.getStrategy()->getElement());
    EXPECT_EQ(answering.runs, 1);
    EXPECT_TRUE(answering.last.text.contains(QStringLiteral("There is no 3d information")));
    // Still one child: the first point survives the failed placement, and the failed one leaves
    // nothing behind in the scan or, as the next check shows, in the model.
    EXPECT_EQ(scan->getChildren(qvdefs::TYPE_POINT, false).size(), 1);
    EXPECT_EQ(model.getElementsOfType(qvdefs::TYPE_POINT).size(), 1);
    EXPECT_FALSE(point->isSelected());
}

TEST_F(FeatureTools, ATargetIsFittedAtTheClickAndAFailedFitLeavesNone)
{
    panotest::PanoViewer *view = openNewScan(QStringLiteral("A"));
    ASSERT_TRUE(view);
    const auto scan = scanOf(view);
    controller.setMode(qvdefs::TYPE_TARGET, nullptr);
    click(view, QPointF(300.5, 40.5));
    auto target = held<ElementTargetFeature>(controller);
    ASSERT_TRUE(target);
    EXPECT_EQ(target->getParent(), scan);
    // Four rows, because the position is a homogeneous column (x, y, z, 1) that a 4 x 4 pose can
    // be multiplied with directly.
    EXPECT_EQ(target->getPosition().rows, 4);
    EXPECT_TRUE(model.getElementsOfType(qvdefs::TYPE_TARGET).contains(target));

    kvtest::Answering answering([](QDialog &dialog) { dialog.reject(); });
    click(view, QPointF(215.5, 105.5)); // inside the hole
    EXPECT_FALSE(controller.getStrategy()->getElement());
    EXPECT_EQ(answering.runs, 1);
    EXPECT_TRUE(answering.last.text.contains(QStringLiteral("There is no 3d information")));
    // Comparing the whole list checks two things at once: the first target is still there, and the
    // failed fit has added no second one.
    EXPECT_EQ(scan->getChildren(qvdefs::TYPE_TARGET, false), QList<std::shared_ptr<Element>>{target});
}

// A plain TEST without the fixture's TearDown, so the body itself has to clear the lists once the
// loop is done.
TEST(SphereCandidates, ActiveNonZeroDiametersGiveHalfAsRadius)
{
    // Radii are half the diameters, while largest stays a full diameter. In the first case 0.145
    // is active and gives 0.0725, 0.2 is switched off, and "0" is active but dropped because a
    // zero diameter can't be searched for. Halving is exact in binary floating point, so the lists
    // can be compared with EXPECT_EQ.
    const struct {
        const char *what;
        QStringList diameters;
        QStringList active;
        QList<double> radii;
        double largest;
    } cases[] = {
        {"one of three", {"0.145", "0.2", "0"}, {"1", "0", "1"}, {0.0725}, 0.145},
        {"none active", {"0.145", "0.2"}, {"0", "0"}, {}, 0.0},
        {"two, largest second", {"0.1", "0.2"}, {"1", "1"}, {0.05, 0.1}, 0.2},
        {"longer diameter list: by index up to the shorter", {"0.1", "0.2", "0.3"}, {"1", "1"}, {0.05, 0.1}, 0.2},
        {"longer active list", {"0.3"}, {"1", "1"}, {0.15}, 0.3},
        {"empty", {}, {}, {}, 0.0},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        setDiameters(c.diameters, c.active);
        // Starts at a value no case expects, so the 0.0 of the empty cases proves that
        // radiusCandidates writes its output even when it finds no candidate.
        double largest = -1;
        EXPECT_EQ(SphereStrategy::radiusCandidates(largest), c.radii);
        EXPECT_EQ(largest, c.largest);
    }
    setDiameters({}, {});

    // With the flag false the search square is centred on the click and its side is the diameter:
    // 4 - 0.0725 = 3.9275 to 4.0725 in x. A diameter of 0 shrinks it to the click itself.
    EXPECT_EQ(SphereStrategy::searchRect(QPointF(4, 5), false, 0.145), QRectF(4 - 0.0725, 5 - 0.0725, 0.145, 0.145));
    EXPECT_EQ(SphereStrategy::searchRect(QPointF(4, 5), false, 0.0), QRectF(4, 5, 0, 0));
    // With the flag true the result is a 3 x 3 block from (39, 49) to (42, 52) instead of a 0.145
    // square, which puts the cell starting at (40, 50) in the middle.
    EXPECT_EQ(SphereStrategy::searchRect(QPointF(40, 50), true, 0.145), QRectF(39, 49, 3, 3));
}

TEST_F(FeatureTools, AFailedSphereFitGivesMessage338AndNoSphere)
{
    panotest::PanoViewer *view = openNewScan(QStringLiteral("A"));
    ASSERT_TRUE(view);
    const auto scan = scanOf(view);
    // The one diameter is switched off, so the candidate list is empty and the fit fails whatever
    // the scan holds under the click.
    setDiameters({"0.145"}, {"0"}); // nothing to search for
    controller.setMode(qvdefs::TYPE_SPHERE, nullptr);
    // While the message is open the views already show the scan without the sphere.
    int spheresDuringMessage = -1;
    kvtest::Answering answering([&](QDialog &dialog) {
        spheresDuringMessage = scan->getChildren(qvdefs::TYPE_SPHERE, false).size();
        dialog.reject();
    });
    // Records the types of removed elements. A sphere among them shows that the tool had put one
    // into the model and took it out again, which the empty lists at the end could not tell apart
    // from never adding one.
    QList<int> removed;
    QObject::connect(&model, &MVCModelBase::elementRemovedSignal,
                     [&removed](std::shared_ptr<Element> e) { removed << e->getType(); });
    click(view, QPointF(300.5, 40.5));
    EXPECT_EQ(spheresDuringMessage, 0);
    EXPECT_TRUE(removed.contains(qvdefs::TYPE_SPHERE));
    EXPECT_FALSE(controller.getStrategy()->getElement());
    // The mode survives the failure, so the next click can try another sphere without choosing the
    // tool again.
    EXPECT_EQ(controller.getMode(), qvdefs::TYPE_SPHERE);
    EXPECT_TRUE(scan->getChildren(qvdefs::TYPE_SPHERE, false).isEmpty());
    EXPECT_TRUE(model.getElementsOfType(qvdefs::TYPE_SPHERE).isEmpty());
    ASSERT_GE(answering.runs, 1);
    EXPECT_TRUE(answering.last.text.contains(QStringLiteral("Sphere fit was not successful!")));
}

TEST_F(FeatureTools, SetManuallyTwiceRestoresTheStatus)
{
    panotest::PanoViewer *view = openNewScan(QStringLiteral("A"));
    ASSERT_TRUE(view);
    controller.setMode(qvdefs::TYPE_POINT, nullptr);
    click(view, QPointF(300.5, 40.5));
    auto point = held<ElementPointFeature>(controller);
    ASSERT_TRUE(point);
    point->setStatus(ElementFeature::STATUS_USED | ElementFeature::STATUS_INTERCON);
    MenuPick first;
    // The pick is arranged before onContextMenu is called, because the menu is opened and answered
    // inside that call; the status can be checked as soon as it returns.
    first.pickLater(QStringLiteral("Set manually"));
    EXPECT_TRUE(controller.getStrategy()->onContextMenu(view, nullptr));
    EXPECT_TRUE(first.offered.contains(QStringLiteral("Set manually")));
    // 13 is 8 + 4 + 1 and the 9 further down is 8 + 1, so the menu entry switches the bit worth 4
    // and leaves the other two alone. The entry's text changes from "Set manually" to "Clear
    // manually" with it.
    EXPECT_EQ(point->getStatus(), 13);
    MenuPick second;
    second.pickLater(QStringLiteral("Clear manually"));
    controller.getStrategy()->onContextMenu(view, nullptr);
    EXPECT_TRUE(second.offered.contains(QStringLiteral("Clear manually")));
    EXPECT_EQ(point->getStatus(), 9);

    // Closing the menu changes nothing.
    MenuPick closed;
    closed.pickLater(QString());
    controller.getStrategy()->onContextMenu(view, nullptr);
    EXPECT_EQ(point->getStatus(), 9);
}

// A sphere tool in a section view of a top sheet (view matrix identity).
struct SphereInSection : viewtest::Scene2d {
    void SetUp() override
    {
        Scene2d::SetUp();
        viewer.setViewType(MVCViewBase::WTYPE_STANDARD);
        // With the identity matrix, sheet x and y equal project x and y, and the depth is project
        // z.
        base->setViewMatrix(cv::Mat_<double>::eye(4, 4));
        viewer.scene()->setSceneRect(QRectF(-20, -15, 40, 30));
        // The qualified name calls QGraphicsView's own fitInView directly. The transform changes
        // here, so updateViewRes has to come after it.
        viewer.QGraphicsView::fitInView(QRectF(-20, -15, 40, 30), Qt::KeepAspectRatio);
        viewer.updateViewRes();
        QApplication::processEvents();
        // Kept so that TearDown can put back the index that useIndex or a test replaces in the
        // ProjectManager singleton.
        previousIndex = ProjectManager::getInstance()->getScanIndex();
    }
    void TearDown() override
    {
        // Both calls come before Scene2d::TearDown, while the scene and the controller are still
        // set up.
        ProjectManager::getInstance()->setScanIndex(previousIndex);
        controller.setMode(1018, nullptr);
        Scene2d::TearDown();
    }
    // A project index of one scan stored in the given layout word.
    void useIndex(const char *datatype)
    {
        const QString dir = kvtest::makeTempDir();
        QFile file(dir + QStringLiteral("/Site.zrdx"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<!DOCTYPE ZRDX>\n<ZRDX version=\"1.0\">"
                              "<Scans><Scan id=\"1\" status=\"virtual\" datatype=\"") +
                   datatype + "\"><FilePath type=\"zrd\">S1.zrd</FilePath><Name>S1</Name></Scan></Scans></ZRDX>\n");
        // Closing flushes the buffered text to disk; the reader opens the file by name and could
        // otherwise find it incomplete.
        file.close();
        auto index = std::make_shared<zrd::ZRDx>();
        ASSERT_TRUE(index->readZRDxXMLFile(file.fileName()));
        ProjectManager::getInstance()->setScanIndex(index);
    }
    std::shared_ptr<zrd::ZRDx> previousIndex;
};

// The tool with its handle reachable, as a grabbing press leaves it.
class GrabbedSphereTool : public SphereStrategy
{
public:
    using SphereStrategy::SphereStrategy;
    void grab() { handleIndex = 1; }
};

TEST_F(SphereInSection, OrderedScanDataGiveMessage363AndNothing)
{
    // Two ways to be refused: an index whose scan has the rectlinear layout, and no index at all.
    // Both must give the same message on the press alone, without a release.
    for (const char *layout : {"rectlinear", ""}) {
        SCOPED_TRACE(layout);
        if (*layout) {
            useIndex(layout);
        } else {
            ProjectManager::getInstance()->setScanIndex(nullptr);
        }
        controller.setMode(qvdefs::TYPE_SPHERE, nullptr);
        kvtest::Answering answering([](QDialog &dialog) { dialog.reject(); });
        viewtest::mouse(viewer.viewport(), QEvent::MouseButtonPress, viewer.getViewPos(QPointF(1, 1)), Qt::LeftButton,
                        Qt::LeftButton);
        EXPECT_EQ(answering.runs, 1);
        EXPECT_TRUE(answering.last.text.contains(QStringLiteral("unordered point clouds only")));
        EXPECT_TRUE(base->getChildren(qvdefs::TYPE_SPHERE, true).isEmpty());
    }
}

TEST_F(SphereInSection, TheHeldSphereOfAScanIsGrabbedAndDraggedInTheSectionPlane)
{
    auto scan = std::dynamic_pointer_cast<ElementScan>(viewtest::make(qvdefs::TYPE_SCAN));
    // A pure shift by (2, -1, 7). It takes the sphere's scan position (1, 2, 0.5) to (3, 1, 7.5),
    // so mixing up scan and project coordinates would miss the handle.
    cv::Mat_<double> pose = cv::Mat_<double>::eye(4, 4);
    pose(0, 3) = 2;
    pose(1, 3) = -1;
    pose(2, 3) = 7;
    scan->setMotion(pose);
    auto sphere = std::dynamic_pointer_cast<ElementSphereFeature>(viewtest::make(qvdefs::TYPE_SPHERE));
    sphere->setPosition((cv::Mat_<double>(4, 1) << 1, 2, 0.5, 1)); // sheet (3, 1), depth 7.5
    scan->addChild(sphere);
    GrabbedSphereTool tool(&controller);
    tool.setElement(sphere);
    sphere->setActive(true);
    const QPoint at = viewer.getViewPos(QPointF(3, 1));
    // The offset (4, 3) is 5 pixels from the centre and hits; (4, 4) is about 5.66 pixels away and
    // misses.
    EXPECT_EQ(tool.getHandle(&viewer, at + QPoint(4, 3)), 1);
    EXPECT_EQ(tool.getHandle(&viewer, at + QPoint(4, 4)), 0);
    // An inactive sphere offers no handle, even with the cursor right on its centre.
    sphere->setActive(false);
    EXPECT_EQ(tool.getHandle(&viewer, at), 0);
    sphere->setActive(true);

    // With the press accepted (a cube index), the press grabs instead of
    // placing a new sphere.
    useIndex("cube");
    kvtest::Answering answering([](QDialog &dialog) { dialog.reject(); });
    QMouseEvent press(QEvent::MouseButtonPress, at, viewer.viewport()->mapToGlobal(at), Qt::LeftButton,
                      Qt::LeftButton, Qt::NoModifier);
    tool.mousePressEvent(&viewer, &press);
    EXPECT_TRUE(press.isAccepted());
    EXPECT_EQ(answering.runs, 0) << answering.last.text.toStdString();
    EXPECT_EQ(tool.getHandleIndex(), 1);
    EXPECT_EQ(tool.getElement(), sphere);

    const QPoint to = viewer.getViewPos(QPointF(5, -2));
    // Reads the scene position back from the whole view pixel, since rounding (5, -2) to a pixel
    // moves it slightly.
    const QPointF target = viewer.getScenePos(to, true);
    // A move event carries NoButton as its trigger and the held left button in the button state,
    // as Qt does during a drag.
    QMouseEvent move(QEvent::MouseMove, to, viewer.viewport()->mapToGlobal(to), Qt::NoButton, Qt::LeftButton,
                     Qt::NoModifier);
    tool.mouseMoveEvent(&viewer, &move);
    EXPECT_TRUE(move.isAccepted());
    const cv::Mat_<double> c = sphere->getPosition();
    // The sphere stores scan coordinates, so the shift is undone: a target near (5, -2) becomes
    // about (3, -1).
    EXPECT_NEAR(c(0), target.x() - 2, 1e-9);
    EXPECT_NEAR(c(1), target.y() + 1, 1e-9);
    EXPECT_NEAR(c(2), 0.5, 1e-12); // the depth stays
    QMouseEvent release(QEvent::MouseButtonRelease, to, viewer.viewport()->mapToGlobal(to), Qt::LeftButton,
                        Qt::NoButton, Qt::NoModifier);
    tool.mouseReleaseEvent(&viewer, &release);
    EXPECT_EQ(tool.getHandleIndex(), 0);

    // A sphere hanging under a section is never grabbed.
    scan->removeChild(sphere);
    base->addChild(sphere);
    EXPECT_EQ(tool.getHandle(&viewer, viewer.getViewPos(QPointF(1, 2))), 0);
}

} // namespace

} // namespace kvt_strategies_FeatureStrategiesTest

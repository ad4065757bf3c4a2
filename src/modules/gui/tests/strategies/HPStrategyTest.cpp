/*
 * Checks how the height point tool numbers its points, where it takes their heights from and when
 * they can be dragged. The numbering tests fill a model by hand and call nextPointCode directly.
 * The layout tests write heights into an elevation sheet, set the averaging radius, click a cell
 * and compare the result with a value worked out from the same heights. The last test uses a
 * scan's panorama, where the point comes from the scan and is moved by its pose. The model in
 * ProjectManager and the radius in ConfigFileHandler are shared state and are reset after use.
 */
#include "strategies/HPStrategy.h"

#include "LayoutWindowFixture.h"
#include "viewer2d/PanoTestSupport.h"

#include "config/ConfigFileHandler.h"
#include "elements/ElementScan.h"
#include "elements/annotation/ElementHeightPoint.h"
#include "geometry/Motions.h"

#include <cmath>
#include <limits>

namespace kvt_strategies_HPStrategyTest {

using namespace viewtest;

namespace {

constexpr double kRes = LayoutWindow::kRes;
// Marks an empty cell and is recognised by exact comparison, which works because the same constant
// is written and tested. NaN differs even from itself, so it needs std::isnan.
constexpr double kNoData = -1.6179238213760842e308;
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Sets the four values that matter for numbering: the time decides which point is newest, the
// number is counted on from, and name and layer are handed on.
std::shared_ptr<ElementHeightPoint> heightPoint(qint64 number, qint64 time, const QString &name,
                                                const QString &layer)
{
    auto point = std::dynamic_pointer_cast<ElementHeightPoint>(make(1015));
    point->setNumber(number);
    point->setTime(time);
    point->setName(name);
    point->setCadLayer(layer);
    return point;
}

// Project-model fixture for the numbering rule.
struct NextPointCode : ::testing::Test {
    void SetUp() override
    {
        // nextPointCode is called without a model and finds it through ProjectManager, so the
        // fixture's own model is put there. TearDown puts the old one back before this fixture,
        // and the model with it, is destroyed.
        previous = ProjectManager::getInstance()->getMVCModel();
        ProjectManager::getInstance()->setMVCModel(&model);
    }
    void TearDown() override { ProjectManager::getInstance()->setMVCModel(previous); }
    void add(const std::shared_ptr<Element> &element) { model.updateElement(element, false); }
    MVCModelBase model;
    MVCModelBase *previous = nullptr;
};

TEST_F(NextPointCode, EmptyProjectStartsAtOne)
{
    // Starts at 0, so the expected 1 has to come from the call.
    qint64 number = 0;
    QString name, layer;
    HPStrategy::nextPointCode(number, name, layer);
    EXPECT_EQ(number, 1);
    EXPECT_EQ(name, QStringLiteral("1"));
    EXPECT_EQ(layer, QStringLiteral("QuarvindHeightPoint"));
}

TEST_F(NextPointCode, NewestPointGivesNameAndLayerAndTheNextFreeNumber)
{
    add(heightPoint(2, 100, QStringLiteral("B"), QStringLiteral("LayerB")));
    add(heightPoint(5, 150, QStringLiteral("C"), QStringLiteral("LayerC")));
    // The newest point, by its time of 300, has the lowest number. Counting goes on from that
    // number: 2 is taken by "B", so 3 is the answer, although 5 is in use and the highest number
    // plus one would be 6.
    add(heightPoint(1, 300, QStringLiteral("North"), QStringLiteral("Survey")));
    qint64 number = 0;
    QString name, layer;
    HPStrategy::nextPointCode(number, name, layer);
    EXPECT_EQ(number, 3); // 1 + 1 is taken
    EXPECT_EQ(name, QStringLiteral("North"));
    EXPECT_EQ(layer, QStringLiteral("Survey"));
}

TEST_F(NextPointCode, EqualTimesTakeTheFirstInModelOrder)
{
    add(heightPoint(7, 500, QStringLiteral("P"), QStringLiteral("LP")));
    add(heightPoint(10, 500, QStringLiteral("Q"), QStringLiteral("LQ")));
    // Added last but with the oldest time, so a rule that went by insertion order would pick this
    // one and fail.
    add(heightPoint(1, 20, QStringLiteral("old"), QStringLiteral("LO")));
    std::shared_ptr<ElementHeightPoint> first;
    // Looks up which of the two points with time 500 the model lists first instead of assuming
    // insertion order. Depending on that, the next number is 7 + 1 = 8 or 10 + 1 = 11, and both
    // are free.
    for (const auto &e : model.getElementsOfType(1015)) {
        auto p = std::dynamic_pointer_cast<ElementHeightPoint>(e);
        if (p->getTime() == 500) {
            first = p;
            break;
        }
    }
    ASSERT_TRUE(first);
    qint64 number = 0;
    QString name, layer;
    HPStrategy::nextPointCode(number, name, layer);
    EXPECT_EQ(number, first->getNumber() + 1);
    EXPECT_EQ(name, first->getName());
    EXPECT_EQ(layer, first->getCadLayer());
}

// A layout view in its MDI window with an elevation sheet at kRes.
struct HeightPointTool : LayoutWindow {
    void SetUp() override
    {
        LayoutWindow::SetUp();
        // The sheet holds doubles and starts with empty cells throughout, so a height found by a
        // test is one that the test wrote itself.
        openLayout("elevation", 256, CV_64F, cv::Scalar::all(kNoData));
        fillSheet([](int, int) { return kNoData; });
    }
    // Null when the current tool holds no element, which is how the tests recognise a click that
    // placed nothing.
    std::shared_ptr<ElementHeightPoint> current() const
    {
        return std::dynamic_pointer_cast<ElementHeightPoint>(controller.getStrategy()->getElement());
    }
    // Places a point at pixel (x, y) with the given averaging radius.
    std::shared_ptr<ElementHeightPoint> placeAt(int x, int y, double radius, double within = 0.5)
    {
        ConfigFileHandler::getInstance()->setDouble(QStringLiteral("Sketch_PointInterpolation"), radius);
        controller.setMode(1015, nullptr);
        click(onPixel(x, y, within));
        ConfigFileHandler::getInstance()->setDouble(QStringLiteral("Sketch_PointInterpolation"), 0.0);
        return current();
    }
};

TEST_F(HeightPointTool, DirectValueBecomesTheHeightInProjectCoordinates)
{
    fillSheet([](int x, int y) { return x == 20 && y == 12 ? 2.5 : kNoData; });
    // Near the pixel's far corner: the cell under the click is read, never
    // the neighbour whose centre is nearer.
    std::shared_ptr<ElementHeightPoint> point = placeAt(20, 12, 0, 0.85);
    ASSERT_TRUE(point);
    EXPECT_EQ(point->getInterpolation(), ElementHeightPoint::INTERPOLATION_NONE);
    const cv::Mat_<double> p = point->getPoint3d();
    ASSERT_EQ(p.rows, 4);
    // Dividing by the cell size and rounding down gives the cell index back. With cells of 0.05
    // the click lies near 20.85 * 0.05 = 1.0425, which is still cell 20; rounding to the nearest
    // would give 21.
    EXPECT_EQ(int(std::floor(p(0) / kRes)), 20);
    EXPECT_EQ(int(std::floor(p(1) / kRes)), 12);
    // Exact comparison is fine here, because the height is taken from one cell without averaging.
    EXPECT_EQ(p(2), 2.5);
    EXPECT_EQ(point->getNumber(), 1);
    EXPECT_EQ(point->getName(), QStringLiteral("1"));
    EXPECT_EQ(point->getParent(), base);
    EXPECT_TRUE(model.getElementsOfType(1015).contains(point));
    EXPECT_TRUE(point->isSelected());
    EXPECT_TRUE(point->isActive());
    EXPECT_EQ(point->getSheetRect().size(), QSizeF(1, 1));
    // Seen from 1000 units away along the section's axis.
    const cv::Mat_<double> origin = point->getOrigin3d();
    ASSERT_EQ(origin.rows, 4);
    // The fourth, homogeneous row is left out; the distance is that of the x, y and z parts.
    EXPECT_NEAR(cv::norm(origin.rowRange(0, 3) - p.rowRange(0, 3)), 1000.0, 1e-6);

    // The next click numbers on from it.
    fillSheet([](int, int) { return 1.0; });
    std::shared_ptr<ElementHeightPoint> next = placeAt(5, 5, 0);
    ASSERT_TRUE(next);
    EXPECT_NE(next, point);
    // The first point is in the model with number 1, so the numbering rule moves on to 2.
    EXPECT_EQ(next->getNumber(), 2);
    EXPECT_FALSE(point->isSelected());
}

TEST_F(HeightPointTool, MeanWindowsOfOddSizeAroundTheClick)
{
    // Valid heights on a pattern with holes (no-data and NaN cells).
    auto height = [](int x, int y) {
        if ((x + 2 * y) % 5 == 0) {
            return kNoData;
        }
        if ((x * y) % 7 == 3) {
            return kNaN;
        }
        return 0.25 * x - 0.5 * y + 0.01 * x * y;
    };
    fillSheet(height);
    struct Case {
        double radius;
        // The cell count is made odd so that the clicked cell is the centre: 0.12 / 0.05 = 2.4
        // becomes 3 cells, one on each side, and an even 4 becomes 5, two on each side.
        int half; // 0.12 / 0.05 -> 3 cells; 0.2 / 0.05 = 4 -> 5 cells
    } cases[] = {{0.12, 1}, {0.2, 2}};
    const int cx = 24, cy = 17;
    for (const Case &c : cases) {
        double sum = 0;
        int count = 0;
        for (int y = cy - c.half; y <= cy + c.half; ++y) {
            for (int x = cx - c.half; x <= cx + c.half; ++x) {
                const double v = height(x, y);
                if (!std::isnan(v) && v != kNoData) {
                    sum += v;
                    ++count;
                }
            }
        }
        // Guards the division below and makes sure that the window has something to average.
        ASSERT_GT(count, 0);
        std::shared_ptr<ElementHeightPoint> point = placeAt(cx, cy, c.radius);
        ASSERT_TRUE(point) << c.radius;
        EXPECT_EQ(point->getInterpolation(), ElementHeightPoint::INTERPOLATION_MEAN);
        // The tool may add the cells in another order than this loop, so the last digits can
        // differ.
        EXPECT_NEAR(point->getPoint3d()(2), sum / count, 1e-12) << c.radius;
    }
}

TEST_F(HeightPointTool, EmptyCellTakesTheNearestValidCellFirstFromTheTop)
{
    // (x - 1, y + 1) lies in the window's upper row, (x + 1, y - 1) in the
    // lower one: same distance, the upper one is found first.
    const int cx = 30, cy = 20;
    fillSheet([&](int x, int y) {
        if (x == cx - 1 && y == cy + 1) {
            return 7.0;
        }
        if (x == cx + 1 && y == cy - 1) {
            return 9.0;
        }
        // Four cells away, against about 1.41 for the two diagonal neighbours, so it would win
        // only if distance were ignored.
        if (x == cx + 4 && y == cy) {
            return 11.0; // farther away
        }
        return kNoData;
    });
    std::shared_ptr<ElementHeightPoint> point = placeAt(cx, cy, 0);
    ASSERT_TRUE(point);
    // With radius 0 an empty cell under the click switches from the direct value to the nearest
    // one, and the point records which way its height was found.
    EXPECT_EQ(point->getInterpolation(), ElementHeightPoint::INTERPOLATION_NEAREST);
    EXPECT_EQ(point->getPoint3d()(2), 7.0);
}

TEST_F(HeightPointTool, NoValidHeightPlacesNoPoint)
{
    const int cx = 30, cy = 20;
    // Valid cells only outside the 11 x 11 and the 5 x 5 windows.
    fillSheet([&](int x, int y) { return std::abs(x - cx) > 5 || std::abs(y - cy) > 5 ? 3.0 : kNoData; });
    // Radius 0 searches for the nearest valid cell in the 11 x 11 window, and 0.2 averages over 5
    // x 5. The cells up to five away in x and y are empty, so both come back without a height.
    for (double radius : {0.0, 0.2}) {
        kvtest::Answering answering([](QDialog &dialog) { dialog.reject(); });
        const int before = model.getElementsOfType(1015).size();
        std::shared_ptr<ElementHeightPoint> point = placeAt(cx, cy, radius);
        EXPECT_FALSE(point) << radius;
        EXPECT_EQ(model.getElementsOfType(1015).size(), before) << radius;
        EXPECT_EQ(answering.runs, 1) << radius;
        EXPECT_TRUE(answering.last.text.contains(QStringLiteral("There is no 3d information"))) << radius;
    }
}

TEST_F(HeightPointTool, ALayoutWithoutElevationSheetPlacesNothing)
{
    // Each cell has a valid height, so the missing point below can't be blamed on empty cells.
    fillSheet([](int, int) { return 1.0; });
    window->kvoHandler = std::make_shared<KvoFileHandler>(); // a layout without elevation sheet
    EXPECT_FALSE(placeAt(10, 10, 0));
    EXPECT_TRUE(model.getElementsOfType(1015).isEmpty());
}

TEST_F(HeightPointTool, AMultiViewPointDragsWithinTheSheetPlane)
{
    fillSheet([](int, int) { return 4.0; });
    std::shared_ptr<ElementHeightPoint> point = placeAt(10, 10, 0);
    ASSERT_TRUE(point);
    auto tool = controller.getStrategy();
    const cv::Mat_<double> p = point->getPoint3d().clone();
    const QPoint at = viewer.getViewPos(QPointF(p(0), p(1)));
    // The handle is hit at offset (4, 3), 5 pixels away, and missed at (4, 4), about 5.66 pixels
    // away.
    EXPECT_EQ(tool->getHandle(&viewer, at + QPoint(4, 3)), 1);
    EXPECT_EQ(tool->getHandle(&viewer, at + QPoint(4, 4)), 0);

    // Not multi-view: a press on it places a new point instead.
    point->setFlags(point->getFlags() & ~Element::MULTIVIEWABLE);
    click(at);
    EXPECT_NE(current(), point);

    // The click above left the tool without this point. The flag, the active state and the hold
    // through setMode are all set up again, so that the next press grabs it.
    point->setFlags(point->getFlags() | Element::MULTIVIEWABLE);
    point->setActive(true);
    controller.setMode(1015, point);
    // Counted after the extra click, so a press that placed a point instead of grabbing this one
    // would show up as a difference.
    const int count = model.getElementsOfType(1015).size();
    const QPoint to = at + QPoint(40, -25);
    drag(viewer.viewport(), {at, to});
    EXPECT_EQ(current(), point);
    EXPECT_EQ(model.getElementsOfType(1015).size(), count);
    const cv::Mat_<double> moved = point->getPoint3d();
    // The expected place is read back from the view pixel where the drag ended, so pixel rounding
    // affects both sides alike.
    EXPECT_NEAR(moved(0), viewer.getScenePos(to, true).x(), 1e-9);
    EXPECT_NEAR(moved(1), viewer.getScenePos(to, true).y(), 1e-9);
    EXPECT_EQ(moved(2), 4.0); // the depth stays
    EXPECT_EQ(tool->getHandleIndex(), 0);
}

TEST_F(HeightPointTool, AScanOutsideAPanoramaViewerGivesMessage353AndNoPoint)
{
    auto scan = std::dynamic_pointer_cast<ElementScan>(make(1031));
    ASSERT_TRUE(scan);
    // The scan becomes the base element of the layout's 2D viewer, which is no panorama and so has
    // no scan point to offer under the click.
    viewer.setBaseElement(scan);
    controller.setMode(1015, nullptr);
    kvtest::Answering answering([](QDialog &dialog) { dialog.reject(); });
    click(QPoint(120, 90));
    EXPECT_FALSE(current());
    EXPECT_TRUE(scan->getChildList().isEmpty());
    EXPECT_EQ(answering.runs, 1);
    EXPECT_TRUE(answering.last.text.contains(QStringLiteral("There is no 3d information")));
}

// The tool in a scan's panorama: the scan's 3D point under the click, moved
// by the scan's pose; the scan's position as the point of view.
TEST(HeightPointPanorama, PointsComeFromTheScanUnderTheClick)
{
    ConfigFileHandler::getInstance()->setQString(QStringLiteral("PanoramaViewLayerPreSelection"),
                                                 QStringLiteral("Reflectivity"));
    auto scan = scanfixture::makeScan(kvtest::makeTempDir(), panotest::smallSpec());
    ASSERT_TRUE(scan);
    // Takes a scan point (x, y, z) to (10 - y, x - 4, z + 1.5), for example (1, 2, 0) to (8, -3,
    // 1.5). Swapping x and y makes a forgotten or reversed rotation show up, which a pure shift
    // would not.
    cv::Mat_<double> pose = cv::Mat_<double>::eye(4, 4);
    pose(0, 0) = pose(1, 1) = 0;
    pose(0, 1) = -1; // a quarter turn and a shift
    pose(1, 0) = 1;
    pose(0, 3) = 10;
    pose(1, 3) = -4;
    pose(2, 3) = 1.5;
    scan->setMotion(pose);
    MVCModelBase model;
    MVCController2d controller;
    panotest::PanoViewer viewer;
    controller.setModel(&model);
    viewer.setModel(&model);
    viewer.setController(&controller);
    model.registerView(&viewer);
    controller.attachView(&viewer);
    viewer.resize(400, 300);
    viewer.show();
    viewer.openScan(scan);
    // The panorama has to be ready before scene positions are turned into view pixels and clicked.
    ASSERT_TRUE(viewer.waitSettled());

    // Receives its events directly and is not set as the controller's mode, so the tests below
    // read the result from this object.
    HPStrategy tool(&controller);
    auto pressAt = [&](QPointF pano) {
        const QPoint at = viewer.getViewPos(pano);
        QMouseEvent press(QEvent::MouseButtonPress, at, viewer.viewport()->mapToGlobal(at), Qt::LeftButton,
                          Qt::LeftButton, Qt::NoModifier);
        tool.mousePressEvent(&viewer, &press);
        EXPECT_TRUE(press.isAccepted());
        // Returns the scene position of the pixel that was really pressed, which the expected 3D
        // point is then looked up with.
        return viewer.getScenePos(at, true);
    };

    const QPointF clicked = pressAt(QPointF(300.5, 40.5));
    auto point = std::dynamic_pointer_cast<ElementHeightPoint>(tool.getElement());
    ASSERT_TRUE(point);
    const cv::Mat stored = viewer.get3DPoint(clicked);
    ASSERT_FALSE(stored.empty());
    cv::Mat_<double> expected;
    // OpenCV multiplies only matrices of the same type, so the stored point is converted to double
    // to match the pose.
    stored.convertTo(expected, CV_64F);
    expected = pose * expected;
    EXPECT_LT(cv::norm(point->getPoint3d() - expected), 1e-12);
    EXPECT_EQ(point->getInterpolation(), ElementHeightPoint::INTERPOLATION_NONE);
    EXPECT_EQ(point->getParent(), scan);
    const cv::Mat_<double> origin = point->getOrigin3d();
    ASSERT_EQ(origin.rows, 4);
    // The origin is the shift column of the pose unchanged, hence the exact comparison.
    EXPECT_EQ(origin(0), 10.0);
    EXPECT_EQ(origin(1), -4.0);
    EXPECT_EQ(origin(2), 1.5);

    // A pixel without a recorded point: message 353 and no point.
    kvtest::Answering answering([](QDialog &dialog) { dialog.reject(); });
    const int children = scan->getChildList().size();
    pressAt(QPointF(210.5, 110.5));
    // The failed press also clears the tool's hold on the earlier point, which itself stays in the
    // scan.
    EXPECT_FALSE(tool.getElement());
    EXPECT_EQ(scan->getChildList().size(), children);
    EXPECT_EQ(answering.runs, 1);
    EXPECT_TRUE(answering.last.text.contains(QStringLiteral("There is no 3d information")));
    // A press on the point never drags it: its parent is a scan.
    point->setFlags(point->getFlags() | Element::MULTIVIEWABLE);
    tool.setElement(point);
    point->setActive(true);
    // cv::Mat copies share their data, so without clone this could change along with the point and
    // the comparison below would prove nothing.
    const cv::Mat_<double> at3d = point->getPoint3d().clone();
    pressAt(clicked);
    // The point is held, active and multi-view, and still no handle is taken; the press places
    // another point at the same spot.
    EXPECT_EQ(tool.getHandleIndex(), 0);
    EXPECT_NE(tool.getElement(), point);
    EXPECT_LT(cv::norm(point->getPoint3d() - at3d), 1e-12);
    // The viewer is taken out of the controller and the model while all three still exist, since
    // they are locals that go away at the end of the test.
    controller.detachView(&viewer);
    model.unregisterView(&viewer);
}

} // namespace

} // namespace kvt_strategies_HPStrategyTest

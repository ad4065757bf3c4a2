#include "strategies/AngleStrategy.h"
#include "strategies/DistStrategy.h"
#include "strategies/TextStrategy.h"

#include "strategies/OutlineToolFixture.h"

#include "items/QGAngleItem.h"
#include "items/QGTextItem.h"

#include "elements/annotation/ElementAngle.h"
#include "elements/annotation/ElementDist.h"
#include "elements/annotation/ElementText.h"

#include <QKeyEvent>
#include <QLocale>
#include <QtMath>

#include <functional>

namespace kvt_strategies_MeasureStrategiesTest {

using namespace viewtest;

inline namespace local {

// The turned and shifted sheet of the outline tools; clicks may hold keys.
struct MeasureFixture : OutlineTool {
    void click(QPoint p, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        mouse(viewer.viewport(), QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton, mods);
        mouse(viewer.viewport(), QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton, mods);
    }
    QPointF sheet(QPoint p) { return sheetAt(p); }
};

} // namespace

TEST_F(MeasureFixture, AngleThreeClicksStartAndEndMoveTogether)
{
    controller.setMode(1009, nullptr);
    const QPoint o = at(20, 20);
    const QPoint s = at(60, 20);
    const QPoint e = at(20, 60);
    click(o);
    auto angle = current<ElementAngle>();
    ASSERT_TRUE(angle);
    EXPECT_TRUE(controller.getStrategy()->isDragging());
    EXPECT_TRUE(inModel(angle));
    move(s);
    expectNear(angle->getStartPoint(), sheet(s));
    expectNear(angle->getEndPoint(), sheet(s));
    click(s);
    move(e);
    expectNear(angle->getStartPoint(), sheet(s));
    expectNear(angle->getEndPoint(), sheet(e));
    click(e);
    // Finished: a fresh angle tool edits it.
    EXPECT_EQ(controller.getMode(), 1009);
    EXPECT_EQ(current<ElementAngle>(), angle);
    EXPECT_FALSE(controller.getStrategy()->isDragging());
    expectNear(angle->getOriginPoint(), sheet(o));
    EXPECT_NEAR(angle->getAngle(), 270.0, 1e-6);
    EXPECT_TRUE(angle->isSelected() && angle->isActive());

    // Handles: within 7 pixels found, at 8 not.
    AngleStrategy *tool = dynamic_cast<AngleStrategy *>(controller.getStrategy().get());
    ASSERT_TRUE(tool);
    EXPECT_EQ(tool->getHandle(&viewer, at(20, 20) + QPoint(4, 3)), 1);
    EXPECT_EQ(tool->getHandle(&viewer, at(20, 20) + QPoint(4, 4)), 0);
    EXPECT_EQ(tool->getHandle(&viewer, s + QPoint(-7, 0)), 2);
    EXPECT_EQ(tool->getHandle(&viewer, e + QPoint(0, 7)), 3);
    // Dragging the start handle moves only the start point.
    drag(viewer.viewport(), {s, at(70, 30)});
    expectNear(angle->getStartPoint(), sheet(at(70, 30)));
    expectNear(angle->getEndPoint(), sheet(e));
    // A press beside every handle ends the angle tool (the select tool takes it).
    click(at(90, 90));
    EXPECT_NE(controller.getMode(), 1009);
    EXPECT_FALSE(angle->isActive());
}

TEST_F(MeasureFixture, DistanceTwoClicksAndThreeDPointsFromInverseViewMatrix)
{
    controller.setMode(1005, nullptr);
    const QPoint a = at(10, 10);
    const QPoint b = at(70, 40);
    click(a);
    auto dist = current<ElementDist>();
    ASSERT_TRUE(dist);
    move(b);
    click(b);
    EXPECT_EQ(controller.getMode(), 1005);
    EXPECT_EQ(current<ElementDist>(), dist);
    EXPECT_FALSE(controller.getStrategy()->isDragging());
    const cv::Mat_<double> inverse = base->getViewMatrix().inv();
    for (auto pair : {std::make_pair(dist->getStartPointProj(), dist->getStartPoint()),
                      std::make_pair(dist->getEndPointProj(), dist->getEndPoint())}) {
        const cv::Mat_<double> expected = inverse * pair.first;
        ASSERT_EQ(pair.second.rows, 4);
        for (int i = 0; i < 4; ++i) {
            EXPECT_NEAR(pair.second(i), expected(i), 1e-9);
        }
    }
    expectNear(QPointF(dist->getEndPointProj()(0), dist->getEndPointProj()(1)), sheet(b));
    // The 3D length is the sheet length: the view matrix is rigid.
    const QPointF d = sheet(b) - sheet(a);
    EXPECT_NEAR(dist->getLength(), std::hypot(d.x(), d.y()), 1e-9);

    // The midpoint handle moves the whole distance; the 3D points follow.
    const QPoint mid = at((sheet(a).x() + sheet(b).x()) / 2, (sheet(a).y() + sheet(b).y()) / 2);
    drag(viewer.viewport(), {mid, mid + QPoint(10, 0)});
    const cv::Mat_<double> start3d = inverse * dist->getStartPointProj();
    EXPECT_NEAR(dist->getStartPoint()(0), start3d(0), 1e-9);
    EXPECT_NEAR(dist->getLength(), std::hypot(d.x(), d.y()), 1e-6);
}

// A drag measures from the press to the release, as two clicks there
// would; the tool of the finished distance edits it.
TEST_F(MeasureFixture, ADragMeasuresFromPressToRelease)
{
    controller.setMode(1005, nullptr);
    const QPoint a = at(20, 20);
    const QPoint b = at(50, 35);
    const QPointF sheetA = sheet(a), sheetB = sheet(b);
    drag(viewer.viewport(), {a, a + QPoint(3, 2), (a + b) / 2, b});
    ASSERT_EQ(sheet(a), sheetA) << "the view scrolled";
    auto dist = current<ElementDist>();
    ASSERT_TRUE(dist);
    EXPECT_TRUE(inModel(dist));
    EXPECT_EQ(controller.getMode(), 1005);
    EXPECT_FALSE(controller.getStrategy()->isDragging());
    expectNear(QPointF(dist->getStartPointProj()(0), dist->getStartPointProj()(1)), sheetA);
    expectNear(QPointF(dist->getEndPointProj()(0), dist->getEndPointProj()(1)), sheetB);
    const QPointF d = sheetB - sheetA;
    EXPECT_NEAR(dist->getLength(), std::hypot(d.x(), d.y()), 1e-9);
    EXPECT_GT(dist->getLength(), 0.0);
}

// Nothing of no length is made: a drag back to its start, or a second click
// on the first, leaves the distance waiting for its end; the next click
// elsewhere ends it, and leaving the tool before then removes it.
TEST_F(MeasureFixture, NoDistanceOfNoLength)
{
    const QPoint a = at(20, 20);
    const QPoint b = at(60, 50);
    const struct {
        const char *name;
        std::function<void(MeasureFixture &)> gesture;
    } cases[] = {
        {"drag back to the start", [a, b](MeasureFixture &f) { drag(f.viewer.viewport(), {a, b, a + QPoint(1, 1)}); }},
        {"two clicks on one point",
         [a](MeasureFixture &f) {
             f.click(a);
             f.click(a + QPoint(1, 0));
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        controller.setMode(1005, nullptr);
        c.gesture(*this);
        auto dist = current<ElementDist>();
        ASSERT_TRUE(dist);
        EXPECT_TRUE(controller.getStrategy()->isDragging());
        move(b);
        click(b);
        EXPECT_FALSE(controller.getStrategy()->isDragging());
        expectNear(QPointF(dist->getEndPointProj()(0), dist->getEndPointProj()(1)), sheet(b));
        EXPECT_GT(dist->getLength(), 0.0);

        // Left unfinished: gone with the tool.
        controller.setMode(1005, nullptr);
        c.gesture(*this);
        auto unfinished = current<ElementDist>();
        ASSERT_TRUE(unfinished);
        controller.setMode(1007, nullptr);
        EXPECT_FALSE(inModel(unfinished));
        EXPECT_TRUE(inModel(dist));
    }
}

TEST_F(MeasureFixture, ShiftSnapsTheSecondDistancePoint)
{
    controller.setMode(1005, nullptr);
    click(at(10, 10));
    auto dist = current<ElementDist>();
    ASSERT_TRUE(dist);
    // Almost horizontal with Shift: snapped to horizontal.
    systemKey(&viewer, QEvent::KeyPress, Qt::Key_Shift, Qt::ShiftModifier);
    click(at(60, 12), Qt::ShiftModifier);
    systemKey(&viewer, QEvent::KeyRelease, Qt::Key_Shift, Qt::NoModifier);
    EXPECT_NEAR(dist->getEndPointProj()(1), dist->getStartPointProj()(1), 1e-9);
}

TEST_F(MeasureFixture, TextOneClickFontByFlagsAndAnchorHandle)
{
    controller.setMode(1007, nullptr);
    const QPoint p = at(30, 30);
    click(p);
    auto text = current<ElementText>();
    ASSERT_TRUE(text);
    EXPECT_EQ(controller.getMode(), 1007);
    EXPECT_TRUE(inModel(text));
    EXPECT_EQ(text->getText(), QStringLiteral("New Text"));
    EXPECT_EQ(text->getScaleY(), -1.0);
    EXPECT_EQ(text->getFont().family(), QStringLiteral("Arial"));
    EXPECT_EQ(text->getFont().pointSize(), 11);
    EXPECT_EQ(text->getFont().bold(), (text->getFlags() & ElementText::TEXTBOLD) != 0);
    EXPECT_EQ(text->getFont().italic(), (text->getFlags() & ElementText::TEXTITALIC) != 0);
    expectNear(text->getPosition(), sheet(p));

    TextStrategy *tool = dynamic_cast<TextStrategy *>(controller.getStrategy().get());
    ASSERT_TRUE(tool);
    EXPECT_EQ(tool->getHandle(&viewer, p + QPoint(5, 4)), 1);
    EXPECT_EQ(tool->getHandle(&viewer, p + QPoint(5, 5)), 0);
    drag(viewer.viewport(), {p + QPoint(3, 3), at(50, 50)});
    expectNear(text->getPosition(), sheet(at(50, 50)));
}

TEST_F(MeasureFixture, TextIsPickedByItsWordsAndEditedInPlace)
{
    controller.setMode(1007, nullptr);
    click(at(30, 30));
    auto text = current<ElementText>();
    ASSERT_TRUE(text);
    auto *item = dynamic_cast<QGTextItem *>(viewer.itemOf(text));
    ASSERT_TRUE(item);
    QGTextItemWrapper *words = item->getWrapper();
    // Close enough that the words are large on screen.
    viewer.QGraphicsView::fitInView(words->sceneBoundingRect().adjusted(-1, -1, 1, 1), Qt::KeepAspectRatio);
    QApplication::setActiveWindow(&viewer);
    QApplication::processEvents();
    const QPoint onWords = viewer.mapFromScene(words->sceneBoundingRect().center());
    ASSERT_GE((onWords - viewer.getViewPos(text->getPosition())).manhattanLength(), 10);

    // A click on the words, away from the anchor, selects the text.
    controller.clearSelection();
    controller.setMode(1018, nullptr);
    click(onWords);
    EXPECT_EQ(controller.getMode(), 1007);
    EXPECT_EQ(current<ElementText>(), text);
    EXPECT_TRUE(text->isSelected());

    // A double click edits the words in place. What is typed goes into the
    // text, not to the view: G would switch the grid, H fit the view, P
    // hide the scan positions, 1 pick the select tool.
    mouse(viewer.viewport(), QEvent::MouseButtonPress, onWords, Qt::LeftButton, Qt::LeftButton);
    mouse(viewer.viewport(), QEvent::MouseButtonRelease, onWords, Qt::LeftButton, Qt::NoButton);
    mouse(viewer.viewport(), QEvent::MouseButtonDblClick, onWords, Qt::LeftButton, Qt::LeftButton);
    mouse(viewer.viewport(), QEvent::MouseButtonRelease, onWords, Qt::LeftButton, Qt::NoButton);
    ASSERT_TRUE(words->isEditing());
    const double resolution = viewer.getViewResolution();
    const struct {
        int key;
        const char *text;
    } typed[] = {{Qt::Key_G, "G"}, {Qt::Key_H, "h"}, {Qt::Key_P, "p"}, {Qt::Key_1, "1"}};
    for (const auto &t : typed) {
        QKeyEvent shortcut(QEvent::ShortcutOverride, t.key, Qt::NoModifier, QString::fromLatin1(t.text));
        QApplication::sendEvent(&viewer, &shortcut);
        EXPECT_TRUE(shortcut.isAccepted()) << t.text << ": a window shortcut would take the key";
        QKeyEvent press(QEvent::KeyPress, t.key, Qt::NoModifier, QString::fromLatin1(t.text));
        QApplication::sendEvent(&viewer, &press);
        QKeyEvent release(QEvent::KeyRelease, t.key, Qt::NoModifier, QString::fromLatin1(t.text));
        QApplication::sendEvent(&viewer, &release);
    }
    EXPECT_EQ(words->toPlainText(), QStringLiteral("Ghp1"));
    EXPECT_EQ(viewer.getViewResolution(), resolution);
    EXPECT_EQ(text->getText(), QStringLiteral("New Text")) << "the element changes on Enter only";

    // Enter writes the words into the element and pushes it to the views.
    int updates = 0;
    QObject::connect(&model, &MVCModelBase::elementChangedSignal, [&updates] { ++updates; });
    keyPress(&viewer, Qt::Key_Return);
    EXPECT_FALSE(words->isEditing());
    EXPECT_EQ(text->getText(), QStringLiteral("Ghp1"));
    EXPECT_GE(updates, 1);

    // Escape drops an edit; a click beside the words keeps it.
    mouse(viewer.viewport(), QEvent::MouseButtonDblClick, onWords, Qt::LeftButton, Qt::LeftButton);
    ASSERT_TRUE(words->isEditing());
    QKeyEvent x(QEvent::KeyPress, Qt::Key_X, Qt::NoModifier, QStringLiteral("x"));
    QApplication::sendEvent(&viewer, &x);
    keyPress(&viewer, Qt::Key_Escape);
    EXPECT_EQ(text->getText(), QStringLiteral("Ghp1"));
    EXPECT_EQ(words->toPlainText(), QStringLiteral("Ghp1"));
    mouse(viewer.viewport(), QEvent::MouseButtonDblClick, onWords, Qt::LeftButton, Qt::LeftButton);
    ASSERT_TRUE(words->isEditing());
    QApplication::sendEvent(&viewer, &x);
    click(QPoint(2, 2));
    EXPECT_FALSE(words->isEditing());
    EXPECT_EQ(text->getText(), QStringLiteral("x"));
}

TEST_F(MeasureFixture, AngleIsMeasuredClockwiseFromTheFirstArmAndItsLabelSaysSo)
{
    // The same 45 degree wedge clicked both ways: the angle runs clockwise on
    // screen from the start arm to the end arm, and the label shows that.
    const QPoint vertex(200, 200);
    const struct {
        QPoint start;
        QPoint end;
        double degrees;
    } cases[] = {
        {vertex + QPoint(100, 0), vertex + QPoint(100, -100), 315.0}, // end arm counter-clockwise
        {vertex + QPoint(100, -100), vertex + QPoint(100, 0), 45.0},  // end arm clockwise
    };
    for (const auto &c : cases) {
        controller.clearSelection();
        controller.setMode(1009, nullptr);
        clickAll({vertex, c.start, c.end});
        auto angle = current<ElementAngle>();
        ASSERT_TRUE(angle);
        EXPECT_NEAR(angle->getAngle(), c.degrees, 1e-6);
        auto *item = dynamic_cast<QGAngleItem *>(viewer.itemOf(angle));
        ASSERT_TRUE(item);
        EXPECT_EQ(item->getLabel()->getLabelElement()->getText(),
                  QLocale().toString(c.degrees, 'f', 3) + QChar(0x00B0) + QStringLiteral(" ") + QChar(0x21BB));
    }
}

TEST_F(MeasureFixture, ViewTypesAndToolTable)
{
    struct Case {
        int mode;
        bool pano;
        bool polySection;
    } cases[] = {{1009, false, false}, {1005, true, true}, {1007, false, false}};
    for (const Case &c : cases) {
        std::shared_ptr<Strategy> tool = controller.createStrategy(c.mode);
        ASSERT_TRUE(tool) << c.mode;
        viewer.setViewType(MVCViewBase::WTYPE_2DPANO);
        EXPECT_EQ(tool->checkView(&viewer), c.pano) << c.mode;
        viewer.setViewType(MVCViewBase::WTYPE_POLYSECTION);
        EXPECT_EQ(tool->checkView(&viewer), c.polySection) << c.mode;
        viewer.setViewType(MVCViewBase::WTYPE_LAYOUT);
        EXPECT_TRUE(tool->checkView(&viewer)) << c.mode;
    }
}

TEST_F(MeasureFixture, DistanceOnAScanGetsNoMadeUpPoint)
{
    // Until the panorama viewer supplies the scan's points, a distance on a
    // scan keeps its sheet points and gets the neutral (0, 0, 0, 1).
    // Any element of the scan type code stands for the scan parent here.
    std::shared_ptr<Element> scan = std::make_shared<Element>();
    scan->setType(1031);
    DistStrategy tool(&controller);
    auto dist = std::dynamic_pointer_cast<ElementDist>(ElementFactory::getInstance()->createElement(1005));
    scan->addChild(dist);
    dist->setStartPointProj((cv::Mat_<double>(4, 1) << 1, 2, 0, 1));
    dist->setEndPointProj((cv::Mat_<double>(4, 1) << 3, 4, 0, 1));
    tool.setElement(dist);
    EXPECT_FALSE(tool.updatePoints(&viewer));
    EXPECT_EQ(dist->getStartPoint()(0), 0.0);
    EXPECT_EQ(dist->getStartPoint()(3), 1.0);
}

} // namespace kvt_strategies_MeasureStrategiesTest

// The profile-lines tool and its dialog through the real 2D controller, on a
// layout window whose elevation sheet the test writes.

#include "strategies/ProfileLinesStrategy.h"

#include "LayoutWindowFixture.h"
#include "LogCapture.h"
#include "mainwindow/MainWindowQuarvind.h"
#include "mdi/QCustomMdiArea.h"
#include "messages/ModalAnswer.h"
#include "strategies/ProfileDlg.h"
#include "strategies/VectorTools.h"
#include "widgets/QMetricDoubleSpinBox.h"
#include "widgets/WidgetScreenshots.h"

#include "config/ConfigFileHandler.h"
#include "elements/vector/ElementVecLine.h"
#include "elements/vector/ElementVecPoint.h"
#include "elements/vector/ElementVectorizerGroup.h"

#include <QPushButton>
#include <QRadioButton>

#include <cmath>
#include <limits>

namespace kvt_strategies_ProfileLinesStrategyTest {

using namespace viewtest;

inline namespace local {

constexpr double kRes = LayoutWindow::kRes;
constexpr double kNoData = -1.6179238213760842e308;
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Presses a dialog button as the user does (the dialog reacts to pressed).
void press(QPushButton *button)
{
    QMouseEvent event(QEvent::MouseButtonPress, QPointF(5, 5), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(button, &event);
}

struct DialogSeen {
    int runs = 0;
    double accuracy = -1;
    double filter = -1;
    bool singleEnabled = true;
    bool allEnabled = true;
};

// Answers every ProfileDlg with the radio button and Ok (or Cancel).
void answerWith(const char *radio, bool ok, DialogSeen *seen = nullptr)
{
    const QString radioName = QLatin1String(radio);
    ModalAnswer::setAnswerer([radioName, ok, seen](QDialog &dialog) {
        auto *found = dynamic_cast<ProfileDlg *>(&dialog);
        if (!found) {
            dialog.accept();
            return;
        }
        ProfileDlg &profile = *found;
        if (seen) {
            ++seen->runs;
            seen->accuracy = profile.sb_profileacc->value();
            seen->filter = profile.sb_filter->value();
            seen->singleEnabled = profile.rb_single->isEnabled();
            seen->allEnabled = profile.rb_all->isEnabled();
        }
        if (auto *button = dialog.findChild<QRadioButton *>(radioName)) {
            button->setChecked(true);
        }
        press(ok ? profile.pb_ok : profile.pb_cancel);
    });
}

TEST(ProfileDlgTest, ButtonsGiveTheChoiceAndBothWriteTheFields)
{
    struct Case {
        const char *radio;
        bool ok;
        int code;
    };
    auto config = ConfigFileHandler::getInstance();
    for (const Case c : {Case{"rb_all", true, 3}, Case{"rb_connected", true, 2}, Case{"rb_single", true, 1},
                         Case{"rb_all", false, 0}}) {
        config->setDouble(QStringLiteral("Profiler_Accuracy"), 0.25);
        config->setDouble(QStringLiteral("Profiler_Filter"), 0.75);
        ProfileDlg dialog;
        EXPECT_DOUBLE_EQ(dialog.sb_profileacc->value(), 0.25);
        EXPECT_DOUBLE_EQ(dialog.sb_filter->value(), 0.75);
        EXPECT_TRUE(dialog.rb_connected->isChecked());
        dialog.sb_profileacc->setValue(0.4);
        dialog.sb_filter->setValue(1.5);
        answerWith(c.radio, c.ok);
        EXPECT_EQ(ModalAnswer::exec(dialog), c.code) << c.radio << " " << c.ok;
        EXPECT_DOUBLE_EQ(config->getDouble(QStringLiteral("Profiler_Accuracy"), 0), 0.4);
        EXPECT_DOUBLE_EQ(config->getDouble(QStringLiteral("Profiler_Filter"), 0), 1.5);
    }
    ModalAnswer::setAnswerer({});
    config->setDouble(QStringLiteral("Profiler_Accuracy"), 0.1);
    config->setDouble(QStringLiteral("Profiler_Filter"), 0.0);
}

// A layout window inside the main window's MDI area (where the tool finds
// it by the vector group's layout file), its elevation sheet of 48 x 48
// pixels rising in waves along x.
struct ProfileTool : LayoutWindow {
    void SetUp() override
    {
        mainWindow = std::make_unique<MainWindowQuarvind>();
        LayoutWindow::SetUp();
        openLayout("elevation", 256, CV_64F, cv::Scalar::all(kNoData));
        mainWindow->getMdiArea()->addSubWindow(window);
        window->show();
        fillSheet([](int x, int y) { return height(x, y); });
        group = getVectorizerGroup(&viewer, true);
        group->setLayoutPath(window->kvoHandler->getFilePath());
        ConfigFileHandler::getInstance()->setDouble(QStringLiteral("Profiler_Accuracy"), 0.1);
        ConfigFileHandler::getInstance()->setDouble(QStringLiteral("Profiler_Filter"), 0.0);
        controller.setMode(1049, nullptr);
    }
    void TearDown() override
    {
        ModalAnswer::setAnswerer({});
        LayoutWindow::TearDown();
        mainWindow.reset();
    }
    static double height(int x, int) { return 1.0 + 0.5 * std::sin(x / 4.0); }
    // The centre of pixel (x, y) in sheet units.
    static QPointF centre(int x, int y) { return {(x + 0.5) * kRes, (y + 0.5) * kRes}; }
    std::shared_ptr<ElementVecPoint> point(QPointF at)
    {
        auto p = std::dynamic_pointer_cast<ElementVecPoint>(make(1042));
        p->setPosition(cv::create4DPoint(at));
        return p;
    }
    std::shared_ptr<ElementVecLine> line(std::shared_ptr<ElementVecPoint> a, std::shared_ptr<ElementVecPoint> b)
    {
        auto l = std::dynamic_pointer_cast<ElementVecLine>(make(1043));
        l->addChild(a);
        l->addChild(b);
        group->addChild(l);
        model.updateElement(l, true);
        return l;
    }
    void clickAt(QPointF sheet) { click(viewer.getViewPos(sheet)); }
    ProfileLinesStrategy *tool() { return dynamic_cast<ProfileLinesStrategy *>(controller.getStrategy().get()); }

    std::unique_ptr<MainWindowQuarvind> mainWindow;
    std::shared_ptr<ElementVectorizerGroup> group;
};

TEST_F(ProfileTool, HeightFromThePixelOrTheNearestValidOneAround)
{
    // Pixel (20, 20) and its ring have no data or NaN; valid cells lie at
    // offsets (dx, dy) = (2, 1), (-1, -2) and (1, 2): squared offset 5 each.
    // Window rows run from the top (largest y), so (1, 2) comes first.
    fillSheet([](int x, int y) {
        const int dx = x - 20, dy = y - 20;
        if (dx == 2 && dy == 1) {
            return 7.0;
        }
        if (dx == -1 && dy == -2) {
            return 8.0;
        }
        if (dx == 1 && dy == 2) {
            return 9.0;
        }
        if (dx == 0 && dy == 1) {
            return kNaN;
        }
        if (x == 3 && y == 4) {
            return 2.5;
        }
        return kNoData;
    });
    ProfileLinesStrategy *profiler = tool();
    ASSERT_TRUE(profiler);
    struct Case {
        QPointF at;
        bool result;
        double z;
    };
    const Case cases[] = {
        {QPointF(3.4 * kRes, 4.45 * kRes), true, 2.5},  // rounds to pixel (3, 4)
        {QPointF(20.2 * kRes, 19.9 * kRes), true, 9.0}, // no data: nearest, first in row-major order
        {QPointF(40 * kRes, 40 * kRes), true, -3.0},    // nothing valid around: z stays
        {QPointF(80 * kRes, 5 * kRes), false, -3.0},    // no tile there
    };
    for (const Case &c : cases) {
        cv::Mat_<double> position = (cv::Mat_<double>(4, 1) << c.at.x(), c.at.y(), -3.0, 1.0);
        kvtest::LogCapture log;
        EXPECT_EQ(profiler->getHeight(position, cache, kRes), c.result) << c.at.x();
        EXPECT_EQ(position(2), c.z) << c.at.x();
        if (!c.result) {
            EXPECT_TRUE(log.contains("No Tile for Point"));
        }
    }
}

// Line ends on pixel corners: the profile runs between the centres of the
// pixels they round to.
QPointF corner(int x, int y)
{
    return {x * kRes, y * kRes};
}

TEST_F(ProfileTool, AProfiledLineBecomesAChainThatReusesGroupPointsAtItsEnds)
{
    auto a = point(corner(4, 10));
    auto b = point(corner(40, 20));
    auto profiled = line(a, b);
    // A group point where the profile starts (same height): the chain joins it.
    auto q = point(centre(4, 10));
    q->setPosition((cv::Mat_<double>(4, 1) << centre(4, 10).x(), centre(4, 10).y(), height(4, 10), 1.0));
    auto neighbour = line(q, point(centre(2, 40)));
    ConfigFileHandler::getInstance()->setDouble(QStringLiteral("Profiler_Filter"), 0.7);
    DialogSeen seen;
    answerWith("rb_single", true, &seen);
    clickAt((corner(4, 10) + corner(40, 20)) / 2);
    ASSERT_EQ(seen.runs, 1);
    EXPECT_EQ(seen.filter, 0.0); // a new tool's filter, not the configured one
    EXPECT_DOUBLE_EQ(seen.accuracy, 0.1);
    EXPECT_TRUE(seen.singleEnabled && seen.allEnabled);

    const QList<std::shared_ptr<ElementVecLine>> lines = group->lines();
    EXPECT_FALSE(lines.contains(profiled));
    EXPECT_TRUE(lines.contains(neighbour));
    ASSERT_GT(lines.size(), 3);
    // The chain runs from q to a new point at the end pixel's centre.
    std::shared_ptr<ElementVecPoint> at = q;
    QSet<ElementVecPoint *> seenPoints;
    for (int steps = 0; steps < 100; ++steps) {
        std::shared_ptr<ElementVecLine> next;
        for (const auto &l : lines) {
            if (l != neighbour && l->getPoint(0) == at) {
                next = l;
            }
        }
        if (!next) {
            break;
        }
        at = next->getPoint(1);
        EXPECT_FALSE(at == a || at == b || at == q);
        EXPECT_FALSE(seenPoints.contains(at.get()));
        seenPoints.insert(at.get());
    }
    EXPECT_GE(seenPoints.size(), 3);
    const cv::Mat end = at->getPosition();
    EXPECT_NEAR(end.at<double>(0), centre(40, 20).x(), 1e-9);
    EXPECT_NEAR(end.at<double>(1), centre(40, 20).y(), 1e-9);
    EXPECT_DOUBLE_EQ(end.at<double>(2), height(40, 20));
    EXPECT_DOUBLE_EQ(a->getPosition().at<double>(2), height(4, 10));
    EXPECT_TRUE(model.getElementsOfType(1043).contains(lines.last()));
    // The tool restarted.
    EXPECT_EQ(controller.getMode(), 1049);
    EXPECT_FALSE(tool()->getElement());
}

TEST_F(ProfileTool, ConnectedLinesAreProfiledOnceJoinedAndFlatOnesStay)
{
    // p0 - p1, p1 - p2 (one pixel column: flat, two profile points, stays),
    // p1 - p3; a separate line q0 - q1.
    auto p0 = point(corner(2, 5));
    auto p1 = point(corner(20, 5));
    auto first = line(p0, p1);
    auto flat = line(p1, point(corner(20, 40)));
    auto diagonal = line(p1, point(corner(45, 44)));
    auto other = line(point(centre(2, 30)), point(centre(15, 45)));
    answerWith("rb_connected", true);
    kvtest::LogCapture log;
    clickAt((corner(2, 5) + corner(20, 5)) / 2);
    const QList<std::shared_ptr<ElementVecLine>> lines = group->lines();
    EXPECT_FALSE(lines.contains(first));
    EXPECT_FALSE(lines.contains(diagonal));
    EXPECT_TRUE(lines.contains(flat));
    EXPECT_TRUE(lines.contains(other));
    EXPECT_TRUE(log.contains("Has only"));
    EXPECT_TRUE(log.contains("Number of Lines to process:  3"));
    // The two chains share their point at the centre of p1's pixel.
    int joined = 0;
    for (const auto &l : lines) {
        for (int i = 0; i < 2; ++i) {
            const cv::Mat p = l->getPoint(i)->getPosition();
            if (std::abs(p.at<double>(0) - centre(20, 5).x()) < 1e-9 && std::abs(p.at<double>(1) - centre(20, 5).y()) < 1e-9) {
                ++joined;
            }
        }
    }
    EXPECT_EQ(joined, 2);
}

TEST_F(ProfileTool, ADrawnPolylineEndedOnItsStartIsProfiledAndTheClickGoesOn)
{
    DialogSeen seen;
    answerWith("rb_connected", true, &seen);
    clickAt(centre(3, 6));
    ASSERT_EQ(seen.runs, 1);
    EXPECT_FALSE(seen.singleEnabled);
    EXPECT_FALSE(seen.allEnabled);
    ASSERT_TRUE(tool()->isDragging());
    clickAt(centre(40, 8));
    clickAt(centre(42, 40));
    EXPECT_EQ(group->lines().size(), 2);
    // Back on the open segment's start: the segment goes, the two finished
    // ones are profiled and the select tool takes the click.
    clickAt(centre(42, 40));
    EXPECT_NE(controller.getMode(), 1049);
    const QList<std::shared_ptr<ElementVecLine>> lines = group->lines();
    EXPECT_GT(lines.size(), 4);
    for (const auto &l : lines) {
        EXPECT_EQ(l->getPoint(0)->getPosition().rows, 4);
    }
}

TEST_F(ProfileTool, AClosedLayoutWindowChangesNothing)
{
    auto profiled = line(point(centre(4, 10)), point(centre(40, 20)));
    group->setLayoutPath(QStringLiteral("/nowhere/closed.kvo"));
    answerWith("rb_single", true);
    kvtest::LogCapture log;
    clickAt((centre(4, 10) + centre(40, 20)) / 2);
    EXPECT_TRUE(log.contains("No parent MDI or hpelement empty"));
    EXPECT_EQ(group->lines(), QList<std::shared_ptr<ElementVecLine>>{profiled});
    EXPECT_EQ(profiled->getPoint(0)->getPosition().at<double>(2), 0.0);
}

} // namespace

// For looking at by eye (skipped unless KV_WIDGET_SCREENSHOTS names a
// folder): the dialog in feet as the tool shows it, and the layout window
// with a line profiled into a chain over the elevation sheet.
TEST_F(ProfileTool, DISABLED_Screenshot)
{
    auto config = ConfigFileHandler::getInstance();
    const QString unit = config->getQString(QStringLiteral("GlobalUnit"), QStringLiteral("Meter"));
    config->setQString(QStringLiteral("GlobalUnit"), QStringLiteral("ft"));
    auto profiled = line(point(corner(4, 10)), point(corner(40, 30)));
    line(point(corner(4, 40)), point(corner(44, 36)));
    ModalAnswer::setAnswerer([](QDialog &dialog) {
        if (auto *profile = dynamic_cast<ProfileDlg *>(&dialog)) {
            profile->show();
            QCoreApplication::processEvents();
            widgettest::saveScreenshot(*profile, QStringLiteral("ProfileDlg_ft"));
            press(profile->pb_ok);
        } else {
            dialog.accept();
        }
    });
    clickAt((corner(4, 10) + corner(40, 30)) / 2);
    EXPECT_FALSE(group->lines().contains(profiled));
    QCoreApplication::processEvents();
    widgettest::saveScreenshot(*window, QStringLiteral("ProfileLines_layout"));
    config->setQString(QStringLiteral("GlobalUnit"), unit);
}

} // namespace kvt_strategies_ProfileLinesStrategyTest

/*
 * Checks a Strategy tool in the shared scene and the line search of LinePointFindAdapter on drawn
 * images. The tool tests install a recording tool, give it an element and drive it, so that
 * element flags, active state, dragging flag and job status decide the outcome. The image tests
 * need no scene: they work out the expected pixel with OpenCV's own thinning and compare the
 * adapter's answer with it. The last test goes back to the scene for the snapping switch.
 */
#include "controller/Strategy.h"

#include "strategies/UrlRecorder.h"
#include "controller/Scene2dFixture.h"
#include "strategies/SelectStrategy.h"

#include "QvpFileHandler.h"
#include "elements/ElementLinePointFind.h"
#include "elements/ElementProcessable.h"
#include "matrix/MatFilters.h"

#include <QAction>
#include <QDesktopServices>
#include <QDir>
#include <QMenu>
#include <QScrollBar>
#include <QTemporaryDir>

#include <opencv2/imgproc.hpp>
#include <opencv2/ximgproc.hpp>

namespace kvt_controller_StrategyTest {

using namespace viewtest;

namespace {

// Gives a scene point the form the handle map is tested with: a 4x1 column of doubles with z = 0
// and w = 1.
cv::Mat homogeneous(QPointF p)
{
    return (cv::Mat_<double>(4, 1) << p.x(), p.y(), 0, 1);
}

} // namespace

TEST_F(Scene2d, CheckViewByTheAcceptedViewTypes)
{
    auto tool = install(1005);
    // The mask replaces the accept-all value set by the fixture's tool. One viewer is then retyped
    // step by step, and SelectStrategy serves as the contrast: it takes the panorama type that
    // mask 3 refuses, while both refuse WTYPE_NONE.
    tool->setViewTypes(3);
    viewer.setViewType(MVCViewBase::WTYPE_NONE);
    EXPECT_FALSE(tool->checkView(&viewer));
    EXPECT_FALSE(SelectStrategy(&controller).checkView(&viewer));
    viewer.setViewType(MVCViewBase::WTYPE_2DPANO);
    EXPECT_FALSE(tool->checkView(&viewer));
    EXPECT_TRUE(SelectStrategy(&controller).checkView(&viewer));
    viewer.setViewType(MVCViewBase::WTYPE_LAYOUT);
    EXPECT_TRUE(tool->checkView(&viewer));
}

TEST_F(Scene2d, HandleWithinSevenPixelsLowerIdWins)
{
    auto element = placed(QRectF(0, 0, 10, 10));
    // Handles live in scene coordinates but are queried in view pixels, so the test converts pixel
    // (100, 100) to the scene first. Ids 5 and 3 share that point and the higher one is inserted
    // first, which shows that insertion order does not decide.
    const QPointF a = viewer.getScenePos(QPoint(100, 100), false);
    element->handles.insert(5, homogeneous(a));
    element->handles.insert(3, homogeneous(a));
    element->handles.insert(1, cv::Mat_<double>(3, 1, 0.0)); // not a 4x1 point: skipped
    element->handles.insert(9, homogeneous(viewer.getScenePos(QPoint(300, 100), false)));
    element->setActive(true);
    auto tool = install(1005);
    tool->setElement(element);
    EXPECT_EQ(tool->getHandle(&viewer, QPoint(107, 100)), 3);
    EXPECT_EQ(tool->getHandle(&viewer, QPoint(104, 97)), 3);
    EXPECT_EQ(tool->getHandle(&viewer, QPoint(108, 100)), 0);
    // Offsets 4 and 4 add up to 8 and miss, although the straight-line distance is only about 5.7.
    // A Euclidean test would wrongly report handle 3 here. The result 0 means no handle.
    EXPECT_EQ(tool->getHandle(&viewer, QPoint(104, 104)), 0);
    EXPECT_EQ(tool->getHandle(&viewer, QPoint(300, 93)), 9);
    element->setActive(false);
    EXPECT_EQ(tool->getHandle(&viewer, QPoint(100, 100)), 0);

    // A finished job offers no handles.
    auto job = sheet();
    job->handles.insert(2, homogeneous(a));
    job->setActive(true);
    tool->setElement(job);
    EXPECT_EQ(tool->getHandle(&viewer, QPoint(100, 100)), 2);
    // Status is the one thing changed between the two queries, so the lost handle is due to the
    // finished job and not to its position or active state.
    job->setProcessStatus(ElementProcessable::JOB_DONE);
    EXPECT_EQ(tool->getHandle(&viewer, QPoint(100, 100)), 0);
    tool->setElement(nullptr);
    EXPECT_EQ(tool->getHandle(&viewer, QPoint(100, 100)), 0);
}

TEST_F(Scene2d, MovesOutsideTheViewScrollOnlyWithAButtonHeld)
{
    // The item is far larger than the 400 by 300 viewer, which gives the scroll bars a range to
    // move in. Without it the expected values could not change.
    placed(QRectF(-5000, -5000, 10000, 10000));
    viewer.setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewer.setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    viewer.scene()->setSceneRect(viewer.scene()->itemsBoundingRect());
    QApplication::processEvents();
    viewer.centerOn(0, 0);
    auto tool = install(1005);
    // Five pixels past the right edge and halfway down, so a scroll is due horizontally. For a
    // width of 400, right() is 399 and x becomes 404. The later steps of 5 equal this overshoot.
    const QPoint outside(viewer.rect().right() + 5, 150);
    const int before = viewer.horizontalScrollBar()->value();
    QMouseEvent idle(QEvent::MouseMove, outside, Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    tool->mouseMoveEvent(&viewer, &idle);
    EXPECT_EQ(viewer.horizontalScrollBar()->value(), before);
    EXPECT_FALSE(idle.isAccepted());
    QMouseEvent held(QEvent::MouseMove, outside, Qt::NoButton, Qt::LeftButton, Qt::NoModifier);
    tool->mouseMoveEvent(&viewer, &held);
    EXPECT_EQ(viewer.horizontalScrollBar()->value(), before + 5);
    // The dragging flag counts like a held button: the same idle event that scrolled nothing
    // before now adds another 5, making 10 in total.
    tool->setDragging(true);
    tool->mouseMoveEvent(&viewer, &idle);
    EXPECT_EQ(viewer.horizontalScrollBar()->value(), before + 10);
}

TEST_F(Scene2d, StopWhileCreatingRemovesWhileEditingPushes)
{
    auto created = placed(QRectF(0, 0, 10, 10));
    auto child = make(1007);
    created->addChild(child);
    model.updateElement(created, true);
    created->setActive(true);
    created->setSelected(true);
    auto tool = install(1005);
    tool->setElement(created);
    // Dragging marks the element as still being created, so stopping the tool discards it from the
    // model. The editor further down leaves the flag unset, and its element stays.
    tool->setDragging(true);
    tool->stopStrategy();
    EXPECT_FALSE(inModel(created));
    EXPECT_FALSE(created->isActive() || created->isSelected());
    EXPECT_FALSE(tool->getElement());
    // Stopping drops the element but leaves the dragging flag as it was, so code that reuses a
    // stopped tool must not expect it to be reset.
    EXPECT_TRUE(tool->isDragging());

    auto edited = placed(QRectF(20, 0, 10, 10));
    edited->setActive(true);
    auto editor = install(1005);
    editor->setElement(edited);
    auto *item = static_cast<TestItem *>(viewer.itemOf(edited));
    // Read after setElement, so the comparison at the end counts just the notifications that come
    // from stopping the editor.
    const int before = item->notified;
    controller.setMode(1018, nullptr); // a mode change stops the editor
    EXPECT_TRUE(inModel(edited));
    EXPECT_FALSE(edited->isActive());
    EXPECT_GT(item->notified, before);
}

TEST_F(Scene2d, GenericMenuStates)
{
    auto tool = install(1005);
    // Maps the text of each entry to its enabled and visible state. Looking up a text that is
    // absent yields false for both, so it is the EXPECT_TRUE checks on the later menus that prove
    // the spelling of the entries.
    auto names = [](QMenu &menu) {
        QMap<QString, QPair<bool, bool>> states; // enabled, visible
        for (QAction *a : menu.actions()) {
            if (!a->isSeparator()) {
                states.insert(a->text(), {a->isEnabled(), a->isVisible()});
            }
        }
        return states;
    };
    auto plain = make(1005);
    // EDITABLE alone does not enable Edit. The job below has no EDITABLE flag and still gets Edit
    // once its status is JOB_DONE, so the status decides there.
    plain->setFlags(Element::EDITABLE);
    tool->setElement(plain);
    QMenu first;
    tool->createContextMenu(&first);
    auto s = names(first);
    // actions() counts separators too, whereas names leaves them out.
    EXPECT_EQ(first.actions().size(), 6);
    EXPECT_FALSE(s["Dupli&cate"].first);
    EXPECT_FALSE(s["&Delete"].first);
    EXPECT_FALSE(s["&Edit"].first);
    EXPECT_FALSE(s["&Show in Folder"].first);
    EXPECT_FALSE(s["Start processing"].second);

    auto job = sheet();
    job->setFlags(Element::DUPLICATEABLE | Element::REMOVEABLE);
    job->setProcessable(true);
    job->setProcessStatus(0);
    tool->setElement(job);
    QMenu second;
    tool->createContextMenu(&second);
    s = names(second);
    EXPECT_TRUE(s["Dupli&cate"].first);
    EXPECT_TRUE(s["&Delete"].first);
    EXPECT_FALSE(s["&Edit"].first);
    EXPECT_TRUE(s["Start processing"].first && s["Start processing"].second);

    job->setProcessStatus(ElementProcessable::JOB_DONE);
    QMenu third;
    tool->createContextMenu(&third);
    s = names(third);
    EXPECT_TRUE(s["&Edit"].first);
    EXPECT_TRUE(s["&Show in Folder"].first);
    EXPECT_FALSE(s["Start processing"].first);

    // An action of another menu is not one of the five.
    QAction stranger(QStringLiteral("x"), nullptr);
    EXPECT_FALSE(tool->onMenuAction(&stranger));
}

TEST_F(Scene2d, ShowInFolderOpensOnlyProjectFolders)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("P_Results/job")));
    QTemporaryDir other;
    ASSERT_TRUE(other.isValid());
    UrlRecorder recorder;
    // Routes file URLs opened through QDesktopServices to the recorder's open slot, so no file
    // manager starts and the test can count the requests.
    QDesktopServices::setUrlHandler(QStringLiteral("file"), &recorder, "open");
    auto job = sheet();
    job->setProcessable(true);
    job->setProcessStatus(ElementProcessable::JOB_DONE);
    job->setQvpFile(std::make_shared<QvpFileHandler>(dir.filePath(QStringLiteral("P.qvp"))));
    auto tool = install(1005);
    tool->setElement(job);
    // Three outputs are tried: one inside the project's results folder, one in an unrelated
    // directory, and one that climbs out of the project through "..". Just the first may lead to
    // an opened folder.
    for (const QString &out : {dir.filePath(QStringLiteral("P_Results/job/out.kvo")), other.filePath(QStringLiteral("out.kvo")),
                               dir.filePath(QStringLiteral("../out.kvo"))}) {
        job->setOutputFile(out);
        QMenu menu;
        tool->createContextMenu(&menu);
        QAction *show = nullptr;
        for (QAction *a : menu.actions()) {
            if (a->text() == QStringLiteral("&Show in Folder")) {
                show = a;
            }
        }
        ASSERT_TRUE(show);
        // True means that the action was recognised, not that a folder was opened. The refusals
        // show up in the number of recorded URLs.
        EXPECT_TRUE(tool->onMenuAction(show));
    }
    // Unset before the checks below, because an ASSERT that fails returns at once and would leave
    // the handler pointing at a destroyed local recorder.
    QDesktopServices::unsetUrlHandler(QStringLiteral("file"));
    ASSERT_EQ(recorder.urls.size(), 1);
    EXPECT_EQ(recorder.urls.first(), QUrl::fromLocalFile(dir.filePath(QStringLiteral("P_Results/job"))));
}

TEST_F(Scene2d, DeleteFromTheGenericMenu)
{
    auto tool = install(1005);
    auto kept = placed(QRectF(0, 0, 5, 5), Element::DEFAULT_FLAGS & ~Element::REMOVEABLE);
    tool->setElement(kept);
    QMenu menu;
    tool->createContextMenu(&menu);
    // Entries are picked by position, so adding or moving one before Delete breaks this test. The
    // entry is passed straight to onMenuAction, which reaches the refusal in the handler even
    // where the menu shows Delete as disabled.
    QAction *remove = menu.actions().at(2);
    kvtest::Answering answer([](QDialog &d) { d.accept(); });
    EXPECT_TRUE(tool->onMenuAction(remove));
    EXPECT_TRUE(answer.last.text.contains(QStringLiteral("can not be removed")));
    EXPECT_TRUE(inModel(kept));

    auto doomed = placed(QRectF(10, 0, 5, 5));
    auto second = install(1005);
    second->setElement(doomed);
    QMenu again;
    second->createContextMenu(&again);
    kvtest::Answering yes([](QDialog &d) {
        d.findChild<QAbstractButton *>(QStringLiteral("pb_yes"))->click();
    });
    EXPECT_TRUE(second->onMenuAction(again.actions().at(2)));
    EXPECT_FALSE(inModel(doomed));
    // Deleting also leaves the tool's own mode 1005, so the controller does not stay in a mode
    // whose element is gone.
    EXPECT_EQ(controller.getMode(), 1018);
}

// ------------------------------------------------------------- line search

namespace {

// A dark window with one bright line through it.
cv::Mat lineWindow(int size, cv::Point a, cv::Point b, int width = 3)
{
    cv::Mat window(size, size, CV_8UC1, cv::Scalar(20));
    cv::line(window, a, b, cv::Scalar(230), width);
    return window;
}

// The reference: same blur and threshold, OpenCV's Guo-Hall thinning, the
// nearest skeleton pixel in row-major order.
bool reference(const cv::Mat &window, cv::Point &found)
{
    cv::Mat blurred;
    cv::GaussianBlur(window, blurred, cv::Size(9, 9), 2.0, 2.0, cv::BORDER_REPLICATE);
    const double t = cv::otsuThreshold(blurred, 255);
    cv::Mat mask = (blurred >= t);
    cv::Mat skeleton;
    cv::ximgproc::thinning(mask, skeleton, cv::ximgproc::THINNING_GUOHALL);
    const int cx = (window.cols - 1) / 2;
    const int cy = (window.rows - 1) / 2;
    // Starts above any possible squared distance: for an 81 pixel window this is 6561, while a
    // corner is 40 * 40 + 40 * 40 = 3200 away. The strict comparison below keeps the first pixel
    // on a tie, which means the upper row, then the left column. If the skeleton is empty, found
    // is left untouched.
    long best = long(window.rows) * window.cols;
    bool any = false;
    for (int r = 0; r < skeleton.rows; ++r) {
        for (int c = 0; c < skeleton.cols; ++c) {
            const long d = long(cy - r) * (cy - r) + long(cx - c) * (cx - c);
            if (skeleton.at<uchar>(r, c) && d < best) {
                best = d;
                found = cv::Point(c, r);
                any = true;
            }
        }
    }
    return any;
}

} // namespace

TEST(LinePointFindAdapterTest, NearestSkeletonPixelAgreesWithOpenCvThinning)
{
    const struct {
        cv::Point a, b;
    } lines[] = {{{30, 0}, {30, 80}}, {{0, 50}, {80, 45}}, {{0, 0}, {80, 80}}, {{10, 80}, {70, 0}}, {{44, 0}, {36, 80}}};
    for (const auto &line : lines) {
        const cv::Mat window = lineWindow(81, line.a, line.b);
        cv::Point expected;
        ASSERT_TRUE(reference(window, expected));
        cv::Mat result;
        ASSERT_TRUE(LinePointFindAdapter::detectEdge(window, result)) << line.a << line.b;
        ASSERT_EQ(result.rows, 4);
        // The last column carries the offset from the window centre, which is (81 - 1) / 2 = 40 on
        // both axes. A skeleton pixel at x = 30 therefore has to come back as -10.
        EXPECT_EQ(result.at<double>(0, 3), expected.x - 40) << line.a << line.b;
        EXPECT_EQ(result.at<double>(1, 3), expected.y - 40) << line.a << line.b;
        EXPECT_EQ(result.at<double>(0, 0), 1.0);
        EXPECT_EQ(result.at<double>(2, 3), 0.0);
    }
}

TEST(LinePointFindAdapterTest, BorderRowsAndColumnsAreRefused)
{
    // A short vertical line whose nearest skeleton pixel is its end next to
    // the window centre row: place that pixel at a given column.
    auto atColumn = [](int column) {
        cv::Mat window(41, 41, CV_8UC1, cv::Scalar(10));
        cv::line(window, cv::Point(column, 0), cv::Point(column, 40), cv::Scalar(240), 1);
        return window;
    };
    cv::Mat result;
    for (int column : {2, 3, 37}) {
        cv::Point expected;
        ASSERT_TRUE(reference(atColumn(column), expected));
        // Two pixels on each side are refused, so columns 2 to 38 of 41 are valid. The test uses
        // the reference pixel and not the drawn column, since blur and thinning can shift the
        // line.
        const bool inside = expected.x >= 2 && expected.x < 39;
        EXPECT_EQ(LinePointFindAdapter::detectEdge(atColumn(column), result), inside) << column << " " << expected;
    }
    for (int column : {0, 1, 39, 40}) {
        cv::Point expected;
        if (reference(atColumn(column), expected)) {
            EXPECT_TRUE(expected.x < 2 || expected.x >= 39) << column;
        }
        EXPECT_FALSE(LinePointFindAdapter::detectEdge(atColumn(column), result)) << column;
        // The matrix is shared with the loop above and may still hold an earlier hit, so this also
        // checks that a refusal clears it.
        EXPECT_TRUE(result.empty());
    }
}

TEST(LinePointFindAdapterTest, LineLikeRatioAndTies)
{
    EXPECT_FALSE(LinePointFindAdapter::isLineLike(9.9, 1));
    EXPECT_TRUE(LinePointFindAdapter::isLineLike(10, 1));
    // Ten to one already counts as a line, and so does 0 to 0. A version that divides has to keep
    // this case, since 0 / 0 is NaN.
    EXPECT_TRUE(LinePointFindAdapter::isLineLike(0, 0));
    // A blob (not line-like) finds nothing.
    cv::Mat blob(41, 41, CV_8UC1, cv::Scalar(10));
    cv::circle(blob, cv::Point(20, 20), 1, cv::Scalar(250), -1);
    cv::Mat result;
    cv::Point expected;
    // Guarded so that the refusal is put down to the shape: a pixel in the top or left border
    // would be refused anyway.
    if (reference(blob, expected) && expected.x >= 2 && expected.y >= 2) {
        EXPECT_FALSE(LinePointFindAdapter::detectEdge(blob, result));
    }
    // Two parallel lines at equal distance from the centre: the upper one
    // (smaller row) wins.
    cv::Mat two(41, 41, CV_8UC1, cv::Scalar(10));
    // Rows 12 and 28 both lie 8 from the centre row 20. The upper line gives a negative row
    // offset, -8 if the skeleton stays on the drawn row.
    cv::line(two, cv::Point(0, 12), cv::Point(40, 12), cv::Scalar(240), 1);
    cv::line(two, cv::Point(0, 28), cv::Point(40, 28), cv::Scalar(240), 1);
    ASSERT_TRUE(reference(two, expected));
    ASSERT_TRUE(LinePointFindAdapter::detectEdge(two, result));
    EXPECT_LT(result.at<double>(1, 3), 0);
    EXPECT_EQ(result.at<double>(1, 3), expected.y - 20);
}

TEST_F(Scene2d, NoLinePointWithoutSnappingOrOutsideASubWindow)
{
    auto tool = install(1005);
    QMouseEvent alt(QEvent::MouseMove, QPoint(10, 10), Qt::NoButton, Qt::NoButton, Qt::AltModifier);
    tool->detectLinePoint(&viewer, &alt);
    EXPECT_FALSE(tool->getLinePointElement());
    // The same event is sent again, so the switch is the one difference. Snapping being on is not
    // enough while the pointer is not over a sub window.
    tool->setLinePointEnabled(true);
    tool->detectLinePoint(&viewer, &alt);
    EXPECT_FALSE(tool->getLinePointElement());
}

} // namespace kvt_controller_StrategyTest

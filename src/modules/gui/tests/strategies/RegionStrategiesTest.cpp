// The auto-vectorizer and contour region tools through the real 2D
// controller on a layout window with a layout sheet.

#include "strategies/AutoVectorizerStrategy.h"
#include "strategies/ContourStrategy.h"

#include "LayoutWindowFixture.h"
#include "messages/MessageTestSupport.h"
#include "strategies/VectorTools.h"

#include "cache/MatTile.h"
#include "defs/SheetTypes.h"
#include "elements/vector/ElementAutoVectorizer.h"
#include "elements/vector/ElementContourVectorizer.h"
#include "elements/vector/ElementVectorizerGroup.h"

#include <opencv2/imgproc.hpp>

#include <cmath>

namespace kvt_strategies_RegionStrategiesTest {

using namespace viewtest;

namespace {

constexpr double kRes = LayoutWindow::kRes;

// Layout window with a white 8-bit layout sheet, a pattern drawn on it and an empty vectorizer
// group. The tests place regions by clicking and then compare them with what the view and the
// cached edge sheet give.
struct RegionTools : LayoutWindow {
    void SetUp() override
    {
        LayoutWindow::SetUp();
        openLayout("layout", qvdefs::SHEET_LAYOUT, CV_8UC1, cv::Scalar::all(255), "#FFFFFFFF");
        // Dark boxes and a line on white: edges inside every tile.
        fillSheet([](int x, int y) {
            if (x >= 6 && x < 30 && y >= 8 && y < 20) {
                return 40.0;
            }
            // The diagonal is three pixels wide in x. The box is tested before it, so pixel (10,
            // 10), which lies on both, gets 40 and not 0.
            if (std::abs(x - y) <= 1) {
                return 0.0;
            }
            // Integer division cuts the rest into cells of 7 x 5 pixels, and the cells whose two
            // indices add up to a multiple of 3 are darker: (14, 5) gives 2 + 1 = 3 and so 200,
            // while (0, 5) gives 1 and so 255.
            return (x / 7 + y / 5) % 3 == 0 ? 200.0 : 255.0;
        });
        base->setTileRes(kRes);
        group = getVectorizerGroup(&viewer, true);
    }
    std::shared_ptr<Element> current() const { return controller.getStrategy()->getElement(); }
    // View positions are whole pixels, so sheetOf(at(p)) can differ slightly from p. Expected
    // corners are therefore computed with sheetOf from the clicked pixel, not from the position
    // asked for.
    QPoint at(QPointF sheet) { return viewer.getViewPos(sheet); }
    QPointF sheetOf(QPoint view) { return viewer.getScenePos(view, true); }
    void moveTo(QPoint to)
    {
        mouse(viewer.viewport(), QEvent::MouseMove, to, Qt::LeftButton, Qt::LeftButton);
    }
    // cv::calcHist of the edge sheet over the normalised pixel rectangle of
    // a region (edges rounded as floor(v + 0.5)).
    cv::Mat_<double> expectedHistogram(const QRectF &region)
    {
        // The edge sheet must already be in the cache, so call this after a region has been
        // placed.
        const cv::Mat edges = cache->getRect(qvdefs::SHEET_FILTER3, QRectF(0, 0, kSheetPixels, kSheetPixels));
        // A region keeps the order in which its corners were clicked, so its width or height may
        // be negative. Normalising turns x = 19, width = -15 into x = 4, width = 15, which the
        // clamping below relies on.
        const QRectF px = QRectF(region.x() / kRes, region.y() / kRes, region.width() / kRes,
                                 region.height() / kRes)
                              .normalized();
        // The far edges are exclusive: edges at 3.5 and 7.4 round to 4 and 7, which covers columns
        // 4 to 6. The region has to overlap the sheet, because OpenCV rejects a crop of negative
        // size.
        const int x0 = std::max(0, int(std::floor(px.left() + 0.5)));
        const int x1 = std::min(kSheetPixels, int(std::floor(px.right() + 0.5)));
        const int y0 = std::max(0, int(std::floor(px.top() + 0.5)));
        const int y1 = std::min(kSheetPixels, int(std::floor(px.bottom() + 0.5)));
        // Sheet y grows upwards but matrix rows grow downwards, so the crop starts at the row of
        // the upper edge: y from 3 to 10 starts at row kSheetPixels - 10 and is 7 rows high.
        const cv::Mat crop = edges(cv::Rect(x0, kSheetPixels - y1, x1 - x0, y1 - y0));
        cv::Mat hist;
        const int channels[] = {0};
        const int bins[] = {256};
        // The upper bound is exclusive, so 256 gives one bin per grey value and still counts 255.
        const float range[] = {0, 256};
        const float *ranges[] = {range};
        cv::calcHist(&crop, 1, channels, cv::Mat(), hist, 1, bins, ranges);
        cv::Mat_<double> result;
        // calcHist returns a column of floats. It is turned into one row of doubles because
        // cv::norm needs both operands to have the same size and type.
        hist.reshape(1, 1).convertTo(result, CV_64F);
        return result;
    }
    std::shared_ptr<ElementVectorizerGroup> group;
};

TEST_F(RegionTools, RegionInAnyCornerOrderAndItsHistogramAfterCreationAndAfterADrag)
{
    controller.setMode(qvdefs::TYPE_AUTOVECTORIZER, nullptr);
    // First the upper right corner, then the lower left one.
    const QPoint first = at(QPointF(1.9, 1.7));
    const QPoint second = at(QPointF(0.4, 0.3));
    click(first);
    auto region = std::dynamic_pointer_cast<ElementAutoVectorizer>(current());
    ASSERT_TRUE(region);
    // Between the two clicks the unfinished region hangs on the base element; the second click
    // moves it into the vectorizer group, as checked further down.
    EXPECT_EQ(region->getParent(), base);
    click(second);
    const QPointF a = sheetOf(first);
    const QPointF b = sheetOf(second);
    // Stored as drawn: the first click is bottomLeft, the second topRight.
    EXPECT_EQ(region->getRegion(), QRectF(a.x(), b.y(), b.x() - a.x(), a.y() - b.y()));
    // The region runs from x = 1.9 to about 0.4, so its width is about -1.5 while its height is
    // about +1.4. A normalised rectangle would fail here, and its corners would no longer match
    // the handles.
    EXPECT_LT(region->getRegion().width(), 0);
    EXPECT_EQ(region->getParent(), group);
    EXPECT_EQ(region->getCadLayer(), group->getCadLayer());
    EXPECT_EQ(region->getSheetType(), qvdefs::SHEET_LAYOUT);
    ASSERT_TRUE(cache->hasSheet(qvdefs::SHEET_GRAY));
    ASSERT_TRUE(cache->hasSheet(qvdefs::SHEET_FILTER3));
    cv::Mat_<double> expected = expectedHistogram(region->getRegion());
    // The sum of the bins is the number of pixels covered. This rules out a nearly empty region,
    // for which the comparison below would prove little.
    EXPECT_GT(cv::sum(expected)[0], 100.0);
    EXPECT_EQ(cv::norm(region->getHistogram(), expected, cv::NORM_INF), 0.0);

    // The topRight corner (the second click) dragged further in.
    ASSERT_EQ(controller.getStrategy()->getHandle(&viewer, second), 3);
    const QPoint moved = at(QPointF(1.0, 0.9));
    mouse(viewer.viewport(), QEvent::MouseButtonPress, second, Qt::LeftButton, Qt::LeftButton);
    moveTo(moved);
    mouse(viewer.viewport(), QEvent::MouseButtonRelease, moved, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(region->getRegion().topRight(), sheetOf(moved));
    // The region now starts near x = 1.0 and covers fewer pixels, so a histogram left over from
    // its creation would not match.
    expected = expectedHistogram(region->getRegion());
    EXPECT_EQ(cv::norm(region->getHistogram(), expected, cv::NORM_INF), 0.0);
    EXPECT_EQ(controller.getMode(), qvdefs::TYPE_AUTOVECTORIZER);
}

TEST_F(RegionTools, GreyAndEdgeSheetsAreMadeOncePerCache)
{
    controller.setMode(qvdefs::TYPE_AUTOVECTORIZER, nullptr);
    click(at(QPointF(0.1, 0.1)));
    click(at(QPointF(0.7, 0.7)));
    ASSERT_TRUE(cache->hasSheet(qvdefs::SHEET_FILTER3));
    // Mark the edge sheet: a second region must read the mark.
    for (int c = 0; c < 3; ++c) {
        for (int r = 0; r < 3; ++r) {
            // The tile is changed in place between requestTile and freeTile, and the two calls
            // stay paired for each of the nine tiles.
            auto tile = std::dynamic_pointer_cast<MatTile>(cache->requestTile(c, r, qvdefs::SHEET_FILTER3, CV_8UC1));
            tile->getData().setTo(cv::Scalar(123));
            cache->freeTile(c, r, qvdefs::SHEET_FILTER3);
        }
    }
    // Setting the mode again starts a new region instead of editing the one just placed.
    controller.setMode(qvdefs::TYPE_AUTOVECTORIZER, nullptr);
    click(at(QPointF(0.5, 0.5)));
    click(at(QPointF(1.5, 1.5)));
    auto region = std::dynamic_pointer_cast<ElementAutoVectorizer>(current());
    ASSERT_TRUE(region);
    const cv::Mat_<double> histogram = region->getHistogram();
    // If the bin of the mark equals the sum of the bins, no other value was read. An empty
    // histogram would pass this too (0 = 0), hence the next check.
    EXPECT_EQ(histogram(0, 123), cv::sum(histogram)[0]);
    EXPECT_GT(histogram(0, 123), 0.0);
}

TEST_F(RegionTools, AStandardViewWarnsAfterPlacing)
{
    kvtest::Answering answer([](QDialog &d) { d.accept(); });
    controller.setMode(qvdefs::TYPE_AUTOVECTORIZER, nullptr);
    click(at(QPointF(0.2, 0.2)));
    click(at(QPointF(0.8, 0.6)));
    EXPECT_EQ(answer.runs, 0);

    // The same two clicks as before, so the view type is what makes the difference. The answer's
    // run count goes on from 0.
    viewer.setViewType(MVCViewBase::WTYPE_STANDARD);
    controller.setMode(qvdefs::TYPE_AUTOVECTORIZER, nullptr);
    click(at(QPointF(0.2, 0.2)));
    click(at(QPointF(0.8, 0.6)));
    EXPECT_EQ(answer.runs, 1);
    EXPECT_TRUE(answer.last.text.contains(QStringLiteral("sharp contours"))) << answer.last.text.toStdString();
    // The message is a warning and not a refusal: the region exists and sits in the group.
    ASSERT_TRUE(current());
    EXPECT_EQ(current()->getParent(), group);
}

TEST_F(RegionTools, ADoneGroupRefusesTheAutoVectorizerButNotTheContourTool)
{
    group->setProcessStatus(ElementProcessable::JOB_DONE);
    kvtest::Answering answer([](QDialog &d) { d.accept(); });
    controller.setMode(qvdefs::TYPE_AUTOVECTORIZER, nullptr);
    click(at(QPointF(0.2, 0.2)));
    // The refusal comes with the first click and leaves neither a current element nor a region
    // under the base.
    EXPECT_EQ(answer.runs, 1);
    EXPECT_TRUE(answer.last.text.contains(QStringLiteral("already processed"))) << answer.last.text.toStdString();
    EXPECT_FALSE(current());
    EXPECT_TRUE(base->getChildren(qvdefs::TYPE_AUTOVECTORIZER, true).isEmpty());

    controller.setMode(qvdefs::TYPE_CONTOUR, nullptr);
    const QPoint first = at(QPointF(0.3, 1.2));
    const QPoint second = at(QPointF(1.4, 0.2));
    click(first);
    click(second);
    // Still the one message from the auto-vectorizer: the contour tool showed none for the same
    // finished group.
    EXPECT_EQ(answer.runs, 1);
    auto contour = std::dynamic_pointer_cast<ElementContourVectorizer>(current());
    ASSERT_TRUE(contour);
    EXPECT_EQ(controller.getMode(), qvdefs::TYPE_CONTOUR);
    // Unlike an auto-vectorizer region, a finished contour region stays under the base element.
    EXPECT_EQ(contour->getParent(), base);
    EXPECT_EQ(contour->getSheetType(), qvdefs::SHEET_ELEVATION);
    const QPointF a = sheetOf(first);
    const QPointF b = sheetOf(second);
    EXPECT_EQ(contour->getRegion(), QRectF(a.x(), b.y(), b.x() - a.x(), a.y() - b.y()));
    // The restarted tool drags the first corner.
    ASSERT_EQ(controller.getStrategy()->getHandle(&viewer, first), 2);
    const QPoint moved = at(QPointF(0.1, 1.5));
    mouse(viewer.viewport(), QEvent::MouseButtonPress, first, Qt::LeftButton, Qt::LeftButton);
    moveTo(moved);
    mouse(viewer.viewport(), QEvent::MouseButtonRelease, moved, Qt::LeftButton, Qt::NoButton);
    EXPECT_EQ(contour->getRegion().bottomLeft(), sheetOf(moved));
    // Dragging one corner must leave the opposite one where it was clicked.
    EXPECT_EQ(contour->getRegion().topRight(), b);
}

} // namespace

} // namespace kvt_strategies_RegionStrategiesTest

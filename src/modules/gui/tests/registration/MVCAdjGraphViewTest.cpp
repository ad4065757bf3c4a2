/*
 * Tests the square matrix of scan pairs that the graph view draws, from bare rows and cells up to
 * hover texts and mouse clicks. Most tests build a small registration tree of clusters, scans and
 * features and pass it to updateElement, which gives the scans rows and queues them. The cell
 * states are then worked out in slices by updateConnections, so a test has to drain the queue
 * before it looks at colours. Cells are addressed as (column, row), and row and column i belong to
 * the same scan. Trees hold shared pointers in both directions, and the tests that build a
 * registration take it apart at the end.
 */
#include "registration/MVCAdjGraphView.h"

#include "defs/ElementTypes.h"
#include "elements/ElementFactory.h"
#include "elements/ElementFeature.h"
#include "elements/ElementRegistration.h"
#include "elements/ElementScan.h"
#include "elements/ElementTransform.h"
#include "fullscreen/QCursorLabel.h"
#include "task/ConstellationTask.h"

#include "LogCapture.h"

#include <gtest/gtest.h>

#include <QGraphicsScene>
#include <QGraphicsSceneHoverEvent>
#include <QtTest/QTest>

#include <cmath>

namespace kvt_registration_MVCAdjGraphViewTest {

namespace {

// The type constant and T have to belong together: the cast yields a null pointer when the
// factory's element is not a T.
template <class T>
std::shared_ptr<T> make(int type)
{
    return std::dynamic_pointer_cast<T>(ElementFactory::getInstance()->createElement(type));
}

// Changes only the registration tree. A view that already shows the registration learns of the
// scan when the test calls updateElement.
std::shared_ptr<ElementScan> addScan(const std::shared_ptr<ElementRegistration> &registration, const QString &cluster,
                                     const QString &name)
{
    auto scan = make<ElementScan>(qvdefs::TYPE_SCAN);
    scan->setName(name);
    registration->assignScanToGroup(cluster, scan);
    return scan;
}

// Both scans get a separate feature object with the same name, since the name is what makes a
// feature common to them. A different prefix for each pair keeps a third scan from sharing it.
void addFeatures(const std::shared_ptr<ElementScan> &a, const std::shared_ptr<ElementScan> &b, const QString &prefix,
                 int count)
{
    for (int i = 0; i < count; ++i) {
        for (const auto &scan : {a, b}) {
            auto f = make<ElementFeature>(qvdefs::TYPE_POINT);
            f->setName(QStringLiteral("%1%2").arg(prefix).arg(i));
            scan->addChild(f);
        }
    }
}

// Breaks the parent/child cycles of a tree built in a test.
void release(const std::shared_ptr<Element> &root)
{
    // The descendants come first, because they are reached through the root; once its relations
    // are cleared there is no way to them.
    for (const auto &element : root->getChildren(Element::TYPE_ABSTRACT, true)) {
        element->clearRelations();
    }
    root->clearRelations();
}

// Runs the slices until every queued scan is done (bounded).
void drain(MVCAdjGraphView &view)
{
    // The bound turns a queue that does not shrink into a failed assertion instead of an endless
    // loop.
    for (int i = 0; i < 1000 && view.pendingCount() > 0; ++i) {
        view.updateConnections();
    }
    ASSERT_EQ(view.pendingCount(), 0);
}

// A distinct marker per cell, carried by the quality state's colour.
QColor marker(int x, int y)
{
    // x and y go into different channels, so swapped coordinates show as well: (2, 1) gives red 12
    // and green 21, (1, 2) gives 11 and 22.
    return QColor(10 + x, 20 + y, 30, 128);
}

// Gives every cell a state and a colour that a freshly made cell does not have, so that later
// checks can tell moved cells from new ones.
void fill(MVCAdjGraphView &view, int n)
{
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n; ++x) {
            QGConItem *c = view.cell(x, y);
            ASSERT_NE(c, nullptr);
            c->setState(QGConItem::STATE_QUALITY);
            c->setCustomColor(marker(x, y));
        }
    }
}

// Every cell is stored under its own key and drawn at its place.
void expectConsistent(const MVCAdjGraphView &view, int n)
{
    // n * n distinct keys, each with x and y below n, leave no gap: every place of the matrix has
    // exactly one cell.
    ASSERT_EQ(view.cellMap().size(), n * n);
    for (auto it = view.cellMap().cbegin(); it != view.cellMap().cend(); ++it) {
        EXPECT_EQ(it.value()->getKey(), it.key());
        // The key is y * 65536 + x. Key 65538 is column 2, row 1, whose 20 unit cell starts at
        // (40, 20).
        const int x = int(it.key() % 65536u), y = int(it.key() / 65536u);
        EXPECT_LT(x, n);
        EXPECT_LT(y, n);
        EXPECT_EQ(it.value()->sceneBoundingRect().topLeft(), QPointF(20 * x, 20 * y));
    }
}

} // namespace

// Inserting an index adds a row and a column together, so cells move right, down or both. The
// positions 0 to 3 cover the front, both gaps and the end of a 3 by 3 matrix.
TEST(MVCAdjGraphViewTest, InsertRowOpensTheIndexInBothDirections)
{
    for (int r = 0; r <= 3; ++r) {
        SCOPED_TRACE(r);
        MVCAdjGraphView view;
        for (int i = 0; i < 3; ++i) {
            view.insertRow(i);
        }
        expectConsistent(view, 3);
        fill(view, 3);
        // Starts after the matrix is filled, so it sees the messages of the tested insertion only.
        kvtest::LogCapture log;
        view.insertRow(r);
        EXPECT_FALSE(log.contains("No Hash"));
        expectConsistent(view, 4);
        for (int y = 0; y < 4; ++y) {
            for (int x = 0; x < 4; ++x) {
                QGConItem *c = view.cell(x, y);
                ASSERT_NE(c, nullptr);
                // The new row and column consist of untouched cells; a state other than none would
                // mean that an old cell was left behind there.
                if (x == r || y == r) {
                    EXPECT_EQ(c->getState(), QGConItem::STATE_NONE) << x << "," << y;
                } else {
                    EXPECT_EQ(c->getState(), QGConItem::STATE_QUALITY);
                    // Maps a new place back to the old one by skipping the inserted index. With r
                    // = 1, cell (2, 0) must carry the marker of (1, 0), and cell (0, 0) its own.
                    EXPECT_EQ(c->getCustomColor(), marker(x > r ? x - 1 : x, y > r ? y - 1 : y)) << x << "," << y;
                }
            }
        }
        // Removing the row again gives the old matrix back.
        view.removeRow(r);
        expectConsistent(view, 3);
        for (int y = 0; y < 3; ++y) {
            for (int x = 0; x < 3; ++x) {
                EXPECT_EQ(view.cell(x, y)->getCustomColor(), marker(x, y));
            }
        }
    }
}

TEST(MVCAdjGraphViewTest, RemovingTheOnlyRowLeavesNoCell)
{
    MVCAdjGraphView view;
    view.insertRow(0);
    ASSERT_EQ(view.cellMap().size(), 1);
    view.removeRow(0);
    EXPECT_TRUE(view.cellMap().isEmpty());
    // The map and the scene both refer to the cells, so emptying the map alone would leave items
    // on display.
    EXPECT_TRUE(view.scene()->items().isEmpty());
}

TEST(MVCAdjGraphViewTest, OverlapModeCountsCommonFeaturesAndTheDiagonalIsBlue)
{
    auto registration = make<ElementRegistration>(qvdefs::TYPE_REGISTRATION);
    auto a = addScan(registration, "Base", "A");
    auto b = addScan(registration, "Base", "B");
    auto c = addScan(registration, "Base", "C");
    auto d = addScan(registration, "Base", "D");
    auto e = addScan(registration, "Base", "E");
    // A ends up with eight features and C with four, yet they share just AC0. The expected colours
    // therefore depend on common names, not on how many features a scan has.
    addFeatures(a, c, "AC", 1);
    addFeatures(a, d, "AD", 2);
    addFeatures(a, e, "AE", 5);
    addFeatures(b, c, "BC", 3);

    for (int mode : {MVCAdjGraphView::MODE_OVERLAP, MVCAdjGraphView::MODE_QUALITY}) {
        SCOPED_TRACE(mode);
        MVCAdjGraphView view;
        view.mode = mode;
        // Stands in for the adjustment and reports no common feature and no estimate. In overlap
        // mode the colours must come from the features themselves, so this answer must not show
        // there.
        view.setQualityFunction([](auto, auto, int &count, double) {
            count = 0;
            return -1.0;
        });
        view.updateElement(registration);
        ASSERT_EQ(view.matrixSize(), 5);
        EXPECT_EQ(view.getScanIndex(c), 2);
        drain(view);
        for (int i = 0; i < 5; ++i) {
            // The diagonal pairs a scan with itself, so it is blue in both modes whatever the
            // counts are.
            EXPECT_EQ(view.cell(i, i)->getState(), QGConItem::STATE_DIAGONAL);
            EXPECT_EQ(view.cell(i, i)->fillColor(), QColor(0, 0, 255, 128));
        }
        // In quality mode it is enough here that an off-diagonal cell took the quality state; the
        // colours for that mode have a test of their own.
        if (mode == MVCAdjGraphView::MODE_QUALITY) {
            EXPECT_EQ(view.cell(1, 0)->getState(), QGConItem::STATE_QUALITY);
            continue;
        }
        // The colour follows the count: none is fully transparent, one red, two yellow, and both
        // three and five are green.
        const struct {
            int x, y;
            QColor fill;
        } cases[] = {
            {1, 0, QColor(0, 0, 0, 0)},     // A-B: none
            {2, 0, QColor(255, 0, 0, 128)},   // A-C: one
            {3, 0, QColor(255, 255, 0, 128)}, // A-D: two
            {4, 0, QColor(0, 255, 0, 128)},   // A-E: five
            {2, 1, QColor(0, 255, 0, 128)},   // B-C: three
            {4, 3, QColor(0, 0, 0, 0)},       // D-E: none
        };
        for (const auto &k : cases) {
            EXPECT_EQ(view.cell(k.x, k.y)->fillColor(), k.fill) << k.x << "," << k.y;
            // The relation has no direction, so the cell across the diagonal must show the same
            // colour.
            EXPECT_EQ(view.cell(k.y, k.x)->fillColor(), k.fill) << "mirror " << k.x << "," << k.y;
        }
    }
    release(registration);
}

// The first half of each round checks the number, the second the colour it leads to in a view.
// Each round uses a new view, so no cell keeps a colour from the case before.
TEST(MVCAdjGraphViewTest, QualityValueAndColourFollowThePrecision)
{
    // The quality value, computed here on its own.
    auto f = [](double q) { return 1.0 / std::max(1.0, std::pow(1000.0 * q, 0.1)); };
    const QColor green(0, 255, 0, 128), yellow(255, 255, 0, 128), red(255, 0, 0, 128), none(0, 0, 0, 128);
    // Without a failure code, three features or fewer take the colour for none, even at 1 mm. A
    // failure code is red even with three features, so it has to be looked at before the count.
    const struct {
        const char *what;
        double q;
        int count;
        double value;
        QColor fill;
    } cases[] = {
        {"0.1 mm", 0.0001, 5, 1.0, green},
        {"1 mm", 0.001, 5, 1.0, green},
        {"10 mm", 0.01, 4, 0.794, green},
        {"1 m", 1.0, 6, 0.501, yellow},
        {"1 km", 1000.0, 6, 0.251, red},
        {"no estimate", -1.0, 5, -1.0, red},
        {"three features, 1 mm", 0.001, 3, 1.0, none},
        {"no features", -1.0, 0, -1.0, none},
        {"three features failing the test", ConstellationTask::QualityFailed, 3, ConstellationTask::QualityFailed, red},
        {"six features not converged", ConstellationTask::QualityNotConverged, 6,
         ConstellationTask::QualityNotConverged, red},
    };
    auto registration = make<ElementRegistration>(qvdefs::TYPE_REGISTRATION);
    auto a = addScan(registration, "Base", "A");
    auto b = addScan(registration, "Base", "B");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        const double value = MVCAdjGraphView::qualityValue(c.q);
        // Negative input must skip the formula and come back as it is, since it says that there is
        // no precision rather than giving one.
        EXPECT_NEAR(value, c.q < 0 ? c.q : f(c.q), 1e-12);
        EXPECT_NEAR(value, c.value, 5e-4);

        MVCAdjGraphView view;
        view.mode = MVCAdjGraphView::MODE_QUALITY;
        // Starts at a value the view does not pass, so the later comparison with 20 also proves
        // that the function was called.
        double distance = 0;
        view.setQualityFunction([&](auto first, auto second, int &count, double d) {
            // The view may ask for the pair in either order, so the check accepts both.
            EXPECT_TRUE((first == a && second == b) || (first == b && second == a));
            distance = d;
            count = c.count;
            return c.q;
        });
        view.updateElement(registration);
        drain(view);
        EXPECT_EQ(distance, 20.0);
        EXPECT_EQ(view.cell(1, 0)->fillColor(), c.fill);
        EXPECT_EQ(view.cell(0, 1)->fillColor(), c.fill);
    }
    // The thresholds themselves are yellow.
    for (double l : {0.33, 0.66}) {
        // Both limits belong to the middle band: yellow covers 0.33 to 0.66 inclusive.
        EXPECT_EQ(MVCAdjGraphView::qualityColor(4, l), yellow) << l;
    }
    // nextafter gives the neighbouring double, so these two checks pin the limits to the last bit.
    EXPECT_EQ(MVCAdjGraphView::qualityColor(4, std::nextafter(0.33, 0.0)), red);
    EXPECT_EQ(MVCAdjGraphView::qualityColor(4, std::nextafter(0.66, 1.0)), green);
    release(registration);
}

TEST(MVCAdjGraphViewTest, ClusterFramesFollowTheMatrixOrder)
{
    auto registration = make<ElementRegistration>(qvdefs::TYPE_REGISTRATION);
    // A cluster name with "_" must not split cluster "A" from its frame.
    auto ac = addScan(registration, "A", "C");
    auto ad = addScan(registration, "A", "D");
    auto abx = addScan(registration, "A_B", "x");
    // Two clusters of one name: one frame over both.
    auto z1 = make<ElementTransform>(qvdefs::TYPE_TRANSFORM);
    z1->setName("Z");
    // The two groups are built by hand because assignScanToGroup addresses a group by its name,
    // which could not tell them apart.
    auto z2 = make<ElementTransform>(qvdefs::TYPE_TRANSFORM);
    z2->setName("Z");
    registration->addChild(z1);
    registration->addChild(z2);
    for (const auto &[group, name] : {std::pair{z1, "p"}, std::pair{z2, "q"}}) {
        auto scan = make<ElementScan>(qvdefs::TYPE_SCAN);
        scan->setName(name);
        group->addChild(scan);
    }

    MVCAdjGraphView view;
    view.updateElement(registration);
    ASSERT_EQ(view.matrixSize(), 5);
    EXPECT_EQ(view.getScanIndex(ac), 0);
    EXPECT_EQ(view.getScanIndex(ad), 1);
    EXPECT_EQ(view.getScanIndex(abx), 2);
    QList<QRectF> frames;
    for (QGClusterItem *frame : view.clusterFrames()) {
        frames << frame->sceneBoundingRect();
    }
    // Each frame is a square on the diagonal over its cluster's scans, 20 units apiece: two scans
    // from 0 to 40, one from 40 to 60, and the two Z groups together from 60 to 100.
    EXPECT_EQ(frames, (QList<QRectF>{QRectF(0, 0, 40, 40), QRectF(40, 40, 20, 20), QRectF(60, 60, 40, 40)}));
    // Two labels per scan: the row's ends left of the row, the column's
    // stands above the column.
    ASSERT_EQ(view.labels().size(), 10);
    // Labels come in pairs by scan index: 2 * i for the row and 2 * i + 1 for the column. Labels 2
    // and 3 thus belong to scan 1, which is D.
    EXPECT_EQ(view.labels().at(2)->toPlainText(), "D");
    // The label ends 5 units before the matrix starts at 0. The half unit of tolerance allows for
    // the extent of the text item.
    EXPECT_NEAR(view.labels().at(2)->sceneBoundingRect().right(), -5, 0.5);
    EXPECT_NEAR(view.labels().at(3)->sceneBoundingRect().bottom(), -5, 0.5);
    EXPECT_NEAR(view.labels().at(3)->sceneBoundingRect().left(), 20, 0.5);
    release(registration);
}

TEST(MVCAdjGraphViewTest, HoverShowsThePairAndPressOpensIt)
{
    auto registration = make<ElementRegistration>(qvdefs::TYPE_REGISTRATION);
    auto a = addScan(registration, "North", "A");
    auto b = addScan(registration, "North", "B");
    auto c = addScan(registration, "South", "C");
    MVCAdjGraphView view;
    view.updateElement(registration);
    view.resize(400, 400);
    view.show();
    view.fitInView();
    // The click further down is mapped through the real viewport, so the window has to be on
    // screen with its final size and scale first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));

    // The row's scan is named before the column's, so (2, 0) reads A -> C and its mirror (0, 2)
    // reads C -> A. Scans of one cluster name it once; otherwise both clusters are given in the
    // same order as the scans.
    const struct {
        int x, y;
        QString text;
    } cases[] = {
        {1, 0, "Scan: A -> B<br/>Cluster: North"},
        {2, 0, "Scan: A -> C<br/>Cluster connection: North -> South"},
        {0, 2, "Scan: C -> A<br/>Cluster connection: South -> North"},
    };
    for (const auto &k : cases) {
        QGraphicsSceneHoverEvent enter(QEvent::GraphicsSceneHoverEnter);
        // Sent straight to the cell, so the result does not depend on where the real mouse pointer
        // is.
        view.scene()->sendEvent(view.cell(k.x, k.y), &enter);
        EXPECT_EQ(view.cursorLabel()->text(), k.text);
        EXPECT_TRUE(view.cursorLabel()->isVisible());
        QGraphicsSceneHoverEvent leave(QEvent::GraphicsSceneHoverLeave);
        view.scene()->sendEvent(view.cell(k.x, k.y), &leave);
        EXPECT_TRUE(view.cursorLabel()->text().isEmpty());
        EXPECT_FALSE(view.cursorLabel()->isVisible());
    }

    QList<QPair<std::shared_ptr<ElementScan>, std::shared_ptr<ElementScan>>> opened;
    QObject::connect(&view, &MVCAdjGraphView::openScans,
                     [&](std::shared_ptr<ElementScan> first, std::shared_ptr<ElementScan> second) {
                         opened.append({first, second});
                     });
    // A click on the cell of row A, column C.
    const QPoint at = view.mapFromScene(view.cell(2, 0)->sceneBoundingRect().center());
    // A graphics view receives mouse input through its viewport, so the click goes there and in
    // viewport coordinates.
    QTest::mouseClick(view.viewport(), Qt::LeftButton, Qt::NoModifier, at);
    ASSERT_EQ(opened.size(), 1);
    // The row's scan comes first here too, matching the direction given in the hover text.
    EXPECT_EQ(opened.at(0).first, a);
    EXPECT_EQ(opened.at(0).second, c);
    (void)b;
    release(registration);
}

// One view lives through a series of changes, and each part builds on the matrix the part before
// left. Moving a part changes the indices the later ones expect.
TEST(MVCAdjGraphViewTest, ScansEnterMoveAndLeaveOneAtATime)
{
    auto registration = make<ElementRegistration>(qvdefs::TYPE_REGISTRATION);
    auto a = addScan(registration, "Base", "A");
    auto c = addScan(registration, "Base", "C");
    MVCAdjGraphView view;
    view.updateElement(registration);
    drain(view);

    // A new scan enters at its place in the order and is queued.
    auto b = addScan(registration, "Base", "B");
    addFeatures(b, c, "BC", 3);
    view.updateElement(b);
    ASSERT_EQ(view.matrixSize(), 3);
    EXPECT_EQ(view.getScanIndex(b), 1);
    // The row is there at once, but the B-C relation is not worked out until the queue runs.
    EXPECT_EQ(view.cell(1, 2)->getState(), QGConItem::STATE_NONE);
    // C moved from index 1 to 2 and took its finished diagonal cell along, so insertion does not
    // reset older cells.
    EXPECT_EQ(view.cell(2, 2)->getState(), QGConItem::STATE_DIAGONAL);
    drain(view);
    EXPECT_EQ(view.cell(1, 2)->getState(), QGConItem::STATE_MANY);

    // Renamed: it leaves its index and enters at the new one.
    b->setName("Z");
    {
        kvtest::LogCapture log;
        view.updateElement(b);
        EXPECT_TRUE(log.contains("Scan Name changed or moved or new inserted"));
    }
    // Z sorts behind C, so the two change places although only one scan was reported.
    EXPECT_EQ(view.getScanIndex(b), 2);
    EXPECT_EQ(view.getScanIndex(c), 1);
    drain(view);
    // The same pair as before at its new place: b is now column 2 and C row 1. The three common
    // features are found again.
    EXPECT_EQ(view.cell(2, 1)->getState(), QGConItem::STATE_MANY);
    EXPECT_EQ(view.cell(1, 1)->getState(), QGConItem::STATE_DIAGONAL);

    // A scan removed while queued ends the slice and is dropped.
    view.updateElement(a);
    view.updateElement(c);
    view.removeElement(a);
    // The row goes at once, while the queue still has to deal with the removed scan.
    EXPECT_EQ(view.matrixSize(), 2);
    view.updateConnections();
    // One slice took out the removed scan and stopped there, leaving C for the next one.
    EXPECT_EQ(view.pendingCount(), 1);
    drain(view);
    expectConsistent(view, 2);

    // A scan outside any cluster gets no row.
    auto loose = make<ElementScan>(qvdefs::TYPE_SCAN);
    loose->setName("Loose");
    view.insertScan(loose);
    EXPECT_EQ(view.matrixSize(), 2);
    // -1 means that the scan has no row; callers have to check for it before they use the index.
    EXPECT_EQ(view.getScanIndex(loose), -1);

    view.clearViewBase();
    EXPECT_EQ(view.matrixSize(), 0);
    EXPECT_TRUE(view.scene()->items().isEmpty());
    release(registration);
}

} // namespace kvt_registration_MVCAdjGraphViewTest

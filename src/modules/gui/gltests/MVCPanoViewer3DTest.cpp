// The panorama sphere view with a small scan put straight into its cache:
// the sphere drawn from inside, picks that measure, place height points,
// select and open, the markers of the project's elements, and what closing
// the view leaves behind.
#include "GlTestSupport.h"

#include "../tests/messages/MessageTestSupport.h"

#include "ProjectManager.h"
#include "controller/MVCController2d.h"
#include "mvc/MVCModelBase.h"
#include "qt3d/MVCPanoViewer3D.h"
#include "qt3d/Qt3DObjects.h"
#include "controller/Strategy.h"
#include "viewer2d/ScanBackgroundLoader.h"

#include "cache/CImgCache.h"
#include "cache/CImgCacheFactory.h"
#include "config/ConfigFileHandler.h"
#include "defs/ElementTypes.h"
#include "defs/Units.h"
#include "elements/ElementBaseSection.h"
#include "elements/ElementFactory.h"
#include "elements/ElementFeature.h"
#include "elements/ElementScan.h"
#include "elements/annotation/ElementDist.h"
#include "elements/annotation/ElementHeightPoint.h"

#include <gtest/gtest.h>

#include <QCursor>
#include <QLocale>
#include <Qt3DCore/QEntity>
#include <Qt3DCore/QTransform>
#include <Qt3DRender/QPickEvent>

#include <cmath>

namespace kvt_MVCPanoViewer3DTest {

using namespace gltest;

// An inline namespace, so the tests below use these helpers without a prefix.
inline namespace local {

constexpr double kPi = 3.141592653589793;
// The scan: 64 rows x 128 columns, grid 128 x 64, so scan pixel (r, c) is
// grid pixel (r, c). Rows above kSkyRows have no return.
constexpr int kRows = 64;
constexpr int kCols = 128;
constexpr int kSkyRows = 10;
// Each pixel with a return lies at this one distance, so the scanned room is a sphere of radius 10
// around the scanner.
constexpr double kRange = 10.0;

std::shared_ptr<Element> make(int type)
{
    return ElementFactory::getInstance()->createElement(type);
}

// The azimuth falls as the column grows: column 0 gives 2 pi, column 32 gives 1.5 pi (the same
// direction as -pi/2), column 96 gives pi/2. The column is a double so that pixelCentre() can ask
// for the middle of a pixel.
double azimuthOfColumn(double c)
{
    return 2 * kPi * (1.0 - c / kCols);
}

// Measured from straight up: row 0 gives 0, row 32 gives pi/2, the horizon, and row 44 gives
// 0.6875 pi, which is 33.75 degrees below it.
double polarOfRow(double r)
{
    return kPi * r / kRows;
}

// A unit vector with z up. Callers scale it to the radius they need.
cv::Vec3d direction(double azimuth, double polar)
{
    return {std::sin(polar) * std::cos(azimuth), std::sin(polar) * std::sin(azimuth), std::cos(polar)};
}

// The scene point in the middle of grid pixel (row, column) on the sphere.
QVector3D pixelCentre(int row, int column)
{
    // The half pixel keeps the point away from the pixel's border, where rounding to float could
    // tip it into the neighbour. The radius is 100 while the cached points lie at 10, so a
    // measured point at 10 must come from the cache and not from the pick position.
    const cv::Vec3d d = 100.0 * direction(azimuthOfColumn(column + 0.5), polarOfRow(row + 0.5));
    return QVector3D(float(d[0]), float(d[1]), float(d[2]));
}

// The stored point of a pixel in the scan's own frame. It takes the angles at the whole column and
// row, as the maps in makeScan() do, so this is the exact value a pick at pixelCentre() of the
// same pixel must yield.
cv::Vec3d scanPoint(int row, int column)
{
    return kRange * direction(azimuthOfColumn(column), polarOfRow(row));
}

// Reflectance: dark, with a bright block around azimuth -pi/2 (column 32)
// below the horizon (rows 40 to 47).
uchar reflectanceOf(int r, int c)
{
    // The two grey values lie far apart, so the limits of 180 and 60 in the drawing test leave
    // room for changes made by rendering.
    return (r >= 40 && r < 48 && c >= 28 && c < 36) ? 250 : 20;
}

// Builds the cache with two sheets of the same size: the 3D points as doubles under 0x1000000 and
// the reflectance as bytes under 0x100000.
std::shared_ptr<CImgCache> roomCache()
{
    auto cache = CImgCacheFactory::getInstance()->createCache();
    cache->setTopDown(1);
    // Rows below kSkyRows are never written and keep the zero vector, which is how a pixel without
    // a return looks here.
    cv::Mat points(kRows, kCols, CV_64FC3, cv::Scalar::all(0));
    cv::Mat refl(kRows, kCols, CV_8UC1);
    for (int r = 0; r < kRows; ++r) {
        for (int c = 0; c < kCols; ++c) {
            if (r >= kSkyRows) {
                points.at<cv::Vec3d>(r, c) = scanPoint(r, c);
            }
            refl.at<uchar>(r, c) = reflectanceOf(r, c);
        }
    }
    QRectF all(0, 0, kCols, kRows);
    // One tile covers the whole scan, so each setRect() below fills its sheet in a single call.
    cache->setTileSize(0x1000000, QSize(kCols, kRows));
    cache->setTileSize(0x100000, QSize(kCols, kRows));
    // EXPECT and not ASSERT, because a fatal assertion cannot be used in a function that returns a
    // value.
    EXPECT_TRUE(cache->setRect(0x1000000, points, all, false));
    EXPECT_TRUE(cache->setRect(0x100000, refl, all, false));
    return cache;
}

// The motion is a pure shift by (x, y, 0). For the shown scan at (5, -2), a project coordinate is
// therefore the local one plus (5, -2, 0), which the tests use to tell the two frames apart.
std::shared_ptr<ElementScan> makeScan(const QString &name, double x, double y, int status)
{
    auto scan = std::dynamic_pointer_cast<ElementScan>(make(qvdefs::TYPE_SCAN));
    scan->setName(name);
    scan->setPanoCols(kCols);
    scan->setPanoRows(kRows);
    scan->setRegStatus(status);
    cv::Mat_<double> m = cv::Mat_<double>::eye(4, 4);
    m(0, 3) = x;
    m(1, 3) = y;
    scan->setMotion(m);
    // One azimuth per column and one polar angle per row, from the same functions that place the
    // picks. If the maps and pixelCentre() disagreed, a pick would land on another pixel than the
    // test names.
    cv::Mat_<double> phi(1, kCols);
    cv::Mat_<double> theta(kRows, 1);
    for (int c = 0; c < kCols; ++c) {
        phi(0, c) = azimuthOfColumn(c);
    }
    for (int r = 0; r < kRows; ++r) {
        theta(r, 0) = polarOfRow(r);
    }
    scan->setPhiMap(phi);
    scan->setThetaMap(theta);
    return scan;
}

// The view with the opening of a scan replaced by a record.
class SphereView : public MVCPanoViewer3D
{
public:
    // Holds the scans in the order of opening, with repeats, so its size counts the openings.
    QList<std::shared_ptr<ElementScan>> opened;

protected:
    void openScanView(std::shared_ptr<ElementScan> scan) override { opened << scan; }
};

// Puts a model and a controller of its own into the project manager for the length of one test and
// shows one scan at (5, -2). The view is declared after the model and the controller it points to,
// so it is also destroyed before them.
struct SphereViewTest : ::testing::Test {
    MVCModelBase model;
    MVCController2d controller;
    std::unique_ptr<SphereView> view;
    std::shared_ptr<ElementScan> scan;
    // What the manager held before the test, not owned here and put back in TearDown().
    MVCModelBase *oldModel = nullptr;
    MVCController2d *oldController = nullptr;

    void SetUp() override
    {
        useCrispFormat();
        auto manager = ProjectManager::getInstance();
        oldModel = manager->getMVCModel();
        oldController = manager->getMVCController2d();
        // The manager is a singleton that outlives the fixture, so it may point at these members
        // only until TearDown() puts the old pointers back.
        manager->setMVCModel(&model);
        manager->setMVCController2d(&controller);
        controller.setModel(&model);
        view = std::make_unique<SphereView>();
        view->setModel(&model);
        view->setController(&controller);
        model.registerView(view.get());

        scan = makeScan(QStringLiteral("Shown"), 5.0, -2.0, ElementScan::REG_REGISTERED);
        model.updateElement(scan, false);
        view->setBaseElement(scan);
        // The cache is handed over directly, so no scan file has to be read. The sheet mask
        // 0x1100000 is 0x1000000 and 0x100000 combined, the two sheets roomCache() fills.
        view->getBackgroundLoader()->setImageCache(roomCache());
        view->getBackgroundLoader()->setSheets(0x1100000);
        // Resampled at the scan's own size, so one sphere pixel matches one scan pixel. A failure
        // here skips the test body, but TearDown() still runs.
        ASSERT_TRUE(view->resamplePanorama(kCols, kRows));
    }
    void TearDown() override
    {
        // Null when a test has closed the view itself; such a test has also unregistered it.
        if (view) {
            model.unregisterView(view.get());
            // What leaving the model took out of a shown scene is freed by
            // Qt's renderer in the next frames, on its own thread; without
            // them Qt frees it on this thread when the view goes, and
            // aborts.
            if (view->window && view->window->isExposed()) {
                grab(attachCapture(*view));
            }
            view.reset();
        }
        auto manager = ProjectManager::getInstance();
        // Put back after the view is gone, so that closing it still meets the fixture's model and
        // controller.
        manager->setMVCModel(oldModel);
        manager->setMVCController2d(oldController);
    }
    // Calls the view's pick handler directly, without a mouse event or a ray cast. A null entity
    // stands for a hit on the sphere itself; otherwise it is the entity that was hit.
    void pick(int buttons, const QVector3D &at, Qt3DCore::QEntity *entity = nullptr)
    {
        view->handlePick(buttons, at, entity);
    }
    void left(int row, int column) { pick(Qt3DRender::QPickEvent::LeftButton, pixelCentre(row, column)); }
    std::shared_ptr<Strategy> tool() const { return controller.getStrategy(); }
};

} // namespace

// Compares the drawn picture with the direction formulas used for picking: the bright block must
// appear at its own direction and not at the mirrored ones. A texture flipped either way would
// look plausible but send picks to other pixels.
TEST_F(SphereViewTest, TheSphereShowsEachPixelInTheDirectionAPickOnItNames)
{
    view->move(100, 100);
    view->resize(320, 240);
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view->window));
    view->onSheetChanged(0);
    Qt3DRender::QRenderCapture *capture = attachCapture(*view);
    Qt3DRender::QCamera *camera = view->getCamera();
    // The block spans 8 of 128 columns and 8 of 64 rows, 22.5 degrees of each angle, so with 10
    // degrees the middle of the frame lies well inside it.
    camera->setFieldOfView(10.0f);
    auto centreOf = [&](double azimuth, double polar) {
        const cv::Vec3d d = direction(azimuth, polar);
        camera->setViewCenter(QVector3D(float(d[0]), float(d[1]), float(d[2])));
        const QImage frame = grab(capture);
        // A failed grab counts as black. The two checks for dark would pass on that, so the check
        // for the bright block is the one that notices it.
        return frame.isNull() ? QRgb(0) : frame.pixel(frame.width() / 2, frame.height() / 2);
    };
    // The bright block: columns 28 to 35, rows 40 to 47.
    const double blockAzimuth = azimuthOfColumn(32);
    const double blockPolar = polarOfRow(44);
    EXPECT_GT(qGray(centreOf(blockAzimuth, blockPolar)), 180);
    // Mirrored left to right, and above the horizon: dark.
    EXPECT_LT(qGray(centreOf(-blockAzimuth, blockPolar)), 60);
    // The polar angle of 123.75 degrees becomes 56.25, which is row 20. The check before it turns
    // azimuth -1.5 pi into pi/2, which is column 96. Both pixels are outside the block.
    EXPECT_LT(qGray(centreOf(blockAzimuth, kPi - blockPolar)), 60);

    // A pick on the block finds its 3D data.
    const cv::Vec3d d = 100.0 * direction(blockAzimuth, blockPolar);
    controller.setMode(qvdefs::TYPE_DIST, nullptr);
    pick(Qt3DRender::QPickEvent::LeftButton, QVector3D(float(d[0]), float(d[1]), float(d[2])));
    // This needs 3D data under the pick: a pick in the sky leaves the view not measuring, as the
    // next test shows.
    EXPECT_TRUE(view->isMeasuring());
}

TEST_F(SphereViewTest, TwoPicksMeasureADistanceAndASkyPickStartsNothing)
{
    controller.setMode(qvdefs::TYPE_DIST, nullptr);
    ASSERT_TRUE(tool());
    {
        // The message is rejected by the handler, so the test does not wait for a user, and runs
        // counts the messages. The braces end the handler before the next picks.
        kvtest::Answering answering([](QDialog &dialog) { dialog.reject(); });
        left(3, 40); // sky: no 3D data
        EXPECT_EQ(answering.runs, 1);
        EXPECT_TRUE(answering.last.text.contains(QStringLiteral("There is no 3d information")));
    }
    EXPECT_FALSE(view->isMeasuring());
    EXPECT_FALSE(view->getStartMarker());

    left(20, 10); // the next pick is a start
    EXPECT_TRUE(view->isMeasuring());
    ASSERT_TRUE(view->getStartMarker());
    {
        // A sky pick while measuring: the start stays pending.
        kvtest::Answering answering([](QDialog &dialog) { dialog.reject(); });
        left(2, 90);
        EXPECT_EQ(answering.runs, 1);
        EXPECT_TRUE(view->isMeasuring());
    }
    // The second valid pick closes the measurement: the marker goes and the distance becomes a
    // child of the scan.
    left(30, 100);
    EXPECT_FALSE(view->isMeasuring());
    EXPECT_FALSE(view->getStartMarker());

    const QList<std::shared_ptr<Element>> dists = scan->getChildren(qvdefs::TYPE_DIST, false);
    ASSERT_EQ(dists.size(), 1);
    auto dist = std::dynamic_pointer_cast<ElementDist>(dists.first());
    ASSERT_TRUE(dist);
    // The ends are kept in the scan's own frame: the expected values carry no shift by (5, -2),
    // unlike those of height points.
    const cv::Vec3d s = scanPoint(20, 10);
    const cv::Vec3d e = scanPoint(30, 100);
    // The points are homogeneous columns of four. A tolerance of 1e-12 can only be met by the
    // doubles of the cache, not by the float position of the pick.
    EXPECT_LT(cv::norm(dist->getStartPoint() - cv::Mat_<double>((cv::Mat_<double>(4, 1) << s[0], s[1], s[2], 1))),
              1e-12);
    EXPECT_LT(cv::norm(dist->getEndPoint() - cv::Mat_<double>((cv::Mat_<double>(4, 1) << e[0], e[1], e[2], 1))),
              1e-12);
    // The projected point holds the column first and the row second: the pick at row 20, column 10
    // gives (10, 20).
    EXPECT_EQ(cv::Mat_<double>(dist->getStartPointProj())(0), 10.0);
    EXPECT_EQ(cv::Mat_<double>(dist->getStartPointProj())(1), 20.0);
    EXPECT_EQ(cv::Mat_<double>(dist->getEndPointProj())(0), 100.0);
    EXPECT_EQ(cv::Mat_<double>(dist->getEndPointProj())(1), 30.0);
    EXPECT_NEAR(dist->getLength(), cv::norm(s - e), 1e-9);
    // The model handed it back: the view shows it, and the distance tool holds it.
    EXPECT_TRUE(view->entityOf(dist));
    ASSERT_TRUE(tool());
    EXPECT_EQ(tool()->getElement(), dist);
}

TEST_F(SphereViewTest, ARightClickDropsAPendingStartAndSelects)
{
    controller.setMode(qvdefs::TYPE_DIST, nullptr);
    QList<int> changes;
    // Connected after the distance mode was set, so the list records just the changes the right
    // click causes.
    QObject::connect(&controller, &MVCController2d::toolChanged, [&changes](int m) { changes << m; });
    left(20, 10);
    // A QPointer turns null when its object is destroyed. That tells an entity really deleted from
    // one the view has merely forgotten.
    QPointer<Qt3DCore::QEntity> marker = view->getStartMarker();
    ASSERT_TRUE(marker);
    pick(Qt3DRender::QPickEvent::RightButton, pixelCentre(20, 10));
    EXPECT_FALSE(view->isMeasuring());
    EXPECT_FALSE(view->getStartMarker());
    // Objects given to deleteLater() live until their event is handled, and no event loop runs
    // here, so those events are sent by hand before the marker is checked.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(marker);
    ASSERT_TRUE(tool());
    EXPECT_EQ(tool()->getMode(), qvdefs::TYPE_SELECT);
    EXPECT_EQ(changes, QList<int>{qvdefs::TYPE_SELECT});
    EXPECT_TRUE(scan->getChildren(qvdefs::TYPE_DIST, false).isEmpty());
}

TEST_F(SphereViewTest, AHeightPointLiesInProjectCoordinatesSeenFromTheScan)
{
    controller.setMode(qvdefs::TYPE_HEIGHTPOINT, nullptr);
    left(25, 70);
    const QList<std::shared_ptr<Element>> points = scan->getChildren(qvdefs::TYPE_HEIGHTPOINT, false);
    ASSERT_EQ(points.size(), 1);
    auto point = std::dynamic_pointer_cast<ElementHeightPoint>(points.first());
    ASSERT_TRUE(point);
    const cv::Vec3d p = scanPoint(25, 70);
    const cv::Mat_<double> at = point->getPoint3d();
    ASSERT_EQ(at.total(), 4u);
    // Height points are stored in project coordinates: the cached local point moved by the scan's
    // motion, here +5 in x and -2 in y.
    EXPECT_NEAR(at(0), p[0] + 5.0, 1e-12);
    EXPECT_NEAR(at(1), p[1] - 2.0, 1e-12);
    EXPECT_NEAR(at(2), p[2], 1e-12);
    const cv::Mat_<double> origin = point->getOrigin3d();
    ASSERT_EQ(origin.total(), 4u);
    // The origin is the scanner's position in the project, the shift of the scan's motion, so it
    // can be compared exactly.
    EXPECT_EQ(origin(0), 5.0);
    EXPECT_EQ(origin(1), -2.0);
    EXPECT_EQ(origin(2), 0.0);
    EXPECT_EQ(origin(3), 1.0);
    EXPECT_EQ(point->getInterpolation(), int(ElementHeightPoint::INTERPOLATION_NONE));
    // Its marker sits at the scan-local point.
    Qt3DCore::QTransform *t = Qt3DExtrasQV::getTransform(view->entityOf(point));
    ASSERT_TRUE(t);
    // The scene has the shown scan at its centre, so the marker stands at the local point without
    // the +5. The tolerance is wider because the transform holds floats.
    EXPECT_NEAR(t->translation().x(), p[0], 1e-5);
    // At a range of 10 this is 0.04 - 0.005 = 0.035.
    EXPECT_NEAR(t->scale(), 0.04 - 0.0005 * kRange, 1e-6);

    // A sky pick places nothing.
    kvtest::Answering answering([](QDialog &dialog) { dialog.reject(); });
    left(1, 1);
    EXPECT_EQ(answering.runs, 1);
    EXPECT_EQ(scan->getChildren(qvdefs::TYPE_HEIGHTPOINT, false).size(), 1);
}

TEST_F(SphereViewTest, PicksSelectElementsAndOpenScans)
{
    auto dist = std::dynamic_pointer_cast<ElementDist>(make(qvdefs::TYPE_DIST));
    dist->setStartPoint((cv::Mat_<double>(4, 1) << 1, 2, 0, 1));
    dist->setEndPoint((cv::Mat_<double>(4, 1) << 3, 2, 0, 1));
    scan->addChild(dist);
    model.updateElement(dist, false);
    Qt3DCore::QEntity *entity = view->entityOf(dist);
    ASSERT_TRUE(entity);
    // A distance is drawn by several child entities, and a pick hits one of those. The view has to
    // find the element from the child, which is why the end sphere and not the item itself is
    // passed below.
    Qt3DCore::QEntity *endSphere = entity->findChild<Qt3DCore::QEntity *>(QStringLiteral("DistEP"));
    ASSERT_TRUE(endSphere);

    controller.setMode(qvdefs::TYPE_SELECT, nullptr);
    pick(Qt3DRender::QPickEvent::LeftButton, QVector3D(3, 2, 0), endSphere);
    EXPECT_TRUE(dist->isSelected());
    ASSERT_TRUE(tool());
    // Selecting by a pick also switches the tool to the one for the element's type, with the
    // element in it.
    EXPECT_EQ(tool()->getMode(), qvdefs::TYPE_DIST);
    EXPECT_EQ(tool()->getElement(), dist);
    EXPECT_TRUE(model.isEnabled()); // the history records again

    // At (5, 17) it stands 19 m from the shown scan at (5, -2), near enough to get a marker, and
    // its place in the scene is (0, 19, 0).
    auto near = makeScan(QStringLiteral("Near"), 5.0, 17.0, ElementScan::REG_REGISTERED);
    model.updateElement(near, false);
    Qt3DCore::QEntity *marker = view->entityOf(near);
    ASSERT_TRUE(marker);
    controller.setMode(qvdefs::TYPE_SCAN, nullptr);
    ASSERT_TRUE(tool());
    pick(Qt3DRender::QPickEvent::LeftButton, QVector3D(0, 19, 0), marker);
    EXPECT_EQ(view->opened, QList<std::shared_ptr<ElementScan>>{near});
    // The sphere itself is no scan.
    pick(Qt3DRender::QPickEvent::LeftButton, QVector3D(0, 19, 0), nullptr);
    EXPECT_EQ(view->opened.size(), 1);
}

TEST_F(SphereViewTest, DeleteRemovesTheSelectedElementsOfTheViewOnly)
{
    auto chosen = std::dynamic_pointer_cast<ElementDist>(make(qvdefs::TYPE_DIST));
    auto kept = std::dynamic_pointer_cast<ElementDist>(make(qvdefs::TYPE_DIST));
    auto elsewhere = make(qvdefs::TYPE_HEIGHTPOINT);
    auto otherScan = makeScan(QStringLiteral("Far"), 500, 0, 0);
    for (const auto &d : {chosen, kept}) {
        d->setStartPoint((cv::Mat_<double>(4, 1) << 1, 2, 0, 1));
        d->setEndPoint((cv::Mat_<double>(4, 1) << 3, 2, 0, 1));
        scan->addChild(d);
    }
    otherScan->addChild(elsewhere);
    // The distances and the height point are not handed to the model one by one; updating their
    // scans with true brings them along, as the checks on the view below show.
    model.updateElement(otherScan, true);
    model.updateElement(scan, true);
    chosen->setSelected(true);
    elsewhere->setSelected(true);
    EXPECT_TRUE(view->showsElement(elsewhere)); // shown without an entity
    EXPECT_FALSE(view->entityOf(elsewhere));

    QKeyEvent del(QEvent::KeyPress, Qt::Key_Delete, Qt::NoModifier);
    // The key goes straight to the filter the view puts on its window, so neither focus nor a
    // shown window is needed.
    view->eventFilter(view->window, &del);
    // The local pointers keep the deleted elements alive, so they can still be looked for
    // afterwards.
    EXPECT_FALSE(scan->getChildList().contains(chosen));
    EXPECT_FALSE(view->showsElement(chosen));
    EXPECT_TRUE(scan->getChildList().contains(kept));
    // Selected, and listed by the view without an entity: it goes too.
    EXPECT_FALSE(otherScan->getChildList().contains(elsewhere));
}

TEST_F(SphereViewTest, ScanMarkersByDistanceAndStatus)
{
    // dx and dy are offsets from the shown scan. The first two rows test the distance: 19 m gets a
    // marker, 25 m none. The last two stand 5 m away, so there the status decides: beside an
    // unregistered scan a registered one is left out and an extern one is shown.
    const struct {
        const char *name;
        double dx, dy;
        int shownStatus, otherStatus;
        bool marker;
    } cases[] = {
        {"at 19", 0, 19, ElementScan::REG_REGISTERED, 0, true},
        {"at 25", 25, 0, ElementScan::REG_REGISTERED, ElementScan::REG_EXTERN, false},
        {"registered beside unregistered", 3, 4, 0, ElementScan::REG_REGISTERED, false},
        {"extern beside unregistered", 3, 4, 0, ElementScan::REG_EXTERN, true},
    };
    for (const auto &c : cases) {
        scan->setRegStatus(c.shownStatus);
        auto other = makeScan(QString::fromLatin1(c.name), 5.0 + c.dx, -2.0 + c.dy, c.otherStatus);
        view->updateElement(other);
        Qt3DCore::QEntity *marker = view->entityOf(other);
        EXPECT_EQ(marker != nullptr, c.marker) << c.name;
        if (marker) {
            EXPECT_EQ(marker->objectName(), QString::fromLatin1(c.name));
            Qt3DCore::QTransform *t = Qt3DExtrasQV::getTransform(marker);
            ASSERT_TRUE(t);
            // Unlike the markers of features, these have one size, 0.2 at 5 m as at 19 m.
            EXPECT_FLOAT_EQ(t->scale(), 0.2f);
            EXPECT_NEAR(t->translation().x(), float(c.dx), 1e-5);
            EXPECT_NEAR(t->translation().y(), float(c.dy), 1e-5);
        }
    }
    // The shown scan has no marker of its own.
    view->updateElement(scan);
    EXPECT_FALSE(view->entityOf(scan));
}

TEST_F(SphereViewTest, OneEntityPerElementAndHidingRemovesIt)
{
    auto dist = std::dynamic_pointer_cast<ElementDist>(make(qvdefs::TYPE_DIST));
    dist->setStartPoint((cv::Mat_<double>(4, 1) << 0, 0, 0, 1));
    dist->setEndPoint((cv::Mat_<double>(4, 1) << 1.23456, 0, 0, 1));
    scan->addChild(dist);
    view->updateElement(dist);
    QPointer<Qt3DCore::QEntity> first = view->entityOf(dist);
    view->updateElement(dist);
    QPointer<Qt3DCore::QEntity> second = view->entityOf(dist);
    ASSERT_TRUE(second);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(first);
    // The name must match in full, so children such as "DistSP" are not counted; a second item for
    // the same distance would be.
    EXPECT_EQ(view->rootEntity->findChildren<Qt3DCore::QEntity *>(QStringLiteral("Dist")).size(), 1);

    // The label: length in the configured unit and precision.
    ConfigFileHandler::getInstance()->setQString(QStringLiteral("GlobalUnit"), QStringLiteral("meter"));
    ConfigFileHandler::getInstance()->setLong(QStringLiteral("Point3DPrecision"), 4);
    const QString expected =
        QLocale().toString(1.23456, 'f', qvdefs::unitPrec(4, qvdefs::UNIT_METER, 1)) + QStringLiteral(" [m]");
    EXPECT_EQ(MVCPanoViewer3D::distanceLabel(dist->getLength()), expected);
    EXPECT_TRUE(second->findChild<Qt3DCore::QEntity *>(QStringLiteral("textofDist")));
    EXPECT_TRUE(second->findChild<Qt3DCore::QEntity *>(QStringLiteral("DistSP")));

    dist->setVisible(false);
    view->updateElement(dist);
    EXPECT_FALSE(view->showsElement(dist));
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(second);
}

TEST_F(SphereViewTest, ClosingTakesTheMeasurementsAlong)
{
    auto layout = std::dynamic_pointer_cast<ElementBaseSection>(make(qvdefs::TYPE_SECTION));
    layout->setStandardView(true);
    // Drawn from the front with a level box that is higher than deep: the
    // plan (top) layout.
    layout->setProjection(16);
    // Six handles in opposite pairs, one unit out along x, y and z, stored under the keys 2 to 7.
    const double handles[][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
    for (int k = 2; k <= 7; ++k) {
        const double *h = handles[k - 2];
        layout->handles.insert(k, cv::Mat((cv::Mat_<double>(4, 1) << h[0], h[1], h[2], 1.0)));
    }
    model.updateElement(layout, false);
    // The rest of the test depends on the manager finding this layout as the plan; without it
    // marked height points stay on the scan, as a later test shows.
    ASSERT_EQ(ProjectManager::getInstance()->getStandardLayout(1), layout);

    controller.setMode(qvdefs::TYPE_HEIGHTPOINT, nullptr);
    left(25, 70);
    left(26, 71);
    controller.setMode(qvdefs::TYPE_DIST, nullptr);
    left(20, 10);
    left(30, 100);
    const QList<std::shared_ptr<Element>> points = scan->getChildren(qvdefs::TYPE_HEIGHTPOINT, false);
    ASSERT_EQ(points.size(), 2);
    // Added to the existing flags, so that the others stay set. Of the two height points, just
    // this one may outlive the view.
    points[0]->setFlags(points[0]->getFlags() | Element::MULTIVIEWABLE);
    ASSERT_EQ(scan->getChildren(qvdefs::TYPE_DIST, false).size(), 1);

    model.unregisterView(view.get());
    // Destroying the view clears the scan: the distance and the unmarked height point go, and the
    // marked one moves to the plan layout. The list taken earlier keeps both points alive for the
    // checks.
    view.reset();
    EXPECT_TRUE(scan->getChildren(qvdefs::TYPE_DIST, false).isEmpty());
    EXPECT_TRUE(scan->getChildren(qvdefs::TYPE_HEIGHTPOINT, false).isEmpty());
    EXPECT_TRUE(layout->getChildList().contains(points[0]));
    EXPECT_FALSE(layout->getChildList().contains(points[1]));
}

TEST_F(SphereViewTest, LeavingTheViewClearsTheScansViewDirection)
{
    view->move(200, 200);
    view->resize(320, 240);
    view->show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(view->window));
    QCursor::setPos(view->mapToGlobal(QPoint(160, 120)));
    // The window system may move the cursor some time after the call, so the test waits until the
    // new position is reported before it sends the event.
    ASSERT_TRUE(QTest::qWaitFor([this]() { return view->rect().contains(view->mapFromGlobal(QCursor::pos())); }));
    view->getCamera()->setViewCenter(QVector3D(0, 1, 0));
    QEvent enter(QEvent::Enter);
    view->eventFilter(view->window, &enter);
    cv::Mat_<double> d = scan->getViewDirection();
    // Checked before the element access below, as a scan without a view direction returns an empty
    // matrix.
    ASSERT_EQ(d.rows, 4);
    EXPECT_NEAR(d(1, 0), 1.0, 1e-6); // a quarter turn: x looks along y
    EXPECT_NEAR(scan->getViewAngle(), 45.0 * kPi / 180.0, 1e-6);

    QCursor::setPos(QPoint(5, 5));
    ASSERT_TRUE(QTest::qWaitFor([this]() { return !view->rect().contains(view->mapFromGlobal(QCursor::pos())); }));
    QEvent leave(QEvent::Leave);
    view->eventFilter(view->window, &leave);
    EXPECT_TRUE(scan->getViewDirection().empty());
}

TEST_F(SphereViewTest, WithoutAPlanLayoutMultiviewableHeightPointsStayOnTheScan)
{
    controller.setMode(qvdefs::TYPE_HEIGHTPOINT, nullptr);
    left(25, 70);
    left(26, 71);
    const QList<std::shared_ptr<Element>> points = scan->getChildren(qvdefs::TYPE_HEIGHTPOINT, false);
    ASSERT_EQ(points.size(), 2);
    points[0]->setFlags(points[0]->getFlags() | Element::MULTIVIEWABLE);
    // Makes sure no plan layout is there to take the marked point, the one difference from the
    // closing test above.
    ASSERT_FALSE(ProjectManager::getInstance()->getStandardLayout(1));

    model.unregisterView(view.get());
    view.reset();
    // The marked point stays where it is, while the unmarked one is removed as in the closing
    // test.
    EXPECT_EQ(scan->getChildren(qvdefs::TYPE_HEIGHTPOINT, false), QList<std::shared_ptr<Element>>{points[0]});
}

TEST_F(SphereViewTest, WithoutAShownScanPicksPlaceNothing)
{
    view->setBaseElement(nullptr);
    kvtest::Answering answering([](QDialog &dialog) { dialog.reject(); });
    for (const int mode : {qvdefs::TYPE_DIST, qvdefs::TYPE_HEIGHTPOINT}) {
        controller.setMode(mode, nullptr);
        left(25, 70);
        EXPECT_FALSE(view->isMeasuring());
    }
    // Row 25 has 3D data, yet without a base scan the pick ends with no message as well as no
    // element.
    EXPECT_EQ(answering.runs, 0);
    EXPECT_TRUE(scan->getChildList().isEmpty());
}

TEST_F(SphereViewTest, FeaturesKeepTheirApparentSize)
{
    // Each scale is a factor times the distance: (3, 4, 0) is 5 away, so a sphere gets 0.04 * 5 =
    // 0.2, and (1.2, 1.6, 0) is 2 away and gets 0.08. At the centre the product would be 0 and the
    // marker invisible, so a fixed size is used there.
    const struct {
        int type;
        double x, y, z;
        float scale;
    } cases[] = {
        // The radius grows with the distance d: the marker covers the same
        // angle seen from the sphere's centre wherever it stands.
        {qvdefs::TYPE_SPHERE, 3, 4, 0, 0.2f},     // 0.04 d
        {qvdefs::TYPE_SPHERE, 1.2, 1.6, 0, 0.08f}, // near the scanner: small in the room
        {qvdefs::TYPE_SPHERE, 0, 0, 20, 0.8f},
        {qvdefs::TYPE_POINT, 0, 0, 5, 0.05f},     // 0.01 d
        {qvdefs::TYPE_POINT, 0, 2, 0, 0.02f},
        {qvdefs::TYPE_SPHERE, 0, 0, 0, 0.15f}, // at the centre
        {qvdefs::TYPE_POINT, 0, 0, 0, 0.1f},
    };
    for (const auto &c : cases) {
        auto feature = std::dynamic_pointer_cast<ElementFeature>(make(c.type));
        ASSERT_TRUE(feature) << c.type;
        feature->setName(QStringLiteral("F"));
        feature->setPosition((cv::Mat_<double>(4, 1) << c.x, c.y, c.z, 1));
        scan->addChild(feature);
        view->updateElement(feature);
        Qt3DCore::QEntity *marker = view->entityOf(feature);
        ASSERT_TRUE(marker) << c.type;
        Qt3DCore::QTransform *t = Qt3DExtrasQV::getTransform(marker);
        ASSERT_TRUE(t);
        EXPECT_FLOAT_EQ(t->scale(), c.scale) << c.type << " " << c.x << " " << c.z;
        // The position is already in the scan's frame: y arrives unchanged, without the scan's -2.
        EXPECT_FLOAT_EQ(t->translation().y(), float(c.y));
    }
    // A feature of another scan is no business of this view.
    auto other = makeScan(QStringLiteral("Other"), 1, 1, 0);
    auto foreign = std::dynamic_pointer_cast<ElementFeature>(make(qvdefs::TYPE_SPHERE));
    foreign->setPosition((cv::Mat_<double>(4, 1) << 1, 0, 0, 1));
    other->addChild(foreign);
    view->updateElement(foreign);
    // The view lists the foreign feature though it draws nothing for it, the same state in which
    // the delete test finds the height point of the far scan.
    EXPECT_TRUE(view->showsElement(foreign));
    EXPECT_FALSE(view->entityOf(foreign));
}

} // namespace kvt_MVCPanoViewer3DTest

/*
 * Checks how the background loader decides what to read and what to derive for a set of requested
 * sheets, and then that real runs behave accordingly. The decision is tested on its own through
 * planRun, with a predicate standing for the cache contents; the other tests start the loader's
 * thread, wait for it with a bound, and look at the log, the cache, the scan and the number of
 * finished signals. A request reaches the loader through setSheets before start, and results come
 * back through the shared cache and, for super-pixels, as patches on the scan. Several tests run
 * one loader repeatedly, so each step depends on the sheets the earlier runs left in the cache.
 */
#include "viewer2d/ScanBackgroundLoader.h"

#include "LogCapture.h"
#include "ScanFixture.h"
#include "TestEnv.h"

#include "cache/CImgCache.h"
#include "cache/CImgCacheFactory.h"
#include "defs/SheetTypes.h"
#include "filter/Patchlet.h"

#include <gtest/gtest.h>

#include <QSignalSpy>

namespace kvt_viewer2d_ScanBackgroundLoaderTest {

using namespace qvdefs;

namespace {

// One row of the decision table. Request and present are the input masks; load holds the sheets to
// read from the scan file and compute those to derive from sheets already there or just read. A
// derived sheet pulls in its sources: depth on an empty cache loads the points and computes only
// the depth.
struct PlanCase {
    const char *name;
    quint64 request;
    quint64 present;
    quint64 load;
    quint64 compute;
    // The exact messages in their order, as the lists are compared whole. A message names the step
    // and not each bit: a histogram-equalised request loads several sheets but logs one line.
    QStringList log;
};

// The request cases of the loader's decision table, each with the sheets the
// cache holds before the run.
const PlanCase kPlanCases[] = {
    {"reflectance on an empty cache", SHEET_PANOREFLECTION, 0, 0x900000, 0, {"Load reflection"}},
    {"depth on an empty cache", SHEET_PANODEPTH, 0, SHEET_PANOPOINTS, SHEET_PANODEPTH, {"Compute Depth"}},
    {"normals on an empty cache", SHEET_PANONORMALS, 0, SHEET_PANOPOINTS, SHEET_PANONORMALS, {"Compute Normals"}},
    {"histogram-equalised on an empty cache", SHEET_PANOHISTEQ, 0, SHEET_PANOHISTEQ | 0x1100000, 0x90000000,
     {"Compute Hist Equalization"}},
    {"gradient-HDR on a cache without colour", SHEET_PANOGHDR, 0, SHEET_PANOREFLECTION, SHEET_PANOGHDR,
     {"Compute G-HDR"}},
    {"super-pixels with points but no normals", SHEET_PANOSUPERPIX, SHEET_PANOPOINTS | SHEET_PANOVALID, 0,
     0x110000000, {"Compute SuperPix"}},
    {"everything present", 0x1900000, 0x1900000, 0, 0, {}},
    {"first opening with colour", 0xB00000, 0, 0xB00000, 0, {"Load reflection", "Load color", "Load valid"}},
    {"tiles reused", 0x1800000, SHEET_PANOVALID, SHEET_PANOPOINTS, 0, {"Load points"}},
    {"spherical is logged and ignored", SHEET_PANOSPHERICAL, 0, 0, 0, {"Compute Spherical"}},
};

// Needs no thread, scan or cache, since planRun sees the cache only through the predicate. That
// predicate answers true only if every bit of the mask asked for is present, so a partly present
// combination counts as missing.
TEST(ScanBackgroundLoaderTest, DecisionTable)
{
    for (const PlanCase &c : kPlanCases) {
        SCOPED_TRACE(c.name);
        const ScanBackgroundLoader::RunPlan plan =
            ScanBackgroundLoader::planRun(c.request, [&c](quint64 bit) { return (c.present & bit) == bit; });
        EXPECT_EQ(plan.load, c.load);
        EXPECT_EQ(plan.compute, c.compute);
        EXPECT_EQ(plan.log, c.log);
    }
}

// A loader run on a real scan of the fixture, waited for with a bound.
struct LoaderRun {
    // The order of these members matters: the spy takes the address of the loader in its
    // initialiser, so it must come after it. Destruction runs backwards, so the spy goes first,
    // then the loader, and this object's hold on the cache and scan last.
    std::shared_ptr<ElementScan> scan;
    std::shared_ptr<CImgCache> cache = CImgCacheFactory::getInstance()->createCache();
    ScanBackgroundLoader loader;
    QSignalSpy finished{&loader, &ScanBackgroundLoader::finished};

    explicit LoaderRun(const scanfixture::ScanSpec &spec, const QString &dir)
    {
        scan = scanfixture::makeScan(dir, spec);
        cache->setTopDown(1);
        loader.setImageCache(cache);
        loader.setScan(scan);
    }
    // Gives false if the thread is still running after 20 seconds. Waiting for the end is also
    // what allows the next run, because start() on a running thread does nothing. The spy is
    // connected directly, so its count can be read right after the wait without an event loop.
    bool run(quint64 sheets)
    {
        loader.setSheets(sheets);
        loader.start();
        return loader.wait(QDeadlineTimer(20000));
    }
};

TEST(ScanBackgroundLoaderTest, RealRunsReadOnlyWhatIsMissing)
{
    scanfixture::ScanSpec spec;
    LoaderRun r(spec, kvtest::makeTempDir());
    ASSERT_TRUE(r.scan);
    {
        kvtest::LogCapture log(kvtest::LogCapture::Simplify);
        ASSERT_TRUE(r.run(SHEET_PANOREFLECTION));
        EXPECT_TRUE(log.contains(QStringLiteral("ScanBackgroundLoader::run Load reflection")));
    }
    // The spy counts over the whole test, so the expected number grows by one with each run below.
    EXPECT_EQ(r.finished.count(), 1);
    EXPECT_TRUE(r.cache->hasSheet(SHEET_PANOREFLECTION));
    // Reading the reflectance brings the validity mask along although only the reflectance was
    // requested; the points stay unread.
    EXPECT_TRUE(r.cache->hasSheet(SHEET_PANOVALID));
    EXPECT_FALSE(r.cache->hasSheet(SHEET_PANOPOINTS));
    // Equal counters mean that the latest run has announced its end; they differ after a stopped
    // run.
    EXPECT_EQ(r.loader.getSignalledRun(), r.loader.getRunCount());

    // A second request for sheets that are there imports nothing.
    {
        kvtest::LogCapture log(kvtest::LogCapture::Simplify);
        ASSERT_TRUE(r.run(SHEET_PANOREFLECTION | SHEET_PANOVALID));
        EXPECT_FALSE(log.contains(QStringLiteral("Load")));
        EXPECT_FALSE(log.contains(QStringLiteral("importZRDScan")));
    }
    EXPECT_EQ(r.finished.count(), 2);

    // Depth is read as points and computed from them, timed; normals are
    // not computed for it.
    {
        kvtest::LogCapture log(kvtest::LogCapture::Simplify);
        ASSERT_TRUE(r.run(SHEET_PANODEPTH));
        EXPECT_TRUE(log.contains(QStringLiteral("Compute Depth")));
        EXPECT_TRUE(log.contains(QStringLiteral("Depth Computation")));
        EXPECT_FALSE(log.contains(QStringLiteral("Filter not available")));
    }
    EXPECT_EQ(r.finished.count(), 3);
    EXPECT_TRUE(r.cache->hasSheet(SHEET_PANOPOINTS));
    EXPECT_TRUE(r.cache->hasSheet(SHEET_PANODEPTH));
    // Only the depth was derived from the points, so the normals are still missing when the next
    // request needs them.
    EXPECT_FALSE(r.cache->hasSheet(SHEET_PANONORMALS));

    // The enhanced reflectance brings depth and normals with it, and the
    // super-pixels come from the normals.
    {
        kvtest::LogCapture log(kvtest::LogCapture::Simplify);
        ASSERT_TRUE(r.run(SHEET_PANOHISTEQ | SHEET_PANOSUPERPIX));
        EXPECT_TRUE(log.contains(QStringLiteral("Normal Computation")));
        EXPECT_TRUE(log.contains(QStringLiteral("Histogram equalization Computation")));
        EXPECT_TRUE(log.contains(QStringLiteral("SuperPix Computation")));
        // Super-pixels alone do not lead to the extraction of planes; the loader logs that it
        // skips that step.
        EXPECT_TRUE(log.contains(QStringLiteral("Skip extract plane representation")));
    }
    EXPECT_EQ(r.finished.count(), 4);
    EXPECT_TRUE(r.cache->hasSheet(SHEET_PANONORMALS));
    EXPECT_TRUE(r.cache->hasSheet(SHEET_PANOHISTEQ));
    EXPECT_TRUE(r.cache->hasSheet(SHEET_PANOSUPERPIX));
}

// A scan of a box room: the super-pixel request hands the scan its plane
// patches (cells of the configured size) and makes no plane feature; a
// later super-pixel run replaces them and the earlier patches end.
TEST(ScanBackgroundLoaderTest, SuperPixelsGiveTheScanItsPatches)
{
    scanfixture::ScanSpec spec;
    spec.rows = 90;
    spec.cols = 180;
    spec.invalid = [](int, int) { return false; };
    // Casts a ray from the scanner to the walls of the box. For each axis the wall on the side the
    // ray points to is at lo or hi divided by the direction component, and the nearest one is hit:
    // the direction (0.8, 0.6, 0) gives 7.5 for x and 5 for y, so the point is (4, 3, 0). The
    // lambda refers to spec itself, which must therefore outlive its use.
    spec.point = [&spec](int r, int c) {
        const cv::Vec3d d = scanfixture::spherePoint(spec, r, c) / spec.range;
        const double lo[3] = {-4, -2, -1.5}, hi[3] = {6, 3, 1.5};
        double t = 1e9;
        for (int a = 0; a < 3; ++a) {
            // A ray parallel to a pair of walls never meets them, and dividing by a component near
            // zero would give a useless distance.
            if (std::abs(d[a]) > 1e-12) {
                t = std::min(t, (d[a] > 0 ? hi[a] : lo[a]) / d[a]);
            }
        }
        return t * d;
    };
    LoaderRun r(spec, kvtest::makeTempDir());
    ASSERT_TRUE(r.scan);
    // The plane tool's request (points, normals and super-pixels) on a view
    // that shows the panorama (so the valid mask is there).
    const quint64 request = SHEET_PANOVALID | SHEET_PANOPOINTS | SHEET_PANONORMALS | SHEET_PANOSUPERPIX;
    ASSERT_TRUE(r.run(request));
    EXPECT_TRUE(r.cache->hasSheet(SHEET_PANOSUPERPIX));
    // This list holds the patches strongly, which keeps them alive over the second run, so that a
    // new patch cannot get the address of an old one and the comparison of pointers below is
    // reliable.
    QList<std::shared_ptr<Patchlet>> first = r.scan->getPatchlets();
    ASSERT_FALSE(first.isEmpty());
    EXPECT_EQ(first[0]->superPixelSize, 5);
    // No plane feature was added below the scan.
    EXPECT_TRUE(r.scan->getChildList().isEmpty());
    std::vector<std::weak_ptr<Patchlet>> earlier(first.begin(), first.end());

    // A sheet that is present is not computed again, so without this the second run would leave
    // the patches as they are.
    r.cache->removeSheet(SHEET_PANOSUPERPIX);
    ASSERT_TRUE(r.run(request));
    EXPECT_FALSE(r.scan->getPatchlets().isEmpty());
    EXPECT_NE(r.scan->getPatchlets()[0], first[0]);
    for (const auto &p : earlier) {
        EXPECT_FALSE(p.expired()) << "still held here";
    }
    // Once the test's own references are gone the old patches must end, which shows that neither
    // the scan nor the loader or cache still holds them.
    first.clear();
    for (const auto &p : earlier) {
        EXPECT_TRUE(p.expired());
    }
    r.scan->setPatchlets({});
}

TEST(ScanBackgroundLoaderTest, StopWithNothingToComputeEndsWithoutFinishedAndClearsTheFlag)
{
    scanfixture::ScanSpec spec;
    LoaderRun r(spec, kvtest::makeTempDir());
    ASSERT_TRUE(r.run(SHEET_PANOREFLECTION));
    ASSERT_EQ(r.finished.count(), 1);

    // The flag is set on the cache, not on the loader, and before the start, so the run meets it
    // from the beginning. All requested sheets are already there, so the run has nothing to read
    // or compute.
    r.cache->setTryStop(true);
    ASSERT_TRUE(r.run(SHEET_PANOREFLECTION));
    EXPECT_EQ(r.finished.count(), 1);
    // The run itself takes the flag back; otherwise it would stop the following run as well.
    EXPECT_FALSE(r.cache->isTryStop());
    // The stopped run was counted but not signalled.
    EXPECT_LT(r.loader.getSignalledRun(), r.loader.getRunCount());

    // Once cleared, the same request finishes again.
    ASSERT_TRUE(r.run(SHEET_PANOREFLECTION));
    EXPECT_EQ(r.finished.count(), 2);
}

TEST(ScanBackgroundLoaderTest, ImportFailureIsLoggedAndTheRunFinishes)
{
    scanfixture::ScanSpec spec;
    // The scan has no colour, so a request for the colour sheet cannot be met.
    spec.color = false;
    LoaderRun r(spec, kvtest::makeTempDir());
    kvtest::LogCapture log(kvtest::LogCapture::Simplify);
    ASSERT_TRUE(r.run(SHEET_PANOCOLOR));
    // The last part of the message tells a failed import from one that was stopped.
    EXPECT_TRUE(log.contains(QStringLiteral("Failed to import Scans into Tilecache - Stop requested: false")));
    // A finished signal does not mean that the sheet exists: a receiver has to ask the cache, as
    // the next check does.
    EXPECT_EQ(r.finished.count(), 1);
    EXPECT_FALSE(r.cache->hasSheet(SHEET_PANOCOLOR));
}

TEST(ScanBackgroundLoaderTest, WithoutCacheOnlyLogsAndFinishes)
{
    // Neither a cache nor a scan is set; the run must report this and still signal its end, so
    // that nobody waits for it in vain.
    ScanBackgroundLoader loader;
    QSignalSpy finished(&loader, &ScanBackgroundLoader::finished);
    kvtest::LogCapture log(kvtest::LogCapture::Simplify);
    loader.setSheets(SHEET_PANOREFLECTION);
    loader.start();
    ASSERT_TRUE(loader.wait(QDeadlineTimer(10000)));
    EXPECT_TRUE(log.contains(QStringLiteral("ScanBackgroundLoader::run No Tilecache Pointer available")));
    EXPECT_EQ(finished.count(), 1);
}

} // namespace

} // namespace kvt_viewer2d_ScanBackgroundLoaderTest

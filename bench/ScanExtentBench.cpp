// Where a scan's points lie, as the 3D view's grid asks at every project
// open for each scan: from the coarsest block of its level-of-detail data
// (standardlayouts::lodPointExtent) next to an even sample of the whole
// container (standardlayouts::scanPointExtent, what the scan converter's
// standard views use), on a synthetic 20 M point scan (4,000 x 5,000
// samples, walls 2 to 30 m away) whose level-of-detail data the builder
// writes once before the runs. Counters: "index_kB" (the block index's
// size), "blocks" (entries it lists), "sample_points" (points of the
// coarsest block); "lod_centre_off_m" (how far the two extents' centres lie
// apart) shows that the cheap extent finds the same place.

#include "StandardLayouts.h"
#include "elements/ElementScan.h"
#include "index/ZRDx.h"
#include "lod/LODScanRunner.h"

#include "BenchSize.h"
#include "PrivateFolders.h"
#include "SyntheticScan.h"

#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <QFileInfo>
#include <QUuid>

#include <cmath>

namespace {

int qtArgc = 1;
char qtName[] = "ScanExtentBench";
char *qtArgv[] = {qtName, nullptr};
QCoreApplication qtApp(qtArgc, qtArgv);

kvbench::PrivateFolders g_folders;

// A smoke run takes a tenth of each side.
const kvbench::SyntheticScan kScan{kvbench::scaled(4000, 10), kvbench::scaled(5000, 10), kvbench::scaled(1000, 10),
                                   16.0, 14.0, 0.002, 0};

struct Prepared {
    kvbench::ScanFiles files{kScan};
    QString lodIndex;
    bool ok = false;
    Prepared()
    {
        if (!files.ok) {
            return;
        }
        auto scan = kvbench::scanElement(files, kScan);
        scan->setUuid(QUuid::createUuid());
        LODScanRunner runner;
        runner.setAutoDelete(false);
        runner.setScan(scan);
        runner.run();
        lodIndex = standardlayouts::lodIndexPath(files.index->getFilePath(), scan->getUuid());
        ok = runner.getErrorCode() == LODScanRunner::STATUSERROR_NONE && QFileInfo::exists(lodIndex);
    }
};

Prepared &prepared()
{
    static Prepared p;
    return p;
}

cv::Vec3d centreOf(const standardlayouts::PointExtent &e)
{
    return 0.5 * (e.lo + e.hi);
}

void BM_ExtentFromLevelOfDetail(benchmark::State &state)
{
    Prepared &p = prepared();
    if (!p.ok) {
        state.SkipWithError("the scan or its level-of-detail data could not be written");
        return;
    }
    const cv::Mat_<double> pose = cv::Mat_<double>::eye(4, 4);
    standardlayouts::PointExtent extent;
    for (auto _ : state) {
        QString why;
        if (!standardlayouts::lodPointExtent(p.lodIndex, pose, extent, &why)) {
            state.SkipWithError(why.toStdString().c_str());
            return;
        }
        benchmark::DoNotOptimize(extent);
    }
    zrd::ZRDx lod(QString{});
    lod.readZRDxXMLFile(p.lodIndex);
    state.counters["index_kB"] = double(QFileInfo(p.lodIndex).size()) / 1024.0;
    state.counters["blocks"] = double(lod.getScanIDs().size());
    for (qint64 id : lod.getScanIDs()) {
        if (lod.getLevelOfDetail(id) == 0) {
            state.counters["sample_points"] = double(lod.getPointCount(id));
        }
    }
    standardlayouts::PointExtent whole;
    if (standardlayouts::scanPointExtent(*p.files.index, 1, QString(), whole, nullptr)) {
        state.counters["lod_centre_off_m"] = cv::norm(centreOf(extent) - centreOf(whole));
    }
}
BENCHMARK(BM_ExtentFromLevelOfDetail)->Unit(benchmark::kMillisecond);

void BM_ExtentFromWholeContainer(benchmark::State &state)
{
    Prepared &p = prepared();
    if (!p.ok) {
        state.SkipWithError("the scan or its level-of-detail data could not be written");
        return;
    }
    standardlayouts::PointExtent extent;
    for (auto _ : state) {
        QString why;
        if (!standardlayouts::scanPointExtent(*p.files.index, 1, QString(), extent, &why)) {
            state.SkipWithError(why.toStdString().c_str());
            return;
        }
        benchmark::DoNotOptimize(extent);
    }
}
BENCHMARK(BM_ExtentFromWholeContainer)->Unit(benchmark::kMillisecond);

} // namespace

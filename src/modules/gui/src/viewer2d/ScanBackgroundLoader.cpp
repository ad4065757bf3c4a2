/*
 * Serves one request for panorama sheets on a worker thread: it copies the cache, scan and sheet
 * bits under the mutex, turns them into a plan of sheets to import and to compute, and carries the
 * plan out against the cache. The import comes first because the filters read the sheets it brings
 * in. The plan is made once from what the cache holds at the start, whereas each compute step
 * looks again for its source sheets, so a failed import leads to skipped steps. A cache, scan or
 * request set during a run takes effect in the next one.
 */
#include "viewer2d/ScanBackgroundLoader.h"

#include "cache/CImgCache.h"
#include "cache/CImgCacheFactory.h"
#include "config/ConfigFileHandler.h"
#include "defs/SheetTypes.h"
#include "elements/ElementScan.h"
#include "filter/CFilterCreateDepth.h"
#include "filter/CFilterCreateGHDRSheet.h"
#include "filter/CFilterCreateNormalSheet.h"
#include "filter/CFilterExtractPlanes.h"
#include "filter/CFilterHistEqual.h"
#include "pipeline/CCommand.h"
#include "util/Timing.h"

#include <QDebug>

using namespace qvdefs;

namespace {

void logRun(const QString &text)
{
    qDebug().noquote() << "ScanBackgroundLoader::run" << text;
}

} // namespace

ScanBackgroundLoader::ScanBackgroundLoader()
    : QThread(nullptr)
{
}

ScanBackgroundLoader::~ScanBackgroundLoader()
{
    if (isRunning()) {
        // The request goes to the cache held now, which is the one the run works on as long as the
        // members are changed only while the thread is idle.
        if (std::shared_ptr<CImgCache> cache = getImageCache()) {
            cache->setTryStop(true);
        }
        // A thread object must not go while its thread runs; the import ends
        // early on the stop request.
        wait();
    }
}

std::shared_ptr<CImgCache> ScanBackgroundLoader::getImageCache() const
{
    // The copy is made under the lock, so the caller keeps a reference of its own even if the
    // member is replaced right afterwards.
    QMutexLocker lock(&memberMutex);
    return imageCache;
}

void ScanBackgroundLoader::setImageCache(std::shared_ptr<CImgCache> cache)
{
    QMutexLocker lock(&memberMutex);
    imageCache = std::move(cache);
}

std::shared_ptr<ElementScan> ScanBackgroundLoader::getScan() const
{
    QMutexLocker lock(&memberMutex);
    return scan;
}

void ScanBackgroundLoader::setScan(std::shared_ptr<ElementScan> newScan)
{
    QMutexLocker lock(&memberMutex);
    scan = std::move(newScan);
}

bool ScanBackgroundLoader::switchToScan(const std::shared_ptr<ElementScan> &newScan)
{
    // Two null pointers compare equal as well, so a new loader that is handed a null scan creates
    // no cache.
    if (getScan() == newScan) {
        return false;
    }
    std::shared_ptr<CImgCache> cache = CImgCacheFactory::getInstance()->createCache();
    cache->setTopDown(1);
    // The member must let go of the old cache before cleanUp() below, which could not free it
    // otherwise. Cache and scan are set under separate locks; a run beginning between the two
    // would pair the new cache with the old scan.
    setImageCache(cache);
    setScan(newScan);
    CImgCacheFactory::getInstance()->cleanUp();
    return true;
}

quint64 ScanBackgroundLoader::getSheets() const
{
    QMutexLocker lock(&memberMutex);
    return sheets;
}

void ScanBackgroundLoader::setSheets(quint64 newSheets)
{
    QMutexLocker lock(&memberMutex);
    sheets = newSheets;
}

// Bits are only added to the plan, so requests that share a source overlap without harm. Example:
// depth and normals asked of an empty cache give the points as load, depth and normals as compute,
// and two log lines.
ScanBackgroundLoader::RunPlan ScanBackgroundLoader::planRun(quint64 R, const std::function<bool(quint64)> &has)
{
    RunPlan p;
    auto wants = [&](quint64 bit) { return (R & bit) != 0 && !has(bit); };
    if (wants(SHEET_PANOREFLECTION)) {
        p.log << QStringLiteral("Load reflection");
        // A plain assignment will do because this is the first test; placed after another one it
        // would wipe that one's load bits. The valid mask comes along without being asked for.
        p.load = SHEET_PANOREFLECTION | SHEET_PANOVALID;
    }
    if (wants(SHEET_PANOCOLOR)) {
        p.log << QStringLiteral("Load color");
        p.load |= SHEET_PANOCOLOR;
    }
    if (wants(SHEET_PANOVALID)) {
        p.log << QStringLiteral("Load valid");
        p.load |= SHEET_PANOVALID;
    }
    if (wants(SHEET_PANOPOINTS)) {
        p.log << QStringLiteral("Load points");
        p.load |= SHEET_PANOPOINTS;
    }
    // Gradient-HDR colour is derived with the reflectance at hand.
    if ((R & SHEET_PANOGHDR) && !has(SHEET_PANOREFLECTION)) {
        // Only the reflectance is added here. Colour is the source of the G-HDR filter and must be
        // requested as well unless the cache has it, or computeSheets skips that step.
        p.load |= SHEET_PANOREFLECTION;
    }
    // Passed on to the import, which reads no such layer and ignores it.
    if (wants(SHEET_PANOHISTEQ)) {
        p.load |= SHEET_PANOHISTEQ;
    }
    if (wants(SHEET_PANODEPTH)) {
        p.log << QStringLiteral("Compute Depth");
        p.compute |= SHEET_PANODEPTH;
        // Depth is computed from the points, so they join the load even when nobody asked for them
        // as a sheet.
        p.load |= SHEET_PANOPOINTS;
    }
    if (wants(SHEET_PANONORMALS)) {
        p.log << QStringLiteral("Compute Normals");
        p.compute |= SHEET_PANONORMALS;
        p.load |= SHEET_PANOPOINTS;
    }
    // No step produces the spherical sheet and no viewer asks for it: the
    // request is logged and otherwise ignored.
    if (wants(SHEET_PANOSPHERICAL)) {
        p.log << QStringLiteral("Compute Spherical");
    }
    if (wants(SHEET_PANOGHDR)) {
        p.log << QStringLiteral("Compute G-HDR");
        p.compute |= SHEET_PANOGHDR;
    }
    if (wants(SHEET_PANOSUPERPIX)) {
        p.log << QStringLiteral("Compute SuperPix");
        // The superpixel filter reads the normals, so their bit is set even if the cache already
        // holds them. The points are not added: the normals step runs only if they are cached or
        // loaded for another bit.
        p.compute |= SHEET_PANOSUPERPIX | SHEET_PANONORMALS;
    }
    if (wants(SHEET_PANOHISTEQ)) {
        p.log << QStringLiteral("Compute Hist Equalization");
        p.compute |= SHEET_PANOHISTEQ | SHEET_PANONORMALS;
        p.load |= SHEET_PANOPOINTS | SHEET_PANOREFLECTION;
    }
    return p;
}

// A false result does not end the run, which logs it and goes on to the compute steps with
// whatever the cache holds.
bool ScanBackgroundLoader::importSheets(const std::shared_ptr<CImgCache> &cache,
                                        const std::shared_ptr<ElementScan> &scanToRead, quint64 load)
{
    return cache->importZRDScan(scanToRead, load);
}

void ScanBackgroundLoader::signalFinished(quint64 run)
{
    // Stored before the signal goes out, so that a slot asking getSignalledRun() already finds
    // this run's number.
    signalledRun = run;
    emit finished();
}

void ScanBackgroundLoader::run()
{
    // Counted before anything can end the run, so a run that stops early or sends no signal uses
    // up a number too.
    const quint64 thisRun = ++runCount;
    std::shared_ptr<CImgCache> cache;
    std::shared_ptr<ElementScan> runScan;
    quint64 requested = 0;
    {
        // One lock for all three gives a consistent set, and the copied pointers keep cache and
        // scan alive to the end of the run.
        QMutexLocker lock(&memberMutex);
        cache = imageCache;
        runScan = scan;
        requested = sheets;
    }
    if (!cache) {
        logRun(QStringLiteral(" No Tilecache Pointer available"));
        // Signalled even though nothing was done, so that a viewer awaiting this run number does
        // not wait in vain.
        signalFinished(thisRun);
        return;
    }
    const RunPlan plan = planRun(requested, [&cache](quint64 bit) { return cache->hasSheet(bit); });
    for (const QString &line : plan.log) {
        logRun(line);
    }
    if (plan.load != 0 && !importSheets(cache, runScan, plan.load)) {
        qDebug().noquote() << "ScanBackgroundLoader::run"
                           << " Failed to import Scans into Tilecache - Stop requested: " << cache->isTryStop();
    }
    if (plan.compute != 0) {
        computeSheets(cache, runScan, plan.compute);
        signalFinished(thisRun);
        return;
    }
    // A stopped run without compute steps ends silently, and getSignalledRun() stays at an earlier
    // number.
    if (!cache->isTryStop()) {
        signalFinished(thisRun);
    }
    // Reset only after the test above, which still needs the flag, so that this stop does not
    // carry over to the next import into the same cache.
    cache->setTryStop(false);
}

// The order of the steps matters: depth feeds the normals, and the normals feed the superpixels.
// Example: with normals and superpixels in C and the points cached, depth is computed first, then
// the normals, and the superpixels only if the normals sheet is there by then.
void ScanBackgroundLoader::computeSheets(const std::shared_ptr<CImgCache> &cache,
                                         const std::shared_ptr<ElementScan> &scanToCompute, quint64 C)
{
    // One command for all filters, its source the cache. Each step runs only
    // when its source sheets are there at that moment; a filter's own
    // errors are logged inside it.
    auto command = std::make_shared<CCommand>(cache);
    // Normals alone trigger this step too, as the next one reads the depth sheet.
    if ((C & (SHEET_PANODEPTH | SHEET_PANONORMALS)) && cache->hasSheet(SHEET_PANOPOINTS)) {
        TicTocHelper timer(QStringLiteral("Depth Computation"));
        auto filter = std::make_shared<CFilterCreateDepth>(QStringLiteral("CreateDepth"));
        filter->setDepthMode(CFilterCreateDepth::ModeDistance);
        filter->setSourceSheet(SHEET_PANOPOINTS);
        filter->setDestSheet(SHEET_PANODEPTH);
        filter->compute(command);
    }
    // The same test for points as above: when it holds, the depth step has just run for this scan.
    if ((C & SHEET_PANONORMALS) && cache->hasSheet(SHEET_PANOPOINTS)) {
        TicTocHelper timer(QStringLiteral("Normal Computation"));
        auto filter = std::make_shared<CFilterCreateNormalSheet>(QStringLiteral("CreateNormalSheet"));
        filter->setElement(scanToCompute);
        filter->setSourceSheet(SHEET_PANODEPTH);
        filter->setDestSheet(SHEET_PANONORMALS);
        filter->setMaxPatchSize(0.1);
        filter->compute(command);
    }
    // Colour is the sheet set as source, but the reflectance must be in the cache as well.
    if ((C & SHEET_PANOGHDR) && cache->hasSheet(SHEET_PANOREFLECTION) && cache->hasSheet(SHEET_PANOCOLOR)) {
        TicTocHelper timer(QStringLiteral("SuperColor Computation"));
        auto filter = std::make_shared<CFilterCreateGHDRSheet>(QStringLiteral("CreateGHDR"));
        filter->setElement(scanToCompute);
        filter->setSourceSheet(SHEET_PANOCOLOR);
        filter->setDestSheet(SHEET_PANOGHDR);
        filter->compute(command);
    }
    if ((C & SHEET_PANOSUPERPIX) && cache->hasSheet(SHEET_PANONORMALS)) {
        TicTocHelper timer(QStringLiteral("SuperPix Computation"));
        const std::shared_ptr<ConfigFileHandler> config = ConfigFileHandler::getInstance();
        auto filter = std::make_shared<CFilterExtractPlanes>(QStringLiteral("ExtractPlanes"));
        filter->setSourceSheet(SHEET_PANONORMALS);
        filter->setElement(scanToCompute);
        filter->setSuperPixelSize(int(config->getLong(QStringLiteral("RegisterSuperPixelSize"), 5)));
        filter->setMinimumArea(config->getDouble(QStringLiteral("RegisterSearchPlanesMinimumArea"), 1.0));
        // Superpixels and the patch graph only: no plane features here.
        filter->setMaxPlanes(0);
        filter->setDestSheet(SHEET_PANOSUPERPIX);
        filter->compute(command);
        // The scan takes the patches of this run (none after a failed run);
        // the filter's end cuts the links between them, so the scan's
        // earlier patches end here.
        if (scanToCompute) {
            scanToCompute->setPatchlets(filter->getPatchlets());
        }
    }
    // Independent of the steps above: it needs the reflectance alone and runs even when there are
    // no points.
    if ((C & SHEET_PANOHISTEQ) && cache->hasSheet(SHEET_PANOREFLECTION)) {
        TicTocHelper timer(QStringLiteral("Histogram equalization Computation"));
        auto filter = std::make_shared<CFilterHistEqual>(QStringLiteral("CreateSharpedSheet"));
        filter->setElement(scanToCompute);
        filter->setSourceSheet(SHEET_PANOREFLECTION);
        filter->setDestSheet(SHEET_PANOHISTEQ);
        const int method = int(ConfigFileHandler::getInstance()->getLong(QStringLiteral("PanoramaFilterMethod"), 3));
        filter->compute(command, method);
    }
}

// The driver of a virtual panorama: the scan pipeline from the scan source
// through the renderer, the new container and the scan-index entry.
#include "task/PanoTask.h"

#include "config/ConfigFileHandler.h"
#include "defs/SheetTypes.h"
#include "defs/TaskStatus.h"
#include "elements/ElementScan.h"
#include "index/ZRDx.h"
#include "pipeline/CMain.h"
#include "pipeline/CPanoProcessor.h"
#include "pipeline/CScanProvider.h"
#include "pipeline/CSplitter.h"
#include "reader/ScanSource.h"
#include "util/Timing.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>

#include <opencv2/imgproc.hpp>

namespace {

// Links the pipeline's adapters below the task's for one rendering and
// removes exactly these links again, whatever way the rendering ends.
class PipelineLinks
{
public:
    explicit PipelineLinks(CStatusAdapter *master) : master(master) {}
    ~PipelineLinks()
    {
        for (CStatusAdapter *slave : slaves) {
            CStatusAdapter::unlink(master, slave);
        }
    }
    PipelineLinks(const PipelineLinks &) = delete;
    PipelineLinks &operator=(const PipelineLinks &) = delete;

    void add(CStatusAdapter *slave)
    {
        CStatusAdapter::link(master, slave);
        slaves.append(slave);
    }

private:
    CStatusAdapter *master;
    QList<CStatusAdapter *> slaves;
};

// Puts the scan's range limit back on every way out.
class RangeLimitGuard
{
public:
    explicit RangeLimitGuard(ElementScan &scan) : scan(scan), saved(scan.getRangeMax()) {}
    ~RangeLimitGuard() { scan.setRangeMax(saved); }
    RangeLimitGuard(const RangeLimitGuard &) = delete;
    RangeLimitGuard &operator=(const RangeLimitGuard &) = delete;

private:
    ElementScan &scan;
    double saved;
};

QString boolText(bool value)
{
    return value ? QStringLiteral("true") : QStringLiteral("false");
}

} // namespace

bool PanoTask::createVirtualPano(std::shared_ptr<ElementScan> scan)
{
    TicTocHelper timer(QStringLiteral("PanoTask::createVirtualPano"));
    if (!scan) {
        return false;
    }
    // One rendering at a time: the scan source and its colour demand are
    // shared by every rendering of the task.
    QMutexLocker renderLock(&m_virtualMutex);
    const std::shared_ptr<ScanSource> source = getScanSource();
    if (!source) {
        qWarning().noquote() << "PanoTask::createVirtualPano: no scan source for" << scan->getName();
        setErrorCode(qvdefs::STATUSERROR_FETCH);
        return false;
    }
    if (source->openFiles(scan->getInputFiles()) != ScanSource::OPEN_OK) {
        setErrorCode(qvdefs::STATUSERROR_FETCH);
        return false;
    }
    const QString background = scan->getBackgroundImage();
    if (!background.isEmpty() && !QFileInfo::exists(background)) {
        qWarning().noquote() << "PanoTask::createVirtualPano: background image missing:" << background;
        setErrorCode(qvdefs::STATUSERROR_INPUTERROR);
        return false;
    }
    const std::shared_ptr<zrd::ZRDx> index = scan->getZRDx();
    // The old container goes once the new panorama is written (a failed or
    // stopped rendering keeps it), and only when it lies in the project's
    // scan folder; an index entry may name any path. A new container of the
    // same name replaces it whole when written.
    QString oldContainer;
    if (index) {
        const QString old = index->getScanFilePath(scan->getScanID());
        const QString folder = QFileInfo(index->getFilePath()).absolutePath();
        if (!old.isEmpty() && QFileInfo(old).isFile()) {
            if (zrd::ZRDxBase::isInsideFolder(folder, old)) {
                oldContainer = QFileInfo(old).absoluteFilePath();
            } else {
                qDebug().noquote() << "PanoTask::createVirtualPano: old container outside the project kept:" << old;
            }
        }
    }

    RangeLimitGuard rangeGuard(*scan);
    quint64 types = scan->getRenderTypes();
    // Reflectance or colour without the scans' points comes from the
    // background photo alone; without a photo it would stay black, so the
    // points are rendered and give both.
    if (background.trimmed().isEmpty() && (types & (qvdefs::SHEET_PANOREFLECTION | qvdefs::SHEET_PANOCOLOR))
        && !(types & qvdefs::SHEET_PANOPOINTS)) {
        qDebug().noquote() << "PanoTask::createVirtualPano: no background image, the points of the scans are rendered";
        types |= qvdefs::SHEET_PANOPOINTS;
        scan->setRenderTypes(types);
    }
    const bool refl = (types & qvdefs::SHEET_PANOREFLECTION) != 0;
    const bool color = (types & qvdefs::SHEET_PANOCOLOR) != 0;
    const bool points = (types & qvdefs::SHEET_PANOPOINTS) != 0;
    if (!points) {
        scan->setRangeMax(0.0);
    }
    source->setColorDemand(refl, color);
    qDebug().noquote() << "Render VPANO R|C|P: " << boolText(refl) << boolText(color) << boolText(points);
    qDebug().noquote() << "MaxRange: " << scan->getRangeMax();

    auto main = std::make_shared<CMain>();
    auto splitter = std::make_shared<CSplitter>();
    auto provider = std::make_shared<CScanProvider>();
    auto processor = std::make_shared<CPanoProcessor>();
    provider->addOutput(main);
    main->addOutput(splitter);
    splitter->addOutput(processor);
    PipelineLinks links(this);
    links.add(provider.get());
    links.add(processor.get());
    links.add(main.get());
    provider->setScanSource(source);
    provider->init(QStringLiteral("ScanProvider"));
    provider->setElement(scan);
    main->init(QStringLiteral("Main"));
    main->setElement(scan);
    processor->init(QStringLiteral("Pano"));
    processor->setElement(scan);

    processor->initNewScan();
    if (refl || color || points) {
        main->process();
    } else {
        qDebug().noquote() << "PanoTask::createVirtualPano" << "NOTHING TO RENDER .... "
                           << (types & qvdefs::SHEET_PANOREFLECTION) << (types & qvdefs::SHEET_PANOCOLOR)
                           << (types & qvdefs::SHEET_PANOPOINTS);
    }
    provider->wait();
    processor->wait();
    if (provider->getErrorCode() & CScanProvider::READ_MEMORY_ERROR) {
        // Scans that could not be read for lack of memory would be missing
        // from the panorama: it is not written.
        qWarning().noquote() << "PanoTask::createVirtualPano: out of memory reading the scans for" << scan->getName();
        setErrorCode(qvdefs::STATUSERROR_MEMORY);
        return false;
    }

    if (!isTryStop()) {
        qDebug() << "Main done ... start Finalize";
        if (processor->finalizeCurrentScan() && !isTryStop()) {
            const auto config = ConfigFileHandler::getInstance();
            const int cols = int(config->getLong(QStringLiteral("Import_PreviewCols"), 1000));
            const int rows = int(config->getLong(QStringLiteral("Import_PreviewRows"), 500));
            cv::Mat preview;
            // The renderer keeps a colour image also when no colour was
            // asked for (then black): the preview shows what was rendered.
            const cv::Mat image = (color && !processor->m_color.empty()) ? cv::Mat(processor->m_color)
                                                                          : cv::Mat(processor->m_gray);
            if (!image.empty() && rows > 0 && cols > 0) {
                cv::resize(image, preview, cv::Size(cols, rows), 0, 0, cv::INTER_CUBIC);
                preview = inWriterOrder(preview);
            }
            updateZRDxEntry(scan, preview);
            if (!oldContainer.isEmpty() && oldContainer != QFileInfo(scan->getOutputFile()).absoluteFilePath()) {
                QFile::remove(oldContainer);
            }
        }
    }
    return true;
}

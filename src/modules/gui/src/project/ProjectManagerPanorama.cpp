// Panorama image of a scan, saving it, panorama transformations and the fit
// of a sphere placed by the user.
#include "ProjectManager.h"

#include "QvpFileHandler.h"
#include "config/ConfigFileHandler.h"
#include "defs/ElementTypes.h"
#include "defs/SheetTypes.h"
#include "defs/Styles.h"
#include "elements/ElementBaseSection.h"
#include "elements/ElementFactory.h"
#include "elements/ElementScan.h"
#include "elements/ElementTransform.h"
#include "fullscreen/ImageFileSuffix.h"
#include "fullscreen/QFullScreenAdapter.h"
#include "io/ImageFiles.h"
#include "matrix/MatPrint.h"
#include "messages/MessageDialog.h"
#include "messages/StandardMessages.h"
#include "messages/StandardMessagesHelper.h"
#include "mvc/MVCModelBase.h"
#include "task/CloudExportTask.h"
#include "util/Timing.h"
#include "task/PanoTask.h"
#include "task/SaveImgRunnable.h"
#include "elements/ElementSphereFeature.h"
#include "task/FeatureFindTask.h"
#include "task/SphereFit.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDebug>
#include <QProgressBar>
#include <QRunnable>
#include <QThread>

namespace {

// Puts the scan's job status back on every way out of generatePano.
class JobStatusGuard
{
public:
    // The status is read on construction, so the guard has to be created before generatePano sets
    // the scan to running.
    explicit JobStatusGuard(ElementScan &scan) : scan(scan), status(scan.getProcessStatus()) {}
    ~JobStatusGuard() { scan.setProcessStatus(status); }
    // Copying is ruled out because a second guard would write the status back a second time, at
    // the end of its own life.
    JobStatusGuard(const JobStatusGuard &) = delete;
    JobStatusGuard &operator=(const JobStatusGuard &) = delete;

private:
    // Only a reference is held, so the scan must outlive the guard. In generatePano the shared
    // pointer parameter sees to that.
    ElementScan &scan;
    int status;
};

} // namespace

// Runs the shared panorama task for the scan and waits for it while the window stays responsive.
// The result is a single sheet, or an empty image for a null scan, an abort or a run without
// sheets. The caller has to make sure that the task is not already running, as onSavePanorama
// does.
cv::Mat ProjectManager::generatePano(std::shared_ptr<ElementScan> scan)
{
    if (!scan) {
        return cv::Mat();
    }
    StandardMessagesHelper progress(383);
    // With no type set there would be no sheet to ask for. The types set here stay on the scan
    // afterwards; the guard restores only the job status.
    if (scan->getRenderTypes() == 0) {
        qDebug() << "PanoType is 0, so set to Intensity | Color";
        scan->setRenderTypes(qvdefs::SHEET_PANOREFLECTION | qvdefs::SHEET_PANOCOLOR);
    }
    JobStatusGuard restore(*scan);
    scan->setProcessStatus(ElementProcessable::JOB_RUNS);
    const auto task = PanoTask::instance();
    task->setElement(scan);
    task->setOverlapAngle(0.0);
    task->setContrastEnhancement(
        ConfigFileHandler::getInstance()->getDouble(QStringLiteral("PanoContrastEnhancement"), 0.0));
    task->start(QThread::LowestPriority);
    // Processing events lets the dialog repaint and receive the user's abort. It also means that
    // other slots can run in the middle of this method.
    while (task->isRunning()) {
        const auto dialog = StandardMessages::getInstance()->getDialog();
        if (dialog && dialog->isAborted()) {
            // This only asks the task to stop and does not wait for it, so the thread may still be
            // running when the empty image is returned.
            task->setTryStop(true);
            return cv::Mat();
        }
        QThread::msleep(25);
        QCoreApplication::processEvents();
    }
    const QMap<quint64, cv::Mat> sheets = task->getPanoViews();
    cv::Mat image;
    // The order is the priority: the first sheet with content wins. If both colour and reflection
    // were made, the colour sheet is returned.
    for (const quint64 bit : {qvdefs::SHEET_PANOCOLOR, qvdefs::SHEET_PANOREFLECTION, qvdefs::SHEET_PANODEPTH,
                              qvdefs::SHEET_PANONORMALS, qvdefs::SHEET_PANOVALID}) {
        // For a type that was not produced, value returns an empty matrix, which the next test
        // skips.
        const cv::Mat sheet = sheets.value(bit);
        if (sheet.empty()) {
            continue;
        }
        image = sheet;
        if (bit == qvdefs::SHEET_PANONORMALS) {
            qDebug().noquote() << "Set Normals: " << image.rows << "x" << image.cols
                               << " CVType: " << cv::matType2QString(image.type());
        } else if (bit == qvdefs::SHEET_PANOVALID) {
            // Stretches the mask to the visible range: 0 stays 0 and 1 becomes 255.
            image = image * 255;
            qDebug().noquote() << "Set Validity: " << image.rows << "x" << image.cols
                               << " CVType: " << cv::matType2QString(image.type());
        }
        break;
    }
    return image;
}

void ProjectManager::onSavePanorama(std::shared_ptr<ElementScan> scan)
{
    if (!scan) {
        return;
    }
    TicTocHelper timer(QStringLiteral("Save Pano: %1").arg(scan->getName()));
    const QString folder = qvpFile ? qvpFile->getDocumentationFolder() : QString();
    const QString proposed = folder + QStringLiteral("/") + scan->getName() + QStringLiteral(".png");
    const QString filter = tr("Image files") + QStringLiteral(" (*.png; *.jpg; *.tif; *.bmp)") +
                           QStringLiteral(";; PNG (*.png)") + QStringLiteral(";; JPG (*.jpg)") +
                           QStringLiteral(";; TIFF (*.tif)") + QStringLiteral(";; BMP (*.bmp)");
    QString name =
        QFullScreenAdapter::askSaveFileName(QApplication::activeWindow(), tr("Save Image File as"), proposed, filter);
    if (name.isEmpty()) {
        return;
    }
    name = qvdefs::withImageSuffix(name);
    scan->setMaxVisRows(0);
    scan->setMaxVisCols(0);
    // There is one task instance for all scans, so a running one must not be given another scan.
    // Testing after the file dialog also catches a job that was started while the dialog was open.
    if (PanoTask::instance()->isRunning()) {
        StandardMessages::getInstance()->showMessage(204);
        return;
    }
    StandardMessagesHelper progress(237);
    // Asks for both sheets, so generatePano can fall back on reflection for a scan without colour.
    scan->setRenderTypes(qvdefs::SHEET_PANOREFLECTION | qvdefs::SHEET_PANOCOLOR);
    const cv::Mat image = PanoTask::inWriterOrder(generatePano(scan));
    // An aborted or failed run ends here, before any file is written.
    if (image.empty()) {
        return;
    }
    // The write goes through a temporary file and a rename; a failure is
    // logged by the writer.
    SaveImgRunnable runnable(name, image);
    // The runnable lives on the stack, so the write has to be over when this call returns.
    runnable.runKeepingEventsFlowing();
}

// The scans are handled strictly one after the other, because they share one export task. Each
// gets a transformation as a temporary child, which carries the mode into the task and is taken
// off again after the run.
void ProjectManager::onTransformPanorama(QList<std::shared_ptr<ElementScan>> scans, int mode)
{
    const auto messages = StandardMessages::getInstance();
    messages->showMessage(232);
    QProgressBar *bar = nullptr;
    if (const auto dialog = messages->getDialog()) {
        bar = dialog->ui.progress1;
    }
    if (bar) {
        bar->setMinimum(0);
        bar->setMaximum(scans.size());
        bar->setStyleSheet(qvdefs::ProgressBarStyle);
        bar->reset();
    }
    for (int d = 0; d < scans.size(); ++d) {
        const std::shared_ptr<ElementScan> &scan = scans.at(d);
        if (bar) {
            bar->setFormat(tr("Transform Panorama %1 of %2").arg(d + 1).arg(scans.size()));
            // The bar counts finished scans while the text counts from one: the third of five
            // shows "3 of 5" with the bar at 2.
            bar->setValue(d);
        }
        if (!scan) {
            continue;
        }
        // The view is closed before the type of the scan is tested, so this also happens for scans
        // that are then skipped.
        closeView(scan->getOutputFile());
        if (!scan->isRectLinear()) {
            continue;
        }
        auto transform = std::dynamic_pointer_cast<ElementTransform>(
            ElementFactory::getInstance()->createElement(qvdefs::TYPE_TRANSFORM));
        if (!transform) {
            continue;
        }
        // A panorama transformation's mode is its transform type.
        transform->setTransformType(mode);
        scan->addChild(transform);
        const auto task = CloudExportTask::instance();
        // An earlier export is told to stop and waited for in steps of 10 ms. The element may be
        // exchanged only once the thread has ended.
        while (task->isRunning()) {
            task->setTryStop(true);
            task->wait(10);
        }
        transform->setTransformType(mode);
        task->setStatus(QString(), 0, 1);
        task->setElement(transform);
        task->initScanSource(getScanCryptoProperties());
        task->start(QThread::LowestPriority);
        // wait returns true once the thread has finished, so events are handled about every 10 ms
        // until then.
        while (!task->wait(10)) {
            QCoreApplication::processEvents();
        }
        scan->removeChild(transform);
        // The tiles are held in a separate list, so removing them from the scan does not disturb
        // the loop.
        const QList<std::shared_ptr<Element>> tiles = scan->getChildren(qvdefs::TYPE_TILE);
        for (const auto &tile : tiles) {
            scan->removeChild(tile);
        }
        if (model) {
            model->updateElement(scan, true);
        }
    }
    // Closes the message shown at the start. The loop skips scans with continue and never returns
    // early, so this line is reached for each run.
    messages->finalize(232);
}

// True means that the sphere was found and that SphereFit accepted the result. A parent that is
// neither scan nor section gives false without a search.
bool ProjectManager::onFitSphere(std::shared_ptr<ElementSphereFeature> sphere)
{
    if (!sphere || !sphere->getParent()) {
        return false;
    }
    StandardMessagesHelper progress(333);
    // Held in a variable of its own because the sphere is taken out of its section below, and the
    // section is still needed for the search and for putting the sphere back.
    const std::shared_ptr<Element> parent = sphere->getParent();
    bool fitted = false;
    const auto task = FeatureFindTask::instance();
    if (parent->getType() == qvdefs::TYPE_SCAN) {
        qDebug() << "ProjectManager::onFitSphere" << "Find Sphere in a Pano-Scan";
        fitted = task->getFast3dSphere(std::dynamic_pointer_cast<ElementScan>(parent), sphere);
    } else if (parent->getType() == qvdefs::TYPE_SECTION) {
        qDebug() << "ProjectManager::onFitSphere" << "Find Sphere in a Section";
        // The sphere leaves its section before the search and is put back only if the search
        // fails.
        parent->removeChild(sphere);
        // The function keeps a plain pointer to this manager inside the shared task, so the
        // manager must still exist whenever the task calls it.
        task->setRegistrationProvider([this] { return getRegistrationElement(); });
        fitted = task->getFast3dSphere(std::dynamic_pointer_cast<ElementBaseSection>(parent), sphere);
        if (!fitted) {
            // A sphere the search could not place stays in its section.
            parent->addChild(sphere);
        }
    }
    if (!fitted) {
        return false;
    }
    QString reason;
    // Finding a sphere is not enough, the fit must also pass this check. A refusal is logged with
    // its reason, and the sphere is not moved back to where it was before the search.
    if (SphereFit::accepted(*sphere, &reason)) {
        return true;
    }
    qWarning().noquote() << "ProjectManager::onFitSphere: the fit of sphere" << sphere->getName() << "is refused:"
                         << reason;
    return false;
}

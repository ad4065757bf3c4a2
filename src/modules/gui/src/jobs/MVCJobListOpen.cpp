// The job list's preparation of jobs before they are queued, opening a
// finished job's result, and selecting and deleting from the list.
#include "jobs/MVCJobList.h"

#include "ProjectManager.h"
#include "controller/MVCController2d.h"
#include "defs/ElementTypes.h"
#include "defs/SheetTypes.h"
#include "defs/ViewKinds.h"
#include "jobs/JobProcessHelper.h"
#include "jobs/JobTableModel.h"
#include "jobs/Processable.h"
#include "messages/MessageCodes.h"
#include "messages/StandardMessages.h"
#include "mvc/MVCModelBase.h"
#include "MainWindowServices.h"

#include "QvpFileHandler.h"
#include "config/ConfigFileHandler.h"
#include "elements/Element.h"
#include "elements/ElementFeatureFind.h"
#include "elements/ElementGeodeticPoint.h"
#include "elements/ElementBaseSection.h"
#include "elements/ElementPaths.h"
#include "elements/ElementProcessable.h"
#include "elements/ElementRegistration.h"
#include "elements/ElementScan.h"
#include "util/Timing.h"

#include <QDebug>
#include <QDesktopServices>
#include <QDir>
#include <QEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QUrl>

namespace {

// The open project's folders: results and point cloud.
QStringList projectFolders(const ElementProcessable *job)
{
    // The open project wins over the job's own, which counts only when none is open. With neither,
    // the list comes back empty.
    std::shared_ptr<QvpFileHandler> project = ProjectManager::getInstance()->getQvpFile();
    if (!project && job) {
        project = job->getQvpFile();
    }
    QStringList roots;
    if (project) {
        roots << project->getResultFolder() << project->getPointCloudFolder();
    }
    // A folder that is not set comes back as an empty string and must not count as a root. The
    // comparison drops null and empty strings alike.
    roots.removeAll(QString());
    return roots;
}

} // namespace

bool MVCJobList::openInDesktop(const QString &path, const ElementProcessable *job)
{
    // Compared in lower case with the text after the last dot, so "Plan.PDF" passes as "pdf",
    // while a "qvp" project file is refused.
    static const QStringList kSuffixes{"pdf", "html", "png", "jpg", "tif", "bmp", "dxf",
                                       "dwg", "dae", "kmz", "txt", "csv", "xyz"};
    const QFileInfo info(path);
    // A folder passes whatever its name, but only if it exists. A file is judged by its suffix
    // alone, so a missing "a.pdf" passes this test too.
    const bool allowedKind = info.isDir() || kSuffixes.contains(info.suffix().toLower());
    if (path.isEmpty() || !allowedKind || !ElementPaths::isInside(path, projectFolders(job))) {
        qWarning().noquote() << "MVCJobList: not opened with the desktop, outside the project or of another kind:"
                             << path;
        return false;
    }
    return QDesktopServices::openUrl(QUrl::fromLocalFile(info.absoluteFilePath()));
}

bool MVCJobList::preProcess(std::shared_ptr<Element> job)
{
    ElementProcessable *processable = processableOf(job);
    if (!processable) {
        return false;
    }
    // Finished jobs are refused here, before the registration branch, so a registration that is
    // done does not save or queue anything again.
    if (processable->getProcessStatus() == ElementProcessable::JOB_DONE) {
        // A done layout runs again only to write the exports it lacks.
        const auto section = std::dynamic_pointer_cast<ElementBaseSection>(job);
        return section && !JobProcessHelper::missingExports(*section).isEmpty();
    }
    if (job->getType() == qvdefs::TYPE_REGISTRATION) {
        return preProcessRegistration(job);
    }
    return true;
}

// True means the registration itself may be queued now. False can also mean that other jobs have
// to run first, and in that case they are queued from here.
bool MVCJobList::preProcessRegistration(std::shared_ptr<Element> job)
{
    TicTocHelper timer(QStringLiteral("MVCJobList::preProcessRegistration"));
    auto registration = std::dynamic_pointer_cast<ElementRegistration>(job);
    if (!registration) {
        return false;
    }
    const auto manager = ProjectManager::getInstance();
    // Comes before the checks below, so the registration is saved even when this call then refuses
    // the job.
    manager->saveRegistration();
    if (!registration->getChildren(qvdefs::TYPE_FEATUREFIND, false).isEmpty()) {
        return false;
    }
    QList<std::shared_ptr<ElementScan>> scans;
    {
        TicTocHelper scanTimer(QStringLiteral("Search Scan List"));
        for (const std::shared_ptr<Element> &element : registration->getChildren(qvdefs::TYPE_SCAN, true)) {
            if (auto scan = std::dynamic_pointer_cast<ElementScan>(element)) {
                scans << scan;
            }
        }
    }
    QList<std::shared_ptr<Element>> geodetic;
    {
        TicTocHelper geoTimer(QStringLiteral("Search Geo List"));
        geodetic = registration->getChildren(qvdefs::TYPE_GEODETIC, false);
    }
    // A single scan with fewer than three geodetic points becomes the origin itself, and no
    // feature search is added. Disabled points still count here because they are filtered out
    // further down: one scan with three points, one of them disabled, does not take this branch.
    if (scans.size() == 1 && geodetic.size() < 3) {
        manager->setOrigin(scans.first());
        return true;
    }
    // When feature searches had to be added, those are queued in place of the registration, which
    // is refused for this call.
    if (manager->addNecessaryFeatureFind(false)) {
        onProcessAll(qvdefs::TYPE_FEATUREFIND);
        return false;
    }
    // Disabled geodetic points do not count.
    for (int i = geodetic.size() - 1; i >= 0; --i) {
        const auto point = std::dynamic_pointer_cast<ElementGeodeticPoint>(geodetic.at(i));
        if (!point || (point->getStatus() & ElementFeature::STATUS_DISABLED)) {
            geodetic.removeAt(i);
        }
    }
    // With two or fewer points left and no origin chosen yet, the first scan that is neither
    // disabled nor virtual becomes the origin. Three enabled points, or an existing origin, leave
    // the choice untouched.
    if (geodetic.size() <= 2 && !manager->getOriginScan()) {
        for (const std::shared_ptr<ElementScan> &scan : scans) {
            if (!(scan->getRegStatus() & (ElementScan::REG_DISABLED | ElementScan::REG_VIRTUAL))) {
                manager->setOrigin(scan);
                break;
            }
        }
    }
    return true;
}

void MVCJobList::openJob(std::shared_ptr<Element> job)
{
    ElementProcessable *processable = processableOf(job);
    if (!processable || processable->getProcessStatus() != ElementProcessable::JOB_DONE) {
        return;
    }
    const auto manager = ProjectManager::getInstance();
    MainWindowServices *window = manager->getWindowServices();
    // Kept as a local copy, so the path is still usable in the transformation case after the
    // project has been closed.
    const QString output = processable->getOutputFile();
    switch (job->getType()) {
    case qvdefs::TYPE_SCAN: {
        auto scan = std::dynamic_pointer_cast<ElementScan>(job);
        // The limits, render types and planar setting are stored on the scan element, so they have
        // to be set before the view is opened from it.
        scan->setMaxVisRows(4096);
        scan->setMaxVisCols(8192);
        scan->setRenderTypes(qvdefs::SHEET_PANOREFLECTION | qvdefs::SHEET_PANOCOLOR);
        scan->setOpenPlanar(ConfigFileHandler::getInstance()->getBool(QStringLiteral("PanoramaOpenPlanar"), false));
        if (window) {
            window->openSinglePanoView(scan);
        }
        break;
    }
    case qvdefs::TYPE_SECTION:
    case qvdefs::TYPE_CYLINDRICALSECTION:
    case qvdefs::TYPE_POLYSECTION:
    case qvdefs::TYPE_CURVESECTION:
        if (window) {
            window->openLayoutFile(output, 1);
        }
        break;
    case qvdefs::TYPE_WEB:
    case qvdefs::TYPE_REGISTRATION:
    case qvdefs::TYPE_MERGER:
    case qvdefs::TYPE_PHOTOMATCH:
    case qvdefs::TYPE_CLOUDEXPORT:
        // The job is passed along so that its own project's folders serve for the check when no
        // project is open.
        openInDesktop(output, processable);
        break;
    case qvdefs::TYPE_MESH:
        manager->getSingletonView(qvdefs::VIEW_3DVIEW, nullptr);
        break;
    case qvdefs::TYPE_VOLUME:
        manager->getSingletonView(qvdefs::VIEW_3DVIEW, nullptr);
        openInDesktop(output, processable);
        break;
    case qvdefs::TYPE_VECTORIZERGROUP:
        // Opens the folder that holds the output instead of the file, so the suffix list does not
        // matter here.
        openInDesktop(QFileInfo(output).absolutePath(), processable);
        break;
    case qvdefs::TYPE_FEATUREFIND: {
        auto find = std::dynamic_pointer_cast<ElementFeatureFind>(job);
        // The result is looked at in the panorama of the scan that was searched. The display
        // settings of the scan case are not applied here.
        if (window && find && find->getScan()) {
            window->openSinglePanoView(find->getScan());
        }
        break;
    }
    case qvdefs::TYPE_TRANSFORM:
        // Only an existing project file replaces the open project.
        if (!output.endsWith(QLatin1String(".qvp"), Qt::CaseInsensitive) || !QFileInfo(output).isFile()) {
            qDebug().noquote() << "MVCJobList: the transformation's output is no project file:" << output;
            break;
        }
        // Closing comes first and can fail; the current project then stays and the new one is not
        // opened.
        if (!manager->closeProject()) {
            qWarning().noquote() << "MVCJobList: the project could not be closed; not opening" << output;
            break;
        }
        if (window) {
            window->openQvpProject(output, true);
        }
        break;
    default:
        break;
    }
}

void MVCJobList::onSelected(const QModelIndex &index)
{
    // A click that ends a drag in the 2D view does only that and does not select the row as well.
    if (endDrag()) {
        return;
    }
    const std::shared_ptr<Element> element = jobModel->getElement(index.row());
    ElementProcessable *job = processableOf(element);
    if (!job || job->getProcessStatus() == ElementProcessable::JOB_RUNS) {
        return;
    }
    const auto manager = ProjectManager::getInstance();
    MVCController2d *controller2d = manager->getMVCController2d();
    if (controller2d) {
        // Must come before setSelected below, or it could take the new selection away again.
        controller2d->clearSelection();
    }
    element->setSelected(true);
    if (job->getProcessStatus() == 0) {
        element->setActive(true);
        if (controller2d) {
            controller2d->setMode(element->getType(), element);
        }
    }
    // Comes last, so the model passes on the element with its selected and active flags already
    // set.
    if (MVCModelBase *model = manager->getMVCModel()) {
        model->updateElement(element, false);
    }
}

void MVCJobList::onOpen(const QModelIndex &index)
{
    openJob(jobModel->getElement(index.row()));
}

bool MVCJobList::eventFilter(QObject *watched, QEvent *event)
{
    // The dock filters its own events: only the Delete key is taken here.
    // Every other event reaches the dock once, through normal delivery.
    if (watched == this && event->type() == QEvent::ShortcutOverride &&
        static_cast<QKeyEvent *>(event)->key() == Qt::Key_Delete) {
        deleteSelected();
        return QDockWidget::event(event);
    }
    return QDockWidget::eventFilter(watched, event);
}

void MVCJobList::deleteSelected()
{
    qDebug().noquote() << " Delete JobList elements";
    const auto messages = StandardMessages::getInstance();
    messages->showMessage(4096, this);
    // Any answer other than yes leaves the elements and their files as they are.
    if (messages->finalize(4096) != kAnswerYes) {
        return;
    }
    const auto manager = ProjectManager::getInstance();
    MVCModelBase *model = manager->getMVCModel();
    // Taken before clearSelection below empties the selection. It holds the model's selected
    // elements, not the table's rows, so elements that are no jobs are deleted too. Without a
    // model the list is empty and the loop, which uses the model unchecked, does not run.
    const QList<std::shared_ptr<Element>> selected = model ? model->getSelectedElements()
                                                           : QList<std::shared_ptr<Element>>();
    if (MVCController2d *controller2d = manager->getMVCController2d()) {
        controller2d->clearSelection();
        controller2d->setMode(qvdefs::TYPE_SELECT, nullptr);
    }
    const bool removeFiles = ConfigFileHandler::getInstance()->getBool(QStringLiteral("RemoveFilesOnDelete"), false);
    for (const std::shared_ptr<Element> &element : selected) {
        if (removeFiles) {
            // Only a job whose output lies in the project's folders has its
            // files removed; a failed clean-up does not keep the element.
            ElementProcessable *job = processableOf(element);
            // Cleaning resolves ".." before the folder check: "/p/results/../x.dxf" becomes
            // "/p/x.dxf" and is judged by "/p". An element that is no job gives an empty path.
            const QString output = job ? QDir::cleanPath(job->getOutputFile()) : QString();
            if (job && !output.isEmpty() &&
                !ElementPaths::isInside(QFileInfo(output).absolutePath(), projectFolders(job))) {
                qWarning().noquote() << "MVCJobList: files outside the project are not removed:" << output;
            } else if (job) {
                // Also reached by a job without an output path. It has to run before the element
                // is removed from the model below.
                if (!job->cleanProcessed()) {
                    qDebug().noquote() << "MVCJobList: the files of" << element->getName()
                                       << "were not all removed";
                }
            }
        }
        // Runs for every selected element, whether its files were removed, refused or kept. The
        // list's shared pointer keeps the element alive during the call.
        model->removeElement(element, nullptr, true);
    }
}

// The project's standard views: the top, front and left layouts of the whole
// point cloud, built from the scan index and the configuration, and their
// regeneration.
#include "mainwindow/MainWindowQuarvind.h"

#include "ProjectManager.h"
#include "defs/ElementTypes.h"
#include "jobs/JobProcessHelper.h"
#include "jobs/MVCJobList.h"
#include "mvc/MVCModelBase.h"
#include "mvc/ViewStep.h"

#include "QvpFileHandler.h"
#include "StandardLayouts.h"
#include "config/ConfigFileHandler.h"
#include "defs/EnumTexts.h"
#include "elements/ElementBaseSection.h"
#include "index/ZRDx.h"
#include "util/Timing.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>
#include <QTimer>

#include <algorithm>
#include <cmath>

double MainWindowQuarvind::standardViewRange(double scanRange, const QList<double> &cubeSizes)
{
    return standardlayouts::viewRange(scanRange, cubeSizes);
}

double MainWindowQuarvind::standardTileResolution(int projectType)
{
    return standardlayouts::tileResolution(projectType);
}

QList<std::shared_ptr<ElementBaseSection>> MainWindowQuarvind::getStandardJobs()
{
    std::shared_ptr<ProjectManager> manager = ProjectManager::getInstance();
    std::shared_ptr<zrd::ZRDx> index = manager->getScanIndex();
    std::shared_ptr<QvpFileHandler> qvp = manager->getQvpFile();
    if (!index || !qvp) {
        qWarning().noquote() << "MainWindowQuarvind::getStandardJobs" << " No project open";
        return {};
    }
    // Where each scan's points lie: a scan whose file does not place its
    // points (world coordinates under an identity header) would otherwise
    // give views beside them. The level-of-detail data tell it for most
    // scans; reading a container takes a moment, and is done once while the
    // scan stays the same (opening a project asks for every standard view).
    static standardlayouts::ExtentCache extentCache;
    QApplication::setOverrideCursor(Qt::WaitCursor);
    // Each scan is read with the password that unlocked it.
    QHash<qint64, standardlayouts::PointExtent> extents;
    for (const qint64 id : index->getScanIDs()) {
        QString password = manager->scanPassword(*index, {id});
        extents.insert(standardlayouts::viewPointExtents(*index, {id}, password, &extentCache));
        password.fill(QChar(0));
    }
    QApplication::restoreOverrideCursor();
    QStringList notes;
    const QList<std::shared_ptr<ElementBaseSection>> jobs = standardlayouts::build(*index, *qvp, &extents, &notes);
    for (const QString &line : qAsConst(notes)) {
        qInfo().noquote() << QStringLiteral("Standard views: %1").arg(line);
    }
    for (const std::shared_ptr<ElementBaseSection> &layout : jobs) {
        layout->setQvpFile(qvp);
        layout->setZRDx(index);
    }
    return jobs;
}

bool MainWindowQuarvind::onGenerateStandardViews(bool forceAllNew)
{
    // Closes every view and replaces the standard layouts: one step.
    const ViewStep step;
    TicTocHelper timer(QStringLiteral("MainWindowQuarvind::onGenerateStandardViews"));
    qDebug().noquote() << "OnGenerateStandardViews: " << (forceAllNew ? "true" : "false");
    std::shared_ptr<ProjectManager> manager = ProjectManager::getInstance();
    std::shared_ptr<QvpFileHandler> qvp = manager->getQvpFile();
    if (!qvp) {
        return false;
    }
    MVCModelBase *model = manager->getMVCModel();
    QList<std::shared_ptr<Element>> layouts;
    if (model) {
        layouts = model->getElementsOfType(qvdefs::TYPE_SECTION);
    }
    auto *jobList = qobject_cast<MVCJobList *>(getDock(JobListDock));
    if (forceAllNew && jobList && jobList->getJobHelper()) {
        // The layouts that go leave the job queue before the running task is
        // stopped: else the job thread takes the next of them right after and
        // writes the files of a layout that no longer exists.
        const std::shared_ptr<JobProcessHelper> helper = jobList->getJobHelper();
        for (const std::shared_ptr<Element> &element : qAsConst(layouts)) {
            helper->takeFromQueue(element);
        }
    }
    ProjectManager::stopProcessing(true);
    QvpFileHandler::createQvpProject(qvp->getPath(), 1);

    if (model) {
        model->setEnabled(false);
        // Stopping may have handled queued reports: the list is read again.
        layouts = model->getElementsOfType(qvdefs::TYPE_SECTION);
    }
    if (forceAllNew) {
        manager->closeAllViews(true);
        for (const std::shared_ptr<Element> &element : qAsConst(layouts)) {
            const auto *processable = dynamic_cast<const ElementProcessable *>(element.get());
            const QString output = processable ? processable->getOutputFile() : QString();
            if (!qvp->removeLayoutReference(output)) {
                qWarning().noquote() << "Can not remove " << output;
            }
            if (model) {
                model->removeElement(element, nullptr, true);
            }
        }
        layouts.clear();
    }
    if (model) {
        model->setEnabled(true);
    }

    for (const std::shared_ptr<ElementBaseSection> &layout : getStandardJobs()) {
        const int projection = layout->getViewProjection();
        const bool present = std::any_of(layouts.begin(), layouts.end(), [projection](const auto &element) {
            const auto *existing = dynamic_cast<const ElementBaseSection *>(element.get());
            return existing && existing->isStandardView() && existing->getViewProjection() == projection;
        });
        if (present) {
            qDebug().noquote() << "... found ";
            continue;
        }
        qDebug().noquote() << "... added " << qvdefs::projection2QString(projection);
        qvp->addLayoutReference(QFileInfo(layout->getOutputFile()).completeBaseName(), layout->getOutputFile(), true);
        if (model) {
            model->updateElement(layout, false);
        }
    }
    qvp->save(qvp->getPath());

    if (jobList) {
        QTimer::singleShot(0, jobList, [jobList]() { jobList->onProcessAll(); });
    }
    for (int dock : {int(JobEditorDock), int(JobListDock)}) {
        if (QWidget *widget = getDock(dock)) {
            widget->show();
        }
    }
    return true;
}

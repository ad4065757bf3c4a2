// Archiving the open project into one zip file (optionally deleting the
// project afterwards) and the ordered close of the application.
#include "mainwindow/MainWindowQuarvind.h"

#include "ProjectManager.h"
#include "QvpFileHandler.h"
#include "defs/ElementTypes.h"
#include "files/ZipArchive.h"
#include "jobs/CutShortJobs.h"
#include "jobs/MVCJobList.h"
#include "widgets/FileChooser.h"
#include "mainwindow/ProjectArchive.h"
#include "messages/MessageCodes.h"
#include "settings/ConfigSave.h"
#include "messages/QuestionMessage.h"
#include "messages/StandardMessages.h"
#include "mvc/ViewStep.h"
#include "widgets/CopyDir.h"

#include <QApplication>
#include <QDebug>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>

#include <memory>

namespace {

constexpr int kQuestionDelete = 243;
constexpr int kQuestionClose = 602;

} // namespace

void MainWindowQuarvind::onArchiveProject()
{
    auto manager = ProjectManager::getInstance();
    const std::shared_ptr<QvpFileHandler> project = manager->getQvpFile();
    if (!project) {
        return;
    }
    const QFileInfo projectFile(project->getPath());
    const QString filter = tr("All supported") + QStringLiteral(" (*.zip);; ZIP (*.zip)");
    const QString proposed =
        projectFile.absolutePath() + QLatin1Char('/') + projectFile.completeBaseName() + QStringLiteral(".zip");
    QString archive = filechooser::saveFile(QApplication::activeWindow(), tr("Archive project"), proposed, filter);
    if (archive.isEmpty()) {
        return;
    }
    if (!archive.toLower().endsWith(QLatin1String(".zip"))) {
        archive += QStringLiteral(".zip");
    }

    const QStringList folders = projectarchive::folders(*project);
    if (projectarchive::insideFolders(archive, folders)) {
        StandardMessages::getInstance()->showMessage(kMessageIntoItself, QApplication::activeWindow());
        return;
    }
    const QStringList entries = folders + QStringList{projectFile.absoluteFilePath()};
    qDebug().noquote() << QStringLiteral("Files into ZIP:") << entries;

    auto messages = StandardMessages::getInstance();
    messages->showMessage(kMessageCopying, QApplication::activeWindow());
    if (!qvdefs::createTMPZipFile(archive, entries)) {
        qWarning().noquote() << QStringLiteral("Failed to create Zip file");
        messages->finalize(kMessageCopying);
        messages->showMessage(kMessageNotWritten, this);
        return;
    }
    qDebug().noquote() << QStringLiteral("Zip successful created: ") + archive;
    messages->finalize(kMessageCopying);

    // Only the project's own folders and its file go; the question names them.
    const QStringList doomed = projectarchive::deletable(*project, folders);
    if (QuestionMessage::question(kQuestionDelete, QApplication::activeWindow(), QMessageBox::Yes | QMessageBox::No,
                                  {QVariant(doomed)})
        != QMessageBox::Yes) {
        return;
    }
    // The removal below runs events: an opening of the project asked for
    // meanwhile waits until its files are gone (and then says so).
    const ViewStep step;
    if (!manager->closeProject()) {
        return;
    }
    for (const QString &entry : doomed) {
        CopyDir remover(QApplication::activeWindow());
        remover.addDir(entry);
        remover.setRemoveFolders(true);
        remover.start(1);
        while (!remover.wait(25)) {
            QCoreApplication::processEvents();
        }
        QCoreApplication::processEvents();
        if (remover.getErrorCode() != 0) {
            qWarning().noquote() << QStringLiteral("Archive: could not remove ") + entry;
        }
    }
}

void MainWindowQuarvind::onApplicationClose()
{
    // Asked for while a step holds the views (an opening, a close, the 3D
    // view, a job's report), the question comes once it has ended.
    if (ViewStep::busy()) {
        ViewStep::later(this, QStringLiteral("exit"), [this] { onApplicationClose(); });
        return;
    }
    auto *jobs = qobject_cast<MVCJobList *>(getDock(JobListDock));
    // A running job counts as processing: a layout job's converter is no
    // task of the project manager's.
    const bool busy = ProjectManager::isProcessing() || (jobs && jobs->isRunningJobs());
    if (busy) {
        // The question names what the end stops: the jobs of the run that
        // have not ended, else the processing task outside the Job List.
        QStringList stopped = jobs ? jobs->unfinishedJobs() : QStringList();
        const bool namesJobs = !stopped.isEmpty();
        if (stopped.isEmpty()) {
            stopped << tr("a processing task");
        }
        // Jobs end, and queued ones start, while the question is open: it
        // names what the end would stop when it is answered. The rows have
        // no signal for that, so they are looked at four times a second.
        const auto keepCurrent = [jobs, namesJobs, stopped](QObject &box, const QuestionMessage::Retell &retell) {
            if (!namesJobs) {
                return;
            }
            auto *look = new QTimer(&box);
            auto told = std::make_shared<QStringList>(stopped);
            connect(look, &QTimer::timeout, &box, [jobs = QPointer<MVCJobList>(jobs), told, retell] {
                const QStringList now = jobs ? jobs->unfinishedJobs() : QStringList();
                if (now != *told) {
                    *told = now;
                    retell({QVariant(now)});
                }
            });
            look->start(250);
        };
        if (QuestionMessage::question(kQuestionClose, this, QMessageBox::Yes | QMessageBox::No, {QVariant(stopped)},
                                      keepCurrent)
            != QMessageBox::Yes) {
            return;
        }
    }
    closeApplication();
}

void MainWindowQuarvind::onExitSignal()
{
    ViewStep::runOrWait(this, QStringLiteral("exit on a stop signal"), [this] { closeApplication(); });
}

QStringList MainWindowQuarvind::keepWithoutDisplay()
{
    QStringList kept;
    const auto manager = ProjectManager::getInstance();
    const std::shared_ptr<QvpFileHandler> project = manager->getQvpFile();
    if (!project || !manager->getMVCModel()) {
        return kept;
    }
    // Noted when they were queued already; noted once more in case the
    // configuration was not written since.
    if (auto *jobs = qobject_cast<MVCJobList *>(getDock(JobListDock))) {
        const QStringList unfinished = jobs->unfinishedOutputs();
        if (!unfinished.isEmpty()) {
            cutshortjobs::note(project->getPath(), unfinished);
            kept << QStringLiteral("the jobs that had not ended, noted for the next opening: ")
                        + unfinished.join(QStringLiteral(", "));
        }
    }
    const QStringList failed = manager->unsavedLayouts(false);
    kept << (failed.isEmpty() ? QStringLiteral("the annotations of the project's layouts, written")
                              : QStringLiteral("the annotations of the project's layouts, written except to: ")
                                    + failed.join(QStringLiteral(", ")));
    return kept;
}

void MainWindowQuarvind::closeApplication()
{
    const ViewStep step;
    // The steps below run events: a start-up step still pending must not
    // put up its dialog there.
    dropPendingStartUpSteps();
    auto *jobs = qobject_cast<MVCJobList *>(getDock(JobListDock));
    // Tasks that do not stop in time keep the window open; the wait that
    // gave up has shown message 204. Closing the project below stops the
    // jobs and empties their queue.
    if (jobs && ProjectManager::isProcessing()) {
        jobs->onProcessAll(qvdefs::TYPE_ABSTRACT);
        if (ProjectManager::isProcessing()) {
            return;
        }
    }
    if (!ProjectManager::stopProcessing(true)) {
        return;
    }
    if (!onCloseProjectFile()) {
        return;
    }
    // The session's settings are written while the user can still be told
    // that they could not be.
    saveConfiguration(this);
    // What waited for the end (an opening, the 3D view) no longer comes.
    ViewStep::dropWaiting();
    QTimer::singleShot(25, qApp, &QCoreApplication::quit);
}

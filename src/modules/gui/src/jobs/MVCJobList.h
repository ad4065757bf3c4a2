#pragma once

#include "defs/ElementTypes.h"
#include "jobs/JobViewPlaces.h"
#include "mvc/MVCViewBase.h"

#include <QDockWidget>
#include <QHash>
#include <QList>
#include <QModelIndex>
#include <QPair>
#include <QSet>
#include <QString>
#include <QStringList>

#include <memory>

class Element;
class ElementProcessable;
class JobProcessHelper;
class JobTableModel;
class QPushButton;
class QTableView;
class QVBoxLayout;

// The "Job List" dock: one row per job of the open project (every element
// that is processable), in creation order. It queues jobs on the job
// thread, stops them, and reacts to the states the job thread reports.
// A view of the project's model; GUI thread only.
class MVCJobList : public QDockWidget, public MVCViewBase
{
    Q_OBJECT
public:
    explicit MVCJobList(QWidget *parent = nullptr);
    ~MVCJobList() override;

    bool eventFilter(QObject *watched, QEvent *event) override;

    virtual bool isShowHidden();
    virtual void setShowHidden(bool show);

    void clearViewBase() override;
    void updateElement(std::shared_ptr<Element> element) override;
    void removeElement(std::shared_ptr<Element> element) override;

    JobTableModel *getJobModel() const { return jobModel; }
    QTableView *getTable() const { return w_joblist; }
    QPushButton *getProcessAllButton() const { return pb_processall; }

    // Opens the result of a finished job in the way that suits its type.
    void openJob(std::shared_ptr<Element> job);
    // Hands a file or folder of the open project's folders (else of the
    // job's project) to the desktop's default application: folders and
    // documents, images, CAD and text files only; anything else is refused
    // with a log line.
    static bool openInDesktop(const QString &path, const ElementProcessable *job = nullptr);

    // Whether the job thread runs (a job, or its queue being taken).
    bool isRunningJobs() const;
    // The jobs of the current run that have not ended, as the rows name
    // them, each marked running or queued.
    QStringList unfinishedJobs() const;
    // Empties the queue and stops the running job as its Stop button does,
    // then waits until the thread has ended: the rows of the jobs that did
    // not end show them idle, and no job starts afterwards. The thread's
    // reports of the stopped run find nothing: they are dropped. The jobs
    // that were stopped or never started stay noted for the project's next
    // opening (resumeCutShortJobs), those that ended before the stop are
    // forgotten. False when the thread still runs after timeoutMs. Closing
    // a project calls this before anything is released.
    bool stopAllJobs(int timeoutMs);
    // Queues again the jobs of the project file that had not run to their
    // end when the program or the project last ended (found by their output
    // files among the rows; those not found are named in the log and
    // forgotten), then tells the user which jobs run again and why (397).
    // Nothing while another project (or none) is open. The number queued.
    int resumeCutShortJobs(const QString &projectFile);
    // Output files of the jobs of the current run that have not ended
    // (running or queued), as the notes keep them.
    QStringList unfinishedOutputs() const;

    // Tests run jobs on a thread of their own.
    void setJobHelper(std::shared_ptr<JobProcessHelper> helper);
    std::shared_ptr<JobProcessHelper> getJobHelper() const { return jobHelper; }

public slots:
    void updateViewMode();
    void onUpdateStatusElement(std::shared_ptr<Element> element, QString text, float part, float base);
    bool preProcess(std::shared_ptr<Element> job);
    bool preProcessRegistration(std::shared_ptr<Element> job);
    void onProcessAll(int type = qvdefs::TYPE_ABSTRACT);
    void onProcessElem(std::shared_ptr<Element> element);
    void onProcessRow(int row);
    void onJobStateChanged(std::shared_ptr<Element> element, int code);
    void onSelected(const QModelIndex &index);
    void onOpen(const QModelIndex &index);

private:
    void connectHelper();
    // Starts the job thread when it does not run; the jobs queued since the
    // last start are noted for the project's next opening first.
    void startThread();
    // The job's output file is forgotten by the notes: it has run to its
    // end, or the user took it out of the run (byUser). A job the opening
    // runs again for the last run stays noted when the user stops it: its
    // results are still missing.
    void forgetNote(const ElementProcessable *job, bool byUser = false);
    // Queues the row's job for the run as "Process all" does; false when it
    // was not queued (refused by its preparation, or queued already).
    bool queueJob(const std::shared_ptr<Element> &element);
    // Handles the reports that wait, one after the other, each as a step of
    // its own (see onJobStateChanged).
    void handleReports();
    // The end of a run: the table, the button and the run's notes as before
    // it.
    void endRun();
    // Ends a 2D tool action that is being dragged; true when there was one.
    bool endDrag();
    // What one report of the job thread asks for (onJobStateChanged).
    void handleJobState(const std::shared_ptr<Element> &element, int code);
    void onJobFinished(const std::shared_ptr<Element> &element);
    void onRegistrationPrepared(const std::shared_ptr<Element> &element);
    void onQueueFinished();
    void deleteSelected();

    bool showHidden = false;
    // Output files of the jobs queued since the last note, noted when the
    // thread is started (one configuration write per run, not per job).
    QStringList queuedOutputs;
    // The notes of the open project as they were before this opening
    // noted jobs of its own (those the opening is to run again), and the
    // project they are of (empty once it closes).
    QStringList notesAtOpening;
    QString notesOfProject;
    // The jobs this opening runs again for the last run (as the notes
    // compare them).
    QSet<QString> resumedThisOpening;
    // Jobs whose layout files are missing are reported once per run of the
    // queue (opening a project queues the three standard views at once).
    bool missingLayoutReported = false;
    // True while that report is open: the queue's end can arrive inside its
    // event loop and must not make the run's next failure report again.
    bool missingLayoutShowing = false;
    // The jobs of the current run for which nothing was computed, named in
    // one message when the queue has run empty.
    QStringList notComputedJobs;
    // The layout jobs of the current run the scan converter did not
    // compute, each with its reason, named in one message when the queue
    // has run empty.
    QStringList refusedLayouts;
    // The jobs of the current run that failed because a program computing
    // them ended abnormally (by a signal, or with a code and no reason),
    // each with how it ended, named in one message when the queue has run
    // empty.
    QStringList abnormalJobs;
    // The job thread's reports not handled yet, in the order sent, and
    // whether one is being handled: each is handled to its end before the
    // next (see onJobStateChanged).
    QList<QPair<std::shared_ptr<Element>, int>> pendingReports;
    bool handlingReports = false;
    // The waiting reports are to be handled once the step in progress (an
    // opening, a close, the 3D view) has ended.
    bool reportsWaiting = false;
    // Layout file -> the place of its view when a job closed it, so that the
    // view opened again after the job keeps its tab.
    QHash<QString, int> viewPlaces;
    // Layout files whose view was the active one when a job closed it: that
    // view is the active one again once the job has opened it anew; any
    // other view a job opens leaves the user in the view they are in.
    QSet<QString> activeJobViews;
    // Where the views a job closed stood over their sheets: a view opened
    // again after its job shows what it showed.
    JobViewPlaces jobViewPlaces;
    // Layout files whose view a job left open: it does not compute them
    // again.
    QSet<QString> keptJobViews;
    std::shared_ptr<JobProcessHelper> jobHelper;
    JobTableModel *jobModel = nullptr; // owned, no Qt parent
    QWidget *dockWidgetContents = nullptr;
    QVBoxLayout *verticalLayout_3 = nullptr;
    QTableView *w_joblist = nullptr;
    QPushButton *pb_processall = nullptr;
};

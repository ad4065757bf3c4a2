#pragma once

#include <QMutex>
#include <QString>
#include <QStringList>

#include <atomic>
#include <functional>
#include <memory>

class LODScanRunner;
class ProjectFolders;
class RunJournal;
class RunLock;
class ScanSourceProperties;

// The converter's project form: a complete project from scan files.
//
//   <dir>/<name>.qvp                        the project file (written last)
//   <dir>/<name>_PointCloud/<name>.zrdx     the scan index and containers,
//                                           with level-of-detail data per scan
//   <dir>/<name>_Results/...                 results folders; the ortho folder
//                                           holds the three standard views
//
// The folders are those of QvpFileHandler::createQvpProject; the scans keep
// the poses their files carry (as an import of registered scans does); the
// level-of-detail data come from the builder of the 3D view's job; the
// standard views are the main window's (top, front, left) rendered with
// every sheet the scans allow and entered as standard layout references.
// The views are fitted to where the scans' points lie as well as to their
// poses (standardlayouts::build), and what that fitting did, and every scan
// left out of the views, is reported. An existing project file, scan index
// or standard view is never overwritten, and a run that fails or is stopped
// removes what it made and nothing else: the files it wrote, then the folders
// it created once they are empty (what another program put into the
// project's folders meanwhile stays). Views that cannot be rendered once the scans are
// converted do not cost the project: it is kept without them. Each view is
// rendered under its own lock (RunLock of its layout file), as every
// render of it is; a view's folders that are there already and hold no
// file a render writes or removes (another program's files) are rendered
// into around what they hold. That a view cannot be made there is found
// before the scans are converted.
class ProjectMaker
{
public:
    // One line of progress for the terminal.
    using Report = std::function<void(const QString &line)>;

    explicit ProjectMaker(Report report);
    // finishRun()
    virtual ~ProjectMaker();
    ProjectMaker(const ProjectMaker &) = delete;
    ProjectMaker &operator=(const ProjectMaker &) = delete;

    bool make(const QString &projectPath, const QStringList &scanFiles,
              const std::shared_ptr<ScanSourceProperties> &properties, const QString &password);
    QString error() const { return m_error; }
    // After a make() that succeeded: empty when the project has its standard
    // views, else why they could not be made (the project is kept without
    // them; the program makes them when it opens it).
    QString viewsMissing() const { return m_viewsMissing; }
    // After a make() that succeeded, once everything of the run is said: the
    // record of the run goes, then its lock. Until then a run of the same
    // project after this one was killed finds the project completed by it.
    void finishRun();
    // Asks a running make() to stop: it then removes what it made and fails.
    // May be called from any thread.
    void stop();

protected:
    // Called once the run has checked the project's place (before it makes
    // the folders that are missing), once the folders are made (or found)
    // and held, before the run writes anything into them, and once the run
    // has written all but the project file, before it checks that every
    // folder is still the one it made. What another account does at these
    // moments is what the run's folders held from their making are for.
    virtual void placeChecked() {}
    virtual void foldersHeld() {}
    virtual void beforePlacing() {}

private:
    struct Run;
    bool fail(const QString &error);
    // The steps of make(), in their order; each false (error set) ends the
    // run, having taken back what it made.
    bool checkTarget(Run &run);
    bool lockProject(Run &run);
    bool holdPointCloud(Run &run);
    enum class Record { Fresh, Completed, Failed };
    Record takeUpRecord(Run &run);
    bool checkFree(Run &run);
    bool startRecord(Run &run);
    bool holdFolders(Run &run);
    bool convertScans(Run &run);
    bool buildLevelsOfDetail(Run &run);
    bool lockViews(Run &run, QString *viewsRefused);
    bool renderViews(Run &run);
    bool placeProject(Run &run);
    bool undo(Run &run, const QString &error);

    Report m_report;
    QString m_error;
    QString m_viewsMissing;
    std::atomic<bool> m_stop{false};
    // The level-of-detail build in hand, which a stop is passed on to.
    QMutex m_runnerMutex;
    LODScanRunner *m_runner = nullptr;
    // The run's lock and record, kept past a make() that succeeded until
    // finishRun().
    std::unique_ptr<RunLock> m_lock;
    std::unique_ptr<RunJournal> m_journal;
    std::unique_ptr<ProjectFolders> m_folders;
};

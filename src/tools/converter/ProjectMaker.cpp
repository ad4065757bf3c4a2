#include "ProjectMaker.h"

#include "ProjectFolders.h"
#include "RemoveOnThrow.h"
#include "RunJournal.h"
#include "RunLock.h"
#include "ScanConverter.h"

#include "QvpFileHandler.h"
#include "StandardLayouts.h"
#include "defs/Constants.h"
#include "defs/ElementTypes.h"
#include "defs/SheetTypes.h"
#include "elements/ElementBaseSection.h"
#include "elements/ElementScan.h"
#include "files/AtomicFile.h"
#include "index/ZRDx.h"
#include "layout/LayoutFileWriter.h"
#include "layout/LayoutRenderer.h"
#include "lod/LODScanRunner.h"
#include "platform/FileTrust.h"
#include "source/ScanSourceProperties.h"

#include <QDebug>
#include <QDeadlineTimer>
#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <exception>
#include <functional>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

const QString kStopped = QStringLiteral("stopped; the project was not made and what the run had made is removed");

bool existsOrLink(const QString &path)
{
    const QFileInfo info(path);
    return info.exists() || info.isSymLink();
}

QStringList entriesOf(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
}

// The folders and files the run makes are never more open than the folder
// they are made in: no one but the owner may write them where that folder
// gives its group no write, and others never may. The mask is the
// process's, so it holds for every thread of the run; it is set back when
// the run ends.
class RunMask
{
public:
    explicit RunMask(const QString &existingFolder)
    {
        struct stat st {};
        // Read by setting the strictest mask meanwhile, so that nothing
        // made by another thread in between comes out more open.
        m_old = ::umask(S_IRWXG | S_IRWXO);
        mode_t mask = m_old | S_IWOTH;
        if (::stat(QFile::encodeName(existingFolder).constData(), &st) != 0 || !(st.st_mode & S_IWGRP)) {
            mask |= S_IWGRP;
        }
        ::umask(mask);
        m_mask = mask;
    }
    ~RunMask() { ::umask(m_old); }
    mode_t mask() const { return m_mask; }
    RunMask(const RunMask &) = delete;
    RunMask &operator=(const RunMask &) = delete;

private:
    mode_t m_old = 0;
    mode_t m_mask = 0;
};

// How long the views wait at most for another run of one of them to end.
constexpr qint64 kLongestViewWaitMs = qint64(2) * 60 * 60 * 1000;

// Why a standard view cannot be rendered at kvoPath without writing over
// or removing what is there: its layout file, a link in place of one of
// its folders, or files of a render in them. Empty when the view's folders
// are missing or hold only what a render leaves alone (another program's
// files), which the render goes around.
QString viewTaken(const QString &kvoPath)
{
    if (existsOrLink(kvoPath)) {
        return QStringLiteral("%1 exists; name a new project").arg(QDir::toNativeSeparators(kvoPath));
    }
    for (const QString &folder : LayoutFileWriter::renderFolders(kvoPath)) {
        const QFileInfo info(folder);
        if (info.isSymLink() || (info.exists() && !info.isDir())) {
            return QStringLiteral("%1 exists and is no folder; name a new project, or remove it to make this one")
                .arg(QDir::toNativeSeparators(folder));
        }
    }
    QStringList files = LayoutFileWriter::renderFilesIn(kvoPath);
    if (!files.isEmpty()) {
        for (QString &file : files) {
            file = QDir::toNativeSeparators(file);
        }
        return QStringLiteral("the folders of the view %1 hold files of a render without their layout file (%2); "
                              "name a new project, or remove them to make this one")
            .arg(QDir::toNativeSeparators(kvoPath), files.join(QStringLiteral(", ")));
    }
    return QString();
}

} // namespace

ProjectMaker::ProjectMaker(Report report) : m_report(std::move(report)) {}

ProjectMaker::~ProjectMaker()
{
    finishRun();
}

void ProjectMaker::finishRun()
{
    if (m_journal) {
        m_journal->finish();
    }
    m_journal.reset();
    m_folders.reset();
    m_lock.reset();
}

bool ProjectMaker::fail(const QString &error)
{
    m_error = error;
    m_journal.reset();
    m_folders.reset();
    m_lock.reset();
    return false;
}

void ProjectMaker::stop()
{
    m_stop = true;
    QMutexLocker lock(&m_runnerMutex);
    if (m_runner) {
        m_runner->setTryStop(true);
    }
}

// What the steps of one make() share.
struct ProjectMaker::Run {
    QStringList scanFiles;
    std::shared_ptr<ScanSourceProperties> properties;
    QString password;
    QString path;    // the project file, absolute
    QString name;    // its base name
    QString existing; // the nearest folder above the project that is there
    mode_t mask = 022; // what the run makes is made with
    // The folders above the project the run makes (the lock first), and
    // those the run before made that this one takes up.
    QStringList madeAbove;
    QStringList inherited;
    std::unique_ptr<QvpFileHandler> project;
    QString indexPath; // as named
    int pointCloud = -1; // held folders
    int results = -1;
    QList<LayoutRenderer::View> views;
    std::vector<std::unique_ptr<RunLock>> viewLocks;
    std::shared_ptr<zrd::ZRDx> index;
    QList<qint64> ids;
    QList<std::shared_ptr<ElementBaseSection>> layouts;
};

bool ProjectMaker::make(const QString &projectPath, const QStringList &scanFiles,
                        const std::shared_ptr<ScanSourceProperties> &properties, const QString &password)
{
    Run run;
    run.scanFiles = scanFiles;
    run.properties = properties;
    run.password = password;
    run.path = QFileInfo(projectPath).absoluteFilePath();
    if (!checkTarget(run)) {
        return false;
    }
    const RunMask mask(run.existing);
    run.mask = mask.mask();
    finishRun();
    if (!lockProject(run) || !holdPointCloud(run)) {
        return false;
    }
    switch (takeUpRecord(run)) {
    case Record::Completed:
        return true;
    case Record::Failed:
        return false;
    case Record::Fresh:
        break;
    }
    if (!checkFree(run)) {
        return false;
    }
    placeChecked();
    if (!startRecord(run)) {
        return false;
    }
    // An exception (out of memory) from any step below takes back what the
    // run made, as a failure does, before it reaches the caller; the locals
    // of the steps (index, runners, renderer) have let go of their files by
    // then.
    const RemoveOnThrow undoOnThrow([this, &run] {
        try {
            undo(run, QStringLiteral("out of memory"));
        } catch (...) {
        }
    });
    return holdFolders(run) && convertScans(run) && buildLevelsOfDetail(run) && renderViews(run) &&
           placeProject(run);
}

bool ProjectMaker::checkTarget(Run &run)
{
    const QFileInfo projectInfo(run.path);
    if (projectInfo.suffix().compare(QLatin1String("qvp"), Qt::CaseInsensitive) != 0) {
        return fail(QStringLiteral("the project file must end with .qvp: %1").arg(run.path));
    }
    run.name = projectInfo.completeBaseName();
    if (run.name.isEmpty()) {
        return fail(
            QStringLiteral("the project file needs a name before .qvp: %1").arg(QDir::toNativeSeparators(run.path)));
    }
    // The folders above the project that are missing: the run makes them
    // (the lock first), and takes them back where it leaves them empty.
    run.existing = projectInfo.absolutePath();
    while (!existsOrLink(run.existing)) {
        run.madeAbove.prepend(run.existing);
        const QString up = QFileInfo(run.existing).path();
        if (up == run.existing) {
            break;
        }
        run.existing = up;
    }
    return true;
}

bool ProjectMaker::lockProject(Run &run)
{
    // One run at a time makes a project: a second one would write into the
    // same folders and index, and both would report success.
    m_lock = std::make_unique<RunLock>(run.path);
    if (!m_lock->tryLock()) {
        if (!m_lock->error().isEmpty()) {
            return fail(QStringLiteral("%1; the project was not made").arg(m_lock->error()));
        }
        return fail(QStringLiteral("another run (%1) is making %2")
                        .arg(m_lock->holderText(), QDir::toNativeSeparators(run.path)));
    }
    for (const QString &folder : m_lock->madeFolders()) {
        if (!run.madeAbove.contains(folder)) {
            run.madeAbove << folder;
        }
    }
    return true;
}

bool ProjectMaker::holdPointCloud(Run &run)
{
    // The point cloud folder holds the lock and the record: it is the one
    // whose lock file is the lock's, made for this run or, one that was
    // there, the user's and one no other account can change (a folder others
    // may write with the sticky bit keeps the user's files the user's): what
    // the run puts into another's folder is that account's to move, copy or
    // replace.
    m_folders = std::make_unique<ProjectFolders>();
    m_folders->setMask(run.mask);
    QString why;
    if (!m_folders->openProjectFolder(QFileInfo(run.path).absolutePath(), &why)) {
        return fail(QStringLiteral("%1; the project was not made").arg(why));
    }
    const QString lockFolder = QDir::cleanPath(RunLock::lockFolder(run.path));
    run.pointCloud = m_folders->hold(-1, run.name + QStringLiteral("_PointCloud"), run.madeAbove.contains(lockFolder), &why);
    if (run.pointCloud < 0) {
        return fail(why);
    }
    if (!m_lock->isLockIn(m_folders->folder(run.pointCloud).fd)) {
        return fail(QStringLiteral("%1 was renamed or replaced while the run wrote it; the project was not made")
                        .arg(QDir::toNativeSeparators(lockFolder)));
    }
    run.madeAbove.removeAll(lockFolder);
    return true;
}

ProjectMaker::Record ProjectMaker::takeUpRecord(Run &run)
{
    // What the run makes is entered in its journal, so that what a killed
    // run left is taken back by the next one.
    m_journal = std::make_unique<RunJournal>(run.path);
    RunJournal &journal = *m_journal;
    journal.useProjectFolder(m_folders->projectFd());
    QString why;
    if (!journal.load(&why)) {
        fail(why);
        return Record::Failed;
    }
    const bool unfinished = QFileInfo::exists(journal.path());
    struct stat st {};
    const int placed = ::openat(m_folders->projectFd(), QFile::encodeName(QFileInfo(run.path).fileName()).constData(),
                                O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (placed >= 0 || existsOrLink(run.path)) {
        bool completed = false;
        const bool seen = placed >= 0 && ::fstat(placed, &st) == 0;
        if (unfinished) {
            completed = seen && journal.placedProject(placed, st, &why);
            if (!completed && why.isEmpty()) {
                why = QStringLiteral("%1 is no file the run placed").arg(QDir::toNativeSeparators(run.path));
            }
        }
        if (placed >= 0) {
            ::close(placed);
        }
        if (completed) {
            // The run before was killed after it placed its project file,
            // which it writes last: the project is complete.
            journal.finish();
            m_report(QStringLiteral("Project: %1 (completed by the run before)").arg(run.path));
            return Record::Completed;
        }
        if (unfinished) {
            // Another account's file in a folder open to all is not the
            // user's to remove.
            const QString remover = seen && st.st_uid != ::geteuid() && st.st_uid != 0
                                        ? QStringLiteral("ask %1 to remove %2").arg(qvplatform::ownerText(st))
                                        : QStringLiteral("remove %2");
            fail(QStringLiteral("%1; the record %2 of the unfinished run and what it names are kept; name a new "
                                "project, or %3 and run the same command again to take back what the unfinished run "
                                "left")
                     .arg(why, QDir::toNativeSeparators(journal.path()),
                          remover.arg(QDir::toNativeSeparators(run.path))));
        } else {
            fail(QStringLiteral("%1 exists; name a new project").arg(QDir::toNativeSeparators(run.path)));
        }
        return Record::Failed;
    }
    // A project file whose write was killed leaves its temporary file.
    AtomicFile::removeStaleTemporaries(qvplatform::throughFolder(m_folders->projectFd(), QFileInfo(run.path).fileName()));
    if (unfinished) {
        m_report(QStringLiteral("Taking back what an unfinished run of this project left"));
        // The folders that run made and the lock keeps belong to this run.
        run.inherited = journal.takeBack(QDir::cleanPath(RunLock::lockFolder(run.path)));
        if (run.inherited.contains(m_folders->folder(run.pointCloud).path)) {
            m_folders->adopt(run.pointCloud);
        }
        for (const QString &folder : journal.replacedFolders()) {
            m_report(QStringLiteral("%1 is not the folder the unfinished run made (it was renamed or replaced since): "
                                    "nothing in it was removed")
                         .arg(QDir::toNativeSeparators(folder)));
        }
    }
    return Record::Fresh;
}

bool ProjectMaker::checkFree(Run &run)
{
    run.project = std::make_unique<QvpFileHandler>(run.path);
    QvpFileHandler &project = *run.project;
    run.indexPath = project.getPointCloudFolder() + run.name + QStringLiteral(".zrdx");
    const QFileInfo indexInfo(run.indexPath);
    if (indexInfo.exists() && indexInfo.size() > 0) {
        // Not made by a run of the converter that it can tell as its own.
        return fail(QStringLiteral("%1 exists, but not the project file; name a new project, or remove %2 and %3 "
                                   "to make this one again")
                        .arg(QDir::toNativeSeparators(run.indexPath),
                             QDir::toNativeSeparators(QDir::cleanPath(project.getPointCloudFolder())),
                             QDir::toNativeSeparators(QDir::cleanPath(project.getResultFolder()))));
    }
    // A standard view the run could not write is found now, not once the
    // scans are converted.
    for (const QString &view : standardlayouts::viewFiles(project)) {
        const QString taken = viewTaken(view);
        if (!taken.isEmpty()) {
            return fail(taken);
        }
    }
    return true;
}

bool ProjectMaker::startRecord(Run &run)
{
    RunJournal &journal = *m_journal;
    const ProjectFolders::Folder &pointCloud = m_folders->folder(run.pointCloud);
    QString why;
    if (!journal.start(pointCloud.fd, &why)) {
        return fail(why);
    }
    // Outermost first: the folders above the project, then the point cloud
    // folder as the run holds it.
    std::stable_sort(run.madeAbove.begin(), run.madeAbove.end(),
                     [](const QString &a, const QString &b) { return a.size() < b.size(); });
    bool entered = true;
    for (const QString &folder : qAsConst(run.madeAbove)) {
        entered = entered && journal.add(RunJournal::Folder, folder, &why);
    }
    entered = entered && (pointCloud.made ? journal.addMadeFolder(pointCloud.path, pointCloud.st, &why)
                                          : journal.addHeldFolder(pointCloud.path, pointCloud.st, &why));
    // The index's numbered backups that are there stay.
    const QRegularExpression backupName(QStringLiteral("^%1_\\d+\\.bak$").arg(QRegularExpression::escape(run.name)));
    for (const QString &entry : entriesOf(qvplatform::throughFolder(pointCloud.fd))) {
        if (backupName.match(entry).hasMatch()) {
            entered = entered && journal.add(RunJournal::KeptBackup, pointCloud.path + QLatin1Char('/') + entry, &why);
        }
    }
    entered = entered && journal.add(RunJournal::Index, run.indexPath, &why);
    if (!entered) {
        journal.takeBack();
        return fail(why);
    }
    return true;
}

bool ProjectMaker::holdFolders(Run &run)
{
    // The project's other folders, each made (or taken) in the one that
    // holds it and entered with its identity; from here on every write
    // reaches them through what was opened.
    RunJournal &journal = *m_journal;
    const QString lod = QString(qvdefs::LevelOfDetailFolder).chopped(1);
    const QString previews = QString(qvdefs::PreviewsFolder).chopped(1);
    const QString results = QString(qvdefs::ProjectResultsFolder).chopped(1);
    const struct {
        int *parent;
        QString name;
        int *index;
    } folders[] = {
        {&run.pointCloud, lod, nullptr},
        {&run.pointCloud, previews, nullptr},
        {nullptr, run.name + results, &run.results},
        {&run.results, QString(qvdefs::OrthophotosFolder).chopped(1), nullptr},
        {&run.results, QString(qvdefs::Folder3D).chopped(1), nullptr},
        {&run.results, QString(qvdefs::DocumentationFolder).chopped(1), nullptr},
    };
    for (const auto &f : folders) {
        const int parent = f.parent ? *f.parent : -1;
        const QString path =
            (parent < 0 ? m_folders->projectPath() : m_folders->folder(parent).path) + QLatin1Char('/') + f.name;
        QString why;
        const int held = m_folders->hold(parent, f.name, run.inherited.contains(path), &why);
        if (held < 0) {
            return undo(run, why);
        }
        const ProjectFolders::Folder &folder = m_folders->folder(held);
        const bool entered = folder.made ? journal.addMadeFolder(folder.path, folder.st, &why)
                                         : journal.addHeldFolder(folder.path, folder.st, &why);
        if (!entered) {
            return undo(run, why);
        }
        if (f.index) {
            *f.index = held;
        }
    }
    foldersHeld();
    return true;
}

bool ProjectMaker::undo(Run &run, const QString &error)
{
    const QStringList left = m_journal->takeBack();
    // The views' lock files kept their folders, and those above them,
    // from going; the project's lock goes last, with its folders.
    run.viewLocks.clear();
    for (auto folder = left.crbegin(); folder != left.crend(); ++folder) {
        QDir().rmdir(*folder);
    }
    return fail(error);
}

bool ProjectMaker::convertScans(Run &run)
{
    RunJournal &journal = *m_journal;
    QStringList inputs;
    for (const QString &file : qAsConst(run.scanFiles)) {
        inputs << QFileInfo(file).absoluteFilePath();
    }
    ScanConverter converter;
    if (!converter.open(inputs, run.properties)) {
        return undo(run, converter.openError().isEmpty() ? QStringLiteral("the scan files do not open")
                                                         : converter.openError());
    }
    if (m_stop) {
        return undo(run, kStopped);
    }
    converter.setStop(&m_stop);
    QString journalError;
    const ProjectFolders &folders = *m_folders;
    converter.setBeforeWrite([&journal, &journalError, &folders](const QString &file) {
        return journal.add(RunJournal::File, folders.named(file), &journalError);
    });
    QList<int> positions;
    for (int i = 0; i < converter.scanCount(); ++i) {
        positions << i;
    }
    const QString index = folders.through(run.indexPath);
    const ScanConverter::Result converted =
        converter.convert(positions, index, [this, &folders](int n, int count, const QString &scan, const QString &file) {
            m_report(QStringLiteral("Scan %1 of %2: %3 -> %4").arg(n).arg(count).arg(scan, folders.named(file)));
        });
    if (m_stop) {
        return undo(run, kStopped);
    }
    if (!journalError.isEmpty()) {
        return undo(run, folders.named(journalError));
    }
    if (!converted.ok) {
        return undo(run, converted.error.isEmpty() ? QStringLiteral("the scans could not be converted")
                                                   : folders.named(converted.error));
    }
    for (const QString &line : converted.notes) {
        m_report(line);
    }
    run.index = std::make_shared<zrd::ZRDx>(index);
    run.ids = run.index->getScanIDs();
    if (run.ids.isEmpty()) {
        return undo(run, QStringLiteral("the scan index %1 lists no scan").arg(run.indexPath));
    }
    qint64 points = 0;
    for (qint64 id : qAsConst(run.ids)) {
        points += std::max<qint64>(0, run.index->getPointCount(id));
    }
    if (points == 0) {
        return undo(run, QStringLiteral("the scans hold no valid point to make views of"));
    }
    // The poses of the files place the scans; each scan's uuid names its
    // level-of-detail folder, so it is stored now.
    for (qint64 id : qAsConst(run.ids)) {
        run.index->setStatus(id, zrd::ZRDxBase::STATUS_EXTERN);
        run.index->getUuid(id);
    }
    if (!run.index->saveZRDxXMLFile(QString())) {
        return undo(run, QStringLiteral("can not write the scan index %1").arg(run.indexPath));
    }
    return true;
}

bool ProjectMaker::buildLevelsOfDetail(Run &run)
{
    int n = 0;
    for (qint64 id : qAsConst(run.ids)) {
        const QString scanName = run.index->getScanName(id);
        m_report(QStringLiteral("Level of detail %1 of %2: %3").arg(++n).arg(run.ids.size()).arg(scanName));
        auto scan = std::make_shared<ElementScan>();
        scan->setType(qvdefs::TYPE_SCAN);
        scan->setName(scanName);
        // The program names the scan's level-of-detail folder by its uuid.
        scan->setUuid(run.index->getUuid(id));
        scan->setZRDx(run.index);
        scan->setScanID(id);
        scan->setPassword(run.password);
        LODScanRunner runner;
        runner.setAutoDelete(false);
        runner.setScan(scan);
        QString why;
        if (!m_journal->add(RunJournal::LevelOfDetail, m_folders->named(LODScanRunner::lodFolder(scan)), &why)) {
            return undo(run, why);
        }
        {
            QMutexLocker lock(&m_runnerMutex);
            m_runner = &runner;
        }
        if (!m_stop) {
            runner.run();
        }
        {
            QMutexLocker lock(&m_runnerMutex);
            m_runner = nullptr;
        }
        if (m_stop) {
            return undo(run, kStopped);
        }
        if (runner.getErrorCode() != LODScanRunner::STATUSERROR_NONE) {
            return undo(run, runner.outOfMemory()
                                 ? QStringLiteral("out of memory while making the level-of-detail data of %1").arg(scanName)
                                 : QStringLiteral("the level-of-detail data of %1 could not be made").arg(scanName));
        }
    }
    return true;
}

bool ProjectMaker::lockViews(Run &run, QString *viewsRefused)
{
    // Every writer of a view holds its lock: a render of it started by the
    // program waits until the run has written it (or taken it back). A view
    // the run cannot have is in *viewsRefused; false when the run ended
    // (stopped, or its record not written).
    RunJournal &journal = *m_journal;
    for (const LayoutRenderer::View &view : qAsConst(run.views)) {
        const QString shownView = QDir::toNativeSeparators(m_folders->named(view.layoutPath));
        run.viewLocks.push_back(std::make_unique<RunLock>(view.layoutPath));
        RunLock &lock = *run.viewLocks.back();
        const QDeadlineTimer deadline(kLongestViewWaitMs);
        bool reported = false;
        while (viewsRefused->isEmpty() && !lock.tryLock(reported ? 100 : 0)) {
            if (m_stop) {
                return undo(run, kStopped);
            }
            if (!lock.error().isEmpty()) {
                *viewsRefused = lock.error();
            } else if (deadline.hasExpired()) {
                *viewsRefused = QStringLiteral("another run (%1) of %2 has not ended within %3 minutes")
                                    .arg(lock.holderText(), shownView)
                                    .arg(kLongestViewWaitMs / 60000);
            } else if (!reported) {
                reported = true;
                m_report(QStringLiteral("Standard views: waiting for another run (%1) of %2")
                             .arg(lock.holderText(), shownView));
            }
        }
        if (viewsRefused->isEmpty()) {
            // Another run may have written the view before this one got
            // its lock.
            *viewsRefused = viewTaken(view.layoutPath);
        }
        if (!viewsRefused->isEmpty()) {
            break;
        }
        // Entered once it is the run's to write, so that what is taken back
        // is never another run's view.
        QString why;
        if (!journal.add(RunJournal::View, m_folders->named(view.layoutPath), &why)) {
            return undo(run, why);
        }
    }
    return true;
}

bool ProjectMaker::renderViews(Run &run)
{
    // Where each scan's points lie: a file whose header does not place its
    // points (world coordinates under an identity header) would otherwise
    // give views beside the points.
    const QHash<qint64, standardlayouts::PointExtent> extents =
        standardlayouts::scanPointExtents(*run.index, run.ids, run.password, [this] { return m_stop.load(); });
    if (m_stop) {
        return undo(run, kStopped);
    }
    QStringList notes;
    run.layouts = standardlayouts::build(*run.index, *run.project, &extents, &notes);
    for (const QString &line : qAsConst(notes)) {
        m_report(QStringLiteral("Standard views: %1").arg(line));
    }
    if (run.layouts.isEmpty()) {
        return undo(run, QStringLiteral("the scans have no poses to fit the standard views around"));
    }
    // The views are written through the held results folder.
    QList<LayoutRenderer::View> &views = run.views;
    for (const std::shared_ptr<ElementBaseSection> &layout : qAsConst(run.layouts)) {
        layout->setSheetTypes(qvdefs::renderedSheets(~quint64(0), true, true));
        layout->setOutputFile(m_folders->through(layout->getOutputFile()));
        views.append({layout, layout->getOutputFile()});
    }
    QString viewsRefused;
    if (!lockViews(run, &viewsRefused)) {
        return false;
    }
    LayoutRenderer renderer(run.index, run.password);
    renderer.setProjectFile(run.path);
    renderer.setStop(&m_stop);
    int lastPercent = -1;
    renderer.setProgress([&](const QString &message, qint64 done, qint64 total) {
        const int percent = total > 0 ? int(100 * done / total) : 100;
        if (percent / 10 != lastPercent / 10) {
            lastPercent = percent;
            m_report(QStringLiteral("Standard views %1 %: %2").arg(percent).arg(message));
        }
    });
    LayoutRenderer::Result rendered;
    if (viewsRefused.isEmpty()) {
        rendered = renderer.render(views);
    } else {
        rendered.error = viewsRefused;
    }
    rendered.error = m_folders->named(rendered.error);
    if (rendered.stopped || m_stop) {
        return undo(run, kStopped);
    }
    m_viewsMissing.clear();
    if (!rendered.ok) {
        // The converted scans are what took the time and are sound: the
        // project is kept without its standard views (the program makes
        // them when it opens the project), and what the render left goes.
        m_viewsMissing = QStringLiteral("the standard views could not be made: %1").arg(rendered.error);
        qWarning().noquote() << QStringLiteral("ProjectMaker: %1 (%2)").arg(m_viewsMissing, run.path);
        // Under the views' locks, so that a render waiting for one finds
        // the view as it was before this run.
        if (viewsRefused.isEmpty()) {
            for (const LayoutRenderer::View &view : qAsConst(views)) {
                RunJournal::takeBackView(view.layoutPath);
            }
        }
    }
    run.viewLocks.clear();
    // The project names the views where they lie.
    for (const std::shared_ptr<ElementBaseSection> &layout : qAsConst(run.layouts)) {
        layout->setOutputFile(m_folders->named(layout->getOutputFile()));
    }
    return true;
}

bool ProjectMaker::placeProject(Run &run)
{
    QvpFileHandler &project = *run.project;
    project.setProjectType(QvpFileHandler::PROJECT_TERRESTRIAL);
    project.setName(run.name);
    project.addScanSource(run.indexPath, QvpFileHandler::ScanSourceZrdx);
    for (const std::shared_ptr<ElementBaseSection> &layout : qAsConst(run.layouts)) {
        if (!m_viewsMissing.isEmpty()) {
            break;
        }
        const QString file = layout->getOutputFile();
        project.addLayoutReference(QFileInfo(file).completeBaseName(), file, true);
        m_report(QStringLiteral("Layout: %1").arg(file));
    }
    beforePlacing();
    // Every folder of the project must still be the one the run wrote into:
    // a project naming folders another account put in their place would be
    // that account's.
    const auto replaced = [this]() {
        const QString folder = m_folders->replaced();
        return folder.isEmpty() ? QString()
                                : QStringLiteral("%1 was renamed or replaced while the run wrote it; the project was "
                                                 "not made")
                                      .arg(QDir::toNativeSeparators(folder));
    };
    QString why = replaced();
    if (!why.isEmpty()) {
        return undo(run, why);
    }
    m_folders->openUp();
    // Placed only where no file is, and entered with what tells it as the
    // one this run placed before it is.
    const QString fileName = QFileInfo(run.path).fileName();
    AtomicFile out(qvplatform::throughFolder(m_folders->projectFd(), fileName));
    struct stat written {};
    if (!out.open() || !out.write(project.storedDocument()) || !out.finish() ||
        ::lstat(QFile::encodeName(out.tempPath()).constData(), &written) != 0 ||
        !m_journal->addProject(written, &why) || !out.commitNew()) {
        if (why.isEmpty()) {
            why = existsOrLink(run.path) ? QStringLiteral("it exists; name a new project") : out.errorString();
        }
        return undo(run, QStringLiteral("can not write %1: %2").arg(run.path, why));
    }
    why = replaced();
    if (!why.isEmpty()) {
        // Put in place of one of its folders just as the project was
        // placed: the project goes again.
        struct stat named {};
        if (::fstatat(m_folders->projectFd(), QFile::encodeName(fileName).constData(), &named, AT_SYMLINK_NOFOLLOW) ==
                0 &&
            named.st_dev == written.st_dev && named.st_ino == written.st_ino) {
            ::unlinkat(m_folders->projectFd(), QFile::encodeName(fileName).constData(), 0);
        }
        return undo(run, why);
    }
    // The record goes with finishRun(), once the run has said all: a run
    // killed until then has its project found complete by the next one.
    m_report(QStringLiteral("Project: %1").arg(run.path));
    return true;
}

#include "ProjectMaker.h"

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

#include <sys/stat.h>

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
    }
    ~RunMask() { ::umask(m_old); }
    RunMask(const RunMask &) = delete;
    RunMask &operator=(const RunMask &) = delete;

private:
    mode_t m_old = 0;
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
    m_lock.reset();
}

bool ProjectMaker::fail(const QString &error)
{
    m_error = error;
    m_journal.reset();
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

bool ProjectMaker::make(const QString &projectPath, const QStringList &scanFiles,
                        const std::shared_ptr<ScanSourceProperties> &properties, const QString &password)
{
    const QFileInfo projectInfo(projectPath);
    const QString path = projectInfo.absoluteFilePath();
    if (projectInfo.suffix().compare(QLatin1String("qvp"), Qt::CaseInsensitive) != 0) {
        return fail(QStringLiteral("the project file must end with .qvp: %1").arg(path));
    }
    const QString name = projectInfo.completeBaseName();
    if (name.isEmpty()) {
        return fail(QStringLiteral("the project file needs a name before .qvp: %1").arg(QDir::toNativeSeparators(path)));
    }
    // The folders above the project that are missing: the run makes them
    // (the lock first), and takes them back where it leaves them empty.
    QStringList madeFolders;
    QString existing = projectInfo.absolutePath();
    while (!existsOrLink(existing)) {
        madeFolders.prepend(existing);
        const QString up = QFileInfo(existing).path();
        if (up == existing) {
            break;
        }
        existing = up;
    }
    const RunMask mask(existing);
    // One run at a time makes a project: a second one would write into the
    // same folders and index, and both would report success.
    finishRun();
    m_lock = std::make_unique<RunLock>(path);
    RunLock &projectLock = *m_lock;
    if (!projectLock.tryLock()) {
        if (!projectLock.error().isEmpty()) {
            return fail(QStringLiteral("%1; the project was not made").arg(projectLock.error()));
        }
        return fail(QStringLiteral("another run (%1) is making %2")
                        .arg(projectLock.holderText(), QDir::toNativeSeparators(path)));
    }
    const QString lockFolder = QDir::cleanPath(RunLock::lockFolder(path));
    // The project's own folders that are there already must be the user's
    // and ones no other account can change (a folder others may write with
    // the sticky bit keeps the user's files the user's): what the run puts
    // into another's folder is that account's to move, copy or replace.
    {
        const QString base = projectInfo.absolutePath() + QLatin1Char('/') + name;
        const QString pointCloudFolder = base + qvdefs::PointCloudFolder;
        const QString resultsFolder = base + qvdefs::ProjectResultsFolder;
        for (const QString &folder :
             {pointCloudFolder, pointCloudFolder + qvdefs::LevelOfDetailFolder, pointCloudFolder + qvdefs::PreviewsFolder,
              resultsFolder, resultsFolder + qvdefs::OrthophotosFolder, resultsFolder + qvdefs::Folder3D,
              resultsFolder + qvdefs::DocumentationFolder}) {
            QString why;
            if (existsOrLink(folder) && !qvplatform::folderUnchangeableByOthers(QDir::cleanPath(folder), true, &why)) {
                return fail(QStringLiteral("%1: the run does not write into a folder of another account's, or one "
                                           "others can change; the project was not made")
                                .arg(why));
            }
        }
    }
    // What the run makes is entered in its journal before it is made, so
    // that what a killed run left is taken back by the next one.
    m_journal = std::make_unique<RunJournal>(path);
    RunJournal &journal = *m_journal;
    if (QFileInfo::exists(path)) {
        QString why;
        if (QFileInfo::exists(journal.path()) && !journal.load(&why)) {
            return fail(why);
        }
        if (QFileInfo::exists(journal.path())) {
            // The run before was killed after its project file was in place,
            // which it writes last: the project is complete.
            journal.finish();
            m_report(QStringLiteral("Project: %1 (completed by the run before)").arg(path));
            return true;
        }
        return fail(QStringLiteral("%1 exists; name a new project").arg(QDir::toNativeSeparators(path)));
    }
    // A project file whose write was killed leaves its temporary file.
    AtomicFile::removeStaleTemporaries(path);
    QStringList inherited;
    {
        QString why;
        if (!journal.load(&why)) {
            return fail(why);
        }
        if (QFileInfo::exists(journal.path())) {
            m_report(QStringLiteral("Taking back what an unfinished run of this project left"));
            // The folders that run made and the lock keeps belong to this run.
            inherited = journal.takeBack(lockFolder);
        }
    }
    QvpFileHandler project(path);
    const QString indexPath = project.getPointCloudFolder() + name + QStringLiteral(".zrdx");
    const QFileInfo indexInfo(indexPath);
    if (indexInfo.exists() && indexInfo.size() > 0) {
        // Not made by a run of the converter that it can tell as its own.
        return fail(QStringLiteral("%1 exists, but not the project file; name a new project, or remove %2 and %3 "
                                   "to make this one again")
                        .arg(QDir::toNativeSeparators(indexPath),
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
    // A run that fails or is stopped leaves no half project behind, and
    // takes back only what it made itself (see RunJournal): what another
    // program put into the project's folders meanwhile stays, with the
    // folders that hold it.
    for (const QString &folder : projectLock.madeFolders()) {
        if (!madeFolders.contains(folder)) {
            madeFolders << folder;
        }
    }
    for (const QString &folder : qAsConst(inherited)) {
        if (!madeFolders.contains(folder)) {
            madeFolders << folder;
        }
    }
    // Outermost first.
    std::stable_sort(madeFolders.begin(), madeFolders.end(),
                     [](const QString &a, const QString &b) { return a.size() < b.size(); });
    const QString pointCloud = QDir::cleanPath(project.getPointCloudFolder());
    // The project's folders the run creates where they are missing, each
    // after the one that holds it.
    const QStringList projectFolders = {pointCloud,
                                        QDir::cleanPath(project.getPointCloudFolder() + qvdefs::LevelOfDetailFolder),
                                        QDir::cleanPath(project.getPointCloudFolder() + qvdefs::PreviewsFolder),
                                        QDir::cleanPath(project.getResultFolder()),
                                        QDir::cleanPath(project.getOrthoFolder()),
                                        QDir::cleanPath(project.get3DFolder()),
                                        QDir::cleanPath(project.getDocumentationFolder())};
    for (const QString &folder : projectFolders) {
        if (!existsOrLink(folder)) {
            madeFolders << folder;
        }
    }
    {
        QString why;
        if (!journal.start(&why)) {
            return fail(why);
        }
        bool entered = true;
        for (const QString &folder : qAsConst(madeFolders)) {
            entered = entered && journal.add(RunJournal::Folder, folder, &why);
        }
        // The index's numbered backups that are there stay.
        const QRegularExpression backupName(QStringLiteral("^%1_\\d+\\.bak$").arg(QRegularExpression::escape(name)));
        for (const QString &entry : entriesOf(pointCloud)) {
            if (backupName.match(entry).hasMatch()) {
                entered = entered && journal.add(RunJournal::KeptBackup, pointCloud + QLatin1Char('/') + entry, &why);
            }
        }
        entered = entered && journal.add(RunJournal::Index, indexPath, &why);
        if (!entered) {
            journal.takeBack();
            return fail(why);
        }
    }
    // The locks of the standard views, held while the run writes them.
    std::vector<std::unique_ptr<RunLock>> viewLocks;
    auto undo = [&](const QString &error) {
        const QStringList left = journal.takeBack();
        // The views' lock files kept their folders, and those above them,
        // from going; the project's lock goes last, with its folders.
        viewLocks.clear();
        for (auto folder = left.crbegin(); folder != left.crend(); ++folder) {
            QDir().rmdir(*folder);
        }
        return fail(error);
    };
    // An exception (out of memory) from any step below takes back what the
    // run made, as a failure does, before it reaches the caller; the locals
    // declared after this guard (index, runners, renderer) have let go of
    // their files by then.
    struct UndoOnThrow {
        std::function<void()> undoAll;
        int pending = std::uncaught_exceptions();
        ~UndoOnThrow()
        {
            if (std::uncaught_exceptions() > pending) {
                try {
                    undoAll();
                } catch (...) {
                }
            }
        }
    } undoOnThrow{[&undo] { undo(QStringLiteral("out of memory")); }};

    QStringList inputs;
    for (const QString &file : scanFiles) {
        inputs << QFileInfo(file).absoluteFilePath();
    }
    ScanConverter converter;
    if (!converter.open(inputs, properties)) {
        return undo(converter.openError().isEmpty() ? QStringLiteral("the scan files do not open")
                                                    : converter.openError());
    }
    if (m_stop) {
        return undo(kStopped);
    }
    converter.setStop(&m_stop);
    QString journalError;
    converter.setBeforeWrite([&journal, &journalError](const QString &file) {
        return journal.add(RunJournal::File, file, &journalError);
    });
    if (!QDir().mkpath(project.getPointCloudFolder())) {
        return undo(QStringLiteral("can not create %1").arg(project.getPointCloudFolder()));
    }
    QList<int> positions;
    for (int i = 0; i < converter.scanCount(); ++i) {
        positions << i;
    }
    const ScanConverter::Result converted =
        converter.convert(positions, indexPath, [this](int n, int count, const QString &scan, const QString &file) {
            m_report(QStringLiteral("Scan %1 of %2: %3 -> %4").arg(n).arg(count).arg(scan, file));
        });
    if (m_stop) {
        return undo(kStopped);
    }
    if (!journalError.isEmpty()) {
        return undo(journalError);
    }
    if (!converted.ok) {
        return undo(converted.error.isEmpty() ? QStringLiteral("the scans could not be converted") : converted.error);
    }
    for (const QString &line : converted.notes) {
        m_report(line);
    }
    // The remaining folders (the scan index exists, so it is kept).
    QvpFileHandler::createQvpProject(path, QvpFileHandler::PROJECT_TERRESTRIAL);

    auto index = std::make_shared<zrd::ZRDx>(indexPath);
    const QList<qint64> ids = index->getScanIDs();
    if (ids.isEmpty()) {
        return undo(QStringLiteral("the scan index %1 lists no scan").arg(indexPath));
    }
    qint64 points = 0;
    for (qint64 id : ids) {
        points += std::max<qint64>(0, index->getPointCount(id));
    }
    if (points == 0) {
        return undo(QStringLiteral("the scans hold no valid point to make views of"));
    }
    // The poses of the files place the scans; each scan's uuid names its
    // level-of-detail folder, so it is stored now.
    for (qint64 id : ids) {
        index->setStatus(id, zrd::ZRDxBase::STATUS_EXTERN);
        index->getUuid(id);
    }
    if (!index->saveZRDxXMLFile(QString())) {
        return undo(QStringLiteral("can not write the scan index %1").arg(indexPath));
    }

    int n = 0;
    for (qint64 id : ids) {
        const QString scanName = index->getScanName(id);
        m_report(QStringLiteral("Level of detail %1 of %2: %3").arg(++n).arg(ids.size()).arg(scanName));
        auto scan = std::make_shared<ElementScan>();
        scan->setType(qvdefs::TYPE_SCAN);
        scan->setName(scanName);
        // The program names the scan's level-of-detail folder by its uuid.
        scan->setUuid(index->getUuid(id));
        scan->setZRDx(index);
        scan->setScanID(id);
        scan->setPassword(password);
        LODScanRunner runner;
        runner.setAutoDelete(false);
        runner.setScan(scan);
        QString why;
        if (!journal.add(RunJournal::LevelOfDetail, LODScanRunner::lodFolder(scan), &why)) {
            return undo(why);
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
            return undo(kStopped);
        }
        if (runner.getErrorCode() != LODScanRunner::STATUSERROR_NONE) {
            return undo(runner.outOfMemory()
                            ? QStringLiteral("out of memory while making the level-of-detail data of %1").arg(scanName)
                            : QStringLiteral("the level-of-detail data of %1 could not be made").arg(scanName));
        }
    }

    // Where each scan's points lie: a file whose header does not place its
    // points (world coordinates under an identity header) would otherwise
    // give views beside the points.
    const QHash<qint64, standardlayouts::PointExtent> extents =
        standardlayouts::scanPointExtents(*index, ids, password, [this] { return m_stop.load(); });
    if (m_stop) {
        return undo(kStopped);
    }
    QStringList notes;
    const QList<std::shared_ptr<ElementBaseSection>> layouts = standardlayouts::build(*index, project, &extents, &notes);
    for (const QString &line : qAsConst(notes)) {
        m_report(QStringLiteral("Standard views: %1").arg(line));
    }
    if (layouts.isEmpty()) {
        return undo(QStringLiteral("the scans have no poses to fit the standard views around"));
    }
    QList<LayoutRenderer::View> views;
    for (const std::shared_ptr<ElementBaseSection> &layout : layouts) {
        layout->setSheetTypes(qvdefs::renderedSheets(~quint64(0), true, true));
        views.append({layout, layout->getOutputFile()});
    }
    // Every writer of a view holds its lock: a render of it started by the
    // program waits until the run has written it (or taken it back).
    QString viewsRefused;
    for (const LayoutRenderer::View &view : qAsConst(views)) {
        viewLocks.push_back(std::make_unique<RunLock>(view.layoutPath));
        RunLock &lock = *viewLocks.back();
        const QDeadlineTimer deadline(kLongestViewWaitMs);
        bool reported = false;
        while (viewsRefused.isEmpty() && !lock.tryLock(reported ? 100 : 0)) {
            if (m_stop) {
                return undo(kStopped);
            }
            if (!lock.error().isEmpty()) {
                viewsRefused = lock.error();
            } else if (deadline.hasExpired()) {
                viewsRefused = QStringLiteral("another run (%1) of %2 has not ended within %3 minutes")
                                   .arg(lock.holderText(), QDir::toNativeSeparators(view.layoutPath))
                                   .arg(kLongestViewWaitMs / 60000);
            } else if (!reported) {
                reported = true;
                m_report(QStringLiteral("Standard views: waiting for another run (%1) of %2")
                             .arg(lock.holderText(), QDir::toNativeSeparators(view.layoutPath)));
            }
        }
        if (viewsRefused.isEmpty()) {
            // Another run may have written the view before this one got
            // its lock.
            viewsRefused = viewTaken(view.layoutPath);
        }
        if (!viewsRefused.isEmpty()) {
            break;
        }
        // Entered once it is the run's to write, so that what is taken back
        // is never another run's view.
        QString why;
        if (!journal.add(RunJournal::View, view.layoutPath, &why)) {
            return undo(why);
        }
    }
    LayoutRenderer renderer(index, password);
    renderer.setProjectFile(path);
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
    if (rendered.stopped || m_stop) {
        return undo(kStopped);
    }
    m_viewsMissing.clear();
    if (!rendered.ok) {
        // The converted scans are what took the time and are sound: the
        // project is kept without its standard views (the program makes
        // them when it opens the project), and what the render left goes.
        m_viewsMissing = QStringLiteral("the standard views could not be made: %1").arg(rendered.error);
        qWarning().noquote() << QStringLiteral("ProjectMaker: %1 (%2)").arg(m_viewsMissing, path);
        // Under the views' locks, so that a render waiting for one finds
        // the view as it was before this run.
        if (viewsRefused.isEmpty()) {
            for (const LayoutRenderer::View &view : qAsConst(views)) {
                RunJournal::takeBackView(view.layoutPath);
            }
        }
    }
    viewLocks.clear();

    project.setProjectType(QvpFileHandler::PROJECT_TERRESTRIAL);
    project.setName(name);
    project.addScanSource(indexPath, QvpFileHandler::ScanSourceZrdx);
    for (const std::shared_ptr<ElementBaseSection> &layout : layouts) {
        if (!m_viewsMissing.isEmpty()) {
            break;
        }
        const QString file = layout->getOutputFile();
        project.addLayoutReference(QFileInfo(file).completeBaseName(), file, true);
        m_report(QStringLiteral("Layout: %1").arg(file));
    }
    QString why;
    if (!AtomicFile::writeFile(path, project.storedDocument(), &why)) {
        return undo(QStringLiteral("can not write %1: %2").arg(path, why));
    }
    // The record goes with finishRun(), once the run has said all: a run
    // killed until then has its project found complete by the next one.
    m_report(QStringLiteral("Project: %1").arg(path));
    return true;
}

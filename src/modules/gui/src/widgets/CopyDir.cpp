/*
 * Copies or removes a list of files and folders on a worker thread, or merely counts them. A run
 * first walks the whole list for the file and byte totals, then announces the progress range and
 * does the work of its mode: 0 copies, 1 removes, any other value ends after the count. Counting
 * and copying share a stack of canonical folder paths, which keeps links that lead back up from
 * making the walk endless. The first failure ends the work and leaves 1 in the error code. An
 * object with a parent also brings up the shared progress window.
 */
#include "widgets/CopyDir.h"

#include "defs/Styles.h"
#include "files/FileSystemHelpers.h"
#include "messages/MessageDialog.h"
#include "messages/StandardMessages.h"
#include "util/Timing.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProgressBar>

namespace {

// Compared with QString::size(), so it counts UTF-16 units and not bytes; a path of exactly 10000
// still passes.
constexpr int MaxPathLength = 10000;

// Readable files and all folders, hidden and system entries left out.
QFileInfoList visibleEntries(const QString &path)
{
    // Counting and copying both list folders through here, so the total and the copy rest on the
    // same choice of entries.
    return QDir(path).entryInfoList(QDir::AllDirs | QDir::Files | QDir::Readable | QDir::NoDotAndDotDot,
                                    QDir::Name | QDir::IgnoreCase);
}

// The canonical form of a path that may not exist yet: its deepest existing
// ancestor resolved (links included) with the missing rest appended.
QString canonicalOrPlanned(const QString &path)
{
    QString existing = QDir::cleanPath(QFileInfo(path).absoluteFilePath());
    // Example: if /data exists but /data/a/b does not, rest grows to "/b" and then "/a/b", and the
    // result is the canonical /data with "/a/b" appended.
    QString rest;
    while (!QFileInfo::exists(existing)) {
        const QFileInfo fi(existing);
        const QString parent = fi.path();
        // A root is its own parent; without this exit a path on a missing drive would keep the
        // loop going for ever.
        if (parent == existing) {
            return QDir::cleanPath(path);
        }
        rest = QLatin1Char('/') + fi.fileName() + rest;
        existing = parent;
    }
    // Cleaning also removes the double slash that arises when the existing ancestor is the root
    // itself.
    return QDir::cleanPath(QFileInfo(existing).canonicalFilePath() + rest);
}

// With a trailing separator, so that "scans2" is not taken to lie in "scans".
QString asFolder(const QString &canonical)
{
    return canonical.endsWith(QLatin1Char('/')) ? canonical : canonical + QLatin1Char('/');
}

} // namespace

CopyDir::CopyDir(QObject *parent) : QThread(parent)
{
    if (!parent) {
        return;
    }
    // The progress window "Copy files" of the message service: a busy bar
    // until the count is known.
    const auto messages = StandardMessages::getInstance();
    messages->showMessage(232);
    progressShown = true;
    progressBar = messages->getDialog()->ui.progress1;
    QProgressBar *bar = progressBar;
    bar->setRange(0, 0);
    bar->setFormat(QString());
    bar->setStyleSheet(qvdefs::ProgressBarStyle);
    // Queued because run() emits these signals in the worker thread, while a widget may be touched
    // only in the GUI thread.
    connect(this, &CopyDir::valueChanged, bar, &QProgressBar::setValue, Qt::QueuedConnection);
    connect(this, &CopyDir::maximumChanged, bar, &QProgressBar::setMaximum, Qt::QueuedConnection);
}

CopyDir::~CopyDir()
{
    disconnect();
    closeProgressWindow();
}

void CopyDir::addDir(const QString &path)
{
    // Compared as text, so two spellings of one folder both stay in the list and are both worked
    // on.
    if (!directories.contains(path)) {
        directories.append(path);
    }
}

// Takes the mode, not a thread priority, and hides QThread::start() under the same name. The mode
// is set before the thread begins, so run() is sure to see it.
void CopyDir::start(int value)
{
    mode = value;
    QThread::start();
}

void CopyDir::closeProgressWindow()
{
    // Both the end of run() and the destructor lead here; the flag lets only the first call
    // finalize the message.
    if (progressShown) {
        progressShown = false;
        if (progressBar) {
            // The service's bar serves later progress windows too.
            disconnect(this, nullptr, progressBar, nullptr);
            progressBar = nullptr;
        }
        StandardMessages::getInstance()->finalize(232);
    }
}

// Example: source /a/scans refuses target /a/scans/copy, as "/a/scans/copy/" begins with
// "/a/scans/", while /a/scans2 is accepted. A source that is neither file nor folder is passed
// over here and fails later in copyDir.
bool CopyDir::copyRefused() const
{
    const QString to = canonicalOrPlanned(target);
    for (const QString &path : directories) {
        const QFileInfo fi(path);
        if (fi.isFile()) {
            // With overwrite set, copyDir removes an existing destination before copying, which
            // here would be the source itself.
            if (to == canonicalOrPlanned(path)) {
                return true;
            }
        } else if (fi.isDir()) {
            if (asFolder(to).startsWith(asFolder(canonicalOrPlanned(path)))) {
                return true;
            }
        }
    }
    return false;
}

void CopyDir::run()
{
    errorCode = 0;
    fileCount = 0;
    byteCount = 0;
    if (!directories.isEmpty()) {
        {
            TicTocHelper timer(QStringLiteral("CopyDir::countFiles"));
            for (const QString &path : directories) {
                walk.clear();
                countFiles(path, fileCount, byteCount);
            }
            timer.setText(QStringLiteral("FileCount: %1 %2").arg(fileCount).arg(byteCount));
        }
        count = 0;
        tic();
        if (mode == 0) {
            qDebug() << "Number of Files to Copy: " << fileCount << "Bytes: " << byteCount;
        } else if (mode == 1) {
            qDebug() << "Number of Files to Remove: " << fileCount << "Bytes: " << byteCount;
        }
        // At least 1, because a maximum of 0 with the minimum of 0 would leave the bar in its busy
        // state.
        emit maximumChanged(fileCount < 2 ? 1 : fileCount);
        emit valueChanged(0);

        if (mode == 0) {
            if (copyRefused()) {
                // Copying a folder into itself would never end.
                qWarning() << "Copy refused, the target lies in a source: " << target;
                errorCode = 1;
            } else {
                canonicalTarget = asFolder(canonicalOrPlanned(target));
                for (const QString &path : directories) {
                    walk.clear();
                    // Each source is copied onto the target path itself: the contents of several
                    // folders merge there, and for a file the target is the full name of its copy.
                    if (!copyDir(path, target)) {
                        qWarning() << "Failed to copy " << path;
                        errorCode = 1;
                        break;
                    }
                }
            }
        } else if (mode == 1) {
            for (const QString &path : directories) {
                if (!qvdefs::removeRecursively(path, removeFolders, QRegExp())) {
                    qWarning() << "Failed to remove " << path;
                    errorCode = 1;
                    break;
                }
            }
        }

        const char *text = mode == 0   ? "Copy Dir Code %1"
                           : mode == 1 ? "Remove Dir Code %1"
                                       : "CountBytes Dir Code %1";
        toc(QString::fromLatin1(text).arg(errorCode));
    }
    // Stands outside the test for an empty list, so the window also closes when there was nothing
    // to do.
    if (progressShown) {
        // The window belongs to the GUI thread, where this object lives.
        QMetaObject::invokeMethod(this, [this] { closeProgressWindow(); }, Qt::QueuedConnection);
    }
}

// The destination is the name of the copy, not the folder to put it in. A failure travels up
// through every level as false, and what was copied before it stays in place.
bool CopyDir::copyDir(const QString &source, const QString &destination)
{
    if (source.size() > MaxPathLength || destination.size() > MaxPathLength) {
        return false;
    }
    const QFileInfo src(source);
    if (src.fileName() == QLatin1String(".") || src.fileName() == QLatin1String("..")) {
        return true;
    }
    if (src.isFile()) {
        ++count;
        emit valueChanged(count);
        // QFile::copy never replaces an existing file, so overwriting means removing it first.
        // Without overwrite, an existing destination file counts as a failure and ends the copy.
        if (overwrite && QFileInfo::exists(destination)) {
            QFile::remove(destination);
        }
        if (QFile::copy(source, destination)) {
            return true;
        }
        qWarning() << "Copy Failed: ";
        qWarning() << "From: " << source;
        qWarning() << "To  : " << destination;
        return false;
    }
    if (src.isDir()) {
        const QString canonical = src.canonicalFilePath();
        // The first test finds a link to a folder now being walked, the second one that leads into
        // the target, where the copy would meet its own output. A folder reached by two separate
        // links is no loop and is copied twice, since walk holds only the way down.
        if (walk.contains(canonical)
            || (!canonicalTarget.isEmpty() && asFolder(canonical).startsWith(canonicalTarget))) {
            qWarning() << "Not copied again, a link leads back into the copy: " << source;
            return true;
        }
        walk.append(canonical);
        const QDir dest(destination);
        if (!dest.exists()) {
            bool made = QDir().mkpath(destination);
            for (int attempt = 0; attempt < 3 && !made; ++attempt) {
                SleepMs(25);
                made = QDir().mkpath(destination);
            }
            if (!made) {
                // Only logged: the first file to be copied into the absent folder then fails and
                // ends the copy.
                qWarning() << "We tried to create the folder ... but failed" << destination;
            }
        }
        bool ok = true;
        for (const QFileInfo &entry : visibleEntries(source)) {
            if (!copyDir(entry.absoluteFilePath(), destination + QLatin1Char('/') + entry.fileName())) {
                ok = false;
                break;
            }
            QCoreApplication::processEvents();
        }
        // Reached after a failure too, as the loop breaks instead of returning, so the stack again
        // matches the caller's level.
        walk.removeLast();
        return ok;
    }
    // Neither file nor folder, such as a source that has vanished since it was listed.
    return false;
}

// Adds to the two totals without resetting them, so that they run on over all sources; run() sets
// them to zero beforehand.
void CopyDir::countFiles(const QString &path, int &files, qint64 &bytes)
{
    const QFileInfo fi(path);
    if (fi.fileName() == QLatin1String(".") || fi.fileName() == QLatin1String("..")) {
        return;
    }
    if (fi.isFile()) {
        ++files;
        bytes += fi.size();
        return;
    }
    if (fi.isDir()) {
        const QString canonical = fi.canonicalFilePath();
        if (walk.contains(canonical)) {
            return;
        }
        walk.append(canonical);
        for (const QFileInfo &entry : visibleEntries(path)) {
            countFiles(path + QLatin1Char('/') + entry.fileName(), files, bytes);
        }
        walk.removeLast();
    }
}

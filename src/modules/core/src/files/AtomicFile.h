#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QStringList>

class QImage;

// Writes a file so that readers only ever see the old content or the complete
// new content: the data goes into a temporary file beside the target, which is
// flushed to disk and then renamed over the target. Until commit() succeeds
// the target is untouched; a writer that is destroyed without commit() removes
// its temporary file.
//
//     AtomicFile out(path);
//     if (!out.open() || !out.write(bytes) || !out.commit())
//         qDebug() << out.errorString();
//
// Every write, the flush, the sync and the close are checked; the first
// failure sticks, so a caller may write several blocks and check once at
// commit(). Not thread-safe: one writer per object.
//
// The writer holds an advisory lock (flock) on its temporary file from
// open() until the file is renamed or removed, so that a temporary file
// whose writer is gone (killed, or the computer stopped) can be told from
// one still being written: removeStaleTemporaries() takes back the former
// and never touches the latter.
class AtomicFile
{
public:
    // tempPath empty: "<target folder>/.<target name>.<random>.tmp".
    explicit AtomicFile(const QString &targetPath, const QString &tempPath = QString());
    ~AtomicFile();

    AtomicFile(const AtomicFile &) = delete;
    AtomicFile &operator=(const AtomicFile &) = delete;

    // Creates (truncates) the temporary file. When the target exists its
    // permission bits are taken over, else the file gets 0666 minus umask.
    bool open();

    bool write(const char *data, qint64 size);
    bool write(const QByteArray &data) { return write(data.constData(), data.size()); }

    // The open temporary file, for writers that stream through QDataStream or
    // QTextStream. Check errorString()/commit() afterwards as usual: a short
    // write through the device is caught by the flush in finish().
    QFile &device() { return m_file; }

    // Flushes, syncs (when durable) and closes the temporary file; the target
    // is untouched.
    bool finish();
    // Renames the finished temporary file over the target (one attempt) and
    // syncs the folder. May be called again after a failure.
    bool replaceTarget();
    // finish() and replaceTarget().
    bool commit();
    // finish(), then renames the temporary file to the target only when no
    // file, folder or link exists there: an existing target is never
    // replaced, and the writer then fails (the temporary file goes when the
    // writer is discarded).
    bool commitNew();
    // Closes and removes the temporary file; the target is untouched.
    void discard();

    // Durable (the default): the file and the rename are synced to disk
    // before commit returns. Not durable: no sync at all, for files that die
    // with the process (cache swap files); readers still see the old or the
    // complete new file, only a system crash may lose it.
    void setDurable(bool durable) { m_durable = durable; }
    bool isDurable() const { return m_durable; }

    bool failed() const { return m_failed; }
    QString errorString() const { return m_error; }
    // The system's error code (errno) of the first failure, 0 when none
    // was given: ENOSPC for a full disk.
    int systemError() const { return m_systemError; }
    QString targetPath() const { return m_target; }
    QString tempPath() const { return m_temp; }

    // Whole-file convenience: open, write, commit. On failure the temporary
    // file is removed and *error (when given) says what went wrong.
    static bool writeFile(const QString &targetPath, const QByteArray &data,
                          QString *error = nullptr);
    // The same for data at bytes; durable as setDurable.
    static bool writeFile(const QString &targetPath, const char *bytes, qint64 size, bool durable,
                          QString *error = nullptr);
    // QImage::save through writeFile; the format follows the target's ending.
    static bool writeImage(const QString &targetPath, const QImage &image);

    // Removes the temporary files of the target's naming beside it
    // (".<name>.<12 hex digits>.tmp" and "<base name>{<uuid>}.tmp") that no
    // live writer holds: those a writer that is gone left. Another live
    // writer's file, and anything that is not a plain file of such a name,
    // stays; so does another account's, and every file of a folder another
    // account can change without the sticky bit (qvplatform::keepsOwnEntries).
    // The names of the files removed.
    static QStringList removeStaleTemporaries(const QString &targetPath);

private:
    // code: the system's error code behind the failure, 0 when none.
    bool fail(const QString &what, int code = 0);
    // Fails with "<what> <temporary file> failed: <reason>", the reason
    // being the system's where Qt gives none.
    bool failWrite(const QString &what);
    // Completes a commit after the rename of the temporary file (ok: it
    // succeeded, else errno tells why).
    bool renamed(bool ok);
    // Lets go of the lock on the temporary file.
    void release();

    QString m_target;
    QString m_temp;
    QFile m_file;
    // A second descriptor of the temporary file, holding its lock until the
    // file is renamed or removed (the file itself is closed before).
    int m_guard = -1;
    bool m_failed = false;
    int m_systemError = 0;
    bool m_finished = false;
    bool m_committed = false;
    bool m_durable = true;
    QString m_error;
};

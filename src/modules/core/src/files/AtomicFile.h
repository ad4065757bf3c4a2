#pragma once

#include <QByteArray>
#include <QFile>
#include <QString>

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

private:
    bool fail(const QString &what);
    // Fails with "<what> <temporary file> failed: <reason>", the reason
    // being the system's where Qt gives none.
    bool failWrite(const QString &what);
    // Completes a commit after the rename of the temporary file (ok: it
    // succeeded, else errno tells why).
    bool renamed(bool ok);

    QString m_target;
    QString m_temp;
    QFile m_file;
    bool m_failed = false;
    bool m_finished = false;
    bool m_committed = false;
    bool m_durable = true;
    QString m_error;
};

#pragma once

#include <QPointer>
#include <QString>
#include <QStringList>
#include <QThread>

#include <memory>

class QProgressBar;

// A worker thread that copies (mode 0), removes (mode 1) or only counts
// (mode 2) directory trees and reports progress as a number of files.
//
// One object serves one run: set it up, start it, wait until it has ended
// (polling isRunning while processing events), read the error code, destroy
// it. Before it handles anything it counts the files and bytes of every
// listed path, so progress has a known maximum. Given a parent it shows the
// message service's progress window "Copy files" (message 232), which every
// end of a run closes again.
//
// Hidden and system entries are neither counted, copied nor, when the
// contents of a kept folder are removed, deleted. Links are followed when
// copying (their targets are copied as files and folders), except a link back
// to a folder being walked, and deleted as links when removing.
class CopyDir : public QThread
{
    Q_OBJECT

public:
    explicit CopyDir(QObject *parent = nullptr);
    ~CopyDir() override;

    // Appends a source unless it is already listed (exact comparison).
    void addDir(const QString &path);
    QStringList getDirs() const { return directories; }

    // Stores the mode and starts the thread.
    void start(int mode);
    using QThread::start;

    // Copies one file or one tree; false at the first file that fails.
    bool copyDir(const QString &source, const QString &destination);
    // Adds the files and bytes under a path to the two counters.
    void countFiles(const QString &path, int &files, qint64 &bytes);

    virtual int getMode() const { return mode; }
    virtual void setMode(int value) { mode = value; }
    virtual QString getTarget() const { return target; }
    virtual void setTarget(const QString &value) { target = value; }
    virtual bool isOverwrite() const { return overwrite; }
    virtual void setOverwrite(bool value) { overwrite = value; }
    virtual bool isRemoveFolders() const { return removeFolders; }
    virtual void setRemoveFolders(bool value) { removeFolders = value; }
    virtual int getErrorCode() const { return errorCode; }
    virtual void setErrorCode(int value) { errorCode = value; }
    virtual int getFileCount() const { return fileCount; }
    virtual void setFileCount(int value) { fileCount = value; }
    virtual qint64 getByteCount() const { return byteCount; }
    virtual void setByteCount(qint64 value) { byteCount = value; }
    virtual int getCount() const { return count; }
    virtual void setCount(int value) { count = value; }

signals:
    void valueChanged(int value);
    void maximumChanged(int maximum);

protected:
    void run() override;

private:
    bool copyRefused() const;
    // GUI thread only.
    void closeProgressWindow();

    QStringList directories;
    int mode = 0;
    QString target;
    bool overwrite = false;
    bool removeFolders = false;
    int errorCode = 0;
    int fileCount = 0;
    qint64 byteCount = 0;
    int count = 0;

    // Canonical paths of the folders being walked, outermost first, so that
    // a link back to one of them is not followed into an endless walk.
    QStringList walk;
    // Canonical target of the current copy: a source folder inside it is the
    // copy itself, reached through a link, and is not copied again.
    QString canonicalTarget;

    // The message service shows the progress window; GUI thread only.
    bool progressShown = false;
    // The service's progress bar, driven by the two signals while shown.
    QPointer<QProgressBar> progressBar;
};

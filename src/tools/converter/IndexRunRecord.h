#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

#include <sys/stat.h>

// The lock and the record of one run of the direct or the job form, which
// converts scans into containers beside a scan index: the hidden file
// ".<index file name>.run" beside the index. The run holds an advisory lock
// (flock) on that file from begin() until it ends, so that a record nobody
// holds is one that a run which is gone (killed, the computer stopped) left,
// and two runs of one index never write at once. Runs of other indexes in
// the same folder (the import's blocks) go on side by side.
//
// The run enters each partial file before it makes it, and each container
// with the identity (device and inode) of the partial file that becomes it
// before the rename that places it, each entry synced to the disk. The next
// run of the same index takes back what a gone run's record names: its
// partial files, and its containers that are still the very files it made
// and that no index in the folder names. A file the record does not name, or
// one that has been replaced since, is never touched. When the index at the
// path names one of the gone run's containers, that run had placed its
// index, its last step: the conversion is complete. A record that another
// account owns or can write, or one that names files in a folder another
// account can change without the sticky bit, is refused and nothing of it is
// removed; only the user's own files are ever removed. The record is
// readable by its owner alone, so that no other account can hold its lock;
// another account's record is that account's conversion into the index:
// it is neither locked nor read, and the refusal names the account.
class IndexRunRecord
{
public:
    enum Begin {
        Fresh,     // the run may convert (what a gone run left is taken back)
        Completed, // a gone run of this index had placed its index
        Busy,      // another live run holds the index (error names it)
        Refused,   // the record cannot be had or read (error says why)
    };

    explicit IndexRunRecord(const QString &indexPath);
    // discard() unless the run kept its files.
    ~IndexRunRecord();
    IndexRunRecord(const IndexRunRecord &) = delete;
    IndexRunRecord &operator=(const IndexRunRecord &) = delete;

    static QString pathFor(const QString &indexPath);
    QString path() const { return m_path; }

    // Takes the lock and looks at what a gone run left; the index's folder
    // must exist.
    Begin begin(QString *error);
    // Before the converter makes path (ScanConverter::setBeforeWrite): a
    // partial file is entered; a container is entered as it is placed
    // (enterContainer). False (error set) when the entry did not reach the
    // disk: the run must not make the file.
    bool enterWrite(const QString &path, QString *error);
    // Before partial (complete) is renamed to container.
    bool enterContainer(const QString &partial, const QString &container, QString *error);
    // The run's files are its result: the record goes, they stay.
    void keep();
    // The run ends without a result: what its record names is taken back,
    // and the record goes (as when the record is destroyed before keep()).
    void discard();

private:
    // Why a record of another account's is not this run's.
    QString othersRecord(const struct stat &st) const;
    struct Entry {
        bool container = false;
        QString name;       // a file name in the index's folder
        quint64 device = 0; // containers: the file they were made as
        quint64 inode = 0;
    };
    bool add(const QByteArray &line, QString *error);
    // Removes the partial files and containers of the entries that no index
    // in the folder names; true when the index at the path names one of
    // the containers.
    bool takeBack(const QList<Entry> &entries);
    void release(bool removeRecord);

    QString m_index;
    QString m_folder;
    QString m_path;
    int m_fd = -1;
    QList<Entry> m_entries;
};

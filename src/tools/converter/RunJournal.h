#pragma once

#include <QString>
#include <QStringList>

#include <sys/stat.h>

// The record of what a project run makes, kept on the disk while the run
// is unfinished, so that a run that was killed part-way (the out-of-memory
// killer, a power loss) can be taken back by the next run of the project,
// and a run that ends without its project takes back the same. The run
// enters each thing it makes before it makes it, synced to the disk: a
// folder it creates, a file (a container, its partial file), the scan
// index, a scan's level-of-detail folder, a standard view. The journal is
// the hidden file ".<project name>.run" in the project's point cloud
// folder; it is made before anything else of the run and removed once the
// project file is in place, so a journal names an unfinished run of the
// converter's own, and a project file beside it says the run completed.
//
// Taking back removes only what the entries name, and within the run's own
// level-of-detail and view folders only files of the writers' naming: what
// another program put into those folders stays, with the folders that hold
// it. Entries are paths below the project's folder (so that the project
// reached by another path, a second mount, reads the same), within the
// project's own point cloud and results folders; a journal with any other
// line is not taken back at all. Nor is one that another account could have
// written: the journal must be the user's (or root's) and unwritable by any
// other account. Each folder the run makes is entered with its identity
// (device and inode) once made, and the project file with its identity,
// size and time of change before it is placed. The entries are reached from
// the project's folder level by level without following a link, and each
// level must be the folder the run made (by its identity) or, one that was
// there before the run, a folder no other account can change: a folder the
// run made that has been renamed or replaced since is named and nothing in
// it is removed. So what a journal in a folder the user's group may write
// makes a run remove is at most what any account that could write there
// could remove itself: the project's own files, of the writers' naming,
// never through a link.
class RunJournal
{
public:
    enum Kind { Folder, File, Index, KeptBackup, LevelOfDetail, View };

    // projectFile: the ".qvp" of the run.
    explicit RunJournal(const QString &projectFile);

    QString path() const { return m_path; }

    // Reads the journal a run left: false (error set) when it does not read
    // as one; true with no entries when there is none.
    bool load(QString *error);
    // Makes the journal of a new run (none may be there) in the point cloud
    // folder open as folderFd; false (error set) when it cannot be written:
    // the run must not go on.
    bool start(int folderFd, QString *error);
    // Enters what the run is about to make; false (error set) when the
    // entry did not reach the disk.
    bool add(Kind kind, const QString &path, QString *error = nullptr);
    // Enters a folder the run has just made, with its identity (st).
    bool addMadeFolder(const QString &path, const struct stat &st, QString *error = nullptr);
    // Enters a folder of the project that was there, as the run holds it.
    bool addHeldFolder(const QString &path, const struct stat &st, QString *error = nullptr);
    // Enters the project file about to be placed (st: its temporary file).
    bool addProject(const struct stat &st, QString *error = nullptr);
    // Whether the project file open as fd (st its fstat) is the one the run
    // of the loaded journal placed: entered with its identity, size and
    // time of change, the user's, writable by no other account but through
    // its group, and unchanged since (the time only its owner could set
    // back). False with what was found in *why.
    bool placedProject(int fd, const struct stat &st, QString *why) const;
    // Entries are reached from the project's folder open as fd (a
    // duplicate is kept) instead of from its path.
    void useProjectFolder(int fd);
    // The folders the run made that were found renamed or replaced by the
    // last load() or takeBack(): nothing in them was removed.
    QStringList replacedFolders() const { return m_replaced; }
    // Removes what the entries name, the journal, and then the folders it
    // names where they are empty, save keep (the folder of the run lock,
    // which must stay while the lock is held). The folders it names that
    // are still there, outermost first.
    QStringList takeBack(const QString &keep = QString());
    // The run completed: the journal goes.
    void finish();

    // A standard view (its layout file, tiles, previews and settings), of
    // the writer's naming and the user's own only, reached through its
    // folders without following a link, and the lock file of a run of it
    // that is gone, then its folders where they are empty.
    static void takeBackView(const QString &kvoPath);

private:
    struct Entry {
        Kind kind;
        QString path;     // absolute
        QString relative; // below the project's folder; empty above it
        bool identified = false; // folders the run made: their identity
        quint64 device = 0;
        quint64 inode = 0;
    };
    // Opens the folder at relative below the project's folder level by
    // level without following a link; each level must be the folder the run
    // made, or one no other account can change. -1 when it cannot: *replaced
    // names a made folder that is another now, else *why says why (empty
    // when a level is missing).
    int openTrusted(const QString &relative, QString *why, QString *replaced) const;
    static QString kindText(Kind kind);
    bool addIdentified(const QString &kind, const QString &path, const struct stat &st, QString *error);
    bool writeLine(const QByteArray &line, QString *error);
    bool openProjectFolder();
    // Whether the entry names what a run of this project makes.
    bool isOwnEntry(Kind kind, const QString &relative) const;

    QString m_project;     // the project file, absolute
    QString m_projectDir;  // its folder
    QString m_name;        // its base name
    QString m_path;
    int m_fd = -1;
    int m_projectFd = -1;  // the project's folder, as the entries are reached
    int m_folderFd = -1;   // the journal's folder
    QList<Entry> m_entries;
    // The project file as the run placed it (size -1: not entered).
    struct {
        quint64 device = 0, inode = 0;
        qint64 size = -1, seconds = 0, nanoseconds = 0;
    } m_placed;
    QStringList m_replaced;

public:
    ~RunJournal();
    RunJournal(const RunJournal &) = delete;
    RunJournal &operator=(const RunJournal &) = delete;
};

#pragma once

#include <QList>
#include <QString>

#include <sys/stat.h>

// The folders a project run writes into, each made by the run or found
// there, opened once and from then on reached only through what was opened
// (a path through the open folder, qvplatform::throughFolder): another
// account that renames one of them away, or puts its own folder or a link in
// its place, never receives what the run writes. A folder the run makes is
// made without write for its group and others while the run writes it, and
// gets what the user's mask gives it once the run is done (openUp()); one
// that was there must be the user's and one no other account can change (or
// one that keeps its entries its owners', a folder open to all with the
// sticky bit set). Before the run places its project file, replaced() tells
// whether every folder is still the one of its name.
class ProjectFolders
{
public:
    struct Folder {
        QString path;     // as named
        QString name;     // in its parent
        int parent = -1;  // index of the held parent; -1: the project's folder
        int fd = -1;
        bool made = false;
        struct stat st {};
        mode_t finalMode = 0; // made folders: the mode the mask gives them
    };

    ProjectFolders() = default;
    ~ProjectFolders();
    ProjectFolders(const ProjectFolders &) = delete;
    ProjectFolders &operator=(const ProjectFolders &) = delete;

    // Opens the project's folder, which must be there.
    bool openProjectFolder(const QString &path, QString *error);
    int projectFd() const { return m_projectFd; }
    QString projectPath() const { return m_projectPath; }

    // Makes the folder name in the held folder parent (-1: the project's
    // folder) or, when one is there, takes it: ownMade when it was made for
    // this run (by its lock, or by the run before that this one takes up),
    // which then need only be the user's. The folder's index, or -1 with
    // *error saying why.
    int hold(int parent, const QString &name, bool ownMade, QString *error);
    const Folder &folder(int index) const { return m_folders.at(index); }
    int count() const { return int(m_folders.size()); }

    // A path in one of the held folders as a path through it; any other
    // path as it is.
    QString through(const QString &path) const;
    // The path a path through a held folder stands for; in a message, every
    // such path in it.
    QString named(const QString &text) const;
    // The first folder that is no longer the one of its name (renamed, or
    // another folder or a link put in its place), as named; empty when all
    // still are.
    QString replaced() const;
    // The folders the run made get the mode the user's mask gives them.
    void openUp();

private:
    QString m_projectPath;
    int m_projectFd = -1;
    struct stat m_projectStat {};
    QList<Folder> m_folders;
};

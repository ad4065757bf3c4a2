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
// sticky bit set), or the user's own that only its group may write besides
// (the user's team work), which is closed to the group as a made one is
// while the run writes it and gets its mode back after. Before the run places its project file, replaced() tells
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
        // Closed to the group and others while the run writes it, and given
        // finalMode by openUp(): what the run made (the mode the mask gives
        // it) and the user's folders the group may write (their own mode).
        bool closed = false;
        mode_t finalMode = 0;
    };

    ProjectFolders() = default;
    ~ProjectFolders();
    ProjectFolders(const ProjectFolders &) = delete;
    ProjectFolders &operator=(const ProjectFolders &) = delete;

    // What a refusal says did not happen ("the project was not made"),
    // and what the user can do instead ("name a new project"; empty: none).
    void setOutcome(const QString &outcome, const QString &instead)
    {
        m_outcome = outcome;
        m_instead = instead;
    }
    // The mask the run makes its folders with.
    void setMask(mode_t mask) { m_mask = mask; }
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
    // The held folder index is one the run before made, which this one
    // takes up: it is closed while the run writes and gets the mode the
    // mask gives it, as one the run made.
    void adopt(int index);
    // The folders closed while the run wrote get their modes; also when the
    // folders go.
    void openUp();
    // The folders the run made that are still in their places go where
    // they are empty, the innermost first.
    void removeEmptyMade();

private:
    void close(Folder &f, mode_t finalMode);
    mode_t madeMode(const struct stat &above) const;
    // What the user can do about a folder the run does not write into.
    QString advice(const struct stat &st) const;

    mode_t m_mask = 022;
    QString m_outcome = QStringLiteral("the project was not made");
    QString m_instead = QStringLiteral("name a new project");
    QString m_projectPath;
    int m_projectFd = -1;
    struct stat m_projectStat {};
    QList<Folder> m_folders;
};

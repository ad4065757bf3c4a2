#pragma once

#include <QList>
#include <QPair>
#include <QString>

// Gives a project a new name on disk: <dir>/<old>.qvp becomes <dir>/<new>.qvp,
// <old>_PointCloud/<old>.zrdx becomes <new>_PointCloud/<new>.zrdx,
// <old>_Results/ becomes <new>_Results/, and the registration report path
// stored in the scan index follows the results folder.
//
// The project file is renamed, never rewritten (this edition writes no
// project files). Every rename is checked before anything changes and again
// when it is made; when one fails, the renames already made are undone in
// reverse order, so the project keeps either all old or all new names and
// always has a project file.
class ProjectRenamer
{
public:
    virtual ~ProjectRenamer();

    // newName: the new project name without extension; a name that is empty
    // or would leave the project's folder ("/", "..") is refused.
    bool rename(const QString &projectFile, const QString &newName);

protected:
    // One rename; never replaces an existing target.
    virtual bool moveEntry(const QString &from, const QString &to);
    // Points the scan index's registration report at the new results folder.
    // False when the index could not be written (it is then unchanged).
    virtual bool updateScanIndex(const QString &indexPath, const QString &reportPath);

private:
    void rollBack();

    // Renames made so far (from, to), in order.
    QList<QPair<QString, QString>> done;
};

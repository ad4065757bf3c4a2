#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

class KvoFileHandler;
class QvpFileHandler;

// Gives a project a new name on disk: <dir>/<old>.qvp becomes <dir>/<new>.qvp,
// <old>_PointCloud/<old>.zrdx becomes <new>_PointCloud/<new>.zrdx,
// <old>_Results/ becomes <new>_Results/, and the registration report path
// stored in the scan index follows the results folder.
//
// The new project file is the old document rebuilt for the new name (scan
// index, layout references into the new results folder, display name),
// written beside the old one without ever replacing an existing file. Then
// the index and the folders are renamed (never onto an existing name) and
// the index is updated; the old project file is removed last. Every step is
// checked before anything changes and again when it is made; when one fails,
// everything done so far is undone in reverse order, so the project keeps
// either all old or all new names and has a project file at every moment.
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
    // Writes the new project file through a temporary file; never replaces an
    // existing file. The file gets the permissions of modelFile.
    virtual bool writeProjectFile(const QString &path, const QByteArray &content, const QString &modelFile);
    // Points the scan index's registration report at the new results folder.
    // False when the index could not be written.
    virtual bool updateScanIndex(const QString &indexPath, const QString &reportPath);
    // The layout handler's save entry, once the layout names the new project
    // file (layout files are never rewritten: it writes nothing).
    virtual void saveLayout(KvoFileHandler &layout);
    virtual bool removeFile(const QString &path);

private:
    // The project document as it is stored: XML declaration, indented.
    static QByteArray projectDocument(const QvpFileHandler &handler);
    // Remembers the scan index's content and its folder's entries before
    // the index is written, so that a later failure can restore both.
    void keepScanIndex(const QString &indexPath, const QString &newName);
    void restoreScanIndex();
    void rollBack();

    // Renames made so far (from, to), in order.
    QList<QPair<QString, QString>> done;
    // The project file written by this run, while it is to be undone.
    QString writtenProject;
    // The scan index before it was written (path empty: not touched).
    struct {
        QString path;
        QString backupPattern;
        QByteArray content;
        QStringList folderEntries;
    } keptIndex;
};

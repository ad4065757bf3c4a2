#pragma once

#include <QByteArray>
#include <QDomDocument>
#include <QDomElement>
#include <QList>
#include <QString>
#include <QStringList>

#include <opencv2/core.hpp>

#include <memory>

class ElementBaseSection;

// Access to a project file (".qvp", root "QVP", version 4): the project's
// description, its scan sources, its layout references and the folders
// derived from the file's own name:
//
//   <dir>/<name>.qvp
//   <dir>/<name>_PointCloud/            scan index <name>.zrdx, containers
//   <dir>/<name>_PointCloud/Previews/
//   <dir>/<name>_Results/Orthophotos/   layout files (".kvo")
//   <dir>/<name>_Results/3D/
//   <dir>/<name>_Results/Documentation/
//
// The document lives in memory only: save() reports success and writes
// nothing, and a change made through a handler lasts as long as that
// handler. Project files are written by renaming, which stores the rebuilt
// document under the new name (see ProjectRenamer), and by the scan
// converter, which makes new projects.
//
// Paths in the file are relative to its folder unless "relative" says
// otherwise; paths written on Windows (backslashes, other letter case) are
// resolved against what is on disk.
//
// No lock: one thread at a time per object.
class QvpFileHandler
{
public:
    // Project type codes (attribute "type" of "Project").
    enum ProjectType {
        PROJECT_HANDHELD = 0,
        PROJECT_TERRESTRIAL = 1,
        PROJECT_MOBILMAPPING = 2,
        PROJECT_AIRBORNE = 3,
        PROJECT_BREVASK = 4,
        PROJECT_NAVVIS = 5,
    };
    // Scan source kind of a scan index (".zrdx").
    static constexpr int ScanSourceZrdx = 12;
    // Newest format version this reader accepts.
    static constexpr double SupportedVersion = 4.0;

    // Reads path; when that fails the handler holds a new, empty project
    // (after whatever the failed read left) and keeps path all the same.
    explicit QvpFileHandler(const QString &path);

    // Replaces the document by the file's content. False for an empty path,
    // a missing or unreadable file, malformed XML or a version above 4 (the
    // last two are logged). On success the path becomes the handler's path
    // and the scan sources are rewritten in their current stored form.
    bool readQVPXMLFile(const QString &path);
    // Writes nothing; always true.
    bool save(const QString &path);

    QString getPath() const;
    // Root attribute "version"; 0 when missing or not a number.
    double getVersion() const;

    QString getName() const;
    void setName(const QString &name);
    QString getOperator() const;
    void setOperator(const QString &text);
    // Line feeds are stored as the two characters backslash and n.
    QString getComments() const;
    void setComments(const QString &text);
    int getProjectType() const;
    void setProjectType(int type);
    static QString projectTypeName(int type);

    // Folders derived from the path as given; each ends with "/".
    QString getPointCloudFolder() const;
    QString getResultFolder() const;
    QString getOrthoFolder() const;
    QString get3DFolder() const;
    QString getDocumentationFolder() const;
    // Creates the six project folders that are missing. Always true.
    bool createResultFolders();
    // The ".kvo" files of the ortho folder, in directory order.
    QStringList listLayoutFiles() const;

    // Absolute paths of the scan indexes ("*.zrdx") the file names.
    QStringList getScanSources() const;
    void addScanSource(const QString &path, int type);
    void removeScanSource(const QString &path);

    // Fills three index-aligned lists; true when at least one reference is
    // returned. projection 0: every view; otherwise only the layouts whose
    // file can be read and whose first sheet shows that view direction.
    // standardOnly: only the layouts the program generates itself.
    bool getLayoutReferences(QStringList &names, QStringList &paths, QList<bool> &standard,
                             int projection, bool standardOnly) const;
    bool addLayoutReference(const QString &name, const QString &path, bool standard);
    bool removeLayoutReference(const QString &path);
    // Whether a standard layout has that path.
    bool hasLayoutReference(const QString &path) const;

    // The layout element of a standard view (viewDirection 1 top, 16 front,
    // 4 left): a new section element (qvdefs::TYPE_SECTION) named after outputFile
    // whose view, projection motion and box are fitted around the scan
    // positions (the translations of scanMotions; empty poses are skipped),
    // each face moved outwards by margin. Not added to any project. An empty
    // pointer, logged, when there are no input files or no poses at all.
    // projectFile and scanNames do not change the result.
    static std::shared_ptr<ElementBaseSection>
    getLayoutSettings(const QStringList &inputFiles, const QString &projectFile, const QList<qint64> &scanIds,
                      const QList<cv::Mat_<double>> &scanMotions, const QStringList &scanNames,
                      const QString &outputFile, int viewDirection, double margin);

    // Makes the folders and the empty scan index of a new project (the
    // project file itself is not written). False when the scan index cannot
    // be made, and when a file at path exists but cannot be read or is of a
    // newer version: then nothing is created.
    static bool createQvpProject(const QString &path, int type);
    // The stored form (XML declaration, indented) of a new project file for
    // path: the project type and the scan index of its point-cloud folder
    // ("<name>_PointCloud/<name>.zrdx", relative). Nothing is written.
    static QByteArray newProjectDocument(const QString &path, int type);
    // The document in its stored form (XML declaration, indented); the scan
    // converter writes the projects it makes from it.
    QByteArray storedDocument() const;
    // Deletes the point-cloud folder, the results folder (whole false: only
    // their content) and the project file. Stops at the first failure.
    static bool removeProject(const QString &path, bool whole);
    // Gives the project file, its folders and its scan index the new name;
    // on any failure nothing keeps a new name (see ProjectRenamer).
    static bool renameProject(const QString &path, const QString &newName);

private:
    // Stores the rebuilt document under the new name.
    friend class ProjectRenamer;

    QDomElement root() const;
    QDomElement projectElement() const;
    QString projectField(const QString &tag) const;
    void setProjectField(const QString &tag, const QString &value);
    // The absolute path a path element stands for.
    QString resolvedPath(const QDomElement &element, const QString &text) const;
    // path relative to the project file's folder (where such a form exists).
    QString storedForm(const QString &path) const;
    QString folderBase() const;
    // The first "FilePath" below a "Layout"; null when there is none or its
    // type is not exactly "kvo" (the reference then does not count).
    static QDomElement layoutFilePath(const QDomElement &layout);

    QString path;
    QDomDocument doc;
};

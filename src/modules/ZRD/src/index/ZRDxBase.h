#pragma once

#include <QDomDocument>
#include <QDomElement>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <opencv2/core.hpp>

#include <map>

namespace zrd {

// The scan index (".zrdx"): an XML document listing scan containers with
// their names, motions, counts, data kinds, previews and protection.
//
// The whole document stays in memory; a map from scan id to the scan's
// "Scan" element answers per-scan questions. The map holds the scans that
// have a "FilePath" and whose container exists (or that are virtual); other
// "Scan" elements stay in the document untouched and are written back.
//
// Motions: a scan's stored "Motion" is relative to the project motion P, so
// its motion in project coordinates is P * stored.
//
// Every per-scan accessor finds the scan through getScanElement, which adds
// an empty entry for an id the index does not hold (getCryptoHash,
// getCryptedScans and getDataLayout(-1) do not).
//
// No locking: one thread at a time per object. Only readZRDxXMLFile,
// saveZRDxXMLFile, backupZrdx and the file operations of the maintenance
// calls touch the disk.
class ZRDxBase
{
public:
    // Status flags of a scan (getStatus/setStatus).
    enum StatusFlag : int {
        STATUS_DISABLED = 1,
        STATUS_REGISTERED = 4,
        STATUS_EXTERN = 8,
        STATUS_ORIGIN = 64,
        STATUS_VIRTUAL = 128,
    };
    // Data layouts (getDataLayout), OR-able over all scans.
    enum DataLayout : int {
        LAYOUT_RECTLINEAR = 1,
        LAYOUT_CUBE = 2,
    };
    // Kinds of attached reference files; -1 asks for all kinds.
    enum ReferenceType : int {
        REFERENCE_MISC = 0,
        REFERENCE_IMAGE = 1,
        REFERENCE_TXT = 2,
        REFERENCE_VIDEO = 3,
    };

    // With a non-empty path the file is read at once; whether that worked
    // shows in getZRDxVersion or getScanIDs.
    explicit ZRDxBase(const QString &filePath = QString());
    virtual ~ZRDxBase();

    ZRDxBase(const ZRDxBase &) = delete;
    ZRDxBase &operator=(const ZRDxBase &) = delete;

    virtual int getStatus(qint64 id) = 0;

    // --- document --------------------------------------------------------
    // A new empty index for filePath (nothing is written). Always true.
    bool create(const QString &filePath);
    // Loads the file. The object changes only when the file reads, parses and
    // has a supported version; otherwise it stays as it was.
    bool readZRDxXMLFile(const QString &filePath);
    // Writes the document (empty path: the current one) through a temporary
    // file and a rename; the previous file becomes a numbered backup first.
    bool saveZRDxXMLFile(const QString &filePath = QString());
    // The same with bytes toXmlBytes made before (while other work went on)
    // from the document as it is to be saved; empty bytes are never written.
    bool saveZRDxXMLFile(const QString &filePath, const QByteArray &bytes);
    // The document as saveZRDxXMLFile writes it, declared UTF-8; empty for
    // an index without document.
    QByteArray toXmlBytes();
    // Keeps the file at this index's path as the next numbered backup
    // "<folder>/<base>_NNNN.bak" and prunes this index's older backups to 10.
    void backupZrdx(const QString &filePath);

    double getZRDxVersion() const;
    // The containers the last read found missing (their scans are not in
    // the scan map), as resolved paths.
    QStringList getFilesMissingAtRead() const { return missingAtRead; }
    QString getFilePath() const { return filePath; }
    // The index document (implicitly shared: read it, do not change it).
    QDomDocument getDocument() const { return document; }

    QDomElement getScanElement(qint64 id);
    QList<qint64> getScanIDs() const;
    bool isVirtual(qint64 id);

    cv::Mat_<double> getProjectMotion() const { return projectMotion; }
    void setProjectMotion(cv::Mat_<double> motion);

    // --- scan entries ----------------------------------------------------
    QString getScanFilePath(qint64 id);
    QString getScanName(qint64 id);
    void setScanName(qint64 id, const QString &name);
    QStringList getScanNames();

    // The scan's motion times base (pass the project motion for project
    // coordinates, the identity for the stored value). Identity for a scan
    // without "Motion" or whose status is neither registered, extern nor
    // virtual; empty when the stored text does not hold 16 numbers.
    cv::Mat_<double> getScanMotion(qint64 id, const cv::Mat_<double> &base);
    QList<cv::Mat_<double>> getScanMotions(const cv::Mat_<double> &base);
    // Stores inverse(P) * motion into the existing "Motion" element.
    void setScanMotion(qint64 id, const cv::Mat_<double> &motion);
    cv::Mat_<double> getInclinometer(qint64 id);

    qint64 getPointCount(qint64 id);
    bool getRowColCount(qint64 id, int &rows, int &cols);
    double getPointAccuracy(qint64 id);
    void setPointAccuracy(qint64 id, double accuracy);
    double getScanCubeSize(qint64 id);
    QList<double> getScanCubeSizes();
    int getLevelOfDetail(qint64 id);
    QString getScanCluster(qint64 id);
    void setScanCluster(qint64 id, const QString &cluster);
    bool isUpright(qint64 id);
    void setUpright(qint64 id, bool upright);
    QUuid getUuid(qint64 id);
    // 1 rectlinear, 2 cube, 0 other; id -1: OR over all scans of the map.
    int getDataLayout(qint64 id);
    bool setCompression(qint64 id, float version);
    QString getCryptoHash(qint64 id);
    QList<qint64> getCryptedScans();

    // A relative preview text resolves against the index folder (absolute
    // set); an absolute one stays as it is.
    QString getPreview(qint64 id, bool absolute);
    void setPreview(qint64 id, const QString &path, bool relative);
    QStringList getReferences(qint64 id, int type);
    bool addReference(qint64 id, const QString &path, int type, bool relative);
    static QString referenceTypeName(int type);

    // layerType: the container's layer types 1..8.
    bool hasDataType(qint64 id, int layerType);
    bool setDataTypes(qint64 id, int layerType);

    // Rows x, y, z, 1; column 0 the minimum, column 1 the maximum of the scan
    // positions (id < 0: all scans), widened by MaxDistance with distances
    // and downwards/upwards by CubeSize. Empty when no scan has a motion.
    cv::Mat_<double> getBoundingBox(qint64 id, bool withDistances);
    void getContentInfo(qint64 &totalPoints, bool &anyRectlinear, bool &anyCube,
                        bool &anyReflection, bool &anyColor, bool &anyInclinometer);

    // --- maintenance -----------------------------------------------------
    // Appends the scans of the listed indexes (except virtual ones), re-bases
    // their motions onto this project motion, copies their containers into
    // this folder when they come from elsewhere and makes all ids unique.
    bool insertZRDX(const QStringList &paths);
    // Deletes the index file, this index's backups and, with deleteScanFiles,
    // its containers (with their chunk indexes) inside the index folder.
    static bool removeZRDX(const QString &filePath, bool deleteScanFiles);
    // Complete base names of the other index's containers that this index
    // holds too, in the other index's id order.
    QStringList getDoubleScans(const QString &otherIndexPath);

    // The word of a layer type in "DataTypes" ("points", ...), empty if none.
    static QString layerTypeName(int layerType);
    // Whether path lies inside folder (after cleaning, without following
    // links); used before deleting files named by an index.
    static bool isInsideFolder(const QString &folder, const QString &path);

protected:
    QString indexFolder() const;
    // Resolves the "FilePath" text against the index folder, whatever its
    // "relative" attribute says.
    QString resolvedFilePath(qint64 id);
    static QString resolveAgainst(const QString &indexPath, const QString &text);
    // A "FilePath" text stored as absolute, possibly written on Windows.
    static QString storedAbsolutePath(const QString &text);
    static bool containerExists(const QString &path);
    // Sets the element's text: replaces its first child or appends one.
    static void setElementText(QDomElement element, const QString &text);
    static QDomElement childElement(QDomElement parent, const QString &name, bool create);
    static QString motionText(const cv::Mat_<double> &m);
    static cv::Mat_<double> readMotionText(const QString &text);
    static QString statusWord(const QDomElement &scan);
    // Deletes a file that an index names, only when it lies inside folder and
    // is a container or chunk index (preview: an image). A refused path is
    // logged and counts as done, as does a missing file; false only when the
    // delete itself fails.
    static bool removeIndexedFile(const QString &folder, const QString &path, bool preview);
    bool removeOwnFile(const QString &path, bool preview);
    // The container a "Scan" element of the index at indexPath names.
    static QString entryPath(const QString &indexPath, const QDomElement &scan);
    // Copies the container of a merged entry of another index into ownFolder
    // under the first name neither on disk nor in taken, and points the
    // entry at the copy.
    static void copyContainer(const QString &otherIndexPath, QDomElement scan, const QString &ownFolder,
                              QSet<QString> &taken);
    // Rebuilds the scan map from the document with unique ids.
    void makeUniqueIds();

    QDomDocument document;
    std::map<qint64, QDomElement> scans;
    QString filePath;
    cv::Mat_<double> projectMotion;
    QStringList missingAtRead;
};

} // namespace zrd

#pragma once

#include <QColor>
#include <QDomDocument>
#include <QDomElement>
#include <QList>
#include <QMap>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <opencv2/core.hpp>

#include <memory>

class Element;
class ElementBaseSection;

// One layout file (".kvo", root "KVO") held as an XML document in memory.
// Older format versions are upgraded in memory only and written in the
// current form by save(). One sheet is the active sheet: every sheet accessor
// and every tile operation reads the sheet selected last, so callers select
// the kind they need (layout 1, delta 8, elevation 256) right before reading.
// Not thread-safe; a worker that reads a layout creates its own handler.
class KvoFileHandler
{
public:
    // Current format version; newer files are refused.
    static constexpr double VERSION = 4.0;

    // Reads path; when that fails (always for an empty path) the document is
    // an empty layout of the current version with a "Project"/"Created" entry.
    explicit KvoFileHandler(const QString &path = QString());
    // With auto-clear on, breaks the links of the annotation elements'
    // descendants (not of the annotation elements themselves).
    virtual ~KvoFileHandler();

    KvoFileHandler(const KvoFileHandler &) = delete;
    KvoFileHandler &operator=(const KvoFileHandler &) = delete;

    virtual bool isAutoClearRelations() const { return m_autoClearRelations; }
    virtual void setAutoClearRelations(bool autoClear) { m_autoClearRelations = autoClear; }

    // The annotation elements of the file, in document order.
    QList<std::shared_ptr<Element>> annoElements;

    // True when the file was parsed, has a supported version (after the
    // in-memory upgrade) and its first sheet was selected. A file that cannot
    // be parsed, or is newer than VERSION, gives false with a debug line.
    bool readKVOXMLFile(const QString &path);
    // Creates annoElements from the "Annotation" element; false only when
    // there is none (annoElements then stays as it was).
    bool parseAnnoElements();
    // In-memory upgrade of versions below VERSION; true when it ran.
    bool updateKvoFile();
    double getVersion() const;
    // Writes the document to path (the handler's own file when empty) with
    // its "Annotation" element replaced by annoElements, followed by the
    // annotation nodes that could not be read; sheets, tiles and the rest
    // stay as they are. The write is atomic (temporary file and rename):
    // on failure the old file is untouched and the result is false with a
    // debug line. A handler whose file was refused (broken, newer version)
    // writes nothing and gives false. When the file already holds these
    // annotations (as read or last written) nothing is written and the
    // result is true.
    bool save(const QString &path);
    // The document (a shared handle).
    QDomDocument getDom() const { return m_document; }

    // Sheets are all "Sheet" elements below the root, by document position.
    int getSheetCount() const;
    // Selects the sheet at index; index == getSheetCount() appends a new sheet.
    bool setActiveSheet(int index);
    // Selects the first sheet of the kind; without one, the last sheet tried
    // stays active and the result is false.
    bool setActiveSheetType(quint64 kind);
    // Whether a sheet of the kind exists; the active sheet is selected again.
    bool isSheetTypeAvailable(quint64 kind);
    // The kinds of all sheets of the file, or'ed.
    quint64 getSheetTypes() const;
    // A new detached sheet of kind "unknown" with identity matrices.
    QDomElement createSheet(int id);

    // Accessors of the active sheet; missing entries give the format defaults.
    quint64 getLayoutType() const;
    int getProjection() const;
    cv::Mat_<double> getProjectionMatrix() const;
    cv::Mat_<double> getAdditionalTileProjectionMatrix() const;
    void getTileSize(int &u, int &v) const;
    double getTileWidth() const;
    double getResolution() const;
    void getMinMaxValue(double &min, double &max) const;
    QColor getBackColor(bool withAlpha) const;
    void getMixing(float &intensity, float &color) const;
    int getImageBitDepth() const;
    QString getThumbnail(bool resolve) const;

    QString getFilePath() const { return m_filePath; }
    // The owning project file ("Project"/"FilePath" of type "qvp"), absolute,
    // or relative to the layout's folder when relativeToLayout is set.
    QString getProjectFilePath(bool relativeToLayout) const;
    void setProjectFilePath(const QString &path, bool makeRelative);
    // Letter case is ignored; separators are compared as they stand.
    bool isPartOfProject(const QString &projectPath) const;
    QStringList getScanSources() const;
    // The layout's results folder: "./<base>_results/" or "<folder>/<base>_results/".
    static QString deriveFilePath(const QString &layoutFilePath, bool relative);

    // The layout element standing for this file, built from the layout sheet.
    std::shared_ptr<ElementBaseSection> getBaseSection();
    // Gives element and all its descendants the active sheet's projection.
    void setViewProjection(std::shared_ptr<Element> &element);
    // Keeps the last element of each uuid; returns how many were removed.
    int removeDuplicateElements();

    // Deletes a layout's files: "<base>_layout.*", "_reflectivity.*",
    // "_color.*", "_shading.*", "_delta.*", "_indexed.*" beside it (matched by
    // exact name prefix), the folders "<base>_results" and "<base>_info", and
    // the layout file. True when the folders and the file are gone.
    static bool removeKVOProject(const QString &path, bool removeFolders);

    // Largest tile grid (columns x rows) a sheet may declare. Far beyond any
    // real sheet; a larger declaration comes from a damaged or crafted file.
    static constexpr qint64 MAX_GRID_TILES = qint64(1) << 24;
    // Whether the active sheet's declared grid can be read: columns and rows
    // not negative and at most MAX_GRID_TILES cells. When not, reason (if
    // given) says why, naming the declared size.
    bool isTileGridReadable(QString *reason = nullptr) const;
    // Ids of the tiles present in the active sheet that lie on its declared
    // grid (0 to columns x rows - 1), in increasing order. What this costs is
    // bounded by the "Tile" elements of the file, whatever the grid claims.
    QList<int> getGridTileIds() const;

    // Tiles of the active sheet, by the id of their "Tile" element.
    bool getTileCorners(int tile, cv::Mat_<double> &leftBottom, cv::Mat_<double> &rightUpper,
                        cv::Mat_<double> &leftUpper, cv::Mat_<double> &rightBottom) const;
    bool getTileExtent(int tile, cv::Mat_<double> &leftBottom, cv::Mat_<double> &rightUpper) const;
    QString getTileFilePath(int tile, bool resolve) const;
    // Frame of the tile (x right, y up, z = y x x, origin left-bottom), or
    // the identity for an unknown or degenerate tile.
    cv::Mat_<double> getTileMotion(int tile) const;
    // Id of the tile at column and row: column * v + row.
    int getTileIndex(int column, int row) const;
    // Smallest and largest x and y of the tiles after the projection matrix.
    void getMinMaxCorners(cv::Mat_<double> &minCorner, cv::Mat_<double> &maxCorner) const;
    void getTilesExtent(int &firstColumn, int &firstRow, int &lastColumn, int &lastRow) const;
    // Tile range of rect (normalised in place), clipped to the sheet's range.
    void getSelectionTileRange(QRectF &rect, int &firstColumn, int &firstRow, int &lastColumn,
                               int &lastRow) const;

private:
    QDomElement sheetAt(int index) const;
    void fillTileMap();
    QDomElement tileGeometry() const;
    // Reads the four corners of a tile; false when the id is unknown or the
    // corners carry different or too many values.
    bool readTileCorners(int tile, cv::Mat_<double> &leftBottom, cv::Mat_<double> &rightBottom,
                         cv::Mat_<double> &leftUpper, cv::Mat_<double> &rightUpper) const;
    // A path of the document resolved against the layout file when relative
    // (the attribute "relative", missing counts as true).
    QString resolvePath(const QString &text, const QDomElement &pathElement) const;
    // A new "Annotation" node of the document holding annoElements (paths
    // relative to target) and the nodes that did not read.
    QDomElement annotationNode(const QString &target, bool logSkipped);
    static QString nodeText(const QDomElement &node);

    bool m_autoClearRelations = true;
    QMap<int, QDomElement> m_tileMap;
    // Annotation nodes of the file that did not read, detached copies.
    QList<QDomElement> m_unreadAnnotations;
    // The annotations the file holds, as save() writes them.
    QString m_storedAnnotations;
    // The last file read was broken or of a newer version: save() refuses.
    bool m_refused = false;
    QString m_filePath;
    QDomDocument m_document;
    QDomElement m_activeSheet;
    int m_activeSheetIndex = 0;
};

#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <opencv2/core.hpp>

#include <functional>
#include <vector>

class MemoryBudget;
class SheetRaster;

// Writes a rendered layout view as a layout file (".kvo", version 4) in
// folder D with base name B:
//   D/B.kvo                                  the sheets, tiles and references
//   D/B_results/<sheet kind>/t<id><g>.png    layout, reflectivity, colour tiles
//   D/B_results/elevation/t<id><g>.qdim      elevation tiles (64-bit, quantised;
//                                            the third coordinate in the view frame)
//   D/B_info/thumbnail<g>.png                preview of the layout sheet
//   D/B_info/layout.xml                      the element the file was made from
// All paths in the ".kvo" are relative to D. The tile grid is the range of
// the tiles that hold points; tile ids run column by column (id = c * v + r,
// rows from the bottom) and each tile's corners are the project points of
// its sheet corners at depth 0, so that the sheet's projection matrix (the
// view motion) gives back sheet coordinates on multiples of the tile width.
// Tiles without points are not listed: a reader takes a tile id of the grid
// that the sheet does not list as a tile without an image.
//
// A render replaces the earlier layout file as a whole or not at all. Its
// files carry a name suffix <g> that no file in those folders has yet (none
// for the first render, "_1", "_2" ... while an earlier render's files are
// there), so that the tiles and preview the earlier layout file names stay
// as they are until the new layout file replaces it. The tiles are synced to
// disk together, then the ".kvo" is written (the switch), then
// B_info/layout.xml, so that it never describes a render whose layout file
// was not written; then the tiles, previews and world files of earlier
// renders (those named "t<id>", "t<id>_<n>", "thumbnail", "thumbnail_<n>")
// that the new file does not name are removed. A render that fails, is
// stopped or runs out of memory removes every file and folder it made and
// leaves the earlier layout as it was.
class LayoutFileWriter
{
public:
    struct Sheet {
        QString projectFile;      // owning ".qvp" (may be empty)
        QString scanSource;       // the scan index
        cv::Mat_<double> view;    // 4x4 view motion
        int viewDirection = 0;    // 1 top, 16 front, 4 left, 64 custom ...
        quint64 sheets = 0;       // kinds to write
        double mixRefl = 0.0;
        double mixColor = 0.0;
        double range = 0.0;
        QByteArray elementXml;    // stored as B_info/layout.xml when not empty
    };

    // False (error set) when a file cannot be written or no point landed.
    static bool write(const QString &kvoPath, const Sheet &sheet, const SheetRaster &raster, QString *error);
    // Several layout files at once: the tiles of all of them are written
    // together, then each one's sheets, and the layout files once every
    // tile is on the disk. None of the layout files is written when one
    // fails. With a budget, the buffers that encode the tiles take their
    // bytes from it, and std::bad_alloc is thrown when it cannot hold those
    // of one tile; std::bad_alloc is also what a lack of memory anywhere in
    // the writing (OpenCV's included) comes out as. stop is asked before
    // each tile, from the writing threads, and once more before the first
    // layout file: when it says yes, the write ends as a failure with the
    // error "stopped".
    struct Output {
        QString kvoPath;
        const Sheet *sheet = nullptr;
        const SheetRaster *raster = nullptr;
    };
    static bool write(const std::vector<Output> &outputs, QString *error, MemoryBudget *budget = nullptr,
                      const std::function<bool()> &stop = {});

    // After a render that could not clean up (its process was killed): the
    // tiles, previews, world files and temporary files of renders in the
    // layout's folders that its layout file does not name go (all of them
    // when there is no layout file). Nothing goes when the layout file
    // exists but does not read whole, nor from a folder that lies outside
    // the project (links resolved).
    static void removeUnnamedRenderFiles(const QString &kvoPath, const QString &projectFile = QString());

    // The folders a render of the layout file writes into or removes files
    // from: B_info, B_results and every sheet kind's folder in it.
    static QStringList renderFolders(const QString &kvoPath);
    // The files in the layout's folders (renderFolders) that a render of it
    // writes or removes: tiles, world files, previews, the settings and
    // their temporary files. Whatever else is there a render leaves alone.
    static QStringList renderFilesIn(const QString &kvoPath);
    // The settings a render of the layout file was made with: B_info/layout.xml.
    static QString settingsFile(const QString &kvoPath);
    // Takes back what writers that are gone (killed on a write) left beside
    // the layout file and beside its settings: their temporary files, by
    // AtomicFile::removeStaleTemporaries (a live writer's stay).
    static void removeStaleTemporaries(const QString &kvoPath);
    // Whether the layout file and every folder of renderFolders lie, links
    // resolved, inside the project (its folder and, from inside its results
    // or point cloud folder, both of them; without a project, the layout
    // file's folder); error says which does not. A write refuses a layout
    // whose folders do not, before it makes any.
    static bool foldersInside(const QString &kvoPath, const QString &projectFile, QString *error);

    // Block-quantised file bytes of a CV_64F matrix in steps of 1 mm; invalid
    // elements get the all-ones code and read back as invalid.
    static QByteArray qdimBytes(const cv::Mat_<double> &values, double invalid);
    // The same for values whose valid elements span lo .. hi, with the byte
    // planes and their encodings kept in buffers for the next call.
    struct QdimBuffers {
        std::vector<cv::Mat> layers;
        std::vector<std::vector<uchar>> pngs;
    };
    static QByteArray qdimBytes(const cv::Mat_<double> &values, double invalid, double lo, double hi,
                                QdimBuffers &buffers);

    // The elevation no-data value the image caches and readers take.
    static double noDataElevation();
};

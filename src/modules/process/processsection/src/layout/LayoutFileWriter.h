#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <opencv2/core.hpp>

#include <vector>

class MemoryBudget;
class SheetRaster;

// Writes a rendered layout view as a layout file (".kvo", version 4) in
// folder D with base name B:
//   D/B.kvo                                the sheets, tiles and references
//   D/B_results/<sheet kind>/t<id>.png     layout, reflectivity, colour tiles
//   D/B_results/elevation/t<id>.qdim       elevation tiles (64-bit, quantised; the
//                                          third coordinate in the view frame)
//   D/B_info/thumbnail.png                 preview of the layout sheet
//   D/B_info/layout.xml                    the element the file was made from
// All paths in the ".kvo" are relative to D. The tile grid is the range of
// the tiles that hold points; tile ids run column by column (id = c * v + r,
// rows from the bottom) and each tile's corners are the project points of
// its sheet corners at depth 0, so that the sheet's projection matrix (the
// view motion) gives back sheet coordinates on multiples of the tile width.
// Tiles without points are listed with an empty path. Every file goes
// through the atomic writer; the tiles are synced to disk together, then the
// ".kvo" is written, so a layout file never names a tile that is not
// complete, and B_info/layout.xml last, so that it never describes a render
// whose layout file was not written.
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
    // of one tile.
    struct Output {
        QString kvoPath;
        const Sheet *sheet = nullptr;
        const SheetRaster *raster = nullptr;
    };
    static bool write(const std::vector<Output> &outputs, QString *error, MemoryBudget *budget = nullptr);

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

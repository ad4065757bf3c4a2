#pragma once

#include "filter/CFilter.h"

// Computes the unit surface normal of every valid pixel of a scan panorama
// into the normal sheet 0x10000000 (three floats, (0, 0, 0) where there is
// none), from the point (0x1000000) and validity (0x800000) sheets of an
// image cache and the angle maps of the bound scan element.
//
// The normal is the cross product of two unit tangents: one along the
// panorama row and one along the column, each taken between the first
// neighbours on either side that lie more than 1 cm from the pixel's point,
// within a window whose half-width in pixels spans about MaxPatchSize at
// the point's distance (wider towards the poles along the row, by at most
// a factor 5). Normals face the scanner: one pointing away from the origin
// is reversed.
//
// Three phases on parallel tasks, each over whole tiles of its own:
// row tangents in strips of 128 rows (temporary sheet 0x1000001, tiles as
// wide as the normal sheet's), column tangents in strips of 256 columns
// (0x1000002, tiles as high as the normal sheet's), normals in blocks of
// whole normal-sheet tiles (one tile row of a strip), read in bands of 128
// rows. Each task reuses its strip matrices within a phase. Every write
// covers whole tiles (zeros past the panorama), so the cache hands the new
// tiles out without writing its default value first. A strip's tangents
// are computed into one new block of memory taken as huge pages (a tile
// alone is too small for one), and each of its tiles is a column range (row
// tangents) or row range (column tangents) of the block: the 768 MB of
// tangents of an 8000 x 4000 panorama would otherwise cost a page fault per
// 4 KiB, and a copy.
// The normal tiles of a block of the normal phase share one such block too.
// The filter's source
// sheet lends its tile size to the normal sheet. Rows may count from the top
// or the bottom of the sheet (CImgCache::isTopDown); the result is the same.
class CFilterCreateNormalSheet : public CFilter
{
    Q_OBJECT
public:
    static constexpr quint64 TangentXSheet = 0x1000001;
    static constexpr quint64 TangentYSheet = 0x1000002;
    static constexpr int StripRows = 128;
    static constexpr int StripCols = 256;

    explicit CFilterCreateNormalSheet(QString name);

    // False (logged) when the base compute fails, no scan is bound, or its
    // angle maps are empty or do not fit its panorama size.
    bool compute(std::shared_ptr<CCommand> command) override;

    virtual double getMaxPatchSize() const { return m_maxPatchSize; }
    virtual void setMaxPatchSize(double size) { m_maxPatchSize = size; }

    bool compute1(std::shared_ptr<CCommand> command);

    // Row tangents of a strip (points CV_64FC3, validity CV_8UC1, both h x
    // cols); theta0 and theta1 are the polar angles of the strip's first
    // and last matrix row. tangents becomes a CV_32FC3 matrix of the strip's
    // size. Reads the stop flag before every row.
    void computeSpatialDerivativeX1(const cv::Mat &xyz, const cv::Mat &phiMap, const cv::Mat &valid,
                                    double maxPatchSize, cv::Mat &tangents, double theta0, double theta1);
    // Column tangents of a strip; thetaMap holds the polar angle of each
    // matrix row. Rows that do not match leave the tangents zero.
    void computeSpatialDerivativeY1(const cv::Mat &xyz, const cv::Mat &thetaMap, const cv::Mat &valid,
                                    double maxPatchSize, cv::Mat &tangents);

    // Width of the strips of the normal phase: the smallest multiple of the
    // normal sheet's tile width not below 256.
    static int normalStripWidth(int tileWidth);

private:
    double m_maxPatchSize = 0.05;
};

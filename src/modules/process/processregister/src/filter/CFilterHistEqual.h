#pragma once

#include "filter/CFilter.h"

#include <array>

// Makes the enhanced reflectance sheet (0x80000000, one byte per pixel) by
// one of five methods:
//  1 contrast-limited adaptive histogram equalisation of each source tile
//    (clip limit 4, 4 x 4 grid), on parallel tasks;
//  2 histogram equalisation of each source tile, on the calling thread;
//  3 one equalisation table from the valid pixels of all reflectance tiles
//    (0x100000 with validity 0x800000), applied to every pixel;
//  4 reflectance x cosine of the incidence angle between the normal
//    (0x10000000) and the line of sight to the point (0x1000000);
//  5 reflectance x atan(4 / cos^0.3) / (pi / 2).
// Any other method number works as 1. Methods 1 and 2 read the filter's
// source and write its destination as well; 3 to 5 use the fixed sheets. The
// tiles are those that exist in the input sheet. compute(command) alone only
// binds the cache; compute(command, method) does the work.
class CFilterHistEqual : public CFilter
{
    Q_OBJECT
public:
    enum : int {
        MethodCLAHE = 1,
        MethodEqualizeTiles = 2,
        MethodEqualizeGlobal = 3,
        MethodIncidenceShading = 4,
        MethodIncidenceShadingAtan = 5,
    };

    // The component's name is always "Filter".
    explicit CFilterHistEqual(QString name);

    using CFilter::compute;
    bool compute(std::shared_ptr<CCommand> command, int method);

    bool computeCLAHE();
    bool computeEqualizeTiles();
    bool computeEqualizeGlobal();
    bool computeIncidenceShading();
    bool computeIncidenceShadingAtan();

    // The table of method 3 from a histogram: cumulative sums cdf, k the
    // first value counted, table[j] = floor((cdf[j] - cdf[k]) * 255 /
    // (cdf[255] - cdf[k])) from k on and 0 below (32-bit float arithmetic).
    // No pixel counted: all zeros; every counted pixel of one value: the
    // identity, so such a sheet keeps its values.
    static std::array<uchar, 256> computeEqualizationTable(const std::array<qint32, 256> &histogram);

    // The shaded value of methods 4 (atan false) and 5 for a reflectance,
    // point and normal; 0 when the point or normal is zero.
    static uchar shade(uchar reflectance, const cv::Vec3d &point, const cv::Vec3f &normal, bool atan);

private:
    // Common preparation: sheet tile sizes and the first result tile; the
    // list of the input sheet's tiles.
    cv::Mat prepare(quint64 input, bool toDestination);
    bool computeIncidence(bool atan);
};

#pragma once
// A synthetic panorama for the sheet benchmarks: an organised scan of
// rows x cols directions (azimuth -pi .. pi, polar angle from the zenith),
// each cell holding the point the caller's function gives for the unit
// direction, written into the cache's point and validity sheets in tiles.
#include "cache/CImgCache.h"
#include "cache/MatTile.h"
#include "defs/ElementTypes.h"
#include "defs/SheetTypes.h"
#include "elements/ElementScan.h"

#include <opencv2/core.hpp>

#include <QSize>

#include <cmath>

namespace kvbench {

template <typename PointAlong>
void fillPanorama(CImgCache &cache, ElementScan &scan, int rows, int cols, int tile, PointAlong pointAlong)
{
    cache.setTopDown(1);
    cv::Mat_<double> phi(1, cols), theta(rows, 1);
    for (int x = 0; x < cols; ++x) {
        phi(x) = -M_PI + 2.0 * M_PI * x / cols;
    }
    for (int y = 0; y < rows; ++y) {
        theta(y) = M_PI * (y + 0.5) / rows;
    }
    for (const quint64 sheet : {qvdefs::SHEET_PANOPOINTS, qvdefs::SHEET_PANOVALID, qvdefs::SHEET_PANODEPTH}) {
        cache.setTileSize(sheet, QSize(tile, tile));
    }
    for (int r = 0; r * tile < rows; ++r) {
        for (int c = 0; c * tile < cols; ++c) {
            auto points = std::dynamic_pointer_cast<MatTile>(cache.requestTile(c, r, qvdefs::SHEET_PANOPOINTS, CV_64FC3));
            auto valid = std::dynamic_pointer_cast<MatTile>(cache.requestTile(c, r, qvdefs::SHEET_PANOVALID, CV_8UC1));
            cv::Mat p = points->getData(), v = valid->getData();
            for (int i = 0; i < tile && r * tile + i < rows; ++i) {
                const int y = r * tile + i;
                for (int j = 0; j < tile && c * tile + j < cols; ++j) {
                    const int x = c * tile + j;
                    const cv::Vec3d d(std::sin(theta(y)) * std::cos(phi(x)), std::sin(theta(y)) * std::sin(phi(x)),
                                      std::cos(theta(y)));
                    p.at<cv::Vec3d>(i, j) = pointAlong(d);
                    v.at<uchar>(i, j) = 1;
                }
            }
            cache.freeTile(c, r, qvdefs::SHEET_PANOPOINTS);
            cache.freeTile(c, r, qvdefs::SHEET_PANOVALID);
        }
    }
    scan.setType(qvdefs::TYPE_SCAN);
    scan.setPanoRows(rows);
    scan.setPanoCols(cols);
    scan.setPhiMap(phi);
    scan.setThetaMap(theta);
}

} // namespace kvbench

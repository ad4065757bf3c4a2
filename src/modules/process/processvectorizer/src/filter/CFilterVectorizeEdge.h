#pragma once

#include "filter/CFilter.h"

#include <opencv2/core.hpp>

// Turns a grey sheet into an edge-strength sheet: per pixel the larger
// eigenvalue of the structure tensor (5 x 5 window) of the blurred grey
// image, scaled so that the largest response of its tile becomes 255, weak
// responses (at most 1 % of the tile's range) set to 0. Tile by tile on the
// filter's worker threads; each tile reads a 3-pixel border from its
// neighbours.
class CFilterVectorizeEdge : public CFilter
{
    Q_OBJECT
public:
    explicit CFilterVectorizeEdge(QString name);
    ~CFilterVectorizeEdge() override;

    // False (logged) without an image cache in the command or without the
    // source sheet in it, nothing written then; else filters every tile of
    // the source sheet and returns true once all workers have ended.
    bool compute(std::shared_ptr<CCommand> command) override;
    void edgeFilter();

    // Border read around each tile, pixels.
    static constexpr int Border = 3;
    // The filter of one (W + 6) x (H + 6) grey region: the scaled 8-bit
    // response of the region's size (its first row and column 0).
    static cv::Mat edgeResponse(const cv::Mat &grey);
};

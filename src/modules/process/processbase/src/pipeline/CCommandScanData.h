#pragma once

#include "pipeline/CCommand.h"

#include <opencv2/core.hpp>

#include <memory>

namespace zrd {
class ScanLineBlock;
}

// A scan-line block on its way from the scan provider to the main dispatcher
// (kind 4), with two matrices the dataflow fills on the way (empty at first).
class CCommandScanData : public CCommand
{
public:
    explicit CCommandScanData(std::shared_ptr<CBase> source = nullptr) : CCommand(std::move(source), KindScanData) {}

    std::shared_ptr<zrd::ScanLineBlock> block;
    cv::Mat_<double> values;
    cv::Mat_<unsigned char> mask;
};

#pragma once

// What a scan-line block holds as it reads, as input to a digest: the
// block's rectangle and each of its matrices, size, type and elements (an
// absent one as 0 x 0). Tests pin containers by this where the coder may
// compress differently but must decode to the same content.

#include "block/ScanLineBlock.h"

#include <QCryptographicHash>

#include <opencv2/core.hpp>

namespace kvtest {

inline void addBlockContent(QCryptographicHash &h, const zrd::ScanLineBlock &block)
{
    const int rectangle[4] = {block.startRow, block.endRow, block.startCol, block.endCol};
    h.addData(reinterpret_cast<const char *>(rectangle), sizeof rectangle);
    for (const cv::Mat &m : {cv::Mat(block.X), cv::Mat(block.Y), cv::Mat(block.Z), cv::Mat(block.refl),
                             cv::Mat(block.color), cv::Mat(block.valid)}) {
        const int shape[3] = {m.rows, m.cols, m.type()};
        h.addData(reinterpret_cast<const char *>(shape), sizeof shape);
        for (int r = 0; r < m.rows; ++r) {
            h.addData(reinterpret_cast<const char *>(m.ptr(r)), int(m.cols * m.elemSize()));
        }
    }
}

} // namespace kvtest

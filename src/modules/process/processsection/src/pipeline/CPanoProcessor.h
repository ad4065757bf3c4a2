#pragma once

#include "pipeline/CBase.h"
#include "status/CStatusAdapter.h"

#include <QThread>

#include <opencv2/core.hpp>

#include <atomic>
#include <memory>

namespace zrd {
class ScanLineBlock;
}

// Sink of the virtual-panorama dataflow: renders the points of the streamed
// blocks into an equirectangular panorama seen from the virtual scan (its
// element), keeping in every pixel the nearest point (the range buffer is
// the depth buffer). Afterwards the point filters clean the range buffer and
// finalizeCurrentScan writes the images as a scan container.
//
// Panorama layout: R rows, C columns; row i holds polar angle theta near
// i * pi / R (row 0 looks along +z of the virtual scan); column j holds
// azimuth phi near (C - 1 - j) * 2 pi / C, so the columns run against the
// azimuth.
//
// Threads: the splitter's acknowledge (compute, on the driver's thread)
// starts the rendering thread when it is idle; the thread pulls blocks from
// the splitter until the splitter's queue is seen empty under the queue's
// own lock, so a block queued at any moment is either drawn by the running
// thread or acknowledged to an idle processor, which starts a new run. The
// images are written by the rendering thread only and read by the others
// only while it does not run.
class CPanoProcessor : public QThread, public CBase, public CStatusAdapter
{
public:
    // Range value of a pixel that holds no point (float bits 0x7F666666). A
    // constant expression, so that other files' static constants made from it
    // never see it before it is set.
    static constexpr float kEmptyRange = 0x1.CCCCCCp+127f;

    CPanoProcessor();
    ~CPanoProcessor() override;

    // Sizes and clears the images for the element's panorama; false (with
    // try-stop set) when that failed.
    bool initNewScan();
    // Starts the rendering thread when the splitter acknowledges and the
    // processor is idle. False when it is busy.
    bool compute(std::shared_ptr<CCommand> command) override;
    // Draws one block.
    void renderBlock(std::shared_ptr<zrd::ScanLineBlock> block);
    // True from the start of a run until the run has seen the splitter empty.
    bool isRendering() const { return m_rendering.load(); }

    // Empties range pixels whose window (patch seen at their distance) holds
    // fewer points within threshold of their range than beyond it. Returns the
    // number of pixels emptied.
    int singlePointFilter(double patchSize, double threshold);
    // Fills empty range pixels with the mean of their window; X, Y, Z follow.
    // Returns 0.
    int fillPointFilter(double patchSize);
    // Runs both filters and writes the scan container of the element's output
    // file; false only when the container cannot be created.
    bool finalizeCurrentScan();
    // Column width of the strips the container is written in.
    static int stripWidth(int rows, int cols);

    // The images (R x C): written by the rendering thread and the filters.
    cv::Mat_<uchar> m_gray;
    cv::Mat_<cv::Vec3b> m_color;
    cv::Mat_<double> m_X;
    cv::Mat_<double> m_Y;
    cv::Mat_<double> m_Z;
    cv::Mat_<float> m_range;

protected:
    void run() override;

private:
    // Render-type bit of a scan whose points (X, Y, Z) were rendered too.
    static constexpr quint64 kRenderPoints = 0x1000000;

    std::atomic<bool> m_rendering{false};
};

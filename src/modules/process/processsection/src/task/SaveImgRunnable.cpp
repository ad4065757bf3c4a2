#include "task/SaveImgRunnable.h"

#include "io/ImageFiles.h"
#include "parallel/CodingTasks.h"

#include <QCoreApplication>
#include <QThread>

#include <atomic>

SaveImgRunnable::SaveImgRunnable(const QString &file, const cv::Mat &image) : m_file(file), m_image(image)
{
    setAutoDelete(false);
}

SaveImgRunnable::~SaveImgRunnable() = default;

void SaveImgRunnable::run()
{
    // The writer takes continuous matrices only; a cropped panorama is a
    // region of a larger one.
    const cv::Mat image = m_image.isContinuous() ? m_image : m_image.clone();
    m_result = cv::imwriteUni(m_file, image, false);
}

bool SaveImgRunnable::runKeepingEventsFlowing()
{
    std::atomic<bool> ended{false};
    cv::CodingTasks writing(1);
    writing.start(
        [this, &ended]() {
            try {
                run();
            } catch (...) {
                m_result = false;
            }
            ended = true;
        },
        0);
    while (!ended && writing.threadCount() > 0) {
        QCoreApplication::processEvents();
        QThread::msleep(25);
    }
    // Without a thread the write is still queued and runs here.
    writing.wait();
    return m_result;
}

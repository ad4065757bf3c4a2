#include "task/SaveImgRunnable.h"

#include "io/ImageFiles.h"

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

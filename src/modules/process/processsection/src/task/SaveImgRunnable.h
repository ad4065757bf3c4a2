#pragma once

#include <QRunnable>
#include <QString>
#include <opencv2/core.hpp>

// Writes one image file on a thread pool. The creator switches auto-delete
// off, owns the runnable and reads the result once the pool is idle.
class SaveImgRunnable : public QRunnable
{
public:
    SaveImgRunnable(const QString &file, const cv::Mat &image);
    ~SaveImgRunnable() override;

    void run() override;
    bool getResult() const { return m_result; }

private:
    QString m_file;
    cv::Mat m_image;
    bool m_result = false;
};

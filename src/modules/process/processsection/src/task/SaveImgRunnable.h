#pragma once

#include <QRunnable>
#include <QString>
#include <opencv2/core.hpp>

// Writes one image file, on a thread pool or through
// runKeepingEventsFlowing(). Auto-delete is off: the creator owns the
// runnable and reads the result once the write has ended.
class SaveImgRunnable : public QRunnable
{
public:
    SaveImgRunnable(const QString &file, const cv::Mat &image);
    ~SaveImgRunnable() override;

    void run() override;
    bool getResult() const { return m_result; }
    // Writes on a thread of its own while the calling thread keeps handling
    // its events (a progress dialog stays live); when the system refuses the
    // thread, the write runs on the calling thread. Returns the result.
    bool runKeepingEventsFlowing();

private:
    QString m_file;
    cv::Mat m_image;
    bool m_result = false;
};

#pragma once

#include "filter/CFilter.h"

#include <QList>
#include <QPair>
#include <opencv2/core.hpp>

// Turns a sheet into an 8-bit grey sheet: 8-bit sheets are copied, colour
// sheets averaged (four channels blended over the background by alpha),
// other types mapped through the (value, grey) pair list.
class CFilterConvert2Gray : public CFilter
{
    Q_OBJECT
public:
    explicit CFilterConvert2Gray(QString name);
    ~CFilterConvert2Gray() override;

    bool compute(std::shared_ptr<CCommand> command) override;

    void setBackgroundValue(uchar value) { m_background = value; }
    uchar getBackgroundValue() const { return m_background; }
    void setMap(const QList<QPair<double, uchar>> &map) { m_map = map; }
    QList<QPair<double, uchar>> getMap() const { return m_map; }

    // dst (CV_8UC1, src's size) becomes the background, then each segment
    // [a, b) of neighbouring pairs maps linearly onto [ga, gb]; the last
    // segment includes its top value. Types CV_64F, CV_32F, CV_32S (read as
    // unsigned) and CV_8U.
    static void computeMap(const cv::Mat &src, cv::Mat &dst, uchar background,
                           const QList<QPair<double, uchar>> &map);

private:
    void convertTile(const cv::Mat &src, cv::Mat &dst, int type) const;

    QList<QPair<double, uchar>> m_map;
    uchar m_background = 0;
};

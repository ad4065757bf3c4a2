#pragma once

#include <QColor>
#include <QLinearGradient>
#include <QList>
#include <QRgb>
#include <QString>
#include <QVector>
#include <opencv2/core.hpp>

// A named linear colour gradient over a value range. Stops sit at positions
// 0..1 (sorted, one per position); the range maps data values onto them: the
// x coordinates of the gradient's start and final stop with orientation 1,
// else the y coordinates. Its one-line text form, stored in settings,
// presets and elements, is
//   name: QLinearGradient(x1: start, y1: 0, x2: end, y2: 0, stop: 0 #aarrggbb, ...)
class QLinearRamp : public QLinearGradient
{
public:
    QLinearRamp();
    // The default ramp, then fromStyleSheet(text).
    explicit QLinearRamp(const QString &text);
    ~QLinearRamp();

    // Reads a text form. False (ramp unchanged) when the text is no gradient
    // declaration; false with the new name and range but the old stops when
    // no stop is readable. A stop list not ending at 1 is closed by a stop at
    // 1 with the last colour.
    bool fromStyleSheet(const QString &text);
    // The text form; an empty name writes the ramp's own name. Numbers are
    // written in the shortest form that reads back to the same double and
    // never in exponent form, so every written text reads back.
    QString toStyleSheet(const QString &name = QString()) const;

    QString getName() const;
    void getRange(double &start, double &end) const;
    void setRange(const double &start, const double &end);

    int stopCount() const;
    // absolute: positions in range units instead of 0..1.
    QGradientStop getStop(int index, bool absolute) const;
    // Writes the normalised position back into stop. An index outside the
    // stop list changes nothing.
    void setStop(QGradientStop &stop, int index, bool absolute);
    // A position outside 0..1 after normalising is refused by the stop list.
    void addStop(double position, const QColor &colour, bool absolute);
    // Removing the first (last) stop moves the new first (last) one to 0 (1).
    void removeStop(int index);
    QList<QColor> getStopColors() const;
    QList<double> getStopPositions(bool absolute) const;
    double normalizePosition(double position, bool absolute) const;
    double positionFromNormalized(double position, bool absolute) const;
    // count opaque colours sampled at k / (count - 1): the colour of the stop
    // left of each sample (stepped) or interpolated between the stops.
    QVector<QRgb> getColorTable(bool stepped, int count) const;

    int orientation = 1;
    QString name;
};

namespace qvdefs {

// Colours a CV_64FC1 matrix through a 256-entry table of the ramp: CV_8UC3
// (red, green, blue) of the same size; values outside the range wrap around
// the table; elements equal to invalidValue, and other types, stay black.
// With equal range bounds every value takes the middle of the table.
cv::Mat applyGradient(cv::Mat values, const QLinearRamp &ramp, double invalidValue);

} // namespace qvdefs

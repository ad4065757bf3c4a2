#pragma once

#include <QList>
#include <QRectF>
#include <QString>
#include <QStringList>

#include <opencv2/core.hpp>

#include <memory>

class Element;
class ElementHeightPoint;

// The geometry of height points on a layout: their heights from an
// elevation sheet (straight down in the layout frame, or along each point's
// normal), the positions of a raster of new points, and the new points of a
// raster or of an imported coordinate list.
namespace heightpoint {

// The value an elevation sheet carries where it has no height.
constexpr double kInvalidHeight = -1.6179238213760842e308;

bool validHeight(double v);
// Whether p is a 3- or 4-vector.
bool isPosition(const cv::Mat_<double> &p);
// (x, y, z, w) of a position p.
cv::Mat_<double> homogeneous(const cv::Mat_<double> &p, double w);
// The values of m in one line, for the log.
QString transposed(const cv::Mat &m);
// The point's projection into the layout frame; the identity for a point
// that carries none.
cv::Mat_<double> layoutMatrix(const Element &element);

// The heights of an elevation sheet, by pixel of side r (pixel k covers
// k * r up to (k + 1) * r).
class ElevationSource
{
public:
    virtual ~ElevationSource() = default;
    // Whether the sheet has the tile that holds pixel (x, y).
    virtual bool hasTileAt(qint64 x, qint64 y) = 0;
    // The height of pixel (x, y); valid is false where there is none.
    virtual double pixel(double x, double y, bool &valid) = 0;
    // The heights of the pixels of area (kInvalidHeight where there is none);
    // empty when the area reads nothing (with requireOverlap: when it lies
    // outside the sheet).
    virtual cv::Mat_<double> window(const QRectF &area, bool requireOverlap) = 0;
};

// Height of one point straight down in the layout frame: the mean of the
// valid pixels of its mean area (clipped to sheet, the sheet's pixel area,
// unless empty), else its own pixel, else the nearest valid pixel within 5
// pixels. False when none was found (the point keeps its position, state
// invalid).
bool elevate(ElevationSource &source, double r, const QRectF &sheet, ElementHeightPoint &point);
// Moves one point along its normal to where the ray meets the surface of
// the sheet, searching in steps of r / 3; the state says how (invalid when
// the ray meets nothing).
void elevateAlongNormal(ElevationSource &source, double r, ElementHeightPoint &point);

// Positions of a raster in the layout frame (4x1, z = 0), in walk order:
// a grid of step rotated by angle (radians) about origin (the rectangle's
// top-left corner when empty) that covers the rectangle; count only when
// positions is null. The rectangle is normalised; step must be positive.
qint64 rasterPositions(QRectF rect, double step, double angle, const cv::Mat_<double> &origin,
                       QList<cv::Mat_<double>> *positions);

// count numbers for new height points: from first on, each the next one
// that no point of points carries.
QList<qint64> freeNumbers(const QList<std::shared_ptr<Element>> &points, qint64 first, int count);

// New height points, clones of model, at positions (3x1 or 4x1) with the
// given numbers; names[i] (code where empty or missing), normals[i] when
// there is one per position; selected, active, state none. False when a
// point cannot be made; made then holds those made before.
bool importedPoints(ElementHeightPoint &model, const QList<cv::Mat_<double>> &positions, const QStringList &names,
                    const QList<cv::Mat_<double>> &normals, const QList<qint64> &numbers, const QString &code,
                    QList<std::shared_ptr<Element>> &made);
// The new height points of a raster: positions in the layout frame of
// model's projection, each with model's projection and mean area, the given
// layer, name and numbers; neither selected nor active. Events are
// processed every 256 points. False when a point cannot be made.
bool rasterPoints(const ElementHeightPoint &model, const QList<cv::Mat_<double>> &positions,
                  const QList<qint64> &numbers, const QString &name, const QString &layer,
                  QList<std::shared_ptr<Element>> &made);

} // namespace heightpoint

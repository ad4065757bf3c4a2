#pragma once

#include "controller/Strategy.h"

#include <QList>
#include <opencv2/core.hpp>

#include <memory>

class CImgCache;
class ElementProfileLines;
class ElementVecLine;
class ElementVecPoint;

// Turns two-point vector lines of a vector group into height profiles
// (mode qvdefs::TYPE_PROFILELINES). A click on a line asks (ProfileDlg)
// whether to profile that line, the lines connected to it or all lines of
// its group; a click on empty space asks for the parameters and then draws a
// polyline whose segments are profiled when the drawing ends. Each profiled
// line is replaced by a chain of new points with heights from the layout's
// elevation sheet, simplified to half the accuracy; the chain's ends reuse
// group points within 0.1 mm, so it stays joined to the drawing around it.
class ProfileLinesStrategy : public Strategy
{
    Q_OBJECT
public:
    explicit ProfileLinesStrategy(MVCController2d *controller);
    ~ProfileLinesStrategy() override;

    void stopStrategy() override;
    void mousePressEvent(MVCViewer2d *view, QMouseEvent *event) override;
    void mouseMoveEvent(MVCViewer2d *view, QMouseEvent *event) override;
    void mouseReleaseEvent(MVCViewer2d *view, QMouseEvent *event) override;

    // Profiles the lines (all of the first line's group) over the elevation
    // sheet of the layout window the group belongs to; false when nothing
    // could be done (no window, no elevation sheet, failed import).
    bool profileLines(QList<std::shared_ptr<ElementVecLine>> lines, double peuckerDist, double filter);
    // Height of position (4x1, sheet units) into its row 2, from the pixel
    // under it or else from the nearest valid pixel of the 11 x 11 window
    // around it (no-data and NaN pixels skipped; with none, z stays).
    // False, z unchanged, when the pixel's tile does not exist.
    bool getHeight(cv::Mat_<double> position, std::shared_ptr<CImgCache> cache, double resolution);
    // Replaces nothing itself: builds the chain of points and lines of the
    // profile (at least 3 positions) in the line's group.
    void updateGroup(std::shared_ptr<ElementVecLine> line, QList<cv::Mat_<double>> profile);
    // The last of points whose position lies within tolerance (3D) of
    // position; empty when none does.
    static std::shared_ptr<ElementVecPoint> findPointAt(const QList<std::shared_ptr<ElementVecPoint>> &points,
                                                        const cv::Mat_<double> &position, double tolerance);

    double getAccuracy() const { return accuracy; }
    double getFilter() const { return filter; }

private:
    std::shared_ptr<ElementVecLine> lastLine;
    double accuracy = 0.0;
    double filter = 0.0;
    QList<std::shared_ptr<ElementVecLine>> lines;
    std::shared_ptr<ElementProfileLines> toolElement;
};

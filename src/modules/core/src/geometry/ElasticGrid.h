#pragma once

#include <QList>
#include <QPair>

#include <opencv2/core.hpp>

#include <vector>

// A smooth deformation of space that takes a set of source points onto their
// target points. The displacement of any point is interpolated from the
// control points by inverse-distance weighting (mode 0), or from line
// segments between pairs of control points, each carrying its own transform
// that turns and stretches the source segment onto the target segment (any
// other mode). A regular grid over a box shows the deformation as a moved grid.
//
// Points are 4 x N CV_64F matrices of homogeneous columns (x, y, z, w).
// Calling order: parameters, setPoints, setBox, createGrid, apply. The grid
// keeps copies of everything it is given.
class ElasticGrid
{
public:
    ElasticGrid();
    virtual ~ElasticGrid();

    virtual int getMode() const { return mode; }
    virtual void setMode(int value) { mode = value; }
    virtual double getInfluence() const { return influence; }
    virtual void setInfluence(double value) { influence = value; }
    virtual double getSmoothing() const { return smoothing; }
    virtual void setSmoothing(double value) { smoothing = value; }
    virtual double getLengthInfluence() const { return lengthInfluence; }
    virtual void setLengthInfluence(double value) { lengthInfluence = value; }

    // Copies the points and pairs and, when there are pairs, builds the
    // segment transforms. Refused (logged; the grid then holds no points, no
    // pairs and no transforms, so it moves nothing) when the matrices have
    // fewer than 3 rows, differ in column count, hold a value that is not
    // finite, or a pair indexes a column that is not there.
    void setPoints(cv::Mat source, cv::Mat target, QList<QPair<int, int>> pairs);
    void setBox(double xmin, double ymin, double zmin, double xmax, double ymax, double zmax);

    // The regular grid of the box with the given step, x varying fastest,
    // then y, then z; the last points may lie up to one step beyond the box.
    // Empty for a step that is not positive, an inverted box, or a grid of
    // more than maxGridPoints points (logged).
    cv::Mat createGrid(double step) const;

    // Builds one transform per pair. A pair whose source or target segment
    // has no length, or whose target points exactly against its source,
    // has no defined transform: it is logged and gets an empty matrix, and
    // the interpolation leaves it out.
    void solve();

    // The deformed position of one point. Without control points (point
    // mode) or usable segments (segment mode), or for a point that is not
    // finite, the point itself.
    void interpolate(double x, double y, double z, double &xOut, double &yOut, double &zOut) const;

    // The deformed positions of every column of points (3 or more rows):
    // rows 0 to 2 interpolated, every further row 1. Logs its duration.
    cv::Mat apply(cv::Mat points) const;

    const QList<cv::Mat> &getSegmentTransforms() const { return segmentTransforms; }
    // xmin, ymin, zmin, xmax, ymax, zmax.
    std::vector<double> getBox() const { return {xmin, ymin, zmin, xmax, ymax, zmax}; }

    // A grid is drawn point by point on the GUI thread.
    static constexpr double maxGridPoints = 1.0e6;

private:
    // Weighted mean of the displacements (point mode) or segment images
    // (segment mode); false when no weight is usable.
    bool pointWeighted(double x, double y, double z, double out[3]) const;
    bool segmentWeighted(double x, double y, double z, double out[3]) const;
    void clearPoints();

    int mode = 0;
    double influence = 2.0;
    double smoothing = 5.0;
    double lengthInfluence = 0.5;
    QList<QPair<int, int>> pairs;
    cv::Mat sourcePoints;
    cv::Mat targetPoints;
    QList<cv::Mat> segmentTransforms;
    double xmin = 0, ymin = 0, zmin = 0, xmax = 0, ymax = 0, zmax = 0;

    // Point mode: each control point's position and displacement, laid out
    // for the weighting loop.
    std::vector<double> controlXyz;
    std::vector<double> displacement;
};

#pragma once

#include "elements/ElementBaseSection.h"

#include <QList>
#include <QPointF>

#include <memory>

class Curve;

// Unrolled section: a sheet element whose cutting surface follows a plan
// curve (ellipse, polyline or smooth spline) drawn in a view and extends
// along that view's viewing direction. Abstract; the three kinds differ in
// the kind of their curve and in the handles derived from it.
//
// Frames: handles are 4x1 homogeneous points in project coordinates; the
// curve's control points are the curve handles (ids 1000, 1001, ...) in the
// frame of the element's view, L = getLivesProjM(). The curve's begin value
// is the inner offset, its end value the outer offset, both signed distances
// across the curve in view units.
//
// Handle ids: 1 centre, 2/3 ends of the first semi-axis (cylinder), 4 end of
// the second, 6/7 height handles, 100/101 inner/outer bound handles, 200 the
// curve sample under the cursor (set by the 2D tool), 1000+i curve points.
//
// Operations that need L, or handles that do not exist yet, log and change
// nothing. Lives on the GUI thread.
class ElementSpaceWarp : public ElementBaseSection
{
public:
    ElementSpaceWarp();
    ~ElementSpaceWarp() override;

    void print(bool all) override;
    void clone(std::shared_ptr<Element> target) override;
    QDomElement toDomElement(QDomDocument &document, const QString &path) override;
    // False without Process, UsedScans, Sheets or Geometry (what was read
    // before stays); rebuilds the curve and the derived handles.
    bool fromDomElement(QDomDocument &document, const QDomElement &node, const QString &path) override;
    // 4x8 clip box: for a cylinder with a centre a square of half side
    // max(R1, R2) about the centre in the view frame with an unbounded height,
    // otherwise a matrix of ones.
    cv::Mat_<double> getBoxCorners() override;
    // Processing frame of the cylinder (the ellipse's axes, the centre as
    // origin, mirrored when clockwise); the identity when handles 1 to 3 or
    // L are missing.
    cv::Mat_<double> computeProcProjectionM() override;
    // Forced projection of the CAD export for kind 0..3; the identity for
    // other kinds.
    cv::Mat_<double> getForceProjectionM(int kind) override;

    // Rebuilds the derived handles and the curve's parameters from the curve
    // handles; false (nothing derived changed) on the wrong curve kind, too
    // few points or a failed fit.
    virtual bool recreateHandles() = 0;
    virtual bool getClockwise() const { return clockwise; }
    virtual void setClockwise(bool value) { clockwise = value; }
    virtual bool getVisualizeProjection() const { return visualizeProjection; }
    virtual void setVisualizeProjection(bool value) { visualizeProjection = value; }

    // Chooses the force-projection kind after a change of the curve:
    // "none" for a two-point polyline, "planarorigin" outside a top view,
    // "planar" otherwise.
    void updateForceProjection();

    // The curve handles 1000, 1001, ... while present, each times motion
    // when motion is not empty.
    QList<cv::Mat> getCurveHandles(const cv::Mat &motion) const;
    // Replaces the curve handles by the points (motion * point when motion
    // is not empty); calls nothing else.
    void setCurveHandles(const QList<cv::Mat> &points, const cv::Mat &motion);
    // Appends a curve handle and sets the curve's control points to the
    // curve handles in the view frame. Returns the new id, -1 for a point
    // that is not a finite 4x1 point.
    int addCurveHandle(const cv::Mat &point);
    // Drag of a handle to point (view coordinates) in the element's own view.
    void moveHandle(QPointF point, int id);
    // Drag of the centre (1) or a height handle (6, 7) to point in another
    // view whose matrix is view; other ids are ignored.
    void moveCurveHandle(QPointF point, int id, const cv::Mat &view);

    std::shared_ptr<Curve> getCurve() const { return curve; }
    void setCurve(std::shared_ptr<Curve> value) { curve = std::move(value); }

protected:
    // The element's view matrix when it is a finite 4x4 matrix; logs with
    // caller otherwise.
    bool viewMatrix(cv::Mat_<double> &view, const char *caller) const;
    // Handle id as a 4x1 double point; false when missing or not 4 values.
    bool handleAt(int id, cv::Mat_<double> &point) const;
    int curveHandleCount() const;
    // The cached frame "ProjectM", filled from the box frame when empty.
    cv::Mat_<double> cachedFrame();
    static QString forceName(int kind);

    std::shared_ptr<Curve> curve;
    bool clockwise = false;
    bool visualizeProjection = false;
};

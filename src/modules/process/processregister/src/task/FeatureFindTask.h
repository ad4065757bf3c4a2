#pragma once

#include "task/BaseProcessTask.h"

#include <QPointF>
#include <QString>
#include <QPolygonF>
#include <QRectF>

#include <opencv2/core.hpp>

#include <functional>
#include <memory>

class ElementBaseSection;
class ElementPlaneFeature;
class ElementRegistration;
class ElementScan;
class ElementSphereFeature;
class ElementTargetFeature;

namespace zrd {
class ScanLineBlock;
class ZRDReader;
} // namespace zrd

// The feature fitting of the registration: planes (RANSAC start and a
// Gauss-Helmert adjustment with outlier switching), spheres of known radii
// searched around a panorama rectangle or by a Hough vote in a section,
// chequerboard targets, and single points or the points of a panorama
// polygon read straight from a scan file. The fits run on the caller's
// thread through the one instance and keep nothing between calls; the
// task's own thread (a feature-finding job) only cleans up.
//
// Point matrices: CV_64F, one point per column, rows 0..2 x, y, z; further
// rows (the homogeneous 1) are ignored. Panorama positions: x = column,
// y = row of the scan grid; the columns go once around, so windows and
// polygons that cross the first/last column are read across that seam.
class FeatureFindTask : public BaseProcessTask
{
    Q_OBJECT
public:
    ~FeatureFindTask() override;

    static std::shared_ptr<FeatureFindTask> instance();

    void cleanTask() override;

    // ---- planes
    // Fits the plane to the points (or, with no points, to the scan pixels
    // inside the plane's outline; the plane's parent must then be a scan)
    // and stores it in Hessian normal form with the 4 x 4 covariance of its
    // coefficients. sigma: standard deviation of a point coordinate (m);
    // factor scales the inlier thresholds. False, the plane unchanged, with
    // fewer than three points, when every RANSAC sample is degenerate or
    // when the normal equations are singular.
    bool fitPlane(std::shared_ptr<ElementPlaneFeature> plane, cv::Mat_<double> points, double sigma, double factor);
    // The RANSAC start plane (4 x 1, not normalised; zeros when no sample
    // spans a plane): 34 samples of three points, the one with the most
    // points nearer than sigma * factor wins (the first of equal counts).
    cv::Mat_<double> robustPlane(cv::Mat_<double> points, double sigma, double factor);

    // ---- spheres
    // Least-squares centre for the sphere's fixed radius from its points,
    // starting at its position; stores centre, covariance (measured) and
    // Sig0. Fewer than 13 points give Sig0 = sigma. False, nothing stored,
    // with maxIterations <= 0, without a start position or with singular
    // normal equations.
    bool fitSphere(std::shared_ptr<ElementSphereFeature> sphere, double sigma, int maxIterations);
    // Whether the points show the fitted sphere (centre and radius in the
    // points' frame) rather than something else a fixed-radius fit settles
    // on: seen from the viewpoint (the scanner, 3 x 1 or more; empty: not
    // checked) the centre lies behind the surface the points sample for
    // most of them, and a plane does not fit the points as well as the
    // sphere does (RMS of the orthogonal distances to each). A flat wall or
    // the edge of a pillar fails one of the two. reason, when given, says
    // which rule refused.
    static bool sphereFitShown(const cv::Mat_<double> &points, const cv::Mat_<double> &centre, double radius,
                               const cv::Mat_<double> &viewpoint, QString *reason = nullptr);
    // Sizes the sphere's panorama rectangle, about its centre, to the angle
    // under which the sphere is seen from the scan origin.
    bool updateSphereRect(std::shared_ptr<ElementSphereFeature> sphere, int columnCount, qint64 rowCount);
    // Searches the sphere around its rectangle in the scan's panorama, one
    // fit per candidate radius, repeated on the points around the fitted
    // centre; the best fit the rules of SphereFit accept (the clicked ray
    // among them) goes into the sphere.
    bool getFast3dSphere(std::shared_ptr<ElementScan> scan, std::shared_ptr<ElementSphereFeature> sphere);
    // Searches the sphere around its rectangle in the section's plan (box
    // frame, metres) in the points of every scan whose cube meets it, by a
    // Hough vote per candidate radius and a fit, accepted by the rules of
    // SphereFit that need no single viewpoint; the sphere is attached to
    // the scan whose cube holds its centre.
    bool getFast3dSphere(std::shared_ptr<ElementBaseSection> section, std::shared_ptr<ElementSphereFeature> sphere);

    // ---- targets and points
    // Places the target at the clicked pixel (its rectangle's centre) and,
    // with auto-fit, moves it to the strongest saddle of the reflectance in
    // a window sized for 4 cm at the point's distance.
    bool getFast3dTarget(std::shared_ptr<ElementScan> scan, std::shared_ptr<ElementTargetFeature> target);
    // Sub-pixel (column, row, 1) of the scan-frame point within the block,
    // in grid coordinates of the whole scan; empty when no pixel of the
    // block has a point.
    cv::Mat_<double> findUVPrecise(std::shared_ptr<zrd::ScanLineBlock> block, cv::Mat_<double> point);
    // (x, y, z, 1) of the pixel at the position; empty when the pixel holds
    // no point or the file cannot be read.
    cv::Mat_<double> getFast3dPoint(QPointF position, std::shared_ptr<ElementScan> scan);
    // 4 x n points of the valid pixels inside the polygon, row by row;
    // empty when nothing can be read, 4 x 0 when no pixel inside is valid.
    cv::Mat_<double> getFast3dPointPolygon(QPolygonF polygon, std::shared_ptr<ElementScan> scan);

    // ---- settings
    virtual float getFloatSetting() const { return m_floatSetting; }
    virtual void setFloatSetting(float value) { m_floatSetting = value; }
    virtual int getIntSetting() const { return m_intSetting; }
    virtual void setIntSetting(int value) { m_intSetting = value; }
    // The expected standard deviation of a fitted sphere (m).
    virtual double getExpectedSigma() const { return m_expectedSigma; }
    virtual void setExpectedSigma(double value) { m_expectedSigma = value; }
    virtual double getDoubleSetting() const { return m_doubleSetting; }
    virtual void setDoubleSetting(double value) { m_doubleSetting = value; }
    // Radius of the neighbourhood of a candidate sphere centre, in units of
    // the candidate radius.
    virtual double getSphereSearchFactor() const { return m_sphereSearchFactor; }
    virtual void setSphereSearchFactor(double value) { m_sphereSearchFactor = value; }
    virtual int getSecondIntSetting() const { return m_secondIntSetting; }
    virtual void setSecondIntSetting(int value) { m_secondIntSetting = value; }

    // Where the section search finds the scans of the project (for their
    // passwords and to attach a found sphere): the project's registration.
    void setRegistrationProvider(std::function<std::shared_ptr<ElementRegistration>()> provider);

    // The block of the grid rectangle (x = column, y = row) read with the
    // reader; columns outside 0 .. columns - 1 are taken modulo the column
    // count (at most once around), so a rectangle across the seam comes
    // back as one block joined from both ends, its start column as asked.
    // The block's scanCols is set to columns. Null when a part cannot be
    // read.
    static std::shared_ptr<zrd::ScanLineBlock> readWrapped(zrd::ZRDReader &reader, const QRectF &rect, int columns);

protected:
    void run() override;

private:
    friend class BaseProcessTask;
    FeatureFindTask();

    float m_floatSetting = 0.75f;
    int m_intSetting = 5;
    double m_expectedSigma = 0.001;
    double m_doubleSetting = 0.85;
    double m_sphereSearchFactor = 1.2;
    int m_secondIntSetting = 0;
    std::function<std::shared_ptr<ElementRegistration>()> m_registrationProvider;
};

#pragma once

#include "elements/Element.h"
#include "elements/ElementProcessable.h"

#include <QColor>
#include <QPointF>

// A user coordinate frame with a draggable axis cross ("Transform & Align"),
// the result of the transformation calculator, and a scan cluster of the
// registration: one class for the three roles.
class ElementTransform : public Element, public ElementProcessable
{
public:
    // Handles of the axis cross.
    enum Handle { HANDLE_CENTER = 1, HANDLE_X = 2, HANDLE_Y = 4, HANDLE_Z = 6 };

    ElementTransform();
    ~ElementTransform() override;

    void print(bool all) override;
    // Serves the copy slots of both bases.
    void clone(std::shared_ptr<Element> target) override;
    QDomElement toDomElement(QDomDocument &document, const QString &path) override;
    bool fromDomElement(QDomDocument &document, const QDomElement &element, const QString &path) override;

    // Calculator kind: 0 "2D", 1 "3D", 2 "3D Scale", 3 "2D Nonlinear", 4 "3D Nonlinear".
    virtual int getTransformType() const { return m_transformType; }
    virtual void setTransformType(int type) { m_transformType = type; }
    // Header only: the data is shared with the caller.
    virtual cv::Mat_<double> getMotion() const { return m_motion; }
    virtual void setMotion(cv::Mat_<double> motion) { m_motion = motion; }
    // 6x6 (7x7 with scale) covariance of the estimated parameters, or empty.
    virtual cv::Mat_<double> getParameterCovariance() const { return m_parameterCovariance; }
    virtual void setParameterCovariance(cv::Mat_<double> covariance) { m_parameterCovariance = covariance; }
    // Axis length of the axis cross in the frame of the motion.
    virtual double getScale() const { return m_scale; }
    virtual void setScale(double scale) { m_scale = scale; }
    // true: the frame's centre becomes the new origin; false: rotate about it.
    virtual bool isShiftOrigin() const { return m_shiftOrigin; }
    virtual void setShiftOrigin(bool shift) { m_shiftOrigin = shift; }
    // 2D scene point where the align tool created the element.
    virtual QPointF getPlacePoint() const { return m_placePoint; }
    virtual void setPlacePoint(const QPointF &point) { m_placePoint = point; }
    // Set once the constellation search has paired the two element lists.
    virtual bool isSearchDone() const { return m_searchDone; }
    virtual void setSearchDone(bool done) { m_searchDone = done; }
    // "Max difference:" of the constellation search.
    virtual double getMaxDifference() const { return m_maxDifference; }
    virtual void setMaxDifference(double value) { m_maxDifference = value; }
    // Remaining difference of the best constellation; the search resets it.
    virtual double getSearchResidual() const { return m_searchResidual; }
    virtual void setSearchResidual(double value) { m_searchResidual = value; }
    // Weight of the found pairs in the calculator's adjustment.
    virtual double getSearchWeight() const { return m_searchWeight; }
    virtual void setSearchWeight(double value) { m_searchWeight = value; }
    virtual QColor getClusterColor() const { return m_clusterColor; }
    virtual void setClusterColor(const QColor &color) { m_clusterColor = color; }
    virtual bool isUseSpheres() const { return m_useSpheres; }
    virtual void setUseSpheres(bool use) { m_useSpheres = use; }
    virtual bool isUseTargets() const { return m_useTargets; }
    virtual void setUseTargets(bool use) { m_useTargets = use; }
    virtual bool isUsePoints() const { return m_usePoints; }
    virtual void setUsePoints(bool use) { m_usePoints = use; }
    virtual bool isUseGeodetics() const { return m_useGeodetics; }
    virtual void setUseGeodetics(bool use) { m_useGeodetics = use; }
    virtual double getNLGridSize() const { return m_nlGridSize; }
    virtual void setNLGridSize(double value) { m_nlGridSize = value; }
    virtual double getNLSmoothing() const { return m_nlSmoothing; }
    virtual void setNLSmoothing(double value) { m_nlSmoothing = value; }
    virtual double getNLInfluence() const { return m_nlInfluence; }
    virtual void setNLInfluence(double value) { m_nlInfluence = value; }
    virtual double getNLLengthInfluence() const { return m_nlLengthInfluence; }
    virtual void setNLLengthInfluence(double value) { m_nlLengthInfluence = value; }

    // Homogeneous 4x1 position of a handle in project coordinates; any handle
    // other than the three axis tips gives the centre.
    cv::Mat_<double> getHandlePosition(int handle) const;
    // The motion the element stands for when applied.
    cv::Mat_<double> getDerivedMotion() const;
    // Drags a handle to position (view coordinates) of the view whose 4x4
    // view matrix is given: the centre moves, an axis tip turns the frame about
    // the view's z axis through the centre and sets the axis length.
    void updateTransform(int handle, cv::Mat_<double> viewMatrix, QPointF position);

    // Elements of the reference system and their counterparts in the point
    // cloud, in the same order (found by the constellation search).
    QList<std::shared_ptr<Element>> referenceElements;
    QList<std::shared_ptr<Element>> scanElements;

private:
    // The motion, or the identity while none is set.
    cv::Mat_<double> motionOrIdentity() const;

    int m_transformType = 1;
    cv::Mat_<double> m_motion;
    cv::Mat_<double> m_parameterCovariance;
    double m_scale = 1.0;
    bool m_shiftOrigin = true;
    QPointF m_placePoint;
    bool m_searchDone = false;
    double m_maxDifference = 100.0;
    double m_searchResidual = 0.0;
    double m_searchWeight = 1.0;
    QColor m_clusterColor = Qt::white;
    bool m_useSpheres = true;
    bool m_useTargets = true;
    bool m_usePoints = true;
    bool m_useGeodetics = true;
    double m_nlGridSize = 5.0;
    double m_nlSmoothing = 5.0;
    double m_nlInfluence = 2.0;
    double m_nlLengthInfluence = 0.5;
};

#pragma once

#include "elements/Element.h"

#include <QDomDocument>
#include <QDomElement>
#include <QRectF>
#include <QString>

#include <opencv2/core.hpp>

// Base of the registration features (spheres, targets, points, planes and
// geodetic points): the feature number, status bits, the measured position
// with its covariance, offset and residual, the sigma 0 of the fit, the
// feature's rectangle in the view it was measured in, the expected accuracy
// and the auto-fit switch. No element of this class itself is created.
//
// Matrix getters return headers sharing the member's data; matrix setters
// make the member share the given matrix.
class ElementFeature : public Element
{
public:
    // Status bits.
    enum StatusBit : int {
        STATUS_USED = 1,
        STATUS_DISABLED = 2,
        STATUS_MANUALLY = 4, // manually set (fixed); XML attribute "fix"
        STATUS_INTERCON = 8,
    };
    // Sigma 0 of a feature that was never fitted: 0.9 times the largest double.
    static constexpr double UNFITTED_SIG0 = 1.6179238213760842e+308;

    ElementFeature();
    ~ElementFeature() override;

    void print(bool full) override;
    // Copies ID, expected accuracy, sigma 0 and deep copies of the non-empty
    // position, offset and covariance (with whether the covariance is a
    // default). Status, rectangle, residual and auto-fit stay the target's.
    void clone(std::shared_ptr<Element> target) override;

    virtual int getID() const { return m_id; }
    virtual void setID(int id) { m_id = id; }
    virtual int getStatus() const { return m_status; }
    virtual void setStatus(int status) { m_status = status; }
    virtual cv::Mat_<double> getPosition() const { return m_position; }
    virtual void setPosition(cv::Mat_<double> position) { m_position = position; }
    virtual cv::Mat_<double> getOffset() const { return m_offset; }
    virtual void setOffset(cv::Mat_<double> offset) { m_offset = offset; }
    virtual cv::Mat_<double> getPositionCovariance() const { return m_cpp; }
    // A covariance set here counts as measured (see isCovarianceDefault).
    virtual void setPositionCovariance(cv::Mat_<double> covariance)
    {
        m_cpp = covariance;
        m_covarianceDefault = false;
    }
    // The position, offset and covariance themselves, without a new header
    // each: for loops that read them from many features.
    const cv::Mat_<double> &positionRef() const { return m_position; }
    const cv::Mat_<double> &offsetRef() const { return m_offset; }
    const cv::Mat_<double> &positionCovarianceRef() const { return m_cpp; }
    virtual double getSig0() const { return m_sig0; }
    virtual void setSig0(double sig0) { m_sig0 = sig0; }
    virtual QRectF getProjectRect() const { return m_projectRect; }
    virtual void setProjectRect(const QRectF &rect) { m_projectRect = rect; }
    virtual cv::Mat_<double> getResidual() const { return m_residual; }
    virtual void setResidual(cv::Mat_<double> residual) { m_residual = residual; }
    virtual double getExpAccuracy() const { return m_expAccuracy; }
    virtual void setExpAccuracy(double accuracy) { m_expAccuracy = accuracy; }
    virtual bool getAutoFit() const { return m_autoFit; }
    virtual void setAutoFit(bool autoFit) { m_autoFit = autoFit; }

    // True when the position covariance is the reader's 1 mm default and no
    // fit or stored value gave it; adjustments may replace such a covariance
    // by their own a-priori one, never a measured one.
    bool isCovarianceDefault() const { return m_covarianceDefault; }
    // Sets 1e-6 times the size x size identity (a 1 mm standard deviation per
    // value) and marks the covariance as a default.
    void setDefaultCovariance(int size = 3);
    // Sets an a-priori covariance (the registration's standard deviations)
    // and keeps it marked as a default, so it follows later changes.
    void setDefaultCovariance(const cv::Mat_<double> &covariance);

    // Position + residual + offset, carried through the motion of the scan
    // the feature belongs to and of that scan's group (or only the group's,
    // for a feature placed directly under a group); empty motions are skipped.
    cv::Mat_<double> getGlobalPosition() const;
    // "used ", "disabled ", "manually ", "intercon " for the set bits, in
    // that order; "None" for status 0.
    QString getStatusString() const;

    // The common XML part: "id", "name", "fix" (status bit 4), "Position",
    // "PositionCovariance", and "Offset" and "Residuals" when not zero.
    void toDomFeature(QDomDocument &document, QDomElement &element) const;
    // Reads the common part. The covariance is the stored
    // "PositionCovariance" when present, else the 1 mm default.
    void fromDomFeature(const QDomElement &element);

    // Decimal text of an attribute value that reads back exactly.
    static QString numberText(double value);

protected:
    // Rows of the default covariance: 3 for point-like features.
    virtual int defaultCovarianceSize() const { return 3; }
    // The "RectLinearProjection" child with x, y, w, h of the rectangle.
    QDomElement rectToDom(QDomDocument &document) const;
    // The rectangle of a "RectLinearProjection" child (missing values 0).
    static QRectF rectFromDom(const QDomElement &rect);

private:
    int m_id = -1;
    int m_status = 0;
    cv::Mat_<double> m_position;
    cv::Mat_<double> m_offset = cv::Mat_<double>::zeros(4, 1);
    cv::Mat_<double> m_cpp;
    double m_sig0 = UNFITTED_SIG0;
    QRectF m_projectRect{0, 0, 0, 0};
    cv::Mat_<double> m_residual = cv::Mat_<double>::zeros(4, 1);
    double m_expAccuracy = 0.001;
    bool m_autoFit = true;
    bool m_covarianceDefault = false;
};

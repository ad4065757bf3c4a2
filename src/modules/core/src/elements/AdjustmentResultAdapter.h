#pragma once

#include <QMap>

#include <opencv2/core.hpp>

// Mix-in holding the result of a least-squares adjustment: the adjusted
// parameter vector, its covariance, the a-posteriori variance factor and the
// estimated variance component per observation type. Listed after Element
// in the bases; destroyed with the element.
class AdjustmentResultAdapter
{
public:
    AdjustmentResultAdapter() = default;

    virtual int getResultCount() const { return m_resultCount; }
    virtual void setResultCount(int count) { m_resultCount = count; }
    // One column: six pose parameters (x, y, z, omega, phi, kappa) per
    // reported scan, in the order the registration report numbers the scans.
    virtual cv::Mat_<double> getParameters() const { return m_parameters; }
    virtual void setParameters(cv::Mat_<double> parameters) { m_parameters = parameters; }
    // Covariance matrix Cxx of the parameters.
    virtual cv::Mat_<double> getParameterCovariance() const { return m_parameterCovariance; }
    virtual void setParameterCovariance(cv::Mat_<double> covariance) { m_parameterCovariance = covariance; }
    // A-posteriori variance factor (sigma 0 squared).
    virtual double getVarianceFactor() const { return m_varianceFactor; }
    virtual void setVarianceFactor(double factor) { m_varianceFactor = factor; }

    // Estimated variance component per observation type code (geodetic
    // points qvdefs::TYPE_GHM_POINT, TYPE_TARGET, TYPE_SPHERE, TYPE_POINT,
    // TYPE_GHM_INCLINOMETER); NaN: not estimated. Read and written directly.
    QMap<int, double> VarianceComponents;

protected:
    ~AdjustmentResultAdapter() = default;

private:
    int m_resultCount = 10;
    cv::Mat_<double> m_parameters;
    cv::Mat_<double> m_parameterCovariance;
    double m_varianceFactor = 0.0;
};

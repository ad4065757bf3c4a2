#pragma once

#include "elements/Element.h"

#include <opencv2/core.hpp>

// One group of observations of a Gauss-Helmert adjustment: condition
// equations g(p, z + v) = 0 between parameters p and observations z with
// corrections v. Each group type linearises its own conditions as
// JA * dp + JB * v = cg with cg = JB * v - g; an adjustment driver owns the
// groups and the parameter vector, builds the normal equations from JA, Wgg
// and cg, solves for the step and hands it back to every group.
//
// The matrices are public: the drivers set and read them directly. An empty
// matrix is a legal value of every one.
class ElementGHMBase : public Element
{
public:
    ElementGHMBase();
    ~ElementGHMBase() override;

    void print(bool full) override;

    // Linearises the conditions at the parameter vector X and the current
    // corrections: writes cg and, per type, JA, JB and Wgg.
    virtual void computeMisclosure(cv::Mat_<double> X) = 0;
    // New corrections from the parameter step; a disabled group keeps v.
    // Default: v = -Czz * JB^T * Wgg * (JA * dp - cg), with dp used whole.
    virtual void computeCorrections(cv::Mat_<double> dp);
    // The group's block of the covariance Cxx of the whole parameter vector
    // into Cpp. Default: the a x a block at (Sub, Sub), a = columns of JA (or
    // the rows of Cxx when JA is empty).
    virtual void extractParameterCovariance(cv::Mat &Cxx);
    // The redundancy matrix Rzz = Qvv * Czz^-1 from Czz, JA, JB, Wgg and Cpp;
    // logs and changes nothing without Cpp.
    virtual void computeRedundanceParts();
    // (JB v)^T Wgg (JB v): the group's share of v^T Czz^-1 v.
    virtual double getWeightedSquareSum();
    virtual bool isEnabled() const { return Enable; }
    virtual void setEnabled(bool enabled) { Enable = enabled; }
    virtual float getInfluence() const { return Influ; }
    virtual void setInfluence(float influence) { Influ = influence; }

    // Inverse by LU decomposition; a singular (or empty) matrix gives zeros
    // of its size, so the group adds nothing to the normal equations.
    static cv::Mat_<double> inverse(const cv::Mat_<double> &m);

    bool Enable = true;
    // Influence factor; stored and printed only.
    float Influ = 1.0f;
    // First index of the group's parameters in the parameter vector.
    int Sub = 0;
    cv::Mat_<double> z;
    cv::Mat_<double> v;
    cv::Mat_<double> Czz;
    cv::Mat_<double> JA;
    cv::Mat_<double> JB;
    // Printed only; the weights used are Wgg.
    cv::Mat_<double> W;
    cv::Mat_<double> Wgg;
    cv::Mat_<double> cg;
    cv::Mat_<double> p;
    cv::Mat_<double> Cpp;
    cv::Mat_<double> Rzz;
    // A posteriori variance factor of the adjustment that produced the group.
    double Sig0 = 0.0;
    cv::Mat_<double> dp;
    // Redundancy of the adjustment that produced the group.
    int Red = 0;

protected:
    // The rows start..start+n-1 of X as a new column.
    static cv::Mat_<double> block(const cv::Mat_<double> &X, int start, int n);
    // z + v as a new column (z alone when v does not match).
    cv::Mat_<double> corrected() const;
};

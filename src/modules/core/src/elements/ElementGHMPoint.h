#pragma once

#include "elements/ElementGHMBase.h"

// A point observed directly on three parameters at Sub: g = p - (z + v).
class ElementGHMPoint : public ElementGHMBase
{
public:
    ElementGHMPoint();

    void print(bool full) override;
    void computeMisclosure(cv::Mat_<double> X) override;
    void computeCorrections(cv::Mat_<double> dX) override;
    void extractParameterCovariance(cv::Mat &Cxx) override;
};

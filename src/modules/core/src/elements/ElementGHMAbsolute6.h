#pragma once

#include "elements/ElementGHMBase.h"

// A pose observed directly on six parameters at Sub: g = p - (z + v).
class ElementGHMAbsolute6 : public ElementGHMBase
{
public:
    ElementGHMAbsolute6();

    void print(bool full) override;
    void computeMisclosure(cv::Mat_<double> X) override;
    void computeCorrections(cv::Mat_<double> dX) override;
};

#pragma once

#include "elements/ElementGHMBase.h"

// A point on the plane X[0..3]: g = a x + b y + c z + d. A disabled group
// keeps its last linearisation.
class ElementGHMPlaneH : public ElementGHMBase
{
public:
    ElementGHMPlaneH();

    void print(bool full) override;
    void computeMisclosure(cv::Mat_<double> X) override;
    void computeCorrections(cv::Mat_<double> dX) override;
};

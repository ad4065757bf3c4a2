#pragma once

#include "elements/ElementGHMBase.h"

// The squared length of the normal of the plane X[0..3] observed as 1 with a
// standard deviation of 1e-4: g = a^2 + b^2 + c^2 - (z + v).
class ElementGHMPlaneHPseudo : public ElementGHMBase
{
public:
    ElementGHMPlaneHPseudo();

    void computeMisclosure(cv::Mat_<double> X) override;
    void computeCorrections(cv::Mat_<double> dX) override;
};

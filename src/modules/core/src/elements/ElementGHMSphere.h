#pragma once

#include "elements/ElementGHMBase.h"

// A surface point on a sphere of known radius around the centre X[0..2]:
// g = |z + v - c|^2 - Radius^2.
class ElementGHMSphere : public ElementGHMBase
{
public:
    ElementGHMSphere();

    void computeMisclosure(cv::Mat_<double> X) override;
    void computeCorrections(cv::Mat_<double> dX) override;

    double Radius = 0.0;
};

#pragma once

#include "elements/ElementGHMBase.h"

// A point with a measured normal direction (azimuth, polar angle) on the
// plane X[0..3]: the point lies on it and the normal equals its (a, b, c).
class ElementGHMPlanePatchlet : public ElementGHMBase
{
public:
    ElementGHMPlanePatchlet();

    void print(bool full) override;
    void computeMisclosure(cv::Mat_<double> X) override;
};

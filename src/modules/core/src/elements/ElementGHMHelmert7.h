#pragma once

#include "elements/ElementGHMHelmertRef.h"

// As the reference Helmert group with a scale: g = s * R * l_s + t - l_r,
// parameters (pose, s): X itself when X has seven rows, else seven at Sub.
class ElementGHMHelmert7 : public ElementGHMHelmertRef
{
public:
    ElementGHMHelmert7();

    void computeMisclosure(cv::Mat_<double> X) override;
    void computeCorrections(cv::Mat_<double> dX) override;
};

#pragma once

#include "elements/ElementGHMBase.h"

// A scan point and its reference point, both observed, tied by the pose:
// g = R * l_s + t - l_r. The pose is X itself when X has six rows, else
// six rows at Sub.
class ElementGHMHelmertRef : public ElementGHMBase
{
public:
    ElementGHMHelmertRef();

    void print(bool full) override;
    void computeMisclosure(cv::Mat_<double> X) override;
    void computeCorrections(cv::Mat_<double> dX) override;
};

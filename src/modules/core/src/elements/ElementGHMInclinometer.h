#pragma once

#include "elements/ElementGHMBase.h"

// Two tilt angles observed directly on two parameters at Sub.
class ElementGHMInclinometer : public ElementGHMBase
{
public:
    ElementGHMInclinometer();

    void print(bool full) override;
    void computeMisclosure(cv::Mat_<double> X) override;
    void computeCorrections(cv::Mat_<double> dX) override;
};

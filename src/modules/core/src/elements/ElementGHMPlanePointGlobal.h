#pragma once

#include "elements/ElementGHMBase.h"

// A point of scan A on the plane of scan B: g = Plane^T * M(pB)^-1 * M(pA) * q,
// pA = X[0..5], pB = X[6..11].
class ElementGHMPlanePointGlobal : public ElementGHMBase
{
public:
    ElementGHMPlanePointGlobal();

    void print(bool full) override;
    void computeMisclosure(cv::Mat_<double> X) override;

    // The plane (a, b, c, d) in the frame of scan B.
    cv::Mat_<double> Plane;
};

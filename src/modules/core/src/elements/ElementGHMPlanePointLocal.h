#pragma once

#include "elements/ElementGHMBase.h"

// A point of a scan on a global plane: g = Plane^T * M(X[0..5]) * q.
class ElementGHMPlanePointLocal : public ElementGHMBase
{
public:
    ElementGHMPlanePointLocal();

    void print(bool full) override;
    void computeMisclosure(cv::Mat_<double> X) override;

    // The global plane (a, b, c, d).
    cv::Mat_<double> Plane;
    // Kept beside the plane; takes no part in the condition.
    cv::Mat_<double> PlaneAux;
};

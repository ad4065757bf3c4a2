#pragma once

#include "elements/ElementGHMBase.h"

#include <memory>

class ElementFeature;

// A scan point tied to a global point through the scan pose:
// g = R * (z + v) + t - q, pose 6 at Sub, global point q 3 at SubX.
class ElementGHMHelmert : public ElementGHMBase
{
public:
    ElementGHMHelmert();

    void print(bool full) override;
    void computeMisclosure(cv::Mat_<double> X) override;
    void computeCorrections(cv::Mat_<double> dX) override;
    void extractParameterCovariance(cv::Mat &Cxx) override;

    // First index of the global point (or reduced plane) parameters.
    int SubX = 0;
    // The feature whose point the group observes; may stay null.
    std::shared_ptr<ElementFeature> Feature;
};

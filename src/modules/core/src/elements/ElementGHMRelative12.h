#pragma once

#include "elements/ElementGHMBase.h"

#include <memory>

class ElementScan;

// The relative pose of a target scan to a reference scan, observed:
// g = (z + v) - pose(M(pB)^-1 * M(pA)), pA 6 at Sub, pB 6 at SubS1.
class ElementGHMRelative12 : public ElementGHMBase
{
public:
    ElementGHMRelative12();

    void print(bool full) override;
    void computeMisclosure(cv::Mat_<double> X) override;
    void computeCorrections(cv::Mat_<double> dX) override;
    void extractParameterCovariance(cv::Mat &Cxx) override;

    std::shared_ptr<ElementScan> ScanRef;
    std::shared_ptr<ElementScan> ScanTar;
    // First index of the target scan pose.
    int SubS1 = 6;
};

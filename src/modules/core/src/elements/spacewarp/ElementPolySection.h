#pragma once

#include "elements/spacewarp/ElementSpaceWarp.h"

// Unrolled section along a polyline through the curve points (qvdefs::TYPE_POLYSECTION).
class ElementPolySection : public ElementSpaceWarp
{
public:
    ElementPolySection();
    ~ElementPolySection() override;

    // Derives the centre (middle of the first segment), the height handles
    // and the bound handles across the first segment.
    bool recreateHandles() override;
    // The view matrix L itself.
    cv::Mat_<double> computeProcProjectionM() override;
    // For kind 0 of a two-point polyline the frame of its segment and its
    // bound handles; the identity otherwise.
    cv::Mat_<double> getForceProjectionM(int kind) override;
};

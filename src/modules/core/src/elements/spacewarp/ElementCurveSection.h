#pragma once

#include "elements/spacewarp/ElementSpaceWarp.h"

// Unrolled section along the smooth cubic Bezier spline through the curve
// points (qvdefs::TYPE_CURVESECTION).
class ElementCurveSection : public ElementSpaceWarp
{
public:
    ElementCurveSection();
    ~ElementCurveSection() override;

    // Rebuilds the spline through the knots and derives the centre (the
    // spline's point at parameter 0.5), the height handles and the bound
    // handles across the first knot.
    bool recreateHandles() override;
    // Samples the spline for the processing; the identity in a top view, L
    // otherwise.
    cv::Mat_<double> computeProcProjectionM() override;
};

#pragma once

#include "curves/Curve.h"

// Curve kind 0: the straight segments between consecutive control points.
class PolygonCurve : public Curve
{
public:
    PolygonCurve();

    // Sum of the distances between consecutive control points, 0 for fewer than two.
    double getLength() override;
    bool updateCurve() override;
};

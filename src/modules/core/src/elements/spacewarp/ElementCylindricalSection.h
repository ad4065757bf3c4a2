#pragma once

#include "elements/spacewarp/ElementSpaceWarp.h"

// Unrolled section around an ellipse fitted to at least five curve points
// (qvdefs::TYPE_CYLINDRICALSECTION): the band is unrolled around the cylinder over the ellipse.
class ElementCylindricalSection : public ElementSpaceWarp
{
public:
    ElementCylindricalSection();
    ~ElementCylindricalSection() override;

    // Fits the ellipse and derives the centre, the axis ends 2, 3 and 4, the
    // height handles 6 and 7 and the bound handles 100 and 101.
    bool recreateHandles() override;
};

#pragma once

#include "elements/Element.h"

#include <memory>

class ElementVecLine;

// State of the force-angle tool: the two lines that meet at the picked point
// (strong references), and the operation that sets their angle. Never
// written to a layout file.
class ElementForceAngle : public Element
{
public:
    // Ways of reaching the angle (the force-angle page's method list).
    enum Mode { MoveCorner = 0, BothSides = 1, RightSide = 2, LeftSide = 3 };

    ElementForceAngle();
    // Releases line2, then line1.
    ~ElementForceAngle() override;

    // Sets the angle (radians) at the point the two lines share. MoveCorner
    // slides the corner onto the circle over the far ends (a right angle;
    // angle is not used); the other modes turn one or both lines about the
    // corner. Afterwards line1 is the left side of the angle seen from the
    // corner (the lines may be exchanged). False, with nothing moved, when a
    // line is missing or lacks a point, when the lines share no point, and
    // for MoveCorner when the corner lies halfway between the far ends.
    bool applyAngle(double angle, int mode);

    std::shared_ptr<ElementVecLine> line1;
    std::shared_ptr<ElementVecLine> line2;
};

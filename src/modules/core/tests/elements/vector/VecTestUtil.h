/*
 * Builds points, lines and groups by type code through the ElementFactory singleton and casts each
 * to its concrete class, so that a test can lay out a drawing in a few calls. Points are made
 * first, lines take them as children in the order given, and addLine also hangs the line in a
 * group.
 */
#pragma once

// Small drawings for the vector element tests.

#include "elements/ElementFactory.h"
#include "elements/vector/ElementVecCurve.h"
#include "elements/vector/ElementVecLine.h"
#include "elements/vector/ElementVecPoint.h"
#include "elements/vector/ElementVectorizerGroup.h"

#include <opencv2/core.hpp>

namespace vectest {

inline std::shared_ptr<ElementVecPoint> point(double x, double y, double z = 0.0)
{
    auto p = std::dynamic_pointer_cast<ElementVecPoint>(ElementFactory::getInstance()->createElement(1042));
    // The position is a homogeneous 4 x 1 column, hence the closing 1.
    p->setPosition((cv::Mat_<double>(4, 1) << x, y, z, 1.0));
    return p;
}

inline std::shared_ptr<ElementVecLine> line(const std::shared_ptr<ElementVecPoint> &a,
                                            const std::shared_ptr<ElementVecPoint> &b)
{
    auto l = std::dynamic_pointer_cast<ElementVecLine>(ElementFactory::getInstance()->createElement(1043));
    // A null end is left out, so a line with one point or none can be made for the incomplete
    // cases.
    if (a) {
        l->addChild(a);
    }
    if (b) {
        l->addChild(b);
    }
    return l;
}

inline std::shared_ptr<ElementVectorizerGroup> group()
{
    return std::dynamic_pointer_cast<ElementVectorizerGroup>(ElementFactory::getInstance()->createElement(1041));
}

inline std::shared_ptr<ElementVecLine> addLine(ElementVectorizerGroup &g, const std::shared_ptr<ElementVecPoint> &a,
                                               const std::shared_ptr<ElementVecPoint> &b)
{
    auto l = line(a, b);
    g.addChild(l);
    return l;
}

} // namespace vectest

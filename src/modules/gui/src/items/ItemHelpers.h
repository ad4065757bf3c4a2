#pragma once

#include "defs/ElementTypes.h"
#include "elements/Element.h"

#include <QPointF>

#include <opencv2/core.hpp>

#include <memory>

// Whether the element is a scan by its type.
inline bool isScan(const std::shared_ptr<Element> &element)
{
    return element && element->getType() == qvdefs::TYPE_SCAN;
}

inline bool isScan(const Element *element)
{
    return element && element->getType() == qvdefs::TYPE_SCAN;
}

// The x and y of a point vector; the origin for shorter ones.
inline QPointF xy(const cv::Mat_<double> &point)
{
    return point.rows >= 2 ? QPointF(point(0), point(1)) : QPointF();
}

#pragma once

#include "elements/ElementFactory.h"
#include "elements/ElementScan.h"

#include <QString>
#include <QtMath>

#include <opencv2/core.hpp>

#include <cmath>
#include <memory>

namespace itemtest {

// A scan motion: turned by the yaw about z, then shifted to (x, y, z).
inline cv::Mat_<double> pose(double x, double y, double z, double yawDegrees = 0)
{
    const double a = qDegreesToRadians(yawDegrees);
    cv::Mat_<double> m = cv::Mat_<double>::eye(4, 4);
    m(0, 0) = std::cos(a);
    m(0, 1) = -std::sin(a);
    m(1, 0) = std::sin(a);
    m(1, 1) = std::cos(a);
    m(0, 3) = x;
    m(1, 3) = y;
    m(2, 3) = z;
    return m;
}

// A scan element with a name, a motion and a registration status.
inline std::shared_ptr<ElementScan> makeScan(const QString &name, const cv::Mat_<double> &motion, int status)
{
    auto scan = std::dynamic_pointer_cast<ElementScan>(ElementFactory::getInstance()->createElement(1031));
    scan->setName(name);
    scan->setMotion(motion);
    scan->setRegStatus(status);
    return scan;
}

} // namespace itemtest

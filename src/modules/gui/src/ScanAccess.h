#pragma once

// Access to the scan and merger elements for the project manager: the scan
// id, registration status and pose of a scan element, and a merger's logo
// and image format. Any other element gives nothing.
#include "elements/Element.h"
#include "elements/ElementScan.h"
#include "elements/product/ElementMerger.h"

#include <QString>

#include <opencv2/core.hpp>

namespace scanaccess {

// The scan id and registration status of a scan element; false for any
// other element.
inline bool read(const Element *element, qint64 &id, int &status)
{
    const auto *scan = dynamic_cast<const ElementScan *>(element);
    if (!scan) {
        return false;
    }
    id = scan->getScanID();
    status = scan->getRegStatus();
    return true;
}

// The registration status and pose (its motion) of a scan element.
inline bool readPose(const Element *element, int &status, cv::Mat_<double> &pose)
{
    const auto *scan = dynamic_cast<const ElementScan *>(element);
    if (!scan) {
        return false;
    }
    status = scan->getRegStatus();
    pose = scan->getMotion();
    return true;
}

inline void setScanId(Element *element, qint64 id)
{
    if (auto *scan = dynamic_cast<ElementScan *>(element)) {
        scan->setScanID(id);
    }
}

// Gives a merger its logo and returns its image format.
inline void prepareMerger(Element *element, const QString &logo, int &imageFormat)
{
    if (auto *merger = dynamic_cast<ElementMerger *>(element)) {
        merger->setImgLogo(logo);
        imageFormat = merger->getImgExt();
    }
}

} // namespace scanaccess

#pragma once

// Access to the scan and merger elements for the project manager. The scan
// element becomes an element class with the registration model and the
// merger with the sheet elements; until then these helpers find nothing,
// and they reach the classes as soon as they exist.
#include "elements/Element.h"
#include "elements/ElementScan.h"

#if __has_include("elements/ElementMerger.h")
#include "elements/ElementMerger.h"
#define KV_HAS_MERGER 1
#elif __has_include("elements/product/ElementMerger.h")
#include "elements/product/ElementMerger.h"
#define KV_HAS_MERGER 1
#else
#define KV_HAS_MERGER 0
class ElementMerger;
#endif

#include <QString>

#include <opencv2/core.hpp>

#include <type_traits>

namespace scanaccess {

template <class S = ElementScan>
constexpr bool scanIsElement()
{
    return std::is_base_of<Element, S>::value;
}

constexpr bool mergerIsElement()
{
    return KV_HAS_MERGER != 0;
}

// The scan id and registration status of a scan element; false for any
// other element.
template <class S = ElementScan>
bool read(const Element *element, qint64 &id, int &status)
{
    if constexpr (std::is_base_of<Element, S>::value) {
        const auto *scan = dynamic_cast<const S *>(element);
        if (!scan) {
            return false;
        }
        id = scan->getScanID();
        status = scan->getRegStatus();
        return true;
    } else {
        (void)element;
        (void)id;
        (void)status;
        return false;
    }
}

// The registration status and pose (its motion) of a scan element.
template <class S = ElementScan>
bool readPose(const Element *element, int &status, cv::Mat_<double> &pose)
{
    if constexpr (std::is_base_of<Element, S>::value) {
        const auto *scan = dynamic_cast<const S *>(element);
        if (!scan) {
            return false;
        }
        status = scan->getRegStatus();
        pose = scan->getMotion();
        return true;
    } else {
        (void)element;
        (void)status;
        (void)pose;
        return false;
    }
}

template <class S = ElementScan>
void setScanId(Element *element, qint64 id)
{
    if constexpr (std::is_base_of<Element, S>::value) {
        if (auto *scan = dynamic_cast<S *>(element)) {
            scan->setScanID(id);
        }
    } else {
        (void)element;
        (void)id;
    }
}

// Gives a merger its logo and returns its image format.
template <class M = ElementMerger>
void prepareMerger(Element *element, const QString &logo, int &imageFormat)
{
#if KV_HAS_MERGER
    if (auto *merger = dynamic_cast<M *>(element)) {
        merger->setImgLogo(logo);
        imageFormat = merger->getImgExt();
    }
#else
    (void)element;
    (void)logo;
    (void)imageFormat;
#endif
}

} // namespace scanaccess

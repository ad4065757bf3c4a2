#pragma once

// Calls of the job list into operations that other parts of the program
// bring. Each is made as soon as the operation exists in the build; until
// then the caller logs that it is missing. The pending-wiring test compares
// the flags below with the declarations it finds in the headers.

#include <QPointF>

#include <utility>

namespace joblistwiring {

// --- the merger's reference point

template <class M>
auto setReferencePoint(M &merger, QPointF point, int) -> decltype(merger.setReferencePoint(point), bool())
{
    merger.setReferencePoint(point);
    return true;
}
template <class M>
bool setReferencePoint(M &, QPointF, long)
{
    return false;
}

// Compile-time probes of the same calls, for the flags below.
template <class M>
constexpr auto hasSetReferencePoint(int) -> decltype(std::declval<M &>().setReferencePoint(QPointF()), true)
{
    return true;
}
template <class M>
constexpr bool hasSetReferencePoint(long)
{
    return false;
}

// Which of the job list's calls into other parts this build makes.
struct Flags {
    bool setOrigin = false;
    bool getOriginScan = false;
    bool addNecessaryFeatureFind = false;
    bool refreshScanColors = false;
    bool splitMerger = false;
    bool statistics = false;
    bool referencePoint = false;
    bool registrationScans = false; // the constellation task's scan list
};
Flags flags();

} // namespace joblistwiring

#pragma once

// Calls of the job list into operations that other parts of the program
// bring. Each is made as soon as the operation exists in the build; until
// then the caller logs that it is missing. The pending-wiring test compares
// these flags with the declarations it finds in the headers.

#include <QPointF>
#include <QString>
#include <QVariant>

#include <memory>
#include <utility>

class Element;
class ElementMerger;
class ElementScan;

namespace joblistwiring {

// --- project manager: origin, feature finding, scan colours, merger split

template <class P>
auto setOrigin(P &manager, const std::shared_ptr<ElementScan> &scan, int) -> decltype(manager.setOrigin(scan), bool())
{
    manager.setOrigin(scan);
    return true;
}
template <class P>
bool setOrigin(P &, const std::shared_ptr<ElementScan> &, long)
{
    return false;
}

// True when the operation exists; found tells whether an origin is set.
template <class P>
auto hasOriginScan(P &manager, bool &found, int) -> decltype(manager.getOriginScan(), bool())
{
    found = static_cast<bool>(manager.getOriginScan());
    return true;
}
template <class P>
bool hasOriginScan(P &, bool &, long)
{
    return false;
}

template <class P>
auto addNecessaryFeatureFind(P &manager, bool &added, int) -> decltype(manager.addNecessaryFeatureFind(false), bool())
{
    added = manager.addNecessaryFeatureFind(false);
    return true;
}
template <class P>
bool addNecessaryFeatureFind(P &, bool &, long)
{
    return false;
}

template <class P>
auto refreshScanColors(P &manager, int) -> decltype(manager.refreshScanColors(), bool())
{
    manager.refreshScanColors();
    return true;
}
template <class P>
bool refreshScanColors(P &, long)
{
    return false;
}

template <class P, class M>
auto splitMerger(P &manager, const std::shared_ptr<M> &merger, bool &split, int)
    -> decltype(manager.splitMerger(merger), bool())
{
    split = manager.splitMerger(merger);
    return true;
}
template <class P, class M>
bool splitMerger(P &, const std::shared_ptr<M> &, bool &, long)
{
    return false;
}

// --- usage statistics

template <class S>
auto queueStatistics(S &statistics, const std::shared_ptr<Element> &element, int)
    -> decltype(statistics.addToQueue(QString(), QVariant()), bool())
{
    statistics.addToQueue(QStringLiteral("/Statistics/Elements"), QVariant::fromValue(element));
    return true;
}
template <class S>
bool queueStatistics(S &, const std::shared_ptr<Element> &, long)
{
    return false;
}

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
template <class P>
constexpr auto hasSetOrigin(int) -> decltype(std::declval<P &>().setOrigin(std::shared_ptr<ElementScan>()), true)
{
    return true;
}
template <class P>
constexpr bool hasSetOrigin(long)
{
    return false;
}
template <class P>
constexpr auto hasGetOriginScan(int) -> decltype(std::declval<P &>().getOriginScan(), true)
{
    return true;
}
template <class P>
constexpr bool hasGetOriginScan(long)
{
    return false;
}
template <class P>
constexpr auto hasAddNecessaryFeatureFind(int) -> decltype(std::declval<P &>().addNecessaryFeatureFind(false), true)
{
    return true;
}
template <class P>
constexpr bool hasAddNecessaryFeatureFind(long)
{
    return false;
}
template <class P>
constexpr auto hasRefreshScanColors(int) -> decltype(std::declval<P &>().refreshScanColors(), true)
{
    return true;
}
template <class P>
constexpr bool hasRefreshScanColors(long)
{
    return false;
}
template <class P, class M>
constexpr auto hasSplitMerger(int) -> decltype(std::declval<P &>().splitMerger(std::shared_ptr<M>()), true)
{
    return true;
}
template <class P, class M>
constexpr bool hasSplitMerger(long)
{
    return false;
}
template <class S>
constexpr auto hasAddToQueue(int) -> decltype(std::declval<S &>().addToQueue(QString(), QVariant()), true)
{
    return true;
}
template <class S>
constexpr bool hasAddToQueue(long)
{
    return false;
}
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

// Which of the calls above this build makes.
struct Flags {
    bool setOrigin = false;
    bool getOriginScan = false;
    bool addNecessaryFeatureFind = false;
    bool refreshScanColors = false;
    bool splitMerger = false;
    bool statistics = false;
    bool referencePoint = false;
    bool registrationScans = false; // the constellation task's scan list
    bool foundFeatures = false;     // the features a feature-finding job found
    bool geodeticStatus = false;    // the disabled bit of geodetic points
};
Flags flags();

} // namespace joblistwiring

#pragma once

#include "task/BaseProcessTask.h"

#include <QList>
#include <QPair>

#include <opencv2/core.hpp>

#include <memory>

class Element;
class ElementFeature;
class ElementRegistration;
class ElementScan;

// The processing task of the registration, and the operations that decide
// which scans take part in it and how well pairs of scans are tied together
// by common features. The operations are static and run on the caller's
// (main) thread; the task's own thread only cleans up, so starting it
// releases the registration handed to it and records a pending stop.
class ConstellationTask : public BaseProcessTask
{
    Q_OBJECT
public:
    // A feature of the first scan and the same-named feature of the second.
    using FeaturePair = QPair<std::shared_ptr<ElementFeature>, std::shared_ptr<ElementFeature>>;

    static std::shared_ptr<ConstellationTask> instance();

    // The scans below the registration (through its groups) without the
    // disabled and virtual ones. needRegistration is set when one of them is
    // not registered (each logged "... Unused") or when only one remains.
    static QList<std::shared_ptr<ElementScan>> getRegistrationScans(std::shared_ptr<ElementRegistration> registration,
                                                                    bool &needRegistration);

    // The point, sphere, target and plane features directly below both scans
    // that share a name, ordered by name. Within one scan a later feature of
    // a name replaces an earlier one (types taken in that order).
    static QList<FeaturePair> getCommonFeatures(std::shared_ptr<ElementScan> first,
                                                std::shared_ptr<ElementScan> second);

    // Precision in metres of the relative pose of the two scans: the largest
    // standard deviation of a point placed checkDistance beside the middle of
    // their baseline, from the adjustment of their common features. count
    // receives the number of common features. QualityNoEstimate with fewer
    // than four common sphere, target or point features or when no motion
    // can be computed; QualityFailed when the corrections of the pairs fail
    // the adjustment's variance test (with three pairs too);
    // QualityNotConverged when the adjustment finds no solution.
    static constexpr double QualityNoEstimate = -1.0;
    static constexpr double QualityFailed = -2.0;
    static constexpr double QualityNotConverged = -3.0;
    static double computeRelativeQuality(std::shared_ptr<ElementScan> first, std::shared_ptr<ElementScan> second,
                                         int &count, double checkDistance);

    // The global position of each feature, in list order.
    static QList<cv::Mat> getScanMotions(const QList<std::shared_ptr<ElementFeature>> &features);

    // Names the point, target and sphere features below the element anew
    // ("P1001", "T1002", "S1003", ...), one running number across them all;
    // manually set features keep their names, which no new name repeats.
    static void makeUniqueFeatures(std::shared_ptr<Element> element);

    // Logs the relative motion of every ordered pair of the scans: for a
    // before b the pose of Mb^-1 * Ma, then of its inverse.
    static void printRelativeMotions(const QList<std::shared_ptr<ElementScan>> &scans);

protected:
    void run() override;

private:
    friend class BaseProcessTask;
    ConstellationTask() = default;
};

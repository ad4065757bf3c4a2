#pragma once

#include "elements/ElementGHMRelative12.h"

#include <QList>
#include <QPair>

#include <memory>

class ElementFeature;

// A relative pose with the point-feature pairs it was computed from.
class ElementGHMCorresRelative12 : public ElementGHMRelative12
{
public:
    ElementGHMCorresRelative12();

    using FeaturePair = QPair<std::shared_ptr<ElementFeature>, std::shared_ptr<ElementFeature>>;
    QList<FeaturePair> FeaturePairs;
    // The corrections of the pairs exceed the variance test of the
    // adjustment (it had redundancy): the pose is no estimate to use.
    bool ResidualTestFailed = false;
};

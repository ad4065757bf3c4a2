// Calls of the registration element into classes of the registration model
// that later work builds. Each row fails the day its class exists but the
// call is not wired: wire it, then mark the row wired.
#include "elements/ElementRegistration.h"

#include "PendingWiring.h"

#include <gtest/gtest.h>

TEST(ElementRegistrationPendingWiringTest, CorrespondenceGroups)
{
    // The search must see classes that do exist.
    ASSERT_TRUE(kvtest::classDeclared(QStringLiteral("ElementRegistration")));

    const kvtest::WiringRow rows[] = {
        {"ElementGHMCorresRelative12: fromDomElement creates one correspondence group (type 1064) per "
         "groupFeaturePairs result (FeaturePairs, ScanRef, ScanTar, enabled) as a child of the registration, and "
         "toDomElement writes each child of type 1064 with pairs",
         "registration model (subsystem 14)", kvtest::classDeclared(QStringLiteral("ElementGHMCorresRelative12")),
         ElementRegistration::correspondenceGroupsWired},
    };
    kvtest::expectWired(rows);
}

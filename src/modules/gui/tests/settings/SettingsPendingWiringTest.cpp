// Calls of the settings dock into classes that later work builds. Each row
// fails the day its class exists but is not wired here yet: wire the call,
// then remove the row.
#include "PendingWiring.h"

#include <gtest/gtest.h>

TEST(SettingsPendingWiringTest, ColourRampEditorOfTheDistanceImage)
{
    ASSERT_TRUE(kvtest::classDeclared(QStringLiteral("SettingsEditor")));
    const kvtest::WiringRow rows[] = {
        {"QColorRampEditor: cr_panoDistanceShare and cr_panoDistance show PanoramaDepthColorMap (loader: "
         "QLinearRamp::fromStyleSheet, setRamp; \">\" opens the popup in mode 57; an edit and Apply write the ramp as "
         "the style sheet named \"DepthColorMap\"); until then the row holds an empty frame and the key is kept",
         "colour-ramp editor widget", kvtest::classDeclared(QStringLiteral("QColorRampEditor")), false},
    };
    kvtest::expectWired(rows);
}

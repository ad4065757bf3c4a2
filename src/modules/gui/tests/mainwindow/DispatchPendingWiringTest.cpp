// Calls of the menu dispatch into classes that later work builds. Each row
// fails the day its class exists but the call is not wired yet: wire it, test
// it, remove the row.
#include "PendingWiring.h"

#include <gtest/gtest.h>

TEST(DispatchPendingWiringTest, CallsIntoLaterSubsystems)
{
    // The scan must see classes that do exist.
    ASSERT_TRUE(kvtest::classDeclared(QStringLiteral("MainWindowQuarvind")));

    const kvtest::WiringRow rows[] = {
        {"SettingsEditor (dock 3): actionSettings toggles and raises it once the main window stores it",
         "settings editor (subsystem 23)", kvtest::classDeclared(QStringLiteral("SettingsEditor")), false},
    };
    kvtest::expectWired(rows);
}

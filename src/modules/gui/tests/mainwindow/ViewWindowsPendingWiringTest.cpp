// Calls of the main window's view windows into classes that later work
// builds. Each row fails the day its class exists but is not wired here yet.
#include "PendingWiring.h"

#include "mainwindow/MainWindowQuarvind.h"

#include <gtest/gtest.h>

TEST(ViewWindowsPendingWiringTest, ClassesNotBuiltYet)
{
    using kvtest::classDeclared;
    const kvtest::WiringRow rows[] = {
        {"MVCImportView::onViewChange(2): the registration shortcut turns the import view to its registration page",
         "import view (subsystem 17)", classDeclared(QStringLiteral("MVCImportView")), MainWindow::importViewWired()},
    };
    kvtest::expectWired(rows);
}

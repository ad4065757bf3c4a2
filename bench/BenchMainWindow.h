#pragma once

// The main window as the project-open benchmarks measure it: made, its
// first-start dialog kept away (modal, shortly after start-up, with no one
// to answer it here), its start-up events handled and freed memory given
// back, so that what follows counts only the open.

#include "mainwindow/MainWindowQuarvind.h"

#include <QCoreApplication>
#include <QTimer>

#include <malloc.h>

#include <memory>

namespace kvbench {

inline std::unique_ptr<MainWindowQuarvind> settledMainWindow()
{
    auto window = std::make_unique<MainWindowQuarvind>();
    if (auto *firstStart = window->findChild<QTimer *>(QStringLiteral("firstTimeInitTimer"))) {
        firstStart->stop();
    }
    QCoreApplication::processEvents();
    malloc_trim(0);
    return window;
}

} // namespace kvbench

#pragma once

// The one QApplication of a benchmark program. It is made on first use and
// never destroyed: destroyed as a static at exit, it ran the web engine's
// clean-up after Qt's per-thread data was gone and the program crashed on
// its way out. The process ending frees it.

#include <QApplication>
#include <QByteArray>

namespace kvbench {

inline QApplication &application(const char *name, bool offscreen = true)
{
    static int argc = 1;
    static QByteArray programName(name);
    static char *argv[] = {programName.data(), nullptr};
    if (offscreen) {
        qputenv("QT_QPA_PLATFORM", "offscreen");
    }
    static QApplication *app = new QApplication(argc, argv);
    return *app;
}

} // namespace kvbench

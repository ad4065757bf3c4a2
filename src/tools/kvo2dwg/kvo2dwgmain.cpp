// Kvo2Dwg: the CAD converter the program starts for its DWG/DXF exports and
// imports. Messages go to standard output, which the program logs.

#include "Kvo2DwgCommandLine.h"
#include "Kvo2DwgJobs.h"

#include "platform/StopSignals.h"
#include "util/ToolMessages.h"

#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>

int main(int argc, char **argv)
{
    // Ctrl-C, SIGTERM (the program's stop, and the end of the program that
    // started it) and SIGHUP stop a job on a thread of their own, so that it
    // removes the file it was writing; every thread started from here on
    // leaves the signals to it.
    StopSignals::block();
    // No GUI: image sizes are read through QImageReader, which needs only the
    // image plug-ins.
    QCoreApplication app(argc, argv);
    toolmessages::install();
    QTextStream out(stdout);
    const Kvo2DwgCommandLine cl = Kvo2DwgCommandLine::parse(app.arguments().mid(1));
    toolmessages::setDebugOutput(cl.debug);
    if (cl.job == Kvo2DwgCommandLine::Help) {
        StopSignals::unblock();
        out << Kvo2DwgCommandLine::usage();
        return 0;
    }
    if (!cl.error.isEmpty()) {
        StopSignals::unblock();
        out << "Kvo2Dwg: " << cl.error << "\n" << Kvo2DwgCommandLine::usage();
        return 2;
    }
    int code = 1;
    {
        StopSignals stopSignals([] { std::fprintf(stderr, "Kvo2Dwg: stopping\n"); });
        code = kvo2dwg::run(cl, out, &stopSignals.flag());
        out.flush();
    }
    return code;
}

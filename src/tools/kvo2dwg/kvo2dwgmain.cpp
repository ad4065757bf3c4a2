// Kvo2Dwg: the CAD converter the program starts for its DWG/DXF exports and
// imports. Messages go to standard output, which the program logs.

#include "Kvo2DwgCommandLine.h"
#include "Kvo2DwgJobs.h"

#include "util/ToolMessages.h"

#include <QCoreApplication>
#include <QTextStream>

int main(int argc, char **argv)
{
    // No GUI: image sizes are read through QImageReader, which needs only the
    // image plug-ins.
    QCoreApplication app(argc, argv);
    toolmessages::install();
    QTextStream out(stdout);
    const Kvo2DwgCommandLine cl = Kvo2DwgCommandLine::parse(app.arguments().mid(1));
    toolmessages::setDebugOutput(cl.debug);
    if (cl.job == Kvo2DwgCommandLine::Help) {
        out << Kvo2DwgCommandLine::usage();
        return 0;
    }
    if (!cl.error.isEmpty()) {
        out << "Kvo2Dwg: " << cl.error << "\n" << Kvo2DwgCommandLine::usage();
        return 2;
    }
    const int code = kvo2dwg::run(cl, out);
    out.flush();
    return code;
}

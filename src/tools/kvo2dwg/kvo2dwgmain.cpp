// Kvo2Dwg: the CAD converter the program starts for its DWG/DXF exports and
// imports. Messages go to standard output, which the program logs.

#include "Kvo2DwgCommandLine.h"
#include "Kvo2DwgJobs.h"

#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>

namespace {

bool debugOutput = false;

void messageHandler(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtDebugMsg && !debugOutput) {
        return;
    }
    std::fprintf(stderr, "%s\n", message.toUtf8().constData());
}

} // namespace

int main(int argc, char **argv)
{
    // No GUI: image sizes are read through QImageReader, which needs only the
    // image plug-ins.
    QCoreApplication app(argc, argv);
    qInstallMessageHandler(messageHandler);
    QTextStream out(stdout);
    const Kvo2DwgCommandLine cl = Kvo2DwgCommandLine::parse(app.arguments().mid(1));
    debugOutput = cl.debug;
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

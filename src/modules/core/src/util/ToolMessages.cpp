#include "util/ToolMessages.h"

#include <QString>
#include <QtGlobal>

#include <atomic>
#include <cstdio>

namespace {

std::atomic<bool> debugOutput{false};

void messageHandler(QtMsgType type, const QMessageLogContext &, const QString &message)
{
    if (type == QtDebugMsg && !debugOutput.load()) {
        return;
    }
    // Qt calls this from QDebug's destructor: an exception leaving it would
    // end the process. Out of memory, the message goes and a fixed line
    // says so.
    try {
        std::fprintf(stderr, "%s\n", message.toUtf8().constData());
    } catch (...) {
        std::fputs("(a message was lost: out of memory)\n", stderr);
    }
}

} // namespace

namespace toolmessages {

void install()
{
    qInstallMessageHandler(messageHandler);
}

void setDebugOutput(bool on)
{
    debugOutput.store(on);
}

} // namespace toolmessages

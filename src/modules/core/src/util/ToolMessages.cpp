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
    std::fprintf(stderr, "%s\n", message.toUtf8().constData());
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

/*
 * Keeps one process-wide record in a function-local static. set() and clear() overwrite it in
 * place without a lock, so a reference from current() stays valid but shows the new values. The
 * other readers pick a field or its fallback by the present flag.
 */
#include "platform/RunEnvironment.h"

#include "platform/AppFolders.h"

#include <QCoreApplication>

namespace runenv {

namespace {

RunEnvironment &environment()
{
    static RunEnvironment env;
    return env;
}

} // namespace

const RunEnvironment &current()
{
    return environment();
}

void set(const RunEnvironment &value)
{
    environment() = value;
    // Set after the copy, so the record counts as filled even when the caller left present false.
    environment().present = true;
}

void clear()
{
    environment() = RunEnvironment();
}

QString programFolder()
{
    const RunEnvironment &env = current();
    return env.present ? env.appPath : QCoreApplication::applicationDirPath();
}

QString viewerDataPath()
{
    return qvplatform::cacheRoot() + QStringLiteral("/Kelvane/");
}

QString dataPath()
{
    const RunEnvironment &env = current();
    return env.present ? env.dataPath : viewerDataPath();
}

QString defaultWebSite()
{
    return QStringLiteral("https://www.kelvane.example/");
}

QString webSite()
{
    const RunEnvironment &env = current();
    return env.present ? env.webSite : defaultWebSite();
}

} // namespace runenv

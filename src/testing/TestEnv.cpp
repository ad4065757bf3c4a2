/*
 * Gives tests their sandbox path from the environment, new folders below it, and a polling wait
 * that keeps Qt events moving.
 */
#include "TestEnv.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QThread>
#include <QUuid>

#include <cstdlib>

namespace kvtest {

QString sandboxRoot()
{
    return QString::fromLocal8Bit(std::getenv("KV_TEST_SANDBOX"));
}

QString makeTempDir(const QString &hint)
{
    const QString path = sandboxRoot() + QStringLiteral("/work/") + hint + QLatin1Char('-')
                         + QUuid::createUuid().toString(QUuid::WithoutBraces).left(8);
    QDir().mkpath(path);
    return path;
}

bool waitFor(const std::function<bool()> &pred, int ms)
{
    const QDeadlineTimer deadline(ms);
    while (!pred()) {
        if (deadline.hasExpired()) {
            // Checked once more, since the condition may have come true between the loop's check
            // and the deadline.
            return pred();
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents, 1);
        QThread::msleep(1);
    }
    return true;
}

} // namespace kvtest

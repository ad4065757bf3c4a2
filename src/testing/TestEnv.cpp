#include "TestEnv.h"

#include <QDir>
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

} // namespace kvtest

#pragma once

// A usage-statistics handler of the main edition whose folders lie in the
// test's sandbox and whose clock the test sets.

#include "StatisticsHandler.h"
#include "TestEnv.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>

#include "QtPrinters.h"

#include <gtest/gtest.h>

#include <memory>
#include <ostream>


namespace stattest {

struct Clock {
    QDate today{2024, 3, 15};
    QDateTime now{QDate(2024, 3, 15), QTime(12, 0, 0)};
};

class StatisticsFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dataPath = kvtest::makeTempDir(QStringLiteral("stats")) + QLatin1Char('/');
        statisticsPath = dataPath + QStringLiteral("Statistics");
        clock = std::make_shared<Clock>();
    }

    StatisticsHandler::Environment environment(int appType = 0) const
    {
        StatisticsHandler::Environment e;
        e.appType = appType;
        e.statisticsPath = statisticsPath;
        e.dataPath = dataPath;
        e.userIdentity = identity;
        auto c = clock;
        e.today = [c] { return c->today; };
        e.now = [c] { return c->now; };
        return e;
    }

    std::shared_ptr<StatisticsHandler> makeHandler(int appType = 0) const
    {
        return std::make_shared<StatisticsHandler>(environment(appType));
    }

    // A file in the statistics folder with the given text.
    void writeStatsFile(const QString &name, const QByteArray &text = QByteArray()) const
    {
        QDir().mkpath(statisticsPath);
        QFile f(statisticsPath + QLatin1Char('/') + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(text);
    }

    QString statsFile(const QString &name) const { return statisticsPath + QLatin1Char('/') + name; }

    QString dataPath;
    QString statisticsPath;
    QString identity;
    std::shared_ptr<Clock> clock;
};

// xmllint's answer for an XPath expression on a file, trimmed; fails the
// test when xmllint does not run.
inline QString xpathOf(const QString &file, const QString &expression)
{
    QProcess p;
    p.start(QStringLiteral("xmllint"), {QStringLiteral("--xpath"), expression, file});
    if (!p.waitForFinished(20000)) {
        ADD_FAILURE() << "xmllint did not finish";
        return QString();
    }
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// Whether xmllint reads the file without complaint.
inline bool xmllintAccepts(const QString &file, QString *errors = nullptr)
{
    QProcess p;
    p.start(QStringLiteral("xmllint"), {QStringLiteral("--noout"), file});
    if (!p.waitForFinished(20000)) {
        return false;
    }
    if (errors) {
        *errors = QString::fromUtf8(p.readAllStandardError());
    }
    return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

} // namespace stattest

#pragma once

#include <QMutex>
#include <QList>
#include <QPair>
#include <QString>
#include <QVariant>

#include <memory>

// Usage statistics of the program, kept in a monthly statistics document in
// the edition's statistics folder. The viewer edition has no such folder,
// so no statistics file is set up and nothing is recorded.
class StatisticsHandler
{
public:
    static std::shared_ptr<StatisticsHandler> getInstance();

    // Queues a usage counter (value) under the XPath; ignored while no
    // statistics file is set, which is always so in the viewer edition.
    void addToQueue(const QString &xpath, const QVariant &value);

    // Applies the queued values to the statistics document and saves it;
    // does nothing while no statistics file is set.
    void processQueue();

    QString getStatisticsFile() const;

private:
    StatisticsHandler() = default;

    mutable QMutex mutex;
    QString statisticsFile;
    QList<QPair<QString, QVariant>> queue;
};

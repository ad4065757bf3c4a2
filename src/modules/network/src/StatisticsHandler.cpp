#include "StatisticsHandler.h"

#include <QMutexLocker>

std::shared_ptr<StatisticsHandler> StatisticsHandler::getInstance()
{
    static std::shared_ptr<StatisticsHandler> handler(new StatisticsHandler);
    return handler;
}

void StatisticsHandler::addToQueue(const QString &xpath, const QVariant &value)
{
    QMutexLocker lock(&mutex);
    if (statisticsFile.isEmpty()) {
        return;
    }
    queue.append(qMakePair(xpath, value));
}

void StatisticsHandler::processQueue()
{
    QMutexLocker lock(&mutex);
    if (statisticsFile.isEmpty()) {
        return;
    }
}

QString StatisticsHandler::getStatisticsFile() const
{
    QMutexLocker lock(&mutex);
    return statisticsFile;
}

#include "StatisticsHandler.h"

#include <QMutexLocker>

std::shared_ptr<StatisticsHandler> StatisticsHandler::getInstance()
{
    static std::shared_ptr<StatisticsHandler> handler(new StatisticsHandler);
    return handler;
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

#include "FileDownloader.h"

#include "NetworkChecker.h"
#include "util/Timing.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTimer>

FileDownloader::FileDownloader(QUrl url, QObject *parent)
    : QObject(parent)
    , manager(std::make_shared<QNetworkAccessManager>())
{
    connect(manager.get(), &QNetworkAccessManager::finished, this, &FileDownloader::fileDownloaded);
    if (!qvnetwork::isAllowedUrl(url, "FileDownloader::FileDownloader")) {
        // Ends like a failed request, through the event loop, so an owner
        // that connects after construction still sees `downloaded`.
        QTimer::singleShot(0, this, &FileDownloader::finishRefused);
        return;
    }
    manager->get(qvnetwork::makeRequest(url));
}

FileDownloader::~FileDownloader() = default;

void FileDownloader::fileDownloaded(QNetworkReply *pReply)
{
    data = pReply->readAll();
    pReply->deleteLater();
    done = true;
    emit downloaded();
}

void FileDownloader::finishRefused()
{
    data.clear();
    done = true;
    emit downloaded();
}

QByteArray FileDownloader::downloadedData() const
{
    return data;
}

bool FileDownloader::waitForDownload(int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.nsecsElapsed() / 1000000 < ms && !done) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        SleepMs(25);
    }
    return done;
}

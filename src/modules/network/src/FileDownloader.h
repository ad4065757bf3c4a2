#pragma once

#include <QByteArray>
#include <QObject>
#include <QUrl>

#include <memory>

class QNetworkAccessManager;
class QNetworkReply;

// Fetches one URL into memory with a single GET on the event loop of the
// thread that creates it. The owner reacts to `downloaded` or waits with
// waitForDownload. Only https addresses are fetched; another address ends
// at once with no data. No time-out, proxy or error reporting of its own:
// a failed request ends with whatever body it had, usually none.
class FileDownloader : public QObject
{
    Q_OBJECT
public:
    explicit FileDownloader(QUrl url, QObject *parent = nullptr);
    ~FileDownloader() override;

    QByteArray downloadedData() const;
    // Waits up to about ms milliseconds, processing the thread's events,
    // for the reply; returns whether it has arrived. 0 or less: no wait.
    bool waitForDownload(int ms);

signals:
    void downloaded();

private slots:
    void fileDownloaded(QNetworkReply *pReply);

private:
    void finishRefused();

    std::shared_ptr<QNetworkAccessManager> manager;
    QByteArray data;
    bool done = false;
};

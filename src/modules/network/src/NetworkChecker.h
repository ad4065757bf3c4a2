#pragma once

// The program's way out to the maker's services: a download thread, the
// cached reachability check and the upload thread. Only HTTPS addresses are
// accepted; certificates are verified and redirects are not followed.
//
// Proxy: the configuration's "ProxyUse" (0 none, 1 the system's HTTP proxy,
// 2 the HTTP proxy "ProxyIP":"ProxyPort") is read on the caller's thread
// before each request; every request starts from no proxy.
//
//   NetworkDownloader d;                       // GUI thread
//   QByteArray body = d.getFile(url, 5000);    // waits, processing events
//   if (d.isNetworkAvailable()) { ... }

#include <QByteArray>
#include <QElapsedTimer>
#include <QNetworkProxy>
#include <QNetworkReply>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QUrl>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>

class QNetworkAccessManager;
class QTimer;

namespace qvnetwork {

// Whether the address may be fetched: an absolute https address. Logs the
// refusal of any other.
bool isAllowedUrl(const QUrl &url, const char *caller);

// The proxy of one request from the configuration, with the user and
// password of an adopted system proxy. With "ProxyUse" 1 the system's HTTP
// proxy is adopted and its host and port are written to "ProxyIP" and
// "ProxyPort". Runs on the caller's thread.
struct ProxyChoice {
    QNetworkProxy proxy{QNetworkProxy::NoProxy};
    QString user;
    QString password;
};
// user and password hold the credentials of the caller's last adopted
// system proxy; they are updated when a system proxy is adopted and given
// to the manual proxy. Passwords are never logged.
ProxyChoice chooseProxy(QString &user, QString &password, bool logNoProxyEntries, bool logWithoutProxy);

// The most "ConnectionTimeOut" may ask for, in seconds; a larger value, or 0
// (which meant no time-out at all), gives this.
constexpr int kMaxConnectionTimeOutSeconds = 30;
// "ConnectionTimeOut" in ms, bounded to 1 to kMaxConnectionTimeOutSeconds s.
int connectionTimeOutMs();

// A request for url that verifies certificates and follows no redirect.
QNetworkRequest makeRequest(const QUrl &url);

// Ends reply (queued: not from inside the reply's own signal) as soon as its
// announced length or the bytes read so far pass maxBytes, and sets
// *tooLarge then. tooLarge must outlive the reply.
void abortBeyond(QNetworkReply *reply, qint64 maxBytes, bool *tooLarge);

// The maker's packages list, which the reachability check fetches: the
// running application object's address. A program without one (tests,
// tools) takes "packages/packages.xml" below the Qt application's property
// "serviceBase" when it is set, else the viewer edition's address.
QString packagesUrl();
// The report service's statistics upload: the packages list's host with
// the path "/reports/StatisticFileUpload.php".
QUrl statisticsUploadUrl();

} // namespace qvnetwork

// Fetches one resource with a GET on a worker thread of its own while the
// calling thread waits and keeps processing its events.
class NetworkDownloader : public QThread
{
    Q_OBJECT
public:
    NetworkDownloader();
    // Ends a running request and waits for the worker.
    ~NetworkDownloader() override;

    // The most a body may hold unless setMaxBodyBytes says otherwise: far
    // beyond the packages list (a few KB) that most fetches are for.
    static constexpr qint64 DEFAULT_MAX_BODY_BYTES = qint64(4) << 20;

    // Fetches url with a time-out in ms (0 or less: none) and returns the
    // body once the worker has ended: the page on success, an error page's
    // body, or nothing. A body larger than the limit is not taken: the
    // request is ended, logged, and nothing is returned. The network counts
    // as available only after an answer with a 2xx status (redirects are
    // not followed and do not count). GUI thread.
    QByteArray getFile(QString url, int timeout);
    // Starts the same fetch and returns at once; the thread's finished()
    // tells when it ended (isNetworkAvailable then holds the outcome).
    // False when the address is refused (nothing starts). A fetch already
    // running is waited for first. GUI thread.
    bool startFile(QString url, int timeout);
    // The largest body getFile takes (bytes, at least 0).
    void setMaxBodyBytes(qint64 bytes) { maxBodyBytes_ = std::max<qint64>(0, bytes); }
    qint64 maxBodyBytes() const { return maxBodyBytes_; }
    // Ends a running download; getFile then returns empty data. Any thread.
    bool cancelDownload();

    virtual bool isNetworkAvailable();
    virtual void setNetworkAvailable(bool available);

signals:
    void isNetwork(bool available);
    void downloadProgress(qint64 bytesRead, qint64 totalBytes);
    void networkErrorCode(QNetworkReply::NetworkError networkError);

public slots:
    void run() override;
    void replyFinished(QNetworkReply *reply);
    void onTimeOut();
    void onNetworkError(QNetworkReply::NetworkError err);
    void onDownloadProgress(qint64 bytesRead, qint64 totalBytes);

private:
    bool networkAvailable = false;
    QString downloadURL_;
    QByteArray receivedData_;
    QString proxyUser_;
    QString proxyPassword_;
    QNetworkAccessManager *manager_ = nullptr; // worker thread only
    QNetworkProxy proxy_{QNetworkProxy::NoProxy};
    QNetworkReply *reply_ = nullptr; // worker thread only
    QTimer *timer_ = nullptr;        // worker thread only
    int timeout_ = 0;
    qint64 maxBodyBytes_ = DEFAULT_MAX_BODY_BYTES;
    bool tooLarge_ = false; // worker thread only
    std::atomic<bool> inFlight{false};
};

// Whether the maker's service can be reached: fetches the packages list and
// trusts a success for 5000 ms; a failure is never reused.
class NetworkChecker : public QObject
{
    Q_OBJECT
public:
    static std::shared_ptr<NetworkChecker> getInstance();

    // clock: milliseconds of a monotonic clock; empty: a QElapsedTimer.
    explicit NetworkChecker(std::function<qint64()> clock = {});
    ~NetworkChecker() override;

    // GUI thread; waits for the check while processing events.
    bool isNetwork();
    // The same check without waiting: checked() brings the answer, queued,
    // also for a success that is still trusted. A check already under way
    // is not started again. Ends with the application: a check still
    // running when it quits is cancelled. GUI thread.
    void checkInBackground();
    bool isChecking() const { return checking; }
    // Ends a check under way; checked(false) follows.
    void cancel();
    // Forgets the last answer: the next isNetwork checks again.
    void invalidate();

signals:
    void checked(bool available);

private:
    qint64 elapsedMs() const;
    void onCheckEnded();

    NetworkDownloader downloader;
    bool checking = false;
    bool quitConnected = false;
    QElapsedTimer lastCheck;
    std::function<qint64()> clock;
    qint64 lastCheckAt = 0;
};

// Sends files packed into one ZIP archive to a server script as a
// multipart form in one POST on a thread of its own. The outcome arrives as
// uploadSuccess (true only for a reply without error and with a 2xx status:
// a redirect is not followed and is no success) or timeOut.
class NetworkUploader : public QThread
{
    Q_OBJECT
public:
    NetworkUploader();
    // Ends a running upload and waits for the thread.
    ~NetworkUploader() override;

    // Packs files into the archive (a fresh one in the private temporary
    // folder when archivePath is empty), builds the body and starts the
    // thread. False when nothing was sent: no file, a refused address, no
    // network, no archive. Caller's thread; blocks while it packs.
    bool uploadFilePHPScript(QUrl url, QStringList files, QString archivePath);

    // The multipart body: four fixed fields, then the archive as "uploaded"
    // under fileName; boundary "margin".
    static QByteArray buildMultipart(const QByteArray &data, const QString &fileName);

    virtual QString getProxyUser();
    virtual void setProxyUser(QString user);
    virtual QString getProxyPassword();
    virtual void setProxyPassword(QString password);

    // The largest reply body taken: the upload script answers with a few
    // words. A larger answer ends the request and the upload counts as
    // failed (the statistics are sent again later).
    static constexpr qint64 MAX_REPLY_BYTES = qint64(1) << 20;

    // The reply body of the last successful upload.
    QByteArray replyData() const { return replyData_; }
    // The archive of the last upload.
    QString archivePath() const { return archivePath_; }
    // The folder whose crash reports an upload clears; the application's
    // at construction, empty (nothing cleared) without one.
    void setReportsPath(const QString &path);

signals:
    void timeOut(bool ok);
    void uploadSuccess(bool ok);
    void uploadProgress(qint64 bytesSent, qint64 bytesTotal);
    void networkErrorCode(QNetworkReply::NetworkError networkError);

public slots:
    void run() override;
    void replyFinished(QNetworkReply *reply);
    void onTimeOut();
    void onNetworkError(QNetworkReply::NetworkError err);
    void onUploadProgress(qint64 bytesSent, qint64 bytesTotal);

private:
    void cleanUpCrashLeftovers();

    QByteArray replyData_;
    bool tooLarge_ = false; // worker thread only
    int timeoutMs_ = 5000;
    QString proxyUser_;
    QString proxyPassword_;
    QUrl url_;
    QByteArray postData_;
    QString archivePath_;
    QString reportsPath_;
    QNetworkAccessManager *manager_ = nullptr; // upload thread only
    QNetworkProxy proxy_{QNetworkProxy::NoProxy};
    QNetworkReply *reply_ = nullptr; // upload thread only
    QTimer *timer_ = nullptr;        // upload thread only
};

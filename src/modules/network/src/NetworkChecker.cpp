// The network transport: proxy choice, the download thread, the cached
// reachability check and the upload thread.
#include "NetworkChecker.h"

#include "app/QuarvindApplication.h"
#include "app/ServiceAddresses.h"
#include "config/ConfigFileHandler.h"
#include "files/ZipArchive.h"
#include "util/Timing.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMetaEnum>
#include <QNetworkAccessManager>
#include <QNetworkProxyFactory>
#include <QNetworkRequest>
#include <QTimer>
#include <QUuid>

namespace {

constexpr int kCheckReuseMs = 5000;
// Packing the statistics of a few months takes a moment; this bounds a
// stuck archiver.
constexpr int kZipTimeoutMs = 5 * 60 * 1000;
// Larger archives are not read into memory for one POST.
constexpr qint64 kMaxUploadBytes = 256LL * 1024 * 1024;

void registerNetworkTypes()
{
    qRegisterMetaType<QNetworkReply *>("QNetworkReply*");
    qRegisterMetaType<QNetworkReply::NetworkError>("QNetworkReply::NetworkError");
}

QString proxyTypeText(QNetworkProxy::ProxyType type)
{
    switch (type) {
    case QNetworkProxy::DefaultProxy:
        return QStringLiteral("Proxy is determined based on the application proxy set using setApplicationProxy()");
    case QNetworkProxy::Socks5Proxy:
        return QStringLiteral("Socks5 proxying is used");
    case QNetworkProxy::NoProxy:
        return QStringLiteral("No proxying is used");
    case QNetworkProxy::HttpProxy:
        return QStringLiteral("HTTP transparent proxying is used");
    case QNetworkProxy::HttpCachingProxy:
        return QStringLiteral("Proxying for HTTP requests only");
    case QNetworkProxy::FtpCachingProxy:
        return QStringLiteral("Proxying for FTP requests only");
    }
    return QString();
}

// Deletes a worker-thread object after cutting its connections.
template <typename T>
void release(T *&object)
{
    if (object) {
        QObject::disconnect(object, nullptr, nullptr, nullptr);
        delete object;
        object = nullptr;
    }
}

} // namespace

namespace qvnetwork {

bool isAllowedUrl(const QUrl &url, const char *caller)
{
    if (url.isValid() && url.scheme() == QLatin1String("https") && !url.host().isEmpty()) {
        return true;
    }
    qWarning().noquote() << caller << "Refused address, only https is allowed:"
                         << url.toString(QUrl::RemoveUserInfo);
    return false;
}

ProxyChoice chooseProxy(QString &user, QString &password, bool logNoProxyEntries, bool logWithoutProxy)
{
    ProxyChoice choice;
    const auto config = ConfigFileHandler::getInstance();
    const QList<QNetworkProxy> system = QNetworkProxyFactory::systemProxyForQuery(QNetworkProxyQuery());
    if (!system.isEmpty() && config->getLong(QStringLiteral("ProxyUse"), 0) == 1) {
        for (const QNetworkProxy &proxy : system) {
            if (proxy.type() == QNetworkProxy::NoProxy && !logNoProxyEntries) {
                continue;
            }
            qDebug().noquote() << proxyTypeText(proxy.type());
            if (proxy.type() == QNetworkProxy::HttpProxy || proxy.type() == QNetworkProxy::HttpCachingProxy) {
                choice.proxy = proxy;
                config->setQString(QStringLiteral("ProxyIP"), proxy.hostName().trimmed());
                config->setLong(QStringLiteral("ProxyPort"), proxy.port());
                user = proxy.user();
                password = proxy.password();
            }
        }
    } else {
        qDebug() << "No System Proxyies found";
    }
    if (config->getLong(QStringLiteral("ProxyUse"), 0) == 2) {
        const QString ip = config->getQString(QStringLiteral("ProxyIP"), QString());
        const qint64 port = config->getLong(QStringLiteral("ProxyPort"), 0);
        qDebug().noquote() << "Set Proxy to: " << ip << " Port: " << port;
        choice.proxy = QNetworkProxy(QNetworkProxy::HttpProxy, ip, static_cast<quint16>(port), user, password);
    } else if (logWithoutProxy) {
        qDebug() << "Check Network without proxy";
    }
    choice.user = user;
    choice.password = password;
    return choice;
}

int connectionTimeOutMs()
{
    const qint64 seconds = ConfigFileHandler::getInstance()->getLong(QStringLiteral("ConnectionTimeOut"), 5);
    // A service that never answers would otherwise hold whatever waits for
    // it for as long as the setting says (or for ever).
    return static_cast<int>(seconds <= 0 || seconds > kMaxConnectionTimeOutSeconds ? kMaxConnectionTimeOutSeconds
                                                                                    : seconds)
           * 1000;
}

QNetworkRequest makeRequest(const QUrl &url)
{
    QNetworkRequest request(url);
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    return request;
}

void abortBeyond(QNetworkReply *reply, qint64 maxBytes, bool *tooLarge)
{
    *tooLarge = false;
    QObject::connect(
        reply, &QNetworkReply::downloadProgress, reply,
        [reply, maxBytes, tooLarge](qint64 bytesRead, qint64 totalBytes) {
            if (!*tooLarge && (bytesRead > maxBytes || totalBytes > maxBytes)) {
                *tooLarge = true;
                QMetaObject::invokeMethod(reply, &QNetworkReply::abort, Qt::QueuedConnection);
            }
        },
        Qt::DirectConnection);
}

QString packagesUrl()
{
    if (QuarvindApplication *app = QuarvindApplication::application()) {
        return app->packagesUrl;
    }
    const QString base =
        QCoreApplication::instance() ? QCoreApplication::instance()->property("serviceBase").toString() : QString();
    if (!base.isEmpty()) {
        return base + QStringLiteral("packages/packages.xml");
    }
    return qvdefs::defaultPackagesUrl();
}

QUrl statisticsUploadUrl()
{
    QUrl url(packagesUrl());
    url.setPath(QStringLiteral("/reports/StatisticFileUpload.php"));
    url.setQuery(QString());
    url.setFragment(QString());
    return url;
}

} // namespace qvnetwork

// ---------------------------------------------------------------------------
// NetworkDownloader

NetworkDownloader::NetworkDownloader()
{
    registerNetworkTypes();
}

NetworkDownloader::~NetworkDownloader()
{
    if (isRunning()) {
        exit(0);
        wait();
    }
}

bool NetworkDownloader::isNetworkAvailable()
{
    return networkAvailable;
}

void NetworkDownloader::setNetworkAvailable(bool available)
{
    networkAvailable = available;
}

bool NetworkDownloader::startFile(QString url, int timeout)
{
    // A call made while an earlier request of this downloader runs (from
    // the event processing of its wait) waits for that one first.
    while (isRunning()) {
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        SleepMs(1);
    }
    timeout_ = timeout;
    receivedData_.clear();
    downloadURL_ = url;
    if (!qvnetwork::isAllowedUrl(QUrl(url, QUrl::TolerantMode), "NetworkDownloader::getFile")) {
        networkAvailable = false;
        return false;
    }
    // The configuration is read here, not on the worker.
    proxy_ = qvnetwork::chooseProxy(proxyUser_, proxyPassword_, true, true).proxy;

    // The outcome is this fetch's: a time-out or a cancel after an earlier
    // success leaves no network.
    networkAvailable = false;
    inFlight = true;
    start(QThread::InheritPriority);
    return true;
}

QByteArray NetworkDownloader::getFile(QString url, int timeout)
{
    if (!startFile(url, timeout)) {
        return QByteArray();
    }
    int waited = 0;
    while (isRunning()) {
        if (waited % 2000 == 0) {
            qDebug().noquote() << "Wait File Download: " << waited << " ms";
        }
        QCoreApplication::processEvents(QEventLoop::AllEvents);
        waited += SleepMs(1);
    }
    return receivedData_;
}

bool NetworkDownloader::cancelDownload()
{
    qDebug().noquote() << "Download Timed out!\n\n";
    if (inFlight.load()) {
        emit isNetwork(false);
    }
    exit(0);
    return true;
}

void NetworkDownloader::run()
{
    TicTocHelper timing(QStringLiteral("Check Network "), false);
    manager_ = new QNetworkAccessManager();
    manager_->setProxy(proxy_);
    timer_ = new QTimer();
    timer_->setSingleShot(true);

    reply_ = manager_->get(qvnetwork::makeRequest(QUrl(downloadURL_, QUrl::TolerantMode)));
    reply_->setReadBufferSize(0);
    qvnetwork::abortBeyond(reply_, maxBodyBytes_, &tooLarge_);
    connect(timer_, &QTimer::timeout, this, &NetworkDownloader::onTimeOut, Qt::DirectConnection);
    connect(manager_, &QNetworkAccessManager::finished, this, &NetworkDownloader::replyFinished,
            Qt::DirectConnection);
    connect(reply_, &QNetworkReply::downloadProgress, this, &NetworkDownloader::onDownloadProgress);
    connect(reply_, &QNetworkReply::errorOccurred, this, &NetworkDownloader::onNetworkError);
    if (timeout_ > 0) {
        timer_->start(timeout_);
    }
    qDebug() << "QNetworkReply init ... ready";
    exec();

    release(timer_);
    release(reply_);
    release(manager_);
    inFlight = false;
    timing.append(QStringLiteral("Status: %1").arg(networkAvailable ? 1 : 0));
}

void NetworkDownloader::replyFinished(QNetworkReply *reply)
{
    if (timer_) {
        timer_->stop();
    }
    const QNetworkReply::NetworkError error = reply->error();
    if (error != QNetworkReply::NoError) {
        qWarning().noquote() << "Reply Error String: " << reply->errorString();
        if (error != QNetworkReply::ConnectionRefusedError && error != QNetworkReply::OperationCanceledError) {
            qDebug() << "NetworkDownloader::replyFinished"
                     << " Unknown error";
        }
    }
    // Redirects are not followed: only a page (2xx) shows the service is
    // there.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (error == QNetworkReply::NoError && (status < 200 || status > 299)) {
        qDebug().noquote() << "NetworkDownloader: the answer has status" << status << "and is no page";
    }
    receivedData_ = reply->readAll();
    if (tooLarge_ || receivedData_.size() > maxBodyBytes_) {
        qDebug().noquote() << "NetworkDownloader: the answer of" << downloadURL_ << "is larger than" << maxBodyBytes_
                           << "bytes; not taken";
        tooLarge_ = true;
        receivedData_.clear();
    }
    networkAvailable = error == QNetworkReply::NoError && status >= 200 && status <= 299 && !tooLarge_;
    emit isNetwork(networkAvailable);
    if (reply == reply_) {
        QObject::disconnect(reply_, nullptr, nullptr, nullptr);
        reply_->deleteLater();
        reply_ = nullptr;
    }
    exit(0);
}

void NetworkDownloader::onTimeOut()
{
    qDebug().noquote() << "Download Timed out!\n\n";
    if (reply_ && reply_->isRunning()) {
        reply_->abort();
        emit isNetwork(false);
    }
    exit(0);
}

void NetworkDownloader::onNetworkError(QNetworkReply::NetworkError err)
{
    qWarning() << "NetworkDownloader::onNetworkError"
               << "We got a networkerror:" << QMetaEnum::fromType<QNetworkReply::NetworkError>().valueToKey(err);
    emit networkErrorCode(err);
}

void NetworkDownloader::onDownloadProgress(qint64 bytesRead, qint64 totalBytes)
{
    emit downloadProgress(bytesRead, totalBytes);
}

// ---------------------------------------------------------------------------
// NetworkChecker

std::shared_ptr<NetworkChecker> NetworkChecker::getInstance()
{
    static std::shared_ptr<NetworkChecker> checker(new NetworkChecker());
    return checker;
}

NetworkChecker::NetworkChecker(std::function<qint64()> c)
    : clock(std::move(c))
{
    lastCheck.start();
    lastCheckAt = elapsedMs();
    connect(&downloader, &QThread::finished, this, &NetworkChecker::onCheckEnded, Qt::QueuedConnection);
}

NetworkChecker::~NetworkChecker() = default;

qint64 NetworkChecker::elapsedMs() const
{
    return clock ? clock() : lastCheck.elapsed();
}

bool NetworkChecker::isNetwork()
{
    if (!downloader.isNetworkAvailable() || elapsedMs() - lastCheckAt > kCheckReuseMs) {
        downloader.getFile(qvnetwork::packagesUrl(), qvnetwork::connectionTimeOutMs());
        lastCheckAt = elapsedMs();
    }
    return downloader.isNetworkAvailable();
}

void NetworkChecker::invalidate()
{
    downloader.setNetworkAvailable(false);
}

void NetworkChecker::checkInBackground()
{
    if (checking) {
        return;
    }
    if (downloader.isNetworkAvailable() && elapsedMs() - lastCheckAt <= kCheckReuseMs) {
        QMetaObject::invokeMethod(this, [this] { emit checked(downloader.isNetworkAvailable()); }, Qt::QueuedConnection);
        return;
    }
    if (!quitConnected && QCoreApplication::instance()) {
        quitConnected = true;
        connect(QCoreApplication::instance(), &QCoreApplication::aboutToQuit, this, &NetworkChecker::cancel);
    }
    if (!downloader.startFile(qvnetwork::packagesUrl(), qvnetwork::connectionTimeOutMs())) {
        lastCheckAt = elapsedMs();
        QMetaObject::invokeMethod(this, [this] { emit checked(false); }, Qt::QueuedConnection);
        return;
    }
    checking = true;
}

void NetworkChecker::onCheckEnded()
{
    if (!checking || downloader.isRunning()) {
        return;
    }
    checking = false;
    lastCheckAt = elapsedMs();
    emit checked(downloader.isNetworkAvailable());
}

void NetworkChecker::cancel()
{
    if (downloader.isRunning()) {
        downloader.cancelDownload();
        downloader.wait();
    }
    onCheckEnded();
}

// ---------------------------------------------------------------------------
// NetworkUploader

NetworkUploader::NetworkUploader()
    : timeoutMs_(qvnetwork::connectionTimeOutMs())
{
    registerNetworkTypes();
    if (QuarvindApplication *app = QuarvindApplication::application()) {
        reportsPath_ = app->crashDumpPath;
    }
}

NetworkUploader::~NetworkUploader()
{
    if (isRunning()) {
        exit(0);
        wait();
    }
}

QString NetworkUploader::getProxyUser()
{
    return proxyUser_;
}

void NetworkUploader::setProxyUser(QString user)
{
    proxyUser_ = user;
}

QString NetworkUploader::getProxyPassword()
{
    return proxyPassword_;
}

void NetworkUploader::setProxyPassword(QString password)
{
    proxyPassword_ = password;
}

QByteArray NetworkUploader::buildMultipart(const QByteArray &data, const QString &fileName)
{
    // A quote or a line end in the name would end the header field early.
    QByteArray name = fileName.toUtf8();
    name.replace('"', "%22").replace('\r', "%0D").replace('\n', "%0A");
    const QByteArray crlf("\r\n");
    const QByteArray boundary("--margin");
    QByteArray body;
    body.reserve(data.size() + name.size() + 512);
    auto field = [&](const char *fieldName, const char *value) {
        body += boundary + crlf;
        body += QByteArray("Content-Disposition: form-data; name=\"") + fieldName + "\"" + crlf;
        body += crlf;
        body += QByteArray(value) + crlf;
    };
    field("transmissiontype", "file");
    field("encrypt", "raw");
    field("replyencoded", "raw");
    field("reference", "uploaded");
    body += boundary + crlf;
    body += "Content-Disposition: form-data; name=\"uploaded\"; filename=\"" + name + "\"" + crlf;
    body += "Content-Type: application/octet-stream" + crlf;
    body += crlf;
    body += data + crlf;
    body += boundary + "--" + crlf;
    return body;
}

bool NetworkUploader::uploadFilePHPScript(QUrl url, QStringList files, QString archivePath)
{
    if (files.isEmpty()) {
        return false;
    }
    if (isRunning()) {
        qWarning() << "NetworkUploader::uploadFilePHPScript"
                   << "An upload is running already";
        return false;
    }
    if (!qvnetwork::isAllowedUrl(url, "NetworkUploader::uploadFilePHPScript")) {
        return false;
    }
    if (!NetworkChecker::getInstance()->isNetwork()) {
        qWarning() << "NetworkUploader::uploadFilePHPScript"
                   << "No Network available";
        return false;
    }
    if (archivePath.isEmpty()) {
        // The process's own temporary folder, which only this user can enter.
        archivePath = QuarvindApplication::currentTmpPath() + QLatin1Char('/') + QUuid::createUuid().toString()
                      + QStringLiteral(".zip");
    }
    archivePath_ = archivePath;

    bool result = false;
    if (!qvdefs::createTMPZipFile(archivePath, files, kZipTimeoutMs)) {
        qWarning() << "Unable to create Zip File";
    } else {
        qDebug().noquote() << "Zip File creation Successful: " << archivePath;
        url_ = url;
        QFile archive(archivePath);
        if (!archive.open(QIODevice::ReadOnly)) {
            qWarning() << "NetworkUploader::uploadFilePHPScript"
                       << "Unable to read file";
            return false;
        }
        if (archive.size() > kMaxUploadBytes) {
            qWarning().noquote() << "NetworkUploader::uploadFilePHPScript"
                                 << "Archive too large to upload:" << archive.size();
            return false;
        }
        postData_ = buildMultipart(archive.readAll(), QFileInfo(archivePath).fileName());
        archive.close();
        if (postData_.isEmpty()) {
            qWarning() << "postData_.length() == 0";
            return false;
        }
        replyData_.clear();
        // The configuration is read here, not on the upload thread.
        proxy_ = qvnetwork::chooseProxy(proxyUser_, proxyPassword_, false, false).proxy;
        start(QThread::InheritPriority);
        result = true;
    }
    cleanUpCrashLeftovers();
    return result;
}

void NetworkUploader::setReportsPath(const QString &path)
{
    reportsPath_ = path;
}

void NetworkUploader::cleanUpCrashLeftovers()
{
    // No reports folder: nothing to clear, and never the working folder.
    if (!reportsPath_.isEmpty() && QFileInfo(reportsPath_).isDir()) {
        const QDir reports(reportsPath_);
        const QFileInfoList entries =
            reports.entryInfoList({QStringLiteral("*.*")}, QDir::Files | QDir::NoDotAndDotDot);
        for (const QFileInfo &entry : entries) {
            // A link goes, never what it points to.
            QFile::remove(entry.absoluteFilePath());
        }
    }
    QString dataPath = QuarvindApplication::currentDataPath();
    double version = QuarvindApplication::PROGRAM_VERSION;
    double revision = QuarvindApplication::PROGRAM_REVISION;
    if (QuarvindApplication *app = QuarvindApplication::application()) {
        dataPath = app->dataPath;
        version = app->version;
        revision = app->revision;
    }
    if (dataPath.isEmpty()) {
        return;
    }
    const QString tmp = dataPath + QStringLiteral("tmp/");
    QFile::remove(tmp + QStringLiteral("Quarvind-debug.txt"));
    QFile::remove(tmp + QStringLiteral("%1_crash_%2_R%3.zip")
                            .arg(QCoreApplication::applicationName())
                            .arg(QString::number(version, 'g', 6))
                            .arg(QString::number(revision, 'g', 6)));
}

void NetworkUploader::run()
{
    manager_ = new QNetworkAccessManager();
    manager_->setProxy(proxy_);
    timer_ = new QTimer();
    timer_->setSingleShot(true);
    connect(timer_, &QTimer::timeout, this, &NetworkUploader::onTimeOut, Qt::DirectConnection);
    connect(manager_, &QNetworkAccessManager::finished, this, &NetworkUploader::replyFinished,
            Qt::DirectConnection);

    QNetworkRequest request = qvnetwork::makeRequest(url_);
    request.setRawHeader("Content-Type", "multipart/form-data; boundary=margin");
    request.setRawHeader("Content-Length", QByteArray::number(postData_.size()));
    reply_ = manager_->post(request, postData_);
    reply_->setReadBufferSize(0);
    qvnetwork::abortBeyond(reply_, MAX_REPLY_BYTES, &tooLarge_);
    connect(reply_, &QNetworkReply::errorOccurred, this, &NetworkUploader::onNetworkError);
    connect(reply_, &QNetworkReply::uploadProgress, this, &NetworkUploader::onUploadProgress);
    if (timeoutMs_ > 0) {
        timer_->start(timeoutMs_);
    }
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    qDebug().noquote() << "QNetworkReply init LoD " << postData_.size() << "... ready";
    exec();

    release(timer_);
    release(reply_);
    release(manager_);
}

void NetworkUploader::replyFinished(QNetworkReply *reply)
{
    if (timer_) {
        timer_->stop();
    }
    replyData_.clear();
    const QNetworkReply::NetworkError error = reply->error();
    // Redirects are not followed: only a 2xx answer means the server took
    // the files.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (tooLarge_ || reply->bytesAvailable() > MAX_REPLY_BYTES) {
        qWarning().noquote() << "NetworkUploader: the answer of" << url_.toDisplayString() << "is larger than"
                             << MAX_REPLY_BYTES << "bytes; the upload is not taken";
        emit uploadSuccess(false);
    } else if (error != QNetworkReply::NoError) {
        qWarning().noquote() << "Reply Error String: " << reply->errorString() << static_cast<int>(error);
        if (error != QNetworkReply::ConnectionRefusedError && error != QNetworkReply::OperationCanceledError) {
            qDebug() << "NetworkUploader::replyFinished"
                     << " Unknown error";
        }
        emit uploadSuccess(false);
    } else if (status < 200 || status > 299) {
        qDebug().noquote() << "NetworkUploader: the answer has status" << status << "; the upload is not taken";
        emit uploadSuccess(false);
    } else {
        const QByteArray body = reply->readAll();
        qDebug().noquote() << "Length of Data received: " << body.size();
        qDebug().noquote() << "NetworkUploader::replyFinished"
                           << "Raw: " << body.size() << " ... Successful";
        replyData_ = body;
        emit uploadSuccess(true);
    }
    if (reply == reply_) {
        QObject::disconnect(reply_, nullptr, nullptr, nullptr);
        reply_->deleteLater();
        reply_ = nullptr;
    }
    exit(0);
}

void NetworkUploader::onTimeOut()
{
    qDebug() << "NetworkUploader timed out";
    if (manager_) {
        QObject::disconnect(manager_, nullptr, nullptr, nullptr);
    }
    replyData_.clear();
    emit timeOut(false);
    exit(0);
}

void NetworkUploader::onNetworkError(QNetworkReply::NetworkError err)
{
    qWarning() << "NetworkUploader::onNetworkError"
               << "We got a networkerror:" << err;
    emit networkErrorCode(err);
}

void NetworkUploader::onUploadProgress(qint64 bytesSent, qint64 bytesTotal)
{
    emit uploadProgress(bytesSent, bytesTotal);
}

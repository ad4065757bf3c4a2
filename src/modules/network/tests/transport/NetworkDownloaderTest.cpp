// The download thread and the reachability check against the local server.
#include "TransportFixture.h"

#include "LogCapture.h"
#include "NetworkChecker.h"
#include "config/ConfigFileHandler.h"

#include <QSignalSpy>
#include <QTimer>

namespace kvt_transport_NetworkDownloaderTest {

using transporttest::TransportFixture;

class NetworkDownloaderTest : public TransportFixture
{
};

TEST_F(NetworkDownloaderTest, AnswersOfTheServer)
{
    struct Case {
        const char *path;
        int timeoutMs;
        bool available;
        QByteArray body;
        const char *log; // a line expected in the log, or empty
        qint64 maxBytes = -1; // below 0: the default limit
    } cases[] = {
        {"body/10", 5000, true, "0123456789", ""},
        {"body/250000", 0, true, QByteArray(), ""}, // no time-out; length checked below
        {"status/404", 5000, false, "page 404", " Unknown error"},
        {"status/500", 5000, false, "page 500", " Unknown error"},
        {"slow/3000", 100, false, QByteArray(), "Download Timed out!"},
        // A redirect is no page: the service is not shown to be there.
        {"redirect", 5000, false, QByteArray(), "the answer has status 302 and is no page"},
        // Bodies beyond the limit are not taken, whether announced or not.
        {"body/5000000", 5000, false, QByteArray(), "is larger than 4194304 bytes; not taken"},
        {"body/11", 5000, false, QByteArray(), "is larger than 10 bytes; not taken", 10},
        {"body/10", 5000, true, "0123456789", "", 10},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(std::string(c.path) + " limit " + std::to_string(c.maxBytes));
        NetworkDownloader downloader;
        if (c.maxBytes >= 0) {
            downloader.setMaxBodyBytes(c.maxBytes);
        }
        kvtest::LogCapture log(kvtest::LogCapture::Simplify);
        const QByteArray body = downloader.getFile(server()->url(QString::fromLatin1(c.path)), c.timeoutMs);
        EXPECT_EQ(downloader.isNetworkAvailable(), c.available);
        if (QByteArray(c.path) == "body/250000") {
            EXPECT_EQ(body.size(), 250000);
            EXPECT_TRUE(body.startsWith("01234567890123"));
        } else {
            EXPECT_EQ(body, c.body);
        }
        if (*c.log) {
            EXPECT_TRUE(log.contains(QString::fromLatin1(c.log))) << log.text().toStdString();
        }
        EXPECT_TRUE(log.contains(QStringLiteral("Wait File Download: 0 ms")));
        EXPECT_TRUE(log.contains(QStringLiteral("Status: %1").arg(c.available ? 1 : 0)));
    }
}

TEST_F(NetworkDownloaderTest, RefusedPortIsNoUnknownError)
{
    NetworkDownloader downloader;
    kvtest::LogCapture log(kvtest::LogCapture::Simplify);
    QSignalSpy errors(&downloader, &NetworkDownloader::networkErrorCode);
    const QByteArray body =
        downloader.getFile(QStringLiteral("https://127.0.0.1:%1/body/10").arg(closedPort()), 5000);
    EXPECT_TRUE(body.isEmpty());
    EXPECT_FALSE(downloader.isNetworkAvailable());
    EXPECT_TRUE(log.contains(QStringLiteral("Reply Error String:")));
    EXPECT_FALSE(log.contains(QStringLiteral("Unknown error")));
    QCoreApplication::processEvents();
    ASSERT_EQ(errors.size(), 1);
    EXPECT_EQ(errors.at(0).at(0).value<QNetworkReply::NetworkError>(), QNetworkReply::ConnectionRefusedError);
}

TEST_F(NetworkDownloaderTest, CancelEndsTheWaitWithNoData)
{
    NetworkDownloader downloader;
    QSignalSpy available(&downloader, &NetworkDownloader::isNetwork);
    // Pressed while getFile waits: its event processing runs the timer.
    QTimer::singleShot(150, [&downloader] { downloader.cancelDownload(); });
    const QByteArray body = downloader.getFile(server()->url(QStringLiteral("slow/5000")), 0);
    EXPECT_TRUE(body.isEmpty());
    ASSERT_GE(available.size(), 1);
    EXPECT_FALSE(available.at(0).at(0).toBool());
    // The downloader works again afterwards.
    EXPECT_EQ(downloader.getFile(server()->url(QStringLiteral("body/4")), 5000), QByteArray("0123"));
    EXPECT_TRUE(downloader.isNetworkAvailable());
}

TEST_F(NetworkDownloaderTest, RefusesPlainHttpUntrustedCertificatesAndRedirects)
{
    NetworkDownloader downloader;
    {
        kvtest::LogCapture log(kvtest::LogCapture::Simplify);
        EXPECT_TRUE(downloader.getFile(QStringLiteral("http://127.0.0.1:%1/body/4").arg(server()->port()), 5000)
                        .isEmpty());
        EXPECT_FALSE(downloader.isNetworkAvailable());
        EXPECT_TRUE(log.contains(QStringLiteral("only https is allowed")));
    }
    EXPECT_TRUE(server()->requests().isEmpty());

    kvtest::LocalHttpsServer untrusted(kvtest::makeTempDir(QStringLiteral("untrusted")));
    ASSERT_TRUE(untrusted.ok()) << untrusted.error().toStdString();
    EXPECT_TRUE(downloader.getFile(untrusted.url(QStringLiteral("body/4")), 5000).isEmpty());
    EXPECT_FALSE(downloader.isNetworkAvailable());
    EXPECT_TRUE(untrusted.requests().isEmpty());

    // A redirect is answered as it is, never followed, and shows no network.
    downloader.getFile(server()->url(QStringLiteral("redirect")), 5000);
    EXPECT_EQ(server()->requests(), QStringList{"GET /redirect"});
    EXPECT_FALSE(downloader.isNetworkAvailable());
}

TEST_F(NetworkDownloaderTest, ProgressReachesTheCallersThread)
{
    NetworkDownloader downloader;
    QSignalSpy progress(&downloader, &NetworkDownloader::downloadProgress);
    downloader.getFile(server()->url(QStringLiteral("body/300000")), 5000);
    QCoreApplication::processEvents();
    ASSERT_FALSE(progress.isEmpty());
    EXPECT_EQ(progress.last().at(0).toLongLong(), 300000);
    EXPECT_EQ(progress.last().at(1).toLongLong(), 300000);
}

class NetworkCheckerTest : public TransportFixture
{
protected:
    int packageRequests() const
    {
        return server()->requests().filter(QStringLiteral("packages.xml")).size();
    }
    qint64 now = 0;
};

TEST_F(NetworkCheckerTest, SuccessIsReusedForFiveSeconds)
{
    NetworkChecker checker([this] { return now; });
    EXPECT_TRUE(checker.isNetwork());
    now += 1000;
    EXPECT_TRUE(checker.isNetwork());
    EXPECT_EQ(packageRequests(), 1);
    now += 4000; // 5000 ms after the check: still reused
    EXPECT_TRUE(checker.isNetwork());
    EXPECT_EQ(packageRequests(), 1);
    now += 1;
    EXPECT_TRUE(checker.isNetwork());
    EXPECT_EQ(packageRequests(), 2);
}

// The background check answers through checked(), also from a success
// it still trusts, without a second request.
TEST_F(NetworkCheckerTest, BackgroundCheckAnswersWithoutWaiting)
{
    NetworkChecker checker([this] { return now; });
    QSignalSpy answered(&checker, &NetworkChecker::checked);
    checker.checkInBackground();
    EXPECT_TRUE(checker.isChecking());
    checker.checkInBackground(); // under way: not started again
    ASSERT_TRUE(answered.wait(60000));
    EXPECT_FALSE(checker.isChecking());
    EXPECT_TRUE(answered.takeFirst().first().toBool());
    checker.checkInBackground();
    ASSERT_TRUE(answered.count() > 0 || answered.wait(60000));
    EXPECT_TRUE(answered.takeFirst().first().toBool());
    EXPECT_EQ(packageRequests(), 1);
}

// The connection time-out the setting asks for is bounded: no time-out
// (0) or a day would let a silent service hold a check that long.
TEST(NetworkTimeOut, TheSettingIsBoundedToThirtySeconds)
{
    auto config = ConfigFileHandler::getInstance();
    const struct {
        qint64 seconds;
        int ms;
    } cases[] = {{5, 5000}, {1, 1000}, {30, 30000}, {31, 30000}, {86400, 30000}, {0, 30000}, {-4, 30000}};
    for (const auto &c : cases) {
        config->setLong(QStringLiteral("ConnectionTimeOut"), c.seconds);
        EXPECT_EQ(qvnetwork::connectionTimeOutMs(), c.ms) << c.seconds;
    }
    config->setLong(QStringLiteral("ConnectionTimeOut"), 5);
}

TEST_F(NetworkCheckerTest, FailureIsNeverReused)
{
    pointServicesAt(server()->base() + QStringLiteral("missing/"));
    NetworkChecker checker([this] { return now; });
    for (int i = 1; i <= 3; ++i) {
        EXPECT_FALSE(checker.isNetwork());
        EXPECT_EQ(packageRequests(), i);
    }
    pointServicesAt(server()->base());
    EXPECT_TRUE(checker.isNetwork());
    EXPECT_EQ(packageRequests(), 4);
}

TEST_F(NetworkCheckerTest, ManualProxyTunnelsAndIsDroppedWhenSwitchedOff)
{
    const auto config = ConfigFileHandler::getInstance();
    config->setLong(QStringLiteral("ProxyUse"), 2);
    config->setQString(QStringLiteral("ProxyIP"), QStringLiteral("127.0.0.1"));
    config->setLong(QStringLiteral("ProxyPort"), server()->proxyPort());
    NetworkChecker checker([this] { return now; });
    {
        kvtest::LogCapture log(kvtest::LogCapture::Simplify);
        EXPECT_TRUE(checker.isNetwork());
        EXPECT_TRUE(log.contains(QStringLiteral("Set Proxy to: 127.0.0.1 Port: %1").arg(server()->proxyPort())));
    }
    EXPECT_EQ(server()->tunnels(), QStringList{QStringLiteral("CONNECT 127.0.0.1:%1").arg(server()->port())});

    config->setLong(QStringLiteral("ProxyUse"), 0);
    now += 6000;
    {
        kvtest::LogCapture log(kvtest::LogCapture::Simplify);
        EXPECT_TRUE(checker.isNetwork());
        EXPECT_TRUE(log.contains(QStringLiteral("Check Network without proxy")));
    }
    EXPECT_EQ(server()->tunnels().size(), 1);
    EXPECT_EQ(packageRequests(), 2);
}

TEST_F(NetworkCheckerTest, SystemProxyIsAdoptedAndStored)
{
    const QByteArray saved = qgetenv("http_proxy");
    qputenv("http_proxy", QStringLiteral("http://127.0.0.1:%1").arg(server()->proxyPort()).toUtf8());
    const auto config = ConfigFileHandler::getInstance();
    config->setLong(QStringLiteral("ProxyUse"), 1);
    config->setQString(QStringLiteral("ProxyIP"), QStringLiteral("10.0.0.1"));
    config->setLong(QStringLiteral("ProxyPort"), 80);
    NetworkChecker checker([this] { return now; });
    {
        kvtest::LogCapture log(kvtest::LogCapture::Simplify);
        EXPECT_TRUE(checker.isNetwork());
        EXPECT_TRUE(log.contains(QStringLiteral("HTTP transparent proxying is used")));
    }
    EXPECT_EQ(config->getQString(QStringLiteral("ProxyIP"), QString()), QStringLiteral("127.0.0.1"));
    EXPECT_EQ(config->getLong(QStringLiteral("ProxyPort"), 0), server()->proxyPort());
    EXPECT_EQ(server()->tunnels().size(), 1);
    if (saved.isNull()) {
        qunsetenv("http_proxy");
    } else {
        qputenv("http_proxy", saved);
    }
}

} // namespace kvt_transport_NetworkDownloaderTest

// The event-loop downloader against the local server.
#include "TransportFixture.h"

#include "FileDownloader.h"

#include <QSignalSpy>

namespace kvt_transport_FileDownloaderTest {

using transporttest::TransportFixture;

class FileDownloaderTest : public TransportFixture
{
};

TEST_F(FileDownloaderTest, WaitOfZeroAnswersAtOnce)
{
    FileDownloader downloader(QUrl(server()->url(QStringLiteral("slow/2000"))));
    EXPECT_FALSE(downloader.waitForDownload(0));
    EXPECT_TRUE(downloader.downloadedData().isEmpty());
}

TEST_F(FileDownloaderTest, BodyArrivesWhole)
{
    FileDownloader downloader(QUrl(server()->url(QStringLiteral("body/123457"))));
    QSignalSpy done(&downloader, &FileDownloader::downloaded);
    ASSERT_TRUE(downloader.waitForDownload(20000));
    const QByteArray data = downloader.downloadedData();
    ASSERT_EQ(data.size(), 123457);
    EXPECT_EQ(data.right(7), QByteArray("0123456"));
    EXPECT_EQ(done.size(), 1);
}

TEST_F(FileDownloaderTest, UnreachableAndRefusedAddressesEndEmpty)
{
    for (const QString &url : {QStringLiteral("https://127.0.0.1:%1/body/4").arg(closedPort()),
                               QStringLiteral("http://127.0.0.1:%1/body/4").arg(server()->port())}) {
        SCOPED_TRACE(url.toStdString());
        FileDownloader downloader{QUrl(url)};
        QSignalSpy done(&downloader, &FileDownloader::downloaded);
        EXPECT_TRUE(downloader.waitForDownload(20000));
        EXPECT_TRUE(downloader.downloadedData().isEmpty());
        EXPECT_EQ(done.size(), 1);
    }
    EXPECT_TRUE(server()->requests().isEmpty());
}

TEST_F(FileDownloaderTest, AWaitThatRunsOutCanBeRepeated)
{
    FileDownloader downloader(QUrl(server()->url(QStringLiteral("slow/400"))));
    EXPECT_FALSE(downloader.waitForDownload(50));
    EXPECT_TRUE(downloader.waitForDownload(20000));
    EXPECT_EQ(downloader.downloadedData(), QByteArray("late"));
}

} // namespace kvt_transport_FileDownloaderTest

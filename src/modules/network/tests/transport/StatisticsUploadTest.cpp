// The upload of finished statistics months to the local server.
#include "TransportFixture.h"

#include "NetworkChecker.h"
#include "PythonWith.h"
#include "StatisticsHandler.h"

#include "app/QuarvindApplication.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace kvt_transport_StatisticsUploadTest {

using transporttest::TransportFixture;

namespace {

// Set in the config before each test, so the expected upload names can be spelled out:
// 0_012024.stats goes out as 0_012024_, this id and .stats.
const QString kMachineId = QStringLiteral("0f0e0d0c-1111-4222-8333-444455556666");

// The names inside the archive of a multipart body, by Python's email parser and zipfile.
QStringList archiveEntries(const QByteArray &body)
{
    const QString python = kvtest::pythonWith(QStringLiteral("zipfile"));
    EXPECT_FALSE(python.isEmpty());
    QStringList lines;
    // The body starts at its first boundary line, so the script puts a Content-Type header in
    // front for the parser. That fixes the boundary the upload has to use, margin, and the name of
    // the file field, uploaded. The names are sorted, so their order in the archive doesn't
    // matter.
    kvtest::runPythonScript(python, QStringLiteral(R"PY(
import email, email.policy, io, sys, zipfile
msg = email.message_from_bytes(b'Content-Type: multipart/form-data; boundary=margin\r\n\r\n'
                               + sys.stdin.buffer.read(), policy=email.policy.HTTP)
for part in msg.iter_parts():
    if part.get_param('name', header='content-disposition') == 'uploaded':
        for n in sorted(zipfile.ZipFile(io.BytesIO(part.get_payload(decode=True))).namelist()):
            print(n)
)PY"),
                            body, lines);
    return lines;
}

} // namespace

class StatisticsUploadTest : public TransportFixture
{
protected:
    void SetUp() override
    {
        TransportFixture::SetUp();
        dataPath = kvtest::makeTempDir(QStringLiteral("statsup")) + QLatin1Char('/');
        statisticsPath = dataPath + QStringLiteral("Statistics");
        QDir().mkpath(statisticsPath);
        const auto config = ConfigFileHandler::getInstance();
        config->setBool(QStringLiteral("UploadStatisticFile"), true);
        config->setQString(QStringLiteral("MachineId"), kMachineId);
        // January and February 2024, both finished on the 15 March that environment() gives as
        // today. The March file is not written here; the tests expect it in the folder once a
        // handler has run.
        for (const char *name : {"0_012024.stats", "0_022024.stats"}) {
            write(QString::fromLatin1(name), "<Statistics version=\"1\"/>");
        }
    }

    void TearDown() override
    {
        // The config handler is shared by the whole process, so consent left on would reach
        // whatever test runs next.
        ConfigFileHandler::getInstance()->setBool(QStringLiteral("UploadStatisticFile"), false);
        TransportFixture::TearDown();
    }

    void write(const QString &name, const QByteArray &data) const
    {
        QFile f(statisticsPath + QLatin1Char('/') + name);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(data);
    }

    StatisticsHandler::Environment environment(int appType = 0) const
    {
        StatisticsHandler::Environment e;
        e.appType = appType;
        e.statisticsPath = statisticsPath;
        e.dataPath = dataPath;
        e.isBeta = beta;
        e.uploadUrl = QUrl(server()->url(QStringLiteral("reports/StatisticFileUpload.php")));
        // A fixed day keeps January and February finished and March current whatever the clock
        // says.
        e.today = [] { return QDate(2024, 3, 15); };
        return e;
    }

    // The handler after its upload has ended and reported.
    std::shared_ptr<StatisticsHandler> startAndFinish(int appType = 0)
    {
        auto handler = std::make_shared<StatisticsHandler>(environment(appType));
        // The constructor already starts the upload; a null uploader means that none was begun.
        // The 30 s bound keeps a hung upload from blocking the run.
        if (const auto uploader = handler->currentUploader()) {
            EXPECT_TRUE(uploader->wait(30000));
        }
        // No event loop runs in a test, so the result is delivered here, before the caller looks
        // at the folder.
        QCoreApplication::processEvents(); // the queued result
        return handler;
    }

    QStringList files() const { return QDir(statisticsPath).entryList(QDir::Files, QDir::Name); }

    QString dataPath;
    QString statisticsPath;
    bool beta = false;
};

TEST_F(StatisticsUploadTest, FinishedMonthsGoInOneUploadAndAreDeleted)
{
    // A file left under its upload name by an earlier run is not sent again
    // but goes with the next successful upload.
    write(QStringLiteral("0_112023_") + kMachineId + QStringLiteral(".stats"), "old");
    const auto handler = startAndFinish();
    ASSERT_TRUE(handler->currentUploader());
    EXPECT_EQ(server()->requests().filter(QStringLiteral("POST")).size(), 1);
    EXPECT_EQ(archiveEntries(server()->lastPostBody()),
              (QStringList{QStringLiteral("0_012024_") + kMachineId + QStringLiteral(".stats"),
                           QStringLiteral("0_022024_") + kMachineId + QStringLiteral(".stats")}));
    // Only the current month is left.
    EXPECT_EQ(files(), QStringList{"0_032024.stats"});
}

// Redirects are not followed, so the files never reached the service: they
// keep their plain names for a later start. Any 2xx answer is a success.
TEST_F(StatisticsUploadTest, OnlyA2xxAnswerCountsAsUploaded)
{
    const QStringList all{"0_012024.stats", "0_022024.stats", "0_032024.stats"};
    // The success comes last because it deletes the two finished months. Each redirect before it
    // has to leave them under their plain names, or the next case would have nothing to send.
    const struct {
        int status;
        QStringList left;
    } cases[] = {{301, all}, {302, all}, {303, all}, {307, all}, {308, all}, {201, {"0_032024.stats"}}};
    int posts = 0;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.status);
        setPostAnswer(c.status, 0);
        startAndFinish();
        // The log isn't cleared between the cases, so the count runs on from 1 to 6. One more POST
        // per case shows that the upload was not sent a second time.
        EXPECT_EQ(server()->requests().filter(QStringLiteral("POST")).size(), ++posts);
        EXPECT_EQ(files(), c.left);
    }
}

TEST_F(StatisticsUploadTest, FailedOrTimedOutUploadRestoresThePlainNames)
{
    setPostAnswer(500, 0);
    startAndFinish();
    EXPECT_EQ(server()->requests().filter(QStringLiteral("POST")).size(), 1);
    EXPECT_EQ(files(), (QStringList{"0_012024.stats", "0_022024.stats", "0_032024.stats"}));

    // The late answer would be a success, so names restored here come from the time limit and not
    // from the status.
    setPostAnswer(200, 4000);
    ConfigFileHandler::getInstance()->setLong(QStringLiteral("ConnectionTimeOut"), 1);
    startAndFinish();
    EXPECT_EQ(server()->requests().filter(QStringLiteral("POST")).size(), 2);
    EXPECT_EQ(files(), (QStringList{"0_012024.stats", "0_022024.stats", "0_032024.stats"}));

    // Without the network the names are restored at once.
    pointServicesAt(QStringLiteral("https://127.0.0.1:%1/").arg(closedPort()));
    ConfigFileHandler::getInstance()->setLong(QStringLiteral("ConnectionTimeOut"), 5);
    // The service base now names the closed port, and pointServicesAt has dropped the earlier
    // reachability answer. The upload URL from environment() still names the running server.
    startAndFinish();
    EXPECT_EQ(files(), (QStringList{"0_012024.stats", "0_022024.stats", "0_032024.stats"}));
}

TEST_F(StatisticsUploadTest, NoConsentBetaOrViewerEditionRenamesNothing)
{
    ConfigFileHandler::getInstance()->setBool(QStringLiteral("UploadStatisticFile"), false);
    auto handler = startAndFinish();
    EXPECT_FALSE(handler->currentUploader());
    EXPECT_EQ(files(), (QStringList{"0_012024.stats", "0_022024.stats", "0_032024.stats"}));

    // Consent is back on, so beta alone has to stop the next upload; in the same way beta is reset
    // before the edition is tried.
    ConfigFileHandler::getInstance()->setBool(QStringLiteral("UploadStatisticFile"), true);
    beta = true;
    handler = startAndFinish();
    EXPECT_FALSE(handler->currentUploader());
    beta = false;

    handler = startAndFinish(3);
    EXPECT_FALSE(handler->currentUploader());
    EXPECT_EQ(files(), (QStringList{"0_012024.stats", "0_022024.stats", "0_032024.stats"}));
    // Not even a reachability request may have gone out in the three runs.
    EXPECT_TRUE(server()->requests().isEmpty());
}

TEST_F(StatisticsUploadTest, MachineIdIsMadeOnceAndStored)
{
    const auto config = ConfigFileHandler::getInstance();
    config->setQString(QStringLiteral("MachineId"), QString());
    // The failure keeps both files, so the second handler below has something to send again.
    setPostAnswer(500, 0);
    startAndFinish();
    const QString id = config->getQString(QStringLiteral("MachineId"), QString());
    EXPECT_FALSE(QUuid::fromString(id).isNull()) << id.toStdString();
    // Underscores separate the parts of a file name, so the id may not hold one. The braces would
    // come from QUuid's default text form.
    EXPECT_FALSE(id.contains(QLatin1Char('{')) || id.contains(QLatin1Char('_')));
    const QStringList sent = archiveEntries(server()->lastPostBody());
    ASSERT_EQ(sent.size(), 2);
    EXPECT_EQ(sent.at(0), QStringLiteral("0_012024_%1.stats").arg(id));
    startAndFinish();
    EXPECT_EQ(config->getQString(QStringLiteral("MachineId"), QString()), id);
    EXPECT_EQ(archiveEntries(server()->lastPostBody()).at(0), QStringLiteral("0_012024_%1.stats").arg(id));
}

} // namespace kvt_transport_StatisticsUploadTest

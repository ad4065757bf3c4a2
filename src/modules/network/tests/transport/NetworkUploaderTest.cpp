// The upload thread: the multipart body read back by Python's email parser
// and zipfile, the outcomes and the clean-up of crash leftovers.
#include "TransportFixture.h"

#include "LogCapture.h"
#include "NetworkChecker.h"
#include "PythonWith.h"

#include "app/QuarvindApplication.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSignalSpy>

namespace kvt_transport_NetworkUploaderTest {

using transporttest::TransportFixture;

namespace {

void writeFile(const QString &path, const QByteArray &data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
}

QByteArray readFile(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The form fields of a multipart body in order as Python's email parser
// reads them: "name=<name> filename=<file name> size=<bytes> sha=<sha256>",
// then the names inside the "uploaded" archive.
QStringList parseForm(const QByteArray &body)
{
    const QString python = kvtest::pythonWith(QStringLiteral("email"));
    EXPECT_FALSE(python.isEmpty());
    const QString script = QStringLiteral(R"PY(
import email, email.policy, hashlib, io, sys, zipfile
body = sys.stdin.buffer.read()
msg = email.message_from_bytes(b'Content-Type: multipart/form-data; boundary=margin\r\n\r\n' + body,
                               policy=email.policy.HTTP)
assert msg.is_multipart()
for part in msg.iter_parts():
    data = part.get_payload(decode=True)
    print('name=%s filename=%s size=%d sha=%s' % (part.get_param('name', header='content-disposition'),
          part.get_filename(), len(data), hashlib.sha256(data).hexdigest()))
    if part.get_param('name', header='content-disposition') == 'uploaded':
        for n in zipfile.ZipFile(io.BytesIO(data)).namelist():
            print('entry=' + n)
)PY");
    QStringList lines;
    kvtest::runPythonScript(python, script, body, lines);
    return lines;
}

QString sha256(const QByteArray &data)
{
    return QString::fromLatin1(QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex());
}

} // namespace

class NetworkUploaderTest : public TransportFixture
{
protected:
    void SetUp() override
    {
        TransportFixture::SetUp();
        folder = kvtest::makeTempDir(QStringLiteral("upload"));
        writeFile(folder + QStringLiteral("/a.stats"), "first file");
        writeFile(folder + QStringLiteral("/b.stats"), QByteArray(5000, 'b'));
        files = QStringList{folder + QStringLiteral("/a.stats"), folder + QStringLiteral("/b.stats")};
    }

    QUrl scriptUrl() const { return QUrl(server()->url(QStringLiteral("reports/StatisticFileUpload.php"))); }

    QString folder;
    QStringList files;
};

TEST_F(NetworkUploaderTest, BodyIsTheFiveFieldFormWithTheArchive)
{
    NetworkUploader uploader;
    QSignalSpy success(&uploader, &NetworkUploader::uploadSuccess);
    const QString archive = folder + QStringLiteral("/packed/upload set.zip");
    QDir().mkpath(folder + QStringLiteral("/packed"));
    ASSERT_TRUE(uploader.uploadFilePHPScript(scriptUrl(), files, archive));
    ASSERT_TRUE(uploader.wait(30000));
    ASSERT_EQ(success.size(), 1);
    EXPECT_TRUE(success.at(0).at(0).toBool());
    EXPECT_EQ(uploader.replyData(), QByteArray("received"));
    EXPECT_EQ(server()->requests(), (QStringList{"GET /packages/packages.xml", "POST /reports/StatisticFileUpload.php"}));

    const QByteArray body = server()->lastPostBody();
    const QByteArray zip = readFile(archive);
    ASSERT_FALSE(zip.isEmpty());
    const QByteArray name("upload set.zip");
    EXPECT_EQ(body.size(), 410 + name.size() + zip.size());
    const QJsonObject headers = server()->lastPostHeaders();
    EXPECT_EQ(headers.value(QStringLiteral("content-length")).toString(), QString::number(body.size()));
    EXPECT_EQ(headers.value(QStringLiteral("content-type")).toString(),
              QStringLiteral("multipart/form-data; boundary=margin"));

    const QStringList form = parseForm(body);
    const QStringList expected = {
        QStringLiteral("name=transmissiontype filename=None size=4 sha=%1").arg(sha256("file")),
        QStringLiteral("name=encrypt filename=None size=3 sha=%1").arg(sha256("raw")),
        QStringLiteral("name=replyencoded filename=None size=3 sha=%1").arg(sha256("raw")),
        QStringLiteral("name=reference filename=None size=8 sha=%1").arg(sha256("uploaded")),
        QStringLiteral("name=uploaded filename=upload set.zip size=%1 sha=%2").arg(zip.size()).arg(sha256(zip)),
        QStringLiteral("entry=a.stats"),
        QStringLiteral("entry=b.stats"),
    };
    EXPECT_EQ(form, expected);
}

TEST_F(NetworkUploaderTest, FreshArchiveLiesInThePrivateTemporaryFolder)
{
    NetworkUploader uploader;
    ASSERT_TRUE(uploader.uploadFilePHPScript(scriptUrl(), files, QString()));
    ASSERT_TRUE(uploader.wait(30000));
    const QFileInfo archive(uploader.archivePath());
    EXPECT_EQ(archive.absolutePath(), QFileInfo(QuarvindApplication::currentTmpPath()).absoluteFilePath());
    EXPECT_TRUE(archive.fileName().startsWith(QLatin1Char('{')));
    EXPECT_TRUE(archive.fileName().endsWith(QStringLiteral("}.zip")));
    const QStringList form = parseForm(server()->lastPostBody());
    ASSERT_GE(form.size(), 5);
    EXPECT_TRUE(form.at(4).startsWith(QStringLiteral("name=uploaded filename=") + archive.fileName()));
}

TEST_F(NetworkUploaderTest, FileNameCannotBreakTheHeader)
{
    const QByteArray body = NetworkUploader::buildMultipart("DATA", QStringLiteral("a\"b\r\nc.zip"));
    EXPECT_TRUE(body.contains("filename=\"a%22b%0D%0Ac.zip\"\r\n"));
    EXPECT_EQ(body.size(), 410 + QByteArray("a%22b%0D%0Ac.zip").size() + 4);
    const QByteArray plain = NetworkUploader::buildMultipart(QByteArray(), QStringLiteral("ü.zip"));
    EXPECT_EQ(plain.size(), 410 + QStringLiteral("ü.zip").toUtf8().size());
}

TEST_F(NetworkUploaderTest, NothingIsSentWithoutFilesAddressOrNetwork)
{
    NetworkUploader uploader;
    {
        kvtest::LogCapture log;
        EXPECT_FALSE(uploader.uploadFilePHPScript(scriptUrl(), {}, QString()));
        EXPECT_TRUE(log.empty());
    }
    {
        kvtest::LogCapture log(kvtest::LogCapture::Simplify);
        EXPECT_FALSE(uploader.uploadFilePHPScript(
            QUrl(QStringLiteral("http://127.0.0.1:%1/reports/x.php").arg(server()->port())), files, QString()));
        EXPECT_TRUE(log.contains(QStringLiteral("only https is allowed")));
    }
    pointServicesAt(QStringLiteral("https://127.0.0.1:%1/").arg(closedPort()));
    {
        kvtest::LogCapture log(kvtest::LogCapture::Simplify);
        EXPECT_FALSE(uploader.uploadFilePHPScript(scriptUrl(), files, QString()));
        EXPECT_TRUE(log.contains(QStringLiteral("No Network available")));
    }
    EXPECT_TRUE(server()->requests().filter(QStringLiteral("POST")).isEmpty());
}

TEST_F(NetworkUploaderTest, ErrorAnswerAndTimeOut)
{
    setPostAnswer(500, 0);
    {
        NetworkUploader uploader;
        QSignalSpy success(&uploader, &NetworkUploader::uploadSuccess);
        QSignalSpy timeOut(&uploader, &NetworkUploader::timeOut);
        kvtest::LogCapture log(kvtest::LogCapture::Simplify);
        ASSERT_TRUE(uploader.uploadFilePHPScript(scriptUrl(), files, QString()));
        ASSERT_TRUE(uploader.wait(30000));
        ASSERT_EQ(success.size(), 1);
        EXPECT_FALSE(success.at(0).at(0).toBool());
        EXPECT_TRUE(timeOut.isEmpty());
        EXPECT_TRUE(log.contains(QStringLiteral("Unknown error")));
        EXPECT_TRUE(uploader.replyData().isEmpty());
    }

    setPostAnswer(200, 4000);
    ConfigFileHandler::getInstance()->setLong(QStringLiteral("ConnectionTimeOut"), 1);
    NetworkUploader uploader;
    QSignalSpy success(&uploader, &NetworkUploader::uploadSuccess);
    QSignalSpy timeOut(&uploader, &NetworkUploader::timeOut);
    kvtest::LogCapture log(kvtest::LogCapture::Simplify);
    ASSERT_TRUE(uploader.uploadFilePHPScript(scriptUrl(), files, QString()));
    ASSERT_TRUE(uploader.wait(30000));
    EXPECT_TRUE(log.contains(QStringLiteral("NetworkUploader timed out")));
    ASSERT_EQ(timeOut.size(), 1);
    EXPECT_FALSE(timeOut.at(0).at(0).toBool());
    EXPECT_TRUE(success.isEmpty());
}

// The upload script answers with a few words: an answer beyond the limit
// ends the request, the upload is not taken and nothing of it is kept; one
// at the limit is taken whole.
TEST_F(NetworkUploaderTest, AnswerBeyondTheLimitIsNotTaken)
{
    const qint64 limit = NetworkUploader::MAX_REPLY_BYTES;
    for (const qint64 size : {limit, limit + 1, qint64(40) << 20}) {
        SCOPED_TRACE(size);
        setPostAnswer(200, 0, size);
        NetworkUploader uploader;
        QSignalSpy success(&uploader, &NetworkUploader::uploadSuccess);
        kvtest::LogCapture log(kvtest::LogCapture::Simplify);
        ASSERT_TRUE(uploader.uploadFilePHPScript(scriptUrl(), files, QString()));
        ASSERT_TRUE(uploader.wait(30000));
        const bool taken = size <= limit;
        ASSERT_EQ(success.size(), 1);
        EXPECT_EQ(success.at(0).at(0).toBool(), taken);
        EXPECT_EQ(uploader.replyData().size(), taken ? size : 0);
        EXPECT_EQ(log.contains(QStringLiteral("bytes; the upload is not taken")), !taken) << log.text().toStdString();
    }
}

TEST_F(NetworkUploaderTest, CrashLeftoversAreClearedWithoutFollowingLinks)
{
    const QString reports = kvtest::makeTempDir(QStringLiteral("reports"));
    const QString outside = kvtest::makeTempDir(QStringLiteral("outside"));
    writeFile(reports + QStringLiteral("/a.dmp"), "dump");
    writeFile(reports + QStringLiteral("/noext"), "kept");
    writeFile(outside + QStringLiteral("/target.txt"), "kept");
    ASSERT_TRUE(QFile::link(outside + QStringLiteral("/target.txt"), reports + QStringLiteral("/link.txt")));
    const QString tmp = QuarvindApplication::currentDataPath() + QStringLiteral("tmp/");
    const QString crashZip = tmp + QStringLiteral("%1_crash_3.9_R8.zip").arg(QCoreApplication::applicationName());
    writeFile(tmp + QStringLiteral("Quarvind-debug.txt"), "log");
    writeFile(crashZip, "zip");

    // The clean-up runs after a failed packing step too.
    NetworkUploader uploader;
    uploader.setReportsPath(reports);
    EXPECT_FALSE(uploader.uploadFilePHPScript(scriptUrl(), {folder + QStringLiteral("/missing")}, QString()));
    EXPECT_EQ(QDir(reports).entryList(QDir::Files | QDir::System | QDir::NoDotAndDotDot), QStringList{"noext"});
    EXPECT_TRUE(QFileInfo::exists(outside + QStringLiteral("/target.txt")));
    EXPECT_FALSE(QFileInfo::exists(tmp + QStringLiteral("Quarvind-debug.txt")));
    EXPECT_FALSE(QFileInfo::exists(crashZip));

    // Without a reports folder nothing else is touched, the working folder least of all.
    writeFile(reports + QStringLiteral("/b.dmp"), "dump");
    const QString work = kvtest::makeTempDir(QStringLiteral("cwd"));
    writeFile(work + QStringLiteral("/c.dmp"), "dump");
    const QString cwd = QDir::currentPath();
    QDir::setCurrent(work);
    NetworkUploader plain;
    plain.setReportsPath(QString());
    EXPECT_TRUE(plain.uploadFilePHPScript(scriptUrl(), files, QString()));
    EXPECT_TRUE(plain.wait(30000));
    QDir::setCurrent(cwd);
    EXPECT_TRUE(QFileInfo::exists(work + QStringLiteral("/c.dmp")));
    EXPECT_TRUE(QFileInfo::exists(reports + QStringLiteral("/b.dmp")));
}

TEST_F(NetworkUploaderTest, ReleasingARunningUploaderWaitsForIt)
{
    setPostAnswer(200, 3000);
    auto uploader = std::make_unique<NetworkUploader>();
    ASSERT_TRUE(uploader->uploadFilePHPScript(scriptUrl(), files, QString()));
    EXPECT_TRUE(uploader->isRunning());
    uploader.reset(); // ends the event loop and waits; no crash, no stray thread
    SUCCEED();
}

} // namespace kvt_transport_NetworkUploaderTest

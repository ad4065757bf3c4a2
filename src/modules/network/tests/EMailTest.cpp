// The composed mail file read back with Python's email parser, an
// independent MIME implementation.

#include "EMail.h"

#include "LogCapture.h"
#include "PythonWith.h"
#include "TestEnv.h"
#include "app/QuarvindApplication.h"

#include <QCryptographicHash>
#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QUrl>

#include <gtest/gtest.h>

#include <sys/stat.h>

namespace kvt_EMailTest {

namespace {

// Receives what would go to the desktop's mail program.
class UrlCatcher : public QObject
{
    Q_OBJECT
public:
    // Qt calls the slot by its name, so "open" must stay a slot taking one QUrl. While a catcher
    // lives, file URLs end up in its list and no mail program starts.
    UrlCatcher() { QDesktopServices::setUrlHandler(QStringLiteral("file"), this, "open"); }
    // Hands file URLs back to the desktop, so that no later call reaches a destroyed catcher.
    ~UrlCatcher() override { QDesktopServices::unsetUrlHandler(QStringLiteral("file")); }
    QList<QUrl> urls;
public slots:
    void open(const QUrl &url) { urls << url; }
};

// Returns the full path, ready for addAttachment. The file is closed and flushed when f goes out
// of scope, before anyone reads it.
QString writeFile(const QString &dir, const QString &name, const QByteArray &data)
{
    const QString path = dir + QLatin1Char('/') + name;
    QFile f(path);
    // EXPECT and not ASSERT, because ASSERT returns without a value and does not compile in a
    // function that returns one.
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(data);
    return path;
}

// The same seed gives the same bytes in every run, so a failure can be repeated.
QByteArray randomBytes(int n, quint32 seed)
{
    QRandomGenerator gen(seed);
    QByteArray b(n, Qt::Uninitialized);
    for (int i = 0; i < n; ++i) {
        // Covers 0 to 255, so zero bytes, line breaks and bytes above 127 can occur, which an
        // encoding meant for text would damage.
        b[i] = static_cast<char>(gen.bounded(256));
    }
    return b;
}

QStringList composedFiles()
{
    return QDir(QuarvindApplication::currentTmpPath())
        .entryList({QStringLiteral("ComposedEmail-*.eml")}, QDir::Files);
}

// Leftovers of earlier tests or runs would spoil the checks that look for composed files.
void removeComposedFiles()
{
    for (const QString &f : composedFiles()) {
        QFile::remove(QuarvindApplication::currentTmpPath() + QLatin1Char('/') + f);
    }
}

// Reads the path from standard input and prints one line of JSON. json.dumps escapes line breaks
// and non-ASCII characters, so the message text cannot split that line. Attachments are reported
// as the SHA-256 of their decoded bytes, which keeps the output short.
const char *const parseScript = R"PY(
import sys, json, hashlib, email
from email import policy
path = sys.stdin.read().strip()
raw = open(path, 'rb').read()
msg = email.message_from_bytes(raw, policy=policy.default)
out = {'type': msg.get_content_type(), 'to': str(msg['to']), 'subject': str(msg['subject']),
       'defects': len(msg.defects), 'parts': []}
for part in msg.iter_parts():
    entry = {'type': part.get_content_type(), 'defects': len(part.defects)}
    if part.get_content_type() == 'multipart/alternative':
        inner = list(part.iter_parts())
        entry['inner'] = [p.get_content_type() for p in inner]
        entry['charset'] = inner[0].get_content_charset()
        entry['text'] = inner[0].get_payload(decode=True).decode('utf-8')
    else:
        entry['filename'] = part.get_filename()
        entry['sha256'] = hashlib.sha256(part.get_payload(decode=True)).hexdigest()
    out['parts'].append(entry)
print(json.dumps(out))
)PY";

QJsonObject parseWithPython(const QString &path)
{
    const QString python = kvtest::pythonWith(QStringLiteral("email"));
    EXPECT_FALSE(python.isEmpty());
    QStringList lines;
    kvtest::runPythonScript(python, QString::fromLatin1(parseScript), path.toUtf8(), lines);
    EXPECT_EQ(lines.size(), 1);
    // After a failed run the object is empty and a missing "defects" reads as 0, so callers must
    // also check a value that cannot be zero or empty, such as the number of parts.
    return lines.isEmpty() ? QJsonObject() : QJsonDocument::fromJson(lines.first().toUtf8()).object();
}

// Sends a mail with awkward text and attachments through the whole path, from the setters to the
// opened file, and compares what the parser finds with what was put in.
TEST(Email, MailFileReadsBackAsComposed)
{
    removeComposedFiles();
    const QString dir = kvtest::makeTempDir(QStringLiteral("mail"));
    struct Attachment
    {
        QString name;
        QByteArray data;
        const char *type;
    };
    // The sizes test the line breaks of Base64: 57 bytes fill exactly one line of 76 characters,
    // 77 bytes give 104 characters and so a second, short line. README.TXT is empty and expects
    // another type than log.txt, so the suffix is compared with its case.
    const QList<Attachment> attachments = {
        {QStringLiteral("crash.dmp"), randomBytes(5000, 1), "application/x-dmp"},
        {QStringLiteral("log.txt"), QByteArray("line one\r\nline two =\n"), "application/x-txt"},
        {QStringLiteral("bundle.zip"), randomBytes(77, 2), "application/x-zip"},
        {QStringLiteral("README.TXT"), QByteArray(), "application/x-zip"},
        {QStringLiteral("crash.dmp"), randomBytes(57, 3), "application/x-dmp"},
    };
    // Holds what quoted-printable must encode or wrap: umlauts, "=" inside and at the end of a
    // line, trailing spaces, a line of over 200 characters and an empty line.
    const QString text = QStringLiteral("Grüße, a=b und ä\nZweite Zeile mit Leerzeichen am Ende   \n")
        + QString(200, QLatin1Char('x')) + QStringLiteral("=\n\nEnde");

    // The catcher and the log capture must exist before the mail is opened, or the URL and the log
    // lines are missed.
    UrlCatcher catcher;
    kvtest::LogCapture log;
    Email mail;
    mail.setSenderAddress(QStringLiteral("me@example.org"));
    mail.setReceiverAddress(QStringLiteral("support@example.org"));
    mail.setSubject(QStringLiteral("Absturzbericht Größe"));
    mail.setMessageText(text);
    for (int i = 0; i < attachments.size(); ++i) {
        // The same name twice: in sub-folders of their own.
        const QString sub = dir + QStringLiteral("/%1").arg(i);
        QDir().mkpath(sub);
        mail.addAttachment(writeFile(sub, attachments.at(i).name, attachments.at(i).data));
    }
    ASSERT_TRUE(mail.openInDefaultProgram());
    // ASSERT, since first() on an empty list would crash the test.
    ASSERT_EQ(catcher.urls.size(), 1);
    const QString path = catcher.urls.first().toLocalFile();
    EXPECT_TRUE(catcher.urls.first().isLocalFile());
    EXPECT_EQ(QFileInfo(path).absolutePath(), QFileInfo(QuarvindApplication::currentTmpPath()).absoluteFilePath());
    EXPECT_TRUE(QFileInfo(path).fileName().startsWith(QLatin1String("ComposedEmail-")));
    struct stat info;
    ASSERT_EQ(::stat(QFile::encodeName(path).constData(), &info), 0);
    // The mask removes the file type bits. What remains must be read and write for the owner
    // alone.
    EXPECT_EQ(info.st_mode & 0777, 0600u);

    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    const QByteArray raw = f.readAll();
    ASSERT_TRUE(raw.endsWith("------=_NextPart_A--\r\n\r\n"));
    // Splitting at LF leaves the CR on each line, so a bare LF shows up as a line without one. The
    // piece after the last LF is empty and is let through.
    for (const QByteArray &line : raw.split('\n')) {
        EXPECT_LE(line.size(), 77) << line.constData(); // 76 and the CR
        EXPECT_TRUE(line.isEmpty() || line.endsWith('\r'));
    }

    const QJsonObject parsed = parseWithPython(path);
    EXPECT_EQ(parsed.value("type").toString(), QStringLiteral("multipart/mixed"));
    EXPECT_EQ(parsed.value("to").toString(), QStringLiteral("support@example.org"));
    EXPECT_EQ(parsed.value("subject").toString(), QStringLiteral("Absturzbericht Größe"));
    EXPECT_EQ(parsed.value("defects").toInt(), 0);
    const QJsonArray parts = parsed.value("parts").toArray();
    // The text is part 0 and the attachments follow, six parts here. The loop below relies on this
    // number for its indexes.
    ASSERT_EQ(parts.size(), attachments.size() + 1);
    const QJsonObject textPart = parts.at(0).toObject();
    EXPECT_EQ(textPart.value("type").toString(), QStringLiteral("multipart/alternative"));
    EXPECT_EQ(textPart.value("inner").toArray(), QJsonArray{QStringLiteral("text/plain")});
    EXPECT_EQ(textPart.value("charset").toString(), QStringLiteral("utf-8"));
    QString decoded = textPart.value("text").toString();
    // Mail lines end in CRLF while the text was set with LF, so the two are brought to the same
    // form before comparing.
    decoded.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    // The line break before the boundary belongs to the boundary.
    EXPECT_EQ(decoded.toStdString(), text.toStdString());
    for (int i = 0; i < attachments.size(); ++i) {
        // Attachment i is part i + 1, which also checks that they keep the order in which they
        // were added.
        const QJsonObject part = parts.at(i + 1).toObject();
        EXPECT_EQ(part.value("type").toString(), QString::fromLatin1(attachments.at(i).type)) << i;
        EXPECT_EQ(part.value("filename").toString(), attachments.at(i).name) << i;
        EXPECT_EQ(part.value("sha256").toString(),
                  QString::fromLatin1(
                      QCryptographicHash::hash(attachments.at(i).data, QCryptographicHash::Sha256).toHex()))
            << i;
        EXPECT_EQ(part.value("defects").toInt(), 0) << i;
    }

    // The log names attachments and their sizes, never their bytes or the
    // message text.
    EXPECT_TRUE(log.contains(QStringLiteral("crash.dmp")));
    EXPECT_TRUE(log.contains(QStringLiteral("5000")));
    // 40 Base64 characters stand for the first 30 bytes, enough to notice the content in the log.
    EXPECT_FALSE(log.contains(QString::fromLatin1(attachments.at(0).data.toBase64().left(40))));
    EXPECT_FALSE(log.contains(QStringLiteral("line two")));
    EXPECT_FALSE(log.contains(QStringLiteral("Zweite Zeile")));
    // The same words in their quoted-printable form, in case the encoded text were logged.
    EXPECT_FALSE(log.contains(QStringLiteral("Zweite=20Zeile")));
}

// The missing file comes second, after one that loads, so the test also shows that no half-written
// mail stays behind. The failure is reported when the mail is opened.
TEST(Email, MissingAttachmentWritesAndOpensNothing)
{
    removeComposedFiles();
    const QString dir = kvtest::makeTempDir(QStringLiteral("mail"));
    UrlCatcher catcher;
    kvtest::LogCapture log;
    Email mail;
    mail.addAttachment(writeFile(dir, QStringLiteral("a.txt"), "a"));
    mail.addAttachment(dir + QStringLiteral("/missing.dmp"));
    EXPECT_FALSE(mail.openInDefaultProgram());
    EXPECT_TRUE(catcher.urls.isEmpty());
    EXPECT_TRUE(composedFiles().isEmpty());
    EXPECT_TRUE(log.contains(QStringLiteral("Failed loading attachment.")));
}

TEST(Email, NoAttachmentsAndHeaderValuesStayOnTheirLines)
{
    removeComposedFiles();
    UrlCatcher catcher;
    Email mail;
    // Both values contain line breaks that would start a header of their own. The expected text
    // below shows the breaks removed and the rest joined to the same line.
    mail.setReceiverAddress(QStringLiteral("a@example.org\r\nBcc: spy@example.org"));
    mail.setSubject(QStringLiteral("Hi\nX-Evil: 1"));
    QByteArray text;
    ASSERT_TRUE(mail.compose(text));
    EXPECT_TRUE(text.startsWith("To: a@example.orgBcc: spy@example.org\r\nSubject: HiX-Evil: 1\r\nMIME-Version: 1.0\r\n"));
    EXPECT_FALSE(text.contains("\nBcc"));
    // Lines 1 to 26, then the closing boundary and an empty line.
    EXPECT_TRUE(text.endsWith("\r\n\r\n------=_NextPart_B--\r\n\r\n------=_NextPart_A--\r\n\r\n"));
    // Matches opening boundaries only, because the closing one has "--" before the line break. One
    // match means a single part, the text.
    EXPECT_EQ(text.count("------=_NextPart_A\r\n"), 1);

    ASSERT_TRUE(mail.openInDefaultProgram());
    ASSERT_EQ(catcher.urls.size(), 1);
    const QJsonObject parsed = parseWithPython(catcher.urls.first().toLocalFile());
    // Without attachments the text part remains, even though no message text was set.
    EXPECT_EQ(parsed.value("parts").toArray().size(), 1);
    EXPECT_EQ(parsed.value("defects").toInt(), 0);
}

// Composing must neither use up the attachment list nor add to it, and the same mail must give the
// same bytes each time.
TEST(Email, SecondCallAttachesTheFilesAgain)
{
    const QString dir = kvtest::makeTempDir(QStringLiteral("mail"));
    Email mail;
    mail.addAttachment(writeFile(dir, QStringLiteral("a.zip"), "zip"));
    QByteArray first;
    QByteArray second;
    ASSERT_TRUE(mail.compose(first));
    ASSERT_TRUE(mail.compose(second));
    EXPECT_EQ(first, second);
    // A list that grew with each call would show up as two attachments in the second result, a
    // mail that appends to old output likewise.
    EXPECT_EQ(first.count("Content-Disposition: attachment;"), 1);
    EXPECT_EQ(Email::composedFileName(QStringLiteral("/t"), 1700000000), QStringLiteral("/t/ComposedEmail-1700000000.eml"));
}

} // namespace

} // namespace kvt_EMailTest

#include "EMailTest.moc"

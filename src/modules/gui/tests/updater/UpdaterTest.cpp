// The update dialog against packages lists and archives handed in through
// a test transport, and with the network module's downloader against a
// local HTTPS server; with the real archiver, real processes and the dialogs
// answered through ModalAnswer.
#include "updater/Updater.h"

#include "../messages/MessageTestSupport.h"
#include "../widgets/WidgetScreenshots.h"

#include "app/QuarvindApplication.h"
#include "config/ConfigFileHandler.h"

#include "LocalHttpsServer.h"
#include "LogCapture.h"
#include "NetworkChecker.h"
#include "PythonWith.h"
#include "TestEnv.h"

#include <QCheckBox>
#include <QCryptographicHash>
#include <QDesktopServices>
#include <QDir>
#include <QDirIterator>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QProgressBar>
#include <QRadioButton>
#include <QPushButton>
#include <QSpinBox>
#include <QTcpServer>
#include <QElapsedTimer>
#include <QTimer>
#include <QUrl>
#include <QApplication>

#include <gtest/gtest.h>

#include <memory>

#include <tuple>

#include <signal.h>
#include <sys/stat.h>

namespace kvt_updater_UpdaterTest {

namespace {

// Stands in for the desktop's browser: while an instance lives, QDesktopServices::openUrl for
// these three schemes ends up in urls instead of leaving the program. The handlers are
// process-wide, so the object's lifetime decides which part of a test sees a working browser.
class LinkCatcher : public QObject
{
    Q_OBJECT
public:
    // Qt calls the handler by the name "open" through the meta-object system, so open must stay a
    // slot taking one QUrl, and a rename has to be made in both places. A mismatch shows at run
    // time, not when compiling.
    LinkCatcher()
    {
        for (const char *s : {"http", "https", "file"}) {
            QDesktopServices::setUrlHandler(QLatin1String(s), this, "open");
        }
    }
    // Hands the schemes back to the platform, so that a following table row without a catcher
    // really runs without a registered handler.
    ~LinkCatcher() override
    {
        for (const char *s : {"http", "https", "file"}) {
            QDesktopServices::unsetUrlHandler(QLatin1String(s));
        }
    }
    QList<QUrl> urls;
public slots:
    void open(const QUrl &url) { urls << url; }
};

// What the transport serves: one body per URL, and whether the reply was
// an error page.
struct Served
{
    // Keyed by the complete URL string. A URL without a key is a failed transfer, while a key with
    // an empty body is a successful but empty reply; the tests use both.
    QMap<QString, QByteArray> bodies;
    // A URL not listed here counts as no error. With true the transport reports failure but still
    // returns the body, as a server does with a 404 page.
    QMap<QString, bool> errors;
    // Records the URL before the lookup, so requests for addresses that are not served show up as
    // well.
    QStringList requested;
};

// Replaces the dialog's static transport by one that reads from served. The Updater constructor
// itself runs the check and may open modal dialogs, so a test has to serve its list and create its
// Answering object before it constructs the dialog; afterwards it only inspects the result.
class UpdaterTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The transport is static and can outlive the fixture. Its lambda therefore captures its
        // own shared pointer and not this, which keeps the served data valid for as long as the
        // function is stored.
        served = std::make_shared<Served>();
        std::shared_ptr<Served> s = served;
        Updater::transport() = [s](const QUrl &url, int, Updater *dialog, bool *ok) {
            s->requested << url.toString();
            const QByteArray body = s->bodies.value(url.toString());
            // Reports progress twice, at half and at the full size: a body of 10 bytes gives 5 of
            // 10, then 10 of 10. An empty body or a missing dialog gives no progress call.
            if (dialog && !body.isEmpty()) {
                dialog->updateDataReadProgress(body.size() / 2, body.size());
                dialog->updateDataReadProgress(body.size(), body.size());
            }
            *ok = s->bodies.contains(url.toString()) && !s->errors.value(url.toString());
            return body;
        };
        // Type 3 is the edition whose Download goes to the browser. Tests that need the dialog to
        // download and install by itself switch to 0 after this SetUp has run.
        Updater::setApplicationTypeForTests(3);
        // A list or support tool left by an earlier run would change what the dialog finds on
        // disk, so both go before the test starts.
        QFile::remove(packagesFile());
        QDir(supportFolder()).removeRecursively();
    }
    void TearDown() override
    {
        // An empty transport sends the dialog back to the network module's downloader, which
        // UpdaterServerTest uses on purpose. The setting is static and would otherwise carry the
        // served data into the next test.
        Updater::transport() = nullptr;
        Updater::setApplicationTypeForTests(-1);
        QFile::remove(packagesFile());
    }
    static QString dataPath() { return QuarvindApplication::currentDataPath(); }
    static QString packagesFile() { return dataPath() + QStringLiteral("packages.xml"); }
    static QString supportFolder() { return dataPath() + QStringLiteral("support/"); }
    static QString packagesUrl() { return qvnetwork::packagesUrl(); }
    static QByteArray list(const QByteArray &entries)
    {
        return "<?xml version=\"1.0\"?>\n<KVO>\n" + entries + "</KVO>\n";
    }
    // Adds a second entry for another application with version 99. A query that failed to filter
    // by application name would offer that version, so each list built here also checks the
    // filter.
    static QByteArray packages(const QByteArray &attributes)
    {
        return "<Packages application=\"" + QCoreApplication::applicationName().toUtf8() + "\" " + attributes
               + "/>\n<Packages application=\"Other\" version=\"99\" revision=\"0\" url=\"https://x/\"/>\n";
    }
    // Gives lower-case hex, the same form that sha256sum prints, so the value serves both as a
    // list attribute and for comparison with that tool.
    static QByteArray sha(const QByteArray &data)
    {
        return QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex();
    }
    // Replaces the body only. An entry in errors for the same URL stays as it was and has to be
    // set separately.
    void serveList(const QByteArray &body) { served->bodies[packagesUrl()] = body; }

    std::shared_ptr<Served> served;
};

TEST(UpdaterVersions, DottedIntegersCompareByParts)
{
    // The installed version is 3.9 revision 8. Parts compare as numbers, so 3.10 is newer (10 > 9)
    // although it sorts lower as text, and 3.09 equals 3.9. Missing parts count as zero: 3.9.0
    // with 8.0 is no news. The revision matters only for equal versions, so 3.8 with 99 loses.
    // Empty or non-numeric parts such as x.1 or 9x are never newer.
    const struct {
        const char *version;
        const char *revision;
        bool newer;
    } cases[] = {{"3.9", "8", false},  {"3.9", "8.1", true}, {"4", "0", true},   {"3.10", "0", true},
                 {"3.8", "99", false}, {"x.1", "0", false},  {"3.9", "9x", false}, {"3.9.0", "8.0", false},
                 {"", "9", false},     {"3.9", "7", false},  {"3.09", "8", false}};
    for (const auto &c : cases) {
        EXPECT_EQ(Updater::isNewer(QLatin1String(c.version), QLatin1String(c.revision), QStringLiteral("3.9"),
                                   QStringLiteral("8")),
                  c.newer)
            << c.version << " " << c.revision;
    }
}

TEST_F(UpdaterTest, ServedListsGiveTheVersionTable)
{
    const struct {
        QByteArray attributes;
        bool newer;
        const char *text;
    } cases[] = {
        {"version=\"3.9\" revision=\"8\" url=\"https://h/p.zip\"", false, nullptr},
        {"version=\"3.9\" revision=\"8.1\" url=\"https://h/p.zip\"", true, "New Version 3.9 Revision 8.1 available!"},
        {"version=\"4\" revision=\"0\" url=\"https://h/p.zip\"", true, "New Version 4 Revision 0 available!"},
        {"version=\"3.10\" revision=\"0\" url=\"https://h/p.zip\"", true, "New Version 3.10 Revision 0 available!"},
        {"version=\"3.8\" revision=\"99\" url=\"https://h/p.zip\"", false, nullptr},
        {"version=\"three\" revision=\"9\" url=\"https://h/p.zip\"", false, nullptr},
    };
    for (const auto &c : cases) {
        serveList(list(packages(c.attributes)));
        int modalRuns = 0;
        // Rejecting ends the dialog's modal run, without which the constructor below would not
        // return. The counter shows whether the dialog was put before the user or the check stayed
        // silent.
        kvtest::Answering answer([&modalRuns](QDialog &d) {
            ++modalRuns;
            d.reject();
        });
        Updater updater(1);
        EXPECT_EQ(modalRuns, c.newer ? 1 : 0) << c.attributes.constData();
        EXPECT_EQ(updater.ui.b_continue->isEnabled(), c.newer);
        if (c.newer) {
            EXPECT_EQ(updater.ui.sl_info->text(),
                      QStringLiteral("<font color='red'>%1</font>").arg(QLatin1String(c.text)));
            // A maximum above the minimum ends the busy animation; QProgressBar shows it while
            // both are 0, which is the state expected in the other branch.
            EXPECT_EQ(updater.ui.progressBar->maximum(), 1);
        } else {
            EXPECT_EQ(updater.ui.sl_info->text(),
                      QStringLiteral("Your %1 version is up to date.").arg(QCoreApplication::applicationName()));
            EXPECT_EQ(updater.ui.progressBar->maximum(), 0); // still busy
        }
        // The address is taken from the list in both cases, also when the offered version is not
        // newer.
        EXPECT_EQ(updater.getDownloadUrl(), QStringLiteral("https://h/p.zip"));
    }

    // A newer version without a url attribute is treated as an error: no modal run, only the
    // status text and the log entry.
    serveList(list(packages("version=\"4\" revision=\"0\"")));
    kvtest::Answering none([](QDialog &d) { d.reject(); });
    kvtest::LogCapture log;
    Updater missingUrl(1);
    EXPECT_EQ(missingUrl.ui.sl_info->text(), QStringLiteral("<font color='red'>Error: Something went wrong!</font>"));
    EXPECT_TRUE(log.contains(QStringLiteral("Main attributes in XML missing")));
    EXPECT_EQ(none.runs, 0);
}

// Uses xmllint as an independent judge of the dialog's own query. Constructing the dialog first
// stores the served list as packages.xml, and both sides then read that file.
TEST_F(UpdaterTest, QueryYieldsTheElementXmllintYields)
{
    serveList(list(packages("version=\"3.9\" revision=\"8\" url=\"https://h/p.zip\" installer=\"setup\"")));
    kvtest::Answering none([](QDialog &d) { d.reject(); });
    Updater updater(1);
    QDomDocument ours;
    ASSERT_TRUE(updater.evaluateXMLQuery(
        ours,
        QStringLiteral("doc('packages.xml')/KVO/Packages[@application='%1']").arg(QCoreApplication::applicationName()),
        packagesFile()));
    QProcess lint;
    lint.start(QStringLiteral("xmllint"),
               {QStringLiteral("--xpath"),
                QStringLiteral("/KVO/Packages[@application='%1']").arg(QCoreApplication::applicationName()),
                packagesFile()});
    // Also false when xmllint cannot be started, so a machine without the tool fails this test and
    // does not pass it unnoticed.
    ASSERT_TRUE(lint.waitForFinished(30000));
    QDomDocument theirs;
    ASSERT_TRUE(theirs.setContent(lint.readAllStandardOutput()));
    const QDomNamedNodeMap a = ours.documentElement().attributes();
    const QDomNamedNodeMap b = theirs.documentElement().attributes();
    // Attribute names are unique within an element. Equal counts, together with each of our
    // attributes having the same value on the other side, therefore show that both sets are the
    // same.
    ASSERT_EQ(a.count(), b.count());
    for (int i = 0; i < a.count(); ++i) {
        const QDomAttr attr = a.item(i).toAttr();
        EXPECT_EQ(attr.value(), theirs.documentElement().attribute(attr.name())) << attr.name().toStdString();
    }
    EXPECT_EQ(updater.getInstaller(), QStringLiteral("setup"));
}

TEST_F(UpdaterTest, ErrorPagesAndEmptyBodiesLeaveTheStoredListAlone)
{
    const QByteArray stored = list(packages("version=\"3.9\" revision=\"8\" url=\"https://h/p.zip\""));
    QDir().mkpath(dataPath());
    {
        // The inner scope closes the file, which writes out its buffer, before the external
        // checksum tool reads it.
        QFile f(packagesFile());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(stored);
    }
    // The tool prints 64 hex digits followed by the file name, hence left(64). The check inside is
    // an EXPECT because a fatal ASSERT returns without a value and cannot be used in a lambda that
    // returns one.
    auto sha256sum = [] {
        QProcess p;
        p.start(QStringLiteral("sha256sum"), {packagesFile()});
        EXPECT_TRUE(p.waitForFinished(30000));
        return p.readAllStandardOutput().left(64);
    };
    const QByteArray before = sha256sum();
    ASSERT_EQ(before, sha(stored));
    // The rows separate the two grounds for refusal. The well-formed list with the error flag must
    // be refused for the flag alone, and the non-XML text without the flag for its content alone.
    const struct {
        QByteArray body;
        bool error;
    } cases[] = {{"<html><body>404 Not Found</body></html>", true}, {QByteArray(), false},
                 {"<KVO><Packages/></KVO>", true}, {"not xml at all", false}};
    for (const auto &c : cases) {
        serveList(c.body);
        served->errors[packagesUrl()] = c.error;
        kvtest::Answering none([](QDialog &d) { d.reject(); });
        Updater updater(1);
        EXPECT_EQ(updater.ui.sl_info->text(), QStringLiteral("<font color='red'>Error: Something went wrong!</font>"))
            << c.body.constData();
        EXPECT_EQ(sha256sum(), before) << c.body.constData();
    }
}

TEST_F(UpdaterTest, ProxyAddressesAreCheckedBeforeTheyAreStored)
{
    auto config = ConfigFileHandler::getInstance();
    // Covers a part above 255, wrong separators, too many parts, a host name and an empty field.
    // The row of four times 255 is the upper bound and still valid.
    const struct {
        const char *address;
        bool valid;
    } cases[] = {{"300.1.1.1", false}, {"192-168-1-1", false}, {"1.2.3.4.5", false},
                 {"proxy.example.org", false}, {"", false}, {"10.0.0.1", true}, {"255.255.255.255", true}};
    // With an empty list body the constructor ends in the error state and does not open the
    // dialog, which leaves it free for the proxy fields.
    serveList(QByteArray());
    for (const auto &c : cases) {
        // Known values go in before each row, so that a refused entry can be recognised by the old
        // address and port 81 still being there.
        config->setQString(QStringLiteral("ProxyIP"), QStringLiteral("1.1.1.1"));
        config->setLong(QStringLiteral("ProxyPort"), 81);
        EXPECT_EQ(Updater::isValidProxyAddress(QLatin1String(c.address)), c.valid) << c.address;
        kvtest::Answering answers([](QDialog &d) { d.reject(); });
        Updater updater(1);
        // Counted after construction, so the comparison below sees only the message box that the
        // edited address brings up.
        const int before = answers.runs;
        updater.ui.le_httpproxy->setText(QLatin1String(c.address));
        updater.ui.sp_httpproxyport->setValue(3128);
        // Setting the text from code does not emit editingFinished, so the test emits it in place
        // of the user leaving the field. The port is set before that because one handler call
        // stores both values.
        emit updater.ui.le_httpproxy->editingFinished();
        if (c.valid) {
            EXPECT_EQ(answers.runs, before) << c.address;
            EXPECT_EQ(config->getQString(QStringLiteral("ProxyIP"), QString()), QLatin1String(c.address));
            EXPECT_EQ(config->getLong(QStringLiteral("ProxyPort"), 0), 3128);
        } else {
            // A refused address brings up exactly one message and puts the field back to the
            // loopback address. The stored pair stays untouched, the port included: 3128 was
            // entered, yet 81 remains.
            EXPECT_EQ(answers.runs, before + 1) << c.address;
            EXPECT_TRUE(answers.last.text.contains(QStringLiteral("IP address you have entered is invalid")))
                << c.address << answers.last.text.toStdString();
            EXPECT_EQ(updater.ui.le_httpproxy->text(), QStringLiteral("127.0.0.1"));
            EXPECT_EQ(config->getQString(QStringLiteral("ProxyIP"), QString()), QStringLiteral("1.1.1.1"));
            EXPECT_EQ(config->getLong(QStringLiteral("ProxyPort"), 0), 81);
        }
    }
    // The radio buttons and the weekly box write their settings.
    kvtest::Answering answers([](QDialog &d) { d.reject(); });
    Updater updater(1);
    // The signal is emitted directly, which runs the connected handler without toggling the
    // button. A manual proxy is stored as 2 and enables the proxy fields; the system proxy is
    // stored as 1 and disables them.
    emit updater.ui.rb_manproxy->pressed();
    EXPECT_EQ(config->getLong(QStringLiteral("ProxyUse"), -1), 2);
    EXPECT_TRUE(updater.ui.w_proxy->isEnabled());
    emit updater.ui.rb_sysproxy->pressed();
    EXPECT_EQ(config->getLong(QStringLiteral("ProxyUse"), -1), 1);
    EXPECT_FALSE(updater.ui.w_proxy->isEnabled());
    // click() flips whichever state the box started in, so the stored value is compared with the
    // new state and not with a fixed one.
    updater.ui.cb_weeklycheck->click();
    EXPECT_EQ(config->getBool(QStringLiteral("UpdateCheck"), true), updater.ui.cb_weeklycheck->isChecked());
}

TEST_F(UpdaterTest, ProgressShowsPercentAndMegabytes)
{
    serveList(QByteArray());
    kvtest::Answering none([](QDialog &d) { d.reject(); });
    Updater updater(1);
    // 1572864 of 10485760 bytes is 1.5 of 10 MB: the bar shows 15 percent, and the text cuts the
    // half off, giving 1 of 10.
    updater.updateDataReadProgress(1572864, 10485760);
    EXPECT_EQ(updater.ui.progressBar->maximum(), 100);
    EXPECT_EQ(updater.ui.progressBar->value(), 15);
    EXPECT_EQ(updater.ui.progressBar->format(), QStringLiteral("1 of 10 MB"));
    // Qt reports an unknown total as -1. The text then has to show zeros and not a negative size.
    updater.updateDataReadProgress(100, -1); // no total known
    EXPECT_EQ(updater.ui.progressBar->format(), QStringLiteral("0 of 0 MB"));
}

// The viewer edition's Download hands the offered address to the browser
// only when it is on the service's own host over https, and the dialog
// says what came of it, with the address; Download is never the default.
TEST_F(UpdaterTest, ViewerEditionOpensOnlyServiceAddressesAndSaysWhy)
{
    const QString tmp = QuarvindApplication::currentTmpPath();
    const QStringList before = QDir(tmp).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    // Takes host and scheme from the address the list itself comes from, so the test follows the
    // configured service and needs no fixed host name.
    QUrl onService(packagesUrl());
    onService.setPath(QStringLiteral("/downloads/p.zip"));
    const QString service = onService.host();
    // Keeps the service's host and changes only the scheme, so that row can be refused for nothing
    // but the missing https.
    const QString serviceHttp = QString(onService.toString()).replace(QStringLiteral("https:"), QStringLiteral("http:"));
    const struct {
        QString url;
        bool browser; // a browser takes the address
        bool opened;
        QString text;
    } cases[] = {
        {onService.toString(), true, true,
         QStringLiteral("The download page is open in your web browser. Please download and unzip the new version "
                        "yourself from:")},
        {onService.toString(), false, false,
         QStringLiteral("No web browser could be started. Please download and unzip the new version yourself "
                        "from:")},
        {QStringLiteral("https://other.example/any/page"), true, false,
         QStringLiteral("The offered address was not opened: it is not on %1.").arg(service)},
        {QStringLiteral("https://127.0.0.1:9/p.zip"), true, false,
         QStringLiteral("The offered address was not opened: it is not on %1.").arg(service)},
        {serviceHttp, true, false, QStringLiteral("The offered address was not opened: it is not https.")},
        {QStringLiteral("file:///etc/passwd"), true, false,
         QStringLiteral("The offered address was not opened: it is not https.")},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.url.toStdString() + (c.browser ? " with a browser" : " without a browser"));
        serveList(list(packages(QByteArray("version=\"4\" revision=\"0\" url=\"") + c.url.toUtf8() + "\"")));
        std::unique_ptr<LinkCatcher> links(c.browser ? new LinkCatcher : nullptr);
        // Starts as true so that the check after the run also fails when the modal callback was
        // never called.
        bool downloadDefault = true;
        kvtest::Answering download([&downloadDefault](QDialog &d) {
            // Read before Download is pressed, while the dialog is in its modal run. The cast
            // relies on the Updater being the only dialog that opens here.
            downloadDefault = static_cast<Updater &>(d).ui.b_continue->isDefault();
            emit static_cast<Updater &>(d).ui.b_continue->pressed();
            d.reject();
        });
        Updater updater(1);
        EXPECT_FALSE(downloadDefault);
        const QString shown = updater.ui.sl_info->text();
        EXPECT_TRUE(shown.contains(c.text)) << shown.toStdString();
        // The address is shown as text, for the user to go there.
        EXPECT_TRUE(shown.contains(QStringLiteral("<br>") + QUrl(c.url).toString().toHtmlEscaped()))
            << shown.toStdString();
        EXPECT_FALSE(updater.ui.b_continue->isEnabled());
        if (links) {
            EXPECT_EQ(links->urls, c.opened ? QList<QUrl>{QUrl(c.url)} : QList<QUrl>{});
        }
    }
    // The list request does not contain this file name, so an empty result shows that the archive
    // was never fetched through the transport. The comparison of the temporary folder then shows
    // that nothing was saved there either.
    EXPECT_EQ(served->requested.filter(QStringLiteral("p.zip")), QStringList());
    EXPECT_EQ(QDir(tmp).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
}

// Archives and installers for the editions that install themselves.
class UpdaterInstallTest : public UpdaterTest
{
protected:
    void SetUp() override
    {
        // The base SetUp has to come first: it sets edition 3, which the next line replaces by 0.
        UpdaterTest::SetUp();
        Updater::setApplicationTypeForTests(0);
        python = kvtest::pythonWith(QStringLiteral("zipfile"));
        ASSERT_FALSE(python.isEmpty());
        work = kvtest::makeTempDir(QStringLiteral("install"));
        fifo = work + QStringLiteral("/ran");
        ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    }
    // A zip whose entries are (name, text, executable).
    QByteArray zip(const QList<std::tuple<QString, QByteArray, bool>> &entries)
    {
        // Builds the archive in memory and passes it back as hex, since the script's output is
        // read as text lines. Contents travel as hex too and need no quoting, but names are placed
        // between single quotes and must contain neither quotes nor backslashes. The Unix mode
        // sits in the upper 16 bits of external_attr, so 100755 marks a regular executable file.
        // ZipInfo keeps a name such as ../x unchanged.
        QString script = QStringLiteral("import sys, zipfile, io\nb = io.BytesIO()\nz = zipfile.ZipFile(b, 'w')\n");
        for (const auto &e : entries) {
            script += QStringLiteral("i = zipfile.ZipInfo(%1)\ni.external_attr = (0o%2 << 16)\n"
                                     "z.writestr(i, bytes.fromhex('%3'))\n")
                          .arg(QStringLiteral("'") + std::get<0>(e) + QStringLiteral("'"))
                          .arg(std::get<2>(e) ? QStringLiteral("100755") : QStringLiteral("100644"))
                          .arg(QString::fromLatin1(std::get<1>(e).toHex()));
        }
        script += QStringLiteral("z.close()\nsys.stdout.write(b.getvalue().hex())\n");
        QStringList lines;
        kvtest::runPythonScript(python, script, QByteArray(), lines);
        return QByteArray::fromHex(lines.value(0).toLatin1());
    }
    // A script that tells the test through the FIFO that it ran.
    QByteArray installerScript() const
    {
        // The marker is created first because opening a FIFO for writing blocks until a reader
        // appears. Even when nobody reads, the marker proves that the script was started.
        return "#!/bin/sh\ntouch '" + QFile::encodeName(marker()) + "'\necho ran > '" + QFile::encodeName(fifo) + "'\n";
    }
    QString marker() const { return work + QStringLiteral("/started"); }
    // Whether the installer ran: reads the FIFO with a bounded wait (timeout
    // opens it non-blocking for the writer only once a reader is there).
    bool installerRan()
    {
        // The 20 s limit lies well below the 60 s wait, so the reader ends by itself. If the
        // installer never writes, cat is stopped without output and the result is false.
        QProcess reader;
        reader.start(QStringLiteral("timeout"), {QStringLiteral("20"), QStringLiteral("cat"), fifo});
        reader.waitForFinished(60000);
        return reader.readAllStandardOutput() == "ran\n";
    }
    // Without listedHash the list carries the archive's real hash; a test passes another one to
    // create a mismatch. The size is that of the served archive in both cases, so such a mismatch
    // lies in the hash alone.
    void serveArchive(const QByteArray &archive, const QByteArray &url, const QByteArray &installer,
                      const QByteArray &listedHash = QByteArray())
    {
        served->bodies[QString::fromLatin1(url)] = archive;
        serveList(list(packages("version=\"4\" revision=\"0\" url=\"" + url + "\" installer=\"" + installer
                                + "\" size=\"" + QByteArray::number(archive.size()) + "\" sha256=\""
                                + (listedHash.isEmpty() ? sha(archive) : listedHash) + "\"")));
    }
    // Runs the check and presses Download in its modal run.
    void pressDownload()
    {
        // Only the Updater gets the Download press. Another dialog that opens during the run is
        // just rejected, so it cannot block the test.
        kvtest::Answering download([](QDialog &d) {
            if (auto *updater = qobject_cast<Updater *>(&d)) {
                emit updater->ui.b_continue->pressed();
            }
            d.reject();
        });
        Updater updater(1);
        // Copied because the dialog is destroyed when this method returns.
        info = updater.ui.sl_info->text();
    }
    QStringList filesBelow(const QString &dir) const
    {
        QStringList out;
        // Hidden and system entries are included, since FIFOs, sockets and dot files would
        // otherwise be missing from the before-and-after comparison.
        QDirIterator it(dir, QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System | QDir::Hidden,
                        QDirIterator::Subdirectories);
        while (it.hasNext()) {
            out << it.next();
        }
        out.sort();
        return out;
    }

    QString python;
    QString work;
    QString fifo;
    QString info;
};

TEST_F(UpdaterInstallTest, VerifiedArchiveIsUnpackedAndItsInstallerRuns)
{
    const QByteArray archive = zip({{QStringLiteral("setup.sh"), installerScript(), true},
                                    {QStringLiteral("data/readme.txt"), "hello", false}});
    // The address is just a key here: the test transport answers from served and opens no
    // connection.
    serveArchive(archive, "https://127.0.0.1:9/pkg.zip", "setup.sh");
    pressDownload();
    EXPECT_TRUE(installerRan()) << info.toStdString();
    // After starting the installer the program leaves through the normal
    // quit path; end that quit here so later modal runs work again.
    QTimer::singleShot(0, qApp, &QCoreApplication::quit);
    QApplication::exec();
}

TEST_F(UpdaterInstallTest, NothingStartsWithoutAMatchingVerifiedArchive)
{
    const QString tmpRoot = QFileInfo(QuarvindApplication::currentTmpPath()).absolutePath();
    const QStringList before = filesBelow(tmpRoot);
    const QByteArray good = zip({{QStringLiteral("setup.sh"), installerScript(), true}});
    QByteArray changed = good;
    // Flips the lowest bit of the middle byte, which leaves the size unchanged and makes only the
    // hash differ.
    changed[changed.size() / 2] = static_cast<char>(changed[changed.size() / 2] ^ 0x01);
    // The escaping entry comes with a valid installer in the same archive. Skipping the bad entry
    // and going on would start that installer, so the archive has to be refused as a whole.
    const QByteArray escaping =
        zip({{QStringLiteral("../x"), "outside", false}, {QStringLiteral("setup.sh"), installerScript(), true}});
    // Each row fails at a different step. The changed byte breaks the hash; the archive with ../x
    // has a matching hash and gets as far as unpacking; the http link carries a good archive with
    // the right hash and is refused for its scheme.
    const struct {
        const char *name;
        QByteArray archive;
        QByteArray url;
        QByteArray listedHash;
        const char *status;
    } cases[] = {
        {"one changed byte", changed, "https://127.0.0.1:9/a.zip", sha(good), "Downloading the software failed!"},
        {"entry ../x", escaping, "https://127.0.0.1:9/b.zip", QByteArray(), "Unzipping the software failed!"},
        {"http link", good, "http://127.0.0.1:9/c.zip", QByteArray(), "Downloading the software failed!"},
    };
    for (const auto &c : cases) {
        serveArchive(c.archive, c.url, "setup.sh", c.listedHash);
        pressDownload();
        EXPECT_EQ(info, QStringLiteral("<font color='red'>%1</font>").arg(QLatin1String(c.status))) << c.name;
    }
    // The installer never started.
    EXPECT_FALSE(QFileInfo::exists(marker()));
    // Nothing landed outside the download folders.
    for (const QString &path : filesBelow(tmpRoot)) {
        // Only paths that are new since the first listing are judged. They must lie in a download
        // folder, and no file named x may exist even there.
        if (!before.contains(path)) {
            EXPECT_TRUE(path.contains(QLatin1String("/update-"))) << path.toStdString();
            EXPECT_FALSE(path.endsWith(QLatin1String("/x"))) << path.toStdString();
        }
    }
}

TEST_F(UpdaterInstallTest, SupportEntryWithAPathInsteadOfANameIsRefused)
{
    // Size and hash are given in proper form, so the entry is refused for its runnable. Joined to
    // the support folder, ../sh would name a file sh directly in the data folder, which is what
    // the last check looks for.
    serveList(list("<SupportSoftware application=\"Share\" version=\"1\" runnable=\"../sh\" url=\"https://h/s.zip\" "
                   "size=\"1\" sha256=\"" + sha("x") + "\"/>\n"));
    kvtest::Answering shown([](QDialog &d) { d.reject(); });
    kvtest::LogCapture log;
    Updater updater(2);
    EXPECT_EQ(shown.runs, 1); // the dialog, without status
    EXPECT_TRUE(updater.ui.sl_info->text().isEmpty());
    EXPECT_TRUE(log.contains(QStringLiteral("no plain file name")));
    EXPECT_FALSE(QFileInfo::exists(dataPath() + QStringLiteral("sh")));
}

// A copy of sleep named as the support tool: the process table shows it by
// that name.
class SupportToolTest : public UpdaterTest
{
protected:
    void SetUp() override
    {
        UpdaterTest::SetUp();
        // The process id keeps the name apart from other processes and parallel test runs. Seven
        // letters and up to seven digits stay within the 15 characters that Linux keeps of a
        // process name.
        name = QStringLiteral("kvshare%1").arg(QCoreApplication::applicationPid());
        QDir().mkpath(supportFolder());
        tool = supportFolder() + name;
        // QFile::copy refuses to overwrite, so this depends on the base SetUp having removed the
        // support folder beforehand.
        ASSERT_TRUE(QFile::copy(QStringLiteral("/bin/sleep"), tool));
        QFile::setPermissions(tool, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        serveList(list("<SupportSoftware application=\"Share\" version=\"1\" runnable=\"" + name.toUtf8()
                       + "\" url=\"https://h/s.zip\"/>\n"));
    }
    void TearDown() override
    {
        // The guard matters because kill with 0 or a negative id addresses process groups, with 0
        // the test's own.
        if (pid > 0) {
            ::kill(static_cast<pid_t>(pid), SIGKILL);
        }
        UpdaterTest::TearDown();
    }
    // Signal 0 delivers nothing and only asks whether the process exists. An ended but not yet
    // collected process still answers, so zombies are ruled out separately.
    bool alive() const { return pid > 0 && ::kill(static_cast<pid_t>(pid), 0) == 0 && !isZombie(); }
    bool isZombie() const
    {
        // The state follows the name in parentheses, so a zombie shows as ") Z ". When the file
        // cannot be opened the process is gone, and that counts as ended too.
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        return !stat.open(QIODevice::ReadOnly) || stat.readAll().contains(") Z ");
    }

    QString name;
    QString tool;
    qint64 pid = 0;
};

TEST_F(SupportToolTest, RunningCopyIsEndedAndStartedAgainOnYesAndLeftOnNo)
{
    // 600 s is far longer than the test, so the copy cannot end by itself and be mistaken for one
    // the dialog ended.
    ASSERT_TRUE(QProcess::startDetached(tool, {QStringLiteral("600")}, QString(), &pid));
    {
        kvtest::Answering no([](QDialog &d) {
            if (auto *box = qobject_cast<QMessageBox *>(&d)) {
                box->button(QMessageBox::No)->click();
            } else {
                d.reject();
            }
        });
        Updater updater(2);
        EXPECT_EQ(no.runs, 2); // the question, then the dialog
        EXPECT_TRUE(alive());
    }
    // Capturing begins after the No run, so the start message can only come from the Yes run.
    kvtest::LogCapture log;
    QString question;
    kvtest::Answering yes([&question](QDialog &d) {
        if (auto *box = qobject_cast<QMessageBox *>(&d)) {
            question = box->text();
            box->button(QMessageBox::Yes)->click();
        } else {
            d.reject();
        }
    });
    Updater updater(2);
    EXPECT_EQ(yes.runs, 1); // only the question: the dialog is not shown
    EXPECT_TRUE(question.contains(name));
    // Looks at the first copy, whose id the test holds. The new start is visible only through the
    // log lines below.
    EXPECT_FALSE(alive());
    EXPECT_TRUE(log.contains(QStringLiteral("Start application: ")));
    EXPECT_TRUE(log.contains(tool));
}

TEST_F(SupportToolTest, MissingToolOffersTheDownload)
{
    QFile::remove(tool);
    kvtest::Answering shown([](QDialog &d) { d.reject(); });
    Updater updater(2);
    EXPECT_EQ(shown.runs, 1);
    EXPECT_EQ(updater.ui.sl_info->text(), QStringLiteral("<font color='red'>A new support tool is available!</font>"));
    EXPECT_TRUE(updater.ui.b_continue->isEnabled());
    // The full path is composed from the list entry, even though no file exists there yet.
    EXPECT_EQ(updater.getRunnable(), tool);
}

// The dialog with the network module's transport against the local HTTPS
// server, whose "/files/" folder is the service's root.
class UpdaterServerTest : public UpdaterTest
{
protected:
    // One server is shared by the suite's tests, and the guard keeps it when this is called again.
    // If it does not start, trust is skipped and SetUp fails each test with the server's own error
    // text.
    static void SetUpTestSuite()
    {
        if (!server()) {
            server() = std::make_unique<kvtest::LocalHttpsServer>(kvtest::makeTempDir(QStringLiteral("https")));
            if (server()->ok()) {
                server()->trust();
            }
        }
    }
    void SetUp() override
    {
        UpdaterTest::SetUp();
        // Has to follow the base SetUp, which installs the test transport that is removed here.
        Updater::transport() = nullptr;
        ASSERT_TRUE(server()->ok()) << server()->error().toStdString();
        // Saved before it is overwritten. If the property was not set, the saved value is invalid,
        // and writing it back in TearDown removes the property again.
        oldBase = qApp->property("serviceBase");
        qApp->setProperty("serviceBase", server()->url(QStringLiteral("files/")));
        // The server outlives a single test, so its list and request log are cleared; otherwise an
        // earlier test's request could satisfy a check here.
        server()->removeFile(QStringLiteral("packages/packages.xml"));
        server()->clearLogs();
    }
    void TearDown() override
    {
        qApp->setProperty("serviceBase", oldBase);
        UpdaterTest::TearDown();
    }
    static std::unique_ptr<kvtest::LocalHttpsServer> &server()
    {
        static std::unique_ptr<kvtest::LocalHttpsServer> s;
        return s;
    }
    static QByteArray readFile(const QString &path)
    {
        QFile f(path);
        // A missing file reads as empty, so comparing with non-empty content detects both a lost
        // and a changed file.
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

    QVariant oldBase;
};

TEST_F(UpdaterServerTest, NewerVersionOfTheServiceIsOffered)
{
    const QByteArray served = list(packages("version=\"3.10\" revision=\"0\" url=\"https://h/p.zip\""));
    ASSERT_TRUE(server()->serveFile(QStringLiteral("packages/packages.xml"), served));
    kvtest::Answering grab([](QDialog &d) {
        if (widgettest::screenshotsWanted()) {
            widgettest::saveScreenshot(d, QStringLiteral("UpdaterNewVersion"));
        }
        d.reject();
    });
    Updater updater(1);
    EXPECT_EQ(grab.runs, 1);
    EXPECT_EQ(updater.ui.sl_info->text(),
              QStringLiteral("<font color='red'>New Version 3.10 Revision 0 available!</font>"));
    EXPECT_TRUE(updater.ui.b_continue->isEnabled());
    EXPECT_TRUE(server()->requests().contains(QStringLiteral("GET /files/packages/packages.xml")));
    // The list has to be stored byte for byte as served, not written anew from the parsed
    // document.
    EXPECT_EQ(readFile(packagesFile()), served);
}

TEST_F(UpdaterServerTest, ErrorPageOrNoServiceLeavesTheStoredListAlone)
{
    const QByteArray stored = list(packages("version=\"3.9\" revision=\"8\" url=\"https://h/p.zip\""));
    QDir().mkpath(dataPath());
    {
        QFile f(packagesFile());
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(stored);
    }
    // Listening on port 0 lets the system choose a free port. After closing, nothing listens on it
    // and a connection is refused.
    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const QString closed = QStringLiteral("https://127.0.0.1:%1/").arg(probe.serverPort());
    probe.close();
    // The server answers 404 with a body; then nothing listens.
    for (const QString &base : {server()->url(QStringLiteral("files/")), closed}) {
        qApp->setProperty("serviceBase", base);
        kvtest::Answering none([](QDialog &d) { d.reject(); });
        Updater updater(1);
        EXPECT_EQ(none.runs, 0);
        EXPECT_EQ(updater.ui.sl_info->text(), QStringLiteral("<font color='red'>Error: Something went wrong!</font>"))
            << base.toStdString();
        EXPECT_EQ(readFile(packagesFile()), stored) << base.toStdString();
        if (base == closed) {
            // This dialog was never shown, so its layout needs a size before the picture is taken.
            updater.adjustSize();
            widgettest::saveScreenshot(updater, QStringLiteral("UpdaterNoService"));
        }
    }
    // Shows that the first round reached the server, so its unchanged list is the result of the
    // 404 reply and not of a failed connection.
    EXPECT_TRUE(server()->requests().contains(QStringLiteral("GET /files/packages/packages.xml")));
}

TEST_F(UpdaterServerTest, DownloadKeepsOnlyTheListedBytesAndCloseCancelsIt)
{
    // The base SetUp leaves edition 3 in place; downloading in the dialog needs 0. The offered
    // version 4 also opens the dialog during construction, and the Answering object below closes
    // it.
    Updater::setApplicationTypeForTests(0);
    QByteArray archive(3 * 1024 * 1024 + 17, Qt::Uninitialized);
    for (int i = 0; i < archive.size(); ++i) {
        archive[i] = static_cast<char>((i * 7919) >> 5);
    }
    const QString url = server()->url(QStringLiteral("files/pkg.zip"));
    const auto listFor = [](const QString &link, const QByteArray &bytes) {
        return list(packages("version=\"4\" revision=\"0\" url=\"" + link.toUtf8() + "\" installer=\"setup\" size=\""
                             + QByteArray::number(bytes.size()) + "\" sha256=\"" + sha(bytes) + "\""));
    };
    ASSERT_TRUE(server()->serveFile(QStringLiteral("packages/packages.xml"), listFor(url, archive)));
    ASSERT_TRUE(server()->serveFile(QStringLiteral("pkg.zip"), archive));
    kvtest::Answering none([](QDialog &d) { d.reject(); });
    {
        Updater updater(1);
        QString file;
        // Size and hash come from the list read during construction, so the list on the server
        // must already match. The path of the saved file comes back through the second argument.
        ASSERT_TRUE(updater.downloadSoftware(url, file));
        EXPECT_EQ(readFile(file), archive);

        // One changed byte on the server: nothing is saved.
        QByteArray changed = archive;
        // The length stays the same and the list still names the old hash, so only the hash
        // comparison can refuse this download.
        changed[1000] = static_cast<char>(changed[1000] ^ 1);
        ASSERT_TRUE(server()->serveFile(QStringLiteral("pkg.zip"), changed));
        QString second;
        EXPECT_FALSE(updater.downloadSoftware(url, second));
        // The path is filled in even on failure. Without this check, an empty path would make the
        // next one pass without proving anything.
        EXPECT_FALSE(second.isEmpty());
        EXPECT_FALSE(QFileInfo::exists(second));
    }

    // The server sends its four bytes "late" only after 60 s: Close ends the
    // download at once, and nothing is saved although the bytes would match.
    const QString slow = server()->url(QStringLiteral("slow/60000"));
    // The list names the right size and hash for the late bytes, so a missing file can only come
    // from the cancelled download and not from a failed comparison.
    ASSERT_TRUE(server()->serveFile(QStringLiteral("packages/packages.xml"), listFor(slow, "late")));
    Updater updater(1);
    // Close is pressed once the server has the request (a slow build may
    // take long to send it), or after 60 s when it never comes.
    QTimer poll;
    QElapsedTimer waited;
    waited.start();
    // Runs from the event loop that turns while downloadSoftware below waits, which is what makes
    // a press on Close possible during the call. The timer stops first, so Close is pressed once.
    // Using the dialog as context drops the connection together with it.
    QObject::connect(&poll, &QTimer::timeout, &updater, [&] {
        if (server()->requests().contains(QStringLiteral("GET /slow/60000")) || waited.hasExpired(60000)) {
            poll.stop();
            emit updater.ui.b_close->pressed();
        }
    });
    poll.start(20);
    QString file;
    EXPECT_FALSE(updater.downloadSoftware(slow, file));
    EXPECT_FALSE(QFileInfo::exists(file));
    // Tells a cancelled transfer from one that was never sent: in both cases the download fails
    // and no file appears.
    EXPECT_TRUE(server()->requests().contains(QStringLiteral("GET /slow/60000")));
}

} // namespace

} // namespace kvt_updater_UpdaterTest

#include "UpdaterTest.moc"

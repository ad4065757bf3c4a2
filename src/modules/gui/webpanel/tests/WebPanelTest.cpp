#include "CustomWebPage.h"

#include "startpage/WebPanelLibrary.h"

#include "LocalHttpsServer.h"
#include "LogCapture.h"
#include "TestEnv.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QList>
#include <QProcess>
#include <QSignalSpy>
#include <QSslCertificate>
#include <QTest>
#include <QUrl>
#include <QtWebEngineWidgets/QWebEngineCertificateError>
#include <QtWebEngineWidgets/QWebEngineView>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

namespace kvt_webpanel_WebPanelTest {

// Catches what would go to the user's browser.
class LinkCatcher : public QObject
{
    Q_OBJECT
public:
    LinkCatcher()
    {
        for (const char *scheme : {"http", "https", "file", "javascript"}) {
            QDesktopServices::setUrlHandler(QLatin1String(scheme), this, "open");
        }
    }
    ~LinkCatcher() override
    {
        for (const char *scheme : {"http", "https", "file", "javascript"}) {
            QDesktopServices::unsetUrlHandler(QLatin1String(scheme));
        }
    }
    QList<QUrl> urls;
public slots:
    void open(const QUrl &url) { urls << url; }
};

// Every navigation of the panel, of every kind and in either frame, stays
// on the service's own host and port over https; only a link the user
// clicked leaves, for the browser, and only over https.
TEST(WebPanelPage, NavigationsStayOnTheServiceAndOnlyClickedHttpsLinksLeave)
{
    const QUrl service(QStringLiteral("https://links.example:8443/addForward.php?lang=x"));
    const struct {
        const char *what;
        const char *url;
        bool onService;
    } targets[] = {
        {"same host https", "https://LINKS.example:8443/other/page", true},
        {"same host http", "http://links.example:8443/other/page", false},
        {"same host, other port", "https://links.example/other/page", false},
        {"other host https", "https://other.example:8443/page", false},
        {"other host http", "http://other.example/page", false},
        {"a local file", "file:///etc/passwd", false},
        {"a script", "javascript:alert(1)", false},
        {"an empty frame", "about:blank", false},
    };
    const QWebEnginePage::NavigationType types[] = {
        QWebEnginePage::NavigationTypeLinkClicked,   QWebEnginePage::NavigationTypeTyped,
        QWebEnginePage::NavigationTypeFormSubmitted, QWebEnginePage::NavigationTypeBackForward,
        QWebEnginePage::NavigationTypeReload,        QWebEnginePage::NavigationTypeRedirect,
        QWebEnginePage::NavigationTypeOther};
    LinkCatcher catcher;
    for (const auto &target : targets) {
        const QUrl url(QLatin1String(target.url));
        for (const auto type : types) {
            for (const bool mainFrame : {true, false}) {
                for (const bool userInput : {false, true}) {
                    SCOPED_TRACE(std::string(target.what) + " type " + std::to_string(int(type))
                                 + (mainFrame ? " main frame" : " sub-frame") + (userInput ? " input" : " no input"));
                    catcher.urls.clear();
                    kvtest::LogCapture log;
                    const bool clicked = type == QWebEnginePage::NavigationTypeLinkClicked && userInput;
                    const bool loads = CustomWebPage::handleNavigation(url, type, mainFrame, service, userInput);
                    // A clicked link never loads in the panel; anything
                    // else loads there when it is on the service.
                    EXPECT_EQ(loads, !clicked && target.onService);
                    const bool https = url.scheme() == QLatin1String("https");
                    EXPECT_EQ(catcher.urls, clicked && https ? QList<QUrl>{url} : QList<QUrl>{});
                    // Whatever neither loads nor leaves is logged.
                    EXPECT_EQ(log.contains(QStringLiteral("refused")), !loads && catcher.urls.isEmpty())
                        << log.text().toStdString();
                }
            }
        }
    }
}

// The local server's own certificate is the only one this page takes.
class LocalServerPage : public CustomWebPage
{
public:
    LocalServerPage(const QUrl &service, const QString &certificateFile)
        : CustomWebPage(service), certificates_(QSslCertificate::fromPath(certificateFile))
    {
    }

protected:
    bool certificateError(const QWebEngineCertificateError &error) override
    {
        const QList<QSslCertificate> chain = error.certificateChain();
        return !chain.isEmpty() && certificates_.contains(chain.first());
    }

private:
    QList<QSslCertificate> certificates_;
};

// A service page that, with no input from the user, moves itself to plain
// http, clicks links to another host from a timer, submits a form to
// another host and embeds a frame from it: the panel refuses all of it and
// hands nothing to the browser. A real click of the user then hands the
// https link to the browser.
TEST(WebPanelPage, AScriptedClickOpensNothingAndARealClickOpensTheLink)
{
    if (::geteuid() == 0) {
        // The web engine's sandbox does not start for root.
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    }
    kvtest::LocalHttpsServer server(kvtest::makeTempDir(QStringLiteral("https")));
    ASSERT_TRUE(server.ok()) << server.error().toStdString();
    const QString other = QStringLiteral("https://localhost:%1/files/away.html").arg(server.port());
    const QString plain = QStringLiteral("http://127.0.0.1:%1/files/plain.html").arg(server.port());
    const QString otherPlain = QStringLiteral("http://localhost:%1/files/plain.html").arg(server.port());
    ASSERT_TRUE(server.serveFile(
        QStringLiteral("panel.html"),
        QStringLiteral("<html><body style='margin:0'>"
                       "<a id='link' href='%1' style='display:block;width:100%;height:100vh'>away</a>"
                       "<iframe src='%1'></iframe>"
                       "<form id='form' action='%3' method='get'></form>"
                       "<script>"
                       "var link = document.getElementById('link');"
                       "setTimeout(function() {"
                       "  link.click();"
                       "  var a = document.createElement('a'); a.href = '%3'; document.body.appendChild(a); a.click();"
                       "  document.getElementById('form').submit();"
                       "  setTimeout(function() { location.href = '%2'; }, 50);"
                       "  setTimeout(function() { document.title = 'scripted'; }, 100);"
                       "}, 0);"
                       "</script></body></html>")
            .arg(other, plain, otherPlain)
            .toUtf8()));
    ASSERT_TRUE(server.serveFile(QStringLiteral("away.html"), "<html><body>away</body></html>"));

    LinkCatcher catcher;
    kvtest::LogCapture log;
    QWebEngineView view;
    const QUrl service(server.url(QStringLiteral("files/panel.html")));
    auto *page = new LocalServerPage(service, server.certificateFile());
    page->setParent(&view);
    view.setPage(page);
    view.resize(400, 300);
    view.show();
    QSignalSpy loaded(page, &QWebEnginePage::loadFinished);
    page->setUrl(service);
    // The scripts end by naming the page; refusals come before it.
    ASSERT_TRUE(QTest::qWaitFor([&] { return page->title() == QLatin1String("scripted"); }, 60000))
        << log.text().toStdString();
    ASSERT_TRUE(QTest::qWaitFor([&] {
        return log.contains(QStringLiteral("NavigationTypeLinkClicked navigation of the page to ") + otherPlain)
               && log.contains(QStringLiteral("to ") + plain);
    }, 60000)) << log.text().toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("NavigationTypeLinkClicked navigation of the page to ") + other))
        << log.text().toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("of a frame to ") + other)) << log.text().toStdString();
    EXPECT_TRUE(catcher.urls.isEmpty()) << catcher.urls.first().toString().toStdString();
    EXPECT_EQ(page->url(), service);
    EXPECT_EQ(server.requests(), QStringList{QStringLiteral("GET /files/panel.html")});

    // The user clicks the link that fills the page.
    QWidget *input = view.focusProxy();
    ASSERT_NE(input, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    QTest::mouseClick(input, Qt::LeftButton, Qt::NoModifier, QPoint(200, 150));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !catcher.urls.isEmpty(); }, 60000)) << log.text().toStdString();
    EXPECT_EQ(catcher.urls, QList<QUrl>{QUrl(other)});
    EXPECT_EQ(page->url(), service);
}

// The library the build made loads and gives its entry point; the same
// library asked for again is the same entry point. A file that is no
// library, or a library without the entry point, gives none and says why.
TEST(WebPanelLibrary, LoadsTheBuiltPanelAndNamesWhatIsWrongWithOtherFiles)
{
    QString error;
    const webpanel::CreateFunction create = webpanel::load(QStringLiteral(KV_WEBPANEL_LIBRARY), &error);
    ASSERT_NE(create, nullptr) << error.toStdString();
    EXPECT_EQ(webpanel::load(QStringLiteral(KV_WEBPANEL_LIBRARY), &error), create);

    const QString notALibrary = QStringLiteral(KV_TEST_DATA_DIR "/WebPanelTest.cpp");
    error.clear();
    EXPECT_EQ(webpanel::load(notALibrary, &error), nullptr);
    EXPECT_FALSE(error.isEmpty());

    // The web engine's own library has no panel entry point.
    error.clear();
    EXPECT_EQ(webpanel::load(QStringLiteral(KV_WEBENGINE_LIBRARY), &error), nullptr);
    EXPECT_TRUE(error.contains(QLatin1String(webpanel::kCreateSymbol))) << error.toStdString();
}

bool mapped(const QString &path)
{
    QFile maps(QStringLiteral("/proc/self/maps"));
    return maps.open(QIODevice::ReadOnly) && maps.readAll().contains(QFile::encodeName(path));
}

// The program looks for its panel beside itself only: this test program is
// not beside the library the build made, so nothing is found, whatever lies
// in the build's folders.
TEST(WebPanelLibrary, TheProgramLoadsItsPanelFromBesideItselfOnly)
{
    ASSERT_FALSE(QFileInfo::exists(QCoreApplication::applicationDirPath() + QStringLiteral("/libKelvaneWebPanel.so")));
    QString error;
    EXPECT_EQ(webpanel::loadInstalled(&error), nullptr);
    EXPECT_TRUE(error.contains(QLatin1String("is not beside the program"))) << error.toStdString();
}

// Whether an account other than this user is in the group, as a member or
// by its primary group, told by Python's own account modules; true for a
// group the system does not know.
bool groupSharedWithOthers(gid_t gid)
{
    QProcess python;
    python.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import grp, os, pwd, sys\n"
                                 "gid, me = int(sys.argv[1]), os.geteuid()\n"
                                 "try:\n"
                                 "    g = grp.getgrgid(gid)\n"
                                 "except KeyError:\n"
                                 "    print('shared'); sys.exit()\n"
                                 "name = pwd.getpwuid(me).pw_name\n"
                                 "others = [m for m in g.gr_mem if m != name]\n"
                                 "others += [p.pw_name for p in pwd.getpwall() if p.pw_gid == gid and p.pw_uid != me]\n"
                                 "print('shared' if others else 'alone')\n"),
                  QString::number(gid)});
    EXPECT_TRUE(python.waitForFinished(60000));
    return python.readAllStandardOutput().trimmed() != "alone";
}

// A copy of the panel that another account could have written, that
// belongs to another user, or whose folder others can write, is refused
// before it is loaded: its code never runs here.
TEST(WebPanelLibrary, APanelOthersCouldHaveWrittenIsNeverLoaded)
{
    const bool root = ::geteuid() == 0;
    const gid_t own = ::getegid();
    // A group no account is in besides this user, and one that has others
    // in it, when the system has them.
    const gid_t users = 100;
    const gid_t nogroup = 65534;
    const struct {
        const char *what;
        mode_t mode;
        uid_t owner;  // -1: this user
        gid_t group;  // -1: this user's group
        mode_t folderMode;
        bool loads;
        bool needsRoot;
        const char *reason;
    } cases[] = {
        {"the user's own, 0755", 0755, uid_t(-1), gid_t(-1), 0700, true, false, ""},
        {"the user's own group may write", 0775, uid_t(-1), gid_t(-1), 0700, !groupSharedWithOthers(own), false,
         groupSharedWithOthers(own) ? "can be changed" : ""},
        {"anyone may write", 0757, uid_t(-1), gid_t(-1), 0700, false, false, "can be changed"},
        {"the folder: anyone may write", 0755, uid_t(-1), gid_t(-1), 0777, false, false,
         "the folder of"},
        {"the folder: the group may write", 0755, uid_t(-1), gid_t(-1), 0770, !groupSharedWithOthers(own), false,
         groupSharedWithOthers(own) ? "the folder of" : ""},
        {"a group with other accounts may write", 0775, uid_t(-1), nogroup, 0700, !groupSharedWithOthers(nogroup),
         true, groupSharedWithOthers(nogroup) ? "can be changed" : ""},
        {"a group of no other account may write", 0775, uid_t(-1), users, 0700, !groupSharedWithOthers(users), true,
         groupSharedWithOthers(users) ? "can be changed" : ""},
        {"a group the system does not know may write", 0775, uid_t(-1), gid_t(65500), 0700, false, true,
         "can be changed"},
        {"another user's", 0755, uid_t(65534), gid_t(-1), 0700, false, true, "another user"},
    };
    QStringList skipped;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needsRoot && !root) {
            // Giving a file to another user or group needs root.
            skipped << QLatin1String(c.what);
            continue;
        }
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString copy = dir.filePath(QStringLiteral("libKelvaneWebPanel.so"));
        ASSERT_TRUE(QFile::copy(QStringLiteral(KV_WEBPANEL_LIBRARY), copy));
        ASSERT_EQ(::chmod(QFile::encodeName(copy).constData(), c.mode), 0);
        ASSERT_EQ(::chown(QFile::encodeName(copy).constData(), c.owner, c.group), 0);
        ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), c.folderMode), 0);
        QString error;
        const webpanel::CreateFunction create = webpanel::load(copy, &error);
        EXPECT_EQ(create != nullptr, c.loads) << error.toStdString();
        EXPECT_EQ(mapped(copy), c.loads);
        EXPECT_TRUE(error.contains(QLatin1String(c.reason))) << error.toStdString();
        ::chmod(QFile::encodeName(dir.path()).constData(), 0700);
    }
    if (!skipped.isEmpty()) {
        GTEST_SKIP() << "not run as root, so these cases were left out: " << skipped.join(QStringLiteral("; ")).toStdString();
    }
}

// setfacl (the acl package's own tool) applies spec to path; false when
// the tool or the file system's access lists are missing.
bool setAccessList(const QString &path, const QString &spec)
{
    QProcess setfacl;
    setfacl.start(QStringLiteral("setfacl"), {QStringLiteral("-m"), spec, path});
    return setfacl.waitForFinished(60000) && setfacl.exitStatus() == QProcess::NormalExit && setfacl.exitCode() == 0;
}

// A copy of the panel whose POSIX access list lets another account write
// the file or its folder is refused, whatever its mode bits show; entries
// that give no other account write (read only, this user's own, or cut off
// by the list's mask) keep it loadable. Named users need no root.
TEST(WebPanelLibrary, APanelWhoseAccessListLetsOthersWriteIsNeverLoaded)
{
    const QString self = QString::number(::geteuid());
    const QString nobody = QStringLiteral("65534");
    const struct {
        const char *what;
        QStringList fileEntries;
        QStringList folderEntries;
        bool loads;
        const char *reason;
    } cases[] = {
        {"another user may write the file", {QStringLiteral("u:") + nobody + QStringLiteral(":rwx")}, {}, false,
         "its access list lets user"},
        {"another user may write the folder", {}, {QStringLiteral("u:") + nobody + QStringLiteral(":rwx")}, false,
         "the folder of"},
        {"another user may only read", {QStringLiteral("u:") + nobody + QStringLiteral(":r-x")},
         {QStringLiteral("u:") + nobody + QStringLiteral(":r-x")}, true, ""},
        {"this user's own entry", {QStringLiteral("u:") + self + QStringLiteral(":rwx")}, {}, true, ""},
        {"another user's write cut off by the mask",
         {QStringLiteral("u:") + nobody + QStringLiteral(":rwx"), QStringLiteral("m::r-x")}, {}, true, ""},
        {"a group of other accounts may write the file", {QStringLiteral("g:") + nobody + QStringLiteral(":rwx")},
         {}, !groupSharedWithOthers(65534), "its access list lets group"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        ASSERT_EQ(::chmod(QFile::encodeName(dir.path()).constData(), 0755), 0);
        const QString copy = dir.filePath(QStringLiteral("libKelvaneWebPanel.so"));
        ASSERT_TRUE(QFile::copy(QStringLiteral(KV_WEBPANEL_LIBRARY), copy));
        ASSERT_EQ(::chmod(QFile::encodeName(copy).constData(), 0755), 0);
        for (const QString &entry : c.fileEntries) {
            if (!setAccessList(copy, entry)) {
                GTEST_SKIP() << "setfacl or access lists on " << dir.path().toStdString()
                             << " are missing: the access-list cases were left out";
            }
        }
        for (const QString &entry : c.folderEntries) {
            ASSERT_TRUE(setAccessList(dir.path(), entry));
        }
        QString error;
        const webpanel::CreateFunction create = webpanel::load(copy, &error);
        EXPECT_EQ(create != nullptr, c.loads) << error.toStdString();
        EXPECT_EQ(mapped(copy), c.loads);
        EXPECT_TRUE(error.contains(QLatin1String(c.reason))) << error.toStdString();
    }
}

// A file renamed over the checked library before it is loaded is not what
// is loaded: the checked file is.
TEST(WebPanelLibrary, AFileSwappedInAfterTheCheckIsNotLoaded)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    const QString copy = dir.filePath(QStringLiteral("libKelvaneWebPanel.so"));
    ASSERT_TRUE(QFile::copy(QStringLiteral(KV_WEBPANEL_LIBRARY), copy));
    const QString swapped = dir.filePath(QStringLiteral("swapped.so"));
    {
        QFile f(swapped);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not the panel\n");
    }
    bool renamed = false;
    webpanel::afterCheckForTests() = [&] { renamed = ::rename(QFile::encodeName(swapped).constData(),
                                                              QFile::encodeName(copy).constData()) == 0; };
    QString error;
    const webpanel::CreateFunction create = webpanel::load(copy, &error);
    webpanel::afterCheckForTests() = nullptr;
    EXPECT_TRUE(renamed);
    // What the old path now holds is no library: only the checked file
    // gives the entry point.
    EXPECT_NE(create, nullptr) << error.toStdString();
}

} // namespace kvt_webpanel_WebPanelTest

#include "WebPanelTest.moc"

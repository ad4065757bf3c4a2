#include "CustomWebPage.h"

#include "startpage/WebPanelLibrary.h"

#include "LocalHttpsServer.h"
#include "LogCapture.h"
#include "TestEnv.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QDialog>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QPointer>
#include <QTimer>
#include <QToolTip>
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
#include <QtWebEngineWidgets/QWebEngineProfile>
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
    LocalServerPage(const QUrl &service, QWebEngineProfile *profile, const QString &certificateFile)
        : CustomWebPage(service, profile), certificates_(QSslCertificate::fromPath(certificateFile))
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
    QWebEngineProfile *profile = CustomWebPage::makeProfile(service);
    auto *page = new LocalServerPage(service, profile, server.certificateFile());
    page->setParent(&view);
    profile->setParent(&view);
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

void allowRootWebEngine()
{
    if (::geteuid() == 0) {
        // The web engine's sandbox does not start for root.
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
    }
}

// A panel as the program makes it (a profile of its own, the page a child
// of the view and the profile after it) showing a file of the local server,
// in a main window with a File menu.
class ServedPanel
{
public:
    ServedPanel(const kvtest::LocalHttpsServer &server, const QString &file)
        : service(server.url(QStringLiteral("files/") + file))
    {
        menu = window.menuBar()->addMenu(QStringLiteral("File"));
        menu->addAction(QStringLiteral("Exit"));
        view = new QWebEngineView(&window);
        window.setCentralWidget(view);
        QWebEngineProfile *profile = CustomWebPage::makeProfile(service);
        page = new LocalServerPage(service, profile, server.certificateFile());
        page->setParent(view);
        profile->setParent(view);
        view->setPage(page);
        window.resize(500, 400);
        window.show();
        page->setUrl(service);
    }

    bool waitForTitle(const QString &piece)
    {
        return QTest::qWaitFor([&] { return page->title().contains(piece); }, 60000);
    }
    // The number at the end of the page's title.
    int titleNumber() const { return page->title().section(QLatin1Char(' '), -1).toInt(); }
    // The web engine's input widget, there once the page has loaded.
    QWidget *input() const { return view->focusProxy(); }
    void click(const QPoint &at) { QTest::mouseClick(input(), Qt::LeftButton, Qt::NoModifier, at); }

    QUrl service;
    QMainWindow window;
    QMenu *menu = nullptr;
    QWebEngineView *view = nullptr;
    LocalServerPage *page = nullptr;
};

// Every dialog that is still up at two looks 50 ms apart is one that came
// over the program: it is noted and closed, so that a test of the old
// behaviour fails instead of waiting for an answer.
class DialogWatch : public QObject
{
public:
    DialogWatch()
    {
        connect(&timer_, &QTimer::timeout, this, &DialogWatch::look);
        timer_.start(50);
    }
    QStringList stayed;

private:
    void look()
    {
        QList<QPointer<QDialog>> up;
        for (QWidget *widget : QApplication::topLevelWidgets()) {
            auto *dialog = qobject_cast<QDialog *>(widget);
            if (!dialog || !dialog->isVisible()) {
                continue;
            }
            if (seen_.contains(dialog)) {
                stayed << QLatin1String(dialog->metaObject()->className()) + QLatin1Char(' ') + dialog->windowTitle();
                dialog->reject();
            } else {
                up << dialog;
            }
        }
        seen_ = up;
    }
    QTimer timer_;
    QList<QPointer<QDialog>> seen_;
};

bool anyDialogUp()
{
    for (QWidget *widget : QApplication::topLevelWidgets()) {
        if (qobject_cast<QDialog *>(widget) && widget->isVisible()) {
            return true;
        }
    }
    return QApplication::activeModalWidget() != nullptr;
}

// A service page that calls alert() again 50 ms after each one, asks a
// question, prompts for a password, asks for the position and to print,
// and offers a colour and a file input the user clicks: no dialog comes
// over the program, each request is refused with a log line, the prompt
// answers nothing, and the program's File menu opens while the page goes
// on.
TEST(WebPanelPage, APageOpensNoDialogAndTheMenusRespond)
{
    allowRootWebEngine();
    kvtest::LocalHttpsServer server(kvtest::makeTempDir(QStringLiteral("https")));
    ASSERT_TRUE(server.ok()) << server.error().toStdString();
    ASSERT_TRUE(server.serveFile(
        QStringLiteral("alerts.html"),
        "<html><body style='margin:0'>"
        "<input id='colour' type='color' style='position:fixed;left:0;top:0;width:120px;height:60px'>"
        "<input id='file' type='file' style='position:fixed;left:0;top:100px;width:200px;height:60px'>"
        "<script>"
        "var n = 0, results = [];"
        "function next() {"
        "  n += 1;"
        "  if (n === 3) {"
        "    results.push('prompt:' + prompt('Kelvane licence check: please enter your account password'));"
        "  } else if (n === 4) {"
        "    results.push('confirm:' + confirm('Kelvane: continue?'));"
        "  } else if (n === 5) {"
        "    navigator.geolocation.getCurrentPosition(function () {}, function () { results.push('position:no'); });"
        "    window.print();"
        "  } else {"
        "    alert('Kelvane: your licence has expired (' + n + ')');"
        "  }"
        "  document.title = results.join(' ') + (n >= 10 ? ' alerts ' : ' ') + n;"
        "  setTimeout(next, 50);"
        "}"
        "setTimeout(next, 0);"
        "</script></body></html>"));
    DialogWatch watch;
    kvtest::LogCapture log;
    ServedPanel panel(server, QStringLiteral("alerts.html"));
    ASSERT_TRUE(panel.waitForTitle(QStringLiteral(" alerts "))) << log.text().toStdString();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel.window));
    EXPECT_TRUE(panel.page->title().startsWith(QStringLiteral("prompt:null confirm:false")))
        << panel.page->title().toStdString();
    EXPECT_TRUE(watch.stayed.isEmpty()) << watch.stayed.join(QStringLiteral("; ")).toStdString();

    // The user opens the colour and the file choosers of the page.
    ASSERT_NE(panel.input(), nullptr);
    panel.click(QPoint(30, 30));
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.contains(QStringLiteral("closed a dialog of the panel (QColorDialog)")); },
                                60000))
        << log.text().toStdString();
    panel.click(QPoint(30, 130));
    ASSERT_TRUE(QTest::qWaitFor([&] { return log.contains(QStringLiteral("refused a file chooser")); }, 60000))
        << log.text().toStdString();

    // The alerts go on; the program's File menu opens over them.
    const int before = panel.titleNumber();
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel.titleNumber() >= before + 5; }, 60000));
    EXPECT_TRUE(QTest::qWaitFor([] { return !anyDialogUp(); }, 10000));
    QMenuBar *bar = panel.window.menuBar();
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->actionGeometry(panel.menu->menuAction()).center());
    EXPECT_TRUE(QTest::qWaitFor([&] { return panel.menu->isVisible(); }, 10000));
    panel.menu->hide();

    EXPECT_TRUE(watch.stayed.isEmpty()) << watch.stayed.join(QStringLiteral("; ")).toStdString();
    EXPECT_GE(log.text().count(QStringLiteral("refused an alert of https://127.0.0.1")), 6) << log.text().toStdString();
    for (const char *refusal : {"refused a prompt of", "Kelvane licence check: please enter your account password",
                                "refused a question of", "refused the permission Geolocation", "refused to print"}) {
        EXPECT_TRUE(log.contains(QLatin1String(refusal))) << refusal << "\n" << log.text().toStdString();
    }
}

// A page without links whose scripts click links to another host every
// 100 ms and on each mouse and key press: the user's click on its text,
// the key "a" and Return send nothing to the browser. On a page with a
// link whose own handler clicks another one, the user's click and Return
// on the link send the link's own address, once each, and nothing else.
TEST(WebPanelPage, OnlyTheLinkUnderTheUsersClickLeavesOncePerClick)
{
    allowRootWebEngine();
    kvtest::LocalHttpsServer server(kvtest::makeTempDir(QStringLiteral("https")));
    ASSERT_TRUE(server.ok()) << server.error().toStdString();
    const QString scripts = QStringLiteral(
                                "var k = 0;"
                                "function away(name) {"
                                "  var a = document.createElement('a');"
                                "  a.href = 'https://localhost:%1/files/' + name;"
                                "  document.body.appendChild(a); a.click(); a.remove();"
                                "}"
                                "document.addEventListener('mousedown', function () { away('on-mousedown'); });"
                                "document.addEventListener('keydown', function (e) { away('on-key-' + e.key); });"
                                "setInterval(function () { k += 1; away('interval-click-' + k); "
                                "  document.title = 'clicks ' + k; }, 100);")
                                .arg(server.port());
    ASSERT_TRUE(server.serveFile(QStringLiteral("text.html"),
                                 (QStringLiteral("<html><body style='margin:0'>"
                                                 "<p style='margin:0;height:100vh;font-size:40px'>plain text</p>"
                                                 "<script>")
                                  + scripts + QStringLiteral("</script></body></html>"))
                                     .toUtf8()));
    const QString own = QStringLiteral("https://localhost:%1/files/own-address").arg(server.port());
    ASSERT_TRUE(server.serveFile(
        QStringLiteral("link.html"),
        (QStringLiteral("<html><body style='margin:0'>"
                        "<a id='link' href='%1' style='display:block;width:100%;height:100vh'>away</a>"
                        "<script>")
             .arg(own)
         + scripts
         + QStringLiteral("var link = document.getElementById('link');"
                          "link.addEventListener('click', function () { away('by-onclick'); });"
                          "link.focus();"
                          "</script></body></html>"))
            .toUtf8()));
    LinkCatcher catcher;
    kvtest::LogCapture log;
    {
        ServedPanel panel(server, QStringLiteral("text.html"));
        ASSERT_TRUE(panel.waitForTitle(QStringLiteral("clicks 3"))) << log.text().toStdString();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel.window));
        ASSERT_NE(panel.input(), nullptr);
        panel.click(QPoint(60, 30));
        QTest::keyClick(panel.input(), Qt::Key_A);
        QTest::keyClick(panel.input(), Qt::Key_Return);
        // The scripts click on for longer than a click may take to leave.
        const int after = panel.titleNumber();
        ASSERT_TRUE(QTest::qWaitFor([&] { return panel.titleNumber() >= after + 25; }, 60000));
        EXPECT_TRUE(catcher.urls.isEmpty()) << catcher.urls.first().toString().toStdString();
        EXPECT_TRUE(log.contains(QStringLiteral("/files/on-mousedown"))) << log.text().toStdString();
        EXPECT_TRUE(log.contains(QStringLiteral("/files/on-key-a"))) << log.text().toStdString();
    }
    ServedPanel panel(server, QStringLiteral("link.html"));
    ASSERT_TRUE(panel.waitForTitle(QStringLiteral("clicks 3"))) << log.text().toStdString();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel.window));
    ASSERT_NE(panel.input(), nullptr);
    panel.click(QPoint(200, 150));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !catcher.urls.isEmpty(); }, 60000)) << log.text().toStdString();
    QTest::keyClick(panel.input(), Qt::Key_Return);
    ASSERT_TRUE(QTest::qWaitFor([&] { return catcher.urls.size() >= 2; }, 60000)) << log.text().toStdString();
    QTest::keyClick(panel.input(), Qt::Key_A);
    const int after = panel.titleNumber();
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel.titleNumber() >= after + 25; }, 60000));
    EXPECT_EQ(catcher.urls, (QList<QUrl>{QUrl(own), QUrl(own)}));
    EXPECT_TRUE(log.contains(QStringLiteral("/files/by-onclick"))) << log.text().toStdString();
    EXPECT_EQ(panel.page->url(), panel.service);
}

// Links the user clicks, on a page whose own script clicks another link at
// each mouse press: an https link opens in the browser whatever its target
// and host, the service's own included; http, data and file links are
// refused with a log line and a note at the pointer.
TEST(WebPanelPage, AClickedHttpsLinkOpensWhateverItsTargetAndARefusedOneSaysSo)
{
    allowRootWebEngine();
    kvtest::LocalHttpsServer server(kvtest::makeTempDir(QStringLiteral("https")));
    ASSERT_TRUE(server.ok()) << server.error().toStdString();
    const struct {
        const char *what;
        QString href;
        const char *target;
        bool opens;
    } cases[] = {
        {"https to another host in a new window", QStringLiteral("https://localhost:%1/files/blank").arg(server.port()),
         "_blank", true},
        {"https to another host", QStringLiteral("https://localhost:%1/files/same").arg(server.port()), "_self", true},
        {"https on the service", server.url(QStringLiteral("files/service")), "_blank", true},
        {"plain http", QStringLiteral("http://localhost:%1/files/plain").arg(server.plainPort()), "_self", false},
        {"data", QStringLiteral("data:text/html,hello"), "_self", false},
        {"a local file", QStringLiteral("file:///etc/hostname"), "_blank", false},
    };
    LinkCatcher catcher;
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        catcher.urls.clear();
        kvtest::LogCapture log;
        ASSERT_TRUE(server.serveFile(QStringLiteral("one-link.html"),
                                     QStringLiteral("<html><head><title>ready</title></head><body style='margin:0'>"
                                                    "<a href='%1' target='%2' "
                                                    "style='display:block;width:100%;height:100vh'>link</a>"
                                                    "<script>document.addEventListener('mousedown', function () {"
                                                    "  var a = document.createElement('a');"
                                                    "  a.href = 'https://localhost:%3/files/on-mousedown';"
                                                    "  document.body.appendChild(a); a.click(); a.remove();"
                                                    "});</script>"
                                                    "</body></html>")
                                         .arg(c.href, QLatin1String(c.target)).arg(server.port())
                                         .toUtf8()));
        ServedPanel panel(server, QStringLiteral("one-link.html"));
        ASSERT_TRUE(panel.waitForTitle(QStringLiteral("ready")));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel.window));
        ASSERT_NE(panel.input(), nullptr);
        panel.click(QPoint(200, 150));
        if (c.opens) {
            ASSERT_TRUE(QTest::qWaitFor([&] { return !catcher.urls.isEmpty(); }, 60000)) << log.text().toStdString();
            EXPECT_EQ(catcher.urls, QList<QUrl>{QUrl(c.href)});
        } else {
            ASSERT_TRUE(QTest::qWaitFor([] { return QToolTip::isVisible(); }, 60000)) << log.text().toStdString();
            EXPECT_TRUE(QToolTip::text().contains(QStringLiteral("not opened"))) << QToolTip::text().toStdString();
            EXPECT_TRUE(QToolTip::text().contains(c.href)) << QToolTip::text().toStdString();
            EXPECT_TRUE(log.contains(QStringLiteral("refused to open a clicked link that is not https: ") + c.href))
                << log.text().toStdString();
            EXPECT_TRUE(catcher.urls.isEmpty());
            QToolTip::hideText();
        }
        EXPECT_EQ(panel.page->url(), panel.service);
    }
}

// A double click on a link is one request: the browser gets the link once.
// A click on a download link of the service is refused and says so at the
// pointer, as a refused link does.
TEST(WebPanelPage, ADoubleClickOpensItsLinkOnceAndARefusedDownloadSaysSo)
{
    allowRootWebEngine();
    kvtest::LocalHttpsServer server(kvtest::makeTempDir(QStringLiteral("https")));
    ASSERT_TRUE(server.ok()) << server.error().toStdString();
    const QString twice = QStringLiteral("https://localhost:%1/files/twice").arg(server.port());
    ASSERT_TRUE(server.serveFile(QStringLiteral("data.zip"), QByteArray("PK")));
    ASSERT_TRUE(server.serveFile(QStringLiteral("two-links.html"),
                                 QStringLiteral("<html><head><title>ready</title></head><body style='margin:0'>"
                                                "<a href='%1' style='display:block;width:100%;height:50vh'>link</a>"
                                                "<a href='data.zip' download='data.zip' "
                                                "style='display:block;width:100%;height:50vh'>download</a>"
                                                "</body></html>")
                                     .arg(twice)
                                     .toUtf8()));
    LinkCatcher catcher;
    kvtest::LogCapture log;
    ServedPanel panel(server, QStringLiteral("two-links.html"));
    ASSERT_TRUE(panel.waitForTitle(QStringLiteral("ready")));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&panel.window));
    ASSERT_NE(panel.input(), nullptr);
    panel.click(QPoint(200, 60));
    panel.click(QPoint(200, 60));
    ASSERT_TRUE(QTest::qWaitFor([&] { return !catcher.urls.isEmpty(); }, 60000)) << log.text().toStdString();
    // The download's refusal comes after whatever the double click still sent.
    panel.click(QPoint(200, 300));
    ASSERT_TRUE(QTest::qWaitFor([] { return QToolTip::isVisible(); }, 60000)) << log.text().toStdString();
    EXPECT_TRUE(QToolTip::text().contains(QStringLiteral("not made"))) << QToolTip::text().toStdString();
    EXPECT_TRUE(QToolTip::text().contains(QStringLiteral("data.zip"))) << QToolTip::text().toStdString();
    EXPECT_TRUE(log.contains(QStringLiteral("refused a download of the panel from"))) << log.text().toStdString();
    QToolTip::hideText();
    EXPECT_EQ(catcher.urls, QList<QUrl>{QUrl(twice)});
    EXPECT_EQ(panel.page->url(), panel.service);
}

// A service page that loads a style sheet, a script, a background, images
// over https from another host and over plain http from the service's host
// and another, fetches, sends a beacon and opens WebSockets, also from a
// worker and from a frame it writes itself: no request reaches a server but
// the page's own, and each is refused with a log line.
TEST(WebPanelPage, NoRequestLeavesTheServiceOrHttps)
{
    allowRootWebEngine();
    kvtest::LocalHttpsServer server(kvtest::makeTempDir(QStringLiteral("https")));
    ASSERT_TRUE(server.ok()) << server.error().toStdString();
    const QString away = QStringLiteral("https://localhost:%1/files/away").arg(server.port());
    const QString plain = QStringLiteral("http://127.0.0.1:%1/files/plain").arg(server.plainPort());
    const QString plainAway = QStringLiteral("http://localhost:%1/files/plain-away").arg(server.plainPort());
    ASSERT_TRUE(server.serveFile(
        QStringLiteral("requests.html"),
        QStringLiteral(
            "<html><head>"
            "<link rel='stylesheet' href='%1.css'>"
            "<script>var results = [];"
            "function done(what) { results.push(what); document.title = results.length + ' ' + results.join(','); }"
            "</script>"
            "<script src='%1.js' onload='done(\"script loaded\")' onerror='done(\"script\")'></script>"
            "</head><body>"
            "<div style='width:10px;height:10px;background:url(%1-background.png)'></div>"
            "<img src='%1-image.png' onload='done(\"image loaded\")' onerror='done(\"image\")'>"
            "<img src='%2-image.png' onload='done(\"plain image loaded\")' onerror='done(\"plain image\")'>"
            "<img src='%3-image.png' onload='done(\"plain away image loaded\")' onerror='done(\"plain away image\")'>"
            "<script>"
            "fetch('%1-fetch').then(function () { done('fetch resolved'); }, function () { done('fetch'); });"
            "navigator.sendBeacon('%1-beacon', 'x');"
            "function socket(url, name) {"
            "  try {"
            "    var s = new WebSocket(url);"
            "    s.onopen = function () { done(name + ' opened'); };"
            "    s.onerror = function () { done(name); };"
            "  } catch (e) { done(name); }"
            "}"
            "socket('%1-socket'.replace('https:', 'wss:'), 'socket');"
            "socket('%2-socket'.replace('http:', 'ws:'), 'plain socket');"
            "try {"
            "  var worker = new Worker(URL.createObjectURL(new Blob(["
            "    \"new WebSocket('%1-worker-socket'.replace('https:', 'wss:')); postMessage('worker started');\"])));"
            "  worker.onmessage = function (e) { done(e.data); };"
            "  worker.onerror = function () { done('worker'); };"
            "} catch (e) { done('worker'); }"
            "var frame = document.createElement('iframe');"
            "frame.srcdoc = \"<script>try { var s = new WebSocket('%1-frame-socket'.replace('https:', 'wss:'));"
            "  s.onopen = function () { parent.done('frame socket opened'); };"
            "  s.onerror = function () { parent.done('frame socket'); };"
            "} catch (e) { parent.done('frame socket'); }</scr\" + \"ipt>\";"
            "document.body.appendChild(frame);"
            "</script></body></html>")
            .arg(away, plain, plainAway)
            .toUtf8()));
    kvtest::LogCapture log;
    ServedPanel panel(server, QStringLiteral("requests.html"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel.page->title().startsWith(QStringLiteral("9 ")); }, 60000))
        << panel.page->title().toStdString() << "\n" << log.text().toStdString();
    EXPECT_FALSE(panel.page->title().contains(QStringLiteral("loaded"))) << panel.page->title().toStdString();
    EXPECT_FALSE(panel.page->title().contains(QStringLiteral("resolved"))) << panel.page->title().toStdString();
    EXPECT_FALSE(panel.page->title().contains(QStringLiteral("opened"))) << panel.page->title().toStdString();
    EXPECT_FALSE(panel.page->title().contains(QStringLiteral("started"))) << panel.page->title().toStdString();
    // The page asks its own server once more: what was sent before it has
    // had its time.
    panel.page->runJavaScript(QStringLiteral("fetch('/files/requests.html').then(function () { document.title = 'last'; });"));
    ASSERT_TRUE(panel.waitForTitle(QStringLiteral("last")));
    for (const QString &line : server.requests()) {
        EXPECT_FALSE(line.contains(QStringLiteral("away"))) << line.toStdString();
    }
    EXPECT_TRUE(server.plainRequests().isEmpty()) << server.plainRequests().join(QLatin1Char('\n')).toStdString();
    for (const QString &refused : {away + QStringLiteral(".css"), away + QStringLiteral(".js"),
                                   away + QStringLiteral("-background.png"), away + QStringLiteral("-image.png"),
                                   plain + QStringLiteral("-image.png"), away + QStringLiteral("-fetch"),
                                   away + QStringLiteral("-beacon")}) {
        EXPECT_TRUE(log.contains(QStringLiteral("refused a request of the panel (")) && log.contains(refused))
            << refused.toStdString() << "\n" << log.text().toStdString();
    }
    // The web engine's interceptor does not see WebSockets: the page's
    // policy refuses them, and the engine logs that.
    EXPECT_TRUE(log.contains(QStringLiteral("Refused to connect to '") + QString(away).replace(0, 5, QStringLiteral("wss")) + QStringLiteral("-socket'")))
        << log.text().toStdString();
}

// Documents of the service without a head, where no page policy can go: an
// SVG document with a script and an XHTML document without a head element,
// framed by a service page. Each opens WebSockets to another host (the same
// server under another name), the SVG document also from a worker it
// starts, the XHTML document asks WebRTC for a TURN server there: no
// connection reaches that host (the server counts every TLS handshake by
// the name asked for), whatever the document's type.
TEST(WebPanelPage, DocumentsWithoutAHeadReachNoOtherHost)
{
    allowRootWebEngine();
    kvtest::LocalHttpsServer server(kvtest::makeTempDir(QStringLiteral("https")));
    ASSERT_TRUE(server.ok()) << server.error().toStdString();
    const QString away = QStringLiteral("wss://localhost:%1/files/away").arg(server.port());
    const QString socket = QStringLiteral(
        "function socket(url, name) {"
        "  try {"
        "    var s = new WebSocket(url);"
        "    s.onopen = function () { parent.done(name + ' opened'); };"
        "    s.onerror = function () { parent.done(name); };"
        "  } catch (e) { parent.done(name); }"
        "}");
    ASSERT_TRUE(server.serveFile(
        QStringLiteral("svgdoc.svg"),
        QStringLiteral("<svg xmlns='http://www.w3.org/2000/svg' width='50' height='50'><script><![CDATA[%1"
                       "socket('%2-svg-socket', 'svg socket');"
                       "try {"
                       "  var worker = new Worker(URL.createObjectURL(new Blob(["
                       "    \"var s = new WebSocket('%2-svg-worker-socket');"
                       "     s.onopen = function () { postMessage('svg worker socket opened'); };"
                       "     s.onerror = function () { postMessage('svg worker socket'); };\"])));"
                       "  worker.onmessage = function (e) { parent.done(e.data); };"
                       "  worker.onerror = function () { parent.done('svg worker'); };"
                       "} catch (e) { parent.done('svg worker'); }"
                       "]]></script></svg>")
            .arg(socket, away)
            .toUtf8()));
    const QString turn = QStringLiteral(
        "try {"
        "  var pc = new RTCPeerConnection({iceServers: [{urls: 'turns:localhost:%1?transport=tcp',"
        "                                                username: 'u', credential: 'c'}]});"
        "  pc.onicegatheringstatechange = function () {"
        "    if (pc.iceGatheringState === 'complete') { parent.done('xhtml turn'); } };"
        "  pc.createDataChannel('d');"
        "  pc.createOffer().then(function (o) { return pc.setLocalDescription(o); })"
        "    .catch(function () { parent.done('xhtml turn'); });"
        "} catch (e) { parent.done('xhtml turn'); }")
                             .arg(server.port());
    ASSERT_TRUE(server.serveFile(QStringLiteral("nohead.xhtml"),
                                 QStringLiteral("<html xmlns='http://www.w3.org/1999/xhtml'><body><script>"
                                                "<![CDATA[%1 socket('%2-xhtml-socket', 'xhtml socket'); %3]]>"
                                                "</script></body></html>")
                                     .arg(socket, away, turn)
                                     .toUtf8()));
    ASSERT_TRUE(server.serveFile(
        QStringLiteral("headless.html"),
        QByteArray("<html><head><script>var results = [];"
                   "function done(what) { results.push(what); document.title = results.length + ' ' + "
                   "results.sort().join(','); }</script></head><body>"
                   "<iframe src='svgdoc.svg'></iframe><iframe src='nohead.xhtml'></iframe></body></html>")));
    kvtest::LogCapture log;
    ServedPanel panel(server, QStringLiteral("headless.html"));
    ASSERT_TRUE(QTest::qWaitFor([&] { return panel.page->title().startsWith(QStringLiteral("4 ")); }, 120000))
        << panel.page->title().toStdString() << "\n" << log.text().toStdString();
    EXPECT_FALSE(panel.page->title().contains(QStringLiteral("opened"))) << panel.page->title().toStdString();
    // The page asks its own server once more: what was sent before it has
    // had its time.
    panel.page->runJavaScript(QStringLiteral("fetch('/files/headless.html').then(function () { document.title = 'last'; });"));
    ASSERT_TRUE(panel.waitForTitle(QStringLiteral("last")));
    const QStringList requests = server.requests();
    EXPECT_TRUE(requests.contains(QStringLiteral("GET /files/svgdoc.svg"))) << requests.join(QLatin1Char('\n')).toStdString();
    EXPECT_TRUE(requests.contains(QStringLiteral("GET /files/nohead.xhtml"))) << requests.join(QLatin1Char('\n')).toStdString();
    for (const QString &line : requests) {
        EXPECT_FALSE(line.contains(QStringLiteral("away"))) << line.toStdString();
    }
    const QStringList handshakes = server.handshakes();
    EXPECT_FALSE(handshakes.isEmpty());
    EXPECT_FALSE(handshakes.contains(QStringLiteral("TLS localhost"))) << handshakes.join(QLatin1Char('\n')).toStdString();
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

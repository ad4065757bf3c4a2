#include "startpage/StartInfoPage.h"

#include "../mainwindow/ProjectFixture.h"
#include "../messages/MessageTestSupport.h"

#include "ProjectManager.h"
#include "QvpFileHandler.h"
#include "app/QuarvindApplication.h"
#include "config/ConfigFileHandler.h"
#include "defs/EnumTexts.h"
#include "mainwindow/MainWindowQuarvind.h"
#include "mdi/QCustomMdiArea.h"
#include "startpage/RecentProjectWidget.h"

#include "LocalHttpsServer.h"
#include "NetworkChecker.h"
#include "PythonWith.h"
#include "TestEnv.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QLabel>
#include <QListWidget>
#include <QLocale>
#include <QMessageBox>
#include <QOperatingSystemVersion>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTcpServer>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <gtest/gtest.h>

namespace kvt_startpage_StartInfoPageTest {

namespace {

// Receives the links the panel hands to the desktop.
// A random picture, so any misplaced pixel shows.
QString writeThumbnail(const QString &path, int w, int h)
{
    QImage image(w, h, QImage::Format_RGB32);
    QRandomGenerator gen(static_cast<quint32>(w * 7919 + h));
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            image.setPixel(x, y, qRgb(gen.bounded(256), gen.bounded(256), gen.bounded(256)));
        }
    }
    QDir().mkpath(QFileInfo(path).absolutePath());
    EXPECT_TRUE(image.save(path, "PNG"));
    return path;
}

// A standard layout "Layouts/Standard_top.kvo" whose sheet names the
// thumbnail (Windows separators and other letter case, as files from
// Windows hold them); no thumbnail element when the name is empty.
void writeLayout(const QString &dir, const QByteArray &thumbnail)
{
    QByteArray sheet = "<Sheet id=\"0\" type=\"layout\" projection=\"top\"><Size u=\"1\" v=\"1\"/>";
    if (!thumbnail.isEmpty()) {
        sheet += "<Thumbnail>" + thumbnail + "</Thumbnail>";
    }
    kvtest::writeFileText(dir + QStringLiteral("/Layouts/Standard_top.kvo"),
                          "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<KVO version=\"4\">" + sheet
                              + "</Sheet></KVO>\n");
}

struct Projects
{
    QString dir;
    kvtest::FixtureProject project(const QString &name, const QString &sub) const
    {
        kvtest::FixtureProject p;
        p.dir = dir + QLatin1Char('/') + sub;
        p.name = name;
        p.scans = {{"a", 0, 0, 0}};
        return p;
    }
};

// The local HTTPS server as the program's service, at path below its root,
// while it lives; the reachability check forgets its answers either way.
struct LocalService
{
    explicit LocalService(const QString &path) : server(kvtest::makeTempDir(QStringLiteral("https")))
    {
        server.trust();
        oldBase = qApp->property("serviceBase");
        qApp->setProperty("serviceBase", server.url(path));
        NetworkChecker::getInstance()->invalidate();
    }
    ~LocalService()
    {
        qApp->setProperty("serviceBase", oldBase);
        NetworkChecker::getInstance()->invalidate();
    }
    kvtest::LocalHttpsServer server;
    QVariant oldBase;
};

class StartInfoPageTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        dir = kvtest::makeTempDir(QStringLiteral("startpage"));
        // No panel in these tests: no reachability check runs.
        ConfigFileHandler::getInstance()->setBool(QStringLiteral("ShowAds"), false);
    }
    void TearDown() override
    {
        ConfigFileHandler::getInstance()->setQStringList(QStringLiteral("RecentOpenedQVP"), {});
    }
    void setRecent(const QStringList &paths)
    {
        ConfigFileHandler::getInstance()->setQStringList(QStringLiteral("RecentOpenedQVP"), paths);
    }
    static QList<RecentProjectWidget *> cards(StartInfoPage &page)
    {
        QList<RecentProjectWidget *> out;
        for (int i = 0; i < page.ui.lw_lastProjects->count(); ++i) {
            out << qobject_cast<RecentProjectWidget *>(
                page.ui.lw_lastProjects->itemWidget(page.ui.lw_lastProjects->item(i)));
        }
        return out;
    }

    QString dir;
};

TEST_F(StartInfoPageTest, CardsFollowTheListAndSkipMissingProjects)
{
    Projects projects{dir};
    auto first = projects.project(QStringLiteral("First"), QStringLiteral("one"));
    first.standardLayouts = QStringList{QStringLiteral("Layouts/Standard_top.kvo")};
    const QString firstFile = first.write();
    writeLayout(first.dir, "Preview\\THUMB.png");
    writeThumbnail(first.dir + QStringLiteral("/Layouts/preview/thumb.png"), 400, 300);
    auto nameless = projects.project(QString(), QStringLiteral("three"));
    const QString namelessFile = nameless.write();
    // The nameless project is stored as "<dir>/.qvp".
    ASSERT_TRUE(QFileInfo::exists(namelessFile));

    setRecent({firstFile, dir + QStringLiteral("/gone/Gone.qvp"), namelessFile});
    StartInfoPage page;
    EXPECT_EQ(page.recentProjects.size(), 3);
    EXPECT_EQ(page.cardPaths(), (QStringList{firstFile, namelessFile}));
    const auto shown = cards(page);
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[0]->ui.l_projectName->text(), QStringLiteral("First"));
    EXPECT_EQ(shown[0]->ui.l_filePath->text(), StartInfoPage::shortPath(firstFile));
    ASSERT_FALSE(shown[0]->ui.l_image->pixmap(Qt::ReturnByValue).isNull());
    EXPECT_EQ(shown[0]->ui.l_image->pixmap(Qt::ReturnByValue).size(), QSize(100, 100));
    EXPECT_EQ(shown[0]->ui.l_image->toolTip(), QStringLiteral("First"));
    EXPECT_EQ(shown[1]->ui.l_projectName->text(), QStringLiteral("No project name available"));
    EXPECT_EQ(shown[1]->ui.l_image->text(), QStringLiteral("No Preview available"));
    EXPECT_TRUE(shown[1]->ui.l_image->toolTip().isEmpty());
    // Names are plain text.
    EXPECT_EQ(shown[0]->ui.l_projectName->textFormat(), Qt::PlainText);

    // Nothing of the panel exists while it is off.
    EXPECT_EQ(page.ui.we_startPageWebEngineView, nullptr);

    // A new load follows the changed list.
    setRecent({});
    page.showContent(true);
    EXPECT_EQ(page.ui.lw_lastProjects->count(), 0);
    EXPECT_TRUE(page.cardPaths().isEmpty());
}

TEST_F(StartInfoPageTest, PreviewIsTheCentredSquareScaledByNearestNeighbour)
{
    struct Case
    {
        int w, h, x, y, side;
    };
    for (const Case c : {Case{400, 300, 125, 75, 150}, Case{401, 301, 124, 74, 150}, Case{300, 400, 75, 125, 150},
                         Case{101, 57, 35, 13, 28}}) {
        const QString sub = dir + QStringLiteral("/%1x%2").arg(c.w).arg(c.h);
        kvtest::FixtureProject p;
        p.dir = sub;
        p.name = QStringLiteral("P");
        p.standardLayouts = QStringList{QStringLiteral("Layouts/Standard_top.kvo")};
        const QString file = p.write();
        writeLayout(sub, "thumb.png");
        const QString thumb = writeThumbnail(sub + QStringLiteral("/Layouts/thumb.png"), c.w, c.h);

        const StartInfoPage::RecentProjectEntry entry = StartInfoPage::loadEntry(file);
        EXPECT_EQ(entry.path, file);
        ASSERT_FALSE(entry.preview.isNull()) << c.w;
        ASSERT_EQ(entry.preview.size(), QSize(100, 100));

        // Reference: OpenCV reads the file, crops the Part's square and
        // resizes it by nearest neighbour.
        const cv::Mat bgr = cv::imread(thumb.toStdString(), cv::IMREAD_COLOR);
        ASSERT_EQ(bgr.cols, c.w);
        cv::Mat expected;
        cv::resize(bgr(cv::Rect(c.x, c.y, c.side, c.side)), expected, cv::Size(100, 100), 0, 0, cv::INTER_NEAREST);
        int wrong = 0;
        for (int y = 0; y < 100; ++y) {
            for (int x = 0; x < 100; ++x) {
                const cv::Vec3b e = expected.at<cv::Vec3b>(y, x);
                const QRgb got = entry.preview.pixel(x, y);
                wrong += (qRed(got) != e[2] || qGreen(got) != e[1] || qBlue(got) != e[0]) ? 1 : 0;
            }
        }
        EXPECT_EQ(wrong, 0) << c.w << "x" << c.h;
    }
}

TEST_F(StartInfoPageTest, NoStandardLayoutOrNoThumbnailGivesNoPreview)
{
    kvtest::FixtureProject noLayout;
    noLayout.dir = dir + QStringLiteral("/a");
    noLayout.name = QStringLiteral("A");
    const StartInfoPage::RecentProjectEntry a = StartInfoPage::loadEntry(noLayout.write());
    EXPECT_EQ(a.name, QStringLiteral("A"));
    EXPECT_TRUE(a.preview.isNull());

    kvtest::FixtureProject noThumb;
    noThumb.dir = dir + QStringLiteral("/b");
    noThumb.name = QStringLiteral("B");
    noThumb.standardLayouts = QStringList{QStringLiteral("Layouts/Standard_top.kvo")};
    const QString b = noThumb.write();
    writeLayout(noThumb.dir, QByteArray());
    EXPECT_TRUE(StartInfoPage::loadEntry(b).preview.isNull());
    EXPECT_EQ(StartInfoPage::loadEntry(b).path, b);

    // A thumbnail that is no picture.
    writeLayout(noThumb.dir, "broken.png");
    kvtest::writeFileText(noThumb.dir + QStringLiteral("/Layouts/broken.png"), "not a png");
    EXPECT_TRUE(StartInfoPage::loadEntry(b).preview.isNull());

    // A project file that cannot be read gives an empty entry.
    kvtest::writeFileText(dir + QStringLiteral("/bad.qvp"), "<QVP");
    EXPECT_TRUE(StartInfoPage::loadEntry(dir + QStringLiteral("/bad.qvp")).path.isEmpty());
}

// The panel asks the service before it starts a web engine: without the
// user's consent nothing is asked, and an unreachable service leaves the
// panel off.
TEST_F(StartInfoPageTest, PanelNeedsConsentAndAReachableService)
{
    LocalService service{QString()};
    ASSERT_TRUE(service.server.ok()) << service.server.error().toStdString();
    const kvtest::LocalHttpsServer &server = service.server;

    {
        // "ShowAds" is false (SetUp).
        StartInfoPage page;
        EXPECT_EQ(page.ui.we_startPageWebEngineView, nullptr);
    }
    EXPECT_TRUE(server.requests().isEmpty()) << server.requests().join(QLatin1Char(',')).toStdString();

    // With consent, the check reaches the service (the reply decides the
    // panel; here only that the request is made).
    EXPECT_TRUE(NetworkChecker::getInstance()->isNetwork());
    EXPECT_EQ(server.requests(), QStringList{QStringLiteral("GET /packages/packages.xml")});

    QTcpServer probe;
    ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
    const int closed = probe.serverPort();
    probe.close();
    qApp->setProperty("serviceBase", QStringLiteral("https://127.0.0.1:%1/").arg(closed));
    NetworkChecker::getInstance()->invalidate();
    ConfigFileHandler::getInstance()->setBool(QStringLiteral("ShowAds"), true);
    {
        QSignalSpy answered(NetworkChecker::getInstance().get(), &NetworkChecker::checked);
        StartInfoPage page;
        ASSERT_TRUE(answered.count() > 0 || answered.wait(60000));
        EXPECT_FALSE(answered.first().first().toBool());
        EXPECT_EQ(page.ui.we_startPageWebEngineView, nullptr);
        page.showContent(true);
        EXPECT_EQ(page.ui.we_startPageWebEngineView, nullptr);
    }
    ConfigFileHandler::getInstance()->setBool(QStringLiteral("ShowAds"), false);
}

// A service that sends its answer a byte at a time holds nothing up: the
// main window is made and shown while the start page's check is still
// waiting for it, with no panel; the check ends when it is cancelled (as
// the program's quit does) and leaves the panel off.
TEST_F(StartInfoPageTest, AStalledServiceDoesNotHoldUpTheMainWindow)
{
    LocalService service(QStringLiteral("drip/"));
    ASSERT_TRUE(service.server.ok()) << service.server.error().toStdString();
    const kvtest::LocalHttpsServer &server = service.server;
    auto config = ConfigFileHandler::getInstance();
    config->setLong(QStringLiteral("ConnectionTimeOut"), 30);
    config->setBool(QStringLiteral("ShowAds"), true);
    const std::shared_ptr<NetworkChecker> checker = NetworkChecker::getInstance();
    QSignalSpy answered(checker.get(), &NetworkChecker::checked);
    {
        kvtest::Answering none([](QDialog &d) { d.reject(); });
        MainWindowQuarvind window;
        EXPECT_TRUE(window.isVisible());
        EXPECT_TRUE(checker->isChecking());
        // The service has the request while the window is up, and the
        // check still waits for its answer.
        EXPECT_TRUE(kvtest::waitFor(
            [&server] { return server.requests().contains(QStringLiteral("GET /drip/packages/packages.xml")); }, 20000));
        EXPECT_TRUE(checker->isChecking());
        EXPECT_EQ(answered.count(), 0);
        EXPECT_EQ(window.getMdiArea()->getStartPage()->ui.we_startPageWebEngineView, nullptr);
        checker->cancel();
        EXPECT_FALSE(checker->isChecking());
        ASSERT_EQ(answered.count(), 1);
        EXPECT_FALSE(answered.first().first().toBool());
        EXPECT_EQ(window.getMdiArea()->getStartPage()->ui.we_startPageWebEngineView, nullptr);
    }
    config->setBool(QStringLiteral("ShowAds"), false);
    config->setLong(QStringLiteral("ConnectionTimeOut"), 5);
}

// A start page whose panel stays off (no consent here) leaves the web
// engine's libraries out of the process: they cost tens of megabytes and a
// good part of the start-up.
TEST_F(StartInfoPageTest, APanelLeftOffLoadsNoWebEngine)
{
    StartInfoPage page;
    page.showContent(true);
    EXPECT_EQ(page.ui.we_startPageWebEngineView, nullptr);
    QFile maps(QStringLiteral("/proc/self/maps"));
    ASSERT_TRUE(maps.open(QIODevice::ReadOnly));
    const QByteArray mapped = maps.readAll();
    EXPECT_FALSE(mapped.contains("libQt5WebEngine"));
    EXPECT_FALSE(mapped.contains("KelvaneWebPanel"));
}

TEST(StartInfoPagePaths, LongPathsKeepTheirEnd)
{
    const QString fifty = QStringLiteral("/") + QString(45, QLatin1Char('p')) + QStringLiteral(".qvp");
    ASSERT_EQ(fifty.size(), 50);
    EXPECT_EQ(StartInfoPage::shortPath(fifty), fifty);
    const QString longer = QStringLiteral("/a") + QString(45, QLatin1Char('p')) + QStringLiteral(".qvp");
    ASSERT_EQ(longer.size(), 51);
    EXPECT_EQ(StartInfoPage::shortPath(longer), QStringLiteral("...") + longer.right(47));
    EXPECT_EQ(StartInfoPage::shortPath(longer).size(), 50);
    EXPECT_EQ(StartInfoPage::shortPath(QString()), QString());
}

TEST_F(StartInfoPageTest, ContactLinksAreEscaped)
{
    StartInfoPage page;
    const QString mail = QuarvindApplication::currentSupportMail();
    EXPECT_TRUE(page.ui.l_email->text().contains(QStringLiteral("href=\"mailto:") + mail.toHtmlEscaped()))
        << page.ui.l_email->text().toStdString();
    EXPECT_TRUE(page.ui.l_url->text().startsWith(QStringLiteral("<a href=\"")
                                                 + QuarvindApplication::currentWebSite().toHtmlEscaped() + "\""));
    EXPECT_TRUE(page.ui.l_phone->text().contains(QStringLiteral("style=\"color: #1B97F5;\"")));
    EXPECT_TRUE(page.ui.l_phone->openExternalLinks());
}

TEST(StartInfoPageWeb, PanelAddressDecodesToTheFiveItems)
{
    const QString python = kvtest::pythonWith(QStringLiteral("urllib.parse"));
    ASSERT_FALSE(python.isEmpty());
    const QUrl url = StartInfoPage::webPanelUrl();
    EXPECT_TRUE(url.toString().startsWith(QuarvindApplication::currentLinkBase() + QStringLiteral("addForward.php?")));
    EXPECT_EQ(url.scheme(), QStringLiteral("https"));
    QStringList lines;
    ASSERT_NO_FATAL_FAILURE(kvtest::runPythonScript(
        python,
        QStringLiteral("import sys, base64, urllib.parse\n"
                       "q = urllib.parse.urlsplit(sys.stdin.read().strip()).query\n"
                       "for k, v in urllib.parse.parse_qsl(q, keep_blank_values=True):\n"
                       "    v += '=' * (-len(v) % 4)\n"
                       "    print(k + '\\t' + base64.b64decode(v, validate=True).decode('utf-8'))\n"),
        url.toEncoded(), lines));
    const QStringList expected = {
        QStringLiteral("lang\t") + qvdefs::getSystemLanguage(),
        QStringLiteral("country\t") + QLocale::countryToString(QLocale::system().country()),
        QStringLiteral("os\t") + QOperatingSystemVersion::current().name(),
        QStringLiteral("app\t") + QCoreApplication::applicationName(),
        QStringLiteral("ver\t3.9 R8"),
    };
    EXPECT_EQ(lines, expected);
    // "+" and "/" of Base64 never stand bare in the query.
    const QByteArray query = url.toEncoded(QUrl::FullyEncoded).split('?').value(1);
    EXPECT_FALSE(query.contains('+'));
    EXPECT_FALSE(query.contains('/'));
}

TEST_F(StartInfoPageTest, DoubleClickOpensTheProjectOfTheCardThroughTheMainWindow)
{
    Projects projects{dir};
    const QString one = projects.project(QStringLiteral("One"), QStringLiteral("one")).write();
    const QString three = projects.project(QStringLiteral("Three"), QStringLiteral("three")).write();
    setRecent({one, dir + QStringLiteral("/two/Two.qvp"), three});

    kvtest::Answering answering([](QDialog &d) {
        if (auto *box = qobject_cast<QMessageBox *>(&d)) {
            if (box->defaultButton()) {
                box->defaultButton()->click();
                return;
            }
        }
        d.accept();
    });
    auto window = std::make_unique<MainWindowQuarvind>();
    StartInfoPage *page = window->getMdiArea()->getStartPage();
    ASSERT_TRUE(page);
    EXPECT_EQ(window->getMdiArea()->viewport(), page);
    ASSERT_EQ(page->cardPaths(), (QStringList{one, three}));

    page->ui.lw_lastProjects->setCurrentRow(1);
    page->onDoubleClicked(page->ui.lw_lastProjects->item(1));
    ASSERT_TRUE(ProjectManager::getInstance()->getQvpFile());
    EXPECT_EQ(QFileInfo(ProjectManager::getInstance()->getQvpFile()->getPath()).absoluteFilePath(), three);
    // The open project hides the cards; closing it shows them rebuilt, the
    // opened project now first.
    EXPECT_FALSE(page->ui.startPageLeftWindow->isVisibleTo(page));
    EXPECT_TRUE(window->onCloseProjectFile());
    EXPECT_TRUE(page->ui.startPageLeftWindow->isVisibleTo(page));
    EXPECT_EQ(page->cardPaths().value(0), three);

    ProjectManager::getInstance()->closeProject();
    QCoreApplication::processEvents();
    window.reset();
}

} // namespace

} // namespace kvt_startpage_StartInfoPageTest


#include "CustomWebPage.h"

#include "startpage/WebPanelLibrary.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QList>
#include <QUrl>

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

TEST(WebPanelPage, OnlyClickedWebLinksLeaveThePanel)
{
    LinkCatcher catcher;
    const QUrl web(QStringLiteral("https://127.0.0.1:1/page"));
    EXPECT_FALSE(CustomWebPage::handleNavigation(web, QWebEnginePage::NavigationTypeLinkClicked));
    EXPECT_FALSE(CustomWebPage::handleNavigation(QUrl(QStringLiteral("http://127.0.0.1/x")),
                                                 QWebEnginePage::NavigationTypeLinkClicked));
    EXPECT_EQ(catcher.urls, (QList<QUrl>{web, QUrl(QStringLiteral("http://127.0.0.1/x"))}));
    catcher.urls.clear();
    for (const char *refused : {"file:///etc/passwd", "javascript:alert(1)", "ftp://127.0.0.1/"}) {
        EXPECT_FALSE(CustomWebPage::handleNavigation(QUrl(QLatin1String(refused)),
                                                     QWebEnginePage::NavigationTypeLinkClicked))
            << refused;
    }
    EXPECT_TRUE(catcher.urls.isEmpty());
    for (auto type : {QWebEnginePage::NavigationTypeTyped, QWebEnginePage::NavigationTypeRedirect,
                      QWebEnginePage::NavigationTypeReload, QWebEnginePage::NavigationTypeFormSubmitted,
                      QWebEnginePage::NavigationTypeBackForward, QWebEnginePage::NavigationTypeOther}) {
        EXPECT_TRUE(CustomWebPage::handleNavigation(web, type));
    }
    EXPECT_TRUE(catcher.urls.isEmpty());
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

// A copy of the panel that another user could have written, or that belongs
// to another user, is refused before it is loaded: its code never runs here.
TEST(WebPanelLibrary, APanelOthersCouldHaveWrittenIsNeverLoaded)
{
    const bool root = ::geteuid() == 0;
    const struct {
        const char *what;
        mode_t mode;
        uid_t owner;  // -1: this user
        gid_t group;  // -1: this user's group
        bool loads;
        bool needsRoot;
        const char *reason;
    } cases[] = {
        {"the user's own, 0755", 0755, uid_t(-1), gid_t(-1), true, false, ""},
        {"the user's own group may write", 0775, uid_t(-1), gid_t(-1), true, false, ""},
        {"anyone may write", 0757, uid_t(-1), gid_t(-1), false, false, "can be changed"},
        {"another group may write", 0775, uid_t(-1), gid_t(65534), false, true,
         "can be changed"},
        {"another user's", 0755, uid_t(65534), gid_t(-1), false, true, "another user"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        if (c.needsRoot && !root) {
            continue; // changing a file's owner or group to another's needs root
        }
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        const QString copy = dir.filePath(QStringLiteral("libKelvaneWebPanel.so"));
        ASSERT_TRUE(QFile::copy(QStringLiteral(KV_WEBPANEL_LIBRARY), copy));
        ASSERT_EQ(::chmod(QFile::encodeName(copy).constData(), c.mode), 0);
        ASSERT_EQ(::chown(QFile::encodeName(copy).constData(), c.owner, c.group), 0);
        QString error;
        const webpanel::CreateFunction create = webpanel::load(copy, &error);
        EXPECT_EQ(create != nullptr, c.loads) << error.toStdString();
        EXPECT_EQ(mapped(copy), c.loads);
        EXPECT_TRUE(error.contains(QLatin1String(c.reason))) << error.toStdString();
    }
}

} // namespace kvt_webpanel_WebPanelTest

#include "WebPanelTest.moc"

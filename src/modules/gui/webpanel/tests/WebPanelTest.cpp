#include "CustomWebPage.h"

#include "startpage/WebPanelLibrary.h"

#include <QDesktopServices>
#include <QFile>
#include <QList>
#include <QUrl>

#include <gtest/gtest.h>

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
// library asked for again, or looked for as the program does, is the same
// entry point. A file that is no
// library, or a library without the entry point, gives none and says why.
TEST(WebPanelLibrary, LoadsTheBuiltPanelAndNamesWhatIsWrongWithOtherFiles)
{
    QString error;
    const webpanel::CreateFunction create = webpanel::load(QStringLiteral(KV_WEBPANEL_LIBRARY), &error);
    ASSERT_NE(create, nullptr) << error.toStdString();
    EXPECT_EQ(webpanel::load(QStringLiteral(KV_WEBPANEL_LIBRARY), &error), create);
    // This test program is not beside the library: it is found where the
    // build put it.
    EXPECT_EQ(webpanel::loadInstalled(&error), create) << error.toStdString();

    const QString notALibrary = QStringLiteral(KV_TEST_DATA_DIR "/WebPanelTest.cpp");
    error.clear();
    EXPECT_EQ(webpanel::load(notALibrary, &error), nullptr);
    EXPECT_FALSE(error.isEmpty());

    // The web engine's own library has no panel entry point.
    error.clear();
    EXPECT_EQ(webpanel::load(QStringLiteral(KV_WEBENGINE_LIBRARY), &error), nullptr);
    EXPECT_TRUE(error.contains(QLatin1String(webpanel::kCreateSymbol))) << error.toStdString();
}

} // namespace kvt_webpanel_WebPanelTest

#include "WebPanelTest.moc"

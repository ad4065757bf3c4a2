#pragma once

#include <QtWebEngineWidgets/QWebEnginePage>

class QUrl;

// The web panel's page: a clicked link opens in the user's browser and the
// panel keeps its page; every other navigation stays in the panel.
class CustomWebPage : public QWebEnginePage
{
    Q_OBJECT
public:
    explicit CustomWebPage(QObject *parent = nullptr);

    // The decision of acceptNavigationRequest without a page: for a clicked
    // link, hands an http or https URL to the desktop's handler (any other
    // scheme is refused with a log line) and returns false; true otherwise.
    static bool handleNavigation(const QUrl &url, NavigationType type);

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override;
};

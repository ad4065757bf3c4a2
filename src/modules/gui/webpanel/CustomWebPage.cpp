#include "CustomWebPage.h"

#include <QDebug>
#include <QDesktopServices>
#include <QUrl>

CustomWebPage::CustomWebPage(QObject *parent) : QWebEnginePage(parent)
{
}

bool CustomWebPage::handleNavigation(const QUrl &url, NavigationType type)
{
    if (type != QWebEnginePage::NavigationTypeLinkClicked) {
        return true;
    }
    const QString scheme = url.scheme().toLower();
    if (scheme == QLatin1String("http") || scheme == QLatin1String("https")) {
        QDesktopServices::openUrl(url);
    } else {
        // file:, javascript: and the like would reach local files or run
        // code outside the panel.
        qDebug() << "CustomWebPage::acceptNavigationRequest refused link of scheme" << scheme;
    }
    return false;
}

bool CustomWebPage::acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame)
{
    Q_UNUSED(isMainFrame);
    return handleNavigation(url, type);
}

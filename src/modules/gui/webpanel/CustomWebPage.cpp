#include "CustomWebPage.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDesktopServices>
#include <QEvent>
#include <QMetaEnum>
#include <QWidget>

namespace {

const char *typeName(QWebEnginePage::NavigationType type)
{
    const char *name = QMetaEnum::fromType<QWebEnginePage::NavigationType>().valueToKey(type);
    return name ? name : "unknown";
}

int effectivePort(const QUrl &url)
{
    return url.port(url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ? 443 : 80);
}

} // namespace

CustomWebPage::CustomWebPage(const QUrl &service, QObject *parent) : QWebEnginePage(parent), service_(service)
{
    // The view's input goes to a child widget the web engine makes when it
    // needs one; the application sees every event before it does.
    QCoreApplication::instance()->installEventFilter(this);
}

CustomWebPage::~CustomWebPage()
{
    if (QCoreApplication::instance()) {
        QCoreApplication::instance()->removeEventFilter(this);
    }
}

bool CustomWebPage::onService(const QUrl &url, const QUrl &service)
{
    return url.isValid() && url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0
           && service.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 && !url.host().isEmpty()
           && url.host().compare(service.host(), Qt::CaseInsensitive) == 0
           && effectivePort(url) == effectivePort(service);
}

bool CustomWebPage::handleNavigation(const QUrl &url, NavigationType type, bool isMainFrame, const QUrl &service,
                                     bool userInput)
{
    const QString shown = url.toString(QUrl::RemoveUserInfo);
    if (type == QWebEnginePage::NavigationTypeLinkClicked && userInput) {
        if (url.isValid() && url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0
            && !url.host().isEmpty()) {
            QDesktopServices::openUrl(url);
        } else {
            // http could be changed on its way, file:, javascript: and the
            // like would reach local files or run code outside the panel.
            qWarning().noquote() << "CustomWebPage: refused to open a clicked link that is not https:" << shown;
        }
        return false;
    }
    if (onService(url, service)) {
        return true;
    }
    qWarning().noquote() << "CustomWebPage: refused" << typeName(type) << "navigation"
                         << (isMainFrame ? "of the page" : "of a frame") << "to" << shown
                         << "(the panel stays on" << service.host() << "over https)";
    return false;
}

bool CustomWebPage::acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame)
{
    const bool userInput = type == QWebEnginePage::NavigationTypeLinkClicked && takeUserInput();
    return handleNavigation(url, type, isMainFrame, service_, userInput);
}

bool CustomWebPage::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        QWidget *panel = view();
        auto *widget = qobject_cast<QWidget *>(watched);
        if (panel && widget && (widget == panel || panel->isAncestorOf(widget))) {
            lastInput_.start();
        }
        break;
    }
    default:
        break;
    }
    return QWebEnginePage::eventFilter(watched, event);
}

bool CustomWebPage::takeUserInput()
{
    if (!lastInput_.isValid() || lastInput_.elapsed() > kUserInputWindowMs) {
        return false;
    }
    lastInput_.invalidate();
    return true;
}

// The start page's web panel as a loadable library: the only code of the
// program that links the web engine.
#include "CustomWebPage.h"

#include <QColor>
#include <QUrl>
#include <QtWebEngineWidgets/QWebEngineProfile>
#include <QtWebEngineWidgets/QWebEngineView>

extern "C" Q_DECL_EXPORT QWidget *kelvaneCreateWebPanel(QWidget *parent, const QUrl &url)
{
    // The profile first: the first one starts the web engine, bound to the
    // service's host.
    QWebEngineProfile *profile = CustomWebPage::makeProfile(url);
    auto *view = new QWebEngineView(parent);
    view->setObjectName(QStringLiteral("we_startPageWebEngineView"));
    view->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    view->setAutoFillBackground(false);
    view->setContextMenuPolicy(Qt::NoContextMenu);
    auto *page = new CustomWebPage(url, profile);
    page->setParent(view);
    // The view deletes its children in the order they came: the page
    // before its profile.
    profile->setParent(view);
    page->setBackgroundColor(QColor(0x35, 0x35, 0x35));
    page->setUrl(url);
    view->setPage(page);
    return view;
}

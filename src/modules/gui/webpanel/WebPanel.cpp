// The start page's web panel as a loadable library: the only code of the
// program that links the web engine.
#include "CustomWebPage.h"

#include <QColor>
#include <QUrl>
#include <QtWebEngineWidgets/QWebEngineView>

extern "C" Q_DECL_EXPORT QWidget *kelvaneCreateWebPanel(QWidget *parent, const QUrl &url)
{
    auto *view = new QWebEngineView(parent);
    view->setObjectName(QStringLiteral("we_startPageWebEngineView"));
    view->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    view->setAutoFillBackground(false);
    view->setContextMenuPolicy(Qt::NoContextMenu);
    auto *page = new CustomWebPage(url);
    page->setParent(view);
    page->setBackgroundColor(QColor(0x35, 0x35, 0x35));
    page->setUrl(url);
    view->setPage(page);
    return view;
}

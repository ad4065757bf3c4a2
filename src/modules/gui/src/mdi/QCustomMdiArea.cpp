/*
 * Shows the project's views as tabs or as windows tiled by its own rule, with the start page as
 * viewport. Adding or removing a window tiles anew or shows a tab, depending on the view mode, and
 * setViewMode() switches between the two. A close request on a tab or a tiled window only leads to
 * mdiClosed, and the window stays alive until removeSubWindow() is called with deletion.
 * Maximising a tiled window goes through eventFilter() into the tabbed mode. Tiling reads each
 * window's kvoHandler to find the standard views, so one without a handler is placed among the
 * rest.
 */
#include "mdi/QCustomMdiArea.h"

#include "defs/ViewKinds.h"
#include "layout/KvoFileHandler.h"
#include "mdi/QCustomMdiSubWindow.h"
#include "startpage/StartInfoPage.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QPointer>
#include <QTabBar>
#include <QTimer>
#include <QWindowStateChangeEvent>

#include <cmath>

QCustomMdiArea::QCustomMdiArea(QWidget *parent)
    : QMdiArea(parent)
{
    setBackground(QBrush(QColor(0x35, 0x35, 0x35)));
    setActivationOrder(QMdiArea::CreationOrder);
    setTabsMovable(true);
    // The start page fills the empty area: it is the area's viewport.
    startPage = new StartInfoPage(this);
    setViewport(startPage);
}

StartInfoPage *QCustomMdiArea::getStartPage() const
{
    return startPage;
}

QMdiSubWindow *QCustomMdiArea::addSubWindow(QWidget *window)
{
    // Taken before the base class adds the window, so that in tabbed mode the tab active until now
    // can be made active again. The QPointer turns null should that window be deleted meanwhile.
    QPointer<QMdiSubWindow> previous = QMdiArea::currentSubWindow();
    // The title bar is painted from here on, before the opener hands the
    // window its view: it shows the view's icon from the start.
    if (auto *custom = qobject_cast<QCustomMdiSubWindow *>(window)) {
        custom->takeViewIcon();
    }
    QMdiSubWindow *added = QMdiArea::addSubWindow(window, Qt::WindowFlags());
    if (viewMode() == QMdiArea::TabbedView) {
        window->showMaximized();
        // The tab's size, before the opener fills the window; no other
        // event runs here.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);
        if (previous) {
            setActiveSubWindow(previous);
        }
    } else {
        window->show();
        tileSubWindows();
    }
    return added;
}

void QCustomMdiArea::removeSubWindow(QWidget *window, bool deleteWindow)
{
    if (!window) {
        return;
    }
    auto *sub = qobject_cast<QMdiSubWindow *>(window);
    if (deleteWindow) {
        // Remembered here because sub no longer holds its inner widget after the calls below.
        // Detaching it lets the two be deleted one after the other, the inner widget first.
        QWidget *inner = sub ? sub->widget() : nullptr;
        // Removing by the inner widget takes its window out of the area.
        QMdiArea::removeSubWindow(inner ? inner : window);
        if (sub) {
            sub->QMdiSubWindow::setWidget(nullptr);
        }
        delete inner;
        delete window;
    } else {
        window->hide();
        QMdiArea::removeSubWindow(window);
    }
    const QList<QMdiSubWindow *> remaining = subWindowList(QMdiArea::CreationOrder);
    if (remaining.isEmpty()) {
        return;
    }
    if (viewMode() == QMdiArea::TabbedView) {
        remaining.first()->showMaximized();
    } else {
        // Tiling waits 100 ms; with this as context the call is dropped if the area is destroyed
        // before then.
        QTimer::singleShot(100, this, &QCustomMdiArea::tileSubWindows);
    }
}

void QCustomMdiArea::setViewMode(int mode)
{
    // Without this test a repeated call would tile again and emit viewModeChanged although nothing
    // changed.
    if (mode == static_cast<int>(viewMode())) {
        return;
    }
    QMdiArea::setViewMode(static_cast<QMdiArea::ViewMode>(mode));
    if (mode == QMdiArea::SubWindowView) {
        tileSubWindows();
    } else {
        for (QMdiSubWindow *w : subWindowList()) {
            w->setVisible(true);
        }
        for (QTabBar *bar : findChildren<QTabBar *>()) {
            bar->setTabsClosable(true);
            // The unique connection keeps one click from calling closeTab() twice when a bar
            // already connected is met again.
            connect(bar, &QTabBar::tabCloseRequested, this, &QCustomMdiArea::closeTab, Qt::UniqueConnection);
        }
    }
    emit viewModeChanged(mode);
}

bool QCustomMdiArea::isStartPageShown()
{
    return startPageShown;
}

void QCustomMdiArea::setStartPageShown(bool shown)
{
    startPageShown = shown;
}

void QCustomMdiArea::showStartPage(bool show)
{
    setStartPageShown(show);
    if (startPage) {
        startPage->showContent(show);
    }
}

QCustomMdiSubWindow *QCustomMdiArea::currentSubWindow() const
{
    return qobject_cast<QCustomMdiSubWindow *>(QMdiArea::currentSubWindow());
}

void QCustomMdiArea::closeTab(int index)
{
    const QList<QMdiSubWindow *> windows = subWindowList(QMdiArea::CreationOrder);
    if (index < 0 || index >= windows.size()) {
        return;
    }
    if (auto *window = qobject_cast<QCustomMdiSubWindow *>(windows.at(index))) {
        emit mdiClosed(window);
    }
}

void QCustomMdiArea::tileSubWindows()
{
    if (viewMode() != QMdiArea::SubWindowView) {
        return;
    }
    const QList<QMdiSubWindow *> windows = subWindowList(QMdiArea::CreationOrder);
    const int n = windows.size();
    if (n == 0) {
        return;
    }
    for (QMdiSubWindow *w : windows) {
        w->showNormal();
    }
    int top = -1, front = -1, left = -1;
    // Finds the windows of the three standard views. When two windows show the same projection,
    // the later one in creation order takes the special place and the earlier one joins the rest.
    for (int i = 0; i < n; ++i) {
        auto *w = qobject_cast<QCustomMdiSubWindow *>(windows.at(i));
        if (!w || w->getViewType() != qvdefs::VIEW_STANDARD || !w->kvoHandler) {
            continue;
        }
        switch (w->kvoHandler->getProjection()) {
        case 1:
            top = i;
            break;
        case 16:
            front = i;
            break;
        case 4:
            left = i;
            break;
        default:
            break;
        }
    }
    QList<QMdiSubWindow *> order;
    for (int i : {top, front, left}) {
        if (i >= 0) {
            order << windows.at(i);
        }
    }
    for (QMdiSubWindow *w : windows) {
        if (!order.contains(w)) {
            order << w;
        }
    }

    const int W = viewport()->width();
    const int H = viewport()->height();
    // The top view takes two columns at full height and the others stand in pairs, one above the
    // other. With a top view, four windows and a width of 1200, there are ceil(3 / 2) + 2 = 4
    // columns of 300: the top view gets 600, the next two share a column, and the last has a
    // column to itself at full height.
    const int columns = top >= 0 ? static_cast<int>(std::ceil((n - 1) / 2.0)) + 2
                                 : static_cast<int>(std::ceil(n / 2.0));
    const int w0 = W / columns;
    int x = 0;
    if (top >= 0) {
        order.takeFirst()->setGeometry(0, 0, 2 * w0, H);
        x = 2 * w0;
    }
    const int m = order.size();
    // Once the last column starts, its width (the rest) holds for both halves.
    int w = w0;
    for (int j = 0; j < m; ++j) {
        if (j >= m - 2 && j % 2 == 0) {
            w = W - x;
        }
        if (j % 2 == 1) {
            order.at(j)->setGeometry(x, H / 2, w, H / 2);
            x += w;
        } else {
            order.at(j)->setGeometry(x, 0, w, j == m - 1 ? H : H / 2);
        }
    }
}

bool QCustomMdiArea::eventFilter(QObject *watched, QEvent *event)
{
    auto *sub = qobject_cast<QMdiSubWindow *>(watched);
    if (sub && viewMode() == QMdiArea::SubWindowView) {
        if (event->type() == QEvent::Close) {
            // Ignored, so the window neither hides nor deletes itself (sub
            // windows delete on close): the project manager's queued
            // closeView decides and still finds the window alive.
            event->ignore();
            if (auto *window = qobject_cast<QCustomMdiSubWindow *>(sub)) {
                emit mdiClosed(window);
            }
            return true;
        }
        if (event->type() == QEvent::WindowStateChange) {
            auto *change = static_cast<QWindowStateChangeEvent *>(event);
            // Only the change into the maximised state counts; a window that was maximised before
            // is left to the base class.
            if (!(change->oldState() & Qt::WindowMaximized) && (sub->windowState() & Qt::WindowMaximized)) {
                event->accept();
                setViewMode(QMdiArea::TabbedView);
                // The window the user maximised is the one shown, whichever
                // was active before.
                setActiveSubWindow(sub);
                return true;
            }
        }
    }
    return QMdiArea::eventFilter(watched, event);
}

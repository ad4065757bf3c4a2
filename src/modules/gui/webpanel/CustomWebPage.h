#pragma once

#include "RefusalLog.h"

#include <QElapsedTimer>
#include <QPoint>
#include <QUrl>
#include <QtWebEngineWidgets/QWebEnginePage>

#include <memory>

class QEvent;
class QWebEngineProfile;

// The web panel's page. The panel shows the service's pages and nothing
// else: every navigation, of every kind and in every frame, stays on the
// service's own host over https, and anything else is refused with a log
// line. Only the link under the user's own click (or under the focus at the
// user's Return or Space) leaves, for the desktop's browser, once per click
// and only over https, whatever its target; the panel keeps its page. What
// is under the click the program asks the page itself, in a script world
// the page's scripts cannot reach, so a script's click counts as no click.
// A link the user clicked that cannot leave says so at the pointer.
//
// The page opens no dialog of any kind over the program: script alerts,
// confirmations and prompts, file choosers, permission, authentication,
// certificate and print requests, full screen and new windows are refused
// with a log line, and a dialog the web engine would open itself (a colour
// chooser) is closed as it comes up.
class CustomWebPage : public QWebEnginePage
{
    Q_OBJECT
public:
    // service: the panel's address; its host and port are the only ones
    // the panel goes to. profile: the panel's own (makeProfile), which
    // must outlive the page.
    CustomWebPage(const QUrl &service, QWebEngineProfile *profile, QObject *parent = nullptr);
    ~CustomWebPage() override;

    // A profile of the panel's own for service: kept in memory only (no
    // cache, cookies or storage on disk), no downloads, no plug-ins or
    // windows opened by scripts, and every request of every kind checked by
    // a PanelRequestInterceptor. The first call also binds the process's web
    // engine, before it starts, to the service's host: no connection of any
    // kind (WebSockets and WebRTC included) reaches another host.
    static QWebEngineProfile *makeProfile(const QUrl &service, QObject *parent = nullptr);

    // The decision of acceptNavigationRequest without a page. userClicked:
    // url is the link under the user's own click. Such a link is handed to
    // the desktop's handler when it is https (anything else is refused with
    // a log line) and gives false; every other navigation gives true only
    // when it goes to the service's host and port over https, and is
    // refused with a log line otherwise.
    static bool handleNavigation(const QUrl &url, NavigationType type, bool isMainFrame, const QUrl &service,
                                 bool userClicked);
    // Whether url is on the service's own host and port over https.
    static bool onService(const QUrl &url, const QUrl &service);

    // Tells the user at the pointer of their last click (else over the
    // panel) that what they asked for was refused, as a refused link does.
    void tellRefused(const QString &text);

    // How long after the user's click its link may still leave for the
    // browser: the click's navigation reaches the page a moment after the
    // button comes up.
    static constexpr qint64 kUserInputWindowMs = 2000;

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override;
    QWebEnginePage *createWindow(WebWindowType type) override;
    void javaScriptAlert(const QUrl &securityOrigin, const QString &msg) override;
    bool javaScriptConfirm(const QUrl &securityOrigin, const QString &msg) override;
    bool javaScriptPrompt(const QUrl &securityOrigin, const QString &msg, const QString &defaultValue,
                          QString *result) override;
    QStringList chooseFiles(FileSelectionMode mode, const QStringList &oldFiles,
                            const QStringList &acceptedMimeTypes) override;
    // Notes the user's clicks and keys in the panel's view, and closes any
    // dialog that comes up over it.
    bool eventFilter(QObject *watched, QEvent *event) override;

public:
    // What the user's last click or key asked for; shared with the page's
    // answer, which may come while the page goes.
    struct Click;

private:
    void refuse(const QString &line);
    // newWindow: the input itself asks for a new window; byMouse: a button,
    // not a key.
    void askForLink(const QString &script, const QPoint &globalPos, bool newWindow, bool byMouse);
    // A navigation a link started: true when it was the user's link and
    // went, or is held until the page says what the user clicked.
    bool takeUserLink(const QUrl &url);
    void connectRefusals();

    QUrl service_;
    RefusalLog log_;
    std::shared_ptr<Click> click_;
};

#pragma once

#include <QElapsedTimer>
#include <QUrl>
#include <QtWebEngineWidgets/QWebEnginePage>

class QEvent;

// The web panel's page. The panel shows the service's pages and nothing
// else: every navigation, of every kind and in every frame, stays on the
// service's own host over https, and anything else is refused with a log
// line. A link the user clicked (a real mouse or key input in the panel
// just before) goes to the desktop's browser when it is https, and the panel
// keeps its page; a script's click counts as no click.
class CustomWebPage : public QWebEnginePage
{
    Q_OBJECT
public:
    // service: the panel's address; its host and port are the only ones
    // the panel goes to.
    explicit CustomWebPage(const QUrl &service, QObject *parent = nullptr);
    ~CustomWebPage() override;

    // The decision of acceptNavigationRequest without a page. userInput:
    // the user pressed a mouse button or a key in the panel just before.
    // A clicked link with userInput is handed to the desktop's handler
    // when it is https (anything else is refused with a log line) and gives
    // false; every other navigation gives true only when it goes to the
    // service's host and port over https, and is refused with a log line
    // otherwise.
    static bool handleNavigation(const QUrl &url, NavigationType type, bool isMainFrame, const QUrl &service,
                                 bool userInput);
    // Whether url is on the service's own host and port over https.
    static bool onService(const QUrl &url, const QUrl &service);

    // How long a real input in the panel lets a link leave for the
    // browser: the click's navigation reaches the page a moment after the
    // button comes up.
    static constexpr qint64 kUserInputWindowMs = 2000;

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override;
    // Notes the user's mouse and key input in the panel's view.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    // True once for each real input of the last kUserInputWindowMs.
    bool takeUserInput();

    QUrl service_;
    QElapsedTimer lastInput_;
};

#include "CustomWebPage.h"

#include "PanelRequestInterceptor.h"

#include <QApplication>
#include <QAuthenticator>
#include <QCoreApplication>
#include <QDebug>
#include <QDesktopServices>
#include <QDialog>
#include <QJsonArray>
#include <QJsonDocument>
#include <QKeyEvent>
#include <QMetaEnum>
#include <QMouseEvent>
#include <QPointer>
#include <QTimer>
#include <QToolTip>
#include <QWidget>
#include <QtWebEngineWidgets/QWebEngineClientCertificateSelection>
#include <QtWebEngineWidgets/QWebEngineDownloadItem>
#include <QtWebEngineWidgets/QWebEngineFullScreenRequest>
#include <QtWebEngineWidgets/QWebEngineProfile>
#include <QtWebEngineWidgets/QWebEngineScript>
#include <QtWebEngineWidgets/QWebEngineScriptCollection>
#include <QtWebEngineWidgets/QWebEngineSettings>
#include <QtWebEngineCore/QWebEngineQuotaRequest>
#include <QtWebEngineCore/QWebEngineRegisterProtocolHandlerRequest>

struct CustomWebPage::Click
{
    // Counts the clicks; an answer of the page names the click it is for.
    int number = 0;
    QElapsedTimer at;
    // The page said what lay under the click: link, empty when no link.
    bool answered = false;
    QUrl link;
    // Navigations of links that came before the answer.
    QList<QUrl> held;
    // The click's link went to the browser, or was refused.
    bool done = false;
    // The click opens its link in a new window (a target of its own, the
    // middle button or Ctrl or Shift held).
    bool newWindow = false;
    // Where a refusal is told.
    QPoint globalPos;
    QPointer<QWidget> view;
    // The link a click sent to the browser, and when that click came: the
    // second click of a double click on it is the same request.
    QUrl launched;
    QElapsedTimer launchedClickAt;
    // The input was a mouse button (not Return or Space).
    bool byMouse = false;
};

namespace {

const char *typeName(QWebEnginePage::NavigationType type)
{
    const char *name = QMetaEnum::fromType<QWebEnginePage::NavigationType>().valueToKey(type);
    return name ? name : "unknown";
}

const char *featureName(QWebEnginePage::Feature feature)
{
    const char *name = QMetaEnum::fromType<QWebEnginePage::Feature>().valueToKey(feature);
    return name ? name : "unknown";
}

int effectivePort(const QUrl &url)
{
    return url.port(url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0 ? 443 : 80);
}

bool isHttps(const QUrl &url)
{
    return url.isValid() && url.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0
           && !url.host().isEmpty();
}

QString shown(const QUrl &url)
{
    return url.toString(QUrl::RemoveUserInfo);
}

bool sameAddress(const QUrl &a, const QUrl &b)
{
    return a.adjusted(QUrl::NormalizePathSegments) == b.adjusted(QUrl::NormalizePathSegments);
}

// The link (a or area with an address, HTML or SVG) that node is in: its
// absolute address and its target; an empty address for none. Runs in the
// program's own script world: the page's scripts cannot change what these
// functions do.
const char kLinkOf[] = R"JS(
function kelvaneLinkOf(node) {
  for (var n = node; n; n = n.parentNode || n.host) {
    if (n.nodeType !== 1 || (n.localName !== 'a' && n.localName !== 'area')) continue;
    var raw = n.getAttribute('href');
    if (raw === null) raw = n.getAttributeNS('http://www.w3.org/1999/xlink', 'href');
    if (raw === null) continue;
    var target = n.getAttribute('target') || '';
    try { return {href: new URL(raw, n.baseURI).href, target: target}; } catch (e) { break; }
  }
  return {href: '', target: ''};
}
)JS";

// What lies at the point (x, y) of the view, through open shadow roots and
// frames of the page's own origin.
QString linkAtScript(double x, double y)
{
    return QString::fromLatin1(kLinkOf) + QStringLiteral(R"JS(
(function (x, y) {
  var doc = document, node = null;
  for (var depth = 0; depth < 32; ++depth) {
    var hit = (node && node.shadowRoot ? node.shadowRoot : doc).elementFromPoint(x, y);
    if (!hit || hit === node) break;
    node = hit;
    if (hit.localName === 'iframe' || hit.localName === 'frame') {
      var inner = null;
      try { inner = hit.contentDocument; } catch (e) {}
      if (!inner) break;
      var box = hit.getBoundingClientRect();
      x -= box.left + hit.clientLeft;
      y -= box.top + hit.clientTop;
      doc = inner;
      node = null;
    } else if (!hit.shadowRoot) {
      break;
    }
  }
  return kelvaneLinkOf(node);
})(%1, %2)
)JS")
                                            .arg(x)
                                            .arg(y);
}

// What has the keyboard focus, through open shadow roots and frames of the
// page's own origin.
QString focusedLinkScript()
{
    return QString::fromLatin1(kLinkOf) + QStringLiteral(R"JS(
(function () {
  var node = document.activeElement;
  for (var depth = 0; node && depth < 32; ++depth) {
    var inner = null;
    if (node.shadowRoot && node.shadowRoot.activeElement) {
      inner = node.shadowRoot.activeElement;
    } else if (node.localName === 'iframe' || node.localName === 'frame') {
      try { inner = node.contentDocument && node.contentDocument.activeElement; } catch (e) {}
    }
    if (!inner || inner === node) break;
    node = inner;
  }
  return kelvaneLinkOf(node);
})()
)JS");
}

// The web engine's request interceptor does not see WebSockets: a content
// security policy in every document of the panel lets it connect (fetch,
// XHR, beacons, WebSockets, event streams) to the service alone and start
// no workers, whose own connections no document's policy would bound.
// Frames of no address (about:blank, srcdoc) take the policy of the
// document that made them. The policy is a meta element put first into the
// document's head as soon as there is one: the parser hands over to the
// observer before it runs the page's first script.
QWebEngineScript connectPolicyScript(const QUrl &service)
{
    const QString origin = service.adjusted(QUrl::RemoveUserInfo | QUrl::RemovePath | QUrl::RemoveQuery
                                            | QUrl::RemoveFragment)
                               .toString(QUrl::FullyEncoded);
    const QString policy = QStringLiteral("connect-src %1; worker-src 'none'").arg(origin);
    const QByteArray quoted = QJsonDocument(QJsonArray{policy}).toJson(QJsonDocument::Compact);
    QWebEngineScript script;
    script.setName(QStringLiteral("KelvaneConnectPolicy"));
    script.setWorldId(QWebEngineScript::ApplicationWorld);
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setRunsOnSubFrames(true);
    script.setSourceCode(QStringLiteral(R"JS(
(function (policy) {
  function place() {
    var head = document.head;
    if (!head) return false;
    var meta = document.createElement('meta');
    meta.httpEquiv = 'Content-Security-Policy';
    meta.content = policy;
    head.insertBefore(meta, head.firstChild);
    return true;
  }
  if (place()) return;
  var watch = new MutationObserver(function () { if (place()) watch.disconnect(); });
  watch.observe(document, {childList: true, subtree: true});
})(%1[0]);
)JS")
                             .arg(QString::fromUtf8(quoted)));
    return script;
}

// The web engine reads its flags once, when its first profile is made: the
// rules below bind the whole engine, every document, frame and worker of
// every type and every way out of it, whatever a page does. Names other
// than the service's host (and addresses given as numbers) resolve to
// nothing, so no connection goes elsewhere (WebSockets, which the request
// interceptor does not see, included); WebRTC sends no UDP of its own,
// which would go to STUN and TURN servers given as numbers without the
// resolver, and its TCP goes through the same resolver. An https document
// may open no plain WebSocket or request (mixed content), so what reaches
// the service's host is https. The variable holds the rules only while the
// first profile is made: the programs this one starts (the browser for a
// link, the converter) get it as it was.
class EngineBoundToService
{
public:
    explicit EngineBoundToService(const QUrl &service)
    {
        static bool bound = false;
        if (bound) {
            return;
        }
        bound = true;
        restore = true;
        hadFlags = qEnvironmentVariableIsSet(kFlags);
        flagsBefore = qgetenv(kFlags);
        const QString host = service.host(QUrl::FullyEncoded);
        QByteArray flags = flagsBefore;
        if (!flags.isEmpty()) {
            flags += ' ';
        }
        flags += "\"--host-resolver-rules=MAP * ~NOTFOUND, EXCLUDE " + host.toLatin1()
                 + "\" --force-webrtc-ip-handling-policy=disable_non_proxied_udp";
        qputenv(kFlags, flags);
        qDebug().noquote() << "CustomWebPage: the panel's web engine reaches" << host << "only";
    }
    ~EngineBoundToService()
    {
        if (!restore) {
            return;
        }
        if (hadFlags) {
            qputenv(kFlags, flagsBefore);
        } else {
            qunsetenv(kFlags);
        }
    }
    EngineBoundToService(const EngineBoundToService &) = delete;
    EngineBoundToService &operator=(const EngineBoundToService &) = delete;

private:
    static constexpr const char *kFlags = "QTWEBENGINE_CHROMIUM_FLAGS";
    bool restore = false;
    bool hadFlags = false;
    QByteArray flagsBefore;
};

void launch(CustomWebPage::Click &click, const QUrl &url)
{
    click.done = true;
    if (click.byMouse && click.launchedClickAt.isValid() && click.at.isValid() && sameAddress(url, click.launched)
        && click.at.msecsSinceReference() - click.launchedClickAt.msecsSinceReference()
               <= QApplication::doubleClickInterval()) {
        qDebug().noquote() << "CustomWebPage: the link of a double click goes to the browser once:" << shown(url);
        return;
    }
    click.launched = url;
    // A key's launch starts no double click.
    click.launchedClickAt = click.byMouse ? click.at : QElapsedTimer();
    QDesktopServices::openUrl(url);
}

void refuseHeld(CustomWebPage::Click &click)
{
    for (const QUrl &url : qAsConst(click.held)) {
        if (!click.answered || click.link.isEmpty() || !sameAddress(url, click.link)) {
            qWarning().noquote() << "CustomWebPage: refused a link a script opened during the user's click:"
                                 << shown(url);
        }
    }
    click.held.clear();
}

// The page's answer for click number: the link under the user's click.
void takeAnswer(CustomWebPage::Click &click, int number, const QVariant &answer)
{
    if (click.number != number || click.answered) {
        return;
    }
    click.answered = true;
    const QVariantMap link = answer.toMap();
    click.link = QUrl(link.value(QStringLiteral("href")).toString());
    const QString target = link.value(QStringLiteral("target")).toString().toLower();
    if (!target.isEmpty() && target != QLatin1String("_self") && target != QLatin1String("_top")
        && target != QLatin1String("_parent")) {
        click.newWindow = true;
    }
    if (click.link.isEmpty()) {
        refuseHeld(click);
        return;
    }
    if (!isHttps(click.link)) {
        // http could be changed on its way, file:, data:, javascript: and
        // the like would reach local files or run code outside the panel.
        qWarning().noquote() << "CustomWebPage: refused to open a clicked link that is not https:" << shown(click.link);
        click.done = true;
        QToolTip::showText(click.globalPos,
                           QCoreApplication::translate("CustomWebPage",
                                                       "This link was not opened: only https links open in the "
                                                       "browser.\n%1")
                               .arg(shown(click.link).left(200)),
                           click.view, QRect(), 8000);
        refuseHeld(click);
        return;
    }
    // A link for a new window goes at once: the window's own navigation may
    // never come when the page's scripts navigate on the same click.
    bool go = click.newWindow;
    for (const QUrl &url : qAsConst(click.held)) {
        go = go || sameAddress(url, click.link);
    }
    if (go) {
        launch(click, click.link);
    }
    refuseHeld(click);
}

// The page of a window a link or a script would open: it loads nothing and
// hands its first address to the panel's page, as a link of the panel.
class NewWindowPage : public QWebEnginePage
{
public:
    NewWindowPage(QWebEngineProfile *profile, std::function<bool(const QUrl &)> take, QObject *parent)
        : QWebEnginePage(profile, parent), take_(std::move(take))
    {
        // A window that never navigates goes as well.
        QTimer::singleShot(CustomWebPage::kUserInputWindowMs, this, &QObject::deleteLater);
    }

protected:
    bool acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame) override
    {
        if (!isMainFrame || taken_) {
            return false;
        }
        taken_ = true;
        if (!take_(url)) {
            qWarning().noquote() << "CustomWebPage: refused" << typeName(type) << "navigation of a new window to"
                                 << shown(url) << "(the panel opens no windows)";
        }
        QTimer::singleShot(0, this, &QObject::deleteLater);
        return false;
    }

private:
    std::function<bool(const QUrl &)> take_;
    bool taken_ = false;
};

} // namespace

CustomWebPage::CustomWebPage(const QUrl &service, QWebEngineProfile *profile, QObject *parent)
    : QWebEnginePage(profile, parent), service_(service), click_(std::make_shared<Click>())
{
    // The view's input goes to a child widget the web engine makes when it
    // needs one; the application sees every event before it does.
    QCoreApplication::instance()->installEventFilter(this);
    connectRefusals();
}

CustomWebPage::~CustomWebPage()
{
    // An answer of the page that comes while the page goes finds no click.
    click_.reset();
    if (QCoreApplication::instance()) {
        QCoreApplication::instance()->removeEventFilter(this);
    }
}

QWebEngineProfile *CustomWebPage::makeProfile(const QUrl &service, QObject *parent)
{
    QWebEngineProfile *profile = nullptr;
    {
        const EngineBoundToService bound(service);
        // Without a storage name the profile is off the record: its cache,
        // cookies and storage stay in memory and go with it.
        profile = new QWebEngineProfile(parent);
    }
    profile->setHttpCacheType(QWebEngineProfile::MemoryHttpCache);
    profile->setPersistentCookiesPolicy(QWebEngineProfile::NoPersistentCookies);
    profile->setSpellCheckEnabled(false);
    // The profile does not own its interceptor; as its child it goes after
    // the profile's own clean-up.
    profile->setUrlRequestInterceptor(new PanelRequestInterceptor(service, profile));
    QObject::connect(profile, &QWebEngineProfile::downloadRequested, profile, [](QWebEngineDownloadItem *download) {
        qWarning().noquote() << "CustomWebPage: refused a download of the panel from" << shown(download->url());
        download->cancel();
        if (auto *page = qobject_cast<CustomWebPage *>(download->page())) {
            page->tellRefused(QCoreApplication::translate("CustomWebPage",
                                                          "This download was not made: the panel saves no files.\n%1")
                                  .arg(shown(download->url()).left(200)));
        }
    });
    QWebEngineSettings *settings = profile->settings();
    for (const auto attribute :
         {QWebEngineSettings::JavascriptCanOpenWindows, QWebEngineSettings::JavascriptCanAccessClipboard,
          QWebEngineSettings::JavascriptCanPaste, QWebEngineSettings::PluginsEnabled,
          QWebEngineSettings::PdfViewerEnabled, QWebEngineSettings::FullScreenSupportEnabled,
          QWebEngineSettings::ScreenCaptureEnabled, QWebEngineSettings::LocalContentCanAccessRemoteUrls,
          QWebEngineSettings::LocalContentCanAccessFileUrls, QWebEngineSettings::AllowRunningInsecureContent,
          QWebEngineSettings::HyperlinkAuditingEnabled, QWebEngineSettings::DnsPrefetchEnabled,
          QWebEngineSettings::AllowWindowActivationFromJavaScript,
          QWebEngineSettings::AllowGeolocationOnInsecureOrigins}) {
        settings->setAttribute(attribute, false);
    }
    settings->setAttribute(QWebEngineSettings::WebRTCPublicInterfacesOnly, true);
    profile->scripts()->insert(connectPolicyScript(service));
    // Addresses of other schemes (mailto:, a program's own) would go to the
    // desktop's handlers without the panel's say.
    settings->setUnknownUrlSchemePolicy(QWebEngineSettings::DisallowUnknownUrlSchemes);
    return profile;
}

void CustomWebPage::connectRefusals()
{
    connect(this, &QWebEnginePage::featurePermissionRequested, this,
            [this](const QUrl &origin, QWebEnginePage::Feature feature) {
                setFeaturePermission(origin, feature, QWebEnginePage::PermissionDeniedByUser);
                refuse(QStringLiteral("CustomWebPage: refused the permission %1 to %2")
                           .arg(QLatin1String(featureName(feature)), shown(origin)));
            });
    connect(this, &QWebEnginePage::authenticationRequired, this, [this](const QUrl &url, QAuthenticator *login) {
        // A null authenticator cancels the request.
        *login = QAuthenticator();
        refuse(QStringLiteral("CustomWebPage: refused a login asked for by %1").arg(shown(url)));
    });
    connect(this, &QWebEnginePage::proxyAuthenticationRequired, this,
            [this](const QUrl &url, QAuthenticator *login, const QString &proxy) {
                *login = QAuthenticator();
                refuse(QStringLiteral("CustomWebPage: refused a login for the proxy %1 asked for by %2")
                           .arg(proxy, shown(url)));
            });
    connect(this, &QWebEnginePage::selectClientCertificate, this,
            [this](QWebEngineClientCertificateSelection selection) {
                selection.selectNone();
                refuse(QStringLiteral("CustomWebPage: refused a client certificate to %1").arg(shown(selection.host())));
            });
    connect(this, &QWebEnginePage::fullScreenRequested, this, [this](QWebEngineFullScreenRequest request) {
        request.reject();
        refuse(QStringLiteral("CustomWebPage: refused full screen to %1").arg(shown(request.origin())));
    });
    connect(this, &QWebEnginePage::quotaRequested, this, [this](QWebEngineQuotaRequest request) {
        request.reject();
        refuse(QStringLiteral("CustomWebPage: refused storage to %1").arg(shown(request.origin())));
    });
    connect(this, &QWebEnginePage::registerProtocolHandlerRequested, this,
            [this](QWebEngineRegisterProtocolHandlerRequest request) {
                request.reject();
                refuse(QStringLiteral("CustomWebPage: refused a handler of %1 to %2")
                           .arg(request.scheme(), shown(request.origin())));
            });
    connect(this, &QWebEnginePage::printRequested, this,
            [this] { refuse(QStringLiteral("CustomWebPage: refused to print %1").arg(shown(url()))); });
}

void CustomWebPage::tellRefused(const QString &text)
{
    const Click &click = *click_;
    QWidget *panel = view();
    if (!panel) {
        return;
    }
    // Where the user's click was, when the refusal follows it; else over
    // the panel.
    const bool clicked = click.at.isValid() && click.at.elapsed() <= kUserInputWindowMs && click.view == panel;
    const QPoint at = clicked ? click.globalPos : panel->mapToGlobal(panel->rect().center());
    QToolTip::showText(at, text, panel, QRect(), 8000);
}

void CustomWebPage::refuse(const QString &line)
{
    log_.warn(line);
}

bool CustomWebPage::onService(const QUrl &url, const QUrl &service)
{
    return isHttps(url) && service.scheme().compare(QLatin1String("https"), Qt::CaseInsensitive) == 0
           && url.host().compare(service.host(), Qt::CaseInsensitive) == 0
           && effectivePort(url) == effectivePort(service);
}

bool CustomWebPage::handleNavigation(const QUrl &url, NavigationType type, bool isMainFrame, const QUrl &service,
                                     bool userClicked)
{
    if (type == QWebEnginePage::NavigationTypeLinkClicked && userClicked) {
        if (isHttps(url)) {
            QDesktopServices::openUrl(url);
        } else {
            qWarning().noquote() << "CustomWebPage: refused to open a clicked link that is not https:" << shown(url);
        }
        return false;
    }
    if (onService(url, service)) {
        return true;
    }
    qWarning().noquote() << "CustomWebPage: refused" << typeName(type) << "navigation"
                         << (isMainFrame ? "of the page" : "of a frame") << "to" << shown(url)
                         << "(the panel stays on" << service.host() << "over https)";
    return false;
}

bool CustomWebPage::acceptNavigationRequest(const QUrl &url, NavigationType type, bool isMainFrame)
{
    if (type == QWebEnginePage::NavigationTypeLinkClicked && takeUserLink(url)) {
        return false;
    }
    return handleNavigation(url, type, isMainFrame, service_, false);
}

bool CustomWebPage::takeUserLink(const QUrl &url)
{
    Click &click = *click_;
    if (!click.at.isValid() || click.at.elapsed() > kUserInputWindowMs) {
        return false;
    }
    if (click.done) {
        // The click's own link, gone already (or refused): its navigation
        // loads nothing, and goes no second time.
        return !click.link.isEmpty() && sameAddress(url, click.link);
    }
    if (!click.answered) {
        // Whether it is the user's link the page's answer tells; until
        // then nothing loads.
        click.held << url;
        return true;
    }
    if (click.link.isEmpty() || !sameAddress(url, click.link)) {
        return false;
    }
    launch(click, click.link);
    return true;
}

QWebEnginePage *CustomWebPage::createWindow(WebWindowType type)
{
    Q_UNUSED(type);
    // The new window's page is a child of this one, so it goes before the
    // profile does.
    std::weak_ptr<Click> click = click_;
    return new NewWindowPage(profile(), [this, click](const QUrl &url) { return !click.expired() && takeUserLink(url); },
                             this);
}

void CustomWebPage::askForLink(const QString &script, const QPoint &globalPos, bool newWindow, bool byMouse)
{
    Click &click = *click_;
    click.byMouse = byMouse;
    click.number += 1;
    click.at.start();
    click.answered = false;
    click.link = QUrl();
    click.held.clear();
    click.done = false;
    click.newWindow = newWindow;
    click.globalPos = globalPos;
    click.view = view();
    const int number = click.number;
    std::weak_ptr<Click> weak = click_;
    runJavaScript(script, QWebEngineScript::ApplicationWorld, [weak, number](const QVariant &answer) {
        if (const std::shared_ptr<Click> pending = weak.lock()) {
            takeAnswer(*pending, number, answer);
        }
    });
}

void CustomWebPage::javaScriptAlert(const QUrl &securityOrigin, const QString &msg)
{
    refuse(QStringLiteral("CustomWebPage: refused an alert of %1: %2").arg(shown(securityOrigin), msg.left(200)));
}

bool CustomWebPage::javaScriptConfirm(const QUrl &securityOrigin, const QString &msg)
{
    refuse(QStringLiteral("CustomWebPage: refused a question of %1: %2").arg(shown(securityOrigin), msg.left(200)));
    return false;
}

bool CustomWebPage::javaScriptPrompt(const QUrl &securityOrigin, const QString &msg, const QString &defaultValue,
                                     QString *result)
{
    Q_UNUSED(defaultValue);
    Q_UNUSED(result);
    refuse(QStringLiteral("CustomWebPage: refused a prompt of %1: %2").arg(shown(securityOrigin), msg.left(200)));
    return false;
}

QStringList CustomWebPage::chooseFiles(FileSelectionMode mode, const QStringList &oldFiles,
                                       const QStringList &acceptedMimeTypes)
{
    Q_UNUSED(mode);
    Q_UNUSED(oldFiles);
    Q_UNUSED(acceptedMimeTypes);
    refuse(QStringLiteral("CustomWebPage: refused a file chooser of %1").arg(shown(url())));
    return {};
}

bool CustomWebPage::eventFilter(QObject *watched, QEvent *event)
{
    QWidget *panel = view();
    auto *widget = qobject_cast<QWidget *>(watched);
    if (!panel || !widget) {
        return QWebEnginePage::eventFilter(watched, event);
    }
    switch (event->type()) {
    case QEvent::Show:
        if (auto *dialog = qobject_cast<QDialog *>(widget)) {
            for (QWidget *up = dialog->parentWidget(); up; up = up->parentWidget()) {
                if (up == panel) {
                    refuse(QStringLiteral("CustomWebPage: closed a dialog of the panel (%1)")
                               .arg(QLatin1String(dialog->metaObject()->className())));
                    QMetaObject::invokeMethod(dialog, "reject", Qt::QueuedConnection);
                    break;
                }
            }
        }
        break;
    case QEvent::MouseButtonRelease: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if ((widget == panel || panel->isAncestorOf(widget))
            && (mouse->button() == Qt::LeftButton || mouse->button() == Qt::MiddleButton)) {
            const QPoint at = widget->mapTo(panel, mouse->pos());
            const double zoom = zoomFactor() > 0 ? zoomFactor() : 1.0;
            const bool newWindow = mouse->button() == Qt::MiddleButton
                                   || (mouse->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier));
            askForLink(linkAtScript(at.x() / zoom, at.y() / zoom), mouse->globalPos(), newWindow, true);
        }
        break;
    }
    case QEvent::KeyPress: {
        const auto *key = static_cast<QKeyEvent *>(event);
        const bool activates = key->key() == Qt::Key_Return || key->key() == Qt::Key_Enter || key->key() == Qt::Key_Space;
        if (activates && !key->isAutoRepeat() && (widget == panel || panel->isAncestorOf(widget))) {
            askForLink(focusedLinkScript(), panel->mapToGlobal(panel->rect().center()),
                       key->modifiers() & (Qt::ControlModifier | Qt::ShiftModifier), false);
        }
        break;
    }
    default:
        break;
    }
    return QWebEnginePage::eventFilter(watched, event);
}

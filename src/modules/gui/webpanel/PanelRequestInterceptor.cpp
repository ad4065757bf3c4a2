/*
 * Stops each request that CustomWebPage::onService does not place on the service, then hands its
 * kind, method and address to the refusal log.
 */
#include "PanelRequestInterceptor.h"

#include "CustomWebPage.h"

#include <iterator>

namespace {

// The kinds of QWebEngineUrlRequestInfo::ResourceType, in its order.
QString resourceName(QWebEngineUrlRequestInfo::ResourceType type)
{
    static const char *const names[] = {
        "page",   "frame",  "style sheet", "script",       "image",         "font",        "sub-resource",
        "object", "media",  "worker",      "shared worker", "prefetch",     "favicon",     "XHR or fetch",
        "ping",   "service worker", "CSP report", "plug-in resource", "navigation preload", "navigation preload"};
    const int index = int(type);
    // A value outside the table must not index it: ResourceTypeUnknown, 255, gives "kind 255".
    return index >= 0 && index < int(std::size(names)) ? QString::fromLatin1(names[index])
                                                        : QStringLiteral("kind %1").arg(index);
}

} // namespace

PanelRequestInterceptor::PanelRequestInterceptor(const QUrl &service, QObject *parent)
    : QWebEngineUrlRequestInterceptor(parent), service_(service)
{
}

void PanelRequestInterceptor::interceptRequest(QWebEngineUrlRequestInfo &info)
{
    const QUrl url = info.requestUrl();
    if (CustomWebPage::onService(url, service_)) {
        // Leaving info untouched lets the request go on as the engine made it.
        return;
    }
    // Blocking does not hang on the log's limit: the 201st refusal is still blocked, though its
    // own line is not written.
    info.block(true);
    // One arg call fills all four places in a single pass, so a "%20" inside the address is not
    // taken for a place marker. RemoveUserInfo keeps a user name or password in the address out of
    // the log.
    log_.warn(QStringLiteral("CustomWebPage: refused a request of the panel (%1 %2) to %3 (its requests go to %4 "
                             "over https only)")
                  .arg(resourceName(info.resourceType()), QString::fromLatin1(info.requestMethod()),
                       url.toString(QUrl::RemoveUserInfo), service_.host()));
}

#pragma once

#include "RefusalLog.h"

#include <QUrl>
#include <QtWebEngineCore/QWebEngineUrlRequestInterceptor>

// Every request of the web panel's profile, of every kind and from every
// page, frame and worker (documents, sub-resources, fetch and XHR, beacons,
// pings, service workers, downloads): only those to the service's own host
// and port over https go out; the others are blocked with a log line.
class PanelRequestInterceptor : public QWebEngineUrlRequestInterceptor
{
    Q_OBJECT
public:
    PanelRequestInterceptor(const QUrl &service, QObject *parent = nullptr);

    void interceptRequest(QWebEngineUrlRequestInfo &info) override;

    // Requests blocked so far.
    int refused() const { return log_.count(); }

private:
    QUrl service_;
    RefusalLog log_;
};

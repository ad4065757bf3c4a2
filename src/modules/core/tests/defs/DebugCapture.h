/*
 * Diverts Qt's messages of whatever severity into a list by swapping the message handler in the
 * constructor and putting the previous one back in the destructor.
 */
#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

// Collects the debug messages written while it lives.
class DebugCapture
{
public:
    DebugCapture() { previous_ = qInstallMessageHandler(&DebugCapture::handler); messages().clear(); }
    ~DebugCapture() { qInstallMessageHandler(previous_); }
    DebugCapture(const DebugCapture &) = delete;
    DebugCapture &operator=(const DebugCapture &) = delete;

    QString text() const { return messages().join(QLatin1Char('|')); }
    bool contains(const QString &part) const { return text().contains(part); }
    bool empty() const { return messages().isEmpty(); }

private:
    // Static because a Qt handler is a plain function without an object; all instances share the
    // list, and constructing one empties it.
    static QStringList &messages()
    {
        static QStringList list;
        return list;
    }
    static void handler(QtMsgType, const QMessageLogContext &, const QString &msg) { messages() << msg; }

    QtMessageHandler previous_ = nullptr;
};

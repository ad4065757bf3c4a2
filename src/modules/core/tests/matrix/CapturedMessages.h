/*
 * Installs a Qt message handler for the life of an object and gathers the bare texts in a static
 * list shared by all instances. Construction clears that list and destruction restores the
 * previous handler, so nested objects must end in reverse order.
 */
#pragma once

// Collects the Qt messages of one scope, as the debug log would receive them.

#include <QStringList>
#include <QtGlobal>

class CapturedMessages
{
public:
    CapturedMessages()
    {
        messages().clear();
        m_previous = qInstallMessageHandler(&CapturedMessages::handler);
    }
    ~CapturedMessages() { qInstallMessageHandler(m_previous); }
    CapturedMessages(const CapturedMessages &) = delete;
    CapturedMessages &operator=(const CapturedMessages &) = delete;

    const QStringList &list() const { return messages(); }
    QString joined() const { return messages().join(QLatin1Char('|')); }

private:
    static QStringList &messages()
    {
        static QStringList m;
        return m;
    }
    // Does not pass messages on to the previous handler.
    static void handler(QtMsgType, const QMessageLogContext &, const QString &msg)
    {
        messages().append(msg);
    }

    QtMessageHandler m_previous = nullptr;
};

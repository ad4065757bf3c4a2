#pragma once

// Helpers shared by the matrix tests: readable QString output in failures and
// a capture of the debug messages written while an object is alive.

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <ostream>

inline void PrintTo(const QString &s, std::ostream *os)
{
    *os << '"' << s.toStdString() << '"';
}

namespace kvtest {

class DebugCapture
{
public:
    DebugCapture()
    {
        active() = this;
        m_previous = qInstallMessageHandler(&DebugCapture::handler);
    }
    ~DebugCapture()
    {
        qInstallMessageHandler(m_previous);
        active() = nullptr;
    }
    DebugCapture(const DebugCapture &) = delete;
    DebugCapture &operator=(const DebugCapture &) = delete;

    const QStringList &messages() const { return m_messages; }
    QString joined() const { return m_messages.join(QLatin1Char('\n')); }

private:
    static DebugCapture *&active()
    {
        static DebugCapture *current = nullptr;
        return current;
    }
    static void handler(QtMsgType, const QMessageLogContext &, const QString &msg)
    {
        if (active())
            active()->m_messages << msg;
    }

    QtMessageHandler m_previous = nullptr;
    QStringList m_messages;
};

} // namespace kvtest

#pragma once

// Helpers shared by the matrix tests: readable QString output in failures and
// a capture of the debug messages written while an object is alive (each one
// simplified: the debug stream separates items by blanks).

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <ostream>
#include <string>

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
    // All messages, one per line, as a std::string for readable test failures.
    std::string joined() const { return m_messages.join(QLatin1Char('\n')).toStdString(); }

private:
    static DebugCapture *&active()
    {
        static DebugCapture *current = nullptr;
        return current;
    }
    static void handler(QtMsgType, const QMessageLogContext &, const QString &msg)
    {
        if (active())
            active()->m_messages << msg.simplified();
    }

    QtMessageHandler m_previous = nullptr;
    QStringList m_messages;
};

} // namespace kvtest

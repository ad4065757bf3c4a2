#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

#include <mutex>

namespace kvtest {

// Collects the Qt messages written while it lives, one entry per message.
// Captures nest: each live capture receives every message, and each puts
// back the handler it replaced (scopes end them in reverse order of their
// start, which the chain relies on). Messages may come from any thread.
class LogCapture
{
public:
    enum Option {
        AllMessages = 0,
        SkipDebug = 0x1, // keep info, warnings and worse only
        Simplify = 0x2,  // store QString::simplified(): the debug stream separates items by blanks
    };

    explicit LogCapture(int options = AllMessages) : m_options(options)
    {
        std::lock_guard<std::mutex> lock(mutex());
        m_outer = innermost();
        innermost() = this;
        m_previous = qInstallMessageHandler(&LogCapture::handler);
    }
    ~LogCapture()
    {
        std::lock_guard<std::mutex> lock(mutex());
        qInstallMessageHandler(m_previous);
        innermost() = m_outer;
    }
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    // A copy: a worker thread may still be adding to the list.
    QStringList lines() const
    {
        std::lock_guard<std::mutex> lock(mutex());
        return m_lines;
    }
    // All messages, one per line.
    QString text() const { return lines().join(QLatin1Char('\n')); }
    bool contains(const QString &piece) const { return text().contains(piece); }
    bool empty() const { return lines().isEmpty(); }

private:
    // Guards the chain of live captures and every capture's list.
    static std::mutex &mutex()
    {
        static std::mutex m;
        return m;
    }
    static LogCapture *&innermost()
    {
        static LogCapture *capture = nullptr;
        return capture;
    }
    static void handler(QtMsgType type, const QMessageLogContext &, const QString &message)
    {
        std::lock_guard<std::mutex> lock(mutex());
        for (LogCapture *c = innermost(); c; c = c->m_outer) {
            if (type == QtDebugMsg && (c->m_options & SkipDebug)) {
                continue;
            }
            c->m_lines << ((c->m_options & Simplify) ? message.simplified() : message);
        }
    }

    const int m_options;
    LogCapture *m_outer = nullptr;
    QtMessageHandler m_previous = nullptr;
    QStringList m_lines;
};

} // namespace kvtest

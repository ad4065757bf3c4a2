/*
 * Installs a process-wide Qt message handler for the lifetime of the object, which appends
 * messages of whatever severity to a list and does not pass them on to the handler it replaced.
 */
#pragma once

#include <QString>
#include <QStringList>
#include <QtGlobal>

// Collects the debug messages written while it lives (one entry per message).
class LogCapture
{
public:
    LogCapture() : m_previous(qInstallMessageHandler(&LogCapture::handler)) { current() = this; }
    ~LogCapture()
    {
        qInstallMessageHandler(m_previous);
        current() = nullptr;
    }
    LogCapture(const LogCapture &) = delete;
    LogCapture &operator=(const LogCapture &) = delete;

    const QStringList &lines() const { return m_lines; }
    QString text() const { return m_lines.join(QLatin1Char('\n')); }
    bool contains(const QString &piece) const { return text().contains(piece); }

private:
    // Use one capture at a time: this single pointer is shared by all instances, and a second
    // object would take it over.
    static LogCapture *&current()
    {
        static LogCapture *instance = nullptr;
        return instance;
    }
    static void handler(QtMsgType, const QMessageLogContext &, const QString &message)
    {
        if (current()) {
            current()->m_lines.append(message);
        }
    }

    QtMessageHandler m_previous;
    QStringList m_lines;
};

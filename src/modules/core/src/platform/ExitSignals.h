#pragma once

// SIGTERM, SIGHUP and SIGINT (a logout, kill, a closed terminal, Ctrl-C)
// turned into an event of the thread that made the object, so that the
// program ends as its own Exit ends it instead of at once. A signal the
// process was started ignoring (nohup, a background job) stays ignored.
// After the first of them the default action is back: a second one ends
// the process at once, when the orderly end hangs.

#include <QObject>

class QSocketNotifier;

class ExitSignals : public QObject
{
    Q_OBJECT
public:
    // One object per process; it catches the signals while it lives.
    explicit ExitSignals(QObject *parent = nullptr);
    ~ExitSignals() override;

signals:
    void received(int signal);

private:
    void onReadable();

    QSocketNotifier *notifier = nullptr;
};

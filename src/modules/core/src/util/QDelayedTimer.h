#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QTimer>

// Debounce timer: a burst of start() calls gives one timeout() once the calls
// have stopped for the delay; with repeat on it keeps firing every delay.
// Lives on, and is driven by the event loop of, the thread that owns it.
class QDelayedTimer : public QObject
{
    Q_OBJECT
public:
    explicit QDelayedTimer(QObject *parent = nullptr);

    virtual qint64 getDelay() const;
    virtual void setDelay(qint64 ms);
    virtual bool getRepeat() const;
    virtual void setRepeat(bool on);

signals:
    void timeout();

public slots:
    void start(int delay = 1000);
    void onTimer();

private:
    qint64 delay = 1000;
    bool repeat = false;
    QElapsedTimer clock;
    QTimer timer;
};

#pragma once

#include <QFile>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QTextStream>

#include <memory>

// The program's diagnostics sink: installed as Qt's message handler, it writes
// every message, prefixed by its level ("D: ", "W: ", "C: ", "F: ", "?: "), to
// the debug log file, to an attached text view (appendString) and, in debug
// mode, bare to standard output. The log file is appended to across runs and
// deleted at start when it has grown beyond 10,000,000 bytes.
class DebugConsole : public QObject
{
    Q_OBJECT
public:
    // The process-wide console, created by the first call with its arguments;
    // later calls ignore theirs.
    static std::shared_ptr<DebugConsole> getInstance(const QString &fileName = QString(),
                                                     QObject *outputWidget = nullptr, bool debug = false);

    DebugConsole(QObject *outputWidget, const QString &fileName, bool debug);
    ~DebugConsole() override;

    // Attaches a text view (connected to its append slot); null detaches and
    // hides the attached one.
    void setOutputWidget(QObject *widget);
    QObject *outputWidget() const;

    // The Qt message handler; forwards to the console that is installed.
    static void messageOutput(QtMsgType type, const QMessageLogContext &context, const QString &msg);

    // The text a message becomes in the log (prefix, optional verbose suffix).
    QString formatMessage(QtMsgType type, const QMessageLogContext &context, const QString &msg) const;

    static constexpr qint64 kMaxLogSize = 10000000;

signals:
    void appendString(const QString &text);

public slots:
    virtual bool isVerbose() const;
    virtual void setVerbose(bool on);

private:
    void write(QtMsgType type, const QMessageLogContext &context, const QString &msg);

    bool verbose = false;
    bool debug = false;
    QFile logFile;
    QTextStream logStream;
    QMutex mutex;
    QPointer<QObject> widget;
    // Handler and console in place before this one, restored by the destructor.
    QtMessageHandler previousHandler = nullptr;
    DebugConsole *previousConsole = nullptr;
};

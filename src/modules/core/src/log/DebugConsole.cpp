/*
 * Takes over Qt's message handling for as long as a console is active. Qt calls the static
 * messageOutput, which finds the console through the shared atomic pointer and passes the message
 * to write(); from there it goes to the output object by signal, to the log file if one is open,
 * and to standard output in debug mode.
 */
#include "log/DebugConsole.h"

#include <QFileInfo>

#include <atomic>
#include <cstdio>

namespace {

// The console that receives messages; cleared before it is destroyed so that
// the handler never reaches a dead object.
std::atomic<DebugConsole *> activeConsole{nullptr};

QString prefixOf(QtMsgType type)
{
    switch (type) {
    case QtDebugMsg:
        return QStringLiteral("D: ");
    case QtWarningMsg:
        return QStringLiteral("W: ");
    case QtCriticalMsg:
        return QStringLiteral("C: ");
    case QtFatalMsg:
        return QStringLiteral("F: ");
    default:
        return QStringLiteral("?: ");
    }
}

// One message, one line: messages closed with endl bring their own line
// break, all others get one here.
QString asLine(const QString &text)
{
    return text.endsWith(QLatin1Char('\n')) ? text : text + QLatin1Char('\n');
}

} // namespace

std::shared_ptr<DebugConsole> DebugConsole::getInstance(const QString &fileName, QObject *outputWidget, bool debug)
{
    // Only the first call builds the console; later calls return the same one and ignore their
    // arguments.
    static std::shared_ptr<DebugConsole> instance =
        std::make_shared<DebugConsole>(outputWidget, fileName, debug);
    return instance;
}

DebugConsole::DebugConsole(QObject *outputWidget_, const QString &fileName, bool debug_)
    : debug(debug_)
{
    if (!fileName.isEmpty()) {
        logFile.setFileName(fileName);
        const QFileInfo info(fileName);
        // The size is checked only here, before opening, so a log may grow past kMaxLogSize while
        // the console runs.
        if (info.exists() && info.size() > kMaxLogSize) {
            QFile::remove(fileName);
        }
        if (logFile.open(QIODevice::WriteOnly | QIODevice::Append | QIODevice::Text)) {
            logStream.setDevice(&logFile);
            logStream.setCodec("UTF-8");
        }
    }
    setOutputWidget(outputWidget_);
    // Comes last because messages can arrive from here on, and the file and output must be set up
    // by then.
    previousConsole = activeConsole.exchange(this);
    previousHandler = qInstallMessageHandler(&DebugConsole::messageOutput);
}

DebugConsole::~DebugConsole()
{
    DebugConsole *self = this;
    // Succeeds only while this console is the active one; otherwise the installed handler stays as
    // it is. A failed exchange overwrites self, which is why a local copy is passed.
    if (activeConsole.compare_exchange_strong(self, previousConsole)) {
        qInstallMessageHandler(previousHandler);
    }
    QMutexLocker lock(&mutex);
    if (logFile.isOpen()) {
        logStream.flush();
        logFile.close();
    }
}

bool DebugConsole::isVerbose() const
{
    return verbose;
}

void DebugConsole::setVerbose(bool on)
{
    verbose = on;
}

QObject *DebugConsole::outputWidget() const
{
    return widget.data();
}

void DebugConsole::setOutputWidget(QObject *w)
{
    if (w == widget.data()) {
        return;
    }
    if (w) {
        if (widget) {
            disconnect(this, nullptr, widget.data(), nullptr);
        }
        widget = w;
        // Connected by name, so w can be any QObject with an append(QString) slot. When a message
        // comes from a thread other than w's, Qt queues the call for w's thread.
        connect(this, SIGNAL(appendString(QString)), w, SLOT(append(QString)), Qt::UniqueConnection);
        return;
    }
    if (widget) {
        if (widget->isWidgetType()) {
            QMetaObject::invokeMethod(widget.data(), "hide");
        }
        disconnect(this, nullptr, widget.data(), nullptr);
        widget.clear();
    }
}

QString DebugConsole::formatMessage(QtMsgType type, const QMessageLogContext &context, const QString &msg) const
{
    QString text = prefixOf(type) + msg;
    if (verbose && context.line != 0) {
        // simplified() folds line breaks and runs of blanks into single blanks, so the source
        // position follows on the same line as the whole message.
        text = text.simplified()
               + QStringLiteral("   ......   L: %1 F: %2\r\n")
                     .arg(context.line)
                     .arg(QString::fromUtf8(context.function ? context.function : ""));
    }
    return text;
}

void DebugConsole::messageOutput(QtMsgType type, const QMessageLogContext &context, const QString &msg)
{
    // Qt calls this from QDebug's destructor: an exception leaving it would
    // end the process. A message that cannot be formatted for lack of
    // memory is dropped.
    if (DebugConsole *console = activeConsole.load()) {
        try {
            console->write(type, context, msg);
        } catch (...) {
        }
    }
}

void DebugConsole::write(QtMsgType type, const QMessageLogContext &context, const QString &msg)
{
    const QString text = asLine(formatMessage(type, context, msg));
    // The text view starts a paragraph per append: hand it the text without
    // its line break.
    QString shown = text;
    while (shown.endsWith(QLatin1Char('\n')) || shown.endsWith(QLatin1Char('\r'))) {
        shown.chop(1);
    }
    // Sent before the lock is taken, so a slot that logs something itself can enter write() again
    // without waiting for a lock its own thread holds.
    emit appendString(shown);
    if (logFile.isOpen()) {
        QMutexLocker lock(&mutex);
        logStream << text;
        // Flushing per message keeps the last lines from being lost in the buffer when the process
        // ends abruptly.
        logStream.flush();
    }
    if (debug) {
        QMutexLocker lock(&mutex);
        // Standard output gets the message alone, without type prefix or source position.
        const QByteArray bare = asLine(msg).toUtf8();
        std::fwrite(bare.constData(), 1, static_cast<size_t>(bare.size()), stdout);
        std::fflush(stdout);
    }
}

#pragma once

#include <QDomDocument>
#include <QList>
#include <QMutex>
#include <QString>
#include <QThread>

#include <atomic>
#include <functional>
#include <memory>

class Element;

// Common base of the live hand-over connectors: a queue of elements fed by
// the GUI thread and a worker thread (this object) that drains it and does
// the slow file work, so a blocked hand-over file never stalls the user
// interface.
//
// The GUI thread never gives the worker a live element: it queues a snapshot,
// the element's XML form (and, where a connector needs it, a detached copy of
// the element's parent), and the worker rebuilds the element from it.
//
// The thread runs while the queue holds entries. A run that finds the queue
// empty marks the connector idle under the mutex and returns; a feeder that
// finds it idle starts a new run (after the ending one has returned), so an
// entry queued while a run ends is never left behind.
//
// The mutex guards the queue, the idle and closing flags and the file path;
// it is never held while a file is touched, a message posted or a signal
// emitted.
class PlugInExport : public QThread
{
    Q_OBJECT
public:
    // Error code of a failed read, write or open of the hand-over file.
    static constexpr int ERROR_FILE = 2;
    // How long the end of the program waits for a running hand-over.
    static constexpr int EXIT_WAIT_MS = 5000;

    // One queued hand-over.
    struct Entry
    {
        int type = 0;
        // A document "Test" holding the element's XML form (base path "/"),
        // owned by the entry alone.
        QDomDocument xml;
        QString id;
        // The connector's checksum of xml, reported back once the entry is written.
        quint32 checksum = 0;
        bool counted = false;
        // A detached copy of the element's parent, owned by the entry.
        std::shared_ptr<Element> parent;
    };

    // Tests only: points where a test holds a thread to build an
    // interleaving, and the pause used for retries and pacing.
    struct Probes
    {
        std::function<void()> runStarted; // worker, as a run begins
        std::function<void()> runEnded;   // worker, after marking itself idle
        std::function<void()> restartWait; // feeder, before waiting for an ending run
        std::function<void(int)> pause;    // in place of sleeping ms milliseconds
    };

    PlugInExport();
    // Waits for a running hand-over (see shutdown); a connector is never
    // destroyed while its thread runs.
    ~PlugInExport() override;

    // Queues a snapshot of the element and starts the thread when idle.
    virtual void writeElement(std::shared_ptr<Element> element);
    // Queues a removal ticket (type 1051) holding the element's id.
    virtual void removeElement(std::shared_ptr<Element> element);

    // The hand-over file (set by the subclass).
    QString getFilePath() const;

    // The end of the program: no run starts any more, retries and pauses of
    // a running one are cut short, and its end is awaited for at most msecs.
    // True when no thread runs. Also called when the application quits.
    bool shutdown(int msecs);

    // Entries waiting in the queue.
    int queuedCount() const;
    void setProbes(Probes probes);

    // The XML snapshot of an element: a document "Test" with the processing
    // instruction "xml" and the element's own XML form. Windows wrote paths
    // relative to "C:/"; here the file-system root "/" takes its place.
    static QDomDocument snapshotXml(const std::shared_ptr<Element> &element);
    // Base path of the snapshots.
    static QString snapshotBasePath();
    // The per-user temporary root (mode 0700) where the hand-over files lie,
    // created when missing; empty when it is refused (another owner).
    static QString handOverFolder();
    // The element an entry stands for, rebuilt from its XML form through the
    // factory and linked below the entry's parent copy; null when the XML
    // does not read. Touches no live element.
    static std::shared_ptr<Element> rebuild(const Entry &entry);

signals:
    void emitError(int code);

public slots:
    // Code 2: message 219 with the hand-over file's path; others: nothing.
    void onError(int code);

protected:
    void run() override = 0;

    // A process-wide connector: created on the first call, never destroyed
    // while its thread runs (at the end of the process a connector whose
    // run does not end in time is left to the system).
    template <class T>
    static std::shared_ptr<T> makeConnector()
    {
        return std::shared_ptr<T>(new T(), [](T *connector) {
            if (connector->shutdown(EXIT_WAIT_MS)) {
                delete connector;
            }
        });
    }

    // Appends an entry under the mutex and starts a run when idle.
    void enqueue(Entry entry);
    // Queues the element's snapshot without filtering.
    void enqueueSnapshot(const std::shared_ptr<Element> &element);
    // Worker: takes the first entry. When the queue is empty and
    // idleWhenEmpty is set, marks the connector idle, so the run must
    // return at once.
    bool takeEntry(Entry &entry, bool idleWhenEmpty = true);
    // Worker: puts entries back at the head of the queue, in their order.
    void putBack(const QList<Entry> &entries);
    // Worker: marks the connector idle where a run ends early (an error);
    // the run returns right after.
    void endRun();
    // Whether entries wait (without the mutex: a hint for pacing only).
    bool hasQueued() const { return m_queuedHint.load() > 0; }
    // Worker: whether the program is ending.
    bool aborting() const { return m_abort.load(); }
    // Worker: sleeps ms milliseconds (a test's pause instead).
    void pause(int ms);
    void runStarted();

    void setFilePath(const QString &path);

private:
    // Under the mutex.
    void startIfIdle();

    QString m_filePath;
    mutable QMutex m_mutex;
    QList<Entry> m_queue;
    bool m_idle = true;
    bool m_closing = false;
    std::atomic<bool> m_abort{false};
    std::atomic<int> m_queuedHint{0};
    Probes m_probes;
};

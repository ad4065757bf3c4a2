#pragma once

#include <QList>
#include <QMutex>
#include <QString>

#include <atomic>
#include <memory>

class CCommand;
class Element;

// Base of the processing components that pass commands to each other (image
// caches, filters, the scan dataflow). Components form a directed graph and
// are always held by std::shared_ptr. send() hands a command to every output's
// compute(), synchronously on the caller's thread.
//
// A component owns its outputs and only refers to its inputs, so a graph is
// freed once its builder lets go of it, without being taken apart first.
//
// Only the command queue is guarded (by mutex); the input and output lists
// are built before commands flow and not changed while they do.
class CBase : public std::enable_shared_from_this<CBase>
{
public:
    // Component type ids.
    enum : int {
        TypeScanProvider = 100,
        TypeMainDispatcher = 101,
        TypeSplitter = 102,
        TypeImageCache = 1000,
        TypePanoProcessor = 1001,
        TypeFilter = 1004,
    };

    explicit CBase(int type);
    virtual ~CBase();

    CBase(const CBase &) = delete;
    CBase &operator=(const CBase &) = delete;

    virtual void print();
    virtual bool init(QString name);
    virtual bool addInput(std::shared_ptr<CBase> input);
    virtual bool removeInput(std::shared_ptr<CBase> input);
    // Adds the edge at both ends (no duplicate check).
    virtual bool addOutput(std::shared_ptr<CBase> output);
    virtual bool removeOutput(std::shared_ptr<CBase> output);
    // Whether the command queue is below the queue limit.
    virtual bool canAccept();
    virtual bool compute(std::shared_ptr<CCommand> command) = 0;
    // Marks this component as the command's source and hands it to every
    // output in list order. The two numbers are for subclasses.
    virtual void send(std::shared_ptr<CCommand> command, double a = 0.0, double b = 0.0);
    virtual QString getName() const;
    virtual void setName(QString name);
    virtual int getType() const;
    virtual void setType(int type);
    virtual int getNumThreads() const;
    virtual void setNumThreads(int threads);

    QList<std::shared_ptr<CBase>> getInputsOfType(int type) const;
    bool outputsCanAccept();
    void setElement(std::shared_ptr<Element> element);
    std::shared_ptr<Element> getElement() const;

    // The inputs that still exist, in the order they were linked.
    QList<std::shared_ptr<CBase>> getInputs() const;
    QList<std::shared_ptr<CBase>> getOutputs() const { return m_outputs; }

    // Commands queued now (under the mutex).
    int getQueueSize() const;
    int getQueueLimit() const { return m_queueLimit.load(); }
    void setQueueLimit(int limit) { m_queueLimit = limit; }

protected:
    // Worker threads a component may use: usable processors minus one, >= 1.
    static int defaultThreadCount();

    QString m_name = QStringLiteral("CBase");
    int m_type = 0;
    int m_numThreads = 1;
    // A subclass may change it while the pipeline runs.
    std::atomic<int> m_queueLimit{16};
    QList<std::shared_ptr<CCommand>> m_queue; // guarded by m_mutex
    QList<std::weak_ptr<CBase>> m_inputs;
    QList<std::shared_ptr<CBase>> m_outputs;
    mutable QMutex m_mutex;
    std::shared_ptr<Element> m_element;
};

#pragma once

#include <QtGlobal>

#include <atomic>
#include <memory>

// Process-wide source of element ids (vector points): a counter that starts
// at 0 and is incremented atomically before each use, so the first id of a
// run is 1 and ids stay distinct whichever threads ask.
class IDGenerator
{
public:
    IDGenerator() = default;
    IDGenerator(const IDGenerator &) = delete;
    IDGenerator &operator=(const IDGenerator &) = delete;

    static std::shared_ptr<IDGenerator> getInstance();

    qint64 nextId() { return ++m_counter; }

private:
    std::atomic<qint64> m_counter{0};
};

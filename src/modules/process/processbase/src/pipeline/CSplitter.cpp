/*
 * Passes scan-data commands through the inherited queue in arrival order: compute appends at the
 * tail and takeCommand removes from the head.
 */
#include "pipeline/CSplitter.h"

#include "pipeline/CCommand.h"
#include "pipeline/CCommandBool.h"

#include <QMutexLocker>

CSplitter::CSplitter() : CBase(TypeSplitter) {}

void CSplitter::acknowledge()
{
    send(std::make_shared<CCommandBool>());
}

bool CSplitter::canAccept()
{
    acknowledge();
    QMutexLocker lock(&m_mutex);
    return m_queue.size() < m_queueLimit.load();
}

bool CSplitter::compute(std::shared_ptr<CCommand> command)
{
    if (command && command->getKind() == CCommand::KindScanData) {
        QMutexLocker lock(&m_mutex);
        m_queue.append(std::move(command));
    }
    // The lock has been released here, so an output that calls takeCommand from within the
    // acknowledge can get the command just queued; with the mutex held, tryLock would fail.
    acknowledge();
    return true;
}

std::shared_ptr<CCommand> CSplitter::takeCommand(std::shared_ptr<CBase> requester)
{
    Q_UNUSED(requester)
    if (!m_mutex.tryLock()) {
        return nullptr;
    }
    std::shared_ptr<CCommand> command;
    if (!m_queue.isEmpty()) {
        command = m_queue.takeFirst();
    }
    m_mutex.unlock();
    return command;
}

bool CSplitter::endIfEmpty(const std::function<void()> &onEmpty)
{
    QMutexLocker lock(&m_mutex);
    if (!m_queue.isEmpty()) {
        return false;
    }
    // Runs with the mutex held: onEmpty must not call this splitter's canAccept, compute or
    // getQueueSize, which would wait for the same mutex forever.
    onEmpty();
    return true;
}

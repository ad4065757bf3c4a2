#include "pipeline/CMain.h"

#include "pipeline/CCommand.h"
#include "pipeline/CCommandScanData.h"
#include "pipeline/CScanProvider.h"

#include <QDebug>
#include <QMutexLocker>
#include <QThread>

CMain::CMain() : CBase(TypeMainDispatcher) {}

bool CMain::compute(std::shared_ptr<CCommand> command)
{
    QMutexLocker lock(&this->CBase::m_mutex);
    if (!command || command->getKind() != CCommand::KindScanData) {
        return true;
    }
    auto data = std::dynamic_pointer_cast<CCommandScanData>(command);
    if (!data || !data->block) {
        qWarning() << "------------------ Error in CMain: ScanData zero pointer";
        return true;
    }
    m_queue.append(std::move(command));
    return true;
}

bool CMain::process()
{
    QList<std::shared_ptr<CScanProvider>> providers;
    for (const std::shared_ptr<CBase> &input : getInputsOfType(TypeScanProvider)) {
        if (auto provider = std::dynamic_pointer_cast<CScanProvider>(input)) {
            providers.append(provider);
        }
    }
    if (providers.isEmpty()) {
        qWarning() << "CMain::process" << "0 Scan provider not allowed yet: " << providers.size();
        return false;
    }
    for (const std::shared_ptr<CScanProvider> &provider : qAsConst(providers)) {
        provider->start(QThread::InheritPriority);
    }

    for (;;) {
        bool forwarded = false;
        if (getQueueSize() > 0 && outputsCanAccept()) {
            // The command is handed on under the lock: a provider that wants
            // to queue waits, and the order of the queue is kept.
            QMutexLocker lock(&this->CBase::m_mutex);
            const std::shared_ptr<CCommand> command = m_queue.takeFirst();
            send(command);
            forwarded = true;
        }
        bool running = false;
        for (const std::shared_ptr<CScanProvider> &provider : qAsConst(providers)) {
            running = running || provider->isRunning();
        }
        // Tested after the providers were seen stopped: a command queued just
        // before a provider's thread ended is still forwarded.
        if (!running && getQueueSize() == 0) {
            break;
        }
        if (!forwarded) {
            QThread::yieldCurrentThread();
        }
    }
    return true;
}

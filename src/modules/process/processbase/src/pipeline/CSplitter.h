#pragma once

#include "pipeline/CBase.h"

#include <functional>

// Bounded queue between the driver and the panorama renderer. Every offer
// (canAccept) and every delivery (compute) sends an acknowledge to the
// outputs, outside the queue's lock; the acknowledge is what wakes the
// renderer. The renderer pulls with takeCommand, which never waits.
class CSplitter : public CBase
{
public:
    CSplitter();

    // Sends an acknowledge, then answers whether the queue has room.
    bool canAccept() override;
    // Queues a scan-data command (other kinds are not kept), then sends an
    // acknowledge. Always true.
    bool compute(std::shared_ptr<CCommand> command) override;
    // The oldest command; null when the queue is empty or its lock is busy.
    virtual std::shared_ptr<CCommand> takeCommand(std::shared_ptr<CBase> requester);
    // Under the queue's lock: when the queue is empty, calls onEmpty and
    // returns true; otherwise false. A consumer that ends its run in onEmpty
    // cannot miss a command queued after its last take: that command is
    // queued after onEmpty, and its acknowledge finds the consumer idle.
    bool endIfEmpty(const std::function<void()> &onEmpty);

private:
    void acknowledge();
};

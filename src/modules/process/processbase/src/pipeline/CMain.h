#pragma once

#include "pipeline/CBase.h"
#include "status/CStatusAdapter.h"

// Driver of the virtual-panorama dataflow: takes the scan-data commands of
// its scan providers into its queue (their threads call compute) and, on the
// driver's thread, forwards them one at a time to its output whenever that
// can take one.
class CMain : public CBase, public CStatusAdapter
{
public:
    CMain();

    // Queues a scan-data command that carries a block; drops every other.
    bool compute(std::shared_ptr<CCommand> command) override;
    // Starts the providers (inputs of the provider type) and forwards their
    // commands until every provider has ended and the queue is empty. False
    // without a provider.
    bool process();
    void print() override { CBase::print(); }
};

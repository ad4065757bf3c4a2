#pragma once

#include <memory>

class CStatusAdapter;

// Scoped master/slave link between two status adapters: linked while the
// helper lives, unlinked in both directions when it ends. Keeps the slave
// alive meanwhile.
class StatusSlaveHelper
{
public:
    StatusSlaveHelper(CStatusAdapter *master, std::shared_ptr<CStatusAdapter> slave);
    virtual ~StatusSlaveHelper();

    StatusSlaveHelper(const StatusSlaveHelper &) = delete;
    StatusSlaveHelper &operator=(const StatusSlaveHelper &) = delete;

private:
    CStatusAdapter *m_master = nullptr;
    std::shared_ptr<CStatusAdapter> m_slave;
};

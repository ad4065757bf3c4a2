/*
 * Links the pair for the helper's lifetime; if either partner is missing, no link is made.
 */
#include "status/StatusSlaveHelper.h"

#include "status/CStatusAdapter.h"

StatusSlaveHelper::StatusSlaveHelper(CStatusAdapter *master, std::shared_ptr<CStatusAdapter> slave)
    : m_master(master), m_slave(std::move(slave))
{
    if (m_master && m_slave) {
        CStatusAdapter::link(m_master, m_slave.get());
    }
}

StatusSlaveHelper::~StatusSlaveHelper()
{
    if (m_slave) {
        CStatusAdapter::unlink(m_master, m_slave.get());
        // With a null master, this call detaches the slave from all its partners.
        CStatusAdapter::unlink(m_slave.get(), m_master);
    }
    m_slave.reset();
}

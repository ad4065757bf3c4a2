#include "status/CStatusAdapter.h"

#include "defs/EnumTexts.h"

#include <QDebug>
#include <QMutexLocker>
#include <QReadWriteLock>

namespace {

// Held for reading by every thread that forwards a stop request to a copy of
// a slave list, and taken for writing by unlink() once a link is gone: after
// that, no forwarding thread can still call the unlinked adapter.
QReadWriteLock &forwardGuard()
{
    // Never destroyed: adapters held by static objects detach at exit.
    static QReadWriteLock *guard = new QReadWriteLock;
    return *guard;
}

// Depth of stop forwarding on this thread (forwarding recurses down the
// slaves); only the outermost level takes the guard.
thread_local int t_forwardDepth = 0;

void waitForStopForwarding()
{
    if (t_forwardDepth == 0) {
        QWriteLocker wait(&forwardGuard());
    }
}

} // namespace

CStatusAdapter::CStatusAdapter()
{
    m_timer.start();
}

CStatusAdapter::~CStatusAdapter()
{
    unlink(this, nullptr);
}

void CStatusAdapter::print()
{
    QString text;
    float progress = 0.0f;
    float maximum = 0.0f;
    getStatus(text, progress, maximum);
    qDebug() << "ErrorCodes: " << qvdefs::jobStatus2QString(getErrorCode());
    qDebug() << "IsTerminated: " << m_terminated;
    qDebug() << "IsTryStop: " << isTryStop();
    qDebug() << "Progress: " << progress << " of " << maximum;
}

void CStatusAdapter::setTryStop(bool stop)
{
    m_tryStop = stop;
    if (stop) {
        setErrorCode(JOB_INTERRUPTED);
    }
    // Stops come from the GUI thread while tasks link and unlink runners: the
    // list is copied under the mutex and walked without it, as a slave's
    // setErrorCode() takes this adapter's mutex again.
    const bool outermost = t_forwardDepth == 0;
    if (outermost) {
        forwardGuard().lockForRead();
    }
    ++t_forwardDepth;
    const QList<CStatusAdapter *> slaves = getSlaves();
    for (CStatusAdapter *slave : slaves) {
        slave->setTryStop(stop);
    }
    --t_forwardDepth;
    if (outermost) {
        forwardGuard().unlock();
    }
}

void CStatusAdapter::getStatus(QString &text, float &progress, float &maximum)
{
    QMutexLocker lock(&m_mutex);
    text = m_statusText;
    progress = m_progress;
    maximum = m_maximum;
}

void CStatusAdapter::setStatus(QString text, float progress, float maximum)
{
    QMutexLocker lock(&m_mutex);
    if (text != QLatin1String("None")) {
        m_statusText = text;
    }
    if (progress == 0.0f && maximum > 0.0f) {
        m_timer.restart();
    }
    if (progress >= 0.0f) {
        m_progress = progress;
    }
    if (maximum >= 0.0f) {
        m_maximum = maximum;
    }
    for (CStatusAdapter *master : qAsConst(m_masters)) {
        master->setStatus(m_statusText, m_progress, m_maximum);
    }
}

void CStatusAdapter::setErrorCode(uint code)
{
    bool failed = false;
    {
        QMutexLocker lock(&m_mutex);
        for (CStatusAdapter *master : qAsConst(m_masters)) {
            master->setErrorCode(code | master->getErrorCode());
        }
        failed = !(code == STATUSERROR_NONE || code < 3);
        m_error = failed;
        m_errorCode = code;
    }
    if (failed) {
        setStatus(QString(), 0.0f, 1.0f);
    }
}

qint64 CStatusAdapter::getRemainingTime()
{
    QMutexLocker lock(&m_mutex);
    if (!(m_progress > 0.0f)) {
        return -1;
    }
    const float s = static_cast<float>(m_timer.elapsed() / 1000);
    return static_cast<qint64>(s * m_maximum / m_progress - s);
}

void CStatusAdapter::addMaster(CStatusAdapter *other)
{
    if (!other || other == this) {
        return;
    }
    {
        QMutexLocker lock(&m_mutex);
        if (!m_masters.contains(other)) {
            m_masters.append(other);
        }
    }
    link(other, this);
}

void CStatusAdapter::link(CStatusAdapter *master, CStatusAdapter *slave)
{
    // A self-link would deadlock the forwarding (one mutex taken twice).
    if (!master || !slave || master == slave) {
        return;
    }
    {
        QMutexLocker lock(&master->m_mutex);
        if (master->m_slaves.contains(slave)) {
            return;
        }
        master->m_slaves.append(slave);
    }
    QMutexLocker lock(&slave->m_mutex);
    if (!slave->m_masters.contains(master)) {
        slave->m_masters.append(master);
    }
}

bool CStatusAdapter::removePartner(CStatusAdapter *other)
{
    QMutexLocker lock(&m_mutex);
    const bool fromMasters = m_masters.removeOne(other);
    const bool fromSlaves = m_slaves.removeOne(other);
    return fromMasters || fromSlaves;
}

void CStatusAdapter::unlink(CStatusAdapter *a, CStatusAdapter *b)
{
    if (!a) {
        return;
    }
    if (b) {
        if (a->removePartner(b)) {
            b->removePartner(a);
            waitForStopForwarding();
        }
        return;
    }
    bool changed = false;
    for (QList<CStatusAdapter *> CStatusAdapter::*list : {&CStatusAdapter::m_masters, &CStatusAdapter::m_slaves}) {
        for (;;) {
            CStatusAdapter *partner = nullptr;
            {
                QMutexLocker lock(&a->m_mutex);
                if ((a->*list).isEmpty()) {
                    break;
                }
                partner = (a->*list).takeLast();
            }
            // The entry is gone from a already; drop any further entry of
            // the pair in both directions.
            a->removePartner(partner);
            partner->removePartner(a);
            changed = true;
        }
    }
    if (changed) {
        waitForStopForwarding();
    }
}

QList<CStatusAdapter *> CStatusAdapter::getMasters() const
{
    QMutexLocker lock(&m_mutex);
    return m_masters;
}

QList<CStatusAdapter *> CStatusAdapter::getSlaves() const
{
    QMutexLocker lock(&m_mutex);
    return m_slaves;
}

/*
 * Keeps both ends of each graph edge in step and passes commands along the edges. addOutput and
 * removeOutput change the strong list here, then have the other component change its weak list;
 * calling addInput or removeInput alone changes just one end. Linking and sending use
 * shared_from_this, so a component must already be held by a shared_ptr, which rules out calling
 * them from a constructor.
 */
#include "pipeline/CBase.h"

#include "elements/Element.h"
#include "parallel/ParallelRun.h"
#include "pipeline/CCommand.h"

#include <QDebug>
#include <QMutexLocker>

#include <algorithm>

CBase::CBase(int type) : m_type(type), m_numThreads(defaultThreadCount()) {}

CBase::~CBase()
{
    m_element.reset();
    m_outputs.clear();
    m_inputs.clear();
    m_queue.clear();
}

int CBase::defaultThreadCount()
{
    // Eight usable processors give 7 threads; a single one gives max(1, 0) = 1.
    return std::max(1, cv::usableProcessorCount() - 1);
}

void CBase::print()
{
    qDebug() << "Component ----- ";
    qDebug() << "Type: " << m_type;
    qDebug() << "Name: " << m_name;
}

bool CBase::init(QString name)
{
    m_name = std::move(name);
    return true;
}

bool CBase::addInput(std::shared_ptr<CBase> input)
{
    m_inputs.append(std::move(input));
    return true;
}

bool CBase::removeInput(std::shared_ptr<CBase> input)
{
    // One link to input goes (an edge added twice is linked twice), and
    // links to inputs that no longer exist go with it.
    bool removed = false;
    // The index moves on only when nothing was removed, because removeAt shifts the next link into
    // place i. Removing A from [A, expired, A] drops the first two entries and keeps the last A.
    for (int i = 0; i < m_inputs.size();) {
        const std::shared_ptr<CBase> linked = m_inputs.at(i).lock();
        if (!linked) {
            m_inputs.removeAt(i);
        } else if (!removed && linked == input) {
            m_inputs.removeAt(i);
            removed = true;
        } else {
            ++i;
        }
    }
    return true;
}

QList<std::shared_ptr<CBase>> CBase::getInputs() const
{
    QList<std::shared_ptr<CBase>> result;
    for (const std::weak_ptr<CBase> &link : m_inputs) {
        if (std::shared_ptr<CBase> input = link.lock()) {
            result.append(input);
        }
    }
    return result;
}

bool CBase::addOutput(std::shared_ptr<CBase> output)
{
    if (!output) {
        return false;
    }
    m_outputs.append(output);
    output->addInput(shared_from_this());
    return true;
}

bool CBase::removeOutput(std::shared_ptr<CBase> output)
{
    if (!output) {
        return false;
    }
    m_outputs.removeOne(output);
    output->removeInput(shared_from_this());
    return true;
}

bool CBase::canAccept()
{
    QMutexLocker lock(&m_mutex);
    // With a limit of 16, a queue of 15 has room and one of 16 has none. The answer can be
    // outdated once the lock is released, so a sender that relies on it must keep other senders
    // out until it has queued.
    return m_queue.size() < m_queueLimit.load();
}

int CBase::getQueueSize() const
{
    QMutexLocker lock(&m_mutex);
    return m_queue.size();
}

void CBase::send(std::shared_ptr<CCommand> command, double, double)
{
    if (!command) {
        return;
    }
    // Each hop overwrites the source, so a consumer sees the last sender. All outputs receive the
    // same command object, not copies.
    command->setSource(shared_from_this());
    for (const std::shared_ptr<CBase> &output : qAsConst(m_outputs)) {
        output->compute(command);
    }
}

QString CBase::getName() const
{
    return m_name;
}

void CBase::setName(QString name)
{
    m_name = std::move(name);
}

int CBase::getType() const
{
    return m_type;
}

void CBase::setType(int type)
{
    m_type = type;
}

int CBase::getNumThreads() const
{
    return m_numThreads;
}

void CBase::setNumThreads(int threads)
{
    m_numThreads = threads;
}

QList<std::shared_ptr<CBase>> CBase::getInputsOfType(int type) const
{
    QList<std::shared_ptr<CBase>> result;
    for (const std::shared_ptr<CBase> &input : getInputs()) {
        if (input->getType() == type) {
            result.append(input);
        }
    }
    return result;
}

bool CBase::outputsCanAccept()
{
    // Without outputs the answer is true. The first refusal ends the loop, so later outputs are
    // not asked; this matters where canAccept does more than answer, as in CSplitter.
    for (const std::shared_ptr<CBase> &output : qAsConst(m_outputs)) {
        if (!output->canAccept()) {
            return false;
        }
    }
    return true;
}

void CBase::setElement(std::shared_ptr<Element> element)
{
    m_element = std::move(element);
}

std::shared_ptr<Element> CBase::getElement() const
{
    return m_element;
}

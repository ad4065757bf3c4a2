/*
 * Holds a command's kind and a strong reference to its source, so a queued command keeps its
 * sender alive.
 */
#include "pipeline/CCommand.h"

#include "pipeline/CBase.h"

CCommand::CCommand(std::shared_ptr<CBase> source, int kind) : m_kind(kind), m_source(std::move(source)) {}

int CCommand::getKind() const
{
    return m_kind;
}

void CCommand::setKind(int kind)
{
    m_kind = kind;
}

std::shared_ptr<CBase> CCommand::getSource() const
{
    return m_source;
}

void CCommand::setSource(std::shared_ptr<CBase> source)
{
    m_source = std::move(source);
}

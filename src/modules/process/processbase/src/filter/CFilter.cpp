/*
 * Holds what the image filters share: the sheets, the tile range and the cache. A derived compute
 * calls the base one first, which checks the command's source, keeps it as m_cache and completes
 * the range; only after a true result can the derived step use the cache.
 */
#include "filter/CFilter.h"

#include "cache/CImgCache.h"
#include "pipeline/CCommand.h"

#include <QDebug>
#include <QMutexLocker>

#include <limits>

const double CFilter::NoValue = -0.9 * std::numeric_limits<double>::max();

CFilter::CFilter(QString name) : QObject(nullptr), CBase(TypeFilter)
{
    CBase::init(std::move(name));
}

CFilter::~CFilter()
{
    m_cache.reset();
    CStatusAdapter::unlink(this, nullptr);
}

void CFilter::print()
{
    qDebug() << "------ Filter  : " << getName();
    qDebug() << "Source         : " << m_sourceSheet;
    qDebug() << "Dest           : " << m_destSheet;
    qDebug() << "TileCache      : " << static_cast<const void *>(m_cache.get());
}

bool CFilter::init(QString name)
{
    return CBase::init(std::move(name));
}

void CFilter::setTileRange(int firstColumn, int firstRow, int lastColumn, int lastRow)
{
    m_firstColumn = firstColumn;
    m_firstRow = firstRow;
    m_lastColumn = lastColumn;
    m_lastRow = lastRow;
}

void CFilter::getTileRange(qint64 &firstColumn, qint64 &firstRow, qint64 &lastColumn, qint64 &lastRow) const
{
    firstColumn = m_firstColumn;
    firstRow = m_firstRow;
    lastColumn = m_lastColumn;
    lastRow = m_lastRow;
}

bool CFilter::compute(std::shared_ptr<CCommand> command)
{
    // The lock ends with this method, so a derived compute can take the same mutex once the base
    // call has returned.
    QMutexLocker lock(&componentMutex());
    const std::shared_ptr<CBase> source = command ? command->getSource() : nullptr;
    if (!source) {
        qWarning() << "No Source of command for filter set";
        return false;
    }
    if (source->getType() != TypeImageCache) {
        qWarning() << "Source of command is not a Image Cache";
        return false;
    }
    m_cache = std::dynamic_pointer_cast<CImgCache>(source);
    if (!m_cache) {
        qWarning() << " No Cache Component: " << getName();
        return false;
    }
    // A last column below the first marks an empty range: the initial 0 to -1 is filled from the
    // sheet, while 2 to 2 is one column and stays.
    if (m_lastColumn < m_firstColumn)
        m_cache->getArea(m_firstColumn, m_firstRow, m_lastColumn, m_lastRow, m_sourceSheet);
    return true;
}

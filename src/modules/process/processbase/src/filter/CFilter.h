#pragma once

#include "pipeline/CBase.h"
#include "status/CStatusAdapter.h"

#include <QObject>

#include <memory>

class CImgCache;

// Base of the image filters: pipeline components that read one sheet of an
// image cache tile by tile and write another sheet or compute a result. A
// filter runs when it is handed a command whose source is the image cache;
// the base compute takes that cache and the tile range. One compute at a
// time per filter (the component mutex).
class CFilter : public QObject, public CBase, public CStatusAdapter
{
    Q_OBJECT
public:
    // -0.9 times the largest finite double.
    static const double NoValue;

    explicit CFilter(QString name);
    ~CFilter() override;

    void print() override;
    bool init(QString name) override;
    // Takes the command's source as the filter's cache and fills an empty
    // tile range with the tile area of the whole source sheet. False (logged)
    // without a source or with a source that is not an image cache.
    bool compute(std::shared_ptr<CCommand> command) override;

    virtual void setTileRange(int firstColumn, int firstRow, int lastColumn, int lastRow);
    virtual double getValue() const { return m_value; }
    virtual void setValue(double value) { m_value = value; }
    virtual quint64 getSourceSheet() const { return m_sourceSheet; }
    virtual void setSourceSheet(quint64 sheet) { m_sourceSheet = sheet; }
    virtual quint64 getDestSheet() const { return m_destSheet; }
    virtual void setDestSheet(quint64 sheet) { m_destSheet = sheet; }

    std::shared_ptr<CImgCache> getCache() const { return m_cache; }
    void getTileRange(qint64 &firstColumn, qint64 &firstRow, qint64 &lastColumn, qint64 &lastRow) const;

protected:
    // The component's mutex: one compute at a time.
    QMutex &componentMutex() { return CBase::m_mutex; }

    double m_value = NoValue;
    quint64 m_sourceSheet = 0;
    quint64 m_destSheet = 0;
    std::shared_ptr<CImgCache> m_cache;
    qint64 m_firstColumn = 0;
    qint64 m_lastColumn = -1;
    qint64 m_firstRow = 0;
    qint64 m_lastRow = -1;
};

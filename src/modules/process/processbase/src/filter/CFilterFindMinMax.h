#pragma once

#include "filter/CFilter.h"

// Finds the value range of a sheet, ignoring the elements equal to the
// filter's value.
class CFilterFindMinMax : public CFilter
{
    Q_OBJECT
public:
    explicit CFilterFindMinMax(QString name);

    bool compute(std::shared_ptr<CCommand> command) override;

    virtual double getMin() const { return m_min; }
    virtual void setMin(double value) { m_min = value; }
    virtual double getMax() const { return m_max; }
    virtual void setMax(double value) { m_max = value; }

private:
    double m_min = -NoValue;
    double m_max = NoValue;
};

#pragma once

#include "elements/Element.h"

#include <QList>

#include <memory>

// State of the profile-lines tool: the lines of the profile and two values
// kept for the tool. Never written to a layout file.
class ElementProfileLines : public Element
{
public:
    ElementProfileLines();
    ~ElementProfileLines() override;

    double getFirstParameter() const { return m_firstParameter; }
    void setFirstParameter(double value) { m_firstParameter = value; }
    double getSecondParameter() const { return m_secondParameter; }
    void setSecondParameter(double value) { m_secondParameter = value; }

    QList<std::shared_ptr<Element>> lines;

private:
    double m_firstParameter = 0.1;
    double m_secondParameter = 0.1;
};

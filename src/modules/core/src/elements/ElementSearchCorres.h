/*
 * Holds the parameters of a correspondence search as plain values, with no checks: a setter stores
 * whatever it gets, including null elements or a negative count.
 */
#pragma once

#include "elements/Element.h"

#include <memory>

// Settings of a correspondence search. Nothing reads or writes its fields
// beyond these accessors: four element references, a count and a distance.
class ElementSearchCorres : public Element
{
public:
    ElementSearchCorres();

    virtual std::shared_ptr<Element> getElement1() const { return m_element1; }
    // Takes the pointer by value and moves it in, which avoids a second reference count change;
    // the previously held element is released.
    virtual void setElement1(std::shared_ptr<Element> element) { m_element1 = std::move(element); }
    virtual std::shared_ptr<Element> getElement2() const { return m_element2; }
    virtual void setElement2(std::shared_ptr<Element> element) { m_element2 = std::move(element); }
    virtual std::shared_ptr<Element> getElement3() const { return m_element3; }
    virtual void setElement3(std::shared_ptr<Element> element) { m_element3 = std::move(element); }
    virtual std::shared_ptr<Element> getElement4() const { return m_element4; }
    virtual void setElement4(std::shared_ptr<Element> element) { m_element4 = std::move(element); }
    virtual int getCount() const { return m_count; }
    virtual void setCount(int count) { m_count = count; }
    virtual double getDistance() const { return m_distance; }
    virtual void setDistance(double distance) { m_distance = distance; }

private:
    // Shared ownership: each element stays alive at least as long as this object refers to it, and
    // all four start null.
    std::shared_ptr<Element> m_element1;
    std::shared_ptr<Element> m_element2;
    std::shared_ptr<Element> m_element3;
    std::shared_ptr<Element> m_element4;
    int m_count = 10;
    double m_distance = 0.04;
};

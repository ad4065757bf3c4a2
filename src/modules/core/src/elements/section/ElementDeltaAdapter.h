#pragma once

#include <QDomElement>
#include <QString>

#include <memory>

class Element;

// Settings of a sheet element's delta sheet: the base shift and the colour
// ramp (a QLinearRamp text) with its discrete and dynamic flags. A mix-in
// listed after Element; the element that has it overrides clone and print
// so that both work on the whole element, and calls the adapter's own
// versions for this part.
class ElementDeltaAdapter
{
public:
    ElementDeltaAdapter();

    // Copies base shift and ramp settings into target when it has this base.
    virtual void clone(std::shared_ptr<Element> target);
    virtual void print(bool full);
    // Adds "baseshift" and a "ColorRamp" child to node (the delta "Sheet").
    virtual void toDomElement(QDomElement &node, const QString &path);
    // Reads them back; the ramp settings stay when node has no "ColorRamp".
    // Always true.
    virtual bool fromDomElement(const QDomElement &node, const QString &path);

    virtual double getBaseShift() const { return m_baseShift; }
    virtual void setBaseShift(double shift) { m_baseShift = shift; }
    virtual bool isDiscrete() const { return m_discrete; }
    virtual void setDiscrete(bool discrete) { m_discrete = discrete; }
    virtual bool isDynamic() const { return m_dynamic; }
    virtual void setDynamic(bool dynamic) { m_dynamic = dynamic; }
    virtual QString getColorRamp() const { return m_colorRamp; }
    virtual void setColorRamp(const QString &ramp) { m_colorRamp = ramp; }

    // The text of the default ramp under the name "DeltaColorMap".
    static QString defaultColorRamp();

protected:
    ~ElementDeltaAdapter() = default;

private:
    double m_baseShift = 0.0;
    bool m_discrete = false;
    bool m_dynamic = true;
    QString m_colorRamp;
};

/*
 * Keeps the delta sheet settings of an element and copies, prints, writes and reads them. All of
 * this goes through the virtual getters and setters, so a class overriding those takes part in
 * each step. Writer and reader share the attribute and element names, which have to change
 * together.
 */
#include "elements/section/ElementDeltaAdapter.h"

#include "color/QLinearRamp.h"
#include "defs/EnumTexts.h"
#include "elements/Element.h"

#include <QDebug>
#include <QDomDocument>

ElementDeltaAdapter::ElementDeltaAdapter() : m_colorRamp(defaultColorRamp()) {}

QString ElementDeltaAdapter::defaultColorRamp()
{
    return QLinearRamp().toStyleSheet(QStringLiteral("DeltaColorMap"));
}

void ElementDeltaAdapter::clone(std::shared_ptr<Element> target)
{
    // Casts sideways from Element to this mix-in; the result is null for a null target or an
    // element without delta settings.
    auto *other = dynamic_cast<ElementDeltaAdapter *>(target.get());
    if (!other || other == this) {
        return;
    }
    other->setDiscrete(isDiscrete());
    other->setDynamic(isDynamic());
    other->setBaseShift(getBaseShift());
    other->setColorRamp(getColorRamp());
}

void ElementDeltaAdapter::print(bool full)
{
    Q_UNUSED(full);
    qDebug().nospace().noquote() << "Delta Adapter ------------------";
    qDebug().nospace().noquote() << "BaseShift: " << getBaseShift();
    qDebug().nospace().noquote() << "Discrete : " << qvdefs::bool2QString(isDiscrete());
    qDebug().nospace().noquote() << "Dynamic  : " << qvdefs::bool2QString(isDynamic());
    qDebug().nospace().noquote() << "Ramp     : " << getColorRamp();
}

void ElementDeltaAdapter::toDomElement(QDomElement &node, const QString &path)
{
    Q_UNUSED(path);
    // New nodes must come from the document that owns node.
    QDomDocument document = node.ownerDocument();
    node.setAttribute(QStringLiteral("baseshift"), getBaseShift());
    QDomElement ramp = document.createElement(QStringLiteral("ColorRamp"));
    ramp.setAttribute(QStringLiteral("discrete"), qvdefs::bool2QString(isDiscrete()));
    ramp.setAttribute(QStringLiteral("dynamic"), qvdefs::bool2QString(isDynamic()));
    ramp.appendChild(document.createTextNode(getColorRamp()));
    node.appendChild(ramp);
}

// A missing "baseshift" resets the shift to 0, whereas a missing "ColorRamp" leaves the ramp
// alone.
bool ElementDeltaAdapter::fromDomElement(const QDomElement &node, const QString &path)
{
    Q_UNUSED(path);
    // A text that is no number reads as 0.
    setBaseShift(node.attribute(QStringLiteral("baseshift"), QStringLiteral("0.0")).toDouble());
    const QDomElement ramp = node.firstChildElement(QStringLiteral("ColorRamp"));
    if (!ramp.isNull()) {
        // The fallbacks match the member defaults, not the current values: a ramp without these
        // attributes becomes non-discrete and dynamic.
        setDiscrete(qvdefs::QString2Bool(ramp.attribute(QStringLiteral("discrete"), QStringLiteral("false"))));
        setDynamic(qvdefs::QString2Bool(ramp.attribute(QStringLiteral("dynamic"), QStringLiteral("true"))));
        // An empty "ColorRamp" element stores an empty text; the default ramp is not put back.
        setColorRamp(ramp.text());
    }
    return true;
}

/*
 * Holds a text with its placement and look, and prints, copies and stores it. The angle is in
 * radians in memory and in degrees in the XML, converted on the way out and back. The XML methods
 * here cover position, text, text colour, angle and font; offset, X scale and shadow are passed on
 * by clone alone.
 */
#include "elements/annotation/ElementText.h"

#include "elements/annotation/AnnotationDom.h"

#include <QDebug>
#include <QtMath>

namespace {

constexpr double kRadiansPerDegree = 0.017453292519943295;

} // namespace

ElementText::ElementText()
{
    setFlags(getFlags() | FIXABLE);
}

ElementText::~ElementText() = default;

void ElementText::print(bool full)
{
    if (full) {
        Element::print(full);
    } else {
        qDebug().nospace().noquote() << "Element Type: " << typeName();
    }
    qDebug().nospace().noquote() << "Text: " << m_text;
    qDebug().nospace().noquote() << "Pos : " << m_position.x() << ' ' << m_position.y();
}

void ElementText::clone(std::shared_ptr<Element> target)
{
    Element::clone(target);
    auto *text = dynamic_cast<ElementText *>(target.get());
    if (!text) {
        return;
    }
    text->setText(m_text);
    text->setPosition(m_position);
    text->setOffset(m_offset);
    text->setTextColor(m_textColor);
    text->setAngle(m_angle);
    text->setScaleX(m_scaleX);
    text->setScaleY(m_scaleY);
    text->setShadow(m_shadow);
    text->setShadowColor(m_shadowColor);
}

QDomElement ElementText::toDomElement(QDomDocument &document, const QString &path)
{
    QDomElement node = Element::toDomElement(document, path);
    node.setAttribute(QStringLiteral("type"), QStringLiteral("text"));
    node.appendChild(annotationdom::writePoint2d(document, m_position.x(), m_position.y()));
    QDomElement text = document.createElement(QStringLiteral("Text"));
    // This form of the name holds red, green and blue only; alpha is not stored.
    text.setAttribute(QStringLiteral("color"), m_textColor.name(QColor::HexRgb));
    text.setAttribute(QStringLiteral("angle"), qRadiansToDegrees(double(m_angle)));
    text.appendChild(document.createTextNode(m_text));
    node.appendChild(text);
    node.appendChild(annotationdom::writeFont(document, getFont()));
    return node;
}

bool ElementText::fromDomElement(QDomDocument &document, const QDomElement &element, const QString &path)
{
    Element::fromDomElement(document, element, path);
    setPosition(annotationdom::readPoint2d(element.firstChildElement(QStringLiteral("Point2d"))));
    const QDomElement text = element.firstChildElement(QStringLiteral("Text"));
    setTextColor(annotationdom::readColor(text, QStringLiteral("color")));
    // An attribute of 90 becomes about 1.5708. A missing or unreadable angle gives 0.
    setAngle(float(text.attribute(QStringLiteral("angle"), QString()).toDouble() * kRadiansPerDegree));
    setText(text.text());
    // The Y scale is not written to the XML, so reading sets it to -1 whatever it was before.
    setScaleY(-1.0);
    QFont font = annotationdom::readFont(element.firstChildElement(QStringLiteral("Font")));
    // The flags only add to the font: a set flag makes a normal font bold, while a clear one
    // leaves a font that was stored bold as it is. The same goes for italic.
    if (getFlags() & TEXTBOLD) {
        font.setWeight(QFont::Bold);
    }
    if (getFlags() & TEXTITALIC) {
        font.setItalic(true);
    }
    setFont(font);
    return true;
}

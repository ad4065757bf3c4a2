#pragma once

#include "elements/Element.h"

#include <QColor>
#include <QPointF>
#include <QString>

// A free text on a scan or sheet: string, anchor, rotation, colour and the
// element font (bold and italic follow the flags).
class ElementText : public Element
{
public:
    enum TextFlag { TEXTBOLD = 1024, TEXTITALIC = 2048, TEXTCENTER = 4096 };

    ElementText();
    ~ElementText() override;

    virtual QString getText() const { return m_text; }
    virtual void setText(const QString &text) { m_text = text; }
    // Anchor in sheet coordinates.
    virtual QPointF getPosition() const { return m_position; }
    virtual void setPosition(QPointF position) { m_position = position; }
    // Offset of the drawn text from the anchor (drawn at +x, -y).
    virtual QPointF getOffset() const { return m_offset; }
    virtual void setOffset(QPointF offset) { m_offset = offset; }
    virtual QColor getTextColor() const { return m_textColor; }
    virtual void setTextColor(QColor color) { m_textColor = color; }
    // Radians.
    virtual float getAngle() const { return m_angle; }
    virtual void setAngle(float angle) { m_angle = angle; }
    virtual double getScaleX() const { return m_scaleX; }
    virtual void setScaleX(double scale) { m_scaleX = scale; }
    virtual double getScaleY() const { return m_scaleY; }
    virtual void setScaleY(double scale) { m_scaleY = scale; }
    virtual bool getShadow() const { return m_shadow; }
    virtual void setShadow(bool shadow) { m_shadow = shadow; }
    virtual QColor getShadowColor() const { return m_shadowColor; }
    virtual void setShadowColor(QColor color) { m_shadowColor = color; }

    void print(bool full) override;
    // The base copy and every field of the text, so a duplicate keeps what
    // it says and where.
    void clone(std::shared_ptr<Element> target) override;
    // Position, text with colour (no alpha) and angle in degrees, font. The
    // offset, the scales and the shadow are not written.
    QDomElement toDomElement(QDomDocument &document, const QString &path) override;
    // Also sets the vertical scale to -1, as texts are drawn on sheets.
    bool fromDomElement(QDomDocument &document, const QDomElement &element, const QString &path) override;

private:
    QString m_text;
    QPointF m_position;
    QPointF m_offset;
    QColor m_textColor = QColor(0, 0, 255);
    float m_angle = 0.0f;
    double m_scaleX = 1.0;
    double m_scaleY = 1.0;
    bool m_shadow = false;
    QColor m_shadowColor = QColor(0, 0, 0);
};

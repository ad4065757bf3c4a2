/*
 * Shows a text label through two nested items. QGTextItem carries position, rotation and scale,
 * while its child QGTextItemWrapper holds the words, font, shadow and the transform that sizes and
 * centres them. notify places the outer item, hands style and view resolution to the wrapper and
 * then has it update. The wrapper is also the editor: while its text is editable, updates leave
 * the words alone, and finishing an edit either writes them to the text element or restores the
 * element's own.
 */
#include "items/QGTextItem.h"

#include "defs/ElementTypes.h"

#include "items/QGMarkerItem.h"

#include "elements/ElementFactory.h"
#include "elements/annotation/ElementText.h"

#include <QGraphicsDropShadowEffect>
#include <QGraphicsScene>
#include <QKeyEvent>
#include <QPainter>
#include <QTextCursor>
#include <QTextDocument>
#include <QtMath>

QGTextItem::QGTextItem(QGraphicsItem *parent) : QGBaseItem(parent, qvdefs::TYPE_TEXT)
{
    labelElement =
        std::dynamic_pointer_cast<ElementText>(ElementFactory::getInstance()->createElement(qvdefs::TYPE_TEXT));
    // The fallback keeps labelElement from being null when the factory gives nothing or another
    // type, so the calls below and the label's owners can use it unchecked.
    if (!labelElement) {
        labelElement = std::make_shared<ElementText>();
    }
    labelElement->setFont(QFont(QStringLiteral("Arial"), 8));
    labelElement->setFlags(Element::FIXABLE);

    marker = new QGMarkerItem(QGMarkerItem::SquareCross);
    marker->setMarkerType(QGMarkerItem::CircleCross);
    marker->setParentItem(this);
    marker->hide();

    setFlag(QGraphicsItem::ItemIsSelectable, true);
    setFlag(QGraphicsItem::ItemIsFocusable, true);
    setFlag(QGraphicsItem::ItemIsMovable, true);
    wrapper = new QGTextItemWrapper(nullptr);
    wrapper->setParentItem(this);
}

QGTextItem::~QGTextItem() = default;

void QGTextItem::notify(std::shared_ptr<Element> element)
{
    if (!element) {
        return;
    }
    if (m_style) {
        wrapper->setStyle(m_style);
    }
    QGBaseItem::notify(element);
    // The item has no extent of its own, just a margin around its origin; the text's rectangle
    // belongs to the wrapper.
    setBoundRect(QRectF(), true, 10);
    if (auto text = std::dynamic_pointer_cast<ElementText>(element)) {
        QTransform transform;
        // The x offset is added but the y offset is subtracted: position (10, 20) with offset (3,
        // 4) puts the origin at (13, 16). QTransform applies the last call first, so the text is
        // scaled, then turned about its anchor, then moved.
        transform.translate(text->getPosition().x() + text->getOffset().x(),
                            text->getPosition().y() - text->getOffset().y());
        transform.rotateRadians(text->getAngle());
        transform.scale(text->getScaleX(), text->getScaleY());
        setTransform(transform);
        marker->setVisible(text->isSelected());
    }
    wrapper->storeViewResolution(m_viewResolution);
    // Once the wrapper is bound to a text element, that one supplies the words even if another
    // element was passed in; the new element then affects just the placement above. The resolution
    // must be stored first, because updateText sizes the text with it.
    wrapper->updateText(wrapper->getTextElement() ? wrapper->getTextElement() : element);
    marker->setFullTransform(QPointF(0, 0), M_PI, m_viewResolution);
    invalidateInScene();
}

QGTextItemWrapper::QGTextItemWrapper(QGraphicsItem *parent)
    : QGraphicsTextItem(parent)
{
    // Switching text interaction off clears the focusable flag, so it comes
    // first: the wrapper takes focus to receive Enter.
    setTextInteractionFlags(Qt::NoTextInteraction);
    setFlag(QGraphicsItem::ItemIsSelectable, true);
    setFlag(QGraphicsItem::ItemIsFocusable, true);
    setFlag(QGraphicsItem::ItemIsMovable, true);
    setAcceptHoverEvents(true);
    unsetCursor();
}

QGTextItemWrapper::~QGTextItemWrapper() = default;

// Outside a scene this returns before binding, so textElement stays null and paint draws nothing
// until an update arrives with the wrapper in a scene.
void QGTextItemWrapper::updateText(std::shared_ptr<Element> element)
{
    if (!scene() || !element) {
        return;
    }
    auto text = std::dynamic_pointer_cast<ElementText>(element);
    if (!text) {
        return;
    }
    textElement = text;
    // While the words are edited in place they are the user's, not the
    // element's: a redraw (a zoom, a model update) must not reset them.
    if (!isEditing()) {
        setPlainText(text->getText());
    }
    QFont font = text->getFont();
    font.setStyleStrategy(QFont::PreferAntialias);
    setFont(font);
    setDefaultTextColor(text->getTextColor());
    if (text->getShadow()) {
        auto *shadow = new QGraphicsDropShadowEffect;
        shadow->setBlurRadius(3);
        shadow->setOffset(1, 1);
        shadow->setColor(text->getShadowColor());
        setGraphicsEffect(shadow); // owned by the item; replaces an earlier one
    } else {
        setGraphicsEffect(nullptr);
    }
    // This is built as the mapping from parent to text coordinates and inverted at the end. With
    // TEXTCENTER, bounds of 40 x 20 and s = 2, the text point (40, 20) lands at ((40 - 20) / 2,
    // (20 - 10) / 2) = (10, 5), and the middle of the text lands on the origin. The bounds depend
    // on words and font, so both must be set before this.
    QTransform transform;
    if (text->getFlags() & ElementText::TEXTCENTER) {
        const QRectF bounds = boundingRect();
        transform.translate(bounds.width() / 2, bounds.height() / 2);
    }
    // After the inversion one text unit covers viewResolution parent units for a FIXABLE text,
    // which is one screen pixel, and 0.01 units for any other.
    const double s = (text->getFlags() & Element::FIXABLE) ? 1.0 / viewResolution : 100.0;
    transform.scale(s, s);
    setTransform(transform.inverted());
    scene()->invalidate(sceneBoundingRect());
}

// The resolution is kept even when false is returned; false means that no text element is bound
// yet and nothing was updated.
bool QGTextItemWrapper::setViewResolution(double vres)
{
    viewResolution = vres;
    if (!textElement) {
        return false;
    }
    updateText(textElement);
    return true;
}

void QGTextItemWrapper::paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget)
{
    if (!textElement || !style) {
        return;
    }
    painter->setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing | QPainter::SmoothPixmapTransform);
    if (textElement->isActive() || textElement->isSelected()) {
        painter->setBrush(QGBaseItem::styleColor(style.get(), 0));
        painter->setPen(QPen(QBrush(QGBaseItem::styleColor(style.get(), 14)), 2 * viewResolution, Qt::SolidLine,
                             Qt::SquareCap, Qt::BevelJoin));
        painter->drawRect(boundingRect());
    }
    // The colour is read again here, so a change made to the element since the last updateText
    // shows at the next repaint.
    setDefaultTextColor(textElement->getTextColor());
    QGraphicsTextItem::paint(painter, option, widget);
}

// Making the text editable is what turns isEditing true and so shields the words from updateText.
// With the whole document selected, the first typed character replaces the old text.
void QGTextItemWrapper::startEditing()
{
    if (!textElement) {
        return;
    }
    setTextInteractionFlags(Qt::TextEditorInteraction);
    setFocus(Qt::MouseFocusReason);
    QTextCursor cursor = textCursor();
    cursor.select(QTextCursor::Document);
    setTextCursor(cursor);
}

bool QGTextItemWrapper::isEditing() const
{
    return (textInteractionFlags() & Qt::TextEditable) != 0;
}

// The element is not touched until the interaction flags are off, so isEditing already reports
// false when setText runs.
bool QGTextItemWrapper::finishEditing(bool keep)
{
    if (!isEditing()) {
        return false;
    }
    // Switching text interaction off clears the focusable flag; Enter needs
    // it back.
    setTextInteractionFlags(Qt::NoTextInteraction);
    setFlag(QGraphicsItem::ItemIsFocusable, true);
    clearFocus();
    if (textElement) {
        if (keep) {
            textElement->setText(toPlainText());
        } else {
            setPlainText(textElement->getText());
        }
    }
    return true;
}

// Enter is consumed here with or without a running edit, so it adds no line break, and in both
// cases the shown words go to the element. Escape is consumed only when it ends an edit; otherwise
// it goes on to the base class like other keys.
void QGTextItemWrapper::keyPressEvent(QKeyEvent *event)
{
    if (!textElement) {
        event->ignore();
        return;
    }
    if (event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter) {
        if (!finishEditing(true)) {
            clearFocus();
            textElement->setText(toPlainText());
        }
        event->accept();
        return;
    }
    if (event->key() == Qt::Key_Escape && finishEditing(false)) {
        event->accept();
        return;
    }
    QGraphicsTextItem::keyPressEvent(event);
}

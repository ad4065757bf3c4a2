#pragma once

#include "items/QGBaseItem.h"

#include <QGraphicsTextItem>

#include <memory>

class ElementText;
class QGMarkerItem;
class QGTextItemWrapper;

// A text label: the text is held by a text element of the label's own that
// its owner fills (or, as the item of a text element, by that element), and
// drawn by a QGraphicsTextItem child. A `fixable` text keeps its size on
// screen; any other text is 1/100 sheet unit per point and scales with the
// sheet.
class QGTextItem : public QGBaseItem
{
    Q_OBJECT

public:
    explicit QGTextItem(QGraphicsItem *parent = nullptr);
    ~QGTextItem() override;

    // Places the label at the text's anchor plus offset, turned and scaled as
    // the text says, and updates the drawn text. Nothing for a null pointer.
    void notify(std::shared_ptr<Element> element) override;

    std::shared_ptr<ElementText> getLabelElement() const { return labelElement; }
    QGTextItemWrapper *getWrapper() const { return wrapper; }
    QGMarkerItem *getMarker() const { return marker; }

private:
    std::shared_ptr<ElementText> labelElement;
    QGMarkerItem *marker = nullptr;
    QGTextItemWrapper *wrapper = nullptr;
};

// Draws a label's text; bound to the first text element it is updated with.
class QGTextItemWrapper : public QGraphicsTextItem
{
    Q_OBJECT

public:
    explicit QGTextItemWrapper(QGraphicsItem *parent = nullptr);
    ~QGTextItemWrapper() override;

    // Text, font, colour, shadow and the transform that centres (with
    // `textcenter`) and sizes the text; only while in a scene.
    virtual void updateText(std::shared_ptr<Element> element);
    virtual std::shared_ptr<colorSetting> getStyle() const { return style; }
    virtual void setStyle(std::shared_ptr<colorSetting> newStyle) { style = std::move(newStyle); }

    std::shared_ptr<ElementText> getTextElement() const { return textElement; }
    double getViewResolution() const { return viewResolution; }
    // Stores the resolution without updating (the owner updates next).
    void storeViewResolution(double vres) { viewResolution = vres; }

    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

    // In-place editing of the text: the words become editable, all of them
    // selected, and the wrapper takes the keyboard focus. Enter keeps the
    // edited words (written into the text element), Escape drops them.
    void startEditing();
    // Ends an edit; keep writes the edited words into the text element.
    // Returns true when an edit was running.
    bool finishEditing(bool keep);
    bool isEditing() const;

public slots:
    bool setViewResolution(double vres);

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    std::shared_ptr<ElementText> textElement;
    std::shared_ptr<colorSetting> style;
    double viewResolution = 0.01;
};

#pragma once

#include <QGraphicsObject>
#include <QPainterPath>
#include <QRectF>

#include <memory>

class Element;
class ElementViewAble;
class colorSetting;
class QColor;

// Base of every graphics item of the 2D views. An item draws one element in
// sheet units; everything that must look constant on screen is sized in
// pixels times the view resolution (one view pixel in sheet units). Items
// only read their element: the model alone sets selection and visibility,
// which the base notify mirrors onto the item.
class QGBaseItem : public QGraphicsObject
{
    Q_OBJECT

public:
    QGBaseItem(QGraphicsItem *parent, int type);
    ~QGBaseItem() override;

    virtual int getType() const;
    virtual void setType(int type);
    // Stores the element and mirrors its selection and visibility. Subclasses
    // call this first. The element must not be null.
    virtual void notify(std::shared_ptr<Element> element);
    virtual std::shared_ptr<colorSetting> getStyle() const;
    virtual void setStyle(std::shared_ptr<colorSetting> style);
    virtual std::shared_ptr<ElementViewAble> getViewContext() const;
    virtual void setViewContext(std::shared_ptr<ElementViewAble> context);

    QRectF boundingRect() const override;
    QPainterPath shape() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;
    int type() const override;

    std::shared_ptr<Element> getElement() const { return m_element; }
    double getViewResolution() const { return m_viewResolution; }

    // Style colour `index` (0..40) of a colour set; black when the set is
    // missing or the index is out of range.
    static QColor styleColor(const colorSetting *style, int index);

public slots:
    // Stores the resolution; with an element set runs viewResolutionChanged
    // and returns true.
    bool setViewResolution(double vres);
    // Normalises rec, grows it by viewResolution * fac on every side when
    // resAdjust is set, and stores it only when it differs (fuzzy compare),
    // so the scene re-indexes the item only on a real change.
    void setBoundRect(QRectF rec, bool resAdjust = false, double fac = 0);

protected:
    // What a new view resolution changes in an item with an element: by
    // default everything, as notify does. Items of which thousands share a
    // sheet redo only their pixel-sized geometry here.
    virtual void viewResolutionChanged();
    // Clips to the exposed rectangle when an element is set.
    void clipToExposed(QPainter *painter, const QStyleOptionGraphicsItem *option) const;
    // Invalidates the scene over the item's scene bounding rectangle when in a scene.
    void invalidateInScene();
    // Stores rect as given (already normalised and grown) when it differs.
    void storeBoundRect(const QRectF &rect);

    int m_type;
    std::shared_ptr<colorSetting> m_style;
    std::shared_ptr<ElementViewAble> m_viewContext;
    std::shared_ptr<Element> m_element;
    double m_viewResolution = 0.001;
    QPainterPath m_shapePath;
    QRectF m_boundRect;
};

// The rubber-band rectangle of the select tool (qvdefs::TYPE_SELECT).
class QGSelectItem : public QGBaseItem
{
    Q_OBJECT

public:
    explicit QGSelectItem(QGraphicsItem *parent = nullptr);

    void notify(std::shared_ptr<Element> element) override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;
};

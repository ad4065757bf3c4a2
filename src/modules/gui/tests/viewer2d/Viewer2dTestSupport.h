#pragma once

#include "items/QGBaseItem.h"
#include "viewer2d/MVCViewer2d.h"

#include "elements/Element.h"
#include "elements/ElementBaseSection.h"
#include "elements/ElementFactory.h"

#include <QApplication>
#include <QHash>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QWindow>
#include <qpa/qwindowsysteminterface.h>

#include <memory>

namespace viewtest {

// Sheet rectangles of the test elements that get a TestItem.
inline QHash<const Element *, QRectF> &rects()
{
    static QHash<const Element *, QRectF> table;
    return table;
}

// A selectable item that fills its element's rectangle.
class TestItem : public QGBaseItem
{
public:
    TestItem()
        : QGBaseItem(nullptr, 1005)
    {
        setFlag(QGraphicsItem::ItemIsSelectable, true);
    }
    void notify(std::shared_ptr<Element> element) override
    {
        QGBaseItem::notify(element);
        setBoundRect(rects().value(element.get()));
        ++notified;
    }
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *) override
    {
        painter->fillRect(boundingRect(), Qt::darkGreen);
    }
    int notified = 0;
};

// The sheet viewer with TestItems for the elements that have a rectangle;
// every other element goes through the viewer's own table.
class TestViewer : public MVCViewer2d
{
public:
    QGBaseItem *createViewItem(std::shared_ptr<Element> element) override
    {
        if (!rects().contains(element.get())) {
            return MVCViewer2d::createViewItem(element);
        }
        if (!showsElement(element)) {
            return nullptr;
        }
        auto *item = new TestItem;
        configureItem(item, 2);
        return item;
    }
};

inline std::shared_ptr<Element> make(int type)
{
    return ElementFactory::getInstance()->createElement(type);
}

// A top-view layout sheet (no box shift) as base element.
inline std::shared_ptr<ElementBaseSection> sheet(int projection = 1)
{
    auto section = std::dynamic_pointer_cast<ElementBaseSection>(make(1008));
    section->setViewProjection(projection);
    return section;
}

// Sizes the viewer, gives it the view type and a fresh top sheet whose view
// matrix is the identity, so sheet and project coordinates agree.
inline std::shared_ptr<ElementBaseSection> flatSheetIn(MVCViewer2d &viewer, QSize size, int viewType)
{
    viewer.resize(size);
    viewer.setViewType(viewType);
    auto base = sheet();
    base->setViewMatrix(cv::Mat_<double>::eye(4, 4));
    viewer.setBaseElement(base);
    return base;
}

// Shows the viewer over the scene rectangle (-200, -150) to (200, 150) with
// every child of the base drawn, centred on the origin, for a screenshot.
inline void showChildrenCentred(MVCViewer2d &viewer, const std::shared_ptr<Element> &base)
{
    viewer.show();
    viewer.scene()->setSceneRect(QRectF(-200, -150, 400, 300));
    for (const std::shared_ptr<Element> &e : base->getChildList()) {
        viewer.updateElement(e);
    }
    QApplication::processEvents();
    viewer.centerOn(0, 0);
    viewer.updateViewRes();
    QApplication::processEvents();
}

// A distance element drawn on `base` covering `rect` (sheet units).
inline std::shared_ptr<Element> box(const std::shared_ptr<Element> &base, QRectF rect, int flags = Element::DEFAULT_FLAGS)
{
    std::shared_ptr<Element> element = make(1005);
    element->setFlags(flags);
    base->addChild(element);
    rects().insert(element.get(), rect);
    return element;
}

// Input as the window system delivers it (so that the application's
// keyboard modifier state follows, as for a user's keys).
inline void systemKey(QWidget *widget, QEvent::Type type, int key, Qt::KeyboardModifiers mods)
{
    QWindow *window = widget->window()->windowHandle();
    QWindowSystemInterface::handleKeyEvent<QWindowSystemInterface::SynchronousDelivery>(window, type, key, mods);
}

inline void key(QWidget *widget, int keyCode, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QKeyEvent press(QEvent::KeyPress, keyCode, mods);
    QApplication::sendEvent(widget, &press);
    QKeyEvent release(QEvent::KeyRelease, keyCode, mods);
    QApplication::sendEvent(widget, &release);
}

inline bool keyPress(QWidget *widget, int keyCode, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QKeyEvent press(QEvent::KeyPress, keyCode, mods);
    QApplication::sendEvent(widget, &press);
    return press.isAccepted();
}

inline void keyRelease(QWidget *widget, int keyCode, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QKeyEvent release(QEvent::KeyRelease, keyCode, mods);
    QApplication::sendEvent(widget, &release);
}

inline void mouse(QWidget *viewport, QEvent::Type type, QPoint at, Qt::MouseButton button, Qt::MouseButtons buttons,
                  Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    QMouseEvent event(type, at, viewport->mapToGlobal(at), button, buttons, mods);
    QApplication::sendEvent(viewport, &event);
}

// A press, moves through `path` and a release of the left button.
inline void drag(QWidget *viewport, QList<QPoint> path, Qt::KeyboardModifiers mods = Qt::NoModifier)
{
    mouse(viewport, QEvent::MouseButtonPress, path.first(), Qt::LeftButton, Qt::LeftButton, mods);
    for (const QPoint &p : path.mid(1)) {
        mouse(viewport, QEvent::MouseMove, p, Qt::NoButton, Qt::LeftButton, mods);
    }
    mouse(viewport, QEvent::MouseButtonRelease, path.last(), Qt::LeftButton, Qt::NoButton, mods);
}

} // namespace viewtest

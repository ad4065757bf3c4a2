#pragma once

#include "defs/ElementTypes.h"
#include "mvc/MVCControllerBase.h"

#include <QCursor>

#include <memory>

class Element;
class MVCViewer2d;
class QKeyEvent;
class QMouseEvent;
class Strategy;

// What a mode creates: the tool class by name and its maker, the view types
// it accepts and whether Alt snapping starts switched on.
struct ToolModeRow {
    int mode;
    const char *toolClass;
    // A new tool of the class working for the controller.
    Strategy *(*make)(MVCController2d *controller);
    int viewTypes;
    bool snapping;
};

// The one 2D interaction controller: holds the current tool, chosen by a
// mode (the type code of the element the tool makes; qvdefs::TYPE_SELECT select), hands it
// the 2D views' input after checking the view, and pushes the tool's element
// to the model after every accepted step. It also does the keys every tool
// shares (Escape, Delete, undo, hiding, tile labels) and the right-click
// rules.
class MVCController2d : public MVCControllerBase
{
    Q_OBJECT

public:
    MVCController2d();
    ~MVCController2d() override;

    // Stops the current tool and starts the tool of the mode; with an element
    // the new tool edits it.
    void setMode(int newMode, std::shared_ptr<Element> element) override;
    virtual void mousePressEvent(MVCViewer2d *view, QMouseEvent *event);
    virtual void mouseMoveEvent(MVCViewer2d *view, QMouseEvent *event);
    virtual void mouseReleaseEvent(MVCViewer2d *view, QMouseEvent *event);
    virtual void mouseDoubleClickEvent(MVCViewer2d *view, QMouseEvent *event);
    virtual void keyPressEvent(MVCViewer2d *view, QKeyEvent *event);
    virtual void keyReleaseEvent(MVCViewer2d *view, QKeyEvent *event);
    virtual std::shared_ptr<Strategy> getStrategy() const;
    virtual void setStrategy(std::shared_ptr<Strategy> newStrategy);

    // The tool of a mode, or null for a mode without one (or whose tool is not
    // part of this program yet).
    std::shared_ptr<Strategy> createStrategy(int newMode);
    int getMode() const { return mode; }
    QCursor getCursor() const;
    void updateCursor(QCursor cursor);
    bool onContextMenu(MVCViewer2d *view, QMouseEvent *event);

    static const QList<ToolModeRow> &modeTable();
    static const ToolModeRow *modeRow(int mode);

signals:
    void toolChanged(int mode);

private:
    QString modeName() const;

    std::shared_ptr<Strategy> strategy;
    int mode = qvdefs::TYPE_ABSTRACT;
    std::shared_ptr<Strategy> previousStrategy;
};

#pragma once

#include "defs/ElementTypes.h"
#include "defs/ViewKinds.h"
#include "controller/LinePointFindAdapter.h"

#include <QObject>
#include <QPoint>

#include <memory>

class Element;
class MVCController2d;
class MVCViewBase;
class MVCViewer2d;
class QAction;
class QKeyEvent;
class QMenu;
class QMouseEvent;

// Base of the 2D tools. The controller hands a tool every mouse and key
// event of the 2D views; a tool reports that it acted (and changed its
// current element) by accepting the event. The base supplies the default
// reactions, auto-scroll at the view border, the handle hit test, the way a
// tool ends and the generic context menu of an element.
class Strategy : public QObject, public LinePointFindAdapter
{
    Q_OBJECT

public:
    explicit Strategy(MVCController2d *controller);
    ~Strategy() override;

    virtual int getMode() const { return mode; }
    virtual void setMode(int newMode) { mode = newMode; }
    virtual std::shared_ptr<Element> getElement() const { return element; }
    virtual void setElement(std::shared_ptr<Element> newElement) { element = std::move(newElement); }
    virtual MVCController2d *getController() const { return controller; }
    virtual void setController(MVCController2d *newController) { controller = newController; }
    virtual bool isDragging() const { return dragging; }
    virtual void setDragging(bool on) { dragging = on; }
    virtual int getViewTypes() const { return viewTypes; }
    virtual void setViewTypes(int types) { viewTypes = types; }
    // Ends the work on the current element: an unfinished one is removed from
    // the model, an edited one is pushed once more; both lose active and
    // selected, and the tool forgets it.
    virtual void stopStrategy();
    virtual void mousePressEvent(MVCViewer2d *view, QMouseEvent *event);
    // Every override calls this first: line-point search and auto-scroll.
    virtual void mouseMoveEvent(MVCViewer2d *view, QMouseEvent *event);
    virtual void mouseReleaseEvent(MVCViewer2d *view, QMouseEvent *event);
    virtual void mouseDoubleClickEvent(MVCViewer2d *view, QMouseEvent *event);
    virtual void keyPressEvent(MVCViewer2d *view, QKeyEvent *event);
    virtual void keyReleaseEvent(MVCViewer2d *view, QKeyEvent *event);
    // The generic element menu at the cursor; true.
    virtual bool onContextMenu(MVCViewer2d *view, QMouseEvent *event);
    virtual bool checkView(MVCViewBase *view);
    // The id of the current element's handle within 7 view pixels (Manhattan)
    // of the position; 0 for none, an inactive element or a finished job.
    virtual int getHandle(MVCViewer2d *view, QPoint viewPos);

    // Adds Edit, Duplicate, Delete, Show in Folder and Start processing,
    // enabled by the current element's state.
    void createContextMenu(QMenu *menu);
    // Carries out one of the five items; false for any other action.
    bool onMenuAction(QAction *action);

    // Release handlers shared by many tools.
    void handleRelease(MVCViewer2d *view, QMouseEvent *event);
    void handleReleaseOutsideCreation(MVCViewer2d *view, QMouseEvent *event);

    int getHandleIndex() const { return handleIndex; }

protected:
    MVCModelBase *linePointModel() const override;
    MVCModelBase *model() const;

    int mode = qvdefs::TYPE_ABSTRACT;
    std::shared_ptr<Element> element;
    MVCController2d *controller = nullptr;
    bool dragging = false;
    int viewTypes = qvdefs::VIEW_SHEETS;
    QAction *editAction = nullptr;
    QAction *duplicateAction = nullptr;
    QAction *deleteAction = nullptr;
    QAction *showInFolderAction = nullptr;
    QAction *startProcessingAction = nullptr;
    int handleIndex = 0;
};

#pragma once

#include "fullscreen/QFullScreenAdapter.h"
#include "mvc/MVCViewBase.h"

#include <QGraphicsView>
#include <QMap>
#include <QPolygon>
#include <QTransform>

#include <memory>
#include <optional>
#include <vector>

class colorSetting;
class Element;
class MVCController2d;
class QGBaseItem;
class QGTextItemWrapper;
class QCustomMdiSubWindow;

// The view of one sheet (layout, section, standard view): a y-up graphics
// view whose element items hang under one root item, in sheet coordinates.
// It zooms, fits, pans and keeps a few keys for itself; every other mouse and
// key event goes to the 2D controller and from there to the current tool.
// Over the sheet it draws an axis indicator, a cursor read-out and a grid.
class QControlOverlay;

class MVCViewer2d : public QGraphicsView, public MVCViewBase, public QFullScreenAdapter
{
    Q_OBJECT

public:
    explicit MVCViewer2d(QWidget *parent = nullptr);
    ~MVCViewer2d() override;

    virtual void print(QGraphicsItem *item, int depth);
    virtual std::shared_ptr<colorSetting> getColorSetting() const;
    virtual void setColorSetting(std::shared_ptr<colorSetting> colors);
    virtual bool isCursorInfoShown() const { return showCursorInfo; }
    virtual void setCursorInfoShown(bool on) { showCursorInfo = on; }
    virtual bool isAxesShown() const { return showAxes; }
    virtual void setAxesShown(bool on) { showAxes = on; }
    virtual bool isGridShown() const { return showGrid; }
    virtual void setGridShown(bool on) { showGrid = on; }
    virtual bool isPanMode() const { return panMode; }
    virtual void setPanMode(bool on) { panMode = on; }
    virtual bool isUCSEnabled() const { return ucsEnabled; }
    virtual void setUCSEnabled(bool on) { ucsEnabled = on; }
    virtual QTransform getUCSTransform() const { return ucsTransform; }
    virtual void setUCSTransform(QTransform transform) { ucsTransform = transform; }

    // The sheet position under a view position; with constrain and Shift held
    // the direction from the snap origin snaps to 0, 45 or 90 degrees.
    QPointF getScenePos(QPoint viewPos, bool constrain);
    QPoint getViewPos(QPointF sheetPos);
    // Sheet units per view pixel (in user units while the UCS is on).
    double getViewResolution();
    QRectF getVisibleSceneRect();
    // Fits the whole sheet into the view (its tiles, else every item), as a
    // view opens; fitInView (the H key) fits the central part of it
    // ("InitSceneScale"), which leaves the border of a large sheet outside.
    // Until the view is zoomed, scrolled or fitted otherwise, it fits the
    // whole sheet again whenever its size changes.
    void fitSheetInView();
    // Whether the view still shows the whole-sheet fit of fitSheetInView,
    // unmoved since.
    bool showsOpeningFit() const;
    // Fits the item of one element, enlarged by factor; nothing without item.
    void fitInView(std::shared_ptr<Element> element, double factor);
    // The same for a located element: the view zooms to it.
    void zoomToElement(std::shared_ptr<Element> element, double factor) { fitInView(std::move(element), factor); }

    // Where the view stands over its sheet: its zoom and direction (the
    // view transform) and the scene point at the middle of the view.
    struct Place {
        QTransform transform;
        QPointF centre;
        // The view was at its whole-sheet fit: restored, it fits the whole
        // sheet again and goes on following its window's size.
        bool openingFit = false;
    };
    Place place();
    // Shows the sheet as place does, in place of a fit (one done before, and
    // the one a hidden view would do when shown).
    void restorePlace(const Place &place);

    // Elements whose selectable items meet the polygon (view pixels); all
    // elements of the view for an empty polygon.
    QList<std::shared_ptr<Element>> selectElements(QPolygon polygon);
    // Selectable element items under a view position, top-most first.
    QList<QGBaseItem *> selectableItemsAt(QPoint viewPos);
    // Reverse lookup of an item's element; null when it has none here.
    std::shared_ptr<Element> elementOf(QGBaseItem *item) const;
    QGBaseItem *itemOf(const std::shared_ptr<Element> &element) const;
    int itemCount() const { return itemMap.size(); }
    QGBaseItem *getRootItem() const { return rootItem; }
    QPointF getCursorPos() const { return cursorPos; }
    QPointF getSnapOrigin() const { return snapOrigin; }
    void setSnapOrigin(QPointF origin) { snapOrigin = origin; }
    MVCController2d *getController2d() const;

    // The Shift snapping of getScenePos: p snapped to the horizontal, the
    // vertical or a diagonal through origin.
    static QPointF snapToAngle(QPointF origin, QPointF p);

    // Whether this view shows an element at all, by the common rules and those
    // of its type (the item class aside).
    bool showsElement(const std::shared_ptr<Element> &element);

    // The names of the horizontal and vertical sheet axes of this view.
    void axisLabels(QString &hLabel, QString &vLabel);
    // The read-out lines (resolution, horizontal, vertical; empty: not drawn).
    QStringList readoutLines();
    // Where the read-out is drawn in the viewer with the given font: the top
    // right corner, or below the corner buttons where it would meet them.
    QRect readoutRect(const QFont &font);
    static QFont readoutFont(QFont font);

    // MVCViewBase
    void clearViewBase() override;
    void updateElement(std::shared_ptr<Element> element) override;
    void removeElement(std::shared_ptr<Element> element) override;
    void setUpdatesEnabled(bool enabled) override;
    void flushUpdates() override;
    void setBaseElement(std::shared_ptr<Element> element) override;

signals:
    void changedViewRes(double resolution);

public slots:
    virtual void fitInView();
    virtual void onOverlayButton();
    virtual void onSheetChanged(int index);
    // The visibility button (true) or the sheet button was pressed.
    void overlayButtonPressed(bool visibilityButton);
    void updateViewRes();
    void on3DMove(std::vector<float> &move);
    void onWidgetsRpos();
    virtual QGBaseItem *createViewItem(std::shared_ptr<Element> element);

protected:
    // A viewer whose corner buttons are those of overlayBits, the sheet box
    // listing sheets; the visibility and sheet buttons and the sheet box go
    // to the virtual slots onOverlayButton and onSheetChanged.
    MVCViewer2d(QWidget *parent, int overlayBits, const QStringList &sheets);

    void paintEvent(QPaintEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;
    void keyReleaseEvent(QKeyEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void scrollContentsBy(int dx, int dy) override;
    void showEvent(QShowEvent *event) override;
    bool viewportEvent(QEvent *event) override;

    // Sets cursorPos to the sheet position now under the last known mouse
    // position, after the view was zoomed, scrolled, fitted, resized or
    // moved under a mouse that did not move.
    void followMouse();

    // The overlay over the sheet: axis indicator, cursor read-out, grid.
    void paintOverlay(QPainter &painter);
    // Configures a new item of a table row (Z, context, style, resolution).
    void configureItem(QGBaseItem *item, double z);
    void createRootItem();

    // The window of the layout file this view shows, or null.
    QCustomMdiSubWindow *holdingWindow() const;
    // The words of a text being edited in place, or null.
    QGTextItemWrapper *editedText() const;
    // Mouse events on the edited words go to them (true); a press beside
    // them ends the edit and then takes its normal way (false).
    bool mouseToEditedText(QMouseEvent *event);
    void finishTextEdit(QGTextItemWrapper *words, bool keep);
    // Pushes the text element of edited words to the model.
    void pushEditedText(QGTextItemWrapper *words);

    std::shared_ptr<colorSetting> colorSet;
    // The corner buttons: visibility editor and sheet switch (bits 9).
    QControlOverlay *overlay = nullptr;
    bool showCursorInfo = false;
    // Whether the mouse is over the view: the read-out names the point under
    // it and is drawn only then, so that it hides no sheet content otherwise.
    bool pointerInside = false;
    // The rectangle of the scene's shown tiles (else of all its shown
    // items), and of all its shown items.
    struct Extent {
        QRectF sheet;
        QRectF all;
    };
    Extent sceneExtent() const;
    // Fits factor times the scene's tiles (else its items) into the view.
    void fitScene(double factor);
    // A fit asked for while the view was hidden took the hidden widget's
    // size: it is done again when the view is shown (the whole sheet when
    // wholeSheetWhenShown).
    bool fitWhenShown = false;
    bool wholeSheetWhenShown = false;
    // The view shows the whole-sheet fit, at openingTransform, and nobody
    // moved it since (see fitSheetInView).
    bool openingFit = false;
    QTransform openingTransform;
    // A fit, resize or show is under way: the scrolls it makes move nothing
    // the user chose.
    bool adjusting = false;
    // A place restored while the view was hidden is taken again when it is
    // shown, at its shown size.
    std::optional<Place> placeWhenShown;
    bool showAxes = false;
    bool showGrid = false;
    bool panMode = false;
    bool ucsEnabled = false;
    QTransform ucsTransform;
    QMap<std::shared_ptr<Element>, QGBaseItem *> itemMap;
    QGBaseItem *rootItem = nullptr;
    QPointF cursorPos;
    // The last mouse position over the viewport, on the screen (the viewport
    // itself moves when a tab bar or a dock comes or goes), none before the
    // mouse came: cursorPos is that position in sheet coordinates.
    std::optional<QPoint> mouseScreenPos;
    // The scene point a turn of the wheel keeps under the mouse, and the
    // view pixel it stays at: kept step after step while nothing else moved
    // the view, so that the half pixel each step rounds to does not add up.
    std::optional<std::pair<QPoint, QPointF>> wheelAnchor;
    // A wheel step was just taken: a resize before the events it left have
    // run (its scroll bars coming or going) keeps wheelAnchor in place.
    bool wheelPlacePending = false;
    // Whether the view may zoom in by f: not below 0.0001 sheet units per
    // pixel, nor so far that the sheet's place in view pixels passes the
    // scroll bars' range.
    bool canZoomIn(double f);
    // Scrolls the view so that scene point p lies at view pixel at (to the
    // nearest pixel, as far as the scroll bars reach).
    void placeUnder(const QPointF &p, QPoint at);
    QPointF snapOrigin;
    double pinchScale = 1.0;
    bool gridStepLogged = false;
};

#pragma once

#include "fullscreen/QFullScreenAdapter.h"
#include "mvc/MVCViewBase.h"

#include <QColor>
#include <QGraphicsItem>
#include <QGraphicsView>
#include <QList>
#include <QMap>
#include <QPair>
#include <QPointer>
#include <QTimer>

#include <functional>
#include <memory>

class Element;
class ElementScan;
class MVCAdjGraphView;
class QCursorLabel;
class QGraphicsTextItem;

// One cell of the adjacency matrix: the connection of the scan of its row
// with the scan of its column. Key = column + 65536 * row; the cell sits at
// (20 * column, 20 * row).
class QGConItem : public QGraphicsItem
{
public:
    enum State {
        STATE_NONE = 0,     // nothing known / no common feature
        STATE_ONE = 1,      // overlap: one common feature
        STATE_TWO = 2,      // overlap: two common features
        STATE_MANY = 3,     // overlap: three or more
        STATE_DIAGONAL = 4, // a scan with itself
        STATE_QUALITY = 5,  // quality: the custom colour
    };
    static constexpr int Edge = 20;

    explicit QGConItem(MVCAdjGraphView *view);
    ~QGConItem() override;

    QRectF boundingRect() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

    int getState() const { return state; }
    // States 0 to 4 also store their colour as the custom colour.
    void setState(int newState);
    QColor getCustomColor() const { return customColor; }
    void setCustomColor(const QColor &color) { customColor = color; }
    unsigned int getKey() const { return key; }
    // Moves the cell to the position of the key.
    void setKey(unsigned int newKey);
    // The fill of a state (the custom colour for the quality state).
    QColor fillColor() const;
    static QColor stateColor(int state);

protected:
    void hoverEnterEvent(QGraphicsSceneHoverEvent *event) override;
    void hoverLeaveEvent(QGraphicsSceneHoverEvent *event) override;
    void mousePressEvent(QGraphicsSceneMouseEvent *event) override;

private:
    MVCAdjGraphView *view;
    int state = STATE_NONE;
    QColor customColor;
    unsigned int key = 0;
};

// The orange frame around the block of one registration cluster.
class QGClusterItem : public QGraphicsItem
{
public:
    explicit QGClusterItem(const QRectF &rect);
    QRectF boundingRect() const override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

private:
    QRectF rect;
};

// Every registration scan of the project against every other as a square
// matrix of cells coloured by the pair's common features (overlap mode) or
// by the precision of their relative orientation (quality mode), with the
// scan names along the left side and the top and a frame around each
// cluster. Changed scans are queued; a timer recomputes their rows and
// columns in slices of bounded time so the window stays responsive.
class MVCAdjGraphView : public QGraphicsView, public MVCViewBase, public QFullScreenAdapter
{
    Q_OBJECT
public:
    enum Mode { MODE_OVERLAP = 0, MODE_QUALITY = 1 };
    // Fixed distance of the check point of the pair precision, metres.
    static constexpr double CheckDistance = 20.0;
    // Time budget of one slice and the interval of the slices, ms.
    static constexpr int SliceBudgetMs = 50;
    static constexpr int TickMs = 1000;

    // (first, second, common-feature count out, check distance) -> precision
    // in metres, or -1 without an estimate.
    using QualityFunction = std::function<double(std::shared_ptr<ElementScan>, std::shared_ptr<ElementScan>, int &,
                                                 double)>;

    explicit MVCAdjGraphView(QWidget *parent = nullptr);
    ~MVCAdjGraphView() override;

    // 0 overlap, 1 quality; written by the registration editor, which then
    // queues every scan again.
    int mode = MODE_OVERLAP;

    // (scan of the row, scan of the column) of a cell key; empty pointers
    // outside the matrix.
    QPair<std::shared_ptr<ElementScan>, std::shared_ptr<ElementScan>> getScanPair(unsigned int key) const;
    // The scan's matrix index, by object; -1 when it is not in the matrix.
    int getScanIndex(std::shared_ptr<ElementScan> scan) const;

    // Matrix size and access, for the editor and tests.
    int matrixSize() const { return static_cast<int>(ordered.size()); }
    QGConItem *cell(int column, int row) const { return cells.value(makeKey(column, row), nullptr); }
    const QMap<unsigned int, QGConItem *> &cellMap() const { return cells; }
    int pendingCount() const { return static_cast<int>(pending.size()); }
    QList<QGraphicsTextItem *> labels() const { return labelList; }
    QList<QGClusterItem *> clusterFrames() const { return clusterList; }
    QCursorLabel *cursorLabel() const;

    // The precision computation of quality mode (the relative adjustment of
    // the registration by default); tests give a known one.
    void setQualityFunction(QualityFunction function);

    // The quality value of a precision q (metres): 1 / max(1, (1000 q)^0.1),
    // or q itself when q is negative (no estimate).
    static double qualityValue(double precision);
    // The fill of a quality cell from the common-feature count and the
    // quality value.
    static QColor qualityColor(int count, double quality);
    // The matrix key of a cell.
    static unsigned int makeKey(int column, int row) { return unsigned(column) + 65536u * unsigned(row); }

    // MVCViewBase
    void clearViewBase() override;
    void updateElement(std::shared_ptr<Element> element) override;
    void removeElement(std::shared_ptr<Element> element) override;

signals:
    void openScans(std::shared_ptr<ElementScan> first, std::shared_ptr<ElementScan> second);

public slots:
    void fitInView();
    void updateScanText();
    void updateCluster();
    void updateConnections();
    void insertScan(std::shared_ptr<ElementScan> scan);
    void removeScan(std::shared_ptr<ElementScan> scan);
    void insertRow(int r);
    void removeRow(int r);

    void paintEvent(QPaintEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void keyPressEvent(QKeyEvent *event) override;

private:
    friend class QGConItem;
    // Matrix order: by cluster name, then scan name.
    using ScanKey = QPair<QString, QString>;

    // The scan's place in the matrix order; false for a scan that has no
    // cluster (no row then).
    static bool scanKey(const std::shared_ptr<ElementScan> &scan, ScanKey &key);
    void syncOrder();
    void queue(const std::shared_ptr<ElementScan> &scan);
    void moveCell(unsigned int from, unsigned int to, const char *missing);
    void dropCell(unsigned int key);
    void addCell(unsigned int key);
    // Computes one cell of the pending scan's column and its mirror.
    void computeCell(int b, int i);
    void showPair(unsigned int key);
    void hidePair();
    void pressPair(unsigned int key);

    QGraphicsScene *graphScene = nullptr;
    QMap<unsigned int, QGConItem *> cells;
    QMap<ScanKey, std::shared_ptr<ElementScan>> scans;
    // The scan map's values in map order (index -> scan).
    QVector<std::shared_ptr<ElementScan>> ordered;
    QList<QGraphicsTextItem *> labelList;
    QList<QGClusterItem *> clusterList;
    QPointer<QCursorLabel> label;
    QList<std::shared_ptr<ElementScan>> pending;
    // The next row of the first pending scan's column: a slice that runs
    // out of time mid-column resumes there.
    int nextRow = 0;
    QTimer timer;
    QualityFunction quality;
};

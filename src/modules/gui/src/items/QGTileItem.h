#pragma once

#include "items/QGBaseItem.h"

#include <memory>

class PyramideImageRunnable;
class QGTextItem;

// One sheet tile: an image over a rectangle of the sheet, drawn from a
// five-level pyramid that the process-wide pyramid cache builds in the
// background, at the level that matches the zoom. Until a level is there
// it shows a placeholder of its own (faint blue, thin diagonal lines in
// screen pixels), which no sheet looks like. The tile's label flag shows a
// 2-pixel border and its name.
class QGTileItem : public QGBaseItem
{
    Q_OBJECT

public:
    explicit QGTileItem(QGraphicsItem *parent = nullptr);
    ~QGTileItem() override;

    void notify(std::shared_ptr<Element> element) override;
    void paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *widget) override;

    // The pyramid level for r sheet units per screen pixel and f per image
    // pixel: floor(log2(r / f)) within 0..4; -1 when it is not a number.
    static int levelFor(double r, double f);
    // The level a sparse sheet's tile (a pyramid of levels levels that keep
    // its darkest pixels) is drawn from: levelFor while the view shows the
    // image at more than half its size, else the smallest level whose
    // pixel is at least the screen's, ceil(log2(r / f)) up to the last, so
    // that drawing it never skips one of its pixels; -1 when r / f is not a
    // number.
    static int sparseLevelFor(double r, double f, int levels);

    // The tile's rectangle in item coordinates: the sheet it covers, without
    // the margin of its bounding rectangle (five pixels at the resolution of
    // the view when the tile was made, a long way on a small sheet).
    QRectF tileRect() const { return area; }

    std::shared_ptr<PyramideImageRunnable> getPyramid() const { return pyramid; }
    QGTextItem *getLabel() const { return label; }

public slots:
    void pyrcomputed();
    void stopPyramide();

private:
    std::shared_ptr<PyramideImageRunnable> pyramid;
    QGTextItem *label = nullptr;
    QRectF area;
};

#pragma once

#include <QPaintDevice>
#include <QPaintEngine>
#include <QPainterPath>
#include <QPen>
#include <QBrush>

#include <vector>

namespace itemtest {

// What an item's paint asked of the painter, call by call, with the pen and
// brush in force: the checks read the drawn geometry itself instead of
// guessing it from pixels.
struct PaintCall {
    enum Kind { Lines, Path, Polygon, Rects, Ellipse };
    Kind kind;
    QPen pen;
    QBrush brush;
    QPainterPath path; // the geometry in the painter's user coordinates
    std::vector<QLineF> lines;
};

class RecordingEngine : public QPaintEngine
{
public:
    // AllFeatures makes QPainter hand shapes over as they are instead of emulating transforms
    // first, which is why recorded geometry stays in user coordinates.
    RecordingEngine()
        : QPaintEngine(QPaintEngine::AllFeatures)
    {
    }
    bool begin(QPaintDevice *) override { return true; }
    bool end() override { return true; }
    Type type() const override { return QPaintEngine::User; }
    void updateState(const QPaintEngineState &state) override
    {
        // Only the flagged parts of the state have changed, so the other member keeps its value
        // from an earlier update.
        if (state.state() & DirtyPen) {
            pen = state.pen();
        }
        if (state.state() & DirtyBrush) {
            brush = state.brush();
        }
    }
    void drawLines(const QLineF *lines, int count) override
    {
        PaintCall call{PaintCall::Lines, pen, brush, {}, {}};
        for (int i = 0; i < count; ++i) {
            call.lines.push_back(lines[i]);
            // A moveTo for each line keeps the segments apart, as they are in lines.
            call.path.moveTo(lines[i].p1());
            call.path.lineTo(lines[i].p2());
        }
        calls.push_back(call);
    }
    void drawPath(const QPainterPath &path) override { calls.push_back({PaintCall::Path, pen, brush, path, {}}); }
    void drawPolygon(const QPointF *points, int count, PolygonDrawMode) override
    {
        QPainterPath path;
        path.addPolygon(QPolygonF(QVector<QPointF>(points, points + count)));
        calls.push_back({PaintCall::Polygon, pen, brush, path, {}});
    }
    void drawRects(const QRectF *rects, int count) override
    {
        QPainterPath path;
        for (int i = 0; i < count; ++i) {
            path.addRect(rects[i]);
        }
        calls.push_back({PaintCall::Rects, pen, brush, path, {}});
    }
    void drawEllipse(const QRectF &rect) override
    {
        QPainterPath path;
        path.addEllipse(rect);
        calls.push_back({PaintCall::Ellipse, pen, brush, path, {}});
    }
    // Pure virtual in QPaintEngine, so it needs a body; pixmaps leave no entry in calls.
    void drawPixmap(const QRectF &, const QPixmap &, const QRectF &) override {}

    QPen pen;
    QBrush brush;
    std::vector<PaintCall> calls;
};

class RecordingDevice : public QPaintDevice
{
public:
    QPaintEngine *paintEngine() const override { return &engine; }
    int metric(PaintDeviceMetric metric) const override
    {
        switch (metric) {
        case PdmWidth:
        case PdmHeight:
            return 1000;
        case PdmDpiX:
        case PdmDpiY:
        case PdmPhysicalDpiX:
        case PdmPhysicalDpiY:
            return 96;
        case PdmDepth:
            return 32;
        case PdmDevicePixelRatio:
            return 1;
        case PdmDevicePixelRatioScaled:
            return 1 * QPaintDevice::devicePixelRatioFScale();
        default:
            return 1;
        }
    }
    const std::vector<PaintCall> &calls() const { return engine.calls; }

private:
    // Mutable because paintEngine() is const but must return a pointer through which painting
    // changes the engine.
    mutable RecordingEngine engine;
};

} // namespace itemtest

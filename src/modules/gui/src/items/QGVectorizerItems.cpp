#include "items/QGVectorizerItems.h"

#include "defs/ElementTypes.h"

#include "config/ConfigFileHandler.h"
#include "curves/Curve.h"
#include "elements/ElementLinePointFind.h"
#include "elements/ElementViewAble.h"
#include "elements/vector/ElementAutoVectorizer.h"
#include "elements/vector/ElementContourVectorizer.h"
#include "elements/vector/ElementVecCurve.h"
#include "elements/vector/ElementVecLine.h"
#include "elements/vector/ElementVecPoint.h"
#include "elements/vector/ElementVectorizerGroup.h"
#include "geometry/Polygons.h"

#include <QPaintEngine>
#include <QtGui/private/qbezier_p.h>
#include <QPainter>
#include <QPainterPathStroker>
#include <QPen>
#include <QTransform>

#include <QHash>

#include <algorithm>
#include <atomic>
#include <cmath>

// Qt's scale of a transform, as its raster engine's outline mapper takes it.
QT_BEGIN_NAMESPACE
Q_GUI_EXPORT bool qt_scaleForTransform(const QTransform &transform, qreal *scale);
QT_END_NAMESPACE

namespace {

constexpr int kJobDone = 2;

bool isDoneGroup(const std::shared_ptr<Element> &element)
{
    auto group = std::dynamic_pointer_cast<ElementVectorizerGroup>(element);
    return group && group->getProcessStatus() == kJobDone;
}

// Lines and curves hang directly under their group; points under their line.
bool pointInDoneGroup(const Element *point)
{
    std::shared_ptr<Element> parent = point->getParent();
    if (!parent) {
        return false;
    }
    return isDoneGroup(parent->getParent());
}

// The three settings the vector items read on every notify, kept until the
// configuration changes; `generation` counts the loads, so that an item sees
// on a zoom step whether the settings changed since it was notified. Main
// thread.
struct VectorizerSettings {
    std::atomic<bool> valid{false};
    int generation = 0;
    double pointSize = 7.0;
    double lineWidth = 3.0;
    QHash<QString, QColor> layerColors;
};

const VectorizerSettings &settings()
{
    static VectorizerSettings cache;
    static const QMetaObject::Connection watch =
        QObject::connect(ConfigFileHandler::getInstance().get(), &ConfigFileHandler::propertyChange,
                         [](const QString &, const QVariant &) { cache.valid = false; });
    (void)watch;
    if (!cache.valid) {
        const std::shared_ptr<ConfigFileHandler> config = ConfigFileHandler::getInstance();
        cache.pointSize = config->getDouble(QStringLiteral("Vectorizer_PointSize"), 7.0);
        cache.lineWidth = config->getDouble(QStringLiteral("Vectorizer_LineWidth"), 3.0);
        const QMap<QString, QVariant> map = config->getQVariantMap(QStringLiteral("GeneralLayers2Colors"), {});
        cache.layerColors.clear();
        for (auto it = map.constBegin(); it != map.constEnd(); ++it) {
            cache.layerColors.insert(it.key(), QColor(it.value().toString()));
        }
        ++cache.generation;
        cache.valid = true;
    }
    return cache;
}

// The colour of a CAD layer from "GeneralLayers2Colors"; invalid when the
// layer is not listed.
QColor layerColor(const QString &layer)
{
    return settings().layerColors.value(layer);
}

QPen solidPen(const QColor &color, double width, Qt::PenStyle style = Qt::SolidLine)
{
    return QPen(QBrush(color), width, style, Qt::SquareCap, Qt::BevelJoin);
}

// The resolution a vector item's bounding rectangle is made for. The
// rectangle may be larger than what the item draws at the view's resolution,
// so it is kept while the view zooms in to a quarter of it; a zoom step then
// leaves the scene's index alone. Beyond that, or when the view zooms out
// past it, it is made for twice the view's resolution.
double keptBoundResolution(double bound, double view)
{
    return bound >= view && bound <= 4 * view ? bound : 2 * view;
}

// `rect` normalised and grown by `grow` on every side, computed as
// QGBaseItem::setBoundRect does, so that a clip to it is the same rectangle.
QRectF grown(const QRectF &rect, double grow)
{
    QRectF r = rect.normalized();
    r.adjust(-grow, -grow, grow, grow);
    return r;
}

// A vector point of `size` pixels at resolution r: its square, one pixel of
// pen margin included.
QRectF pointRect(double size, double r)
{
    const double h = size / 2 * r;
    return grown(QRectF(QPointF(-h, -h), QPointF(h, h)), r);
}

// A line of `length` in its own frame at resolution r with ten pixels of
// margin around it, far more than its square caps and pen reach.
QRectF lineRect(double length, double r)
{
    return grown(QRectF(QPointF(0, 0), QPointF(length, 0)), r * 10);
}

// The pen and fills of a vector point of colour `color` with a pen `width`
// wide; kept for the last few colours, so that a zoom step does not build
// them anew for each of thousands of points. One set per painting thread.
struct PointStyle {
    QRgb rgba = 0;
    double width = -1;
    QPen pen;
    QBrush circleFill; // a free point's disc
    QBrush squareFill; // a shared point's square
};

const PointStyle &pointStyle(const QColor &color, double width)
{
    thread_local PointStyle cache[4];
    thread_local int next = 0;
    const QRgb rgba = color.rgba();
    for (const PointStyle &style : cache) {
        if (style.width == width && style.rgba == rgba && style.pen.color() == color) {
            return style;
        }
    }
    PointStyle &style = cache[next];
    next = (next + 1) % 4;
    style.rgba = rgba;
    style.width = width;
    style.pen = solidPen(color, width);
    style.circleFill = QBrush(color.lighter(150), Qt::SolidPattern);
    style.squareFill = QBrush(color.darker(200), Qt::SolidPattern);
    return style;
}

// The pen of a vector line or curve: solid in `color`, or dotted; kept for
// the last few, so that a zoom step does not build a pen for each of
// thousands of lines. One set per painting thread.
const QPen &linePen(const QColor &color, double width, Qt::PenStyle penStyle)
{
    struct Entry {
        QRgb rgba = 0;
        double width = -1;
        Qt::PenStyle style = Qt::NoPen;
        QPen pen;
    };
    thread_local Entry cache[4];
    thread_local int next = 0;
    const QRgb rgba = color.rgba();
    for (const Entry &entry : cache) {
        if (entry.width == width && entry.style == penStyle && entry.rgba == rgba && entry.pen.color() == color) {
            return entry.pen;
        }
    }
    Entry &entry = cache[next];
    next = (next + 1) % 4;
    entry.rgba = rgba;
    entry.width = width;
    entry.style = penStyle;
    entry.pen = solidPen(color, width, penStyle);
    return entry.pen;
}

// A circle marker's disc and the outline its pen strokes around it, in the
// marker's own coordinates, with their curves flattened as the raster
// engine flattens them at one painter scale. All points of a sheet share
// one size at one resolution, so a zoom step strokes and flattens the
// circle once instead of once per point.
struct MarkerPaths {
    QRectF rect;
    double penWidth = -1;
    qreal flatness = -1;
    QPainterPath fill;
    QPainterPath outline;
};

// `path` with its curves replaced by the lines the raster engine's outline
// mapper makes of them before it transforms the points: Qt's own Bezier
// flattening with the mapper's threshold (a quarter device pixel in the
// path's units), each curve starting at the point before it. Filling the
// result hands the rasteriser the same points as filling `path`, without
// flattening the curves again for every marker.
QPainterPath flattenedAsFilled(const QPainterPath &path, qreal flatness)
{
    QPainterPath flat;
    flat.setFillRule(path.fillRule());
    QPolygonF subpath;
    for (int i = 0; i < path.elementCount(); ++i) {
        const QPainterPath::Element &e = path.elementAt(i);
        switch (e.type) {
        case QPainterPath::MoveToElement:
            flat.addPolygon(subpath);
            subpath.clear();
            subpath << QPointF(e);
            break;
        case QPainterPath::LineToElement:
            subpath << QPointF(e);
            break;
        case QPainterPath::CurveToElement:
            if (i + 2 < path.elementCount() && !subpath.isEmpty()) {
                QBezier::fromPoints(subpath.last(), QPointF(e), QPointF(path.elementAt(i + 1)),
                                    QPointF(path.elementAt(i + 2)))
                    .addToPolygon(&subpath, flatness);
            }
            i += 2;
            break;
        default:
            break;
        }
    }
    flat.addPolygon(subpath);
    return flat;
}

// The paths the raster engine fills for drawEllipse(rect) with `pen`, so
// that filling them sets the same pixels: the disc is the ellipse's own
// path, the outline is stroked with the pen's width, caps, joins and miter
// limit (the engine's stroker takes nothing else from the transform); both
// flattened for the painter's scale. Null where drawEllipse goes another
// way: another engine (a printer keeps real ellipses), a shearing or
// rotating transform, or a pen a device pixel wide or less, which the engine
// draws as a cosmetic line. One set per painting thread.
const MarkerPaths *circleMarker(QPainter *painter, const QRectF &rect, const QPen &pen)
{
    const QPaintEngine *engine = painter->paintEngine();
    if (!engine || engine->type() != QPaintEngine::Raster) {
        return nullptr;
    }
    const QTransform &device = painter->deviceTransform();
    if (device.type() > QTransform::TxScale ||
        pen.widthF() * std::max(std::abs(device.m11()), std::abs(device.m22())) <= 1) {
        return nullptr;
    }
    // The outline mapper's curve threshold for this transform.
    qreal scale = 0;
    qt_scaleForTransform(device, &scale);
    const qreal flatness = scale == 0 ? qreal(0.25) : qreal(0.25) / scale;
    // Exact comparison: a fuzzy one could reuse a path a rounding step away.
    thread_local MarkerPaths cache[4];
    thread_local int next = 0;
    for (const MarkerPaths &m : cache) {
        if (m.penWidth == pen.widthF() && m.flatness == flatness && m.rect.x() == rect.x() &&
            m.rect.y() == rect.y() && m.rect.width() == rect.width() && m.rect.height() == rect.height()) {
            return &m;
        }
    }
    MarkerPaths &m = cache[next];
    next = (next + 1) % 4;
    m.rect = rect;
    m.penWidth = pen.widthF();
    m.flatness = flatness;
    QPainterPath disc;
    disc.addEllipse(rect);
    m.fill = flattenedAsFilled(disc, flatness);
    m.outline = flattenedAsFilled(QPainterPathStroker(pen).createStroke(disc), flatness);
    return &m;
}

} // namespace

QPainterPath curveToPainterPath(std::shared_ptr<Curve> curve)
{
    QPainterPath path;
    if (!curve) {
        return path;
    }
    const QPolygonF points = cv::polygonFromPoints(curve->getControlPoints(), cv::Mat());
    const int n = points.size();
    switch (curve->getType()) {
    case 0:
        path.addPolygon(points);
        break;
    case 1:
        if (n < 4) {
            break;
        }
        path.moveTo(points[0]);
        for (int i = 1; i + 2 < n; i += 3) {
            path.cubicTo(points[i], points[i + 1], points[i + 2]);
        }
        break;
    default:
        break;
    }
    return path;
}

// ---------------------------------------------------------------- regions

QGAutoVectorizerItem::QGAutoVectorizerItem(QGraphicsItem *parent)
    : QGAutoVectorizerItem(parent, qvdefs::TYPE_AUTOVECTORIZER)
{
}

QGAutoVectorizerItem::QGAutoVectorizerItem(QGraphicsItem *parent, int type)
    : QGBaseItem(parent, type)
    , m_bottomLeft(QGMarkerItem::SquareCross)
    , m_topRight(QGMarkerItem::SquareCross)
{
    setFlag(QGraphicsItem::ItemIsSelectable, true);
    m_bottomLeft.setParentItem(this);
    m_topRight.setParentItem(this);
    m_bottomLeft.setVisible(false);
    m_topRight.setVisible(false);
}

void QGAutoVectorizerItem::placeMarkers(const QRectF &region)
{
    setBoundRect(region, true, 1);
    const bool active = m_element->isActive();
    const QPointF corners[2] = {QPointF(region.x(), region.y() + region.height()),
                                QPointF(region.x() + region.width(), region.y())};
    QGMarkerItem *markers[2] = {&m_bottomLeft, &m_topRight};
    for (int i = 0; i < 2; ++i) {
        markers[i]->setStyle(getStyle());
        markers[i]->notify(m_element);
        markers[i]->setFullTransform(corners[i], 0, m_viewResolution);
        markers[i]->setVisible(active);
    }
}

void QGAutoVectorizerItem::notify(std::shared_ptr<Element> element)
{
    QGBaseItem::notify(element);
    auto region = std::dynamic_pointer_cast<ElementAutoVectorizer>(m_element);
    if (!region) {
        return;
    }
    placeMarkers(region->getRegion());
    invalidateInScene();
}

void QGAutoVectorizerItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *)
{
    clipToExposed(painter, option);
    auto region = std::dynamic_pointer_cast<ElementAutoVectorizer>(m_element);
    if (!region || !m_style) {
        return;
    }
    const double r = m_viewResolution;
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setPen(solidPen(styleColor(m_style.get(), 13), r));
    painter->setBrush(QBrush(styleColor(m_style.get(), region->isSelected() ? 3 : 4), Qt::SolidPattern));
    painter->drawRect(m_boundRect.adjusted(r, r, -r, -r));
    const QList<QPointF> points = region->getSelPoints();
    if (!points.isEmpty()) {
        painter->setPen(QPen(styleColor(m_style.get(), 37), 1.5 * r));
        painter->setBrush(Qt::NoBrush);
        painter->drawPoints(points.toVector().constData(), points.size());
    }
}

QGContourItem::QGContourItem(QGraphicsItem *parent) : QGAutoVectorizerItem(parent, qvdefs::TYPE_CONTOUR) {}

void QGContourItem::notify(std::shared_ptr<Element> element)
{
    QGBaseItem::notify(element);
    auto region = std::dynamic_pointer_cast<ElementContourVectorizer>(m_element);
    if (!region) {
        return;
    }
    placeMarkers(region->getRegion());
    invalidateInScene();
}

void QGContourItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *)
{
    clipToExposed(painter, option);
    if (!std::dynamic_pointer_cast<ElementContourVectorizer>(m_element) || !m_style) {
        return;
    }
    const double r = m_viewResolution;
    const bool selected = m_element->isSelected();
    painter->setRenderHint(QPainter::Antialiasing, true);
    painter->setPen(solidPen(styleColor(m_style.get(), selected ? 5 : 7), r));
    painter->setBrush(QBrush(styleColor(m_style.get(), selected ? 3 : 4), Qt::SolidPattern));
    painter->drawRect(m_boundRect.adjusted(r, r, -r, -r));
}

// ---------------------------------------------------------------- view scale

QGSheetRootItem::QGSheetRootItem(QGraphicsItem *parent)
    : QGBaseItem(parent, Element::TYPE_ABSTRACT)
    , m_scale(std::make_shared<VectorViewScale>())
{
    m_scale->resolution = m_viewResolution;
    m_scale->boundResolution = 2 * m_viewResolution;
    m_scale->settingsGeneration = settings().generation;
}

void QGSheetRootItem::setViewScale(double resolution)
{
    m_viewResolution = resolution;
    VectorViewScale &scale = *m_scale;
    scale.resolution = resolution;
    const double bound = keptBoundResolution(scale.boundResolution, resolution);
    const int generation = settings().generation;
    if (bound == scale.boundResolution && generation == scale.settingsGeneration) {
        return;
    }
    scale.boundResolution = bound;
    scale.settingsGeneration = generation;
    for (QGraphicsItem *child : childItems()) {
        auto *item = dynamic_cast<QGVectorItem *>(child);
        if (item && item->m_scale == m_scale) {
            item->viewResolutionChanged();
        }
    }
}

QGVectorItem::QGVectorItem(QGraphicsItem *parent, int type) : QGBaseItem(parent, type) {}

void QGVectorItem::followScale(std::shared_ptr<const VectorViewScale> scale)
{
    m_scale = std::move(scale);
    if (m_scale) {
        m_viewResolution = m_scale->resolution;
    }
    if (m_element) {
        viewResolutionChanged();
    }
}

void QGVectorItem::remakeBounds()
{
    m_boundResolution = m_scale ? m_scale->boundResolution : m_viewResolution;
    storeBoundRect(boundsAt(m_boundResolution));
}

void QGVectorItem::viewResolutionChanged()
{
    if (settings().generation != m_settingsGeneration) {
        notify(m_element);
        return;
    }
    const double bound =
        m_scale ? m_scale->boundResolution : keptBoundResolution(m_boundResolution, m_viewResolution);
    if (bound != m_boundResolution) {
        m_boundResolution = bound;
        storeBoundRect(boundsAt(m_boundResolution));
    }
}

// ---------------------------------------------------------------- points

QGVecPointItem::QGVecPointItem(QGraphicsItem *parent) : QGVectorItem(parent, qvdefs::TYPE_VECPOINT)
{
    setFlag(QGraphicsItem::ItemIsSelectable, true);
}

void QGVecPointItem::notify(std::shared_ptr<Element> element)
{
    QGBaseItem::notify(element);
    auto point = std::dynamic_pointer_cast<ElementVecPoint>(m_element);
    if (!point) {
        return;
    }
    double x = 0;
    double y = 0;
    point->planar(x, y);
    m_settingsGeneration = settings().generation;
    m_size = settings().pointSize;
    remakeBounds();
    const QPointF p(x, y);
    if (p != m_position) {
        m_position = p;
        setTransform(QTransform::fromTranslate(x, y));
    }
    update();
    invalidateInScene();
}

QRectF QGVecPointItem::boundsAt(double resolution) const
{
    return pointRect(m_size, resolution);
}

QPainterPath QGVecPointItem::shape() const
{
    // A point of a group whose job is done is half size.
    const double size = m_element && pointInDoneGroup(m_element.get()) ? m_size / 2 : m_size;
    QPainterPath path;
    path.addRect(pointRect(size, resolution()));
    return path;
}

void QGVecPointItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    if (!m_element || !m_style) {
        return;
    }
    const double r = resolution();
    // One look at the parents tells whether the point is shared and
    // (through its first line) whether its group's job is done.
    const QList<std::shared_ptr<Element>> parents = m_element->getParentList();
    const bool done = !parents.isEmpty() && isDoneGroup(parents.first()->getParent());
    // The bounding rectangle may be made for a coarser resolution or the
    // full size: clip to the square at this one, which cuts the pen's outer
    // edge as always.
    const QRectF square = pointRect(done ? m_size / 2 : m_size, r);
    painter->setClipRect(square, Qt::ReplaceClip);
    const QColor c = done ? QColor(0, 0, 0, 192) : styleColor(m_style.get(), m_element->isSelected() ? 38 : 37);
    const PointStyle &style = pointStyle(c, 2 * r);
    const QRectF inner = square.adjusted(r, r, -r, -r);
    if (parents.size() < 2) {
        if (const MarkerPaths *circle = circleMarker(painter, inner, style.pen)) {
            painter->fillPath(circle->fill, style.circleFill);
            painter->fillPath(circle->outline, style.pen.brush());
            return;
        }
        painter->setPen(style.pen);
        painter->setBrush(style.circleFill);
        painter->drawEllipse(inner);
    } else {
        painter->setPen(style.pen);
        painter->setBrush(style.squareFill);
        painter->drawRect(inner);
    }
}

// ---------------------------------------------------------------- lines

QGVecLineItem::QGVecLineItem(QGraphicsItem *parent) : QGVectorItem(parent, qvdefs::TYPE_VECLINE)
{
    setFlag(QGraphicsItem::ItemIsSelectable, true);
}

void QGVecLineItem::notify(std::shared_ptr<Element> element)
{
    QGBaseItem::notify(element);
    auto line = std::dynamic_pointer_cast<ElementVecLine>(m_element);
    if (!line) {
        return;
    }
    const QList<std::shared_ptr<Element>> ends = line->getChildren(qvdefs::TYPE_VECPOINT, false);
    double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
    auto p0 = ends.size() >= 2 ? std::dynamic_pointer_cast<ElementVecPoint>(ends[0]) : nullptr;
    auto p1 = ends.size() >= 2 ? std::dynamic_pointer_cast<ElementVecPoint>(ends[1]) : nullptr;
    if (!p0 || !p1 || !p0->planar(x0, y0) || !p1->planar(x1, y1)) {
        // Nothing to draw between: the line stays hidden until it has both ends.
        setVisible(false);
        invalidateInScene();
        return;
    }
    const double dx = x1 - x0;
    const double dy = y1 - y0;
    double length = std::sqrt(dx * dx + dy * dy);
    double angle = std::atan2(dy, dx);
    if (dx == 0 && dy == 0) {
        length = 0.00001;
        angle = 0;
    }
    m_line = QLineF(0, 0, length, 0);
    if (line->isSelected() || line->isActive()) {
        m_color = styleColor(m_style.get(), 40);
    } else {
        const QColor layer = layerColor(line->getCadLayer());
        if (layer.isValid()) {
            m_color = layer;
        }
    }
    QTransform transform;
    transform.translate(x0, y0);
    transform.rotateRadians(angle);
    if (m_viewContext && m_viewContext->getViewProjection() == 1) {
        transform.scale(1, -1);
    }
    setTransform(transform);
    remakeBounds();
    m_settingsGeneration = settings().generation;
    m_lineWidth = settings().lineWidth;
    invalidateInScene();
}

QRectF QGVecLineItem::boundsAt(double resolution) const
{
    return lineRect(m_line.x2(), resolution);
}

QPainterPath QGVecLineItem::shape() const
{
    // A band twelve pixels wide along the line, eight pixels short of either
    // end, so that a click near a point picks the point.
    const double r = resolution();
    const double length = m_line.x2();
    QPainterPath path;
    path.addRect(QRectF(QPointF(8 * r, -6 * r), QPointF(length - 8 * r, 6 * r)).normalized());
    return path;
}

void QGVecLineItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    // No clip: the stroke with its square caps stays pixels inside the
    // bounding rectangle, so clipping to it would change no pixel.
    if (!m_element || !m_style) {
        return;
    }
    const double width = m_lineWidth * resolution();
    if (isDoneGroup(m_element->getParent())) {
        painter->setPen(linePen(QColor(0, 0, 0, 128), width, Qt::DotLine));
    } else {
        painter->setPen(linePen(m_color, width, Qt::SolidLine));
    }
    painter->drawLine(m_line);
}

// ---------------------------------------------------------------- curves

QGVecCurveItem::QGVecCurveItem(QGraphicsItem *parent) : QGVectorItem(parent, qvdefs::TYPE_VECCURVE)
{
    setFlag(QGraphicsItem::ItemIsSelectable, true);
}

void QGVecCurveItem::notify(std::shared_ptr<Element> element)
{
    QGBaseItem::notify(element);
    auto curve = std::dynamic_pointer_cast<ElementVecCurve>(m_element);
    if (!curve) {
        return;
    }
    m_curvePath = curveToPainterPath(curve->getCurve());
    m_pathRect = m_curvePath.boundingRect();
    remakeBounds();
    m_settingsGeneration = settings().generation;
    m_lineWidth = settings().lineWidth;
    m_polygon = curve->getPolygon();
    const QColor layer = layerColor(curve->getCadLayer());
    if (layer.isValid()) {
        m_color = layer;
    }
    invalidateInScene();
}

QRectF QGVecCurveItem::boundsAt(double resolution) const
{
    return grown(m_pathRect, resolution);
}

QPainterPath QGVecCurveItem::shape() const
{
    // Twenty pixels to either side of the curve's polygon.
    const double r = resolution();
    QPainterPath path;
    path.addPolygon(cv::edgeOffsets(m_polygon, -20 * r));
    path.addPolygon(cv::edgeOffsets(m_polygon, 20 * r));
    path.closeSubpath();
    return path;
}

void QGVecCurveItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *, QWidget *)
{
    if (!m_element || !m_style) {
        return;
    }
    // The path's rectangle and one pixel: the pen's outer half pixel at the
    // curve's extremes is cut, as it always was.
    painter->setClipRect(grown(m_pathRect, resolution()), Qt::ReplaceClip);
    const double width = m_lineWidth * resolution();
    painter->setBrush(Qt::NoBrush);
    if (isDoneGroup(m_element->getParent())) {
        painter->setPen(linePen(QColor(0, 0, 0, 128), width, Qt::DotLine));
    } else if (m_element->isSelected() || m_element->isActive()) {
        painter->setPen(linePen(styleColor(m_style.get(), 40), width, Qt::SolidLine));
    } else {
        painter->setPen(linePen(m_color, width, Qt::SolidLine));
    }
    painter->drawPath(m_curvePath);
}

// ---------------------------------------------------------------- snapping cross

QGVecPointFindItem::QGVecPointFindItem(QGraphicsItem *parent) : QGBaseItem(parent, qvdefs::TYPE_LINEPOINTFIND)
{
    setFlag(QGraphicsItem::ItemIsSelectable, false);
}

void QGVecPointFindItem::notify(std::shared_ptr<Element> element)
{
    QGBaseItem::notify(element);
    auto find = std::dynamic_pointer_cast<ElementLinePointFind>(m_element);
    if (!find) {
        return;
    }
    const cv::Mat_<double> m = find->getMatrix();
    const bool found = !m.empty() && m.rows >= 2 && m.cols >= 4;
    setVisible(found);
    if (found) {
        const double yaw = std::atan2(m(1, 0), m(0, 0));
        QTransform transform;
        transform.translate(m(0, 3), m(1, 3));
        transform.rotateRadians(yaw);
        transform.scale(m_viewResolution, m_viewResolution);
        setTransform(transform);
        setBoundRect(QRectF(-20, -20, 40, 40), false);
    }
    invalidateInScene();
}

void QGVecPointFindItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *)
{
    clipToExposed(painter, option);
    if (!m_element || !m_style) {
        return;
    }
    painter->setBrush(Qt::NoBrush);
    painter->setPen(solidPen(styleColor(m_style.get(), 40), 2, Qt::DotLine));
    painter->drawLine(QLineF(-20, 0, 20, 0));
    painter->drawLine(QLineF(0, -20, 0, 20));
}

/*
 * Draws a meshing job either as its outline or, once projected edges exist, as the mesh itself.
 * notify() first rebuilds the outline, from which the shape path and the handles are derived, and
 * then projects the mesh with the view matrix. The projected points are cached in sheet
 * coordinates, so paint() only chooses pens and draws. A change of mesh object empties that cache,
 * which is what makes projectMesh() work again.
 */
#include "items/QGMeshItem.h"

#include "defs/ElementTypes.h"

#include "items/OutlinePreview.h"
#include "items/QGMarkerItem.h"

#include "elements/ElementViewAble.h"
#include "elements/annotation/ElementAreaAdapter.h"
#include "elements/product/ElementMesh.h"
#include "mesh/Mesh.h"
#include "mesh/Triangle.h"

#include <QPainter>

namespace {

// Casts sideways from the element to its outline interface. The result is null for a null or
// different element and is owned by the element, so it must not outlive it.
ElementAreaAdapter *outlineOf(const std::shared_ptr<Element> &element)
{
    return dynamic_cast<ElementAreaAdapter *>(element.get());
}

// An element that is no processable job reports 0.
int statusOf(const std::shared_ptr<Element> &element)
{
    auto *job = dynamic_cast<ElementProcessable *>(element.get());
    return job ? job->getProcessStatus() : 0;
}

// Below this view resolution (sheet units per pixel) the mesh vertices are
// drawn too.
constexpr double kVertexZoom = 0.01;
// Width of a drawn mesh vertex, sheet units.
constexpr double kVertexWidth = 0.025;

} // namespace

QGMeshItem::QGMeshItem(QGraphicsItem *parent) : QGBaseItem(parent, qvdefs::TYPE_MESH)
{
    setFlag(QGraphicsItem::ItemIsSelectable, true);
    setZValue(2);
}

QGMeshItem::~QGMeshItem() = default;

// Appends the cursor point and, while the area is open, the first point again: A, B, C with cursor
// M become A, B, C, M, A. A lone vertex stays A, M, because two points enclose nothing.
// updateMarkers() depends on this layout.
void QGMeshItem::updateOutline()
{
    ElementAreaAdapter *area = outlineOf(m_element);
    if (!area) {
        return;
    }
    m_outline = area->getPolygon();
    m_outline << area->getCursorPoint();
    if (m_outline.size() > 2 && !area->isClosed()) {
        m_outline << m_outline.first();
    }
    setBoundRect(m_outline.boundingRect(), true, 10);
}

void QGMeshItem::updateMarkers()
{
    // Leaves out the two appended points: A, B, C, M, A gives 3 handles. The lower limit of 0
    // covers an empty outline.
    const int n = std::max(0, static_cast<int>(m_outline.size()) - 2);
    while (m_markers.size() < n) {
        auto *marker = new QGMarkerItem(QGMarkerItem::SquareCross);
        marker->setParentItem(this);
        marker->setStyle(m_style);
        marker->setVisible(false);
        m_markers << marker;
    }
    const bool shown = m_element && m_element->isActive() && statusOf(m_element) != ElementProcessable::JOB_DONE;
    // Surplus markers are hidden and kept for reuse; as child items they are deleted with this
    // item.
    for (int i = 0; i < m_markers.size(); ++i) {
        if (i < n) {
            m_markers[i]->setFullTransform(m_outline[i], 0, m_viewResolution);
        }
        m_markers[i]->setVisible(shown && i < n);
    }
}

void QGMeshItem::notify(std::shared_ptr<Element> element)
{
    QGBaseItem::notify(element);
    auto mesh = std::dynamic_pointer_cast<ElementMesh>(element);
    if (!mesh) {
        return;
    }
    updateOutline();
    QPainterPath path;
    path.addPolygon(m_outline);
    m_shapePath = path;
    updateMarkers();
    // Compares the pointer, not the content, so a changed mesh must arrive as a new object to be
    // projected again.
    if (mesh->getMesh() != m_mesh) {
        m_mesh = mesh->getMesh();
        m_edges.clear();
        m_vertices.clear();
    }
    projectMesh();
    invalidateInScene();
}

void QGMeshItem::projectMesh()
{
    // Filled edges serve as the mark that the projection is done.
    if (!m_edges.empty() || !m_mesh) {
        return;
    }
    // The identity stands in when there is no view context or its matrix is not 4x4; x and y are
    // then taken directly.
    cv::Mat_<double> v = cv::Mat_<double>::eye(4, 4);
    if (m_viewContext) {
        const cv::Mat_<double> m = m_viewContext->getViewMatrix();
        if (m.rows == 4 && m.cols == 4) {
            v = m;
        }
    }
    auto project = [&v](const cv::Mat_<double> &p) {
        if (p.rows != 4 || p.cols != 1) {
            // A malformed point becomes (0, 0), which keeps six points per triangle and the pairs
            // in step.
            return QPointF();
        }
        const cv::Mat_<double> q = v * p;
        return QPointF(q(0), q(1));
    };
    for (const QList<std::shared_ptr<Triangle>> &part : qAsConst(m_mesh->partTriangles)) {
        for (const std::shared_ptr<Triangle> &t : part) {
            const QPointF a = project(t->p1);
            const QPointF b = project(t->p2);
            const QPointF c = project(t->p3);
            // Each two points are one line: ab, ac and cb. Two triangles give 12 points and 6
            // lines, with a shared edge stored twice.
            m_edges.insert(m_edges.end(), {a, b, a, c, c, b});
        }
    }
    for (const cv::Mat_<double> &vertex : m_mesh->getUniqueVertList()) {
        m_vertices << project(vertex);
    }
}

QBrush QGMeshItem::regionBrush() const
{
    if (isSelected()) {
        return QBrush(styleColor(m_style.get(), 3));
    }
    return QBrush(outlinepreview::processingFill(m_style.get(), statusOf(m_element)));
}

void QGMeshItem::paintDrawing(QPainter *painter)
{
    ElementAreaAdapter *area = outlineOf(m_element);
    const QPolygonF p = area->getPolygon();
    // One point alone also counts as closed, so the size is tested too; its rubber band must still
    // be drawn.
    if (p.isEmpty() || (p.size() >= 2 && p.isClosed())) {
        return;
    }
    const double r = m_viewResolution;
    const QPointF band = area->getCursorPoint();
    QPen pen(styleColor(m_style.get(), 13), 2 * r, Qt::DashDotLine, Qt::RoundCap, Qt::RoundJoin);
    painter->setPen(pen);
    painter->setBrush(Qt::NoBrush);
    for (int i = 0; i + 1 < p.size(); ++i) {
        painter->drawLine(p[i], p[i + 1]);
    }
    if (outlinepreview::bandCrosses(p, band)) {
        // The outline is already painted, so the warning colour affects the band only.
        pen.setColor(styleColor(m_style.get(), 12));
        painter->setPen(pen);
    }
    painter->drawLine(p.last(), band);
}

void QGMeshItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *)
{
    clipToExposed(painter, option);
    if (!m_element || !m_style) {
        return;
    }
    const double r = m_viewResolution;
    if (!m_edges.empty()) {
        painter->setBrush(Qt::NoBrush);
        painter->setPen(QPen(styleColor(m_style.get(), isSelected() ? 14 : 22), r, Qt::SolidLine, Qt::SquareCap,
                             Qt::BevelJoin));
        // drawLines() takes the number of lines, not points, hence the half.
        painter->drawLines(m_edges.data(), static_cast<int>(m_edges.size() / 2));
        // The vertex width is fixed in sheet units: at resolution 0.005 a vertex covers 5 pixels,
        // at the limit of 0.01 it would be 2.5.
        if (r < kVertexZoom) {
            painter->setPen(QPen(styleColor(m_style.get(), 15), kVertexWidth));
            painter->drawPoints(m_vertices);
        }
        return;
    }
    if (m_outline.size() > 2) {
        // No pen here, as paintDrawing() puts the lines on top of the fill afterwards.
        painter->setPen(Qt::NoPen);
        painter->setBrush(regionBrush());
        painter->drawPolygon(m_outline, Qt::OddEvenFill);
    }
    paintDrawing(painter);
}

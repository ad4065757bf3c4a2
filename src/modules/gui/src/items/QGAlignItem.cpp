/*
 * Shows a transformation either as an axis cross or as a deformed grid. notify chooses the
 * display: a transform type above 2 gets the grid, any other below a section gets the cross, and
 * one below a scan sets up no geometry. The chosen method computes the geometry once and stores it
 * in members, which paint only reads. The item is placed by a pure translation, so the cross is
 * kept relative to the transformed origin; the grid is kept in scene positions and shifted to the
 * box centre while painting.
 */
#include "items/QGAlignItem.h"

#include "defs/ElementTypes.h"

#include "items/QGMarkerItem.h"
#include "items/QGTextItem.h"

#include "elements/ElementBaseSection.h"
#include "elements/ElementFeature.h"
#include "elements/ElementScan.h"
#include "elements/ElementTransform.h"
#include "elements/ElementViewAble.h"
#include "elements/annotation/ElementText.h"
#include "geometry/ElasticGrid.h"
#include "geometry/Motions.h"
#include "geometry/Polygons.h"
#include "matrix/MatAssembly.h"

#include <QDebug>
#include <QGuiApplication>
#include <QPainter>
#include <QVector>

#include <algorithm>
#include <cmath>

namespace {

// These are indexes for styleColor, not colours.
constexpr int kAxisColour = 10;
constexpr int kSelectedAxisColour = 11;
constexpr int kAxisLabelColour = 18;

// (x, y, z, 1) of a feature's global position, or empty.
cv::Mat globalPosition(const std::shared_ptr<Element> &element)
{
    auto feature = std::dynamic_pointer_cast<ElementFeature>(element);
    if (!feature) {
        return cv::Mat();
    }
    const cv::Mat_<double> p = feature->getGlobalPosition();
    // A NaN or infinite coordinate would spread through the matrix products into the whole grid,
    // so such a feature counts as having no position.
    if (p.total() < 3 || !std::isfinite(p(0)) || !std::isfinite(p(1)) || !std::isfinite(p(2))) {
        return cv::Mat();
    }
    cv::Mat_<double> homogeneous = (cv::Mat_<double>(4, 1) << p(0), p(1), p(2), 1.0);
    return homogeneous;
}

// Falls back to the identity when the motion is not 4 x 4, so that callers can multiply and invert
// the result without checking its size.
cv::Mat_<double> transformMotion(const ElementTransform &transform)
{
    const cv::Mat_<double> m = transform.getMotion();
    return m.rows == 4 && m.cols == 4 ? m : cv::Mat_<double>::eye(4, 4);
}

} // namespace

QGAlignItem::QGAlignItem(QGraphicsItem *parent) : QGBaseItem(parent, qvdefs::TYPE_TRANSFORM)
{
    setFlag(QGraphicsItem::ItemIsSelectable, true);
    m_origin = new QGMarkerItem(QGMarkerItem::CircleCross, this);
    for (int i = 0; i < 3; ++i) {
        m_axisEnds[i] = new QGMarkerItem(QGMarkerItem::ArrowHead, this);
    }
    // The names are set once here; notifySection later changes only the position and colour of the
    // texts.
    const QString names[3] = {QStringLiteral("X"), QStringLiteral("Y"), QStringLiteral("Z")};
    for (int i = 0; i < 3; ++i) {
        m_labels[i] = new QGTextItem;
        m_labels[i]->setParentItem(this);
        m_labels[i]->setFlag(QGraphicsItem::ItemIsSelectable, false);
        m_labels[i]->setFlag(QGraphicsItem::ItemIsFocusable, false);
        std::shared_ptr<ElementText> text = m_labels[i]->getLabelElement();
        text->setText(names[i]);
        text->setFlags(Element::FIXABLE);
        text->setPosition(QPointF(0, 0));
        text->setAngle(0);
        // Mirrors the text so that it reads upright in a view whose y axis points up.
        text->setScaleY(-1);
        text->setFont(QGuiApplication::font());
        m_labels[i]->notify(text);
    }
}

// Markers and labels are child items, which Qt deletes together with their parent.
QGAlignItem::~QGAlignItem() = default;

// Also false while no element is set, because casting a null pointer gives null.
bool QGAlignItem::isNonLinear() const
{
    auto transform = std::dynamic_pointer_cast<ElementTransform>(m_element);
    return transform && transform->getTransformType() > 2;
}

void QGAlignItem::notify(std::shared_ptr<Element> element)
{
    QGBaseItem::notify(element);
    if (!m_element) {
        return;
    }
    std::shared_ptr<Element> parent = m_element->getParent();
    if (!parent) {
        qDebug().noquote() << "QGAlignItem::notify" << "No Parent";
        return;
    }
    auto transform = std::dynamic_pointer_cast<ElementTransform>(m_element);
    // The type is tested before the parent, so type 3 below a section gets the grid, while type 2
    // below the same section gets the axis cross.
    if (transform && transform->getTransformType() > 2) {
        notifyGrid(transform);
    } else if (transform && parent->getType() == qvdefs::TYPE_SECTION) {
        notifySection(transform);
    } else if (parent->getType() == qvdefs::TYPE_SCAN) {
        notifyScan(std::dynamic_pointer_cast<ElementScan>(parent));
    }
    invalidateInScene();
}

void QGAlignItem::viewResolutionChanged()
{
    // The grid does not depend on the zoom: only its margin and the pixel
    // sizes painted from the resolution change.
    if (isNonLinear() && !m_gridBox.isNull()) {
        setBoundRect(m_gridBox, true, 10);
        invalidateInScene();
        return;
    }
    // In the axis cross the marker sizes, the width of the clickable shape and the visibility of
    // the arrow heads all depend on the resolution, so it has to be rebuilt in full.
    notify(m_element);
}

void QGAlignItem::notifyScan(const std::shared_ptr<ElementScan> &scan)
{
    if (scan) {
        qDebug().noquote() << "Scan Rows/Cols: " << scan->getPanoRows() << scan->getPanoCols();
    }
}

// Projects the three axes into the sheet, then derives bounds, clickable shape, markers and labels
// from the projected vectors.
void QGAlignItem::notifySection(const std::shared_ptr<ElementTransform> &transform)
{
    // Emptying the grid state keeps the grid getters from returning data of an earlier non-linear
    // display.
    m_grid = cv::Mat();
    m_deformedGrid = cv::Mat();
    m_gridBox = QRectF();
    const double v = m_viewResolution;
    cv::Mat_<double> view = m_viewContext ? m_viewContext->getViewMatrix() : cv::Mat_<double>();
    if (view.rows != 4 || view.cols != 4) {
        view = cv::Mat_<double>::eye(4, 4);
    }
    // Read from right to left: the motion is applied first, then the view matrix brings the result
    // into the sheet.
    const cv::Mat_<double> frame = view * transformMotion(*transform);
    const double s = transform->getScale();
    const cv::Mat_<double> origin = frame * (cv::Mat_<double>(4, 1) << 0, 0, 0, 1);
    // Each axis is as long as the scale. With scale 2 and identity matrices, the projected vectors
    // become (2, 0), (0, 2) and (0, 0): Z points out of the sheet and shrinks to a point.
    const cv::Mat_<double> ends[3] = {frame * (cv::Mat_<double>(4, 1) << s, 0, 0, 1),
                                      frame * (cv::Mat_<double>(4, 1) << 0, s, 0, 1),
                                      frame * (cv::Mat_<double>(4, 1) << 0, 0, s, 1)};
    double reach = 0.0;
    for (int i = 0; i < 3; ++i) {
        m_axes[i] = QPointF(ends[i](0) - origin(0), ends[i](1) - origin(1));
        // The longest projected axis gives a square that holds all three ends in whatever
        // direction they point; a vector (3, 4) gives a reach of 5 and a box from -5 to 5.
        reach = std::max(reach, std::hypot(m_axes[i].x(), m_axes[i].y()));
    }
    QTransform placed;
    placed.translate(origin(0), origin(1));
    setTransform(placed);
    setBoundRect(QRectF(-reach, -reach, 2 * reach, 2 * reach), true, 10);

    const QPointF o(0, 0);
    // The line runs out and back along each axis and returns to the origin every time, so the
    // three arms form one connected outline that can be widened into a clickable band.
    const QPolygonF cross({o, m_axes[0], m_axes[0], o, m_axes[1], m_axes[1], o, m_axes[2], m_axes[2], o});
    QPainterPath path;
    path.addPolygon(cv::edgeOffsets(cross, 8 * v));
    path.closeSubpath();
    m_shapePath = path;

    m_origin->setStyle(m_style);
    m_origin->setVisible(transform->isActive());
    m_origin->setFullTransform(o, 0, v);
    for (int i = 0; i < 3; ++i) {
        const QPointF a = m_axes[i];
        m_axisEnds[i]->setStyle(m_style);
        // Half a turn is added, so the marker gets the direction from the axis end back to the
        // origin: an axis along +x has atan2 equal to 0 and its marker is turned by pi.
        m_axisEnds[i]->setFullTransform(a, std::atan2(a.y(), a.x()) + M_PI, v);
        // manhattanLength is |x| + |y|, a cheap measure that is never below the true length. At v
        // = 0.5 the limit is 10, so an axis (6, 5) with the sum 11 keeps its arrow head.
        m_axisEnds[i]->setVisible(a.manhattanLength() > 20 * v);

        std::shared_ptr<ElementText> text = m_labels[i]->getLabelElement();
        text->setPosition(a);
        text->setTextColor(styleColor(m_style.get(), kAxisLabelColour));
        m_labels[i]->setStyle(m_style);
        m_labels[i]->setViewResolution(v);
        // The text element was only changed in place; the label takes up the new values through
        // notify.
        m_labels[i]->notify(text);
    }
}

// Clears the results of the previous call first, so that each early return leaves an empty grid,
// which paint skips. After that come the box, the point pairs and the elastic fit, each using the
// one before.
void QGAlignItem::notifyGrid(const std::shared_ptr<ElementTransform> &transform)
{
    m_origin->hide();
    for (QGMarkerItem *marker : m_axisEnds) {
        marker->hide();
    }
    m_grid = cv::Mat();
    m_deformedGrid = cv::Mat();
    m_scanPositions.clear();
    m_referencePositions.clear();
    m_shapePath = QPainterPath();
    auto section = std::dynamic_pointer_cast<ElementBaseSection>(m_viewContext);
    if (!section) {
        // Only a sheet has a box to lay the grid over.
        m_gridBox = QRectF();
        setBoundRect(QRectF());
        return;
    }
    const cv::Mat_<double> corners = section->getBoxCorners();
    // Columns 0 and 6 are read below as opposite corners, in rows 0 and 1, hence the least size of
    // 2 x 7.
    if (corners.rows < 2 || corners.cols < 7) {
        m_gridBox = QRectF();
        setBoundRect(QRectF());
        return;
    }
    // A box seen from its other side lists its corners the other way round.
    const double xmin = std::min(corners(0, 0), corners(0, 6));
    const double xmax = std::max(corners(0, 0), corners(0, 6));
    const double ymin = std::min(corners(1, 0), corners(1, 6));
    const double ymax = std::max(corners(1, 0), corners(1, 6));
    m_gridCentre = QPointF((xmin + xmax) / 2, (ymin + ymax) / 2);
    QTransform placed;
    placed.translate(m_gridCentre.x(), m_gridCentre.y());
    setTransform(placed);
    // Corners (4, 1) and (0, 3) give x from 0 to 4 and y from 1 to 3, so the centre is (2, 2) and
    // the box in item coordinates starts at (-2, -1) with size 4 x 2.
    m_gridBox = QRectF(-(xmax - xmin) / 2, -(ymax - ymin) / 2, xmax - xmin, ymax - ymin);
    setBoundRect(m_gridBox, true, 10);

    // Pairs by index, as far as both lists reach; an element without a
    // position leaves its pair out.
    const cv::Mat_<double> back = cv::getInverseMotion(transformMotion(*transform), false);
    const int pairs = static_cast<int>(std::min(transform->referenceElements.size(), transform->scanElements.size()));
    for (int i = 0; i < pairs; ++i) {
        const cv::Mat reference = globalPosition(transform->referenceElements.at(i));
        const cv::Mat scan = globalPosition(transform->scanElements.at(i));
        if (reference.empty() || scan.empty()) {
            continue;
        }
        // Both lists grow together or not at all; paint indexes the reference list with the
        // positions of the scan list.
        m_scanPositions << scan;
        // Undoing the motion on the reference leaves only what the motion does not explain: where
        // it maps a scan point exactly onto its reference, the two coincide and the pair asks for
        // no deformation.
        m_referencePositions << cv::Mat(back * cv::Mat_<double>(reference));
    }

    ElasticGrid grid;
    grid.setInfluence(transform->getNLInfluence());
    grid.setLengthInfluence(transform->getNLLengthInfluence());
    grid.setSmoothing(transform->getNLSmoothing());
    if (!m_scanPositions.isEmpty()) {
        grid.setPoints(cv::matrixFromList(m_scanPositions), cv::matrixFromList(m_referencePositions), {});
    }
    // The box is flat at z = 0 and given in scene coordinates, not relative to the centre, as the
    // point pairs are global too.
    grid.setBox(xmin, ymin, 0, xmax, ymax, 0);
    m_grid = grid.createGrid(transform->getNLGridSize());
    m_deformedGrid = m_grid.empty() ? cv::Mat() : grid.apply(m_grid);
}

void QGAlignItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *)
{
    clipToExposed(painter, option);
    if (!m_element || !m_style) {
        return;
    }
    const double v = m_viewResolution;
    if (!isNonLinear()) {
        painter->setRenderHint(QPainter::Antialiasing, true);
        painter->setPen(QPen(QBrush(styleColor(m_style.get(), isSelected() ? kSelectedAxisColour : kAxisColour)),
                             2 * v, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        const QLineF axes[3] = {QLineF(QPointF(), m_axes[0]), QLineF(QPointF(), m_axes[1]),
                                QLineF(QPointF(), m_axes[2])};
        painter->drawLines(axes, 3);
        return;
    }
    if (m_grid.empty()) {
        return;
    }
    // Positions are scene positions; the item sits at the box centre.
    const QPointF shift = -m_gridCentre;
    // Reads column c as a point. at<double> does not convert, so the matrices have to hold
    // doubles.
    auto at = [&](const cv::Mat &points, int c) {
        return QPointF(points.at<double>(0, c), points.at<double>(1, c)) + shift;
    };
    QVector<QRectF> squares;
    QVector<QLineF> moves;
    squares.reserve(m_grid.cols);
    moves.reserve(m_grid.cols);
    for (int c = 0; c < m_grid.cols; ++c) {
        const QPointF p = at(m_grid, c);
        squares << QRectF(p.x() - v, p.y() - v, 2 * v, 2 * v);
        // Without a deformed grid only the squares are drawn, with no lines leading away from
        // them.
        if (c < m_deformedGrid.cols) {
            moves << QLineF(p, at(m_deformedGrid, c));
        }
    }
    painter->setBrush(QBrush(Qt::red, Qt::SolidPattern));
    painter->setPen(QPen(QBrush(Qt::magenta), v, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter->drawRects(squares);
    painter->setPen(QPen(QBrush(Qt::blue), v, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    painter->drawLines(moves);
    painter->setPen(QPen(QBrush(Qt::blue), 2 * v, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    // Each pair shows as a line from the scan point to the brought-back reference, with a larger
    // square at the scan end; the red brush set for the grid points still fills it.
    for (int i = 0; i < m_scanPositions.size(); ++i) {
        const QPointF from = at(m_scanPositions.at(i), 0);
        painter->drawLine(from, at(m_referencePositions.at(i), 0));
        painter->drawRect(QRectF(from.x() - 3 * v, from.y() - 3 * v, 6 * v, 6 * v));
    }
}

/*
 * Measures a distance from its project points, while centring, shifting and saving work on its
 * sheet points. The setters do not keep the two pairs in step: moveCenterTo shifts the sheet pair
 * alone, and applyMotion recomputes the sheet pair from the project pair. The XML holds the sheet
 * pair, from which fromDomElement rebuilds the project pair through sheetframe. The measuring
 * methods return zero values instead of failing when a pair is incomplete.
 */
#include "elements/annotation/ElementDist.h"

#include "elements/annotation/AnnotationDom.h"
#include "elements/annotation/SheetFrame.h"
#include "matrix/MatPrint.h"

#include <QDebug>

#include <cmath>

namespace {

// Compares the number of values and not the shape, so a 4x1 and a 1x4 point can be paired. The
// minimum is the number of values the caller is going to index.
bool usable(const cv::Mat_<double> &a, const cv::Mat_<double> &b, size_t minimum)
{
    return !a.empty() && !b.empty() && a.total() == b.total() && a.total() >= minimum;
}

cv::Mat_<double> sheetPoint(const QPointF &p)
{
    return (cv::Mat_<double>(4, 1) << p.x(), p.y(), 0.0, 1.0);
}

QPointF xyOf(const cv::Mat_<double> &m)
{
    return m.total() >= 2 ? QPointF(m(0), m(1)) : QPointF();
}

} // namespace

ElementDist::ElementDist()
{
    // Added to the flags the base has already set, which would be lost by a plain assignment.
    setFlags(getFlags() | DUPLICATEABLE | DISTTEXT | DISTMARKER | DISTLINEDASHDOT);
}

ElementDist::~ElementDist() = default;

double ElementDist::getLength() const
{
    if (!usable(m_startPoint, m_endPoint, 1)) {
        return 0.0;
    }
    // The fourth value enters the sum too and cancels while both points end in 1. From (0, 0, 0,
    // 1) to (3, 4, 0, 1) the squares are 9, 16, 0 and 0, which gives 5.
    double sum = 0.0;
    auto s = m_startPoint.begin();
    for (auto e = m_endPoint.begin(); e != m_endPoint.end(); ++e, ++s) {
        const double d = *e - *s;
        sum += d * d;
    }
    return std::sqrt(sum);
}

double ElementDist::getAngle() const
{
    if (!usable(m_startPoint, m_endPoint, 2)) {
        return 0.0;
    }
    // Z plays no part, so two points that differ only in height give 0. From (0, 0) to (0, 2) the
    // result is pi/2.
    return std::atan2(m_endPoint(1) - m_startPoint(1), m_endPoint(0) - m_startPoint(0));
}

QPointF ElementDist::getCenter() const
{
    if (!usable(m_startPointProj, m_endPointProj, 2)) {
        return QPointF();
    }
    return (xyOf(m_startPointProj) + xyOf(m_endPointProj)) / 2.0;
}

void ElementDist::moveCenterTo(cv::Mat_<double> target)
{
    if (!usable(m_startPointProj, m_endPointProj, 2) || target.total() != m_startPointProj.total()) {
        qWarning().nospace().noquote() << "ElementDist::moveCenterTo: sheet points missing or of another size, not moved";
        return;
    }
    // Element-wise, so any layout of the three matrices works.
    cv::Mat_<double> start = m_startPointProj.clone();
    // Both ends are shifted in clones, because the stored matrices may share their data with
    // whoever set or fetched them.
    cv::Mat_<double> end = m_endPointProj.clone();
    auto s = start.begin();
    auto e = end.begin();
    for (auto t = target.begin(); t != target.end(); ++t, ++s, ++e) {
        // Both ends get the same shift, so length and direction on the sheet stay. With x at 0 and
        // 4 and a target x of 5, d is 3 and the ends become 3 and 7. A target ending in 1 keeps
        // the fourth value at 1.
        const double d = *t - (*s + *e) / 2.0;
        *s += d;
        *e += d;
    }
    setStartPointProj(start);
    setEndPointProj(end);
}

void ElementDist::print(bool full)
{
    if (full) {
        Element::print(full);
    } else {
        qDebug().nospace().noquote() << "Element Type: " << typeName();
    }
    qDebug().nospace().noquote() << "StartPoint        : " << cv::Mat(m_startPoint);
    qDebug().nospace().noquote() << "EndPoint          : " << cv::Mat(m_endPoint);
    qDebug().nospace().noquote() << "StartPointProj    : " << cv::Mat(m_startPointProj);
    qDebug().nospace().noquote() << "EndPointProj      : " << cv::Mat(m_endPointProj);
    qDebug().nospace().noquote() << "Color             : " << m_lineColor;
    qDebug().nospace().noquote() << "Font              : " << getFont().toString();
}

void ElementDist::clone(std::shared_ptr<Element> target)
{
    Element::clone(target);
    auto *dist = dynamic_cast<ElementDist *>(target.get());
    // A target of another type has received the base part by now and gets nothing more.
    if (!dist) {
        return;
    }
    dist->setLineColor(getLineColor());
    dist->setStartPoint(m_startPoint.clone());
    dist->setEndPoint(m_endPoint.clone());
    dist->setStartPointProj(m_startPointProj.clone());
    dist->setEndPointProj(m_endPointProj.clone());
}

QDomElement ElementDist::toDomElement(QDomDocument &document, const QString &path)
{
    QDomElement node = Element::toDomElement(document, path);
    node.setAttribute(QStringLiteral("type"), QStringLiteral("dist"));
    QDomElement color = document.createElement(QStringLiteral("Color"));
    color.setAttribute(QStringLiteral("linecolor"), getLineColor().name(QColor::HexArgb));
    node.appendChild(color);
    // A point never set is written as the origin, as it reads back.
    const QPointF start = xyOf(getStartPointProj());
    const QPointF end = xyOf(getEndPointProj());
    // The order counts, as the two nodes carry no name: reading takes the first Point2d as the
    // start and the next one as the end.
    node.appendChild(annotationdom::writePoint2d(document, start.x(), start.y()));
    node.appendChild(annotationdom::writePoint2d(document, end.x(), end.y()));
    node.appendChild(annotationdom::writeFont(document, getFont()));
    return node;
}

bool ElementDist::fromDomElement(QDomDocument &document, const QDomElement &element, const QString &path)
{
    // The base part is read before this element is handed to toProject for lifting the points.
    Element::fromDomElement(document, element, path);
    const QDomElement color = element.firstChildElement(QStringLiteral("Color"));
    // Without a Color node the present colour stays, and the same holds for the font below.
    if (!color.isNull()) {
        setLineColor(annotationdom::readColor(color, QStringLiteral("linecolor")));
    }
    const QDomElement first = element.firstChildElement(QStringLiteral("Point2d"));
    const QDomElement second = first.nextSiblingElement(QStringLiteral("Point2d"));
    const QPointF start = annotationdom::readPoint2d(first);
    const QPointF end = annotationdom::readPoint2d(second);
    setStartPointProj(sheetPoint(start));
    setStartPoint(sheetframe::toProject(*this, start.x(), start.y()));
    setEndPointProj(sheetPoint(end));
    setEndPoint(sheetframe::toProject(*this, end.x(), end.y()));
    const QDomElement font = element.firstChildElement(QStringLiteral("Font"));
    if (!font.isNull()) {
        setFont(annotationdom::readFont(font));
    }
    return true;
}

bool ElementDist::applyMotion(cv::Mat_<double> motion)
{
    if (motion.rows != 4 || motion.cols != 4) {
        qWarning().nospace().noquote() << "ElementDist::applyMotion: motion is not 4x4 (" << motion.rows << 'x'
                                       << motion.cols << "), nothing moved";
        return false;
    }
    // The motion acts in project space and the projection follows, so the factors cannot be
    // swapped. As the project points stay, repeated calls do not add up: a second call with the
    // same motion gives the same sheet points.
    const cv::Mat_<double> pm = sheetframe::projection(*this) * motion;
    const cv::Mat_<double> start = sheetframe::asColumn4(m_startPoint);
    const cv::Mat_<double> end = sheetframe::asColumn4(m_endPoint);
    // An end without a project point keeps its sheet point, and the call still returns true.
    if (!start.empty()) {
        setStartPointProj(cv::Mat_<double>(pm * start));
    }
    if (!end.empty()) {
        setEndPointProj(cv::Mat_<double>(pm * end));
    }
    return true;
}

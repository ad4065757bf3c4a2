#include "elements/annotation/ElementArea.h"

#include "elements/annotation/AnnotationDom.h"
#include "elements/annotation/SheetFrame.h"
#include "matrix/MatPrint.h"

#include <QDebug>

#include <cstdlib>

ElementArea::ElementArea()
{
    setName(QStringLiteral("Area_%1").arg(std::rand()));
    setFlags(getFlags() | FIXABLE);
    QFont font(QStringLiteral("Arial"), 11);
    font.setWeight(QFont::Normal);
    font.setItalic(false);
    setFont(font);
}

ElementArea::~ElementArea() = default;

cv::Mat_<double> ElementArea::toPoint3d(QPointF point)
{
    return sheetframe::toProject(*this, point.x(), point.y());
}

QPointF ElementArea::toPoint2d(cv::Mat_<double> point)
{
    return sheetframe::toSheet(*this, point);
}

void ElementArea::print(bool full)
{
    if (full) {
        Element::print(full);
    } else {
        qDebug().nospace().noquote() << "Element Type: " << typeName();
    }
    qDebug().nospace().noquote() << "Poly: ";
    QDebug line = qDebug().nospace().noquote();
    line << "(";
    for (int i = 0; i < m_points.size(); ++i) {
        if (i > 0) {
            line.nospace() << ", ";
        }
        line << cv::Mat(m_points[i]);
    }
    line.nospace() << ")";
}

void ElementArea::clone(std::shared_ptr<Element> target)
{
    Element::clone(target);
    auto *area = dynamic_cast<ElementArea *>(target.get());
    if (!area) {
        return;
    }
    area->setCursorPoint(getCursorPoint());
    area->setPolygon(getPolygon());
    area->setFont(getFont());
}

QDomElement ElementArea::toDomElement(QDomDocument &document, const QString &path)
{
    QDomElement node = Element::toDomElement(document, path);
    node.setAttribute(QStringLiteral("type"), QStringLiteral("area"));
    QDomElement color = document.createElement(QStringLiteral("Color"));
    color.setAttribute(QStringLiteral("areacolor"), getAreaColor().name(QColor::HexArgb));
    node.appendChild(color);
    const QPolygonF outline = getPolygon();
    for (const QPointF &p : outline) {
        node.appendChild(annotationdom::writePoint2d(document, p.x(), p.y()));
    }
    node.appendChild(annotationdom::writeFont(document, getFont()));
    return node;
}

bool ElementArea::fromDomElement(QDomDocument &document, const QDomElement &element, const QString &path)
{
    Element::fromDomElement(document, element, path);
    const QDomElement color = element.firstChildElement(QStringLiteral("Color"));
    if (!color.isNull()) {
        setAreaColor(annotationdom::readColor(color, QStringLiteral("areacolor")));
    }
    m_points.clear();
    QPolygonF outline;
    for (QDomElement p = element.firstChildElement(QStringLiteral("Point2d")); !p.isNull();
         p = p.nextSiblingElement(QStringLiteral("Point2d"))) {
        outline.append(annotationdom::readPoint2d(p));
    }
    setPolygon(outline);
    if (!outline.isEmpty()) {
        setCursorPoint(outline.first());
    }
    const QDomElement font = element.firstChildElement(QStringLiteral("Font"));
    if (!font.isNull()) {
        setFont(annotationdom::readFont(font));
    }
    return true;
}

bool ElementArea::applyMotion(cv::Mat_<double> motion)
{
    if (motion.rows != 4 || motion.cols != 4) {
        qWarning().nospace().noquote() << typeName() << "::applyMotion: motion is not 4x4 (" << motion.rows << 'x'
                                       << motion.cols << "), nothing moved";
        return false;
    }
    QList<cv::Mat_<double>> moved = getPoints();
    for (cv::Mat_<double> &p : moved) {
        const cv::Mat_<double> column = sheetframe::asColumn4(p);
        if (!column.empty()) {
            p = cv::Mat_<double>(motion * column);
        }
    }
    setPoints(moved);
    return true;
}

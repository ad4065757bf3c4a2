#include "elements/annotation/ElementAngle.h"

#include "elements/annotation/AnnotationDom.h"

#include <QDebug>

#include <cmath>

namespace {

constexpr double kDegreesPerRadian = 57.29577951308232;

} // namespace

ElementAngle::ElementAngle()
{
    setFlags(getFlags() | ANGLETEXT);
}

ElementAngle::~ElementAngle() = default;

double ElementAngle::getAngle() const
{
    const double aStart = std::atan2(m_startPoint.y() - m_originPoint.y(), m_startPoint.x() - m_originPoint.x());
    const double aEnd = std::atan2(m_endPoint.y() - m_originPoint.y(), m_endPoint.x() - m_originPoint.x());
    double result = (aStart - aEnd) * kDegreesPerRadian;
    // The difference of two atan2 values lies in [-360, 360], so one step
    // each way is enough (the loops also end on a non-finite value).
    while (result < 0.0) {
        result += 360.0;
    }
    while (result > 360.0) {
        result -= 360.0;
    }
    return result;
}

void ElementAngle::print(bool full)
{
    if (full) {
        Element::print(full);
    } else {
        qDebug().nospace().noquote() << "Element Type: " << typeName();
    }
    qDebug().nospace().noquote() << "OriginPoint: " << m_originPoint.x() << ' ' << m_originPoint.y();
    qDebug().nospace().noquote() << "StartPoint  : " << m_startPoint.x() << ' ' << m_startPoint.y();
    qDebug().nospace().noquote() << "EndPoint    : " << m_endPoint.x() << ' ' << m_endPoint.y();
    qDebug().nospace().noquote() << "Font              : " << getFont().toString();
}

void ElementAngle::clone(std::shared_ptr<Element> target)
{
    Element::clone(target);
    auto *angle = dynamic_cast<ElementAngle *>(target.get());
    if (!angle) {
        return;
    }
    angle->setOriginPoint(m_originPoint);
    angle->setStartPoint(m_startPoint);
    angle->setEndPoint(m_endPoint);
}

QDomElement ElementAngle::toDomElement(QDomDocument &document, const QString &path)
{
    QDomElement node = Element::toDomElement(document, path);
    node.setAttribute(QStringLiteral("type"), QStringLiteral("angle"));
    for (const QPointF &p : {m_originPoint, m_startPoint, m_endPoint}) {
        node.appendChild(annotationdom::writePoint2d(document, p.x(), p.y()));
    }
    node.appendChild(annotationdom::writeFont(document, getFont()));
    return node;
}

bool ElementAngle::fromDomElement(QDomDocument &document, const QDomElement &element, const QString &path)
{
    Element::fromDomElement(document, element, path);
    const QDomElement origin = element.firstChildElement(QStringLiteral("Point2d"));
    const QDomElement start = origin.nextSiblingElement(QStringLiteral("Point2d"));
    const QDomElement end = start.nextSiblingElement(QStringLiteral("Point2d"));
    setOriginPoint(annotationdom::readPoint2d(origin));
    setStartPoint(annotationdom::readPoint2d(start));
    setEndPoint(annotationdom::readPoint2d(end));
    const QDomElement font = element.firstChildElement(QStringLiteral("Font"));
    if (!font.isNull()) {
        setFont(annotationdom::readFont(font));
    }
    return true;
}

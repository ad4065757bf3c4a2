/*
 * Holds a 4x4 motion with an axis length and lets a view drag the resulting axis cross.
 * updateTransform takes the handle positions into view coordinates, works out the new motion there
 * and stores it through setMotion and setScale. getDerivedMotion then turns the stored motion into
 * the one to apply, depending on the shift flag. The matrices share data when assigned, so code
 * that changes one works on a clone.
 */
#include "elements/ElementTransform.h"
#include "geometry/HomogeneousPoint.h"

#include "defs/EnumTexts.h"
#include "files/XmlFiles.h"
#include "geometry/Motions.h"
#include "matrix/MatPrint.h"

#include <QDebug>

#include <algorithm>
#include <cmath>

namespace {

} // namespace

ElementTransform::ElementTransform()
    : m_motion(cv::Mat_<double>::eye(4, 4))
{
    // Or-ing with getFlags() keeps the flags set by the base class.
    setFlags(getFlags() | MULTIVIEWABLE | DUPLICATEABLE);
    setProcessable(false);
}

ElementTransform::~ElementTransform() = default;

// The returned matrix may share its data with m_motion, so a caller must clone it before writing
// to it.
cv::Mat_<double> ElementTransform::motionOrIdentity() const
{
    if (m_motion.rows == 4 && m_motion.cols == 4) {
        return m_motion;
    }
    return cv::Mat_<double>::eye(4, 4);
}

// An axis tip is the point at distance m_scale on that axis, moved by the motion: with the
// identity and a scale of 2, HANDLE_X gives (2, 0, 0, 1).
cv::Mat_<double> ElementTransform::getHandlePosition(int handle) const
{
    const cv::Mat_<double> m = motionOrIdentity();
    const double s = m_scale;
    switch (handle) {
    case HANDLE_X:
        return cv::Mat_<double>(m * cv::homogeneousPoint(s, 0, 0));
    case HANDLE_Y:
        return cv::Mat_<double>(m * cv::homogeneousPoint(0, s, 0));
    case HANDLE_Z:
        return cv::Mat_<double>(m * cv::homogeneousPoint(0, 0, s));
    default:
        return cv::homogeneousPoint(m(0, 3), m(1, 3), m(2, 3));
    }
}

cv::Mat_<double> ElementTransform::getDerivedMotion() const
{
    cv::Mat_<double> d = motionOrIdentity().clone();
    if (m_shiftOrigin) {
        return d;
    }
    const double tx = d(0, 3), ty = d(1, 3), tz = d(2, 3);
    d(0, 3) = d(1, 3) = d(2, 3) = 0.0;
    // Read from the right: move the centre to the origin, rotate, move back, so the centre stays
    // fixed. For a quarter turn about z taking x to y, with centre (1, 0, 0), the resulting
    // translation is (1, 0, 0) - (0, 1, 0) = (1, -1, 0).
    return cv::Mat_<double>(cv::translationMotion(tx, ty, tz) * d * cv::translationMotion(-tx, -ty, -tz));
}

void ElementTransform::updateTransform(int handle, cv::Mat_<double> viewMatrix, QPointF position)
{
    if (viewMatrix.rows != 4 || viewMatrix.cols != 4) {
        return;
    }
    const cv::Mat_<double> motion = motionOrIdentity();
    // View matrices of the 2D views are rigid motions.
    const cv::Mat_<double> vi = cv::getInverseMotion(viewMatrix, false);
    // The frame's centre in view coordinates; both kinds of drag start from it.
    cv::Mat_<double> o = viewMatrix * cv::homogeneousPoint(motion(0, 3), motion(1, 3), motion(2, 3));
    const double px = position.x();
    const double py = position.y();

    if (handle == HANDLE_CENTER) {
        // Only x and y follow the pointer. The centre keeps its depth in the view, and the
        // rotation part of the motion is unchanged.
        o(0) = px;
        o(1) = py;
        const cv::Mat_<double> p = vi * o;
        cv::Mat_<double> moved = motion.clone();
        moved(0, 3) = p(0);
        moved(1, 3) = p(1);
        moved(2, 3) = p(2);
        setMotion(moved);
        return;
    }

    const cv::Mat_<double> a = viewMatrix * getHandlePosition(handle) - o;
    // alpha is the direction from the centre to the tip as seen in the view, beta the one to the
    // pointer. Just x and y count, so the zero depth given to the pointer has no effect.
    const double alpha = std::atan2(a(1), a(0));
    const cv::Mat_<double> b = cv::homogeneousPoint(px, py, 0) - o;
    const double beta = std::atan2(b(1), b(0));
    const cv::Mat_<double> w = viewMatrix * motion;
    cv::Mat_<double> z = cv::Mat_<double>::eye(4, 4);
    cv::rotYaw(beta - alpha, z);
    // From the right: w is the frame in view coordinates, its centre goes to the origin, z turns
    // it by beta - alpha, the centre goes back, and vi returns to project coordinates. The centre
    // therefore stays in place.
    const cv::Mat_<double> turned = vi * cv::translationMotion(w(0, 3), w(1, 3), w(2, 3)) * z *
                                    cv::translationMotion(-w(0, 3), -w(1, 3), -w(2, 3)) * w;
    setMotion(turned);
    // The axis length follows the pointer's distance from the centre but never falls below 1:
    // offsets (3, 4) give 5, while (0.3, 0.4) give 1 instead of 0.5.
    setScale(std::max(1.0, std::hypot(o(0) - px, o(1) - py)));
}

void ElementTransform::clone(std::shared_ptr<Element> target)
{
    Element::clone(target);
    ElementProcessable::clone(target);
    auto *other = dynamic_cast<ElementTransform *>(target.get());
    if (!other || other == this) {
        return;
    }
    other->setScale(getScale());
    // setMotion shares data, so without the deep copy a change inside one matrix would show in
    // both elements.
    other->setMotion(m_motion.clone());
    other->setShiftOrigin(isShiftOrigin());
    other->setTransformType(getTransformType());
    other->setParameterCovariance(m_parameterCovariance.clone());
    other->setPlacePoint(getPlacePoint());
    other->setSearchDone(isSearchDone());
    other->setMaxDifference(getMaxDifference());
    other->setSearchResidual(getSearchResidual());
    other->setSearchWeight(getSearchWeight());
    other->setClusterColor(getClusterColor());
    other->setUseSpheres(isUseSpheres());
    other->setUseTargets(isUseTargets());
    other->setUsePoints(isUsePoints());
    other->setUseGeodetics(isUseGeodetics());
    // The lists hold shared pointers: the copy refers to the same elements, not to duplicates of
    // them.
    if (other->referenceElements != referenceElements) {
        other->referenceElements = referenceElements;
    }
    if (other->scanElements != scanElements) {
        other->scanElements = scanElements;
    }
}

QDomElement ElementTransform::toDomElement(QDomDocument &document, const QString &path)
{
    QDomElement node = Element::toDomElement(document, path);
    node.setAttribute(QStringLiteral("type"), QStringLiteral("transform"));

    QDomElement process = document.createElement(QStringLiteral("Process"));
    // Only a finished job is recorded; a "Process" without a status reads back as 0.
    if (getProcessStatus() == JOB_DONE) {
        process.setAttribute(QStringLiteral("status"), QStringLiteral("done"));
    }
    node.appendChild(process);

    QDomElement geometry = document.createElement(QStringLiteral("Geometry"));
    geometry.setAttribute(QStringLiteral("shift"), qvdefs::bool2QString(isShiftOrigin()));
    geometry.setAttribute(QStringLiteral("scale"), getScale());
    geometry.appendChild(writeMatToDom(document, QStringLiteral("Motion"), m_motion));
    node.appendChild(geometry);
    return node;
}

bool ElementTransform::fromDomElement(QDomDocument &document, const QDomElement &element, const QString &path)
{
    Element::fromDomElement(document, element, path);
    const QDomElement process = element.firstChildElement(QStringLiteral("Process"));
    if (!process.isNull()) {
        const QString status = process.attribute(QStringLiteral("status"), QString()).toLower();
        setProcessStatus(status == QLatin1String("done") ? JOB_DONE : 0);
    }
    const QDomElement geometry = element.firstChildElement(QStringLiteral("Geometry"));
    // Without "Geometry" the read fails, but the base data and process status read above stay
    // applied.
    if (geometry.isNull()) {
        return false;
    }
    setShiftOrigin(qvdefs::QString2Bool(geometry.attribute(QStringLiteral("shift"), QStringLiteral("true"))));
    setScale(geometry.attribute(QStringLiteral("scale"), QStringLiteral("1.0")).toDouble());
    // A parsed matrix that is not 4x4 is stored as it is; motionOrIdentity then uses the identity
    // in its place.
    setMotion(qvdefs::parseMat(geometry.firstChildElement(QStringLiteral("Motion"))));
    return true;
}

void ElementTransform::print(bool all)
{
    if (all) {
        Element::print(all);
    } else {
        qDebug().nospace().noquote() << "Element Type: " << typeName();
    }
    qDebug().nospace().noquote() << "ShiftO      : " << isShiftOrigin();
    qDebug().nospace().noquote() << "AScale      : " << getScale();
    qDebug().nospace().noquote() << "Tri Motion  : " << m_motion;
    qDebug().nospace().noquote() << "Align Motion: " << getDerivedMotion();
    qDebug().nospace().noquote() << "NL GridSize : " << getNLGridSize();
    qDebug().nospace().noquote() << "NL Influ    : " << getNLInfluence();
    qDebug().nospace().noquote() << "NL LenInflu : " << getNLLengthInfluence();
    qDebug().nospace().noquote() << "NL Smoothing: " << getNLSmoothing();
}

#include "elements/ElementFeature.h"

#include "defs/ElementTypes.h"
#include "elements/ElementScan.h"
#include "elements/ElementTransform.h"
#include "files/XmlFiles.h"
#include "matrix/MatPrint.h"
#include "matrix/MatText.h"

#include <QDebug>

#include <cmath>

namespace {

// Motion of a scan group, or empty when the element is none.
cv::Mat_<double> groupMotion(const std::shared_ptr<Element> &element)
{
    if (const auto *group = dynamic_cast<const ElementTransform *>(element.get())) {
        return group->getMotion();
    }
    return cv::Mat_<double>();
}

// Whether any of the first three values is not zero.
bool anyXyz(const cv::Mat_<double> &m)
{
    if (m.empty()) {
        return false;
    }
    const int n = std::min<int>(3, static_cast<int>(m.total()));
    for (int i = 0; i < n; ++i) {
        if (m(i) != 0.0) {
            return true;
        }
    }
    return false;
}

// The text of the first three values.
QString xyzText(const cv::Mat_<double> &m)
{
    cv::Mat_<double> xyz(3, 1, 0.0);
    for (int i = 0; i < 3 && i < static_cast<int>(m.total()); ++i) {
        xyz(i) = m(i);
    }
    return cv::mat2QString(xyz);
}

// (v0, v1, v2, 0) from the values of a child; missing values are 0.
cv::Mat_<double> xyz0FromDom(const QDomElement &child)
{
    const cv::Mat_<double> values = qvdefs::parseMat(child);
    cv::Mat_<double> out = cv::Mat_<double>::zeros(4, 1);
    for (int i = 0; i < 3 && i < static_cast<int>(values.total()); ++i) {
        out(i) = values(i);
    }
    return out;
}

} // namespace

QString ElementFeature::numberText(double value)
{
    // The shortest of 15 to 17 significant digits that reads back exactly.
    for (int precision = 15; precision < 17; ++precision) {
        const QString text = QString::number(value, 'g', precision);
        if (text.toDouble() == value) {
            return text;
        }
    }
    return QString::number(value, 'g', 17);
}

ElementFeature::ElementFeature() = default;

ElementFeature::~ElementFeature() = default;

void ElementFeature::setDefaultCovariance(int size)
{
    m_cpp = cv::Mat_<double>(cv::Mat_<double>::eye(size, size) * 1e-6);
    m_covarianceDefault = true;
}

void ElementFeature::setDefaultCovariance(const cv::Mat_<double> &covariance)
{
    m_cpp = covariance.clone();
    m_covarianceDefault = true;
}

cv::Mat_<double> ElementFeature::getGlobalPosition() const
{
    cv::Mat_<double> g = m_position.clone();
    if (!m_residual.empty() && m_residual.size() == g.size()) {
        g += m_residual;
    }
    if (!m_offset.empty() && m_offset.size() == g.size()) {
        g += m_offset;
    }
    const std::shared_ptr<Element> parent = getParent();
    if (!parent || g.empty()) {
        return g;
    }
    const cv::Mat_<double> direct = groupMotion(parent);
    if (!direct.empty()) {
        return cv::Mat_<double>(direct * g);
    }
    if (const auto *scan = dynamic_cast<const ElementScan *>(parent.get())) {
        const cv::Mat_<double> pose = scan->getMotion();
        if (!pose.empty()) {
            g = pose * g;
        }
        const cv::Mat_<double> group = groupMotion(scan->getParent());
        if (!group.empty()) {
            g = group * g;
        }
    }
    return g;
}

QString ElementFeature::getStatusString() const
{
    if (m_status == 0) {
        return QStringLiteral("None");
    }
    QString text;
    if (m_status & STATUS_USED) {
        text += QLatin1String("used ");
    }
    if (m_status & STATUS_DISABLED) {
        text += QLatin1String("disabled ");
    }
    if (m_status & STATUS_MANUALLY) {
        text += QLatin1String("manually ");
    }
    if (m_status & STATUS_INTERCON) {
        text += QLatin1String("intercon ");
    }
    return text;
}

void ElementFeature::clone(std::shared_ptr<Element> target)
{
    Element::clone(target);
    auto *other = dynamic_cast<ElementFeature *>(target.get());
    if (!other || other == this) {
        return;
    }
    other->setID(m_id);
    other->setExpAccuracy(m_expAccuracy);
    other->setSig0(m_sig0);
    if (!m_position.empty()) {
        other->setPosition(m_position.clone());
    }
    if (!m_offset.empty()) {
        other->setOffset(m_offset.clone());
    }
    if (!m_cpp.empty()) {
        other->setPositionCovariance(m_cpp.clone());
        other->m_covarianceDefault = m_covarianceDefault;
    }
}

void ElementFeature::print(bool full)
{
    Q_UNUSED(full);
    qDebug().noquote() << "---> Feature Candidate <---";
    qDebug().nospace().noquote() << "Element Type: " << typeName();
    qDebug().nospace().noquote() << "ID            : " << m_id;
    qDebug().nospace().noquote() << "Name          : " << getName();
    qDebug().nospace().noquote() << "Status        : " << getStatusString();
    qDebug().nospace().noquote() << "Dist from xyz : " << (m_position.empty() ? 0.0 : cv::norm(m_position));
    qDebug().nospace().noquote() << "3D-Pos        : " << cv::Mat(m_position);
    qDebug().nospace().noquote() << "3D-Pos Cpp    : " << cv::Mat(m_cpp);
    qDebug().nospace().noquote() << "Sig0          : " << m_sig0;
    qDebug().nospace().noquote() << "Offset        : " << cv::Mat(m_offset);
    qDebug().nospace().noquote() << "GlobalPos     : " << cv::Mat(getGlobalPosition());
    qDebug().nospace().noquote() << "ProjectRect   : " << m_projectRect;
    qDebug().nospace().noquote() << "PRectCenter   : " << m_projectRect.center();
    qDebug().nospace().noquote() << "Residual      : " << cv::Mat(m_residual);
    qDebug().nospace().noquote() << "ExpAccuracy   : " << m_expAccuracy;
    qDebug().nospace().noquote() << "AutoFit       : " << m_autoFit;
}

void ElementFeature::toDomFeature(QDomDocument &document, QDomElement &element) const
{
    element.setAttribute(QStringLiteral("id"), m_id);
    element.setAttribute(QStringLiteral("name"), getName());
    if (m_status & STATUS_MANUALLY) {
        element.setAttribute(QStringLiteral("fix"), QStringLiteral("true"));
    }
    if (!m_position.empty()) {
        QDomElement position = document.createElement(QStringLiteral("Position"));
        position.appendChild(document.createTextNode(cv::mat2QString(m_position)));
        element.appendChild(position);
    }
    if (!m_cpp.empty()) {
        QDomElement cpp = document.createElement(QStringLiteral("PositionCovariance"));
        cpp.setAttribute(QStringLiteral("rows"), m_cpp.rows);
        cpp.setAttribute(QStringLiteral("cols"), m_cpp.cols);
        cpp.appendChild(document.createTextNode(cv::mat2QString(m_cpp)));
        element.appendChild(cpp);
    }
    if (anyXyz(m_offset)) {
        QDomElement offset = document.createElement(QStringLiteral("Offset"));
        offset.appendChild(document.createTextNode(xyzText(m_offset)));
        element.appendChild(offset);
    }
    if (anyXyz(m_residual)) {
        QDomElement residual = document.createElement(QStringLiteral("Residuals"));
        residual.appendChild(document.createTextNode(xyzText(m_residual)));
        element.appendChild(residual);
    }
}

void ElementFeature::fromDomFeature(const QDomElement &element)
{
    setName(element.attribute(QStringLiteral("name")));
    m_id = element.attribute(QStringLiteral("id")).toInt();
    const QString fix = element.attribute(QStringLiteral("fix"), QStringLiteral("false")).trimmed().toLower();
    if (fix == QLatin1String("true") || fix == QLatin1String("1")) {
        m_status |= STATUS_MANUALLY;
    }
    const QDomElement position = element.firstChildElement(QStringLiteral("Position"));
    if (position.isNull()) {
        qDebug().noquote() << "ElementFeature::fromDomFeature: no Position in" << element.tagName() << getName();
        m_position = cv::Mat_<double>();
    } else {
        m_position = qvdefs::parseMat(position);
    }
    const QDomElement cpp = element.firstChildElement(QStringLiteral("PositionCovariance"));
    const cv::Mat_<double> stored = cpp.isNull() ? cv::Mat_<double>() : qvdefs::parseMat(cpp);
    if (stored.empty()) {
        setDefaultCovariance(defaultCovarianceSize());
    } else {
        setPositionCovariance(stored);
    }
    const QDomElement offset = element.firstChildElement(QStringLiteral("Offset"));
    if (!offset.isNull()) {
        m_offset = xyz0FromDom(offset);
    }
    const QDomElement residual = element.firstChildElement(QStringLiteral("Residuals"));
    if (!residual.isNull()) {
        m_residual = xyz0FromDom(residual);
    }
}

QDomElement ElementFeature::rectToDom(QDomDocument &document) const
{
    QDomElement rect = document.createElement(QStringLiteral("RectLinearProjection"));
    rect.setAttribute(QStringLiteral("x"), numberText(m_projectRect.x()));
    rect.setAttribute(QStringLiteral("y"), numberText(m_projectRect.y()));
    rect.setAttribute(QStringLiteral("w"), numberText(m_projectRect.width()));
    rect.setAttribute(QStringLiteral("h"), numberText(m_projectRect.height()));
    return rect;
}

QRectF ElementFeature::rectFromDom(const QDomElement &rect)
{
    return QRectF(rect.attribute(QStringLiteral("x")).toDouble(), rect.attribute(QStringLiteral("y")).toDouble(),
                  rect.attribute(QStringLiteral("w")).toDouble(), rect.attribute(QStringLiteral("h")).toDouble());
}

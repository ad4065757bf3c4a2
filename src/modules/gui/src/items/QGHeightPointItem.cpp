/*
 * Shows a height point as a symbol with a text label as its child item. notify() does the work
 * that depends on the element: it finds the position, caches the interpolation kind and the symbol
 * colour, writes the label text and sets the transform. paint() then draws from that cached state
 * in pixel units. With a section as view context the 3D point is projected and sheetLabel()
 * supplies the text; otherwise the rectangle centre and a short label are used.
 */
#include "items/QGHeightPointItem.h"

#include "defs/ElementTypes.h"

#include "items/QGTextItem.h"

#include "config/ConfigFileHandler.h"
#include "defs/EnumTexts.h"
#include "defs/Units.h"
#include "elements/ElementBaseSection.h"
#include "elements/annotation/ElementHeightPoint.h"
#include "elements/annotation/ElementText.h"

#include <QLocale>
#include <QPainter>
#include <QtMath>

namespace {

// An index past the end counts as off, so a short or absent setting needs no special handling.
// Text that is no integer converts to 0 and is off too.
bool entrySet(const QStringList &entries, int index)
{
    return index < entries.size() && entries[index].toInt() != 0;
}

// Entry 0 of the display list switches name and number, entries 1 to 3 switch x, y and z. With
// entries 1,1,0,1, precision 2, name HP, number 7 and converted values 1.5 and 3.25, a locale with
// decimal points gives "HP|7|  1.50 3.25" followed by the unit in brackets.
QString sheetLabel(const ElementHeightPoint &point)
{
    auto config = ConfigFileHandler::getInstance();
    const qvdefs::UNITS unit =
        qvdefs::QString2Unit(config->getQString(QStringLiteral("GlobalUnit"), QStringLiteral("meter")));
    const QString symbol = qvdefs::unit2shortQString(unit, 1);
    // Returns before the display entries are read, so name and number appear here whatever entry 0
    // says.
    if (point.getInterpolation() == ElementHeightPoint::INTERPOLATION_INVALID) {
        return QStringLiteral("%1|%2| %3 [%4]")
            .arg(point.getName())
            .arg(point.getNumber(), 0, 10, QChar(' '))
            .arg(QStringLiteral("---"), symbol);
    }
    const QStringList display = config->getQStringList(QStringLiteral("Point3DTextDisplay"), QStringList());
    const int precision = static_cast<int>(config->getLong(QStringLiteral("Point3DPrecision"), 4));
    QString text;
    if (entrySet(display, 0)) {
        text = QStringLiteral("%1|%2| ").arg(point.getName()).arg(point.getNumber(), 0, 10, QChar(' '));
    }
    const cv::Mat_<double> p = point.getPoint3d();
    bool written = false;
    for (int axis = 0; axis < 3; ++axis) {
        if (!entrySet(display, axis + 1)) {
            continue;
        }
        // A point matrix with too few rows yields 0 for the absent axis instead of an access
        // outside the matrix.
        const double value = p.rows > axis ? p(axis) : 0.0;
        text += QLatin1Char(' ') + QLocale().toString(qvdefs::meter2Unit(value, unit, 1), 'f', precision);
        written = true;
    }
    // The unit is added only behind at least one coordinate, so a label with just name and number
    // ends without brackets.
    if (written) {
        text += QStringLiteral(" [%1]").arg(symbol);
    }
    return text;
}

} // namespace

QGHeightPointItem::QGHeightPointItem(QGraphicsItem *parent) : QGBaseItem(parent, qvdefs::TYPE_HEIGHTPOINT)
{
    m_label = new QGTextItem;
    m_label->setObjectName(QStringLiteral("HP_TextW"));
    m_label->setParentItem(this);
    m_label->setFlag(QGraphicsItem::ItemIsSelectable, false);
    m_label->setFlag(QGraphicsItem::ItemIsFocusable, false);
    setFlag(QGraphicsItem::ItemIsSelectable, true);
    setZValue(2);
    const double angle = static_cast<double>(
        ConfigFileHandler::getInstance()->getLong(QStringLiteral("ScanNameAngle"), -25));
    // Radians: the default of -25 degrees becomes about -0.436. The section branch of notify()
    // sets neither angle nor vertical scale, so it relies on the values given here.
    m_label->getLabelElement()->setAngle(static_cast<float>(angle * M_PI / 180));
    m_label->getLabelElement()->setScaleY(-1);
}

QGHeightPointItem::~QGHeightPointItem() = default;

void QGHeightPointItem::notify(std::shared_ptr<Element> element)
{
    if (!element || !element->getParent()) {
        return;
    }
    QGBaseItem::notify(element);
    auto point = std::dynamic_pointer_cast<ElementHeightPoint>(element);
    if (!point) {
        return;
    }
    m_interpolation = point->getInterpolation();
    auto config = ConfigFileHandler::getInstance();
    std::shared_ptr<ElementText> text = m_label->getLabelElement();

    QPointF at;
    auto section = std::dynamic_pointer_cast<ElementBaseSection>(m_viewContext);
    if (section) {
        const cv::Mat_<double> m = section->getViewMatrix();
        const cv::Mat_<double> p = point->getPoint3d();
        // The product needs a 4x4 matrix and a homogeneous 4x1 point; with other sizes the
        // position stays at (0, 0).
        if (m.rows == 4 && m.cols == 4 && p.rows == 4 && p.cols == 1) {
            const cv::Mat_<double> j = m * p;
            at = QPointF(j(0), j(1));
        }
        text->setText(sheetLabel(*point));
        text->setShadow(false);
    } else {
        at = point->getSheetRect().center();
        text->setText(QStringLiteral("%1|%2").arg(point->getName()).arg(point->getNumber(), 0, 10, QChar(' ')));
        text->setScaleY(1);
        // Mirroring on a scan that is not upright follows once the scan
        // element tells its orientation.
        const double angle = static_cast<double>(config->getLong(QStringLiteral("ScanNameAngle"), -25));
        // The sign is the reverse of the constructor's because the label is not mirrored in this
        // branch: -25 degrees gives about +0.436.
        text->setAngle(static_cast<float>(-angle * M_PI / 180));
        text->setShadow(true);
        text->setShadowColor(Qt::black);
    }

    const QMap<QString, QVariant> layers =
        config->getQVariantMap(QStringLiteral("GeneralLayers2Colors"), QMap<QString, QVariant>());
    const auto layer = layers.constFind(point->getCadLayer());
    // A colour configured for the point's CAD layer wins over style colour 0.
    m_symbolColor = layer != layers.constEnd() ? QColor(layer.value().toString()) : styleColor(m_style.get(), 0);

    storeBoundRect(QRectF(-7, -7, 14, 14));
    QTransform transform;
    // Local points are scaled first and moved afterwards: at (2, 3) with resolution 0.01 the
    // symbol's edge point (6, 0) lands on (2.06, 3).
    transform.translate(at.x(), at.y());
    transform.scale(m_viewResolution, m_viewResolution);
    setTransform(transform);

    text->setTextColor(styleColor(m_style.get(), 18));
    m_label->setStyle(m_style);
    // The label inherits this item's transform, which already contains the view resolution;
    // passing it on here would scale the text twice.
    m_label->setViewResolution(1);
    m_label->notify(text);
    m_label->setVisible(point->getTextVisible());
    invalidateInScene();
}

void QGHeightPointItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *)
{
    clipToExposed(painter, option);
    if (!m_element || !m_style) {
        return;
    }
    painter->setRenderHint(QPainter::Antialiasing);
    painter->setBrush(m_element->isSelected() ? styleColor(m_style.get(), 16) : m_symbolColor);
    painter->setPen(styleColor(m_style.get(), 17));
    painter->drawEllipse(QRectF(-6, -6, 12, 12));
    const QRectF inner(-3, -3, 6, 6);
    // Kinds 1 to 3 draw closed shapes and need the translucent fill; other values get a plus sign
    // made of lines, which uses no brush.
    if (m_interpolation >= 1 && m_interpolation <= 3) {
        painter->setBrush(QColor(255, 255, 0, 64));
    }
    switch (m_interpolation) {
    case 1:
        painter->drawRect(inner);
        break;
    case 2:
        painter->drawEllipse(inner);
        break;
    case 3:
        painter->drawEllipse(inner);
        painter->drawRect(inner);
        break;
    default:
        painter->drawLine(QPointF(0, -3), QPointF(0, 3));
        painter->drawLine(QPointF(-3, 0), QPointF(3, 0));
        break;
    }
}

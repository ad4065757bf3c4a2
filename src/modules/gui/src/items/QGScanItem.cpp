/*
 * Places a scan's marker and name in a sheet or in another scan's panorama. notify runs in a fixed
 * order: it takes the element, hides the item if the scan is unregistered or has no place, and
 * then sets up marker and label. The two position methods set the transform and the bound
 * rectangle, so the drawing code works around the local origin. paint adds just the view sector
 * and the axes, in mode 0 top views; marker and label are child items.
 */
#include "items/QGScanItem.h"

#include "defs/ElementTypes.h"

#include "items/QGMarkerItem.h"
#include "items/QGTextItem.h"
#include "items/ScanPositions.h"

#include "config/ConfigFileHandler.h"
#include "elements/ElementScan.h"
#include "elements/ElementViewAble.h"
#include "elements/annotation/ElementText.h"

#include <QPainter>
#include <QRadialGradient>
#include <QtMath>

namespace {

// Direction code of a view looking from the top.
constexpr int kTopProjection = 1;

// An empty matrix fails too. paint cuts out the upper left 3x3 block only after this test, because
// OpenCV throws when the block exceeds the matrix.
bool hasRotation(const cv::Mat_<double> &m)
{
    return m.rows >= 3 && m.cols >= 3;
}

} // namespace

QGScanItem::QGScanItem(QGraphicsItem *parent) : QGBaseItem(parent, qvdefs::TYPE_SCAN)
{
    marker = new QGMarkerItem(QGMarkerItem::ScanPosition);
    marker->setParentItem(this);
    label = new QGTextItem;
    label->setParentItem(this);
    label->setFlag(QGraphicsItem::ItemIsSelectable, false);
    label->setFlag(QGraphicsItem::ItemIsFocusable, false);
    // Mirrors the text in y for the sheet, the default mode; updatePanoramaPosition replaces this
    // with 1.
    label->getLabelElement()->setScaleY(-1);
}

QGScanItem::~QGScanItem() = default;

void QGScanItem::notify(std::shared_ptr<Element> element)
{
    // A null element returns before the base class sees it, so the item keeps its current element.
    if (!element) {
        return;
    }
    QGBaseItem::notify(element);
    auto scan = std::dynamic_pointer_cast<ElementScan>(element);
    if (!scan) {
        return;
    }
    if (!scan->isRegistered()) {
        // Hidden here only: the scan keeps its own visible flag, so the item
        // shows again once the scan is registered.
        setVisible(false);
        return;
    }
    const std::shared_ptr<ElementText> text = label->getLabelElement();
    // This is the sheet colour. It has to be set before the position call, since
    // updatePanoramaPosition overwrites it with its own colour.
    text->setTextColor(styleColor(m_style.get(), 18));
    // Placing comes before the marker set-up because the pick area of a virtual scan is copied
    // from the bound rectangle stored here.
    const bool placed = displayMode != 0 ? updatePanoramaPosition() : updateSheetPosition();
    if (!placed) {
        setVisible(false);
        return;
    }

    marker->setStyle(m_style);
    marker->setViewResolution(m_viewResolution);
    marker->setMarkerType(QGMarkerItem::ScanPosition);
    marker->notify(element);
    const int status = scan->getRegStatus();
    // An empty shape path makes the shape the bound rectangle of the moment.
    m_shapePath = QPainterPath();
    // Origin takes precedence over virtual, and the disabled test comes last so that it overrides
    // both: an origin scan that is disabled gets ScanPositionRed. A disabled virtual scan still
    // keeps its rectangular pick area.
    if (status & ElementScan::REG_ORIGIN) {
        marker->setMarkerType(QGMarkerItem::FilledCircle);
    } else if (status & ElementScan::REG_VIRTUAL) {
        marker->setMarkerType(scan->isSelected() ? QGMarkerItem::Hexagon2 : QGMarkerItem::Hexagon);
        // Virtual scans are picked by their whole marker area.
        m_shapePath = QPainterPath();
        m_shapePath.addRect(m_boundRect);
    }
    if (status & ElementScan::REG_DISABLED) {
        marker->setMarkerType(QGMarkerItem::ScanPositionRed);
    }

    auto config = ConfigFileHandler::getInstance();
    const double angle = static_cast<double>(config->getLong(QStringLiteral("ScanNameAngle"), -25));
    const qint64 fontSize = config->getLong(QStringLiteral("ScanNameFontSize"), 11);
    text->setText(scan->getName());
    // The setting is in degrees and the text wants radians: the default of -25 becomes about
    // -0.436.
    text->setAngle(static_cast<float>(angle * M_PI / 180));
    // A size of 0 hides the name; Qt has no font of that size.
    if (fontSize > 0 && fontSize != text->getFont().pointSize()) {
        text->setFont(QFont(QStringLiteral("Arial"), static_cast<int>(fontSize)));
    }
    label->setStyle(m_style);
    label->setViewResolution(m_viewResolution);
    label->notify(text);
    label->setVisible(fontSize != 0);
    invalidateInScene();
}

bool QGScanItem::updateSheetPosition()
{
    auto scan = std::dynamic_pointer_cast<ElementScan>(m_element);
    const cv::Mat_<double> viewMatrix = m_viewContext ? m_viewContext->getViewMatrix() : cv::Mat_<double>();
    QPointF at;
    if (!scan || !scanpositions::sheetPosition(viewMatrix, scan->getMotion(), &at)) {
        return false;
    }
    setTransform(QTransform::fromTranslate(at.x(), at.y()));
    const double r = m_viewResolution;
    double h = 25 * r;
    // The larger rectangle makes room for the view sector, which paint draws with radius 65 * r.
    // At resolution 2 the half size grows from 50 to 150, and the sector reaches 130.
    if (hasRotation(scan->getViewDirection()) && m_viewContext
        && m_viewContext->getViewProjection() == kTopProjection) {
        h += 50 * r;
    }
    storeBoundRect(QRectF(-h, -h, 2 * h, 2 * h));
    return true;
}

bool QGScanItem::updatePanoramaPosition()
{
    const std::shared_ptr<ElementText> text = label->getLabelElement();
    text->setTextColor(styleColor(m_style.get(), 12));
    text->setScaleY(1);
    auto scan = std::dynamic_pointer_cast<ElementScan>(m_element);
    auto shown = std::dynamic_pointer_cast<ElementScan>(m_viewContext);
    QPoint pixel;
    // The view context must itself be a scan here, the one whose panorama is shown. Its motion and
    // column count give the pixel for this scan; with any other context the method fails and
    // notify hides the item.
    if (!scan || !shown || !scanpositions::panoramaPixel(shown->getMotion(), scan->getMotion(), shown->getPanoCols(), &pixel)) {
        return false;
    }
    setTransform(QTransform::fromTranslate(pixel.x(), pixel.y()));
    const double r = m_viewResolution;
    storeBoundRect(QRectF(-25 * r, -25 * r, 50 * r, 50 * r));
    return true;
}

void QGScanItem::paint(QPainter *painter, const QStyleOptionGraphicsItem *option, QWidget *)
{
    clipToExposed(painter, option);
    if (!m_element || !m_style || displayMode != 0) {
        return;
    }
    auto scan = std::dynamic_pointer_cast<ElementScan>(m_element);
    if (!scan || !m_viewContext || m_viewContext->getViewProjection() != kTopProjection) {
        return;
    }
    const double r = m_viewResolution;
    const cv::Mat_<double> viewMatrix = m_viewContext->getViewMatrix();
    const cv::Mat_<double> pose = scan->getMotion();
    const cv::Mat_<double> viewRotation = scan->getViewDirection();
    painter->setRenderHint(QPainter::Antialiasing);

    if (hasRotation(viewRotation) && hasRotation(pose)) {
        const cv::Mat_<double> direction =
            cv::Mat_<double>(viewRotation(cv::Rect(0, 0, 3, 3)) * pose(cv::Rect(0, 0, 3, 3)));
        QTransform turn;
        turn.rotateRadians(scanpositions::sheetYaw(viewMatrix, direction));
        const double rho = 65 * r;
        // The gradient is centred on the local origin, so turning the sector does not affect it.
        // Red fades from alpha 128 at the scan to 64 at 70 percent of the radius and to nothing at
        // the rim.
        QRadialGradient gradient(QPointF(0, 0), rho);
        gradient.setColorAt(0, QColor(255, 0, 0, 128));
        gradient.setColorAt(0.7, QColor(255, 0, 0, 64));
        gradient.setColorAt(1, QColor(255, 0, 0, 0));
        painter->setBrush(gradient);
        painter->setPen(QPen(QBrush(styleColor(m_style.get(), 13)), 0.5 * r, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
        const double degrees = qRadiansToDegrees(scan->getViewAngle());
        QPainterPath sector(QPointF(0, 0));
        // Qt takes arc angles in degrees. The sector is built symmetrically about the local x axis
        // and turned afterwards: a view angle of 90 degrees runs from -45 to 45.
        sector.arcTo(QRectF(-rho, -rho, 2 * rho, 2 * rho), -degrees / 2, degrees);
        sector.closeSubpath();
        painter->drawPath(turn.map(sector));

        painter->setBrush(Qt::NoBrush);
        painter->setPen(QPen(QBrush(styleColor(m_style.get(), 18)), 1.5 * r, Qt::DotLine, Qt::RoundCap, Qt::RoundJoin));
        painter->drawLine(turn.map(QLineF(0, 0, rho, 0)));
    }
    // The axes depend on the pose alone, so a selected scan shows them without a view direction
    // too. Blue is the local x axis, green the y axis, both 25 * r long.
    if (scan->isSelected() && hasRotation(pose)) {
        QTransform turn;
        turn.rotateRadians(scanpositions::sheetYaw(viewMatrix, pose));
        painter->setBrush(Qt::NoBrush);
        painter->setPen(QPen(QBrush(Qt::blue), 4 * r, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        painter->drawLine(turn.map(QLineF(0, 0, 25 * r, 0)));
        painter->setPen(QPen(QBrush(Qt::green), 4 * r, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
        painter->drawLine(turn.map(QLineF(0, 0, 0, 25 * r)));
    }
}

/*
 * Extends the mesh item's region drawing with one text label, created once in the constructor as a
 * child item. A notify with a volume element rebuilds the outline, shape path and markers, then
 * refills the label's text element and passes it to the label. The drawing itself is inherited.
 */
#include "items/QGVolumeItem.h"

#include "defs/ElementTypes.h"

#include "items/MeasureLabels.h"
#include "items/QGTextItem.h"

#include "config/ConfigFileHandler.h"
#include "defs/EnumTexts.h"
#include "defs/Units.h"
#include "elements/annotation/ElementText.h"
#include "elements/product/ElementVolume.h"

#include <QLocale>

QGVolumeItem::QGVolumeItem(QGraphicsItem *parent)
    : QGMeshItem(parent)
{
    setType(qvdefs::TYPE_VOLUME);
    m_label = measurelabels::createLabel(this);
    m_label->setFlag(QGraphicsItem::ItemIsFocusable, false);
    m_label->getLabelElement()->setFont(QFont(QStringLiteral("Arial"), 10));
}

QGVolumeItem::~QGVolumeItem() = default;

void QGVolumeItem::notify(std::shared_ptr<Element> element)
{
    QGBaseItem::notify(element);
    auto volume = std::dynamic_pointer_cast<ElementVolume>(element);
    if (!volume) {
        return;
    }
    updateOutline();
    QPolygonF shape = volume->getPolygon();
    // The cursor point is appended to this local copy as the last vertex, so the shape path also
    // covers the corner still being placed.
    shape << volume->getCursorPoint();
    QPainterPath path;
    path.addPolygon(shape);
    m_shapePath = path;
    updateMarkers();

    std::shared_ptr<ElementText> text = m_label->getLabelElement();
    text->setPosition(boundingRect().center());
    text->setTextColor(styleColor(m_style.get(), 18));
    // Cleared and hidden first, so a job that leaves JOB_DONE does not keep showing its former
    // volume.
    text->setText(QString());
    m_label->setVisible(false);
    if (volume->getProcessStatus() == ElementProcessable::JOB_DONE) {
        const qvdefs::UNITS unit = qvdefs::QString2Unit(
            ConfigFileHandler::getInstance()->getQString(QStringLiteral("GlobalUnit"), QStringLiteral("meter")));
        const QString symbol = qvdefs::unit2shortQString(unit, 3);
        const double value = volume->getVolume();
        QString label;
        if (value != ElementVolume::NOT_COMPUTED) {
            static const char *const prefixes[] = {"(REB) ", "(REB_P) ", "(S) "};
            const int method = volume->getMethod();
            // The range check guards the array index: method 1 gives "(REB_P) ", while 3 or -1
            // gives no prefix.
            const QString prefix = method >= 0 && method <= 2 ? QString::fromLatin1(prefixes[method]) : QString();
            // The default locale formats the number, so the decimal separator follows the user's
            // settings.
            label = prefix +
                    QLocale().toString(qvdefs::meter2Unit(value, unit, 3), 'f', qvdefs::unitPrec(3, unit, 3)) +
                    QStringLiteral(" [%1]").arg(symbol);
        } else {
            label = QStringLiteral("--- [%1]").arg(symbol);
        }
        text->setText(label);
        m_label->setVisible(true);
    }
    m_label->setStyle(m_style);
    m_label->setViewResolution(m_viewResolution);
    m_label->notify(text);
    invalidateInScene();
}

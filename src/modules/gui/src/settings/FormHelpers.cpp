/*
 * Builds the labels, rows, combo box items and buttons from which the pages of a settings form are
 * put together. Visible text passes through tr, so a string without a translation in that one
 * context appears in its source wording. Sliders, spin boxes and colour buttons come from make,
 * which names them and hands them to alignNumber. Nothing is remembered between calls, and no
 * signals are connected.
 */
#include "settings/FormHelpers.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>

namespace settingsform {

QString tr(const char *text)
{
    return QCoreApplication::translate("ProjectSettingForm", text);
}

QGroupBox *boldGroup(QWidget *parent, const char *objectName, const char *title)
{
    auto *group = new QGroupBox(parent);
    group->setObjectName(QLatin1String(objectName));
    // A widget font is inherited by child widgets, so fields placed in the group turn bold too
    // unless they set their own font.
    QFont font = group->font();
    font.setBold(true);
    font.setWeight(75);
    group->setFont(font);
    group->setTitle(tr(title));
    return group;
}

QLabel *label(QWidget *parent, QGridLayout *grid, int row, const char *text, int column)
{
    auto *l = new QLabel(tr(text), parent);
    grid->addWidget(l, row, column);
    return l;
}

// Accepts any widget because make calls it for each type it builds; for a slider or a push button
// the cast gives null and nothing happens.
void alignNumber(QWidget *spinBox)
{
    if (auto *box = qobject_cast<QAbstractSpinBox *>(spinBox)) {
        box->setAlignment(Qt::AlignRight | Qt::AlignTrailing | Qt::AlignVCenter);
    }
}

void addScanNameAngleRow(QWidget *parent, QGridLayout *grid, int row, const char *sliderName, const char *spinName,
                         QSlider *&slider, QSpinBox *&spin)
{
    label(parent, grid, row, "Scan names:");
    auto *angleRow = new QHBoxLayout();
    slider = make<QSlider>(parent, sliderName);
    slider->setOrientation(Qt::Horizontal);
    slider->setTickPosition(QSlider::TicksBelow);
    slider->setMinimumWidth(100);
    // The range must come before the value: a new slider runs from 0 to 99 and would turn -25 into
    // 0. The spin box below needs the same order, and equal ranges let either one take the other's
    // value.
    slider->setRange(-180, 180);
    slider->setSingleStep(5);
    slider->setValue(-25);
    spin = make<QSpinBox>(parent, spinName);
    spin->setRange(-180, 180);
    spin->setSingleStep(5);
    spin->setValue(-25);
    angleRow->addWidget(slider);
    angleRow->addWidget(spin);
    grid->addLayout(angleRow, row, 1);
    label(parent, grid, row, "[°]", 2);
}

void addItems(QComboBox *box, std::initializer_list<const char *> texts)
{
    for (const char *text : texts) {
        box->addItem(tr(text));
    }
}

void addTexts(QComboBox *box, const QStringList &texts)
{
    for (const QString &text : texts) {
        // tr takes a C string, hence the detour through UTF-8. The temporary byte array lives
        // until the end of the statement, so the pointer stays valid during the call.
        box->addItem(tr(text.toUtf8().constData()));
    }
}

void addUnitItems(QComboBox *box)
{
    // The macro only marks the texts for the translation tools; the lookup happens in addItems.
    // Indexes follow this order, from 0 for "Meter" to 6 for the US survey foot.
    addItems(box, {QT_TRANSLATE_NOOP("ProjectSettingForm", "Meter"), QT_TRANSLATE_NOOP("ProjectSettingForm", "Centimeter"),
                   QT_TRANSLATE_NOOP("ProjectSettingForm", "Millimeter"),
                   QT_TRANSLATE_NOOP("ProjectSettingForm", "Inch (0.0254 m)"),
                   QT_TRANSLATE_NOOP("ProjectSettingForm", "Ft (0.3048 m)"),
                   QT_TRANSLATE_NOOP("ProjectSettingForm", "Yard (0.9144 m)"),
                   QT_TRANSLATE_NOOP("ProjectSettingForm", "Ft (US survey 1200/3937)")});
}

QPushButton *colorButton(QWidget *parent, const char *objectName)
{
    auto *button = make<QPushButton>(parent, objectName);
    button->setText(tr("Choose"));
    button->setFlat(true);
    button->setAutoFillBackground(true);
    button->setAutoDefault(false);
    button->setDefault(false);
    return button;
}

void narrowButton(QPushButton *button)
{
    button->setStyleSheet(QStringLiteral("QPushButton { min-width: 0px; padding: 2px 0px; }"));
    button->setMinimumWidth(10);
    button->setMaximumWidth(15);
}

} // namespace settingsform

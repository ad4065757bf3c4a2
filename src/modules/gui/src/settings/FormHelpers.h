#pragma once

#include "widgets/FormBuilders.h"

#include <QGridLayout>
#include <QString>
#include <QStringList>

#include <initializer_list>

class QComboBox;
class QGroupBox;
class QLabel;
class QPushButton;
class QSlider;
class QSpinBox;
class QWidget;

// Small builders shared by the pages of the settings form.
namespace settingsform {

// The text translated in the form's context "ProjectSettingForm".
QString tr(const char *text);

// A group box with the form's bold title font (weight 75).
QGroupBox *boldGroup(QWidget *parent, const char *objectName, const char *title);

// A label in `column` of `row`.
QLabel *label(QWidget *parent, QGridLayout *grid, int row, const char *text, int column = 0);

// Right-aligned, vertically centred numbers, as every numeric field of the form.
void alignNumber(QWidget *spinBox);

// A widget of the form with its object name; numeric fields right-aligned.
template <typename W>
W *make(QWidget *parent, const char *objectName)
{
    W *w = namedWidget<W>(parent, objectName);
    alignNumber(w);
    return w;
}

// A row of the grid: the label in column 0, a new widget named objectName
// in column 1 and, when given, the unit text in column 2.
template <typename W>
W *addRow(QWidget *parent, QGridLayout *grid, int row, const char *text, const char *objectName,
          const char *unit = nullptr)
{
    label(parent, grid, row, text);
    W *w = make<W>(parent, objectName);
    grid->addWidget(w, row, 1);
    if (unit) {
        label(parent, grid, row, unit, 2);
    }
    return w;
}

// The "Scan names:" row: the angle of the scan names as a slider and a
// field, -180 to 180 degrees in steps of 5, starting at -25.
void addScanNameAngleRow(QWidget *parent, QGridLayout *grid, int row, const char *sliderName, const char *spinName,
                         QSlider *&slider, QSpinBox *&spin);

// Appends the translated texts as items.
void addItems(QComboBox *box, std::initializer_list<const char *> texts);
void addTexts(QComboBox *box, const QStringList &texts);

// The unit choice of the form: "Meter" … "Ft (US survey 1200/3937)".
void addUnitItems(QComboBox *box);

// A ">" button 10 to 15 pixels wide beside a field; the theme's minimum
// button width and padding do not apply to it.
void narrowButton(QPushButton *button);

// A flat push button "Choose" that fills its background, for colours.
QPushButton *colorButton(QWidget *parent, const char *objectName);

} // namespace settingsform

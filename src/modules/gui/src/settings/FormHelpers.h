#pragma once

#include <QString>
#include <QStringList>

#include <initializer_list>

class QComboBox;
class QGridLayout;
class QGroupBox;
class QLabel;
class QPushButton;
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
    auto *w = new W(parent);
    w->setObjectName(QLatin1String(objectName));
    alignNumber(w);
    return w;
}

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

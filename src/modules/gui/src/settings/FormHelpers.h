#pragma once

#include <QString>

class QGridLayout;
class QGroupBox;
class QLabel;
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

} // namespace settingsform

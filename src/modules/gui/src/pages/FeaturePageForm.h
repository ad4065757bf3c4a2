#pragma once

#include <QString>

#include <memory>

class ElementFeature;
class QDoubleSpinBox;
class QExpanderWidget;
class QGridLayout;
class QLineEdit;
class QMetricDoubleSpinBox;
class QScrollArea;
class QSpinBox;
class QVBoxLayout;
class QWidget;

// The parameter section that the sphere, target and point pages share: the
// feature's number and name, the fitted points and sigma 0 (sphere and
// target), its position, the centre of its panorama rectangle and the
// standard deviations of its position. Everything but the name only
// displays.
struct FeatureForm {
    QWidget *scrollAreaWidgetContents = nullptr;
    QVBoxLayout *verticalLayout = nullptr;
    QExpanderWidget *t_param = nullptr;
    QWidget *w_module = nullptr;
    QSpinBox *sp_featureid = nullptr;
    QLineEdit *le_name = nullptr;
    QSpinBox *sp_points = nullptr;   // null on the point page
    QDoubleSpinBox *sp_sig0 = nullptr; // null on the point page
    QMetricDoubleSpinBox *sp_localX = nullptr;
    QMetricDoubleSpinBox *sp_localY = nullptr;
    QMetricDoubleSpinBox *sp_localZ = nullptr;
    QSpinBox *sb_posU = nullptr;
    QSpinBox *sb_posV = nullptr;
    QDoubleSpinBox *sp_accX = nullptr;
    QDoubleSpinBox *sp_accY = nullptr;
    QDoubleSpinBox *sp_accZ = nullptr;

    // Builds the form inside the area under the section title; with
    // withFit the "Points #/σ:" row is part of it.
    void setupUi(QScrollArea *area, const char *formName, const QString &title, bool withFit);
};

namespace featurepage {

// The feature's number, name, position, accuracies and rectangle centre,
// with the editors' signals blocked.
void fillCommon(const FeatureForm &form, const ElementFeature &feature);

// Sets the name typed into the name field (trimmed) and marks the feature
// as set by hand.
void rename(const FeatureForm &form, ElementFeature &feature);

// The spin box that shows a number of the feature without editing it.
QSpinBox *displayBox(QWidget *parent, const char *name, int maximum);

} // namespace featurepage

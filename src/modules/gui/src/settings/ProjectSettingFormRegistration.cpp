// The Registration page of the settings form: accuracies, searched
// features with the sphere list, the pairing rules of the automatic
// constellation and the cloud-to-cloud settings.
#include "settings/FormHelpers.h"
#include "settings/ProjectSettingForm.h"
#include "widgets/QMetricDoubleSpinBox.h"
#include "widgets/QMetricLabel.h"
#include "widgets/QMultiComboBox.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpacerItem>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

QLabel *namedLabel(QWidget *parent, QGridLayout *grid, int row, int column, const char *name, const char *text)
{
    using namespace settingsform;
    auto *l = make<QLabel>(parent, name);
    l->setText(tr(text));
    grid->addWidget(l, row, column);
    return l;
}

QDoubleSpinBox *doubleField(QWidget *parent, const char *name, double minimum, double maximum, int decimals,
                            double value)
{
    using namespace settingsform;
    auto *box = make<QDoubleSpinBox>(parent, name);
    box->setDecimals(decimals);
    box->setRange(minimum, maximum);
    box->setValue(value);
    return box;
}

QMetricDoubleSpinBox *metricField(QWidget *parent, const char *name, double minimum, double maximum, int decimals,
                                  double metres)
{
    using namespace settingsform;
    auto *box = make<QMetricDoubleSpinBox>(parent, name);
    box->setDecimals(decimals);
    box->setMinimum(minimum);
    box->setMaximum(maximum);
    box->setValue(metres);
    return box;
}

} // namespace

void ProjectSettingForm::setupRegistrationTab()
{
    using namespace settingsform;
    auto *outer = new QHBoxLayout(registertab);
    auto *left = new QVBoxLayout();
    auto *right = new QVBoxLayout();
    outer->addLayout(left);
    outer->addLayout(right);

    // Accuracy
    groupBox_8 = boldGroup(registertab, "groupBox_8", "Accuracy");
    left->addWidget(groupBox_8);
    auto *g = new QGridLayout(groupBox_8);
    QWidget *p = groupBox_8;
    label(p, g, 0, "Type");
    label(p, g, 0, "\u03c3", 1);
    const auto stdRow = [&](int row, const char *text, const char *name, double minimum, double maximum,
                            int decimals, double value, const char *unit) {
        label(p, g, row, text);
        QDoubleSpinBox *box = doubleField(p, name, minimum, maximum, decimals, value);
        g->addWidget(box, row, 1);
        label(p, g, row, unit, 2);
        return box;
    };
    sb_stdGeo = stdRow(1, "Geodetics:", "sb_stdGeo", 0.1, 1000.0, 1, 1.0, "[mm]");
    sb_stdGeo->setMinimumWidth(100);
    sb_stdTarget = stdRow(2, "Targets:", "sb_stdTarget", 0.1, 1000.0, 1, 1.0, "[mm]");
    sb_stdSphere = stdRow(3, "Spheres:", "sb_stdSphere", 0.1, 1000.0, 1, 1.0, "[mm]");
    sb_stdPoint = stdRow(4, "Points:", "sb_stdPoint", 0.1, 1000.0, 1, 50.0, "[mm]");
    sb_stdInclinometer = stdRow(5, "Inclinometer:", "sb_stdInclinometer", 0.001, 45.0, 3, 0.02, "[\u00b0]");
    sb_stdInclinometer->setSingleStep(0.01);

    // External registration
    gb_externRegister = boldGroup(registertab, "gb_externRegister", "External registration");
    left->addWidget(gb_externRegister);
    g = new QGridLayout(gb_externRegister);
    p = gb_externRegister;
    label(p, g, 0, "Accuracy \u03c3", 1);
    label(p, g, 1, "Pre-Registered:");
    sb_accexternpos = metricField(p, "sb_accexternpos", 0.0001, 99.99, 4, 1.0);
    g->addWidget(sb_accexternpos, 1, 1);
    label_58 = make<QMetricLabel>(p, "label_58");
    g->addWidget(label_58, 1, 2);
    sb_accexternangle = doubleField(p, "sb_accexternangle", 0.0001, 100.0, 4, 1.0);
    sb_accexternangle->setSingleStep(0.1);
    g->addWidget(sb_accexternangle, 2, 1);
    label(p, g, 2, "[\u00b0]", 2);
    left->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));

    // Features
    groupBox_7 = boldGroup(registertab, "groupBox_7", "Features");
    right->addWidget(groupBox_7);
    g = new QGridLayout(groupBox_7);
    p = groupBox_7;
    label(p, g, 0, "Targets:");
    cb_searchTargets = make<QCheckBox>(p, "cb_searchTargets");
    g->addWidget(cb_searchTargets, 0, 1);
    cb_targetAutoFit = make<QCheckBox>(p, "cb_targetAutoFit");
    cb_targetAutoFit->setText(tr("Auto fit center"));
    cb_targetAutoFit->setChecked(true);
    g->addWidget(cb_targetAutoFit, 0, 2, 1, 2);
    label(p, g, 1, "Spheres:");
    cb_searchSpheres = make<QCheckBox>(p, "cb_searchSpheres");
    g->addWidget(cb_searchSpheres, 1, 1);
    cb_spheres = make<QMultiComboBox>(p, "cb_spheres");
    cb_spheres->setMinimumWidth(120);
    g->addWidget(cb_spheres, 1, 2);
    pb_addSphereVis = make<QPushButton>(p, "pb_addSphereVis");
    pb_addSphereVis->setText(tr(">"));
    narrowButton(pb_addSphereVis);
    g->addWidget(pb_addSphereVis, 1, 3);
    le_addSphere = make<QLineEdit>(p, "le_addSphere");
    le_addSphere->setToolTip(tr("Sphere diameters in millimetres, separated by commas"));
    g->addWidget(le_addSphere, 2, 2, 1, 2);
    l_features_plane = namedLabel(p, g, 3, 0, "l_features_plane", "Planes:");
    cb_searchPlanes = make<QCheckBox>(p, "cb_searchPlanes");
    g->addWidget(cb_searchPlanes, 3, 1);
    sb_searchPlanesNum = make<QSpinBox>(p, "sb_searchPlanesNum");
    sb_searchPlanesNum->setRange(3, 99);
    sb_searchPlanesNum->setValue(10);
    g->addWidget(sb_searchPlanesNum, 3, 2);
    l_prospectionNum = namedLabel(p, g, 3, 3, "l_prospectionNum", "[#]");
    l_minimumPlane = namedLabel(p, g, 4, 0, "l_minimumPlane", "Minimum plane:");
    sb_searchPlanesMinimum = metricField(p, "sb_searchPlanesMinimum", 0.01, 10000000.0, 2, 1.0);
    g->addWidget(sb_searchPlanesMinimum, 4, 2);
    ml_planeSize = make<QMetricLabel>(p, "ml_planeSize");
    g->addWidget(ml_planeSize, 4, 3);
    label(p, g, 5, "Super pixel size:");
    sb_searchPlanesSuperPixel = make<QSpinBox>(p, "sb_searchPlanesSuperPixel");
    sb_searchPlanesSuperPixel->setRange(3, 99);
    sb_searchPlanesSuperPixel->setValue(3);
    g->addWidget(sb_searchPlanesSuperPixel, 5, 2);
    label(p, g, 5, "[px]", 3);

    // Constellation
    gb_constellation = boldGroup(registertab, "gb_constellation", "Constellation");
    right->addWidget(gb_constellation);
    g = new QGridLayout(gb_constellation);
    p = gb_constellation;
    label(p, g, 0, "Search factor:");
    sb_searchFactor = make<QSpinBox>(p, "sb_searchFactor");
    sb_searchFactor->setRange(1, 1000);
    sb_searchFactor->setValue(5);
    g->addWidget(sb_searchFactor, 0, 1);
    label(p, g, 0, "[-]", 2);
    label(p, g, 1, "Assume leveling:");
    sb_assumeLeveling = doubleField(p, "sb_assumeLeveling", 0.0, 80.0, 0, 0.0);
    g->addWidget(sb_assumeLeveling, 1, 1);
    label(p, g, 1, "[\u00b0]", 2);
    label(p, g, 2, "Mapping:");
    const auto pairing = [&](int row, const char *name, const char *text) {
        auto *box = make<QCheckBox>(p, name);
        box->setText(tr(text));
        g->addWidget(box, row, 1, 1, 2);
        return box;
    };
    cb_allowSphere2Target = pairing(2, "cb_allowSphere2Target", "Sphere <-> Target");
    cb_allowSphere2Point = pairing(3, "cb_allowSphere2Point", "Sphere <-> Point");
    cb_allowTarget2Point = pairing(4, "cb_allowTarget2Point", "Target <-> Point");
    cb_allowSphere2Geodetic = pairing(5, "cb_allowSphere2Geodetic", "Sphere <-> Geodetic");
    cb_allowTarget2Geodetic = pairing(6, "cb_allowTarget2Geodetic", "Target <-> Geodetic");
    cb_allowPoint2Geodetic = pairing(7, "cb_allowPoint2Geodetic", "Point <-> Geodetic");

    // Cloud 2 Cloud
    gb_cloud2cloud = boldGroup(registertab, "gb_cloud2cloud", "Cloud 2 Cloud");
    right->addWidget(gb_cloud2cloud);
    g = new QGridLayout(gb_cloud2cloud);
    p = gb_cloud2cloud;
    label(p, g, 0, "Scan points \u03c3:");
    sb_accscanpoints = metricField(p, "sb_accscanpoints", 0.0, 5.0, 4, 0.0025);
    sb_accscanpoints->setSingleStep(0.001);
    g->addWidget(sb_accscanpoints, 0, 1);
    label_5 = make<QMetricLabel>(p, "label_5");
    g->addWidget(label_5, 0, 2);
    label(p, g, 1, "C2C Points:");
    sb_c2cpoints = make<QSpinBox>(p, "sb_c2cpoints");
    sb_c2cpoints->setRange(50, 100000000);
    sb_c2cpoints->setSingleStep(1000);
    sb_c2cpoints->setValue(100);
    g->addWidget(sb_c2cpoints, 1, 1);
    label(p, g, 1, "[-]", 2);
    label(p, g, 2, "Scan max distances:");
    sb_overlapdist = metricField(p, "sb_overlapdist", 2.0, 1000.0, 1, 30.0);
    g->addWidget(sb_overlapdist, 2, 1);
    label_overlapdist = make<QMetricLabel>(p, "label");
    g->addWidget(label_overlapdist, 2, 2);
    right->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
}

// The Sketch/Panorama page of the settings form.
#include "settings/FormHelpers.h"
#include "settings/ProjectSettingForm.h"
#include "settings/SettingsLists.h"
#include "widgets/QMultiComboBox.h"
#include "widgets/ramp/QColorRampEditor.h"

#include <QCheckBox>
#include <QComboBox>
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

void ProjectSettingForm::setupSketchTab()
{
    using namespace settingsform;
    auto *outer = new QHBoxLayout(Sketchtab);
    auto *right = new QVBoxLayout();

    groupBox_19 = boldGroup(Sketchtab, "groupBox_19", "3D Points");
    outer->addWidget(groupBox_19);
    outer->addLayout(right);
    auto *g = new QGridLayout(groupBox_19);
    QWidget *p = groupBox_19;
    label(p, g, 0, "Mean area:");
    sb_pointinterpolation = make<QDoubleSpinBox>(p, "sb_pointinterpolation");
    sb_pointinterpolation->setDecimals(1);
    g->addWidget(sb_pointinterpolation, 0, 1);
    label(p, g, 0, "[cm]", 2);
    label(p, g, 1, "Precision:");
    cb_pointPrec = make<QComboBox>(p, "cb_pointPrec");
    addTexts(cb_pointPrec, settingslists::precisionItems());
    g->addWidget(cb_pointPrec, 1, 1);
    label(p, g, 2, "Text:");
    cb_3DPointText = make<QMultiComboBox>(p, "cb_3DPointText");
    g->addWidget(cb_3DPointText, 2, 1);
    label(p, g, 3, "Text:");
    cb_textvisibility_3dpoints = make<QCheckBox>(p, "cb_textvisibility_3dpoints");
    cb_textvisibility_3dpoints->setText(tr("Visibility"));
    cb_textvisibility_3dpoints->setChecked(true);
    g->addWidget(cb_textvisibility_3dpoints, 3, 1);
    label(p, g, 4, "Multiview:");
    cb_hp_multiview = make<QCheckBox>(p, "cb_hp_multiview");
    cb_hp_multiview->setToolTip(tr("Visible in all views and editable"));
    g->addWidget(cb_hp_multiview, 4, 1);
    g->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding), 5, 1);

    groupBox_9 = boldGroup(Sketchtab, "groupBox_9", "Open Panorama");
    right->addWidget(groupBox_9);
    g = new QGridLayout(groupBox_9);
    p = groupBox_9;
    label(p, g, 0, "Planar view:");
    cb_panoplanar = make<QCheckBox>(p, "cb_panoplanar");
    cb_panoplanar->setChecked(true);
    g->addWidget(cb_panoplanar, 0, 1);
    label(p, g, 1, "Sheet selection");
    cb_selectlayer = make<QComboBox>(p, "cb_selectlayer");
    g->addWidget(cb_selectlayer, 1, 1);
    label(p, g, 2, "Load point cloud:");
    cb_backgroundloader = make<QCheckBox>(p, "cb_backgroundloader");
    cb_backgroundloader->setChecked(true);
    g->addWidget(cb_backgroundloader, 2, 1);
    label(p, g, 3, "Visualize scans in distance:");
    sb_visPanoDist = make<QDoubleSpinBox>(p, "sb_visPanoDist");
    sb_visPanoDist->setDecimals(0);
    sb_visPanoDist->setRange(0.0, 10000.0);
    sb_visPanoDist->setValue(20.0);
    g->addWidget(sb_visPanoDist, 3, 1);
    label(p, g, 3, "[m]", 2);
    label(p, g, 4, "Distance image:")->setAlignment(Qt::AlignLeading | Qt::AlignLeft | Qt::AlignTop);
    auto *ramp = new QHBoxLayout();
    cr_panoDistance = new QColorRampEditor(p, 1);
    cr_panoDistance->setObjectName(QStringLiteral("cr_panoDistance"));
    cr_panoDistance->setMinimumHeight(40);
    cr_panoDistance->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    pb_panodistance = make<QPushButton>(p, "pb_panodistance");
    pb_panodistance->setText(tr(">"));
    narrowButton(pb_panodistance);
    ramp->addWidget(cr_panoDistance);
    ramp->addWidget(pb_panodistance);
    g->addLayout(ramp, 4, 1);

    groupBox_virtualPanorama = boldGroup(Sketchtab, "groupBox_virtualPanorama", "Virtual Panorama");
    right->addWidget(groupBox_virtualPanorama);
    g = new QGridLayout(groupBox_virtualPanorama);
    p = groupBox_virtualPanorama;
    label(p, g, 0, "Rendering:");
    cb_vrendering = make<QMultiComboBox>(p, "cb_vrendering");
    for (const char *item : {QT_TRANSLATE_NOOP("ProjectSettingForm", "Reflectivity"),
                             QT_TRANSLATE_NOOP("ProjectSettingForm", "Color"),
                             QT_TRANSLATE_NOOP("ProjectSettingForm", "Point cloud")}) {
        cb_vrendering->addItem(tr(item));
    }
    g->addWidget(cb_vrendering, 0, 1);
    label(p, g, 2, "Maximum columns:");
    sb_vpanoMaxCols = make<QSpinBox>(p, "sb_vpanoMaxCols");
    sb_vpanoMaxCols->setRange(200, 20000);
    sb_vpanoMaxCols->setSingleStep(1000);
    sb_vpanoMaxCols->setValue(4000);
    g->addWidget(sb_vpanoMaxCols, 2, 1);
    label(p, g, 2, "[px]", 2);
    label(p, g, 3, "Maximum rows:");
    sb_vpanoMaxRows = make<QSpinBox>(p, "sb_vpanoMaxRows");
    sb_vpanoMaxRows->setRange(100, 10000);
    sb_vpanoMaxRows->setSingleStep(1000);
    sb_vpanoMaxRows->setValue(2000);
    g->addWidget(sb_vpanoMaxRows, 3, 1);
    label(p, g, 3, "[px]", 2);
    label(p, g, 4, "Pointsize:");
    sb_vpanoPointSize = make<QDoubleSpinBox>(p, "sb_vpanoPointSize");
    sb_vpanoPointSize->setDecimals(0);
    sb_vpanoPointSize->setRange(0.0, 1000000.0);
    sb_vpanoPointSize->setValue(5.0);
    g->addWidget(sb_vpanoPointSize, 4, 1);
    label(p, g, 4, "[mm]", 2);
    label(p, g, 5, "Scan radius:");
    auto *radius = new QHBoxLayout();
    cB_minRadiusVirtual = make<QComboBox>(p, "cB_minRadiusVirtual");
    addTexts(cB_minRadiusVirtual, settingslists::minRadiusItems());
    cB_maxRadiusVirtual = make<QComboBox>(p, "cB_maxRadiusVirtual");
    addTexts(cB_maxRadiusVirtual, settingslists::maxRadiusItems());
    auto *arrow = new QLabel(tr("->"), p);
    arrow->setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Preferred);
    radius->addWidget(cB_minRadiusVirtual);
    radius->addWidget(arrow);
    radius->addWidget(cB_maxRadiusVirtual);
    g->addLayout(radius, 5, 1);
    label(p, g, 6, "Single point patch:");
    sb_singlepointpatchsize = make<QDoubleSpinBox>(p, "sb_singlepointpatchsize");
    sb_singlepointpatchsize->setDecimals(0);
    sb_singlepointpatchsize->setRange(0.0, 1000000.0);
    sb_singlepointpatchsize->setSingleStep(10.0);
    g->addWidget(sb_singlepointpatchsize, 6, 1);
    label(p, g, 6, "[mm]", 2);
    label(p, g, 7, "Filling patch:");
    sb_fillpatchsize = make<QDoubleSpinBox>(p, "sb_fillpatchsize");
    sb_fillpatchsize->setDecimals(0);
    sb_fillpatchsize->setRange(0.0, 10000000.0);
    g->addWidget(sb_fillpatchsize, 7, 1);
    label(p, g, 7, "[mm]", 2);
    label(p, g, 8, "Background:");
    auto *image = new QHBoxLayout();
    le_image = make<QLineEdit>(p, "le_image");
    le_image->setEnabled(false);
    pb_image = make<QPushButton>(p, "pb_image");
    pb_image->setText(tr("Browse"));
    image->addWidget(le_image);
    image->addWidget(pb_image);
    g->addLayout(image, 8, 1);
    g->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding), 9, 1);
    right->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));

    cb_pointPrec->setCurrentIndex(4);
}

// The viewer-edition General page of the settings form.
#include "settings/FormHelpers.h"
#include "settings/ProjectSettingForm.h"
#include "widgets/QMetricDoubleSpinBox.h"
#include "widgets/QMetricLabel.h"
#include "widgets/QMultiComboBox.h"
#include "widgets/ramp/QColorRampEditor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QSpacerItem>
#include <QSpinBox>
#include <QVBoxLayout>

void ProjectSettingForm::setupShareTab()
{
    using settingsform::addRow;
    using settingsform::label;
    using settingsform::make;
    using settingsform::narrowButton;
    using settingsform::tr;
    auto *outer = new QHBoxLayout(sharetab);
    outer->setObjectName(QStringLiteral("horizontalLayout_share"));

    // User Interface
    groupBox_28 = settingsform::boldGroup(sharetab, "groupBox_28", "User Interface");
    outer->addWidget(groupBox_28);
    auto *g = new QGridLayout(groupBox_28);
    QWidget *p = groupBox_28;

    sb_fontSizeShare = addRow<QSpinBox>(p, g, 0, "Font size:", "sb_fontSizeShare", "[-]");
    sb_fontSizeShare->setRange(5, 25);
    sb_fontSizeShare->setValue(5);

    sb_iconSizeShare = addRow<QSpinBox>(p, g, 1, "Icon size:", "sb_iconSizeShare", "[px]");
    sb_iconSizeShare->setRange(12, 256);
    sb_iconSizeShare->setValue(36);

    cb_globalunitShare = addRow<QComboBox>(p, g, 2, "Unit:", "cb_globalunitShare");
    settingsform::addUnitItems(cb_globalunitShare);

    settingsform::addScanNameAngleRow(p, g, 3, "sl_scannameangleShare", "sp_scannameangleShare",
                                      sl_scannameangleShare, sp_scannameangleShare);

    sb_scannamefontsizeShare = addRow<QSpinBox>(p, g, 4, "Scan names size:", "sb_scannamefontsizeShare", "[px]");
    sb_scannamefontsizeShare->setRange(0, 101);
    sb_scannamefontsizeShare->setValue(11);

    cb_scancolormethodShare = addRow<QComboBox>(p, g, 5, "Scan colorize:", "cb_scancolormethodShare");
    cb_scancolormethodShare->addItem(tr("Height"));
    cb_scancolormethodShare->addItem(tr("Cluster"));

    sb_gridstepShare = addRow<QMetricDoubleSpinBox>(p, g, 6, "Grid step:", "sb_gridstepShare");
    sb_gridstepShare->setMinimum(0.1);
    sb_gridstepShare->setMaximum(1000.0);
    sb_gridstepShare->setValue(5.0);
    label_230 = new QMetricLabel(p);
    label_230->setObjectName(QStringLiteral("label_230"));
    g->addWidget(label_230, 6, 2);

    sb_gridangleShare = addRow<QDoubleSpinBox>(p, g, 7, "Grid angle:", "sb_gridangleShare", "[°]");
    sb_gridangleShare->setRange(-180.0, 180.0);
    sb_gridangleShare->setSingleStep(22.5);
    sb_gridangleShare->setValue(0.0);
    g->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding), 8, 1);

    auto *right = new QVBoxLayout();
    outer->addLayout(right);

    // Open Panorama
    groupBox_29 = settingsform::boldGroup(sharetab, "groupBox_29", "Open Panorama");
    right->addWidget(groupBox_29);
    g = new QGridLayout(groupBox_29);
    p = groupBox_29;
    cb_panoplanarShare = addRow<QCheckBox>(p, g, 0, "Planar view:", "cb_panoplanarShare");
    cb_panoplanarShare->setChecked(true);
    cb_selectlayerShare = addRow<QComboBox>(p, g, 1, "Sheet selection", "cb_selectlayerShare");
    cb_backgroundloaderShare = addRow<QCheckBox>(p, g, 2, "Load point cloud:", "cb_backgroundloaderShare");
    cb_backgroundloaderShare->setChecked(true);
    sb_visPanoDistShare = addRow<QDoubleSpinBox>(p, g, 3, "Visualize scans in distance:", "sb_visPanoDistShare", "[m]");
    sb_visPanoDistShare->setDecimals(0);
    sb_visPanoDistShare->setRange(0.0, 10000.0);
    sb_visPanoDistShare->setValue(20.0);
    label(p, g, 4, "Distance image:");
    auto *rampRow = new QHBoxLayout();
    cr_panoDistanceShare = new QColorRampEditor(p, 1);
    cr_panoDistanceShare->setObjectName(QStringLiteral("cr_panoDistanceShare"));
    cr_panoDistanceShare->setMinimumHeight(40);
    cr_panoDistanceShare->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    pb_panodistanceShare = make<QPushButton>(p, "pb_panodistanceShare");
    pb_panodistanceShare->setText(tr(">"));
    narrowButton(pb_panodistanceShare);
    rampRow->addWidget(cr_panoDistanceShare);
    rampRow->addWidget(pb_panodistanceShare);
    g->addLayout(rampRow, 4, 1);

    // 3D Points
    groupBox_30 = settingsform::boldGroup(sharetab, "groupBox_30", "3D Points");
    right->addWidget(groupBox_30);
    g = new QGridLayout(groupBox_30);
    p = groupBox_30;
    sb_pointinterpolationShare = addRow<QDoubleSpinBox>(p, g, 0, "Mean area:", "sb_pointinterpolationShare", "[cm]");
    sb_pointinterpolationShare->setDecimals(1);
    sb_pointinterpolationShare->setRange(0.0, 99.99);
    sb_pointinterpolationShare->setValue(0.0);
    cb_pointPrecShare = addRow<QComboBox>(p, g, 1, "Precision:", "cb_pointPrecShare");
    cb_pointPrecShare->setFrame(true);
    for (const char *item :
         {QT_TRANSLATE_NOOP("ProjectSettingForm", "1 m"), QT_TRANSLATE_NOOP("ProjectSettingForm", "1 dm"),
          QT_TRANSLATE_NOOP("ProjectSettingForm", "1 cm"), QT_TRANSLATE_NOOP("ProjectSettingForm", "1 mm"),
          QT_TRANSLATE_NOOP("ProjectSettingForm", "100 \u03bcm")}) {
        cb_pointPrecShare->addItem(tr(item));
    }
    cb_3DPointTextShare = addRow<QMultiComboBox>(p, g, 2, "Text:", "cb_3DPointTextShare");
    cb_hp_multiviewShare = addRow<QCheckBox>(p, g, 3, "Multiview:", "cb_hp_multiviewShare");
    cb_hp_multiviewShare->setToolTip(tr("Visible in all views and editable"));
    g->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding), 4, 1);

    cb_pointPrecShare->setCurrentIndex(4);
}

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

using settingsform::alignNumber;
using settingsform::label;
using settingsform::narrowButton;
using settingsform::tr;

namespace {

template <typename W>
W *field(QWidget *parent, const char *name)
{
    auto *w = new W(parent);
    w->setObjectName(QLatin1String(name));
    alignNumber(w);
    return w;
}

void unit(QWidget *parent, QGridLayout *grid, int row, const char *text)
{
    label(parent, grid, row, text, 2);
}

} // namespace

void ProjectSettingForm::setupShareTab()
{
    auto *outer = new QHBoxLayout(sharetab);
    outer->setObjectName(QStringLiteral("horizontalLayout_share"));

    // User Interface
    groupBox_28 = settingsform::boldGroup(sharetab, "groupBox_28", "User Interface");
    outer->addWidget(groupBox_28);
    auto *g = new QGridLayout(groupBox_28);
    QWidget *p = groupBox_28;

    label(p, g, 0, "Font size:");
    sb_fontSizeShare = field<QSpinBox>(p, "sb_fontSizeShare");
    sb_fontSizeShare->setRange(5, 25);
    sb_fontSizeShare->setValue(5);
    g->addWidget(sb_fontSizeShare, 0, 1);
    unit(p, g, 0, "[-]");

    label(p, g, 1, "Icon size:");
    sb_iconSizeShare = field<QSpinBox>(p, "sb_iconSizeShare");
    sb_iconSizeShare->setRange(12, 256);
    sb_iconSizeShare->setValue(36);
    g->addWidget(sb_iconSizeShare, 1, 1);
    unit(p, g, 1, "[px]");

    label(p, g, 2, "Unit:");
    cb_globalunitShare = field<QComboBox>(p, "cb_globalunitShare");
    for (const char *item : {QT_TRANSLATE_NOOP("ProjectSettingForm", "Meter"),
                             QT_TRANSLATE_NOOP("ProjectSettingForm", "Centimeter"),
                             QT_TRANSLATE_NOOP("ProjectSettingForm", "Millimeter"),
                             QT_TRANSLATE_NOOP("ProjectSettingForm", "Inch (0.0254 m)"),
                             QT_TRANSLATE_NOOP("ProjectSettingForm", "Ft (0.3048 m)"),
                             QT_TRANSLATE_NOOP("ProjectSettingForm", "Yard (0.9144 m)"),
                             QT_TRANSLATE_NOOP("ProjectSettingForm", "Ft (US survey 1200/3937)")}) {
        cb_globalunitShare->addItem(tr(item));
    }
    g->addWidget(cb_globalunitShare, 2, 1);

    label(p, g, 3, "Scan names:");
    auto *angleRow = new QHBoxLayout();
    sl_scannameangleShare = field<QSlider>(p, "sl_scannameangleShare");
    sl_scannameangleShare->setOrientation(Qt::Horizontal);
    sl_scannameangleShare->setRange(-180, 180);
    sl_scannameangleShare->setSingleStep(5);
    sl_scannameangleShare->setTickPosition(QSlider::TicksBelow);
    sl_scannameangleShare->setMinimumWidth(100);
    sl_scannameangleShare->setValue(-25);
    sp_scannameangleShare = field<QSpinBox>(p, "sp_scannameangleShare");
    sp_scannameangleShare->setRange(-180, 180);
    sp_scannameangleShare->setSingleStep(5);
    sp_scannameangleShare->setValue(-25);
    angleRow->addWidget(sl_scannameangleShare);
    angleRow->addWidget(sp_scannameangleShare);
    g->addLayout(angleRow, 3, 1);
    unit(p, g, 3, "[°]");

    label(p, g, 4, "Scan names size:");
    sb_scannamefontsizeShare = field<QSpinBox>(p, "sb_scannamefontsizeShare");
    sb_scannamefontsizeShare->setRange(0, 101);
    sb_scannamefontsizeShare->setValue(11);
    g->addWidget(sb_scannamefontsizeShare, 4, 1);
    unit(p, g, 4, "[px]");

    label(p, g, 5, "Scan colorize:");
    cb_scancolormethodShare = field<QComboBox>(p, "cb_scancolormethodShare");
    cb_scancolormethodShare->addItem(tr("Height"));
    cb_scancolormethodShare->addItem(tr("Cluster"));
    g->addWidget(cb_scancolormethodShare, 5, 1);

    label(p, g, 6, "Grid step:");
    sb_gridstepShare = field<QMetricDoubleSpinBox>(p, "sb_gridstepShare");
    sb_gridstepShare->setMinimum(0.1);
    sb_gridstepShare->setMaximum(1000.0);
    sb_gridstepShare->setValue(5.0);
    g->addWidget(sb_gridstepShare, 6, 1);
    label_230 = new QMetricLabel(p);
    label_230->setObjectName(QStringLiteral("label_230"));
    g->addWidget(label_230, 6, 2);

    label(p, g, 7, "Grid angle:");
    sb_gridangleShare = field<QDoubleSpinBox>(p, "sb_gridangleShare");
    sb_gridangleShare->setRange(-180.0, 180.0);
    sb_gridangleShare->setSingleStep(22.5);
    sb_gridangleShare->setValue(0.0);
    g->addWidget(sb_gridangleShare, 7, 1);
    unit(p, g, 7, "[°]");
    g->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding), 8, 1);

    auto *right = new QVBoxLayout();
    outer->addLayout(right);

    // Open Panorama
    groupBox_29 = settingsform::boldGroup(sharetab, "groupBox_29", "Open Panorama");
    right->addWidget(groupBox_29);
    g = new QGridLayout(groupBox_29);
    p = groupBox_29;
    label(p, g, 0, "Planar view:");
    cb_panoplanarShare = field<QCheckBox>(p, "cb_panoplanarShare");
    cb_panoplanarShare->setChecked(true);
    g->addWidget(cb_panoplanarShare, 0, 1);
    label(p, g, 1, "Sheet selection");
    cb_selectlayerShare = field<QComboBox>(p, "cb_selectlayerShare");
    g->addWidget(cb_selectlayerShare, 1, 1);
    label(p, g, 2, "Load point cloud:");
    cb_backgroundloaderShare = field<QCheckBox>(p, "cb_backgroundloaderShare");
    cb_backgroundloaderShare->setChecked(true);
    g->addWidget(cb_backgroundloaderShare, 2, 1);
    label(p, g, 3, "Visualize scans in distance:");
    sb_visPanoDistShare = field<QDoubleSpinBox>(p, "sb_visPanoDistShare");
    sb_visPanoDistShare->setDecimals(0);
    sb_visPanoDistShare->setRange(0.0, 10000.0);
    sb_visPanoDistShare->setValue(20.0);
    g->addWidget(sb_visPanoDistShare, 3, 1);
    unit(p, g, 3, "[m]");
    label(p, g, 4, "Distance image:");
    auto *rampRow = new QHBoxLayout();
    cr_panoDistanceShare = new QColorRampEditor(p, 1);
    cr_panoDistanceShare->setObjectName(QStringLiteral("cr_panoDistanceShare"));
    cr_panoDistanceShare->setMinimumHeight(40);
    cr_panoDistanceShare->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Fixed);
    pb_panodistanceShare = field<QPushButton>(p, "pb_panodistanceShare");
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
    label(p, g, 0, "Mean area:");
    sb_pointinterpolationShare = field<QDoubleSpinBox>(p, "sb_pointinterpolationShare");
    sb_pointinterpolationShare->setDecimals(1);
    sb_pointinterpolationShare->setRange(0.0, 99.99);
    sb_pointinterpolationShare->setValue(0.0);
    g->addWidget(sb_pointinterpolationShare, 0, 1);
    unit(p, g, 0, "[cm]");
    label(p, g, 1, "Precision:");
    cb_pointPrecShare = field<QComboBox>(p, "cb_pointPrecShare");
    cb_pointPrecShare->setFrame(true);
    for (const char *item :
         {QT_TRANSLATE_NOOP("ProjectSettingForm", "1 m"), QT_TRANSLATE_NOOP("ProjectSettingForm", "1 dm"),
          QT_TRANSLATE_NOOP("ProjectSettingForm", "1 cm"), QT_TRANSLATE_NOOP("ProjectSettingForm", "1 mm"),
          QT_TRANSLATE_NOOP("ProjectSettingForm", "100 \u03bcm")}) {
        cb_pointPrecShare->addItem(tr(item));
    }
    g->addWidget(cb_pointPrecShare, 1, 1);
    label(p, g, 2, "Text:");
    cb_3DPointTextShare = field<QMultiComboBox>(p, "cb_3DPointTextShare");
    g->addWidget(cb_3DPointTextShare, 2, 1);
    label(p, g, 3, "Multiview:");
    cb_hp_multiviewShare = field<QCheckBox>(p, "cb_hp_multiviewShare");
    cb_hp_multiviewShare->setToolTip(tr("Visible in all views and editable"));
    g->addWidget(cb_hp_multiviewShare, 3, 1);
    g->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding), 4, 1);

    cb_pointPrecShare->setCurrentIndex(4);
}

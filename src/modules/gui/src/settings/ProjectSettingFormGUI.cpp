// The GUI page of the settings form.
#include "settings/FormHelpers.h"
#include "settings/ProjectSettingForm.h"
#include "widgets/QMetricDoubleSpinBox.h"
#include "widgets/QMetricLabel.h"
#include "widgets/QMultiComboBox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSlider>
#include <QSpacerItem>
#include <QSpinBox>

using namespace settingsform;

void ProjectSettingForm::setupGUITab()
{
    auto *outer = new QGridLayout(view3d);
    outer->setContentsMargins(outer->contentsMargins().left(), outer->contentsMargins().top(), 10,
                              outer->contentsMargins().bottom());

    // User Interface
    groupBox_22 = boldGroup(view3d, "groupBox_22", "User Interface");
    outer->addWidget(groupBox_22, 0, 0, 4, 1);
    auto *g = new QGridLayout(groupBox_22);
    QWidget *p = groupBox_22;
    label(p, g, 0, "Darkmode:");
    cb_darkmode = make<QCheckBox>(p, "cb_darkmode");
    g->addWidget(cb_darkmode, 0, 1);
    label(p, g, 1, "Toolbar behavior:");
    cb_toolbarBehavior = make<QComboBox>(p, "cb_toolbarBehavior");
    addItems(cb_toolbarBehavior, {QT_TRANSLATE_NOOP("ProjectSettingForm", "All tools visible"),
                                  QT_TRANSLATE_NOOP("ProjectSettingForm", "Dropdown tools"),
                                  QT_TRANSLATE_NOOP("ProjectSettingForm", "Select tools")});
    g->addWidget(cb_toolbarBehavior, 1, 1);
    label(p, g, 2, "Last used tools:");
    sb_countLastUsedTools = make<QSpinBox>(p, "sb_countLastUsedTools");
    sb_countLastUsedTools->setToolTip(tr("Amount of tools in last used tools toolbar"));
    sb_countLastUsedTools->setRange(1, 99);
    g->addWidget(sb_countLastUsedTools, 2, 1);
    label(p, g, 3, "Font size:");
    sb_fontSize = make<QSpinBox>(p, "sb_fontSize");
    sb_fontSize->setRange(5, 25);
    g->addWidget(sb_fontSize, 3, 1);
    label(p, g, 3, "[px]", 2);
    label(p, g, 4, "Icon size:");
    sb_iconSize = make<QSpinBox>(p, "sb_iconSize");
    sb_iconSize->setRange(12, 256);
    sb_iconSize->setValue(36);
    g->addWidget(sb_iconSize, 4, 1);
    label(p, g, 4, "[px]", 2);
    label(p, g, 5, "Icon text:");
    cb_iconText = make<QMultiComboBox>(p, "cb_iconText");
    g->addWidget(cb_iconText, 5, 1);
    label(p, g, 6, "Unit:");
    cb_globalunit = make<QComboBox>(p, "cb_globalunit");
    addUnitItems(cb_globalunit);
    g->addWidget(cb_globalunit, 6, 1);
    label(p, g, 7, "Scan names:");
    auto *angleRow = new QHBoxLayout();
    sl_scannameangle = make<QSlider>(p, "sl_scannameangle");
    sl_scannameangle->setOrientation(Qt::Horizontal);
    sl_scannameangle->setTickPosition(QSlider::TicksBelow);
    sl_scannameangle->setMinimumWidth(100);
    sp_scannameangle = make<QSpinBox>(p, "sp_scannameangle");
    sl_scannameangle->setRange(-180, 180);
    sl_scannameangle->setSingleStep(5);
    sl_scannameangle->setValue(-25);
    sp_scannameangle->setRange(-180, 180);
    sp_scannameangle->setSingleStep(5);
    sp_scannameangle->setValue(-25);
    angleRow->addWidget(sl_scannameangle);
    angleRow->addWidget(sp_scannameangle);
    g->addLayout(angleRow, 7, 1);
    label(p, g, 7, "[°]", 2);
    label(p, g, 8, "Scan names size:");
    sb_scannamefontsize = make<QSpinBox>(p, "sb_scannamefontsize");
    sb_scannamefontsize->setRange(0, 101);
    sb_scannamefontsize->setValue(11);
    g->addWidget(sb_scannamefontsize, 8, 1);
    label(p, g, 8, "[px]", 2);
    label(p, g, 9, "Scan colorize:");
    cb_scancolormethod = make<QComboBox>(p, "cb_scancolormethod");
    addItems(cb_scancolormethod,
             {QT_TRANSLATE_NOOP("ProjectSettingForm", "Height"), QT_TRANSLATE_NOOP("ProjectSettingForm", "Cluster")});
    g->addWidget(cb_scancolormethod, 9, 1);
    label(p, g, 10, "Grid step:");
    sb_gridstep = make<QMetricDoubleSpinBox>(p, "sb_gridstep");
    sb_gridstep->setMinimum(0.1);
    sb_gridstep->setMaximum(1000.0);
    sb_gridstep->setValue(5.0);
    g->addWidget(sb_gridstep, 10, 1);
    g->addWidget(make<QMetricLabel>(p, "label_gridstepunit"), 10, 2);
    label(p, g, 11, "Grid angle:");
    sb_gridangle = make<QDoubleSpinBox>(p, "sb_gridangle");
    sb_gridangle->setDecimals(2);
    sb_gridangle->setRange(-180.0, 180.0);
    sb_gridangle->setSingleStep(22.5);
    g->addWidget(sb_gridangle, 11, 1);
    label(p, g, 11, "[°]", 2);
    g->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding), 12, 1);

    // 3D Control
    groupBox_25 = boldGroup(view3d, "groupBox_25", "3D Control");
    outer->addWidget(groupBox_25, 0, 1);
    g = new QGridLayout(groupBox_25);
    p = groupBox_25;
    label(p, g, 0, "Contoller:");
    cb_view3D_Contoller = make<QComboBox>(p, "cb_view3D_Contoller");
    addItems(cb_view3D_Contoller,
             {QT_TRANSLATE_NOOP("ProjectSettingForm", "Shooter"), QT_TRANSLATE_NOOP("ProjectSettingForm", "Orbital")});
    g->addWidget(cb_view3D_Contoller, 0, 1);
    label(p, g, 1, "Move LOD:");
    sb_view3D_MoveLOD = make<QSpinBox>(p, "sb_view3D_MoveLOD");
    sb_view3D_MoveLOD->setRange(0, 20);
    sb_view3D_MoveLOD->setValue(2);
    g->addWidget(sb_view3D_MoveLOD, 1, 1);
    label(p, g, 2, "Zoom speed:");
    sb_view3D_ZoomSpeed = make<QDoubleSpinBox>(p, "sb_view3D_ZoomSpeed");
    sb_view3D_ZoomSpeed->setDecimals(1);
    sb_view3D_ZoomSpeed->setRange(1.0, 1000.0);
    sb_view3D_ZoomSpeed->setSingleStep(1.0);
    sb_view3D_ZoomSpeed->setValue(1.0);
    g->addWidget(sb_view3D_ZoomSpeed, 2, 1);

    // 3D Visualization
    VisGB = boldGroup(view3d, "VisGB", "3D Visualization");
    outer->addWidget(VisGB, 1, 1);
    g = new QGridLayout(VisGB);
    p = VisGB;
    label(p, g, 0, "Contrast enhancement:");
    sl_view3D_contrastEnhancement = make<QSlider>(p, "sl_view3D_contrastEnhancement");
    sl_view3D_contrastEnhancement->setOrientation(Qt::Horizontal);
    sl_view3D_contrastEnhancement->setRange(0, 99);
    sl_view3D_contrastEnhancement->setTickPosition(QSlider::TicksBelow);
    sl_view3D_contrastEnhancement->setTickInterval(10);
    g->addWidget(sl_view3D_contrastEnhancement, 0, 1);
    label(p, g, 1, "Antialiasing:");
    cb_view3D_antialiasing = make<QComboBox>(p, "cb_view3D_antialiasing");
    addItems(cb_view3D_antialiasing,
             {QT_TRANSLATE_NOOP("ProjectSettingForm", "1x"), QT_TRANSLATE_NOOP("ProjectSettingForm", "2x"),
              QT_TRANSLATE_NOOP("ProjectSettingForm", "4x"), QT_TRANSLATE_NOOP("ProjectSettingForm", "8x")});
    cb_view3D_antialiasing->setCurrentIndex(2);
    g->addWidget(cb_view3D_antialiasing, 1, 1);
    label(p, g, 2, "Line width:");
    sb_view3D_vecLineWidth = make<QDoubleSpinBox>(p, "sb_view3D_vecLineWidth");
    sb_view3D_vecLineWidth->setDecimals(1);
    sb_view3D_vecLineWidth->setRange(1.0, 20.0);
    sb_view3D_vecLineWidth->setSingleStep(0.5);
    sb_view3D_vecLineWidth->setValue(1.5);
    g->addWidget(sb_view3D_vecLineWidth, 2, 1);
    label(p, g, 2, "[px]", 2);
    const struct {
        const char *label;
        QPushButton **button;
        const char *name;
    } colours[] = {
        {QT_TRANSLATE_NOOP("ProjectSettingForm", "Background color:"), &pb_view3D_vbackcolor, "pb_view3D_vbackcolor"},
        {QT_TRANSLATE_NOOP("ProjectSettingForm", "Mesh color:"), &pb_view3D_vmeshcolor, "pb_view3D_vmeshcolor"},
        {QT_TRANSLATE_NOOP("ProjectSettingForm", "Mesh color 2:"), &pb_view3D_vmeshscolor, "pb_view3D_vmeshscolor"},
        {QT_TRANSLATE_NOOP("ProjectSettingForm", "Mesh color 3:"), &pb_view3D_vmeshbcolor, "pb_view3D_vmeshbcolor"},
    };
    int row = 3;
    for (const auto &c : colours) {
        label(p, g, row, c.label);
        *c.button = colorButton(p, c.name);
        auto *cell = new QHBoxLayout();
        cell->addWidget(*c.button);
        cell->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
        g->addLayout(cell, row, 1);
        ++row;
    }
    QFont normal = pb_view3D_vbackcolor->font();
    normal.setBold(false);
    normal.setWeight(50);
    pb_view3D_vbackcolor->setFont(normal);
    label(p, g, row, "Sky dome:");
    auto *sky = new QHBoxLayout();
    le_view3D_skydome = make<QLineEdit>(p, "le_view3D_skydome");
    le_view3D_skydome->setReadOnly(true);
    le_view3D_skydome->setMinimumWidth(100);
    pb_view3D_skydome = make<QPushButton>(p, "pb_view3D_skydome");
    pb_view3D_skydome->setText(tr("Browse"));
    sky->addWidget(le_view3D_skydome);
    sky->addWidget(pb_view3D_skydome);
    g->addLayout(sky, row, 1);

    // Point Cloud
    gb_pointcloud = boldGroup(view3d, "gb_pointcloud", "Point Cloud");
    outer->addWidget(gb_pointcloud, 2, 1);
    g = new QGridLayout(gb_pointcloud);
    p = gb_pointcloud;
    label(p, g, 0, "Point visualization:");
    cb_view3D_pointSizeMode = make<QComboBox>(p, "cb_view3D_pointSizeMode");
    addItems(cb_view3D_pointSizeMode,
             {QT_TRANSLATE_NOOP("ProjectSettingForm", "Fixed"), QT_TRANSLATE_NOOP("ProjectSettingForm", "Adaptive")});
    g->addWidget(cb_view3D_pointSizeMode, 0, 1);
    label(p, g, 1, "Point size:");
    sb_view3D_pointSize = make<QDoubleSpinBox>(p, "sb_view3D_pointSize");
    sb_view3D_pointSize->setDecimals(0);
    sb_view3D_pointSize->setRange(1.0, 100.0);
    sb_view3D_pointSize->setValue(1.0);
    g->addWidget(sb_view3D_pointSize, 1, 1);
    label(p, g, 1, "[px]", 2);
    label(p, g, 2, "Color mode:");
    cb_view3D_colorMode = make<QComboBox>(p, "cb_view3D_colorMode");
    addItems(cb_view3D_colorMode,
             {QT_TRANSLATE_NOOP("ProjectSettingForm", "Reflectivity"), QT_TRANSLATE_NOOP("ProjectSettingForm", "Color"),
              QT_TRANSLATE_NOOP("ProjectSettingForm", "Indexed"),
              QT_TRANSLATE_NOOP("ProjectSettingForm", "Z - color coding")});
    g->addWidget(cb_view3D_colorMode, 2, 1);
    label(p, g, 3, "Number of points:");
    sb_view3D_pointNumber = make<QSpinBox>(p, "sb_view3D_pointNumber");
    sb_view3D_pointNumber->setSuffix(tr(" Million"));
    sb_view3D_pointNumber->setRange(1, 100);
    sb_view3D_pointNumber->setValue(20);
    g->addWidget(sb_view3D_pointNumber, 3, 1);
    label(p, g, 3, "[#]", 2);
    outer->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding), 3, 1);
}

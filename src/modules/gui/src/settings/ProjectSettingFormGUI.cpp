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

// Fills the view3d page as a grid of two columns. User Interface takes the left one; 3D Control,
// 3D Visualization and Point Cloud are stacked on the right in rows 0 to 2. addRow returns the new
// field with the type of its template argument, so the field can be stored in its member and
// configured right away. view3d has to exist before the call.
void ProjectSettingForm::setupGUITab()
{
    using namespace settingsform;
    auto *outer = new QGridLayout(view3d);
    // Only the right margin changes, to 10. setContentsMargins takes all four values at once, so
    // the other three are read from the layout and passed back.
    outer->setContentsMargins(outer->contentsMargins().left(), outer->contentsMargins().top(), 10,
                              outer->contentsMargins().bottom());

    // User Interface
    groupBox_22 = boldGroup(view3d, "groupBox_22", "User Interface");
    // Spans rows 0 to 3, the three groups on the right plus the spacer in row 3. Another group on
    // the right needs a row of its own, and this span and the spacer's row have to move with it.
    outer->addWidget(groupBox_22, 0, 0, 4, 1);
    auto *g = new QGridLayout(groupBox_22);
    QWidget *p = groupBox_22;
    cb_darkmode = addRow<QCheckBox>(p, g, 0, "Darkmode:", "cb_darkmode");
    cb_toolbarBehavior = addRow<QComboBox>(p, g, 1, "Toolbar behavior:", "cb_toolbarBehavior");
    addItems(cb_toolbarBehavior, {QT_TRANSLATE_NOOP("ProjectSettingForm", "All tools visible"),
                                  QT_TRANSLATE_NOOP("ProjectSettingForm", "Dropdown tools"),
                                  QT_TRANSLATE_NOOP("ProjectSettingForm", "Select tools")});
    sb_countLastUsedTools = addRow<QSpinBox>(p, g, 2, "Last used tools:", "sb_countLastUsedTools");
    sb_countLastUsedTools->setToolTip(tr("Amount of tools in last used tools toolbar"));
    // No value is set, so the range decides it: a new QSpinBox holds 0, which is clamped to 1
    // here. In the same way the font size below starts at 5.
    sb_countLastUsedTools->setRange(1, 99);
    sb_fontSize = addRow<QSpinBox>(p, g, 3, "Font size:", "sb_fontSize", "[px]");
    sb_fontSize->setRange(5, 25);
    sb_iconSize = addRow<QSpinBox>(p, g, 4, "Icon size:", "sb_iconSize", "[px]");
    // The range goes before the value because a new QSpinBox stops at 99. With the order reversed,
    // an initial icon size above 99 would be cut to 99.
    sb_iconSize->setRange(12, 256);
    sb_iconSize->setValue(36);
    cb_iconText = addRow<QMultiComboBox>(p, g, 5, "Icon text:", "cb_iconText");
    cb_globalunit = addRow<QComboBox>(p, g, 6, "Unit:", "cb_globalunit");
    addUnitItems(cb_globalunit);
    // A slider and a spin box for one angle share row 7. addRow returns a single field, so this
    // row has a helper that is given both members and both object names.
    addScanNameAngleRow(p, g, 7, "sl_scannameangle", "sp_scannameangle", sl_scannameangle, sp_scannameangle);
    sb_scannamefontsize = addRow<QSpinBox>(p, g, 8, "Scan names size:", "sb_scannamefontsize", "[px]");
    sb_scannamefontsize->setRange(0, 101);
    sb_scannamefontsize->setValue(11);
    cb_scancolormethod = addRow<QComboBox>(p, g, 9, "Scan colorize:", "cb_scancolormethod");
    addItems(cb_scancolormethod,
             {QT_TRANSLATE_NOOP("ProjectSettingForm", "Height"), QT_TRANSLATE_NOOP("ProjectSettingForm", "Cluster")});
    sb_gridstep = addRow<QMetricDoubleSpinBox>(p, g, 10, "Grid step:", "sb_gridstep");
    sb_gridstep->setMinimum(0.1);
    sb_gridstep->setMaximum(1000.0);
    sb_gridstep->setValue(5.0);
    // The grid step shows its unit in a metric label instead of the fixed unit text addRow can
    // take. It is added by hand, and its row number has to stay equal to the 10 used for the spin
    // box.
    g->addWidget(make<QMetricLabel>(p, "label_gridstepunit"), 10, 2);
    sb_gridangle = addRow<QDoubleSpinBox>(p, g, 11, "Grid angle:", "sb_gridangle", "[°]");
    sb_gridangle->setDecimals(2);
    sb_gridangle->setRange(-180.0, 180.0);
    // Starting from 0, four steps give 90 degrees and eight reach the limit of 180. The box does
    // not wrap, so it stops there instead of going on at -180.
    sb_gridangle->setSingleStep(22.5);
    // The expanding spacer in the last row takes up spare height; without it the rows above would
    // be spread apart.
    g->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding), 12, 1);

    // 3D Control
    groupBox_25 = boldGroup(view3d, "groupBox_25", "3D Control");
    outer->addWidget(groupBox_25, 0, 1);
    // From here on g and p refer to the next group, and both have to change together. The old grid
    // stays alive as the layout of groupBox_22.
    g = new QGridLayout(groupBox_25);
    p = groupBox_25;
    cb_view3D_Contoller = addRow<QComboBox>(p, g, 0, "Contoller:", "cb_view3D_Contoller");
    addItems(cb_view3D_Contoller,
             {QT_TRANSLATE_NOOP("ProjectSettingForm", "Orbital"), QT_TRANSLATE_NOOP("ProjectSettingForm", "Shooter")});
    sb_view3D_MoveLOD = addRow<QSpinBox>(p, g, 1, "Move LOD:", "sb_view3D_MoveLOD");
    sb_view3D_MoveLOD->setRange(0, 20);
    sb_view3D_MoveLOD->setValue(2);
    sb_view3D_ZoomSpeed = addRow<QDoubleSpinBox>(p, g, 2, "Zoom speed:", "sb_view3D_ZoomSpeed");
    sb_view3D_ZoomSpeed->setDecimals(1);
    sb_view3D_ZoomSpeed->setRange(1.0, 1000.0);
    sb_view3D_ZoomSpeed->setSingleStep(1.0);
    sb_view3D_ZoomSpeed->setValue(1.0);

    // 3D Visualization
    VisGB = boldGroup(view3d, "VisGB", "3D Visualization");
    outer->addWidget(VisGB, 1, 1);
    g = new QGridLayout(VisGB);
    p = VisGB;
    sl_view3D_contrastEnhancement = addRow<QSlider>(p, g, 0, "Contrast enhancement:", "sl_view3D_contrastEnhancement");
    // A QSlider is vertical unless told otherwise, which would not suit a form row.
    sl_view3D_contrastEnhancement->setOrientation(Qt::Horizontal);
    sl_view3D_contrastEnhancement->setRange(0, 99);
    sl_view3D_contrastEnhancement->setTickPosition(QSlider::TicksBelow);
    // Puts a tick at every tenth value, 0 to 90. The interval shows only because a tick position
    // is set; by default a QSlider draws no ticks.
    sl_view3D_contrastEnhancement->setTickInterval(10);
    cb_view3D_antialiasing = addRow<QComboBox>(p, g, 1, "Antialiasing:", "cb_view3D_antialiasing");
    addItems(cb_view3D_antialiasing,
             {QT_TRANSLATE_NOOP("ProjectSettingForm", "1x"), QT_TRANSLATE_NOOP("ProjectSettingForm", "2x"),
              QT_TRANSLATE_NOOP("ProjectSettingForm", "4x"), QT_TRANSLATE_NOOP("ProjectSettingForm", "8x")});
    // Selects 4x, the third entry, and therefore has to follow addItems.
    cb_view3D_antialiasing->setCurrentIndex(2);
    sb_view3D_vecLineWidth = addRow<QDoubleSpinBox>(p, g, 2, "Line width:", "sb_view3D_vecLineWidth", "[px]");
    sb_view3D_vecLineWidth->setDecimals(1);
    sb_view3D_vecLineWidth->setRange(1.0, 20.0);
    // One step from the initial 1.5 leads to 2.0 or down to 1.0, which is the minimum.
    sb_view3D_vecLineWidth->setSingleStep(0.5);
    sb_view3D_vecLineWidth->setValue(1.5);
    // Each entry carries the address of a member pointer, so the loop can store the created button
    // in that member. A new colour needs one more entry here and a member in the form.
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
    // Rows 0 to 2 are taken by contrast, antialiasing and line width. The four colours use rows 3
    // to 6, and row ends at 7, where the sky dome goes.
    int row = 3;
    for (const auto &c : colours) {
        label(p, g, row, c.label);
        *c.button = colorButton(p, c.name);
        // The button sits in a small layout with an expanding spacer, which keeps it at the left
        // instead of stretching it over the column.
        auto *cell = new QHBoxLayout();
        cell->addWidget(*c.button);
        cell->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
        g->addLayout(cell, row, 1);
        ++row;
    }
    // Has to follow the loop, since pb_view3D_vbackcolor is null until then. The font is a copy,
    // so the changes reach the button only through setFont.
    QFont normal = pb_view3D_vbackcolor->font();
    normal.setBold(false);
    normal.setWeight(50);
    pb_view3D_vbackcolor->setFont(normal);
    label(p, g, row, "Sky dome:");
    auto *sky = new QHBoxLayout();
    le_view3D_skydome = make<QLineEdit>(p, "le_view3D_skydome");
    // Typing is blocked, so the text changes only through code. A path set with setText still
    // shows.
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
    cb_view3D_pointSizeMode = addRow<QComboBox>(p, g, 0, "Point visualization:", "cb_view3D_pointSizeMode");
    addItems(cb_view3D_pointSizeMode,
             {QT_TRANSLATE_NOOP("ProjectSettingForm", "Fixed"), QT_TRANSLATE_NOOP("ProjectSettingForm", "Adaptive")});
    sb_view3D_pointSize = addRow<QDoubleSpinBox>(p, g, 1, "Point size:", "sb_view3D_pointSize", "[px]");
    // With no decimals the box handles whole pixels, although value() still returns a double.
    sb_view3D_pointSize->setDecimals(0);
    sb_view3D_pointSize->setRange(1.0, 100.0);
    sb_view3D_pointSize->setValue(1.0);
    cb_view3D_colorMode = addRow<QComboBox>(p, g, 2, "Color mode:", "cb_view3D_colorMode");
    addItems(cb_view3D_colorMode,
             {QT_TRANSLATE_NOOP("ProjectSettingForm", "Reflectivity"), QT_TRANSLATE_NOOP("ProjectSettingForm", "Color"),
              QT_TRANSLATE_NOOP("ProjectSettingForm", "Indexed"),
              QT_TRANSLATE_NOOP("ProjectSettingForm", "Z - color coding")});
    sb_view3D_pointNumber = addRow<QSpinBox>(p, g, 3, "Number of points:", "sb_view3D_pointNumber", "[#]");
    // The suffix is display text and not part of value(). Its leading space separates it from the
    // number and belongs to the translation key.
    sb_view3D_pointNumber->setSuffix(tr(" Million"));
    sb_view3D_pointNumber->setRange(1, 100);
    sb_view3D_pointNumber->setValue(20);
    // Takes the spare height of the right column in row 3, so the three groups above keep their
    // size.
    outer->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding), 3, 1);
}

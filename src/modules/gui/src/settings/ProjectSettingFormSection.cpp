// The Layouts/Section/Space Warp page of the settings form.
#include "settings/FormHelpers.h"
#include "settings/ProjectSettingForm.h"
#include "settings/SettingsLists.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSlider>
#include <QSpacerItem>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

void mixingPair(QWidget *p, QGridLayout *g, int row, const char *text, QSlider *&slider, const char *sliderName,
                QSpinBox *&spin, const char *spinName, bool minimumWidth)
{
    using namespace settingsform;
    label(p, g, row, text);
    auto *pair = new QHBoxLayout();
    slider = make<QSlider>(p, sliderName);
    slider->setOrientation(Qt::Horizontal);
    slider->setRange(0, 100);
    slider->setTracking(true);
    slider->setTickPosition(QSlider::TicksBelow);
    if (minimumWidth) {
        slider->setMinimumWidth(100);
    }
    spin = make<QSpinBox>(p, spinName);
    spin->setRange(0, 100);
    pair->addWidget(slider);
    pair->addWidget(spin);
    g->addLayout(pair, row, 1);
    label(p, g, row, "%", 2);
}

} // namespace

void ProjectSettingForm::setupSectionTab()
{
    using namespace settingsform;
    auto *outer = new QHBoxLayout(layouttab);
    auto *left = new QVBoxLayout();
    auto *right = new QVBoxLayout();
    outer->addLayout(left);
    outer->addLayout(right);

    PROCLAYOUTGB = boldGroup(layouttab, "PROCLAYOUTGB", "Processing");
    left->addWidget(PROCLAYOUTGB);
    auto *g = new QGridLayout(PROCLAYOUTGB);
    QWidget *p = PROCLAYOUTGB;
    label(p, g, 0, "Minimum scan radius:");
    cB_minRadius = make<QComboBox>(p, "cB_minRadius");
    addTexts(cB_minRadius, settingslists::minRadiusItems());
    g->addWidget(cB_minRadius, 0, 1);
    label(p, g, 1, "Maximum scan radius:");
    cB_maxRadius = make<QComboBox>(p, "cB_maxRadius");
    addTexts(cB_maxRadius, settingslists::maxRadiusItems());
    g->addWidget(cB_maxRadius, 1, 1);
    mixingPair(p, g, 2, "Reflectivity:", sl_reflectivity, "sl_reflectivity", sp_reflectivity, "sp_reflectivity",
               true);
    mixingPair(p, g, 3, "Color:", sl_color, "sl_color", sp_color, "sp_color", false);
    label(p, g, 4, "Amplifying:");
    sb_amplifying = make<QDoubleSpinBox>(p, "sb_amplifying");
    sb_amplifying->setDecimals(0);
    sb_amplifying->setRange(-1000.0, 1000.0);
    sb_amplifying->setSingleStep(1.0);
    sb_amplifying->setToolTip(tr("Increase to make weak structures more visible."));
    g->addWidget(sb_amplifying, 4, 1);
    label(p, g, 4, "[-]", 2);
    label(p, g, 5, "Tile size:");
    cb_tileSize = make<QComboBox>(p, "cb_tileSize");
    addItems(cb_tileSize, {"1000", "2000", "5000", "10000"});
    g->addWidget(cb_tileSize, 5, 1);
    label(p, g, 5, "[px]", 2);
    label(p, g, 6, "Process Delta:");
    cb_section_delta = make<QCheckBox>(p, "cb_section_delta");
    g->addWidget(cb_section_delta, 6, 1);
    label(p, g, 7, "Process PDF:");
    cb_section_PDF = make<QCheckBox>(p, "cb_section_PDF");
    g->addWidget(cb_section_PDF, 7, 1);
    label(p, g, 8, "Merge:");
    cb_merge = make<QCheckBox>(p, "cb_merge");
    cb_merge->setText(tr("Create merge job"));
    cb_merge->setEnabled(false);
    g->addWidget(cb_merge, 8, 1);
    le_automergeExt = make<QLineEdit>(p, "le_automergeExt");
    le_automergeExt->setText(tr("_AutoMerger"));
    g->addWidget(le_automergeExt, 9, 1);
    label(p, g, 11, "Worker threads:");
    sb_worker = make<QSpinBox>(p, "sb_worker");
    sb_worker->setRange(1, 256);
    g->addWidget(sb_worker, 11, 1);
    label(p, g, 11, "[#]", 2);
    label(p, g, 12, "Name prefix:");
    cb_nameprefix = make<QCheckBox>(p, "cb_nameprefix");
    cb_nameprefix->setText(tr("Use name prefix for result files"));
    g->addWidget(cb_nameprefix, 12, 1);

    ColorSetting = boldGroup(layouttab, "ColorSetting", "CAD");
    left->addWidget(ColorSetting);
    g = new QGridLayout(ColorSetting);
    p = ColorSetting;
    label(p, g, 1, "Background color:")->setAlignment(Qt::AlignLeading | Qt::AlignLeft | Qt::AlignTop);
    cB_backcolor = make<QComboBox>(p, "cB_backcolor");
    addItems(cB_backcolor, {QT_TRANSLATE_NOOP("ProjectSettingForm", "White"),
                            QT_TRANSLATE_NOOP("ProjectSettingForm", "Black"),
                            QT_TRANSLATE_NOOP("ProjectSettingForm", "White-Transparent"),
                            QT_TRANSLATE_NOOP("ProjectSettingForm", "Black-Transparent")});
    g->addWidget(cB_backcolor, 1, 1);
    label(p, g, 2, "Image file format:")->setAlignment(Qt::AlignLeading | Qt::AlignLeft | Qt::AlignVCenter);
    cB_imgType = make<QComboBox>(p, "cB_imgType");
    addItems(cB_imgType, {"PNG", "JPG", "TIFF", "BMP", "WEBP"});
    g->addWidget(cB_imgType, 2, 1);
    label(p, g, 3, "Projection");
    cB_spezial = make<QComboBox>(p, "cB_spezial");
    addItems(cB_spezial, {QT_TRANSLATE_NOOP("ProjectSettingForm", "3D"),
                          QT_TRANSLATE_NOOP("ProjectSettingForm", "Planar"),
                          QT_TRANSLATE_NOOP("ProjectSettingForm", "Planar & Origin")});
    g->addWidget(cB_spezial, 3, 1);
    label(p, g, 4, "Unit:");
    cb_dxfunit = make<QComboBox>(p, "cb_dxfunit");
    addUnitItems(cb_dxfunit);
    g->addWidget(cb_dxfunit, 4, 1);
    g->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding), 5, 1);

    const struct {
        QGroupBox **group;
        const char *groupName;
        const char *title;
        QComboBox **box;
        const char *boxName;
    } resolutions[] = {
        {&groupBox_21, "groupBox_21", QT_TRANSLATE_NOOP("ProjectSettingForm", "Processing handheld"), &cb_hand_res,
         "cb_hand_res"},
        {&groupBox_4, "groupBox_4", QT_TRANSLATE_NOOP("ProjectSettingForm", "Processing terrestrial"), &cb_terr_res,
         "cb_terr_res"},
        {&groupBox_3, "groupBox_3", QT_TRANSLATE_NOOP("ProjectSettingForm", "Processing drone/mobile mapping"),
         &cb_mobil_res, "cb_mobil_res"},
        {&groupBox_5, "groupBox_5", QT_TRANSLATE_NOOP("ProjectSettingForm", "Processing airborne"),
         &cb_airborne_res, "cb_airborne_res"},
        {&groupBox_27, "groupBox_27", QT_TRANSLATE_NOOP("ProjectSettingForm", "Processing Brevask"),
         &cb_brevask_res, "cb_brevask_res"},
        {&groupBox_navvis, "groupBox_navvis", QT_TRANSLATE_NOOP("ProjectSettingForm", "Processing NavVis"),
         &cb_navvis_res, "cb_navvis_res"},
    };
    for (const auto &r : resolutions) {
        *r.group = boldGroup(layouttab, r.groupName, r.title);
        right->addWidget(*r.group);
        auto *grid = new QGridLayout(*r.group);
        label(*r.group, grid, 0, "Image resolution:");
        *r.box = make<QComboBox>(*r.group, r.boxName);
        addTexts(*r.box, settingslists::resolutionItems());
        grid->addWidget(*r.box, 0, 1);
    }
    right->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    left->addStretch();
}

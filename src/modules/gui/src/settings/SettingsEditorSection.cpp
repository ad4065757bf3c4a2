// The Layouts/Section/Space Warp page of the settings dock: its loader,
// change slot and Apply keys.
#include "settings/SettingsEditor.h"

#include "config/ConfigFileHandler.h"
#include "defs/Constants.h"
#include "defs/EnumTexts.h"
#include "defs/Units.h"
#include "messages/StandardMessages.h"
#include "settings/SettingsLists.h"
#include "settings/SettingsLoad.h"
#include "settings/UnitNames.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDebug>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QSlider>
#include <QSpinBox>

#include <vector>

namespace {

// The resolution boxes, their keys and the index below which the
// resolution is finer than the scanner kind's accuracy (0: never warns).
struct Resolution {
    // A pointer to member, not to a widget: the table can be constant and built before any form
    // exists, and each use names the form itself, as in f.*r.box.
    QComboBox *ProjectSettingForm::*box;
    const char *key;
    // Compared with the current index by the change slot. With 4, indexes 0 to 3 raise the message
    // and index 4 is the first that does not.
    int warnBelow;
};

// The loader, its connections and the Apply writer loop over this table, so a new row is picked up
// there without further code. The list of blocked widgets in preferencesChangedSection names the
// boxes one by one and has to be extended by hand.
const Resolution kResolutions[] = {
    {&ProjectSettingForm::cb_terr_res, "TileResolution", 4},
    {&ProjectSettingForm::cb_hand_res, "TileResolutionHandheld", 0},
    {&ProjectSettingForm::cb_mobil_res, "TileResolutionMobil", 8},
    {&ProjectSettingForm::cb_airborne_res, "TileResolutionAirborne", 11},
    {&ProjectSettingForm::cb_brevask_res, "TileResolutionBrevask", 4},
    {&ProjectSettingForm::cb_navvis_res, "TileResolutionNavvis", 4},
};

// The position here is the index in cB_backcolor, for loading and for storing. Entries 2 and 3
// have alpha 0, and the change slot tests for transparency with index >= 2, so the opaque colours
// must stay in front.
const QColor kBackgrounds[] = {QColor(255, 255, 255, 255), QColor(0, 0, 0, 255), QColor(255, 255, 255, 0),
                               QColor(0, 0, 0, 0)};

// Lists the suffixes in format order, so that a position in the list is also the number
// writeSectionCadKeys hands back to imageFormat2Suffix.
QStringList imageSuffixes()
{
    QStringList suffixes;
    for (int i = 0; i < 5; ++i) {
        suffixes << qvdefs::imageFormat2Suffix(i);
    }
    return suffixes;
}

} // namespace

// Fills the fields from the configuration first and connects them afterwards, so showing stored
// values does not reach preferencesChangedSection and cannot raise its message or write keys.
void SettingsEditor::loadSectionPage()
{
    // A second run would connect each signal again, making the slot run twice per change, and
    // would replace edits not yet applied with the stored values.
    if (loadedPages.contains(PageSection)) {
        return;
    }
    auto config = ConfigFileHandler::getInstance();
    ProjectSettingForm &f = ui;
    using namespace settingsload;

    selectValue(f.cB_minRadius, "Section_MinScanPointDistance", qvdefs::ScanRangeMinValues,
                config->getDouble(QStringLiteral("Section_MinScanPointDistance"), 0.0));
    selectValue(f.cB_maxRadius, "ScanRange", qvdefs::ScanRangeMaxValues,
                config->getDouble(QStringLiteral("ScanRange"), 30.0));
    // The key holds a fraction, the field a whole percentage. Rounding matters: 0.29 * 100.0 is
    // slightly below 29 in floating point and would be cut to 28. The result is then limited to
    // 0..100.
    const int reflectivity = clampInt(
        "IntensityMixing", qRound64(config->getDouble(QStringLiteral("IntensityMixing"), 0.0) * 100.0), 0, 100);
    // Slider and spin box show the same number. The slot that keeps them in step is not connected
    // yet, so both are set here.
    f.sl_reflectivity->setValue(reflectivity);
    f.sp_reflectivity->setValue(reflectivity);
    const int color =
        clampInt("ColorMixing", qRound64(config->getDouble(QStringLiteral("ColorMixing"), 0.0) * 100.0), 0, 100);
    f.sl_color->setValue(color);
    f.sp_color->setValue(color);
    f.sb_amplifying->setValue(
        clampDouble("Section_Amplifying", config->getDouble(QStringLiteral("Section_Amplifying"), 0.0), -1000.0, 1000.0));
    selectValue(f.cb_tileSize, "TilePixel", toDoubles(qvdefs::TilePixelSizes),
                double(config->getLong(QStringLiteral("TilePixel"), 1000)));
    f.cb_section_delta->setChecked(config->getBool(QStringLiteral("Section_Delta"), false));
    f.cb_section_PDF->setChecked(config->getBool(QStringLiteral("Section_PDF"), false));
    f.cb_merge->setChecked(config->getBool(QStringLiteral("AutoMerge"), false));
    f.le_automergeExt->setText(config->getQString(QStringLiteral("AutoMergeExtension"), QStringLiteral("_AutoMerger")));
    f.sb_worker->setValue(clampInt("Section_WorkerThreads",
                                   config->getLong(QStringLiteral("Section_WorkerThreads"), 1), 1, 256));
    f.cb_nameprefix->setChecked(config->getBool(QStringLiteral("Section_NamePrefix"), false));

    const QColor background = config->getQColor(QStringLiteral("Section_BackGroundColor"), kBackgrounds[0]);
    // Stays -1 when the stored colour is none of the four. The comparison includes alpha, so
    // opaque white gives 0 and transparent white gives 2; the name passed on below carries alpha
    // for the same reason.
    int backgroundIndex = -1;
    for (int i = 0; i < 4; ++i) {
        backgroundIndex = kBackgrounds[i] == background ? i : backgroundIndex;
    }
    selectIndex(f.cB_backcolor, "Section_BackGroundColor", backgroundIndex, background.name(QColor::HexArgb));
    selectText(f.cB_imgType, "ImageType", imageSuffixes(),
               config->getQString(QStringLiteral("ImageType"), QStringLiteral("png")));
    // Just the first three names are matched against the box. The slice starts at 0, so its
    // indexes also fit the full list used when storing.
    selectText(f.cB_spezial, "ForceProjection", qvdefs::ForceProjectionNames.mid(0, 3),
               config->getQString(QStringLiteral("ForceProjection"), qvdefs::ForceProjectionNames.at(0)));
    selectText(f.cb_dxfunit, "DXFUnit", unitNames(), config->getQString(QStringLiteral("DXFUnit"), QStringLiteral("meter")));
    for (const Resolution &r : kResolutions) {
        selectValue(f.*r.box, r.key, settingslists::resolutionValues(),
                    config->getDouble(QLatin1String(r.key), 0.005));
    }

    // Connected are the fields that need a reaction at once: a warning, a partner to adjust or a
    // key to store. The others, such as the radii, tile size and DXF unit, are read when the Apply
    // keys are written.
    const auto slot = &SettingsEditor::preferencesChangedSection;
    for (const Resolution &r : kResolutions) {
        connect(f.*r.box, qOverload<int>(&QComboBox::currentIndexChanged), this, slot);
    }
    connect(f.sl_reflectivity, &QSlider::valueChanged, this, slot);
    connect(f.sp_reflectivity, qOverload<int>(&QSpinBox::valueChanged), this, slot);
    connect(f.sl_color, &QSlider::valueChanged, this, slot);
    connect(f.sp_color, qOverload<int>(&QSpinBox::valueChanged), this, slot);
    connect(f.cB_backcolor, qOverload<int>(&QComboBox::currentIndexChanged), this, slot);
    connect(f.cB_imgType, qOverload<int>(&QComboBox::currentIndexChanged), this, slot);
    connect(f.cb_merge, &QCheckBox::toggled, this, slot);
    connect(f.sb_worker, qOverload<int>(&QSpinBox::valueChanged), this, slot);
    connect(f.cb_nameprefix, &QCheckBox::toggled, this, slot);

    loadedPages.insert(PageSection);
}

// Reacts to one edited field, found through sender(). It keeps background and image type
// compatible, warns about fine resolutions and mirrors slider and spin box. Three fields are
// stored right away; the rest wait for the two write methods below.
void SettingsEditor::preferencesChangedSection()
{
    // Null when the method is called directly instead of through a signal; there is then no edited
    // field to handle.
    QObject *s = sender();
    if (!s) {
        return;
    }
    auto config = ConfigFileHandler::getInstance();
    ProjectSettingForm &f = ui;
    // Held until the method returns, by whichever path. Without them, setting a partner field
    // below would enter this slot again with that partner as sender.
    std::vector<std::unique_ptr<QSignalBlocker>> blockers;
    for (QObject *o : std::initializer_list<QObject *>{
             f.cb_hand_res, f.cb_terr_res, f.cb_mobil_res, f.cb_airborne_res, f.cb_brevask_res, f.cb_navvis_res,
             f.sl_reflectivity, f.sp_reflectivity, f.sl_color, f.sp_color, f.cB_backcolor, f.cB_imgType, f.cb_merge,
             f.sb_worker, f.cb_nameprefix}) {
        blockers.push_back(std::make_unique<QSignalBlocker>(o));
    }

    // A transparent background goes only with image type 0, so choosing one moves the type there.
    if (s == f.cB_backcolor && f.cB_backcolor->currentIndex() >= 2) {
        qDebug().noquote() << "Reset Image Type because transparency";
        f.cB_imgType->setCurrentIndex(0);
    }
    // The opposite direction: with background 3 selected, choosing image type 1 sets the
    // background to 0, opaque white. The field the user touched last wins.
    if (s == f.cB_imgType && f.cB_imgType->currentIndex() != 0 && f.cB_backcolor->currentIndex() >= 2) {
        f.cB_backcolor->setCurrentIndex(0);
    }
    for (const Resolution &r : kResolutions) {
        // The message does not undo the choice: the box keeps its index, and
        // writeSectionResolutionKeys will store it. For the mobile box index 7 warns and index 8
        // does not.
        if (s == f.*r.box && (f.*r.box)->currentIndex() < r.warnBelow) {
            auto messages = StandardMessages::getInstance();
            messages->showMessage(128, this, {});
            messages->finalize(128);
            return;
        }
    }
    // Each pair is copied from the edited half to the other. No key is written here;
    // writeSectionCadKeys later takes the value from the slider, which is why the spin box must be
    // mirrored into it.
    if (s == f.sl_reflectivity) {
        f.sp_reflectivity->setValue(f.sl_reflectivity->value());
    } else if (s == f.sp_reflectivity) {
        f.sl_reflectivity->setValue(f.sp_reflectivity->value());
    } else if (s == f.sl_color) {
        f.sp_color->setValue(f.sl_color->value());
    } else if (s == f.sp_color) {
        f.sl_color->setValue(f.sp_color->value());
    } else if (s == f.cb_merge) {
        config->setBool(QStringLiteral("AutoMerge"), f.cb_merge->isChecked());
    } else if (s == f.sb_worker) {
        config->setLong(QStringLiteral("Section_WorkerThreads"), f.sb_worker->value());
    } else if (s == f.cb_nameprefix) {
        config->setBool(QStringLiteral("Section_NamePrefix"), f.cb_nameprefix->isChecked());
    }
}

// Stores numbers, not box indexes. Each list used here must be the one the loader selected from,
// or an index would stand for another value after reloading.
void SettingsEditor::writeSectionResolutionKeys(ConfigFileHandler &config)
{
    ProjectSettingForm &f = ui;
    using settingsload::toDoubles;
    using settingsload::valueAt;
    // Table order: terrestrial, handheld, mobile, airborne, Brevask, NavVis.
    for (const Resolution &r : kResolutions) {
        valueAt(settingslists::resolutionValues(), f.*r.box,
                [&](double v) { config.setDouble(QLatin1String(r.key), v); });
    }
    valueAt(qvdefs::ScanRangeMinValues, f.cB_minRadius,
            [&](double v) { config.setDouble(QStringLiteral("Section_MinScanPointDistance"), v); });
    valueAt(qvdefs::ScanRangeMaxValues, f.cB_maxRadius,
            [&](double v) { config.setDouble(QStringLiteral("ScanRange"), v); });
    // The list is handled as doubles to share the lookup, but the key is read with getLong, hence
    // the conversion back to an integer.
    valueAt(toDoubles(qvdefs::TilePixelSizes), f.cb_tileSize,
            [&](double v) { config.setLong(QStringLiteral("TilePixel"), qint64(v)); });
    config.setDouble(QStringLiteral("Section_Amplifying"), f.sb_amplifying->value());
}

void SettingsEditor::writeSectionCadKeys(ConfigFileHandler &config)
{
    ProjectSettingForm &f = ui;
    const QStringList units = unitNames();
    // Without a selection the stored unit is left alone. An index beyond the list falls back to
    // the first unit.
    if (f.cb_dxfunit->currentIndex() >= 0) {
        config.setQString(QStringLiteral("DXFUnit"), units.value(f.cb_dxfunit->currentIndex(), units.first()));
    }
    const int background = f.cB_backcolor->currentIndex();
    // Guards the array access and keeps the stored colour when the box has no selection, as after
    // loading a colour outside the table.
    if (background >= 0 && background < 4) {
        config.setQColor(QStringLiteral("Section_BackGroundColor"), kBackgrounds[background]);
    }
    // Reverses the loader's scaling: 35 on the slider is stored as 0.35 and comes back as 35.
    config.setDouble(QStringLiteral("ColorMixing"), f.sl_color->value() / 100.0);
    config.setDouble(QStringLiteral("IntensityMixing"), f.sl_reflectivity->value() / 100.0);
    if (f.cB_imgType->currentIndex() >= 0) {
        config.setQString(QStringLiteral("ImageType"), qvdefs::imageFormat2Suffix(f.cB_imgType->currentIndex()));
    }
    // The full name list is passed although the loader matched three; the positions of those three
    // are the same in both.
    settingsload::storeText(config, QStringLiteral("ForceProjection"), qvdefs::ForceProjectionNames, f.cB_spezial);
    config.setQString(QStringLiteral("AutoMergeExtension"), f.le_automergeExt->text().trimmed());
    config.setBool(QStringLiteral("Section_Delta"), f.cb_section_delta->isChecked());
    config.setBool(QStringLiteral("Section_PDF"), f.cb_section_PDF->isChecked());
}

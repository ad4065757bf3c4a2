// The Sketch/Panorama page of the settings dock: its loader, change slot and
// Apply keys.
#include "settings/SettingsEditor.h"

#include "InitQuarvind.h"
#include "config/ConfigFileHandler.h"
#include "defs/Constants.h"
#include "elements/ElementScan.h"
#include "widgets/FileChooser.h"
#include "settings/SettingsLists.h"
#include "settings/SettingsLoad.h"
#include "widgets/QMultiComboBox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDebug>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSpinBox>

namespace {

// The layer bits of the rendering items, in item order.
const quint64 kRenderingBits[] = {0x100000, 0x200000, 0x1000000};

} // namespace

void SettingsEditor::loadSketchPage()
{
    if (loadedPages.contains(PageSketch)) {
        return;
    }
    auto config = ConfigFileHandler::getInstance();
    ProjectSettingForm &f = ui;
    using namespace settingsload;

    f.sb_pointinterpolation->setValue(clampDouble(
        "Sketch_PointInterpolation", config->getDouble(QStringLiteral("Sketch_PointInterpolation"), 0.0) * 100.0,
        f.sb_pointinterpolation->minimum(), f.sb_pointinterpolation->maximum()));
    f.cb_pointPrec->setCurrentIndex(
        clampInt("Point3DPrecision", config->getLong(QStringLiteral("Point3DPrecision"), 4), 0, 4));
    fillPointText(f.cb_3DPointText);
    f.cb_hp_multiview->setChecked(config->getBool(QStringLiteral("Sketch_PointMultiView"), false));
    f.cb_panoplanar->setChecked(config->getBool(QStringLiteral("PanoramaOpenPlanar"), true));
    fillLayerChoice(f.cb_selectlayer);
    f.cb_backgroundloader->setChecked(config->getBool(QStringLiteral("ScanBackGroundLoader"), true));
    f.sb_visPanoDist->setValue(clampDouble(
        "PanoramaVisualScanDistance", config->getDouble(QStringLiteral("PanoramaVisualScanDistance"), 20.0), 0.0,
        10000.0));

    const QStringList words = config->getQString(QStringLiteral("PanoramaRenderTypes"), QString())
                                  .split(QLatin1Char(','), Qt::SkipEmptyParts);
    for (int i = 0; i < 3; ++i) {
        const QString word = ElementScan::renderTypesToString(int(kRenderingBits[i]));
        f.cb_vrendering->setItemChecked(i, words.contains(word));
    }
    const int rows = clampInt("PanoramaMaxRows", config->getLong(QStringLiteral("PanoramaMaxRows"), 4000), 100, 10000);
    const int columns =
        clampInt("PanoramaMaxColumns", config->getLong(QStringLiteral("PanoramaMaxColumns"), 8000), 200, 20000);
    f.sb_vpanoMaxRows->setValue(rows);
    f.sb_vpanoMaxCols->setValue(columns);
    f.sb_vpanoPointSize->setValue(clampDouble(
        "PanoramaPointSize", config->getDouble(QStringLiteral("PanoramaPointSize"), 0.01) * 1000.0, 0.0, 1000000.0));
    selectValue(f.cB_minRadiusVirtual, "PanoramaMinScanPointDistance", qvdefs::ScanRangeMinValues,
                config->getDouble(QStringLiteral("PanoramaMinScanPointDistance"), 0.0));
    selectValue(f.cB_maxRadiusVirtual, "PanoramaMaxScanPointDistance", qvdefs::ScanRangeMaxValues,
                config->getDouble(QStringLiteral("PanoramaMaxScanPointDistance"), 200.0));
    f.sb_singlepointpatchsize->setValue(clampDouble(
        "PanoramaSinglePointPatchSize",
        config->getDouble(QStringLiteral("PanoramaSinglePointPatchSize"), 0.0) * 1000.0, 0.0, 1000000.0));
    f.sb_fillpatchsize->setValue(clampDouble(
        "PanoramaFillPatchSize", config->getDouble(QStringLiteral("PanoramaFillPatchSize"), 0.0) * 1000.0, 0.0,
        10000000.0));
    f.le_image->setText(config->getQString(QStringLiteral("PanoramaBackgroundImage"), QString()));
    loadDepthRamp(f.cr_panoDistance, f.pb_panodistance);

    const auto slot = &SettingsEditor::preferencesChangedSketch;
    connect(f.cb_textvisibility_3dpoints, &QCheckBox::toggled, this, slot);
    connect(f.cb_pointPrec, qOverload<int>(&QComboBox::currentIndexChanged), this, slot);
    connect(f.cb_hp_multiview, &QCheckBox::toggled, this, slot);
    connect(f.cb_vrendering, &QMultiComboBox::itemChanged, this, slot);
    connect(f.pb_image, &QPushButton::clicked, this, slot);
    connect(f.cb_panoplanar, &QCheckBox::toggled, this, slot);
    connect(f.cb_backgroundloader, &QCheckBox::toggled, this, slot);
    connect(f.cb_selectlayer, qOverload<int>(&QComboBox::currentIndexChanged), this, slot);
    // A typed number counts when the typing ends, so "2001" is not evened
    // digit by digit; the arrows count at once.
    f.sb_vpanoMaxCols->setKeyboardTracking(false);
    f.sb_vpanoMaxRows->setKeyboardTracking(false);
    connect(f.sb_vpanoMaxCols, qOverload<int>(&QSpinBox::valueChanged), this, slot);
    connect(f.sb_vpanoMaxRows, qOverload<int>(&QSpinBox::valueChanged), this, slot);
    connect(f.cb_3DPointText, &QMultiComboBox::itemChanged, this, slot);

    loadedPages.insert(PageSketch);
}

void SettingsEditor::preferencesChangedSketch()
{
    QObject *s = sender();
    if (!s) {
        return;
    }
    auto config = ConfigFileHandler::getInstance();
    ProjectSettingForm &f = ui;
    const QSignalBlocker rowsBlocker(f.sb_vpanoMaxRows);
    const QSignalBlocker colsBlocker(f.sb_vpanoMaxCols);

    if (s == f.cb_textvisibility_3dpoints || s == f.cb_pointPrec || s == f.cb_hp_multiview) {
        const QSignalBlocker blocker(f.cb_textvisibility_3dpoints);
        writeHeightPoints(f.cb_pointPrec->currentIndex(), f.cb_hp_multiview->isChecked(),
                          f.cb_textvisibility_3dpoints->isChecked(), true);
    } else if (s == f.cb_vrendering) {
        int bits = 0;
        for (int i = 0; i < 3 && i < f.cb_vrendering->count(); ++i) {
            bits |= f.cb_vrendering->itemCheckState(i).toBool() ? int(kRenderingBits[i]) : 0;
        }
        config->setQString(QStringLiteral("PanoramaRenderTypes"), ElementScan::renderTypesToString(bits));
    } else if (s == f.pb_image) {
        const QString current = f.le_image->text().trimmed();
        const QString folder =
            current.isEmpty() ? programImageFolder() : QFileInfo(resolveProgramPath(current)).absolutePath();
        const QString path =
            filechooser::openFile(this, tr("Open Image File"), folder, InitQuarvind::getImageFileFilter());
        f.le_image->setText(path);
        config->setQString(QStringLiteral("PanoramaBackgroundImage"), path);
    } else if (s == f.cb_panoplanar || s == f.cb_backgroundloader || s == f.cb_selectlayer) {
        writePanoramaOpening(f.cb_panoplanar->isChecked(), f.cb_backgroundloader->isChecked(),
                             f.cb_selectlayer->currentIndex(), s == f.cb_selectlayer);
    } else if (s == f.sb_vpanoMaxCols) {
        int columns = f.sb_vpanoMaxCols->value();
        columns += columns % 2;
        f.sb_vpanoMaxCols->setValue(columns);
        f.sb_vpanoMaxRows->setValue(columns / 2);
    } else if (s == f.sb_vpanoMaxRows) {
        f.sb_vpanoMaxCols->setValue(f.sb_vpanoMaxRows->value() * 2);
    } else if (s == f.cb_3DPointText) {
        writePointText(f.cb_3DPointText);
    }
}

void SettingsEditor::writeSketchKeys(ConfigFileHandler &config)
{
    ProjectSettingForm &f = ui;
    using settingsload::valueAt;
    config.setQString(QStringLiteral("PanoramaDepthColorMap"), depthRampText(f.cr_panoDistance));
    valueAt(qvdefs::ScanRangeMinValues, f.cB_minRadiusVirtual,
            [&](double v) { config.setDouble(QStringLiteral("PanoramaMinScanPointDistance"), v); });
    valueAt(qvdefs::ScanRangeMaxValues, f.cB_maxRadiusVirtual,
            [&](double v) { config.setDouble(QStringLiteral("PanoramaMaxScanPointDistance"), v); });
    config.setLong(QStringLiteral("PanoramaMaxColumns"), f.sb_vpanoMaxCols->value());
    config.setLong(QStringLiteral("PanoramaMaxRows"), f.sb_vpanoMaxRows->value());
    config.setDouble(QStringLiteral("PanoramaPointSize"), f.sb_vpanoPointSize->value() / 1000.0);
    config.setDouble(QStringLiteral("PanoramaSinglePointPatchSize"), f.sb_singlepointpatchsize->value() / 1000.0);
    config.setDouble(QStringLiteral("PanoramaFillPatchSize"), f.sb_fillpatchsize->value() / 1000.0);
    config.setDouble(QStringLiteral("PanoramaVisualScanDistance"), f.sb_visPanoDist->value());
}

void SettingsEditor::writeSketchInterpolation(ConfigFileHandler &config)
{
    config.setDouble(QStringLiteral("Sketch_PointInterpolation"), ui.sb_pointinterpolation->value() / 100.0);
}

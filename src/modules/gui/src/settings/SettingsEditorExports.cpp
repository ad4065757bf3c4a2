// The Web Export/Merger, Mesh/Volume and Pointcloud Export pages of the
// settings dock: loaders and Apply keys (their slots write nothing).
#include "settings/SettingsEditor.h"

#include "config/ConfigFileHandler.h"
#include "defs/Constants.h"
#include "settings/SettingsLists.h"
#include "settings/SettingsLoad.h"
#include "widgets/QMetricDoubleSpinBox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLineEdit>

void SettingsEditor::loadWebMergerPage()
{
    if (loadedPages.contains(PageWebMerger)) {
        return;
    }
    auto config = ConfigFileHandler::getInstance();
    ProjectSettingForm &f = ui;
    using namespace settingsload;

    // The template list has no source of names yet: the stored name is its
    // only item, so that Apply writes it back unchanged.
    const QString templateName = config->getQString(QStringLiteral("HTML-Template"), QString());
    f.cb_htmltemplate->clear();
    if (!templateName.isEmpty()) {
        f.cb_htmltemplate->addItem(templateName);
    }
    f.cb_webpano->setCurrentIndex(clampInt("WebExport_Pano", config->getLong(QStringLiteral("WebExport_Pano"), 1), 0, 3));
    f.sb_panooverlapping->setValue(clampDouble(
        "PanoramaOverlapping", config->getDouble(QStringLiteral("PanoramaOverlapping"), 5.0), 0.0, 100.0));
    f.sb_panocorrelation->setValue(clampDouble("PanoramaOverlappingCorrelation",
                                               config->getDouble(QStringLiteral("PanoramaOverlappingCorrelation"), 0.95),
                                               -1.0, 1.0));
    selectText(f.cb_pdfpaperformat, "PDF-Paperformat", qvdefs::PaperFormats.mid(0, f.cb_pdfpaperformat->count()),
               config->getQString(QStringLiteral("PDF-Paperformat"), qvdefs::PaperFormats.first()));
    selectValue(f.cb_pdfdpi, "PDF-PaperDPI", toDoubles(qvdefs::PaperDPIs.mid(0, f.cb_pdfdpi->count())),
                double(config->getLong(QStringLiteral("PDF-PaperDPI"), 75)));
    selectText(f.cb_pdf_backcolor, "PDF-Background", {QStringLiteral("white"), QStringLiteral("black")},
               config->getQString(QStringLiteral("PDF-Background"), QStringLiteral("white")));
    f.cb_pdfscanpos->setChecked(config->getBool(QStringLiteral("PDF-ScanPos"), true));
    f.cb_pdfscannames->setChecked(config->getBool(QStringLiteral("PDF-ScanNames"), true));
    f.cb_pdfscaninfo->setChecked(config->getBool(QStringLiteral("PDF-ScanInfo"), true));
    f.le_weblink->setText(config->getQString(QStringLiteral("WebExport_Link"), QString()));
    f.cb_cut->setChecked(config->getBool(QStringLiteral("Merger_Cut"), false));
    f.cb_scaler->setChecked(config->getBool(QStringLiteral("Merger_Scaler"), false));
    f.cb_grid->setChecked(config->getBool(QStringLiteral("Merger_Grid"), false));
    f.sb_scanMarkerSize->setValue(clampDouble(
        "Merger_ScanMarkerSize", config->getDouble(QStringLiteral("Merger_ScanMarkerSize"), 0.0), 0.0, 100.0));
    loadedPages.insert(PageWebMerger);
}

void SettingsEditor::loadMeshPage()
{
    if (loadedPages.contains(PageMesh)) {
        return;
    }
    ui.sb_meshacc->setValue(settingsload::clampDouble(
        "MeshAccuracy", ConfigFileHandler::getInstance()->getDouble(QStringLiteral("MeshAccuracy"), 0.1), 0.001,
        1000.0));
    loadedPages.insert(PageMesh);
}

void SettingsEditor::loadCloudExportPage()
{
    if (loadedPages.contains(PageCloudExport)) {
        return;
    }
    auto config = ConfigFileHandler::getInstance();
    ProjectSettingForm &f = ui;
    using namespace settingsload;
    selectValue(f.cb_pceRadius, "CloudExport_ScanRange", qvdefs::ScanRangeMaxValues,
                config->getDouble(QStringLiteral("CloudExport_ScanRange"), 50.0));
    selectText(f.cb_pceFilterType, "CloudExport_FilterType", qvdefs::CloudExportFilterTypes,
               config->getQString(QStringLiteral("CloudExport_FilterType"), qvdefs::CloudExportFilterTypes.first()));
    selectText(f.cb_pceFormat, "CloudExport_Format", qvdefs::CloudExportFormats.mid(0, f.cb_pceFormat->count()),
               config->getQString(QStringLiteral("CloudExport_Format"), QStringLiteral("rcp")));
    const QString separator = config->getQString(QStringLiteral("CloudExport_ASCIISeparator"), QStringLiteral(" "));
    selectIndex(f.cb_pceSeparator, "CloudExport_ASCIISeparator",
                separator == QLatin1String(",") ? 1 : (separator == QLatin1String(" ") ? 0 : -1), separator);
    loadedPages.insert(PageCloudExport);
}

void SettingsEditor::writeWebMergerKeys(ConfigFileHandler &config)
{
    ProjectSettingForm &f = ui;
    using settingsload::toDoubles;
    using settingsload::valueAt;
    config.setQString(QStringLiteral("HTML-Template"), f.cb_htmltemplate->currentText());
    config.setQString(QStringLiteral("WebExport_Link"), f.le_weblink->text());
    config.setLong(QStringLiteral("WebExport_Pano"), f.cb_webpano->currentIndex());
    config.setDouble(QStringLiteral("PanoramaOverlapping"), f.sb_panooverlapping->value());
    config.setDouble(QStringLiteral("PanoramaOverlappingCorrelation"), f.sb_panocorrelation->value());
    settingsload::storeText(config, QStringLiteral("PDF-Paperformat"), qvdefs::PaperFormats, f.cb_pdfpaperformat);
    valueAt(toDoubles(qvdefs::PaperDPIs), f.cb_pdfdpi,
            [&](double v) { config.setLong(QStringLiteral("PDF-PaperDPI"), qint64(v)); });
    config.setBool(QStringLiteral("PDF-ScanNames"), f.cb_pdfscannames->isChecked());
    config.setBool(QStringLiteral("PDF-ScanInfo"), f.cb_pdfscaninfo->isChecked());
    config.setBool(QStringLiteral("PDF-ScanPos"), f.cb_pdfscanpos->isChecked());
    if (f.cb_pdf_backcolor->currentIndex() >= 0) {
        config.setQString(QStringLiteral("PDF-Background"),
                          f.cb_pdf_backcolor->currentIndex() == 0 ? QStringLiteral("white") : QStringLiteral("black"));
    }
    config.setBool(QStringLiteral("Merger_Cut"), f.cb_cut->isChecked());
    config.setBool(QStringLiteral("Merger_Scaler"), f.cb_scaler->isChecked());
    config.setBool(QStringLiteral("Merger_Grid"), f.cb_grid->isChecked());
    config.setDouble(QStringLiteral("Merger_ScanMarkerSize"), f.sb_scanMarkerSize->value());
}

void SettingsEditor::writeMeshKeys(ConfigFileHandler &config)
{
    config.setDouble(QStringLiteral("MeshAccuracy"), ui.sb_meshacc->value());
}

void SettingsEditor::writeCloudExportKeys(ConfigFileHandler &config)
{
    ProjectSettingForm &f = ui;
    settingsload::valueAt(qvdefs::ScanRangeMaxValues, f.cb_pceRadius,
                          [&](double v) { config.setDouble(QStringLiteral("CloudExport_ScanRange"), v); });
    settingsload::storeText(config, QStringLiteral("CloudExport_FilterType"), qvdefs::CloudExportFilterTypes,
                            f.cb_pceFilterType);
    settingsload::storeText(config, QStringLiteral("CloudExport_Format"), qvdefs::CloudExportFormats, f.cb_pceFormat);
    if (f.cb_pceSeparator->currentIndex() >= 0) {
        config.setQString(QStringLiteral("CloudExport_ASCIISeparator"),
                          f.cb_pceSeparator->currentIndex() == 1 ? QStringLiteral(",") : QStringLiteral(" "));
    }
}

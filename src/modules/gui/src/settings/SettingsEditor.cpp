#include "settings/SettingsEditor.h"

#include "config/ConfigFileHandler.h"
#include "messages/StandardMessages.h"
#include "settings/ConfigSave.h"
#include "shortcuts/QShortCutWidget.h"

#include <QCloseEvent>
#include <QComboBox>
#include <QDebug>
#include <QPushButton>
#include <QSignalBlocker>
#include <QTabWidget>
#include <QTimer>

SettingsEditor::SettingsEditor(QWidget *parent)
    : QDockWidget(parent)
{
    ui.setupUi(this);

    // This edition shows the viewer-edition General page only; the other
    // pages stay alive, hidden.
    while (ui.tabs->count() > 0) {
        ui.tabs->removeTab(0);
    }
    ui.tabs->addTab(ui.sharetab, tr("General"));
    loadShareGeneralPage();

    connect(ui.pb_prefapply, &QPushButton::pressed, this, &SettingsEditor::onApply);

    ui.tabs->setCurrentIndex(0);
    hide();
    setFloating(true);
    QTimer::singleShot(100, this, qOverload<>(&QWidget::update));
    adjustSize();
    // Connected last, so that the tab changes above do not reach the slot.
    connect(ui.tabs, &QTabWidget::currentChanged, this, &SettingsEditor::preferencesChangedShortCuts);
}

SettingsEditor::~SettingsEditor()
{
    memHold.clear();
}

void SettingsEditor::onApply()
{
    auto config = ConfigFileHandler::getInstance();
    writeProcessingKeys();
    ui.w_shortcuts->resetRecord();
    if (loadedPages.contains(PageExperimental)) {
        writeExperimentalKeys(*config);
    }
    saveConfiguration(this);
    ui.w_shortcuts->buildTable();
    hide();
}

void SettingsEditor::loadPage(Page page)
{
    switch (page) {
    case PageGeneral:
        loadGeneralPage();
        break;
    case PageGUI:
        loadGUIPage();
        break;
    case PageSection:
        loadSectionPage();
        break;
    case PageSketch:
        loadSketchPage();
        break;
    case PageWebMerger:
        loadWebMergerPage();
        break;
    case PageMesh:
        loadMeshPage();
        break;
    case PageCloudExport:
        loadCloudExportPage();
        break;
    case PageVectorizer:
        loadVectorizerPage();
        break;
    case PageExperimental:
        loadExperimentalPage();
        break;
    case PageRegistration:
        if (!loadedPages.contains(PageRegistration)) {
            loadRegistrationPage();
        }
        break;
    case PageShareGeneral:
        if (!loadedPages.contains(PageShareGeneral)) {
            loadShareGeneralPage();
        }
        break;
    default:
        qDebug().noquote() << "SettingsEditor: page" << page << "has no loader";
        break;
    }
}

void SettingsEditor::writeProcessingKeys()
{
    // The keys of each page are written only once its loader has filled
    // the page from the configuration: an unseen page holds form defaults.
    // Within that rule the keys go in the order of the key table.
    auto config = ConfigFileHandler::getInstance();
    const auto loaded = [this](Page page) { return loadedPages.contains(page); };
    if (loaded(PageGeneral)) {
        writeGeneralKeys(*config);
    }
    if (loaded(PageGUI)) {
        writeGUIKeys(*config);
    }
    if (loaded(PageSection)) {
        writeSectionResolutionKeys(*config);
    }
    if (loaded(PageGeneral)) {
        writeExportSwitches(*config);
    }
    if (loaded(PageSection)) {
        writeSectionCadKeys(*config);
    }
    if (loaded(PageWebMerger)) {
        writeWebMergerKeys(*config);
    }
    if (loaded(PageSketch)) {
        writeSketchKeys(*config);
    }
    if (loaded(PageMesh)) {
        writeMeshKeys(*config);
    }
    if (loaded(PageVectorizer)) {
        writeVectorizerKeys(*config);
    }
    if (loaded(PageSketch)) {
        writeSketchInterpolation(*config);
    }
    if (loaded(PageCloudExport)) {
        writeCloudExportKeys(*config);
    }
    if (loaded(PageRegistration)) {
        writeRegistrationKeys(*config);
    }
}

void SettingsEditor::preferencesChangedWebMerger()
{
    ConfigFileHandler::getInstance();
}

void SettingsEditor::preferencesChangedMesh()
{
    ConfigFileHandler::getInstance();
}

void SettingsEditor::preferencesChangedCloudExport()
{
    ConfigFileHandler::getInstance();
}

void SettingsEditor::preferencesChangedShortCuts(int index)
{
    if (index >= 0 && index == ui.tabs->indexOf(ui.shortcuttab)) {
        ui.w_shortcuts->buildTable();
    }
}

void SettingsEditor::enterEvent(QEvent *event)
{
    const QSignalBlocker blocker(ui.cb_cadLayer);
    const QString current = ui.cb_cadLayer->currentText();
    const QMap<QString, QVariant> layers =
        ConfigFileHandler::getInstance()->getQVariantMap(QStringLiteral("GeneralLayers2Colors"), {});
    ui.cb_cadLayer->clear();
    ui.cb_cadLayer->addItems(layers.keys());
    const int index = ui.cb_cadLayer->findText(current);
    if (index >= 0) {
        ui.cb_cadLayer->setCurrentIndex(index);
    }
    QWidget::enterEvent(event);
}

void SettingsEditor::closeEvent(QCloseEvent *event)
{
    onApply();
    hide();
    QDockWidget::closeEvent(event);
}

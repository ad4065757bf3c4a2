// The General page of the settings dock: its loader, change slot and Apply keys.
#include "settings/SettingsEditor.h"
#include "defs/ExportTypes.h"

#include "InitQuarvind.h"
#include "config/ConfigFileHandler.h"
#include "defs/Constants.h"
#include "widgets/FileChooser.h"
#include "messages/ModalAnswer.h"
#include "messages/StandardMessages.h"
#include "settings/SettingsColors.h"
#include "settings/SettingsLoad.h"
#include "widgets/QFileTypeSelection.h"
#include "widgets/QMetricDoubleSpinBox.h"

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDebug>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QStandardPaths>

namespace {

// Written as alpha, red, green, blue: alpha c0 is 192 of 255, on full red and blue. It has the
// same form as the HexArgb names the colour button stores, so one reader serves both.
const QString kNewLayerColor = QStringLiteral("#c0ff00ff");

// A missing name yields an empty text and so an invalid colour, as does text that Qt cannot read
// as a colour. Both turn into opaque black, so callers can paint the button without a test, even
// when no layer is selected.
QColor layerColorOrBlack(const QMap<QString, QVariant> &layers, const QString &name)
{
    const QColor c(layers.value(name).toString());
    return c.isValid() ? c : QColor(Qt::black);
}

} // namespace

// Fills the page from the config and connects it afterwards, so that filling writes nothing back.
// Three inputs stay unconnected: the single-point distance and the ZRD choice are stored by
// writeGeneralKeys, the export list by writeExportSwitches.
void SettingsEditor::loadGeneralPage()
{
    // Loading twice would connect the signals twice and repeat each write.
    if (loadedPages.contains(PageGeneral)) {
        return;
    }
    auto config = ConfigFileHandler::getInstance();
    ProjectSettingForm &f = ui;
    using settingsload::clampInt;
    using settingsload::clampDouble;

    f.sp_importermax->setValue(clampInt("Import_ZRDConvertRestriction",
                                        config->getLong(QStringLiteral("Import_ZRDConvertRestriction"), 48), 1, 256));
    f.sb_importsingledist->setValue(clampDouble(
        "Import_SinglePointFilterDistance", config->getDouble(QStringLiteral("Import_SinglePointFilterDistance"), 0.5),
        0.0, 1000.0));
    // The stored number is one more than the index: 1.0 selects item 0 and 2.0 item 1. Other
    // values are bounded to these two. writeGeneralKeys adds the 1 again.
    f.cb_zrdcompatibility->setCurrentIndex(clampInt(
        "Import_ZRDCompression", qRound64(config->getDouble(QStringLiteral("Import_ZRDCompression"), 1.0)) - 1, 0, 1));
    f.sp_zoomspeed->setValue(
        clampDouble("ZoomSpeed", config->getDouble(QStringLiteral("ZoomSpeed"), 0.25), 0.01, 0.99));
    // Stored as a fraction, shown in percent. Rounding matters: 0.57 * 100.0 lies just below 57
    // and would otherwise show as 56.
    f.sp_initscale->setValue(clampInt(
        "InitSceneScale", qRound64(config->getDouble(QStringLiteral("InitSceneScale"), 0.7) * 100.0), 1, 100));
    // Negative offsets are allowed, so the range is symmetric around zero.
    f.sp_duplicateoffset->setValue(clampDouble(
        "Duplicate_Offset", config->getDouble(QStringLiteral("Duplicate_Offset"), 1.0), -100000000.0, 100000000.0));
    f.sb_edgeFinderDist->setValue(
        clampInt("EdgeFinderDistance", config->getLong(QStringLiteral("EdgeFinderDistance"), 40), 0, 99));
    f.cb_removeondelete->setChecked(config->getBool(QStringLiteral("RemoveFilesOnDelete"), false));
    f.cb_adsActive->setChecked(config->getBool(QStringLiteral("ShowAds"), true));
    f.cb_crashUpload->setChecked(config->getBool(QStringLiteral("UploadCrashes"), true));
    f.cb_statUpload->setChecked(config->getBool(QStringLiteral("UploadStatisticFile"), false));

    // Maps a layer name to its colour text. QMap keeps its keys sorted, so the box and the line
    // edit list the names in the same alphabetical order.
    const QMap<QString, QVariant> layers =
        config->getQVariantMap(QStringLiteral("GeneralLayers2Colors"), QMap<QString, QVariant>());
    f.cb_cadLayer->clear();
    f.cb_cadLayer->addItems(layers.keys());
    f.le_addGeneralLayer->setText(QStringList(layers.keys()).join(QStringLiteral(", ")));
    // Comes after the box is filled, because the colour belongs to the layer that has become
    // current there. With no layers the current text is empty and the button shows black.
    f.pb_generalLayerColor->setStyleSheet(
        colorButtonStyleSheet(layerColorOrBlack(layers, f.cb_cadLayer->currentText())));

    const QString dwg = config->getQString(QStringLiteral("DWGVersion"), qvdefs::DWGVersions.first());
    // A version that is not in the list gives index -1 and leaves the box empty. The stored text
    // is kept, since the slot writes a version for valid indexes only.
    f.cb_dwgversion->setCurrentIndex(qvdefs::DWGVersions.indexOf(dwg));
    if (f.cb_dwgversion->currentIndex() < 0) {
        qDebug().noquote() << "SettingsEditor: stored DWGVersion" << dwg << "is not offered";
    }
    f.lw_fileselection->clear();
    // The list shows the switches by format id; a key the file lacks reads as off.
    for (const int id : qvdefs::exportFormatIds(qvdefs::OFFER_SETTINGS)) {
        const qvdefs::ExportFormat *format = qvdefs::exportFormat(id);
        // The entry is registered under its format id, the same id by which writeExportSwitches
        // later asks for its check state.
        f.lw_fileselection->addType(id, QLatin1String(format->name),
                                    config->getBool(QLatin1String(format->configKey), false), true);
    }

    // One choice is spread over three booleans. With none of them stored, the defaults turn on the
    // second button alone.
    f.rb_FlexiProtocol->setChecked(config->getBool(QStringLiteral("ConnectCADFlexi"), false));
    f.rb_QuarvindProtocol->setChecked(config->getBool(QStringLiteral("ConnectCADQuarvind"), true));
    f.rb_SemaProtocol->setChecked(config->getBool(QStringLiteral("ConnectCADSema"), false));
    f.le_dravelpath->setText(config->getQString(QStringLiteral("QuarvindDravelFilePath"), QString()));
    f.le_logo->setText(config->getQString(QStringLiteral("Web-logo"), QString()));
    f.le_tempfolder->setText(config->getQString(QStringLiteral("TempPath"), QString()));
    f.le_faroredirection->setText(config->getQString(QStringLiteral("Faro_RedirectionSDK"), QString()));

    // The shared slot recognises the widgets by sender(), so each one connected to it needs a
    // branch in preferencesChangedGlobal.
    const auto slot = &SettingsEditor::preferencesChangedGlobal;
    connect(f.sp_importermax, qOverload<int>(&QSpinBox::valueChanged), this, slot);
    connect(f.sp_zoomspeed, qOverload<double>(&QDoubleSpinBox::valueChanged), this, slot);
    connect(f.sp_initscale, qOverload<int>(&QSpinBox::valueChanged), this, slot);
    connect(f.cb_removeondelete, &QCheckBox::toggled, this, slot);
    connect(f.sb_edgeFinderDist, qOverload<int>(&QSpinBox::valueChanged), this, slot);
    // Only the button that becomes checked reports: one write of the three keys per choice.
    for (QRadioButton *rb : {f.rb_FlexiProtocol, f.rb_QuarvindProtocol, f.rb_SemaProtocol}) {
        // The lambda calls protocolChanged directly, without the sender() lookup of the shared
        // slot. Naming this as context ends the connection when the editor is destroyed.
        connect(rb, &QRadioButton::toggled, this, [this, rb](bool on) {
            if (on) {
                protocolChanged(rb);
            }
        });
    }
    connect(f.sp_duplicateoffset, &QMetricDoubleSpinBox::metricValueChanged, this, slot);
    connect(f.cb_adsActive, &QCheckBox::toggled, this, slot);
    connect(f.cb_statUpload, &QCheckBox::toggled, this, slot);
    connect(f.cb_crashUpload, &QCheckBox::toggled, this, slot);
    for (QPushButton *b : {f.pb_logo, f.pb_tempfolder, f.pb_faroredirection, f.pb_dravelpath, f.pb_generalLayerColor,
                           f.pb_addLayerVis}) {
        connect(b, &QPushButton::clicked, this, slot);
    }
    connect(f.cb_dwgversion, qOverload<int>(&QComboBox::currentIndexChanged), this, slot);
    connect(f.cb_cadLayer, qOverload<int>(&QComboBox::currentIndexChanged), this, slot);
    // The list is read when editing ends. Reacting to each keystroke would turn half-typed names
    // into layers and drop the stored colours of names that are briefly incomplete.
    connect(f.le_addGeneralLayer, &QLineEdit::editingFinished, this, slot);

    loadedPages.insert(PageGeneral);
}

// Stores the state of all three buttons on each call, so that the key of the earlier choice is
// cleared together with setting the new one.
void SettingsEditor::protocolChanged(QObject *sender)
{
    auto config = ConfigFileHandler::getInstance();
    // The argument is not needed, because the states are read from the buttons themselves.
    Q_UNUSED(sender);
    config->setBool(QStringLiteral("ConnectCADFlexi"), ui.rb_FlexiProtocol->isChecked());
    config->setBool(QStringLiteral("ConnectCADQuarvind"), ui.rb_QuarvindProtocol->isChecked());
    config->setBool(QStringLiteral("ConnectCADSema"), ui.rb_SemaProtocol->isChecked());
}

// Finds the edited widget through sender() and stores its key at once, or passes the work on, as
// for the layer list. Without a sender, on a direct call, it does nothing.
void SettingsEditor::preferencesChangedGlobal()
{
    QObject *s = sender();
    if (!s) {
        return;
    }
    auto config = ConfigFileHandler::getInstance();
    ProjectSettingForm &f = ui;

    if (s == f.sp_importermax) {
        config->setLong(QStringLiteral("Import_ZRDConvertRestriction"), f.sp_importermax->value());
    } else if (s == f.sp_zoomspeed) {
        config->setDouble(QStringLiteral("ZoomSpeed"), f.sp_zoomspeed->value());
    } else if (s == f.sp_initscale) {
        // Back from percent to the stored fraction: 70 becomes 0.7.
        config->setDouble(QStringLiteral("InitSceneScale"), f.sp_initscale->value() / 100.0);
    } else if (s == f.cb_removeondelete) {
        // The message appears when the option is switched on, not when it is switched off. Its
        // result is not used: the key is written in both cases.
        if (f.cb_removeondelete->isChecked()) {
            StandardMessages::getInstance()->showMessage(253, nullptr, {});
        }
        config->setBool(QStringLiteral("RemoveFilesOnDelete"), f.cb_removeondelete->isChecked());
    } else if (s == f.sb_edgeFinderDist) {
        config->setLong(QStringLiteral("EdgeFinderDistance"), f.sb_edgeFinderDist->value());
    } else if (s == f.rb_FlexiProtocol || s == f.rb_QuarvindProtocol || s == f.rb_SemaProtocol) {
        protocolChanged(s);
    } else if (s == f.sp_duplicateoffset) {
        const QSignalBlocker blocker(f.sp_duplicateoffset);
        config->setDouble(QStringLiteral("Duplicate_Offset"), f.sp_duplicateoffset->value());
    } else if (s == f.cb_adsActive) {
        config->setBool(QStringLiteral("ShowAds"), f.cb_adsActive->isChecked());
    } else if (s == f.cb_statUpload) {
        config->setBool(QStringLiteral("UploadStatisticFile"), f.cb_statUpload->isChecked());
    } else if (s == f.cb_crashUpload) {
        config->setBool(QStringLiteral("UploadCrashes"), f.cb_crashUpload->isChecked());
    } else if (s == f.pb_logo) {
        // The list of locations can be empty; value(0) then returns an empty string, where at(0)
        // would be out of range.
        const QStringList desktop = QStandardPaths::standardLocations(QStandardPaths::DesktopLocation);
        const QString path = filechooser::openFile(this, tr("Open Image File"), desktop.value(0),
                                                   InitQuarvind::getImageFileFilter());
        f.le_logo->setText(path);
        config->setQString(QStringLiteral("Web-logo"), path);
    } else if (s == f.pb_tempfolder) {
        const QString path = filechooser::openFolder(this, tr("Choose directory"), QString()).trimmed();
        config->setQString(QStringLiteral("TempPath"), path);
        f.le_tempfolder->setText(path);
        qDebug().noquote() << "New TempPath: " << path;
    } else if (s == f.pb_faroredirection) {
        const QString path = filechooser::openFolder(this, tr("Choose directory"), QString()).trimmed();
        config->setQString(QStringLiteral("Faro_RedirectionSDK"), path);
        f.le_faroredirection->setText(path);
    } else if (s == f.pb_dravelpath) {
        // The user picks a folder, but the key holds the path of the file in it: /data/cad is
        // stored as /data/cad/quarvinddravel.kvo. An empty folder is stored as empty, as appending
        // the name would give a path in the root directory.
        const QString folder = filechooser::openFolder(this, tr("Choose directory for quarvinddravel.kvo"), QString());
        config->setQString(QStringLiteral("QuarvindDravelFilePath"),
                           folder.isEmpty() ? QString() : folder + QStringLiteral("/quarvinddravel.kvo"));
        // Read back from the config, so the field shows the full file path and not the chosen
        // folder.
        f.le_dravelpath->setText(config->getQString(QStringLiteral("QuarvindDravelFilePath"), QString()));
    } else if (s == f.cb_dwgversion) {
        const int index = f.cb_dwgversion->currentIndex();
        // The index is -1 while nothing is selected, which at() must not be given.
        if (index >= 0 && index < qvdefs::DWGVersions.size()) {
            config->setQString(QStringLiteral("DWGVersion"), qvdefs::DWGVersions.at(index));
        }
    } else if (s == f.cb_cadLayer) {
        // Choosing another layer stores nothing; it repaints the colour button. The map is read
        // afresh because editLayerList and the colour button change it.
        const auto layers = config->getQVariantMap(QStringLiteral("GeneralLayers2Colors"), QMap<QString, QVariant>());
        f.pb_generalLayerColor->setStyleSheet(
            colorButtonStyleSheet(layerColorOrBlack(layers, f.cb_cadLayer->currentText())));
    } else if (s == f.pb_generalLayerColor) {
        auto layers = config->getQVariantMap(QStringLiteral("GeneralLayers2Colors"), QMap<QString, QVariant>());
        const QString name = f.cb_cadLayer->currentText();
        const QColor chosen = chooseColor(layerColorOrBlack(layers, name), true);
        // A dialog that was not accepted returns an invalid colour and leaves both map and button
        // alone.
        if (chosen.isValid()) {
            // HexArgb keeps the alpha value chosen in the dialog; the default form of name() would
            // drop it.
            layers.insert(name, chosen.name(QColor::HexArgb));
            config->setQVariantMap(QStringLiteral("GeneralLayers2Colors"), layers);
            f.pb_generalLayerColor->setStyleSheet(colorButtonStyleSheet(chosen));
        }
    } else if (s == f.le_addGeneralLayer) {
        editLayerList();
    } else if (s == f.pb_addLayerVis) {
        // Line edit and colour button take turns in being visible. The next line reads the state
        // just set, so the two calls must keep this order.
        f.le_addGeneralLayer->setVisible(!f.le_addGeneralLayer->isVisible());
        f.pb_generalLayerColor->setVisible(!f.le_addGeneralLayer->isVisible());
        const auto layers = config->getQVariantMap(QStringLiteral("GeneralLayers2Colors"), QMap<QString, QVariant>());
        // Resets the text to the stored names each time the field is shown or hidden.
        f.le_addGeneralLayer->setText(QStringList(layers.keys()).join(QStringLiteral(", ")));
    }
}

// Turns the typed text into a list of names and brings the stored map in line with it: names that
// are gone are removed, known names keep their colour and new ones get kNewLayerColor. Then the
// text, the box and the colour button are refreshed to match.
void SettingsEditor::editLayerList()
{
    ProjectSettingForm &f = ui;
    // Keeps the field from reporting the end of editing again while this method is still at work
    // on it.
    const QSignalBlocker blocker(f.le_addGeneralLayer);
    QString text = f.le_addGeneralLayer->text();
    // Returns before the config is touched, so emptying the field leaves the stored layers and
    // their colours in place. The box is not blocked here: if it loses a selection, the slot
    // repaints the colour button.
    if (text.isEmpty()) {
        f.cb_cadLayer->clear();
        return;
    }
    // The order of the three replacements counts. The pair of comma and blank goes first, or the
    // blank would become part of the next name. "Wall, Roof top,Door" turns into "Wall;Roof
    // top,Door", then "Wall;Roof top;Door", then "Wall;Roof_top;Door", which gives three names.
    text.replace(QStringLiteral(", "), QStringLiteral(";"));
    text.replace(QLatin1Char(','), QLatin1Char(';'));
    text.replace(QLatin1Char(' '), QLatin1Char('_'));
    const QStringList names = text.split(QLatin1Char(';'));

    auto config = ConfigFileHandler::getInstance();
    auto layers = config->getQVariantMap(QStringLiteral("GeneralLayers2Colors"), QMap<QString, QVariant>());
    // keys() returns a list of its own, so removing entries does not disturb the loop.
    for (const QString &name : layers.keys()) {
        if (!names.contains(name)) {
            layers.remove(name);
        }
    }
    for (const QString &name : names) {
        // The test preserves colours already chosen; inserting without it would reset them.
        if (!layers.contains(name)) {
            layers.insert(name, kNewLayerColor);
        }
    }
    config->setQVariantMap(QStringLiteral("GeneralLayers2Colors"), layers);

    // Keep the selected name where the edit allows: removals and insertions
    // in front of it shift its index by the change in length.
    const int count = f.cb_cadLayer->count();
    // Index and name are taken before the box is cleared below, which would lose them.
    const int current = f.cb_cadLayer->currentIndex();
    const QString currentName = f.cb_cadLayer->currentText();
    int index = 0;
    // If the name still stands at its old place, the index stays; value() gives an empty string
    // beyond the end. Otherwise it shifts by the change in length. With A, B, C and C current at
    // 2, removing A leaves two names: place 2 is empty, so the index becomes 2 + 2 - 3 = 1, which
    // is C again.
    if (count > 0 && names.size() - count + current >= 0) {
        index = names.value(current) == currentName ? current : current + names.size() - count;
    }
    // Brings an index of -1, left by a box without selection, up to 0 and keeps the result within
    // the new list.
    index = std::max(0, std::min(index, int(names.size()) - 1));

    f.le_addGeneralLayer->setText(names.join(QStringLiteral(", ")));
    {
        // Clearing and refilling change the current index several times. Blocked, these steps do
        // not run the slot; the button is therefore repainted by hand afterwards, once the final
        // index is set.
        const QSignalBlocker boxBlocker(f.cb_cadLayer);
        f.cb_cadLayer->clear();
        f.cb_cadLayer->addItems(names);
        f.cb_cadLayer->setCurrentIndex(index);
    }
    f.pb_generalLayerColor->setStyleSheet(
        colorButtonStyleSheet(layerColorOrBlack(layers, f.cb_cadLayer->currentText())));
}

// Runs a modal colour dialog for both the General and the GUI page. An invalid colour means that
// it was not accepted, so callers have to test isValid() before they store the result.
QColor SettingsEditor::chooseColor(const QColor &initial, bool withAlpha)
{
    QColorDialog dialog(initial, this);
    dialog.setWindowTitle(tr("Select Color"));
    dialog.setOption(QColorDialog::ShowAlphaChannel, withAlpha);
    if (ModalAnswer::exec(dialog) != QDialog::Accepted) {
        return QColor();
    }
    return dialog.selectedColor();
}

// Stores the two inputs that have no connection to the change slot. They hold the stored values
// only after loadGeneralPage has filled them, so that has to come first.
void SettingsEditor::writeGeneralKeys(ConfigFileHandler &config)
{
    config.setDouble(QStringLiteral("Import_SinglePointFilterDistance"), ui.sb_importsingledist->value());
    // Item 0 is stored as 1.0 and item 1 as 2.0, matching the subtraction in the loader.
    config.setDouble(QStringLiteral("Import_ZRDCompression"), ui.cb_zrdcompatibility->currentIndex() + 1.0);
}

// Stores the check state of each format in the list that loadGeneralPage built; the list has to be
// filled before this is called.
void SettingsEditor::writeExportSwitches(ConfigFileHandler &config)
{
    for (const qvdefs::ExportFormat &format : qvdefs::exportFormatTable()) {
        // offers is a set of bits. Formats without the settings bit are not taken from the list,
        // and their keys must stay untouched.
        if (format.offers & qvdefs::OFFER_SETTINGS) {
            config.setBool(QLatin1String(format.configKey), ui.lw_fileselection->isChecked(format.id));
        }
    }
}

// The viewer-edition General page of the settings dock: its loader and its
// change slot.
#include "settings/SettingsEditor.h"

#include "ProjectManager.h"
#include "config/ConfigFileHandler.h"
#include "defs/Constants.h"
#include "defs/ElementTypes.h"
#include "defs/EnumTexts.h"
#include "defs/Units.h"
#include "elements/Element.h"
#include "elements/ElementGrid.h"
#include "elements/ElementScan.h"
#include "elements/annotation/ElementHeightPoint.h"
#include "messages/StandardMessagesHelper.h"
#include "mvc/MVCModelBase.h"
#include "MainWindowServices.h"
#include "settings/SettingsLoad.h"
#include "color/QLinearRamp.h"
#include "defs/Styles.h"
#include "widgets/ramp/QColorRampEditor.h"
#include "widgets/ramp/QPopUpRampEditor.h"
#include "widgets/QMetricDoubleSpinBox.h"
#include "widgets/QMultiComboBox.h"

#include <QApplication>
#include <QDir>
#include <QCheckBox>
#include <QComboBox>
#include <QDebug>
#include <QDoubleSpinBox>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QToolBar>

#include <cmath>

namespace {

// Redraws the elements in every view. An empty list would mean "all
// elements" to the model, so it is not passed on.
void redraw(MVCModelBase *model, const QList<std::shared_ptr<Element>> &elements)
{
    if (!elements.isEmpty()) {
        model->updateElements(elements, false);
    }
}

// Fetches the elements of one type from the model and hands them to redraw, which drops the
// request when there are none.
void updateAll(MVCModelBase *model, int type)
{
    redraw(model, model->getElementsOfType(type));
}

// The order must follow qvdefs::PanoRenderTypeNames: the index chosen in the box is used directly
// to pick the name from that list. The texts are only marked here; fillLayerChoice translates
// them.
const char *const kLayerItems[] = {
    QT_TRANSLATE_NOOP("SettingsEditor", "Reflectivity"), QT_TRANSLATE_NOOP("SettingsEditor", "Color"),
    QT_TRANSLATE_NOOP("SettingsEditor", "Distance"),     QT_TRANSLATE_NOOP("SettingsEditor", "Validity"),
    QT_TRANSLATE_NOOP("SettingsEditor", "Normal"),       QT_TRANSLATE_NOOP("SettingsEditor", "Enhanced Reflectivity"),
};

// The standard "Point3DTextDisplay": the point number shown, X, Y, Z not.
const char *const kPointTextStandard[] = {"1", "0", "0", "0"};

} // namespace

// Works in groups, setting the fields of a group before connecting them, so that loading does not
// trigger writes or redraws. A second run would add a second set of connections, so it is meant to
// run once for the page.
void SettingsEditor::loadShareGeneralPage()
{
    auto config = ConfigFileHandler::getInstance();
    ProjectSettingForm &f = ui;

    // A stored number outside the limits is pulled to the nearer one before it is shown: a font
    // size of 40 appears as 25.
    f.sb_fontSizeShare->setValue(settingsload::clampInt("FontSize", config->getLong(QStringLiteral("FontSize"), 8), 5, 25));
    f.sb_iconSizeShare->setValue(
        settingsload::clampInt("IconSize", config->getLong(QStringLiteral("IconSize"), 36), 12, 256));
    // The unit's enum value serves as the box index, so the box entries must be in enum order. The
    // slot relies on the same order when it casts the index back.
    f.cb_globalunitShare->setCurrentIndex(
        qvdefs::QString2Unit(config->getQString(QStringLiteral("GlobalUnit"), QStringLiteral("meter"))));
    f.sp_scannameangleShare->setValue(
        settingsload::clampInt("ScanNameAngle", config->getLong(QStringLiteral("ScanNameAngle"), -25), -180, 180));
    // Read from the same key with the same limits as the spin box, since the two are not linked
    // until the slot is connected.
    f.sl_scannameangleShare->setValue(
        settingsload::clampInt("ScanNameAngle", config->getLong(QStringLiteral("ScanNameAngle"), -25), -180, 180));
    // A stored name that is not in the list gives -1 and leaves the box without a selection.
    // writeScanColorizeMethod ignores that index.
    f.cb_scancolormethodShare->setCurrentIndex(qvdefs::ScanColorizeMethods.indexOf(
        config->getQString(QStringLiteral("ScanColorizeMethod"), qvdefs::ScanColorizeMethods.first())));
    f.sb_scannamefontsizeShare->setValue(
        settingsload::clampInt("ScanNameFontSize", config->getLong(QStringLiteral("ScanNameFontSize"), 11), 0, 101));
    f.sb_gridstepShare->setValue(
        settingsload::clampDouble("GridStep", config->getDouble(QStringLiteral("GridStep"), 5.0), 0.1, 1000.0));
    f.sb_gridangleShare->setValue(
        settingsload::clampDouble("GridAngle", config->getDouble(QStringLiteral("GridAngle"), 0.0), -180.0, 180.0));

    // Waits for the end of editing, where the other number fields react to each change.
    // writeFontSize can raise a message, which would otherwise come up while the number is still
    // being typed.
    connect(f.sb_fontSizeShare, &QSpinBox::editingFinished, this, &SettingsEditor::preferencesChangedShareGeneral);
    connect(f.sb_iconSizeShare, qOverload<int>(&QSpinBox::valueChanged), this,
            &SettingsEditor::preferencesChangedShareGeneral);
    connect(f.cb_globalunitShare, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &SettingsEditor::preferencesChangedShareGeneral);
    connect(f.sp_scannameangleShare, qOverload<int>(&QSpinBox::valueChanged), this,
            &SettingsEditor::preferencesChangedShareGeneral);
    connect(f.sl_scannameangleShare, &QSlider::valueChanged, this, &SettingsEditor::preferencesChangedShareGeneral);
    connect(f.cb_scancolormethodShare, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &SettingsEditor::preferencesChangedShareGeneral);
    connect(f.sb_scannamefontsizeShare, qOverload<int>(&QSpinBox::valueChanged), this,
            &SettingsEditor::preferencesChangedShareGeneral);
    // The metre value: a change of the display unit alone emits nothing.
    connect(f.sb_gridstepShare, &QMetricDoubleSpinBox::metricValueChanged, this,
            &SettingsEditor::preferencesChangedShareGeneral);
    connect(f.sb_gridangleShare, qOverload<double>(&QDoubleSpinBox::valueChanged), this,
            &SettingsEditor::preferencesChangedShareGeneral);

    f.cb_hp_multiviewShare->setChecked(config->getBool(QStringLiteral("Sketch_PointMultiView"), false));
    f.cb_panoplanarShare->setChecked(config->getBool(QStringLiteral("PanoramaOpenPlanar"), true));
    fillLayerChoice(f.cb_selectlayerShare);
    f.cb_backgroundloaderShare->setChecked(config->getBool(QStringLiteral("ScanBackGroundLoader"), true));
    f.sb_visPanoDistShare->setValue(settingsload::clampDouble(
        "PanoramaVisualScanDistance", config->getDouble(QStringLiteral("PanoramaVisualScanDistance"), 20.0), 0.0,
        10000.0));
    // The stored value is multiplied by 100 before the limit is applied, so 0.25 shows as 25 and a
    // stored 1.0 is limited to 99.99.
    f.sb_pointinterpolationShare->setValue(settingsload::clampDouble(
        "Sketch_PointInterpolation", config->getDouble(QStringLiteral("Sketch_PointInterpolation"), 0.0) * 100.0,
        0.0, 99.99));
    // The box index is the precision itself, 0 to 4; the slot stores the index without translating
    // it.
    f.cb_pointPrecShare->setCurrentIndex(
        settingsload::clampInt("Point3DPrecision", config->getLong(QStringLiteral("Point3DPrecision"), 4), 0, 4));

    // Filled before itemChanged is connected below; otherwise adding the items could write a
    // half-built list back to the key.
    fillPointText(f.cb_3DPointTextShare);

    connect(f.cb_pointPrecShare, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &SettingsEditor::preferencesChangedShareGeneral);
    connect(f.cb_3DPointTextShare, &QMultiComboBox::itemChanged, this,
            &SettingsEditor::preferencesChangedShareGeneral);
    connect(f.cb_hp_multiviewShare, &QCheckBox::toggled, this, &SettingsEditor::preferencesChangedShareGeneral);
    connect(f.cb_selectlayerShare, qOverload<int>(&QComboBox::currentIndexChanged), this,
            &SettingsEditor::preferencesChangedShareGeneral);
    connect(f.cb_backgroundloaderShare, &QCheckBox::stateChanged, this,
            &SettingsEditor::preferencesChangedShareGeneral);
    connect(f.cb_panoplanarShare, &QCheckBox::stateChanged, this, &SettingsEditor::preferencesChangedShareGeneral);
    connect(f.sb_visPanoDistShare, qOverload<double>(&QDoubleSpinBox::valueChanged), this,
            &SettingsEditor::preferencesChangedShareGeneral);
    connect(f.sb_pointinterpolationShare, qOverload<double>(&QDoubleSpinBox::valueChanged), this,
            &SettingsEditor::preferencesChangedShareGeneral);

    loadDepthRamp(f.cr_panoDistanceShare, f.pb_panodistanceShare);
    // Both ramp signals have the editor as sender and so end in the same branch of the slot, which
    // stores the ramp shown at that moment.
    connect(f.cr_panoDistanceShare, &QColorRampEditor::rampChanged, this,
            &SettingsEditor::preferencesChangedShareGeneral);
    connect(f.cr_panoDistanceShare, &QColorRampEditor::presetRampsChanged, this,
            &SettingsEditor::preferencesChangedShareGeneral);

    loadedPages.insert(PageShareGeneral);
}

// Stores each edit at once, with no Apply step. The sender decides the branch; the write methods
// also update the open project where the setting affects its elements, while plain settings go
// straight to the configuration.
void SettingsEditor::preferencesChangedShareGeneral()
{
    QObject *s = sender();
    if (!s) {
        return;
    }
    auto config = ConfigFileHandler::getInstance();
    ProjectSettingForm &f = ui;

    if (s == f.sb_fontSizeShare) {
        writeFontSize(f.sb_fontSizeShare->value());
    } else if (s == f.sb_iconSizeShare) {
        writeIconSize(f.sb_iconSizeShare->value());
    } else if (s == f.cb_globalunitShare) {
        // Stores the unit as text, not as a number. The loader turns that text back into the enum
        // value and thus into the box index.
        config->setQString(QStringLiteral("GlobalUnit"),
                           qvdefs::unit2QString(static_cast<qvdefs::UNITS>(f.cb_globalunitShare->currentIndex()), 1));
    } else if (s == f.sp_scannameangleShare || s == f.sl_scannameangleShare) {
        // Takes the number from whichever of the two was moved, as the other still shows the old
        // angle.
        const int angle = s == f.sp_scannameangleShare ? f.sp_scannameangleShare->value()
                                                       : f.sl_scannameangleShare->value();
        {
            // Blocking both keeps the copy from calling this slot again, so one move stores and
            // redraws once. The inner scope releases the blockers before writeScanNameAngle
            // updates the views.
            const QSignalBlocker a(f.sp_scannameangleShare);
            const QSignalBlocker b(f.sl_scannameangleShare);
            f.sl_scannameangleShare->setValue(angle);
            f.sp_scannameangleShare->setValue(angle);
        }
        writeScanNameAngle(angle);
    } else if (s == f.sb_scannamefontsizeShare) {
        writeScanNameFontSize(f.sb_scannamefontsizeShare->value());
    } else if (s == f.cb_scancolormethodShare) {
        writeScanColorizeMethod(f.cb_scancolormethodShare->currentIndex());
    } else if (s == f.sb_gridstepShare || s == f.sb_gridangleShare) {
        // No blocker here: the slot sets neither field, and updating the
        // project's views handles pending events, among them the next
        // keystrokes of a value being typed, which a blocker would swallow.
        writeGrid(f.sb_gridstepShare->value(), f.sb_gridangleShare->value());
    } else if (s == f.cb_pointPrecShare || s == f.cb_hp_multiviewShare) {
        // The two keys are written together, so the field that was not edited supplies its current
        // value. The last argument is false, which leaves the text visibility of the points alone
        // and makes the true before it irrelevant.
        writeHeightPoints(f.cb_pointPrecShare->currentIndex(), f.cb_hp_multiviewShare->isChecked(), true, false);
    } else if (s == f.cb_panoplanarShare || s == f.cb_backgroundloaderShare || s == f.cb_selectlayerShare) {
        // The last argument tells whether the layer box itself was changed. Toggling one of the
        // check boxes must not reset the layers of scans that are already open in the project.
        writePanoramaOpening(f.cb_panoplanarShare->isChecked(), f.cb_backgroundloaderShare->isChecked(),
                             f.cb_selectlayerShare->currentIndex(), s == f.cb_selectlayerShare);
    } else if (s == f.cb_3DPointTextShare) {
        writePointText(f.cb_3DPointTextShare);
    } else if (s == f.sb_visPanoDistShare) {
        config->setDouble(QStringLiteral("PanoramaVisualScanDistance"), f.sb_visPanoDistShare->value());
    } else if (s == f.sb_pointinterpolationShare) {
        // The field shows centimetres; the key holds metres.
        config->setDouble(QStringLiteral("Sketch_PointInterpolation"), f.sb_pointinterpolationShare->value() / 100.0);
    } else if (s == f.cr_panoDistanceShare) {
        config->setQString(QStringLiteral("PanoramaDepthColorMap"), depthRampText(f.cr_panoDistanceShare));
    }
}

// Shows the stored ramp in the editor and ties the button to the editor's popup. Text that cannot
// be read leads to a default ramp on screen, while the key keeps its text until the user edits the
// ramp.
void SettingsEditor::loadDepthRamp(QColorRampEditor *editor, QPushButton *popupButton)
{
    const QString text =
        ConfigFileHandler::getInstance()->getQString(QStringLiteral("PanoramaDepthColorMap"), qvdefs::DepthColorMapStyle);
    QLinearRamp ramp;
    // On failure the ramp is replaced by a fresh one, so nothing from a partly read text can
    // remain in it. The log gets at most the first 200 characters, as a style text can be long.
    if (!ramp.fromStyleSheet(text)) {
        qWarning().noquote() << "SettingsEditor: the stored depth colour ramp cannot be read, the default ramp is shown:"
                             << text.left(200);
        ramp = QLinearRamp();
    }
    {
        // Showing the stored ramp is no edit.
        const QSignalBlocker blocker(editor);
        editor->setRamp(ramp);
    }
    // The editor may have no popup, in which case the button stays unconnected. The unique
    // connection keeps a repeated call with the same button and popup from opening it twice per
    // press.
    if (QPopUpRampEditor *popup = editor->getPopup()) {
        popup->setMode(57);
        connect(popupButton, &QPushButton::pressed, popup, &QPopUpRampEditor::showPopup, Qt::UniqueConnection);
    }
}

// Produces the text form that loadDepthRamp reads back with fromStyleSheet.
QString SettingsEditor::depthRampText(const QColorRampEditor *editor)
{
    return editor->getRamp().toStyleSheet(QStringLiteral("DepthColorMap"));
}

void SettingsEditor::writeFontSize(int size)
{
    auto config = ConfigFileHandler::getInstance();
    // The comparison has to come before the key is written, since afterwards both sides would be
    // equal. Editing can finish without a change, and then no message appears. The default 8
    // matches the loader, so confirming 8 with no stored key is no change either.
    if (config->getLong(QStringLiteral("FontSize"), 8) != size) {
        StandardMessagesHelper message(224, QApplication::activeWindow());
    }
    config->setLong(QStringLiteral("FontSize"), size);
}

// Stores the size and applies it to the running window. Without window services only the key is
// written.
void SettingsEditor::writeIconSize(int size)
{
    ConfigFileHandler::getInstance()->setLong(QStringLiteral("IconSize"), size);
    if (MainWindowServices *services = ProjectManager::getInstance()->getWindowServices()) {
        QWidget *window = services->getWindowWidget();
        // The search is recursive, so toolbars nested in other widgets of the window are resized
        // as well, not just its direct children.
        for (QToolBar *bar : window->findChildren<QToolBar *>()) {
            bar->setIconSize(QSize(size, size));
        }
    }
}

// Writes the key before the scans are redrawn. With no model, which means nothing to redraw, the
// key alone is changed.
void SettingsEditor::writeScanNameAngle(int degrees)
{
    ConfigFileHandler::getInstance()->setLong(QStringLiteral("ScanNameAngle"), degrees);
    if (MVCModelBase *model = ProjectManager::getInstance()->getMVCModel()) {
        updateAll(model, qvdefs::TYPE_SCAN);
    }
}

void SettingsEditor::writeScanNameFontSize(int size)
{
    ConfigFileHandler::getInstance()->setLong(QStringLiteral("ScanNameFontSize"), size);
    if (MVCModelBase *model = ProjectManager::getInstance()->getMVCModel()) {
        updateAll(model, qvdefs::TYPE_SCAN);
    }
}

void SettingsEditor::writeScanColorizeMethod(int index)
{
    // Covers the index -1 of a box without a selection: the stored method stays as it is and the
    // scans are not recoloured.
    if (index < 0 || index >= qvdefs::ScanColorizeMethods.size()) {
        return;
    }
    ConfigFileHandler::getInstance()->setQString(QStringLiteral("ScanColorizeMethod"),
                                                 qvdefs::ScanColorizeMethods.at(index));
    const auto manager = ProjectManager::getInstance();
    if (MVCModelBase *model = manager->getMVCModel()) {
        // The colours are refreshed before the redraw; in the opposite order the views would be
        // drawn with the previous colours.
        manager->refreshScanColors();
        updateAll(model, qvdefs::TYPE_SCAN);
    }
}

// Takes both values at each call, so editing one field also rewrites the other with what it shows.
// The new values go to the configuration first and then to the grids of the open project.
void SettingsEditor::writeGrid(double stepMetres, double angleDegrees)
{
    auto config = ConfigFileHandler::getInstance();
    config->setDouble(QStringLiteral("GridStep"), stepMetres);
    config->setDouble(QStringLiteral("GridAngle"), angleDegrees);
    MVCModelBase *model = ProjectManager::getInstance()->getMVCModel();
    if (!model) {
        return;
    }
    // Kept in a variable because the same elements are changed in the loop and then passed to
    // redraw.
    const auto grids = model->getElementsOfType(qvdefs::TYPE_GRID);
    for (const auto &element : grids) {
        if (auto grid = std::dynamic_pointer_cast<ElementGrid>(element)) {
            grid->setStep(stepMetres);
            // The field and the key hold degrees, the grid element takes radians: 90 becomes about
            // 1.5708.
            grid->setAngle(angleDegrees * M_PI / 180.0);
        }
    }
    redraw(model, grids);
    // Sections are redrawn too, although nothing is set on them here.
    updateAll(model, qvdefs::TYPE_SECTION);
}

// Applies precision and multiview to the configuration and then to the height points of the
// project. textVisible counts only when setTextVisible is true; otherwise each point keeps its own
// text state.
void SettingsEditor::writeHeightPoints(int precision, bool multiview, bool textVisible, bool setTextVisible)
{
    auto config = ConfigFileHandler::getInstance();
    config->setLong(QStringLiteral("Point3DPrecision"), precision);
    config->setBool(QStringLiteral("Sketch_PointMultiView"), multiview);
    MVCModelBase *model = ProjectManager::getInstance()->getMVCModel();
    if (!model) {
        return;
    }
    const auto points = model->getElementsOfType(qvdefs::TYPE_HEIGHTPOINT);
    for (const auto &point : points) {
        if (setTextVisible) {
            if (auto heightPoint = std::dynamic_pointer_cast<ElementHeightPoint>(point)) {
                heightPoint->setTextVisible(textVisible);
            }
        }
        const int flags = point->getFlags();
        // Changes the one flag and preserves the others. If its bit were 4, flags of 3 would
        // become 7 when switched on, and 7 would go back to 3 when switched off.
        point->setFlags(multiview ? flags | Element::MULTIVIEWABLE : flags & ~Element::MULTIVIEWABLE);
    }
    redraw(model, points);
    updateAll(model, qvdefs::TYPE_SECTION);
}

// Handles three settings that take effect when a panorama is opened. The planar choice is passed
// to each scan on every call; the layer is passed on only when the user picked it, since that also
// discards tiles.
void SettingsEditor::writePanoramaOpening(bool planar, bool backgroundLoader, int layerIndex, bool layerChosen)
{
    auto config = ConfigFileHandler::getInstance();
    config->setBool(QStringLiteral("PanoramaOpenPlanar"), planar);
    config->setBool(QStringLiteral("ScanBackGroundLoader"), backgroundLoader);
    // No selection (a stored name the box does not offer): the stored name
    // stays and the scans keep their layers.
    const bool haveLayer = layerIndex >= 0 && layerIndex < qvdefs::PanoRenderTypeNames.size();
    // This does not depend on layerChosen: when a check box was the sender, the name the box
    // already shows is simply stored again.
    if (haveLayer) {
        config->setQString(QStringLiteral("PanoramaViewLayerPreSelection"), qvdefs::PanoRenderTypeNames.at(layerIndex));
    }
    MVCModelBase *model = ProjectManager::getInstance()->getMVCModel();
    if (!model) {
        return;
    }
    for (const auto &element : model->getElementsOfType(qvdefs::TYPE_SCAN)) {
        auto scan = std::dynamic_pointer_cast<ElementScan>(element);
        // An element of the scan type that is not an ElementScan is passed over, and the loop goes
        // on with the next one.
        if (!scan) {
            continue;
        }
        scan->setOpenPlanar(planar);
        if (layerChosen && haveLayer) {
            // The name is translated to the render type the scan works with. The scan's tile
            // children are then removed, so that none created before the change stays attached.
            scan->setRenderTypes(qvdefs::QString2PanoRenderType(qvdefs::PanoRenderTypeNames.at(layerIndex)));
            for (const auto &tile : scan->getChildren(qvdefs::TYPE_TILE, false)) {
                scan->removeChild(tile);
            }
        }
    }
}

// Builds the four check items from the stored list. Clearing first allows the box to be filled
// again without doubling its entries.
void SettingsEditor::fillPointText(QMultiComboBox *box)
{
    box->clear();
    box->setDisplayText(tr("Displayform"));
    QStringList text = ConfigFileHandler::getInstance()->getQStringList(QStringLiteral("Point3DTextDisplay"), {});
    // Stored entries are kept and just the tail is completed: "0", "1" becomes "0", "1", "0", "0",
    // and an empty list becomes "1", "0", "0", "0". A longer list is left as it is, and the loop
    // below reads its first four entries.
    if (text.size() < 4) {
        qDebug().noquote() << "SettingsEditor: Point3DTextDisplay holds" << text.size()
                           << "entries; the missing ones take their standard value";
        for (int i = text.size(); i < 4; ++i) {
            text << QLatin1String(kPointTextStandard[i]);
        }
    }
    const char *const items[] = {QT_TRANSLATE_NOOP("SettingsEditor", "PointID | Point Number"), "X", "Y", "Z"};
    for (int i = 0; i < 4; ++i) {
        // The first label is translated, the axis letters are not. The number becomes the item's
        // data; text that is not a number counts as 0.
        box->addItem(i == 0 ? tr(items[0]) : QLatin1String(items[i]), QVariant(text[i].toInt()));
    }
}

// Writes the complete list in item order after any change, the same order fillPointText reads.
// With the point number and Z ticked the key holds "1", "0", "0", "1".
void SettingsEditor::writePointText(QMultiComboBox *box)
{
    qDebug().noquote() << "3D Point Disply Activation changed";
    QStringList text;
    for (int i = 0; i < box->count(); ++i) {
        text << (box->itemCheckState(i).toBool() ? QStringLiteral("1") : QStringLiteral("0"));
    }
    ConfigFileHandler::getInstance()->setQStringList(QStringLiteral("Point3DTextDisplay"), text);
}

// Offers the layers and selects the stored one by its position in the name list. It must run
// before the box is connected, because selecting an entry would otherwise count as the user's
// choice and reset the scans.
void SettingsEditor::fillLayerChoice(QComboBox *box)
{
    box->clear();
    for (const char *item : kLayerItems) {
        box->addItem(tr(item));
    }
    // The box offers the first six names of the list; "Super Color" and
    // "Super Pixel" leave it without a selection.
    const QString stored = ConfigFileHandler::getInstance()->getQString(
        QStringLiteral("PanoramaViewLayerPreSelection"), QStringLiteral("Color"));
    const int layer = qvdefs::PanoRenderTypeNames.indexOf(stored);
    // With six items, positions 0 to 5 are selected and 6 or higher becomes -1. A name missing
    // from the list is already -1 and passes through unchanged.
    box->setCurrentIndex(layer < box->count() ? layer : -1);
    if (box->currentIndex() < 0) {
        qDebug().noquote() << "SettingsEditor: stored PanoramaViewLayerPreSelection" << stored << "is not offered";
    }
}

// Based on the folder of the executable, so the result does not depend on the directory the
// program was started from.
QString SettingsEditor::programImageFolder()
{
    return QCoreApplication::applicationDirPath() + QStringLiteral("/images");
}

// Relative paths are resolved against the executable's folder, not the working directory. With the
// program in /opt/app, "images/a.png" becomes "/opt/app/images/a.png"; an absolute path is
// returned as given. Whether the file exists is not checked.
QString SettingsEditor::resolveProgramPath(const QString &path)
{
    if (QDir::isRelativePath(path)) {
        return QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(path);
    }
    return path;
}

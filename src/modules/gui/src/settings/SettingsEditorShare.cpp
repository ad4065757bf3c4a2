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
#include "mainwindow/MainWindowQuarvind.h"
#include "messages/StandardMessagesHelper.h"
#include "mvc/MVCModelBase.h"
#include "widgets/QMetricDoubleSpinBox.h"
#include "widgets/QMultiComboBox.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDebug>
#include <QDoubleSpinBox>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QToolBar>

#include <cmath>
#include <type_traits>

namespace {

// A stored value outside the field's range is shown clamped; the log says so.
template <typename T>
T clampLoaded(const char *key, T value, T minimum, T maximum)
{
    if (value < minimum || value > maximum || (std::is_floating_point<T>::value && value != value)) {
        const T clamped = value > maximum ? maximum : minimum;
        qDebug().noquote() << "SettingsEditor: stored" << key << value << "is outside" << minimum << "to" << maximum
                           << "and is shown as" << clamped;
        return clamped;
    }
    return value;
}

int clampLoaded(const char *key, qint64 value, int minimum, int maximum)
{
    return static_cast<int>(clampLoaded<qint64>(key, value, minimum, maximum));
}

// Redraws the elements in every view. An empty list would mean "all
// elements" to the model, so it is not passed on.
void redraw(MVCModelBase *model, const QList<std::shared_ptr<Element>> &elements)
{
    if (!elements.isEmpty()) {
        model->updateElements(elements, false);
    }
}

void updateAll(MVCModelBase *model, int type)
{
    redraw(model, model->getElementsOfType(type));
}

const char *const kLayerItems[] = {
    QT_TRANSLATE_NOOP("SettingsEditor", "Reflectivity"), QT_TRANSLATE_NOOP("SettingsEditor", "Color"),
    QT_TRANSLATE_NOOP("SettingsEditor", "Distance"),     QT_TRANSLATE_NOOP("SettingsEditor", "Validity"),
    QT_TRANSLATE_NOOP("SettingsEditor", "Normal"),       QT_TRANSLATE_NOOP("SettingsEditor", "Enhanced Reflectivity"),
};

// The standard "Point3DTextDisplay": the point number shown, X, Y, Z not.
const char *const kPointTextStandard[] = {"1", "0", "0", "0"};

} // namespace

void SettingsEditor::loadShareGeneralPage()
{
    auto config = ConfigFileHandler::getInstance();
    ProjectSettingForm &f = ui;

    f.sb_fontSizeShare->setValue(clampLoaded("FontSize", config->getLong(QStringLiteral("FontSize"), 8), 5, 25));
    f.sb_iconSizeShare->setValue(
        clampLoaded("IconSize", config->getLong(QStringLiteral("IconSize"), 36), 12, 256));
    f.cb_globalunitShare->setCurrentIndex(
        qvdefs::QString2Unit(config->getQString(QStringLiteral("GlobalUnit"), QStringLiteral("meter"))));
    f.sp_scannameangleShare->setValue(
        clampLoaded("ScanNameAngle", config->getLong(QStringLiteral("ScanNameAngle"), -25), -180, 180));
    f.sl_scannameangleShare->setValue(
        clampLoaded("ScanNameAngle", config->getLong(QStringLiteral("ScanNameAngle"), -25), -180, 180));
    f.cb_scancolormethodShare->setCurrentIndex(qvdefs::ScanColorizeMethods.indexOf(
        config->getQString(QStringLiteral("ScanColorizeMethod"), qvdefs::ScanColorizeMethods.first())));
    f.sb_scannamefontsizeShare->setValue(
        clampLoaded("ScanNameFontSize", config->getLong(QStringLiteral("ScanNameFontSize"), 11), 0, 101));
    f.sb_gridstepShare->setValue(
        clampLoaded("GridStep", config->getDouble(QStringLiteral("GridStep"), 5.0), 0.1, 1000.0));
    f.sb_gridangleShare->setValue(
        clampLoaded("GridAngle", config->getDouble(QStringLiteral("GridAngle"), 0.0), -180.0, 180.0));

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
    for (const char *item : kLayerItems) {
        f.cb_selectlayerShare->addItem(tr(item));
    }
    // The box offers the first six names of the list; "Super Color" and
    // "Super Pixel" leave it without a selection.
    const int layer = qvdefs::PanoRenderTypeNames.indexOf(
        config->getQString(QStringLiteral("PanoramaViewLayerPreSelection"), QStringLiteral("Color")));
    f.cb_selectlayerShare->setCurrentIndex(layer < f.cb_selectlayerShare->count() ? layer : -1);
    f.cb_backgroundloaderShare->setChecked(config->getBool(QStringLiteral("ScanBackGroundLoader"), true));
    f.sb_visPanoDistShare->setValue(clampLoaded(
        "PanoramaVisualScanDistance", config->getDouble(QStringLiteral("PanoramaVisualScanDistance"), 20.0), 0.0,
        10000.0));
    f.sb_pointinterpolationShare->setValue(clampLoaded(
        "Sketch_PointInterpolation", config->getDouble(QStringLiteral("Sketch_PointInterpolation"), 0.0) * 100.0,
        0.0, 99.99));
    f.cb_pointPrecShare->setCurrentIndex(
        clampLoaded("Point3DPrecision", config->getLong(QStringLiteral("Point3DPrecision"), 4), 0, 4));

    f.cb_3DPointTextShare->clear();
    f.cb_3DPointTextShare->setDisplayText(tr("Displayform"));
    QStringList text = config->getQStringList(QStringLiteral("Point3DTextDisplay"), {});
    if (text.size() < 4) {
        qDebug().noquote() << "SettingsEditor: Point3DTextDisplay holds" << text.size()
                           << "entries; the missing ones take their standard value";
        for (int i = text.size(); i < 4; ++i) {
            text << QLatin1String(kPointTextStandard[i]);
        }
    }
    const char *const items[] = {QT_TRANSLATE_NOOP("SettingsEditor", "PointID | Point Number"), "X", "Y", "Z"};
    for (int i = 0; i < 4; ++i) {
        f.cb_3DPointTextShare->addItem(i == 0 ? tr(items[0]) : QLatin1String(items[i]), QVariant(text[i].toInt()));
    }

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

    loadedPages.insert(PageShareGeneral);
}

void SettingsEditor::preferencesChangedShareGeneral()
{
    QObject *s = sender();
    if (!s) {
        return;
    }
    auto config = ConfigFileHandler::getInstance();
    const auto manager = ProjectManager::getInstance();
    MVCModelBase *model = manager->getMVCModel();
    ProjectSettingForm &f = ui;

    if (s == f.sb_fontSizeShare) {
        const int size = f.sb_fontSizeShare->value();
        if (config->getLong(QStringLiteral("FontSize"), 8) != size) {
            StandardMessagesHelper message(224, QApplication::activeWindow());
        }
        config->setLong(QStringLiteral("FontSize"), size);
    } else if (s == f.sb_iconSizeShare) {
        const int size = f.sb_iconSizeShare->value();
        config->setLong(QStringLiteral("IconSize"), size);
        if (QWidget *window = manager->getMainWindow()) {
            for (QToolBar *bar : window->findChildren<QToolBar *>()) {
                bar->setIconSize(QSize(size, size));
            }
        }
    } else if (s == f.cb_globalunitShare) {
        config->setQString(QStringLiteral("GlobalUnit"),
                           qvdefs::unit2QString(static_cast<qvdefs::UNITS>(f.cb_globalunitShare->currentIndex()), 1));
    } else if (s == f.sp_scannameangleShare || s == f.sl_scannameangleShare) {
        const int angle = s == f.sp_scannameangleShare ? f.sp_scannameangleShare->value()
                                                       : f.sl_scannameangleShare->value();
        config->setLong(QStringLiteral("ScanNameAngle"), angle);
        QWidget *twin = s == f.sp_scannameangleShare ? static_cast<QWidget *>(f.sl_scannameangleShare)
                                                     : static_cast<QWidget *>(f.sp_scannameangleShare);
        {
            const QSignalBlocker blocker(twin);
            f.sl_scannameangleShare->setValue(angle);
            f.sp_scannameangleShare->setValue(angle);
        }
        if (model) {
            updateAll(model, qvdefs::TYPE_SCAN);
        }
    } else if (s == f.sb_scannamefontsizeShare) {
        config->setLong(QStringLiteral("ScanNameFontSize"), f.sb_scannamefontsizeShare->value());
        if (model) {
            updateAll(model, qvdefs::TYPE_SCAN);
        }
    } else if (s == f.cb_scancolormethodShare) {
        const int index = f.cb_scancolormethodShare->currentIndex();
        if (index < 0 || index >= qvdefs::ScanColorizeMethods.size()) {
            return;
        }
        config->setQString(QStringLiteral("ScanColorizeMethod"), qvdefs::ScanColorizeMethods.at(index));
        if (model) {
            manager->refreshScanColors();
            updateAll(model, qvdefs::TYPE_SCAN);
        }
    } else if (s == f.sb_gridstepShare || s == f.sb_gridangleShare) {
        const QSignalBlocker stepBlocker(f.sb_gridstepShare);
        const QSignalBlocker angleBlocker(f.sb_gridangleShare);
        const double step = f.sb_gridstepShare->value();
        const double degrees = f.sb_gridangleShare->value();
        config->setDouble(QStringLiteral("GridStep"), step);
        config->setDouble(QStringLiteral("GridAngle"), degrees);
        if (model) {
            const auto grids = model->getElementsOfType(qvdefs::TYPE_GRID);
            for (const auto &element : grids) {
                if (auto grid = std::dynamic_pointer_cast<ElementGrid>(element)) {
                    grid->setStep(step);
                    grid->setAngle(degrees * M_PI / 180.0);
                }
            }
            redraw(model, grids);
            updateAll(model, qvdefs::TYPE_SECTION);
        }
    } else if (s == f.cb_pointPrecShare || s == f.cb_hp_multiviewShare) {
        const bool multiview = f.cb_hp_multiviewShare->isChecked();
        config->setLong(QStringLiteral("Point3DPrecision"), f.cb_pointPrecShare->currentIndex());
        config->setBool(QStringLiteral("Sketch_PointMultiView"), multiview);
        if (model) {
            const auto points = model->getElementsOfType(qvdefs::TYPE_HEIGHTPOINT);
            for (const auto &point : points) {
                const int flags = point->getFlags();
                point->setFlags(multiview ? flags | Element::MULTIVIEWABLE : flags & ~Element::MULTIVIEWABLE);
            }
            redraw(model, points);
            updateAll(model, qvdefs::TYPE_SECTION);
        }
    } else if (s == f.cb_panoplanarShare || s == f.cb_backgroundloaderShare || s == f.cb_selectlayerShare) {
        const bool planar = f.cb_panoplanarShare->isChecked();
        const int layer = f.cb_selectlayerShare->currentIndex();
        config->setBool(QStringLiteral("PanoramaOpenPlanar"), planar);
        config->setBool(QStringLiteral("ScanBackGroundLoader"), f.cb_backgroundloaderShare->isChecked());
        // No selection (a stored name the box does not offer): the stored
        // name stays and the scans keep their layers.
        const bool haveLayer = layer >= 0 && layer < qvdefs::PanoRenderTypeNames.size();
        if (haveLayer) {
            config->setQString(QStringLiteral("PanoramaViewLayerPreSelection"), qvdefs::PanoRenderTypeNames.at(layer));
        }
        if (model) {
            for (const auto &element : model->getElementsOfType(qvdefs::TYPE_SCAN)) {
                auto scan = std::dynamic_pointer_cast<ElementScan>(element);
                if (!scan) {
                    continue;
                }
                scan->setOpenPlanar(planar);
                if (s == f.cb_selectlayerShare && haveLayer) {
                    scan->setRenderTypes(qvdefs::QString2PanoRenderType(qvdefs::PanoRenderTypeNames.at(layer)));
                    for (const auto &tile : scan->getChildren(qvdefs::TYPE_TILE, false)) {
                        scan->removeChild(tile);
                    }
                }
            }
        }
    } else if (s == f.cb_3DPointTextShare) {
        qDebug().noquote() << "3D Point Disply Activation changed";
        QStringList text;
        for (int i = 0; i < f.cb_3DPointTextShare->count(); ++i) {
            text << (f.cb_3DPointTextShare->itemCheckState(i).toBool() ? QStringLiteral("1") : QStringLiteral("0"));
        }
        config->setQStringList(QStringLiteral("Point3DTextDisplay"), text);
    } else if (s == f.sb_visPanoDistShare) {
        config->setDouble(QStringLiteral("PanoramaVisualScanDistance"), f.sb_visPanoDistShare->value());
    } else if (s == f.sb_pointinterpolationShare) {
        // The field shows centimetres; the key holds metres.
        config->setDouble(QStringLiteral("Sketch_PointInterpolation"), f.sb_pointinterpolationShare->value() / 100.0);
    }
}

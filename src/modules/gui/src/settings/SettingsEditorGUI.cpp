// The GUI page of the settings dock: its loader, change slot and Apply key.
#include "settings/SettingsEditor.h"

#include "InitQuarvind.h"
#include "ProjectManager.h"
#include "config/ConfigFileHandler.h"
#include "defs/Constants.h"
#include "defs/ElementTypes.h"
#include "defs/EnumTexts.h"
#include "widgets/FileChooser.h"
#include "MainWindowServices.h"
#include "messages/StandardMessagesHelper.h"
#include "mvc/MVCModelBase.h"
#include "settings/SettingsColors.h"
#include "settings/SettingsLoad.h"
#include "widgets/QMetricDoubleSpinBox.h"
#include "widgets/QMultiComboBox.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDebug>
#include <QDir>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QSurfaceFormat>
#include <QToolBar>

namespace {

// The colour buttons of the page, their keys and whether the dialog shows alpha.
struct ColorKey {
    // A pointer to member, not a button: the table can be built before a form exists, and
    // f.*c.button picks the button out of the form at hand.
    QPushButton *ProjectSettingForm::*button;
    const char *key;
    // Colour shown by the loader while the key is not stored.
    QColor standard;
    // Passed to chooseColor as withAlpha; without it the dialog offers no alpha channel, as for
    // Background3D.
    bool alpha;
};

// One row serves three places: the loader paints the button from it, connects its click, and the
// last branch of preferencesChangedGUI finds key and alpha through it. A new colour button needs a
// row here and no further branch.
const ColorKey kColorKeys[] = {
    {&ProjectSettingForm::pb_view3D_vbackcolor, "Background3D", QColor(45, 45, 100, 255), false},
    {&ProjectSettingForm::pb_view3D_vmeshcolor, "Mesh3D_General", QColor(192, 192, 255, 128), true},
    {&ProjectSettingForm::pb_view3D_vmeshscolor, "Mesh3D_SurfaceSelected", QColor(0, 0, 255, 128), true},
    {&ProjectSettingForm::pb_view3D_vmeshbcolor, "Mesh3D_CeilSelected", QColor(255, 0, 0, 128), true},
};

} // namespace

// Reads each stored value, bounds the numeric ones to a range, fills the widgets and connects them
// last. That order matters: the slot writes to the config, so a widget connected before it is
// filled would store its value again during loading.
void SettingsEditor::loadGUIPage()
{
    // A second run would connect each signal again, and one edit would then run the slot twice.
    if (loadedPages.contains(PageGUI)) {
        return;
    }
    auto config = ConfigFileHandler::getInstance();
    ProjectSettingForm &f = ui;
    using settingsload::clampDouble;
    using settingsload::clampInt;

    // Any stored text other than "dark" leaves the box unchecked.
    f.cb_darkmode->setChecked(config->getQString(QStringLiteral("Theme"), QStringLiteral("light")) ==
                              QLatin1String("dark"));
    f.cb_toolbarBehavior->setCurrentIndex(
        clampInt("ToolBarBehavior", config->getLong(QStringLiteral("ToolBarBehavior"), 0), 0, 2));
    f.sb_countLastUsedTools->setValue(clampInt(
        "CountLastUsedToolsVisible", config->getLong(QStringLiteral("CountLastUsedToolsVisible"), 6), 1, 99));
    f.sb_fontSize->setValue(clampInt("FontSize", config->getLong(QStringLiteral("FontSize"), 8), 5, 25));
    f.sb_iconSize->setValue(clampInt("IconSize", config->getLong(QStringLiteral("IconSize"), 36), 12, 256));
    // The unit's enum value is used directly as the index, so the items must stand in the order of
    // qvdefs::UNITS. preferencesChangedGUI casts the index back the same way.
    f.cb_globalunit->setCurrentIndex(
        qvdefs::QString2Unit(config->getQString(QStringLiteral("GlobalUnit"), QStringLiteral("meter"))));
    // Bounded once and given to both the spin box and the slider, so the two start out equal.
    const int angle = clampInt("ScanNameAngle", config->getLong(QStringLiteral("ScanNameAngle"), -25), -180, 180);
    f.sp_scannameangle->setValue(angle);
    f.sl_scannameangle->setValue(angle);
    f.sb_scannamefontsize->setValue(
        clampInt("ScanNameFontSize", config->getLong(QStringLiteral("ScanNameFontSize"), 11), 0, 101));
    // A stored name that is not in the list gives index -1, which leaves the box without a
    // selection.
    f.cb_scancolormethod->setCurrentIndex(qvdefs::ScanColorizeMethods.indexOf(
        config->getQString(QStringLiteral("ScanColorizeMethod"), qvdefs::ScanColorizeMethods.first())));
    // The lower limit of 0.1 keeps a stored zero or negative step out of the box.
    f.sb_gridstep->setValue(clampDouble("GridStep", config->getDouble(QStringLiteral("GridStep"), 5.0), 0.1, 1000.0));
    f.sb_gridangle->setValue(
        clampDouble("GridAngle", config->getDouble(QStringLiteral("GridAngle"), 0.0), -180.0, 180.0));

    f.cb_view3D_Contoller->setCurrentIndex(
        clampInt("View3D_Controller", config->getLong(QStringLiteral("View3D_Controller"), 0), 0, 1));
    f.sb_view3D_MoveLOD->setValue(
        clampInt("View3D_MoveLOD", config->getLong(QStringLiteral("View3D_MoveLOD"), 2), 0, 20));
    f.sb_view3D_ZoomSpeed->setValue(
        clampDouble("View3D_ZoomSpeed", config->getDouble(QStringLiteral("View3D_ZoomSpeed"), 1.0), 1.0, 1000.0));
    // Stored as a fraction, shown in hundredths. Rounding is needed because 0.29 * 100.0 comes out
    // just below 29 and would be cut to 28. This slider is not connected below; its value is
    // stored through writeGUIKeys.
    f.sl_view3D_contrastEnhancement->setValue(clampInt(
        "PanoramaContrastEnhancement",
        qRound64(config->getDouble(QStringLiteral("PanoramaContrastEnhancement"), 0.0) * 100.0), 0, 99));
    // 1, 2, 4, 8 samples: items 0 to 3.
    const qint64 samples = config->getLong(QStringLiteral("View3D_Antialiasing"), 4);
    // Finds the first power of two that is not below the stored count, stopping at item 3. For 4
    // the loop passes 1 and 2 and ends at index 2. A stored 6 ends at index 3, shown as 8; zero or
    // a negative count stays at index 0, and 16 stops at index 3.
    int aaIndex = 0;
    while (aaIndex < 3 && (qint64(1) << aaIndex) < samples) {
        ++aaIndex;
    }
    // A count that is no offered power of two is just logged. The stored value stays as it is
    // until another item is chosen, since the box is not connected yet.
    if ((qint64(1) << aaIndex) != samples) {
        qDebug().noquote() << "SettingsEditor: stored View3D_Antialiasing" << samples << "is shown as"
                           << (1 << aaIndex);
    }
    f.cb_view3D_antialiasing->setCurrentIndex(aaIndex);
    f.sb_view3D_vecLineWidth->setValue(
        clampDouble("View3D_VecLineWidth", config->getDouble(QStringLiteral("View3D_VecLineWidth"), 1.5), 1.0, 20.0));
    // The style sheet is what shows the colour on the button; the stored colour wins over the
    // standard one of the row.
    for (const ColorKey &c : kColorKeys) {
        (f.*c.button)->setStyleSheet(colorButtonStyleSheet(config->getQColor(QLatin1String(c.key), c.standard)));
    }
    // The path is shown as stored, relative or not; the slot resolves it when it needs a folder
    // for the file dialog.
    f.le_view3D_skydome->setText(
        config->getQString(QStringLiteral("View3D_SkyDomeImage"), QStringLiteral("./images/SkyEarth.png")));
    f.cb_view3D_pointSizeMode->setCurrentIndex(
        clampInt("View3D_PointSizeMode", config->getLong(QStringLiteral("View3D_PointSizeMode"), 1), 0, 1));
    f.sb_view3D_pointSize->setValue(
        clampDouble("View3D_PointSize", config->getDouble(QStringLiteral("View3D_PointSize"), 1.5), 1.0, 100.0));
    // Stored as a full number, shown in millions. The division is an integer one: 15000000 gives
    // 15, 2500000 gives 2, and anything below one million gives 0, which the lower limit raises to
    // 1.
    f.sb_view3D_pointNumber->setValue(clampInt(
        "View3D_PointNumber", config->getLong(QStringLiteral("View3D_PointNumber"), 15000000) / 1000000, 1, 100));

    // One slot without parameters serves every connection, as Qt drops the surplus signal
    // arguments. The slot tells the widgets apart by sender(), so a widget connected here also
    // needs a branch there.
    const auto slot = &SettingsEditor::preferencesChangedGUI;
    connect(f.cb_darkmode, &QCheckBox::toggled, this, slot);
    connect(f.cb_toolbarBehavior, qOverload<int>(&QComboBox::currentIndexChanged), this, slot);
    connect(f.sb_countLastUsedTools, qOverload<int>(&QSpinBox::valueChanged), this, slot);
    // The font size is taken when editing ends, by Enter or loss of focus, and not at each step or
    // typed digit: typing 12 would otherwise pass through intermediate values.
    connect(f.sb_fontSize, &QSpinBox::editingFinished, this, slot);
    connect(f.sb_iconSize, qOverload<int>(&QSpinBox::valueChanged), this, slot);
    connect(f.cb_iconText, &QMultiComboBox::itemChanged, this, slot);
    connect(f.cb_globalunit, qOverload<int>(&QComboBox::currentIndexChanged), this, slot);
    connect(f.sp_scannameangle, qOverload<int>(&QSpinBox::valueChanged), this, slot);
    connect(f.sl_scannameangle, &QSlider::valueChanged, this, slot);
    connect(f.sb_scannamefontsize, qOverload<int>(&QSpinBox::valueChanged), this, slot);
    connect(f.cb_scancolormethod, qOverload<int>(&QComboBox::currentIndexChanged), this, slot);
    connect(f.sb_gridstep, &QMetricDoubleSpinBox::metricValueChanged, this, slot);
    connect(f.sb_gridangle, qOverload<double>(&QDoubleSpinBox::valueChanged), this, slot);
    connect(f.sb_view3D_ZoomSpeed, qOverload<double>(&QDoubleSpinBox::valueChanged), this, slot);
    connect(f.sb_view3D_MoveLOD, qOverload<int>(&QSpinBox::valueChanged), this, slot);
    connect(f.cb_view3D_pointSizeMode, qOverload<int>(&QComboBox::currentIndexChanged), this, slot);
    connect(f.sb_view3D_pointSize, qOverload<double>(&QDoubleSpinBox::valueChanged), this, slot);
    connect(f.sb_view3D_pointNumber, qOverload<int>(&QSpinBox::valueChanged), this, slot);
    connect(f.cb_view3D_Contoller, qOverload<int>(&QComboBox::currentIndexChanged), this, slot);
    // These clicks match none of the named branches of the slot and reach its colour loop.
    for (const ColorKey &c : kColorKeys) {
        connect(f.*c.button, &QPushButton::clicked, this, slot);
    }
    connect(f.cb_view3D_antialiasing, qOverload<int>(&QComboBox::currentIndexChanged), this, slot);
    connect(f.sb_view3D_vecLineWidth, qOverload<double>(&QDoubleSpinBox::valueChanged), this, slot);
    connect(f.pb_view3D_skydome, &QPushButton::clicked, this, slot);

    // Marks the page as filled and connected, which the test at the top relies on.
    loadedPages.insert(PageGUI);
}

// Finds the edited widget through sender() and stores the keys that belong to it. It therefore
// works as a slot only: called directly, sender() is null and nothing happens. Reactions of the
// main window are requested here too, where a window exists.
void SettingsEditor::preferencesChangedGUI()
{
    QObject *s = sender();
    if (!s) {
        return;
    }
    auto config = ConfigFileHandler::getInstance();
    const auto manager = ProjectManager::getInstance();
    // May be null, so each branch that uses the window tests it first.
    MainWindowServices *window = manager->getWindowServices();
    ProjectSettingForm &f = ui;

    if (s == f.cb_darkmode) {
        const QString theme = f.cb_darkmode->isChecked() ? QStringLiteral("dark") : QStringLiteral("light");
        // With a window the theme goes to setTheme and the key is not written here; without one
        // the key is written directly. The toolbar behaviour below differs: its key is written in
        // both cases.
        if (window) {
            window->setTheme(theme);
        } else {
            config->setQString(QStringLiteral("Theme"), theme);
        }
    } else if (s == f.cb_toolbarBehavior) {
        const int behavior = f.cb_toolbarBehavior->currentIndex();
        if (window) {
            window->setToolBarBehavior(behavior);
        }
        config->setLong(QStringLiteral("ToolBarBehavior"), behavior);
    } else if (s == f.sb_countLastUsedTools) {
        config->setLong(QStringLiteral("CountLastUsedToolsVisible"), f.sb_countLastUsedTools->value());
    } else if (s == f.sb_fontSize) {
        writeFontSize(f.sb_fontSize->value());
    } else if (s == f.sb_iconSize) {
        writeIconSize(f.sb_iconSize->value());
    } else if (s == f.cb_iconText) {
        // The items carry no key of their own: item i stands for the i-th key of the map, which
        // QMap keeps sorted. The items must therefore be in key order. The loop ends at the
        // shorter of the two, and keys without an item keep their value.
        auto map = config->getQVariantMap(QStringLiteral("ToolbarIconTextVisibility"), QMap<QString, QVariant>());
        const QStringList keys = map.keys();
        for (int i = 0; i < f.cb_iconText->count() && i < keys.size(); ++i) {
            map.insert(keys[i], f.cb_iconText->itemCheckState(i).toBool());
        }
        // Stored before the window is told, because setToolbarIconTextVisibility receives no map
        // and cannot get the new one from this call.
        config->setQVariantMap(QStringLiteral("ToolbarIconTextVisibility"), map);
        if (window) {
            window->setToolbarIconTextVisibility();
        }
    } else if (s == f.cb_globalunit) {
        config->setQString(QStringLiteral("GlobalUnit"),
                           qvdefs::unit2QString(static_cast<qvdefs::UNITS>(f.cb_globalunit->currentIndex()), 1));
    } else if (s == f.sp_scannameangle || s == f.sl_scannameangle) {
        // The widget that was moved supplies the angle; the other one still holds the old value.
        const int angle = s == f.sp_scannameangle ? f.sp_scannameangle->value() : f.sl_scannameangle->value();
        {
            // Setting the second widget would emit valueChanged and enter this slot again. With
            // the slider moved to 30, the spin box would report 30 as well and the angle would be
            // written twice. The inner scope ends the blocking before the write.
            const QSignalBlocker a(f.sp_scannameangle);
            const QSignalBlocker b(f.sl_scannameangle);
            f.sp_scannameangle->setValue(angle);
            f.sl_scannameangle->setValue(angle);
        }
        writeScanNameAngle(angle);
    } else if (s == f.sb_scannamefontsize) {
        writeScanNameFontSize(f.sb_scannamefontsize->value());
    } else if (s == f.cb_scancolormethod) {
        writeScanColorizeMethod(f.cb_scancolormethod->currentIndex());
    } else if (s == f.sb_gridstep || s == f.sb_gridangle) {
        // Unblocked as on the General page: see preferencesChangedShareGeneral.
        writeGrid(f.sb_gridstep->value(), f.sb_gridangle->value());
    } else if (s == f.sb_view3D_ZoomSpeed) {
        config->setDouble(QStringLiteral("View3D_ZoomSpeed"), f.sb_view3D_ZoomSpeed->value());
    } else if (s == f.sb_view3D_MoveLOD) {
        // A long, the type the 3D-view element reads.
        config->setLong(QStringLiteral("View3D_MoveLOD"), f.sb_view3D_MoveLOD->value());
    } else if (s == f.cb_view3D_pointSizeMode) {
        config->setLong(QStringLiteral("View3D_PointSizeMode"), f.cb_view3D_pointSizeMode->currentIndex());
    } else if (s == f.sb_view3D_pointSize) {
        config->setDouble(QStringLiteral("View3D_PointSize"), f.sb_view3D_pointSize->value());
    } else if (s == f.sb_view3D_pointNumber) {
        // The reverse of the loader's division: 15 becomes 15000000. The value is widened before
        // the multiplication, so the product is computed in 64 bits.
        config->setLong(QStringLiteral("View3D_PointNumber"), qint64(f.sb_view3D_pointNumber->value()) * 1000000);
    } else if (s == f.cb_view3D_Contoller) {
        config->setLong(QStringLiteral("View3D_Controller"), f.cb_view3D_Contoller->currentIndex());
    } else if (s == f.cb_view3D_antialiasing) {
        // The reverse of the loader's search: index 2 gives 1 << 2 = 4 samples. An empty selection
        // has index -1, and shifting by a negative count is undefined, hence the lower bound.
        const int samples = 1 << std::max(0, f.cb_view3D_antialiasing->currentIndex());
        // Starts from the current default so that its other properties survive. Qt applies a
        // default format to surfaces created afterwards; those already open keep theirs.
        QSurfaceFormat format = QSurfaceFormat::defaultFormat();
        format.setSamples(samples);
        QSurfaceFormat::setDefaultFormat(format);
        config->setLong(QStringLiteral("View3D_Antialiasing"), samples);
    } else if (s == f.sb_view3D_vecLineWidth) {
        config->setDouble(QStringLiteral("View3D_VecLineWidth"), f.sb_view3D_vecLineWidth->value());
    } else if (s == f.pb_view3D_skydome) {
        // The dialog opens in the folder of the current image, with a relative entry such as
        // ./images/SkyEarth.png resolved first. An empty field falls back to the program's image
        // folder.
        const QString current = f.le_view3D_skydome->text().trimmed();
        const QString folder = current.isEmpty() ? programImageFolder() : QFileInfo(resolveProgramPath(current)).absolutePath();
        const QString path =
            filechooser::openFile(this, tr("Open Image File"), folder, InitQuarvind::getImageFileFilter());
        f.le_view3D_skydome->setText(path);
        config->setQString(QStringLiteral("View3D_SkyDomeImage"), path);
    } else {
        // Whatever matched no branch above is looked up among the colour buttons; a sender that is
        // not there changes nothing.
        for (const ColorKey &c : kColorKeys) {
            QPushButton *button = f.*c.button;
            if (s != button) {
                continue;
            }
            // Held while the dialog is open, so this button cannot report another click and start
            // a second dialog.
            const QSignalBlocker blocker(button);
            const QColor chosen = chooseColor(config->getQColor(QLatin1String(c.key), QColor(Qt::black)), c.alpha);
            // chooseColor returns an invalid colour when the dialog is not accepted; key and
            // button then stay as they were.
            if (chosen.isValid()) {
                config->setQColor(QLatin1String(c.key), chosen);
                button->setStyleSheet(colorButtonStyleSheet(chosen));
            }
        }
    }
}

// Stores the contrast slider, which loadGUIPage fills but does not connect. Until that page is
// loaded the slider does not reflect the stored value, so the page has to be loaded first.
void SettingsEditor::writeGUIKeys(ConfigFileHandler &config)
{
    // The divisor must be a double: 29 / 100.0 gives 0.29, while an integer division would give 0
    // for the whole range of 0 to 99.
    config.setDouble(QStringLiteral("PanoramaContrastEnhancement"), ui.sl_view3D_contrastEnhancement->value() / 100.0);
}

// The Registration page of the settings dock: its loader and change slot.
// Every edit but the three plane-search fields is written at once and, with
// a project open, handed to the project's registration element.
#include "settings/SettingsEditor.h"

#include "ProjectManager.h"
#include "config/ConfigFileHandler.h"
#include "defs/Units.h"
#include "elements/ElementRegistration.h"
#include "mvc/MVCModelBase.h"
#include "settings/SettingsLoad.h"
#include "widgets/QMetricDoubleSpinBox.h"
#include "widgets/QMetricLabel.h"
#include "widgets/QMultiComboBox.h"

#include <QCheckBox>
#include <QDebug>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMap>
#include <QPushButton>
#include <QRegularExpression>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QtMath>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

namespace {

// The pairing boxes with their bits of "RegisterFeatureMapping".
struct Pairing {
    // Selects the check box from whichever form it is applied to, so the table needs no form to
    // exist.
    QCheckBox *ProjectSettingForm::*box;
    // One distinct power of two per pairing, so that the bits add up without overlap.
    int bit;
};
// Loader and slot both run over this table. Each row carries its own bit, so the order of the rows
// has no meaning, but changing a bit would alter how stored mappings are read.
const Pairing kPairings[] = {
    {&ProjectSettingForm::cb_allowSphere2Target, 1},   {&ProjectSettingForm::cb_allowSphere2Point, 2},
    {&ProjectSettingForm::cb_allowTarget2Point, 8},    {&ProjectSettingForm::cb_allowSphere2Geodetic, 4},
    {&ProjectSettingForm::cb_allowTarget2Geodetic, 16}, {&ProjectSettingForm::cb_allowPoint2Geodetic, 32},
};

// The project's registration element while a project is open; null
// otherwise (no element is created without a project).
std::shared_ptr<ElementRegistration> openRegistration()
{
    auto manager = ProjectManager::getInstance();
    if (!manager->getMVCModel()) {
        return nullptr;
    }
    return manager->getRegistrationElement();
}

// Accepts null and then does nothing, so the result of openRegistration can be passed straight in,
// as editSphereList does.
void updateRegistration(const std::shared_ptr<ElementRegistration> &registration)
{
    if (!registration) {
        return;
    }
    if (MVCModelBase *model = ProjectManager::getInstance()->getMVCModel()) {
        model->updateElement(registration, false);
    }
}

// Reads a stored flag as a decimal integer: "1" and " 2 " are active, while "0", "true" and an
// empty text are not.
bool isActiveFlag(const QString &text)
{
    bool ok = false;
    const int flag = text.trimmed().toInt(&ok, 10);
    return ok && flag != 0;
}

} // namespace

// Fills the page from the config and, unlike a page that loads once, may run repeatedly:
// editSphereList calls it to show the new list. Hence the signal blockers around the filling, the
// clearing of the sphere box and the unique connections at the end.
void SettingsEditor::loadRegistrationPage()
{
    ProjectSettingForm &f = ui;
    using namespace settingsload;

    // Hidden fields are still filled below. That matters for the plane number and the plane
    // minimum, whose values writeRegistrationKeys reads from the widgets.
    f.l_features_plane->hide();
    f.cb_searchPlanes->hide();
    f.sb_searchPlanesNum->hide();
    f.l_prospectionNum->hide();
    f.l_minimumPlane->hide();
    f.sb_searchPlanesMinimum->hide();
    f.ml_planeSize->hide();
    f.gb_cloud2cloud->hide();
    f.gb_externRegister->hide();
    // Also closes the diameter field again after a list edit, because the edit ends in a reload.
    f.le_addSphere->hide();

    // On a reload the fields are connected already: filling them is no edit.
    const QList<QObject *> fields = {
        f.cb_searchTargets,     f.cb_targetAutoFit,       f.cb_searchSpheres,   f.cb_searchPlanes,
        f.sb_searchPlanesNum,   f.sb_searchPlanesSuperPixel, f.sb_searchPlanesMinimum, f.sb_assumeLeveling,
        f.cb_allowSphere2Target, f.cb_allowSphere2Point,  f.cb_allowTarget2Point, f.cb_allowSphere2Geodetic,
        f.cb_allowTarget2Geodetic, f.cb_allowPoint2Geodetic, f.cb_spheres,       f.le_addSphere,
        f.sb_accscanpoints,     f.sb_c2cpoints,           f.sb_overlapdist,     f.sb_stdGeo,
        f.sb_stdTarget,         f.sb_stdSphere,           f.sb_stdPoint,        f.sb_stdInclinometer,
        f.sb_searchFactor,      f.sb_accexternpos,        f.sb_accexternangle,  f.pb_addSphereVis};
    // Collected in one container so that a single clear() can end the blocking of every field.
    std::vector<std::unique_ptr<QSignalBlocker>> blockers;
    for (QObject *field : fields) {
        blockers.push_back(std::make_unique<QSignalBlocker>(field));
    }

    // On a reload the old items are still there; without this the diameters would be listed twice.
    f.cb_spheres->clear();

    auto config = ConfigFileHandler::getInstance();
    f.cb_searchTargets->setChecked(config->getBool(QStringLiteral("RegisterSearchTargets"), false));
    f.cb_targetAutoFit->setChecked(config->getBool(QStringLiteral("RegisterAutoFitTargets"), true));
    f.cb_searchSpheres->setChecked(config->getBool(QStringLiteral("RegisterSearchSpheres"), true));
    f.cb_searchPlanes->setChecked(config->getBool(QStringLiteral("RegisterSearchPlanes"), true));
    // The limits come from the spin box itself, so a change of its range in the form carries over
    // here.
    f.sb_searchPlanesNum->setValue(
        clampInt("RegisterSearchPlanesNum", config->getLong(QStringLiteral("RegisterSearchPlanesNum"), 100),
                 f.sb_searchPlanesNum->minimum(), f.sb_searchPlanesNum->maximum()));
    f.sb_searchPlanesSuperPixel->setValue(
        clampInt("RegisterSuperPixelSize", config->getLong(QStringLiteral("RegisterSuperPixelSize"), 5),
                 f.sb_searchPlanesSuperPixel->minimum(), f.sb_searchPlanesSuperPixel->maximum()));
    f.sb_searchPlanesMinimum->setValue(
        clampDouble("RegisterSearchPlanesMinimum", config->getDouble(QStringLiteral("RegisterSearchPlanesMinimum"), 1.0),
                    0.01, 10000000.0));
    f.sb_assumeLeveling->setValue(clampDouble(
        "RegisterAutoAssignLevelingDegree", config->getDouble(QStringLiteral("RegisterAutoAssignLevelingDegree"), 20.0),
        f.sb_assumeLeveling->minimum(), f.sb_assumeLeveling->maximum()));
    // The default 52 is 4 + 16 + 32, which checks the three geodetic pairings and leaves the
    // others off.
    const qint64 mapping = config->getLong(QStringLiteral("RegisterFeatureMapping"), 52);
    // Each box takes its own bit: a stored 9 is 8 + 1 and checks the target-to-point and
    // sphere-to-target boxes.
    for (const Pairing &pairing : kPairings) {
        (f.*pairing.box)->setChecked((mapping & pairing.bit) != 0);
    }

    // The sphere list: one item per readable diameter, in whole millimetres
    // (truncated), checked when its activity flag is a non-zero integer. A
    // missing flag reads as inactive; an unreadable diameter is skipped with
    // its flag.
    f.cb_spheres->setDisplayText(tr("Diameter"));
    // Two parallel lists: the flag at position i belongs to the diameter at position i.
    const QStringList diameters = config->getQStringList(QStringLiteral("RegisterSphereDiameter"), {});
    const QStringList active = config->getQStringList(QStringLiteral("RegisterSphereDiameterActive"), {});
    QStringList millimetres;
    // Holds, for each item of the box, its position in the stored list. It is rebuilt together
    // with the items, as writeSphereActivity relies on the two matching.
    sphereItemIndexes.clear();
    for (int i = 0; i < diameters.size(); ++i) {
        bool ok = false;
        const double metres = diameters.at(i).trimmed().toDouble(&ok);
        if (!ok || !std::isfinite(metres)) {
            qDebug().noquote() << "SettingsEditor: stored sphere diameter" << diameters.at(i)
                               << "is not a number and is not shown";
            continue;
        }
        // The text for the line edit, cut to whole millimetres: 0.0725 appears as 72.
        millimetres << QString::number(static_cast<qint64>(std::trunc(metres * 1000.0)));
        const auto shown = static_cast<qint64>(std::trunc(qvdefs::meter2Unit(metres, qvdefs::UNIT_MILLIMETER, 1)));
        // The flag list may be shorter than the diameter list, so the position is tested before it
        // is read.
        const bool on = i < active.size() && isActiveFlag(active.at(i));
        f.cb_spheres->addItem(tr("%1 mm").arg(shown), on);
        // With stored diameters 0.1, x and 0.2, the box has two items and this list holds 0 and 2.
        sphereItemIndexes << i;
    }
    f.le_addSphere->setText(millimetres.join(QStringLiteral(", ")));

    f.sb_accscanpoints->setValue(clampDouble(
        "RegisterScanPointStd", config->getDouble(QStringLiteral("RegisterScanPointStd"), 0.0025), 0.0, 5.0));
    f.sb_c2cpoints->setValue(clampInt("RegisterC2CPointsPerScan",
                                      config->getLong(QStringLiteral("RegisterC2CPointsPerScan"), 5000),
                                      f.sb_c2cpoints->minimum(), f.sb_c2cpoints->maximum()));
    f.sb_overlapdist->setValue(clampDouble(
        "RegisterC2CScanOverlap", config->getDouble(QStringLiteral("RegisterC2CScanOverlap"), 30.0), 2.0, 1000.0));
    // The box shows the stored value times the factor: 0.025 appears as 25. The inclinometer value
    // is shown as stored. The factors must agree with the divisions in
    // preferencesChangedRegistration, or each edit would rescale the stored numbers.
    const struct {
        QDoubleSpinBox *box;
        const char *key;
        double standard;
        double factor;
    } accuracies[] = {{f.sb_stdGeo, "RegisterGeodeticStd", 0.001, 1000.0},
                      {f.sb_stdTarget, "RegisterTargetStd", 0.001, 1000.0},
                      {f.sb_stdSphere, "RegisterSphereStd", 0.001, 1000.0},
                      {f.sb_stdPoint, "RegisterPointStd", 0.025, 1000.0},
                      {f.sb_stdInclinometer, "RegisterInclinometerStd", 0.02, 1.0}};
    for (const auto &a : accuracies) {
        // Multiplied before it is bounded, because the limits of the box apply to the displayed
        // number.
        a.box->setValue(clampDouble(a.key, config->getDouble(QLatin1String(a.key), a.standard) * a.factor,
                                    a.box->minimum(), a.box->maximum()));
    }
    // Stored as a double but shown in an integer box, so 10.7 appears as 10. A value that is not
    // finite is replaced by 0 before the cast, which would be undefined for it, and is then
    // bounded like any other.
    const double factor = config->getDouble(QStringLiteral("RegisterAutoAssignDistanceFactor"), 10.0);
    f.sb_searchFactor->setValue(clampInt("RegisterAutoAssignDistanceFactor",
                                         std::isfinite(factor) ? static_cast<qint64>(std::trunc(factor)) : 0,
                                         f.sb_searchFactor->minimum(), f.sb_searchFactor->maximum()));
    // Each blocker restores the state it found. When the reload comes from the change slot, the
    // fields blocked there stay blocked until that slot returns.
    blockers.clear();

    // Every connection once, however often the page is reloaded.
    const auto slot = &SettingsEditor::preferencesChangedRegistration;
    // Without this a reload would connect a second time. One press of the sphere button would then
    // run the slot twice, showing the field and hiding it again at once. Qt can recognise a
    // repeated connection for a member function but not for a lambda, so the slot has to stay a
    // member.
    const auto unique = Qt::UniqueConnection;
    for (QCheckBox *box : {f.cb_searchTargets, f.cb_targetAutoFit, f.cb_searchSpheres, f.cb_searchPlanes}) {
        connect(box, &QCheckBox::toggled, this, slot, unique);
    }
    connect(f.sb_assumeLeveling, qOverload<double>(&QDoubleSpinBox::valueChanged), this, slot, unique);
    for (QCheckBox *box : {f.cb_allowSphere2Target, f.cb_allowSphere2Point, f.cb_allowSphere2Geodetic,
                           f.cb_allowTarget2Point, f.cb_allowTarget2Geodetic, f.cb_allowPoint2Geodetic}) {
        connect(box, &QCheckBox::toggled, this, slot, unique);
    }
    connect(f.cb_spheres, &QMultiComboBox::itemChanged, this, slot, unique);
    for (QDoubleSpinBox *box : {f.sb_stdGeo, f.sb_stdTarget, f.sb_stdSphere, f.sb_stdPoint, f.sb_stdInclinometer}) {
        connect(box, qOverload<double>(&QDoubleSpinBox::valueChanged), this, slot, unique);
    }
    // The metric boxes report their metre value; a change of the display
    // unit alone is no edit.
    connect(f.sb_accscanpoints, &QMetricDoubleSpinBox::metricValueChanged, this, slot, unique);
    connect(f.sb_c2cpoints, qOverload<int>(&QSpinBox::valueChanged), this, slot, unique);
    connect(f.sb_overlapdist, &QMetricDoubleSpinBox::metricValueChanged, this, slot, unique);
    connect(f.sb_accexternpos, &QMetricDoubleSpinBox::metricValueChanged, this, slot, unique);
    connect(f.sb_accexternangle, qOverload<double>(&QDoubleSpinBox::valueChanged), this, slot, unique);
    connect(f.sb_searchFactor, qOverload<int>(&QSpinBox::valueChanged), this, slot, unique);
    connect(f.pb_addSphereVis, &QPushButton::pressed, this, slot, unique);
    connect(f.le_addSphere, &QLineEdit::editingFinished, this, slot, unique);
    connect(f.sb_searchPlanesNum, qOverload<int>(&QSpinBox::valueChanged), this, slot, unique);
    connect(f.sb_searchPlanesMinimum, &QMetricDoubleSpinBox::metricValueChanged, this, slot, unique);

    // Recorded at the end of each run; inserting it again on a reload changes nothing.
    loadedPages.insert(PageRegistration);
}

// Finds the edited widget through sender(), stores its keys and, for the search factor, the
// pairings, the levelling angle and the accuracies, passes the values to the registration element
// as well. The config is written first and without regard to a project; the element is reached
// only while one is open.
void SettingsEditor::preferencesChangedRegistration()
{
    QObject *s = sender();
    if (!s) {
        return;
    }
    ProjectSettingForm &f = ui;
    // The line edit too: hiding it on the reload takes its focus, which
    // would finish the same edit a second time.
    const QSignalBlocker b1(f.cb_spheres);
    // These blockers last until the slot returns, and so also cover the reload that editSphereList
    // starts from here.
    const QSignalBlocker b2(f.sb_accscanpoints);
    const QSignalBlocker b3(f.sb_c2cpoints);
    const QSignalBlocker b4(f.sb_overlapdist);
    const QSignalBlocker b5(f.sb_accexternpos);
    const QSignalBlocker b6(f.sb_accexternangle);
    const QSignalBlocker b7(f.le_addSphere);

    auto config = ConfigFileHandler::getInstance();
    if (s == f.sb_accscanpoints) {
        config->setDouble(QStringLiteral("RegisterScanPointStd"), f.sb_accscanpoints->value());
    } else if (s == f.sb_c2cpoints) {
        config->setLong(QStringLiteral("RegisterC2CPointsPerScan"), f.sb_c2cpoints->value());
    } else if (s == f.sb_accexternpos) {
        config->setDouble(QStringLiteral("RegisterExternScanPosStd"), f.sb_accexternpos->value());
    } else if (s == f.sb_accexternangle) {
        config->setDouble(QStringLiteral("RegisterExternScanAngleStd"), f.sb_accexternangle->value());
    } else if (s == f.sb_overlapdist) {
        config->setDouble(QStringLiteral("RegisterC2CScanOverlap"), f.sb_overlapdist->value());
    } else if (s == f.sb_searchFactor) {
        const double factor = f.sb_searchFactor->value();
        config->setDouble(QStringLiteral("RegisterAutoAssignDistanceFactor"), factor);
        if (auto registration = openRegistration()) {
            registration->setSearchFactor(factor);
            updateRegistration(registration);
        }
    } else if (s == f.cb_searchTargets || s == f.cb_searchSpheres || s == f.cb_searchPlanes ||
               s == f.cb_targetAutoFit) {
        // The four search switches are stored together, whichever of them was changed.
        config->setBool(QStringLiteral("RegisterSearchTargets"), f.cb_searchTargets->isChecked());
        config->setBool(QStringLiteral("RegisterAutoFitTargets"), f.cb_targetAutoFit->isChecked());
        config->setBool(QStringLiteral("RegisterSearchSpheres"), f.cb_searchSpheres->isChecked());
        config->setBool(QStringLiteral("RegisterSearchPlanes"), f.cb_searchPlanes->isChecked());
    } else if (std::any_of(std::begin(kPairings), std::end(kPairings),
                           [&](const Pairing &p) { return s == f.*p.box; })) {
        // Built anew from the six boxes instead of flipping one bit, so the stored number matches
        // what is shown. With the default 52 on screen, checking sphere to point gives 52 + 2 =
        // 54. A bit that has no box is not carried over.
        int mapping = 0;
        for (const Pairing &pairing : kPairings) {
            if ((f.*pairing.box)->isChecked()) {
                mapping |= pairing.bit;
            }
        }
        config->setLong(QStringLiteral("RegisterFeatureMapping"), mapping);
        if (auto registration = openRegistration()) {
            registration->setFeatureMapping(mapping);
        }
    } else if (s == f.sb_assumeLeveling) {
        const double degrees = f.sb_assumeLeveling->value();
        config->setDouble(QStringLiteral("RegisterAutoAssignLevelingDegree"), degrees);
        if (auto registration = openRegistration()) {
            // The config keeps degrees, the element receives radians: 20 degrees are passed as
            // about 0.349.
            registration->setLevelingAngle(degrees * M_PI / 180.0);
        }
    } else if (s == f.pb_addSphereVis) {
        // Each press shows or hides the field. If hiding it takes the focus away, the blocker
        // above keeps it from reporting a finished edit.
        f.le_addSphere->setVisible(!f.le_addSphere->isVisible());
    } else if (s == f.le_addSphere) {
        editSphereList();
    } else if (s == f.cb_spheres) {
        writeSphereActivity();
    }

    // Stands apart from the chain above, which has no branch for these five boxes. An edit of one
    // of them stores the whole group.
    if (s == f.sb_stdGeo || s == f.sb_stdTarget || s == f.sb_stdSphere || s == f.sb_stdPoint ||
        s == f.sb_stdInclinometer) {
        // Undoes the loader's factor of 1000: 25 in the box is stored as 0.025.
        config->setDouble(QStringLiteral("RegisterGeodeticStd"), f.sb_stdGeo->value() / 1000.0);
        config->setDouble(QStringLiteral("RegisterTargetStd"), f.sb_stdTarget->value() / 1000.0);
        config->setDouble(QStringLiteral("RegisterSphereStd"), f.sb_stdSphere->value() / 1000.0);
        config->setDouble(QStringLiteral("RegisterPointStd"), f.sb_stdPoint->value() / 1000.0);
        config->setDouble(QStringLiteral("RegisterInclinometerStd"), f.sb_stdInclinometer->value());
        if (auto registration = openRegistration()) {
            registration->setGeodeticStd(f.sb_stdGeo->value() / 1000.0);
            registration->setTargetStd(f.sb_stdTarget->value() / 1000.0);
            registration->setSphereStd(f.sb_stdSphere->value() / 1000.0);
            registration->setPointStd(f.sb_stdPoint->value() / 1000.0);
            // The inclinometer value is not divided by 1000: the config keeps it in degrees, and
            // the element receives it in radians.
            registration->setInclinometerStd(f.sb_stdInclinometer->value() * M_PI / 180.0);
            // Called once after the five setters, so the model sees the new accuracies together.
            updateRegistration(registration);
        }
    }
}

// Replaces the stored diameters with those typed in the line edit. The text is parsed into a
// sorted map, flags of diameters that were active are carried over, both lists are written, and
// the page is reloaded from them.
void SettingsEditor::editSphereList()
{
    ProjectSettingForm &f = ui;
    // A blank does not separate: "145, 200;76" gives three parts, but "145 200" is one part that
    // does not read as a number and is dropped. Empty parts, as between two commas, are skipped.
    static const QRegularExpression separators(QStringLiteral("(\\,|\\:|\\;|\\t)"));
    const QStringList parts = f.le_addSphere->text().split(separators, Qt::SkipEmptyParts);
    qDebug() << "spheres added: " << parts;

    // Whole millimetres only; a part that does not read is ignored.
    QMap<double, int> spheres;
    for (const QString &part : parts) {
        bool ok = false;
        const int mm = part.trimmed().toInt(&ok, 10);
        if (ok) {
            // The map sorts the diameters and merges duplicates: 200,145,200 leaves 0.145 and 0.2.
            // The value is the activity flag, 0 for now.
            spheres.insert(mm / 1000.0, 0);
        }
    }
    // When no part could be read, the list falls back to one active sphere of 145 mm, so a cleared
    // field does not leave an empty list.
    if (spheres.isEmpty()) {
        spheres.insert(0.145, 1);
    }

    // A diameter active before stays active; new ones start inactive.
    auto config = ConfigFileHandler::getInstance();
    const QStringList storedDiameters = config->getQStringList(QStringLiteral("RegisterSphereDiameter"), {});
    const QStringList storedActive = config->getQStringList(QStringLiteral("RegisterSphereDiameterActive"), {});
    // Bounded by both lists, since either may be the shorter one.
    for (int i = 0; i < storedActive.size() && i < storedDiameters.size(); ++i) {
        if (!isActiveFlag(storedActive.at(i))) {
            continue;
        }
        bool ok = false;
        const double diameter = storedDiameters.at(i).trimmed().toDouble(&ok);
        // The keys are compared as exact doubles. This works for whole millimetres, as a stored
        // "0.145" and 145 / 1000.0 yield the same double. A stored 0.1455 does not match a typed
        // 145, which then starts inactive.
        if (ok && spheres.contains(diameter)) {
            spheres[diameter] = 1;
        }
    }
    qDebug() << "Sphere Values\n" << spheres.keys();

    QStringList diameters;
    QStringList active;
    for (auto it = spheres.cbegin(); it != spheres.cend(); ++it) {
        // Zero and negative numbers pass the parsing and are dropped here, from both lists alike
        // so that positions still match. If nothing else was typed, both lists are written empty.
        if (it.key() <= 0.0) {
            continue;
        }
        // Six significant digits keep whole millimetres for diameters below 1000 metres.
        diameters << QString::number(it.key(), 'g', 6);
        active << (it.value() ? QStringLiteral("1") : QStringLiteral("0"));
    }
    // Both lists have to be stored before the reload, which reads them back from the config.
    config->setQStringList(QStringLiteral("RegisterSphereDiameter"), diameters);
    config->setQStringList(QStringLiteral("RegisterSphereDiameterActive"), active);

    // Rebuilds the items, their positions in the stored list and the text of the field, and hides
    // the field.
    loadRegistrationPage();
    updateRegistration(openRegistration());
}

// Stores the check marks of the sphere box as flags, leaving the diameters as they are. Each row
// is translated to its position in the stored list, because diameters that could not be read have
// no row.
void SettingsEditor::writeSphereActivity()
{
    qDebug() << "Sphere Activation changed";
    // The items stand for the readable stored diameters; the flags of the
    // others are kept, and a missing flag is written as inactive.
    auto config = ConfigFileHandler::getInstance();
    const int stored = config->getQStringList(QStringLiteral("RegisterSphereDiameter"), {}).size();
    QStringList active = config->getQStringList(QStringLiteral("RegisterSphereDiameterActive"), {});
    // Brings the flag list up to the length of the diameter list, so that each stored diameter has
    // a flag.
    while (active.size() < stored) {
        active << QStringLiteral("0");
    }
    for (int row = 0; row < ui.cb_spheres->count(); ++row) {
        // With stored diameters 0.1, x and 0.2, row 1 leads to position 2, and the flag of x at
        // position 1 is not touched. A row without a recorded position stands for itself.
        const int index = row < sphereItemIndexes.size() ? sphereItemIndexes.at(row) : row;
        // The assignment below needs an existing element, and the position can lie beyond the
        // padded list if the stored diameters have become fewer since the box was filled.
        while (active.size() <= index) {
            active << QStringLiteral("0");
        }
        active[index] = ui.cb_spheres->itemCheckState(row).toBool() ? QStringLiteral("1") : QStringLiteral("0");
    }
    config->setQStringList(QStringLiteral("RegisterSphereDiameterActive"), active);
}

// Stores the three plane-search fields, for which the change slot has no branch.
// loadRegistrationPage has to fill them first, as the values are taken from the widgets.
void SettingsEditor::writeRegistrationKeys(ConfigFileHandler &config)
{
    // The number is stored as at least 3, even if the box holds less.
    config.setLong(QStringLiteral("RegisterSearchPlanesNum"), std::max(3, ui.sb_searchPlanesNum->value()));
    config.setDouble(QStringLiteral("RegisterSearchPlanesMinimum"), ui.sb_searchPlanesMinimum->value());
    config.setLong(QStringLiteral("RegisterSuperPixelSize"), ui.sb_searchPlanesSuperPixel->value());
}

/*
 * Edits the settings of a registration and starts its feature and constellation searches. The form
 * builds the sections, and the constructor connects the controls to the single slot
 * onPropertyChanged, which tells them apart by sender(). updateView copies the element into the
 * widgets with signals blocked; the slot converts one widget's value back, so the two have to stay
 * exact inverses in their units. The sphere list is tied to the configured diameters by index
 * alone, both when it is filled and when it is read. Buttons lead to a search or to the choice of
 * the report file.
 */
#include "pages/PropRegistration.h"

#include "mvc/ProjectAccess.h"
#include "pages/PagePattern.h"

#include "expander/QExpanderWidget.h"
#include "jobs/MVCJobList.h"
#include "widgets/FileChooser.h"
#include "messages/StandardMessages.h"
#include "widgets/FormBuilders.h"
#include "widgets/QMetricDoubleSpinBox.h"
#include "widgets/QMetricLabel.h"
#include "widgets/QMultiComboBox.h"

#include "ProjectManager.h"
#include "config/ConfigFileHandler.h"
#include "defs/ElementTypes.h"
#include "defs/Units.h"
#include "elements/ElementRegistration.h"
#include "elements/ElementScan.h"
#include "files/FileNames.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QDebug>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpacerItem>
#include <QSpinBox>
#include <QVBoxLayout>
#include <QtMath>

namespace {

// The order of the setters matters: QDoubleSpinBox rounds its limits to the current decimals and
// clamps a value to the current range. With the default two decimals, the inclinometer's minimum
// of 0.001 would become 0.
QDoubleSpinBox *accuracyBox(QWidget *parent, const char *name, double minimum, double maximum, int decimals,
                            double step, double value)
{
    auto *box = new QDoubleSpinBox(parent);
    box->setObjectName(QLatin1String(name));
    box->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    box->setDecimals(decimals);
    box->setRange(minimum, maximum);
    box->setSingleStep(step);
    box->setValue(value);
    return box;
}

// Looks the text up in the translation context PropRegistrationForm. The wording has to match the
// entry there exactly; when none is found, the English text itself comes back.
QString formText(const char *text)
{
    return QCoreApplication::translate("PropRegistrationForm", text);
}

} // namespace

// Creates the widgets and their start values but connects nothing. The variable grid is reused and
// refers to the section added last, so the rows of a section have to be added before the next
// addGridSection call.
void PropRegistrationForm::setupUi(QScrollArea *area)
{
    QVBoxLayout *layout = pagepattern::beginForm(area, "PropRegistrationForm", scrollAreaWidgetContents);
    // Returns the label so that a caller can still align it, change its font or keep a pointer to
    // it.
    const auto label = [](QGridLayout *grid, QWidget *parent, int row, int column, const QString &text) {
        auto *l = new QLabel(text, parent);
        grid->addWidget(l, row, column);
        return l;
    };

    // Accuracies.
    QGridLayout *grid = pagepattern::addGridSection(layout, scrollAreaWidgetContents, "t_param",
                                                    formText("Registration Parameter"), "w_param", "gridLayout",
                                                    t_param, w_param);
    QLabel *heading = label(grid, w_param, 0, 0, formText("Accuracy"));
    QFont bold = heading->font();
    bold.setBold(true);
    heading->setFont(bold);
    label(grid, w_param, 1, 0, formText("Type"))->setAlignment(Qt::AlignCenter);
    label(grid, w_param, 1, 1, QStringLiteral("σ"))->setAlignment(Qt::AlignCenter);
    sb_stdGeo = accuracyBox(w_param, "sb_stdGeo", 0.1, 1000, 1, 1, 1.0);
    sb_stdGeo->setMinimumWidth(100);
    sb_stdTarget = accuracyBox(w_param, "sb_stdTarget", 0.1, 1000, 1, 1, 1.0);
    sb_stdSphere = accuracyBox(w_param, "sb_stdSphere", 0.1, 1000, 1, 1, 1.0);
    sb_stdPoint = accuracyBox(w_param, "sb_stdPoint", 0.1, 1000, 1, 1, 50.0);
    sb_stdInclinometer = accuracyBox(w_param, "sb_stdInclinometer", 0.001, 45, 3, 0.01, 0.02);
    // The table copies the pointers, so the five boxes have to be created before it. Its captions
    // are plain source texts and are translated in the loop below.
    const struct {
        const char *text;
        QDoubleSpinBox *box;
        const char *unit;
    } accuracies[] = {
        {"Geodetics:", sb_stdGeo, "[mm]"},       {"Targets:", sb_stdTarget, "[mm]"},
        {"Spheres:", sb_stdSphere, "[mm]"},      {"Points:", sb_stdPoint, "[mm]"},
        {"Inclinometer:", sb_stdInclinometer, "[°]"},
    };
    // Rows 0 and 1 hold the heading and the column titles, so the five accuracies take rows 2 to
    // 6.
    int row = 2;
    for (const auto &a : accuracies) {
        label(grid, w_param, row, 0, formText(a.text));
        grid->addWidget(a.box, row, 1);
        // The degree sign is not ASCII, so the unit is decoded as UTF-8.
        label(grid, w_param, row, 2, QString::fromUtf8(a.unit));
        ++row;
    }

    // Feature search.
    grid = pagepattern::addGridSection(layout, scrollAreaWidgetContents, "t_searchfeatures",
                                       formText("Feature Processing"), "w_process_feature", "gridLayout_2",
                                       t_searchfeatures, w_process_feature);
    label(grid, w_process_feature, 0, 0, formText("Targets:"));
    cb_searchTargets = checkBox(w_process_feature, "cb_searchTargets", false, formText("Allow target search."));
    grid->addWidget(cb_searchTargets, 0, 1);
    label(grid, w_process_feature, 1, 0, formText("Spheres:"));
    cb_searchSpheres = checkBox(w_process_feature, "cb_searchSpheres", false, formText("Allow sphere search."));
    grid->addWidget(cb_searchSpheres, 1, 1);
    // Stays empty here; fillSphereDiameters adds the entries when updateView first shows a
    // registration.
    cb_spheres = new QMultiComboBox(w_process_feature);
    cb_spheres->setObjectName(QStringLiteral("cb_spheres"));
    grid->addWidget(cb_spheres, 1, 2);
    l_searchplanes = label(grid, w_process_feature, 2, 0, formText("Planes:"));
    l_searchplanes->setObjectName(QStringLiteral("l_searchplanes"));
    cb_searchPlanes = checkBox(w_process_feature, "cb_searchPlanes", false);
    grid->addWidget(cb_searchPlanes, 2, 1);
    line_2 = sunkenLine(w_process_feature, "line_2");
    grid->addWidget(line_2, 3, 0, 1, 3);
    pb_searchFeatures = button(w_process_feature, "pb_searchFeatures", formText("Search features"));
    grid->addWidget(pb_searchFeatures, 4, 0, 1, 3);

    // Constellation search.
    grid = pagepattern::addGridSection(layout, scrollAreaWidgetContents, "t_process_const",
                                       formText("Constellation Processing"), "w_process_const", "gridLayout_3",
                                       t_process_const, w_process_const);
    label(grid, w_process_const, 0, 0, formText("Incremental:"));
    cb_incremental = checkBox(w_process_const, "cb_incremental", false,
                              formText("Uncheck to start constellation search from the beginning."));
    grid->addWidget(cb_incremental, 0, 2);
    label(grid, w_process_const, 1, 0, formText("Search factor:"));
    sb_searchFactor = new QSpinBox(w_process_const);
    sb_searchFactor->setObjectName(QStringLiteral("sb_searchFactor"));
    sb_searchFactor->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    sb_searchFactor->setRange(1, 1000);
    sb_searchFactor->setValue(5);
    sb_searchFactor->setToolTip(formText("Increase the search radius a feature can be assigned to an other feature "
                                         "take respect to its accuracy."));
    grid->addWidget(sb_searchFactor, 1, 2);
    label(grid, w_process_const, 2, 0, formText("Assume leveling:"));
    cb_leveling = checkBox(w_process_const, "cb_leveling", true,
                           formText("If check the algorithm assumes that each scan is close to vertical."));
    grid->addWidget(cb_leveling, 2, 2);
    label(grid, w_process_const, 3, 0, formText("Inclinometer:"));
    cb_inclinometer = checkBox(w_process_const, "cb_inclinometer", false);
    grid->addWidget(cb_inclinometer, 3, 2);
    label(grid, w_process_const, 4, 0, formText("Weak configurations:"));
    cb_weakConfig = checkBox(w_process_const, "cb_weakConfig", false,
                             formText("Allow scans with weak feature configurations, e.g. three features are nearly "
                                      "on a line."));
    grid->addWidget(cb_weakConfig, 4, 2);
    line = sunkenLine(w_process_const, "line");
    grid->addWidget(line, 6, 0, 1, 3);
    pb_searchConstellation = button(w_process_const, "pb_searchConstellation", formText("Search constellation"));
    grid->addWidget(pb_searchConstellation, 7, 0, 1, 3);

    // Adjustment.
    grid = pagepattern::addGridSection(layout, scrollAreaWidgetContents, "t_process_adjustment",
                                       formText("Adjustment"), "w_process_adjustment", "gridLayout_4",
                                       t_process_adjustment, w_process_adjustment);
    label(grid, w_process_adjustment, 0, 0, formText("Variance components:"));
    cb_varianceComponents = checkBox(w_process_adjustment, "cb_varianceComponents", false);
    grid->addWidget(cb_varianceComponents, 0, 1);

    // Cloud-to-cloud settings: kept and connected, never shown.
    grid = pagepattern::addGridSection(layout, scrollAreaWidgetContents, "t_process_c2c", formText("C2C Processing"),
                                       "w_process_c2c", "gridLayout_5", t_process_c2c, w_process_c2c);
    // The lambda reads w_process_c2c when it is called, so the section above has to exist before
    // the first call.
    const auto distanceBox = [this](const char *name, double maximum) {
        auto *box = new QMetricDoubleSpinBox(w_process_c2c);
        box->setObjectName(QLatin1String(name));
        box->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        box->setDecimals(1);
        box->setMinimum(0.1);
        box->setMaximum(maximum);
        return box;
    };
    label(grid, w_process_c2c, 0, 0, formText("Point min dist:"));
    sp_minpdist = distanceBox("sp_minpdist", 1000);
    grid->addWidget(sp_minpdist, 0, 1);
    grid->addWidget(new QMetricLabel(w_process_c2c), 0, 2);
    label(grid, w_process_c2c, 1, 0, formText("Point max dist:"));
    sp_maxpdist = distanceBox("sp_maxpdist", 10000);
    sp_maxpdist->setValue(1000);
    grid->addWidget(sp_maxpdist, 1, 1);
    grid->addWidget(new QMetricLabel(w_process_c2c), 1, 2);
    label(grid, w_process_c2c, 2, 0, formText("Huber factor:"));
    sp_huber = new QSpinBox(w_process_c2c);
    sp_huber->setObjectName(QStringLiteral("sp_huber"));
    sp_huber->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    sp_huber->setRange(1, 100);
    sp_huber->setValue(5);
    grid->addWidget(sp_huber, 2, 1);
    label(grid, w_process_c2c, 3, 0, formText("Dist reweight:"));
    cb_reweightdist = checkBox(w_process_c2c, "cb_reweightdist", false);
    grid->addWidget(cb_reweightdist, 3, 1);
    label(grid, w_process_c2c, 3, 2, QStringLiteral("[-]"));

    // Report file.
    grid = pagepattern::addGridSection(layout, scrollAreaWidgetContents, "t_file", formText("File"), "w_file",
                                       "gridLayout_6", t_file, w_file);
    label(grid, w_file, 0, 0, formText("File path:"));
    le_file = new QLineEdit(w_file);
    le_file->setObjectName(QStringLiteral("le_file"));
    // The path can't be typed: it comes from chooseReportFile, which sees to the suffix and checks
    // the characters of the name.
    le_file->setEnabled(false);
    grid->addWidget(le_file, 0, 1);
    pb_file = button(w_file, "pb_file", formText("Browse"));
    grid->addWidget(pb_file, 0, 2);

    layout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));

    // setTabOrder links two widgets at a time, so the loop joins each entry to the one before it:
    // 20 entries give 19 links. A new control belongs at the place in this list where the focus
    // should reach it.
    QWidget *order[] = {sb_stdGeo,       sb_stdTarget,  sb_stdSphere,           sb_stdPoint,     cb_searchTargets,
                        cb_searchSpheres, cb_spheres,   pb_searchFeatures,      cb_incremental,  sb_searchFactor,
                        cb_leveling,     cb_inclinometer, cb_weakConfig,       pb_searchConstellation,
                        sp_minpdist,     sp_maxpdist,   sp_huber,               cb_reweightdist, le_file,
                        pb_file};
    for (size_t i = 1; i < sizeof(order) / sizeof(order[0]); ++i) {
        QWidget::setTabOrder(order[i - 1], order[i]);
    }
    area->setWidget(scrollAreaWidgetContents);
}

// The diameters are texts in metres, and their order is significant: entry i of the sphere box
// stands for item i of this list. The configuration is asked again on each call, so the list can
// differ between filling the box and reading it.
QStringList PropRegistration::sphereDiameters()
{
    return ConfigFileHandler::getInstance()->getQStringList(
        QStringLiteral("RegisterSphereDiameter"),
        {QStringLiteral("0.060"), QStringLiteral("0.100"), QStringLiteral("0.140"), QStringLiteral("0.145"),
         QStringLiteral("0.200")});
}

// The cast drops fractions of a millimetre: "0.060" becomes "60 mm", while "0.0625" is 62.5 and
// becomes "62 mm". Two diameters may therefore share a text, which does no harm to the lookup by
// index. A text that is no number converts to 0.
QString PropRegistration::diameterText(const QString &diameter)
{
    const double millimetres = qvdefs::meter2Unit(diameter.toDouble(), qvdefs::UNIT_MILLIMETER, 1);
    return QStringLiteral("%1 mm").arg(static_cast<qint64>(millimetres));
}

// Brings the entries in line with the configured diameters and ticks those whose radius is in
// radii. A null box is ignored.
void PropRegistration::fillSphereDiameters(QMultiComboBox *box, const QList<double> &radii)
{
    if (!box) {
        return;
    }
    const QStringList diameters = sphereDiameters();
    // The refill may run while the box reports a click of the user (the
    // page is refreshed by the change it stores): the entries stay when the
    // configured diameters are the same, only their checks are set, and the
    // list reports none of it.
    pagepattern::EditorBlocker blocked(box, &box->popupFrame().list);
    QStringList texts;
    for (const QString &diameter : diameters) {
        texts << diameterText(diameter);
    }
    // The comparison goes by position and stops at the first difference, so a changed order of the
    // same diameters also leads to a refill.
    bool same = box->count() == texts.size();
    for (int i = 0; same && i < texts.size(); ++i) {
        same = box->itemText(i) == texts.at(i);
    }
    // New entries start unticked; the loop at the end sets the ticks for new and kept entries
    // alike.
    if (!same) {
        box->clear();
        for (const QString &text : qAsConst(texts)) {
            box->addItem(text, false);
        }
    }
    box->setDisplayText(tr("Diameter"));
    for (int i = 0; i < diameters.size(); ++i) {
        // The box lists diameters but the element holds radii, so 0.100 is ticked for a radius of
        // 0.05. The comparison of the doubles is exact. It works for radii from checkedSphereRadii
        // because that method halves the same text in the same way; a radius that differs in its
        // last digits leaves the entry unticked.
        box->setItemChecked(i, radii.contains(diameters.at(i).toDouble() * 0.5));
    }
}

// Reverses fillSphereDiameters: the index of a ticked entry picks the diameter, and half of it is
// the radius in metres. A null box, or one without ticks, gives an empty list.
QList<double> PropRegistration::checkedSphereRadii(QMultiComboBox *box)
{
    const QStringList diameters = sphereDiameters();
    QList<double> radii;
    for (int i = 0; box && i < box->count(); ++i) {
        if (!box->itemCheckState(i).toBool()) {
            continue;
        }
        // The configuration may have become shorter since the box was filled. With five entries
        // and three diameters left, ticks on entries 3 and 4 are skipped instead of reading past
        // the end of the list.
        if (i >= diameters.size()) {
            qDebug() << "Sphere diameter item" << i << "has no configured diameter any more; ignored";
            continue;
        }
        radii.append(diameters.at(i).toDouble() * 0.5);
    }
    return radii;
}

// The form has to be set up first, as everything after it uses the widgets. A control connected
// here also needs a branch in onPropertyChanged, and a place in the blocker of updateView if
// filling it can emit its signal.
PropRegistration::PropRegistration(QWidget *parent) : PropertyBase(parent)
{
    ui.setupUi(this);
    pagepattern::openSection(ui.t_param, ui.w_param, true);
    pagepattern::openSection(ui.t_searchfeatures, ui.w_process_feature, true);
    pagepattern::openSection(ui.t_process_const, ui.w_process_const, true);
    pagepattern::openSection(ui.t_process_adjustment, ui.w_process_adjustment, true);
    pagepattern::openSection(ui.t_process_c2c, ui.w_process_c2c, true);
    pagepattern::openSection(ui.t_file, ui.w_file, true);
    // Comes after openSection so that hiding has the last word; updateView hides both again on
    // each refresh.
    ui.t_process_c2c->hide();
    ui.w_process_c2c->hide();

    const auto onToggle = [this](QCheckBox *box) {
        connect(box, &QCheckBox::toggled, this, &PropRegistration::onPropertyChanged);
    };
    // editingFinished comes with Enter or the loss of focus, so a half-typed number never reaches
    // the element, and setValue doesn't emit it.
    const auto onEdit = [this](QAbstractSpinBox *box) {
        connect(box, &QAbstractSpinBox::editingFinished, this, &PropRegistration::onPropertyChanged);
    };
    // pressed is emitted as soon as the button goes down, not on its release.
    const auto onPress = [this](QPushButton *b) {
        connect(b, &QPushButton::pressed, this, &PropRegistration::onPropertyChanged);
    };
    onToggle(ui.cb_searchTargets);
    onToggle(ui.cb_searchSpheres);
    connect(ui.cb_spheres, &QMultiComboBox::itemChanged, this, &PropRegistration::onPropertyChanged);
    onToggle(ui.cb_searchPlanes);
    onPress(ui.pb_searchFeatures);
    onEdit(ui.sb_searchFactor);
    onToggle(ui.cb_incremental);
    onToggle(ui.cb_inclinometer);
    onToggle(ui.cb_leveling);
    onToggle(ui.cb_weakConfig);
    onPress(ui.pb_searchConstellation);
    // The list mixes several spin box classes, and a braced list in a range-for needs a single
    // element type; hence the casts to the common base.
    for (QAbstractSpinBox *box : {static_cast<QAbstractSpinBox *>(ui.sb_stdGeo),
                                  static_cast<QAbstractSpinBox *>(ui.sb_stdTarget),
                                  static_cast<QAbstractSpinBox *>(ui.sb_stdSphere),
                                  static_cast<QAbstractSpinBox *>(ui.sb_stdPoint),
                                  static_cast<QAbstractSpinBox *>(ui.sb_stdInclinometer),
                                  static_cast<QAbstractSpinBox *>(ui.sp_minpdist),
                                  static_cast<QAbstractSpinBox *>(ui.sp_maxpdist),
                                  static_cast<QAbstractSpinBox *>(ui.sp_huber)}) {
        onEdit(box);
    }
    onToggle(ui.cb_reweightdist);
    onToggle(ui.cb_varianceComponents);
    onPress(ui.pb_file);
    // The plane search is hidden with its caption, yet its check box stays connected and is still
    // filled by updateView.
    ui.cb_searchPlanes->hide();
    ui.l_searchplanes->hide();
}

PropRegistration::~PropRegistration()
{
    element.reset();
}

// Copies the registration into the widgets and keeps it for later edits. With an element of
// another type the pointer becomes null, the widgets stay as they were and onPropertyChanged
// returns at once.
void PropRegistration::updateView(std::shared_ptr<Element> newElement)
{
    element = std::dynamic_pointer_cast<ElementRegistration>(newElement);
    if (!element) {
        return;
    }
    // Process status 2 locks the parameter sections. The file section isn't touched, so a report
    // file can still be chosen in that state.
    const bool editable = element->getProcessStatus() != 2;
    ui.w_param->setEnabled(editable);
    ui.w_process_feature->setEnabled(editable);
    ui.w_process_const->setEnabled(editable);
    ui.w_process_adjustment->setEnabled(editable);
    ui.t_process_c2c->hide();
    ui.w_process_c2c->hide();
    ui.w_process_c2c->setEnabled(editable);

    // setChecked emits toggled when the state changes, and that would run onPropertyChanged in the
    // middle of the refresh. Besides needless model updates, the leveling and weak configuration
    // boxes would then overwrite the stored angles with the configured ones.
    pagepattern::EditorBlocker blocked(
        ui.sb_stdGeo, ui.sb_stdTarget, ui.sb_stdSphere, ui.sb_stdPoint, ui.sb_stdInclinometer, ui.cb_searchTargets,
        ui.cb_searchSpheres, ui.cb_searchPlanes, ui.cb_spheres, ui.sb_searchFactor, ui.cb_leveling, ui.cb_weakConfig,
        ui.cb_incremental, ui.cb_inclinometer, ui.cb_reweightdist, ui.cb_varianceComponents, ui.sp_huber,
        ui.sp_minpdist, ui.sp_maxpdist, ui.le_file);
    // The element keeps these accuracies in metres and the boxes show millimetres: 0.05 appears as
    // 50.0. The box clamps and rounds what it shows, but the element keeps its exact value until
    // that box is edited.
    ui.sb_stdGeo->setValue(element->getGeodeticStd() * 1000.0);
    ui.sb_stdTarget->setValue(element->getTargetStd() * 1000.0);
    ui.sb_stdSphere->setValue(element->getSphereStd() * 1000.0);
    ui.sb_stdPoint->setValue(element->getPointStd() * 1000.0);
    // Stored in radians, shown in degrees.
    ui.sb_stdInclinometer->setValue(qRadiansToDegrees(element->getInclinometerStd()));
    ui.cb_searchTargets->setChecked(element->isSearchTargets());
    ui.cb_searchSpheres->setChecked(element->isSearchSpheres());
    ui.cb_searchPlanes->setChecked(element->isSearchPlanes());
    fillSphereDiameters(ui.cb_spheres, element->getSphereRadii());
    // The cast cuts off the fraction, so a stored 2.7 is shown as 2; the Huber factor below is
    // treated alike.
    ui.sb_searchFactor->setValue(static_cast<int>(element->getSearchFactor()));
    // The two angles double as switches, with opposite sense. A leveling angle of 0 means that
    // leveling isn't assumed, whereas a weak angle of 0 means that weak configurations are
    // allowed. The page shows just the on or off state, not the angle.
    ui.cb_leveling->setChecked(element->getLevelingAngle() != 0.0);
    ui.cb_weakConfig->setChecked(element->getWeakAngle() == 0.0);
    ui.cb_incremental->setChecked(element->isIncremental());
    ui.cb_inclinometer->setChecked(element->isUseInclinometer());
    ui.cb_reweightdist->setChecked(element->isReweightDist());
    ui.cb_varianceComponents->setChecked(element->isVarianceComponents());
    ui.sp_huber->setValue(static_cast<int>(element->getHuber()));
    // Both distances pass between element and box without a factor here, in contrast to the
    // accuracies above.
    ui.sp_minpdist->setValue(element->getPointMinDist());
    ui.sp_maxpdist->setValue(element->getPointMaxDist());
    ui.le_file->setText(element->getOutputFile());
}

// Handles one control per call and then refreshes the model, even when the file dialog was
// cancelled. sender() is null when the slot is called directly instead of through a signal, and
// such a call does nothing.
void PropRegistration::onPropertyChanged()
{
    QObject *from = sender();
    if (!element || !from) {
        return;
    }
    const auto config = ConfigFileHandler::getInstance();
    if (from == ui.pb_searchFeatures) {
        // Changes nothing in the element; the request goes to the project manager.
        ProjectManager::getInstance()->addNecessaryFeatureFind(true);
    } else if (from == ui.cb_spheres) {
        element->setSphereRadii(checkedSphereRadii(ui.cb_spheres));
    } else if (from == ui.cb_searchTargets) {
        element->setSearchTargets(ui.cb_searchTargets->isChecked());
    } else if (from == ui.cb_searchSpheres) {
        element->setSearchSpheres(ui.cb_searchSpheres->isChecked());
    } else if (from == ui.cb_searchPlanes) {
        element->setSearchPlanes(ui.cb_searchPlanes->isChecked());
    } else if (from == ui.sb_searchFactor) {
        element->setSearchFactor(double(ui.sb_searchFactor->value()));
    } else if (from == ui.cb_leveling) {
        // Ticking stores the configured angle in radians, unticking stores 0.0, which updateView
        // reads as off. A configured 20 degrees is stored as about 0.349.
        element->setLevelingAngle(
            ui.cb_leveling->isChecked()
                ? qDegreesToRadians(config->getDouble(QStringLiteral("RegisterAutoAssignLevelingDegree"), 20))
                : 0.0);
    } else if (from == ui.cb_weakConfig) {
        // The reverse of the leveling case: ticking stores 0.0 and unticking stores the configured
        // angle. With 10 degrees that is about 0.175 radians.
        element->setWeakAngle(
            ui.cb_weakConfig->isChecked()
                ? 0.0
                : qDegreesToRadians(config->getDouble(QStringLiteral("RegisterAutoAssignWeakAngleDegree"), 10)));
    } else if (from == ui.cb_varianceComponents) {
        element->setVarianceComponents(ui.cb_varianceComponents->isChecked());
    } else if (from == ui.cb_incremental) {
        element->setIncremental(ui.cb_incremental->isChecked());
    } else if (from == ui.cb_inclinometer) {
        element->setUseInclinometer(ui.cb_inclinometer->isChecked());
    } else if (from == ui.pb_searchConstellation) {
        searchConstellation();
    } else if (from == ui.sb_stdGeo) {
        // Millimetres back to metres, the inverse of the factor in updateView: 50.0 is stored as
        // 0.05. Changing one side alone would alter the value with every edit and refresh.
        element->setGeodeticStd(ui.sb_stdGeo->value() / 1000.0);
    } else if (from == ui.sb_stdTarget) {
        element->setTargetStd(ui.sb_stdTarget->value() / 1000.0);
    } else if (from == ui.sb_stdSphere) {
        element->setSphereStd(ui.sb_stdSphere->value() / 1000.0);
    } else if (from == ui.sb_stdPoint) {
        element->setPointStd(ui.sb_stdPoint->value() / 1000.0);
    } else if (from == ui.sb_stdInclinometer) {
        element->setInclinometerStd(qDegreesToRadians(ui.sb_stdInclinometer->value()));
    } else if (from == ui.sp_huber) {
        element->setHuber(ui.sp_huber->value());
    } else if (from == ui.sp_minpdist) {
        element->setPointMinDist(ui.sp_minpdist->value());
    } else if (from == ui.sp_maxpdist) {
        element->setPointMaxDist(ui.sp_maxpdist->value());
    } else if (from == ui.cb_reweightdist) {
        element->setReweightDist(ui.cb_reweightdist->isChecked());
    } else if (from == ui.pb_file) {
        chooseReportFile();
    }
    pagepattern::updateModel(element);
}

// Prepares the project and then hands the work to the job list. The origin is set and the
// registration is marked as unprocessed before the jobs start, so the run begins from that state.
void PropRegistration::searchConstellation()
{
    const std::shared_ptr<ProjectManager> manager = ProjectManager::getInstance();
    manager->setOrigin(manager->getOriginScan());
    // The registration comes from the project manager, not from the element shown on this page,
    // and may be null.
    if (const auto registration = manager->getRegistrationElement()) {
        registration->setProcessed(false);
    }
    // qobject_cast gives null both for a missing dock and for one of another class. The search is
    // then not started, but the origin and the processed mark have already been changed.
    auto *jobs = qobject_cast<MVCJobList *>(manager->getDock(kJobListDock));
    if (!jobs) {
        qDebug() << "PropRegistration: no job list to start the constellation search";
        return;
    }
    jobs->onProcessAll(qvdefs::TYPE_REGISTRATION);
}

// Asks for the path of the PDF report and stores it in the element. A cancelled dialog or a
// rejected name returns before the element is touched, so the former path stays valid.
void PropRegistration::chooseReportFile()
{
    const QString filter = tr("All supported") + QStringLiteral(" (*.pdf)") + QStringLiteral(";; PDF (*.pdf)");
    QString name =
        filechooser::saveFile(this, tr("Save registration report file"), element->getOutputFile(), filter);
    if (name.isEmpty()) {
        return;
    }
    // Adds the suffix when the user left it out: "site" becomes "site.pdf", and "site.pdf" stays
    // as it is.
    if (!name.endsWith(QLatin1String(".pdf"))) {
        name += QStringLiteral(".pdf");
    }
    // Tests the file name alone; the folders in front of it may contain other characters.
    if (!qvdefs::isLatin1FileName(QFileInfo(name).fileName())) {
        StandardMessages::getInstance()->showMessage(qvdefs::MESSAGE_FILENAME_NOT_LATIN1, this);
        return;
    }
    element->setOutputFile(name);
    // The element takes its name from the file, without the folder and the last suffix:
    // "site.v2.pdf" gives "site.v2". Choosing a report file thus replaces an earlier name.
    element->setName(QFileInfo(name).completeBaseName());
    ui.le_file->setText(name);
}

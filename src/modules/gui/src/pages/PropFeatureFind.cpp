/*
 * Builds the page of a feature-finding job and links its editors with the element. updateView
 * fills the page from the element and its scan, and locks the processing section once the job is
 * done. onPropertyChanged writes back just the value whose editor sent the signal and then calls
 * updateModel. The sphere list goes through helpers of PropRegistration in both directions, so the
 * two pages share one way of listing sizes.
 */
#include "pages/PropFeatureFind.h"

#include "pages/PagePattern.h"
#include "pages/PropRegistration.h"

#include "expander/QExpanderWidget.h"
#include "widgets/QMetricDoubleSpinBox.h"
#include "widgets/QMetricLabel.h"
#include "widgets/QMultiComboBox.h"

#include "defs/TaskStatus.h"
#include "elements/ElementFeatureFind.h"
#include "elements/ElementScan.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpacerItem>
#include <QVBoxLayout>

void PropFeatureFindForm::setupUi(QScrollArea *area)
{
    QVBoxLayout *layout = pagepattern::beginForm(area, "PropFeatureFindForm", scrollAreaWidgetContents);
    QGridLayout *grid = pagepattern::addGridSection(layout, scrollAreaWidgetContents, "t_param",
                                                    QObject::tr("Feature Find Parameter"), "w_module", "gridLayout",
                                                    t_param, w_module);
    grid->addWidget(new QLabel(QObject::tr("Scan name:"), w_module), 0, 0);
    // Name and ID of the scan are shown for information. Both fields are read-only and not
    // connected to onPropertyChanged.
    le_scanname = new QLineEdit(w_module);
    le_scanname->setObjectName(QStringLiteral("le_scanname"));
    le_scanname->setReadOnly(true);
    grid->addWidget(le_scanname, 0, 1);
    grid->addWidget(new QLabel(QObject::tr("Scan ID:"), w_module), 1, 0);
    le_scanID = new QLineEdit(QStringLiteral("1"), w_module);
    le_scanID->setObjectName(QStringLiteral("le_scanID"));
    le_scanID->setReadOnly(true);
    le_scanID->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(le_scanID, 1, 1);

    // From here on grid means the layout of the processing section, whose rows count from 0 again.
    grid = pagepattern::addGridSection(layout, scrollAreaWidgetContents, "t_process", QObject::tr("Processing"),
                                       "w_process", "gridLayout_2", t_process, w_process);
    grid->addWidget(new QLabel(QObject::tr("Points σ"), w_process), 0, 0);
    sb_accscanpoints = new QMetricDoubleSpinBox(w_process);
    sb_accscanpoints->setObjectName(QStringLiteral("sb_accscanpoints"));
    sb_accscanpoints->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // The decimals come before the limits, because a double spin box rounds its limits to the
    // decimals in force; with two decimals the minimum of 0.0001 would turn into 0.
    sb_accscanpoints->setDecimals(4);
    sb_accscanpoints->setMinimum(0.0001);
    sb_accscanpoints->setMaximum(1);
    sb_accscanpoints->setSingleStep(0.001);
    sb_accscanpoints->setValue(0.0025);
    grid->addWidget(sb_accscanpoints, 0, 1);
    grid->addWidget(new QMetricLabel(w_process), 0, 2);
    // grid is captured by value, so the lambda has to be made after the variable was switched to
    // the processing section. Made earlier, it would place the boxes among the scan fields. An
    // empty label leaves column 0 of that row free.
    const auto check = [this, grid](int row, const QString &label, const char *name, bool checked) {
        if (!label.isEmpty()) {
            grid->addWidget(new QLabel(label, w_process), row, 0);
        }
        auto *box = new QCheckBox(w_process);
        box->setObjectName(QLatin1String(name));
        box->setChecked(checked);
        grid->addWidget(box, row, 1);
        return box;
    };
    cb_searchTargets = check(1, QObject::tr("Targets:"), "cb_searchTargets", true);
    cb_searchSpheres = check(2, QObject::tr("Spheres:"), "cb_searchSpheres", true);
    cb_spheres = new QMultiComboBox(w_process);
    cb_spheres->setObjectName(QStringLiteral("cb_spheres"));
    grid->addWidget(cb_spheres, 3, 1);
    grid->addWidget(new QLabel(QStringLiteral("[m]"), w_process), 3, 2);
    cb_searchPlanes = check(4, QObject::tr("Planes:"), "cb_searchPlanes", false);
    layout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));

    // setTabOrder places its second widget right after its first, so the calls have to follow the
    // chain from front to back.
    QWidget::setTabOrder(le_scanname, le_scanID);
    QWidget::setTabOrder(le_scanID, sb_accscanpoints);
    QWidget::setTabOrder(sb_accscanpoints, cb_searchTargets);
    QWidget::setTabOrder(cb_searchTargets, cb_searchSpheres);
    area->setWidget(scrollAreaWidgetContents);
}

PropFeatureFind::PropFeatureFind(QWidget *parent) : PropertyBase(parent)
{
    ui.setupUi(this);
    pagepattern::openSection(ui.t_param, ui.w_module, true);
    pagepattern::openSection(ui.t_process, ui.w_process, true);
    // The list is headed as diameters, whereas the element stores search radii.
    ui.cb_spheres->setDisplayText(tr("Diameter"));
    connect(ui.cb_searchSpheres, &QCheckBox::toggled, this, &PropFeatureFind::onPropertyChanged);
    connect(ui.cb_searchTargets, &QCheckBox::toggled, this, &PropFeatureFind::onPropertyChanged);
    connect(ui.cb_searchPlanes, &QCheckBox::toggled, this, &PropFeatureFind::onPropertyChanged);
    connect(ui.cb_spheres, &QMultiComboBox::itemChanged, this, &PropFeatureFind::onPropertyChanged);
    connect(ui.sb_accscanpoints, &QAbstractSpinBox::editingFinished, this, &PropFeatureFind::onPropertyChanged);
}

PropFeatureFind::~PropFeatureFind()
{
    element.reset();
}

void PropFeatureFind::updateView(std::shared_ptr<Element> newElement)
{
    // Another kind of element, or null, clears the held one, and onPropertyChanged then returns at
    // once.
    element = std::dynamic_pointer_cast<ElementFeatureFind>(newElement);
    if (!element) {
        return;
    }
    // A finished job shows its values without letting them change.
    ui.w_process->setEnabled(element->getProcessStatus() != int(qvdefs::JOB_DONE));
    // setChecked emits toggled, which is connected to onPropertyChanged. Without the blocker,
    // filling the page would write to the element and update the model although nobody edited
    // anything.
    pagepattern::EditorBlocker blocked(ui.le_scanname, ui.le_scanID, ui.sb_accscanpoints, ui.cb_searchTargets,
                                       ui.cb_searchSpheres, ui.cb_searchPlanes);
    const std::shared_ptr<ElementScan> scan = element->getScan();
    // A job without a scan shows two empty fields instead of the values of the scan shown before.
    ui.le_scanname->setText(scan ? scan->getName() : QString());
    ui.le_scanID->setText(scan ? QStringLiteral("%1").arg(scan->getScanID()) : QString());
    ui.sb_accscanpoints->setValue(element->getScanPointStd());
    ui.cb_searchTargets->setChecked(element->isSearchTargets());
    ui.cb_searchSpheres->setChecked(element->isSearchSpheres());
    ui.cb_searchPlanes->setChecked(element->isSearchPlanes());
    PropRegistration::fillSphereDiameters(ui.cb_spheres, element->getSearchRadii());
}

void PropFeatureFind::onPropertyChanged()
{
    QObject *from = sender();
    // A call without a sender is ignored altogether, so updateModel runs for signals of the
    // connected editors alone.
    if (!element || !from) {
        return;
    }
    if (from == ui.sb_accscanpoints) {
        element->setScanPointStd(ui.sb_accscanpoints->value());
    } else if (from == ui.cb_spheres) {
        // The complete set of ticked sizes replaces the stored one; single ticks are not added or
        // removed.
        element->setSearchRadii(PropRegistration::checkedSphereRadii(ui.cb_spheres));
    } else if (from == ui.cb_searchTargets) {
        element->setSearchTargets(ui.cb_searchTargets->isChecked());
    } else if (from == ui.cb_searchSpheres) {
        element->setSearchSpheres(ui.cb_searchSpheres->isChecked());
    } else if (from == ui.cb_searchPlanes) {
        element->setSearchPlanes(ui.cb_searchPlanes->isChecked());
    }
    pagepattern::updateModel(element);
}

/*
 * Shows the values of a fitted sphere and fits it again with a diameter picked from the configured
 * list. updateView binds the page to one sphere and fills the fields; while no sphere is bound,
 * the slot does nothing. The name field and the Fit button both end in onPropertyChanged, which
 * tells them apart by sender(): a rename goes on to the model update there, while fit() informs
 * the model itself. Rows of the box and configured diameters are matched by index, so both must
 * keep the same order.
 */
#include "pages/PropSphere.h"

#include "messages/MessageCodes.h"
#include "pages/PagePattern.h"
#include "pages/PropRegistration.h"

#include "expander/QExpanderWidget.h"
#include "messages/StandardMessages.h"
#include "mvc/GraphRestoreReplace.h"
#include "mvc/MVCModelBase.h"

#include "ProjectManager.h"
#include "elements/ElementScan.h"
#include "elements/ElementSphereFeature.h"
#include "index/ZRDx.h"

#include <QComboBox>
#include <QDebug>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpacerItem>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// A scan has a panorama unless its index stores it without a row/column
// grid (the cube layout of unordered scans).
bool hasPanorama(const ElementScan &scan)
{
    // The scan's own index is preferred and the project's is the fallback. With neither, the scan
    // counts as having a panorama, so fit() leaves the sphere where it is.
    auto index = scan.getZRDx();
    if (!index) {
        index = ProjectManager::getInstance()->getScanIndex();
    }
    return !index || !(index->getDataLayout(scan.getScanID()) & zrd::ZRDxBase::LAYOUT_CUBE);
}

} // namespace

void PropSphereForm::setupUi(QScrollArea *area)
{
    // The base form provides the layout and content widget that the lines below extend, so it has
    // to run first.
    FeatureForm::setupUi(area, "PropSphereForm", QObject::tr("Sphere Parameter"), true);
    QGridLayout *grid = pagepattern::addGridSection(verticalLayout, scrollAreaWidgetContents, "t_process",
                                                    QObject::tr("Processing"), "w_process", "gridLayout_2",
                                                    t_process, w_process);
    grid->addWidget(new QLabel(QObject::tr("Diameter:"), w_process), 0, 0);
    cb_spheres = new QComboBox(w_process);
    cb_spheres->setObjectName(QStringLiteral("cb_spheres"));
    cb_spheres->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    grid->addWidget(cb_spheres, 0, 1);
    pb_fit = new QPushButton(QObject::tr("Fit"), w_process);
    pb_fit->setObjectName(QStringLiteral("pb_fit"));
    grid->addWidget(pb_fit, 0, 2);
    verticalLayout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    area->setWidget(scrollAreaWidgetContents);
}

PropSphere::PropSphere(QWidget *parent) : PropertyBase(parent)
{
    ui.setupUi(this);
    pagepattern::openSection(ui.t_param, ui.w_module, true);
    pagepattern::openSection(ui.t_process, ui.w_process, true);
    connect(ui.pb_fit, &QPushButton::pressed, this, &PropSphere::onPropertyChanged);
    connect(ui.le_name, &QLineEdit::editingFinished, this, &PropSphere::onPropertyChanged);
    // Filled once, in list order: updateView and fit() use a row number as an index into the
    // configured diameters.
    for (const QString &entry : PropRegistration::sphereDiameters()) {
        ui.cb_spheres->addItem(PropRegistration::diameterText(entry));
    }
}

PropSphere::~PropSphere()
{
    element.reset();
}

void PropSphere::updateView(std::shared_ptr<Element> newElement)
{
    // A null element or one of another type leaves the page unbound, with its old values on show.
    element = std::dynamic_pointer_cast<ElementSphereFeature>(newElement);
    if (!element) {
        return;
    }
    featurepage::fillCommon(ui, *element);
    pagepattern::EditorBlocker blocked(ui.sp_points, ui.sp_sig0, ui.cb_spheres);
    ui.sp_points->setValue(element->getSpherePoints().cols);
    ui.sp_sig0->setValue(element->getSig0() * 1000.0);

    const QStringList diameters = PropRegistration::sphereDiameters();
    // The first row is the fallback when no diameter matches; -1 means no selection in an empty
    // box.
    ui.cb_spheres->setCurrentIndex(ui.cb_spheres->count() > 0 ? 0 : -1);
    const double diameter = 2.0 * element->getRadius();
    // The list is read afresh and may differ in length from the box, hence both bounds. The
    // comparison is exact: halving in fit() and doubling here lose nothing, but a radius that
    // differs by a rounding step finds no match.
    for (int i = 0; i < diameters.size() && i < ui.cb_spheres->count(); ++i) {
        if (diameters.at(i).toDouble() == diameter) {
            ui.cb_spheres->setCurrentIndex(i);
            break;
        }
    }
}

void PropSphere::onPropertyChanged()
{
    if (!element) {
        return;
    }
    if (sender() == ui.pb_fit) {
        fit();
        return;
    }
    if (sender() == ui.le_name) {
        featurepage::rename(ui, *element);
    }
    pagepattern::updateModel(element);
}

void PropSphere::fit()
{
    // The list may have changed since the box was filled: its index is only
    // used while the list still has that entry.
    const QStringList diameters = PropRegistration::sphereDiameters();
    const int index = ui.cb_spheres->currentIndex();
    if (index < 0 || index >= diameters.size()) {
        qDebug() << "PropSphere: no configured sphere diameter at index" << index << "of" << diameters.size()
                 << "- nothing fitted";
        return;
    }
    // Keeps its own reference, because the sphere may leave its parent below and element may be
    // rebound before the work is done.
    const std::shared_ptr<ElementSphereFeature> sphere = element;
    const double radius = diameters.at(index).toDouble() * 0.5;
    sphere->setRadii({radius});
    sphere->setRadius(radius);

    const std::shared_ptr<ProjectManager> manager = ProjectManager::getInstance();
    // Where the sphere was before the fit: a failed fit's removal can be
    // undone to there.
    const std::shared_ptr<Element> home = sphere->getParent();
    const auto scan = std::dynamic_pointer_cast<ElementScan>(home);
    // A sphere of a scan without a row/column grid moves to the standard layout before the fit.
    // home still names the scan.
    if (scan && !hasPanorama(*scan)) {
        scan->removeChild(sphere);
        if (const std::shared_ptr<Element> layout = manager->getStandardLayout(1)) {
            layout->addChild(sphere);
        }
    }
    MVCModelBase *model = manager->getMVCModel();
    if (manager->onFitSphere(sphere)) {
        if (model) {
            model->updateElement(sphere, false);
        }
        return;
    }
    if (model) {
        // Recorded before the removal, and with home rather than the current parent, which may be
        // the layout by now.
        if (home) {
            model->notifyRecord(std::make_shared<GraphRestoreReplace>(home, QList<std::shared_ptr<Element>>{},
                                                                      QList<std::shared_ptr<Element>>{sphere}));
        }
        model->removeElement(sphere, nullptr, true);
    }
    StandardMessages::getInstance()->showMessage(kMessageSphereFitFailed, nullptr);
}

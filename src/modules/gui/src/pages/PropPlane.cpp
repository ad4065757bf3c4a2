/*
 * Shows one plane feature and lets the user change its name. The form builds a grid of disabled
 * number boxes around one editable line. updateView casts the element it is given, keeps it, and
 * copies its values into the widgets while their signals are blocked. A finished edit of the name
 * goes the other way: onPropertyChanged writes it to the kept element and then has the model
 * refreshed. The kept pointer is null until updateView receives a plane feature, so both methods
 * test it before use.
 */
#include "pages/PropPlane.h"

#include "pages/FeaturePageForm.h"
#include "pages/PagePattern.h"

#include "expander/QExpanderWidget.h"
#include "widgets/QMetricDoubleSpinBox.h"
#include "widgets/QMetricLabel.h"

#include "elements/ElementPlaneFeature.h"

#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpacerItem>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// The decimals are set before the range because QDoubleSpinBox rounds its limits to the decimals
// in force. A value outside the range is displayed as the nearest limit, so the limits have to
// cover whatever updateView may set.
QDoubleSpinBox *unitlessDisplay(QWidget *parent, const char *name, int decimals, double minimum, double maximum)
{
    auto *box = new QDoubleSpinBox(parent);
    box->setObjectName(QLatin1String(name));
    box->setEnabled(false);
    box->setDecimals(decimals);
    box->setRange(minimum, maximum);
    box->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return box;
}

// Leaves decimals and limits at the widget's own defaults; the area and contour boxes override
// them afterwards, the origin distance box does not.
QMetricDoubleSpinBox *metricDisplay(QWidget *parent, const char *name)
{
    auto *box = new QMetricDoubleSpinBox(parent);
    box->setObjectName(QLatin1String(name));
    box->setEnabled(false);
    box->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return box;
}

} // namespace

// Captions go to grid column 0, values to column 2 and units to column 3, so a new row has to keep
// to these columns to line up.
void PropPlaneForm::setupUi(QScrollArea *area)
{
    QVBoxLayout *layout = pagepattern::beginForm(area, "PropPlaneForm", scrollAreaWidgetContents);
    QGridLayout *grid = pagepattern::addGridSection(layout, scrollAreaWidgetContents, "t_param",
                                                    QObject::tr("Plane Parameter"), "w_module", "gridLayout", t_param,
                                                    w_module);
    const auto label = [this, grid](int row, const QString &text) {
        grid->addWidget(new QLabel(text, w_module), row, 0);
    };
    const auto unitless = [this, grid](int row) {
        grid->addWidget(new QLabel(QStringLiteral("[-]"), w_module), row, 3);
    };
    label(0, QObject::tr("ID:"));
    sp_featureid = featurepage::displayBox(w_module, "sp_featureid", 10000000);
    grid->addWidget(sp_featureid, 0, 2);
    label(1, QObject::tr("Name:"));
    le_name = new QLineEdit(w_module);
    le_name->setObjectName(QStringLiteral("le_name"));
    grid->addWidget(le_name, 1, 2);
    label(2, QObject::tr("Corners:"));
    sl_area_corners = new QLabel(QStringLiteral("0"), w_module);
    sl_area_corners->setObjectName(QStringLiteral("sl_area_corners"));
    sl_area_corners->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(sl_area_corners, 2, 2);
    unitless(2);

    label(4, QObject::tr("Area:"));
    sb_area = metricDisplay(w_module, "sb_area");
    // The box and its unit label both get the squared type; with only one of them set, number and
    // unit would disagree.
    sb_area->setSpaceType(QMetricDoubleSpinBox::SPACE_SQUARED);
    sb_area->setDecimals(3);
    sb_area->setMaximum(999999999);
    grid->addWidget(sb_area, 4, 2);
    auto *areaUnit = new QMetricLabel(w_module);
    areaUnit->setSpaceType(QMetricLabel::SPACE_SQUARED);
    grid->addWidget(areaUnit, 4, 3);

    label(5, QObject::tr("Contourlength:"));
    sb_contour = metricDisplay(w_module, "sb_contour");
    sb_contour->setDecimals(3);
    sb_contour->setMaximum(999999999);
    grid->addWidget(sb_contour, 5, 2);
    grid->addWidget(new QMetricLabel(w_module), 5, 3);

    label(6, QObject::tr("Origin distance:"));
    sb_origindist = metricDisplay(w_module, "sb_origindist");
    grid->addWidget(sb_origindist, 6, 2);
    grid->addWidget(new QMetricLabel(w_module), 6, 3);

    label(7, QObject::tr("Normalvector:"));
    // The components of a unit normal lie between -1 and 1, which is why these limits cut nothing
    // off.
    sb_nx = unitlessDisplay(w_module, "sb_nx", 6, -1, 1);
    sb_ny = unitlessDisplay(w_module, "sb_ny", 6, -1, 1);
    sb_nz = unitlessDisplay(w_module, "sb_nz", 6, -1, 1);
    grid->addWidget(sb_nx, 7, 2);
    grid->addWidget(sb_ny, 8, 2);
    grid->addWidget(sb_nz, 9, 2);
    unitless(7);
    unitless(8);
    unitless(9);

    label(10, QObject::tr("Roundness:"));
    sb_roundness = unitlessDisplay(w_module, "sb_roundness", 2, 0, 100000000);
    grid->addWidget(sb_roundness, 10, 2);
    unitless(10);
    label(11, QObject::tr("Compactness:"));
    sb_compactness = unitlessDisplay(w_module, "sb_compactness", 2, 0, 1000000000);
    grid->addWidget(sb_compactness, 11, 2);
    unitless(11);

    w_process = new QWidget(scrollAreaWidgetContents);
    w_process->setObjectName(QStringLiteral("w_process"));
    layout->addWidget(w_process);
    layout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    // QScrollArea wants the layout of its widget in place before setWidget, so this stays the last
    // step.
    area->setWidget(scrollAreaWidgetContents);
}

PropPlane::PropPlane(QWidget *parent) : PropertyBase(parent)
{
    ui.setupUi(this);
    pagepattern::openSection(ui.t_param, ui.w_module, true);
    connect(ui.le_name, &QLineEdit::editingFinished, this, &PropPlane::onPropertyChanged);
}

PropPlane::~PropPlane()
{
    element.reset();
}

// An element of another type turns into null in the cast. The widgets then keep their former
// contents, and onPropertyChanged ignores edits until a plane arrives.
void PropPlane::updateView(std::shared_ptr<Element> newElement)
{
    element = std::dynamic_pointer_cast<ElementPlaneFeature>(newElement);
    if (!element) {
        return;
    }
    // The blocker is a local object that lasts until the function returns, so it has to be created
    // before the first setter.
    pagepattern::EditorBlocker blocked(ui.sp_featureid, ui.le_name, ui.sb_area, ui.sb_contour, ui.sb_origindist,
                                       ui.sb_nx, ui.sb_ny, ui.sb_nz, ui.sb_roundness, ui.sb_compactness);
    ui.sp_featureid->setValue(element->getID());
    ui.le_name->setText(element->getName());

    // A closed square is stored as five points and counts as 4 corners. An open outline keeps its
    // full point count, and its area and contour length stay at 0.
    int corners = element->getPolygon().size();
    double contour = 0.0;
    double area = 0.0;
    if (element->isClosed()) {
        // The closing point repeats the first.
        --corners;
        element->computeExtent(contour, area);
    }
    // A plane needs four values, the normal and the distance. A shorter matrix is replaced by
    // zeros so that the reads of plane(0) to plane(3) below stay in range.
    cv::Mat_<double> plane = element->getPosition();
    if (plane.total() < 4) {
        plane = cv::Mat_<double>::zeros(4, 1);
    }
    ui.sl_area_corners->setText(QStringLiteral("%1").arg(corners));
    ui.sb_area->setValue(area);
    ui.sb_contour->setValue(contour);
    // All four values change sign together, which still describes the same plane. A stored third
    // component of -1 with a distance of -2.5 is shown as 1 and 2.5.
    ui.sb_origindist->setValue(-plane(3));
    ui.sb_nx->setValue(-plane(0));
    ui.sb_ny->setValue(-plane(1));
    ui.sb_nz->setValue(-plane(2));
    ui.sb_roundness->setValue(element->getRoundness());
    ui.sb_compactness->setValue(element->getCompactness());
}

void PropPlane::onPropertyChanged()
{
    if (!element) {
        return;
    }
    if (sender() == ui.le_name) {
        element->setName(ui.le_name->text().trimmed());
        // Or-ing the flag in keeps the status bits that are already set.
        element->setStatus(element->getStatus() | ElementFeature::STATUS_MANUALLY);
    }
    pagepattern::updateModel(element);
}

/*
 * Builds the contour page and carries values between its editors and one contour element. An edit
 * ends in onPropertyChanged, which finds the changed editor through sender(), writes its value to
 * the element and then calls updateModel. updateView goes the other way: it swaps the element held
 * by the page and fills the editors from the new one. An element of another type clears the held
 * one, and later edits then write to no element.
 */
#include "pages/PropContour.h"

#include "pages/PagePattern.h"
#include "pages/PageSections.h"
#include "pages/VectorPageSupport.h"

#include "expander/QExpanderWidget.h"
#include "widgets/FormBuilders.h"
#include "widgets/QMetricDoubleSpinBox.h"
#include "widgets/QMetricLabel.h"

#include "elements/vector/ElementContourVectorizer.h"

#include <QDebug>
#include <QGridLayout>
#include <QLabel>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace {

// The decimals are set before the limits because a double spin box rounds its limits to the
// decimals in force: with the default of two, a minimum of 0.001 would become 0.
QMetricDoubleSpinBox *processSpin(QWidget *parent, const char *name, double minimum, double maximum)
{
    auto *spin = new QMetricDoubleSpinBox(parent);
    spin->setObjectName(QLatin1String(name));
    spin->setAlignment(Qt::AlignRight | Qt::AlignTrailing | Qt::AlignVCenter);
    spin->setDecimals(4);
    spin->setMinimum(minimum);
    spin->setMaximum(maximum);
    return spin;
}

} // namespace

void PropContourForm::setupUi(QScrollArea *area)
{
    QVBoxLayout *verticalLayout = pagepattern::beginForm(area, "PropContourForm", scrollAreaWidgetContents);
    QGridLayout *grid = pagepattern::addGridSection(verticalLayout, scrollAreaWidgetContents, "t_param",
                                                    QObject::tr("Contour Parameter"), "w_module", "gridLayout",
                                                    t_param, w_module);
    // The four corner fields are inherited from CornerForm. They have to exist before the
    // constructor connects sp_leftX and its siblings.
    addCorners(grid, 0, w_module, 4, 1000000000.0);

    QGridLayout *process = pagepattern::addGridSection(verticalLayout, scrollAreaWidgetContents, "t_process",
                                                       QObject::tr("Processing"), "w_process", "gridLayout_2",
                                                       t_process, w_process);
    QWidget *w = w_process;
    int row = 0;
    process->addWidget(new QLabel(QObject::tr("Base offset:"), w), row, 0);
    sb_baseoffset = processSpin(w, "sb_baseoffset", -1000.0, 1000.0);
    label_7 = unitLabel(w, "label_7");
    process->addWidget(sb_baseoffset, row, 1);
    process->addWidget(label_7, row++, 2);

    process->addWidget(new QLabel(QObject::tr("Steps:"), w), row, 0);
    // The lower limit of 0.001 keeps a step of zero or less from being entered.
    sb_contoursteps = processSpin(w, "sb_contoursteps", 0.001, 1000.0);
    sb_contoursteps->setKeyboardTracking(false);
    sb_contoursteps->setSingleStep(0.1);
    sb_contoursteps->setValue(5.0);
    label_6 = unitLabel(w, "label_6");
    process->addWidget(sb_contoursteps, row, 1);
    process->addWidget(label_6, row++, 2);

    process->addWidget(new QLabel(QObject::tr("Approximation:"), w), row, 0);
    sb_approx = processSpin(w, "sb_approx", 0.001, 99.99);
    sb_approx->setValue(0.1);
    label_4 = unitLabel(w, "label_4");
    process->addWidget(sb_approx, row, 1);
    process->addWidget(label_4, row++, 2);
    process->setColumnStretch(1, 1);

    // The expanding spacer takes up the spare height, which keeps both sections at the top of the
    // page.
    verticalLayout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    area->setWidget(scrollAreaWidgetContents);
}

PropContour::PropContour(QWidget *parent) : PropertyBase(parent)
{
    ui.setupUi(this);
    pagepattern::openSection(ui.t_param, ui.w_module, true);
    pagepattern::openSection(ui.t_process, ui.w_process, true);
    // editingFinished comes with Enter or loss of focus, so a half-typed number does not reach the
    // element.
    for (QMetricDoubleSpinBox *field : {ui.sp_leftX, ui.sp_leftY, ui.sp_rightX, ui.sp_rightY, ui.sb_baseoffset,
                                        ui.sb_contoursteps, ui.sb_approx}) {
        connect(field, &QAbstractSpinBox::editingFinished, this, &PropContour::onPropertyChanged);
    }
}

PropContour::~PropContour()
{
    element.reset();
}

void PropContour::updateView(std::shared_ptr<Element> newElement)
{
    element = std::dynamic_pointer_cast<ElementContourVectorizer>(newElement);
    if (!element) {
        return;
    }
    pagepattern::enableContents(pagepattern::isEditable(*element), {ui.w_module, ui.w_process});
    vectorpages::showRegion(ui.corners(), element->getRegion(), *element);
    pagepattern::EditorBlocker blocked(ui.sb_baseoffset, ui.sb_contoursteps, ui.sb_approx);
    ui.sb_baseoffset->setValue(element->getContourOffset());
    ui.sb_contoursteps->setValue(element->getContourStep());
    ui.sb_approx->setValue(element->getPeuckerDist());
}

void PropContour::onPropertyChanged()
{
    // sender() is null when the slot is called directly rather than by a signal. No editor is read
    // then, and control goes straight to updateModel.
    QObject *from = sender();
    if (element && from) {
        // A change in one corner field sends the whole region, since writeRegion gets the four
        // fields together through corners().
        if (from == ui.sp_leftX || from == ui.sp_leftY || from == ui.sp_rightX || from == ui.sp_rightY) {
            vectorpages::writeRegion(ui.corners(), *element, "PropContour");
        } else if (from == ui.sb_baseoffset) {
            element->setContourOffset(ui.sb_baseoffset->value());
        } else if (from == ui.sb_contoursteps) {
            element->setContourStep(ui.sb_contoursteps->value());
        } else if (from == ui.sb_approx) {
            element->setPeuckerDist(ui.sb_approx->value());
        }
    }
    pagepattern::updateModel(element);
}

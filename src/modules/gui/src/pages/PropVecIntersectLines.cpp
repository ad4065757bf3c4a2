/*
 * Shows and edits the one option of an intersection element, whether the crossing is kept.
 * updateView stores the element and loads the check box from it; onPropertyChanged writes the box
 * back to that element and refreshes the model.
 */
#include "pages/PropVecIntersectLines.h"

#include "pages/PagePattern.h"

#include "expander/QExpanderWidget.h"

#include "elements/vector/ElementIntersectLines.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QLabel>
#include <QSpacerItem>
#include <QVBoxLayout>

void PropVecIntersectLinesForm::setupUi(QScrollArea *area)
{
    QVBoxLayout *verticalLayout =
        pagepattern::beginForm(area, "PropVecIntersectLinesForm", scrollAreaWidgetContents);
    QGridLayout *grid = pagepattern::addGridSection(verticalLayout, scrollAreaWidgetContents, "t_param",
                                                    QObject::tr("Intersection Parameter"), "w_module", "gridLayout",
                                                    t_param, w_module);
    auto *label = new QLabel(QObject::tr("Options:"), w_module);
    QFont bold = label->font();
    bold.setBold(true);
    bold.setWeight(75);
    label->setFont(bold);
    grid->addWidget(label, 0, 0);
    cb_keepCrossing = new QCheckBox(QObject::tr("Keep crossing"), w_module);
    cb_keepCrossing->setObjectName(QStringLiteral("cb_keepCrossing"));
    grid->addWidget(cb_keepCrossing, 0, 1);
    // The check box column takes the spare width, so the label stays narrow beside it.
    grid->setColumnStretch(1, 1);
    verticalLayout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    area->setWidget(scrollAreaWidgetContents);
}

PropVecIntersectLines::PropVecIntersectLines(QWidget *parent) : PropertyBase(parent)
{
    ui.setupUi(this);
    pagepattern::openSection(ui.t_param, ui.w_module, true);
    // stateChanged also fires when code sets the box, not just on a click, which is why updateView
    // blocks it.
    connect(ui.cb_keepCrossing, &QCheckBox::stateChanged, this, &PropVecIntersectLines::onPropertyChanged);
}

PropVecIntersectLines::~PropVecIntersectLines()
{
    element.reset();
}

void PropVecIntersectLines::updateView(std::shared_ptr<Element> newElement)
{
    element = std::dynamic_pointer_cast<ElementIntersectLines>(newElement);
    if (element) {
        // Without the blocker, going from an element that keeps its crossing to one that does not
        // would run the slot and refresh the model though nobody edited anything.
        pagepattern::EditorBlocker blocked(ui.cb_keepCrossing);
        ui.cb_keepCrossing->setChecked(element->getKeep());
    }
}

void PropVecIntersectLines::onPropertyChanged()
{
    // The element is null before the first updateView and after one with another kind of element;
    // then nothing is written.
    if (element) {
        element->setKeep(ui.cb_keepCrossing->isChecked());
    }
    pagepattern::updateModel(element);
}

/*
 * Shows a target feature's fit and writes an edited name back. updateView binds the page to the
 * target and fills it; when editing of the name ends, onPropertyChanged renames the target first
 * and then passes it to the model update.
 */
#include "pages/PropTarget.h"

#include "pages/PagePattern.h"

#include "elements/ElementTargetFeature.h"

#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QScrollArea>
#include <QSpacerItem>
#include <QVBoxLayout>

void PropTargetForm::setupUi(QScrollArea *area)
{
    FeatureForm::setupUi(area, "PropTargetForm", QObject::tr("Target Parameter"), true);
    verticalLayout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    area->setWidget(scrollAreaWidgetContents);
}

PropTarget::PropTarget(QWidget *parent) : PropertyBase(parent)
{
    ui.setupUi(this);
    pagepattern::openSection(ui.t_param, ui.w_module, true);
    connect(ui.le_name, &QLineEdit::editingFinished, this, &PropTarget::onPropertyChanged);
}

PropTarget::~PropTarget()
{
    element.reset();
}

void PropTarget::updateView(std::shared_ptr<Element> newElement)
{
    // An element of another type gives null here, which also turns onPropertyChanged into a no-op
    // until a target is shown.
    element = std::dynamic_pointer_cast<ElementTargetFeature>(newElement);
    if (!element) {
        return;
    }
    featurepage::fillCommon(ui, *element);
    // A target keeps no fitted points: the point count stays as it is.
    pagepattern::EditorBlocker blocked(ui.sp_sig0);
    ui.sp_sig0->setValue(element->getSig0() * 1000.0);
}

void PropTarget::onPropertyChanged()
{
    if (!element) {
        return;
    }
    if (sender() == ui.le_name) {
        featurepage::rename(ui, *element);
    }
    pagepattern::updateModel(element);
}

/*
 * Shows a point feature in the form shared with other feature pages and lets the user rename it.
 * updateView keeps the element and fills the common fields; a finished edit of the name reaches
 * onPropertyChanged, which renames the element and refreshes the model.
 */
#include "pages/PropPoint.h"

#include "pages/PagePattern.h"

#include "elements/ElementPointFeature.h"

#include <QLineEdit>
#include <QScrollArea>
#include <QSpacerItem>
#include <QVBoxLayout>

void PropPointForm::setupUi(QScrollArea *area)
{
    FeatureForm::setupUi(area, "PropPointForm", QObject::tr("Point Parameter"), false);
    verticalLayout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    area->setWidget(scrollAreaWidgetContents);
}

PropPoint::PropPoint(QWidget *parent) : PropertyBase(parent)
{
    ui.setupUi(this);
    pagepattern::openSection(ui.t_param, ui.w_module, true);
    connect(ui.le_name, &QLineEdit::editingFinished, this, &PropPoint::onPropertyChanged);
}

PropPoint::~PropPoint()
{
    element.reset();
}

void PropPoint::updateView(std::shared_ptr<Element> newElement)
{
    // Null for an element of another type, which also makes onPropertyChanged do nothing.
    element = std::dynamic_pointer_cast<ElementPointFeature>(newElement);
    if (!element) {
        return;
    }
    featurepage::fillCommon(ui, *element);
}

void PropPoint::onPropertyChanged()
{
    if (!element) {
        return;
    }
    if (sender() == ui.le_name) {
        featurepage::rename(ui, *element);
    }
    pagepattern::updateModel(element);
}

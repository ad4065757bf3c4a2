#pragma once

#include "jobeditor/PropertyBase.h"
#include "pages/FeaturePageForm.h"

#include <memory>

class ElementTargetFeature;

// The widgets of the target feature page.
struct PropTargetForm : FeatureForm {
    void setupUi(QScrollArea *area);
};

// Property page of a target (a marker of the registration); shows its fit and renames it.
class PropTarget : public PropertyBase
{
    Q_OBJECT
public:
    explicit PropTarget(QWidget *parent = nullptr);
    ~PropTarget() override;

    void updateView(std::shared_ptr<Element> element) override;
    const PropTargetForm &form() const { return ui; }

public slots:
    void onPropertyChanged();

private:
    std::shared_ptr<ElementTargetFeature> element;
    PropTargetForm ui;
};

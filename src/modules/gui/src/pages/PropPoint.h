#pragma once

#include "jobeditor/PropertyBase.h"
#include "pages/FeaturePageForm.h"

#include <memory>

class ElementPointFeature;

// The widgets of the natural point feature page.
struct PropPointForm : FeatureForm {
    void setupUi(QScrollArea *area);
};

// Property page of a natural point picked in a scan; shows its position and renames it.
class PropPoint : public PropertyBase
{
    Q_OBJECT
public:
    explicit PropPoint(QWidget *parent = nullptr);
    ~PropPoint() override;

    void updateView(std::shared_ptr<Element> element) override;
    const PropPointForm &form() const { return ui; }

public slots:
    void onPropertyChanged();

private:
    std::shared_ptr<ElementPointFeature> element;
    PropPointForm ui;
};

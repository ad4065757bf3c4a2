#pragma once

#include "jobeditor/PropertyBase.h"
#include "pages/FeaturePageForm.h"

#include <memory>

class ElementSphereFeature;
class QComboBox;
class QPushButton;

// The widgets of the sphere page: the feature section and the refit with a
// configured diameter.
struct PropSphereForm : FeatureForm {
    QExpanderWidget *t_process = nullptr;
    QWidget *w_process = nullptr;
    QComboBox *cb_spheres = nullptr;
    QPushButton *pb_fit = nullptr;

    void setupUi(QScrollArea *area);
};

// Property page of a sphere feature: shows the fit, renames the sphere and
// fits it again with one of the configured sphere diameters.
class PropSphere : public PropertyBase
{
    Q_OBJECT
public:
    explicit PropSphere(QWidget *parent = nullptr);
    ~PropSphere() override;

    void updateView(std::shared_ptr<Element> element) override;
    const PropSphereForm &form() const { return ui; }

public slots:
    void onPropertyChanged();

private:
    void fit();

    std::shared_ptr<ElementSphereFeature> element;
    PropSphereForm ui;
};

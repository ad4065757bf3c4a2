#pragma once

#include "jobeditor/PropertyBase.h"

#include <memory>

class ElementFeatureFind;
class QCheckBox;
class QExpanderWidget;
class QLineEdit;
class QMetricDoubleSpinBox;
class QMultiComboBox;

// The widgets of the feature-finding page.
struct PropFeatureFindForm {
    QWidget *scrollAreaWidgetContents = nullptr;
    QExpanderWidget *t_param = nullptr;
    QWidget *w_module = nullptr;
    QLineEdit *le_scanname = nullptr;
    QLineEdit *le_scanID = nullptr;
    QExpanderWidget *t_process = nullptr;
    QWidget *w_process = nullptr;
    QMetricDoubleSpinBox *sb_accscanpoints = nullptr;
    QCheckBox *cb_searchTargets = nullptr;
    QCheckBox *cb_searchSpheres = nullptr;
    QMultiComboBox *cb_spheres = nullptr;
    QCheckBox *cb_searchPlanes = nullptr;

    void setupUi(QScrollArea *area);
};

// Property page of the feature-finding job of one scan: which kinds of
// feature are searched, the sphere diameters looked for and the accuracy of
// the scan's points.
class PropFeatureFind : public PropertyBase
{
    Q_OBJECT
public:
    explicit PropFeatureFind(QWidget *parent = nullptr);
    ~PropFeatureFind() override;

    void updateView(std::shared_ptr<Element> element) override;
    const PropFeatureFindForm &form() const { return ui; }

public slots:
    void onPropertyChanged();

private:
    std::shared_ptr<ElementFeatureFind> element;
    PropFeatureFindForm ui;
};

#pragma once

#include "jobeditor/PropertyBase.h"

#include <memory>

class ElementPlaneFeature;
class QDoubleSpinBox;
class QExpanderWidget;
class QLabel;
class QLineEdit;
class QMetricDoubleSpinBox;
class QSpinBox;

// The widgets of the plane page.
struct PropPlaneForm {
    QWidget *scrollAreaWidgetContents = nullptr;
    QExpanderWidget *t_param = nullptr;
    QWidget *w_module = nullptr;
    QSpinBox *sp_featureid = nullptr;
    QLineEdit *le_name = nullptr;
    QLabel *sl_area_corners = nullptr;
    QMetricDoubleSpinBox *sb_area = nullptr;
    QMetricDoubleSpinBox *sb_contour = nullptr;
    QMetricDoubleSpinBox *sb_origindist = nullptr;
    QDoubleSpinBox *sb_nx = nullptr;
    QDoubleSpinBox *sb_ny = nullptr;
    QDoubleSpinBox *sb_nz = nullptr;
    QDoubleSpinBox *sb_roundness = nullptr;
    QDoubleSpinBox *sb_compactness = nullptr;
    QWidget *w_process = nullptr;

    void setupUi(QScrollArea *area);
};

// Property page of a plane feature: its outline's corners, area and contour
// length, its plane (normal and distance from the origin) and shape values;
// only the name can be changed.
class PropPlane : public PropertyBase
{
    Q_OBJECT
public:
    explicit PropPlane(QWidget *parent = nullptr);
    ~PropPlane() override;

    void updateView(std::shared_ptr<Element> element) override;
    const PropPlaneForm &form() const { return ui; }

public slots:
    void onPropertyChanged();

private:
    std::shared_ptr<ElementPlaneFeature> element;
    PropPlaneForm ui;
};

#pragma once

#include "jobeditor/PropertyBase.h"

#include <memory>

class ElementAngle;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QExpanderWidget;
class QMetricDoubleSpinBox;
class QMetricLabel;
class QSpinBox;

// The widgets of the angle page.
struct PropAngleForm {
    QWidget *scrollAreaWidgetContents = nullptr;
    QExpanderWidget *t_param = nullptr;
    QWidget *w_module = nullptr;
    QComboBox *cb_cadLayer = nullptr;
    QMetricDoubleSpinBox *sp_angle_ox = nullptr;
    QMetricDoubleSpinBox *sp_angle_oy = nullptr;
    QMetricLabel *metriclabel = nullptr;
    QMetricDoubleSpinBox *sp_angle_sx = nullptr;
    QMetricDoubleSpinBox *sp_angle_sy = nullptr;
    QMetricLabel *metriclabel_2 = nullptr;
    QMetricDoubleSpinBox *sp_angle_ex = nullptr;
    QMetricDoubleSpinBox *sp_angle_ey = nullptr;
    QMetricLabel *metriclabel_3 = nullptr;
    QDoubleSpinBox *sp_angle = nullptr;
    QCheckBox *cb_angle_show = nullptr;
    QSpinBox *sp_textfontsize = nullptr;

    void setupUi(QScrollArea *area);
};

// Property page of an angle: its vertex and the two leg points as the sheet
// shows them, the angle between the legs, whether its text shows, font size
// and layer.
class PropAngle : public PropertyBase
{
    Q_OBJECT
public:
    explicit PropAngle(QWidget *parent = nullptr);
    ~PropAngle() override;

    void updateView(std::shared_ptr<Element> element) override;
    const PropAngleForm &form() const { return ui; }

public slots:
    void onPropertyChanged();

private:
    std::shared_ptr<ElementAngle> element;
    PropAngleForm ui;
};

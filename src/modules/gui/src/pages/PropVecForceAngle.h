#pragma once

#include "jobeditor/PropertyBase.h"

#include <memory>

class ElementForceAngle;
class QComboBox;
class QDoubleSpinBox;
class QExpanderWidget;
class QPushButton;

// The widgets of the force-angle page.
struct PropVecForceAngleForm {
    QWidget *scrollAreaWidgetContents = nullptr;
    QExpanderWidget *t_param = nullptr;
    QWidget *w_module = nullptr;
    QDoubleSpinBox *sp_angle = nullptr;
    QPushButton *pb_45 = nullptr;
    QPushButton *pb_90 = nullptr;
    QPushButton *pb_180 = nullptr;
    QComboBox *cb_forceAngleMethod = nullptr;

    void setupUi(QScrollArea *area);
};

// Property page of the force-angle tool: the angle between its two lines,
// set to a typed value or to 45, 90 or 180 degrees by the chosen method
// (which stays with the page, not with the element).
class PropVecForceAngle : public PropertyBase
{
    Q_OBJECT
public:
    explicit PropVecForceAngle(QWidget *parent = nullptr);
    ~PropVecForceAngle() override;

    void updateView(std::shared_ptr<Element> element) override;
    const PropVecForceAngleForm &form() const { return ui; }

public slots:
    void onPropertyChanged();

private:
    void enableForMethod();

    std::shared_ptr<ElementForceAngle> element;
    PropVecForceAngleForm ui;
};

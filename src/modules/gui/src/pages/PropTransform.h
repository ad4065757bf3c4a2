#pragma once

#include "jobeditor/PropertyBase.h"

#include <memory>

class ElementTransform;
class QCheckBox;
class QDoubleSpinBox;
class QExpanderWidget;
class QLineEdit;
class QMetricDoubleSpinBox;
class QPushButton;

// The widgets of the transform and align page.
struct PropTransformForm {
    QWidget *scrollAreaWidgetContents = nullptr;
    QExpanderWidget *t_param = nullptr;
    QWidget *w_module = nullptr;
    QLineEdit *le_name = nullptr;
    QMetricDoubleSpinBox *sp_Cx = nullptr;
    QMetricDoubleSpinBox *sp_Cy = nullptr;
    QMetricDoubleSpinBox *sp_Cz = nullptr;
    QMetricDoubleSpinBox *sp_Xx = nullptr;
    QMetricDoubleSpinBox *sp_Xy = nullptr;
    QMetricDoubleSpinBox *sp_Xz = nullptr;
    QMetricDoubleSpinBox *sp_Yx = nullptr;
    QMetricDoubleSpinBox *sp_Yy = nullptr;
    QMetricDoubleSpinBox *sp_Yz = nullptr;
    QMetricDoubleSpinBox *sp_Zx = nullptr;
    QMetricDoubleSpinBox *sp_Zy = nullptr;
    QMetricDoubleSpinBox *sp_Zz = nullptr;
    QDoubleSpinBox *sb_omega = nullptr;
    QDoubleSpinBox *sb_phi = nullptr;
    QDoubleSpinBox *sb_kappa = nullptr;
    QCheckBox *cb_shiftOrigin = nullptr;
    QPushButton *pb_leveling = nullptr;
    QPushButton *pb_vector = nullptr;
    QWidget *widget = nullptr;
    QWidget *widget_2 = nullptr;
    QExpanderWidget *t_process = nullptr;
    QWidget *w_process = nullptr;
    QPushButton *pb_ucsdravel = nullptr;
    QPushButton *pb_apply = nullptr;
    QMetricDoubleSpinBox *sp_Cx_2 = nullptr;
    QMetricDoubleSpinBox *sp_Cy_2 = nullptr;
    QMetricDoubleSpinBox *sp_Cz_2 = nullptr;
    QDoubleSpinBox *sb_omega_2 = nullptr;
    QDoubleSpinBox *sb_phi_2 = nullptr;
    QDoubleSpinBox *sb_kappa_2 = nullptr;
    QPushButton *pb_clear = nullptr;
    QPushButton *pb_repeat = nullptr;
    QExpanderWidget *t_nonlinear = nullptr;
    QWidget *w_nonlinear = nullptr;
    QMetricDoubleSpinBox *sb_gridSize = nullptr;
    QDoubleSpinBox *sb_distanceInfluence = nullptr;

    void setupUi(QScrollArea *area);
};

// Property page of a transformation: the centre and angles of a user
// coordinate system, its levelling from the scans' vertical axes and its
// turn to the main direction of the vector lines drawn on its top view,
// the project's current motion and the hand-over of the origin.
class PropTransform : public PropertyBase
{
    Q_OBJECT
public:
    explicit PropTransform(QWidget *parent = nullptr);
    ~PropTransform() override;

    void updateView(std::shared_ptr<Element> element) override;
    const PropTransformForm &form() const { return ui; }

    // Tilts the motion so that the mean up axis of the registration's scans
    // becomes its Z axis, keeping translation and heading. False, with the
    // motion unchanged, without usable scans or a defined mean up axis.
    bool computeLeveling();
    // Turns the motion about Z to the length-weighted main direction of the
    // vector lines of the first vectorizer group on the transformation's top
    // view, centred on the page's centre. False, changing nothing, when there
    // are no such lines (or all are of zero length); with apply false only
    // tells whether lines are there.
    bool computeVectorMain(bool apply);

public slots:
    void onPropertyChanged();

private:
    std::shared_ptr<ElementTransform> element;
    PropTransformForm ui;
};

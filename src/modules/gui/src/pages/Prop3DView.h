#pragma once

#include "jobeditor/PropertyBase.h"

#include <memory>

class Element3DView;
class QClusterTreeView;
class QComboBox;
class QDoubleSpinBox;
class QExpanderWidget;
class QMetricDoubleSpinBox;
class QMetricLabel;
class QPushButton;
class QSlider;
class QSpinBox;

// The widgets of the 3D view page.
struct Prop3DViewForm {
    QWidget *scrollAreaWidgetContents = nullptr;
    QExpanderWidget *t_param = nullptr;
    QWidget *w_module = nullptr;
    QComboBox *cb_view3D_Contoller = nullptr;
    QDoubleSpinBox *sb_view3D_ZoomSpeed = nullptr;
    QSlider *hs_FOV = nullptr;
    QSpinBox *sb_FOV = nullptr;
    QComboBox *cb_view3D_pointType = nullptr;
    QDoubleSpinBox *sb_view3D_pointSize = nullptr;
    QDoubleSpinBox *sb_view3D_vecLineWidth = nullptr;
    QComboBox *cb_view3D_colorMode = nullptr;
    QSlider *sl_view3D_leveofdetail = nullptr;
    QSpinBox *sb_view3D_pointNumber = nullptr;
    QMetricDoubleSpinBox *sb_lowerZ = nullptr;
    QMetricDoubleSpinBox *sb_upperZ = nullptr;
    QMetricLabel *metriclabel = nullptr;
    QPushButton *pb_delete_VierwerCloud = nullptr;
    QExpanderWidget *t_scans = nullptr;
    QWidget *w_scans = nullptr;
    QClusterTreeView *tv_cluster = nullptr;

    void setupUi(QScrollArea *area);
};

// Property page of the 3D view: display parameters of the point-cloud view
// and the scans it shows. Checking scans attaches their level-of-detail data
// or starts the view's job to build what is missing.
class Prop3DView : public PropertyBase
{
    Q_OBJECT
public:
    explicit Prop3DView(QWidget *parent = nullptr);
    ~Prop3DView() override;

    void updateView(std::shared_ptr<Element> element) override;
    const Prop3DViewForm &form() const { return ui; }

public slots:
    void onPropertyChanged();
    QList<QStandardItem *> onScanItemChanged(QStandardItem *item) override;

private:
    void deleteViewerData();

    std::shared_ptr<Element3DView> element;
    Prop3DViewForm ui;
};

#pragma once

#include "jobeditor/PropertyBase.h"
#include "pages/SheetSections.h"

#include <memory>

class ElementSpaceWarp;
class EllipseCurve;
class QComboBox;
class QDoubleSpinBox;
class QExpanderWidget;
class QLabel;
class QMetricDoubleSpinBox;
class QMetricLabel;
class QPushButton;
class QSlider;
class QSpinBox;

// The widgets of the unrolled-section page: a panel for every kind and one
// for the cylinder only, then the sheet groups the layout page shares.
struct PropSpaceWarpForm : sheetpages::SheetOutputForm {
    QWidget *scrollAreaWidgetContents = nullptr;

    QExpanderWidget *t_param = nullptr;
    QWidget *w_module = nullptr;
    QWidget *w_moduleBase = nullptr;
    QComboBox *cb_cadLayer = nullptr;
    QSpinBox *sb_controls = nullptr;
    QMetricDoubleSpinBox *sp_length = nullptr;
    QMetricDoubleSpinBox *sp_lower = nullptr;
    QMetricDoubleSpinBox *sp_upper = nullptr;
    QPushButton *pb_flip = nullptr;
    QLabel *l_clockwise = nullptr;
    QWidget *w_moduleCylinder = nullptr;
    QMetricDoubleSpinBox *sp_centerX = nullptr;
    QMetricDoubleSpinBox *sp_centerY = nullptr;
    QMetricDoubleSpinBox *sp_r1 = nullptr;
    QMetricDoubleSpinBox *sp_r2 = nullptr;
    QDoubleSpinBox *sp_angle = nullptr;
    QMetricDoubleSpinBox *sb_area = nullptr;
    QMetricLabel *metriclabel_4 = nullptr;
    QMetricDoubleSpinBox *sb_volume = nullptr;
    QMetricLabel *metriclabel_5 = nullptr;

    QExpanderWidget *t_process = nullptr;
    QWidget *w_process = nullptr;
    sheetpages::ProcessFields process;
    QComboBox *cb_resolution = nullptr;
    QSlider *sl_reflectivity = nullptr;
    QSpinBox *sp_reflectivity = nullptr;
    QComboBox *cb_radius = nullptr;
    QComboBox *cb_elevModel = nullptr;

    QExpanderWidget *t_process_delta = nullptr;
    QWidget *w_process_delta = nullptr;
    sheetpages::DeltaFields delta;
    QColorRampEditor *cr_map = nullptr;

    // Below the scan tree: the cylinder's selection buttons.
    QLabel *label_33 = nullptr;
    QPushButton *pb_selectOuter = nullptr;
    QPushButton *pb_selectInner = nullptr;

    void setupUi(QScrollArea *area);
};

// Property page of the unrolled sections (cylinder, polyline and curve):
// the clipping band and direction, the cylinder's centre, radii and angle,
// the sheet processing, delta colour map and PDF options, the scans inside
// or outside the cylinder, the CAD options and the output files.
class PropSpaceWarp : public PropertyBase
{
    Q_OBJECT
public:
    explicit PropSpaceWarp(QWidget *parent = nullptr);
    ~PropSpaceWarp() override;

    void updateView(std::shared_ptr<Element> element) override;
    const PropSpaceWarpForm &form() const { return ui; }

    // The export ids the exports list offers: DWG, DXF and Collada.
    static const QList<int> &offeredExports();

public slots:
    void onPropertyChanged();

protected:
    // Writes the PDF comment when its box loses the focus.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    std::shared_ptr<EllipseCurve> ellipse() const;
    void fillCylinder(EllipseCurve &curve);
    void flip();
    void writeCylinder(EllipseCurve &curve);
    // Checks the scans whose positions lie outside (or inside) the cylinder.
    void selectScans(bool outer);
    void browseFile(bool pdf);

    std::shared_ptr<ElementSpaceWarp> element;
    PropSpaceWarpForm ui;
};

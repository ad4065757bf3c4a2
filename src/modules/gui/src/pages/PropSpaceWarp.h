#pragma once

#include "jobeditor/PropertyBase.h"
#include "pages/SheetSections.h"

#include <memory>

class ElementSpaceWarp;
class EllipseCurve;
class QCheckBox;
class QClusterTreeView;
class QComboBox;
class QDateEdit;
class QDoubleSpinBox;
class QExpanderWidget;
class QFileTypeSelection;
class QLabel;
class QLineEdit;
class QMetricDoubleSpinBox;
class QMetricLabel;
class QPlainTextEdit;
class QPushButton;
class QSlider;
class QSpinBox;

// The widgets of the unrolled-section page: a panel for every kind and one
// for the cylinder only, then the sheet groups the layout page shares.
struct PropSpaceWarpForm {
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

    QExpanderWidget *t_process_pdf = nullptr;
    QWidget *w_process_pdf = nullptr;
    sheetpages::PdfFields pdf;
    QCheckBox *cb_section_PDF = nullptr;
    QComboBox *cb_pdfbackcolor = nullptr;
    QLineEdit *le_pname = nullptr;
    QLineEdit *le_ateam = nullptr;
    QDateEdit *de_from = nullptr;
    QDateEdit *de_to = nullptr;
    QLineEdit *le_logo = nullptr;
    QPushButton *pb_logo = nullptr;
    QPlainTextEdit *pte_comments = nullptr;

    QExpanderWidget *t_scans = nullptr;
    QWidget *w_scans = nullptr;
    QClusterTreeView *tv_cluster = nullptr;
    QLabel *label_33 = nullptr;
    QPushButton *pb_selectOuter = nullptr;
    QPushButton *pb_selectInner = nullptr;

    QExpanderWidget *t_CAD = nullptr;
    QWidget *w_cad = nullptr;
    QComboBox *cb_backcolor = nullptr;
    QComboBox *cb_imgType = nullptr;
    QComboBox *cb_dxfunit = nullptr;
    QComboBox *cb_projection = nullptr;

    QExpanderWidget *t_file = nullptr;
    QWidget *w_file = nullptr;
    QLineEdit *le_file = nullptr;
    QPushButton *pb_file = nullptr;
    QLineEdit *le_file_pdf = nullptr;
    QPushButton *pb_file_pdf = nullptr;
    QFileTypeSelection *lw_fileselection = nullptr;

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

#pragma once

#include "jobeditor/PropertyBase.h"
#include "pages/SheetSections.h"

#include <memory>

class ElementBaseSection;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QExpanderWidget;
class QLabel;
class QMetricDoubleSpinBox;
class QPushButton;
class QSlider;
class QSpinBox;

// The widgets of the layout and section page. The first group holds a
// layout panel and a section panel; the page shows one of them. The groups
// from the PDF report on are the ones the unrolled-section page shares.
struct PropLayoutForm : sheetpages::SheetOutputForm {
    QWidget *scrollAreaWidgetContents = nullptr;

    QExpanderWidget *t_param = nullptr;
    QWidget *w_module = nullptr;
    // Layout panel.
    QWidget *w_module_layout = nullptr;
    QComboBox *cb_layerLayout = nullptr;
    QMetricDoubleSpinBox *sp_ne_X = nullptr;
    QMetricDoubleSpinBox *sp_po_X = nullptr;
    QMetricDoubleSpinBox *sp_ne_Y = nullptr;
    QMetricDoubleSpinBox *sp_po_Y = nullptr;
    QMetricDoubleSpinBox *sp_LZ = nullptr;
    QMetricDoubleSpinBox *sp_UZ = nullptr;
    QMetricDoubleSpinBox *sp_Z = nullptr;
    QLabel *l_viewdir = nullptr;
    QPushButton *pb_flip_layout = nullptr;
    // Section panel.
    QWidget *w_module_section = nullptr;
    QComboBox *cb_layerSection = nullptr;
    QMetricDoubleSpinBox *sp_leftX = nullptr;
    QMetricDoubleSpinBox *sp_rightX = nullptr;
    QMetricDoubleSpinBox *sp_leftY = nullptr;
    QMetricDoubleSpinBox *sp_rightY = nullptr;
    QMetricDoubleSpinBox *sp_bottom = nullptr;
    QMetricDoubleSpinBox *sp_top = nullptr;
    QMetricDoubleSpinBox *sp_lower = nullptr;
    QMetricDoubleSpinBox *sp_upper = nullptr;
    QDoubleSpinBox *sp_angle = nullptr;
    QPushButton *pb_flip = nullptr;
    QPushButton *pb_onesided = nullptr;
    QPushButton *pb_alignX = nullptr;
    QPushButton *pb_alignY = nullptr;
    QPushButton *pb_stretch = nullptr;

    QExpanderWidget *t_process = nullptr;
    QWidget *w_process = nullptr;
    sheetpages::ProcessFields process;
    QComboBox *cb_resolution = nullptr;
    QSlider *sl_reflectivity = nullptr;
    QSpinBox *sp_reflectivity = nullptr;
    QSlider *sl_color = nullptr;
    QSpinBox *sp_color = nullptr;
    QSlider *sl_shading = nullptr;
    QSpinBox *sp_shading = nullptr;
    QSlider *sl_indexed = nullptr;
    QSpinBox *sp_indexed = nullptr;
    QDoubleSpinBox *sb_amplifying = nullptr;
    QComboBox *cb_radius = nullptr;
    QComboBox *cb_elevModel = nullptr;

    QExpanderWidget *t_process_delta = nullptr;
    QWidget *w_process_delta = nullptr;
    sheetpages::DeltaFields delta;
    QCheckBox *cb_section_delta = nullptr;
    QColorRampEditor *cr_map = nullptr;
    QPushButton *pb_colormapedit = nullptr;
    QMetricDoubleSpinBox *sp_baseshift = nullptr;

    // The PDF options row.
    QCheckBox *cb_scaler = nullptr;
    QCheckBox *cb_grid = nullptr;

    void setupUi(QScrollArea *area);
};

// Property page of layout and section sheets: the box (a layout's X, Y and
// height range seen from above or below; a section's line ends, heights,
// clipping, angle and alignment), the sheet processing, the delta colour
// map, the PDF report, the CAD options and the output files. Every edit is
// written to the element at once and handed to the model, which refills
// the page.
class PropLayout : public PropertyBase
{
    Q_OBJECT
public:
    explicit PropLayout(QWidget *parent = nullptr);
    ~PropLayout() override;

    void updateView(std::shared_ptr<Element> element) override;
    const PropLayoutForm &form() const { return ui; }

    // The export ids the exports list offers for a sheet.
    static const QList<int> &offeredExports();

public slots:
    void onPropertyChanged();

protected:
    // Writes the PDF comment when its box loses the focus.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void fillLayout();
    void fillSection();
    bool writeBox(const QObject *sender);
    void browseLayoutFile();
    void browsePdfFile();

    std::shared_ptr<ElementBaseSection> element;
    PropLayoutForm ui;
};

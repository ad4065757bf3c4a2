#pragma once

#include "jobeditor/PropertyBase.h"

#include <memory>

class ElementMerger;
class QCheckBox;
class QComboBox;
class QExpanderWidget;
class QFileTypeSelection;
class QLineEdit;
class QMetricDoubleSpinBox;
class QPushButton;
class QSpinBox;

// The widgets of the merged-image page.
struct PropMergerForm {
    QWidget *scrollAreaWidgetContents = nullptr;
    QExpanderWidget *t_param = nullptr;
    QWidget *w_module = nullptr;
    QComboBox *cb_cadLayer = nullptr;
    QSpinBox *sp_imageW = nullptr;
    QSpinBox *sp_imageH = nullptr;
    QMetricDoubleSpinBox *sp_leftX = nullptr;
    QMetricDoubleSpinBox *sp_leftY = nullptr;
    QMetricDoubleSpinBox *sp_rightX = nullptr;
    QMetricDoubleSpinBox *sp_rightY = nullptr;
    QPushButton *pb_fit = nullptr;
    QExpanderWidget *t_process = nullptr;
    QWidget *w_process = nullptr;
    QComboBox *cb_dataSheet = nullptr;
    QComboBox *cb_colormode = nullptr;
    QComboBox *cb_downsample = nullptr;
    QCheckBox *cb_cut = nullptr;
    QCheckBox *cb_transparent = nullptr;
    QCheckBox *cb_scaler = nullptr;
    QCheckBox *cb_grid = nullptr;
    QCheckBox *cb_scanmarker = nullptr;
    QCheckBox *cb_annotations = nullptr;
    QLineEdit *le_logo = nullptr;
    QPushButton *pb_logo = nullptr;
    QExpanderWidget *t_CAD = nullptr;
    QWidget *w_cad = nullptr;
    QComboBox *cb_projection = nullptr;
    QComboBox *cb_imgType = nullptr;
    QComboBox *cb_dxfunit = nullptr;
    QExpanderWidget *t_file = nullptr;
    QWidget *w_file = nullptr;
    QLineEdit *le_file = nullptr;
    QPushButton *pb_file = nullptr;
    QFileTypeSelection *lw_fileselection = nullptr;

    void setupUi(QScrollArea *area);
};

// Property page of a merged image: the outline's pixel size and corners,
// the sheet, colour mode, downsampling and overlays of the image, its logo,
// the CAD export settings, the image file and the export formats.
class PropMerger : public PropertyBase
{
    Q_OBJECT
public:
    explicit PropMerger(QWidget *parent = nullptr);
    ~PropMerger() override;

    void updateView(std::shared_ptr<Element> element) override;
    const PropMergerForm &form() const { return ui; }

public slots:
    void onPropertyChanged();

private:
    void chooseLogo();

    std::shared_ptr<ElementMerger> element;
    PropMergerForm ui;
};

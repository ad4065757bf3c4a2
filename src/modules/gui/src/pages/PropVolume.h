#pragma once

#include "jobeditor/PropertyBase.h"

#include <memory>

class ElementVolume;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QExpanderWidget;
class QFileTypeSelection;
class QLabel;
class QLineEdit;
class QMetricDoubleSpinBox;
class QMetricLabel;
class QPushButton;

// The widgets of the volume page.
struct PropVolumeForm {
    QWidget *scrollAreaWidgetContents = nullptr;
    QExpanderWidget *t_param = nullptr;
    QWidget *w_module = nullptr;
    QComboBox *cb_cadLayer = nullptr;
    QLabel *sl_area_corners = nullptr;
    QMetricDoubleSpinBox *sb_area = nullptr;
    QMetricLabel *metriclabel = nullptr;
    QMetricDoubleSpinBox *sb_volume = nullptr;
    QMetricLabel *metriclabel_2 = nullptr;
    QPushButton *pb_import = nullptr;
    QPushButton *pb_export = nullptr;
    QExpanderWidget *t_process = nullptr;
    QWidget *w_process = nullptr;
    QMetricDoubleSpinBox *sb_meshacc = nullptr;
    QMetricLabel *label_6 = nullptr;
    QDoubleSpinBox *sb_filter = nullptr;
    QComboBox *cb_vmethod = nullptr;
    QMetricDoubleSpinBox *sp_vplaneZ = nullptr;
    QMetricLabel *label_9 = nullptr;
    QCheckBox *cb_writeMeshesInPDF = nullptr;
    QExpanderWidget *t_file = nullptr;
    QWidget *w_file = nullptr;
    QLineEdit *le_file = nullptr;
    QPushButton *pb_file = nullptr;
    QLabel *la_ex = nullptr;
    QFileTypeSelection *lw_fileselection = nullptr;

    void setupUi(QScrollArea *area);
};

// Property page of a volume: its outline (corners, area, import and export
// of the corners), the computed volume, the meshing accuracy and filter,
// the method with its plane height, and the PDF report.
class PropVolume : public PropertyBase
{
    Q_OBJECT
public:
    explicit PropVolume(QWidget *parent = nullptr);
    ~PropVolume() override;

    void updateView(std::shared_ptr<Element> element) override;
    const PropVolumeForm &form() const { return ui; }

public slots:
    void onPropertyChanged();

private:
    // Pixel size of the sheet the volume lies on; 0 without a sheet parent.
    double parentPixelSize() const;
    void writeMethod();

    std::shared_ptr<ElementVolume> element;
    PropVolumeForm ui;
};

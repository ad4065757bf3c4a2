#pragma once

#include "jobeditor/PropertyBase.h"

#include <QString>

#include <memory>

class ElementCloudExport;
class QCheckBox;
class QClusterTreeView;
class QComboBox;
class QExpanderWidget;
class QLabel;
class QLineEdit;
class QMetricDoubleSpinBox;
class QMetricLabel;
class QPushButton;

// The widgets of the point-cloud export page.
struct PropCloudExportForm {
    QWidget *scrollAreaWidgetContents = nullptr;
    QExpanderWidget *t_param = nullptr;
    QWidget *w_module = nullptr;
    QComboBox *cb_cadLayer = nullptr;
    QLabel *sl_area_corners = nullptr;
    QMetricDoubleSpinBox *sb_volume = nullptr;
    QMetricLabel *metriclabel = nullptr;
    QMetricDoubleSpinBox *sp_LZ = nullptr;
    QMetricDoubleSpinBox *sp_UZ = nullptr;
    QMetricLabel *label_3 = nullptr;
    QExpanderWidget *t_process = nullptr;
    QWidget *w_process = nullptr;
    QComboBox *cb_FilterType = nullptr;
    QComboBox *cb_downsample = nullptr;
    QMetricDoubleSpinBox *sb_octreeSize = nullptr;
    QMetricLabel *label_13 = nullptr;
    QComboBox *cb_format = nullptr;
    QComboBox *cb_xyzseparator = nullptr;
    QCheckBox *cb_reflectivity = nullptr;
    QCheckBox *cb_color = nullptr;
    QComboBox *cb_radius = nullptr;
    QExpanderWidget *t_scans = nullptr;
    QWidget *w_scans = nullptr;
    QClusterTreeView *tv_cluster = nullptr;
    QExpanderWidget *t_cloud = nullptr;
    QWidget *w_cloud = nullptr;
    QComboBox *comboBox_2 = nullptr;
    QLineEdit *le_text = nullptr;
    QExpanderWidget *t_file = nullptr;
    QWidget *w_file = nullptr;
    QLineEdit *le_file = nullptr;
    QPushButton *pb_file = nullptr;

    void setupUi(QScrollArea *area);
};

// Property page of a point-cloud export: the box over the outline between
// two heights, the point filter, the output format (which follows the
// output file's suffix), the attributes, scan radius, scans and file.
class PropCloudExport : public PropertyBase
{
    Q_OBJECT
public:
    explicit PropCloudExport(QWidget *parent = nullptr);
    ~PropCloudExport() override;

    void updateView(std::shared_ptr<Element> element) override;
    const PropCloudExportForm &form() const { return ui; }

    // Position of the file's suffix (after its last dot, trimmed, any case)
    // in the format list, -1 when it is none of them.
    static int formatIndexOfFile(const QString &path);
    // The export switch of a format index; -1 for formats without one.
    static int exportIdOfFormat(int index);

public slots:
    void onPropertyChanged();

private:
    void browse();
    void changeFormat();
    // The export switch of the output file's suffix is the only one on.
    void switchExportOfFile(const QString &path);
    // z of the element's top-view frame origin, 0 for other views.
    double viewOffset() const;

    std::shared_ptr<ElementCloudExport> element;
    PropCloudExportForm ui;
};

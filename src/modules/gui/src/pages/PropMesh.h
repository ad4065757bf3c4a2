#pragma once

#include "jobeditor/PropertyBase.h"

#include <memory>

class ElementMesh;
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

// The widgets of the mesh page.
struct PropMeshForm {
    QWidget *scrollAreaWidgetContents = nullptr;
    QExpanderWidget *t_param = nullptr;
    QWidget *w_module = nullptr;
    QComboBox *cb_cadLayer = nullptr;
    QLabel *sl_area_corners = nullptr;
    QMetricDoubleSpinBox *sb_area = nullptr;
    QMetricLabel *metriclabel = nullptr;
    QMetricDoubleSpinBox *sb_area3d = nullptr;
    QMetricLabel *metriclabel_2 = nullptr;
    QPushButton *pb_import = nullptr;
    QPushButton *pb_export = nullptr;
    QExpanderWidget *t_process = nullptr;
    QWidget *w_process = nullptr;
    QComboBox *cb_meshmethod = nullptr;
    QMetricDoubleSpinBox *sb_meshacc = nullptr;
    QMetricLabel *label_6 = nullptr;
    QDoubleSpinBox *sb_filter = nullptr;
    QExpanderWidget *t_CAD = nullptr;
    QWidget *w_cad = nullptr;
    QComboBox *cb_projection = nullptr;
    QComboBox *cb_dxfunit = nullptr;
    QCheckBox *cb_texturing = nullptr;
    QExpanderWidget *t_file = nullptr;
    QWidget *w_file = nullptr;
    QLineEdit *le_file = nullptr;
    QPushButton *pb_file = nullptr;
    QFileTypeSelection *lw_fileselection = nullptr;

    void setupUi(QScrollArea *area);
};

// Property page of a mesh: its outline (corners, 2D and 3D area, import
// and export of the corners), meshing accuracy and filter, the CAD export,
// the mesh file and its export formats.
class PropMesh : public PropertyBase
{
    Q_OBJECT
public:
    explicit PropMesh(QWidget *parent = nullptr);
    ~PropMesh() override;

    void updateView(std::shared_ptr<Element> element) override;
    const PropMeshForm &form() const { return ui; }

    // The mesh file as stored: every suffix the page offers or writes is
    // kept as chosen, any other name gets ".dwg".
    static QString meshFileName(const QString &path);

public slots:
    void onPropertyChanged();

private:
    // Pixel size of the sheet the mesh lies on: 1 for a scan, 0 when the
    // parent is neither a scan nor a sheet (the filter is then not editable).
    double parentPixelSize() const;
    void chooseMeshFile();

    std::shared_ptr<ElementMesh> element;
    PropMeshForm ui;
};

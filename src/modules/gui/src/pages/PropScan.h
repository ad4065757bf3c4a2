#pragma once

#include "jobeditor/PropertyBase.h"

#include <QVector>

#include <memory>

class ElementScan;
class QClusterTreeView;
class QComboBox;
class QDoubleSpinBox;
class QExpanderWidget;
class QLineEdit;
class QMetricDoubleSpinBox;
class QMultiComboBox;
class QPushButton;
class QSpinBox;

// The widgets of the scan page.
struct PropScanForm {
    QWidget *scrollAreaWidgetContents = nullptr;
    QExpanderWidget *t_param = nullptr;
    QWidget *w_module = nullptr;
    QLineEdit *le_scanid = nullptr;
    QLineEdit *le_name = nullptr;
    QMetricDoubleSpinBox *sp_pointX = nullptr;
    QMetricDoubleSpinBox *sp_pointY = nullptr;
    QMetricDoubleSpinBox *sp_pointZ = nullptr;
    QDoubleSpinBox *sp_omega = nullptr;
    QDoubleSpinBox *sp_phi = nullptr;
    QDoubleSpinBox *sp_kappa = nullptr;
    QExpanderWidget *t_process = nullptr;
    QWidget *w_process = nullptr;
    QMultiComboBox *cb_vrendering = nullptr;
    QSpinBox *sp_columns = nullptr;
    QSpinBox *sp_rows = nullptr;
    QDoubleSpinBox *sb_pointsize = nullptr;
    QDoubleSpinBox *sb_singlepointpatchsize = nullptr;
    QDoubleSpinBox *sb_fillpatchsize = nullptr;
    QComboBox *cb_radiusMin = nullptr;
    QComboBox *cb_radiusMax = nullptr;
    QLineEdit *le_image = nullptr;
    QPushButton *pb_image = nullptr;
    QExpanderWidget *t_scans = nullptr;
    QWidget *w_scans = nullptr;
    QClusterTreeView *tv_cluster = nullptr;

    void setupUi(QScrollArea *area);
};

// Property page of a scan: its name, pose and panorama settings. Every
// accepted change is written into the scan's entry of the scan index.
class PropScan : public PropertyBase
{
    Q_OBJECT
public:
    // Rendered layers of a scan.
    static constexpr quint64 RENDER_REFLECTIVITY = 0x100000;
    static constexpr quint64 RENDER_COLOR = 0x200000;
    static constexpr quint64 RENDER_POINTCLOUD = 0x1000000;

    // The distances (metres) the scan-radius combos offer.
    static const QVector<double> &minDistances();
    static const QVector<double> &maxDistances();

    explicit PropScan(QWidget *parent = nullptr);
    ~PropScan() override;

    void updateView(std::shared_ptr<Element> element) override;
    const PropScanForm &form() const { return ui; }

public slots:
    void onPropertyChanged();

private:
    void applyPose();
    // False when the name was refused (the field shows the old name again).
    bool rename();
    void chooseBackgroundImage();
    void applyRange();

    std::shared_ptr<ElementScan> element;
    PropScanForm ui;
};

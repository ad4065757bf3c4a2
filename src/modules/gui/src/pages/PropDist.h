#pragma once

#include "jobeditor/PropertyBase.h"

#include <memory>

class ElementDist;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QExpanderWidget;
class QMetricDoubleSpinBox;
class QMetricLabel;
class QPushButton;
class QSpinBox;

// The widgets of the distance page.
struct PropDistForm {
    QWidget *scrollAreaWidgetContents = nullptr;
    QExpanderWidget *t_param = nullptr;
    QWidget *w_module = nullptr;
    QComboBox *cb_cadLayer = nullptr;
    QMetricDoubleSpinBox *sp_sX = nullptr;
    QMetricDoubleSpinBox *sp_sY = nullptr;
    QMetricLabel *metriclabel = nullptr;
    QMetricDoubleSpinBox *sp_eX = nullptr;
    QMetricDoubleSpinBox *sp_eY = nullptr;
    QMetricLabel *metriclabel_2 = nullptr;
    QMetricDoubleSpinBox *sp_dX = nullptr;
    QMetricDoubleSpinBox *sp_dY = nullptr;
    QMetricLabel *metriclabel_4 = nullptr;
    QDoubleSpinBox *sp_angle = nullptr;
    QMetricDoubleSpinBox *sp_dist = nullptr;
    QMetricLabel *metriclabel_3 = nullptr;
    QComboBox *cb_distlinetype = nullptr;
    QCheckBox *cb_disttext = nullptr;
    QCheckBox *cb_distmarkers = nullptr;
    QCheckBox *cb_distsarrow = nullptr;
    QCheckBox *cb_distearrow = nullptr;
    QSpinBox *sp_textfontsize = nullptr;
    QPushButton *pb_distlinecolor = nullptr;
    QSpinBox *sp_distlineopacity = nullptr;

    void setupUi(QScrollArea *area);
};

// Property page of a distance: its end points as the sheet shows them
// (editable unless the distance lies on a scan), delta, direction and
// length, line type and drawing flags, font size, line colour and layer.
class PropDist : public PropertyBase
{
    Q_OBJECT
public:
    explicit PropDist(QWidget *parent = nullptr);
    ~PropDist() override;

    void updateView(std::shared_ptr<Element> element) override;
    const PropDistForm &form() const { return ui; }

public slots:
    void onPropertyChanged();

private:
    bool liesOnScan() const;
    void writePoint(bool start);
    void writeFlags();

    std::shared_ptr<ElementDist> element;
    PropDistForm ui;
};

#pragma once

#include "jobeditor/PropertyBase.h"

#include <memory>

class ElementVecPoint;
class QExpanderWidget;
class QMetricDoubleSpinBox;
class QMetricLabel;
class QSpinBox;

// The widgets of the vector point page.
struct PropVecPointForm {
    QWidget *scrollAreaWidgetContents = nullptr;
    QExpanderWidget *t_param = nullptr;
    QWidget *w_module = nullptr;
    QSpinBox *sp_pointID = nullptr;
    QMetricDoubleSpinBox *sp_pointX = nullptr;
    QMetricLabel *metriclabel = nullptr;
    QMetricDoubleSpinBox *sp_pointY = nullptr;
    QMetricLabel *metriclabel_2 = nullptr;
    QMetricDoubleSpinBox *sp_pointZ = nullptr;
    QMetricLabel *metriclabel_3 = nullptr;
    QMetricDoubleSpinBox *sp_pointX3 = nullptr;
    QMetricLabel *metriclabel_4 = nullptr;
    QMetricDoubleSpinBox *sp_pointY3 = nullptr;
    QMetricLabel *metriclabel_5 = nullptr;
    QMetricDoubleSpinBox *sp_pointZ3 = nullptr;
    QMetricLabel *metriclabel_6 = nullptr;

    void setupUi(QScrollArea *area);
};

// Property page of a vector point: its number, and its position both as
// the sheet shows it and in the project, either editable. An edit is
// offered to the undo history first and refreshes the lines using the point.
class PropVecPoint : public PropertyBase
{
    Q_OBJECT
public:
    explicit PropVecPoint(QWidget *parent = nullptr);
    ~PropVecPoint() override;

    void updateView(std::shared_ptr<Element> element) override;
    const PropVecPointForm &form() const { return ui; }

public slots:
    void onPropertyChanged();

private:
    std::shared_ptr<ElementVecPoint> element;
    PropVecPointForm ui;
};

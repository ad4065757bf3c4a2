#pragma once

#include "jobeditor/PropertyBase.h"
#include "pages/VectorPageSupport.h"

#include <memory>

class ElementVecCurve;
class QComboBox;
class QExpanderWidget;
class QMetricDoubleSpinBox;
class QMetricLabel;

// The widgets of the vector curve page.
struct PropVecCurveForm : vectorpages::CornerForm {
    QWidget *scrollAreaWidgetContents = nullptr;
    QExpanderWidget *t_param = nullptr;
    QWidget *w_module = nullptr;
    QComboBox *cb_cadLayer = nullptr;
    QComboBox *cb_curveType = nullptr;
    QMetricDoubleSpinBox *sp_length = nullptr;
    QMetricLabel *label_9 = nullptr;
    QWidget *w_profile_all = nullptr;
    QExpanderWidget *t_process = nullptr;
    QWidget *w_process = nullptr;

    void setupUi(QScrollArea *area);
};

// Property page of a vector curve: its kind, first and last point and
// length (shown only) and its layer, which the curve's drawing takes too.
class PropVecCurve : public PropertyBase
{
    Q_OBJECT
public:
    explicit PropVecCurve(QWidget *parent = nullptr);
    ~PropVecCurve() override;

    void updateView(std::shared_ptr<Element> element) override;
    const PropVecCurveForm &form() const { return ui; }

public slots:
    void onPropertyChanged();

private:
    std::shared_ptr<ElementVecCurve> element;
    PropVecCurveForm ui;
};

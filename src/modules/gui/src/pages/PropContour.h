#pragma once

#include "jobeditor/PropertyBase.h"
#include "pages/VectorPageSupport.h"

#include <memory>

class ElementContourVectorizer;
class QExpanderWidget;
class QMetricDoubleSpinBox;
class QMetricLabel;

// The widgets of the contour page.
struct PropContourForm : vectorpages::CornerForm {
    QWidget *scrollAreaWidgetContents = nullptr;
    QExpanderWidget *t_param = nullptr;
    QWidget *w_module = nullptr;
    QExpanderWidget *t_process = nullptr;
    QWidget *w_process = nullptr;
    QMetricDoubleSpinBox *sb_baseoffset = nullptr;
    QMetricLabel *label_7 = nullptr;
    QMetricDoubleSpinBox *sb_contoursteps = nullptr;
    QMetricLabel *label_6 = nullptr;
    QMetricDoubleSpinBox *sb_approx = nullptr;
    QMetricLabel *label_4 = nullptr;

    void setupUi(QScrollArea *area);
};

// Property page of a contour job: the sheet region (start corner top left,
// end corner bottom right as the sheet shows them), the base height of the
// levels, the step between levels and the tolerance of the traced lines.
// Read-only once the job has run.
class PropContour : public PropertyBase
{
    Q_OBJECT
public:
    explicit PropContour(QWidget *parent = nullptr);
    ~PropContour() override;

    void updateView(std::shared_ptr<Element> element) override;
    const PropContourForm &form() const { return ui; }

public slots:
    void onPropertyChanged();

private:
    std::shared_ptr<ElementContourVectorizer> element;
    PropContourForm ui;
};

#pragma once

#include "jobeditor/PropertyBase.h"
#include "pages/VectorPageSupport.h"

#include <memory>

class ElementVecLine;
class QComboBox;
class QDoubleSpinBox;
class QExpanderWidget;
class QMetricDoubleSpinBox;
class QMetricLabel;
class QPushButton;

// The widgets of the vector line page.
struct PropVecLineForm : vectorpages::CornerForm {
    QWidget *scrollAreaWidgetContents = nullptr;
    QExpanderWidget *t_param = nullptr;
    QWidget *w_module = nullptr;
    QComboBox *cb_cadLayer = nullptr;
    QMetricDoubleSpinBox *sp_dist = nullptr;
    QMetricLabel *label_9 = nullptr;
    QDoubleSpinBox *sb_angle = nullptr;
    QPushButton *pb_forceX = nullptr;
    QPushButton *pb_forceY = nullptr;
    QWidget *w_profile_all = nullptr;
    QExpanderWidget *t_process = nullptr;
    QWidget *w_process = nullptr;
    QPushButton *pb_intoSection = nullptr;
    QPushButton *pb_intoDistance = nullptr;

    void setupUi(QScrollArea *area);
};

// Property page of a vector line: its two end points as the sheet shows
// them, length and orientation, turning it onto the X or Y axis, its layer,
// and its conversion into a new section or distance on its sheet. Every
// edit is offered to the undo history first and refreshes the lines and
// curves sharing its end points.
class PropVecLine : public PropertyBase
{
    Q_OBJECT
public:
    explicit PropVecLine(QWidget *parent = nullptr);
    ~PropVecLine() override;

    void updateView(std::shared_ptr<Element> element) override;
    const PropVecLineForm &form() const { return ui; }

    // The orientation the angle field shows: degrees in [-90, 90).
    static double orientation(double radians);

public slots:
    void onPropertyChanged();

private:
    bool complete() const;
    void writePoint(int index);
    void convertToSection();
    void convertToDistance();

    std::shared_ptr<ElementVecLine> element;
    PropVecLineForm ui;
};

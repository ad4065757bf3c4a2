#pragma once

#include "jobeditor/PropertyBase.h"

#include <memory>

class ElementArea;
class QComboBox;
class QExpanderWidget;
class QLabel;
class QMetricDoubleSpinBox;
class QMetricLabel;
class QPushButton;
class QSpinBox;

// The widgets of the area page.
struct PropAreaForm {
    QWidget *scrollAreaWidgetContents = nullptr;
    QExpanderWidget *t_param = nullptr;
    QWidget *w_module = nullptr;
    QComboBox *cb_cadLayer = nullptr;
    QLabel *sl_area_corners = nullptr;
    QMetricDoubleSpinBox *sb_area = nullptr;
    QMetricLabel *metriclabel = nullptr;
    QMetricDoubleSpinBox *sb_contour = nullptr;
    QMetricLabel *label_3 = nullptr;
    QPushButton *pb_areacolor = nullptr;
    QSpinBox *sp_areaopacity = nullptr;
    QSpinBox *sp_textfontsize = nullptr;
    QPushButton *pb_import = nullptr;
    QPushButton *pb_export = nullptr;
    QPushButton *pb_boundingrect = nullptr;

    void setupUi(QScrollArea *area);
};

// Property page of an area: corners, area and perimeter of its outline,
// fill colour, font size and layer; imports and exports the outline as a
// coordinate file and turns it into its bounding rectangle.
class PropArea : public PropertyBase
{
    Q_OBJECT
public:
    explicit PropArea(QWidget *parent = nullptr);
    ~PropArea() override;

    void updateView(std::shared_ptr<Element> element) override;
    const PropAreaForm &form() const { return ui; }

public slots:
    void onPropertyChanged();

private:
    void makeBoundingRectangle();

    std::shared_ptr<ElementArea> element;
    PropAreaForm ui;
};

#pragma once

#include "jobeditor/PropertyBase.h"

#include <memory>

class ElementText;
class QCheckBox;
class QComboBox;
class QDoubleSpinBox;
class QExpanderWidget;
class QLineEdit;
class QMetricDoubleSpinBox;
class QMetricLabel;
class QPushButton;
class QSpinBox;

// The widgets of the text page.
struct PropTextForm {
    QWidget *scrollAreaWidgetContents = nullptr;
    QExpanderWidget *t_param = nullptr;
    QWidget *w_module = nullptr;
    QComboBox *cb_cadLayer = nullptr;
    QMetricDoubleSpinBox *sp_textposx = nullptr;
    QMetricDoubleSpinBox *sp_textposy = nullptr;
    QMetricLabel *label_40 = nullptr;
    QDoubleSpinBox *sp_textangle = nullptr;
    QLineEdit *le_text = nullptr;
    QComboBox *comboBox = nullptr;
    QCheckBox *cb_textbold = nullptr;
    QCheckBox *cb_textitalic = nullptr;
    QSpinBox *sp_textfontsize = nullptr;
    QPushButton *pb_textcolor = nullptr;
    QSpinBox *sp_opacity = nullptr;
    QCheckBox *cb_textfixsize = nullptr;

    void setupUi(QScrollArea *area);
};

// Property page of a text: position, angle, the text, bold and italic,
// font size, colour and opacity, fixed size and layer. Any edit but colour
// and layer writes every property from the page at once.
class PropText : public PropertyBase
{
    Q_OBJECT
public:
    explicit PropText(QWidget *parent = nullptr);
    ~PropText() override;

    void updateView(std::shared_ptr<Element> element) override;
    const PropTextForm &form() const { return ui; }

public slots:
    void onPropertyChanged();

private:
    void writeAll();

    std::shared_ptr<ElementText> element;
    PropTextForm ui;
};

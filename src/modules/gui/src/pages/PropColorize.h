#pragma once

#include "jobeditor/PropertyBase.h"

#include <QImage>

#include <memory>

class ElementColorize;
class QCheckBox;
class QExpanderWidget;
class QLineEdit;
class QPushButton;
class QResizeEvent;
class QSpinBox;

// The widgets of the colourisation page.
struct PropColorizeForm {
    QWidget *scrollAreaWidgetContents = nullptr;
    QExpanderWidget *t_param = nullptr;
    QWidget *w_module = nullptr;
    QSpinBox *sb_scanid = nullptr;
    QLineEdit *le_scanname = nullptr;
    QLineEdit *le_image = nullptr;
    QPushButton *pb_image = nullptr;
    QWidget *w_image = nullptr;
    QExpanderWidget *t_process = nullptr;
    QWidget *w_process = nullptr;
    QCheckBox *cb_HDR = nullptr;

    void setupUi(QScrollArea *area);
};

// Property page of a colourisation job: the scan to colour, the camera
// image and its preview, and the HDR switch.
class PropColorize : public PropertyBase
{
    Q_OBJECT
public:
    explicit PropColorize(QWidget *parent = nullptr);
    ~PropColorize() override;

    void updateView(std::shared_ptr<Element> element) override;
    const PropColorizeForm &form() const { return ui; }

public slots:
    void onPropertyChanged();
    // Shows the image across the preview area, which is half as high as wide.
    void updatePreview(QImage image);
    void resizeEvent(QResizeEvent *event) override;

private:
    void chooseImage();

    std::shared_ptr<ElementColorize> element;
    PropColorizeForm ui;
};

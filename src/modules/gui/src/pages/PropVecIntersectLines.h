#pragma once

#include "jobeditor/PropertyBase.h"

#include <memory>

class ElementIntersectLines;
class QCheckBox;
class QExpanderWidget;

// The widgets of the intersect-lines page.
struct PropVecIntersectLinesForm {
    QWidget *scrollAreaWidgetContents = nullptr;
    QExpanderWidget *t_param = nullptr;
    QWidget *w_module = nullptr;
    QCheckBox *cb_keepCrossing = nullptr;

    void setupUi(QScrollArea *area);
};

// Property page of the intersect-lines tool: whether the tool keeps the
// crossing parts of the lines it intersects.
class PropVecIntersectLines : public PropertyBase
{
    Q_OBJECT
public:
    explicit PropVecIntersectLines(QWidget *parent = nullptr);
    ~PropVecIntersectLines() override;

    void updateView(std::shared_ptr<Element> element) override;
    const PropVecIntersectLinesForm &form() const { return ui; }

public slots:
    void onPropertyChanged();

private:
    std::shared_ptr<ElementIntersectLines> element;
    PropVecIntersectLinesForm ui;
};

#pragma once

#include "jobeditor/PropertyBase.h"

// The blank page of the job editor, shown when no single element can be
// edited and for the select tool.
class PropSelect : public PropertyBase
{
    Q_OBJECT
public:
    explicit PropSelect(QWidget *parent = nullptr);
    ~PropSelect() override;

    void updateView(std::shared_ptr<Element> element) override;
};

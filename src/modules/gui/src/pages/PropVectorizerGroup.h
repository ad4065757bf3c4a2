#pragma once

#include "jobeditor/PropertyBase.h"

#include "pages/PageSections.h"

#include <memory>

class ElementVectorizerGroup;
class QComboBox;
class QExpanderWidget;
class QFileTypeSelection;
class QLineEdit;
class QPushButton;
class QSpinBox;

// The widgets of the vector drawing page.
struct PropVectorizerGroupForm {
    QWidget *scrollAreaWidgetContents = nullptr;
    QExpanderWidget *t_param = nullptr;
    QWidget *w_module = nullptr;
    QComboBox *cb_cadLayer = nullptr;
    QSpinBox *sb_points = nullptr;
    QSpinBox *sb_lines = nullptr;
    QPushButton *pb_intoAreas = nullptr;
    QExpanderWidget *t_CAD = nullptr;
    QWidget *w_cad = nullptr;
    QComboBox *cb_dxfunit = nullptr;
    QComboBox *cb_projection = nullptr;
    QExpanderWidget *t_file = nullptr;
    QWidget *w_file = nullptr;
    QLineEdit *le_file = nullptr;
    QPushButton *pb_file = nullptr;
    QFileTypeSelection *lw_fileselection = nullptr;

    void setupUi(QScrollArea *area);
};

// Property page of a vector drawing: how many points and lines it holds,
// its CAD layer, the conversion of its closed simple loops into areas of
// its layout, and its CAD export (unit, projection, output file and the XYZ
// switch). Read-only once the export job has run.
class PropVectorizerGroup : public PropertyBase
{
    Q_OBJECT
public:
    explicit PropVectorizerGroup(QWidget *parent = nullptr);
    ~PropVectorizerGroup() override;

    void updateView(std::shared_ptr<Element> element) override;
    const PropVectorizerGroupForm &form() const { return ui; }

    // The output file for a chosen name: kept when it ends with ".dwg",
    // ".dxf" or ".dae" (case-sensitive), otherwise with ".dwg" appended.
    static QString exportFileName(const QString &chosen);

public slots:
    void onPropertyChanged();

private:
    void browse();
    void convertToAreas();

    std::shared_ptr<ElementVectorizerGroup> element;
    pagepattern::JobFields jobFields;
    PropVectorizerGroupForm ui;
};

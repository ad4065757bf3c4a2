#pragma once

#include "jobeditor/PropertyBase.h"

#include <memory>

class ElementWeb;
class QCheckBox;
class QClusterTreeView;
class QComboBox;
class QDateEdit;
class QDoubleSpinBox;
class QExpanderWidget;
class QFileTypeSelection;
class QLineEdit;
class QListWidget;
class QMetricDoubleSpinBox;
class QPlainTextEdit;
class QPushButton;
class QSpinBox;

// The widgets of the web export page.
struct PropWebForm {
    QWidget *scrollAreaWidgetContents = nullptr;
    QExpanderWidget *t_param = nullptr;
    QWidget *w_module = nullptr;
    QComboBox *cb_cadLayer = nullptr;
    QMetricDoubleSpinBox *sp_leftX = nullptr;
    QMetricDoubleSpinBox *sp_rightY = nullptr;
    QMetricDoubleSpinBox *sp_rightX = nullptr;
    QMetricDoubleSpinBox *sp_leftY = nullptr;
    QExpanderWidget *t_process = nullptr;
    QWidget *w_process = nullptr;
    QComboBox *cb_dataSheet = nullptr;
    QComboBox *cB_pano = nullptr;
    QCheckBox *cb_useColorPano = nullptr;
    QComboBox *cb_radius = nullptr;
    QSpinBox *sb_webPC_pointNumber = nullptr;
    QComboBox *cb_format = nullptr;
    QComboBox *cb_dpi = nullptr;
    QCheckBox *cb_scanpos = nullptr;
    QCheckBox *cb_scanInfo = nullptr;
    QCheckBox *cb_scannames = nullptr;
    QCheckBox *cb_annotations = nullptr;
    QComboBox *cb_window = nullptr;
    QDoubleSpinBox *sp_pointSize = nullptr;
    QComboBox *cb_pointSizing = nullptr;
    QListWidget *lw_customFile = nullptr;
    QPushButton *pb_customFile = nullptr;
    QPushButton *pb_customSort = nullptr;
    QPushButton *pb_customDelete = nullptr;
    QLineEdit *le_pname = nullptr;
    QLineEdit *le_ateam = nullptr;
    QDateEdit *de_from = nullptr;
    QDateEdit *de_to = nullptr;
    QLineEdit *le_logo = nullptr;
    QPushButton *pb_logo = nullptr;
    QLineEdit *le_weblink = nullptr;
    QPlainTextEdit *pte_comments = nullptr;
    QExpanderWidget *t_scans = nullptr;
    QWidget *w_scans = nullptr;
    QClusterTreeView *tv_cluster = nullptr;
    QExpanderWidget *t_file = nullptr;
    QWidget *w_file = nullptr;
    QLineEdit *le_file = nullptr;
    QPushButton *pb_file = nullptr;
    QFileTypeSelection *lw_fileselection = nullptr;

    void setupUi(QScrollArea *area);
    void retranslateUi(QScrollArea *area);
};

// Property page of a web export: the exported rectangle of the parent's
// sheet, the panorama and point-cloud viewer of the web page, the paper and
// scan options of the PDF page, the custom files, the report texts, the
// scans and the output file with its two export kinds.
class PropWeb : public PropertyBase
{
    Q_OBJECT
public:
    explicit PropWeb(QWidget *parent = nullptr);
    ~PropWeb() override;

    void updateView(std::shared_ptr<Element> element) override;
    const PropWebForm &form() const { return ui; }

    // The sheet bit of each entry of the sheet combo.
    static const QList<quint64> &sheetBits();

public slots:
    void onPropertyChanged();

protected:
    // Writes the comment when its editor loses the focus.
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void browse();
    void addCustomFiles();
    void sortCustomFiles();
    void deleteCustomFiles();

    std::shared_ptr<ElementWeb> element;
    PropWebForm ui;
};

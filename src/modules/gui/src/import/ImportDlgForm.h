#pragma once

class QCheckBox;
class QComboBox;
class QDialog;
class QDoubleSpinBox;
class QExpanderWidget;
class QFrame;
class QGridLayout;
class QGroupBox;
class QLabel;
class QLineEdit;
class QMetricDoubleSpinBox;
class QMetricLabel;
class QMultiComboBox;
class QProgressBar;
class QPushButton;
class QSpinBox;
class QVBoxLayout;
class QWidget;

// The widgets of the new-project dialog. setupUi builds them into the
// dialog; the texts are translated in the context "ImportDlgForm".
class ImportDlgForm
{
public:
    void setupUi(QDialog *dialog);
    void retranslateUi(QDialog *dialog);

    QGridLayout *gridLayout = nullptr;
    QLabel *label = nullptr;
    QLineEdit *l_ws = nullptr;
    QPushButton *pb_ws = nullptr;
    QComboBox *cb_projectType = nullptr;
    QPushButton *pb_advanced = nullptr;
    QExpanderWidget *tb_advanced = nullptr;
    QWidget *w_advanced = nullptr;
    QVBoxLayout *verticalLayout_2 = nullptr;
    QLineEdit *le_output = nullptr;
    QPushButton *pb_project = nullptr;
    QLabel *label_2 = nullptr;
    QProgressBar *progressBar = nullptr;
    QPushButton *pb_start = nullptr;

    // General options.
    QWidget *widget = nullptr;
    QGridLayout *gridLayout_2 = nullptr;
    QLabel *label_5 = nullptr;
    QCheckBox *cb_scansregistered = nullptr;
    QLabel *label_4 = nullptr;
    QMultiComboBox *cb_scanPositions = nullptr;
    QLabel *label_10 = nullptr;
    QCheckBox *cb_importCluster = nullptr;
    QLabel *label_14 = nullptr;
    QMetricDoubleSpinBox *sp_shiftX = nullptr;
    QMetricDoubleSpinBox *sp_shiftY = nullptr;
    QMetricDoubleSpinBox *sp_shiftZ = nullptr;
    QMetricLabel *metriclabel_2 = nullptr;
    QLabel *label_22 = nullptr;
    QDoubleSpinBox *sb_scalefac = nullptr;
    QLabel *label_23 = nullptr;
    QLabel *label_15 = nullptr;
    QComboBox *cb_maxerror = nullptr;
    QLabel *label_99 = nullptr;
    QMetricDoubleSpinBox *sb_importsingledist = nullptr;
    QMetricLabel *metriclabel = nullptr;
    QLabel *label_101 = nullptr;
    QLineEdit *l_pw = nullptr;
    QLabel *label_pw_interaction = nullptr;
    QLineEdit *l_pw_valid_check = nullptr;
    QFrame *line_2 = nullptr;

    // Option groups.
    QGroupBox *w_ordered = nullptr;
    QCheckBox *cb_flipscanH = nullptr;
    QCheckBox *cb_flipscanV = nullptr;
    QCheckBox *cb_resamplePano = nullptr;

    QGroupBox *w_mesh = nullptr;
    QLabel *label_20 = nullptr;
    QMetricDoubleSpinBox *sp_density = nullptr;
    QMetricLabel *metriclabel_5 = nullptr;

    QGroupBox *w_zf = nullptr;
    QLabel *label_6 = nullptr;
    QSpinBox *sp_zf_minintensity = nullptr;
    QSpinBox *sp_zf_maxintensity = nullptr;
    QLabel *label_8 = nullptr;
    QLabel *label_7 = nullptr;
    QMetricDoubleSpinBox *sp_zf_mindist = nullptr;
    QMetricDoubleSpinBox *sp_zf_maxdist = nullptr;
    QMetricLabel *metriclabel_3 = nullptr;
    QLabel *label_9 = nullptr;
    QSpinBox *sp_zf_singlenum = nullptr;
    QMetricDoubleSpinBox *sp_zf_singledist = nullptr;
    QMetricLabel *metriclabel_4 = nullptr;
    QLabel *label_11 = nullptr;
    QSpinBox *sp_zf_overload = nullptr;
    QLabel *label_13 = nullptr;

    QGroupBox *w_las = nullptr;
    QLabel *label_28 = nullptr;
    QSpinBox *sp_las_minintensity = nullptr;
    QSpinBox *sp_las_maxintensity = nullptr;
    QLabel *label_29 = nullptr;
    QLabel *label_3 = nullptr;
    QSpinBox *sp_las_mincolor = nullptr;
    QSpinBox *sp_las_maxcolor = nullptr;
    QLabel *label_25 = nullptr;
    QLabel *label_12 = nullptr;
    QCheckBox *cb_las_filterbound = nullptr;

    QGroupBox *w_riegl = nullptr;
    QLabel *label_24 = nullptr;
    QCheckBox *cb_rieglPOP = nullptr;
    QLabel *label_88 = nullptr;
    QCheckBox *cb_rieglRDBX = nullptr;

    QGroupBox *w_cube = nullptr;
    QLabel *l_ptx_order = nullptr;
    QComboBox *cb_ptx_orderRowCol = nullptr;
    QLabel *label_19 = nullptr;
    QComboBox *cb_xyzseparator = nullptr;
    QLabel *label_18 = nullptr;
    QComboBox *cb_unit = nullptr;
    QLabel *label_16 = nullptr;
    QComboBox *cb_cubesize = nullptr;
};

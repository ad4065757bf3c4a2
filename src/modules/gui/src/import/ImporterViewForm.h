#pragma once

class QCheckBox;
class QClusterTreeView;
class QComboBox;
class QDockWidget;
class QDoubleSpinBox;
class QExpanderWidget;
class QGroupBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QMetricDoubleSpinBox;
class QMetricLabel;
class QProgressBar;
class QPushButton;
class QScrollArea;
class QSpinBox;
class QTabWidget;
class QTableView;
class QWidget;

// The widgets of the import dock. setupUi builds them into the dock; the
// texts are translated in the context "ImporterViewForm".
class ImporterViewForm
{
public:
    void setupUi(QDockWidget *dock);
    void retranslateUi(QDockWidget *dock);

    QWidget *dockWidgetContents = nullptr;
    QTabWidget *tabWidget = nullptr;

    QWidget *tab_import = nullptr;
    QListWidget *lw_scans = nullptr;
    QLineEdit *le_output = nullptr;
    QComboBox *cb_projectType = nullptr;
    QPushButton *pb_add = nullptr;
    QPushButton *pb_start = nullptr;
    QProgressBar *progressBar = nullptr;
    QExpanderWidget *t_advanced = nullptr;
    QScrollArea *w_advanced = nullptr;
    QWidget *scrollAreaWidgetContents_3 = nullptr;

    QGroupBox *gb_general = nullptr;
    QLabel *label_72 = nullptr;
    QLabel *l_unimportednum = nullptr;
    QLabel *label_73 = nullptr;
    QLabel *label_10 = nullptr;
    QCheckBox *cb_importCluster = nullptr;
    QLabel *label_69 = nullptr;
    QMetricDoubleSpinBox *sp_shiftX = nullptr;
    QMetricLabel *metriclabel_11 = nullptr;
    QLabel *label_70 = nullptr;
    QMetricDoubleSpinBox *sp_shiftY = nullptr;
    QMetricLabel *metriclabel_12 = nullptr;
    QLabel *label_71 = nullptr;
    QMetricDoubleSpinBox *sp_shiftZ = nullptr;
    QMetricLabel *metriclabel_13 = nullptr;
    QLabel *label_68 = nullptr;
    QDoubleSpinBox *sb_scalefac = nullptr;
    QLabel *label_67 = nullptr;
    QLabel *label_66 = nullptr;
    QComboBox *cb_maxerror = nullptr;
    QLabel *label_100 = nullptr;
    QLineEdit *l_pw = nullptr;
    QLabel *label_pw_interaction = nullptr;
    QLineEdit *l_pw_valid_check = nullptr;

    QGroupBox *gb_unordered = nullptr;
    QLabel *label_77 = nullptr;
    QComboBox *cb_orderRowCol = nullptr;
    QLabel *label_75 = nullptr;
    QComboBox *cb_xyzseparator = nullptr;
    QLabel *label_78 = nullptr;
    QComboBox *cb_unit = nullptr;
    QLabel *label_74 = nullptr;
    QComboBox *cb_cubesize = nullptr;

    QGroupBox *gb_ordered = nullptr;
    QCheckBox *cb_flipscanH = nullptr;
    QCheckBox *cb_flipscanV = nullptr;

    QGroupBox *gb_riegl = nullptr;
    QLabel *label_79 = nullptr;
    QCheckBox *cb_rieglPOP = nullptr;
    QLabel *label_88 = nullptr;
    QCheckBox *cb_rieglRDBX = nullptr;

    QGroupBox *gb_zf = nullptr;
    QLabel *label_82 = nullptr;
    QSpinBox *sp_zf_minintensity = nullptr;
    QSpinBox *sp_zf_maxintensity = nullptr;
    QLabel *label_83 = nullptr;
    QLabel *label_80 = nullptr;
    QMetricDoubleSpinBox *sp_zf_mindist = nullptr;
    QMetricDoubleSpinBox *sp_zf_maxdist = nullptr;
    QMetricLabel *metriclabel_14 = nullptr;
    QLabel *label_81 = nullptr;
    QSpinBox *sp_zf_singlenum = nullptr;
    QMetricDoubleSpinBox *sp_zf_singledist = nullptr;
    QMetricLabel *metriclabel_15 = nullptr;
    QLabel *label_84 = nullptr;
    QSpinBox *sp_zf_overload = nullptr;
    QLabel *label_85 = nullptr;

    QGroupBox *gb_las = nullptr;
    QLabel *label_87 = nullptr;
    QSpinBox *sp_las_minintensity = nullptr;
    QSpinBox *sp_las_maxintensity = nullptr;
    QLabel *label_86 = nullptr;
    QLabel *label_3 = nullptr;
    QSpinBox *sp_las_mincolor = nullptr;
    QSpinBox *sp_las_maxcolor = nullptr;
    QLabel *label_25 = nullptr;
    QLabel *label_12 = nullptr;
    QCheckBox *cb_las_filterbound = nullptr;

    QWidget *tab_cluster = nullptr;
    QClusterTreeView *tv_cluster = nullptr;

    QWidget *tab_table = nullptr;
    QExpanderWidget *w_expandScans = nullptr;
    QTableView *tw_scans = nullptr;
    QExpanderWidget *w_expandFeatures = nullptr;
    QTableView *tw_features = nullptr;
    QExpanderWidget *w_expandPlanes = nullptr;
    QTableView *tw_planes = nullptr;
    QWidget *w1_3 = nullptr;
    QLabel *label_59 = nullptr;
    QWidget *w2_3 = nullptr;
    QLabel *label_60 = nullptr;
    QWidget *widget_3 = nullptr;
    QLabel *label_62 = nullptr;
    QWidget *widget_10 = nullptr;
    QLabel *label_63 = nullptr;
    QWidget *widget_11 = nullptr;
    QLabel *label_64 = nullptr;
    QWidget *widget_12 = nullptr;
    QLabel *label_65 = nullptr;
};

#pragma once

class QCheckBox;
class QComboBox;
class QDockWidget;
class QDoubleSpinBox;
class QFrame;
class QGridLayout;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QMetricDoubleSpinBox;
class QMetricLabel;
class QMultiComboBox;
class QPushButton;
class QShortCutWidget;
class QSlider;
class QSpinBox;
class QTabWidget;
class QVBoxLayout;
class QWidget;

// The generated form "ProjectSettingForm" of the settings dock: a tab widget
// of twelve pages above the Apply button. Widgets are Qt children of the
// dock; the form only keeps pointers, named by the widgets' object names.
// The set-up makes no signal connections.
struct ProjectSettingForm {
    QWidget *dockWidgetContents = nullptr;
    QVBoxLayout *verticalLayout_7 = nullptr;
    QTabWidget *tabs = nullptr;
    QHBoxLayout *horizontalLayout_3 = nullptr;
    QPushButton *pb_prefapply = nullptr;

    // The pages, in the order the form adds them to `tabs`.
    QWidget *generaltab = nullptr;
    QWidget *view3d = nullptr;
    QWidget *layouttab = nullptr;
    QWidget *webtab = nullptr;
    QWidget *Sketchtab = nullptr;
    QWidget *meshtab = nullptr;
    QWidget *vectorizertab = nullptr;
    QWidget *cloudexporttab = nullptr;
    QWidget *registertab = nullptr;
    QWidget *shortcuttab = nullptr;
    QWidget *Experimentaltab = nullptr;
    QWidget *sharetab = nullptr;

    // General page: the CAD-layer choice that the dock refills on mouse entry.
    QComboBox *cb_cadLayer = nullptr;

    // Shortcuts page.
    QHBoxLayout *horizontalLayout_23 = nullptr;
    QShortCutWidget *w_shortcuts = nullptr;

    // Viewer-edition General page.
    QGroupBox *groupBox_28 = nullptr;
    QSpinBox *sb_fontSizeShare = nullptr;
    QSpinBox *sb_iconSizeShare = nullptr;
    QComboBox *cb_globalunitShare = nullptr;
    QSlider *sl_scannameangleShare = nullptr;
    QSpinBox *sp_scannameangleShare = nullptr;
    QSpinBox *sb_scannamefontsizeShare = nullptr;
    QComboBox *cb_scancolormethodShare = nullptr;
    QMetricDoubleSpinBox *sb_gridstepShare = nullptr;
    QMetricLabel *label_230 = nullptr;
    QDoubleSpinBox *sb_gridangleShare = nullptr;
    QGroupBox *groupBox_29 = nullptr;
    QCheckBox *cb_panoplanarShare = nullptr;
    QComboBox *cb_selectlayerShare = nullptr;
    QCheckBox *cb_backgroundloaderShare = nullptr;
    QDoubleSpinBox *sb_visPanoDistShare = nullptr;
    // The colour-ramp editor of the distance image comes with the ramp
    // widgets; until then the row holds an empty frame and a disabled ">".
    QFrame *cr_panoDistanceShare = nullptr;
    QPushButton *pb_panodistanceShare = nullptr;
    QGroupBox *groupBox_30 = nullptr;
    QDoubleSpinBox *sb_pointinterpolationShare = nullptr;
    QComboBox *cb_pointPrecShare = nullptr;
    QMultiComboBox *cb_3DPointTextShare = nullptr;
    QCheckBox *cb_hp_multiviewShare = nullptr;

    // Builds the whole form on the dock with its texts (translation context
    // "ProjectSettingForm") and initial values, and selects the first tab.
    void setupUi(QDockWidget *dock);

private:
    void setupShareTab();
    void setupShortcutTab();
    void setupGeneralTab();
};

/*
 * Keeps the pointers to the widgets of the project settings dock and declares the methods that
 * create them, one private method per page. setupUi is the entry point; a page method such as
 * setupWebTab takes its page pointer as parent, builds the group boxes on it and stores the
 * created widgets in the members. The page pointers are therefore shared state and have to be set
 * before the page methods run. Until then the members are null, so code that reads or fills a
 * setting must come after setupUi. The values live in the widgets themselves; the form holds no
 * separate copy.
 */
#pragma once

// Forward declarations are enough for pointer members and keep the widget headers out of the files
// that include this one. Code that calls a method on a widget, such as setValue on a QSpinBox, has
// to include the header of that class itself.
class QCheckBox;
class QColorRampEditor;
class QComboBox;
class QDockWidget;
class QDoubleSpinBox;
class QFileTypeSelection;
class QFrame;
class QGridLayout;
class QGroupBox;
class QHBoxLayout;
class QLabel;
class QLineEdit;
class QMetricDoubleSpinBox;
class QMetricLabel;
class QMultiComboBox;
class QPushButton;
class QRadioButton;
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
    // Filled by setupGUITab and not limited to 3D: its left column is the User Interface group
    // with the font, icon, unit and grid settings.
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

    // General page.
    QGroupBox *groupBox_13 = nullptr;
    // Holds 1 to 256 and starts at 1, so a reader never gets a count of zero.
    QSpinBox *sp_importermax = nullptr;
    QMetricDoubleSpinBox *sb_importsingledist = nullptr;
    QMetricLabel *label_100 = nullptr;
    // Disabled during set-up, so the user sees the first entry but cannot change it; code can
    // still set the index.
    QComboBox *cb_zrdcompatibility = nullptr;
    // The numbers in the group names follow no visible order. setupGeneralTab titles 13 Import, 12
    // Behavior, 17 Groups, 15 Connect Dravel and 11 Customization.
    QGroupBox *groupBox_12 = nullptr;
    // Shares its caption with sb_view3D_ZoomSpeed but is a different setting on a different scale:
    // a fraction from 0.01 to 0.99 here, a number from 1.0 to 1000.0 there. The two values cannot
    // be exchanged.
    QDoubleSpinBox *sp_zoomspeed = nullptr;
    QSpinBox *sp_initscale = nullptr;
    QMetricDoubleSpinBox *sp_duplicateoffset = nullptr;
    QMetricLabel *label_98 = nullptr;
    QSpinBox *sb_edgeFinderDist = nullptr;
    QCheckBox *cb_removeondelete = nullptr;
    QCheckBox *cb_adsActive = nullptr;
    // Starts checked, like cb_statUpload, while cb_adsActive starts unchecked. Stored settings
    // have to be written to the boxes if they differ from that.
    QCheckBox *cb_crashUpload = nullptr;
    QCheckBox *cb_statUpload = nullptr;
    QGroupBox *groupBox_17 = nullptr;
    // Gets no entries in setupGeneralTab. An empty QComboBox has the current index -1, so a reader
    // has to allow for that until the layers are filled in.
    QComboBox *cb_cadLayer = nullptr;
    QPushButton *pb_addLayerVis = nullptr;
    QLineEdit *le_addGeneralLayer = nullptr;
    QPushButton *pb_generalLayerColor = nullptr;
    QGroupBox *ExportGB = nullptr;
    QComboBox *cb_dwgversion = nullptr;
    QFileTypeSelection *lw_fileselection = nullptr;
    QGroupBox *groupBox_15 = nullptr;
    QRadioButton *rb_FlexiProtocol = nullptr;
    QRadioButton *rb_QuarvindProtocol = nullptr;
    QRadioButton *rb_SemaProtocol = nullptr;
    // Read-only for the user, so the path gets in through setText. The user can still select and
    // copy it.
    QLineEdit *le_dravelpath = nullptr;
    QPushButton *pb_dravelpath = nullptr;
    QGroupBox *groupBox_11 = nullptr;
    // This edit, le_tempfolder and le_faroredirection are disabled at set-up and only display a
    // path. Each is paired with a Browse button of the same name stem.
    QLineEdit *le_logo = nullptr;
    QPushButton *pb_logo = nullptr;
    QLineEdit *le_tempfolder = nullptr;
    QPushButton *pb_tempfolder = nullptr;
    QLineEdit *le_faroredirection = nullptr;
    QPushButton *pb_faroredirection = nullptr;

    // GUI page.
    QGroupBox *groupBox_22 = nullptr;
    QCheckBox *cb_darkmode = nullptr;
    QComboBox *cb_toolbarBehavior = nullptr;
    QSpinBox *sb_countLastUsedTools = nullptr;
    QSpinBox *sb_fontSize = nullptr;
    QSpinBox *sb_iconSize = nullptr;
    QMultiComboBox *cb_iconText = nullptr;
    QComboBox *cb_globalunit = nullptr;
    QSlider *sl_scannameangle = nullptr;
    QSpinBox *sp_scannameangle = nullptr;
    QSpinBox *sb_scannamefontsize = nullptr;
    QComboBox *cb_scancolormethod = nullptr;
    // The lower limit of 0.1 keeps the step above zero, so the value can be used as a grid
    // distance without a zero case.
    QMetricDoubleSpinBox *sb_gridstep = nullptr;
    QDoubleSpinBox *sb_gridangle = nullptr;
    QGroupBox *groupBox_25 = nullptr;
    QComboBox *cb_view3D_Contoller = nullptr;
    QSpinBox *sb_view3D_MoveLOD = nullptr;
    QDoubleSpinBox *sb_view3D_ZoomSpeed = nullptr;
    QGroupBox *VisGB = nullptr;
    QSlider *sl_view3D_contrastEnhancement = nullptr;
    // Index 0 to 3 stands for 1x, 2x, 4x and 8x, so the factor is 1 shifted left by the index: the
    // initial index 2 gives 4. The index itself is not the sample count.
    QComboBox *cb_view3D_antialiasing = nullptr;
    QDoubleSpinBox *sb_view3D_vecLineWidth = nullptr;
    QPushButton *pb_view3D_vbackcolor = nullptr;
    QPushButton *pb_view3D_vmeshcolor = nullptr;
    QPushButton *pb_view3D_vmeshscolor = nullptr;
    QPushButton *pb_view3D_vmeshbcolor = nullptr;
    QLineEdit *le_view3D_skydome = nullptr;
    QPushButton *pb_view3D_skydome = nullptr;
    QGroupBox *gb_pointcloud = nullptr;
    QComboBox *cb_view3D_pointSizeMode = nullptr;
    QDoubleSpinBox *sb_view3D_pointSize = nullptr;
    QComboBox *cb_view3D_colorMode = nullptr;
    // Counts in millions: value() returns 20 for the initial display "20 Million", and the number
    // of points is that value times 1,000,000.
    QSpinBox *sb_view3D_pointNumber = nullptr;

    // Layouts/Section/Space Warp page.
    QGroupBox *PROCLAYOUTGB = nullptr;
    QComboBox *cB_minRadius = nullptr;
    QComboBox *cB_maxRadius = nullptr;
    QSlider *sl_reflectivity = nullptr;
    QSpinBox *sp_reflectivity = nullptr;
    QSlider *sl_color = nullptr;
    QSpinBox *sp_color = nullptr;
    QDoubleSpinBox *sb_amplifying = nullptr;
    QComboBox *cb_tileSize = nullptr;
    QCheckBox *cb_section_delta = nullptr;
    QCheckBox *cb_section_PDF = nullptr;
    QCheckBox *cb_merge = nullptr;
    QLineEdit *le_automergeExt = nullptr;
    QSpinBox *sb_worker = nullptr;
    QCheckBox *cb_nameprefix = nullptr;
    QGroupBox *ColorSetting = nullptr;
    QComboBox *cB_backcolor = nullptr;
    QComboBox *cB_imgType = nullptr;
    QComboBox *cB_spezial = nullptr;
    QComboBox *cb_dxfunit = nullptr;
    QComboBox *cb_hand_res = nullptr;
    QComboBox *cb_terr_res = nullptr;
    QComboBox *cb_mobil_res = nullptr;
    QComboBox *cb_airborne_res = nullptr;
    QComboBox *cb_brevask_res = nullptr;
    QComboBox *cb_navvis_res = nullptr;
    QGroupBox *groupBox_21 = nullptr;
    QGroupBox *groupBox_4 = nullptr;
    QGroupBox *groupBox_3 = nullptr;
    QGroupBox *groupBox_5 = nullptr;
    QGroupBox *groupBox_27 = nullptr;
    QGroupBox *groupBox_navvis = nullptr;

    // Sketch/Panorama page.
    QGroupBox *groupBox_19 = nullptr;
    QDoubleSpinBox *sb_pointinterpolation = nullptr;
    QComboBox *cb_pointPrec = nullptr;
    QMultiComboBox *cb_3DPointText = nullptr;
    QCheckBox *cb_textvisibility_3dpoints = nullptr;
    QCheckBox *cb_hp_multiview = nullptr;
    QGroupBox *groupBox_9 = nullptr;
    QCheckBox *cb_panoplanar = nullptr;
    QComboBox *cb_selectlayer = nullptr;
    QCheckBox *cb_backgroundloader = nullptr;
    QDoubleSpinBox *sb_visPanoDist = nullptr;
    QColorRampEditor *cr_panoDistance = nullptr;
    QPushButton *pb_panodistance = nullptr;
    QGroupBox *groupBox_virtualPanorama = nullptr;
    QMultiComboBox *cb_vrendering = nullptr;
    QSpinBox *sb_vpanoMaxCols = nullptr;
    QSpinBox *sb_vpanoMaxRows = nullptr;
    QDoubleSpinBox *sb_vpanoPointSize = nullptr;
    QComboBox *cB_minRadiusVirtual = nullptr;
    QComboBox *cB_maxRadiusVirtual = nullptr;
    QDoubleSpinBox *sb_singlepointpatchsize = nullptr;
    QDoubleSpinBox *sb_fillpatchsize = nullptr;
    QLineEdit *le_image = nullptr;
    QPushButton *pb_image = nullptr;

    // Web Export/Merger page.
    QGroupBox *HTMLGB = nullptr;
    // setupWebTab creates this box without entries, so currentIndex() is -1 until the templates
    // are added.
    QComboBox *cb_htmltemplate = nullptr;
    // The index order is None 0, Planar 1, Bubble 2 and Point cloud 3, with Planar chosen at
    // set-up.
    QComboBox *cb_webpano = nullptr;
    QDoubleSpinBox *sb_panooverlapping = nullptr;
    // Limited to -1.00 to 1.00, the range of a correlation coefficient, with two decimals. The
    // initial 0.95 therefore lies close to the upper end.
    QDoubleSpinBox *sb_panocorrelation = nullptr;
    QGroupBox *PDFGB = nullptr;
    QComboBox *cb_pdfpaperformat = nullptr;
    QComboBox *cb_pdfdpi = nullptr;
    QComboBox *cb_pdf_backcolor = nullptr;
    // The three PDF marks start checked, unlike the Merger boxes cb_cut, cb_scaler and cb_grid,
    // which start unchecked.
    QCheckBox *cb_pdfscanpos = nullptr;
    QCheckBox *cb_pdfscannames = nullptr;
    QCheckBox *cb_pdfscaninfo = nullptr;
    QLineEdit *le_weblink = nullptr;
    QGroupBox *MergerGroup = nullptr;
    QCheckBox *cb_cut = nullptr;
    QCheckBox *cb_scaler = nullptr;
    QCheckBox *cb_grid = nullptr;
    QMetricDoubleSpinBox *sb_scanMarkerSize = nullptr;

    // Mesh/Volume and Pointcloud Export pages.
    QGroupBox *MESHGB = nullptr;
    // Accepts 0.001 to 1000.0 and starts at 0.1. Zero is excluded, which matters to code that
    // divides by the accuracy.
    QMetricDoubleSpinBox *sb_meshacc = nullptr;
    QGroupBox *groupBox_20 = nullptr;
    QComboBox *cb_pceRadius = nullptr;
    QComboBox *cb_pceFilterType = nullptr;
    QComboBox *cb_pceFormat = nullptr;
    // Index 0 is a space and index 1 a comma. The box shows words, not the characters, so its text
    // cannot be written to an export as the separator.
    QComboBox *cb_pceSeparator = nullptr;

    // Vectorizer page.
    QGroupBox *groupBox_14 = nullptr;
    QMetricDoubleSpinBox *sp_minLineLength = nullptr;
    QWidget *w_autovecadvanced = nullptr;
    QComboBox *cb_bin_layer = nullptr;
    QSpinBox *sb_bin_th = nullptr;
    QMetricDoubleSpinBox *sp_gapdist = nullptr;
    QMetricDoubleSpinBox *sp_traceDist = nullptr;
    QMetricDoubleSpinBox *sp_traceMinLength = nullptr;
    QDoubleSpinBox *sp_mergeMaxAngle = nullptr;
    QMetricDoubleSpinBox *sp_mergeMaxDist = nullptr;
    QPushButton *pb_optimal = nullptr;
    QGroupBox *groupBox_24 = nullptr;
    QComboBox *cb_curveType = nullptr;
    QGroupBox *groupBox_6 = nullptr;
    QMetricDoubleSpinBox *sb_profileracc = nullptr;
    QGroupBox *groupBox_16 = nullptr;
    QComboBox *cb_vecdxfunit = nullptr;
    QComboBox *cb_vecforce = nullptr;
    QGroupBox *groupBox_10 = nullptr;
    QSpinBox *sp_vecpointsize = nullptr;
    QPushButton *pb_vecpointcolor = nullptr;
    QPushButton *pb_vecselpointcolor = nullptr;
    QDoubleSpinBox *sp_veclinewidth = nullptr;
    QPushButton *pb_veclinecolor = nullptr;
    QPushButton *pb_vecsellinecolor = nullptr;

    // Experimental page.
    QGroupBox *groupBox_2 = nullptr;
    QCheckBox *cb_flipscanH = nullptr;
    QCheckBox *cb_flipscanV = nullptr;
    QCheckBox *cb_backpano_onoff = nullptr;
    QGroupBox *groupBox_26 = nullptr;
    QPushButton *pb_fileLineToggle = nullptr;
    QGroupBox *groupBox = nullptr;
    QCheckBox *cb_cache_process = nullptr;
    QSpinBox *sb_cacheprocess = nullptr;
    QSpinBox *sb_cacheviewer = nullptr;
    QCheckBox *cb_cache_scan = nullptr;
    QSpinBox *sp_cachescans = nullptr;
    QSpinBox *sb_fillram = nullptr;

    // Registration page.
    QGroupBox *groupBox_8 = nullptr;
    QDoubleSpinBox *sb_stdGeo = nullptr;
    QDoubleSpinBox *sb_stdTarget = nullptr;
    QDoubleSpinBox *sb_stdSphere = nullptr;
    QDoubleSpinBox *sb_stdPoint = nullptr;
    QDoubleSpinBox *sb_stdInclinometer = nullptr;
    QGroupBox *gb_externRegister = nullptr;
    QMetricDoubleSpinBox *sb_accexternpos = nullptr;
    QMetricLabel *label_58 = nullptr;
    QDoubleSpinBox *sb_accexternangle = nullptr;
    QGroupBox *groupBox_7 = nullptr;
    QCheckBox *cb_searchTargets = nullptr;
    QCheckBox *cb_targetAutoFit = nullptr;
    QCheckBox *cb_searchSpheres = nullptr;
    QMultiComboBox *cb_spheres = nullptr;
    QPushButton *pb_addSphereVis = nullptr;
    QLineEdit *le_addSphere = nullptr;
    QLabel *l_features_plane = nullptr;
    QCheckBox *cb_searchPlanes = nullptr;
    QSpinBox *sb_searchPlanesNum = nullptr;
    QLabel *l_prospectionNum = nullptr;
    QLabel *l_minimumPlane = nullptr;
    QMetricDoubleSpinBox *sb_searchPlanesMinimum = nullptr;
    QMetricLabel *ml_planeSize = nullptr;
    QSpinBox *sb_searchPlanesSuperPixel = nullptr;
    QGroupBox *gb_constellation = nullptr;
    QSpinBox *sb_searchFactor = nullptr;
    QDoubleSpinBox *sb_assumeLeveling = nullptr;
    QCheckBox *cb_allowSphere2Target = nullptr;
    QCheckBox *cb_allowSphere2Point = nullptr;
    QCheckBox *cb_allowTarget2Point = nullptr;
    QCheckBox *cb_allowSphere2Geodetic = nullptr;
    QCheckBox *cb_allowTarget2Geodetic = nullptr;
    QCheckBox *cb_allowPoint2Geodetic = nullptr;
    QGroupBox *gb_cloud2cloud = nullptr;
    QMetricDoubleSpinBox *sb_accscanpoints = nullptr;
    QMetricLabel *label_5 = nullptr;
    QSpinBox *sb_c2cpoints = nullptr;
    QMetricDoubleSpinBox *sb_overlapdist = nullptr;
    // Object name "label" (a member of that name would hide the form's
    // label builder).
    QMetricLabel *label_overlapdist = nullptr;

    // Shortcuts page.
    QHBoxLayout *horizontalLayout_23 = nullptr;
    QShortCutWidget *w_shortcuts = nullptr;

    // Viewer-edition General page.
    QGroupBox *groupBox_28 = nullptr;
    // Members ending in Share are widgets of their own beside those on the GUI and Sketch pages.
    // The suffix keeps the names unique within the struct. A value set in one widget does not show
    // up in its namesake unless code copies it.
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
    QColorRampEditor *cr_panoDistanceShare = nullptr;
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
    // Each page method creates new widgets and overwrites the members, so it should run once per
    // form. A second run would leave the first widgets on the page with no member pointing at
    // them.
    void setupShareTab();
    void setupShortcutTab();
    void setupGeneralTab();
    // The one method whose name hides its page: it builds on view3d, not on a member with GUI in
    // its name.
    void setupGUITab();
    void setupSectionTab();
    void setupSketchTab();
    void setupWebTab();
    void setupMeshTab();
    void setupCloudExportTab();
    void setupVectorizerTab();
    void setupRegistrationTab();
    void setupExperimentalTab();
};

#include "import/ImporterViewForm.h"

#include "defs/BlockSizes.h"
#include "defs/Styles.h"
#include "expander/QExpanderWidget.h"
#include "registration/QClusterTreeView.h"
#include "widgets/FormBuilders.h"
#include "widgets/QMetricDoubleSpinBox.h"
#include "widgets/QMetricLabel.h"

#include <QAbstractItemView>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDockWidget>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QSpacerItem>
#include <QSpinBox>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace {

QString trImporter(const char *text)
{
    return QCoreApplication::translate("ImporterViewForm", text);
}

QGridLayout *grid(QGroupBox *box)
{
    auto *g = new QGridLayout(box);
    g->setContentsMargins(6, 6, 6, 6);
    return g;
}

void refillKeepingCurrent(QComboBox *box, const QStringList &items)
{
    const int current = box->currentIndex();
    box->clear();
    box->addItems(items);
    box->setCurrentIndex(current < 0 ? 0 : current);
}

QTableView *table(QWidget *parent, const char *name)
{
    auto *t = namedWidget<QTableView>(parent, name);
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->horizontalHeader()->setStretchLastSection(true);
    t->verticalHeader()->setVisible(true);
    t->setSortingEnabled(true);
    return t;
}

QWidget *swatch(QWidget *parent, const char *name, const char *colour)
{
    auto *w = namedWidget<QWidget>(parent, name);
    w->setFixedSize(16, 16);
    w->setStyleSheet(QStringLiteral("background-color: %1;\nborder: 1px solid black;\npadding: 1px;")
                         .arg(QLatin1String(colour)));
    return w;
}

} // namespace

void ImporterViewForm::setupUi(QDockWidget *dock)
{
    if (dock->objectName().isEmpty()) {
        dock->setObjectName(QStringLiteral("ImporterViewForm"));
    }
    dock->resize(517, 653);
    dockWidgetContents = namedWidget<QWidget>(dock, "dockWidgetContents");
    auto *contentLayout = new QVBoxLayout(dockWidgetContents);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    tabWidget = namedWidget<QTabWidget>(dockWidgetContents, "tabWidget");
    contentLayout->addWidget(tabWidget);

    // Import tab.
    tab_import = namedWidget<QWidget>(tabWidget, "tab_import");
    auto *importLayout = new QVBoxLayout(tab_import);
    lw_scans = namedWidget<QListWidget>(tab_import, "lw_scans");
    lw_scans->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    lw_scans->setMinimumHeight(50);
    lw_scans->setFrameShape(QFrame::StyledPanel);
    lw_scans->setAutoScroll(true);
    lw_scans->setAutoScrollMargin(64);
    lw_scans->setDragDropMode(QAbstractItemView::DragDrop);
    lw_scans->setAlternatingRowColors(true);
    lw_scans->setSelectionMode(QAbstractItemView::NoSelection);
    lw_scans->setVerticalScrollMode(QAbstractItemView::ScrollPerPixel);
    lw_scans->setHorizontalScrollMode(QAbstractItemView::ScrollPerPixel);
    lw_scans->setContextMenuPolicy(Qt::CustomContextMenu);
    importLayout->addWidget(lw_scans);
    le_output = namedWidget<QLineEdit>(tab_import, "le_output");
    le_output->setReadOnly(true);
    le_output->setEnabled(false);
    importLayout->addWidget(le_output);
    auto *buttons = new QHBoxLayout();
    cb_projectType = namedWidget<QComboBox>(tab_import, "cb_projectType");
    buttons->addWidget(cb_projectType);
    buttons->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
    pb_add = namedWidget<QPushButton>(tab_import, "pb_add");
    buttons->addWidget(pb_add);
    pb_start = namedWidget<QPushButton>(tab_import, "pb_start");
    buttons->addWidget(pb_start);
    importLayout->addLayout(buttons);
    progressBar = namedWidget<QProgressBar>(tab_import, "progressBar");
    progressBar->setValue(0);
    progressBar->setTextVisible(true);
    progressBar->setStyleSheet(qvdefs::ProgressBarStyle);
    importLayout->addWidget(progressBar);
    // An expander is a title row; the widget it shows and hides lies
    // below it in the same layout.
    t_advanced = namedWidget<QExpanderWidget>(tab_import, "t_advanced");
    importLayout->addWidget(t_advanced);
    w_advanced = namedWidget<QScrollArea>(tab_import, "w_advanced");
    w_advanced->setWidgetResizable(true);
    w_advanced->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    importLayout->addWidget(w_advanced);
    scrollAreaWidgetContents_3 = namedWidget<QWidget>(w_advanced, "scrollAreaWidgetContents_3");
    auto *options = new QVBoxLayout(scrollAreaWidgetContents_3);
    options->setContentsMargins(0, 0, 0, 0);
    w_advanced->setWidget(scrollAreaWidgetContents_3);
    QWidget *o = scrollAreaWidgetContents_3;

    gb_general = namedWidget<QGroupBox>(o, "gb_general");
    QGridLayout *g = grid(gb_general);
    label_72 = namedWidget<QLabel>(gb_general, "label_72");
    l_unimportednum = namedWidget<QLabel>(gb_general, "l_unimportednum");
    label_73 = namedWidget<QLabel>(gb_general, "label_73");
    g->addWidget(label_72, 0, 0);
    g->addWidget(l_unimportednum, 0, 1);
    g->addWidget(label_73, 0, 2);
    label_10 = namedWidget<QLabel>(gb_general, "label_10");
    cb_importCluster = namedWidget<QCheckBox>(gb_general, "cb_importCluster");
    cb_importCluster->setChecked(true);
    g->addWidget(label_10, 1, 0);
    g->addWidget(cb_importCluster, 1, 1);
    label_69 = namedWidget<QLabel>(gb_general, "label_69");
    sp_shiftX = metric(gb_general, "sp_shiftX", 3, -99999999, 99999999, 0);
    metriclabel_11 = namedWidget<QMetricLabel>(gb_general, "metriclabel_11");
    label_70 = namedWidget<QLabel>(gb_general, "label_70");
    sp_shiftY = metric(gb_general, "sp_shiftY", 3, -99999999, 99999999, 0);
    metriclabel_12 = namedWidget<QMetricLabel>(gb_general, "metriclabel_12");
    label_71 = namedWidget<QLabel>(gb_general, "label_71");
    sp_shiftZ = metric(gb_general, "sp_shiftZ", 3, -99999999, 99999999, 0);
    metriclabel_13 = namedWidget<QMetricLabel>(gb_general, "metriclabel_13");
    g->addWidget(label_69, 2, 0);
    g->addWidget(sp_shiftX, 2, 1);
    g->addWidget(metriclabel_11, 2, 2);
    g->addWidget(label_70, 3, 0);
    g->addWidget(sp_shiftY, 3, 1);
    g->addWidget(metriclabel_12, 3, 2);
    g->addWidget(label_71, 4, 0);
    g->addWidget(sp_shiftZ, 4, 1);
    g->addWidget(metriclabel_13, 4, 2);
    label_68 = namedWidget<QLabel>(gb_general, "label_68");
    sb_scalefac = namedWidget<QDoubleSpinBox>(gb_general, "sb_scalefac");
    sb_scalefac->setAlignment(Qt::AlignRight | Qt::AlignTrailing | Qt::AlignVCenter);
    sb_scalefac->setDecimals(8);
    sb_scalefac->setRange(0, 10000000);
    sb_scalefac->setValue(1);
    label_67 = namedWidget<QLabel>(gb_general, "label_67");
    g->addWidget(label_68, 5, 0);
    g->addWidget(sb_scalefac, 5, 1);
    g->addWidget(label_67, 5, 2);
    label_66 = namedWidget<QLabel>(gb_general, "label_66");
    cb_maxerror = namedWidget<QComboBox>(gb_general, "cb_maxerror");
    cb_maxerror->setMinimumWidth(100);
    g->addWidget(label_66, 6, 0);
    g->addWidget(cb_maxerror, 6, 1);
    label_100 = namedWidget<QLabel>(gb_general, "label_100");
    l_pw = namedWidget<QLineEdit>(gb_general, "l_pw");
    l_pw->setEchoMode(QLineEdit::Password);
    g->addWidget(label_100, 7, 0);
    g->addWidget(l_pw, 7, 1);
    label_pw_interaction = namedWidget<QLabel>(gb_general, "label_pw_interaction");
    label_pw_interaction->setEnabled(false);
    l_pw_valid_check = namedWidget<QLineEdit>(gb_general, "l_pw_valid_check");
    l_pw_valid_check->setEchoMode(QLineEdit::Password);
    l_pw_valid_check->setEnabled(false);
    g->addWidget(label_pw_interaction, 9, 0);
    g->addWidget(l_pw_valid_check, 9, 1);
    options->addWidget(gb_general);

    gb_unordered = namedWidget<QGroupBox>(o, "gb_unordered");
    g = grid(gb_unordered);
    label_77 = namedWidget<QLabel>(gb_unordered, "label_77");
    cb_orderRowCol = namedWidget<QComboBox>(gb_unordered, "cb_orderRowCol");
    label_75 = namedWidget<QLabel>(gb_unordered, "label_75");
    cb_xyzseparator = namedWidget<QComboBox>(gb_unordered, "cb_xyzseparator");
    label_78 = namedWidget<QLabel>(gb_unordered, "label_78");
    cb_unit = namedWidget<QComboBox>(gb_unordered, "cb_unit");
    label_74 = namedWidget<QLabel>(gb_unordered, "label_74");
    cb_cubesize = namedWidget<QComboBox>(gb_unordered, "cb_cubesize");
    g->addWidget(label_77, 0, 0);
    g->addWidget(cb_orderRowCol, 0, 1);
    g->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum), 0, 2);
    g->addWidget(label_75, 1, 0);
    g->addWidget(cb_xyzseparator, 1, 1);
    g->addWidget(label_78, 2, 0);
    g->addWidget(cb_unit, 2, 1);
    g->addWidget(label_74, 3, 0);
    g->addWidget(cb_cubesize, 3, 1);
    options->addWidget(gb_unordered);

    gb_ordered = namedWidget<QGroupBox>(o, "gb_ordered");
    auto *ordered = new QVBoxLayout(gb_ordered);
    cb_flipscanH = namedWidget<QCheckBox>(gb_ordered, "cb_flipscanH");
    cb_flipscanV = namedWidget<QCheckBox>(gb_ordered, "cb_flipscanV");
    ordered->addWidget(cb_flipscanH);
    ordered->addWidget(cb_flipscanV);
    options->addWidget(gb_ordered);

    gb_riegl = namedWidget<QGroupBox>(o, "gb_riegl");
    g = grid(gb_riegl);
    label_79 = namedWidget<QLabel>(gb_riegl, "label_79");
    cb_rieglPOP = namedWidget<QCheckBox>(gb_riegl, "cb_rieglPOP");
    label_88 = namedWidget<QLabel>(gb_riegl, "label_88");
    cb_rieglRDBX = namedWidget<QCheckBox>(gb_riegl, "cb_rieglRDBX");
    g->addWidget(label_79, 1, 0);
    g->addWidget(cb_rieglPOP, 1, 1);
    g->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum), 1, 2);
    g->addWidget(label_88, 2, 0);
    g->addWidget(cb_rieglRDBX, 2, 1);
    g->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum), 2, 2);
    options->addWidget(gb_riegl);

    gb_zf = namedWidget<QGroupBox>(o, "gb_zf");
    g = grid(gb_zf);
    label_82 = namedWidget<QLabel>(gb_zf, "label_82");
    sp_zf_minintensity = spin(gb_zf, "sp_zf_minintensity", 0, 100000000, 0);
    sp_zf_maxintensity = spin(gb_zf, "sp_zf_maxintensity", 1, 100000000, 4000000);
    label_83 = namedWidget<QLabel>(gb_zf, "label_83");
    label_80 = namedWidget<QLabel>(gb_zf, "label_80");
    sp_zf_mindist = metric(gb_zf, "sp_zf_mindist", 2, 0, 100000, 0, 10);
    sp_zf_maxdist = metric(gb_zf, "sp_zf_maxdist", 2, 0, 10000, 100, 10);
    metriclabel_14 = namedWidget<QMetricLabel>(gb_zf, "metriclabel_14");
    label_81 = namedWidget<QLabel>(gb_zf, "label_81");
    sp_zf_singlenum = spin(gb_zf, "sp_zf_singlenum", 0, 1000, 1);
    sp_zf_singledist = metric(gb_zf, "sp_zf_singledist", 2, 0, 1000, 0.5);
    metriclabel_15 = namedWidget<QMetricLabel>(gb_zf, "metriclabel_15");
    label_84 = namedWidget<QLabel>(gb_zf, "label_84");
    sp_zf_overload = spin(gb_zf, "sp_zf_overload", 1, 1000000000, 4000000, 100000);
    label_85 = namedWidget<QLabel>(gb_zf, "label_85");
    g->addWidget(label_82, 0, 0);
    g->addWidget(sp_zf_minintensity, 0, 1);
    g->addWidget(sp_zf_maxintensity, 0, 2);
    g->addWidget(label_83, 0, 3);
    g->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum), 0, 4);
    g->addWidget(label_80, 1, 0);
    g->addWidget(sp_zf_mindist, 1, 1);
    g->addWidget(sp_zf_maxdist, 1, 2);
    g->addWidget(metriclabel_14, 1, 3);
    g->addWidget(label_81, 2, 0);
    g->addWidget(sp_zf_singlenum, 2, 1);
    g->addWidget(sp_zf_singledist, 2, 2);
    g->addWidget(metriclabel_15, 2, 3);
    g->addWidget(label_84, 3, 0);
    g->addWidget(sp_zf_overload, 3, 1, 1, 2);
    g->addWidget(label_85, 3, 3);
    options->addWidget(gb_zf);

    gb_las = namedWidget<QGroupBox>(o, "gb_las");
    g = grid(gb_las);
    label_87 = namedWidget<QLabel>(gb_las, "label_87");
    sp_las_minintensity = spin(gb_las, "sp_las_minintensity", 0, 65535, 0);
    sp_las_maxintensity = spin(gb_las, "sp_las_maxintensity", 1, 65535, 65535);
    label_86 = namedWidget<QLabel>(gb_las, "label_86");
    label_3 = namedWidget<QLabel>(gb_las, "label_3");
    sp_las_mincolor = spin(gb_las, "sp_las_mincolor", 0, 65535, 0);
    sp_las_maxcolor = spin(gb_las, "sp_las_maxcolor", 0, 65535, 65535);
    label_25 = namedWidget<QLabel>(gb_las, "label_25");
    label_12 = namedWidget<QLabel>(gb_las, "label_12");
    cb_las_filterbound = namedWidget<QCheckBox>(gb_las, "cb_las_filterbound");
    g->addWidget(label_87, 0, 0);
    g->addWidget(sp_las_minintensity, 0, 1);
    g->addWidget(sp_las_maxintensity, 0, 2);
    g->addWidget(label_86, 0, 3);
    g->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum), 0, 4);
    g->addWidget(label_3, 1, 0);
    g->addWidget(sp_las_mincolor, 1, 1);
    g->addWidget(sp_las_maxcolor, 1, 2);
    g->addWidget(label_25, 1, 3);
    g->addWidget(label_12, 2, 0);
    g->addWidget(cb_las_filterbound, 2, 1, 1, 2);
    options->addWidget(gb_las);
    options->addItem(new QSpacerItem(0, 0, QSizePolicy::Minimum, QSizePolicy::Expanding));
    tabWidget->addTab(tab_import, QString());

    // Cluster tab.
    tab_cluster = namedWidget<QWidget>(tabWidget, "tab_cluster");
    auto *clusterLayout = new QVBoxLayout(tab_cluster);
    tv_cluster = namedWidget<QClusterTreeView>(tab_cluster, "tv_cluster");
    tv_cluster->setDragEnabled(true);
    tv_cluster->setSelectionMode(QAbstractItemView::ExtendedSelection);
    tv_cluster->setHeaderHidden(true);
    tv_cluster->setContextMenuPolicy(Qt::CustomContextMenu);
    clusterLayout->addWidget(tv_cluster);
    tabWidget->addTab(tab_cluster, QString());

    // Registration tab.
    tab_table = namedWidget<QWidget>(tabWidget, "tab_table");
    auto *tableLayout = new QVBoxLayout(tab_table);
    w_expandScans = namedWidget<QExpanderWidget>(tab_table, "w_expandScans");
    tw_scans = table(tab_table, "tw_scans");
    w_expandFeatures = namedWidget<QExpanderWidget>(tab_table, "w_expandFeatures");
    tw_features = table(tab_table, "tw_features");
    w_expandPlanes = namedWidget<QExpanderWidget>(tab_table, "w_expandPlanes");
    tw_planes = table(tab_table, "tw_planes");
    tableLayout->addWidget(w_expandScans);
    tableLayout->addWidget(tw_scans);
    tableLayout->addWidget(w_expandFeatures);
    tableLayout->addWidget(tw_features);
    tableLayout->addWidget(w_expandPlanes);
    tableLayout->addWidget(tw_planes);
    auto *legend = new QHBoxLayout();
    legend->setSpacing(5);
    const struct {
        QWidget **swatch;
        const char *swatchName;
        const char *colour;
        QLabel **label;
        const char *labelName;
    } legendItems[] = {
        {&w1_3, "w1_3", "#00646464", &label_59, "label_59"},
        {&w2_3, "w2_3", "#640000FF", &label_60, "label_60"},
        {&widget_3, "widget_3", "#6400FF00", &label_62, "label_62"},
        {&widget_10, "widget_10", "#64FFFF00", &label_63, "label_63"},
        {&widget_11, "widget_11", "#64FF00FF", &label_64, "label_64"},
        {&widget_12, "widget_12", "#64FFA500", &label_65, "label_65"},
    };
    for (const auto &item : legendItems) {
        *item.swatch = swatch(tab_table, item.swatchName, item.colour);
        *item.label = namedWidget<QLabel>(tab_table, item.labelName);
        legend->addWidget(*item.swatch);
        legend->addWidget(*item.label);
    }
    legend->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
    tableLayout->addLayout(legend);
    tabWidget->addTab(tab_table, QString());

    dock->setWidget(dockWidgetContents);
    retranslateUi(dock);

    QWidget::setTabOrder(tabWidget, lw_scans);
    QWidget *order[] = {lw_scans, le_output, cb_projectType, pb_add, pb_start, w_advanced, sp_shiftX, sp_shiftY,
                        sp_shiftZ, sb_scalefac, cb_maxerror, cb_orderRowCol, cb_xyzseparator, cb_unit, cb_cubesize,
                        cb_flipscanH, cb_flipscanV, cb_rieglPOP, sp_zf_minintensity, sp_zf_maxintensity,
                        sp_zf_mindist, sp_zf_maxdist, sp_zf_singlenum, sp_zf_singledist, sp_zf_overload,
                        sp_las_minintensity, sp_las_maxintensity, tv_cluster, tw_scans, tw_features};
    for (size_t i = 1; i < sizeof(order) / sizeof(order[0]); ++i) {
        QWidget::setTabOrder(order[i - 1], order[i]);
    }
    tabWidget->setCurrentIndex(0);
    cb_projectType->setCurrentIndex(0);
    cb_maxerror->setCurrentIndex(0);
    cb_cubesize->setCurrentIndex(0);
}

void ImporterViewForm::retranslateUi(QDockWidget *dock)
{
    dock->setWindowTitle(trImporter("Advanced Importer"));
    pb_add->setText(trImporter("Add"));
    pb_start->setText(trImporter("Start"));
    t_advanced->setExpanderTitle(trImporter("Advanced"));
    refillKeepingCurrent(cb_projectType,
                         {trImporter("Handheld scanning project (high precission)"),
                          trImporter("Terrestrial scanning project"), trImporter("Drone/Mobile mapping project"),
                          trImporter("Airborne scanning project"), trImporter("Brevask scanning project"),
                          trImporter("NavVis scanning project")});

    gb_general->setTitle(trImporter("General"));
    label_72->setText(trImporter("Unimported scans:"));
    label_73->setText(trImporter("[#]"));
    label_10->setText(trImporter("Cluster:"));
    cb_importCluster->setText(trImporter("Import"));
    label_69->setText(trImporter("Shift X:"));
    label_70->setText(trImporter("Shift Y:"));
    label_71->setText(trImporter("ShiftZ:"));
    label_68->setText(trImporter("Scale factor:"));
    label_67->setText(trImporter("[-]"));
    label_66->setText(trImporter("Maximum point error:"));
    refillKeepingCurrent(cb_maxerror,
                         {trImporter("0.1 mm"), trImporter("0.2 mm"), trImporter("0.5 mm"), trImporter("1 mm"),
                          trImporter("5 mm"), trImporter("10 mm"), trImporter("50 mm"), trImporter("100 mm")});
    label_100->setText(trImporter("Encrypt scan files:"));
    l_pw->setPlaceholderText(trImporter("Add password to encrypt"));
    l_pw_valid_check->setPlaceholderText(trImporter("Reenter Password"));

    gb_unordered->setTitle(trImporter("Unordered pointclouds"));
    label_77->setText(trImporter("PTX-Order:"));
    refillKeepingCurrent(cb_orderRowCol, {trImporter("Column / Row"), trImporter("Row / Column")});
    label_75->setText(trImporter("ASCII-Separator:"));
    refillKeepingCurrent(cb_xyzseparator, {trImporter("Space"), trImporter("Comma")});
    label_78->setText(trImporter("Units:"));
    refillKeepingCurrent(cb_unit, {trImporter("Meter"), trImporter("Centimeter"), trImporter("Millimeter"),
                                   trImporter("Inch (0.0254 m)"), trImporter("Ft (0.3048 m)")});
    label_74->setText(trImporter("Block size:"));
    QStringList sizes;
    for (int i = 0; i < qvdefs::ImportBlockSizes.size(); ++i) {
        sizes << qvdefs::importBlockSizeText(i);
    }
    refillKeepingCurrent(cb_cubesize, sizes);

    gb_ordered->setTitle(trImporter("Ordered point cloud"));
    cb_flipscanH->setText(trImporter("Flip left and right of panorama"));
    cb_flipscanV->setText(trImporter("Flip top and bottom of panorama"));
    gb_riegl->setTitle(trImporter("ZRDx/Riegl"));
    label_79->setText(trImporter("Project registration: "));
    cb_rieglPOP->setText(trImporter("Use"));
    label_88->setText(trImporter("Filtered RDBX:"));
    cb_rieglRDBX->setText(trImporter("Use"));
    gb_zf->setTitle(trImporter("ZF"));
    label_82->setText(trImporter("Min/Max intensity:"));
    label_83->setText(trImporter("[-]"));
    label_80->setText(trImporter("Min/Max range:"));
    label_81->setText(trImporter("Single num/dist:"));
    label_84->setText(trImporter("Overload:"));
    label_85->setText(trImporter("[-]"));
    gb_las->setTitle(trImporter("LAS"));
    label_87->setText(trImporter("Min/Max intensity:"));
    label_86->setText(trImporter("[-]"));
    label_3->setText(trImporter("Min/Max color:"));
    label_25->setText(trImporter("[-]"));
    label_12->setText(trImporter("Filter:"));
    cb_las_filterbound->setText(trImporter("Use bound filter"));

    tabWidget->setTabText(tabWidget->indexOf(tab_import), trImporter("Import"));
    tabWidget->setTabText(tabWidget->indexOf(tab_cluster), trImporter("Cluster"));
    tabWidget->setTabText(tabWidget->indexOf(tab_table), trImporter("Registration"));
    w_expandScans->setExpanderTitle(trImporter("Scans"));
    w_expandFeatures->setExpanderTitle(trImporter("Targets & Spheres & Points & Geodetics"));
    w_expandPlanes->setExpanderTitle(trImporter("Planes"));
    label_59->setText(trImporter("Disabled"));
    label_60->setText(trImporter("Used"));
    label_62->setText(trImporter("Scan adjusted"));
    label_63->setText(trImporter("Manually"));
    label_64->setText(trImporter("Origin"));
    label_65->setText(trImporter("ClusterConnect"));
}

#include "import/ImporterViewForm.h"

#include "defs/BlockSizes.h"
#include "defs/Styles.h"
#include "expander/QExpanderWidget.h"
#include "registration/QClusterTreeView.h"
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

QString tr(const char *text)
{
    return QCoreApplication::translate("ImporterViewForm", text);
}

template <typename T>
T *make(QWidget *parent, const char *name)
{
    T *w = new T(parent);
    w->setObjectName(QLatin1String(name));
    return w;
}

QSpinBox *spin(QWidget *parent, const char *name, int minimum, int maximum, int value, int step = 1)
{
    auto *s = make<QSpinBox>(parent, name);
    s->setAlignment(Qt::AlignRight | Qt::AlignTrailing | Qt::AlignVCenter);
    s->setRange(minimum, maximum);
    s->setValue(value);
    s->setSingleStep(step);
    return s;
}

QMetricDoubleSpinBox *metric(QWidget *parent, const char *name, int decimals, double minimum, double maximum,
                             double value, double step = 1)
{
    auto *s = make<QMetricDoubleSpinBox>(parent, name);
    s->setAlignment(Qt::AlignRight | Qt::AlignTrailing | Qt::AlignVCenter);
    s->setDecimals(decimals);
    s->setMinimum(minimum);
    s->setMaximum(maximum);
    s->setSingleStep(step);
    s->setValue(value);
    return s;
}

QGridLayout *grid(QGroupBox *box)
{
    auto *g = new QGridLayout(box);
    g->setContentsMargins(6, 6, 6, 6);
    return g;
}

void fill(QComboBox *box, const QStringList &items)
{
    const int current = box->currentIndex();
    box->clear();
    box->addItems(items);
    box->setCurrentIndex(current < 0 ? 0 : current);
}

QTableView *table(QWidget *parent, const char *name)
{
    auto *t = make<QTableView>(parent, name);
    t->setSelectionBehavior(QAbstractItemView::SelectRows);
    t->horizontalHeader()->setStretchLastSection(true);
    t->verticalHeader()->setVisible(true);
    t->setSortingEnabled(true);
    return t;
}

QWidget *swatch(QWidget *parent, const char *name, const char *colour)
{
    auto *w = make<QWidget>(parent, name);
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
    dockWidgetContents = make<QWidget>(dock, "dockWidgetContents");
    auto *contentLayout = new QVBoxLayout(dockWidgetContents);
    contentLayout->setContentsMargins(0, 0, 0, 0);
    tabWidget = make<QTabWidget>(dockWidgetContents, "tabWidget");
    contentLayout->addWidget(tabWidget);

    // Import tab.
    tab_import = make<QWidget>(tabWidget, "tab_import");
    auto *importLayout = new QVBoxLayout(tab_import);
    lw_scans = make<QListWidget>(tab_import, "lw_scans");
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
    le_output = make<QLineEdit>(tab_import, "le_output");
    le_output->setReadOnly(true);
    le_output->setEnabled(false);
    importLayout->addWidget(le_output);
    auto *buttons = new QHBoxLayout();
    cb_projectType = make<QComboBox>(tab_import, "cb_projectType");
    buttons->addWidget(cb_projectType);
    buttons->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum));
    pb_add = make<QPushButton>(tab_import, "pb_add");
    buttons->addWidget(pb_add);
    pb_start = make<QPushButton>(tab_import, "pb_start");
    buttons->addWidget(pb_start);
    importLayout->addLayout(buttons);
    progressBar = make<QProgressBar>(tab_import, "progressBar");
    progressBar->setValue(0);
    progressBar->setTextVisible(true);
    progressBar->setStyleSheet(qvdefs::ProgressBarStyle);
    importLayout->addWidget(progressBar);
    // An expander is a title row; the widget it shows and hides lies
    // below it in the same layout.
    t_advanced = make<QExpanderWidget>(tab_import, "t_advanced");
    importLayout->addWidget(t_advanced);
    w_advanced = make<QScrollArea>(tab_import, "w_advanced");
    w_advanced->setWidgetResizable(true);
    w_advanced->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    importLayout->addWidget(w_advanced);
    scrollAreaWidgetContents_3 = make<QWidget>(w_advanced, "scrollAreaWidgetContents_3");
    auto *options = new QVBoxLayout(scrollAreaWidgetContents_3);
    options->setContentsMargins(0, 0, 0, 0);
    w_advanced->setWidget(scrollAreaWidgetContents_3);
    QWidget *o = scrollAreaWidgetContents_3;

    gb_general = make<QGroupBox>(o, "gb_general");
    QGridLayout *g = grid(gb_general);
    label_72 = make<QLabel>(gb_general, "label_72");
    l_unimportednum = make<QLabel>(gb_general, "l_unimportednum");
    label_73 = make<QLabel>(gb_general, "label_73");
    g->addWidget(label_72, 0, 0);
    g->addWidget(l_unimportednum, 0, 1);
    g->addWidget(label_73, 0, 2);
    label_10 = make<QLabel>(gb_general, "label_10");
    cb_importCluster = make<QCheckBox>(gb_general, "cb_importCluster");
    cb_importCluster->setChecked(true);
    g->addWidget(label_10, 1, 0);
    g->addWidget(cb_importCluster, 1, 1);
    label_69 = make<QLabel>(gb_general, "label_69");
    sp_shiftX = metric(gb_general, "sp_shiftX", 3, -99999999, 99999999, 0);
    metriclabel_11 = make<QMetricLabel>(gb_general, "metriclabel_11");
    label_70 = make<QLabel>(gb_general, "label_70");
    sp_shiftY = metric(gb_general, "sp_shiftY", 3, -99999999, 99999999, 0);
    metriclabel_12 = make<QMetricLabel>(gb_general, "metriclabel_12");
    label_71 = make<QLabel>(gb_general, "label_71");
    sp_shiftZ = metric(gb_general, "sp_shiftZ", 3, -99999999, 99999999, 0);
    metriclabel_13 = make<QMetricLabel>(gb_general, "metriclabel_13");
    g->addWidget(label_69, 2, 0);
    g->addWidget(sp_shiftX, 2, 1);
    g->addWidget(metriclabel_11, 2, 2);
    g->addWidget(label_70, 3, 0);
    g->addWidget(sp_shiftY, 3, 1);
    g->addWidget(metriclabel_12, 3, 2);
    g->addWidget(label_71, 4, 0);
    g->addWidget(sp_shiftZ, 4, 1);
    g->addWidget(metriclabel_13, 4, 2);
    label_68 = make<QLabel>(gb_general, "label_68");
    sb_scalefac = make<QDoubleSpinBox>(gb_general, "sb_scalefac");
    sb_scalefac->setAlignment(Qt::AlignRight | Qt::AlignTrailing | Qt::AlignVCenter);
    sb_scalefac->setDecimals(8);
    sb_scalefac->setRange(0, 10000000);
    sb_scalefac->setValue(1);
    label_67 = make<QLabel>(gb_general, "label_67");
    g->addWidget(label_68, 5, 0);
    g->addWidget(sb_scalefac, 5, 1);
    g->addWidget(label_67, 5, 2);
    label_66 = make<QLabel>(gb_general, "label_66");
    cb_maxerror = make<QComboBox>(gb_general, "cb_maxerror");
    cb_maxerror->setMinimumWidth(100);
    g->addWidget(label_66, 6, 0);
    g->addWidget(cb_maxerror, 6, 1);
    label_100 = make<QLabel>(gb_general, "label_100");
    l_pw = make<QLineEdit>(gb_general, "l_pw");
    l_pw->setEchoMode(QLineEdit::Password);
    g->addWidget(label_100, 7, 0);
    g->addWidget(l_pw, 7, 1);
    label_pw_interaction = make<QLabel>(gb_general, "label_pw_interaction");
    label_pw_interaction->setEnabled(false);
    l_pw_valid_check = make<QLineEdit>(gb_general, "l_pw_valid_check");
    l_pw_valid_check->setEchoMode(QLineEdit::Password);
    l_pw_valid_check->setEnabled(false);
    g->addWidget(label_pw_interaction, 9, 0);
    g->addWidget(l_pw_valid_check, 9, 1);
    options->addWidget(gb_general);

    gb_unordered = make<QGroupBox>(o, "gb_unordered");
    g = grid(gb_unordered);
    label_77 = make<QLabel>(gb_unordered, "label_77");
    cb_orderRowCol = make<QComboBox>(gb_unordered, "cb_orderRowCol");
    label_75 = make<QLabel>(gb_unordered, "label_75");
    cb_xyzseparator = make<QComboBox>(gb_unordered, "cb_xyzseparator");
    label_78 = make<QLabel>(gb_unordered, "label_78");
    cb_unit = make<QComboBox>(gb_unordered, "cb_unit");
    label_74 = make<QLabel>(gb_unordered, "label_74");
    cb_cubesize = make<QComboBox>(gb_unordered, "cb_cubesize");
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

    gb_ordered = make<QGroupBox>(o, "gb_ordered");
    auto *ordered = new QVBoxLayout(gb_ordered);
    cb_flipscanH = make<QCheckBox>(gb_ordered, "cb_flipscanH");
    cb_flipscanV = make<QCheckBox>(gb_ordered, "cb_flipscanV");
    ordered->addWidget(cb_flipscanH);
    ordered->addWidget(cb_flipscanV);
    options->addWidget(gb_ordered);

    gb_riegl = make<QGroupBox>(o, "gb_riegl");
    g = grid(gb_riegl);
    label_79 = make<QLabel>(gb_riegl, "label_79");
    cb_rieglPOP = make<QCheckBox>(gb_riegl, "cb_rieglPOP");
    label_88 = make<QLabel>(gb_riegl, "label_88");
    cb_rieglRDBX = make<QCheckBox>(gb_riegl, "cb_rieglRDBX");
    g->addWidget(label_79, 1, 0);
    g->addWidget(cb_rieglPOP, 1, 1);
    g->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum), 1, 2);
    g->addWidget(label_88, 2, 0);
    g->addWidget(cb_rieglRDBX, 2, 1);
    g->addItem(new QSpacerItem(0, 0, QSizePolicy::Expanding, QSizePolicy::Minimum), 2, 2);
    options->addWidget(gb_riegl);

    gb_zf = make<QGroupBox>(o, "gb_zf");
    g = grid(gb_zf);
    label_82 = make<QLabel>(gb_zf, "label_82");
    sp_zf_minintensity = spin(gb_zf, "sp_zf_minintensity", 0, 100000000, 0);
    sp_zf_maxintensity = spin(gb_zf, "sp_zf_maxintensity", 1, 100000000, 4000000);
    label_83 = make<QLabel>(gb_zf, "label_83");
    label_80 = make<QLabel>(gb_zf, "label_80");
    sp_zf_mindist = metric(gb_zf, "sp_zf_mindist", 2, 0, 100000, 0, 10);
    sp_zf_maxdist = metric(gb_zf, "sp_zf_maxdist", 2, 0, 10000, 100, 10);
    metriclabel_14 = make<QMetricLabel>(gb_zf, "metriclabel_14");
    label_81 = make<QLabel>(gb_zf, "label_81");
    sp_zf_singlenum = spin(gb_zf, "sp_zf_singlenum", 0, 1000, 1);
    sp_zf_singledist = metric(gb_zf, "sp_zf_singledist", 2, 0, 1000, 0.5);
    metriclabel_15 = make<QMetricLabel>(gb_zf, "metriclabel_15");
    label_84 = make<QLabel>(gb_zf, "label_84");
    sp_zf_overload = spin(gb_zf, "sp_zf_overload", 1, 1000000000, 4000000, 100000);
    label_85 = make<QLabel>(gb_zf, "label_85");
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

    gb_las = make<QGroupBox>(o, "gb_las");
    g = grid(gb_las);
    label_87 = make<QLabel>(gb_las, "label_87");
    sp_las_minintensity = spin(gb_las, "sp_las_minintensity", 0, 65535, 0);
    sp_las_maxintensity = spin(gb_las, "sp_las_maxintensity", 1, 65535, 65535);
    label_86 = make<QLabel>(gb_las, "label_86");
    label_3 = make<QLabel>(gb_las, "label_3");
    sp_las_mincolor = spin(gb_las, "sp_las_mincolor", 0, 65535, 0);
    sp_las_maxcolor = spin(gb_las, "sp_las_maxcolor", 0, 65535, 65535);
    label_25 = make<QLabel>(gb_las, "label_25");
    label_12 = make<QLabel>(gb_las, "label_12");
    cb_las_filterbound = make<QCheckBox>(gb_las, "cb_las_filterbound");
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
    tab_cluster = make<QWidget>(tabWidget, "tab_cluster");
    auto *clusterLayout = new QVBoxLayout(tab_cluster);
    tv_cluster = make<QClusterTreeView>(tab_cluster, "tv_cluster");
    tv_cluster->setDragEnabled(true);
    tv_cluster->setSelectionMode(QAbstractItemView::ExtendedSelection);
    tv_cluster->setHeaderHidden(true);
    tv_cluster->setContextMenuPolicy(Qt::CustomContextMenu);
    clusterLayout->addWidget(tv_cluster);
    tabWidget->addTab(tab_cluster, QString());

    // Registration tab.
    tab_table = make<QWidget>(tabWidget, "tab_table");
    auto *tableLayout = new QVBoxLayout(tab_table);
    w_expandScans = make<QExpanderWidget>(tab_table, "w_expandScans");
    tw_scans = table(tab_table, "tw_scans");
    w_expandFeatures = make<QExpanderWidget>(tab_table, "w_expandFeatures");
    tw_features = table(tab_table, "tw_features");
    w_expandPlanes = make<QExpanderWidget>(tab_table, "w_expandPlanes");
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
        *item.label = make<QLabel>(tab_table, item.labelName);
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
    dock->setWindowTitle(tr("Advanced Importer"));
    pb_add->setText(tr("Add"));
    pb_start->setText(tr("Start"));
    t_advanced->setExpanderTitle(tr("Advanced"));
    fill(cb_projectType, {tr("Handheld scanning project (high precission)"), tr("Terrestrial scanning project"),
                          tr("Drone/Mobile mapping project"), tr("Airborne scanning project"),
                          tr("Brevask scanning project"), tr("NavVis scanning project")});

    gb_general->setTitle(tr("General"));
    label_72->setText(tr("Unimported scans:"));
    label_73->setText(tr("[#]"));
    label_10->setText(tr("Cluster:"));
    cb_importCluster->setText(tr("Import"));
    label_69->setText(tr("Shift X:"));
    label_70->setText(tr("Shift Y:"));
    label_71->setText(tr("ShiftZ:"));
    label_68->setText(tr("Scale factor:"));
    label_67->setText(tr("[-]"));
    label_66->setText(tr("Maximum point error:"));
    fill(cb_maxerror, {tr("0.1 mm"), tr("0.2 mm"), tr("0.5 mm"), tr("1 mm"), tr("5 mm"), tr("10 mm"), tr("50 mm"),
                       tr("100 mm")});
    label_100->setText(tr("Encrypt scan files:"));
    l_pw->setPlaceholderText(tr("Add password to encrypt"));
    l_pw_valid_check->setPlaceholderText(tr("Reenter Password"));

    gb_unordered->setTitle(tr("Unordered pointclouds"));
    label_77->setText(tr("PTX-Order:"));
    fill(cb_orderRowCol, {tr("Column / Row"), tr("Row / Column")});
    label_75->setText(tr("ASCII-Separator:"));
    fill(cb_xyzseparator, {tr("Space"), tr("Comma")});
    label_78->setText(tr("Units:"));
    fill(cb_unit, {tr("Meter"), tr("Centimeter"), tr("Millimeter"), tr("Inch (0.0254 m)"), tr("Ft (0.3048 m)")});
    label_74->setText(tr("Block size:"));
    QStringList sizes;
    for (int i = 0; i < qvdefs::ImportBlockSizes.size(); ++i) {
        sizes << qvdefs::importBlockSizeText(i);
    }
    fill(cb_cubesize, sizes);

    gb_ordered->setTitle(tr("Ordered point cloud"));
    cb_flipscanH->setText(tr("Flip left and right of panorama"));
    cb_flipscanV->setText(tr("Flip top and bottom of panorama"));
    gb_riegl->setTitle(tr("ZRDx/Riegl"));
    label_79->setText(tr("Project registration: "));
    cb_rieglPOP->setText(tr("Use"));
    label_88->setText(tr("Filtered RDBX:"));
    cb_rieglRDBX->setText(tr("Use"));
    gb_zf->setTitle(tr("ZF"));
    label_82->setText(tr("Min/Max intensity:"));
    label_83->setText(tr("[-]"));
    label_80->setText(tr("Min/Max range:"));
    label_81->setText(tr("Single num/dist:"));
    label_84->setText(tr("Overload:"));
    label_85->setText(tr("[-]"));
    gb_las->setTitle(tr("LAS"));
    label_87->setText(tr("Min/Max intensity:"));
    label_86->setText(tr("[-]"));
    label_3->setText(tr("Min/Max color:"));
    label_25->setText(tr("[-]"));
    label_12->setText(tr("Filter:"));
    cb_las_filterbound->setText(tr("Use bound filter"));

    tabWidget->setTabText(tabWidget->indexOf(tab_import), tr("Import"));
    tabWidget->setTabText(tabWidget->indexOf(tab_cluster), tr("Cluster"));
    tabWidget->setTabText(tabWidget->indexOf(tab_table), tr("Registration"));
    w_expandScans->setExpanderTitle(tr("Scans"));
    w_expandFeatures->setExpanderTitle(tr("Targets & Spheres & Points & Geodetics"));
    w_expandPlanes->setExpanderTitle(tr("Planes"));
    label_59->setText(tr("Disabled"));
    label_60->setText(tr("Used"));
    label_62->setText(tr("Scan adjusted"));
    label_63->setText(tr("Manually"));
    label_64->setText(tr("Origin"));
    label_65->setText(tr("ClusterConnect"));
}

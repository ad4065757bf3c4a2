#include "import/ImportDlgForm.h"

#include "defs/BlockSizes.h"
#include "expander/QExpanderWidget.h"
#include "widgets/FormBuilders.h"
#include "widgets/QMetricDoubleSpinBox.h"
#include "widgets/QMetricLabel.h"
#include "widgets/QMultiComboBox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDialog>
#include <QDoubleSpinBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpacerItem>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

QString trImport(const char *text)
{
    return QCoreApplication::translate("ImportDlgForm", text);
}

void fill(QComboBox *box, const QStringList &items)
{
    box->clear();
    box->addItems(items);
    box->setCurrentIndex(0);
}

} // namespace

void ImportDlgForm::setupUi(QDialog *dialog)
{
    if (dialog->objectName().isEmpty()) {
        dialog->setObjectName(QStringLiteral("ImportDlgForm"));
    }
    dialog->setModal(true);
    dialog->resize(652, 1259);
    gridLayout = new QGridLayout(dialog);
    gridLayout->setObjectName(QStringLiteral("gridLayout"));

    label = namedWidget<QLabel>(dialog, "label");
    gridLayout->addWidget(label, 1, 0);
    l_ws = namedWidget<QLineEdit>(dialog, "l_ws");
    l_ws->setEnabled(false);
    l_ws->setReadOnly(true);
    gridLayout->addWidget(l_ws, 3, 0);
    pb_ws = namedWidget<QPushButton>(dialog, "pb_ws");
    pb_ws->setAutoDefault(false);
    gridLayout->addWidget(pb_ws, 3, 1);
    cb_projectType = namedWidget<QComboBox>(dialog, "cb_projectType");
    gridLayout->addWidget(cb_projectType, 8, 0);
    pb_advanced = namedWidget<QPushButton>(dialog, "pb_advanced");
    pb_advanced->setAutoDefault(false);
    gridLayout->addWidget(pb_advanced, 8, 1);
    tb_advanced = namedWidget<QExpanderWidget>(dialog, "tb_advanced");
    gridLayout->addWidget(tb_advanced, 9, 0, 1, 2);
    w_advanced = namedWidget<QWidget>(dialog, "w_advanced");
    verticalLayout_2 = new QVBoxLayout(w_advanced);
    verticalLayout_2->setObjectName(QStringLiteral("verticalLayout_2"));
    gridLayout->addWidget(w_advanced, 10, 0, 1, 2);
    le_output = namedWidget<QLineEdit>(dialog, "le_output");
    le_output->setEnabled(false);
    le_output->setReadOnly(true);
    gridLayout->addWidget(le_output, 11, 0);
    pb_project = namedWidget<QPushButton>(dialog, "pb_project");
    pb_project->setEnabled(false);
    pb_project->setMinimumWidth(120);
    pb_project->setAutoDefault(true);
    gridLayout->addWidget(pb_project, 11, 1);
    label_2 = namedWidget<QLabel>(dialog, "label_2");
    gridLayout->addWidget(label_2, 17, 0);
    progressBar = namedWidget<QProgressBar>(dialog, "progressBar");
    progressBar->setValue(0);
    progressBar->setTextVisible(true);
    progressBar->setAlignment(Qt::AlignCenter);
    progressBar->setOrientation(Qt::Horizontal);
    gridLayout->addWidget(progressBar, 18, 0);
    pb_start = namedWidget<QPushButton>(dialog, "pb_start");
    pb_start->setEnabled(false);
    pb_start->setMinimumWidth(120);
    QFont bold = pb_start->font();
    bold.setBold(true);
    bold.setWeight(75);
    pb_start->setFont(bold);
    pb_start->setAutoDefault(false);
    gridLayout->addWidget(pb_start, 18, 1);
    gridLayout->addItem(new QSpacerItem(20, 0, QSizePolicy::Minimum, QSizePolicy::Expanding), 19, 0);

    // General options.
    widget = namedWidget<QWidget>(w_advanced, "widget");
    gridLayout_2 = new QGridLayout(widget);
    gridLayout_2->setObjectName(QStringLiteral("gridLayout_2"));
    gridLayout_2->setContentsMargins(0, 0, 0, 0);
    label_5 = namedWidget<QLabel>(widget, "label_5");
    gridLayout_2->addWidget(label_5, 0, 0);
    cb_scansregistered = namedWidget<QCheckBox>(widget, "cb_scansregistered");
    cb_scansregistered->setChecked(true);
    cb_scansregistered->setEnabled(false);
    gridLayout_2->addWidget(cb_scansregistered, 0, 2, 1, 3);
    label_4 = namedWidget<QLabel>(widget, "label_4");
    gridLayout_2->addWidget(label_4, 1, 0);
    cb_scanPositions = namedWidget<QMultiComboBox>(widget, "cb_scanPositions");
    gridLayout_2->addWidget(cb_scanPositions, 1, 2, 1, 3);
    label_10 = namedWidget<QLabel>(widget, "label_10");
    gridLayout_2->addWidget(label_10, 2, 0);
    cb_importCluster = namedWidget<QCheckBox>(widget, "cb_importCluster");
    cb_importCluster->setChecked(true);
    gridLayout_2->addWidget(cb_importCluster, 2, 2);
    label_14 = namedWidget<QLabel>(widget, "label_14");
    gridLayout_2->addWidget(label_14, 3, 0);
    sp_shiftX = metric(widget, "sp_shiftX", 3, -99999999, 99999999, 0);
    sp_shiftY = metric(widget, "sp_shiftY", 3, -99999999, 99999999, 0);
    sp_shiftZ = metric(widget, "sp_shiftZ", 3, -99999999, 99999999, 0);
    gridLayout_2->addWidget(sp_shiftX, 3, 2);
    gridLayout_2->addWidget(sp_shiftY, 3, 3);
    gridLayout_2->addWidget(sp_shiftZ, 3, 4);
    metriclabel_2 = namedWidget<QMetricLabel>(widget, "metriclabel_2");
    gridLayout_2->addWidget(metriclabel_2, 3, 5);
    label_22 = namedWidget<QLabel>(widget, "label_22");
    gridLayout_2->addWidget(label_22, 4, 0);
    sb_scalefac = namedWidget<QDoubleSpinBox>(widget, "sb_scalefac");
    sb_scalefac->setAlignment(Qt::AlignRight | Qt::AlignTrailing | Qt::AlignVCenter);
    sb_scalefac->setDecimals(8);
    sb_scalefac->setRange(0, 10000000);
    sb_scalefac->setValue(1);
    gridLayout_2->addWidget(sb_scalefac, 4, 2);
    label_23 = namedWidget<QLabel>(widget, "label_23");
    gridLayout_2->addWidget(label_23, 4, 3);
    label_15 = namedWidget<QLabel>(widget, "label_15");
    gridLayout_2->addWidget(label_15, 5, 0);
    cb_maxerror = namedWidget<QComboBox>(widget, "cb_maxerror");
    cb_maxerror->setMinimumWidth(100);
    gridLayout_2->addWidget(cb_maxerror, 5, 2);
    label_99 = namedWidget<QLabel>(widget, "label_99");
    gridLayout_2->addWidget(label_99, 6, 0);
    sb_importsingledist = metric(widget, "sb_importsingledist", 1, 0, 99.99, 0);
    gridLayout_2->addWidget(sb_importsingledist, 6, 2);
    metriclabel = namedWidget<QMetricLabel>(widget, "metriclabel");
    gridLayout_2->addWidget(metriclabel, 6, 3);
    label_101 = namedWidget<QLabel>(widget, "label_101");
    gridLayout_2->addWidget(label_101, 7, 0);
    l_pw = namedWidget<QLineEdit>(widget, "l_pw");
    gridLayout_2->addWidget(l_pw, 7, 2, 1, 3);
    label_pw_interaction = namedWidget<QLabel>(widget, "label_pw_interaction");
    gridLayout_2->addWidget(label_pw_interaction, 8, 0);
    l_pw_valid_check = namedWidget<QLineEdit>(widget, "l_pw_valid_check");
    gridLayout_2->addWidget(l_pw_valid_check, 8, 2, 1, 3);
    verticalLayout_2->addWidget(widget);

    line_2 = namedWidget<QFrame>(w_advanced, "line_2");
    line_2->setFrameShape(QFrame::HLine);
    line_2->setFrameShadow(QFrame::Sunken);
    verticalLayout_2->addWidget(line_2);

    w_ordered = namedWidget<QGroupBox>(w_advanced, "w_ordered");
    auto *verticalLayout_3 = new QVBoxLayout(w_ordered);
    verticalLayout_3->setObjectName(QStringLiteral("verticalLayout_3"));
    cb_flipscanH = namedWidget<QCheckBox>(w_ordered, "cb_flipscanH");
    cb_flipscanV = namedWidget<QCheckBox>(w_ordered, "cb_flipscanV");
    cb_resamplePano = namedWidget<QCheckBox>(w_ordered, "cb_resamplePano");
    verticalLayout_3->addWidget(cb_flipscanH);
    verticalLayout_3->addWidget(cb_flipscanV);
    verticalLayout_3->addWidget(cb_resamplePano);
    verticalLayout_2->addWidget(w_ordered);

    w_mesh = namedWidget<QGroupBox>(w_advanced, "w_mesh");
    auto *gridLayout_3 = new QGridLayout(w_mesh);
    gridLayout_3->setObjectName(QStringLiteral("gridLayout_3"));
    label_20 = namedWidget<QLabel>(w_mesh, "label_20");
    sp_density = metric(w_mesh, "sp_density", 4, 0.001, 99.99, 0.1);
    metriclabel_5 = namedWidget<QMetricLabel>(w_mesh, "metriclabel_5");
    gridLayout_3->addWidget(label_20, 0, 0);
    gridLayout_3->addWidget(sp_density, 0, 1);
    gridLayout_3->addWidget(metriclabel_5, 0, 2);
    gridLayout_3->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 0, 3);
    verticalLayout_2->addWidget(w_mesh);

    w_zf = namedWidget<QGroupBox>(w_advanced, "w_zf");
    auto *gridLayout_5 = new QGridLayout(w_zf);
    gridLayout_5->setObjectName(QStringLiteral("gridLayout_5"));
    label_6 = namedWidget<QLabel>(w_zf, "label_6");
    sp_zf_minintensity = spin(w_zf, "sp_zf_minintensity", 0, 100000000, 0);
    sp_zf_maxintensity = spin(w_zf, "sp_zf_maxintensity", 1, 100000000, 4000000);
    label_8 = namedWidget<QLabel>(w_zf, "label_8");
    label_7 = namedWidget<QLabel>(w_zf, "label_7");
    sp_zf_mindist = metric(w_zf, "sp_zf_mindist", 2, 0, 100000, 0, 10);
    sp_zf_maxdist = metric(w_zf, "sp_zf_maxdist", 2, 0, 10000, 100, 10);
    metriclabel_3 = namedWidget<QMetricLabel>(w_zf, "metriclabel_3");
    label_9 = namedWidget<QLabel>(w_zf, "label_9");
    sp_zf_singlenum = spin(w_zf, "sp_zf_singlenum", 0, 1000, 1);
    sp_zf_singledist = metric(w_zf, "sp_zf_singledist", 2, 0, 1000, 0.5);
    metriclabel_4 = namedWidget<QMetricLabel>(w_zf, "metriclabel_4");
    label_11 = namedWidget<QLabel>(w_zf, "label_11");
    sp_zf_overload = spin(w_zf, "sp_zf_overload", 1, 1000000000, 4000000, 100000);
    label_13 = namedWidget<QLabel>(w_zf, "label_13");
    gridLayout_5->addWidget(label_6, 0, 0);
    gridLayout_5->addWidget(sp_zf_minintensity, 0, 1);
    gridLayout_5->addWidget(sp_zf_maxintensity, 0, 2);
    gridLayout_5->addWidget(label_8, 0, 3);
    gridLayout_5->addWidget(label_7, 1, 0);
    gridLayout_5->addWidget(sp_zf_mindist, 1, 1);
    gridLayout_5->addWidget(sp_zf_maxdist, 1, 2);
    gridLayout_5->addWidget(metriclabel_3, 1, 3);
    gridLayout_5->addWidget(label_9, 2, 0);
    gridLayout_5->addWidget(sp_zf_singlenum, 2, 1);
    gridLayout_5->addWidget(sp_zf_singledist, 2, 2);
    gridLayout_5->addWidget(metriclabel_4, 2, 3);
    gridLayout_5->addWidget(label_11, 3, 0);
    gridLayout_5->addWidget(sp_zf_overload, 3, 1);
    gridLayout_5->addWidget(label_13, 3, 2);
    verticalLayout_2->addWidget(w_zf);

    w_las = namedWidget<QGroupBox>(w_advanced, "w_las");
    auto *gridLayout_6 = new QGridLayout(w_las);
    gridLayout_6->setObjectName(QStringLiteral("gridLayout_6"));
    label_28 = namedWidget<QLabel>(w_las, "label_28");
    sp_las_minintensity = spin(w_las, "sp_las_minintensity", 0, 65535, 0);
    sp_las_maxintensity = spin(w_las, "sp_las_maxintensity", 1, 65535, 65535);
    label_29 = namedWidget<QLabel>(w_las, "label_29");
    label_3 = namedWidget<QLabel>(w_las, "label_3");
    sp_las_mincolor = spin(w_las, "sp_las_mincolor", 0, 65535, 0);
    sp_las_maxcolor = spin(w_las, "sp_las_maxcolor", 0, 65535, 65535);
    label_25 = namedWidget<QLabel>(w_las, "label_25");
    label_12 = namedWidget<QLabel>(w_las, "label_12");
    cb_las_filterbound = namedWidget<QCheckBox>(w_las, "cb_las_filterbound");
    gridLayout_6->addWidget(label_28, 0, 0);
    gridLayout_6->addWidget(sp_las_minintensity, 0, 1);
    gridLayout_6->addWidget(sp_las_maxintensity, 0, 2);
    gridLayout_6->addWidget(label_29, 0, 3);
    gridLayout_6->addWidget(label_3, 1, 0);
    gridLayout_6->addWidget(sp_las_mincolor, 1, 1);
    gridLayout_6->addWidget(sp_las_maxcolor, 1, 2);
    gridLayout_6->addWidget(label_25, 1, 3);
    gridLayout_6->addWidget(label_12, 2, 0);
    gridLayout_6->addWidget(cb_las_filterbound, 2, 1);
    verticalLayout_2->addWidget(w_las);

    w_riegl = namedWidget<QGroupBox>(w_advanced, "w_riegl");
    auto *gridLayout_10 = new QGridLayout(w_riegl);
    gridLayout_10->setObjectName(QStringLiteral("gridLayout_10"));
    label_24 = namedWidget<QLabel>(w_riegl, "label_24");
    cb_rieglPOP = namedWidget<QCheckBox>(w_riegl, "cb_rieglPOP");
    label_88 = namedWidget<QLabel>(w_riegl, "label_88");
    cb_rieglRDBX = namedWidget<QCheckBox>(w_riegl, "cb_rieglRDBX");
    gridLayout_10->addWidget(label_24, 1, 0);
    gridLayout_10->addWidget(cb_rieglPOP, 1, 1);
    gridLayout_10->addWidget(label_88, 2, 0);
    gridLayout_10->addWidget(cb_rieglRDBX, 2, 1);
    verticalLayout_2->addWidget(w_riegl);

    w_cube = namedWidget<QGroupBox>(w_advanced, "w_cube");
    auto *gridLayout_8 = new QGridLayout(w_cube);
    gridLayout_8->setObjectName(QStringLiteral("gridLayout_8"));
    l_ptx_order = namedWidget<QLabel>(w_cube, "l_ptx_order");
    cb_ptx_orderRowCol = namedWidget<QComboBox>(w_cube, "cb_ptx_orderRowCol");
    label_19 = namedWidget<QLabel>(w_cube, "label_19");
    cb_xyzseparator = namedWidget<QComboBox>(w_cube, "cb_xyzseparator");
    label_18 = namedWidget<QLabel>(w_cube, "label_18");
    cb_unit = namedWidget<QComboBox>(w_cube, "cb_unit");
    label_16 = namedWidget<QLabel>(w_cube, "label_16");
    cb_cubesize = namedWidget<QComboBox>(w_cube, "cb_cubesize");
    gridLayout_8->addWidget(l_ptx_order, 0, 0);
    gridLayout_8->addWidget(cb_ptx_orderRowCol, 0, 1);
    gridLayout_8->addWidget(label_19, 1, 0);
    gridLayout_8->addWidget(cb_xyzseparator, 1, 1);
    gridLayout_8->addWidget(label_18, 2, 0);
    gridLayout_8->addWidget(cb_unit, 2, 1);
    gridLayout_8->addWidget(label_16, 3, 0);
    gridLayout_8->addWidget(cb_cubesize, 3, 1);
    verticalLayout_2->addWidget(w_cube);

    retranslateUi(dialog);

    QWidget::setTabOrder(l_ws, pb_ws);
    const QList<QWidget *> order{l_ws, pb_ws, cb_projectType, pb_advanced, cb_scansregistered, cb_scanPositions,
                                 cb_importCluster, sp_shiftX, sp_shiftY, sp_shiftZ, sb_scalefac, cb_maxerror,
                                 sb_importsingledist, l_pw, l_pw_valid_check, cb_flipscanH, cb_flipscanV,
                                 cb_resamplePano, sp_density, sp_zf_minintensity, sp_zf_maxintensity, sp_zf_mindist,
                                 sp_zf_maxdist, sp_zf_singlenum, sp_zf_singledist, sp_zf_overload,
                                 sp_las_minintensity, sp_las_maxintensity, sp_las_mincolor, sp_las_maxcolor,
                                 cb_las_filterbound, cb_rieglPOP, cb_rieglRDBX, cb_ptx_orderRowCol,
                                 cb_xyzseparator, cb_unit, cb_cubesize, le_output, pb_project, pb_start};
    for (int i = 1; i < order.size(); ++i) {
        QWidget::setTabOrder(order[i - 1], order[i]);
    }
}

void ImportDlgForm::retranslateUi(QDialog *dialog)
{
    dialog->setWindowTitle(trImport("Create new Quarvind project"));
    label->setText(trImport("Scan project path"));
    pb_ws->setText(trImport("Open scan data"));
    pb_ws->setToolTip(trImport("Choose a scan project Faro Workspace ( *.fws), Riegl (*.rsp), Leica (*.ptg), "
                         "Dataexchange (*.ptx)"));
    const int type = cb_projectType->count() > 0 ? cb_projectType->currentIndex() : 1;
    fill(cb_projectType,
         {trImport("Handheld scanning project (high precission)"), trImport("Terrestrial scanning project"),
          trImport("Drone/Mobile mapping project"), trImport("Airborne scanning project"),
          trImport("Brevask scanning project"), trImport("NavVis scanning project")});
    cb_projectType->setCurrentIndex(type);
    pb_advanced->setText(trImport("Advanced importer"));
    tb_advanced->setExpanderTitle(trImport("Advanced"));
    pb_project->setText(trImport("Save to"));
    label_2->setText(trImport("Import"));
    pb_start->setText(trImport("Create project"));

    label_5->setText(trImport("Registration:"));
    cb_scansregistered->setText(trImport("Available"));
    label_4->setText(trImport("Scanpositions:"));
    label_10->setText(trImport("Cluster:"));
    cb_importCluster->setText(trImport("Import"));
    label_14->setText(trImport("Shift X/Y/Z:"));
    label_22->setText(trImport("Scale factor:"));
    label_23->setText(trImport("[-]"));
    label_15->setText(trImport("Maximum point error:"));
    const int maxError = cb_maxerror->currentIndex();
    fill(cb_maxerror, {trImport("0.1 mm"), trImport("0.2 mm"), trImport("0.5 mm"), trImport("1 mm"), trImport("5 mm"),
                       trImport("10 mm"), trImport("50 mm"), trImport("100 mm")});
    cb_maxerror->setCurrentIndex(std::max(0, maxError));
    label_99->setText(trImport("Single point filter distance:"));
    label_101->setText(trImport("Encrypt scan files:"));
    l_pw->setPlaceholderText(trImport("Add password to encrypt"));
    l_pw_valid_check->setPlaceholderText(trImport("Reenter Password"));

    w_ordered->setTitle(trImport("Ordered point cloud"));
    cb_flipscanH->setText(trImport("Flip left and right of panorama"));
    cb_flipscanV->setText(trImport("Flip top and bottom of panorama"));
    cb_resamplePano->setText(trImport("Resample (E57 only)"));
    w_mesh->setTitle(trImport("Mesh"));
    label_20->setText(trImport("Density:"));
    w_zf->setTitle(trImport("ZF"));
    label_6->setText(trImport("Min/Max intensity:"));
    label_8->setText(trImport("[-]"));
    label_7->setText(trImport("Min/Max range:"));
    label_9->setText(trImport("Single num/dist:"));
    label_11->setText(trImport("Overload:"));
    label_13->setText(trImport("[-]"));
    w_las->setTitle(trImport("LAS"));
    label_28->setText(trImport("Min/Max intensity:"));
    label_29->setText(trImport("[-]"));
    label_3->setText(trImport("Min/Max color:"));
    label_25->setText(trImport("[-]"));
    label_12->setText(trImport("Filter:"));
    cb_las_filterbound->setText(trImport("Use bound filter"));
    w_riegl->setTitle(trImport("Riegl"));
    label_24->setText(trImport("Riegl georeference frame:"));
    cb_rieglPOP->setText(trImport("Use"));
    label_88->setText(trImport("Filtered RDBX:"));
    cb_rieglRDBX->setText(trImport("Use"));
    w_cube->setTitle(trImport("Unordered pointcloud"));
    l_ptx_order->setText(trImport("PTX-Order:"));
    const int order = cb_ptx_orderRowCol->currentIndex();
    fill(cb_ptx_orderRowCol, {trImport("Column / Row"), trImport("Row / Column")});
    cb_ptx_orderRowCol->setCurrentIndex(std::max(0, order));
    label_19->setText(trImport("ASCII-Separator:"));
    const int separator = cb_xyzseparator->currentIndex();
    fill(cb_xyzseparator, {trImport("Space"), trImport("Comma")});
    cb_xyzseparator->setCurrentIndex(std::max(0, separator));
    label_18->setText(trImport("Units:"));
    const int unit = cb_unit->currentIndex();
    fill(cb_unit, {trImport("Meter"), trImport("Centimeter"), trImport("Millimeter"), trImport("Inch (0.0254 m)"),
                   trImport("Ft (0.3048 m)")});
    cb_unit->setCurrentIndex(std::max(0, unit));
    label_16->setText(trImport("Block size:"));
    const int cube = cb_cubesize->currentIndex();
    QStringList sizes;
    for (int i = 0; i < qvdefs::ImportBlockSizes.size(); ++i) {
        sizes << qvdefs::importBlockSizeText(i);
    }
    fill(cb_cubesize, sizes);
    cb_cubesize->setCurrentIndex(std::max(0, cube));
}

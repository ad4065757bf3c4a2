// The Vectorizer and Experimental pages of the settings form.
#include "settings/FormHelpers.h"
#include "settings/ProjectSettingForm.h"
#include "widgets/QMetricDoubleSpinBox.h"
#include "widgets/QMetricLabel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

QMetricDoubleSpinBox *metricRow(QWidget *p, QGridLayout *g, int row, const char *text, const char *name,
                             const char *unitName)
{
    using namespace settingsform;
    label(p, g, row, text);
    auto *box = make<QMetricDoubleSpinBox>(p, name);
    g->addWidget(box, row, 1);
    g->addWidget(make<QMetricLabel>(p, unitName), row, 2);
    return box;
}

} // namespace

void ProjectSettingForm::setupVectorizerTab()
{
    using namespace settingsform;
    auto *outer = new QHBoxLayout(vectorizertab);
    auto *left = new QVBoxLayout();
    outer->addLayout(left);

    groupBox_14 = boldGroup(vectorizertab, "groupBox_14", "Auto vectorization");
    left->addWidget(groupBox_14);
    auto *g = new QGridLayout(groupBox_14);
    QWidget *p = groupBox_14;
    sp_minLineLength = metricRow(p, g, 1, "Minimum line length:", "sp_minLineLength", "label_78");
    sp_minLineLength->setMinimum(0.01);
    sp_minLineLength->setSingleStep(0.1);
    sp_minLineLength->setValue(0.2);
    w_autovecadvanced = make<QWidget>(p, "w_autovecadvanced");
    g->addWidget(w_autovecadvanced, 2, 0, 1, 3);
    auto *inner = new QGridLayout(w_autovecadvanced);
    inner->setContentsMargins(0, 0, 0, 0);
    QWidget *w = w_autovecadvanced;
    label(w, inner, 0, "Using layer:");
    cb_bin_layer = make<QComboBox>(w, "cb_bin_layer");
    addItems(cb_bin_layer,
             {QT_TRANSLATE_NOOP("ProjectSettingForm", "Elevation"), QT_TRANSLATE_NOOP("ProjectSettingForm", "Layout")});
    cb_bin_layer->setEnabled(false);
    inner->addWidget(cb_bin_layer, 0, 1);
    label(w, inner, 1, "Threshold (1-254):");
    sb_bin_th = make<QSpinBox>(w, "sb_bin_th");
    sb_bin_th->setRange(1, 254);
    sb_bin_th->setValue(128);
    sb_bin_th->setEnabled(false);
    inner->addWidget(sb_bin_th, 1, 1);
    sp_gapdist = metricRow(w, inner, 2, "Close gap distance:", "sp_gapdist", "label_73");
    sp_gapdist->setMaximum(2.0);
    sp_gapdist->setSingleStep(0.05);
    sp_gapdist->setValue(0.1);
    sp_traceDist = metricRow(w, inner, 3, "Trace distance:", "sp_traceDist", "label_74");
    sp_traceDist->setDecimals(3);
    sp_traceDist->setMinimum(0.01);
    sp_traceDist->setSingleStep(0.01);
    sp_traceDist->setValue(0.01);
    sp_traceMinLength = metricRow(w, inner, 4, "Trace minimum length:", "sp_traceMinLength", "label_75");
    sp_traceMinLength->setDecimals(3);
    sp_traceMinLength->setMinimum(0.05);
    sp_traceMinLength->setSingleStep(0.01);
    sp_traceMinLength->setValue(0.05);
    label(w, inner, 5, "Merge maximum angle:");
    sp_mergeMaxAngle = make<QDoubleSpinBox>(w, "sp_mergeMaxAngle");
    sp_mergeMaxAngle->setDecimals(0);
    sp_mergeMaxAngle->setRange(1.0, 45.0);
    sp_mergeMaxAngle->setValue(10.0);
    inner->addWidget(sp_mergeMaxAngle, 5, 1);
    label(w, inner, 5, "[°]", 2);
    sp_mergeMaxDist = metricRow(w, inner, 6, "Merge maximum dist:", "sp_mergeMaxDist", "label_77");
    sp_mergeMaxDist->setDecimals(3);
    sp_mergeMaxDist->setMinimum(0.001);
    sp_mergeMaxDist->setMaximum(1.0);
    sp_mergeMaxDist->setSingleStep(0.01);
    sp_mergeMaxDist->setValue(0.05);
    pb_optimal = make<QPushButton>(w, "pb_optimal");
    pb_optimal->setText(tr("Set optimal values"));
    inner->addWidget(pb_optimal, 7, 1);

    groupBox_24 = boldGroup(vectorizertab, "groupBox_24", "Curve");
    left->addWidget(groupBox_24);
    g = new QGridLayout(groupBox_24);
    label(groupBox_24, g, 0, "Type:");
    cb_curveType = make<QComboBox>(groupBox_24, "cb_curveType");
    addItems(cb_curveType, {QT_TRANSLATE_NOOP("ProjectSettingForm", "Polygon"),
                            QT_TRANSLATE_NOOP("ProjectSettingForm", "Cubic Bezier")});
    cb_curveType->setEnabled(true);
    g->addWidget(cb_curveType, 0, 1);

    groupBox_6 = boldGroup(vectorizertab, "groupBox_6", "Profiler");
    left->addWidget(groupBox_6);
    g = new QGridLayout(groupBox_6);
    sb_profileracc = metricRow(groupBox_6, g, 0, "Accuracy:", "sb_profileracc", "label_87");
    sb_profileracc->setDecimals(4);
    sb_profileracc->setMinimum(0.0001);
    sb_profileracc->setMaximum(100000.0);
    sb_profileracc->setSingleStep(0.1);
    sb_profileracc->setValue(0.1);
    left->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));

    groupBox_16 = boldGroup(vectorizertab, "groupBox_16", "Export vectorization");
    outer->addWidget(groupBox_16);
    g = new QGridLayout(groupBox_16);
    label(groupBox_16, g, 0, "Export Unit:");
    cb_vecdxfunit = make<QComboBox>(groupBox_16, "cb_vecdxfunit");
    addUnitItems(cb_vecdxfunit);
    g->addWidget(cb_vecdxfunit, 0, 1);
    label(groupBox_16, g, 1, "Projection:");
    cb_vecforce = make<QComboBox>(groupBox_16, "cb_vecforce");
    addItems(cb_vecforce, {QT_TRANSLATE_NOOP("ProjectSettingForm", "3D"), QT_TRANSLATE_NOOP("ProjectSettingForm", "Planar"),
                           QT_TRANSLATE_NOOP("ProjectSettingForm", "Planar & Origin")});
    g->addWidget(cb_vecforce, 1, 1);
    g->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding), 2, 1);

    groupBox_10 = boldGroup(vectorizertab, "groupBox_10", "Visualization");
    outer->addWidget(groupBox_10);
    g = new QGridLayout(groupBox_10);
    p = groupBox_10;
    label(p, g, 0, "Point size:");
    sp_vecpointsize = make<QSpinBox>(p, "sp_vecpointsize");
    sp_vecpointsize->setRange(3, 50);
    sp_vecpointsize->setValue(5);
    g->addWidget(sp_vecpointsize, 0, 1);
    label(p, g, 3, "Line width:");
    sp_veclinewidth = make<QDoubleSpinBox>(p, "sp_veclinewidth");
    sp_veclinewidth->setDecimals(1);
    sp_veclinewidth->setRange(0.5, 10.0);
    sp_veclinewidth->setSingleStep(0.5);
    sp_veclinewidth->setValue(0.5);
    g->addWidget(sp_veclinewidth, 3, 1);
    const struct {
        int row;
        const char *label;
        QPushButton **button;
        const char *name;
    } colours[] = {
        {1, QT_TRANSLATE_NOOP("ProjectSettingForm", "Point color:"), &pb_vecpointcolor, "pb_vecpointcolor"},
        {2, QT_TRANSLATE_NOOP("ProjectSettingForm", "Selected point color:"), &pb_vecselpointcolor,
         "pb_vecselpointcolor"},
        {4, QT_TRANSLATE_NOOP("ProjectSettingForm", "Line color:"), &pb_veclinecolor, "pb_veclinecolor"},
        {5, QT_TRANSLATE_NOOP("ProjectSettingForm", "Selected line color:"), &pb_vecsellinecolor,
         "pb_vecsellinecolor"},
    };
    for (const auto &c : colours) {
        label(p, g, c.row, c.label);
        *c.button = colorButton(p, c.name);
        (*c.button)->setAutoFillBackground(false);
        auto *cell = new QHBoxLayout();
        cell->addWidget(*c.button);
        cell->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
        g->addLayout(cell, c.row, 1);
    }
    pb_vecsellinecolor->setAutoFillBackground(true);
    g->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding), 6, 1);
    cb_bin_layer->setCurrentIndex(0);
    cb_curveType->setCurrentIndex(1);
}

void ProjectSettingForm::setupExperimentalTab()
{
    using namespace settingsform;
    auto *row = new QHBoxLayout(Experimentaltab);
    row->setObjectName(QStringLiteral("horizontalLayout_2"));
    auto *note = make<QLabel>(Experimentaltab, "label_19");
    note->setWordWrap(true);
    note->setText(tr("(Exp)\nThis is an experimental option. Turn on can increase the speed significantly, but is "
                     "maybe not stable yet."));
    row->addWidget(note);
    auto *column = new QVBoxLayout();
    column->setObjectName(QStringLiteral("verticalLayout_11"));
    row->addLayout(column);

    groupBox_2 = boldGroup(Experimentaltab, "groupBox_2", "Processing");
    column->addWidget(groupBox_2);
    auto *g = new QGridLayout(groupBox_2);
    label(groupBox_2, g, 1, "Panorama:");
    cb_flipscanH = make<QCheckBox>(groupBox_2, "cb_flipscanH");
    cb_flipscanH->setText(tr("Flip panorama horizontally"));
    g->addWidget(cb_flipscanH, 1, 1);
    cb_flipscanV = make<QCheckBox>(groupBox_2, "cb_flipscanV");
    cb_flipscanV->setText(tr("Flip panorama vertically"));
    g->addWidget(cb_flipscanV, 2, 1);
    cb_backpano_onoff = make<QCheckBox>(groupBox_2, "cb_backpano_onoff");
    cb_backpano_onoff->setText(tr("Background Panorama Generation (Exp)"));
    g->addWidget(cb_backpano_onoff, 3, 1);
    g->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding), 4, 1);

    groupBox_26 = make<QGroupBox>(Experimentaltab, "groupBox_26");
    groupBox_26->setTitle(QStringLiteral("GroupBox"));
    QFont bold = groupBox_26->font();
    bold.setBold(true);
    bold.setWeight(75);
    groupBox_26->setFont(bold);
    row->addWidget(groupBox_26);
    g = new QGridLayout(groupBox_26);
    label(groupBox_26, g, 1, "Debug FileLines:");
    pb_fileLineToggle = make<QPushButton>(groupBox_26, "pb_fileLineToggle");
    pb_fileLineToggle->setText(tr("Toggle"));
    pb_fileLineToggle->setCheckable(true);
    g->addWidget(pb_fileLineToggle, 1, 1);

    groupBox = boldGroup(Experimentaltab, "groupBox", "Memory Management");
    row->addWidget(groupBox);
    g = new QGridLayout(groupBox);
    QWidget *p = groupBox;
    label(p, g, 1, "Cache Memory");
    label(p, g, 2, "Process Cache:");
    cb_cache_process = make<QCheckBox>(p, "cb_cache_process");
    cb_cache_process->setText(tr("Dynamic"));
    cb_cache_process->setChecked(true);
    g->addWidget(cb_cache_process, 2, 1);
    const auto sizeField = [&](int r, const char *name, int minimum, int maximum, int value) {
        auto *box = make<QSpinBox>(p, name);
        box->setRange(minimum, maximum);
        box->setValue(value);
        g->addWidget(box, r, 1);
        label(p, g, r, "[MB]", 2);
        return box;
    };
    sb_cacheprocess = sizeField(3, "sb_cacheprocess", 50, 10000, 50);
    sb_cacheprocess->setEnabled(false);
    label(p, g, 4, "Layout Viewer:");
    sb_cacheviewer = sizeField(4, "sb_cacheviewer", 50, 10000, 100);
    label(p, g, 5, "Cache Harddisk");
    cb_cache_scan = make<QCheckBox>(p, "cb_cache_scan");
    cb_cache_scan->setText(tr("Dynamic"));
    cb_cache_scan->setEnabled(false);
    g->addWidget(cb_cache_scan, 6, 1);
    label(p, g, 7, "Scan Cache:");
    sp_cachescans = sizeField(7, "sp_cachescans", 1000, 100000, 1000);
    sp_cachescans->setEnabled(false);
    label(p, g, 8, "Fill RAM:");
    sb_fillram = sizeField(8, "sb_fillram", 0, 30000, 0);
    sb_fillram->setSingleStep(500);
    sb_fillram->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    QWidget::setTabOrder(cb_flipscanH, cb_flipscanV);
    QWidget::setTabOrder(cb_flipscanV, cb_backpano_onoff);
    QWidget::setTabOrder(cb_backpano_onoff, cb_cache_process);
    QWidget::setTabOrder(cb_cache_process, sb_cacheprocess);
    QWidget::setTabOrder(sb_cacheprocess, sb_cacheviewer);
    QWidget::setTabOrder(sb_cacheviewer, cb_cache_scan);
    QWidget::setTabOrder(cb_cache_scan, sp_cachescans);
    QWidget::setTabOrder(sp_cachescans, sb_fillram);
}

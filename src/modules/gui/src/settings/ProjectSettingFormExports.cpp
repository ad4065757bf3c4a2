// The Web Export/Merger, Mesh/Volume and Pointcloud Export pages of the
// settings form.
#include "settings/FormHelpers.h"
#include "settings/ProjectSettingForm.h"
#include "settings/SettingsLists.h"
#include "widgets/FormBuilders.h"
#include "widgets/QMetricDoubleSpinBox.h"
#include "widgets/QMetricLabel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFrame>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QSpacerItem>
#include <QVBoxLayout>

// Builds the web page in two columns, with HTML and PDF processing stacked on the left and the
// merger on the right. Each group gets its own grid, filled row by row with the caption in column
// 0, the field in column 1 and a unit in column 2 where there is one. webtab must already exist,
// because it is the parent of the outer layout and of the groups.
void ProjectSettingForm::setupWebTab()
{
    using namespace settingsform;
    // Giving webtab to the constructor installs this layout on the page, and a widget takes only
    // one. The two column layouts are therefore created without a parent and come under the outer
    // layout's ownership through addLayout.
    auto *outer = new QHBoxLayout(webtab);
    auto *left = new QVBoxLayout();
    auto *right = new QVBoxLayout();
    outer->addLayout(left);
    outer->addLayout(right);

    HTMLGB = boldGroup(webtab, "HTMLGB", "HTML/Panorama Processing");
    left->addWidget(HTMLGB);
    auto *g = new QGridLayout(HTMLGB);
    QWidget *p = HTMLGB;
    label(p, g, 0, "Template:");
    cb_htmltemplate = make<QComboBox>(p, "cb_htmltemplate");
    cb_htmltemplate->setMinimumWidth(137);
    g->addWidget(cb_htmltemplate, 0, 1);
    label(p, g, 1, "Panorama:");
    cb_webpano = make<QComboBox>(p, "cb_webpano");
    // QT_TRANSLATE_NOOP only marks the text for extraction and yields the source text unchanged,
    // so translating it is a separate step at run time. The context has to stay
    // "ProjectSettingForm" for the lookup to match.
    addItems(cb_webpano, {QT_TRANSLATE_NOOP("ProjectSettingForm", "None"), QT_TRANSLATE_NOOP("ProjectSettingForm", "Planar"),
                          QT_TRANSLATE_NOOP("ProjectSettingForm", "Bubble"),
                          QT_TRANSLATE_NOOP("ProjectSettingForm", "Point cloud")});
    // Must come after the items are added: on an empty QComboBox an index of 1 is out of range and
    // selects nothing.
    cb_webpano->setCurrentIndex(1);
    g->addWidget(cb_webpano, 1, 1);
    label(p, g, 2, "Panorama overlapping:");
    sb_panooverlapping = make<QDoubleSpinBox>(p, "sb_panooverlapping");
    // Decimals come first, then range, then value. QDoubleSpinBox rounds limits and values to the
    // current decimals and clamps a value to the current range, so a changed order can alter what
    // is stored.
    sb_panooverlapping->setDecimals(1);
    sb_panooverlapping->setRange(0.0, 100.0);
    sb_panooverlapping->setValue(5.0);
    g->addWidget(sb_panooverlapping, 2, 1);
    // The last argument of label is the column, so the unit lands in column 2 of the row that
    // holds the caption and the field.
    label(p, g, 2, "[°]", 2);
    label(p, g, 3, "Overlapping correlation:");
    sb_panocorrelation = make<QDoubleSpinBox>(p, "sb_panocorrelation");
    sb_panocorrelation->setDecimals(2);
    sb_panocorrelation->setRange(-1.0, 1.0);
    sb_panocorrelation->setValue(0.95);
    g->addWidget(sb_panocorrelation, 3, 1);
    label(p, g, 3, "[-]", 2);

    PDFGB = boldGroup(webtab, "PDFGB", "PDF Processing");
    left->addWidget(PDFGB);
    // g and p are switched together so that the following widgets get the same group as parent and
    // as layout owner. The previous grid belongs to HTMLGB, so reusing the pointer loses nothing.
    g = new QGridLayout(PDFGB);
    p = PDFGB;
    label(p, g, 0, "Paper size:");
    cb_pdfpaperformat = make<QComboBox>(p, "cb_pdfpaperformat");
    addTexts(cb_pdfpaperformat, settingslists::paperItems());
    g->addWidget(cb_pdfpaperformat, 0, 1);
    label(p, g, 1, "Paper DPI:");
    cb_pdfdpi = make<QComboBox>(p, "cb_pdfdpi");
    // Plain literals are enough here, as these entries read the same in every language. With no
    // index set, the first entry, 75 dpi, is current.
    addItems(cb_pdfdpi, {"75 dpi", "150 dpi", "300 dpi", "600 dpi"});
    g->addWidget(cb_pdfdpi, 1, 1);
    label(p, g, 2, "PDF background color:");
    cb_pdf_backcolor = make<QComboBox>(p, "cb_pdf_backcolor");
    addItems(cb_pdf_backcolor,
             {QT_TRANSLATE_NOOP("ProjectSettingForm", "White"), QT_TRANSLATE_NOOP("ProjectSettingForm", "Black")});
    g->addWidget(cb_pdf_backcolor, 2, 1);
    // The separator covers one row and two columns, so it runs under both captions and fields.
    g->addWidget(sunkenLine(p, "line_2"), 3, 0, 1, 2);
    // The table stores the address of each member pointer, which lets the loop assign the new
    // check box to the right member. The name in the last column becomes the object name and
    // should match the member.
    const struct {
        const char *label;
        QCheckBox **box;
        const char *name;
    } marks[] = {{QT_TRANSLATE_NOOP("ProjectSettingForm", "Markers:"), &cb_pdfscanpos, "cb_pdfscanpos"},
                 {QT_TRANSLATE_NOOP("ProjectSettingForm", "Names:"), &cb_pdfscannames, "cb_pdfscannames"},
                 {QT_TRANSLATE_NOOP("ProjectSettingForm", "Infos:"), &cb_pdfscaninfo, "cb_pdfscaninfo"}};
    // Rows 0 to 2 hold the combo boxes and row 3 the line, so the marks start at 4. The loop
    // leaves row at 7 for the second line, the link goes to 8 and the spacer to 9.
    int row = 4;
    for (const auto &m : marks) {
        label(p, g, row, m.label);
        *m.box = make<QCheckBox>(p, m.name);
        (*m.box)->setChecked(true);
        // row is increased only here, after the caption has used it, so caption and check box
        // share a row.
        g->addWidget(*m.box, row++, 1);
    }
    g->addWidget(sunkenLine(p, "line"), row++, 0, 1, 2);
    label(p, g, row, "Link:");
    le_weblink = make<QLineEdit>(p, "le_weblink");
    g->addWidget(le_weblink, row++, 1);
    g->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding), row, 1);

    MergerGroup = boldGroup(webtab, "MergerGroup", "Merger");
    right->addWidget(MergerGroup);
    g = new QGridLayout(MergerGroup);
    p = MergerGroup;
    const struct {
        const char *label;
        QCheckBox **box;
        const char *name;
    } merger[] = {{QT_TRANSLATE_NOOP("ProjectSettingForm", "Cut on Polygon:"), &cb_cut, "cb_cut"},
                  {QT_TRANSLATE_NOOP("ProjectSettingForm", "Scaler:"), &cb_scaler, "cb_scaler"},
                  {QT_TRANSLATE_NOOP("ProjectSettingForm", "Grid:"), &cb_grid, "cb_grid"}};
    // Starts again at 0 because this is a new grid. After three check boxes the marker size gets
    // row 3 and the spacer row 4.
    row = 0;
    for (const auto &m : merger) {
        label(p, g, row, m.label);
        *m.box = make<QCheckBox>(p, m.name);
        g->addWidget(*m.box, row++, 1);
    }
    label(p, g, row, "Scanmarker size:");
    sb_scanMarkerSize = make<QMetricDoubleSpinBox>(p, "sb_scanMarkerSize");
    sb_scanMarkerSize->setDecimals(1);
    sb_scanMarkerSize->setMinimum(0.0);
    sb_scanMarkerSize->setMaximum(100.0);
    sb_scanMarkerSize->setValue(0.0);
    g->addWidget(sb_scanMarkerSize, row, 1);
    // The unit label shares the row of the spin box, so the increment has to wait until this last
    // widget of the row.
    g->addWidget(make<QMetricLabel>(p, "metriclabel_2"), row++, 2);
    g->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding), row, 1);
    // The stretches go in after the groups, so spare height collects below them; added earlier,
    // they would push later groups down.
    left->addStretch();
    right->addStretch();
}

// Builds a page with a single group and needs meshtab to exist. Top alignment and the expanding
// spacer beside the group keep it at its own size in the upper left corner instead of filling the
// page.
void ProjectSettingForm::setupMeshTab()
{
    using namespace settingsform;
    auto *outer = new QHBoxLayout(meshtab);
    MESHGB = boldGroup(meshtab, "MESHGB", "Mesh Processing");
    outer->addWidget(MESHGB, 0, Qt::AlignTop);
    outer->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    auto *g = new QGridLayout(MESHGB);
    label(MESHGB, g, 0, "Mesh accuracy:");
    sb_meshacc = make<QMetricDoubleSpinBox>(MESHGB, "sb_meshacc");
    // Three decimals are needed before the minimum is set, since 0.001 would be lost at a coarser
    // precision.
    sb_meshacc->setDecimals(3);
    sb_meshacc->setMinimum(0.001);
    sb_meshacc->setMaximum(1000.0);
    sb_meshacc->setSingleStep(0.1);
    sb_meshacc->setValue(0.1);
    g->addWidget(sb_meshacc, 0, 1);
    g->addWidget(make<QMetricLabel>(MESHGB, "label_86"), 0, 2);
    g->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding), 1, 1);
}

// Follows the same layout as setupMeshTab, on cloudexporttab: one group in the upper left corner,
// held there by the alignment and the spacer.
void ProjectSettingForm::setupCloudExportTab()
{
    using namespace settingsform;
    auto *outer = new QHBoxLayout(cloudexporttab);
    groupBox_20 = boldGroup(cloudexporttab, "groupBox_20", "Pointcloud Export");
    outer->addWidget(groupBox_20, 0, Qt::AlignTop);
    outer->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    auto *g = new QGridLayout(groupBox_20);
    QWidget *p = groupBox_20;
    label(p, g, 0, "Scan radius:");
    cb_pceRadius = make<QComboBox>(p, "cb_pceRadius");
    // The texts come from the shared maximum radius list, so a change to that list also changes
    // the choices and their indexes here.
    addTexts(cb_pceRadius, settingslists::maxRadiusItems());
    g->addWidget(cb_pceRadius, 0, 1);
    label(p, g, 1, "Filter:");
    cb_pceFilterType = make<QComboBox>(p, "cb_pceFilterType");
    addItems(cb_pceFilterType, {QT_TRANSLATE_NOOP("ProjectSettingForm", "Scan points"),
                                QT_TRANSLATE_NOOP("ProjectSettingForm", "Octree filter"),
                                QT_TRANSLATE_NOOP("ProjectSettingForm", "Elevation points"),
                                QT_TRANSLATE_NOOP("ProjectSettingForm", "Separate scans")});
    g->addWidget(cb_pceFilterType, 1, 1);
    label(p, g, 2, "Format:");
    cb_pceFormat = make<QComboBox>(p, "cb_pceFormat");
    // The position in this list is the entry's index. An entry inserted in the middle moves the
    // later ones, for example STL from 5 to 6, so a new format is best added at the end.
    addItems(cb_pceFormat, {"XYZ", "LAS", "LAZ", "E57", QT_TRANSLATE_NOOP("ProjectSettingForm", "RCP (Autodesk)"), "STL",
                            QT_TRANSLATE_NOOP("ProjectSettingForm", "POD (Bentley)")});
    g->addWidget(cb_pceFormat, 2, 1);
    label(p, g, 3, "ASCII-Separator:");
    cb_pceSeparator = make<QComboBox>(p, "cb_pceSeparator");
    addItems(cb_pceSeparator,
             {QT_TRANSLATE_NOOP("ProjectSettingForm", "Space"), QT_TRANSLATE_NOOP("ProjectSettingForm", "Comma")});
    g->addWidget(cb_pceSeparator, 3, 1);
    g->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding), 4, 1);
}

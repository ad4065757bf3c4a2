// The General page of the settings form.
#include "defs/Constants.h"
#include "defs/ExportTypes.h"
#include "settings/FormHelpers.h"
#include "settings/ProjectSettingForm.h"
#include "widgets/QFileTypeSelection.h"
#include "widgets/QMetricDoubleSpinBox.h"
#include "widgets/QMetricLabel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QSpacerItem>
#include <QSpinBox>
#include <QVBoxLayout>

// Builds the General page in three columns: Import and Behavior on the left, Groups and Export in
// the middle, Connect Dravel and Customization on the right. g and p are pointed at the next grid
// and group as the method goes on, so a block that is moved has to take those assignments along.
// generaltab must exist beforehand.
void ProjectSettingForm::setupGeneralTab()
{
    using namespace settingsform;
    auto *outer = new QHBoxLayout(generaltab);
    auto *left = new QVBoxLayout();
    auto *middle = new QVBoxLayout();
    auto *right = new QVBoxLayout();
    outer->addLayout(left);
    outer->addLayout(middle);
    outer->addLayout(right);

    // Import
    groupBox_13 = boldGroup(generaltab, "groupBox_13", "Import");
    left->addWidget(groupBox_13);
    auto *g = new QGridLayout(groupBox_13);
    QWidget *p = groupBox_13;
    sp_importermax = addRow<QSpinBox>(p, g, 0, "Parallel importer:", "sp_importermax", "[#]");
    sp_importermax->setRange(1, 256);
    sp_importermax->setValue(1);
    sb_importsingledist = addRow<QMetricDoubleSpinBox>(p, g, 1, "Single point filter distance:", "sb_importsingledist");
    sb_importsingledist->setDecimals(1);
    sb_importsingledist->setMinimum(0.0);
    sb_importsingledist->setMaximum(1000.0);
    sb_importsingledist->setValue(0.0);
    label_100 = make<QMetricLabel>(p, "label_100");
    // Placed beside the spin box in row 1, column 2, the place where addRow rows show their fixed
    // unit text. The label is kept in a member because its unit is not a constant text.
    g->addWidget(label_100, 1, 2);
    cb_zrdcompatibility = addRow<QComboBox>(p, g, 2, "Compatibility:", "cb_zrdcompatibility");
    addItems(cb_zrdcompatibility, {QT_TRANSLATE_NOOP("ProjectSettingForm", "Quarvind 3.x (ZRD v1.0)"),
                                   QT_TRANSLATE_NOOP("ProjectSettingForm", "Quarvind 4.0 (ZRD v2.0)")});
    // Disabling affects the user only; the first entry stays current and readable through
    // currentIndex().
    cb_zrdcompatibility->setEnabled(false);

    // Behavior
    groupBox_12 = boldGroup(generaltab, "groupBox_12", "Behavior");
    left->addWidget(groupBox_12);
    g = new QGridLayout(groupBox_12);
    p = groupBox_12;
    sp_zoomspeed = addRow<QDoubleSpinBox>(p, g, 0, "Zoom speed:", "sp_zoomspeed", "[-]");
    sp_zoomspeed->setRange(0.01, 0.99);
    // Steps stop at the limits. Up from 0.1 the values run 0.2, 0.3 and so on to 0.9, and then
    // 0.99 instead of 1.0; one step down from 0.1 gives 0.01 instead of 0.
    sp_zoomspeed->setSingleStep(0.1);
    sp_zoomspeed->setValue(0.1);
    sp_initscale = addRow<QSpinBox>(p, g, 1, "Zoom factor:", "sp_initscale", "[%]");
    sp_initscale->setRange(1, 100);
    // From 50, five steps up reach 100. Five steps down end at 1, not 0, and the next step up then
    // gives 11.
    sp_initscale->setSingleStep(10);
    sp_initscale->setValue(50);
    sp_duplicateoffset = addRow<QMetricDoubleSpinBox>(p, g, 2, "Duplication offset:", "sp_duplicateoffset");
    // Without keyboard tracking the box reports a typed number once, when Enter is pressed or
    // focus leaves, and not after each digit. Typing 125 thus does not pass through 1 and 12.
    sp_duplicateoffset->setKeyboardTracking(false);
    sp_duplicateoffset->setDecimals(3);
    // Negative offsets are allowed, so a duplicate can be shifted in either direction.
    sp_duplicateoffset->setMinimum(-100000000.0);
    sp_duplicateoffset->setMaximum(100000000.0);
    sp_duplicateoffset->setValue(1.0);
    label_98 = make<QMetricLabel>(p, "label_98");
    g->addWidget(label_98, 2, 2);
    sb_edgeFinderDist = addRow<QSpinBox>(p, g, 3, "Edge finder distance:", "sb_edgeFinderDist", "[px]");
    sb_edgeFinderDist->setRange(0, 99);
    cb_removeondelete = addRow<QCheckBox>(p, g, 4, "Remove files:", "cb_removeondelete");
    cb_removeondelete->setText(tr("on delete"));
    cb_adsActive = addRow<QCheckBox>(p, g, 5, "Startpage Advertisments:", "cb_adsActive");
    // The spacer sits in the middle of the grid on purpose of the layout: spare height goes
    // between rows 5 and 7, and the two reporting check boxes stay at the bottom of the group.
    g->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding), 6, 1);
    cb_crashUpload = addRow<QCheckBox>(p, g, 7, "Report Crashes", "cb_crashUpload");
    cb_crashUpload->setChecked(true);
    cb_statUpload = addRow<QCheckBox>(p, g, 8, "Usability feedback:", "cb_statUpload");
    cb_statUpload->setChecked(true);

    // Groups
    groupBox_17 = boldGroup(generaltab, "groupBox_17", "Groups");
    middle->addWidget(groupBox_17);
    g = new QGridLayout(groupBox_17);
    p = groupBox_17;
    // The rows of this grid are laid out by hand, as the fields go to column 2 and the button to
    // column 3. Column 1 stays empty.
    label(p, g, 0, "Layer:");
    cb_cadLayer = make<QComboBox>(p, "cb_cadLayer");
    g->addWidget(cb_cadLayer, 0, 2);
    pb_addLayerVis = make<QPushButton>(p, "pb_addLayerVis");
    pb_addLayerVis->setText(tr(">"));
    narrowButton(pb_addLayerVis);
    g->addWidget(pb_addLayerVis, 0, 3);
    le_addGeneralLayer = make<QLineEdit>(p, "le_addGeneralLayer");
    g->addWidget(le_addGeneralLayer, 1, 2);
    label(p, g, 2, "Layer color:");
    auto *colorRow = new QHBoxLayout();
    pb_generalLayerColor = colorButton(p, "pb_generalLayerColor");
    colorRow->addWidget(pb_generalLayerColor);
    // Fills the rest of the row so that the colour button keeps its size at the left edge.
    colorRow->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    g->addLayout(colorRow, 2, 2);

    // Export
    ExportGB = boldGroup(generaltab, "ExportGB", "Export");
    middle->addWidget(ExportGB);
    g = new QGridLayout(ExportGB);
    p = ExportGB;
    // The rows begin at 5. Rows 0 to 4 hold nothing and take up no height in a QGridLayout.
    cb_dwgversion = addRow<QComboBox>(p, g, 5, "DWG/DXF version:", "cb_dwgversion");
    // The list goes in as it is, through QComboBox's own addItems and without translation. An
    // entry's index is its position in DWGVersions.
    cb_dwgversion->addItems(qvdefs::DWGVersions);
    lw_fileselection = make<QFileTypeSelection>(p, "lw_fileselection");
    lw_fileselection->setFrameShape(QFrame::NoFrame);
    lw_fileselection->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // A click toggles one file type and leaves the others as they are, with no modifier key
    // needed.
    lw_fileselection->setSelectionMode(QAbstractItemView::MultiSelection);
    g->addWidget(lw_fileselection, 6, 0, 1, 2);
    g->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding), 7, 1);

    // Connect Dravel
    groupBox_15 = boldGroup(generaltab, "groupBox_15", "Connect Dravel");
    right->addWidget(groupBox_15);
    auto *v = new QVBoxLayout(groupBox_15);
    p = groupBox_15;
    rb_FlexiProtocol = make<QRadioButton>(p, "rb_FlexiProtocol");
    rb_FlexiProtocol->setText(tr("Flexi protocol"));
    // Radio buttons with the same parent exclude each other, so no QButtonGroup is needed and
    // checking another protocol clears this one. A radio button for some other choice would need a
    // different parent or a group of its own.
    rb_FlexiProtocol->setChecked(true);
    rb_QuarvindProtocol = make<QRadioButton>(p, "rb_QuarvindProtocol");
    rb_QuarvindProtocol->setText(tr("Quarvind protocol"));
    rb_SemaProtocol = make<QRadioButton>(p, "rb_SemaProtocol");
    rb_SemaProtocol->setText(tr("SEMA protocol"));
    v->addWidget(rb_FlexiProtocol);
    v->addWidget(rb_QuarvindProtocol);
    v->addWidget(rb_SemaProtocol);
    auto *pathRow = new QHBoxLayout();
    le_dravelpath = make<QLineEdit>(p, "le_dravelpath");
    le_dravelpath->setReadOnly(true);
    le_dravelpath->setMinimumWidth(150);
    pb_dravelpath = make<QPushButton>(p, "pb_dravelpath");
    pb_dravelpath->setText(tr("Browse"));
    pathRow->addWidget(le_dravelpath);
    pathRow->addWidget(pb_dravelpath);
    v->addLayout(pathRow);

    // Customization
    groupBox_11 = boldGroup(generaltab, "groupBox_11", "Customization");
    // font() gives the current font and the change is made on a copy, so setFont is needed to
    // apply it. Widgets created in the group later inherit it.
    QFont kerned = groupBox_11->font();
    kerned.setKerning(true);
    groupBox_11->setFont(kerned);
    right->addWidget(groupBox_11);
    g = new QGridLayout(groupBox_11);
    p = groupBox_11;
    // Each entry describes a row with two widgets and holds the addresses of both member pointers,
    // which the loop fills. The display name and the button name must not be swapped, as both are
    // plain strings and the compiler would not notice.
    const struct {
        const char *label;
        QLineEdit **display;
        const char *displayName;
        QPushButton **button;
        const char *buttonName;
    } paths[] = {
        {QT_TRANSLATE_NOOP("ProjectSettingForm", "Logo:"), &le_logo, "le_logo", &pb_logo, "pb_logo"},
        {QT_TRANSLATE_NOOP("ProjectSettingForm", "Temporary folder:"), &le_tempfolder, "le_tempfolder",
         &pb_tempfolder, "pb_tempfolder"},
        {QT_TRANSLATE_NOOP("ProjectSettingForm", "FARO SDK redirection:"), &le_faroredirection,
         "le_faroredirection", &pb_faroredirection, "pb_faroredirection"},
    };
    // The three entries use rows 0 to 2. Caption, path and Browse button of an entry share one
    // row, and row moves on only after all three are placed.
    int row = 0;
    for (const auto &path : paths) {
        label(p, g, row, path.label);
        *path.display = make<QLineEdit>(p, path.displayName);
        (*path.display)->setEnabled(false);
        *path.button = make<QPushButton>(p, path.buttonName);
        (*path.button)->setText(tr("Browse"));
        g->addWidget(*path.display, row, 1);
        g->addWidget(*path.button, row, 2);
        ++row;
    }
    // Has to follow the loop, where le_tempfolder is created. Should the edit be enabled later,
    // its text still cannot be typed over.
    le_tempfolder->setReadOnly(true);
    // Added last so that the groups of each column stay at the top and the columns can differ in
    // height.
    left->addStretch();
    middle->addStretch();
    right->addStretch();
}

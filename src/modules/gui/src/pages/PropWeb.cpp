/*
 * Builds the property page of a web export and keeps its fields and the element in step. setupUi
 * creates the widgets without texts, retranslateUi fills the texts in, and the constructor adds
 * the sheet names and connects the signals. updateView loads an element with those signals
 * blocked. Edits arrive in onPropertyChanged, which picks a branch by sender(), then writes the
 * panorama view and the check boxes on each full pass and calls updateModel; the comment editor
 * goes through eventFilter instead. Several combo positions double as stored values or as indexes
 * into shared tables, so the order of their entries matters.
 */
#include "pages/PropWeb.h"
#include "defs/ExportTypes.h"

#include "pages/PagePattern.h"
#include "pages/PageHelpers.h"
#include "pages/PageSections.h"

#include "InitQuarvind.h"
#include "ProjectManager.h"
#include "QvpFileHandler.h"
#include "expander/QExpanderWidget.h"
#include "widgets/FileChooser.h"
#include "registration/QClusterTreeView.h"
#include "widgets/FormBuilders.h"
#include "widgets/QFileTypeSelection.h"
#include "widgets/QMetricDoubleSpinBox.h"
#include "widgets/QMetricLabel.h"

#include "config/ConfigFileHandler.h"
#include "defs/Constants.h"
#include "defs/SheetTypes.h"
#include "elements/ElementBaseSection.h"
#include "elements/product/ElementWeb.h"
#include "index/ZRDx.h"
#include "matrix/MatStatistics.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDebug>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QFileInfo>
#include <QFrame>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSpacerItem>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QStandardPaths>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>

namespace {

// Position of "Point cloud" in cB_pano, counted from "None" at 0, and also the view number the
// element stores. updateView unlocks the radius and both point size fields for this view, so the
// constant has to move with the list.
const int kPanoPointCloud = 3;

// The label starts without a text; retranslateUi finds it by its object name and sets one.
QLabel *sectionHead(QWidget *parent, const char *name)
{
    QLabel *head = label(parent, name);
    QFont bold = head->font();
    bold.setBold(true);
    head->setFont(bold);
    return head;
}

// Creates a fixed number of blank entries that setItems names later. The count passed here
// therefore has to match the number of texts in retranslateUi, as with the 7 paper sizes of
// cb_format.
QComboBox *combo(QWidget *parent, const char *name, int items)
{
    auto *c = new QComboBox(parent);
    c->setObjectName(QLatin1String(name));
    for (int i = 0; i < items; ++i) {
        c->addItem(QString());
    }
    return c;
}

QMetricDoubleSpinBox *rectSpin(QWidget *parent, const char *name)
{
    QMetricDoubleSpinBox *spin = pagepattern::makeCoordinateSpin(parent, name, -99999999.0, 99999999.0);
    spin->setDecimals(2);
    spin->setKeyboardTracking(false);
    return spin;
}

// Renames entries in place instead of refilling the list, so the current index and an entry's
// disabled state survive a change of texts. It stops at the shorter side: 3 texts for 4 entries
// leave the fourth as it was.
void setItems(QComboBox *c, const QStringList &texts)
{
    for (int i = 0; i < texts.size() && i < c->count(); ++i) {
        c->setItemText(i, texts.at(i));
    }
}

// Drops the folder, so "/data/a/clip.mp4" becomes "clip.mp4". The file list shows this name and
// sortCustomFiles compares by it, which keeps the sorted order plausible to the user.
QString fileNameOf(const QString &path)
{
    return QFileInfo(path).fileName();
}

} // namespace

void PropWebForm::setupUi(QScrollArea *area)
{
    QVBoxLayout *layout = pagepattern::beginForm(area, "PropWebForm", scrollAreaWidgetContents);
    area->resize(398, 822);

    QGridLayout *grid = pagepattern::addGridSection(layout, scrollAreaWidgetContents, "t_param", QString(),
                                                    "w_module", "gridLayout_5", t_param, w_module);
    grid->addWidget(label(w_module, "label_31"), 0, 0);
    cb_cadLayer = pagepattern::makeLayerCombo(w_module);
    grid->addWidget(cb_cadLayer, 0, 1, 1, 2);
    grid->addWidget(label(w_module, "label_5"), 2, 0);
    QLabel *u = label(w_module, "label_30");
    u->setAlignment(Qt::AlignCenter);
    QLabel *v = label(w_module, "label_46");
    v->setAlignment(Qt::AlignCenter);
    grid->addWidget(u, 2, 1);
    grid->addWidget(v, 2, 2);
    grid->addWidget(label(w_module, "label_6"), 4, 0);
    // The start point pairs the left X with the right Y, and the end point below pairs the right X
    // with the left Y. The two points are thus opposite corners of the rectangle, with the larger
    // Y at the start.
    sp_leftX = rectSpin(w_module, "sp_leftX");
    sp_rightY = rectSpin(w_module, "sp_rightY");
    grid->addWidget(sp_leftX, 4, 1);
    grid->addWidget(sp_rightY, 4, 2);
    auto *unit = new QMetricLabel(w_module);
    unit->setObjectName(QStringLiteral("metriclabel"));
    grid->addWidget(unit, 4, 3);
    grid->addWidget(label(w_module, "label_7"), 5, 0);
    sp_rightX = rectSpin(w_module, "sp_rightX");
    sp_leftY = rectSpin(w_module, "sp_leftY");
    grid->addWidget(sp_rightX, 5, 1);
    grid->addWidget(sp_leftY, 5, 2);
    auto *unit2 = new QMetricLabel(w_module);
    unit2->setObjectName(QStringLiteral("metriclabel_2"));
    grid->addWidget(unit2, 5, 3);

    QWidget *p = nullptr;
    QGridLayout *pg = pagepattern::addGridSection(layout, scrollAreaWidgetContents, "t_process", QString(),
                                                  "w_process", "gridLayout_6", t_process, w_process);
    // Has to come before the lambda, which copies the pointer; copied earlier it would still be
    // null.
    p = w_process;
    // Puts a label into column 0 and its field into column 2. A null field adds the label alone,
    // for the rows where the caller places a layout of several widgets itself, such as row 11 with
    // the three scan options.
    const auto row = [pg, p](int r, const char *labelName, QWidget *field) {
        pg->addWidget(label(p, labelName), r, 0);
        if (field) {
            pg->addWidget(field, r, 2);
        }
    };
    // Starts empty because the constructor adds the sheet names, which have to line up with
    // sheetBits().
    cb_dataSheet = combo(p, "cb_dataSheet", 0);
    row(0, "label_25", cb_dataSheet);
    cB_pano = combo(p, "cB_pano", 4);
    row(1, "label_8", cB_pano);
    cb_useColorPano = checkBox(p, "cb_useColorPano", true);
    row(2, "label_3", cb_useColorPano);
    // One entry for each value of the range table, so that an index in the combo is also an index
    // in the table.
    cb_radius = combo(p, "cb_radius", qvdefs::ScanRangeMaxValues.size());
    row(3, "label_9", cb_radius);
    sb_webPC_pointNumber = new QSpinBox(p);
    sb_webPC_pointNumber->setObjectName(QStringLiteral("sb_webPC_pointNumber"));
    // Counted in millions: the start value 100 stands for 100 million points. The minimum of 1
    // also means that the field cannot show an element with fewer than a million points as 0.
    sb_webPC_pointNumber->setRange(1, 1000000);
    sb_webPC_pointNumber->setValue(100);
    sb_webPC_pointNumber->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row(4, "label_143", sb_webPC_pointNumber);
    pg->addWidget(sunkenLine(p, "line_8"), 7, 0);
    pg->addWidget(sunkenLine(p, "line_7"), 7, 2);
    pg->addWidget(sectionHead(p, "label_24"), 8, 0);
    cb_format = combo(p, "cb_format", 7);
    row(9, "label_21", cb_format);
    cb_dpi = combo(p, "cb_dpi", 4);
    row(10, "label_22", cb_dpi);
    auto *options = new QHBoxLayout();
    options->setObjectName(QStringLiteral("horizontalLayout_2"));
    cb_scanpos = checkBox(p, "cb_scanpos", false);
    cb_scanInfo = checkBox(p, "cb_scanInfo", true);
    cb_scannames = checkBox(p, "cb_scannames", false);
    options->addWidget(cb_scanpos);
    options->addWidget(cb_scanInfo);
    options->addWidget(cb_scannames);
    row(11, "label_23", nullptr);
    pg->addLayout(options, 11, 2);
    cb_annotations = checkBox(p, "cb_annotations", false);
    pg->addWidget(cb_annotations, 12, 2);
    pg->addWidget(sunkenLine(p, "line_9"), 13, 0);
    pg->addWidget(sunkenLine(p, "line_10"), 13, 2);
    pg->addWidget(sectionHead(p, "label_14"), 14, 0);
    cb_window = combo(p, "cb_window", 2);
    row(16, "label_4", cb_window);
    sp_pointSize = new QDoubleSpinBox(p);
    sp_pointSize->setObjectName(QStringLiteral("sp_pointSize"));
    sp_pointSize->setRange(0.0, 3.0);
    sp_pointSize->setDecimals(2);
    sp_pointSize->setSingleStep(1.0);
    sp_pointSize->setValue(1.0);
    sp_pointSize->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    row(18, "label_15", sp_pointSize);
    cb_pointSizing = combo(p, "cb_pointSizing", 3);
    row(19, "label_26", cb_pointSizing);
    QLabel *files = label(p, "label_17");
    files->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    pg->addWidget(files, 21, 0, 2, 1);
    auto *custom = new QGridLayout();
    custom->setObjectName(QStringLiteral("gridLayout"));
    lw_customFile = new QListWidget(p);
    lw_customFile->setObjectName(QStringLiteral("lw_customFile"));
    // In this mode a click toggles a row without clearing the others, so that several files can be
    // marked for one press of the delete button.
    lw_customFile->setSelectionMode(QAbstractItemView::MultiSelection);
    custom->addWidget(lw_customFile, 0, 0, 3, 1);
    pb_customFile = button(p, "pb_customFile");
    pb_customSort = button(p, "pb_customSort");
    pb_customDelete = button(p, "pb_customDelete");
    custom->addWidget(pb_customFile, 0, 1);
    custom->addWidget(pb_customSort, 1, 1);
    custom->addWidget(pb_customDelete, 2, 1);
    pg->addLayout(custom, 21, 2, 2, 1);
    pg->addWidget(sunkenLine(p, "line_2"), 23, 0);
    pg->addWidget(sunkenLine(p, "line"), 23, 2);
    pg->addWidget(sectionHead(p, "label_2"), 25, 0);
    le_pname = new QLineEdit(p);
    le_pname->setObjectName(QStringLiteral("le_pname"));
    row(27, "label_10", le_pname);
    le_ateam = new QLineEdit(p);
    le_ateam->setObjectName(QStringLiteral("le_ateam"));
    row(28, "label_11", le_ateam);
    auto *dates = new QHBoxLayout();
    dates->setObjectName(QStringLiteral("horizontalLayout"));
    de_from = new QDateEdit(p);
    de_from->setObjectName(QStringLiteral("de_from"));
    de_to = new QDateEdit(p);
    de_to->setObjectName(QStringLiteral("de_to"));
    for (QDateEdit *date : {de_from, de_to}) {
        date->setCalendarPopup(true);
        date->setAlignment(Qt::AlignCenter);
    }
    dates->addWidget(de_from);
    dates->addWidget(label(p, "label_20"));
    dates->addWidget(de_to);
    row(29, "label_12", nullptr);
    pg->addLayout(dates, 29, 2);
    auto *logo = new QHBoxLayout();
    logo->setObjectName(QStringLiteral("horizontalLayout_8"));
    le_logo = new QLineEdit(p);
    le_logo->setObjectName(QStringLiteral("le_logo"));
    // The path comes from the file dialog behind pb_logo and cannot be typed in.
    le_logo->setReadOnly(true);
    pb_logo = button(p, "pb_logo");
    logo->addWidget(le_logo);
    logo->addWidget(pb_logo);
    row(30, "label_16", nullptr);
    pg->addLayout(logo, 30, 2);
    le_weblink = new QLineEdit(p);
    le_weblink->setObjectName(QStringLiteral("le_weblink"));
    row(31, "label", le_weblink);
    QLabel *comments = label(p, "label_13");
    comments->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    pg->addWidget(comments, 32, 0);
    pte_comments = new QPlainTextEdit(p);
    pte_comments->setObjectName(QStringLiteral("pte_comments"));
    pg->addWidget(pte_comments, 32, 2);

    tv_cluster = pagepattern::addScanTreeSection(layout, scrollAreaWidgetContents, "verticalLayout_2", t_scans,
                                                 w_scans);
    QGridLayout *fileGrid = pagepattern::addFileSection(layout, scrollAreaWidgetContents, t_file, w_file, le_file,
                                                        pb_file, &lw_fileselection);
    fileGrid->setObjectName(QStringLiteral("gridLayout_8"));
    layout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));

    // Needs the finished widgets, since it looks labels up among the children of the contents and
    // uses the member pointers without a null check.
    retranslateUi(area);
    // Start values until an element is loaded. The page connects its signals after setupUi
    // returns, so none of these calls reaches its slot.
    cb_format->setCurrentIndex(0);
    cB_pano->setCurrentIndex(1);
    cb_radius->setCurrentIndex(0);
    cb_pointSizing->setCurrentIndex(2);

    // The array is the keyboard order, and the loop links neighbours: 23 widgets give 22 links.
    // The corner fields stand in the order of their rows, start point before end point. A new
    // field is added at its place here, with no other call to change.
    QWidget *order[] = {sp_leftX,   sp_rightY, sp_rightX,  sp_leftY,       cB_pano,  cb_useColorPano,
                        cb_format,  cb_dpi,    cb_scanpos, cb_scanInfo,    cb_scannames, cb_annotations,
                        le_pname,   le_ateam,  de_from,    de_to,          le_logo,  pb_logo,
                        le_weblink, pte_comments, le_file, pb_file,        lw_fileselection};
    for (size_t i = 1; i < sizeof(order) / sizeof(order[0]); ++i) {
        QWidget::setTabOrder(order[i - 1], order[i]);
    }
    area->setWidget(scrollAreaWidgetContents);
}

void PropWebForm::retranslateUi(QScrollArea *)
{
    // Looks a label up by the name it got in setupUi. An unknown name is passed over in silence,
    // so a label renamed in one place simply stays blank.
    const auto text = [this](const char *name, const QString &value) {
        if (auto *l = scrollAreaWidgetContents->findChild<QLabel *>(QLatin1String(name))) {
            l->setText(value);
        }
    };
    t_param->setExpanderTitle(PropWeb::tr("Web Export Parameter"));
    t_process->setExpanderTitle(PropWeb::tr("Processing"));
    text("label_31", PropWeb::tr("Layer:"));
    text("label_30", QStringLiteral("U"));
    text("label_46", QStringLiteral("V"));
    text("label_6", PropWeb::tr("Start point:"));
    text("label_7", PropWeb::tr("End point:"));
    text("label_25", PropWeb::tr("Sheet:"));
    text("label_8", PropWeb::tr("Panorama:"));
    text("label_3", PropWeb::tr("Color:"));
    text("label_9", PropWeb::tr("Scan radius:"));
    text("label_143", PropWeb::tr("Number of points:"));
    text("label_24", PropWeb::tr("PDF"));
    text("label_21", PropWeb::tr("Paper size:"));
    text("label_22", PropWeb::tr("Paper DPI:"));
    text("label_23", PropWeb::tr("Options"));
    text("label_14", PropWeb::tr("HTML"));
    text("label_4", PropWeb::tr("Web view:"));
    text("label_15", PropWeb::tr("Point size:"));
    text("label_26", PropWeb::tr("Point sizing:"));
    text("label_17", PropWeb::tr("Files:"));
    text("label_2", PropWeb::tr("General"));
    text("label_10", PropWeb::tr("Project name:"));
    text("label_11", PropWeb::tr("Acquisition team:"));
    text("label_12", PropWeb::tr("Acquisition dates:"));
    text("label_20", PropWeb::tr("to"));
    text("label_16", PropWeb::tr("Logo:"));
    text("label", PropWeb::tr("Link:"));
    text("label_13", PropWeb::tr("Comments:"));
    // The position is the view number handed to setPanoViewType, so a new view belongs at the end
    // unless stored numbers change too.
    setItems(cB_pano, {PropWeb::tr("None"), PropWeb::tr("Planar"), PropWeb::tr("Bubble"), PropWeb::tr("Point cloud")});
    QStringList radii;
    for (const double radius : qvdefs::ScanRangeMaxValues) {
        // The number is printed without trailing zeros: 50.0 gives "50 m" and 12.5 gives "12.5 m".
        radii << QStringLiteral("%1 m").arg(radius);
    }
    setItems(cb_radius, radii);
    sb_webPC_pointNumber->setSuffix(PropWeb::tr(" Million"));
    // The position is stored as the paper format, so A4 is 4 and Letter is 6. Reordering the list
    // would change the meaning of stored formats.
    setItems(cb_format, {PropWeb::tr("A0    (841 x 1189 mm)"), PropWeb::tr("A1    (594 x 841 mm)"),
                         PropWeb::tr("A2    (420 x 594 mm)"), PropWeb::tr("A3    (297 x 420 mm)"),
                         PropWeb::tr("A4    (210 x 297 mm)"), PropWeb::tr("A5    (148 x 210 mm)"),
                         PropWeb::tr("Letter (8.5 x 11 inches)")});
    // These texts have to follow qvdefs::PaperDPIs entry by entry, because updateView and
    // onPropertyChanged use the combo's index to address that table.
    setItems(cb_dpi, {PropWeb::tr("75 dpi"), PropWeb::tr("150 dpi"), PropWeb::tr("300 dpi"), PropWeb::tr("600 dpi")});
    cb_scanpos->setText(PropWeb::tr("Markers"));
    cb_scanInfo->setText(PropWeb::tr("Infos"));
    cb_scannames->setText(PropWeb::tr("Names"));
    cb_annotations->setText(PropWeb::tr("Draw elements"));
    setItems(cb_window, {PropWeb::tr("Left window"), PropWeb::tr("Right window")});
    // Selects the entry with this text, so it has to come after setItems; a text that is not in
    // the list would select nothing.
    cb_window->setCurrentText(PropWeb::tr("Left window"));
    setItems(cb_pointSizing, {PropWeb::tr("Fixed"), PropWeb::tr("Attenuated"), PropWeb::tr("Adaptive")});
    cb_pointSizing->setCurrentText(PropWeb::tr("Adaptive"));
    pb_customFile->setText(PropWeb::tr("Browse"));
    pb_customSort->setText(PropWeb::tr("Sort"));
    pb_customDelete->setText(PropWeb::tr("Delete"));
    pb_logo->setText(PropWeb::tr("Browse"));
}

// Collects the bits of the sheet kinds that a web page can show, once on first use, in the order
// of the kind table. Position i here belongs to entry i of cb_dataSheet, so the table's order and
// the six names in the constructor have to agree, and a kind added to one has to be added to the
// other.
const QList<quint64> &PropWeb::sheetBits()
{
    static const QList<quint64> bits = [] {
        QList<quint64> offered;
        for (const qvdefs::SheetKind &kind : qvdefs::sheetKindTable()) {
            if (kind.webPage) {
                offered << kind.bit;
            }
        }
        return offered;
    }();
    return bits;
}

PropWeb::PropWeb(QWidget *parent) : PropertyBase(parent)
{
    ui.setupUi(this);
    pagepattern::openSection(ui.t_param, ui.w_module, true);
    pagepattern::openSection(ui.t_process, ui.w_process, true);
    pagepattern::openSection(ui.t_scans, ui.w_scans, true);
    pagepattern::openSection(ui.t_file, ui.w_file, false);

    // Written out by hand in the order of sheetBits(); the index of a name selects the bit that is
    // stored.
    ui.cb_dataSheet->addItems(
        {tr("Layout"), tr("Reflectivity"), tr("Color"), tr("Shading"), tr("Delta"), tr("Indexed")});
    // A radius of 0 would take no scan: the entry stays, but cannot be chosen.
    if (auto *items = qobject_cast<QStandardItemModel *>(ui.cb_radius->model())) {
        items->item(0)->setEnabled(false);
    }

    connect(ui.cb_cadLayer, SIGNAL(textActivated(QString)), this, SLOT(onPropertyChanged()));
    // Spin boxes and line edits have no common class that declares editingFinished. Connecting by
    // signal name lets one loop serve both, but a misspelt name shows up at run time and not when
    // compiling.
    for (QObject *field : std::initializer_list<QObject *>{ui.sp_leftX, ui.sp_leftY, ui.sp_rightX, ui.sp_rightY,
                                                           ui.sb_webPC_pointNumber, ui.le_pname, ui.le_ateam,
                                                           ui.le_weblink}) {
        connect(field, SIGNAL(editingFinished()), this, SLOT(onPropertyChanged()));
    }
    for (QComboBox *c : {ui.cb_dataSheet, ui.cB_pano, ui.cb_radius, ui.cb_format, ui.cb_dpi, ui.cb_window,
                         ui.cb_pointSizing}) {
        // This signal also fires when code sets the index, as do the ones of the check boxes,
        // dates and point size below. A field added to these connections has to be added to the
        // blocker in updateView too.
        connect(c, SIGNAL(currentIndexChanged(int)), this, SLOT(onPropertyChanged()));
    }
    for (QCheckBox *c : {ui.cb_useColorPano, ui.cb_scanpos, ui.cb_scanInfo, ui.cb_scannames, ui.cb_annotations}) {
        connect(c, SIGNAL(stateChanged(int)), this, SLOT(onPropertyChanged()));
    }
    // Stores each step at once, unlike the corner fields, which wait until editing is finished.
    connect(ui.sp_pointSize, SIGNAL(valueChanged(double)), this, SLOT(onPropertyChanged()));
    for (QPushButton *b : {ui.pb_customFile, ui.pb_customSort, ui.pb_customDelete, ui.pb_logo, ui.pb_file}) {
        connect(b, SIGNAL(pressed()), this, SLOT(onPropertyChanged()));
    }
    connect(ui.de_from, SIGNAL(dateChanged(QDate)), this, SLOT(onPropertyChanged()));
    connect(ui.de_to, SIGNAL(dateChanged(QDate)), this, SLOT(onPropertyChanged()));
    // The comment is taken when the user leaves its editor.
    ui.pte_comments->installEventFilter(this);

    ui.lw_fileselection->clear();
    ui.lw_fileselection->addType(qvdefs::EXPORT_HTML, qvdefs::FileFormatNames.value(qvdefs::EXPORT_HTML), false, false);
    ui.lw_fileselection->addType(qvdefs::EXPORT_PDF, qvdefs::FileFormatNames.value(qvdefs::EXPORT_PDF), false, false);
    connect(ui.lw_fileselection, SIGNAL(checkStateChanged(int)), this, SLOT(onPropertyChanged()));
}

PropWeb::~PropWeb()
{
    element.reset();
}

void PropWeb::updateView(std::shared_ptr<Element> newElement)
{
    element = std::dynamic_pointer_cast<ElementWeb>(newElement);
    // Null or an element of another kind leaves the fields untouched, and the null pointer makes
    // onPropertyChanged and eventFilter do nothing.
    if (!element) {
        return;
    }
    pagepattern::enableContents(pagepattern::isEditable(*element), {ui.w_module, ui.w_process, ui.w_file});
    const QRectF r = element->getSheetRect();
    pagepattern::fillLayerCombo(ui.cb_cadLayer, element->getCadLayer());

    // Holds until the function returns. onPropertyChanged ends by writing the panorama view and
    // the check boxes, so a single signal from a setter below would copy the previous element's
    // options into this one before they are loaded.
    pagepattern::EditorBlocker blocked(
        ui.sp_leftX, ui.sp_leftY, ui.sp_rightX, ui.sp_rightY, ui.cb_dataSheet, ui.sb_webPC_pointNumber, ui.cB_pano,
        ui.cb_scanpos, ui.cb_scanInfo, ui.cb_scannames, ui.cb_useColorPano, ui.le_pname, ui.le_ateam,
        ui.pte_comments, ui.le_logo, ui.de_from, ui.de_to, ui.cb_annotations, ui.cb_format, ui.le_weblink,
        ui.cb_dpi, ui.cb_radius, ui.sp_pointSize, ui.cb_pointSizing, ui.lw_customFile, ui.le_file,
        ui.lw_fileselection, ui.cb_window);
    // A rectangle at (2, 3) that is 10 wide and 5 high shows the start point 2 and 8 and the end
    // point 12 and 3.
    ui.sp_leftX->setValue(r.x());
    ui.sp_leftY->setValue(r.y());
    ui.sp_rightX->setValue(r.x() + r.width());
    ui.sp_rightY->setValue(r.y() + r.height());

    // Sheets that the parent does not hold stay in the list but cannot be chosen, which keeps the
    // positions equal to those of sheetBits(). Without a parent section the entries keep the state
    // they had.
    if (const auto parent = std::dynamic_pointer_cast<ElementBaseSection>(element->getParent())) {
        const quint64 offered = parent->getSheetTypes();
        if (auto *items = qobject_cast<QStandardItemModel *>(ui.cb_dataSheet->model())) {
            for (int i = 0; i < sheetBits().size(); ++i) {
                items->item(i)->setEnabled((offered & sheetBits().at(i)) != 0);
            }
        }
    }
    const quint64 sheets = element->getSheetTypes();
    // A web page shows one sheet. Another count is just reported, and the code below goes on with
    // the highest bit.
    if (cv::calcBitCount(int(sheets & 0xffffffffu)) != 1) {
        qWarning() << "PropWeb::updateView" << "Invalid sheet Types - only one bit allowed";
    }
    // Searches from the top, so that with bits 1 and 3 set the result is 3 and the bit looked up
    // is 8. No bit at all leaves -1, and so does a bit that sheetBits() lacks when indexOf looks
    // for it; the combo then shows no choice.
    int highest = -1;
    for (int bit = 63; bit >= 0; --bit) {
        if (sheets & (quint64(1) << bit)) {
            highest = bit;
            break;
        }
    }
    qDebug() << "sheet : " << highest;
    ui.cb_dataSheet->setCurrentIndex(highest >= 0 ? sheetBits().indexOf(quint64(1) << highest) : -1);

    // The division drops the remainder: two and a half million points show as 2. The bounds keep
    // the quotient within int before the cast; a result of 0 is raised to 1 by the field's own
    // minimum.
    ui.sb_webPC_pointNumber->setValue(int(qBound<qint64>(0, element->getPointAmount() / kMillion, 1000000)));
    const std::shared_ptr<zrd::ZRDx> scans = element->getZRDx();
    // An element without scans counts as having no layout, which disables the three scan options
    // below.
    const int layout = scans ? scans->getDataLayout(-1) : 0;
    const int view = element->getPanoViewType();
    ui.cB_pano->setCurrentIndex(view);
    for (QCheckBox *option : {ui.cb_scanpos, ui.cb_scanInfo, ui.cb_scannames}) {
        option->setEnabled((layout & zrd::ZRDxBase::LAYOUT_RECTLINEAR) != 0);
    }
    ui.cb_scanpos->setChecked(element->getPdfScanPositions());
    ui.cb_scanInfo->setChecked(element->getPdfScanInfo());
    ui.cb_scannames->setChecked(element->getPdfScanNames());
    ui.cb_useColorPano->setChecked(element->getUseColorPanos());

    ui.le_pname->setText(element->getTitle());
    ui.le_ateam->setText(element->getTeam());
    // Setting the text again would reset the cursor and the undo history, so it is done just when
    // the text differs.
    if (ui.pte_comments->toPlainText() != element->getComment()) {
        ui.pte_comments->setPlainText(element->getComment());
    }
    ui.le_logo->setText(element->getLogo());
    ui.de_from->setDate(element->getDateFrom());
    ui.de_to->setDate(element->getDateTo());
    ui.cb_annotations->setChecked(element->getPdfAnnotations());
    ui.cb_format->setCurrentIndex(element->getPaperFormat());
    ui.le_weblink->setText(element->getLinkPath());
    // A resolution missing from the table gives -1, and one beyond the combo's entries is turned
    // into -1. Both show an empty choice instead of a wrong one.
    const int dpi = qvdefs::PaperDPIs.indexOf(element->getDpi());
    ui.cb_dpi->setCurrentIndex(dpi < ui.cb_dpi->count() ? dpi : -1);
    ui.cb_window->setCurrentIndex(element->getWebWindow());

    // The stored range has to equal a table value exactly; otherwise indexOf returns -1 and the
    // combo shows no choice.
    ui.cb_radius->setCurrentIndex(qvdefs::ScanRangeMaxValues.indexOf(element->getRangeMax()));
    ui.cb_radius->setEnabled(view == kPanoPointCloud);
    ui.sp_pointSize->setValue(element->getPointSize());
    // The element keeps the sizing as a name. Its position among the element's own names becomes
    // the index, so those names have to run in the order of the combo's texts: fixed, attenuated,
    // adaptive.
    ui.cb_pointSizing->setCurrentIndex(element->getPointSizingNames().indexOf(element->getPointSizing()));
    ui.sp_pointSize->setEnabled(view == kPanoPointCloud);
    ui.cb_pointSizing->setEnabled(view == kPanoPointCloud);

    // Rebuilt in the order of the element's list, so that row i is file i. deleteCustomFiles
    // depends on this, because the rows show names without folders and cannot be traced back by
    // text.
    ui.lw_customFile->clear();
    for (const QString &path : element->getCustomFiles()) {
        ui.lw_customFile->addItem(fileNameOf(path));
    }
    ui.le_file->setText(element->getOutputFile());
    updateScanSelection(element);
    ui.lw_fileselection->enableType(qvdefs::EXPORT_HTML, element->isExportType(qvdefs::EXPORT_HTML), true);
    ui.lw_fileselection->enableType(qvdefs::EXPORT_PDF, element->isExportType(qvdefs::EXPORT_PDF), true);

    const auto config = ConfigFileHandler::getInstance();
    // Project name and team are copied to the configuration while loading and not in the slot, so
    // an edited name gets there the next time updateView runs.
    config->setQString(QStringLiteral("WebExport_Project"), ui.le_pname->text());
    config->setQString(QStringLiteral("WebExport_Team"), ui.le_ateam->text());
}

// Relies on onPropertyChanged having checked the element. HTML takes precedence when both formats
// are on, and it then fixes the dialog's title, filter and suffix; the filter for HTML reads
// "(*.html)".
void PropWeb::browse()
{
    QString title;
    QString suffix;
    if (element->isExportType(qvdefs::EXPORT_HTML)) {
        title = tr("Save HTML");
        suffix = QStringLiteral(".html");
    } else if (element->isExportType(qvdefs::EXPORT_PDF)) {
        title = tr("Save PDF");
        suffix = QStringLiteral(".pdf");
    } else {
        return;
    }
    // Both names become files the partner programs read: both must be Latin-1.
    const QString path = pagepattern::askSaveFile(this, title, element->getOutputFile(),
                                                  tr("File") + QStringLiteral(" (*") + suffix + QLatin1Char(')'));
    // An empty path leaves the stored output file as it is.
    if (path.isEmpty()) {
        return;
    }
    pagepattern::storeOutputFile(*element, *element, pagepattern::withSuffix(path, suffix), ui.le_file);
}

// Starts in the folder of the open project, or with no folder when there is none. The chosen files
// are appended to those the element has, so an empty choice changes nothing.
void PropWeb::addCustomFiles()
{
    QString folder;
    if (const auto qvp = ProjectManager::getInstance()->getQvpFile()) {
        folder = QFileInfo(qvp->getPath()).absolutePath();
    }
    QStringList files = element->getCustomFiles();
    files += filechooser::openFiles(this, tr("Open custom file"), folder, QStringLiteral("*.mp4; *.svg"));
    element->setCustomFiles(files);
}

void PropWeb::sortCustomFiles()
{
    QStringList files = element->getCustomFiles();
    // Compares names without their folders and by character code, so "B.svg" comes before "a.mp4".
    // The stable sort leaves files of the same name from different folders in their former order.
    std::stable_sort(files.begin(), files.end(),
                     [](const QString &a, const QString &b) { return fileNameOf(a) < fileNameOf(b); });
    element->setCustomFiles(files);
}

// Translates the marked rows into indexes and keeps the rest in order: of a, b and c with rows 0
// and 2 marked, b remains. With nothing marked the same list is stored again. Only the element's
// list changes, not the files themselves.
void PropWeb::deleteCustomFiles()
{
    const QStringList files = element->getCustomFiles();
    QList<int> rows;
    for (const QListWidgetItem *item : ui.lw_customFile->selectedItems()) {
        rows << ui.lw_customFile->row(item);
    }
    QStringList kept;
    for (int i = 0; i < files.size(); ++i) {
        if (!rows.contains(i)) {
            kept << files.at(i);
        }
    }
    element->setCustomFiles(kept);
}

// A plain text editor has no signal for finished editing, so the loss of focus serves as one.
// Comparing first avoids an update when the user merely passed through. The event then goes on to
// the base class and is not swallowed here, since the editor needs it as well.
bool PropWeb::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == ui.pte_comments && event->type() == QEvent::FocusOut && element
        && ui.pte_comments->toPlainText() != element->getComment()) {
        element->setComment(ui.pte_comments->toPlainText());
        pagepattern::updateModel(element);
    }
    return PropertyBase::eventFilter(watched, event);
}

void PropWeb::onPropertyChanged()
{
    QObject *from = sender();
    // Also covers a direct call, for which sender() is null. Nothing is written then, not even the
    // common fields at the end.
    if (!element || !from) {
        return;
    }
    if (from == ui.pb_file) {
        browse();
    } else if (from == ui.cb_cadLayer) {
        // A layer that could not be written leaves the slot at once, before the common fields and
        // updateModel.
        if (!pagepattern::writeLayer(ui.cb_cadLayer, *element)) {
            return;
        }
    } else if (from == ui.sp_leftX || from == ui.sp_leftY || from == ui.sp_rightX || from == ui.sp_rightY) {
        // The rectangle is stored whole, so one changed field needs the other three. normalized()
        // swaps reversed sides: a left X of 10 and a right X of 4 give a width of -6, which
        // becomes X 4 and width 6.
        const double x = ui.sp_leftX->value();
        const double y = ui.sp_leftY->value();
        element->setSheetRect(QRectF(x, y, ui.sp_rightX->value() - x, ui.sp_rightY->value() - y).normalized());
    } else if (from == ui.cb_dataSheet) {
        const int index = ui.cb_dataSheet->currentIndex();
        // The combo can stand at -1, when updateView found no matching sheet.
        if (index >= 0 && index < sheetBits().size()) {
            element->setSheetTypes(sheetBits().at(index));
        }
    } else if (from == ui.sb_webPC_pointNumber) {
        // Widened before the multiplication, because the field's maximum of 1000000 millions does
        // not fit into 32 bits.
        element->setPointAmount(qint64(ui.sb_webPC_pointNumber->value()) * kMillion);
    } else if (from == ui.cb_window) {
        element->setWebWindow(ui.cb_window->currentIndex());
    } else if (from == ui.pb_customFile) {
        addCustomFiles();
    } else if (from == ui.sp_pointSize) {
        element->setPointSize(ui.sp_pointSize->value());
    } else if (from == ui.cb_pointSizing) {
        const QStringList names = element->getPointSizingNames();
        const int index = ui.cb_pointSizing->currentIndex();
        if (index >= 0 && index < names.size()) {
            element->setPointSizing(names.at(index));
        }
    } else if (from == ui.pb_customSort) {
        sortCustomFiles();
    } else if (from == ui.pb_customDelete) {
        deleteCustomFiles();
    } else if (from == ui.le_pname || from == ui.le_ateam) {
        // One branch serves both fields, so finishing either stores the pair; the untouched one
        // writes back the text it shows.
        element->setTitle(ui.le_pname->text());
        element->setTeam(ui.le_ateam->text());
    } else if (from == ui.de_from || from == ui.de_to) {
        element->setDateFrom(ui.de_from->date());
        element->setDateTo(ui.de_to->date());
    } else if (from == ui.pb_logo) {
        // The dialog opens on the desktop; value(0) yields an empty folder if the system reports
        // none, where at(0) would fail.
        const QString path =
            filechooser::openFile(this, tr("Open Image File"),
                                  QStandardPaths::standardLocations(QStandardPaths::DesktopLocation).value(0),
                                  InitQuarvind::getImageFileFilter());
        // A cancelled dialog removes the logo.
        ui.le_logo->setText(path);
        element->setLogo(path);
    } else if (from == ui.le_weblink) {
        element->setLinkPath(ui.le_weblink->text());
    } else if (from == ui.cb_dpi || from == ui.cb_format) {
        qDebug() << "Set PDF dpi and format";
        element->setPaperFormat(ui.cb_format->currentIndex());
        // A DPI that the list does not offer stays the element's.
        const int dpi = ui.cb_dpi->currentIndex();
        if (dpi >= 0 && dpi < qvdefs::PaperDPIs.size()) {
            element->setDpi(qvdefs::PaperDPIs.at(dpi));
        }
    } else if (from == ui.cb_radius) {
        // Entry 0 is disabled for the user, and -1 stands for a range outside the table; the check
        // keeps the latter from being used as an index.
        const int index = ui.cb_radius->currentIndex();
        if (index >= 0 && index < qvdefs::ScanRangeMaxValues.size()) {
            const double radius = qvdefs::ScanRangeMaxValues.at(index);
            qDebug() << "Radius changed: " << radius;
            element->setRangeMax(radius);
        }
    } else if (from == ui.lw_fileselection) {
        element->setExportType(qvdefs::EXPORT_HTML, ui.lw_fileselection->isChecked(qvdefs::EXPORT_HTML));
        element->setExportType(qvdefs::EXPORT_PDF, ui.lw_fileselection->isChecked(qvdefs::EXPORT_PDF));
        // Unchecking the last format switches HTML back on, so the element leaves this branch with
        // at least one format. browse() needs that, as it takes the suffix from the format and
        // returns without a dialog if there is none.
        if (!element->isExportType(qvdefs::EXPORT_HTML) && !element->isExportType(qvdefs::EXPORT_PDF)) {
            element->setExportType(qvdefs::EXPORT_HTML, true);
        }
    }

    // The panorama combo and the check boxes have no branch of their own; whichever field sent the
    // signal, their present state is written here. That is right because updateView has loaded
    // them from this same element. An index of -1, an empty choice, keeps the stored view.
    if (ui.cB_pano->currentIndex() >= 0) {
        element->setPanoViewType(ui.cB_pano->currentIndex());
    }
    element->setUseColorPanos(ui.cb_useColorPano->isChecked());
    element->setPdfScanPositions(ui.cb_scanpos->isChecked());
    element->setPdfScanInfo(ui.cb_scanInfo->isChecked());
    element->setPdfScanNames(ui.cb_scannames->isChecked());
    element->setPdfAnnotations(ui.cb_annotations->isChecked());
    // Comes after the last setter, so that the model is told about the finished element.
    pagepattern::updateModel(element);
}

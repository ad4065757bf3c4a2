/*
 * Fills and reads back a property page with two alternative panels, one for layouts and one for
 * sections, above a set of shared groups. updateView takes the shown element, picks the panel by
 * projection and loads the fields. Edits go the other way: the signals meet in onPropertyChanged,
 * which offers the sender to one writer after another until one accepts it, then passes the
 * element to updateModel. The element pointer is the shared state and stays null until updateView
 * receives a fitting element. The fill methods and writeBox use the same handle and bound numbers,
 * so they have to change together.
 */
#include "pages/PropLayout.h"
#include "defs/ExportTypes.h"

#include "messages/MessageCodes.h"
#include "pages/PageHelpers.h"
#include "pages/PagePattern.h"
#include "pages/PageSections.h"

#include "expander/QExpanderWidget.h"
#include "widgets/FileChooser.h"
#include "messages/StandardMessages.h"
#include "widgets/FormBuilders.h"
#include "widgets/QMetricDoubleSpinBox.h"
#include "widgets/QMetricLabel.h"

#include "defs/EnumTexts.h"
#include "elements/ElementBaseSection.h"

#include <QApplication>
#include <QComboBox>
#include <QDebug>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QFrame>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>
#include <QtMath>

namespace {

// Thinnest half of a layout: heights typed on the wrong side of the centre.
constexpr double kThinnestHalf = 0.001;
// The first two are compared with getViewDirection(). The front view code is passed to updateBox
// and getProjectionMotion instead, and there the second coordinate of the point is a height Z.
constexpr int kTopView = 1;
constexpr int kBottomView = 2;
constexpr int kFrontView = 16;

// The expander gets the contents widget as its Qt parent, which deletes it, so callers keep only a
// plain pointer.
QExpanderWidget *expander(QVBoxLayout *layout, QWidget *contents, const char *name, const QString &title)
{
    auto *e = new QExpanderWidget(contents);
    e->setObjectName(QLatin1String(name));
    e->setExpanderTitle(title);
    layout->addWidget(e);
    return e;
}

// X, Y or Z of a handle; 0 for a missing one.
double coordinate(const Element &element, int handle, int axis)
{
    // value() returns an empty matrix for an unknown handle. Its total() is 0, so the size test
    // below catches it before any element is read.
    const cv::Mat h = element.handles.value(handle);
    if (h.total() < 3) {
        return 0.0;
    }
    // The conversion gives doubles whatever depth the handle is stored in, which the typed access
    // by axis relies on.
    cv::Mat_<double> p;
    h.convertTo(p, CV_64F);
    return p(axis);
}

} // namespace

// beginForm has to run first, because the groups take the contents widget as their parent and add
// themselves to the layout it returns.
void PropLayoutForm::setupUi(QScrollArea *area)
{
    QVBoxLayout *layout = pagepattern::beginForm(area, "PropLayoutForm", scrollAreaWidgetContents);
    area->resize(424, 1066);

    // Group 1: the layout panel above the section panel.
    t_param = expander(layout, scrollAreaWidgetContents, "t_param", QObject::tr("Layout & Section Parameter"));
    // Both panels sit in this one widget. The expander therefore folds them together, while
    // updateView shows one and hides the other.
    w_module = new QWidget(scrollAreaWidgetContents);
    w_module->setObjectName(QStringLiteral("w_module"));
    auto *moduleLayout = new QVBoxLayout(w_module);
    moduleLayout->setObjectName(QStringLiteral("verticalLayout_3"));
    moduleLayout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(w_module);

    w_module_layout = new QWidget(w_module);
    w_module_layout->setObjectName(QStringLiteral("w_module_layout"));
    auto *g = new QGridLayout(w_module_layout);
    g->setObjectName(QStringLiteral("gridLayout_5"));
    moduleLayout->addWidget(w_module_layout);
    QWidget *w = w_module_layout;
    g->addWidget(label(w, "label_31", QObject::tr("Layer:")), 0, 0);
    cb_layerLayout = pagepattern::makeLayerCombo(w, "cb_layerLayout");
    g->addWidget(cb_layerLayout, 0, 1, 1, 2);
    g->addWidget(label(w, "label_6", QObject::tr("X:")), 2, 0);
    sp_ne_X = coordinateSpinAt(w, "sp_ne_X", -1e9, 1e9);
    sp_ne_X->setWrapping(false);
    // A text that is not a valid number when editing ends falls back to the last valid value
    // instead of jumping to the nearest one.
    sp_ne_X->setCorrectionMode(QAbstractSpinBox::CorrectToPreviousValue);
    sp_po_X = coordinateSpinAt(w, "sp_po_X", -1e9, 1e9);
    g->addWidget(sp_ne_X, 2, 1);
    g->addWidget(sp_po_X, 2, 2);
    g->addWidget(unitLabel(w, "metriclabel"), 2, 3);
    g->addWidget(label(w, "label_7", QObject::tr("Y:")), 3, 0);
    sp_ne_Y = coordinateSpinAt(w, "sp_ne_Y", -1e9, 1e8);
    sp_po_Y = coordinateSpinAt(w, "sp_po_Y", -1e9, 1e8);
    g->addWidget(sp_ne_Y, 3, 1);
    g->addWidget(sp_po_Y, 3, 2);
    g->addWidget(unitLabel(w, "metriclabel_2"), 3, 3);
    g->addWidget(sunkenLine(w, "line_5"), 4, 1);
    g->addWidget(sunkenLine(w, "line_6"), 4, 2);
    g->addWidget(label(w, "label_5", QObject::tr("Z:")), 5, 0);
    sp_LZ = coordinateSpinAt(w, "sp_LZ", -1e6, 1e6);
    sp_UZ = coordinateSpinAt(w, "sp_UZ", -1e7, 1e7);
    sp_UZ->setSingleStep(1.0);
    g->addWidget(sp_LZ, 5, 1);
    g->addWidget(sp_UZ, 5, 2);
    g->addWidget(unitLabel(w, "metriclabel_3"), 5, 3);
    g->addWidget(label(w, "label_10", QObject::tr("Center Z:")), 6, 0);
    sp_Z = coordinateSpinAt(w, "sp_Z", -1e9, 1e9);
    g->addWidget(sp_Z, 6, 1);
    g->addWidget(unitLabel(w, "metriclabel_8"), 6, 3);
    g->addWidget(label(w, "label_52", QObject::tr("Direction:")), 9, 0);
    // This text is only a placeholder. fillLayout replaces it with the element's real view
    // direction.
    l_viewdir = label(w, "l_viewdir", QObject::tr("Bottom view"));
    l_viewdir->setAlignment(Qt::AlignCenter);
    g->addWidget(l_viewdir, 9, 1);
    pb_flip_layout = nonDefaultButton(w, "pb_flip_layout", QObject::tr("Flip"));
    g->addWidget(pb_flip_layout, 9, 2);
    g->setColumnStretch(1, 1);
    g->setColumnStretch(2, 1);

    w_module_section = new QWidget(w_module);
    w_module_section->setObjectName(QStringLiteral("w_module_section"));
    // From here g and w stand for the section panel, so the lines below no longer touch the layout
    // panel.
    g = new QGridLayout(w_module_section);
    g->setObjectName(QStringLiteral("gridLayout_9"));
    moduleLayout->addWidget(w_module_section);
    w = w_module_section;
    g->addWidget(label(w, "label_32", QObject::tr("Layer:")), 0, 0);
    cb_layerSection = pagepattern::makeLayerCombo(w, "cb_layerSection");
    // This grid leaves column 1 empty and puts its fields in columns 2 and 3, whereas the layout
    // panel uses columns 1 and 2.
    g->addWidget(cb_layerSection, 0, 2, 1, 2);
    g->addWidget(label(w, "label_30", QObject::tr("X:")), 1, 0);
    sp_leftX = coordinateSpinAt(w, "sp_leftX", -1e9, 1e9);
    sp_leftX->setWrapping(false);
    sp_leftX->setCorrectionMode(QAbstractSpinBox::CorrectToPreviousValue);
    sp_rightX = coordinateSpinAt(w, "sp_rightX", -1e9, 1e9);
    g->addWidget(sp_leftX, 1, 2);
    g->addWidget(sp_rightX, 1, 3);
    g->addWidget(unitLabel(w, "metriclabel_4"), 1, 4);
    g->addWidget(label(w, "label_23", QObject::tr("Y:")), 3, 0);
    sp_leftY = coordinateSpinAt(w, "sp_leftY", -1e9, 1e9);
    sp_rightY = coordinateSpinAt(w, "sp_rightY", -1e9, 1e9);
    g->addWidget(sp_leftY, 3, 2);
    g->addWidget(sp_rightY, 3, 3);
    g->addWidget(unitLabel(w, "metriclabel_5"), 3, 4);
    g->addWidget(sunkenLine(w, "line_8"), 4, 2);
    g->addWidget(sunkenLine(w, "line_7"), 4, 3);
    g->addWidget(label(w, "label_21", QObject::tr("Z:")), 5, 0);
    sp_bottom = coordinateSpinAt(w, "sp_bottom", -1e9, 1e9);
    sp_top = coordinateSpinAt(w, "sp_top", -1e9, 1e9);
    g->addWidget(sp_bottom, 5, 2);
    g->addWidget(sp_top, 5, 3);
    g->addWidget(unitLabel(w, "metriclabel_6"), 5, 4);
    g->addWidget(label(w, "label_24", QObject::tr("Clipping:")), 6, 0);
    // The two clipping ranges stop 0.001 short of zero on either side, so the lower value stays
    // negative, the upper one positive, and the clipped slab keeps some thickness.
    sp_lower = coordinateSpinAt(w, "sp_lower", -1e6, -0.001, -1.0);
    sp_upper = coordinateSpinAt(w, "sp_upper", 0.001, 1e7, 1.0);
    sp_upper->setSingleStep(1.0);
    g->addWidget(sp_lower, 6, 2);
    g->addWidget(sp_upper, 6, 3);
    g->addWidget(unitLabel(w, "metriclabel_7"), 6, 4);
    g->addWidget(label(w, "label_22", QObject::tr("Angle:")), 7, 0);
    sp_angle = new QDoubleSpinBox(w);
    sp_angle->setObjectName(QStringLiteral("sp_angle"));
    sp_angle->setDecimals(4);
    // The range allows five full turns either way, so stepping by 45 degrees goes on past 360.
    sp_angle->setRange(-1800.0, 1800.0);
    sp_angle->setSingleStep(45.0);
    sp_angle->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    g->addWidget(sp_angle, 7, 2);
    g->addWidget(label(w, "label_25", QStringLiteral("[\u00b0]")), 7, 3);
    g->addWidget(label(w, "label_53", QObject::tr("Direction:")), 9, 0);
    pb_flip = nonDefaultButton(w, "pb_flip", QObject::tr("Flip"));
    pb_onesided = nonDefaultButton(w, "pb_onesided", QObject::tr("One Sided"));
    g->addWidget(pb_flip, 9, 2);
    g->addWidget(pb_onesided, 9, 3);
    g->addWidget(label(w, "label_26", QObject::tr("Align:")), 11, 0);
    pb_alignX = nonDefaultButton(w, "pb_alignX", QObject::tr("X-Axis"));
    pb_alignY = nonDefaultButton(w, "pb_alignY", QObject::tr("Y-Axis"));
    g->addWidget(pb_alignX, 11, 2);
    g->addWidget(pb_alignY, 11, 3);
    pb_stretch = nonDefaultButton(w, "pb_stretch", QObject::tr("Stretch"));
    // This button holds a state and reports it through toggled. The other buttons of the panel act
    // once when pressed.
    pb_stretch->setCheckable(true);
    g->addWidget(pb_stretch, 12, 2);
    g->setColumnStretch(2, 1);
    g->setColumnStretch(3, 1);

    // Group 2: processing.
    QGridLayout *grid = pagepattern::addGridSection(layout, scrollAreaWidgetContents, "t_process",
                                                    QObject::tr("Processing"), "w_process", "gridLayout_6", t_process,
                                                    w_process);
    const sheetpages::ProcessLabelNames processNames = {
        {"label_13", "label_14", "label_33", "label_29"},
        {"label_8", "label_9", "label_34", "label_27"},
        {"horizontalLayout", "horizontalLayout_2", "horizontalLayout_6", "horizontalLayout_5"},
        "horizontalLayout_3",
        "label_3",
    };
    // addGridSection above must come first, since w_process is the parent for these widgets. The
    // pointers copied below are second names for the same widgets, not further ones. The mix rows
    // are indexed 0 reflectivity, 1 colour, 2 shading and 3 indexed, and a new order in the
    // builder would silently swap these names.
    process = sheetpages::buildProcessGroup(grid, w_process, processNames);
    cb_resolution = process.resolution;
    sl_reflectivity = process.mixSlider[0];
    sp_reflectivity = process.mixSpin[0];
    sl_color = process.mixSlider[1];
    sp_color = process.mixSpin[1];
    sl_shading = process.mixSlider[2];
    sp_shading = process.mixSpin[2];
    sl_indexed = process.mixSlider[3];
    sp_indexed = process.mixSpin[3];
    sb_amplifying = process.amplifying;
    cb_radius = process.radius;
    cb_elevModel = process.elevation;

    // Group 3: delta colour map.
    grid = pagepattern::addGridSection(layout, scrollAreaWidgetContents, "t_process_delta",
                                       QObject::tr("Processing Delta"), "w_process_delta", "gridLayout_10",
                                       t_process_delta, w_process_delta);
    // As with the processing group, the four pointers below are second names for widgets held in
    // delta. The fill and write helpers receive delta itself.
    delta = sheetpages::buildDeltaGroup(grid, w_process_delta, "label_12", "label_2");
    cb_section_delta = delta.process;
    cr_map = delta.ramp;
    pb_colormapedit = delta.edit;
    sp_baseshift = delta.baseShift;

    // Group 4: PDF report.
    addPdfSection(layout, scrollAreaWidgetContents,
                  {"label_4", "label_28", "horizontalLayout_12", "horizontalLayout_11", true});
    cb_scaler = pdf.scaler;
    cb_grid = pdf.grid;

    // Group 5: scans.
    tv_cluster = pagepattern::addScanTreeSection(layout, scrollAreaWidgetContents, "verticalLayout_2", t_scans, w_scans);

    // Groups 6 and 7: CAD and files.
    addCadSection(layout, scrollAreaWidgetContents, 1);
    addFileSection(layout, scrollAreaWidgetContents, "label_38", true);

    // The expanding spacer takes the spare height, which keeps the groups together at the top when
    // some are folded.
    layout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    // The scroll area takes ownership of the contents here. This comes after the layout has been
    // filled, as a widget given to a scroll area should already have its layout.
    area->setWidget(scrollAreaWidgetContents);

    // The chain names widgets of the CAD and file groups, so it can only be built once those
    // sections exist.
    pagepattern::chainTabOrder({sp_ne_X,      sp_po_X,    sp_ne_Y,   sp_po_Y,       sp_LZ,           sp_UZ,
                                sp_Z,         pb_flip_layout, sp_leftX, sp_rightX,   sp_leftY,        sp_rightY,
                                sp_bottom,    sp_top,     sp_lower,  sp_upper,      sp_angle,        pb_flip,
                                pb_alignX,    pb_alignY,  pb_stretch, cb_resolution, sl_reflectivity, sp_reflectivity,
                                sl_color,     sp_color,   cb_radius, cb_backcolor,  cb_imgType,      cb_dxfunit,
                                cb_projection, le_file,   pb_file,   lw_fileselection});
}

// The list is built on the first call and kept for the life of the program, so the returned
// reference stays valid. updateView fills the exports from it and onPropertyChanged reads them
// back with it, which keeps both sides on the same ids.
const QList<int> &PropLayout::offeredExports()
{
    // The KMZ switch has no entry and is left as the element holds it.
    static const QList<int> ids = qvdefs::exportFormatIds(qvdefs::OFFER_LAYOUT_PAGE);
    return ids;
}

PropLayout::PropLayout(QWidget *parent) : PropertyBase(parent)
{
    // The form's pointers are null before this call, so the sections and connections below depend
    // on it.
    ui.setupUi(this);
    pagepattern::openSection(ui.t_param, ui.w_module, true);
    pagepattern::openSection(ui.t_process, ui.w_process, false);
    pagepattern::openSection(ui.t_process_delta, ui.w_process_delta, false);
    ui.openOutputSections();
    sheetpages::disableZeroRadius(ui.cb_radius);

    // One slot without parameters serves signals of different shapes. Qt drops the arguments a
    // slot does not take, so the slot reads the new value from the widget itself.
    const auto changed = &PropLayout::onPropertyChanged;
    // textActivated is emitted for a choice by the user and not for a change made by code. Filling
    // the layer combos therefore does not come back as an edit.
    connect(ui.cb_layerLayout, &QComboBox::textActivated, this, changed);
    for (QMetricDoubleSpinBox *field : {ui.sp_po_X, ui.sp_ne_X, ui.sp_po_Y, ui.sp_ne_Y, ui.sp_Z, ui.sp_LZ, ui.sp_UZ}) {
        // editingFinished comes on Enter or when the field loses the focus, not on each key. A
        // half-typed coordinate is thus not written, and a value stepped with the arrows is
        // written once the field is left.
        connect(field, &QAbstractSpinBox::editingFinished, this, changed);
    }
    connect(ui.pb_flip_layout, &QPushButton::pressed, this, changed);
    connect(ui.cb_layerSection, &QComboBox::textActivated, this, changed);
    // The list type is spelled out because sp_angle is a QDoubleSpinBox and the others are
    // QMetricDoubleSpinBox. A plain braced list cannot deduce one type from the two.
    for (QAbstractSpinBox *field : std::initializer_list<QAbstractSpinBox *>{
             ui.sp_leftX, ui.sp_leftY, ui.sp_rightX, ui.sp_rightY, ui.sp_lower, ui.sp_upper, ui.sp_bottom, ui.sp_top,
             ui.sp_angle}) {
        connect(field, &QAbstractSpinBox::editingFinished, this, changed);
    }
    for (QPushButton *b : {ui.pb_flip, ui.pb_onesided, ui.pb_alignX, ui.pb_alignY}) {
        connect(b, &QPushButton::pressed, this, changed);
    }
    // toggled is also emitted when code calls setChecked with a new state, which is why
    // fillSection blocks this button while it fills the panel.
    connect(ui.pb_stretch, &QPushButton::toggled, this, changed);
    sheetpages::connectProcessAndDelta(ui.process, ui.delta, this, changed);
    ui.connectOutputs(this, changed);
}

PropLayout::~PropLayout()
{
    // This gives up only the page's own share. The element lives on as long as something else
    // holds it.
    element.reset();
}

bool PropLayout::eventFilter(QObject *watched, QEvent *event)
{
    ui.writeCommentOnFocusOut(watched, event, element);
    // Returning false passes the event on, so the watched widget still handles its own loss of
    // focus.
    return false;
}

// Handle 3 is the left end of the section line and handle 2 the right end, while handles 4 and 5
// give the top and bottom heights. The element must be set, which updateView checks before it
// calls this.
void PropLayout::fillSection()
{
    // Filling must not look like an edit. A signal let through here would run onPropertyChanged,
    // which could write a half-filled panel back to the element.
    pagepattern::EditorBlocker blocked(ui.sp_leftX, ui.sp_leftY, ui.sp_rightX, ui.sp_rightY, ui.sp_lower,
                                       ui.sp_upper, ui.sp_top, ui.sp_bottom);
    blocked.block(ui.pb_stretch);
    blocked.block(ui.sp_angle);
    pagepattern::fillLayerCombo(ui.cb_layerSection, element->getCadLayer());
    ui.sp_leftX->setValue(coordinate(*element, 3, 0));
    ui.sp_leftY->setValue(coordinate(*element, 3, 1));
    ui.sp_rightX->setValue(coordinate(*element, 2, 0));
    ui.sp_rightY->setValue(coordinate(*element, 2, 1));
    // Bound 6 is shown with its sign turned and bound 7 as it is. Bounds of 0.5 and 2 appear as a
    // clipping from -0.5 to 2.
    ui.sp_lower->setValue(-element->getBoxBound(6));
    ui.sp_upper->setValue(element->getBoxBound(7));
    ui.sp_top->setValue(coordinate(*element, 4, 2));
    ui.sp_bottom->setValue(coordinate(*element, 5, 2));
    ui.pb_stretch->setChecked(element->isStretch());
    // The element keeps the angle in radians and the page shows degrees, so a quarter turn of
    // about 1.5708 reads 90. writeBox converts back.
    ui.sp_angle->setValue(qRadiansToDegrees(element->getBoxAngle()));
    // Aligning to an axis is offered only while the sheet is not stretched. The buttons follow the
    // stretch button at the next fill.
    ui.pb_alignX->setEnabled(!element->isStretch());
    ui.pb_alignY->setEnabled(!element->isStretch());
}

// Handles 2 and 3 change sides with the view: handle 2 is the positive X end seen from the top and
// the negative one seen from below. The swap keeps the negative end in the left field either way,
// and writeBox has to apply the same swap.
void PropLayout::fillLayout()
{
    pagepattern::EditorBlocker blocked(ui.sp_po_X, ui.sp_ne_X, ui.sp_po_Y, ui.sp_ne_Y, ui.sp_Z, ui.sp_LZ, ui.sp_UZ);
    pagepattern::fillLayerCombo(ui.cb_layerLayout, element->getCadLayer());
    const double z = coordinate(*element, 2, 2);
    const int direction = element->getViewDirection();
    if (direction == kTopView || direction == kBottomView) {
        const bool top = direction == kTopView;
        ui.sp_po_X->setValue(coordinate(*element, top ? 2 : 3, 0));
        ui.sp_ne_X->setValue(coordinate(*element, top ? 3 : 2, 0));
        ui.sp_po_Y->setValue(coordinate(*element, 4, 1));
        ui.sp_ne_Y->setValue(coordinate(*element, 5, 1));
        ui.sp_Z->setValue(z);
        // The bounds are distances from the centre height, and bound 6 points upwards in a top
        // view but downwards in a bottom view. With z 10, bound 6 at 2 and bound 7 at 3, a top
        // view shows 7 to 12 and a bottom view 8 to 13.
        ui.sp_LZ->setValue(z - element->getBoxBound(top ? 7 : 6));
        ui.sp_UZ->setValue(z + element->getBoxBound(top ? 6 : 7));
        ui.l_viewdir->setText(top ? QObject::tr("Top view") : QObject::tr("Bottom view"));
        return;
    }
    // Neither known direction applies, so the coordinate fields keep their old contents. The two
    // handles are logged to help trace the element, the user gets a message, and the page is
    // disabled so that the stale values cannot be edited.
    for (int handle : {3, 2}) {
        qDebug().nospace() << "PropLayout::updateView handle " << handle << ": [" << coordinate(*element, handle, 0)
                           << ", " << coordinate(*element, handle, 1) << ", " << coordinate(*element, handle, 2)
                           << "]";
    }
    StandardMessages::getInstance()->showMessage(kMessageLogicViolation, QApplication::activeWindow(),
                                                 {QStringLiteral("PropLayout::updateView")});
    qDebug() << " Unknown View for Layout";
    setEnabled(false);
}

void PropLayout::updateView(std::shared_ptr<Element> shown)
{
    // The cast gives null for a null pointer as well as for another kind of element. The page then
    // keeps its old contents, but edits have no effect because onPropertyChanged stops on a null
    // element.
    element = std::dynamic_pointer_cast<ElementBaseSection>(shown);
    if (!element) {
        return;
    }
    // A projection other than the section one is treated as a layout. fillLayout does the finer
    // check on the view direction.
    const bool section = element->getProjection() == kSectionProjection;
    ui.w_module_layout->setVisible(!section);
    ui.w_module_section->setVisible(section);

    // This undoes an earlier disabling by fillLayout. It has to come before the fill, or it would
    // cancel the disabling that the fill may ask for.
    setEnabled(true);
    pagepattern::enableContents(pagepattern::isEditable(*element), {ui.w_module, ui.w_process, ui.w_process_delta,
                                                                   ui.w_process_pdf, ui.w_cad, ui.w_file});
    if (section) {
        fillSection();
    } else {
        fillLayout();
    }

    sheetpages::fillProcessGroup(ui.process, *element);
    // The delta range runs from minus bound 7 to plus bound 6, so bounds of 0.5 and 2 give -2 to
    // 0.5. onPropertyChanged passes the same pair when it writes the group.
    sheetpages::fillDeltaGroup(ui.delta, *element, -element->getBoxBound(7), element->getBoxBound(6), true);
    sheetpages::fillPdfGroup(ui.pdf, *element);
    updateScanSelection(element);

    ui.fillOutputs(*element, offeredExports());
}

// The result says whether the sender belongs to the box, not whether a value changed. False sends
// the caller on to the next writer. Fields that describe one shape are written together, so an
// edit of one coordinate also stores its neighbours as the page shows them.
bool PropLayout::writeBox(const QObject *from)
{
    const cv::Mat_<double> identity = cv::Mat_<double>::eye(4, 4);
    if (from == ui.sp_po_X || from == ui.sp_ne_X || from == ui.sp_po_Y || from == ui.sp_ne_Y) {
        // This is the swap from fillLayout in reverse. In a top view the positive X goes to handle
        // 2 and the negative X to handle 3, otherwise the other way round.
        const bool top = element->getViewDirection() == kTopView;
        element->updateBox(kSectionProjection, identity, QPointF((top ? ui.sp_po_X : ui.sp_ne_X)->value(), 0.0), 2);
        element->updateBox(kSectionProjection, identity, QPointF((top ? ui.sp_ne_X : ui.sp_po_X)->value(), 0.0), 3);
        element->updateBox(kSectionProjection, identity, QPointF(0.0, ui.sp_po_Y->value()), 4);
        element->updateBox(kSectionProjection, identity, QPointF(0.0, ui.sp_ne_Y->value()), 5);
    } else if (from == ui.sp_Z) {
        // The front view point needs an X beside the height, so the centre's present X is passed
        // along with the new Z. An empty centre gives 0 instead of an access to a missing entry.
        const cv::Mat_<double> center = element->getBoxCenter();
        const double x = center.total() >= 1 ? center(0) : 0.0;
        element->updateBox(kFrontView, qvdefs::getProjectionMotion(kFrontView), QPointF(x, ui.sp_Z->value()), 1);
    } else if (from == ui.sp_LZ || from == ui.sp_UZ) {
        const double z = ui.sp_Z->value();
        const double lower = ui.sp_LZ->value();
        const double upper = ui.sp_UZ->value();
        // A height on or beyond the centre would give a half of zero or less, so that half becomes
        // 0.001 instead. With centre 5, lower 6 and upper 8, up is 3 and down is 0.001, and a
        // refill then shows the lower height as 4.999.
        const double up = upper > z ? upper - z : kThinnestHalf;
        const double down = lower < z ? z - lower : kThinnestHalf;
        // The bounds trade places with the view exactly as in fillLayout. Writing them without
        // this test would mirror the heights about the centre in one of the two views.
        if (element->getViewDirection() == kTopView) {
            element->setBoxBound(up, 6);
            element->setBoxBound(down, 7);
        } else {
            element->setBoxBound(down, 6);
            element->setBoxBound(up, 7);
        }
    } else if (from == ui.sp_leftX || from == ui.sp_leftY || from == ui.sp_rightX || from == ui.sp_rightY) {
        // The line ends are passed with the element's own projection and matrix, unlike the layout
        // corners, which go in with an identity matrix. Left is handle 3 and right is handle 2, as
        // fillSection reads them.
        const cv::Mat_<double> view = element->getLivesProjM();
        element->updateBox(element->getProjection(), view, QPointF(ui.sp_leftX->value(), ui.sp_leftY->value()), 3);
        element->updateBox(element->getProjection(), view, QPointF(ui.sp_rightX->value(), ui.sp_rightY->value()), 2);
    } else if (from == ui.sp_lower || from == ui.sp_upper) {
        element->setBoxBound(ui.sp_lower->value(), 6);
        element->setBoxBound(ui.sp_upper->value(), 7);
    } else if (from == ui.sp_bottom || from == ui.sp_top) {
        // In the front view the second coordinate is the height, so the top and bottom fields go
        // there with 0 as the first coordinate.
        const cv::Mat_<double> front = qvdefs::getProjectionMotion(kFrontView);
        element->updateBox(kFrontView, front, QPointF(0.0, ui.sp_top->value()), 4);
        element->updateBox(kFrontView, front, QPointF(0.0, ui.sp_bottom->value()), 5);
    } else if (from == ui.sp_angle) {
        element->setBoxAngle(qDegreesToRadians(ui.sp_angle->value()));
    } else if (from == ui.pb_alignX) {
        element->alignBox(1);
    } else if (from == ui.pb_alignY) {
        element->alignBox(2);
    } else if (from == ui.pb_stretch) {
        // toggled is emitted after the button has changed, so isChecked() already gives the new
        // state.
        element->setStretch(ui.pb_stretch->isChecked());
    } else if (from == ui.pb_flip_layout || from == ui.pb_flip) {
        element->flipDirection();
    } else if (from == ui.pb_onesided) {
        // Only bound 6 shrinks, to 0.001, and bound 7 keeps its depth. The refilled lower clipping
        // field then shows -0.001, the end of its range.
        element->setBoxBound(kThinnestHalf, 6);
    } else {
        return false;
    }
    return true;
}

// The status is reset only when browseOutputFile returns true. The caller goes on to updateModel
// in either case.
void PropLayout::browseLayoutFile()
{
    if (pagepattern::browseOutputFile(this, *element, *element, QObject::tr("Save Layout File"),
                                      QObject::tr("KVO file") + QStringLiteral(" (*.kvo)"), QStringLiteral(".kvo"),
                                      ui.le_file)) {
        // A new layout file means the sheet has not been made yet.
        element->setProcessStatus(0);
    }
}

void PropLayout::browsePdfFile()
{
    const QString answer = filechooser::saveFile(this, QObject::tr("Save PDF File"), element->getPdfFilePath(),
                                                 QObject::tr("PDF file") + QStringLiteral(" (*.pdf)"));
    // An empty answer leaves the stored PDF path as it was.
    if (answer.isEmpty()) {
        return;
    }
    sheetpages::storePdfFile(*element, answer, ui.le_file_pdf);
}

// This has to be reached through a signal, because sender() is null when the slot is called
// directly.
void PropLayout::onPropertyChanged()
{
    if (!element) {
        return;
    }
    const QObject *from = sender();
    const pagepattern::JobFields job = ui.jobFields(offeredExports());
    // The bounds are read before the chain starts. They are still current in writeDeltaGroup,
    // which is reached only after writeBox has declined the sender and so changed nothing.
    const double lower = -element->getBoxBound(7);
    const double upper = element->getBoxBound(6);

    // Both combos write the element's single layer, so one branch serves the two panels. In the
    // chain below an empty body means that the call in the condition has already done the writing.
    // The order matters, as the first match ends the search.
    if (from == ui.cb_layerLayout || from == ui.cb_layerSection) {
        if (!pagepattern::writeLayer(qobject_cast<QComboBox *>(const_cast<QObject *>(from)), *element)) {
            // When writeLayer returns false the model is not told of a change.
            return;
        }
    } else if (writeBox(from)) {
    } else if (sheetpages::writeProcessGroup(ui.process, from, this, *element)) {
    } else if (sheetpages::writeDeltaGroup(ui.delta, from, *element, lower, upper)) {
    } else if (sheetpages::writePdfGroup(ui.pdf, from, this, *element)) {
    } else if (from == ui.cb_backcolor) {
        sheetpages::writeBackground(*element, ui.cb_backcolor->currentIndex(), false);
    } else if (from == ui.cb_imgType) {
        sheetpages::writeImageFormat(*element, ui.cb_imgType->currentIndex());
    } else if (from == ui.cb_dxfunit) {
        // The unit is tested ahead of the general job fields only to log it. The write itself is
        // the same call as in the next branch.
        qDebug() << "Layout: DXFUnit changed: " << ui.cb_dxfunit->currentIndex();
        pagepattern::writeJobField(job, from, *element);
    } else if (pagepattern::writeJobField(job, from, *element)) {
    } else if (from == ui.pb_file) {
        browseLayoutFile();
    } else if (from == ui.pb_file_pdf) {
        browsePdfFile();
    } else {
        qDebug() << " Unknown sender";
        // An unrecognised sender leaves without updating the model, since nothing was written.
        return;
    }
    // This comes last so that the model receives the element with the new value already in it.
    pagepattern::updateModel(element);
}

/*
 * Builds the distance page and keeps its editors and one distance element in step. updateView
 * shows the end points in sheet coordinates and derives the delta from the numbers just shown.
 * onPropertyChanged goes by the sending widget: a moved end point is carried back into space by
 * writePoint, while colour, layer and font have branches of their own and the remaining editors
 * lead to writeFlags. An end point is kept in two forms, in space and as projected on the sheet,
 * and both have to be written together.
 */
#include "pages/PropDist.h"

#include "pages/PageHelpers.h"
#include "pages/PagePattern.h"
#include "pages/PageSections.h"

#include "defs/ElementTypes.h"
#include "expander/QExpanderWidget.h"
#include "widgets/FormBuilders.h"
#include "widgets/QMetricDoubleSpinBox.h"
#include "widgets/QMetricLabel.h"

#include "elements/annotation/ElementDist.h"
#include "geometry/Motions.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFont>
#include <QGridLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QSpinBox>
#include <QVBoxLayout>
#include <QtMath>

namespace {

// Mask of the three line styles. They exclude one another, so writeFlags clears the whole mask
// before it sets the chosen style.
constexpr int kLineTypeBits = ElementDist::DISTLINESOLID | ElementDist::DISTLINEDASHDOT | ElementDist::DISTLINEDOT;

// A homogeneous 4x1 point, or the origin when the element holds none.
cv::Mat_<double> pointOrOrigin(const cv::Mat_<double> &point)
{
    // Four values in a row or a column both come out as a 4x1 column, which the product with a 4x4
    // motion needs. The clone gives the caller its own data, as reshape alone would still share
    // the element's matrix.
    if (point.total() == 4) {
        return point.reshape(1, 4).clone();
    }
    return (cv::Mat_<double>(4, 1) << 0.0, 0.0, 0.0, 1.0);
}

QPointF sheetXY(const cv::Mat_<double> &point)
{
    // Fewer than two values give (0, 0), so an element without a projected point can still be
    // shown.
    return point.total() >= 2 ? QPointF(point(0), point(1)) : QPointF();
}

} // namespace

void PropDistForm::setupUi(QScrollArea *area)
{
    const pagepattern::SketchFormHead head = pagepattern::beginSketchForm(
        area, "PropDistForm", QObject::tr("Dist Parameter"), scrollAreaWidgetContents, t_param, w_module, cb_cadLayer);
    QVBoxLayout *verticalLayout = head.layout;
    QGridLayout *grid = head.grid;
    QWidget *w = w_module;
    // Counting starts at 1 because beginSketchForm has already made the layer combo at the head of
    // this grid.
    int row = 1;

    grid->addWidget(new QLabel(QObject::tr("Start 2d:"), w), row, 0);
    sp_sX = pagepattern::makeCoordinateSpin(w, "sp_sX", -1000000000.0, 1000000000.0);
    sp_sY = pagepattern::makeCoordinateSpin(w, "sp_sY", -1000000000.0, 100000000.0);
    metriclabel = unitLabel(w, "metriclabel");
    grid->addWidget(sp_sX, row, 1);
    grid->addWidget(sp_sY, row, 2);
    grid->addWidget(metriclabel, row++, 3);

    grid->addWidget(new QLabel(QObject::tr("End 2d:"), w), row, 0);
    sp_eX = pagepattern::makeCoordinateSpin(w, "sp_eX", -1000000000.0, 1000000000.0);
    sp_eY = pagepattern::makeCoordinateSpin(w, "sp_eY", -1000000000.0, 100000000.0);
    metriclabel_2 = unitLabel(w, "metriclabel_2");
    grid->addWidget(sp_eX, row, 1);
    grid->addWidget(sp_eY, row, 2);
    grid->addWidget(metriclabel_2, row++, 3);

    grid->addWidget(new QLabel(QObject::tr("Delta 2d:"), w), row, 0);
    sp_dX = pagepattern::makeCoordinateSpin(w, "sp_dX", -1000000000.0, 1000000000.0);
    sp_dY = pagepattern::makeCoordinateSpin(w, "sp_dY", -1000000000.0, 1000000000.0);
    sp_dX->setWrapping(false);
    sp_dY->setWrapping(false);
    sp_dX->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    sp_dY->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    metriclabel_4 = unitLabel(w, "metriclabel_4");
    grid->addWidget(sp_dX, row, 1);
    grid->addWidget(sp_dY, row, 2);
    grid->addWidget(metriclabel_4, row++, 3);

    grid->addWidget(new QLabel(QObject::tr("Angle 2d:"), w), row, 0);
    sp_angle = new QDoubleSpinBox(w);
    sp_angle->setObjectName(QStringLiteral("sp_angle"));
    sp_angle->setDecimals(5);
    sp_angle->setRange(-360.0, 360.0);
    sp_angle->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    sp_angle->setMinimumWidth(60);
    grid->addWidget(sp_angle, row, 1);
    grid->addWidget(new QLabel(QStringLiteral("[\u00b0]"), w), row++, 3);

    auto *distLabel = new QLabel(QObject::tr("Distance:"), w);
    QFont bold = distLabel->font();
    bold.setBold(true);
    distLabel->setFont(bold);
    grid->addWidget(distLabel, row, 0);
    sp_dist = new QMetricDoubleSpinBox(w);
    sp_dist->setObjectName(QStringLiteral("sp_dist"));
    // The length is a result of the two end points, so its field is for display and has no
    // connection to onPropertyChanged.
    sp_dist->setReadOnly(true);
    sp_dist->setEnabled(false);
    sp_dist->setDecimals(4);
    sp_dist->setMinimum(0.0);
    sp_dist->setMaximum(100000000.0);
    sp_dist->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    sp_dist->setButtonSymbols(QAbstractSpinBox::NoButtons);
    sp_dist->setMinimumWidth(60);
    metriclabel_3 = unitLabel(w, "metriclabel_3");
    grid->addWidget(sp_dist, row, 1);
    grid->addWidget(metriclabel_3, row++, 3);

    grid->addWidget(new QLabel(QObject::tr("Flags:"), w), row, 0);
    cb_distlinetype = new QComboBox(w);
    cb_distlinetype->setObjectName(QStringLiteral("cb_distlinetype"));
    cb_distlinetype->addItems(
        {QObject::tr("DashDot Line"), QObject::tr("Solid Line"), QObject::tr("Dotted Line")});
    grid->addWidget(cb_distlinetype, row++, 1, 1, 2);
    // The pointer is taken by reference so that the form's member itself is set. The shared row
    // counter moves on with each call, which makes the order of the calls the order on the page.
    const auto addCheck = [&](QCheckBox *&box, const char *name, const QString &text, bool checked) {
        box = new QCheckBox(text, w);
        box->setObjectName(QLatin1String(name));
        box->setChecked(checked);
        grid->addWidget(box, row++, 1, 1, 2);
    };
    addCheck(cb_disttext, "cb_disttext", QObject::tr("Distancetext"), true);
    addCheck(cb_distmarkers, "cb_distmarkers", QObject::tr("Endpoint Markers"), true);
    addCheck(cb_distsarrow, "cb_distsarrow", QObject::tr("Startarrow"), false);
    addCheck(cb_distearrow, "cb_distearrow", QObject::tr("Endarrow"), false);

    grid->addWidget(new QLabel(QObject::tr("FontSize:"), w), row, 0);
    sp_textfontsize = pagepattern::makeFontSizeSpin(w, 11);
    grid->addWidget(sp_textfontsize, row++, 1);

    pagepattern::addColourRow(grid, row++, w, "pb_distlinecolor", "sp_distlineopacity", pb_distlinecolor,
                              sp_distlineopacity);

    // The x and y columns share the width.
    grid->setColumnStretch(1, 1);
    grid->setColumnStretch(2, 1);
    verticalLayout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    area->setWidget(scrollAreaWidgetContents);
}

PropDist::PropDist(QWidget *parent) : PropertyBase(parent)
{
    ui.setupUi(this);
    pagepattern::openSection(ui.t_param, ui.w_module, true);
    // textActivated comes from a choice by the user, not from filling the combo in code, so
    // updateView can refill the layers without writing one back.
    connect(ui.cb_cadLayer, &QComboBox::textActivated, this, &PropDist::onPropertyChanged);
    for (QMetricDoubleSpinBox *field : {ui.sp_sX, ui.sp_sY, ui.sp_eX, ui.sp_eY}) {
        connect(field, &QAbstractSpinBox::editingFinished, this, &PropDist::onPropertyChanged);
    }
    for (QCheckBox *box : {ui.cb_disttext, ui.cb_distmarkers, ui.cb_distsarrow, ui.cb_distearrow}) {
        connect(box, &QCheckBox::toggled, this, &PropDist::onPropertyChanged);
    }
    connect(ui.cb_distlinetype, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &PropDist::onPropertyChanged);
    connect(ui.pb_distlinecolor, &QPushButton::pressed, this, &PropDist::onPropertyChanged);
    connect(ui.sp_distlineopacity, QOverload<int>::of(&QSpinBox::valueChanged), this, &PropDist::onPropertyChanged);
    connect(ui.sp_textfontsize, QOverload<int>::of(&QSpinBox::valueChanged), this, &PropDist::onPropertyChanged);
}

PropDist::~PropDist()
{
    element.reset();
}

bool PropDist::liesOnScan() const
{
    // Without an element, or for an element without a parent, the answer is false.
    const auto parent = element ? element->getParent() : nullptr;
    return parent && parent->getType() == qvdefs::TYPE_SCAN;
}

void PropDist::updateView(std::shared_ptr<Element> newElement)
{
    // The cast gives null for a null pointer or another kind of element. The page then holds
    // nothing and leaves its editors as they are.
    element = std::dynamic_pointer_cast<ElementDist>(newElement);
    if (!element) {
        return;
    }
    pagepattern::fillLayerCombo(ui.cb_cadLayer, element->getCadLayer());

    // A distance measured on a scan keeps the points it was measured at.
    const bool editable = !liesOnScan();
    for (QWidget *field : std::initializer_list<QWidget *>{ui.sp_sX, ui.sp_sY, ui.sp_eX, ui.sp_eY, ui.sp_dX, ui.sp_dY,
                                                           ui.sp_angle}) {
        field->setEnabled(editable);
    }

    // The end points must be shown first, as the delta below is read from these four fields. With
    // a start of (2, 3) and an end of (5, 7) the delta becomes (3, 4).
    pagepattern::showPoint(ui.sp_sX, ui.sp_sY, sheetXY(element->getStartPointProj()), *element);
    pagepattern::showPoint(ui.sp_eX, ui.sp_eY, sheetXY(element->getEndPointProj()), *element);

    // setChecked and setCurrentIndex emit signals that are connected to onPropertyChanged.
    // Unblocked, the first box to change would run writeFlags while the other boxes still show the
    // previous element, and that mixture would be stored in the new one.
    pagepattern::EditorBlocker blocked(ui.sp_dX, ui.sp_dY, ui.sp_dist, ui.sp_angle, ui.cb_distlinetype,
                                       ui.cb_disttext, ui.cb_distmarkers, ui.cb_distsarrow);
    blocked.block(ui.cb_distearrow);
    ui.sp_dX->setValue(ui.sp_eX->value() - ui.sp_sX->value());
    ui.sp_dY->setValue(ui.sp_eY->value() - ui.sp_sY->value());
    ui.sp_dist->setValue(element->getLength());
    // The element keeps the angle in radians and the field shows degrees: 1.5708 appears as about
    // 90.
    ui.sp_angle->setValue(qRadiansToDegrees(element->getAngle()));

    const int flags = element->getFlags();
    // The bits are tested in a fixed order, so the first match decides. The combo indices 0, 1 and
    // 2 must stay in line with the items added in setupUi and with the switch in writeFlags.
    if (flags & ElementDist::DISTLINEDASHDOT) {
        ui.cb_distlinetype->setCurrentIndex(0);
    } else if (flags & ElementDist::DISTLINESOLID) {
        ui.cb_distlinetype->setCurrentIndex(1);
    } else if (flags & ElementDist::DISTLINEDOT) {
        ui.cb_distlinetype->setCurrentIndex(2);
    }
    ui.cb_disttext->setChecked(flags & ElementDist::DISTTEXT);
    ui.cb_distmarkers->setChecked(flags & ElementDist::DISTMARKER);
    ui.cb_distsarrow->setChecked(flags & ElementDist::DISTARROWSTART);
    ui.cb_distearrow->setChecked(flags & ElementDist::DISTARROWEND);

    pagepattern::fillColour(ui.pb_distlinecolor, ui.sp_distlineopacity, element->getLineColor(),
                            pagepattern::OpacityShown::Rounded);
    pagepattern::fillFontSize(ui.sp_textfontsize, element->getFont());
}

// Moves one end point to the x and y typed in its fields. The space point is taken into the sheet
// by the motion, gets the new pair there and is taken back by the inverse motion. The caller must
// make sure that an element is set and that it does not lie on a scan.
void PropDist::writePoint(bool start)
{
    const QPointF sheet = start ? pagepattern::readPoint(ui.sp_sX, ui.sp_sY, *element)
                                : pagepattern::readPoint(ui.sp_eX, ui.sp_eY, *element);
    const cv::Mat_<double> motion = sheetMotion(*element);
    const cv::Mat_<double> space = pointOrOrigin(start ? element->getStartPoint() : element->getEndPoint());
    // The depth of the point in the sheet stays; only the shown pair moves.
    cv::Mat_<double> q = motion * space;
    // With an identity motion, a space point (1, 2, 3, 1) and the typed pair (5, 6), q becomes (5,
    // 6, 3, 1) and so does the point in space. q is a fresh product, so changing it leaves the
    // element's own matrix alone.
    q(0) = sheet.x();
    q(1) = sheet.y();
    const cv::Mat_<double> moved = cv::getInverseMotion(motion, false) * q;
    if (start) {
        // Both forms are stored: updateView shows the projected point, while the next call of
        // writePoint starts from the one in space. Setting one alone would let them drift apart.
        element->setStartPointProj(q);
        element->setStartPoint(moved);
    } else {
        element->setEndPointProj(q);
        element->setEndPoint(moved);
    }
}

// Starts from the element's present flags, so bits that this page does not show survive. If the
// element has the marker bit and a solid line, and the combo is at index 2, the result keeps the
// marker and has the dotted bit in place of the solid one.
void PropDist::writeFlags()
{
    int flags = element->getFlags();
    const auto put = [&flags](int bit, bool on) { flags = on ? flags | bit : flags & ~bit; };
    put(ElementDist::DISTMARKER, ui.cb_distmarkers->isChecked());
    put(ElementDist::DISTTEXT, ui.cb_disttext->isChecked());
    put(ElementDist::DISTARROWSTART, ui.cb_distsarrow->isChecked());
    put(ElementDist::DISTARROWEND, ui.cb_distearrow->isChecked());
    flags &= ~kLineTypeBits;
    switch (ui.cb_distlinetype->currentIndex()) {
    case 0: flags |= ElementDist::DISTLINEDASHDOT; break;
    case 1: flags |= ElementDist::DISTLINESOLID; break;
    case 2: flags |= ElementDist::DISTLINEDOT; break;
    // With no line type selected the index is -1, and no style bit is set.
    default: break;
    }
    element->setFlags(flags);
}

// Handles the signals of the whole page. A direct call has no sender and goes straight to
// updateModel.
void PropDist::onPropertyChanged()
{
    QObject *from = sender();
    if (element && from) {
        // The check repeats the lock from updateView, so a signal from a coordinate field cannot
        // move the points of a distance on a scan. A point field is not named in the chain below
        // and therefore also passes through writeFlags, which writes the state of the boxes once
        // more.
        if (!liesOnScan()) {
            if (from == ui.sp_sX || from == ui.sp_sY) {
                writePoint(true);
            } else if (from == ui.sp_eX || from == ui.sp_eY) {
                writePoint(false);
            }
        }
        QColor colour;
        if (from == ui.pb_distlinecolor || from == ui.sp_distlineopacity) {
            // The button and the opacity field share this path. The colour is stored when
            // changeColour reports true; otherwise the element keeps its own.
            if (pagepattern::changeColour(from, this, ui.pb_distlinecolor, ui.sp_distlineopacity, colour)) {
                element->setLineColor(colour);
            }
        } else if (from == ui.cb_cadLayer) {
            // When no layer was written, the slot ends here and the model is not updated.
            if (!pagepattern::writeLayer(ui.cb_cadLayer, *element)) {
                return;
            }
        } else if (from == ui.sp_textfontsize) {
            element->setFont(pagepattern::fontOfSize(ui.sp_textfontsize->value()));
        } else {
            writeFlags();
        }
    }
    pagepattern::updateModel(element);
}

/*
 * Runs the page of a height point: one point is edited through the fields, while the buttons work
 * on many. Edits and button presses meet in onPropertyChanged, which goes by sender() and ends in
 * updateModel unless an action has nothing to report or has removed points. New points, whether
 * imported or laid out as a raster, take the shown point as their pattern, get numbers that are
 * free in the project and are added to the parent sheet. Elevations come from layoutelevation,
 * which the page calls with the path of the sheet's layout.
 */
#include "pages/PropHP.h"

#include "mvc/ProjectAccess.h"
#include "pages/PagePattern.h"
#include "pages/PageSections.h"

#include "ProjectManager.h"
#include "QvpFileHandler.h"
#include "controller/MVCController2d.h"
#include "dialogs/CoordFileImportDialog.h"
#include "expander/QExpanderWidget.h"
#include "mdi/QCustomMdiSubWindow.h"
#include "messages/ModalAnswer.h"
#include "messages/QuestionMessage.h"
#include "messages/StandardMessages.h"
#include "messages/StandardMessagesHelper.h"
#include "mvc/MVCModelBase.h"
#include "strategies/HPStrategy.h"
#include "strategies/LayoutElevation.h"
#include "widgets/QFileTypeSelection.h"
#include "widgets/QMetricDoubleSpinBox.h"
#include "widgets/QMetricLabel.h"

#include "config/ConfigFileHandler.h"
#include "defs/ElementTypes.h"
#include "defs/ExportTypes.h"
#include "elements/ElementBaseSection.h"
#include "elements/annotation/ElementHeightPoint.h"
#include "elements/annotation/HeightPointGeometry.h"
#include "export/HeightPointExport.h"
#include "geometry/PointsAndLines.h"
#include "layout/KvoFileHandler.h"

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpacerItem>
#include <QSpinBox>
#include <QVBoxLayout>
#include <QtMath>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Bit in the element flags behind the multiview box. updateView reads it from the shown point, and
// onPropertyChanged sets or clears it on all height points.
constexpr int kMultiview = 0x80;
// A raster of exactly 1000 points is built without a question; 1001 points bring up the dialog.
constexpr int kAskAbove = 1000;
constexpr int kImportLimit = 1000;
// The value under this key is in metres, although the field on the page shows centimetres.
const char *const kInterpolationKey = "Sketch_PointInterpolation";

// Covers the height points of the whole project, not just those of the shown sheet. Without a
// project model the list is empty, so callers can loop over it unchecked.
QList<std::shared_ptr<Element>> allHeightPoints()
{
    MVCModelBase *model = projectModel();
    return model ? model->getElementsOfType(qvdefs::TYPE_HEIGHTPOINT) : QList<std::shared_ptr<Element>>();
}

QList<qint64> freeNumbersOfProject(qint64 first, int count)
{
    return heightpoint::freeNumbers(allHeightPoints(), first, count);
}

} // namespace

// --- Form ------------------------------------------------------------------

void PropHPForm::setupUi(QScrollArea *area)
{
    QVBoxLayout *verticalLayout = pagepattern::beginForm(area, "PropHPForm", scrollAreaWidgetContents);
    QGridLayout *grid = pagepattern::addGridSection(verticalLayout, scrollAreaWidgetContents, "t_param",
                                                    QObject::tr("3D-Points Parameter"), "w_module", "gridLayout",
                                                    t_param, w_module);
    QWidget *w = w_module;
    grid->addWidget(new QLabel(QObject::tr("Layer:"), w), 0, 0);
    cb_cadLayer = pagepattern::makeLayerCombo(w);
    grid->addWidget(cb_cadLayer, 0, 1);
    grid->addWidget(new QLabel(QObject::tr("Point ID:"), w), 2, 0);
    le_pointidentifier = new QLineEdit(QStringLiteral("1"), w);
    le_pointidentifier->setObjectName(QStringLiteral("le_pointidentifier"));
    le_pointidentifier->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(le_pointidentifier, 2, 1);
    grid->addWidget(new QLabel(QObject::tr("Point number:"), w), 3, 0);
    sp_pointnumber = new QSpinBox(w);
    sp_pointnumber->setObjectName(QStringLiteral("sp_pointnumber"));
    sp_pointnumber->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    sp_pointnumber->setRange(-100000000, 100000000);
    sp_pointnumber->setValue(1);
    sp_pointnumber->setKeyboardTracking(false);
    grid->addWidget(sp_pointnumber, 3, 1);

    // Each entry holds the address of a form member, so the loop can create the field and store it
    // in the right pointer. The three entries fill rows 4 to 6; a fourth would collide with the
    // mean area in row 7.
    const struct {
        const char *label;
        const char *name;
        double minimum;
        double maximum;
        QMetricDoubleSpinBox **field;
    } coordinates[] = {
        {"X:", "sp_pointX", -1000000000.0, 1000000000.0, &sp_pointX},
        {"Y:", "sp_pointY", -100000000.0, 100000000.0, &sp_pointY},
        {"Z:", "sp_pointZ", -100000000.0, 100000000.0, &sp_pointZ},
    };
    int row = 4;
    for (const auto &c : coordinates) {
        grid->addWidget(new QLabel(QObject::tr(c.label), w), row, 0);
        QMetricDoubleSpinBox *field = pagepattern::makeCoordinateSpin(w, c.name, c.minimum, c.maximum);
        field->setDecimals(4);
        // With keyboard tracking off, typing does not report every intermediate number.
        field->setKeyboardTracking(false);
        *c.field = field;
        grid->addWidget(field, row, 1);
        grid->addWidget(new QMetricLabel(w), row, 2);
        ++row;
    }
    grid->addWidget(new QLabel(QObject::tr("Mean area:"), w), 7, 0);
    sb_pointinterpolation = new QDoubleSpinBox(w);
    sb_pointinterpolation->setObjectName(QStringLiteral("sb_pointinterpolation"));
    sb_pointinterpolation->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    sb_pointinterpolation->setDecimals(1);
    sb_pointinterpolation->setRange(0.0, 100000.0);
    grid->addWidget(sb_pointinterpolation, 7, 1);
    grid->addWidget(new QLabel(QStringLiteral("[cm]"), w), 7, 2);
    pb_project2elev = new QPushButton(QObject::tr("Update elevation"), w);
    pb_project2elev->setObjectName(QStringLiteral("pb_project2elev"));
    grid->addWidget(pb_project2elev, 8, 1);
    pb_deleteall = new QPushButton(QObject::tr("Delete all"), w);
    pb_deleteall->setObjectName(QStringLiteral("pb_deleteall"));
    grid->addWidget(pb_deleteall, 12, 1);
    grid->addWidget(new QLabel(QObject::tr("Multiview:"), w), 14, 0);
    cb_multiview = new QCheckBox(QString(), w);
    cb_multiview->setObjectName(QStringLiteral("cb_multiview"));
    grid->addWidget(cb_multiview, 14, 1);

    QGridLayout *pgrid = pagepattern::addGridSection(verticalLayout, scrollAreaWidgetContents, "t_process",
                                                     QObject::tr("Processing"), "w_process", "gridLayout_2",
                                                     t_process, w_process);
    QWidget *p = w_process;
    auto *rasterLabel = new QLabel(QObject::tr("Raster:"), p);
    rasterLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    pgrid->addWidget(rasterLabel, 0, 0);
    cb_useOrigin = new QCheckBox(QObject::tr("Use origin point"), p);
    cb_useOrigin->setObjectName(QStringLiteral("cb_useOrigin"));
    pgrid->addWidget(cb_useOrigin, 0, 2, 1, 2);
    pgrid->addWidget(new QLabel(QStringLiteral("U"), p), 1, 2);
    pgrid->addWidget(new QLabel(QStringLiteral("V"), p), 1, 3);
    pgrid->addWidget(new QLabel(QObject::tr("Startposition:"), p), 2, 0);
    sp_leftX = pagepattern::makeCoordinateSpin(p, "sp_leftX", -9900000.0, 9900000.0);
    sp_leftY = pagepattern::makeCoordinateSpin(p, "sp_leftY", -9900000.0, 9900000.0);
    pgrid->addWidget(sp_leftX, 2, 2);
    pgrid->addWidget(sp_leftY, 2, 3);
    pgrid->addWidget(new QMetricLabel(p), 2, 4);
    pgrid->addWidget(new QLabel(QObject::tr("Endposition:"), p), 3, 0);
    sp_rightX = pagepattern::makeCoordinateSpin(p, "sp_rightX", -9900000.0, 9900000.0);
    sp_rightY = pagepattern::makeCoordinateSpin(p, "sp_rightY", -9900000.0, 9900000.0);
    pgrid->addWidget(sp_rightX, 3, 2);
    pgrid->addWidget(sp_rightY, 3, 3);
    pgrid->addWidget(new QMetricLabel(p), 3, 4);
    pgrid->addWidget(new QLabel(QObject::tr("Step:"), p), 4, 0);
    sb_raster = new QMetricDoubleSpinBox(p);
    sb_raster->setObjectName(QStringLiteral("sb_raster"));
    sb_raster->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Decimals first: the limits of a double spin box are rounded to them, and the minimum of
    // 0.001 would not survive two decimals. That minimum matters, because createRasterPoints
    // divides by the step.
    sb_raster->setDecimals(4);
    sb_raster->setMinimum(0.001);
    sb_raster->setMaximum(99.99);
    sb_raster->setValue(5.0);
    pgrid->addWidget(sb_raster, 4, 2);
    pgrid->addWidget(new QMetricLabel(p), 4, 3);
    pgrid->addWidget(new QLabel(QObject::tr("Angle:"), p), 5, 0);
    sb_angle = new QDoubleSpinBox(p);
    sb_angle->setObjectName(QStringLiteral("sb_angle"));
    sb_angle->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    sb_angle->setDecimals(4);
    sb_angle->setRange(-360.0, 360.0);
    sb_angle->setValue(0.0);
    pgrid->addWidget(sb_angle, 5, 2);
    pgrid->addWidget(new QLabel(QStringLiteral("[\u00b0]"), p), 5, 3);
    pb_createraster = new QPushButton(QObject::tr("Create raster"), p);
    pb_createraster->setObjectName(QStringLiteral("pb_createraster"));
    pgrid->addWidget(pb_createraster, 6, 2, 1, 2);

    QGridLayout *cgrid = pagepattern::addGridSection(verticalLayout, scrollAreaWidgetContents, "t_CAD",
                                                     QObject::tr("CAD"), "w_cad", "gridLayout_3", t_CAD, w_cad);
    cgrid->addWidget(new QLabel(QObject::tr("Export Unit:"), w_cad), 0, 0);
    cb_dxfunit = pagepattern::makeUnitCombo(w_cad);
    cgrid->addWidget(cb_dxfunit, 0, 1);
    cgrid->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum), 0, 2);

    QGridLayout *fgrid = pagepattern::addGridSection(verticalLayout, scrollAreaWidgetContents, "t_file",
                                                     QObject::tr("File"), "w_file", "gridLayout_4", t_file, w_file);
    QWidget *f = w_file;
    pb_import = new QPushButton(QObject::tr("Import points"), f);
    pb_import->setObjectName(QStringLiteral("pb_import"));
    fgrid->addWidget(pb_import, 0, 1);
    auto *optionsLabel = new QLabel(QObject::tr("Export options:"), f);
    optionsLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    fgrid->addWidget(optionsLabel, 2, 0);
    auto *options = new QVBoxLayout();
    cb_writeidentifier = new QCheckBox(QObject::tr("Point ID"), f);
    cb_writeidentifier->setObjectName(QStringLiteral("cb_writeidentifier"));
    cb_writePointNumber = new QCheckBox(QObject::tr("Point number"), f);
    cb_writePointNumber->setObjectName(QStringLiteral("cb_writePointNumber"));
    cb_onlyValid = new QCheckBox(QObject::tr("Valid only"), f);
    cb_onlyValid->setObjectName(QStringLiteral("cb_onlyValid"));
    options->addWidget(cb_writeidentifier);
    options->addWidget(cb_writePointNumber);
    options->addWidget(cb_onlyValid);
    fgrid->addLayout(options, 2, 1);
    fgrid->addWidget(new QLabel(QObject::tr("Points:"), f), 3, 0);
    // The sign is a placeholder until updateView writes the number of points.
    l_numPointsToExport = new QLabel(QStringLiteral("#"), f);
    l_numPointsToExport->setObjectName(QStringLiteral("l_numPointsToExport"));
    fgrid->addWidget(l_numPointsToExport, 3, 1);
    pb_exportHP = new QPushButton(QObject::tr("Export points"), f);
    pb_exportHP->setObjectName(QStringLiteral("pb_exportHP"));
    fgrid->addWidget(pb_exportHP, 4, 1);
    auto *exportsLabel = new QLabel(QObject::tr("Exports:"), f);
    exportsLabel->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    fgrid->addWidget(exportsLabel, 5, 0);
    lw_fileselection = new QFileTypeSelection(f);
    lw_fileselection->setObjectName(QStringLiteral("lw_fileselection"));
    lw_fileselection->setMinimumHeight(80);
    lw_fileselection->setFrameShape(QFrame::NoFrame);
    lw_fileselection->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
    lw_fileselection->setSelectionMode(QAbstractItemView::MultiSelection);
    fgrid->addWidget(lw_fileselection, 5, 1);

    verticalLayout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    // The sequence of this list is the tab sequence. The loop starts at 1 because it links each
    // widget to the one before it, so a new field needs just one more entry in its place.
    const QList<QWidget *> order = {le_pointidentifier, sp_pointnumber, sp_pointX,          sp_pointY,
                                    sp_pointZ,          sb_pointinterpolation, pb_deleteall, cb_multiview,
                                    cb_useOrigin,       sp_leftX,        sp_leftY,           sp_rightX,
                                    sp_rightY,          sb_raster,       sb_angle,           pb_createraster,
                                    cb_dxfunit,         pb_import,       cb_writeidentifier, cb_writePointNumber,
                                    cb_onlyValid,       pb_exportHP,     lw_fileselection};
    for (int i = 1; i < order.size(); ++i) {
        QWidget::setTabOrder(order[i - 1], order[i]);
    }
    area->setWidget(scrollAreaWidgetContents);
}

// --- Page ------------------------------------------------------------------

PropHP::PropHP(QWidget *parent) : PropertyBase(parent)
{
    ui.setupUi(this);
    pagepattern::openSection(ui.t_param, ui.w_module, true);
    pagepattern::openSection(ui.t_process, ui.w_process, false);
    pagepattern::openSection(ui.t_CAD, ui.w_cad, false);
    pagepattern::openSection(ui.t_file, ui.w_file, true);

    // textActivated reports a choice by the user and stays quiet when updateView refills the layer
    // combo.
    connect(ui.cb_cadLayer, &QComboBox::textActivated, this, &PropHP::onPropertyChanged);
    for (QAbstractSpinBox *field : std::initializer_list<QAbstractSpinBox *>{
             ui.sp_pointX, ui.sp_pointY, ui.sp_pointZ, ui.sb_pointinterpolation}) {
        connect(field, &QAbstractSpinBox::editingFinished, this, &PropHP::onPropertyChanged);
    }
    connect(ui.le_pointidentifier, &QLineEdit::editingFinished, this, &PropHP::onPropertyChanged);
    // valueChanged also comes from setValue in code, which is why updateView blocks this field
    // while filling it.
    connect(ui.sp_pointnumber, QOverload<int>::of(&QSpinBox::valueChanged), this, &PropHP::onPropertyChanged);
    connect(ui.cb_multiview, &QCheckBox::toggled, this, &PropHP::onPropertyChanged);
    // The unit has no branch of its own in onPropertyChanged; a change there just reaches
    // updateModel. onExport reads the combo when the files are written.
    connect(ui.cb_dxfunit, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &PropHP::onPropertyChanged);
    for (QPushButton *button :
         {ui.pb_createraster, ui.pb_import, ui.pb_exportHP, ui.pb_project2elev, ui.pb_deleteall}) {
        connect(button, &QPushButton::pressed, this, &PropHP::onPropertyChanged);
    }
    // Also without a branch in the slot. The box is read by updateView for the number of points
    // and by onExport for the choice of points.
    connect(ui.cb_onlyValid, &QCheckBox::stateChanged, this, &PropHP::onPropertyChanged);

    // The formats written besides the XYZ file; the keys are only read here.
    auto config = ConfigFileHandler::getInstance();
    ui.lw_fileselection->enableType(qvdefs::EXPORT_DWG, true, true);
    ui.lw_fileselection->enableType(qvdefs::EXPORT_DXF, config->getBool(QStringLiteral("WriteDXF"), true), true);
    ui.lw_fileselection->enableType(qvdefs::EXPORT_COLLADA, config->getBool(QStringLiteral("WriteCollada"), true),
                                    true);
    // Connected after the types were enabled, so that setting up the list does not call the slot.
    connect(ui.lw_fileselection, &QFileTypeSelection::checkStateChanged, this, &PropHP::onPropertyChanged);
}

PropHP::~PropHP()
{
    point.reset();
}

void PropHP::setWindowLookup(WindowLookup lookup)
{
    // The lookup is handed to layoutelevation and not kept in the page, so the elevation functions
    // there can use it without knowing a page.
    layoutelevation::setWindowLookup(std::move(lookup));
}

std::shared_ptr<Element> PropHP::sheetParent() const
{
    // Gives null for no point, no parent or a parent that is not a section, such as a scan. The
    // result is typed as a plain element; callers that need the layout path cast it again.
    const auto parent = point ? point->getParent() : nullptr;
    return std::dynamic_pointer_cast<ElementBaseSection>(parent) ? parent : nullptr;
}

// Sets which fields and buttons can be used, according to where the point hangs, and proposes the
// corners of the raster. It needs a point and runs when updateView switches to another one.
void PropHP::setParentDependentFields()
{
    const auto parent = point->getParent();
    const bool onScan = parent && parent->getType() == qvdefs::TYPE_SCAN;
    const auto sheet = std::dynamic_pointer_cast<ElementBaseSection>(sheetParent());
    // Coordinates and the mean area are edited on a scan's point as well
    // as on a sheet's; the sheet actions need a sheet to work on.
    for (QWidget *field : {static_cast<QWidget *>(ui.sp_pointX), static_cast<QWidget *>(ui.sp_pointY),
                           static_cast<QWidget *>(ui.sp_pointZ), static_cast<QWidget *>(ui.sb_pointinterpolation)}) {
        // The coordinates and the mean area are locked for a point whose parent is a scan. A point
        // without a parent leaves them open, but has none of the sheet actions below.
        field->setEnabled(!onScan);
    }
    ui.w_process->setEnabled(sheet != nullptr);
    ui.pb_project2elev->setEnabled(sheet != nullptr);
    ui.pb_import->setEnabled(sheet != nullptr);
    // Since this runs on a change of point and not on each refresh, an update of the same point
    // does not pull the focus away from the field in use.
    ui.le_pointidentifier->setFocus(Qt::OtherFocusReason);
    if (!sheet) {
        return;
    }
    QCustomMdiSubWindow *window = layoutelevation::layoutWindow(sheet->getLayoutPath());
    // If the layout has no open window, or its window has no layout handler, the raster corners
    // keep the values they had.
    if (!window || !window->kvoHandler) {
        return;
    }
    cv::Mat_<double> low;
    cv::Mat_<double> high;
    window->kvoHandler->getMinMaxCorners(low, high);
    // The sizes are tested first, because reading an element of an empty matrix would go out of
    // bounds.
    if (low.total() < 2 || high.total() < 2 || low(0) > high(0) || low(1) > high(1)) {
        return; // a layout without tiles has no corners
    }
    pagepattern::EditorBlocker blocked(ui.sp_leftX, ui.sp_leftY, ui.sp_rightX, ui.sp_rightY);
    // The raster is proposed over the full layout: corners at (0, 0) and (12, 8) give a start of
    // 0, 0 and an end of 12, 8.
    ui.sp_leftX->setValue(low(0));
    ui.sp_leftY->setValue(low(1));
    ui.sp_rightX->setValue(high(0));
    ui.sp_rightY->setValue(high(1));
}

// Shows a height point. For null or another kind of element the page keeps the point it has, so
// the actions still have one to work on.
void PropHP::updateView(std::shared_ptr<Element> element)
{
    pagepattern::EditorBlocker identifier(ui.le_pointidentifier);
    auto shown = std::dynamic_pointer_cast<ElementHeightPoint>(element);
    if (!shown) {
        return;
    }
    // Refreshes of the same point skip this step. Otherwise each update would put the raster
    // corners back to the layout's extent and discard what was typed there.
    if (shown != point) {
        point = shown;
        setParentDependentFields();
    }

    // The list is a local copy, so appending the shown point does not add it to the model.
    QList<std::shared_ptr<Element>> points = allHeightPoints();
    // The model hands a new point to its views before it holds it: the point
    // just placed counts all the same.
    const std::shared_ptr<Element> current = point;
    // Shared pointers compare by address: the test asks for this very object, not for a point with
    // equal values.
    if (!points.contains(current)) {
        points.append(current);
    }
    qint64 count = points.size();
    // Uses the same condition as onExport, so the label tells how many points would be written. Of
    // 12 points with 3 invalid ones it shows 9.
    if (ui.cb_onlyValid->isChecked()) {
        for (const auto &e : points) {
            auto hp = std::dynamic_pointer_cast<ElementHeightPoint>(e);
            if (hp && hp->getInterpolation() == ElementHeightPoint::INTERPOLATION_INVALID) {
                --count;
            }
        }
    }
    ui.l_numPointsToExport->setText(QString::number(count));

    // The blocker matters most for the multiview box: its toggled signal changes the flags of all
    // height points, so merely showing a point with another setting would rewrite the whole
    // project.
    pagepattern::EditorBlocker blocked(ui.sp_pointnumber, ui.sb_pointinterpolation, ui.cb_multiview);
    blocked.block(ui.sp_pointX);
    blocked.block(ui.sp_pointY);
    blocked.block(ui.sp_pointZ);
    ui.le_pointidentifier->setText(point->getName());
    // The number is 64 bits wide and the field holds an int. Bounding comes before the cast, so
    // 3000000000 is shown as 100000000, the field's upper limit, instead of overflowing.
    ui.sp_pointnumber->setValue(int(qBound<qint64>(-100000000, point->getNumber(), 100000000)));
    // Metres to centimetres: 0.25 is shown as 25.0.
    ui.sb_pointinterpolation->setValue(point->getInterpolationArea() * 100.0);
    const cv::Mat_<double> p = point->getPoint3d();
    // A point may have no usable position yet, and its matrix must then not be indexed.
    if (heightpoint::isPosition(p)) {
        ui.sp_pointX->setValue(p(0));
        ui.sp_pointY->setValue(p(1));
        ui.sp_pointZ->setValue(p(2));
    }
    ui.cb_multiview->setChecked((point->getFlags() & kMultiview) != 0);
    pagepattern::fillLayerCombo(ui.cb_cadLayer, point->getCadLayer());
}

// Single entry for the edits and buttons of the page. A branch that returns early keeps
// updateModel from running, which is needed when nothing changed or when the shown point may have
// been deleted.
void PropHP::onPropertyChanged()
{
    QObject *from = sender();
    if (point && from) {
        if (from == ui.sp_pointX || from == ui.sp_pointY || from == ui.sp_pointZ) {
            // The position is written as a whole from the three fields, with 1.0 as the
            // homogeneous part, whichever of them was edited.
            point->setPoint3d(cv::Mat_<double>(
                cv::create4DPoint(ui.sp_pointX->value(), ui.sp_pointY->value(), ui.sp_pointZ->value(), 1.0)));
        } else if (from == ui.cb_cadLayer) {
            // When no layer was written there is nothing to pass on to the model.
            if (!pagepattern::writeLayer(ui.cb_cadLayer, *point, pagepattern::HEIGHT_POINT_LAYER_COLOUR)) {
                return;
            }
        } else if (from == ui.le_pointidentifier) {
            // The outer spaces go first and the inner ones become underscores, so " P 1 " is
            // stored as "P_1". An empty entry becomes "1", so the point keeps a name.
            QString name = ui.le_pointidentifier->text().trimmed().replace(QLatin1Char(' '), QLatin1Char('_'));
            point->setName(name.isEmpty() ? QStringLiteral("1") : name);
        } else if (from == ui.sp_pointnumber) {
            const qint64 number = ui.sp_pointnumber->value();
            // An unchanged number skips the search. Past this test the shown point cannot match
            // itself, so a hit is another point.
            if (number != point->getNumber()) {
                for (const auto &e : allHeightPoints()) {
                    auto other = std::dynamic_pointer_cast<ElementHeightPoint>(e);
                    if (other && other->getNumber() == number) {
                        // The message informs and does not refuse: the number is set below in
                        // either case. The break limits it to one message, however many points
                        // share the number.
                        StandardMessages::getInstance()->showMessage(382, QApplication::activeWindow());
                        break;
                    }
                }
                point->setNumber(number);
            }
        } else if (from == ui.sb_pointinterpolation) {
            qDebug() << "Update Interpolation Z";
            // Centimetres to metres, the reverse of updateView: 25.0 is stored as 0.25, both in
            // the point and in the configuration.
            const double metres = ui.sb_pointinterpolation->value() / 100.0;
            point->setInterpolationArea(metres);
            ConfigFileHandler::getInstance()->setDouble(QLatin1String(kInterpolationKey), metres);
        } else if (from == ui.cb_multiview) {
            // The switch holds for the whole project. The other flag bits of each point are kept,
            // and the model gets the full list in one call.
            const QList<std::shared_ptr<Element>> points = allHeightPoints();
            const bool on = ui.cb_multiview->isChecked();
            qDebug() << "MultiView HP: " << on << " NumHP: " << points.size();
            for (const auto &e : points) {
                e->setFlags(on ? (e->getFlags() | kMultiview) : (e->getFlags() & ~kMultiview));
            }
            if (MVCModelBase *model = projectModel()) {
                model->updateElements(points, false);
            }
        } else if (from == ui.pb_import) {
            // A cancelled or empty import has changed nothing that the model would need to hear
            // about.
            if (!importPoints()) {
                return;
            }
        } else if (from == ui.pb_exportHP) {
            exportPoints();
        } else if (from == ui.pb_project2elev) {
            projectOntoElevation();
        } else if (from == ui.pb_deleteall) {
            // After a deletion the held point may no longer belong to the project. Passing it to
            // updateModel would announce an element that was just removed.
            if (deletePoints()) {
                return;
            }
        } else if (from == ui.pb_createraster) {
            createRaster();
        }
    }
    pagepattern::updateModel(point);
}

// --- Numbers -----------------------------------------------------------------

QList<qint64> PropHP::freeNumbers(qint64 first, int count)
{
    // Free with regard to all height points of the project, not just to those of one sheet.
    return freeNumbersOfProject(first, count);
}

// --- Actions -------------------------------------------------------------------

bool PropHP::importPoints()
{
    qDebug() << "Import Coordinates";
    const auto parent = sheetParent();
    // Without a sheet the new points would have no parent, so the file dialog is not even opened.
    if (!parent) {
        return false;
    }
    QList<cv::Mat_<double>> read;
    QStringList names;
    QList<cv::Mat_<double>> normals;
    // Zero as a result and an empty list are treated alike: the import ends without creating a
    // point.
    if (CoordFileImportDialog::importCoordFile(QString(), read, names, normals, kImportLimit) == 0 || read.isEmpty()) {
        return false;
    }
    const QList<cv::Mat_<double>> positions = CoordFileImportDialog::toPoints3x1(read);
    qint64 first = 1;
    QString code;
    QString layer;
    // first, code and layer are filled in by the call. first is where the search for free numbers
    // begins; the layer is not used for imported points.
    HPStrategy::nextPointCode(first, code, layer);
    // One number is asked for per position, since importedPoints takes the two lists side by side.
    const QList<qint64> numbers = freeNumbers(first, positions.size());
    QList<std::shared_ptr<Element>> created;
    const bool made = heightpoint::importedPoints(*point, positions, names, normals, numbers, code, created);
    // The points get their parent before the model is told about them below, so that views can
    // already find the sheet they belong to.
    for (const auto &e : qAsConst(created)) {
        parent->addChild(e);
    }
    if (!made) {
        return false;
    }
    if (MVCModelBase *model = projectModel()) {
        model->updateElements(created, false);
    }
    return true;
}

void PropHP::exportPoints()
{
    // The two ticks are stored in the shown point because onExport reads them from there and not
    // from the boxes. Calling onExport directly therefore uses the last stored choice.
    point->setWritePointNumber(ui.cb_writePointNumber->isChecked());
    point->setWriteIdentifier(ui.cb_writeidentifier->isChecked());
    // Checked before the file dialog, so nobody has to pick a name for an export without points.
    if (allHeightPoints().isEmpty()) {
        StandardMessages::getInstance()->showMessage(332, nullptr);
        return;
    }
    // The project's 3D results folder, made when missing so the proposal works.
    const auto qvp = ProjectManager::getInstance()->getQvpFile();
    const QString folder = qvp ? QDir::cleanPath(qvp->get3DFolder()) : QString();
    if (!folder.isEmpty()) {
        QDir().mkpath(folder);
    }
    const QString start = folder + QStringLiteral("/points");
    const QString answer = pagepattern::askSaveFile(QApplication::activeWindow(), tr("Save Height Points as"), start,
                                                    QStringLiteral("XYZ (*.xyz);;DWG (*.dwg);;DXF (*.dxf);;Collada (*.dae)"));
    // An empty answer means that no file was chosen.
    if (answer.isEmpty()) {
        return;
    }
    // The helper lives until the function returns and so spans the writing of the files.
    StandardMessagesHelper progress(237, this);
    onExport(answer);
}

// Writes the project's height points to the given file and the ticked drawing formats. It opens no
// file dialog and can be called with a ready path; false means that there was nothing to write or
// that writing failed.
bool PropHP::onExport(QString file)
{
    const QList<std::shared_ptr<Element>> points = allHeightPoints();
    if (points.isEmpty() || !point) {
        return false;
    }
    QList<std::shared_ptr<ElementHeightPoint>> written;
    for (const auto &e : points) {
        auto hp = std::dynamic_pointer_cast<ElementHeightPoint>(e);
        if (!hp) {
            continue;
        }
        // The options are copied to a point before it is filtered, so points left out of the files
        // carry the same settings as those written.
        hp->setWriteIdentifier(point->getWriteIdentifier());
        hp->setWritePointNumber(point->getWritePointNumber());
        if (ui.cb_onlyValid->isChecked() && hp->getInterpolation() == ElementHeightPoint::INTERPOLATION_INVALID) {
            continue;
        }
        written << hp;
    }
    // The combo index is used directly as the unit, so its items must be in the order of the UNITS
    // values. No selection gives -1, which is raised to 0.
    const auto unit = static_cast<qvdefs::UNITS>(qBound(0, ui.cb_dxfunit->currentIndex(), 6));
    // The drawing is written as DXF for either tick, once.
    const bool dxf = ui.lw_fileselection->isChecked(qvdefs::EXPORT_DXF);
    const bool dwg = ui.lw_fileselection->isChecked(qvdefs::EXPORT_DWG);
    QString failure;
    // The two DXF arguments differ when DWG is ticked alone: the first is then true and the second
    // false. With DXF ticked both are true, whatever DWG says.
    if (!qvdefs::writeHeightPointFiles(file, written, point->getWriteIdentifier(), point->getWritePointNumber(), unit,
                                       dxf || dwg, dxf, ui.lw_fileselection->isChecked(qvdefs::EXPORT_COLLADA),
                                       failure)) {
        // The detailed reason goes to the log, while the user sees a general message.
        qWarning().noquote() << failure;
        StandardMessages::getInstance()->showMessage(219, nullptr);
        return false;
    }
    return true;
}

// Takes new elevations for existing points from the sheet's layout. Points with a normal and
// points without one are handled by different functions, so the chosen points are split into two
// lists first.
void PropHP::projectOntoElevation()
{
    const int answer = QuestionMessage::question(515, QApplication::activeWindow(), QMessageBox::NoButton);
    qDebug() << "Project 3D Points onto elevation model: " << answer;
    const auto sheet = std::dynamic_pointer_cast<ElementBaseSection>(sheetParent());
    if (!sheet) {
        return;
    }
    QList<std::shared_ptr<Element>> straight;
    // The answers stand for two sets here: Yes takes the height points of the sheet, YesToAll just
    // the shown one. With another answer both lists stay empty and no elevation is looked up.
    if (answer == QMessageBox::Yes) {
        straight = sheet->getChildren(qvdefs::TYPE_HEIGHTPOINT, false);
    } else if (answer == QMessageBox::YesToAll) {
        straight << point;
    }
    QList<std::shared_ptr<Element>> alongNormal;
    // Runs from the back because takeAt moves up the entries behind the removed one. From a, n1,
    // b, n2, with normals on n1 and n2, straight keeps a, b and alongNormal gets n2, n1.
    for (int i = straight.size() - 1; i >= 0; --i) {
        auto hp = std::dynamic_pointer_cast<ElementHeightPoint>(straight.at(i));
        if (hp && !hp->getNormal().empty()) {
            alongNormal << straight.takeAt(i);
        }
    }
    const QString file = sheet->getLayoutPath();
    MVCModelBase *model = projectModel();
    // An empty list is not passed on, and the model is updated after a reported success. The false
    // asks for points without a result to stay in the list, since they already belong to the
    // sheet.
    if (!alongNormal.isEmpty() && updateElevationNormal(file, alongNormal, false)) {
        qDebug() << "Update ElevationNormal success->update HPs: " << alongNormal.size();
        if (model) {
            model->updateElements(alongNormal, false);
        }
    }
    if (!straight.isEmpty() && updateElevation(file, straight, false)) {
        qDebug() << "Update Elevation success->update HPs: " << straight.size();
        if (model) {
            model->updateElements(straight, false);
        }
    }
}

// Returns true once the user has agreed, which tells onPropertyChanged not to touch the shown
// point any more. An answer other than Yes or YesToAll returns false and deletes nothing.
bool PropHP::deletePoints()
{
    const int answer = QuestionMessage::question(508, QApplication::activeWindow(), QMessageBox::NoButton);
    qDebug() << "Delete 3D Points: " << answer;
    if (answer != QMessageBox::Yes && answer != QMessageBox::YesToAll) {
        return false;
    }
    StandardMessagesHelper progress(310, this);
    // The controller is set to the height point mode with no element before the points are
    // removed, not after.
    if (MVCController2d *controller = ProjectManager::getInstance()->getMVCController2d()) {
        controller->setMode(qvdefs::TYPE_HEIGHTPOINT, nullptr);
    }
    QList<std::shared_ptr<Element>> points = allHeightPoints();
    // Yes limits the deletion to points with the same parent as the shown one; YesToAll keeps the
    // list of the whole project.
    if (answer == QMessageBox::Yes) {
        const auto parent = point->getParent();
        // Backwards, because removeAt shifts the entries behind the removed one and a forward loop
        // would skip some.
        for (int i = points.size() - 1; i >= 0; --i) {
            if (points.at(i)->getParent() != parent) {
                points.removeAt(i);
            }
        }
    }
    if (MVCModelBase *model = projectModel()) {
        model->removeElements(points);
    }
    return true;
}

// Collects the values of the processing section for createRasterPoints. These fields are not
// connected to the slot, so they are read here when the button is pressed.
void PropHP::createRaster()
{
    const double left = ui.sp_leftX->value();
    const double bottom = ui.sp_leftY->value();
    // Width or height turn negative when the end lies before the start; createRasterPoints
    // normalises that. Corners (10, 8) and (2, 3) give a size of -8 by -5, which becomes a
    // rectangle at (2, 3) of 8 by 5.
    const QRectF rect(left, bottom, ui.sp_rightX->value() - left, ui.sp_rightY->value() - bottom);
    cv::Mat_<double> origin;
    // The origin is the shown point taken into the layout by its matrix. It stays empty when the
    // box is off or the point has no position, and an empty origin is passed on as such.
    if (ui.cb_useOrigin->isChecked() && heightpoint::isPosition(point->getPoint3d())) {
        origin = heightpoint::layoutMatrix(*point) * heightpoint::homogeneous(point->getPoint3d(), 1.0);
    }
    // The field holds degrees, the raster functions take radians: 90 becomes about 1.5708.
    createRasterPoints(rect, ui.sb_raster->value(), qDegreesToRadians(ui.sb_angle->value()), origin);
}

// --- Raster ------------------------------------------------------------------

qint64 PropHP::rasterPositions(QRectF rect, double step, double angle, const cv::Mat_<double> &origin,
                               QList<cv::Mat_<double>> *positions)
{
    // With a null list the positions are just counted, which createRasterPoints uses for its first
    // pass.
    return heightpoint::rasterPositions(rect, step, angle, origin, positions);
}

// Lays a grid of new height points over the rectangle of the sheet. It counts the points, asks if
// there are many, builds them, looks up their elevations and only then adds them to the sheet.
// step must be above zero. False means no sheet, a refusal or too large a raster; true does not
// promise that points were added.
bool PropHP::createRasterPoints(QRectF rect, double step, double angle, cv::Mat_<double> origin)
{
    const auto sheet = std::dynamic_pointer_cast<ElementBaseSection>(sheetParent());
    if (!sheet) {
        return false;
    }
    rect = rect.normalized();
    qint64 first = 1;
    QString name;
    QString layer;
    HPStrategy::nextPointCode(first, name, layer);
    // The longer side times the root of two, rounded up to whole steps; it serves the debug output
    // alone. For 8 by 5 with a step of 5, 11.31 / 5 is 2.26, rounded up to 3, which gives 15.
    const double f = std::ceil(std::max(rect.width(), rect.height()) * 1.4142135623730951 / step) * step;
    qDebug() << "RasterRect: " << rect;
    qDebug().noquote() << "LRBT: " << rect.x() << rect.x() + rect.width() << rect.y() + rect.height() << rect.y();
    qDebug() << "Raster: " << step;
    qDebug().noquote() << "Name/Num/Layer: " << name << first << layer;
    qDebug() << "Angle: " << angle;
    qDebug() << "Delta: " << f;
    if (!origin.empty()) {
        qDebug().noquote() << "Origin: " << heightpoint::transposed(origin);
    }

    // Counted before anything is built, so that No to a large raster
    // costs nothing.
    const qint64 count = rasterPositions(rect, step, angle, origin, nullptr);
    qDebug() << "Number of Points generated: " << count;
    if (count > kAskAbove) {
        QMessageBox box(QMessageBox::Question, tr("Question"),
                        tr("The number of generated 3D points is %1. This can slow down the graphical user "
                           "interface.<br>Are you sure?")
                            .arg(count),
                        QMessageBox::Yes | QMessageBox::No, QApplication::activeWindow());
        // No is the default, so pressing Enter by reflex does not start a large raster.
        box.setDefaultButton(QMessageBox::No);
        if (ModalAnswer::exec(box) != QMessageBox::Yes) {
            return false;
        }
    }
    // The count is 64 bits wide, but the list is sized with an int. This limit of 268435455 is
    // checked even after a Yes, and it makes the cast in reserve lossless.
    if (count > std::numeric_limits<int>::max() / 8) {
        qWarning() << "PropHP::createRasterPoints" << "Raster too large to build:" << count;
        return false;
    }
    StandardMessagesHelper progress(366);
    QList<cv::Mat_<double>> positions;
    positions.reserve(int(count));
    // Second pass with the same arguments as the count, now filling the list, so the reserved size
    // fits.
    rasterPositions(rect, step, angle, origin, &positions);

    const QList<qint64> numbers = freeNumbers(first, positions.size());
    QList<std::shared_ptr<Element>> created;
    // If no points could be made from the positions there is nothing to look up or add, yet the
    // call still counts as carried out.
    if (!heightpoint::rasterPoints(*point, positions, numbers, name, layer, created)) {
        return true;
    }
    // With true as the last argument, points without an elevation are to be taken out of the list,
    // which is passed by reference. The points are not yet children of the sheet, so those dropped
    // here leave no trace in it.
    if (updateElevation(sheet->getLayoutPath(), created, true)) {
        qDebug() << "Update all generated Points " << created.size();
        MVCModelBase *model = projectModel();
        for (const auto &made : created) {
            // The parent is set before the model hears of the point. Without a model the points
            // are still added to the sheet.
            sheet->addChild(made);
            if (model) {
                model->updateElement(made, false);
            }
        }
    }
    return true;
}

// --- Elevation -----------------------------------------------------------------

bool PropHP::updateElevation(QString layoutFile, QList<std::shared_ptr<Element>> &points, bool removeFailed)
{
    // The caller's list is passed by reference, so it may be shorter afterwards when removeFailed
    // is true.
    return layoutelevation::updateElevation(layoutFile, points, removeFailed);
}

bool PropHP::updateElevationNormal(QString layoutFile, QList<std::shared_ptr<Element>> &points, bool removeFailed)
{
    Q_UNUSED(removeFailed) // points are never removed along the normal
    return layoutelevation::updateElevationNormal(layoutFile, points);
}

bool PropHP::updateElevationIn(QCustomMdiSubWindow *window, QList<std::shared_ptr<Element>> &points,
                               bool removeFailed)
{
    // Takes the window directly instead of finding it by the path of the layout.
    return layoutelevation::updateElevationIn(window, points, removeFailed);
}

bool PropHP::updateElevationNormalIn(QCustomMdiSubWindow *window, QList<std::shared_ptr<Element>> &points)
{
    // Counterpart for points with a normal, likewise with a given window. It has no removeFailed,
    // since points stay in the list along the normal.
    return layoutelevation::updateElevationNormalIn(window, points);
}

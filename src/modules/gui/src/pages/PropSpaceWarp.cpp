#include "pages/PropSpaceWarp.h"
#include "defs/ExportTypes.h"

#include "pages/PageHelpers.h"
#include "pages/PagePattern.h"
#include "pages/PageSections.h"

#include "expander/QExpanderWidget.h"
#include "widgets/FileChooser.h"
#include "widgets/FormBuilders.h"
#include "widgets/QMetricDoubleSpinBox.h"
#include "widgets/QMetricLabel.h"

#include "curves/Curve.h"
#include "curves/EllipseCurve.h"
#include "elements/spacewarp/ElementSpaceWarp.h"
#include "geometry/Motions.h"
#include "index/ZRDx.h"

#include <QComboBox>
#include <QDebug>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QFont>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QSpinBox>
#include <QVBoxLayout>
#include <QtMath>

#include <algorithm>

namespace {

constexpr int kPolygon = 0;
// Forced projections that need a straight section line.
constexpr int kProjection3D = 0;
constexpr int kProjectionPlanar = 1;
constexpr int kProjectionProjective = 3;
constexpr int kFirstCurveHandle = 1000;

// A handle as a 4x1 double point; empty when missing or malformed.
cv::Mat_<double> handlePoint(const Element &element, int id)
{
    const cv::Mat h = element.handles.value(id);
    if (h.total() != 4) {
        return cv::Mat_<double>();
    }
    cv::Mat_<double> p;
    h.convertTo(p, CV_64F);
    return p.reshape(1, 4);
}

bool isFiniteMotion(const cv::Mat &m)
{
    return m.rows == 4 && m.cols == 4 && cv::checkRange(m);
}

} // namespace

void PropSpaceWarpForm::setupUi(QScrollArea *area)
{
    QVBoxLayout *layout = pagepattern::beginForm(area, "PropSpaceWarpForm", scrollAreaWidgetContents);
    area->resize(452, 953);

    // Group 1: every kind's panel above the cylinder's.
    t_param = new QExpanderWidget(scrollAreaWidgetContents);
    t_param->setObjectName(QStringLiteral("t_param"));
    t_param->setExpanderTitle(QObject::tr("Space Warp Parameter"));
    layout->addWidget(t_param);
    w_module = new QWidget(scrollAreaWidgetContents);
    w_module->setObjectName(QStringLiteral("w_module"));
    auto *moduleLayout = new QVBoxLayout(w_module);
    moduleLayout->setObjectName(QStringLiteral("verticalLayout_2"));
    moduleLayout->setSpacing(0);
    moduleLayout->setContentsMargins(0, 10, 0, 0);
    layout->addWidget(w_module);

    w_moduleBase = new QWidget(w_module);
    w_moduleBase->setObjectName(QStringLiteral("w_moduleBase"));
    auto *g = new QGridLayout(w_moduleBase);
    g->setObjectName(QStringLiteral("gridLayout_2"));
    moduleLayout->addWidget(w_moduleBase);
    QWidget *w = w_moduleBase;
    g->addWidget(label(w, "label_31", QObject::tr("Layer:")), 0, 0);
    cb_cadLayer = pagepattern::makeLayerCombo(w);
    g->addWidget(cb_cadLayer, 0, 1, 1, 2);
    g->addWidget(label(w, "label_2", QObject::tr("Control points:")), 1, 0);
    sb_controls = new QSpinBox(w);
    sb_controls->setObjectName(QStringLiteral("sb_controls"));
    sb_controls->setEnabled(false);
    sb_controls->setMaximum(1000000);
    sb_controls->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    g->addWidget(sb_controls, 1, 1, 1, 2);
    g->addWidget(label(w, "label_3", QStringLiteral("[-]")), 1, 3);
    g->addWidget(label(w, "label_12", QObject::tr("Length:")), 2, 0);
    sp_length = coordinateSpinAt(w, "sp_length", 0.0, 100000000.0);
    sp_length->setDecimals(4);
    sp_length->setEnabled(false);
    sp_length->setReadOnly(true);
    g->addWidget(sp_length, 2, 1, 1, 2);
    g->addWidget(unitLabel(w, "label_34"), 2, 3);
    g->addWidget(label(w, "label_8", QObject::tr("Clipping:")), 3, 0);
    sp_lower = coordinateSpinAt(w, "sp_lower", -1000000.0, -0.001, -1.0);
    sp_upper = coordinateSpinAt(w, "sp_upper", 0.001, 10000000.0, 1.0);
    sp_upper->setSingleStep(1.0);
    g->addWidget(sp_lower, 3, 1);
    g->addWidget(sp_upper, 3, 2);
    g->addWidget(unitLabel(w, "metriclabel_3"), 3, 3);
    pb_flip = nonDefaultButton(w, "pb_flip", QObject::tr("Flip view"));
    g->addWidget(pb_flip, 4, 1, 1, 2);
    l_clockwise = label(w, "l_clockwise", QStringLiteral("[+]"));
    g->addWidget(l_clockwise, 4, 3);
    g->setColumnStretch(1, 1);
    g->setColumnStretch(2, 1);

    w_moduleCylinder = new QWidget(w_module);
    w_moduleCylinder->setObjectName(QStringLiteral("w_moduleCylinder"));
    g = new QGridLayout(w_moduleCylinder);
    g->setObjectName(QStringLiteral("gridLayout_5"));
    moduleLayout->addWidget(w_moduleCylinder);
    w = w_moduleCylinder;
    g->addWidget(label(w, "label_30", QObject::tr("Center:")), 0, 0);
    sp_centerX = coordinateSpinAt(w, "sp_centerX", -1e9, 1e9);
    sp_centerY = coordinateSpinAt(w, "sp_centerY", -1e9, 1e9);
    g->addWidget(sp_centerX, 0, 1);
    g->addWidget(sp_centerY, 0, 2);
    g->addWidget(unitLabel(w, "metriclabel"), 0, 3);
    g->addWidget(label(w, "label_7", QObject::tr("Radius:")), 1, 0);
    sp_r1 = coordinateSpinAt(w, "sp_r1", -1e9, 1e9);
    sp_r2 = coordinateSpinAt(w, "sp_r2", -1e9, 1e8);
    g->addWidget(sp_r1, 1, 1);
    g->addWidget(sp_r2, 1, 2);
    g->addWidget(unitLabel(w, "metriclabel_2"), 1, 3);
    g->addWidget(label(w, "label_9", QObject::tr("Angle:")), 2, 0);
    sp_angle = new QDoubleSpinBox(w);
    sp_angle->setObjectName(QStringLiteral("sp_angle"));
    sp_angle->setRange(-180.0, 180.0);
    sp_angle->setDecimals(2);
    sp_angle->setKeyboardTracking(false);
    sp_angle->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    g->addWidget(sp_angle, 2, 1);
    g->addWidget(label(w, "label_68", QStringLiteral("[\u00b0]")), 2, 3);
    QLabel *areaLabel = label(w, "label_26", QObject::tr("Area:"));
    QFont bold = areaLabel->font();
    bold.setBold(true);
    areaLabel->setFont(bold);
    areaLabel->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    g->addWidget(areaLabel, 3, 0);
    // Area and volume are shown in the squared and cubed display unit.
    sb_area = coordinateSpinAt(w, "sb_area", 0.0, 999999999.0);
    sb_area->setSpaceType(QMetricDoubleSpinBox::SPACE_SQUARED);
    sb_area->setEnabled(false);
    g->addWidget(sb_area, 3, 1);
    metriclabel_4 = unitLabel(w, "metriclabel_4");
    metriclabel_4->setSpaceType(QMetricLabel::SPACE_SQUARED);
    g->addWidget(metriclabel_4, 3, 3);
    QLabel *volumeLabel = label(w, "label_32", QObject::tr("Volume:"));
    volumeLabel->setFont(bold);
    g->addWidget(volumeLabel, 4, 0);
    sb_volume = coordinateSpinAt(w, "sb_volume", -999999999.0, 999999999.0);
    sb_volume->setSpaceType(QMetricDoubleSpinBox::SPACE_CUBIC);
    sb_volume->setDecimals(2);
    sb_volume->setEnabled(false);
    g->addWidget(sb_volume, 4, 1);
    metriclabel_5 = unitLabel(w, "metriclabel_5");
    metriclabel_5->setSpaceType(QMetricLabel::SPACE_CUBIC);
    g->addWidget(metriclabel_5, 4, 3);
    g->setColumnStretch(1, 1);
    g->setColumnStretch(2, 1);
    // Without the cylinder panel the rows of the other stay together.
    moduleLayout->addStretch(1);

    // Group 2: processing.
    QGridLayout *grid = pagepattern::addGridSection(layout, scrollAreaWidgetContents, "t_process",
                                                    QObject::tr("Processing"), "w_process", "gridLayout_9", t_process,
                                                    w_process);
    const sheetpages::ProcessLabelNames processNames = {
        {"label_13", "label_14", "label_35", "label_29"},
        {"label_6", "label_21", "label_38", "label_27"},
        {nullptr, nullptr, nullptr, nullptr},
        nullptr,
        "label_5",
    };
    process = sheetpages::buildProcessGroup(grid, w_process, processNames);
    cb_resolution = process.resolution;
    sl_reflectivity = process.mixSlider[0];
    sp_reflectivity = process.mixSpin[0];
    cb_radius = process.radius;
    cb_elevModel = process.elevation;

    // Group 3: delta colour map.
    grid = pagepattern::addGridSection(layout, scrollAreaWidgetContents, "t_process_delta",
                                       QObject::tr("Processing Delta"), "w_process_delta", "gridLayout_10",
                                       t_process_delta, w_process_delta);
    delta = sheetpages::buildDeltaGroup(grid, w_process_delta, "label_22", "label_4");
    cr_map = delta.ramp;

    // Group 4: PDF report.
    addPdfSection(layout, scrollAreaWidgetContents, {"label_37", "label_36", nullptr, nullptr, false});

    // Group 5: scans, with the cylinder's selection buttons below the tree.
    tv_cluster = pagepattern::addScanTreeSection(layout, scrollAreaWidgetContents, "gridLayout", t_scans, w_scans);
    auto *select = new QWidget(w_scans);
    select->setObjectName(QStringLiteral("widget"));
    auto *selectRow = new QHBoxLayout(select);
    selectRow->setObjectName(QStringLiteral("horizontalLayout_3"));
    selectRow->setContentsMargins(0, 0, 0, 0);
    label_33 = label(select, "label_33", QObject::tr("Select Scans:"));
    pb_selectOuter = nonDefaultButton(select, "pb_selectOuter", QObject::tr("Outer"));
    pb_selectInner = nonDefaultButton(select, "pb_selectInner", QObject::tr("Inner"));
    selectRow->addWidget(label_33);
    selectRow->addWidget(pb_selectOuter);
    selectRow->addWidget(pb_selectInner);
    w_scans->layout()->addWidget(select);

    // Groups 6 and 7: CAD and files.
    addCadSection(layout, scrollAreaWidgetContents, 0);
    addFileSection(layout, scrollAreaWidgetContents, "label_10", false);

    layout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    area->setWidget(scrollAreaWidgetContents);

    pagepattern::chainTabOrder({sp_centerX, sp_centerY, sp_r1, sp_r2, sp_angle, sb_area, sb_volume, cb_resolution,
                                sl_reflectivity, sp_reflectivity, process.mixSlider[1], process.mixSpin[1], cb_radius,
                                cb_imgType, cb_dxfunit, le_file, pb_file, le_file_pdf, pb_file_pdf, lw_fileselection});
}

const QList<int> &PropSpaceWarp::offeredExports()
{
    static const QList<int> ids = qvdefs::exportFormatIds(qvdefs::OFFER_SPACEWARP_PAGE);
    return ids;
}

PropSpaceWarp::PropSpaceWarp(QWidget *parent) : PropertyBase(parent)
{
    ui.setupUi(this);
    pagepattern::openSection(ui.t_param, ui.w_module, true);
    pagepattern::openSection(ui.t_process, ui.w_process, true);
    pagepattern::openSection(ui.t_process_delta, ui.w_process_delta, false);
    ui.openOutputSections();
    sheetpages::disableZeroRadius(ui.cb_radius);

    const auto changed = &PropSpaceWarp::onPropertyChanged;
    connect(ui.cb_cadLayer, &QComboBox::textActivated, this, changed);
    for (QAbstractSpinBox *field : std::initializer_list<QAbstractSpinBox *>{
             ui.sp_centerX, ui.sp_centerY, ui.sp_r1, ui.sp_r2, ui.sp_lower, ui.sp_upper, ui.sp_angle}) {
        connect(field, &QAbstractSpinBox::editingFinished, this, changed);
    }
    connect(ui.pb_flip, &QPushButton::pressed, this, changed);
    sheetpages::connectProcessAndDelta(ui.process, ui.delta, this, changed);
    connect(ui.pb_selectOuter, &QPushButton::pressed, this, changed);
    connect(ui.pb_selectInner, &QPushButton::pressed, this, changed);
    ui.connectOutputs(this, changed);
}

PropSpaceWarp::~PropSpaceWarp()
{
    element.reset();
}

bool PropSpaceWarp::eventFilter(QObject *watched, QEvent *event)
{
    ui.writeCommentOnFocusOut(watched, event, element);
    return false;
}

std::shared_ptr<EllipseCurve> PropSpaceWarp::ellipse() const
{
    return element ? std::dynamic_pointer_cast<EllipseCurve>(element->getCurve()) : nullptr;
}

void PropSpaceWarp::fillCylinder(EllipseCurve &curve)
{
    pagepattern::EditorBlocker blocked(ui.sp_centerX, ui.sp_centerY, ui.sp_r1, ui.sp_r2, ui.sp_angle, ui.sb_area,
                                       ui.sb_volume);
    const double r1 = curve.getR1();
    const double r2 = curve.getR2();
    const double area = r1 * M_PI * r2;
    // The centre and height come from the element's own handles, so a
    // cylinder of zero radius never shows another element's values.
    const cv::Mat_<double> centre = handlePoint(*element, 1);
    const cv::Mat view = element->getLivesProjM();
    if (!centre.empty() && isFiniteMotion(view)) {
        cv::Mat_<double> motion;
        view.convertTo(motion, CV_64F);
        const cv::Mat_<double> c = motion * centre;
        const QPointF shown = PropertyBase::mapToView(QPointF(c(0), c(1)), view, element->getProjection());
        ui.sp_centerX->setValue(shown.x());
        ui.sp_centerY->setValue(shown.y());
    } else {
        cv::Mat c;
        curve.getCenter().convertTo(c, CV_64F);
        ui.sp_centerX->setValue(c.total() >= 2 ? c.at<double>(0) : 0.0);
        ui.sp_centerY->setValue(c.total() >= 2 ? c.at<double>(1) : 0.0);
    }
    const cv::Mat_<double> top = handlePoint(*element, 6);
    const cv::Mat_<double> bottom = handlePoint(*element, 7);
    const double height = top.empty() || bottom.empty() ? 0.0 : cv::norm(top - bottom);
    ui.sb_volume->setValue(area * height);
    ui.sp_r1->setValue(r1);
    ui.sp_r2->setValue(r2);
    ui.sp_angle->setValue(qRadiansToDegrees(curve.getAngle()));
    ui.sb_area->setValue(area);
}

void PropSpaceWarp::updateView(std::shared_ptr<Element> shown)
{
    element = std::dynamic_pointer_cast<ElementSpaceWarp>(shown);
    if (!element) {
        return;
    }
    const std::shared_ptr<Curve> curve = element->getCurve();
    const std::shared_ptr<EllipseCurve> cylinder = ellipse();
    pagepattern::enableContents(pagepattern::isEditable(*element),
                                {ui.w_module, ui.w_process, ui.w_process_pdf, ui.w_cad, ui.w_file});
    ui.w_moduleCylinder->setVisible(bool(cylinder));

    pagepattern::fillLayerCombo(ui.cb_cadLayer, element->getCadLayer());
    {
        pagepattern::EditorBlocker blocked(ui.sb_controls, ui.sp_length, ui.sp_lower, ui.sp_upper);
        ui.sb_controls->setValue(element->getCurveHandles(cv::Mat()).size());
        ui.sp_length->setValue(curve ? curve->getLength() : 0.0);
        ui.sp_lower->setValue(curve ? curve->getBegin() : 0.0);
        ui.sp_upper->setValue(curve ? curve->getEnd() : 0.0);
        ui.l_clockwise->setText(element->getClockwise() ? QStringLiteral("[+]") : QStringLiteral("[-]"));
    }
    if (cylinder) {
        fillCylinder(*cylinder);
    }
    for (QWidget *w : std::initializer_list<QWidget *>{ui.label_33, ui.pb_selectOuter, ui.pb_selectInner}) {
        w->setVisible(bool(cylinder));
    }

    sheetpages::fillProcessGroup(ui.process, *element);
    const double begin = curve ? curve->getBegin() : 0.0;
    const double end = curve ? curve->getEnd() : 0.0;
    sheetpages::fillDeltaGroup(ui.delta, *element, begin, end, true);
    sheetpages::fillPdfGroup(ui.pdf, *element);

    ui.cb_projection->setEnabled((curve && curve->getType() == kPolygon)
                                 || element->getProjection() == kSectionProjection);
    updateScanSelection(element);
    ui.fillOutputs(*element, offeredExports());
}

void PropSpaceWarp::flip()
{
    QList<cv::Mat> points = element->getCurveHandles(cv::Mat());
    std::reverse(points.begin(), points.end());
    element->setCurveHandles(points, cv::Mat());
    element->setClockwise(!element->getClockwise());
    if (const std::shared_ptr<Curve> curve = element->getCurve()) {
        const double lower = ui.sp_lower->value();
        const double upper = ui.sp_upper->value();
        curve->setEnd(-lower);
        curve->setBegin(-upper);
    }
    element->recreateHandles();
}

void PropSpaceWarp::writeCylinder(EllipseCurve &curve)
{
    const cv::Mat view = element->getLivesProjM();
    if (!isFiniteMotion(view)) {
        qDebug() << "PropSpaceWarp: no sheet matrix, the cylinder is left as it is";
        return;
    }
    // The centre keeps the depth of the plane the curve was drawn in.
    cv::Mat old;
    curve.getCenter().convertTo(old, CV_64F);
    const double depth = old.total() >= 3 ? old.at<double>(2) : 0.0;
    const QPointF centre = PropertyBase::mapFromView(QPointF(ui.sp_centerX->value(), ui.sp_centerY->value()), view,
                                                     element->getProjection());
    curve.setCenter(cv::Mat((cv::Mat_<double>(4, 1) << centre.x(), centre.y(), depth, 1.0)));
    curve.setAngle(qDegreesToRadians(ui.sp_angle->value()));
    curve.setR1(ui.sp_r1->value());
    curve.setR2(ui.sp_r2->value());
    curve.createHandles();
    for (int id = kFirstCurveHandle; element->handles.contains(id); ++id) {
        element->handles.remove(id);
    }
    cv::Mat_<double> motion;
    view.convertTo(motion, CV_64F);
    const cv::Mat_<double> inverse = cv::getInverseMotion(motion, false);
    const QList<cv::Mat> points = curve.getControlPoints();
    for (int i = 0; i < points.size(); ++i) {
        cv::Mat_<double> p;
        points[i].convertTo(p, CV_64F);
        element->handles.insert(kFirstCurveHandle + i, cv::Mat(inverse * p.reshape(1, 4)));
    }
    element->recreateHandles();
}

void PropSpaceWarp::selectScans(bool outer)
{
    qDebug() << "Outer and Inner Scan Selection";
    QList<qint64> &used = element->getUsedScans();
    used.clear();
    const std::shared_ptr<EllipseCurve> cylinder = ellipse();
    const auto container = element->getZRDx();
    const cv::Mat view = element->getLivesProjM();
    if (!cylinder || !container || !isFiniteMotion(view)) {
        qDebug() << "PropSpaceWarp: no cylinder, scan container or sheet matrix, no scan selected";
        return;
    }
    cv::Mat_<double> motion;
    view.convertTo(motion, CV_64F);
    for (const qint64 id : container->getScanIDs()) {
        const cv::Mat_<double> pose = container->getScanMotion(id, cv::Mat_<double>::eye(4, 4));
        if (pose.rows != 4 || pose.cols != 4) {
            qDebug() << "PropSpaceWarp: scan" << id << "has no readable pose, left out";
            continue;
        }
        const cv::Mat_<double> position = (cv::Mat_<double>(4, 1) << pose(0, 3), pose(1, 3), pose(2, 3), 1.0);
        const bool inside = cylinder->isInside(cv::Mat(motion * position));
        if (inside != outer) {
            used.append(id);
        }
    }
}

void PropSpaceWarp::browseFile(bool pdf)
{
    const QString start = pdf ? element->getPdfFilePath() : element->getOutputFile();
    const QString answer =
        pdf ? pagepattern::askSaveFile(this, QObject::tr("Save PDF File"), start,
                                       QObject::tr("PDF file") + QStringLiteral("(*.pdf)"))
            : pagepattern::askSaveFile(this, QObject::tr("Save File"), start,
                                       QObject::tr("KVO file") + QStringLiteral(" (*.kvo)"));
    if (answer.isEmpty()) {
        return;
    }
    if (pdf) {
        sheetpages::storePdfFile(*element, answer, ui.le_file_pdf);
    } else {
        pagepattern::storeOutputFile(*element, *element, pagepattern::withSuffix(answer, QStringLiteral(".kvo")),
                                     ui.le_file);
    }
}

void PropSpaceWarp::onPropertyChanged()
{
    if (!element) {
        return;
    }
    const QObject *from = sender();
    const std::shared_ptr<Curve> curve = element->getCurve();
    const std::shared_ptr<EllipseCurve> cylinder = ellipse();
    const pagepattern::JobFields job = ui.jobFields(offeredExports());

    if (from == ui.sp_lower || from == ui.sp_upper) {
        if (curve) {
            curve->setBegin(ui.sp_lower->value());
            curve->setEnd(ui.sp_upper->value());
        }
        element->recreateHandles();
    } else if (from == ui.cb_cadLayer) {
        if (!pagepattern::writeLayer(ui.cb_cadLayer, *element)) {
            return;
        }
    } else if (from == ui.pb_flip) {
        flip();
    } else if (cylinder && (from == ui.sp_centerX || from == ui.sp_centerY || from == ui.sp_angle
                            || from == ui.sp_r1 || from == ui.sp_r2)) {
        writeCylinder(*cylinder);
    } else if (sheetpages::writeProcessGroup(ui.process, from, this, *element)) {
    } else if (from == ui.pb_selectOuter || from == ui.pb_selectInner) {
        // The check marks follow at once; like a check mark set in the scan
        // tree, the selection needs no model update.
        selectScans(from == ui.pb_selectOuter);
        updateScanSelection(element);
        return;
    } else if (sheetpages::writeDeltaGroup(ui.delta, from, *element, curve ? curve->getBegin() : 0.0,
                                           curve ? curve->getEnd() : 0.0)) {
    } else if (sheetpages::writePdfGroup(ui.pdf, from, this, *element)) {
    } else if (from == ui.cb_projection) {
        element->setForceProjection(ui.cb_projection->currentIndex());
        // A curved section has no single plane a 3D or projective export
        // could keep; it is exported planar.
        const int forced = element->getForceProjection();
        if (curve && curve->getControlPoints().size() >= 3
            && (forced == kProjection3D || forced == kProjectionProjective)) {
            element->setForceProjection(kProjectionPlanar);
        }
    } else if (from == ui.cb_backcolor) {
        sheetpages::writeBackground(*element, ui.cb_backcolor->currentIndex(), true);
    } else if (from == ui.cb_imgType) {
        sheetpages::writeImageFormat(*element, ui.cb_imgType->currentIndex());
    } else if (pagepattern::writeJobField(job, from, *element)) {
    } else if (from == ui.pb_file || from == ui.pb_file_pdf) {
        browseFile(from == ui.pb_file_pdf);
    } else {
        qDebug() << " Unknown sender";
    }
    pagepattern::updateModel(element);
}

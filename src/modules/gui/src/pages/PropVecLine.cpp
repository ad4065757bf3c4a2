#include "pages/PropVecLine.h"

#include "pages/PagePattern.h"
#include "pages/PageSections.h"
#include "pages/VectorPageSupport.h"

#include "ProjectManager.h"
#include "expander/QExpanderWidget.h"
#include "mvc/MVCModelBase.h"
#include "widgets/QMetricDoubleSpinBox.h"
#include "widgets/QMetricLabel.h"

#include "defs/ElementTypes.h"
#include "elements/ElementBaseSection.h"
#include "elements/ElementFactory.h"
#include "elements/annotation/ElementDist.h"
#include "elements/vector/ElementVecLine.h"
#include "elements/vector/ElementVecPoint.h"
#include "elements/vector/ElementVectorizerGroup.h"
#include "index/ZRDx.h"

#include <QComboBox>
#include <QDebug>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>
#include <QtMath>

#include <cmath>

namespace {

constexpr double kCoordinateLimit = 9900000.0;

QLabel *boldLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    QFont font = label->font();
    font.setBold(true);
    font.setWeight(75);
    label->setFont(font);
    return label;
}

// The position of a point as a 4x1 double column; false without one.
bool readPosition4(const std::shared_ptr<ElementVecPoint> &point, cv::Mat_<double> &position)
{
    if (!point || point->positionData().total() < 4) {
        return false;
    }
    point->positionData().reshape(1, 4).convertTo(position, CV_64F);
    return true;
}

std::shared_ptr<ElementBaseSection> sheetOf(const Element &element)
{
    return std::dynamic_pointer_cast<ElementBaseSection>(element.getParentOfType(qvdefs::TYPE_SECTION));
}

} // namespace

void PropVecLineForm::setupUi(QScrollArea *area)
{
    QVBoxLayout *verticalLayout = pagepattern::beginForm(area, "PropVecLineForm", scrollAreaWidgetContents);
    QGridLayout *grid = pagepattern::addGridSection(verticalLayout, scrollAreaWidgetContents, "t_param",
                                                    QObject::tr("Vectorizer Line Parameter"), "w_module",
                                                    "gridLayout", t_param, w_module);
    QWidget *w = w_module;
    grid->addWidget(new QLabel(QObject::tr("Layer:"), w), 0, 0);
    cb_cadLayer = pagepattern::makeLayerCombo(w);
    grid->addWidget(cb_cadLayer, 0, 1, 1, 2);
    int row = addCorners(grid, 1, w, 3, kCoordinateLimit);

    grid->addWidget(boldLabel(QObject::tr("Distance:"), w), row, 0);
    sp_dist = new QMetricDoubleSpinBox(w);
    sp_dist->setObjectName(QStringLiteral("sp_dist"));
    sp_dist->setReadOnly(true);
    sp_dist->setAlignment(Qt::AlignRight | Qt::AlignTrailing | Qt::AlignVCenter);
    sp_dist->setButtonSymbols(QAbstractSpinBox::NoButtons);
    sp_dist->setDecimals(4);
    sp_dist->setMaximum(100000000.0);
    sp_dist->setMinimumWidth(60);
    label_9 = new QMetricLabel(w);
    label_9->setObjectName(QStringLiteral("label_9"));
    grid->addWidget(sp_dist, row, 1);
    grid->addWidget(label_9, row++, 3);

    grid->addWidget(boldLabel(QObject::tr("Angle:"), w), row, 0);
    sb_angle = new QDoubleSpinBox(w);
    sb_angle->setObjectName(QStringLiteral("sb_angle"));
    sb_angle->setReadOnly(true);
    sb_angle->setAlignment(Qt::AlignRight | Qt::AlignTrailing | Qt::AlignVCenter);
    sb_angle->setButtonSymbols(QAbstractSpinBox::NoButtons);
    sb_angle->setDecimals(4);
    sb_angle->setRange(-360.0, 360.0);
    grid->addWidget(sb_angle, row, 1);
    grid->addWidget(new QLabel(QStringLiteral("[\u00b0]"), w), row++, 3);

    grid->addWidget(new QLabel(QObject::tr("Orientation:"), w), row, 0);
    pb_forceX = new QPushButton(QObject::tr("Force X Axis"), w);
    pb_forceX->setObjectName(QStringLiteral("pb_forceX"));
    pb_forceY = new QPushButton(QObject::tr("Force Y Axis"), w);
    pb_forceY->setObjectName(QStringLiteral("pb_forceY"));
    grid->addWidget(pb_forceX, row, 1);
    grid->addWidget(pb_forceY, row++, 2);

    w_profile_all = new QWidget(scrollAreaWidgetContents);
    w_profile_all->setObjectName(QStringLiteral("w_profile_all"));
    auto *profileLayout = new QVBoxLayout(w_profile_all);
    profileLayout->setSpacing(6);
    profileLayout->setContentsMargins(0, 0, 0, 0);
    verticalLayout->addWidget(w_profile_all);

    QGridLayout *process = pagepattern::addGridSection(verticalLayout, scrollAreaWidgetContents, "t_process",
                                                       QObject::tr("Processing"), "w_process", "gridLayout_2",
                                                       t_process, w_process);
    process->addWidget(new QLabel(QObject::tr("Conversion:"), w_process), 0, 0);
    pb_intoSection = new QPushButton(QObject::tr("Convert to Section"), w_process);
    pb_intoSection->setObjectName(QStringLiteral("pb_intoSection"));
    process->addWidget(pb_intoSection, 0, 1);
    process->addWidget(new QLabel(QObject::tr("Conversion:"), w_process), 1, 0);
    pb_intoDistance = new QPushButton(QObject::tr("Convert to Distance"), w_process);
    pb_intoDistance->setObjectName(QStringLiteral("pb_intoDistance"));
    process->addWidget(pb_intoDistance, 1, 1);
    process->setColumnStretch(1, 1);

    verticalLayout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    area->setWidget(scrollAreaWidgetContents);
}

PropVecLine::PropVecLine(QWidget *parent) : PropertyBase(parent)
{
    ui.setupUi(this);
    pagepattern::openSection(ui.t_param, ui.w_module, true);
    pagepattern::openSection(ui.t_process, ui.w_process, true);
    connect(ui.cb_cadLayer, &QComboBox::textActivated, this, &PropVecLine::onPropertyChanged);
    for (QMetricDoubleSpinBox *field : {ui.sp_leftX, ui.sp_leftY, ui.sp_rightX, ui.sp_rightY}) {
        connect(field, &QAbstractSpinBox::editingFinished, this, &PropVecLine::onPropertyChanged);
    }
    for (QPushButton *button : {ui.pb_forceX, ui.pb_forceY, ui.pb_intoSection, ui.pb_intoDistance}) {
        connect(button, &QPushButton::pressed, this, &PropVecLine::onPropertyChanged);
    }
}

PropVecLine::~PropVecLine()
{
    element.reset();
}

double PropVecLine::orientation(double radians)
{
    double degrees = qRadiansToDegrees(radians);
    if (!std::isfinite(degrees)) {
        return 0.0;
    }
    degrees = std::fmod(degrees, 360.0);
    while (degrees < -90.0) {
        degrees += 180.0;
    }
    while (degrees >= 90.0) {
        degrees -= 180.0;
    }
    return degrees;
}

bool PropVecLine::complete() const
{
    cv::Mat_<double> p;
    return element && readPosition4(element->getPoint(0), p) && readPosition4(element->getPoint(1), p);
}

void PropVecLine::updateView(std::shared_ptr<Element> newElement)
{
    element = std::dynamic_pointer_cast<ElementVecLine>(newElement);
    if (!element) {
        return;
    }
    pagepattern::fillLayerCombo(ui.cb_cadLayer, element->getCadLayer());

    const bool whole = complete();
    const QList<QAbstractSpinBox *> fields{ui.sp_leftX, ui.sp_leftY, ui.sp_rightX, ui.sp_rightY, ui.sp_dist,
                                           ui.sb_angle};
    for (QAbstractSpinBox *field : fields) {
        field->setEnabled(whole);
    }
    for (QPushButton *button : {ui.pb_forceX, ui.pb_forceY}) {
        button->setEnabled(whole);
    }
    const std::shared_ptr<ElementBaseSection> sheet = sheetOf(*element);
    ui.pb_intoSection->setEnabled(whole && sheet && sheet->isStandardView() && element->getProjection() == 1);
    ui.pb_intoDistance->setEnabled(whole && sheet);
    if (!whole) {
        // A line without both points has nothing to show.
        for (QAbstractSpinBox *field : fields) {
            pagepattern::EditorBlocker blocked(field);
            field->clear();
        }
        return;
    }

    cv::Mat_<double> p0, p1;
    readPosition4(element->getPoint(0), p0);
    readPosition4(element->getPoint(1), p1);
    vectorpages::CornerFields corners = ui.corners();
    pagepattern::showPoint(corners.startX, corners.startY, QPointF(p0(0), p0(1)), *element);
    pagepattern::showPoint(corners.endX, corners.endY, QPointF(p1(0), p1(1)), *element);
    pagepattern::EditorBlocker blocked(ui.sp_dist, ui.sb_angle);
    ui.sp_dist->setValue(std::hypot(ui.sp_rightX->value() - ui.sp_leftX->value(),
                                    ui.sp_rightY->value() - ui.sp_leftY->value()));
    ui.sb_angle->setValue(orientation(element->getAngle(false)));
}

void PropVecLine::writePoint(int index)
{
    const std::shared_ptr<ElementVecPoint> point = element->getPoint(index);
    cv::Mat_<double> position;
    if (!readPosition4(point, position)) {
        return;
    }
    const QPointF sheet = index == 0 ? pagepattern::readPoint(ui.sp_leftX, ui.sp_leftY, *element)
                                     : pagepattern::readPoint(ui.sp_rightX, ui.sp_rightY, *element);
    position(0) = sheet.x();
    position(1) = sheet.y();
    point->setPosition(cv::Mat(position));
}

void PropVecLine::convertToSection()
{
    qDebug().noquote() << "PropVecLine::onPropertyChanged";
    const std::shared_ptr<ElementBaseSection> sheet = sheetOf(*element);
    cv::Mat_<double> p0, p1;
    if (!sheet || !readPosition4(element->getPoint(0), p0) || !readPosition4(element->getPoint(1), p1)) {
        return;
    }
    auto section = std::dynamic_pointer_cast<ElementBaseSection>(
        ElementFactory::getInstance()->createElement(qvdefs::TYPE_SECTION));
    if (!section) {
        return;
    }
    section->setProjection(sheet->getViewProjection());
    section->setLivesProjM(sheet->getViewMatrix().clone());
    sheet->addChild(section);
    const auto manager = ProjectManager::getInstance();
    manager->initElement(section);
    section->setSelected(false);
    // A new section's handles move freely.
    section->setStretch(false);
    const std::shared_ptr<zrd::ZRDx> index = manager->getScanIndex();
    const cv::Mat_<double> extent = index ? index->getBoundingBox(-1, false) : cv::Mat_<double>();
    const QPointF start(p0(0), p0(1));
    section->initSectionBox(section->getProjection(), start, extent);
    section->updateBox(section->getProjection(), section->getLivesProjM(), start, 2);
    section->updateBox(section->getProjection(), section->getLivesProjM(), QPointF(p1(0), p1(1)), 3);
    if (MVCModelBase *model = manager->getMVCModel()) {
        model->updateElement(section, false);
    }
}

void PropVecLine::convertToDistance()
{
    qDebug().noquote() << "PropVecLine::onPropertyChanged";
    const std::shared_ptr<ElementBaseSection> sheet = sheetOf(*element);
    const std::shared_ptr<ElementVecPoint> start = element->getPoint(0);
    const std::shared_ptr<ElementVecPoint> end = element->getPoint(1);
    cv::Mat_<double> p0, p1;
    if (!sheet || !readPosition4(start, p0) || !readPosition4(end, p1)) {
        return;
    }
    auto dist = std::dynamic_pointer_cast<ElementDist>(ElementFactory::getInstance()->createElement(qvdefs::TYPE_DIST));
    if (!dist) {
        return;
    }
    dist->setProjection(sheet->getViewProjection());
    dist->setLivesProjM(sheet->getViewMatrix().clone());
    sheet->addChild(dist);
    const auto manager = ProjectManager::getInstance();
    manager->initElement(dist);
    dist->setSelected(false);
    cv::Mat_<double> world0, world1;
    start->getLocalPosition().convertTo(world0, CV_64F);
    end->getLocalPosition().convertTo(world1, CV_64F);
    dist->setStartPoint(world0);
    dist->setEndPoint(world1);
    dist->setStartPointProj(p0.clone());
    dist->setEndPointProj(p1.clone());
    if (MVCModelBase *model = manager->getMVCModel()) {
        model->updateElement(dist, false);
    }
}

void PropVecLine::onPropertyChanged()
{
    QObject *from = sender();
    MVCModelBase *model = ProjectManager::getInstance()->getMVCModel();
    if (!element || !from) {
        pagepattern::updateModel(element);
        return;
    }
    if (model) {
        model->notifyChange(element);
    }
    const bool whole = complete();
    if (from == ui.cb_cadLayer) {
        if (!pagepattern::writeLayer(ui.cb_cadLayer, *element)) {
            return;
        }
        const QString layer = element->getCadLayer();
        for (const std::shared_ptr<Element> &child : element->getChildren(qvdefs::TYPE_VECPOINT)) {
            child->setCadLayer(layer);
        }
        if (auto group = std::dynamic_pointer_cast<ElementVectorizerGroup>(element->getParent())) {
            group->setCadLayer(layer);
        }
    } else if (!whole) {
        qDebug().noquote() << "PropVecLine: the line lacks a point; the edit is not applied";
    } else if (from == ui.sp_leftX || from == ui.sp_leftY) {
        writePoint(0);
    } else if (from == ui.sp_rightX || from == ui.sp_rightY) {
        writePoint(1);
    } else if (from == ui.pb_forceX) {
        ElementVecLine::adjustLine(element, 0);
    } else if (from == ui.pb_forceY) {
        ElementVecLine::adjustLine(element, 1);
    } else if (from == ui.pb_intoSection) {
        convertToSection();
    } else if (from == ui.pb_intoDistance) {
        convertToDistance();
    }
    QList<std::shared_ptr<Element>> points;
    for (int index = 0; index < 2; ++index) {
        if (std::shared_ptr<ElementVecPoint> point = element->getPoint(index)) {
            points.append(point);
        }
    }
    vectorpages::refreshNeighbours(model, points);
    pagepattern::updateModel(element);
}

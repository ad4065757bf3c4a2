#include "pages/PropVecPoint.h"

#include "pages/PageHelpers.h"
#include "pages/PagePattern.h"
#include "pages/PageSections.h"

#include "ProjectManager.h"
#include "expander/QExpanderWidget.h"
#include "mvc/MVCModelBase.h"
#include "widgets/QMetricDoubleSpinBox.h"
#include "widgets/QMetricLabel.h"

#include "elements/vector/ElementVecLine.h"
#include "elements/vector/ElementVecPoint.h"
#include "geometry/Motions.h"

#include <QGridLayout>
#include <QLabel>
#include <QSpacerItem>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

namespace {

constexpr qint64 kIdLimit = 100000000;

// The position as a 4x1 double column, the origin when the point has none.
cv::Mat_<double> position4(const ElementVecPoint &point)
{
    cv::Mat_<double> p;
    if (point.positionData().total() >= 4) {
        point.positionData().reshape(1, 4).convertTo(p, CV_64F);
        return p;
    }
    return (cv::Mat_<double>(4, 1) << 0.0, 0.0, 0.0, 1.0);
}

} // namespace

void PropVecPointForm::setupUi(QScrollArea *area)
{
    QVBoxLayout *verticalLayout = pagepattern::beginForm(area, "PropVecPointForm", scrollAreaWidgetContents);
    QGridLayout *grid = pagepattern::addGridSection(verticalLayout, scrollAreaWidgetContents, "t_param",
                                                    QObject::tr("Vectorizer Point Parameter"), "w_module",
                                                    "gridLayout", t_param, w_module);
    QWidget *w = w_module;
    int row = 0;
    grid->addWidget(new QLabel(QObject::tr("Point ID:"), w), row, 0);
    sp_pointID = new QSpinBox(w);
    sp_pointID->setObjectName(QStringLiteral("sp_pointID"));
    sp_pointID->setEnabled(false);
    sp_pointID->setKeyboardTracking(false);
    sp_pointID->setRange(-int(kIdLimit), int(kIdLimit));
    sp_pointID->setValue(1);
    sp_pointID->setAlignment(Qt::AlignRight | Qt::AlignTrailing | Qt::AlignVCenter);
    grid->addWidget(sp_pointID, row++, 1);

    const auto addRow = [&](const QString &label, const char *name, double minimum, double maximum,
                            const char *unitName, QMetricDoubleSpinBox *&field, QMetricLabel *&unit) {
        grid->addWidget(new QLabel(label, w), row, 0);
        field = pagepattern::makeCoordinateSpin(w, name, minimum, maximum);
        field->setDecimals(4);
        unit = new QMetricLabel(w);
        unit->setObjectName(QLatin1String(unitName));
        grid->addWidget(field, row, 1);
        grid->addWidget(unit, row++, 2);
    };
    grid->addWidget(new QLabel(QObject::tr("Projection system"), w), row++, 0, 1, 2);
    addRow(QObject::tr("X:"), "sp_pointX", -1000000000.0, 1000000000.0, "metriclabel", sp_pointX, metriclabel);
    addRow(QObject::tr("Y:"), "sp_pointY", -1000000000.0, 100000000.0, "metriclabel_2", sp_pointY, metriclabel_2);
    addRow(QObject::tr("Z*:"), "sp_pointZ", -1000000.0, 1000000.0, "metriclabel_3", sp_pointZ, metriclabel_3);
    grid->addWidget(new QLabel(QObject::tr("World system"), w), row++, 0, 1, 2);
    addRow(QObject::tr("X:"), "sp_pointX3", -1000000000.0, 1000000000.0, "metriclabel_4", sp_pointX3, metriclabel_4);
    addRow(QObject::tr("Y:"), "sp_pointY3", -1000000000.0, 100000000.0, "metriclabel_5", sp_pointY3, metriclabel_5);
    addRow(QObject::tr("Z:"), "sp_pointZ3", -1000000.0, 1000000.0, "metriclabel_6", sp_pointZ3, metriclabel_6);
    grid->setColumnStretch(1, 1);

    verticalLayout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    area->setWidget(scrollAreaWidgetContents);
}

PropVecPoint::PropVecPoint(QWidget *parent) : PropertyBase(parent)
{
    ui.setupUi(this);
    pagepattern::openSection(ui.t_param, ui.w_module, true);
    for (QMetricDoubleSpinBox *field :
         {ui.sp_pointX, ui.sp_pointY, ui.sp_pointZ, ui.sp_pointX3, ui.sp_pointY3, ui.sp_pointZ3}) {
        connect(field, &QAbstractSpinBox::editingFinished, this, &PropVecPoint::onPropertyChanged);
    }
}

PropVecPoint::~PropVecPoint()
{
    element.reset();
}

void PropVecPoint::updateView(std::shared_ptr<Element> newElement)
{
    element = std::dynamic_pointer_cast<ElementVecPoint>(newElement);
    if (!element) {
        return;
    }
    pagepattern::EditorBlocker blocked(ui.sp_pointID, ui.sp_pointZ, ui.sp_pointX3, ui.sp_pointY3, ui.sp_pointZ3);
    ui.sp_pointID->setValue(int(std::clamp(element->getId(), -kIdLimit, kIdLimit)));
    const cv::Mat_<double> p = position4(*element);
    pagepattern::showPoint(ui.sp_pointX, ui.sp_pointY, QPointF(p(0), p(1)), *element);
    ui.sp_pointZ->setValue(p(2));
    const cv::Mat_<double> world = cv::getInverseMotion(sheetMotion(*element), false) * p;
    ui.sp_pointX3->setValue(world(0));
    ui.sp_pointY3->setValue(world(1));
    ui.sp_pointZ3->setValue(world(2));
}

void PropVecPoint::onPropertyChanged()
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
    if (from == ui.sp_pointX || from == ui.sp_pointY || from == ui.sp_pointZ) {
        cv::Mat_<double> p = position4(*element);
        const QPointF sheet = pagepattern::readPoint(ui.sp_pointX, ui.sp_pointY, *element);
        p(0) = sheet.x();
        p(1) = sheet.y();
        // The depth is the sheet's own z, shown and taken as it is.
        p(2) = ui.sp_pointZ->value();
        element->setPosition(cv::Mat(p));
    } else if (from == ui.sp_pointX3 || from == ui.sp_pointY3 || from == ui.sp_pointZ3) {
        const cv::Mat_<double> world =
            (cv::Mat_<double>(4, 1) << ui.sp_pointX3->value(), ui.sp_pointY3->value(), ui.sp_pointZ3->value(), 1.0);
        const cv::Mat_<double> p = sheetMotion(*element) * world;
        element->setPosition(cv::Mat(p));
    }
    // Lines draw from their points and are refreshed; curves keep the
    // shape they were built with until they are rebuilt.
    if (model) {
        for (const std::shared_ptr<Element> &parent : element->getParentList()) {
            if (std::dynamic_pointer_cast<ElementVecLine>(parent)) {
                model->updateElement(parent, false);
            }
        }
    }
    pagepattern::updateModel(element);
}

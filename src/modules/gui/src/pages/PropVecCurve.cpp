/*
 * Builds the page for a vector curve, shows the selected curve in it and carries a changed kind or
 * layer back. updateView keeps the element and loads the widgets from it; onPropertyChanged later
 * edits that same element, picks the edit by sender(), and then has the curve's points and the
 * model refreshed. The kind is loaded under a signal blocker so that showing a curve does not
 * count as editing it.
 */
#include "pages/PropVecCurve.h"

#include "pages/PagePattern.h"
#include "pages/PageSections.h"
#include "pages/VectorPageSupport.h"

#include "ProjectManager.h"
#include "expander/QExpanderWidget.h"
#include "mvc/MVCModelBase.h"
#include "widgets/QMetricDoubleSpinBox.h"
#include "widgets/QMetricLabel.h"

#include "curves/Curve.h"
#include "elements/vector/ElementVecCurve.h"
#include "elements/vector/ElementVecPoint.h"
#include "elements/vector/ElementVectorizerGroup.h"

#include <QComboBox>
#include <QDebug>
#include <QGridLayout>
#include <QLabel>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace {

// Reads a point's planar position and tells whether there is one. A null point or a failed
// planar() gives false and leaves the caller's value as it was.
bool planarPoint(const std::shared_ptr<ElementVecPoint> &point, QPointF &at)
{
    double x = 0.0;
    double y = 0.0;
    if (!point || !point->planar(x, y)) {
        return false;
    }
    at = QPointF(x, y);
    return true;
}

} // namespace

void PropVecCurveForm::setupUi(QScrollArea *area)
{
    QVBoxLayout *verticalLayout = pagepattern::beginForm(area, "PropVecCurveForm", scrollAreaWidgetContents);
    QGridLayout *grid = pagepattern::addGridSection(verticalLayout, scrollAreaWidgetContents, "t_param",
                                                    QObject::tr("Vectorizer Curve Parameter"), "w_module",
                                                    "gridLayout", t_param, w_module);
    QWidget *w = w_module;
    grid->addWidget(new QLabel(QObject::tr("Layer:"), w), 0, 0);
    cb_cadLayer = pagepattern::makeLayerCombo(w);
    grid->addWidget(cb_cadLayer, 0, 1, 1, 2);
    grid->addWidget(new QLabel(QObject::tr("Type:"), w), 1, 0);
    cb_curveType = new QComboBox(w);
    cb_curveType->setObjectName(QStringLiteral("cb_curveType"));
    // The item order is the curve type number: updateView sets getType() as the index and
    // onPropertyChanged hands the index to changeType(), so 0 must stay the polygon and 1 the
    // cubic Bezier.
    cb_curveType->addItems({QObject::tr("Polygon"), QObject::tr("Cubic Bezier")});
    cb_curveType->setEnabled(false);
    grid->addWidget(cb_curveType, 1, 1, 1, 2);
    // The corner fields start at row 2; the returned row is where the length goes, below them.
    int row = addCorners(grid, 2, w, 3, 9900000.0);
    for (QMetricDoubleSpinBox *field : {sp_leftX, sp_leftY, sp_rightX, sp_rightY}) {
        field->setEnabled(false);
    }
    auto *lengthLabel = new QLabel(QObject::tr("Length:"), w);
    QFont bold = lengthLabel->font();
    bold.setBold(true);
    bold.setWeight(75);
    lengthLabel->setFont(bold);
    grid->addWidget(lengthLabel, row, 0);
    sp_length = new QMetricDoubleSpinBox(w);
    sp_length->setObjectName(QStringLiteral("sp_length"));
    sp_length->setEnabled(false);
    sp_length->setReadOnly(true);
    sp_length->setAlignment(Qt::AlignRight | Qt::AlignTrailing | Qt::AlignVCenter);
    sp_length->setButtonSymbols(QAbstractSpinBox::NoButtons);
    sp_length->setDecimals(4);
    sp_length->setMaximum(100000000.0);
    sp_length->setMinimumWidth(60);
    label_9 = new QMetricLabel(w);
    label_9->setObjectName(QStringLiteral("label_9"));
    grid->addWidget(sp_length, row, 1);
    grid->addWidget(label_9, row, 3);

    w_profile_all = new QWidget(scrollAreaWidgetContents);
    w_profile_all->setObjectName(QStringLiteral("w_profile_all"));
    auto *profileLayout = new QVBoxLayout(w_profile_all);
    profileLayout->setSpacing(6);
    profileLayout->setContentsMargins(0, 0, 0, 0);
    verticalLayout->addWidget(w_profile_all);

    // The processing group has no fields yet; its content stays detached.
    pagepattern::addGridSection(verticalLayout, scrollAreaWidgetContents, "t_process", QObject::tr("Processing"),
                                "w_process", "gridLayout_2", t_process, w_process);
    w_process->hide();

    verticalLayout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    // Handed over last, since a scroll area needs the widget's layout in place before setWidget,
    // and it owns the widget from then on.
    area->setWidget(scrollAreaWidgetContents);
}

PropVecCurve::PropVecCurve(QWidget *parent) : PropertyBase(parent)
{
    ui.setupUi(this);
    pagepattern::openSection(ui.t_param, ui.w_module, true);
    // Connected after setupUi, because adding items already moves the kind box from -1 to 0.
    // textActivated fires on a user's choice alone; currentIndexChanged also fires from code,
    // hence the blocker in updateView.
    connect(ui.cb_cadLayer, &QComboBox::textActivated, this, &PropVecCurve::onPropertyChanged);
    connect(ui.cb_curveType, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &PropVecCurve::onPropertyChanged);
}

PropVecCurve::~PropVecCurve()
{
    element.reset();
}

void PropVecCurve::updateView(std::shared_ptr<Element> newElement)
{
    // An element of another kind casts to null; the widgets then keep their contents, and later
    // edits find no element to write to.
    element = std::dynamic_pointer_cast<ElementVecCurve>(newElement);
    if (!element) {
        return;
    }
    const std::shared_ptr<Curve> curve = element->getCurve();
    {
        pagepattern::EditorBlocker blocked(ui.cb_curveType);
        // The box lists polygon and cubic Bezier; an ellipse shows no item.
        ui.cb_curveType->setCurrentIndex(curve ? curve->getType() : -1);
        if (ui.cb_curveType->currentIndex() >= ui.cb_curveType->count()) {
            ui.cb_curveType->setCurrentIndex(-1);
        }
    }
    pagepattern::fillLayerCombo(ui.cb_cadLayer, element->getCadLayer());

    const QList<std::shared_ptr<ElementVecPoint>> points = element->points();
    QPointF first;
    QPointF last;
    // The empty test must come first, as first() and last() need at least one entry. A curve with
    // one point shows it at both ends.
    const bool shown = !points.isEmpty() && planarPoint(points.first(), first) && planarPoint(points.last(), last);
    pagepattern::EditorBlocker blocked(ui.sp_length);
    if (shown) {
        pagepattern::showPoint(ui.sp_leftX, ui.sp_leftY, first, *element);
        pagepattern::showPoint(ui.sp_rightX, ui.sp_rightY, last, *element);
        ui.sp_length->setValue(curve ? curve->getLength() : 0.0);
    } else {
        for (QMetricDoubleSpinBox *field : {ui.sp_leftX, ui.sp_leftY, ui.sp_rightX, ui.sp_rightY, ui.sp_length}) {
            pagepattern::EditorBlocker quiet(field);
            field->clear();
        }
    }
}

void PropVecCurve::onPropertyChanged()
{
    QObject *from = sender();
    MVCModelBase *model = ProjectManager::getInstance()->getMVCModel();
    // A direct call has no sender, so it only refreshes the model, as does a page without an
    // element.
    if (!element || !from) {
        pagepattern::updateModel(element);
        return;
    }
    if (model) {
        model->notifyChange(element);
    }
    if (from == ui.cb_curveType) {
        const std::shared_ptr<Curve> curve = element->getCurve();
        const int kind = ui.cb_curveType->currentIndex();
        // An index of -1 means no kind is chosen; a null result from changeType() leaves the old
        // curve in place.
        if (curve && kind >= 0 && !element->points().isEmpty()) {
            if (std::shared_ptr<Curve> changed = curve->changeType(kind)) {
                element->setCurve(changed);
                element->updateCurve();
            }
        }
    } else if (from == ui.cb_cadLayer) {
        // An unwritten layer ends the slot here, with neither points nor model refreshed.
        if (!pagepattern::writeLayer(ui.cb_cadLayer, *element)) {
            return;
        }
        // The group takes the layer read back from the element, so both hold the same one; another
        // kind of parent is left alone.
        if (auto group = std::dynamic_pointer_cast<ElementVectorizerGroup>(element->getParent())) {
            group->setCadLayer(element->getCadLayer());
        }
    }
    // Collected after the edit, so the points are those of the curve as it now stands. The copy is
    // needed because a list of derived pointers does not convert to a list of base pointers.
    QList<std::shared_ptr<Element>> points;
    for (const std::shared_ptr<ElementVecPoint> &point : element->points()) {
        points.append(point);
    }
    vectorpages::refreshNeighbours(model, points);
    pagepattern::updateModel(element);
}

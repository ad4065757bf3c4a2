/*
 * Builds the force-angle page, shows the angle between the element's two lines and applies a new
 * one. The page works in degrees and the element in radians, so values are converted on the way in
 * and out. updateView stores the element that onPropertyChanged then acts on; the chosen method is
 * read from its box whenever an angle is applied. After a successful change the slot gathers the
 * elements around both lines for the model to update.
 */
#include "pages/PropVecForceAngle.h"

#include "pages/PagePattern.h"

#include "ProjectManager.h"
#include "expander/QExpanderWidget.h"
#include "mvc/MVCModelBase.h"

#include "elements/vector/ElementForceAngle.h"
#include "elements/vector/ElementVecLine.h"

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

namespace {

} // namespace

void PropVecForceAngleForm::setupUi(QScrollArea *area)
{
    QVBoxLayout *verticalLayout = pagepattern::beginForm(area, "PropVecForceAngleForm", scrollAreaWidgetContents);
    QGridLayout *grid = pagepattern::addGridSection(verticalLayout, scrollAreaWidgetContents, "t_param",
                                                    QObject::tr("Angle Parameter"), "w_module", "gridLayout", t_param,
                                                    w_module);
    QWidget *w = w_module;
    auto *angleLabel = new QLabel(QObject::tr("Angle:"), w);
    QFont bold = angleLabel->font();
    bold.setBold(true);
    bold.setWeight(75);
    angleLabel->setFont(bold);
    grid->addWidget(angleLabel, 0, 0);
    sp_angle = new QDoubleSpinBox(w);
    sp_angle->setObjectName(QStringLiteral("sp_angle"));
    sp_angle->setAlignment(Qt::AlignRight | Qt::AlignTrailing | Qt::AlignVCenter);
    sp_angle->setDecimals(4);
    // A Qt double spin box stops at 99.99 by default, so without this range an angle of 180 would
    // be shown as 99.99.
    sp_angle->setRange(0.0, 360.0);
    sp_angle->setValue(90.0);
    grid->addWidget(sp_angle, 0, 1);
    auto *unit = new QHBoxLayout();
    unit->addWidget(new QLabel(QStringLiteral("[\u00b0]"), w));
    unit->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    grid->addLayout(unit, 0, 2);

    auto *buttons = new QHBoxLayout();
    // Creates one button, stores it in the form member passed by reference and appends it to the
    // row, so the order of the calls is the order on screen.
    const auto button = [&](QPushButton *&b, const char *name, const QString &text) {
        b = new QPushButton(text, w);
        b->setObjectName(QLatin1String(name));
        buttons->addWidget(b);
    };
    button(pb_45, "pb_45", QStringLiteral("45\u00b0"));
    button(pb_90, "pb_90", QStringLiteral("90\u00b0"));
    button(pb_180, "pb_180", QStringLiteral("180\u00b0"));
    grid->addLayout(buttons, 1, 1);

    cb_forceAngleMethod = new QComboBox(w);
    cb_forceAngleMethod->setObjectName(QStringLiteral("cb_forceAngleMethod"));
    // The index of an item is the method number given to applyAngle() and compared with
    // ElementForceAngle::MoveCorner, so the order must match the element's numbering.
    cb_forceAngleMethod->addItems({QObject::tr("Move corner point"), QObject::tr("Both angle sides"),
                                   QObject::tr("Right angle side"), QObject::tr("Left angle side")});
    grid->addWidget(cb_forceAngleMethod, 2, 1);

    verticalLayout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    area->setWidget(scrollAreaWidgetContents);
}

PropVecForceAngle::PropVecForceAngle(QWidget *parent) : PropertyBase(parent)
{
    ui.setupUi(this);
    pagepattern::openSection(ui.t_param, ui.w_module, true);
    connect(ui.cb_forceAngleMethod, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &PropVecForceAngle::onPropertyChanged);
    // Fires on Enter or when the field loses focus, not on each digit: typing 120 does not first
    // turn the lines to 1 and 12 degrees.
    connect(ui.sp_angle, &QAbstractSpinBox::editingFinished, this, &PropVecForceAngle::onPropertyChanged);
    for (QPushButton *button : {ui.pb_45, ui.pb_90, ui.pb_180}) {
        connect(button, &QPushButton::pressed, this, &PropVecForceAngle::onPropertyChanged);
    }
    // Filling the method box chose its first item before the slot was connected, so the matching
    // state has to be set by hand once.
    enableForMethod();
}

PropVecForceAngle::~PropVecForceAngle()
{
    element.reset();
}

void PropVecForceAngle::enableForMethod()
{
    // Moving the corner always gives a right angle.
    const bool anyAngle = ui.cb_forceAngleMethod->currentIndex() != ElementForceAngle::MoveCorner;
    ui.pb_45->setEnabled(anyAngle);
    ui.pb_180->setEnabled(anyAngle);
    ui.sp_angle->setEnabled(anyAngle);
    ui.pb_90->setEnabled(true);
}

void PropVecForceAngle::updateView(std::shared_ptr<Element> newElement)
{
    element = std::dynamic_pointer_cast<ElementForceAngle>(newElement);
    if (!element) {
        return;
    }
    enableForMethod();
    // Both lines are needed for an angle; if one is missing the field keeps its earlier number.
    // angleTo() gives radians, so 1.5708 is shown as about 90.
    if (element->line1 && element->line2) {
        pagepattern::EditorBlocker blocked(ui.sp_angle);
        ui.sp_angle->setValue(qRadiansToDegrees(element->line1->angleTo(element->line2)));
    }
}

// Applies an angle when a button or the angle field sent the signal. A change of method moves
// nothing and only switches the widgets; the new method counts from the next angle on. The model
// is refreshed at the end in each case, even without an element.
void PropVecForceAngle::onPropertyChanged()
{
    QObject *from = sender();
    if (element && from && from != ui.cb_forceAngleMethod) {
        double target = 0.0;
        bool apply = true;
        if (from == ui.pb_45) {
            // The button targets are fixed radians: 45 degrees is a quarter of pi, 90 a half and
            // 180 the whole.
            target = 0.7853981633974483;
        } else if (from == ui.pb_90) {
            target = 1.5707963267948966;
        } else if (from == ui.pb_180) {
            target = 3.141592653589793;
        } else if (from == ui.sp_angle) {
            target = qDegreesToRadians(ui.sp_angle->value());
        } else {
            // An unknown sender must not apply the initial target of 0, which would fold the lines
            // together.
            apply = false;
        }
        if (apply) {
            // A false result also keeps the branch below from using line1 and line2, which are not
            // checked again there.
            if (!element->applyAngle(target, ui.cb_forceAngleMethod->currentIndex())) {
                qWarning().noquote() << "PropVecForceAngle: the angle cannot be set (a line or the shared corner "
                                        "is missing); nothing moved";
            } else if (MVCModelBase *model = ProjectManager::getInstance()->getMVCModel()) {
                QList<std::shared_ptr<Element>> touched = element->line1->getChildList();
                touched += element->line2->getChildList();
                // The parent is optional: without one, only the children of the two lines are
                // updated; with one, its whole child list joins them.
                if (const std::shared_ptr<Element> group = element->line1->getParent()) {
                    touched += group->getChildList();
                }
                model->updateElements(touched, true);
            }
        }
    } else if (from == ui.cb_forceAngleMethod) {
        enableForMethod();
    }
    pagepattern::updateModel(element);
}

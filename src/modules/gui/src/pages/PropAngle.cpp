/*
 * Builds the property page of an angle annotation and carries values between its widgets and the
 * element. The constructor lays out the form and joins the editable widgets to one slot.
 * updateView stores the element it is given and copies its values into the widgets;
 * onPropertyChanged goes the other way, asks sender() which widget changed and writes that one
 * property back. Both work on the same element pointer, which is null until updateView receives an
 * ElementAngle, so edits made without one are not stored.
 */
#include "pages/PropAngle.h"

#include "pages/PagePattern.h"
#include "pages/PageSections.h"

#include "expander/QExpanderWidget.h"
#include "widgets/QMetricDoubleSpinBox.h"
#include "widgets/QMetricLabel.h"

#include "elements/annotation/ElementAngle.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QLabel>
#include <QSpacerItem>
#include <QSpinBox>
#include <QVBoxLayout>

void PropAngleForm::setupUi(QScrollArea *area)
{
    const pagepattern::SketchFormHead head = pagepattern::beginSketchForm(
        area, "PropAngleForm", QObject::tr("Angle Parameter"), scrollAreaWidgetContents, t_param, w_module, cb_cadLayer);
    QVBoxLayout *verticalLayout = head.layout;
    QGridLayout *grid = head.grid;
    QWidget *w = w_module;
    int row = 1;

    // One call fills one grid row with caption, x, y and unit. The widget pointers come in by
    // reference so that the form's own members get set. The row counter moves on in the last
    // addWidget, so a widget added after that one would land a row too low.
    const auto addPair = [&](const QString &label, QMetricDoubleSpinBox *&x, const char *xName,
                             QMetricDoubleSpinBox *&y, const char *yName, QMetricLabel *&unit, const char *unitName) {
        grid->addWidget(new QLabel(label, w), row, 0);
        x = pagepattern::makeCoordinateSpin(w, xName, -100000000.0, 100000000.0);
        y = pagepattern::makeCoordinateSpin(w, yName, -100000000.0, 100000000.0);
        x->setKeyboardTracking(false);
        y->setKeyboardTracking(false);
        unit = new QMetricLabel(w);
        unit->setObjectName(QLatin1String(unitName));
        grid->addWidget(x, row, 1);
        grid->addWidget(y, row, 2);
        grid->addWidget(unit, row++, 3);
    };
    addPair(QObject::tr("Origin:"), sp_angle_ox, "sp_angle_ox", sp_angle_oy, "sp_angle_oy", metriclabel,
            "metriclabel");
    addPair(QObject::tr("Start:"), sp_angle_sx, "sp_angle_sx", sp_angle_sy, "sp_angle_sy", metriclabel_2,
            "metriclabel_2");
    addPair(QObject::tr("End:"), sp_angle_ex, "sp_angle_ex", sp_angle_ey, "sp_angle_ey", metriclabel_3,
            "metriclabel_3");

    auto *angleLabel = new QLabel(QObject::tr("Angle:"), w);
    QFont bold = angleLabel->font();
    bold.setBold(true);
    angleLabel->setFont(bold);
    grid->addWidget(angleLabel, row, 0);
    sp_angle = new QDoubleSpinBox(w);
    sp_angle->setObjectName(QStringLiteral("sp_angle"));
    // The angle is for display only: no signal of this field is connected, and onPropertyChanged
    // has no branch for it.
    sp_angle->setReadOnly(true);
    sp_angle->setEnabled(false);
    sp_angle->setKeyboardTracking(false);
    sp_angle->setDecimals(3);
    // A QDoubleSpinBox clips values to its range, which ends at 99.99 by default; without this
    // line an angle of 120 would show as 99.99.
    sp_angle->setRange(0.0, 360.0);
    sp_angle->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    sp_angle->setButtonSymbols(QAbstractSpinBox::NoButtons);
    grid->addWidget(sp_angle, row, 1);
    grid->addWidget(new QLabel(QStringLiteral("[\u00b0]"), w), row++, 3);

    grid->addWidget(new QLabel(QObject::tr("Flags:"), w), row, 0);
    cb_angle_show = new QCheckBox(QObject::tr("Show Angle"), w);
    cb_angle_show->setObjectName(QStringLiteral("cb_angle_show"));
    cb_angle_show->setChecked(true);
    grid->addWidget(cb_angle_show, row++, 1, 1, 2);

    grid->addWidget(new QLabel(QObject::tr("FontSize:"), w), row, 0);
    sp_textfontsize = pagepattern::makeFontSizeSpin(w, 11);
    grid->addWidget(sp_textfontsize, row++, 1);

    verticalLayout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    area->setWidget(scrollAreaWidgetContents);
}

PropAngle::PropAngle(QWidget *parent) : PropertyBase(parent)
{
    // Has to come first: the form's pointers are null until setupUi has created the widgets.
    ui.setupUi(this);
    pagepattern::openSection(ui.t_param, ui.w_module, true);
    // textActivated reports only a choice made by the user, so filling the combo box from code
    // does not reach the slot.
    connect(ui.cb_cadLayer, &QComboBox::textActivated, this, &PropAngle::onPropertyChanged);
    for (QMetricDoubleSpinBox *field :
         {ui.sp_angle_ox, ui.sp_angle_oy, ui.sp_angle_sx, ui.sp_angle_sy, ui.sp_angle_ex, ui.sp_angle_ey}) {
        // editingFinished fires on Return and on loss of focus, even if the number is unchanged,
        // so merely leaving a field writes its point again.
        connect(field, &QAbstractSpinBox::editingFinished, this, &PropAngle::onPropertyChanged);
    }
    connect(ui.cb_angle_show, &QCheckBox::toggled, this, &PropAngle::onPropertyChanged);
    connect(ui.sp_textfontsize, QOverload<int>::of(&QSpinBox::valueChanged), this, &PropAngle::onPropertyChanged);
}

PropAngle::~PropAngle()
{
    element.reset();
}

void PropAngle::updateView(std::shared_ptr<Element> newElement)
{
    element = std::dynamic_pointer_cast<ElementAngle>(newElement);
    // With an element of another type the cast gives null. The widgets then keep their old
    // contents, and the null pointer stops later edits from being stored.
    if (!element) {
        return;
    }
    pagepattern::fillLayerCombo(ui.cb_cadLayer, element->getCadLayer());
    pagepattern::showPoint(ui.sp_angle_ox, ui.sp_angle_oy, element->getOriginPoint(), *element);
    pagepattern::showPoint(ui.sp_angle_sx, ui.sp_angle_sy, element->getStartPoint(), *element);
    pagepattern::showPoint(ui.sp_angle_ex, ui.sp_angle_ey, element->getEndPoint(), *element);
    {
        // setChecked emits toggled, which is connected to onPropertyChanged; the blocker's scope
        // therefore encloses the fill, so that showing a value does not count as an edit.
        pagepattern::EditorBlocker blocked(ui.sp_angle, ui.cb_angle_show);
        ui.sp_angle->setValue(element->getAngle());
        ui.cb_angle_show->setChecked(element->getFlags() & ElementAngle::ANGLETEXT);
    }
    pagepattern::fillFontSize(ui.sp_textfontsize, element->getFont());
}

void PropAngle::onPropertyChanged()
{
    // sender() is null when the slot is not running because of a signal; then no property is
    // written and only the model update at the end is left.
    QObject *from = sender();
    if (element && from) {
        if (from == ui.sp_angle_ox || from == ui.sp_angle_oy) {
            // The element takes a whole point, so both coordinates are read whichever of the two
            // fields was edited.
            element->setOriginPoint(pagepattern::readPoint(ui.sp_angle_ox, ui.sp_angle_oy, *element));
        } else if (from == ui.cb_cadLayer) {
            // When writeLayer returns false the slot ends here, without the model update.
            if (!pagepattern::writeLayer(ui.cb_cadLayer, *element)) {
                return;
            }
        } else if (from == ui.sp_angle_sx || from == ui.sp_angle_sy) {
            element->setStartPoint(pagepattern::readPoint(ui.sp_angle_sx, ui.sp_angle_sy, *element));
        } else if (from == ui.sp_angle_ex || from == ui.sp_angle_ey) {
            element->setEndPoint(pagepattern::readPoint(ui.sp_angle_ex, ui.sp_angle_ey, *element));
        } else if (from == ui.cb_angle_show) {
            // Only the ANGLETEXT bit is set or cleared; the other flag bits are read first and
            // written back as they were.
            const int flags = element->getFlags();
            element->setFlags(ui.cb_angle_show->isChecked() ? flags | ElementAngle::ANGLETEXT
                                                            : flags & ~ElementAngle::ANGLETEXT);
        } else if (from == ui.sp_textfontsize) {
            element->setFont(pagepattern::fontOfSize(ui.sp_textfontsize->value()));
        }
    }
    pagepattern::updateModel(element);
}

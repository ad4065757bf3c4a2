/*
 * Edits an annotation text: updateView copies the element into the widgets, and onPropertyChanged
 * copies widgets back and then updates the model. Colour with opacity and the layer are written on
 * their own, whereas an edit of another connected field runs writeAll, which takes the remaining
 * properties from the page together. The page must therefore be filled completely before an edit
 * signal gets through, or values of the text shown before would land in the new one. Bold and
 * italic are kept twice, in the font and in the flags.
 */
#include "pages/PropText.h"

#include "pages/PagePattern.h"
#include "pages/PageSections.h"

#include "expander/QExpanderWidget.h"
#include "widgets/QMetricDoubleSpinBox.h"
#include "widgets/QMetricLabel.h"

#include "elements/annotation/ElementText.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpacerItem>
#include <QSpinBox>
#include <QVBoxLayout>
#include <QtMath>

#include <cmath>

namespace {

// The flags this page owns; writeAll clears exactly these and leaves the element's other flags
// alone.
constexpr int kStyleBits = Element::FIXABLE | ElementText::TEXTBOLD | ElementText::TEXTITALIC;

} // namespace

void PropTextForm::setupUi(QScrollArea *area)
{
    const pagepattern::SketchFormHead head = pagepattern::beginSketchForm(
        area, "PropTextForm", QObject::tr("Text Parameter"), scrollAreaWidgetContents, t_param, w_module, cb_cadLayer);
    QVBoxLayout *verticalLayout = head.layout;
    QGridLayout *grid = head.grid;
    QWidget *w = w_module;
    // The last widget placed in a row raises the counter, so a new field has to be inserted as a
    // whole block between two rows.
    int row = 1;

    grid->addWidget(new QLabel(QObject::tr("Position X/Y:"), w), row, 0);
    sp_textposx = pagepattern::makeCoordinateSpin(w, "sp_textposx", -1000000000.0, 100000000.0);
    sp_textposy = pagepattern::makeCoordinateSpin(w, "sp_textposy", -100000000.0, 1000000000.0);
    sp_textposx->setKeyboardTracking(false);
    sp_textposy->setKeyboardTracking(false);
    label_40 = new QMetricLabel(w);
    label_40->setObjectName(QStringLiteral("label_40"));
    grid->addWidget(sp_textposx, row, 1);
    grid->addWidget(sp_textposy, row, 2);
    grid->addWidget(label_40, row++, 3);

    grid->addWidget(new QLabel(QObject::tr("Angle:"), w), row, 0);
    sp_textangle = new QDoubleSpinBox(w);
    sp_textangle->setObjectName(QStringLiteral("sp_textangle"));
    sp_textangle->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    sp_textangle->setKeyboardTracking(false);
    sp_textangle->setDecimals(2);
    sp_textangle->setRange(-180.0, 180.0);
    grid->addWidget(sp_textangle, row, 1);
    grid->addWidget(new QLabel(QStringLiteral("[\u00b0]"), w), row++, 3);

    grid->addWidget(new QLabel(QObject::tr("Text:"), w), row, 0);
    le_text = new QLineEdit(QObject::tr("Enter Text in Mask"), w);
    le_text->setObjectName(QStringLiteral("le_text"));
    le_text->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    grid->addWidget(le_text, row++, 1, 1, 3);

    grid->addWidget(new QLabel(QObject::tr("Font:"), w), row, 0);
    comboBox = new QComboBox(w);
    comboBox->setObjectName(QStringLiteral("comboBox"));
    comboBox->addItem(QStringLiteral("Arial"));
    auto *styles = new QHBoxLayout();
    cb_textbold = new QCheckBox(QObject::tr("Bold"), w);
    cb_textbold->setObjectName(QStringLiteral("cb_textbold"));
    cb_textitalic = new QCheckBox(QObject::tr("Italic"), w);
    cb_textitalic->setObjectName(QStringLiteral("cb_textitalic"));
    styles->addWidget(cb_textbold);
    styles->addWidget(cb_textitalic);
    grid->addWidget(comboBox, row, 1);
    grid->addLayout(styles, row++, 2, 1, 2);

    grid->addWidget(new QLabel(QObject::tr("FontSize:"), w), row, 0);
    sp_textfontsize = pagepattern::makeFontSizeSpin(w, 40);
    // Each change of this box writes the whole text. With keyboard tracking on, typing 12 would
    // write size 1 first and then 12.
    sp_textfontsize->setKeyboardTracking(false);
    grid->addWidget(sp_textfontsize, row, 1);
    grid->addWidget(new QLabel(QStringLiteral("[pt]"), w), row++, 3);

    pagepattern::addColourRow(grid, row++, w, "pb_textcolor", "sp_opacity", pb_textcolor, sp_opacity);

    grid->addWidget(new QLabel(QObject::tr("Flags:"), w), row, 0);
    cb_textfixsize = new QCheckBox(QObject::tr("FixedSize"), w);
    cb_textfixsize->setObjectName(QStringLiteral("cb_textfixsize"));
    grid->addWidget(cb_textfixsize, row++, 1, 1, 2);

    verticalLayout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    area->setWidget(scrollAreaWidgetContents);
}

PropText::PropText(QWidget *parent) : PropertyBase(parent)
{
    ui.setupUi(this);
    pagepattern::openSection(ui.t_param, ui.w_module, true);
    connect(ui.cb_cadLayer, &QComboBox::textActivated, this, &PropText::onPropertyChanged);
    // These fields report when editing ends, by Enter or by losing the focus, so a setValue from
    // updateView triggers no write. The check boxes and number boxes below also report changes
    // made by code.
    for (QAbstractSpinBox *field : std::initializer_list<QAbstractSpinBox *>{ui.sp_textposx, ui.sp_textposy,
                                                                             ui.sp_textangle}) {
        connect(field, &QAbstractSpinBox::editingFinished, this, &PropText::onPropertyChanged);
    }
    connect(ui.le_text, &QLineEdit::editingFinished, this, &PropText::onPropertyChanged);
    for (QCheckBox *box : {ui.cb_textbold, ui.cb_textitalic, ui.cb_textfixsize}) {
        connect(box, &QCheckBox::stateChanged, this, &PropText::onPropertyChanged);
    }
    connect(ui.sp_textfontsize, QOverload<int>::of(&QSpinBox::valueChanged), this, &PropText::onPropertyChanged);
    connect(ui.sp_opacity, QOverload<int>::of(&QSpinBox::valueChanged), this, &PropText::onPropertyChanged);
    connect(ui.pb_textcolor, &QPushButton::pressed, this, &PropText::onPropertyChanged);
}

PropText::~PropText()
{
    element.reset();
}

void PropText::updateView(std::shared_ptr<Element> newElement)
{
    element = std::dynamic_pointer_cast<ElementText>(newElement);
    if (!element) {
        return;
    }
    pagepattern::fillLayerCombo(ui.cb_cadLayer, element->getCadLayer());
    pagepattern::showPoint(ui.sp_textposx, ui.sp_textposy, element->getPosition(), *element);
    {
        // setChecked emits stateChanged. Unblocked, ticking the first box would run writeAll while
        // the bold and italic boxes still show the previous text, and that text's style would be
        // written into this one.
        pagepattern::EditorBlocker blocked(ui.sp_textangle, ui.le_text, ui.cb_textfixsize, ui.cb_textbold,
                                           ui.cb_textitalic);
        // The field holds -180 to 180 degrees; a text turned further shows
        // the same direction there, so that writing the field back keeps it.
        ui.sp_textangle->setValue(std::remainder(qRadiansToDegrees(double(element->getAngle())), 360.0));
        ui.le_text->setText(element->getText());
        const int flags = element->getFlags();
        ui.cb_textfixsize->setChecked(flags & Element::FIXABLE);
        ui.cb_textbold->setChecked(flags & ElementText::TEXTBOLD);
        ui.cb_textitalic->setChecked(flags & ElementText::TEXTITALIC);
    }
    pagepattern::fillFontSize(ui.sp_textfontsize, element->getFont());
    pagepattern::fillColour(ui.pb_textcolor, ui.sp_opacity, element->getTextColor(),
                            pagepattern::OpacityShown::Truncated);
}

// Needs a bound element, which onPropertyChanged checks before the call. Values are written
// without comparing them with the old ones.
void PropText::writeAll()
{
    // The font is built anew from the size, so no other trait of the element's former font is
    // carried over.
    QFont font = pagepattern::fontOfSize(ui.sp_textfontsize->value());
    font.setWeight(ui.cb_textbold->checkState() != Qt::Unchecked ? QFont::Bold : QFont::Normal);
    font.setStyle(ui.cb_textitalic->checkState() != Qt::Unchecked ? QFont::StyleItalic : QFont::StyleNormal);
    element->setFont(font);
    element->setText(ui.le_text->text());
    element->setPosition(pagepattern::readPoint(ui.sp_textposx, ui.sp_textposy, *element));
    // The angle goes back as the field shows it: a text at 270 degrees appears as -90 and is
    // stored as -90 after an edit handled here, rounded to the field's two decimals.
    element->setAngle(float(qDegreesToRadians(ui.sp_textangle->value())));
    // Starts from the current flags minus the three handled here, so that an unticked box really
    // clears its bit.
    int flags = element->getFlags() & ~kStyleBits;
    if (ui.cb_textfixsize->isChecked()) {
        flags |= Element::FIXABLE;
    }
    if (ui.cb_textbold->isChecked()) {
        flags |= ElementText::TEXTBOLD;
    }
    if (ui.cb_textitalic->isChecked()) {
        flags |= ElementText::TEXTITALIC;
    }
    element->setFlags(flags);
}

void PropText::onPropertyChanged()
{
    QObject *from = sender();
    if (element && from) {
        QColor colour;
        if (from == ui.pb_textcolor || from == ui.sp_opacity) {
            // A false result leaves the element's colour as it was, yet the model update at the
            // end still runs. A false result from the layer write below returns before that
            // update.
            if (pagepattern::changeColour(from, this, ui.pb_textcolor, ui.sp_opacity, colour)) {
                element->setTextColor(colour);
            }
        } else if (from == ui.cb_cadLayer) {
            if (!pagepattern::writeLayer(ui.cb_cadLayer, *element)) {
                return;
            }
        } else {
            writeAll();
        }
    }
    pagepattern::updateModel(element);
}

/*
 * Builds the property page of an area annotation, shows the figures of its outline and applies the
 * user's edits and commands to it. updateView takes over the element and fills the widgets,
 * working out the contour length from the polygon each time. Value edits and button presses all
 * arrive in onPropertyChanged, which tells them apart by sender() and changes the element through
 * its setters, the outline helpers or makeBoundingRectangle. The page and its slot share one
 * element pointer, which is null while no ElementArea is shown.
 */
#include "pages/PropArea.h"

#include "pages/OutlineSections.h"
#include "pages/PagePattern.h"
#include "pages/PageSections.h"

#include "expander/QExpanderWidget.h"
#include "widgets/QMetricDoubleSpinBox.h"
#include "widgets/QMetricLabel.h"

#include "elements/annotation/ElementArea.h"
#include "geometry/Polygons.h"

#include <QComboBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSpacerItem>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>

void PropAreaForm::setupUi(QScrollArea *area)
{
    // Sets the contents widget, the section and the layer combo box through the references passed
    // in, so w_module can be used as a parent only after this call.
    const pagepattern::SketchFormHead head = pagepattern::beginSketchForm(
        area, "PropAreaForm", QObject::tr("Area Parameter"), scrollAreaWidgetContents, t_param, w_module, cb_cadLayer);
    QVBoxLayout *verticalLayout = head.layout;
    QGridLayout *grid = head.grid;
    QWidget *w = w_module;
    int row = 1;

    grid->addWidget(new QLabel(QObject::tr("Corners:"), w), row, 0);
    sl_area_corners = new QLabel(QStringLiteral("0"), w);
    sl_area_corners->setObjectName(QStringLiteral("sl_area_corners"));
    sl_area_corners->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(sl_area_corners, row, 1);
    auto *count = new QLabel(QStringLiteral("[-]"), w);
    count->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(count, row++, 2);

    grid->addWidget(new QLabel(QObject::tr("Area:"), w), row, 0);
    // Field and unit label are both created as squared measures here and both as linear ones for
    // the contour length below; change the kind of one only together with the other.
    sb_area = outlinepages::makeMeasureSpin(w, "sb_area", QMetricDoubleSpinBox::SPACE_SQUARED);
    metriclabel = outlinepages::makeUnitLabel(w, "metriclabel", QMetricLabel::SPACE_SQUARED);
    grid->addWidget(sb_area, row, 1);
    grid->addWidget(metriclabel, row++, 2);

    grid->addWidget(new QLabel(QObject::tr("Contourlength:"), w), row, 0);
    sb_contour = outlinepages::makeMeasureSpin(w, "sb_contour", QMetricDoubleSpinBox::SPACE_LINEAR);
    label_3 = outlinepages::makeUnitLabel(w, "label_3", QMetricLabel::SPACE_LINEAR);
    grid->addWidget(sb_contour, row, 1);
    grid->addWidget(label_3, row++, 2);

    pagepattern::addColourRow(grid, row++, w, "pb_areacolor", "sp_areaopacity", pb_areacolor, sp_areaopacity);

    grid->addWidget(new QLabel(QObject::tr("FontSize:"), w), row, 0);
    sp_textfontsize = pagepattern::makeFontSizeSpin(w, 11);
    grid->addWidget(sp_textfontsize, row++, 1);

    grid->addWidget(new QLabel(QObject::tr("Coordinates:"), w), row, 0);
    // The two buttons share a layout of their own, so that they sit side by side in one cell that
    // spans two columns.
    auto *buttons = new QHBoxLayout();
    pb_import = new QPushButton(QObject::tr("Import"), w);
    pb_import->setObjectName(QStringLiteral("pb_import"));
    pb_export = new QPushButton(QObject::tr("Export"), w);
    pb_export->setObjectName(QStringLiteral("pb_export"));
    buttons->addWidget(pb_import);
    buttons->addWidget(pb_export);
    grid->addLayout(buttons, row++, 1, 1, 2);

    grid->addItem(new QSpacerItem(20, 10, QSizePolicy::Minimum, QSizePolicy::Fixed), row++, 0);
    pb_boundingrect = new QPushButton(QObject::tr("Make bounding rectangle"), w);
    pb_boundingrect->setObjectName(QStringLiteral("pb_boundingrect"));
    pb_boundingrect->setToolTip(QObject::tr("Changes the area into the bounding rectangle of all vertices"));
    grid->addWidget(pb_boundingrect, row++, 1, 1, 2);

    verticalLayout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    // The scroll area takes ownership of the contents widget, and QScrollArea expects the widget's
    // layout to be in place before this call.
    area->setWidget(scrollAreaWidgetContents);
}

PropArea::PropArea(QWidget *parent) : PropertyBase(parent)
{
    ui.setupUi(this);
    pagepattern::openSection(ui.t_param, ui.w_module, true);
    connect(ui.cb_cadLayer, &QComboBox::textActivated, this, &PropArea::onPropertyChanged);
    for (QPushButton *button : {ui.pb_areacolor, ui.pb_import, ui.pb_export, ui.pb_boundingrect}) {
        // The buttons report pressed, so the command starts when the mouse button goes down, not
        // when it is released.
        connect(button, &QPushButton::pressed, this, &PropArea::onPropertyChanged);
    }
    // valueChanged also fires when code sets the value, unlike the combo box's textActivated,
    // which needs a user's choice.
    connect(ui.sp_areaopacity, QOverload<int>::of(&QSpinBox::valueChanged), this, &PropArea::onPropertyChanged);
    connect(ui.sp_textfontsize, QOverload<int>::of(&QSpinBox::valueChanged), this, &PropArea::onPropertyChanged);
}

PropArea::~PropArea()
{
    element.reset();
}

void PropArea::updateView(std::shared_ptr<Element> newElement)
{
    element = std::dynamic_pointer_cast<ElementArea>(newElement);
    // For null or another element type the page keeps showing the old figures, but it no longer
    // holds an element that an edit could change.
    if (!element) {
        return;
    }
    pagepattern::fillLayerCombo(ui.cb_cadLayer, element->getCadLayer());
    outlinepages::fillOutline(ui.sl_area_corners, ui.sb_area, *element, true);
    {
        pagepattern::EditorBlocker blocked(ui.sb_contour);
        // The length comes from the current polygon, so it follows an import or the change to a
        // bounding rectangle at the next updateView.
        ui.sb_contour->setValue(cv::polygonLength(element->getPolygon()));
    }
    pagepattern::fillColour(ui.pb_areacolor, ui.sp_areaopacity, element->getAreaColor(),
                            pagepattern::OpacityShown::Rounded);
    pagepattern::fillFontSize(ui.sp_textfontsize, element->getFont());
}

// Replaces the outline by its axis-parallel bounding box, written as five points with the first
// repeated to close the ring. The corners (0,0), (4,1), (2,5) become (0,0), (4,0), (4,5), (0,5),
// (0,0). The caller must have checked that element is set.
void PropArea::makeBoundingRectangle()
{
    const QPolygonF outline = element->getPolygon();
    // The bounding rectangle of an empty polygon is a null rectangle, which would turn an area
    // without corners into five points at (0,0).
    if (outline.isEmpty()) {
        return;
    }
    const QRectF box = outline.boundingRect();
    element->setPolygon(QPolygonF({box.topLeft(), QPointF(box.right(), box.top()), box.bottomRight(),
                                   QPointF(box.left(), box.bottom()), box.topLeft()}));
}

void PropArea::onPropertyChanged()
{
    QObject *from = sender();
    if (element && from) {
        QColor colour;
        if (from == ui.pb_areacolor || from == ui.sp_areaopacity) {
            // changeColour gets the sender because button and opacity field share this branch. The
            // colour is stored only if it returns true; otherwise the element keeps its colour,
            // though the model update below still runs.
            if (pagepattern::changeColour(from, this, ui.pb_areacolor, ui.sp_areaopacity, colour)) {
                element->setAreaColor(colour);
            }
        } else if (from == ui.cb_cadLayer) {
            // A false result leaves the slot at once and so skips the model update.
            if (!pagepattern::writeLayer(ui.cb_cadLayer, *element)) {
                return;
            }
        } else if (from == ui.sp_textfontsize) {
            element->setFont(pagepattern::fontOfSize(ui.sp_textfontsize->value()));
        } else if (from == ui.pb_import) {
            outlinepages::importOutline(*element);
        } else if (from == ui.pb_export) {
            outlinepages::exportOutline(this, *element, element->getName());
        } else if (from == ui.pb_boundingrect) {
            makeBoundingRectangle();
        }
    }
    // Reached after every command, export included, and also when there is no element or no
    // sender.
    pagepattern::updateModel(element);
}

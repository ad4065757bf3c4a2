/*
 * Builds the property page of a volume element and moves values between its fields and the
 * element. setupUi lays out three sections, outline with volume, processing and output file, and
 * the constructor connects their fields to one slot. updateView takes the element and loads the
 * fields while their signals are held back. A user's edit then lands in onPropertyChanged, which
 * tells the fields apart by sender(), writes the one concerned to the element and hands it to
 * updateModel. The element pointer is the state these methods share; it is null until updateView
 * gets a volume.
 */
#include "pages/PropVolume.h"
#include "defs/ExportTypes.h"

#include "pages/OutlineSections.h"
#include "pages/PagePattern.h"
#include "pages/PageSections.h"

#include "expander/QExpanderWidget.h"
#include "widgets/QFileTypeSelection.h"

#include "elements/ElementBaseSection.h"
#include "elements/product/ElementVolume.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace {

// Negated, this is the volume field's minimum, the value that reads as "not computed", so it has
// to lie outside the volumes a job can yield.
constexpr double kVolumeLimit = 999999999.0;
const QList<int> kExports = qvdefs::exportFormatIds(qvdefs::OFFER_VOLUME_PAGE);

bool topOrBottom(int projection)
{
    return projection == 1 || projection == 2;
}

} // namespace

void PropVolumeForm::setupUi(QScrollArea *area)
{
    QVBoxLayout *verticalLayout = pagepattern::beginForm(area, "PropVolumeForm", scrollAreaWidgetContents);
    QGridLayout *grid = pagepattern::addGridSection(verticalLayout, scrollAreaWidgetContents, "t_param",
                                                    QObject::tr("Volume Parameter"), "w_module", "gridLayout",
                                                    t_param, w_module);
    QWidget *w = w_module;
    const outlinepages::OutlineRows outline = outlinepages::addOutlineRows(grid, w, QObject::tr("Area:"));
    cb_cadLayer = outline.layer;
    sl_area_corners = outline.corners;
    sb_area = outline.area;
    metriclabel = outline.areaUnit;
    grid->addWidget(outlinepages::makeBoldLabel(QObject::tr("Volume:"), w), 5, 0);
    sb_volume = outlinepages::makeMeasureSpin(w, "sb_volume", QMetricDoubleSpinBox::SPACE_CUBIC);
    // Qt shows the special text exactly when the value equals the minimum, so a real volume must
    // not reach it.
    sb_volume->setMinimum(-kVolumeLimit);
    // The field's minimum stands for a volume that was never computed.
    sb_volume->setSpecialValueText(QObject::tr("not computed"));
    metriclabel_2 = outlinepages::makeUnitLabel(w, "metriclabel_2", QMetricLabel::SPACE_CUBIC);
    grid->addWidget(sb_volume, 5, 1);
    grid->addWidget(metriclabel_2, 5, 2);
    outlinepages::addCoordinateButtons(grid, w, 6, pb_import, pb_export);

    QWidget *p = nullptr;
    QGridLayout *pgrid = pagepattern::addGridSection(verticalLayout, scrollAreaWidgetContents, "t_process",
                                                     QObject::tr("Processing"), "w_process", "gridLayout_2",
                                                     t_process, w_process);
    p = w_process;
    outlinepages::addMeshingRows(pgrid, p, 0, sb_meshacc, label_6, sb_filter);
    pgrid->addWidget(new QLabel(QObject::tr("Method:"), p), 2, 0);
    cb_vmethod = new QComboBox(p);
    cb_vmethod->setObjectName(QStringLiteral("cb_vmethod"));
    // The position in this list is the method number: 0 for the plain method, 1 for the one with a
    // plane. updateView and writeMethod rely on that order.
    cb_vmethod->addItems({QObject::tr("REB 22013"), QObject::tr("REB 22013 - Plane Z*")});
    pgrid->addWidget(cb_vmethod, 2, 1, 1, 2);
    pgrid->addWidget(new QLabel(QObject::tr("Plane Z*:"), p), 4, 0);
    sp_vplaneZ = pagepattern::makeCoordinateSpin(p, "sp_vplaneZ", -100000000.0, 1000000000.0);
    sp_vplaneZ->setEnabled(false);
    label_9 = outlinepages::makeUnitLabel(p, "label_9", QMetricLabel::SPACE_LINEAR);
    pgrid->addWidget(sp_vplaneZ, 4, 1);
    pgrid->addWidget(label_9, 4, 2);
    const QString listTip = QObject::tr("If unchecked, the report is not REB 22013 conform anymore.");
    auto *listLabel = new QLabel(QObject::tr("PDF mesh list:"), p);
    listLabel->setToolTip(listTip);
    pgrid->addWidget(listLabel, 5, 0);
    cb_writeMeshesInPDF = new QCheckBox(p);
    cb_writeMeshesInPDF->setObjectName(QStringLiteral("cb_writeMeshesInPDF"));
    cb_writeMeshesInPDF->setChecked(true);
    cb_writeMeshesInPDF->setToolTip(listTip);
    pgrid->addWidget(cb_writeMeshesInPDF, 5, 1);

    QGridLayout *fgrid = pagepattern::addFileSection(verticalLayout, scrollAreaWidgetContents, t_file, w_file, le_file,
                                                     pb_file, &lw_fileselection);
    la_ex = outlinepages::labelExportList(fgrid, w_file, lw_fileselection);
    la_ex->setObjectName(QStringLiteral("la_ex"));

    verticalLayout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    QWidget::setTabOrder(sb_area, sb_volume);
    QWidget::setTabOrder(sb_volume, pb_import);
    QWidget::setTabOrder(pb_import, pb_export);
    QWidget::setTabOrder(pb_export, sb_meshacc);
    QWidget::setTabOrder(sb_meshacc, sb_filter);
    QWidget::setTabOrder(sb_filter, cb_vmethod);
    QWidget::setTabOrder(cb_vmethod, sp_vplaneZ);
    QWidget::setTabOrder(sp_vplaneZ, le_file);
    QWidget::setTabOrder(le_file, pb_file);
    QWidget::setTabOrder(pb_file, lw_fileselection);
    area->setWidget(scrollAreaWidgetContents);
}

PropVolume::PropVolume(QWidget *parent) : PropertyBase(parent)
{
    ui.setupUi(this);
    pagepattern::openSection(ui.t_param, ui.w_module, true);
    pagepattern::openSection(ui.t_process, ui.w_process, false);
    pagepattern::openSection(ui.t_file, ui.w_file, false);
    // Hidden, but still in use: updateView passes the list to fillJobFields, and the slot reads
    // its check marks.
    ui.la_ex->hide();
    ui.lw_fileselection->hide();
    // textActivated fires for a user's choice and not when updateView refills the list, so this
    // combo needs no blocking there.
    connect(ui.cb_cadLayer, &QComboBox::textActivated, this, &PropVolume::onPropertyChanged);
    for (QPushButton *button : {ui.pb_import, ui.pb_export, ui.pb_file}) {
        connect(button, &QPushButton::pressed, this, &PropVolume::onPropertyChanged);
    }
    for (QAbstractSpinBox *field :
         std::initializer_list<QAbstractSpinBox *>{ui.sb_meshacc, ui.sb_filter, ui.sp_vplaneZ}) {
        // editingFinished comes with Enter or loss of focus, so a half-typed number is not stored.
        connect(field, &QAbstractSpinBox::editingFinished, this, &PropVolume::onPropertyChanged);
    }
    connect(ui.cb_vmethod, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &PropVolume::onPropertyChanged);
    connect(ui.cb_writeMeshesInPDF, &QCheckBox::toggled, this, &PropVolume::onPropertyChanged);
    connect(ui.lw_fileselection, &QFileTypeSelection::checkStateChanged, this, &PropVolume::onPropertyChanged);
}

PropVolume::~PropVolume()
{
    element.reset();
}

// Also 0 when there is no element or the tile resolution is not positive. Callers test for a value
// above 0 before they convert the filter with it.
double PropVolume::parentPixelSize() const
{
    const auto sheet = std::dynamic_pointer_cast<ElementBaseSection>(element ? element->getParent() : nullptr);
    return sheet && sheet->getTileRes() > 0.0 ? sheet->getTileRes() : 0.0;
}

void PropVolume::updateView(std::shared_ptr<Element> newElement)
{
    // Null or an element of another kind leaves the pointer null and the fields as they were;
    // later signals then write nothing.
    element = std::dynamic_pointer_cast<ElementVolume>(newElement);
    if (!element) {
        return;
    }
    pagepattern::enableContents(pagepattern::isEditable(*element), {ui.w_module, ui.w_process, ui.w_file});
    pagepattern::fillLayerCombo(ui.cb_cadLayer, element->getCadLayer());
    outlinepages::fillOutline(ui.sl_area_corners, ui.sb_area, *element, false);

    // Lives to the end of the function. Without it, setting cb_vmethod would run writeMethod
    // before sp_vplaneZ is loaded and store the previous element's plane height in this one.
    pagepattern::EditorBlocker blocked(ui.sb_volume, ui.sb_meshacc, ui.sb_filter, ui.cb_vmethod, ui.sp_vplaneZ);
    blocked.block(ui.cb_writeMeshesInPDF);
    const double volume = element->getVolume();
    if (volume == ElementVolume::NOT_COMPUTED) {
        // The field's own minimum, in the unit it shows, is the special value.
        ui.sb_volume->QDoubleSpinBox::setValue(ui.sb_volume->QDoubleSpinBox::minimum());
    } else {
        ui.sb_volume->setValue(volume);
    }
    ui.sb_meshacc->setValue(element->getMeshApprox());
    const double pixel = parentPixelSize();
    ui.sb_filter->setEnabled(pixel > 0.0);
    // The element keeps a kernel, the field shows centimetres, and the sheet's pixel size links
    // the two. With no pixel size there is nothing to convert, so the field shows 0 and is
    // disabled.
    ui.sb_filter->setValue(pixel > 0.0 ? outlinepages::filterCentimetres(element->getKernel(), pixel) : 0.0);

    // Both methods compare heights, which only a top or bottom view has.
    const bool levelled = topOrBottom(element->getProjection());
    // Loading the page changes the element here. A volume with projection 3 and method 1, for
    // example, is set back to method 0, so the combo shows entry 0 and the plane height is
    // disabled.
    if (!levelled) {
        element->setMethod(0);
    }
    ui.cb_vmethod->setEnabled(levelled);
    ui.cb_vmethod->setCurrentIndex(element->getMethod() == 1 ? 1 : 0);
    ui.sp_vplaneZ->setValue(element->getPlaneHeight());
    ui.sp_vplaneZ->setEnabled(element->getMethod() == 1);

    pagepattern::JobFields fields;
    fields.exports = ui.lw_fileselection;
    fields.offeredExports = kExports;
    fields.file = ui.le_file;
    pagepattern::fillJobFields(fields, *element);
    ui.cb_writeMeshesInPDF->setChecked(element->isPdfMeshList());
}

void PropVolume::writeMethod()
{
    const bool plane = ui.cb_vmethod->currentIndex() == 1;
    {
        // Disabling a field that holds the focus makes it lose the focus and emit editingFinished;
        // blocking it keeps that from entering onPropertyChanged a second time.
        pagepattern::EditorBlocker blocked(ui.sp_vplaneZ);
        ui.sp_vplaneZ->setEnabled(plane);
    }
    // The height is stored for either method, and before the method changes, so method 1 starts
    // out with the height on display.
    element->setPlaneHeight(ui.sp_vplaneZ->value());
    element->setMethod(plane ? 1 : 0);
}

void PropVolume::onPropertyChanged()
{
    QObject *from = sender();
    if (element && from) {
        if (from == ui.pb_file) {
            pagepattern::browseOutputFile(this, *element, *element, tr("Save PDF File"),
                                          tr("All supported") + QStringLiteral(" (*.pdf)")
                                              + QStringLiteral(";; PDF (*.pdf)"),
                                          QStringLiteral(".pdf"), ui.le_file);
        } else if (from == ui.cb_cadLayer) {
            // A layer that could not be written ends the slot here, so updateModel is not called.
            if (!pagepattern::writeLayer(ui.cb_cadLayer, *element)) {
                return;
            }
        } else if (from == ui.lw_fileselection) {
            // Goes through the whole list, so a format that lost its check mark is switched off as
            // well.
            for (const int id : kExports) {
                element->setExportType(id, ui.lw_fileselection->isChecked(id));
            }
        } else if (from == ui.sb_meshacc) {
            element->setMeshApprox(ui.sb_meshacc->value());
        } else if (from == ui.sb_filter) {
            // Without a pixel size the centimetres cannot become a kernel, and the element keeps
            // the one it has.
            const double pixel = parentPixelSize();
            if (pixel > 0.0) {
                element->setKernel(outlinepages::filterKernel(ui.sb_filter->value(), pixel));
            }
        } else if (from == ui.cb_vmethod) {
            writeMethod();
        } else if (from == ui.sp_vplaneZ) {
            element->setPlaneHeight(ui.sp_vplaneZ->value());
        } else if (from == ui.pb_import) {
            outlinepages::importOutline(*element);
        } else if (from == ui.cb_writeMeshesInPDF) {
            element->setPdfMeshList(ui.cb_writeMeshesInPDF->isChecked());
        } else if (from == ui.pb_export) {
            // The base name loses just the last suffix: "site.v2.pdf" suggests "site.v2".
            outlinepages::exportOutline(this, *element, QFileInfo(element->getOutputFile()).completeBaseName());
        }
    }
    pagepattern::updateModel(element);
}

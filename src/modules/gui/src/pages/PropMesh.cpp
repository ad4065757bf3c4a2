/*
 * Builds the property page of a mesh and keeps it in step with one ElementMesh. The form creates
 * the widgets once, the constructor connects them to a single slot, and updateView copies the
 * values of the shown element into them. On an edit the slot finds the widget through sender(),
 * writes the matching value to the element and then has the model updated. The element pointer is
 * the state these methods share; it is empty until updateView receives a mesh. The filter is
 * stored as a kernel but shown as a length, so both directions need the pixel size of the parent.
 */
#include "pages/PropMesh.h"

#include "pages/OutlineSections.h"
#include "pages/PagePattern.h"
#include "pages/PageSections.h"

#include "defs/ElementTypes.h"
#include "expander/QExpanderWidget.h"
#include "widgets/QFileTypeSelection.h"

#include "defs/Constants.h"
#include "defs/ExportTypes.h"
#include "elements/ElementBaseSection.h"
#include "elements/product/ElementMesh.h"
#include "files/FileDialogFilter.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDebug>
#include <QDoubleSpinBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace {

// What a tick writes: the listed ids and those the list does not show (OBJ,
// PLY), which are so written off.
const QList<int> kWrittenExports = qvdefs::exportFormatIds(qvdefs::OFFER_MESH_WRITES);

} // namespace

void PropMeshForm::setupUi(QScrollArea *area)
{
    // The contents widget has to come first: it starts as a null pointer and is the parent handed
    // to each section below.
    QVBoxLayout *verticalLayout = pagepattern::beginForm(area, "PropMeshForm", scrollAreaWidgetContents);
    QGridLayout *grid = pagepattern::addGridSection(verticalLayout, scrollAreaWidgetContents, "t_param",
                                                    QObject::tr("Mesh Parameter"), "w_module", "gridLayout", t_param,
                                                    w_module);
    QWidget *w = w_module;
    const outlinepages::OutlineRows outline = outlinepages::addOutlineRows(grid, w, QObject::tr("Area 2d:"));
    cb_cadLayer = outline.layer;
    sl_area_corners = outline.corners;
    sl_area_corners->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    sb_area = outline.area;
    metriclabel = outline.areaUnit;
    // The page's own rows start at the fixed row 4, so the shared outline rows added above have to
    // end before it.
    grid->addWidget(outlinepages::makeBoldLabel(QObject::tr("Area 3d:"), w), 4, 0);
    sb_area3d = outlinepages::makeMeasureSpin(w, "sb_area3d", QMetricDoubleSpinBox::SPACE_SQUARED);
    metriclabel_2 = outlinepages::makeUnitLabel(w, "metriclabel_2", QMetricLabel::SPACE_SQUARED);
    grid->addWidget(sb_area3d, 4, 1);
    grid->addWidget(metriclabel_2, 4, 2);
    outlinepages::addCoordinateButtons(grid, w, 5, pb_import, pb_export);

    QGridLayout *pgrid = pagepattern::addGridSection(verticalLayout, scrollAreaWidgetContents, "t_process",
                                                     QObject::tr("Processing"), "w_process", "gridLayout_2",
                                                     t_process, w_process);
    pgrid->addWidget(new QLabel(QObject::tr("Method:"), w_process), 0, 0);
    cb_meshmethod = new QComboBox(w_process);
    cb_meshmethod->setObjectName(QStringLiteral("cb_meshmethod"));
    // The position of an entry is the stored method number: updateView selects by getMethod() and
    // the slot stores currentIndex(), so 1 means Poisson. Reordering the entries or inserting one
    // in front changes the meaning of stored meshes.
    cb_meshmethod->addItems({QObject::tr("Delauney"), QObject::tr("Poisson"), QObject::tr("QuadTree")});
    pgrid->addWidget(cb_meshmethod, 0, 1);
    outlinepages::addMeshingRows(pgrid, w_process, 1, sb_meshacc, label_6, sb_filter);

    QGridLayout *cgrid = pagepattern::addGridSection(verticalLayout, scrollAreaWidgetContents, "t_CAD",
                                                     QObject::tr("CAD"), "w_cad", "gridLayout_3", t_CAD, w_cad);
    cgrid->addWidget(new QLabel(QObject::tr("Projection:"), w_cad), 0, 0);
    cb_projection = pagepattern::makeProjectionCombo(w_cad);
    cgrid->addWidget(cb_projection, 0, 1);
    cgrid->addWidget(new QLabel(QObject::tr("Export Unit:"), w_cad), 1, 0);
    cb_dxfunit = pagepattern::makeUnitCombo(w_cad);
    cgrid->addWidget(cb_dxfunit, 1, 1);
    cgrid->addWidget(new QLabel(QObject::tr("Texture:"), w_cad), 2, 0);
    cb_texturing = new QCheckBox(w_cad);
    cb_texturing->setObjectName(QStringLiteral("cb_texturing"));
    cb_texturing->setChecked(true);
    cgrid->addWidget(cb_texturing, 2, 1);

    QGridLayout *fgrid = pagepattern::addFileSection(verticalLayout, scrollAreaWidgetContents, t_file, w_file, le_file,
                                                     pb_file, &lw_fileselection);
    outlinepages::labelExportList(fgrid, w_file, lw_fileselection);
    lw_fileselection->setMinimumHeight(80);

    // The expanding spacer takes the spare height, which keeps the sections together at the top.
    verticalLayout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    // Each call places the second widget after the first, so the pairs have to follow on from one
    // another to form one chain.
    QWidget::setTabOrder(sb_area, sb_area3d);
    QWidget::setTabOrder(sb_area3d, pb_import);
    QWidget::setTabOrder(pb_import, pb_export);
    QWidget::setTabOrder(pb_export, cb_meshmethod);
    QWidget::setTabOrder(cb_meshmethod, sb_meshacc);
    QWidget::setTabOrder(sb_meshacc, sb_filter);
    QWidget::setTabOrder(sb_filter, cb_projection);
    QWidget::setTabOrder(cb_projection, cb_dxfunit);
    QWidget::setTabOrder(cb_dxfunit, cb_texturing);
    QWidget::setTabOrder(cb_texturing, le_file);
    QWidget::setTabOrder(le_file, pb_file);
    QWidget::setTabOrder(pb_file, lw_fileselection);
    // The scroll area takes ownership of the contents here. QScrollArea expects the layout to be
    // set on the widget before this call.
    area->setWidget(scrollAreaWidgetContents);
}

PropMesh::PropMesh(QWidget *parent) : PropertyBase(parent)
{
    ui.setupUi(this);
    pagepattern::openSection(ui.t_param, ui.w_module, true);
    pagepattern::openSection(ui.t_process, ui.w_process, false);
    pagepattern::openSection(ui.t_CAD, ui.w_cad, false);
    pagepattern::openSection(ui.t_file, ui.w_file, false);
    // The method is displayed but cannot be picked. Qt keeps an explicitly disabled child disabled
    // when its parent is enabled again.
    ui.cb_meshmethod->setEnabled(false);
    // textActivated is emitted for a user's choice only, so updateView can refill the layer list
    // without blocking this combo box.
    connect(ui.cb_cadLayer, &QComboBox::textActivated, this, &PropMesh::onPropertyChanged);
    for (QPushButton *button : {ui.pb_import, ui.pb_export, ui.pb_file}) {
        connect(button, &QPushButton::pressed, this, &PropMesh::onPropertyChanged);
    }
    // currentIndexChanged is also emitted when code sets the index, which is why updateView sets
    // cb_meshmethod under a blocker.
    for (QComboBox *combo : {ui.cb_meshmethod, ui.cb_projection, ui.cb_dxfunit}) {
        connect(combo, QOverload<int>::of(&QComboBox::currentIndexChanged), this, &PropMesh::onPropertyChanged);
    }
    // editingFinished comes on Return or loss of focus, so a half-typed number is not stored.
    connect(ui.sb_meshacc, &QAbstractSpinBox::editingFinished, this, &PropMesh::onPropertyChanged);
    connect(ui.sb_filter, &QAbstractSpinBox::editingFinished, this, &PropMesh::onPropertyChanged);
    connect(ui.cb_texturing, &QCheckBox::toggled, this, &PropMesh::onPropertyChanged);

    // DWG is always written; the mesh formats follow the list's own formats.
    ui.lw_fileselection->enableType(qvdefs::EXPORT_DWG, true, false);
    for (const qvdefs::ExportFormat &format : qvdefs::exportFormatTable()) {
        if (format.offers & qvdefs::OFFER_MESH_LIST) {
            ui.lw_fileselection->addType(format.id, QLatin1String(format.name), false, false);
        }
    }
    connect(ui.lw_fileselection, &QFileTypeSelection::checkStateChanged, this, &PropMesh::onPropertyChanged);
}

PropMesh::~PropMesh()
{
    element.reset();
}

// Compares the end of the name with a fixed, case-sensitive list. "hall.stl" comes back unchanged,
// "hall.v2" becomes "hall.v2.dwg" and "hall.DXF" becomes "hall.DXF.dwg". The caller has to sort
// out an empty path first, since that would turn into a bare ".dwg".
QString PropMesh::meshFileName(const QString &path)
{
    static const QStringList kept = {QStringLiteral(".dwg"), QStringLiteral(".dxf"), QStringLiteral(".dae"),
                                     QStringLiteral(".x"),   QStringLiteral(".3ds"), QStringLiteral(".stp"),
                                     QStringLiteral(".obj"), QStringLiteral(".stl"), QStringLiteral(".ply")};
    for (const QString &suffix : kept) {
        if (path.endsWith(suffix, Qt::CaseSensitive)) {
            return path;
        }
    }
    return path + QStringLiteral(".dwg");
}

// Zero stands for "no usable pixel size" and is also returned without an element or a parent.
// Callers test for a value above zero before they convert between the filter length and the
// kernel.
double PropMesh::parentPixelSize() const
{
    const auto parent = element ? element->getParent() : nullptr;
    if (!parent) {
        return 0.0;
    }
    if (parent->getType() == qvdefs::TYPE_SCAN) {
        return 1.0;
    }
    const auto sheet = std::dynamic_pointer_cast<ElementBaseSection>(parent);
    // A failed cast and a resolution of zero or less both end as 0, so the result is never
    // negative.
    return sheet && sheet->getTileRes() > 0.0 ? sheet->getTileRes() : 0.0;
}

void PropMesh::updateView(std::shared_ptr<Element> newElement)
{
    // For an element of another type the cast gives null. The widgets then keep their last
    // contents, and the slot writes nothing because it checks the pointer.
    element = std::dynamic_pointer_cast<ElementMesh>(newElement);
    if (!element) {
        return;
    }
    const bool editable = pagepattern::isEditable(*element);
    if (editable) {
        // This has to precede the filling of sb_area3d below, which reads the value back from the
        // element.
        element->setArea3d(0.0);
    }
    pagepattern::enableContents(editable, {ui.w_module, ui.w_process, ui.w_cad, ui.w_file});
    pagepattern::fillLayerCombo(ui.cb_cadLayer, element->getCadLayer());
    outlinepages::fillOutline(ui.sl_area_corners, ui.sb_area, *element, true);

    // The blocker lives until the function returns. Without it a changed index or tick set below
    // would call onPropertyChanged, which would write to the element and update the model in the
    // middle of the fill.
    pagepattern::EditorBlocker blocked(ui.sb_area3d, ui.sb_meshacc, ui.sb_filter, ui.cb_meshmethod,
                                       ui.cb_texturing);
    ui.sb_area3d->setValue(element->getArea3d());
    ui.sb_meshacc->setValue(element->getMeshAccuracy());

    const auto parent = element->getParent();
    // Without a parent the fill stops here: the filter, the job fields, the method and the texture
    // tick keep what they showed before.
    if (!parent) {
        qDebug() << "PropMesh::updateView"
                 << "Something went wrong, no parent set";
        return;
    }
    const bool onScan = parent->getType() == qvdefs::TYPE_SCAN;
    const double pixel = parentPixelSize();
    // A parent that is neither a scan nor a sheet has no pixel size to
    // measure the filter in.
    ui.sb_filter->setEnabled(!onScan && pixel > 0.0);
    ui.cb_projection->setEnabled(!onScan);
    ui.cb_texturing->setEnabled(!onScan);
    // The scan has to be tested separately, because parentPixelSize() returns 1 for it and the
    // pixel test alone would let it through. A scan therefore shows 0 in a disabled field.
    ui.sb_filter->setValue(onScan || pixel <= 0.0 ? 0.0 : outlinepages::filterCentimetres(element->getKernel(), pixel));

    pagepattern::JobFields fields;
    fields.projection = ui.cb_projection;
    fields.unit = ui.cb_dxfunit;
    fields.exports = ui.lw_fileselection;
    // DWG is always written: its row stays ticked and disabled.
    fields.offeredExports = kWrittenExports;
    // This changes the page's copy of the list only. kWrittenExports keeps DWG, so the slot still
    // writes it from its ticked row.
    fields.offeredExports.removeAll(qvdefs::EXPORT_DWG);
    fields.file = ui.le_file;
    pagepattern::fillJobFields(fields, *element);
    ui.cb_meshmethod->setCurrentIndex(element->getMethod());
    ui.cb_texturing->setChecked(element->isTexture());
}

// Needs a current element, which onPropertyChanged checks before calling. A cancelled dialog gives
// an empty answer and leaves the stored file as it was.
void PropMesh::chooseMeshFile()
{
    const QString answer = pagepattern::askSaveFile(this, tr("Save Mesh File"), element->getOutputFile(),
                                                    qvdefs::getFileFilter(ui.lw_fileselection->getTypes()));
    if (answer.isEmpty()) {
        return;
    }
    pagepattern::storeOutputFile(*element, *element, meshFileName(answer), ui.le_file);
}

// Works only when run by a signal, as sender() is null on a direct call and no value is then
// written. The model update at the end also follows a cancelled file dialog; only a layer that
// writeLayer does not accept skips it.
void PropMesh::onPropertyChanged()
{
    QObject *from = sender();
    if (element && from) {
        if (from == ui.pb_file) {
            chooseMeshFile();
        } else if (from == ui.cb_cadLayer) {
            if (!pagepattern::writeLayer(ui.cb_cadLayer, *element)) {
                return;
            }
        } else if (from == ui.cb_projection) {
            element->setForceProjection(ui.cb_projection->currentIndex());
        } else if (from == ui.cb_dxfunit) {
            element->setCadUnit(ui.cb_dxfunit->currentIndex());
        } else if (from == ui.lw_fileselection) {
            // One tick rewrites the whole set, not just the changed row, so the element's formats
            // match the list after each change.
            for (const int id : kWrittenExports) {
                element->setExportType(id, ui.lw_fileselection->isChecked(id));
            }
        } else if (from == ui.cb_meshmethod) {
            element->setMethod(ui.cb_meshmethod->currentIndex());
        } else if (from == ui.sb_meshacc) {
            element->setMeshAccuracy(ui.sb_meshacc->value());
        } else if (from == ui.sb_filter) {
            // The pixel size is read anew because it belongs to the parent, not to the page. If it
            // is 0 the stored kernel stays untouched.
            const double pixel = parentPixelSize();
            if (pixel > 0.0) {
                element->setKernel(outlinepages::filterKernel(ui.sb_filter->value(), pixel));
            }
        } else if (from == ui.cb_texturing) {
            element->setTexture(ui.cb_texturing->isChecked());
        } else if (from == ui.pb_import) {
            outlinepages::importOutline(*element);
        } else if (from == ui.pb_export) {
            // completeBaseName() drops only the last suffix, so an output file "hall.v2.dwg"
            // suggests "hall.v2" as the name for the corners.
            outlinepages::exportOutline(this, *element, QFileInfo(element->getOutputFile()).completeBaseName());
        }
    }
    pagepattern::updateModel(element);
}

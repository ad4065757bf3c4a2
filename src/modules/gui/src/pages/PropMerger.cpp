/*
 * Shows and edits a merger element, which cuts a polygon out of a parent sheet and turns it into
 * an image. updateView loads the fields from the element and its parent sheet, and it also
 * corrects the element where the sheet rules an option out or forces it. The widgets report to
 * onPropertyChanged, which finds the changed one by sender(), stores its value and passes the
 * element to updateModel. Several combo indexes are the stored values or are converted to them by
 * bit shifts, so the order of the entries is part of the data.
 */
#include "pages/PropMerger.h"
#include "defs/ExportTypes.h"

#include "pages/PagePattern.h"
#include "pages/PageHelpers.h"
#include "pages/PageSections.h"

#include "InitQuarvind.h"
#include "ProjectManager.h"
#include "expander/QExpanderWidget.h"
#include "widgets/FileChooser.h"
#include "widgets/FormBuilders.h"
#include "widgets/QFileTypeSelection.h"
#include "widgets/QMetricDoubleSpinBox.h"
#include "widgets/QMetricLabel.h"

#include "defs/Constants.h"
#include "defs/ElementTypes.h"
#include "defs/EnumTexts.h"
#include "elements/ElementBaseSection.h"
#include "elements/product/ElementMerger.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDebug>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpacerItem>
#include <QSpinBox>
#include <QStandardPaths>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Sheet pixel counts: quotients a hair off a whole number are that number.
const double kPixelSlack = 1e-6;

// These three section types count as unrolled. For them updateView switches off the scaler, the
// grid and the text export.
bool isUnrolled(int type)
{
    return type == qvdefs::TYPE_CYLINDRICALSECTION || type == qvdefs::TYPE_POLYSECTION
           || type == qvdefs::TYPE_CURVESECTION;
}

// The corner fields only display the outline's bounds. They are disabled, and onPropertyChanged
// does not read them.
QMetricDoubleSpinBox *cornerSpin(QWidget *parent, const char *name)
{
    QMetricDoubleSpinBox *spin = pagepattern::makeCoordinateSpin(parent, name, -900000000.0, 900000000.0);
    spin->setEnabled(false);
    spin->setKeyboardTracking(false);
    return spin;
}

QSpinBox *pixelSpin(QWidget *parent, const char *name)
{
    auto *spin = new QSpinBox(parent);
    spin->setObjectName(QLatin1String(name));
    spin->setEnabled(false);
    spin->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // A QSpinBox stops at 99 by default, which would cap the image size. Counts above a million
    // are shown as a million.
    spin->setRange(0, 1000000);
    return spin;
}

using pagepattern::addCheckRow;
using pagepattern::addComboRow;
using pagepattern::makeCombo;

} // namespace

void PropMergerForm::setupUi(QScrollArea *area)
{
    QVBoxLayout *layout = pagepattern::beginForm(area, "PropMergerForm", scrollAreaWidgetContents);
    area->resize(420, 652);

    // The section call has to come first, since w_module is the parent of the widgets that follow.
    QGridLayout *grid = pagepattern::addGridSection(layout, scrollAreaWidgetContents, "t_param",
                                                    QObject::tr("Merger Parameter"), "w_module", "gridLayout_5",
                                                    t_param, w_module);
    grid->addWidget(new QLabel(QObject::tr("Layer:"), w_module), 0, 0);
    cb_cadLayer = pagepattern::makeLayerCombo(w_module);
    grid->addWidget(cb_cadLayer, 0, 1, 1, 2);
    grid->addWidget(new QLabel(QString(), w_module), 2, 0);
    // U and V head the two field columns, so width and the left and right values stand under U,
    // height and the top and bottom values under V.
    grid->addWidget(centred(QStringLiteral("U"), w_module), 2, 1);
    grid->addWidget(centred(QStringLiteral("V"), w_module), 2, 2);
    grid->addWidget(new QLabel(QObject::tr("Image Size:"), w_module), 3, 0);
    sp_imageW = pixelSpin(w_module, "sp_imageW");
    sp_imageH = pixelSpin(w_module, "sp_imageH");
    grid->addWidget(sp_imageW, 3, 1);
    grid->addWidget(sp_imageH, 3, 2);
    grid->addWidget(new QLabel(QStringLiteral("[px]"), w_module), 3, 3);
    grid->addWidget(new QLabel(QObject::tr("Left/Top:"), w_module), 4, 0);
    sp_leftX = cornerSpin(w_module, "sp_leftX");
    sp_leftY = cornerSpin(w_module, "sp_leftY");
    grid->addWidget(sp_leftX, 4, 1);
    grid->addWidget(sp_leftY, 4, 2);
    grid->addWidget(new QMetricLabel(w_module), 4, 3);
    grid->addWidget(new QLabel(QObject::tr("Right/Bottom:"), w_module), 5, 0);
    sp_rightX = cornerSpin(w_module, "sp_rightX");
    sp_rightY = cornerSpin(w_module, "sp_rightY");
    grid->addWidget(sp_rightX, 5, 1);
    grid->addWidget(sp_rightY, 5, 2);
    grid->addWidget(new QMetricLabel(w_module), 5, 3);
    pb_fit = new QPushButton(QObject::tr("Fit to tile bounds"), w_module);
    pb_fit->setObjectName(QStringLiteral("pb_fit"));
    grid->addWidget(pb_fit, 6, 1, 1, 2);

    QGridLayout *pgrid = pagepattern::addGridSection(layout, scrollAreaWidgetContents, "t_process",
                                                     QObject::tr("Processing"), "w_process", "gridLayout_6",
                                                     t_process, w_process);
    // An entry's index is its bit number in the element's sheet types, so Layout is bit 0 and
    // Delta is bit 3, or the value 8. Moving or inserting entries would change the meaning of
    // stored elements.
    cb_dataSheet = addComboRow(pgrid, 0, w_process, QObject::tr("Sheet:"),
                               makeCombo(w_process, "cb_dataSheet",
                                         {QObject::tr("Layout"), QObject::tr("Reflectivity"), QObject::tr("Color"),
                                          QObject::tr("Delta"), QObject::tr("Indexed")}));
    // The index is stored directly as the colour mode, so these entries must keep their order too.
    cb_colormode = addComboRow(
        pgrid, 1, w_process, QObject::tr("Color mode:"),
        makeCombo(w_process, "cb_colormode",
                  {QObject::tr("As is"), QObject::tr("Grayscale"), QObject::tr("Color indexed")}));
    // Entry n stands for the factor 2 to the power n, so index 3 is 8x. A new entry has to
    // continue the doubling.
    cb_downsample = addComboRow(pgrid, 2, w_process, QObject::tr("Downsample:"),
                                makeCombo(w_process, "cb_downsample",
                                          {QStringLiteral("1x"), QStringLiteral("2x"), QStringLiteral("4x"),
                                           QStringLiteral("8x")}));
    pgrid->addWidget(new QLabel(QObject::tr("Cut on Polygon:"), w_process), 4, 0);
    auto *cutRow = new QHBoxLayout();
    cb_cut = new QCheckBox(w_process);
    cb_cut->setObjectName(QStringLiteral("cb_cut"));
    cb_transparent = new QCheckBox(QObject::tr("Transparent"), w_process);
    cb_transparent->setObjectName(QStringLiteral("cb_transparent"));
    cb_transparent->setEnabled(false);
    cutRow->addWidget(cb_cut);
    cutRow->addWidget(cb_transparent);
    cutRow->addStretch(1);
    pgrid->addLayout(cutRow, 4, 1);
    cb_scaler = addCheckRow(pgrid, 6, w_process, QObject::tr("Scaler:"), "cb_scaler");
    cb_grid = addCheckRow(pgrid, 7, w_process, QObject::tr("Grid:"), "cb_grid");
    cb_scanmarker = addCheckRow(pgrid, 8, w_process, QObject::tr("Scanmarker:"), "cb_scanmarker");
    cb_annotations = addCheckRow(pgrid, 9, w_process, QObject::tr("Annotations:"), "cb_annotations");
    pgrid->addWidget(new QLabel(QObject::tr("Logo:"), w_process), 11, 0);
    auto *logoRow = new QHBoxLayout();
    le_logo = new QLineEdit(w_process);
    le_logo->setObjectName(QStringLiteral("le_logo"));
    // The path cannot be typed, and no signal of this field is connected. It is set through the
    // dialog behind pb_logo.
    le_logo->setEnabled(false);
    pb_logo = new QPushButton(QObject::tr("Browse"), w_process);
    pb_logo->setObjectName(QStringLiteral("pb_logo"));
    logoRow->addWidget(le_logo);
    logoRow->addWidget(pb_logo);
    pgrid->addLayout(logoRow, 11, 1);

    pagepattern::addImageCadSection(layout, scrollAreaWidgetContents, t_CAD, w_cad, cb_projection, cb_imgType,
                                    cb_dxfunit);

    pagepattern::addFileSection(layout, scrollAreaWidgetContents, t_file, w_file, le_file, pb_file,
                                &lw_fileselection);
    layout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));

    // The list includes widgets of the image and file sections, so those have to be built before
    // it.
    pagepattern::chainTabOrder({pb_fit, cb_colormode, cb_downsample, cb_cut, cb_transparent, cb_scaler, cb_grid,
                                cb_scanmarker, le_logo, pb_logo, cb_projection, cb_imgType, cb_dxfunit, le_file,
                                pb_file, lw_fileselection});
    area->setWidget(scrollAreaWidgetContents);
}

PropMerger::PropMerger(QWidget *parent) : PropertyBase(parent)
{
    // The widgets connected below do not exist until this call has returned.
    ui.setupUi(this);
    pagepattern::openSection(ui.t_param, ui.w_module, true);
    pagepattern::openSection(ui.t_process, ui.w_process, true);
    pagepattern::openSection(ui.t_CAD, ui.w_cad, false);
    pagepattern::openSection(ui.t_file, ui.w_file, false);

    // The SIGNAL and SLOT forms are matched by text at run time. A renamed slot or signal still
    // compiles here and only fails with a warning when the page is created, so these strings must
    // be changed along with the names.
    connect(ui.cb_cadLayer, SIGNAL(textActivated(QString)), this, SLOT(onPropertyChanged()));
    connect(ui.pb_fit, SIGNAL(pressed()), this, SLOT(onPropertyChanged()));
    for (QComboBox *combo : {ui.cb_dataSheet, ui.cb_colormode, ui.cb_downsample, ui.cb_imgType, ui.cb_projection,
                             ui.cb_dxfunit}) {
        // currentIndexChanged is also emitted when code sets the index, unlike textActivated on
        // the layer combo. Filling such a combo needs its signals blocked.
        connect(combo, SIGNAL(currentIndexChanged(int)), this, SLOT(onPropertyChanged()));
    }
    for (QCheckBox *check : {ui.cb_cut, ui.cb_transparent, ui.cb_scaler, ui.cb_grid, ui.cb_scanmarker,
                             ui.cb_annotations}) {
        connect(check, SIGNAL(toggled(bool)), this, SLOT(onPropertyChanged()));
    }
    connect(ui.pb_logo, SIGNAL(pressed()), this, SLOT(onPropertyChanged()));
    connect(ui.pb_file, SIGNAL(pressed()), this, SLOT(onPropertyChanged()));
    // The text export is added here by hand and treated apart from kOfferedExports in the other
    // methods as well. The entry has to exist before updateView sets its state.
    ui.lw_fileselection->addType(qvdefs::EXPORT_TXT, qvdefs::FileFormatNames.value(qvdefs::EXPORT_TXT), false, false);
    connect(ui.lw_fileselection, SIGNAL(checkStateChanged(int)), this, SLOT(onPropertyChanged()));
}

PropMerger::~PropMerger()
{
    element.reset();
}

// Besides filling the page this may change the element, even though the user has edited nothing.
// Those corrections come before the matching fields are read, so the page shows the corrected
// values.
void PropMerger::updateView(std::shared_ptr<Element> newElement)
{
    element = std::dynamic_pointer_cast<ElementMerger>(newElement);
    // A null pointer or another kind of element ends the fill. The old contents stay visible, but
    // onPropertyChanged ignores edits while the element is null.
    if (!element) {
        return;
    }
    pagepattern::enableContents(pagepattern::isEditable(*element), {ui.w_module, ui.w_process, ui.w_cad, ui.w_file});
    // The blocker lives until the end of the method. Without it, setting a check box or combo
    // would call onPropertyChanged in the middle of the fill and start another model update.
    pagepattern::EditorBlocker blocked(ui.sp_imageW, ui.sp_imageH, ui.sp_leftX, ui.sp_leftY, ui.sp_rightX,
                                       ui.sp_rightY, ui.cb_dataSheet, ui.cb_colormode, ui.cb_downsample, ui.cb_cut,
                                       ui.cb_transparent, ui.cb_scaler, ui.cb_grid, ui.cb_scanmarker,
                                       ui.cb_annotations, ui.le_logo, ui.cb_imgType, ui.lw_fileselection);

    // Two outlines are used below. The stored points alone give the pixel size, while the corner
    // fields also take in the cursor while the polygon is still open.
    const QPolygonF stored = element->getPolygon();
    QPolygonF outline = stored;
    const bool closed = element->isClosed();
    if (!closed) {
        // The cursor stands in for the next point, so the displayed corners follow it during
        // drawing.
        outline.append(element->getCursorPoint());
    }
    pagepattern::fillLayerCombo(ui.cb_cadLayer, element->getCadLayer());

    // The result is null when the parent is absent or is not a section. The code below allows for
    // that and then shows an image size of 0.
    const auto sheet = std::dynamic_pointer_cast<ElementBaseSection>(element->getParent());
    const bool unrolled = sheet && isUnrolled(sheet->getType());
    if (unrolled) {
        // The options are cleared in the element itself and not just greyed out on the page, so
        // output made from the element follows the same rule. The check boxes are filled from the
        // element further down and therefore show them off.
        element->setImgScaler(false);
        element->setImgGrid(false);
        element->setExportType(qvdefs::EXPORT_TXT, false);
    }
    for (const int id : kOfferedExports) {
        ui.lw_fileselection->enableType(id, element->isExportType(id), true);
    }
    // On an unrolled sheet no text export is made: the entry shows that.
    ui.lw_fileselection->enableType(qvdefs::EXPORT_TXT, !unrolled && element->isExportType(qvdefs::EXPORT_TXT), !unrolled);
    // These two come after enableContents, so that an unrolled sheet still has them disabled when
    // the element is editable.
    ui.cb_scaler->setEnabled(!unrolled);
    ui.cb_grid->setEnabled(!unrolled);

    const double pixel = sheet ? sheet->getTileRes() : 0.0;
    // A missing sheet or a resolution of 0 must not reach the divisions below.
    if (pixel > 0.0 && !stored.isEmpty()) {
        const QRectF r = stored.boundingRect();
        // A started pixel counts as a whole one: a width of 10.243 at 0.01 gives 1024.3 and so
        // 1025. The slack keeps a rounding error from adding a pixel, since 1024.0000000001 less
        // 0.000001 still rounds up to 1024. A width of 0 gives 0.
        ui.sp_imageW->setValue(int(std::ceil(r.width() / pixel - kPixelSlack)));
        ui.sp_imageH->setValue(int(std::ceil(r.height() / pixel - kPixelSlack)));
    } else {
        ui.sp_imageW->setValue(0);
        ui.sp_imageH->setValue(0);
    }
    const QRectF box = outline.boundingRect();
    // V grows upwards, while QRectF calls the smallest value y(), so the top is y plus the height.
    // Points (2, 1) and (5, 7) give left/top 2, 7 and right/bottom 5, 1.
    ui.sp_leftX->setValue(box.x());
    ui.sp_leftY->setValue(box.y() + box.height());
    ui.sp_rightX->setValue(box.x() + box.width());
    ui.sp_rightY->setValue(box.y());
    ui.pb_fit->setEnabled(closed);

    // The element may hold several sheet types as bits, but the combo can show one, and the lowest
    // set bit wins. A value of 10 has bits 1 and 3 set and shows entry 1, Reflectivity.
    const quint64 sheets = element->getSheetTypes();
    int lowest = -1;
    for (int bit = 0; bit < 64 && sheets; ++bit) {
        // The 1 is widened before the shift, because shifting a 32-bit int by 32 or more is
        // undefined.
        if (sheets & (quint64(1) << bit)) {
            lowest = bit;
            break;
        }
    }
    // With no bit set, or a lowest bit beyond the last entry, the combo shows no selection.
    ui.cb_dataSheet->setCurrentIndex(lowest < ui.cb_dataSheet->count() ? lowest : -1);

    ui.cb_cut->setChecked(element->getImgCut());
    // A sheet background that is not fully opaque turns transparency on in the element at each
    // fill. The check box is set afterwards and so shows it ticked.
    if (sheet && sheet->getBackground().alpha() != 255) {
        element->setImgTransparent(true);
    }
    ui.cb_transparent->setChecked(element->getImgTransparent());
    ui.cb_scaler->setChecked(element->getImgScaler());
    ui.cb_grid->setChecked(element->getImgGrid());
    ui.cb_annotations->setChecked(element->getAnnotations());
    ui.cb_scanmarker->setChecked(element->getScanMarker());

    ui.cb_colormode->setCurrentIndex(element->getColorMode());
    const int factor = element->getDownsample();
    // The index is the rounded base-2 logarithm of the factor: 4 gives entry 2, and 3 gives 1.58,
    // which rounds to entry 2 as well. A factor of 16 would be entry 4 and is held at 3, shown as
    // 8x, while the element keeps 16. Zero and negative factors have no logarithm and show no
    // selection.
    ui.cb_downsample->setCurrentIndex(
        factor > 0 ? qBound(-1, int(std::floor(std::log2(double(factor)) + 0.5)), ui.cb_downsample->count() - 1)
                   : -1);
    ui.le_logo->setText(element->getImgLogo());
    ui.cb_imgType->setCurrentIndex(element->getImgExt());
    pagepattern::fillJobFields({ui.cb_dxfunit, ui.cb_projection, nullptr, {}, ui.le_file}, *element);
}

// The dialog starts on the desktop, or with an empty path if the system reports none. The method
// writes the path to both the field and the element, because a change of the field's text triggers
// nothing.
void PropMerger::chooseLogo()
{
    const QString path =
        filechooser::openFile(this, tr("Open Image File"),
                              QStandardPaths::standardLocations(QStandardPaths::DesktopLocation).value(0),
                              InitQuarvind::getImageFileFilter());
    // A cancelled dialog removes the logo.
    ui.le_logo->setText(path);
    element->setImgLogo(path);
}

void PropMerger::onPropertyChanged()
{
    QObject *from = sender();
    // sender() is null when the slot is called directly, and then there is no widget to read from.
    if (!element || !from) {
        return;
    }
    if (from == ui.pb_fit) {
        // This changes the polygon itself. The button is enabled only for a closed one, and the
        // corner and size fields show the result at the next fill.
        element->fitToTileBounds();
    } else if (from == ui.cb_cadLayer) {
        if (!pagepattern::writeLayer(ui.cb_cadLayer, *element)) {
            // When writeLayer returns false nothing is passed to the model.
            return;
        }
    } else if (from == ui.cb_dataSheet) {
        const int index = ui.cb_dataSheet->currentIndex();
        // Without a selection the index is -1, and shifting by a negative count is undefined.
        if (index >= 0) {
            // The chosen type replaces the whole set, so picking Color stores 4 and drops other
            // bits the element held.
            element->setSheetTypes(quint64(1) << index);
        }
    } else if (from == ui.cb_colormode) {
        element->setColorMode(ui.cb_colormode->currentIndex());
    } else if (from == ui.cb_downsample) {
        const int index = ui.cb_downsample->currentIndex();
        if (index >= 0) {
            // This is the reverse of the logarithm in updateView, so index 2 stores a factor of 4.
            element->setDownsample(1 << index);
        }
    } else if (from == ui.cb_cut) {
        element->setImgCut(ui.cb_cut->isChecked());
    } else if (from == ui.cb_transparent) {
        element->setImgTransparent(ui.cb_transparent->isChecked());
    } else if (from == ui.cb_scaler) {
        element->setImgScaler(ui.cb_scaler->isChecked());
    } else if (from == ui.cb_grid) {
        element->setImgGrid(ui.cb_grid->isChecked());
    } else if (from == ui.cb_annotations) {
        element->setAnnotations(ui.cb_annotations->isChecked());
    } else if (from == ui.cb_scanmarker) {
        element->setScanMarker(ui.cb_scanmarker->isChecked());
    } else if (from == ui.cb_projection) {
        element->setForceProjection(ui.cb_projection->currentIndex());
    } else if (from == ui.pb_file) {
        // The helper reports the image format through the lambda, which stores it on the element
        // current at the time of the call.
        pagepattern::browseImageFile(this, *element, *element, ui.le_file,
                                     [this](int format) { element->setImgExt(format); });
    } else if (from == ui.pb_logo) {
        chooseLogo();
    } else if (from == ui.cb_imgType) {
        pagepattern::writeImageFormat(element, *element, ui.cb_imgType->currentIndex(),
                                      [this](int format) { element->setImgExt(format); });
    } else if (from == ui.cb_dxfunit) {
        element->setCadUnit(ui.cb_dxfunit->currentIndex());
    } else if (from == ui.lw_fileselection) {
        // The slot does not receive the signal's int argument, so one changed tick writes the
        // state of each offered export again.
        for (const int id : kOfferedExports) {
            element->setExportType(id, ui.lw_fileselection->isChecked(id));
        }
        element->setExportType(qvdefs::EXPORT_TXT, ui.lw_fileselection->isChecked(qvdefs::EXPORT_TXT));
    }
    // This is reached from each branch that did not return early, including a dialog that was
    // cancelled, so the model is updated then as well.
    pagepattern::updateModel(element);
}

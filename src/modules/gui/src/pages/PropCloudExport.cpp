/*
 * Builds the property page of a point-cloud export job and carries values both ways between its
 * widgets and the job. updateView loads a job into the editors; onPropertyChanged is the single
 * slot behind the wired editors, writes the edited value back and then hands the job to
 * pagepattern::updateModel. The format follows the output file's suffix, so browse and
 * changeFormat both keep the format box and the export switch in step with the path. Combo boxes
 * are read by position, which ties the order of their entries to the constants and qvdefs lists
 * used here.
 */
#include "pages/PropCloudExport.h"

#include "pages/PagePattern.h"
#include "pages/PageSections.h"

#include "expander/QExpanderWidget.h"
#include "registration/QClusterTreeView.h"
#include "widgets/FormBuilders.h"
#include "widgets/QMetricDoubleSpinBox.h"
#include "widgets/QMetricLabel.h"

#include "defs/Constants.h"
#include "elements/ElementBaseSection.h"
#include "elements/product/ElementCloudExport.h"
#include "files/FileSystemHelpers.h"
#include "geometry/Motions.h"
#include "index/ZRDx.h"
#include "reader/ScanReaderPlugInManager.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDebug>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpacerItem>
#include <QStandardItemModel>
#include <QVBoxLayout>

#include <cmath>

namespace {

// Positions in formatItems(), counted from 0: PTX is the ninth entry, so 8. Inserting or moving a
// format there means changing these numbers too, since updateView picks the filter and the enabled
// editors by them.
const int kFormatPtx = 8;
const int kFormatPtg = 9;
const int kFormatAsc = 10;
const int kFormatXyz = 0;

// Positions in the cb_FilterType list filled in setupUi, and also the values stored by
// setFilterType. Position 0, the plain scan points, has no name here and is tested as a bare 0 in
// updateView.
const int kFilterOctree = 1;
const int kFilterSurface = 2;
const int kFilterScan = 3;

// The order must match qvdefs::CloudExportFormats: the box shows the index that formatIndexOfFile
// finds in that list, and changeFormat takes the suffix at the chosen row from it. An entry added
// to only one of the two would shift or break the choice.
QStringList formatItems()
{
    return {QStringLiteral("XYZ"), QStringLiteral("LAS"),           QStringLiteral("LAZ"),
            QStringLiteral("E57"), QStringLiteral("RCP (Autodesk)"), QStringLiteral("STL"),
            QStringLiteral("POD (Bentley)"), QStringLiteral("SPW (Sema)"), QStringLiteral("PTX"),
            QStringLiteral("PTG"), QStringLiteral("ASC")};
}

// One entry per value of ScanRangeMaxValues, in the same order, because updateView and
// onPropertyChanged translate between radius and row by index alone.
QStringList radiusItems()
{
    QStringList items;
    for (const double radius : qvdefs::ScanRangeMaxValues) {
        items << QStringLiteral("%1 m").arg(radius);
    }
    return items;
}

using pagepattern::addCheckRow;
using pagepattern::addComboRow;

} // namespace

void PropCloudExportForm::setupUi(QScrollArea *area)
{
    QVBoxLayout *layout = pagepattern::beginForm(area, "PropCloudExportForm", scrollAreaWidgetContents);
    area->resize(394, 785);

    QGridLayout *grid = pagepattern::addGridSection(layout, scrollAreaWidgetContents, "t_param",
                                                    QObject::tr("Cloud export Parameter"), "w_module",
                                                    "gridLayout_5", t_param, w_module);
    // The grid has four columns: the label, two for the editor and one for the unit. Single
    // editors span both middle columns, while the two Z bounds in row 3 take one each, lower bound
    // on the left.
    grid->addWidget(new QLabel(QObject::tr("Layer:"), w_module), 0, 0);
    cb_cadLayer = pagepattern::makeLayerCombo(w_module);
    grid->addWidget(cb_cadLayer, 0, 1, 1, 2);

    grid->addWidget(new QLabel(QObject::tr("Corners:"), w_module), 1, 0);
    sl_area_corners = new QLabel(QStringLiteral("0"), w_module);
    sl_area_corners->setObjectName(QStringLiteral("sl_area_corners"));
    sl_area_corners->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(sl_area_corners, 1, 1, 1, 2);
    grid->addWidget(new QLabel(QStringLiteral("[-]"), w_module), 1, 3);

    auto *volumeLabel = new QLabel(QObject::tr("Volume:"), w_module);
    QFont bold = volumeLabel->font();
    bold.setBold(true);
    volumeLabel->setFont(bold);
    grid->addWidget(volumeLabel, 2, 0);
    sb_volume = pagepattern::makeCoordinateSpin(w_module, "sb_volume", 0.0, 999999999.0);
    // The number and its unit label are both set to cubic; they are separate widgets, so changing
    // the space type of one alone would show a volume beside a unit that does not fit it.
    sb_volume->setSpaceType(QMetricDoubleSpinBox::SPACE_CUBIC);
    grid->addWidget(sb_volume, 2, 1, 1, 2);
    metriclabel = unitLabel(w_module, "metriclabel");
    metriclabel->setSpaceType(QMetricLabel::SPACE_CUBIC);
    grid->addWidget(metriclabel, 2, 3);

    grid->addWidget(new QLabel(QObject::tr("Z:"), w_module), 3, 0);
    sp_LZ = pagepattern::makeCoordinateSpin(w_module, "sp_LZ", -1000000.0, 1000000.0);
    sp_LZ->setKeyboardTracking(false);
    grid->addWidget(sp_LZ, 3, 1);
    sp_UZ = pagepattern::makeCoordinateSpin(w_module, "sp_UZ", -10000000.0, 10000000.0);
    sp_UZ->setSingleStep(1.0);
    sp_UZ->setKeyboardTracking(false);
    grid->addWidget(sp_UZ, 3, 2);
    label_3 = unitLabel(w_module, "label_3");
    grid->addWidget(label_3, 3, 3);

    QGridLayout *pgrid = pagepattern::addGridSection(layout, scrollAreaWidgetContents, "t_process",
                                                     QObject::tr("Processing"), "w_process", "gridLayout_6",
                                                     t_process, w_process);
    cb_FilterType = addComboRow(pgrid, 0, w_process, QObject::tr("Filter:"), "cb_FilterType",
                                {QObject::tr("Scan points"), QObject::tr("Octree filter"),
                                 QObject::tr("Elevation points"), QObject::tr("Separate scans")});
    // Row i stands for the factor 2^i, from 1x in row 0 to 1024x in row 10. onPropertyChanged
    // relies on this when it stores 1 << index, and updateView when it takes the logarithm.
    QStringList factors;
    for (int i = 0; i <= 10; ++i) {
        factors << QStringLiteral("%1x").arg(1 << i);
    }
    cb_downsample = addComboRow(pgrid, 1, w_process, QObject::tr("Downsample:"), "cb_downsample", factors);
    pgrid->addWidget(new QLabel(QObject::tr("Octree size:"), w_process), 2, 0);
    auto *octreeRow = new QHBoxLayout();
    sb_octreeSize = pagepattern::makeCoordinateSpin(w_process, "sb_octreeSize", 0.001, 1000.0);
    sb_octreeSize->setSingleStep(0.1);
    sb_octreeSize->setValue(0.1);
    sb_octreeSize->setKeyboardTracking(false);
    // Starts disabled; updateView enables it only while the octree filter is selected.
    sb_octreeSize->setEnabled(false);
    label_13 = unitLabel(w_process, "label_13");
    octreeRow->addWidget(sb_octreeSize, 1);
    octreeRow->addWidget(label_13);
    pgrid->addLayout(octreeRow, 2, 1);
    cb_format = addComboRow(pgrid, 3, w_process, QObject::tr("Format:"), "cb_format", formatItems());
    cb_xyzseparator = addComboRow(pgrid, 4, w_process, QObject::tr("ASCII-Separator:"), "cb_xyzseparator",
                                  {QObject::tr("Space"), QObject::tr("Comma")});
    cb_reflectivity = addCheckRow(pgrid, 5, w_process, QObject::tr("Reflectivity:"), "cb_reflectivity");
    cb_color = addCheckRow(pgrid, 6, w_process, QObject::tr("Color:"), "cb_color");
    cb_radius = addComboRow(pgrid, 7, w_process, QObject::tr("Scan radius:"), "cb_radius", radiusItems());

    tv_cluster = pagepattern::addScanTreeSection(layout, scrollAreaWidgetContents, "verticalLayout_2", t_scans,
                                                 w_scans);

    QGridLayout *cgrid = pagepattern::addGridSection(layout, scrollAreaWidgetContents, "t_cloud",
                                                     QObject::tr("Cloud"), "w_cloud", "gridLayout_7", t_cloud,
                                                     w_cloud);
    comboBox_2 = addComboRow(cgrid, 0, w_cloud, QObject::tr("Service:"), "comboBox_2",
                             {QObject::tr("None"), QStringLiteral("PointScene")});
    cgrid->addWidget(new QLabel(QObject::tr("Project name:"), w_cloud), 1, 0);
    le_text = new QLineEdit(QStringLiteral("TestProject"), w_cloud);
    le_text->setObjectName(QStringLiteral("le_text"));
    cgrid->addWidget(le_text, 1, 1);

    pagepattern::addFileSection(layout, scrollAreaWidgetContents, t_file, w_file, le_file, pb_file, nullptr);
    layout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));

    pagepattern::chainTabOrder({sb_volume, sp_LZ, sp_UZ, cb_FilterType, cb_downsample, sb_octreeSize, cb_format,
                                cb_xyzseparator, cb_reflectivity, cb_color, cb_radius, comboBox_2, le_text, le_file,
                                pb_file});
    // Comes last, when the contents widget already has its layout and children; from here on the
    // scroll area owns it.
    area->setWidget(scrollAreaWidgetContents);
}

PropCloudExport::PropCloudExport(QWidget *parent) : PropertyBase(parent)
{
    ui.setupUi(this);
    pagepattern::openSection(ui.t_param, ui.w_module, true);
    pagepattern::openSection(ui.t_process, ui.w_process, true);
    pagepattern::openSection(ui.t_scans, ui.w_scans, true);
    pagepattern::openSection(ui.t_cloud, ui.w_cloud, false);
    pagepattern::openSection(ui.t_file, ui.w_file, false);

    // A radius of 0 would export nothing: the entry stays, but cannot be chosen.
    if (auto *items = qobject_cast<QStandardItemModel *>(ui.cb_radius->model())) {
        items->item(0)->setEnabled(false);
    }
    // The cloud service is not offered.
    ui.t_cloud->hide();
    ui.w_cloud->hide();

    // textActivated is emitted only when the user picks an entry, so refilling the layer box in
    // updateView does not reach the slot. The currentIndexChanged and toggled signals below also
    // fire on changes made by code, which is why updateView has to block those editors.
    connect(ui.cb_cadLayer, SIGNAL(textActivated(QString)), this, SLOT(onPropertyChanged()));
    for (QComboBox *combo : {ui.cb_FilterType, ui.cb_format, ui.cb_downsample, ui.cb_xyzseparator, ui.cb_radius}) {
        connect(combo, SIGNAL(currentIndexChanged(int)), this, SLOT(onPropertyChanged()));
    }
    // editingFinished comes on Enter or loss of focus, so a half-typed number is not written to
    // the job.
    for (QMetricDoubleSpinBox *spin : {ui.sb_octreeSize, ui.sp_LZ, ui.sp_UZ}) {
        connect(spin, SIGNAL(editingFinished()), this, SLOT(onPropertyChanged()));
    }
    connect(ui.cb_reflectivity, SIGNAL(toggled(bool)), this, SLOT(onPropertyChanged()));
    connect(ui.cb_color, SIGNAL(toggled(bool)), this, SLOT(onPropertyChanged()));
    connect(ui.pb_file, SIGNAL(pressed()), this, SLOT(onPropertyChanged()));
}

PropCloudExport::~PropCloudExport()
{
    element.reset();
}

// Only the text after the last dot counts: "site.v2.LAZ" is looked up as "laz". A path without a
// dot, the empty path included, gives -1, which callers use as "no format": the box is then
// cleared and no export switch is turned on.
int PropCloudExport::formatIndexOfFile(const QString &path)
{
    const int dot = path.lastIndexOf(QLatin1Char('.'));
    if (dot < 0) {
        return -1;
    }
    return qvdefs::CloudExportFormats.indexOf(path.mid(dot + 1).toLower().trimmed());
}

// Translates by way of the suffix text: index to suffix in CloudExportFormats, then suffix to its
// position in FileFormatExtensions. The range test comes first because at() must not be given a
// bad index, and it lets the -1 of formatIndexOfFile pass straight through as -1.
int PropCloudExport::exportIdOfFormat(int index)
{
    if (index < 0 || index >= qvdefs::CloudExportFormats.size()) {
        return -1;
    }
    return qvdefs::FileFormatExtensions.indexOf(qvdefs::CloudExportFormats.at(index));
}

// The heights are stored without this offset and shown with it: updateView adds it,
// onPropertyChanged subtracts it. With an offset of 100, a stored lower bound of 2 reads 102, and
// typing 103 stores 3. Both directions must use the same value, or a bound would drift with each
// edit. The element must be set; both callers check that first.
double PropCloudExport::viewOffset() const
{
    if (element->getProjection() != 1) {
        return 0.0;
    }
    const cv::Mat_<double> inverse = cv::getInverseMotion(element->getLivesProjM(), false);
    // A matrix too small to hold element (2, 3) counts as no offset, which keeps the access below
    // in range.
    if (inverse.rows < 3 || inverse.cols < 4) {
        return 0.0;
    }
    // The inverse applied to the origin is its translation column.
    return inverse(2, 3);
}

// Loads the job into the editors, but also writes to it: the filter type is corrected to suit the
// parent section and the format. A job of another type leaves the element null, and
// onPropertyChanged then ignores all editors until a fitting job arrives.
void PropCloudExport::updateView(std::shared_ptr<Element> newElement)
{
    element = std::dynamic_pointer_cast<ElementCloudExport>(newElement);
    if (!element) {
        return;
    }
    pagepattern::enableContents(pagepattern::isEditable(*element), {ui.w_module, ui.w_process, ui.w_file});

    const QPolygonF outline = element->getPolygon();
    {
        pagepattern::EditorBlocker blocked(ui.sb_volume);
        // For a closed outline one point is taken off the count, so five stored points read as 4
        // corners. The volume is base area times height: an area of 20 between the heights 1 and 4
        // gives 60, and abs() keeps it positive if the bounds are swapped. An open outline
        // encloses nothing and shows 0.
        if (element->isClosed()) {
            ui.sl_area_corners->setText(QString::number(outline.size() - 1));
            ui.sb_volume->setValue(element->getArea() * std::abs(element->getLower() - element->getUpper()));
        } else {
            ui.sl_area_corners->setText(QString::number(outline.size()));
            ui.sb_volume->setValue(0.0);
        }
    }
    pagepattern::fillLayerCombo(ui.cb_cadLayer, element->getCadLayer());

    // Stays in force to the end of the function. Without it, each setter below could run
    // onPropertyChanged, which would write to the job and update the model while the page is only
    // half loaded.
    pagepattern::EditorBlocker blocked(ui.cb_FilterType, ui.sb_octreeSize, ui.cb_format, ui.sp_LZ, ui.sp_UZ,
                                       ui.cb_reflectivity, ui.cb_color, ui.cb_xyzseparator, ui.cb_downsample,
                                       ui.cb_radius);
    // The order of these corrections sets their priority. A section that is not a standard view
    // asks for elevation points, but a PTX or PTG file comes later and wins with separate scans.
    // The filter box is locked for PTX, PTG and ASC, as the format settles the filter there.
    const auto section = std::dynamic_pointer_cast<ElementBaseSection>(element->getParent());
    if (section && !section->isStandardView()) {
        element->setFilterType(kFilterSurface);
    }
    const int format = formatIndexOfFile(element->getOutputFile());
    ui.cb_format->setCurrentIndex(format);
    if (format == kFormatPtx || format == kFormatPtg) {
        element->setFilterType(kFilterScan);
    } else if (format == kFormatAsc) {
        element->setFilterType(kFilterSurface);
    }
    ui.cb_FilterType->setEnabled(format != kFormatPtx && format != kFormatPtg && format != kFormatAsc);

    // Read only after the corrections above, so that the box and the two enabled states show the
    // corrected filter. A stored value outside the list clears the box rather than selecting a
    // wrong entry.
    const int filter = element->getFilterType();
    ui.cb_FilterType->setCurrentIndex(filter >= 0 && filter < ui.cb_FilterType->count() ? filter : -1);
    ui.sb_octreeSize->setValue(element->getOctreeSize());
    ui.cb_downsample->setEnabled(filter == 0);
    ui.sb_octreeSize->setEnabled(filter == kFilterOctree);

    // Eight box corners as columns of homogeneous coordinates, with z in row 2. Column 0 supplies
    // the lower bound and column 4 the upper one. For projection 1 they are first moved into the
    // view's frame; a 4x4 inverse times the 4x8 corners stays 4x8, and an inverse of another size
    // is skipped because the product would fail.
    cv::Mat_<double> corners = element->getBoxCorners();
    if (corners.rows == 4 && corners.cols == 8) {
        if (element->getProjection() == 1) {
            const cv::Mat_<double> inverse = cv::getInverseMotion(element->getLivesProjM(), false);
            if (inverse.rows == 4 && inverse.cols == 4) {
                corners = inverse * corners;
            }
        }
        ui.sp_LZ->setValue(corners(2, 0));
        ui.sp_UZ->setValue(corners(2, 4));
    } else {
        // No outline yet: the bounds as stored.
        ui.sp_LZ->setValue(element->getLower() + viewOffset());
        ui.sp_UZ->setValue(element->getUpper() + viewOffset());
    }

    // Anything other than a comma is shown as a space. The choice can be edited only for XYZ
    // output.
    ui.cb_xyzseparator->setCurrentIndex(element->getSeparator() == QLatin1String(",") ? 1 : 0);
    ui.cb_xyzseparator->setEnabled(format == kFormatXyz);
    ui.cb_reflectivity->setChecked(element->getUseIntensity());
    ui.cb_color->setChecked(element->getUseColor());
    // Goes back from factor to row by rounding the base-2 logarithm: 8 gives row 3, and 6 (about
    // 2.58) also gives row 3, so it reads 8x. Factors beyond the list stop at the last row, for
    // example 4096 at 1024x. Zero or negative factors have no logarithm and clear the box.
    const int factor = element->getDownsample();
    ui.cb_downsample->setCurrentIndex(
        factor > 0 ? qBound(-1, int(std::floor(std::log2(double(factor)) + 0.5)), ui.cb_downsample->count() - 1)
                   : -1);
    // Looks for an exactly equal value; a stored radius that is not in the list leaves the box
    // empty and the job's value untouched.
    ui.cb_radius->setCurrentIndex(qvdefs::ScanRangeMaxValues.indexOf(element->getRangeMax()));
    const std::shared_ptr<zrd::ZRDx> scans = element->getZRDx();
    ui.cb_radius->setEnabled(scans && (scans->getDataLayout(-1) & zrd::ZRDxBase::LAYOUT_RECTLINEAR));

    updateScanSelection(element);
    ui.le_file->setText(element->getOutputFile());
}

// Clears before it sets, so the switch of the previous format cannot stay on. A suffix without a
// switch of its own therefore leaves them off.
void PropCloudExport::switchExportOfFile(const QString &path)
{
    element->setExportType(-1, false);
    const int id = exportIdOfFormat(formatIndexOfFile(path));
    if (id >= 0) {
        element->setExportType(id, true);
    }
}

void PropCloudExport::browse()
{
    const auto plugins = ScanReaderPlugInManager::getInstance();
    const QString path = pagepattern::browseFormatFile(
        this, *element, *element, tr("Save Export File"), plugins->getExportFilter(),
        // A format of the page's own list is kept as well: the export task
        // writes them, whether or not a writer plug-in lists them.
        [plugins](const QString &chosen) {
            return plugins->isExportSupported(chosen) || formatIndexOfFile(chosen) >= 0;
        },
        QStringLiteral(".xyz"),
        ui.le_file);
    // An empty path means there is no file to take over, so the format, export switch and process
    // status stay as they were.
    if (path.isEmpty()) {
        return;
    }
    // Changing the format box would otherwise call changeFormat through the slot, which rewrites
    // the suffix of the path just chosen.
    pagepattern::EditorBlocker blocked(ui.cb_format);
    ui.cb_format->setCurrentIndex(formatIndexOfFile(path));
    switchExportOfFile(path);
    element->setProcessStatus(0);
}

// The reverse of browse: the chosen format drives the path. It starts from the text in the file
// field, exchanges the suffix and puts the result in the job and the field. The filter that goes
// with the new format is not set here but in updateView.
void PropCloudExport::changeFormat()
{
    const int index = ui.cb_format->currentIndex();
    if (index < 0) {
        return;
    }
    const QString path = qvdefs::changeSuffix(ui.le_file->text(), qvdefs::CloudExportFormats.at(index));
    switchExportOfFile(path);
    element->setOutputFile(path);
    ui.le_file->setText(path);
}

// Finds the edited widget through sender(), so a direct call without a signal does nothing. A
// layer that writeLayer turns down ends the call before the model update; the other branches all
// reach it, even when the file dialog was cancelled.
void PropCloudExport::onPropertyChanged()
{
    QObject *from = sender();
    if (!element || !from) {
        return;
    }
    if (from == ui.cb_FilterType) {
        element->setFilterType(ui.cb_FilterType->currentIndex());
    } else if (from == ui.cb_cadLayer) {
        if (!pagepattern::writeLayer(ui.cb_cadLayer, *element)) {
            return;
        }
    } else if (from == ui.sb_octreeSize) {
        element->setOctreeSize(ui.sb_octreeSize->value());
    } else if (from == ui.cb_reflectivity) {
        element->setUseIntensity(ui.cb_reflectivity->isChecked());
    } else if (from == ui.cb_color) {
        element->setUseColor(ui.cb_color->isChecked());
    } else if (from == ui.cb_radius) {
        const int index = ui.cb_radius->currentIndex();
        if (index >= 0 && index < qvdefs::ScanRangeMaxValues.size()) {
            const double radius = qvdefs::ScanRangeMaxValues.at(index);
            qDebug() << "Radius changed: " << radius;
            element->setRangeMax(radius);
        }
    } else if (from == ui.cb_downsample) {
        const int index = ui.cb_downsample->currentIndex();
        if (index >= 0) {
            // Row 3 stores 8. The list ends at row 10, so the shift stays far inside the range of
            // int.
            element->setDownsample(1 << index);
        }
    } else if (from == ui.cb_xyzseparator) {
        element->setSeparator(ui.cb_xyzseparator->currentIndex() == 0 ? QStringLiteral(" ") : QStringLiteral(","));
    } else if (from == ui.pb_file) {
        browse();
    }

    if (from == ui.cb_format) {
        changeFormat();
    } else if (from == ui.sp_LZ || from == ui.sp_UZ) {
        // The typed height is in the view's frame and goes back to the stored one by subtracting
        // what updateView added.
        const double offset = viewOffset();
        if (from == ui.sp_LZ) {
            element->setLower(ui.sp_LZ->value() - offset);
        } else {
            element->setUpper(ui.sp_UZ->value() - offset);
        }
    }
    pagepattern::updateModel(element);
}

/*
 * Builds the groups of widgets that sheet pages are made of, fills them from an ElementBaseSection
 * and stores user changes back in it. A build function creates widgets under the given parent and
 * returns their pointers; the matching fill function copies sheet values in with signals blocked,
 * so filling does not look like user input. A write function compares the signal's sender with its
 * fields, stores the match and returns whether the sender was its own, so a page can try one group
 * after another. Combo items are tied to values by position. SheetOutputForm joins the PDF, CAD
 * and file groups, whose add methods must run before the members that use their widgets.
 */
#include "pages/SheetSections.h"

#include "widgets/FormBuilders.h"

#include "InitQuarvind.h"
#include "config/ConfigFileHandler.h"
#include "defs/Constants.h"
#include "defs/SheetTypes.h"
#include "elements/ElementBaseSection.h"
#include "index/ZRDx.h"
#include "expander/QExpanderWidget.h"
#include "widgets/FileChooser.h"
#include "pages/PagePattern.h"
#include "registration/QClusterTreeView.h"
#include "messages/StandardMessages.h"
#include "settings/ConfigSave.h"
#include "widgets/QMetricDoubleSpinBox.h"
#include "widgets/QMetricLabel.h"
#include "widgets/ramp/QColorRampEditor.h"
#include "widgets/ramp/QPopUpRampEditor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDebug>
#include <QDoubleSpinBox>
#include <QEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpacerItem>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QStandardPaths>
#include <QVBoxLayout>

#include <cmath>
#include <vector>

namespace sheetpages {

namespace {

// Item texts of the image resolution list and the pixel size each names.
struct Resolution {
    const char *text;
    // Doubles as a lookup key: itemOfResolution compares it exactly, so the literal must stay the
    // value that sheets store. The inch entries are converted, for example 1/8 inch = 0.0254 / 8 =
    // 0.003175.
    double metres;
};
// The position in this table is the item index of the resolution combo, and FinestWarned is such
// an index as well. Inserting a row above "1 mm" therefore shifts the warning limit along with the
// items. The inch sizes sit between 50 cm and 1 m, so the table is not sorted by size and must not
// be searched as if it were.
const Resolution resolutions[] = {
    {"0.1 mm", 0.0001},   {"0.2 mm", 0.0002},     {"0.5 mm", 0.0005},   {"1 mm", 0.001},     {"2 mm", 0.002},
    {"5 mm", 0.005},      {"1 cm", 0.01},         {"2 cm", 0.02},       {"5 cm", 0.05},      {"10 cm", 0.1},
    {"20 cm", 0.2},       {"50 cm", 0.5},         {"1/10 inch", 0.00254}, {"1/8 inch", 0.003175},
    {"1/4 inch", 0.00635}, {"1/2 inch", 0.0127},  {"1 inch", 0.0254},   {"2 inch", 0.0508},  {"1 m", 1},
    {"2 m", 2},           {"5 m", 5},             {"10 m", 10},         {"20 m", 20},        {"50 m", 50},
    {"100 m", 100},
};
constexpr int ResolutionCount = int(sizeof(resolutions) / sizeof(resolutions[0]));

// Finest resolution item that warns about the scan accuracy: "1 mm".
constexpr int FinestWarned = 3;
constexpr int MessageSmallResolution = 128;

// Keeps a set of widgets silent until it goes out of scope, when the blockers restore the former
// signal state. Null pointers are skipped, which lets fillPdfGroup pass fields that a form may not
// have, such as the grid and scaler boxes.
struct Blocked {
    std::vector<std::unique_ptr<QSignalBlocker>> blocks;
    void add(QObject *o)
    {
        if (o)
            blocks.push_back(std::make_unique<QSignalBlocker>(o));
    }
};

// The sheet kinds of the mix rows, top to bottom.
const quint64 mixKinds[4] = {qvdefs::SHEET_REFLECTIVITY, qvdefs::SHEET_COLOR, qvdefs::SHEET_SHADING,
                             qvdefs::SHEET_INDEXED};

double mixOf(const ElementBaseSection &sheet, int k)
{
    return sheet.getSheetMix(mixKinds[k]);
}

void setMix(ElementBaseSection &sheet, int k, double weight)
{
    sheet.setSheetMix(mixKinds[k], weight);
}

// Sets or clears the bits of one kind and leaves the other kinds as they are. With types 5 and
// kind 4, switching off gives 5 & ~4 = 1, and switching on again gives 1 | 4 = 5.
void setSheetKind(ElementBaseSection &sheet, quint64 kind, bool on)
{
    const quint64 types = sheet.getSheetTypes();
    sheet.setSheetTypes(on ? (types | kind) : (types & ~kind));
}

} // namespace

QStringList resolutionItems()
{
    QStringList items;
    for (const Resolution &r : resolutions)
        items << QString::fromLatin1(r.text);
    return items;
}

// Item 3 gives 0.001. An index outside the table, including the -1 of a combo without a selection,
// gives 0.0 instead of reading past the array.
double resolutionOfItem(int item)
{
    return item >= 0 && item < ResolutionCount ? resolutions[item].metres : 0.0;
}

// The comparison is exact on purpose of the table lookup: 0.01 finds item 6, while a size that is
// not listed, such as 0.03, gives -1. Passed to setCurrentIndex, -1 leaves the combo without a
// selection instead of showing a wrong size.
int itemOfResolution(double metres)
{
    for (int i = 0; i < ResolutionCount; ++i) {
        if (resolutions[i].metres == metres)
            return i;
    }
    return -1;
}

// Follows the order of qvdefs::ScanRangeMaxValues, which radiusOfItem and itemOfRadius index as
// well, so the texts and the stored radii cannot drift apart.
QStringList radiusItems()
{
    QStringList items;
    for (double r : qvdefs::ScanRangeMaxValues)
        items << QStringLiteral("%1 m").arg(r);
    return items;
}

double radiusOfItem(int item)
{
    return item >= 0 && item < qvdefs::ScanRangeMaxValues.size() ? qvdefs::ScanRangeMaxValues[item] : 0.0;
}

// indexOf gives -1 for a radius that is not in the list, and fillProcessGroup then shows no
// selection.
int itemOfRadius(double metres)
{
    return qvdefs::ScanRangeMaxValues.indexOf(metres);
}

// The item index itself is stored by setElevationModel and read back by fillProcessGroup.
// Reordering these texts would change what a stored number means; "Maximum", for example, is
// stored as 2.
QStringList elevationModelItems()
{
    return {QStringLiteral("None"), QStringLiteral("Minimum"), QStringLiteral("Maximum"),
            QStringLiteral("Arithmetic mean"), QStringLiteral("Min/Max mean")};
}

// The order must match the cases of backgroundOfItem, and itemOfBackground searches exactly these
// four indices.
QStringList backgroundItems()
{
    return {QStringLiteral("White"), QStringLiteral("Black"), QStringLiteral("White-Transparent"),
            QStringLiteral("Black-Transparent")};
}

// Items 2 and 3 differ from 0 and 1 in their alpha of 0. Index 0 and values outside the list, such
// as -1, end in the default and give opaque white.
QColor backgroundOfItem(int item)
{
    switch (item) {
    case 1:
        return QColor(0, 0, 0, 255);
    case 2:
        return QColor(255, 255, 255, 0);
    case 3:
        return QColor(0, 0, 0, 0);
    default:
        return QColor(255, 255, 255, 255);
    }
}

// The inverse of backgroundOfItem. QColor compares alpha too, so (255, 255, 255, 0) finds item 2
// and not item 0. A colour that is none of the four gives -1, which the caller has to check.
int itemOfBackground(const QColor &colour)
{
    for (int i = 0; i < 4; ++i) {
        if (backgroundOfItem(i) == colour)
            return i;
    }
    return -1;
}

QStringList pdfBackgroundItems()
{
    return {QStringLiteral("White"), QStringLiteral("Black")};
}

// Rounds to five decimals by shifting, adding one half and taking the floor: 1.234567 becomes
// 123456.7, then 123457.2, then 123457, and returns 1.23457. Because floor goes downwards,
// -1.234567 also lands on the nearest step, -1.23457, where a plain cast to int would give
// -1.23456.
double roundTo5(double x)
{
    return std::floor(x * 100000.0 + 0.5) / 100000.0;
}

// --- Processing ------------------------------------------------------------------

ProcessFields buildProcessGroup(QGridLayout *grid, QWidget *parent, const ProcessLabelNames &names)
{
    // Grid rows are fixed: 0 for the resolution, 1 to 4 for the mix weights, 5 for amplifying, 6
    // for the radius and 7 for the elevation model. The names differ between forms; a null
    // mixLayout entry or amplifyingLayout leaves that row layout without an object name.
    ProcessFields f;
    const auto label = [parent](const char *name, const QString &text) {
        auto *l = new QLabel(text, parent);
        l->setObjectName(QString::fromLatin1(name));
        return l;
    };
    grid->addWidget(label("label_11", QStringLiteral("Image resolution:")), 0, 0);
    f.resolution = new QComboBox(parent);
    f.resolution->setObjectName(QStringLiteral("cb_resolution"));
    f.resolution->addItems(resolutionItems());
    grid->addWidget(f.resolution, 0, 1);

    // These arrays share the index k with mixKinds and with the name arrays of the caller.
    // Changing the order in one of them alone would put a text beside the slider of another kind.
    const char *sliderNames[4] = {"sl_reflectivity", "sl_color", "sl_shading", "sl_indexed"};
    const char *spinNames[4] = {"sp_reflectivity", "sp_color", "sp_shading", "sp_indexed"};
    const QString texts[4] = {QStringLiteral("Reflectivity:"), QStringLiteral("Color:"), QStringLiteral("Shading:"),
                              QStringLiteral("Indexed:")};
    for (int k = 0; k < 4; ++k) {
        grid->addWidget(label(names.mixLabel[k], texts[k]), k + 1, 0);
        auto *row = new QHBoxLayout;
        if (names.mixLayout[k])
            row->setObjectName(QString::fromLatin1(names.mixLayout[k]));
        f.mixSlider[k] = new QSlider(Qt::Horizontal, parent);
        f.mixSlider[k]->setObjectName(QString::fromLatin1(sliderNames[k]));
        // Slider and spin box both hold whole percent from 0 to 100, while the sheet holds a
        // weight; writeProcessGroup multiplies by 0.01 to convert, so 35 is stored as 0.35.
        f.mixSlider[k]->setRange(0, 100);
        f.mixSlider[k]->setTracking(true);
        f.mixSlider[k]->setTickPosition(QSlider::TicksBelow);
        f.mixSpin[k] = new QSpinBox(parent);
        f.mixSpin[k]->setObjectName(QString::fromLatin1(spinNames[k]));
        f.mixSpin[k]->setRange(0, 100);
        f.mixSpin[k]->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
        row->addWidget(f.mixSlider[k]);
        row->addWidget(f.mixSpin[k]);
        row->addWidget(label(names.percentLabel[k], QStringLiteral("%")));
        grid->addLayout(row, k + 1, 1);
    }

    grid->addWidget(label("label_172", QStringLiteral("Amplifying:")), 5, 0);
    auto *amp = new QHBoxLayout;
    if (names.amplifyingLayout)
        amp->setObjectName(QString::fromLatin1(names.amplifyingLayout));
    f.amplifying = new QDoubleSpinBox(parent);
    f.amplifying->setObjectName(QStringLiteral("sb_amplifying"));
    f.amplifying->setDecimals(0);
    f.amplifying->setRange(-1000, 1000);
    f.amplifying->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    f.amplifying->setToolTip(QStringLiteral("Increase to make weak structures more visible."));
    amp->addWidget(f.amplifying);
    amp->addWidget(label("label_173", QStringLiteral("[-]")));
    grid->addLayout(amp, 5, 1);

    grid->addWidget(label("label_20", QStringLiteral("Scan radius:")), 6, 0);
    f.radius = new QComboBox(parent);
    f.radius->setObjectName(QStringLiteral("cb_radius"));
    f.radius->addItems(radiusItems());
    grid->addWidget(f.radius, 6, 1);

    grid->addWidget(label(names.elevationLabel, QStringLiteral("Elevation model:")), 7, 0);
    f.elevation = new QComboBox(parent);
    f.elevation->setObjectName(QStringLiteral("cb_elevModel"));
    f.elevation->addItems(elevationModelItems());
    grid->addWidget(f.elevation, 7, 1);

    // Starting selections for a form that has not been filled yet: "Maximum" and the first radius
    // and resolution. fillProcessGroup replaces them with the sheet's own values.
    f.elevation->setCurrentIndex(2);
    f.radius->setCurrentIndex(0);
    f.resolution->setCurrentIndex(0);
    return f;
}

// Greys out the first radius item so that the user cannot pick it. The index of the other items
// stays the same, which radiusOfItem relies on, and setCurrentIndex can still select the disabled
// item for a sheet that holds this radius. A combo with a different kind of model is left
// unchanged.
void disableZeroRadius(QComboBox *radius)
{
    if (auto *model = qobject_cast<QStandardItemModel *>(radius->model())) {
        if (QStandardItem *item = model->item(0))
            item->setEnabled(false);
    }
}

// Signals are blocked before the first value is set; otherwise a setter would notify the page, and
// writeProcessGroup would store values while the group is still half filled. Resolutions and radii
// that are not in their lists show as an empty selection.
void fillProcessGroup(const ProcessFields &f, const ElementBaseSection &sheet)
{
    Blocked b;
    b.add(f.resolution);
    b.add(f.amplifying);
    b.add(f.radius);
    b.add(f.elevation);
    f.resolution->setCurrentIndex(itemOfResolution(sheet.getTileRes()));
    for (int k = 0; k < 4; ++k) {
        b.add(f.mixSlider[k]);
        b.add(f.mixSpin[k]);
        const int percent = static_cast<int>(mixOf(sheet, k) * 100.0);
        f.mixSlider[k]->setValue(percent);
        f.mixSpin[k]->setValue(percent);
    }
    f.amplifying->setValue(sheet.getAmplifying());
    f.elevation->setCurrentIndex(sheet.getElevationModel());
    f.radius->setCurrentIndex(itemOfRadius(sheet.getRangeMax()));
    // The radius limits rect-linear scans only; without a scan container
    // there is nothing it could limit.
    const auto zrdx = sheet.getZRDx();
    f.radius->setEnabled(zrdx && (zrdx->getDataLayout(-1) & 1));
}

// Returns true when the sender belongs to this group, even if nothing was stored, and false so
// that the caller can offer the sender to another group.
bool writeProcessGroup(const ProcessFields &f, const QObject *sender, QWidget *page, ElementBaseSection &sheet)
{
    if (sender == f.resolution) {
        // An index of -1 means that the combo has no selection. It is accepted as handled without
        // a write, since resolutionOfItem would turn it into a resolution of 0.
        const int item = f.resolution->currentIndex();
        if (item < 0)
            return true;
        // Items 0 to 3, which are 0.1 mm to 1 mm, bring up the message on scan accuracy. It does
        // not decide about the change: the resolution is stored afterwards either way.
        if (item <= FinestWarned) {
            StandardMessages::getInstance()->showMessage(MessageSmallResolution, page);
            StandardMessages::getInstance()->finalize(MessageSmallResolution);
        }
        sheet.setTileRes(resolutionOfItem(item));
        // The tile's edge length follows from pixel size times pixels per tile: 0.01 with the
        // default of 1000 pixels gives 10. It has to be computed after setTileRes, because it
        // reads the resolution back from the sheet.
        sheet.setImgTileSize(sheet.getTileRes()
                             * double(ConfigFileHandler::getInstance()->getLong(QStringLiteral("TilePixel"), 1000)));
        return true;
    }
    for (int k = 0; k < 4; ++k) {
        if (sender == f.mixSlider[k] || sender == f.mixSpin[k]) {
            // Either control of a row may be the sender, and its own value counts, since the
            // partner may still show the old one. The partner is not updated here;
            // fillProcessGroup sets both from the stored weight.
            const int value = sender == f.mixSlider[k] ? f.mixSlider[k]->value() : f.mixSpin[k]->value();
            setMix(sheet, k, value * 0.01);
            // The kind's bit follows the weight, read back after setMix: 0 percent removes the
            // kind from the sheet types, and 1 percent or more adds it.
            setSheetKind(sheet, mixKinds[k], mixOf(sheet, k) > 0);
            return true;
        }
    }
    if (sender == f.amplifying) {
        sheet.setAmplifying(f.amplifying->value());
        return true;
    }
    if (sender == f.radius) {
        const double radius = radiusOfItem(f.radius->currentIndex());
        qDebug() << "Radius changed: " << radius;
        sheet.setRangeMax(radius);
        return true;
    }
    if (sender == f.elevation) {
        sheet.setElevationModel(f.elevation->currentIndex());
        return true;
    }
    return false;
}

// --- Delta ----------------------------------------------------------------------------

DeltaFields buildDeltaGroup(QGridLayout *grid, QWidget *parent, const char *processLabel, const char *unitLabel)
{
    // Grid row 1 is left free between the process box and the colour map. The two name arguments
    // are the object names of the labels that differ between forms.
    DeltaFields f;
    auto *process = new QLabel(QStringLiteral("Process:"), parent);
    process->setObjectName(QString::fromLatin1(processLabel));
    grid->addWidget(process, 0, 0);
    f.process = new QCheckBox(parent);
    f.process->setObjectName(QStringLiteral("cb_section_delta"));
    grid->addWidget(f.process, 0, 1);

    auto *mapLabel = new QLabel(QStringLiteral("Color Map:"), parent);
    mapLabel->setObjectName(QStringLiteral("l_colorRamp"));
    grid->addWidget(mapLabel, 2, 0);
    auto *row = new QHBoxLayout;
    row->setObjectName(QStringLiteral("horizontalLayout_7"));
    f.ramp = new QColorRampEditor(parent, 1);
    f.ramp->setObjectName(QStringLiteral("cr_map"));
    f.edit = new QPushButton(QStringLiteral(">"), parent);
    f.edit->setObjectName(QStringLiteral("pb_colormapedit"));
    f.edit->setMinimumWidth(10);
    f.edit->setMaximumWidth(15);
    // The program's style gives push buttons a minimum width; this one is
    // a narrow handle beside the ramp.
    f.edit->setStyleSheet(QStringLiteral("QPushButton { min-width: 10px; max-width: 15px; padding: 0px; }"));
    row->addWidget(f.ramp);
    row->addWidget(f.edit);
    grid->addLayout(row, 2, 1);

    auto *shiftLabel = new QLabel(QStringLiteral("Base shift:"), parent);
    shiftLabel->setObjectName(QStringLiteral("label"));
    grid->addWidget(shiftLabel, 3, 0);
    auto *shift = new QHBoxLayout;
    shift->setObjectName(QStringLiteral("horizontalLayout_4"));
    f.baseShift = new QMetricDoubleSpinBox(parent);
    f.baseShift->setObjectName(QStringLiteral("sp_baseshift"));
    f.baseShift->setDecimals(4);
    f.baseShift->setMinimum(-9999999999.0);
    f.baseShift->setMaximum(999999999.0);
    f.baseShift->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    f.baseShiftUnit = new QMetricLabel(parent);
    f.baseShiftUnit->setObjectName(QString::fromLatin1(unitLabel));
    shift->addWidget(f.baseShift);
    shift->addWidget(f.baseShiftUnit);
    grid->addLayout(shift, 3, 1);
    // The popup opens when the button goes down, without waiting for the release. It is fetched
    // from the ramp once, here, so the ramp must already exist at this point.
    QObject::connect(f.edit, &QPushButton::pressed, f.ramp->getPopup(), &QPopUpRampEditor::showPopup);
    return f;
}

// The sheet is not const because filling also writes to it: the ramp text is stored again at the
// end. With setDynamic false, the editor keeps its present dynamic state, and that state, not the
// sheet's, decides whether the range is replaced by lower and upper.
void fillDeltaGroup(const DeltaFields &f, ElementBaseSection &sheet, double lower, double upper, bool setDynamic)
{
    Blocked b;
    b.add(f.process);
    b.add(f.baseShift);
    b.add(f.ramp);
    f.process->setChecked(sheet.getSheetTypes() & qvdefs::SHEET_DELTA);
    f.baseShift->setValue(sheet.getBaseShift());
    f.ramp->addPresetColorRamps(
        ConfigFileHandler::getInstance()->getQStringList(QStringLiteral("ColorRamps"), QStringList()));
    // The ramp and its flags are loaded before the range is set. In the opposite order, the range
    // taken from lower and upper would be applied to the previous ramp and setRamp would follow
    // it.
    f.ramp->setRamp(QLinearRamp(sheet.getColorRamp()));
    f.ramp->setDiscrete(sheet.isDiscrete());
    if (setDynamic)
        f.ramp->setDynamic(sheet.isDynamic());
    if (f.ramp->isDynamic())
        f.ramp->setRange(roundTo5(lower), roundTo5(upper));
    // Stores the text the editor now holds, since setRange may have moved the ramp's limits.
    // Without this the sheet would keep the limits of an earlier fill while the editor shows new
    // ones.
    sheet.setColorRamp(f.ramp->getRamp().toStyleSheet());
}

// Takes over the editor's ramp with its two flags. The ramp's signals are blocked because setRange
// changes the very widget whose change is being handled, and a new signal would lead back into
// this function.
void writeRamp(const DeltaFields &f, ElementBaseSection &sheet, double lower, double upper)
{
    const QSignalBlocker block(f.ramp);
    qDebug() << "Color Map Changed";
    if (f.ramp->isDynamic())
        f.ramp->setRange(roundTo5(lower), roundTo5(upper));
    sheet.setColorRamp(f.ramp->getRamp().toStyleSheet());
    sheet.setDiscrete(f.ramp->isDiscrete());
    sheet.setDynamic(f.ramp->isDynamic());
    auto config = ConfigFileHandler::getInstance();
    const QStringList presets = f.ramp->getPresetRamps();
    // Presets belong to the configuration and not to the sheet. Comparing first keeps an ordinary
    // ramp change, which leaves the presets alone, from saving the configuration again.
    if (presets != config->getQStringList(QStringLiteral("ColorRamps"), QStringList())) {
        config->setQStringList(QStringLiteral("ColorRamps"), presets);
        // A preset the configuration cannot keep is named to the user.
        saveConfiguration(f.ramp);
    }
}

// Handles the process box, the ramp and the base shift. The bounds matter for the ramp alone,
// where writeRamp uses them if the ramp is dynamic.
bool writeDeltaGroup(const DeltaFields &f, const QObject *sender, ElementBaseSection &sheet, double lower,
                     double upper)
{
    if (sender == f.process) {
        setSheetKind(sheet, qvdefs::SHEET_DELTA, f.process->isChecked());
        return true;
    }
    if (sender == f.ramp) {
        writeRamp(f, sheet, lower, upper);
        return true;
    }
    if (sender == f.baseShift) {
        sheet.setBaseShift(f.baseShift->value());
        return true;
    }
    return false;
}

// --- PDF ---------------------------------------------------------------------------------

void fillPdfGroup(const PdfFields &f, const ElementBaseSection &sheet)
{
    // Grid and scaler may be null, because buildPdfGroup creates them just for forms with an
    // options row; the other fields are used without a check and must be set. The export type
    // number 7 has to be the same here and in writePdfGroup.
    Blocked b;
    for (QObject *o : std::initializer_list<QObject *>{f.process, f.background, f.scaler, f.grid, f.title, f.team,
                                                       f.from, f.to, f.logo, f.comments})
        b.add(o);
    f.process->setChecked(sheet.isExportType(7));
    if (f.grid)
        f.grid->setChecked(sheet.isGrid());
    if (f.scaler)
        f.scaler->setChecked(sheet.isScaler());
    f.title->setText(sheet.getTitle());
    f.team->setText(sheet.getTeam());
    f.comments->setPlainText(sheet.getComment());
    f.logo->setText(sheet.getLogo());
    f.from->setDate(sheet.getDateFrom());
    f.to->setDate(sheet.getDateTo());
    // The qualified call names the background of the PDF page, as opposed to the image background
    // that fillBackground reads. The list has two items, so a colour other than opaque white is
    // shown as "Black".
    f.background->setCurrentIndex(sheet.ElementPDFAdapter::getBackground() == QColor(255, 255, 255, 255) ? 0 : 1);
}

// The comment editor is not among the senders handled here; its text is stored by
// writeCommentOnFocusOut. Fields that form a pair, such as the two dates, are written together
// whichever of them changed.
bool writePdfGroup(const PdfFields &f, const QObject *sender, QWidget *page, ElementBaseSection &sheet)
{
    if (sender == f.process) {
        sheet.setExportType(7, f.process->isChecked());
    } else if (f.grid && f.scaler && (sender == f.grid || sender == f.scaler)) {
        sheet.setGrid(f.grid->isChecked());
        sheet.setScaler(f.scaler->isChecked());
    } else if (sender == f.title || sender == f.team) {
        sheet.setTitle(f.title->text());
        sheet.setTeam(f.team->text());
    } else if (sender == f.background) {
        sheet.ElementPDFAdapter::setBackground(f.background->currentIndex() == 0 ? QColor(255, 255, 255, 255)
                                                                                : QColor(0, 0, 0, 255));
    } else if (sender == f.from || sender == f.to) {
        sheet.setDateFrom(f.from->date());
        sheet.setDateTo(f.to->date());
    } else if (sender == f.logoBrowse) {
        const QStringList desktop = QStandardPaths::standardLocations(QStandardPaths::DesktopLocation);
        const QString logo = filechooser::openFile(page, QStringLiteral("Open Image File"),
                                                   desktop.isEmpty() ? QString() : desktop.first(),
                                                   InitQuarvind::getImageFileFilter());
        f.logo->setText(logo);
        sheet.setLogo(logo);
    } else {
        return false;
    }
    return true;
}

PdfFields buildPdfGroup(QGridLayout *grid, QWidget *parent, const PdfGroupNames &names)
{
    // The layout page keeps the rows of its original grid, the options
    // row among them; the other form has them one below the other.
    const int rowBackground = names.options ? 2 : 1;
    const int rowOptions = 3;
    // With options the text rows run from 6 to 10: project name 6, team 7, dates 8, logo 9,
    // comments 10. Without options the same rows run from 2 to 6.
    const int rowFirstText = names.options ? 6 : 2;
    PdfFields f;
    QWidget *w = parent;
    grid->addWidget(label(w, names.processLabel, QObject::tr("Process:")), 0, 0);
    f.process = new QCheckBox(w);
    f.process->setObjectName(QStringLiteral("cb_section_PDF"));
    grid->addWidget(f.process, 0, 1);
    grid->addWidget(label(w, "label_46", QObject::tr("Background color:")), rowBackground, 0);
    f.background = new QComboBox(w);
    f.background->setObjectName(QStringLiteral("cb_pdfbackcolor"));
    f.background->addItems(pdfBackgroundItems());
    grid->addWidget(f.background, rowBackground, 1);
    if (names.options) {
        grid->addWidget(label(w, "label_42", QObject::tr("Options:")), rowOptions, 0);
        auto *options = new QHBoxLayout;
        options->setObjectName(QStringLiteral("horizontalLayout_9"));
        f.scaler = new QCheckBox(QObject::tr("Scaler"), w);
        f.scaler->setObjectName(QStringLiteral("cb_scaler"));
        f.grid = new QCheckBox(QObject::tr("Grid"), w);
        f.grid->setObjectName(QStringLiteral("cb_grid"));
        options->addWidget(f.scaler);
        options->addWidget(f.grid);
        options->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
        grid->addLayout(options, rowOptions, 1);
    }
    int row = rowFirstText;
    grid->addWidget(label(w, "label_39", QObject::tr("Project name:")), row, 0);
    f.title = new QLineEdit(w);
    f.title->setObjectName(QStringLiteral("le_pname"));
    f.title->setMaxLength(52);
    // A label and its field share a row, so row is advanced with the field, the last widget placed
    // in it. Advancing at the label would set the field one row lower.
    grid->addWidget(f.title, row++, 1);
    grid->addWidget(label(w, "label_41", QObject::tr("Acquisition team:")), row, 0);
    f.team = new QLineEdit(w);
    f.team->setObjectName(QStringLiteral("le_ateam"));
    f.team->setMaxLength(53);
    grid->addWidget(f.team, row++, 1);
    grid->addWidget(label(w, "label_43", QObject::tr("Acquisition dates:")), row, 0);
    auto *dates = new QHBoxLayout;
    if (names.datesLayout) {
        dates->setObjectName(QLatin1String(names.datesLayout));
    }
    f.from = new QDateEdit(w);
    f.from->setObjectName(QStringLiteral("de_from"));
    f.to = new QDateEdit(w);
    f.to->setObjectName(QStringLiteral("de_to"));
    for (QDateEdit *d : {f.from, f.to}) {
        d->setAlignment(Qt::AlignCenter);
        d->setCalendarPopup(true);
    }
    dates->addWidget(f.from);
    dates->addWidget(label(w, "label_45", QObject::tr("to")));
    dates->addWidget(f.to);
    grid->addLayout(dates, row++, 1);
    grid->addWidget(label(w, names.logoLabel, QObject::tr("Logo:")), row, 0);
    auto *logo = new QHBoxLayout;
    if (names.logoLayout) {
        logo->setObjectName(QLatin1String(names.logoLayout));
    }
    f.logo = new QLineEdit(w);
    f.logo->setObjectName(QStringLiteral("le_logo"));
    // The path is set through the browse button, so the field is closed to typing; writePdfGroup
    // has no branch for the field itself as a sender.
    f.logo->setReadOnly(true);
    f.logo->setEnabled(false);
    f.logoBrowse = nonDefaultButton(w, "pb_logo", QObject::tr("Browse"));
    logo->addWidget(f.logo);
    logo->addWidget(f.logoBrowse);
    grid->addLayout(logo, row++, 1);
    QLabel *comments = label(w, "label_44", QObject::tr("Comments:"));
    comments->setAlignment(Qt::AlignLeading | Qt::AlignLeft | Qt::AlignTop);
    grid->addWidget(comments, row, 0);
    f.comments = new QPlainTextEdit(w);
    f.comments->setObjectName(QStringLiteral("pte_comments"));
    grid->addWidget(f.comments, row, 1);
    return f;
}

// --- CAD and file groups ------------------------------------------------------------------

CadFields buildCadGroup(QGridLayout *grid, QWidget *parent, int firstRow)
{
    // Uses four rows from firstRow on, so a form can place its own rows above: with firstRow 2 the
    // background is in row 2 and the projection in row 5.
    CadFields f;
    QWidget *w = parent;
    int row = firstRow;
    QLabel *background = label(w, "label_16", QObject::tr("Background color:"));
    background->setAlignment(Qt::AlignLeading | Qt::AlignLeft | Qt::AlignTop);
    grid->addWidget(background, row, 0);
    f.background = new QComboBox(w);
    f.background->setObjectName(QStringLiteral("cb_backcolor"));
    f.background->addItems(backgroundItems());
    grid->addWidget(f.background, row++, 1);
    grid->addWidget(label(w, "label_15", QObject::tr("Image file format:")), row, 0);
    f.imageType = pagepattern::makeImageTypeCombo(w);
    grid->addWidget(f.imageType, row++, 1);
    grid->addWidget(label(w, "label_40", QObject::tr("Export Unit:")), row, 0);
    f.unit = pagepattern::makeUnitCombo(w);
    grid->addWidget(f.unit, row++, 1);
    grid->addWidget(label(w, "label_17", QObject::tr("Projection:")), row, 0);
    f.projection = pagepattern::makeProjectionCombo(w);
    grid->addWidget(f.projection, row, 1);
    return f;
}

// Both variants keep the user from typing a path, but they behave differently: a read-only field
// can still be focused and its text copied, whereas a disabled one is greyed out and takes no
// focus.
FileFields buildFileGroup(QGridLayout *grid, QWidget *parent, const char *pdfLabel, bool readOnly)
{
    FileFields f;
    QWidget *w = parent;
    const auto pathField = [&](const char *name) {
        auto *field = new QLineEdit(w);
        field->setObjectName(QLatin1String(name));
        if (readOnly) {
            field->setReadOnly(true);
        } else {
            field->setEnabled(false);
        }
        return field;
    };
    grid->addWidget(label(w, "label_18", QObject::tr("File path:")), 0, 0);
    f.file = pathField("le_file");
    grid->addWidget(f.file, 0, 1);
    f.browse = nonDefaultButton(w, "pb_file", QObject::tr("Browse"));
    grid->addWidget(f.browse, 0, 2);
    grid->addWidget(label(w, pdfLabel, QObject::tr("PDF file path:")), 1, 0);
    f.pdfFile = pathField("le_file_pdf");
    grid->addWidget(f.pdfFile, 1, 1);
    f.pdfBrowse = nonDefaultButton(w, "pb_file_pdf", QObject::tr("Browse"));
    grid->addWidget(f.pdfBrowse, 1, 2);
    QLabel *exports = label(w, "label_19", QObject::tr("Exports:"));
    exports->setAlignment(Qt::AlignLeading | Qt::AlignLeft | Qt::AlignTop);
    grid->addWidget(exports, 2, 0);
    f.exports = pagepattern::makeExportList(w);
    f.exports->setMinimumHeight(80);
    grid->addWidget(f.exports, 2, 1);
    return f;
}

// Renames the sheet along with the file. completeBaseName cuts at the last dot, so a stored path
// ending in plan.v2.pdf names the sheet "plan.v2", where baseName would give just "plan".
void storePdfFile(ElementBaseSection &sheet, const QString &path, QLineEdit *field)
{
    const QString pdf = pagepattern::withSuffix(path, QStringLiteral(".pdf"));
    sheet.setPdfFilePath(pdf);
    sheet.setName(QFileInfo(pdf).completeBaseName());
    // Keeps setText from signalling a change of the field, which the page could take for a new
    // edit.
    pagepattern::EditorBlocker blocked(field);
    field->setText(pdf);
}

// --- The groups from the PDF report on ------------------------------------------------------

void SheetOutputForm::addPdfSection(QVBoxLayout *layout, QWidget *contents, const PdfGroupNames &names)
{
    // addGridSection comes first because it supplies w_process_pdf, the parent of the fields built
    // next. The members set below point to the same widgets as pdf, which is kept whole for
    // fillPdfGroup and writePdfGroup.
    QGridLayout *grid = pagepattern::addGridSection(layout, contents, "t_process_pdf", QObject::tr("Processing PDF"),
                                                    "w_process_pdf", "gridLayout_11", t_process_pdf, w_process_pdf);
    pdf = buildPdfGroup(grid, w_process_pdf, names);
    cb_section_PDF = pdf.process;
    cb_pdfbackcolor = pdf.background;
    le_pname = pdf.title;
    le_ateam = pdf.team;
    de_from = pdf.from;
    de_to = pdf.to;
    le_logo = pdf.logo;
    pb_logo = pdf.logoBrowse;
    pte_comments = pdf.comments;
}

void SheetOutputForm::addCadSection(QVBoxLayout *layout, QWidget *contents, int firstRow)
{
    QGridLayout *grid = pagepattern::addGridSection(layout, contents, "t_CAD", QObject::tr("CAD"), "w_cad",
                                                    "gridLayout_7", t_CAD, w_cad);
    const CadFields cad = buildCadGroup(grid, w_cad, firstRow);
    cb_backcolor = cad.background;
    cb_imgType = cad.imageType;
    cb_dxfunit = cad.unit;
    cb_projection = cad.projection;
}

void SheetOutputForm::addFileSection(QVBoxLayout *layout, QWidget *contents, const char *pdfLabel, bool readOnly)
{
    QGridLayout *grid = pagepattern::addGridSection(layout, contents, "t_file", QObject::tr("File"), "w_file",
                                                    "gridLayout_8", t_file, w_file);
    const FileFields files = buildFileGroup(grid, w_file, pdfLabel, readOnly);
    le_file = files.file;
    pb_file = files.browse;
    le_file_pdf = files.pdfFile;
    pb_file_pdf = files.pdfBrowse;
    lw_fileselection = files.exports;
}

// Needs the pointers of four sections, t_scans and w_scans among them, so it belongs after the
// form has been put together.
void SheetOutputForm::openOutputSections() const
{
    pagepattern::openSection(t_process_pdf, w_process_pdf, false);
    pagepattern::openSection(t_scans, w_scans, true);
    pagepattern::openSection(t_CAD, w_cad, false);
    pagepattern::openSection(t_file, w_file, false);
}

// Collects pointers to the form's own widgets and hands over no ownership. The CAD and file
// sections must have been added before, since the pointers are copied as they are now.
pagepattern::JobFields SheetOutputForm::jobFields(const QList<int> &offeredExports) const
{
    pagepattern::JobFields job;
    job.unit = cb_dxfunit;
    job.projection = cb_projection;
    job.exports = lw_fileselection;
    job.offeredExports = offeredExports;
    job.file = le_file;
    return job;
}

// le_file is blocked here although it is not set here: jobFields passes it on to fillJobFields.
// The background combo needs no place in this list because fillBackground blocks it itself. The
// image format is stored as the item index and shown directly.
void SheetOutputForm::fillOutputs(const ElementBaseSection &sheet, const QList<int> &offeredExports) const
{
    pagepattern::EditorBlocker blocked(cb_imgType, le_file, le_file_pdf);
    fillBackground(cb_backcolor, sheet);
    cb_imgType->setCurrentIndex(sheet.getImgExt());
    le_file_pdf->setText(sheet.getPdfFilePath());
    pagepattern::fillJobFields(jobFields(offeredExports), sheet);
}

// QPlainTextEdit has no signal for finished editing, and its textChanged would fire on each
// keystroke, so the text is stored when the focus leaves. A null sheet, as on a page without an
// element, is ignored. The event is not consumed here, so the editor can still process it.
void SheetOutputForm::writeCommentOnFocusOut(const QObject *watched, const QEvent *event,
                                             const std::shared_ptr<ElementBaseSection> &sheet) const
{
    if (watched == pte_comments && event->type() == QEvent::FocusOut && sheet) {
        sheet->setComment(pte_comments->toPlainText());
        pagepattern::updateModel(sheet);
    }
}

// Routes the editor's events through the page's eventFilter, which has to pass them to
// writeCommentOnFocusOut. Call it after addPdfSection, which sets pte_comments.
void SheetOutputForm::watchComments(QObject *page) const
{
    pte_comments->installEventFilter(page);
}

// --- Background and format ------------------------------------------------------------------

void writeBackground(ElementBaseSection &sheet, int item, bool withPdf)
{
    qDebug() << "BackColor changed";
    sheet.setBackground(backgroundOfItem(item));
    // The PDF page gets the opaque counterpart: items 1 and 3 give black, the others white,
    // because its own list has no transparent entries.
    if (withPdf)
        sheet.ElementPDFAdapter::setBackground(item == 1 || item == 3 ? QColor(0, 0, 0, 255)
                                                                      : QColor(255, 255, 255, 255));
    // Formats 0 and 2 are the ones this code pairs with a transparent background. Choosing item 2
    // while format 1 is set switches the format to 0; with format 2 it stays.
    if ((item == 2 || item == 3) && sheet.getImgExt() != 0 && sheet.getImgExt() != 2)
        sheet.setImgExt(0);
}

// The counterpart of the rule in writeBackground, so that the latest choice wins: here the format
// is kept and the background gives way. With a transparent background, format 1 makes it opaque
// white, while format 2 leaves it alone. The combos are not touched, so a page shows the adjusted
// value after fillOutputs.
void writeImageFormat(ElementBaseSection &sheet, int format)
{
    sheet.setImgExt(format);
    if (sheet.getBackground().alpha() != 255 && format != 0 && format != 2)
        sheet.setBackground(QColor(255, 255, 255, 255));
}

// A colour outside the four items leaves the combo on its present item, unlike the resolution and
// radius combos, which are cleared when nothing matches.
void fillBackground(QComboBox *combo, const ElementBaseSection &sheet)
{
    const int item = itemOfBackground(sheet.getBackground());
    if (item >= 0) {
        const QSignalBlocker block(combo);
        combo->setCurrentIndex(item);
    }
}

} // namespace sheetpages

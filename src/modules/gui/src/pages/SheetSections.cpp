#include "pages/SheetSections.h"

#include "InitQuarvind.h"
#include "config/ConfigFileHandler.h"
#include "defs/Constants.h"
#include "defs/SheetTypes.h"
#include "elements/ElementBaseSection.h"
#include "index/ZRDx.h"
#include "mainwindow/FileChooser.h"
#include "messages/StandardMessages.h"
#include "widgets/QMetricDoubleSpinBox.h"
#include "widgets/QMetricLabel.h"
#include "widgets/ramp/QColorRampEditor.h"
#include "widgets/ramp/QPopUpRampEditor.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QDebug>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QSignalBlocker>
#include <QSlider>
#include <QSpinBox>
#include <QStandardItemModel>
#include <QStandardPaths>

#include <cmath>
#include <vector>

namespace sheetpages {

namespace {

// Item texts of the image resolution list and the pixel size each names.
struct Resolution {
    const char *text;
    double metres;
};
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

struct Blocked {
    std::vector<std::unique_ptr<QSignalBlocker>> blocks;
    void add(QObject *o)
    {
        if (o)
            blocks.push_back(std::make_unique<QSignalBlocker>(o));
    }
};

const quint64 mixKinds[4] = {qvdefs::SHEET_REFLECTIVITY, qvdefs::SHEET_COLOR, qvdefs::SHEET_SHADING,
                             qvdefs::SHEET_INDEXED};

double mixOf(const ElementBaseSection &sheet, int k)
{
    switch (k) {
    case 0:
        return sheet.getMixRefl();
    case 1:
        return sheet.getMixColor();
    case 2:
        return sheet.getMixShading();
    default:
        return sheet.getMixIndex();
    }
}

void setMix(ElementBaseSection &sheet, int k, double weight)
{
    switch (k) {
    case 0:
        sheet.setMixRefl(weight);
        break;
    case 1:
        sheet.setMixColor(weight);
        break;
    case 2:
        sheet.setMixShading(weight);
        break;
    default:
        sheet.setMixIndex(weight);
        break;
    }
}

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

double resolutionOfItem(int item)
{
    return item >= 0 && item < ResolutionCount ? resolutions[item].metres : 0.0;
}

int itemOfResolution(double metres)
{
    for (int i = 0; i < ResolutionCount; ++i) {
        if (resolutions[i].metres == metres)
            return i;
    }
    return -1;
}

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

int itemOfRadius(double metres)
{
    return qvdefs::ScanRangeMaxValues.indexOf(metres);
}

QStringList elevationModelItems()
{
    return {QStringLiteral("None"), QStringLiteral("Minimum"), QStringLiteral("Maximum"),
            QStringLiteral("Arithmetic mean"), QStringLiteral("Min/Max mean")};
}

QStringList backgroundItems()
{
    return {QStringLiteral("White"), QStringLiteral("Black"), QStringLiteral("White-Transparent"),
            QStringLiteral("Black-Transparent")};
}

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

double roundTo5(double x)
{
    return std::floor(x * 100000.0 + 0.5) / 100000.0;
}

// --- Processing ------------------------------------------------------------------

ProcessFields buildProcessGroup(QGridLayout *grid, QWidget *parent, const ProcessLabelNames &names)
{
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

    f.elevation->setCurrentIndex(2);
    f.radius->setCurrentIndex(0);
    f.resolution->setCurrentIndex(0);
    return f;
}

void disableZeroRadius(QComboBox *radius)
{
    if (auto *model = qobject_cast<QStandardItemModel *>(radius->model())) {
        if (QStandardItem *item = model->item(0))
            item->setEnabled(false);
    }
}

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

bool writeProcessGroup(const ProcessFields &f, const QObject *sender, QWidget *page, ElementBaseSection &sheet)
{
    if (sender == f.resolution) {
        const int item = f.resolution->currentIndex();
        if (item < 0)
            return true;
        if (item <= FinestWarned) {
            StandardMessages::getInstance()->showMessage(MessageSmallResolution, page);
            StandardMessages::getInstance()->finalize(MessageSmallResolution);
        }
        sheet.setTileRes(resolutionOfItem(item));
        sheet.setImgTileSize(sheet.getTileRes()
                             * double(ConfigFileHandler::getInstance()->getLong(QStringLiteral("TilePixel"), 1000)));
        return true;
    }
    for (int k = 0; k < 4; ++k) {
        if (sender == f.mixSlider[k] || sender == f.mixSpin[k]) {
            const int value = sender == f.mixSlider[k] ? f.mixSlider[k]->value() : f.mixSpin[k]->value();
            setMix(sheet, k, value * 0.01);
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
    QObject::connect(f.edit, &QPushButton::pressed, f.ramp->getPopup(), &QPopUpRampEditor::showPopup);
    return f;
}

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
    f.ramp->setRamp(QLinearRamp(sheet.getColorRamp()));
    f.ramp->setDiscrete(sheet.isDiscrete());
    if (setDynamic)
        f.ramp->setDynamic(sheet.isDynamic());
    if (f.ramp->isDynamic())
        f.ramp->setRange(roundTo5(lower), roundTo5(upper));
    sheet.setColorRamp(f.ramp->getRamp().toStyleSheet());
}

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
    if (presets != config->getQStringList(QStringLiteral("ColorRamps"), QStringList())) {
        config->setQStringList(QStringLiteral("ColorRamps"), presets);
        if (!config->save())
            qWarning() << "The colour ramp presets could not be saved with the configuration";
    }
}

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
    f.background->setCurrentIndex(sheet.ElementPDFAdapter::getBackground() == QColor(255, 255, 255, 255) ? 0 : 1);
}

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

// --- Background and format ------------------------------------------------------------------

void writeBackground(ElementBaseSection &sheet, int item, bool withPdf)
{
    qDebug() << "BackColor changed";
    sheet.setBackground(backgroundOfItem(item));
    if (withPdf)
        sheet.ElementPDFAdapter::setBackground(item == 1 || item == 3 ? QColor(0, 0, 0, 255)
                                                                      : QColor(255, 255, 255, 255));
    if ((item == 2 || item == 3) && sheet.getImgExt() != 0 && sheet.getImgExt() != 2)
        sheet.setImgExt(0);
}

void writeImageFormat(ElementBaseSection &sheet, int format)
{
    sheet.setImgExt(format);
    if (sheet.getBackground().alpha() != 255 && format != 0 && format != 2)
        sheet.setBackground(QColor(255, 255, 255, 255));
}

void fillBackground(QComboBox *combo, const ElementBaseSection &sheet)
{
    const int item = itemOfBackground(sheet.getBackground());
    if (item >= 0) {
        const QSignalBlocker block(combo);
        combo->setCurrentIndex(item);
    }
}

} // namespace sheetpages

#pragma once

#include <QColor>
#include <QList>
#include <QString>
#include <QStringList>

class ElementBaseSection;
class ElementProcessable;
class QCheckBox;
class QColorRampEditor;
class QComboBox;
class QDateEdit;
class QDoubleSpinBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QMetricDoubleSpinBox;
class QMetricLabel;
class QObject;
class QPlainTextEdit;
class QPushButton;
class QSlider;
class QSpinBox;
class QWidget;

// The groups that the pages of layout, section and unrolled-section sheets
// share, built and handled once: the sheet processing (image resolution,
// mixing weights, amplifying, scan radius, elevation model), the delta
// colour map, the PDF report and the coupling of the image background with
// the image format. Fill functions block the signals of the widgets they
// set and give them their former blocking state back; write functions take
// the widget that sent a change and return false when it is none of theirs.
namespace sheetpages {

// --- Lists -------------------------------------------------------------------

// The image resolution list: 25 items, each standing for the pixel size its
// text names (items 18 to 24: 1 to 100 m). Choosing an item and showing a
// stored size are inverse; a size without an item (0.1016 m) shows none.
QStringList resolutionItems();
double resolutionOfItem(int item); // 0 for an index outside the list
int itemOfResolution(double metres); // -1 when no item names it exactly

// The scan radius list, radii in metres; item 0 ("0 m") cannot be chosen.
QStringList radiusItems();
double radiusOfItem(int item);
int itemOfRadius(double metres);

QStringList elevationModelItems();

// Background of the sheet image: white, black, and both transparent.
QStringList backgroundItems();
QColor backgroundOfItem(int item);
int itemOfBackground(const QColor &colour); // -1 for any other colour

// Page background of the PDF report: white or black.
QStringList pdfBackgroundItems();

// roundToDecimals(x, 5): the bounds of a dynamic delta colour map.
double roundTo5(double x);

// --- Processing group ----------------------------------------------------------

struct ProcessFields {
    QComboBox *resolution = nullptr; // cb_resolution
    QSlider *mixSlider[4] = {};      // reflectivity, colour, shading, indexed
    QSpinBox *mixSpin[4] = {};
    QDoubleSpinBox *amplifying = nullptr; // sb_amplifying
    QComboBox *radius = nullptr;          // cb_radius
    QComboBox *elevation = nullptr;       // cb_elevModel
};

// Object names of the labels of the processing grid, which differ between
// the forms: the four row labels and the four "%" labels of the mix rows,
// the elevation label.
struct ProcessLabelNames {
    const char *mixLabel[4];
    const char *percentLabel[4];
    const char *mixLayout[4]; // layout of a mix row; null: unnamed
    const char *amplifyingLayout;
    const char *elevationLabel;
};

// Fills the grid: resolution, the four mix rows, amplifying, radius,
// elevation model; the start indices are 0, 0 and 2 ("Maximum").
ProcessFields buildProcessGroup(QGridLayout *grid, QWidget *parent, const ProcessLabelNames &names);
// Makes the "0 m" radius item unchoosable.
void disableZeroRadius(QComboBox *radius);
void fillProcessGroup(const ProcessFields &fields, const ElementBaseSection &sheet);
// Processing senders: resolution (message 128 for 1 mm and finer, the tile
// edge from "TilePixel"), mix weights with their sheet kinds, amplifying,
// radius, elevation model.
bool writeProcessGroup(const ProcessFields &fields, const QObject *sender, QWidget *page, ElementBaseSection &sheet);

// --- Delta group ------------------------------------------------------------------

struct DeltaFields {
    QCheckBox *process = nullptr;          // cb_section_delta
    QColorRampEditor *ramp = nullptr;      // cr_map
    QPushButton *edit = nullptr;           // pb_colormapedit ">"
    QMetricDoubleSpinBox *baseShift = nullptr; // sp_baseshift
    QMetricLabel *baseShiftUnit = nullptr;
};

DeltaFields buildDeltaGroup(QGridLayout *grid, QWidget *parent, const char *processLabel, const char *unitLabel);
// Presets of "ColorRamps", the element's ramp and flags; a dynamic ramp
// takes the bounds; the ramp as the editor holds it is written back to the
// element (without model update).
void fillDeltaGroup(const DeltaFields &fields, ElementBaseSection &sheet, double lower, double upper,
                    bool setDynamic);
// The ramp editor's change: a dynamic ramp takes the bounds, the element
// takes the ramp and flags; "ColorRamps" is written and the configuration
// saved only when the presets differ from the stored ones.
void writeRamp(const DeltaFields &fields, ElementBaseSection &sheet, double lower, double upper);
bool writeDeltaGroup(const DeltaFields &fields, const QObject *sender, ElementBaseSection &sheet, double lower,
                     double upper);

// --- PDF group ---------------------------------------------------------------------

struct PdfFields {
    QCheckBox *process = nullptr;     // cb_section_PDF
    QComboBox *background = nullptr;  // cb_pdfbackcolor
    QCheckBox *scaler = nullptr;      // cb_scaler (layout page only)
    QCheckBox *grid = nullptr;        // cb_grid (layout page only)
    QLineEdit *title = nullptr;       // le_pname
    QLineEdit *team = nullptr;        // le_ateam
    QDateEdit *from = nullptr;        // de_from
    QDateEdit *to = nullptr;          // de_to
    QLineEdit *logo = nullptr;        // le_logo
    QPushButton *logoBrowse = nullptr; // pb_logo
    QPlainTextEdit *comments = nullptr; // pte_comments
};

void fillPdfGroup(const PdfFields &fields, const ElementBaseSection &sheet);
// PDF senders. The logo dialog's answer is written also when cancelled:
// that is how a logo is removed.
bool writePdfGroup(const PdfFields &fields, const QObject *sender, QWidget *page, ElementBaseSection &sheet);

// --- Background and format ------------------------------------------------------------

// The sheet background of the item; a transparent one switches an image
// format other than PNG and TIFF to PNG. withPdf: the PDF background
// follows (white for the white items, black for the black ones).
void writeBackground(ElementBaseSection &sheet, int item, bool withPdf);
// The image format code; a transparent background with a format other than
// PNG and TIFF becomes opaque white.
void writeImageFormat(ElementBaseSection &sheet, int format);
// cb_backcolor's index for the sheet's background; other colours leave it.
void fillBackground(QComboBox *combo, const ElementBaseSection &sheet);

} // namespace sheetpages

#pragma once

#include "pages/PageSections.h"
#include "widgets/QFileTypeSelection.h"
#include "widgets/QMetricDoubleSpinBox.h"
#include "widgets/ramp/QColorRampEditor.h"

#include <QCheckBox>
#include <QColor>
#include <QComboBox>
#include <QDateEdit>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QList>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QString>
#include <QStringList>

#include <memory>

class ElementBaseSection;
class ElementProcessable;
class QClusterTreeView;
class QEvent;
class QExpanderWidget;
class QGridLayout;
class QLabel;
class QMetricLabel;
class QObject;
class QPlainTextEdit;
class QVBoxLayout;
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

// Connects every editor of the processing and delta groups to the page's
// change slot.
template <typename Page>
void connectProcessAndDelta(const ProcessFields &process, const DeltaFields &delta, Page *page,
                            void (Page::*changed)())
{
    const auto comboIndex = QOverload<int>::of(&QComboBox::currentIndexChanged);
    QObject::connect(process.resolution, comboIndex, page, changed);
    for (int k = 0; k < 4; ++k) {
        QObject::connect(process.mixSlider[k], &QSlider::valueChanged, page, changed);
        QObject::connect(process.mixSpin[k], QOverload<int>::of(&QSpinBox::valueChanged), page, changed);
    }
    QObject::connect(process.amplifying, QOverload<double>::of(&QDoubleSpinBox::valueChanged), page, changed);
    QObject::connect(process.radius, comboIndex, page, changed);
    QObject::connect(process.elevation, comboIndex, page, changed);
    QObject::connect(delta.process, &QCheckBox::stateChanged, page, changed);
    QObject::connect(delta.ramp, &QColorRampEditor::rampChanged, page, changed);
    QObject::connect(delta.ramp, &QColorRampEditor::presetRampsChanged, page, changed);
    QObject::connect(delta.baseShift, &QAbstractSpinBox::editingFinished, page, changed);
}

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

// Object names that differ between the PDF groups of the forms; a null
// layout name leaves that row's layout unnamed.
struct PdfGroupNames {
    const char *processLabel;
    const char *logoLabel;
    const char *datesLayout;
    const char *logoLayout;
    bool options; // the "Options:" row with Scaler and Grid (layout page)
};

// Fills the grid: process, PDF background, the options when asked for,
// project name, team, dates, logo and comments.
PdfFields buildPdfGroup(QGridLayout *grid, QWidget *parent, const PdfGroupNames &names);

// --- CAD and file groups -----------------------------------------------------------

struct CadFields {
    QComboBox *background = nullptr; // cb_backcolor
    QComboBox *imageType = nullptr;  // cb_imgType
    QComboBox *unit = nullptr;       // cb_dxfunit
    QComboBox *projection = nullptr; // cb_projection
};

// Rows from firstRow on: background, image format, export unit, projection.
CadFields buildCadGroup(QGridLayout *grid, QWidget *parent, int firstRow);

struct FileFields {
    QLineEdit *file = nullptr;         // le_file
    QPushButton *browse = nullptr;     // pb_file
    QLineEdit *pdfFile = nullptr;      // le_file_pdf
    QPushButton *pdfBrowse = nullptr;  // pb_file_pdf
    QFileTypeSelection *exports = nullptr; // lw_fileselection
};

// The output file, the PDF file (its label named pdfLabel) and the export
// list. readOnly: the path fields are read-only; otherwise disabled.
FileFields buildFileGroup(QGridLayout *grid, QWidget *parent, const char *pdfLabel, bool readOnly);

// Makes path (the PDF suffix appended) the sheet's PDF file, names the
// element after it and shows it in field.
void storePdfFile(ElementBaseSection &sheet, const QString &path, QLineEdit *field);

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

// --- The groups from the PDF report on ----------------------------------------------

// The widgets that the layout and unrolled-section forms share from the PDF
// group on: the PDF report, the scans, the CAD options and the files, each
// also under its object name.
struct SheetOutputForm {
    QExpanderWidget *t_process_pdf = nullptr;
    QWidget *w_process_pdf = nullptr;
    PdfFields pdf;
    QCheckBox *cb_section_PDF = nullptr;
    QComboBox *cb_pdfbackcolor = nullptr;
    QLineEdit *le_pname = nullptr;
    QLineEdit *le_ateam = nullptr;
    QDateEdit *de_from = nullptr;
    QDateEdit *de_to = nullptr;
    QLineEdit *le_logo = nullptr;
    QPushButton *pb_logo = nullptr;
    QPlainTextEdit *pte_comments = nullptr;

    QExpanderWidget *t_scans = nullptr;
    QWidget *w_scans = nullptr;
    QClusterTreeView *tv_cluster = nullptr;

    QExpanderWidget *t_CAD = nullptr;
    QWidget *w_cad = nullptr;
    QComboBox *cb_backcolor = nullptr;
    QComboBox *cb_imgType = nullptr;
    QComboBox *cb_dxfunit = nullptr;
    QComboBox *cb_projection = nullptr;

    QExpanderWidget *t_file = nullptr;
    QWidget *w_file = nullptr;
    QLineEdit *le_file = nullptr;
    QPushButton *pb_file = nullptr;
    QLineEdit *le_file_pdf = nullptr;
    QPushButton *pb_file_pdf = nullptr;
    QFileTypeSelection *lw_fileselection = nullptr;

    // The "Processing PDF" section "t_process_pdf" / "w_process_pdf".
    void addPdfSection(QVBoxLayout *layout, QWidget *contents, const PdfGroupNames &names);
    // The "CAD" section "t_CAD" / "w_cad", its rows from firstRow on.
    void addCadSection(QVBoxLayout *layout, QWidget *contents, int firstRow);
    // The "File" section "t_file" / "w_file".
    void addFileSection(QVBoxLayout *layout, QWidget *contents, const char *pdfLabel, bool readOnly);
    // PDF and CAD closed, scans open, files closed.
    void openOutputSections() const;

    // The CAD unit, projection, export list and output file as job fields.
    pagepattern::JobFields jobFields(const QList<int> &offeredExports) const;
    // Background, image format, PDF path and the job fields, signals blocked.
    void fillOutputs(const ElementBaseSection &sheet, const QList<int> &offeredExports) const;
    // Writes the comment when its box loses the focus.
    void writeCommentOnFocusOut(const QObject *watched, const QEvent *event,
                                const std::shared_ptr<ElementBaseSection> &sheet) const;

    // Connects every editor of these groups to the page's change slot and
    // lets the page watch the comment box.
    template <typename Page> void connectOutputs(Page *page, void (Page::*changed)()) const
    {
        const auto comboIndex = QOverload<int>::of(&QComboBox::currentIndexChanged);
        QObject::connect(pdf.process, &QCheckBox::stateChanged, page, changed);
        QObject::connect(pdf.background, comboIndex, page, changed);
        for (QCheckBox *option : {pdf.scaler, pdf.grid}) {
            if (option) {
                QObject::connect(option, &QCheckBox::stateChanged, page, changed);
            }
        }
        QObject::connect(pdf.title, &QLineEdit::editingFinished, page, changed);
        QObject::connect(pdf.team, &QLineEdit::editingFinished, page, changed);
        QObject::connect(pdf.from, &QDateEdit::dateChanged, page, changed);
        QObject::connect(pdf.to, &QDateEdit::dateChanged, page, changed);
        QObject::connect(pdf.logoBrowse, &QPushButton::pressed, page, changed);
        watchComments(page);
        for (QComboBox *combo : {cb_projection, cb_backcolor, cb_imgType, cb_dxfunit}) {
            QObject::connect(combo, comboIndex, page, changed);
        }
        QObject::connect(pb_file, &QPushButton::pressed, page, changed);
        QObject::connect(pb_file_pdf, &QPushButton::pressed, page, changed);
        QObject::connect(lw_fileselection, &QFileTypeSelection::checkStateChanged, page, changed);
    }

private:
    void watchComments(QObject *page) const;
};

} // namespace sheetpages

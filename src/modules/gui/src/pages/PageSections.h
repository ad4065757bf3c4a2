#pragma once

#include <QColor>
#include <QFont>
#include <QList>
#include <QPointF>
#include <QString>
#include <QStringList>

#include <functional>
#include <initializer_list>
#include <memory>

class Element;
class ElementProcessable;
class QCheckBox;
class QComboBox;
class QExpanderWidget;
class QFileTypeSelection;
class QGridLayout;
class QLineEdit;
class QMetricDoubleSpinBox;
class QObject;
class QPushButton;
class QSpinBox;
class QVBoxLayout;
class QWidget;

// The sections that many property pages share, built and handled once: the
// CAD layer, editability of job pages, the CAD export combos, the output
// file with its Browse button, the export format list, colour and opacity,
// font size and the coordinate fields of sheet points. Every fill function
// blocks the signals of the widgets it sets and gives them their former
// blocking state back.
namespace pagepattern {

// Colour text under which the layer combo adds a new layer to
// "GeneralLayers2Colors"; the height-point page uses its own.
extern const char *const LAYER_COLOUR;
extern const char *const HEIGHT_POINT_LAYER_COLOUR;

// --- CAD layer ---------------------------------------------------------------

// An editable combo box that inserts a newly typed layer in alphabetical order.
QComboBox *makeLayerCombo(QWidget *parent, const char *name = "cb_cadLayer");
// Lists the keys of "GeneralLayers2Colors" in ascending order and shows the
// element's layer, listed or not.
void fillLayerCombo(QComboBox *combo, const QString &layer);
// Takes the combo's text without surrounding white space and with blanks
// turned into underscores as the element's layer, and adds a layer that
// "GeneralLayers2Colors" does not hold with colour. False, with nothing
// changed, when the text is blank: the page then skips its model update.
bool writeLayer(QComboBox *combo, Element &element, const char *colour = LAYER_COLOUR);

// --- Job pages -----------------------------------------------------------------

// A job's page is editable unless the job's status is exactly done.
bool isEditable(const ElementProcessable &job);
void enableContents(bool editable, const QList<QWidget *> &contents);

// --- CAD export combos -------------------------------------------------------

// Item texts by index: length units of the CAD export (index = unit code),
// forced projections (index = projection code), image formats (index =
// image format code).
QStringList unitItems();
QStringList projectionItems();
QStringList imageTypeItems();
QComboBox *makeUnitCombo(QWidget *parent);       // "cb_dxfunit"
QComboBox *makeProjectionCombo(QWidget *parent); // "cb_projection"
QComboBox *makeImageTypeCombo(QWidget *parent);  // "cb_imgType"

// The output file of an image job after its format changed: same folder and
// base name, the suffix of the image format code.
QString imageOutputFile(const QString &outputFile, int imageFormat);

// --- Export formats ------------------------------------------------------------

// The export format list of a page: no frame, vertical scroll bar always on,
// several rows selectable.
QFileTypeSelection *makeExportList(QWidget *parent, const char *name = "lw_fileselection");

// The common fields of a job page; a page leaves out what it does not have.
struct JobFields {
    QComboBox *unit = nullptr;
    QComboBox *projection = nullptr;
    QFileTypeSelection *exports = nullptr;
    QList<int> offeredExports; // the ids the page enables in exports
    QLineEdit *file = nullptr;
};

// Shows the job's CAD unit, forced projection, export switches of the
// offered ids and output file.
void fillJobFields(const JobFields &fields, const ElementProcessable &job);
// Writes the field that sent the change: the unit, the projection, or every
// offered export id the list holds (ids a list does not show keep their
// switch). False when the sender is none of them.
bool writeJobField(const JobFields &fields, const QObject *sender, ElementProcessable &job);

// --- Output file -------------------------------------------------------------

// Whether the file name part of the path (its folder left out) can be
// encoded in Latin-1; if not, shows message 207 and returns false.
bool acceptFileName(const QString &path);
// Asks for a file to save, starting at start. Empty when the user cancels
// or when the chosen name is refused (message 207).
QString askSaveFile(QWidget *page, const QString &title, const QString &start, const QString &filter);
// The path with suffix (dot included) appended unless it ends with it,
// compared case-sensitively.
QString withSuffix(const QString &path, const QString &suffix);
// Makes path the job's output file, names the element after its complete
// base name and shows the path in field (when given).
void storeOutputFile(Element &element, ElementProcessable &job, const QString &path, QLineEdit *field);
// The Browse button: asks starting at the job's output file, appends the
// suffix and stores the answer. False when nothing was stored.
bool browseOutputFile(QWidget *page, Element &element, ElementProcessable &job, const QString &title,
                      const QString &filter, const QString &suffix, QLineEdit *field);

// The Browse button of a page whose format follows the file name: asks
// starting at the job's output file (a name outside Latin-1 is refused with
// message 207), appends fallbackSuffix (dot included) unless known(path)
// says the path's suffix names a format of the page, and stores the answer
// as storeOutputFile does. Returns the stored path, empty when nothing was
// stored.
QString browseFormatFile(QWidget *page, Element &element, ElementProcessable &job, const QString &title,
                         const QString &filter, const std::function<bool(const QString &)> &known,
                         const QString &fallbackSuffix, QLineEdit *field);

// The "CAD" section "t_CAD" / "w_cad" with the combos asked for (null
// pointers are not made); rows in the order unit, projection, image type.
QGridLayout *addCadSection(QVBoxLayout *layout, QWidget *contents, QExpanderWidget *&section, QWidget *&content,
                           QComboBox **unit, QComboBox **projection, QComboBox **imageType);
// The "File" section "t_file" / "w_file": "File path:" le_file (display
// only) with "Browse" pb_file, and the export list below when asked for.
QGridLayout *addFileSection(QVBoxLayout *layout, QWidget *contents, QExpanderWidget *&section, QWidget *&content,
                            QLineEdit *&file, QPushButton *&browse, QFileTypeSelection **exports);

// The "CAD" section of the image pages (grid "gridLayout_cad"): projection,
// image format and export unit, one a row. labelNames, when given, names
// the three labels.
QGridLayout *addImageCadSection(QVBoxLayout *layout, QWidget *contents, QExpanderWidget *&section,
                                QWidget *&content, QComboBox *&projection, QComboBox *&imageType, QComboBox *&unit,
                                const char *const *labelNames = nullptr);
// The image format chosen in the CAD section: setFormat stores it, the
// output file takes its suffix and the element is set up again. Nothing
// for an index below 0.
void writeImageFormat(const std::shared_ptr<Element> &element, ElementProcessable &job, int format,
                      const std::function<void(int)> &setFormat);
// The Browse button of the image pages (browseFormatFile with the image
// formats, ".png" when the name names none); setFormat takes the format of
// the stored file.
void browseImageFile(QWidget *page, Element &element, ElementProcessable &job, QLineEdit *field,
                     const std::function<void(int)> &setFormat);

// --- Form rows -------------------------------------------------------------------

// A combo box named name holding items.
QComboBox *makeCombo(QWidget *parent, const char *name, const QStringList &items);
// The label in column 0 and the given combo in column 1; returns the combo.
QComboBox *addComboRow(QGridLayout *grid, int row, QWidget *parent, const QString &label, QComboBox *combo);
// The label, then a new combo named name holding items.
QComboBox *addComboRow(QGridLayout *grid, int row, QWidget *parent, const QString &label, const char *name,
                       const QStringList &items);
// The label, then a check box named name.
QCheckBox *addCheckRow(QGridLayout *grid, int row, QWidget *parent, const QString &label, const char *name);
// Sets the tab order: every widget after the one before it.
void chainTabOrder(std::initializer_list<QWidget *> widgets);

// --- Colour and opacity --------------------------------------------------------

// How a page turns a colour's alpha into the percentage it shows.
enum class OpacityShown { Rounded, Truncated };

// The "Choose" button and the 0..100 opacity field with "[%]" in a row of
// the grid, labelled "Color/Opacity:".
void addColourRow(QGridLayout *grid, int row, QWidget *parent, const char *buttonName, const char *opacityName,
                  QPushButton *&button, QSpinBox *&opacity);
// Shows the colour on the button and its alpha in percent.
void fillColour(QPushButton *button, QSpinBox *opacity, const QColor &colour, OpacityShown shown);
// The colour the button shows.
QColor shownColour(const QPushButton *button);
// The page's reaction to the colour row: a press on the button asks for a
// colour (the opacity field gives its alpha), a changed opacity applies to
// the colour shown. True with the new colour shown in chosen; false when the
// user cancels or the sender is not the row.
bool changeColour(const QObject *sender, QWidget *page, QPushButton *button, QSpinBox *opacity, QColor &chosen);

// --- Font size -----------------------------------------------------------------

QSpinBox *makeFontSizeSpin(QWidget *parent, int start, const char *name = "sp_textfontsize");
void fillFontSize(QSpinBox *spin, const QFont &font);
// The font the pages store for a size: "Arial", normal weight, upright.
QFont fontOfSize(int pointSize);

// --- Coordinates -----------------------------------------------------------------

// A metric field for a coordinate: right-aligned, 3 decimals, the range in metres.
QMetricDoubleSpinBox *makeCoordinateSpin(QWidget *parent, const char *name, double minimum, double maximum);
// Shows a sheet point of the element as the page shows it (mirrored on left
// and back sheets, depth on custom sheets).
void showPoint(QMetricDoubleSpinBox *x, QMetricDoubleSpinBox *y, QPointF sheetPoint, const Element &element);
// The sheet point that the two fields show.
QPointF readPoint(const QMetricDoubleSpinBox *x, const QMetricDoubleSpinBox *y, const Element &element);

} // namespace pagepattern

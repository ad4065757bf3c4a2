#pragma once

#include "widgets/QMetricDoubleSpinBox.h"
#include "widgets/QMetricLabel.h"

#include <QList>
#include <QString>

#include <opencv2/core.hpp>

class ElementAreaAdapter;
class QComboBox;
class QDoubleSpinBox;
class QFileTypeSelection;
class QGridLayout;
class QLabel;
class QPushButton;
class QWidget;

// What the outline pages (area, mesh, volume) share: their measured fields,
// the median filter of the meshing products and the outline corners as
// coordinate files, imported through the coordinate import dialog and
// exported as ".xyz" text, one "x y z" line per stored point.
namespace outlinepages {

// A display-only measure field (disabled, right-aligned, 3 decimals, 0 to
// 999999999) and the unit label of the same space.
QMetricDoubleSpinBox *makeMeasureSpin(QWidget *parent, const char *name, QMetricDoubleSpinBox::SPACE space);
QMetricLabel *makeUnitLabel(QWidget *parent, const char *name, QMetricLabel::SPACE space);

// A label in bold type.
QLabel *makeBoldLabel(const QString &text, QWidget *parent);

// The first rows of the outline pages: "Layer:" (row 0), "Corners:" (row 2)
// and the bold areaText with the squared area field "sb_area" (row 3).
struct OutlineRows {
    QComboBox *layer = nullptr;           // cb_cadLayer
    QLabel *corners = nullptr;            // sl_area_corners
    QMetricDoubleSpinBox *area = nullptr; // sb_area
    QMetricLabel *areaUnit = nullptr;     // metriclabel
};
OutlineRows addOutlineRows(QGridLayout *grid, QWidget *parent, const QString &areaText);
// "Coordinates:" with the "Import" and "Export" buttons of the corners.
void addCoordinateButtons(QGridLayout *grid, QWidget *parent, int row, QPushButton *&importButton,
                          QPushButton *&exportButton);

// "Mesh accuracy:" (metres, 0.001 to 1000, start 0.5) with its unit label
// "label_6" and, a row below, "Filter objects:" in centimetres.
void addMeshingRows(QGridLayout *grid, QWidget *parent, int firstRow, QMetricDoubleSpinBox *&accuracy,
                    QMetricLabel *&accuracyUnit, QDoubleSpinBox *&filter);
// Puts the export list of a file section in the row below the file, beside
// an "Exports:" label, which is returned.
QLabel *labelExportList(QGridLayout *fileGrid, QWidget *parent, QFileTypeSelection *list);

// Corners and area of the outline: a closed outline shows its points less
// the closing one and its area; an open one all its points and, with
// zeroWhenOpen, the area 0 (else the area field keeps what it showed).
void fillOutline(QLabel *corners, QMetricDoubleSpinBox *area, ElementAreaAdapter &outline, bool zeroWhenOpen);

// Median filter kernel (pixels, odd) of a filter size in centimetres on a
// sheet of pixelSize metres: n = ceil((cm * 2 / 100) / pixelSize), then the
// next odd number above n. The size the field shows for a kernel.
int filterKernel(double centimetres, double pixelSize);
double filterCentimetres(int kernel, double pixelSize);

// The imported points (x, y, z in their first three rows) as a closed
// outline of 3x1 points: the first point is repeated at the end unless the
// last equals it. False when that leaves no more than 3 points.
bool closeOutline(const QList<cv::Mat_<double>> &points, QList<cv::Mat_<double>> &outline);
// Closes the points and makes them the element's outline; message 312 and
// the outline kept when they give none. True when replaced.
bool storeOutline(const QList<cv::Mat_<double>> &points, ElementAreaAdapter &area);
// Asks for a coordinate file starting in the project's 3D results folder
// and stores its points (storeOutline). A cancelled dialog changes nothing.
bool importOutline(ElementAreaAdapter &area);

// The text of the file: x, y and z of each point with 5 decimals, single
// blanks, CRLF after every line, no header.
QByteArray outlineText(const QList<cv::Mat_<double>> &points);
// Writes the text to path through a temporary file; message 219 when that
// fails, and no file is left.
bool writeOutline(const QString &path, const QList<cv::Mat_<double>> &points);
// Asks for the file to write, proposing proposedBaseName + ".xyz" in the
// project's 3D results folder, appends ".xyz" unless the name ends with it
// and writes the stored points. Message 207 for a name outside Latin-1.
bool exportOutline(QWidget *page, ElementAreaAdapter &area, const QString &proposedBaseName);

} // namespace outlinepages

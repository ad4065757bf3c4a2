/*
 * Builds the form rows that the outline pages share, fills their corner and area fields, converts
 * between filter sizes and kernels, and moves outline corners between an element and coordinate
 * files. On import, importOutline gets points from the dialog and passes them to storeOutline,
 * which lets closeOutline check and close them before the element is touched. On export,
 * exportOutline asks for a path and hands the element's points to writeOutline, which turns them
 * into text with outlineText. No state is kept here: the element holds the outline, and the
 * widgets belong to the parent passed in.
 */
#include "pages/OutlineSections.h"

#include "messages/MessageCodes.h"
#include "pages/PagePattern.h"
#include "pages/PageSections.h"

#include "ProjectManager.h"
#include "QvpFileHandler.h"
#include "dialogs/CoordFileImportDialog.h"
#include "messages/StandardMessages.h"

#include "elements/annotation/ElementAreaAdapter.h"
#include "files/AtomicFile.h"

#include "widgets/QFileTypeSelection.h"

#include <QComboBox>
#include <QDebug>
#include <QDir>
#include <QDoubleSpinBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>

#include <cmath>

namespace outlinepages {

namespace {

constexpr int kMaxPoints = 100000000;

// The project's 3D results folder, made when it does not exist yet so that
// the dialogs open and save there; empty without a project.
QString resultsFolder()
{
    const auto qvp = ProjectManager::getInstance()->getQvpFile();
    if (!qvp) {
        return QString();
    }
    const QString folder = QDir::cleanPath(qvp->get3DFolder());
    // mkpath also succeeds when the folder is already there. Its result is not looked at, so the
    // path is returned even if the folder could not be made.
    QDir().mkpath(folder);
    return folder;
}

bool samePoint(const cv::Mat_<double> &a, const cv::Mat_<double> &b)
{
    // The comparison is exact, without a tolerance: a last point that is 0.00001 away from the
    // first counts as a different corner, and closeOutline then still adds a closing point.
    return a(0) == b(0) && a(1) == b(1) && a(2) == b(2);
}

} // namespace

QLabel *makeBoldLabel(const QString &text, QWidget *parent)
{
    auto *label = new QLabel(text, parent);
    QFont font = label->font();
    font.setBold(true);
    label->setFont(font);
    return label;
}

// Row 1 of the grid is left empty here, so a page can put a row of its own between the layer and
// the corners.
OutlineRows addOutlineRows(QGridLayout *grid, QWidget *parent, const QString &areaText)
{
    OutlineRows rows;
    QWidget *w = parent;
    grid->addWidget(new QLabel(QObject::tr("Layer:"), w), 0, 0);
    rows.layer = pagepattern::makeLayerCombo(w);
    grid->addWidget(rows.layer, 0, 1, 1, 2);
    grid->addWidget(new QLabel(QObject::tr("Corners:"), w), 2, 0);
    rows.corners = new QLabel(QStringLiteral("0"), w);
    rows.corners->setObjectName(QStringLiteral("sl_area_corners"));
    rows.corners->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    grid->addWidget(rows.corners, 2, 1);
    grid->addWidget(new QLabel(QStringLiteral("[-]"), w), 2, 2);
    grid->addWidget(makeBoldLabel(areaText, w), 3, 0);
    rows.area = makeMeasureSpin(w, "sb_area", QMetricDoubleSpinBox::SPACE_SQUARED);
    rows.areaUnit = makeUnitLabel(w, "metriclabel", QMetricLabel::SPACE_SQUARED);
    grid->addWidget(rows.area, 3, 1);
    grid->addWidget(rows.areaUnit, 3, 2);
    return rows;
}

void addCoordinateButtons(QGridLayout *grid, QWidget *parent, int row, QPushButton *&importButton,
                          QPushButton *&exportButton)
{
    grid->addWidget(new QLabel(QObject::tr("Coordinates:"), parent), row, 0);
    auto *buttons = new QHBoxLayout();
    importButton = new QPushButton(QObject::tr("Import"), parent);
    importButton->setObjectName(QStringLiteral("pb_import"));
    exportButton = new QPushButton(QObject::tr("Export"), parent);
    exportButton->setObjectName(QStringLiteral("pb_export"));
    buttons->addWidget(importButton);
    buttons->addWidget(exportButton);
    grid->addLayout(buttons, row, 1, 1, 2);
}

void addMeshingRows(QGridLayout *grid, QWidget *parent, int firstRow, QMetricDoubleSpinBox *&accuracy,
                    QMetricLabel *&accuracyUnit, QDoubleSpinBox *&filter)
{
    QWidget *p = parent;
    grid->addWidget(new QLabel(QObject::tr("Mesh accuracy:"), p), firstRow, 0);
    accuracy = new QMetricDoubleSpinBox(p);
    accuracy->setObjectName(QStringLiteral("sb_meshacc"));
    accuracy->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    // Without keyboard tracking a typed value is reported when the entry is finished, not after
    // each digit.
    accuracy->setKeyboardTracking(false);
    // The decimals come before the limits because QDoubleSpinBox rounds its limits to the decimals
    // it has at that moment: with two decimals the minimum 0.001 would turn into 0.
    accuracy->setDecimals(3);
    accuracy->setMinimum(0.001);
    accuracy->setMaximum(1000.0);
    accuracy->setSingleStep(0.1);
    accuracy->setValue(0.5);
    accuracyUnit = makeUnitLabel(p, "label_6", QMetricLabel::SPACE_LINEAR);
    grid->addWidget(accuracy, firstRow, 1);
    grid->addWidget(accuracyUnit, firstRow, 2);
    grid->addWidget(new QLabel(QObject::tr("Filter objects:"), p), firstRow + 1, 0);
    filter = new QDoubleSpinBox(p);
    filter->setObjectName(QStringLiteral("sb_filter"));
    filter->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    filter->setDecimals(0);
    filter->setRange(0.0, 1000000.0);
    grid->addWidget(filter, firstRow + 1, 1);
    grid->addWidget(new QLabel(QStringLiteral("[cm]"), p), firstRow + 1, 2);
}

QLabel *labelExportList(QGridLayout *fileGrid, QWidget *parent, QFileTypeSelection *list)
{
    auto *label = new QLabel(QObject::tr("Exports:"), parent);
    label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // The list already sits in a cell of this grid, so it is taken out before it gets its new one.
    // removeWidget drops just the layout entry; the widget and its parent stay as they are.
    fileGrid->removeWidget(list);
    fileGrid->addWidget(label, 1, 0);
    fileGrid->addWidget(list, 1, 1, 1, 2);
    return label;
}

QMetricDoubleSpinBox *makeMeasureSpin(QWidget *parent, const char *name, QMetricDoubleSpinBox::SPACE space)
{
    auto *spin = new QMetricDoubleSpinBox(parent);
    spin->setObjectName(QLatin1String(name));
    spin->setSpaceType(space);
    // Disabling stops input by the user, while setValue from code, as in fillOutline, still works.
    spin->setEnabled(false);
    spin->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    spin->setButtonSymbols(QAbstractSpinBox::NoButtons);
    spin->setDecimals(3);
    spin->setMinimum(0.0);
    spin->setMaximum(999999999.0);
    return spin;
}

QMetricLabel *makeUnitLabel(QWidget *parent, const char *name, QMetricLabel::SPACE space)
{
    auto *label = new QMetricLabel(parent);
    label->setObjectName(QLatin1String(name));
    label->setSpaceType(space);
    return label;
}

void fillOutline(QLabel *corners, QMetricDoubleSpinBox *area, ElementAreaAdapter &outline, bool zeroWhenOpen)
{
    // Lives until the end of the function, so neither the label nor the spin box reports the new
    // values as if the user had edited them.
    pagepattern::EditorBlocker blocked(corners, area);
    const int points = outline.getPolygon().size();
    if (outline.isClosed()) {
        // A closed outline carries its first point again at the end: a rectangle has 5 polygon
        // points and shows 4 corners.
        corners->setText(QString::number(points - 1));
        area->setValue(outline.getArea());
    } else {
        corners->setText(QString::number(points));
        if (zeroWhenOpen) {
            area->setValue(0.0);
        }
    }
}

int filterKernel(double centimetres, double pixelSize)
{
    // In double precision and in this order, so that stored kernels keep
    // their meaning: 7 cm on 0.01 m is 14.000000000000002, n = 15.
    const double n = std::ceil((centimetres * 2 / 100) / pixelSize);
    // Must come before the cast, since converting a double that int cannot hold is undefined. A
    // pixelSize of 0 gives infinity, or NaN for 0 cm, and a negative one gives a negative n; these
    // return the kernel 1. The limit of 1e9 also leaves room for the addition below.
    if (!std::isfinite(n) || n < 0.0 || n > 1e9) {
        return 1;
    }
    const int whole = int(n);
    // The result is odd and strictly greater than n: 0 gives 1, 14 gives 15, and 15 gives 17.
    return whole % 2 == 0 ? whole + 1 : whole + 2;
}

double filterCentimetres(int kernel, double pixelSize)
{
    // Half the kernel width in centimetres. This does not exactly undo filterKernel, which rounds
    // up: 7 cm on 0.01 m gives the kernel 15, and that comes back as 7.5 cm.
    return pixelSize * (kernel * 50);
}

bool closeOutline(const QList<cv::Mat_<double>> &points, QList<cv::Mat_<double>> &outline)
{
    // Cleared first, so that the list is empty whenever false is returned. For the same reason
    // points and outline must be two different lists.
    outline.clear();
    if (points.size() < 3) {
        return false;
    }
    // A single point with fewer than three values rejects the whole list. The check has to precede
    // the conversion and samePoint, which reads three values from each point it compares.
    for (const auto &p : points) {
        if (p.total() < 3) {
            return false;
        }
    }
    outline = CoordFileImportDialog::toPoints3x1(points);
    if (!samePoint(outline.first(), outline.last())) {
        // Copies of a cv::Mat share their data. The clone gives the closing point its own, so that
        // a later change to one end does not silently move the other.
        outline.append(outline.first().clone());
    }
    // Three different corners A B C become A B C A, four points, and pass. A B A is already
    // closed, stays at three points and is refused.
    if (outline.size() <= 3) {
        outline.clear();
        return false;
    }
    return true;
}

bool storeOutline(const QList<cv::Mat_<double>> &points, ElementAreaAdapter &area)
{
    QList<cv::Mat_<double>> outline;
    if (!closeOutline(points, outline)) {
        StandardMessages::getInstance()->showMessage(kMessageNoPolygon, nullptr);
        return false;
    }
    area.setPoints(outline);
    return true;
}

bool importOutline(ElementAreaAdapter &area)
{
    qDebug() << "Import Coordinates";
    QList<cv::Mat_<double>> points;
    QStringList names;
    QList<cv::Mat_<double>> normals;
    CoordFileImportDialog::importCoordFile(resultsFolder(), points, names, normals, kMaxPoints);
    // An empty list ends quietly, without a message. One or two points do go on to storeOutline,
    // which reports that they give no outline.
    if (points.isEmpty()) {
        return false; // cancelled or nothing read
    }
    return storeOutline(points, area);
}

QByteArray outlineText(const QList<cv::Mat_<double>> &points)
{
    QByteArray text;
    for (const auto &p : points) {
        // A short point is left out of the text, unlike in closeOutline, where it rejects the
        // whole list.
        if (p.total() < 3) {
            continue;
        }
        // QByteArray::number writes a point as decimal separator whatever the locale is. The point
        // (1, 2.5, 0) gives "1.00000 2.50000 0.00000".
        text += QByteArray::number(p(0), 'f', 5) + ' ' + QByteArray::number(p(1), 'f', 5) + ' '
                + QByteArray::number(p(2), 'f', 5) + "\r\n";
    }
    return text;
}

bool writeOutline(const QString &path, const QList<cv::Mat_<double>> &points)
{
    QString error;
    if (AtomicFile::writeFile(path, outlineText(points), &error)) {
        return true;
    }
    qWarning() << "Export Coordinates:" << path << error;
    StandardMessages::getInstance()->showMessage(kMessageNotWritten, nullptr, {path});
    return false;
}

bool exportOutline(QWidget *page, ElementAreaAdapter &area, const QString &proposedBaseName)
{
    qDebug() << "Export Coordinates";
    const QString proposed = resultsFolder() + QLatin1Char('/') + proposedBaseName + QStringLiteral(".xyz");
    const QString filter = QObject::tr("Coordinate file") + QStringLiteral(" (") + QStringLiteral("*.xyz; ")
                           + QStringLiteral(")") + QStringLiteral(";; XYZ (*.xyz)");
    const QString answer = pagepattern::askSaveFile(page, QObject::tr("Save Coordinate File"), proposed, filter);
    // Empty both for a cancelled dialog and for a refused name; askSaveFile has already told the
    // user about the latter.
    if (answer.isEmpty()) {
        return false;
    }
    return writeOutline(pagepattern::withSuffix(answer, QStringLiteral(".xyz")), area.getPoints());
}

} // namespace outlinepages

/*
 * Writes a registration protocol as a paged PDF: a title page, a grid of settings, a plan of scans
 * and features, a table of scan poses, matrices of pairwise quality and tables of residuals.
 * writeRegistration is the entry point. It opens the document, indexes the reported scans by name
 * and by parameter offset, notes whether an adjustment result exists, and then runs the page
 * methods in print order. The later pages read this shared state, so it has to be filled before
 * they run. Tables go through writeTable, which breaks pages itself, and missing results appear as
 * a "not computed" text instead of a number.
 */
#include "export/RegistrationReportWriter.h"

#include "config/ConfigFileHandler.h"
#include "defs/ElementTypes.h"
#include "defs/EnumTexts.h"
#include "defs/Units.h"
#include "defs/ValueColors.h"
#include "elements/ElementFeature.h"
#include "elements/ElementGHMHelmert.h"
#include "elements/ElementRegistration.h"
#include "elements/ElementScan.h"
#include "geometry/Boxes.h"
#include "geometry/Motions.h"
#include "geometry/PoseCovariance.h"
#include "geometry/Poses.h"
#include "matrix/MatAssembly.h"
#include "task/ConstellationTask.h"
#include "util/Timing.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QFontMetricsF>
#include <QLinearGradient>
#include <QPainter>
#include <QPdfWriter>
#include <QSet>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Fraction of the page width left free on either side.
constexpr double kMargin = 0.05;
// Matrix rows and columns per page when the configuration has no entry or holds a value below 1.
constexpr int kDefaultQualityPerPage = 30;
// Handed to cv::getPointStd for each scan pair alike, so the resulting values can be compared with
// each other and share one colour scale.
constexpr double kQualityDistance = 20.0;

// Given as code points, so the glyphs do not depend on the encoding of the source file.
const QChar kSigma(0x03C3);
const QChar kDegree(0x00B0);

constexpr int kText = Qt::AlignLeft | Qt::AlignVCenter;
// Right-aligned numbers keep a gap to the cell border through the blank that number() appends.
constexpr int kNumber = Qt::AlignRight | Qt::AlignVCenter;
constexpr int kCentre = Qt::AlignHCenter | Qt::AlignVCenter;

// Report fonts of the page writer.
constexpr int kTitleFont = 1;
constexpr int kTextFont = 3;
constexpr int kTableHeaderFont = 4;
constexpr int kTableRowFont = 5;
constexpr int kSmallLabelFont = 6;
constexpr int kLabelFont = 7;
constexpr int kFooterFont = 8;

// Half-transparent black of the plan labels.
const QColor kLabelBlack(0, 0, 0, 128);

// Both flags must be clear. The same test decides which scans get a parameter offset, a row in the
// pose table and a place in the plan, so a change here shifts all three together.
bool reported(const ElementScan &scan)
{
    return (scan.getRegStatus() & (ElementScan::REG_DISABLED | ElementScan::REG_VIRTUAL)) == 0;
}

bool allFinite(const cv::Mat &m)
{
    // The quiet flag makes checkRange return false instead of throwing. NaN and infinities fall
    // outside the range and are rejected.
    return cv::checkRange(m, true, nullptr, -std::numeric_limits<double>::max(),
                          std::numeric_limits<double>::max());
}

// The scan's motion when it is a finite 4 x 4 matrix, else empty.
cv::Mat_<double> validMotion(const ElementScan &scan)
{
    const cv::Mat_<double> motion = scan.getMotion();
    // The size is tested first, so that callers may index the motion up to (3, 3) whenever the
    // result is not empty.
    if (motion.rows != 4 || motion.cols != 4 || !allFinite(motion)) {
        return cv::Mat_<double>();
    }
    return motion;
}

// The scan's 6 x 6 (or larger) pose covariance, else empty.
cv::Mat_<double> validPoseCovariance(const ElementScan &scan)
{
    const cv::Mat_<double> c = scan.getMotionCovariance();
    // Only the size is checked here. A NaN or negative variance passes, turns into NaN under the
    // square root in writeFinalReg, and is printed by number() as not computed.
    if (c.rows < 6 || c.cols < 6) {
        return cv::Mat_<double>();
    }
    return c;
}

// The first three elements of a vector with at least three, else empty.
cv::Mat_<double> vector3(const cv::Mat_<double> &m)
{
    // total() counts elements whatever the shape, so row and column vectors are both accepted.
    if (m.total() < 3) {
        return cv::Mat_<double>();
    }
    cv::Mat_<double> v(3, 1);
    // Reshaping to a single column lets one index address the elements of either shape. A fourth
    // element, if present, is dropped without dividing by it.
    const cv::Mat_<double> flat = m.reshape(1, int(m.total()));
    for (int i = 0; i < 3; ++i) {
        v(i) = flat(i);
    }
    return v;
}

// Global homogeneous position (4 x 1) of a scan's child feature: the motion
// applied to its position. A plane (a, b, c, d) is no point: it stands at
// its foot point seen from the scan, -d n / |n|^2. Empty for children
// without a usable position.
cv::Mat_<double> planPosition(const std::shared_ptr<Element> &child, const cv::Mat_<double> &motion)
{
    // The cast also yields null for a null child or one that is no feature, and both end as an
    // empty position that callers skip.
    const auto feature = std::dynamic_pointer_cast<ElementFeature>(child);
    if (!feature) {
        return cv::Mat_<double>();
    }
    const cv::Mat_<double> position = feature->getPosition();
    cv::Mat_<double> local(4, 1);
    // The homogeneous 1 makes the product with the 4 x 4 motion apply the translation as well as
    // the rotation.
    local(3) = 1.0;
    if (child->getType() == qvdefs::TYPE_PLANE) {
        if (position.total() < 4) {
            return cv::Mat_<double>();
        }
        const cv::Mat_<double> plane = position.reshape(1, int(position.total()));
        const double nn = plane(0) * plane(0) + plane(1) * plane(1) + plane(2) * plane(2);
        // Written as a negated comparison so that a NaN normal is turned away along with a zero
        // one, before the division below.
        if (!(nn > 0.0)) {
            return cv::Mat_<double>();
        }
        for (int i = 0; i < 3; ++i) {
            // The normal need not have unit length. For the plane (0, 0, 2, -6), nn is 4 and the
            // point becomes (0, 0, 3), which satisfies 2 * 3 - 6 = 0.
            local(i) = -plane(3) * plane(i) / nn;
        }
    } else {
        const cv::Mat_<double> v = vector3(position);
        if (v.empty()) {
            return cv::Mat_<double>();
        }
        for (int i = 0; i < 3; ++i) {
            local(i) = v(i);
        }
    }
    cv::Mat_<double> global = motion * local;
    // Feature positions are not checked on their own. A NaN or infinity in them shows up in the
    // product and is caught here.
    if (!allFinite(global)) {
        return cv::Mat_<double>();
    }
    return global;
}

// "%1 " in fixed-point notation.
QString number(double value, int decimals)
{
    // Central guard of the tables: callers may pass the result of a failed square root or
    // conversion and get a readable text. For finite input, 1.23456 with 4 decimals gives "1.2346
    // ".
    if (!std::isfinite(value)) {
        return RegistrationReportWriter::notComputed();
    }
    return QStringLiteral("%1 ").arg(value, 0, 'f', decimals);
}

double toMillimetres(double metres)
{
    return qvdefs::meter2Unit(metres, qvdefs::UNIT_MILLIMETER, 1);
}

double toDegrees(double radians)
{
    // The length converter is used for angles too, with radians taking the place of metres as the
    // base unit.
    return qvdefs::meter2Unit(radians, qvdefs::UNIT_DEGREE, 1);
}

QColor jetColor(double value, double min, double max, int alpha)
{
    unsigned char rgb[3] = {0, 0, 0};
    // The comparison is also false when a bound is NaN, so value2Jet is not called with an empty
    // or undefined range.
    if (max > min) {
        qvdefs::value2Jet(value, min, max, rgb);
    } else {
        // Every value is the lowest: the colour of the scale's start.
        qvdefs::value2Jet(0.0, 0.0, 1.0, rgb);
    }
    return QColor(rgb[0], rgb[1], rgb[2], alpha);
}

QBrush featureBrush(int status)
{
    // Disabled is tested before used, so a feature carrying both flags is shown grey, not blue.
    // With neither flag the row stays unfilled.
    if (status & ElementFeature::STATUS_DISABLED) {
        return QBrush(QColor(0, 0, 0, 32));
    }
    if (status & ElementFeature::STATUS_USED) {
        return QBrush(QColor(0, 0, 255, 32));
    }
    return QBrush(Qt::NoBrush);
}

QString featureTypeText(int type)
{
    switch (type) {
    case qvdefs::TYPE_SPHERE:
        return RegistrationReportWriter::tr("Sphere");
    case qvdefs::TYPE_TARGET:
        return RegistrationReportWriter::tr("Target");
    case qvdefs::TYPE_POINT:
        return RegistrationReportWriter::tr("Point");
    default:
        return QString();
    }
}

// One text of the info grid.
struct InfoLabel {
    // Row and column index the fixed arrays of the grid layout directly, so they must stay within
    // 0 to 20 and 0 to 7.
    int row;
    int column;
    QString text;
    // Selects the font metrics for measuring as well as the font for drawing. Both passes over the
    // labels must read the same flag, or texts would not fit their columns.
    bool bold = false;
    int alignment = kText;
    QColor color = Qt::black;
};

QString infoText(const char *text)
{
    // Looks the text up in the translation context of that form instead of this class's own.
    // Without a matching entry, Qt returns the source text unchanged.
    return QCoreApplication::translate("RegistrationInfoForm", text);
}

} // namespace

RegistrationReportWriter::RegistrationReportWriter() = default;

RegistrationReportWriter::~RegistrationReportWriter() = default;

QString RegistrationReportWriter::notComputed()
{
    return tr("not computed");
}

bool RegistrationReportWriter::hasAdjustmentResult(const ElementRegistration &registration)
{
    // A non-empty parameter vector is the sign of a finished adjustment. Variance values,
    // residuals and pair qualities depend on it, while the pose table relies on each scan's own
    // motion and covariance.
    return !registration.getParameters().empty();
}

QRectF RegistrationReportWriter::contentRect() const
{
    const QRectF p = pageRect();
    // Leaves 5 % free at each side, 15 % at the top and 10 % at the bottom. A page of 1000 x 1400
    // at the origin gives a rectangle at (50, 210) of size 900 x 1050.
    return QRectF(p.x() + kMargin * p.width(), p.y() + 3 * kMargin * p.height(), p.width() - 2 * kMargin * p.width(),
                  p.height() - 5 * kMargin * p.height());
}

// Returns false without a registration, without an output path or when the PDF cannot be opened.
// Once the document is open the result is true, whatever the single pages return.
bool RegistrationReportWriter::writeRegistration(std::shared_ptr<ElementRegistration> registration,
                                                 QList<std::shared_ptr<ElementScan>> scans,
                                                 QList<std::shared_ptr<Element>> geodetics)
{
    TicTocHelper timer(QStringLiteral("RegistrationReportWriter::writeRegistration"));
    // Cleared before any early return, so that a second call on the same writer never mixes in
    // scans of the previous report.
    scansByName.clear();
    parameterOffsets.clear();
    if (!registration) {
        return false;
    }
    // Kept as a member because appendResidualCells has no registration at hand to ask.
    m_adjusted = hasAdjustmentResult(*registration);
    const QString path = registration->getOutputFile();
    if (path.isEmpty() || !openPDF(path, QPageLayout::Portrait)) {
        return false;
    }
    // The loop below and the info page rely on this: scans are dereferenced without a further
    // test, and the scan count leaves out null entries.
    scans.removeAll(nullptr);
    geodetics.removeAll(nullptr);
    int offset = 0;
    for (const auto &scan : scans) {
        if (!reported(*scan)) {
            continue;
        }
        // Later pages look a scan up by its name alone, so names have to be unique among the
        // reported scans.
        scansByName.insert(scan->getName(), scan);
        // Each reported scan owns six consecutive parameters, and the skipped ones own none. For
        // the scans A, B (disabled) and C the offsets are A 0 and C 6. The order of the list must
        // therefore match the order in the adjustment's parameter vector.
        parameterOffsets.insert(scan, offset);
        offset += 6;
    }

    // The first three writers draw on the page opened just before them. The table and quality
    // writers below open their own pages, so an empty table leaves no blank page behind.
    newPage(false);
    writeFront();
    newPage(true);
    writeRegistrationInfo(registration, scans);
    newPage(true);
    writeFeatConGraph(scans, geodetics);
    writeFinalReg(scans);
    writeQualityPages(registration, scans);
    writeFeatResiduals(scans);
    writeGeodResiduals(geodetics);
    return true;
}

void RegistrationReportWriter::writeFront()
{
    TicTocHelper timer(QStringLiteral("Write Front"));
    QPainter *p = painter();
    if (!p) {
        return;
    }
    drawHeader(QString(), QString());
    const QRectF page = pageRect();
    const QRectF content = contentRect();
    p->setFont(reportFont(kTitleFont));
    p->setPen(QPen(Qt::black));
    // Spans from 20 % of the page height to the page's lower right corner. setTop below moves the
    // upper edge alone, so the date line keeps the same left and bottom limits.
    QRectF box(QPointF(content.left(), page.y() + 0.2 * page.height()), page.bottomRight());
    p->drawText(box, Qt::AlignLeft | Qt::AlignTop, tr("Registration protocol"));
    p->setFont(reportFont(kTextFont));
    box.setTop(page.y() + 0.3 * page.height());
    p->drawText(box, Qt::AlignLeft | Qt::AlignTop,
                tr("Date: %1").arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ss"))));
    // The date printed above is the moment of writing the report, not the time of the
    // registration.
    drawFooter();
}

// Collects the texts into a list of grid labels first and draws them in a second pass, because a
// column's width is known only after all its texts have been measured. A missing painter or
// registration just skips the page.
bool RegistrationReportWriter::writeRegistrationInfo(std::shared_ptr<ElementRegistration> registration,
                                                     QList<std::shared_ptr<ElementScan>> scans)
{
    TicTocHelper timer(QStringLiteral("Write Reg Info"));
    QPainter *p = painter();
    if (!p || !registration) {
        return true;
    }
    drawHeader(tr("Registration Info"), QString());

    const QRectF page = pageRect();
    // The same margins as contentRect, truncated to whole device units.
    const QRect area(QPoint(int(page.left()) + int(kMargin * page.width()),
                            int(page.top()) + int(3 * kMargin * page.height())),
                     QPoint(int(page.right()) - int(kMargin * page.width()),
                            int(page.bottom()) - int(2 * kMargin * page.height())));

    // Values.
    const bool adjusted = hasAdjustmentResult(*registration);
    QString sig0 = notComputed();
    QColor sig0Color = Qt::black;
    if (adjusted) {
        // The page shows the square root of the factor. A factor of 4 prints as 2.00 in black, and
        // one of 10.24 prints as 3.20 in red. A negative factor gives NaN and leaves the "not
        // computed" text in place.
        const double root = std::sqrt(registration->getVarianceFactor());
        if (std::isfinite(root)) {
            sig0 = QString::number(root, 'f', 2);
            if (root > 3.0) {
                sig0Color = Qt::red;
            }
        }
    }
    const int geodeticGroups = registration->getChildren(qvdefs::TYPE_GHM_POINT).size();
    int targets = 0;
    int spheres = 0;
    int points = 0;
    // Planes come from two sources: the plane groups counted here, and the general groups below
    // whose feature turns out to be a plane. Both add to the same counter.
    int planes = registration->getChildren(qvdefs::TYPE_GHM_HELMERTPLANE).size();
    for (const auto &child : registration->getChildren(qvdefs::TYPE_GHM_HELMERT)) {
        const auto helmert = std::dynamic_pointer_cast<ElementGHMHelmert>(child);
        // A group without a feature has no type to count by and is left out of the totals.
        if (!helmert || !helmert->Feature) {
            continue;
        }
        switch (helmert->Feature->getType()) {
        case qvdefs::TYPE_TARGET:
            ++targets;
            break;
        case qvdefs::TYPE_SPHERE:
            ++spheres;
            break;
        case qvdefs::TYPE_POINT:
            ++points;
            break;
        case qvdefs::TYPE_PLANE:
            ++planes;
            break;
        default:
            break;
        }
    }
    QString c2cPoints = QStringLiteral("%1").arg(registration->getC2CPointsPerScan());
    QString graph = registration->getConnectionStrategy() == 2 ? infoText("Distance") : infoText("Minimum spanning tree");
    QString distance = QStringLiteral("%1").arg(registration->getC2CScanOverlap(), 0, 'g', 6);
    // Without any relative observation between scans, the cloud-to-cloud settings had no effect on
    // the result, so placeholders replace the configured values read above.
    if (registration->getChildren(qvdefs::TYPE_GHM_RELATIVE12).isEmpty()) {
        graph = infoText("None");
        c2cPoints = QStringLiteral("-");
        distance = QStringLiteral("-");
    }
    // Format 'g' prints up to six significant digits without trailing zeros, so 0.003 m appears as
    // "3".
    const auto mm = [](double metres) { return QStringLiteral("%1").arg(toMillimetres(metres), 0, 'g', 6); };
    // Distinguishes two kinds of missing value: without an adjustment the text is "not computed",
    // while an adjusted registration with no usable component for this type shows "-". Otherwise
    // the square root is printed, in line with the variance factor above.
    const auto component = [&](int type) {
        if (!adjusted) {
            return notComputed();
        }
        const auto it = registration->VarianceComponents.constFind(type);
        if (it == registration->VarianceComponents.cend() || std::isnan(it.value())) {
            return QStringLiteral("-");
        }
        const double root = std::sqrt(it.value());
        return std::isfinite(root) ? QString::number(root, 'f', 2) : QStringLiteral("-");
    };

    // The grid: rows and columns as the form lays them out.
    const QString sigma(kSigma);
    QList<InfoLabel> labels;
    const auto caption = [&](int row, int column, const char *text) {
        labels.append({row, column, infoText(text)});
    };
    const auto value = [&](int row, int column, const QString &text) {
        labels.append({row, column, text, false, kNumber});
    };
    labels.append({0, 0, infoText("System"), true});
    labels.append({0, 2, infoText("Value"), true});
    // A counted or measured quantity: its name, its value and its unit.
    const auto quantity = [&](int row, const char *name, const QString &text, const char *unit) {
        // Name, value and unit go to columns 0, 2 and 4. Columns 1 and 3 stay without labels and
        // act as spacers.
        caption(row, 0, name);
        value(row, 2, text);
        caption(row, 4, unit);
    };
    const auto count = [](int n) { return QStringLiteral("%1").arg(n); };
    quantity(1, "Iterations:", count(registration->getIterations()), "[#]");
    // Counts the list as passed in, including disabled and virtual scans, so the number can be
    // larger than the count of rows in the pose table.
    quantity(2, "Scans:", count(scans.size()), "[#]");
    quantity(3, "Geodetics:", count(geodeticGroups), "[#]");
    quantity(4, "Targets:", count(targets), "[#]");
    quantity(5, "Spheres:", count(spheres), "[#]");
    quantity(7, "Points:", count(points), "[#]");
    quantity(8, "Planes:", count(planes), "[#]");
    quantity(9, "C2C Points:", c2cPoints, "[#]");
    quantity(10, "C2C Graph:", graph, "[-]");
    quantity(11, "C2C Distance:", distance, "[m]");
    caption(12, 0, "Estimated variance factor:");
    labels.append({12, 2, sig0, false, kNumber, sig0Color});
    caption(12, 4, "[-]");
    // The empty text marks row 14 as used and so yields a blank line before the next heading. Rows
    // 6 and 13 carry no label at all and collapse to nothing.
    labels.append({14, 0, QString()});
    labels.append({15, 0, infoText("Apriori Accuracy %1").arg(sigma), true});
    caption(15, 5, "- ");
    labels.append({15, 6, infoText("Variance Component"), true, kNumber});
    const struct {
        int row;
        const char *name;
        QString accuracy;
        const char *unit;
        // Key into VarianceComponents for the last value of the row. Geodetics and inclinometer
        // use the group types, the others use the feature types.
        int type;
    } accuracies[] = {
        {16, "Geodetics:", mm(registration->getGeodeticStd()), "[mm]", qvdefs::TYPE_GHM_POINT},
        {17, "Targets:", mm(registration->getTargetStd()), "[mm]", qvdefs::TYPE_TARGET},
        {18, "Spheres:", mm(registration->getSphereStd()), "[mm]", qvdefs::TYPE_SPHERE},
        {19, "Points:", mm(registration->getPointStd()), "[mm]", qvdefs::TYPE_POINT},
        {20, "Inclinometer:", QStringLiteral("%1").arg(toDegrees(registration->getInclinometerStd()), 0, 'g', 6),
         nullptr, qvdefs::TYPE_GHM_INCLINOMETER},
    };
    for (const auto &a : accuracies) {
        caption(a.row, 0, a.name);
        value(a.row, 2, a.accuracy);
        // A null unit stands for degrees. Its text is built from kDegree, and a null pointer must
        // not reach infoText.
        if (a.unit) {
            caption(a.row, 4, a.unit);
        } else {
            labels.append({a.row, 4, QStringLiteral("[%1]").arg(kDegree)});
        }
        value(a.row, 6, component(a.type));
        caption(a.row, 7, "[-]");
    }

    // Layout: every column as wide as its widest text (the empty columns 1
    // and 3 at least 20 pixels), rows as high as the font; empty rows take
    // no room; the remaining width and height stay free at the right and
    // bottom.
    QFont regular(QStringLiteral("Tahoma"));
    regular.setPixelSize(40);
    QFont bold = regular;
    bold.setWeight(QFont::Bold);
    // Fonts and metrics are bound to the PDF device, so that widths measured below agree with what
    // is drawn at the device's resolution.
    regular = QFont(regular, device());
    bold = QFont(bold, device());
    const QFontMetricsF regularMetrics(regular, device());
    const QFontMetricsF boldMetrics(bold, device());
    // Both sizes have to cover the highest indices used in the labels, column 7 and row 20. The
    // arrays below are not bounds-checked, so a new row or column needs these constants raised.
    constexpr int kColumns = 8;
    constexpr int kRows = 21;
    constexpr double kLayoutMargin = 9;
    constexpr double kSpacing = 6;
    double widths[kColumns] = {0, 20, 0, 20, 0, 0, 0, 0};
    bool rowUsed[kRows] = {};
    for (const InfoLabel &label : labels) {
        const QFontMetricsF &metrics = label.bold ? boldMetrics : regularMetrics;
        // Rounded up, so that a text is never wider than its own cell.
        widths[label.column] = std::max(widths[label.column], std::ceil(metrics.horizontalAdvance(label.text)));
        rowUsed[label.row] = true;
    }
    const double rowHeight = std::ceil(std::max(regularMetrics.height(), boldMetrics.height()));
    double columnLeft[kColumns];
    double x = area.left() + kLayoutMargin;
    for (int c = 0; c < kColumns; ++c) {
        columnLeft[c] = x;
        // The gap follows each column, even an empty one. With a first column 300 wide, the
        // columns start at 9, 315 and 341 from the left edge of the area: 9 + 300 + 6, then 315 +
        // 20 + 6.
        x += widths[c] + kSpacing;
    }
    double rowTop[kRows];
    double y = area.top() + kLayoutMargin;
    for (int r = 0; r < kRows; ++r) {
        // Stored before the advance, so an unused row shares its top with the next used one and
        // causes no gap.
        rowTop[r] = y;
        if (rowUsed[r]) {
            y += rowHeight + kSpacing;
        }
    }

    // The font and pen changes of the grid end with the matching restore, before the footer is
    // drawn.
    p->save();
    p->fillRect(area, Qt::white);
    for (const InfoLabel &label : labels) {
        p->setFont(label.bold ? bold : regular);
        p->setPen(QPen(label.color));
        const QRectF cell(columnLeft[label.column], rowTop[label.row], widths[label.column], rowHeight);
        p->drawText(cell, label.alignment, label.text);
    }
    p->restore();
    drawFooter();
    return true;
}

cv::Mat RegistrationReportWriter::computeGraphBounds(QList<std::shared_ptr<ElementScan>> scans, double margin,
                                                     bool withFeatures)
{
    // Holds a mixture of 4 x 4 motions and 4 x 1 points, which getBoundingBox takes together in
    // one list.
    QList<cv::Mat> items;
    for (const auto &scan : scans) {
        if (!scan || !reported(*scan)) {
            continue;
        }
        // A scan without a valid motion contributes nothing, not even its features, since these
        // could not be brought into the global frame.
        const cv::Mat_<double> motion = validMotion(*scan);
        if (motion.empty()) {
            continue;
        }
        items.append(motion);
        if (!withFeatures) {
            continue;
        }
        for (const auto &child : scan->getChildren(Element::TYPE_ABSTRACT)) {
            const cv::Mat_<double> global = planPosition(child, motion);
            if (!global.empty()) {
                items.append(global);
            }
        }
    }
    // An empty matrix tells the caller that there is nothing to place. Returning early also keeps
    // getBoundingBox from seeing an empty list.
    if (items.isEmpty()) {
        return cv::Mat();
    }
    return cv::getBoundingBox(items, margin);
}

QPointF RegistrationReportWriter::planPoint(double x, double y) const
{
    // The scale is in metres per device unit. Y is subtracted from the bottom because device
    // coordinates grow downwards while the plan's Y grows upwards. With left 50, bottom 1200,
    // minimum (10, 0) and scale 0.01, the point (12, 3) lands at (250, 900).
    return QPointF(m_planLeft + (x - m_planXmin) / m_planScale, m_planBottom - (y - m_planYmin) / m_planScale);
}

bool RegistrationReportWriter::writeFeatConGraph(QList<std::shared_ptr<ElementScan>> scans,
                                                 QList<std::shared_ptr<Element>> geodetics)
{
    TicTocHelper timer(QStringLiteral("Write Feat Con Graph"));
    QPainter *p = painter();
    if (!p) {
        return true;
    }
    drawHeader(tr("Feature Connection Graph"), QString());
    const QRectF content = contentRect();
    const double W = content.width();
    const double H = content.height();
    // Pen widths, marker sizes and label offsets below are multiples of this unit, so they keep
    // their proportions to each other.
    const double lineUnit = getUnitFactor();

    // The extent follows the scans and their features. Geodetic points are placed with the same
    // mapping but do not widen it.
    const cv::Mat box = computeGraphBounds(scans, 0.0, true);
    if (box.empty()) {
        // No scan to place: the page keeps its header and footer only.
        drawFooter();
        return true;
    }
    double xmin = 0, xmax = 0, ymin = 0, ymax = 0;
    // Taking minimum and maximum of a whole row makes the order of the corners in the box
    // irrelevant.
    cv::minMaxLoc(box.row(0), &xmin, &xmax);
    cv::minMaxLoc(box.row(1), &ymin, &ymax);
    // The larger ratio is used for both axes, so everything fits and angles are kept. An extent of
    // 20 x 10 m on 1000 x 1200 units gives max(0.02, 0.0083) = 0.02, and the drawing fills 1000 x
    // 500 units from the lower left.
    double scale = std::max(std::abs(xmax - xmin) / W, std::abs(ymax - ymin) / H);
    // Happens for a single scan without features, where both extents are zero and planPoint would
    // divide by zero.
    if (!(scale > 0.0) || !std::isfinite(scale)) {
        // Everything at one place: 1 m across the content width, centred.
        scale = 1.0 / W;
        const double cx = (xmin + xmax) / 2;
        const double cy = (ymin + ymax) / 2;
        xmin = cx - 0.5 * W * scale;
        ymin = cy - 0.5 * H * scale;
    }
    // planPoint reads these members, so they must be set before the first position is computed
    // below.
    m_planLeft = content.left();
    m_planBottom = content.top() + H;
    m_planScale = scale;
    m_planXmin = xmin;
    m_planYmin = ymin;

    // Positions.
    QMap<std::shared_ptr<Element>, QPointF> featurePositions;
    // Both maps are ordered by pointer, not by name or list position. The drawing order, and which
    // of several features of one name is met first, is therefore not fixed between runs.
    QMap<std::shared_ptr<ElementScan>, QPointF> scanPositions;
    for (const auto &geodetic : geodetics) {
        const auto feature = std::dynamic_pointer_cast<ElementFeature>(geodetic);
        if (!feature || !(feature->getStatus() & ElementFeature::STATUS_USED)) {
            continue;
        }
        // Geodetic coordinates are used as they are, without a motion, because they already refer
        // to the global frame.
        const cv::Mat_<double> v = vector3(feature->getPosition());
        if (!v.empty() && allFinite(v)) {
            featurePositions.insert(geodetic, planPoint(v(0), v(1)));
        }
    }
    for (const auto &scan : scans) {
        if (!scan || !reported(*scan)) {
            continue;
        }
        const cv::Mat_<double> motion = validMotion(*scan);
        if (motion.empty()) {
            continue;
        }
        // The last column of the motion is its translation, that is, the scan's origin in the
        // global frame.
        scanPositions.insert(scan, planPoint(motion(0, 3), motion(1, 3)));
        for (const auto &child : scan->getChildren(Element::TYPE_ABSTRACT)) {
            const cv::Mat_<double> global = planPosition(child, motion);
            if (!global.empty()) {
                featurePositions.insert(child, planPoint(global(0), global(1)));
            }
        }
    }

    // Connections from each scan to the features it uses.
    p->setPen(QPen(QBrush(QColor(255, 0, 255)), lineUnit, Qt::SolidLine, Qt::SquareCap, Qt::BevelJoin));
    for (auto it = scanPositions.cbegin(); it != scanPositions.cend(); ++it) {
        const QPoint from(int(it.value().x()), int(it.value().y()));
        for (const auto &child : it.key()->getChildren(Element::TYPE_ABSTRACT)) {
            const auto feature = std::dynamic_pointer_cast<ElementFeature>(child);
            // Positions exist only where planPosition succeeded. Without this test, value() would
            // return (0, 0) and draw a line to the page corner.
            if (!feature || !featurePositions.contains(child)) {
                continue;
            }
            const int status = feature->getStatus();
            // Unused and disabled features get no line, although their markers still appear, since
            // the positions were stored regardless of status.
            if (!(status & ElementFeature::STATUS_USED) || (status & ElementFeature::STATUS_DISABLED)) {
                continue;
            }
            const QPointF to = featurePositions.value(child);
            p->drawLine(from, QPoint(int(to.x()), int(to.y())));
        }
    }

    // Scan markers with their names.
    for (auto it = scanPositions.cbegin(); it != scanPositions.cend(); ++it) {
        const QPointF at = it.value();
        // Translating to the anchor and then rotating turns the name around its own start point.
        // The restore is needed before the circle, which is drawn in page coordinates again.
        p->save();
        p->setFont(reportFont(kLabelFont));
        p->setBrush(kLabelBlack);
        p->setPen(kLabelBlack);
        p->translate(at.x() + 15 * lineUnit, at.y());
        p->rotate(45);
        p->drawText(QPointF(0, 0), it.key()->getName());
        p->restore();
        p->setPen(QPen(Qt::black));
        QColor color = it.key()->getScanColor();
        p->setBrush(QBrush(color));
        p->drawEllipse(at, 15 * lineUnit, 15 * lineUnit);
    }

    // Slanted by 45 degrees like the scan names, with a smaller font and offset. The painter state
    // is restored, but callers set their own pen and brush afterwards for the marker.
    const auto drawLabel = [&](const QPointF &at, const QString &name) {
        p->save();
        p->setFont(reportFont(kSmallLabelFont));
        p->setBrush(kLabelBlack);
        p->setPen(kLabelBlack);
        p->translate(at.x() + 7 * lineUnit, at.y() + 7 * lineUnit);
        p->rotate(45);
        p->drawText(QPointF(0, 0), name);
        p->restore();
    };
    // Each name once: geodetic points first, then the features.
    QSet<QString> drawn;
    p->setPen(QPen(Qt::black));
    for (auto it = featurePositions.cbegin(); it != featurePositions.cend(); ++it) {
        const QString name = it.key()->getName();
        // Geodetic points go first, so a scan feature of the same name is skipped later and the
        // geodetic position is the one shown.
        if (drawn.contains(name) || it.key()->getType() != qvdefs::TYPE_GEODETIC) {
            continue;
        }
        drawLabel(it.value(), name);
        p->setPen(QPen(Qt::black));
        p->setBrush(QColor(255, 0, 255, 92));
        p->drawEllipse(it.value(), 7.5 * lineUnit, 7.5 * lineUnit);
        drawn.insert(name);
    }
    // Half the side of a target square and of a point cross. Spheres are passed a radius of 7.5
    // units instead and so come out twice as wide.
    const double half = 3.75 * lineUnit;
    for (auto it = featurePositions.cbegin(); it != featurePositions.cend(); ++it) {
        const QString name = it.key()->getName();
        if (drawn.contains(name)) {
            continue;
        }
        drawn.insert(name);
        const QPointF at = it.value();
        drawLabel(at, name);
        p->setPen(QPen(Qt::black));
        switch (it.key()->getType()) {
        case qvdefs::TYPE_SPHERE:
            p->setBrush(QColor(0, 0, 255, 92));
            p->drawEllipse(at, 7.5 * lineUnit, 7.5 * lineUnit);
            break;
        case qvdefs::TYPE_TARGET: {
            const int side = int(7.5 * lineUnit);
            p->setBrush(QColor(0, 255, 255, 92));
            p->drawRect(QRect(int(at.x() - half), int(at.y() - half), side, side));
            break;
        }
        case qvdefs::TYPE_POINT:
            p->drawLine(QPointF(at.x() - half, at.y()), QPointF(at.x() + half, at.y()));
            p->drawLine(QPointF(at.x(), at.y() - half), QPointF(at.x(), at.y() + half));
            break;
        // Other types, planes among them, are marked by their label alone.
        default:
            break;
        }
    }
    drawFooter();
    return true;
}

void RegistrationReportWriter::writeTable(const QString &title, const QList<Column> &header,
                                          const QList<QList<Cell>> &rows, const QList<QBrush> &brushes)
{
    QPainter *p = painter();
    // With no rows not even a page is opened, so a report without planes or geodetic points has no
    // empty table.
    if (!p || rows.isEmpty()) {
        return;
    }
    const QRectF content = contentRect();
    const double W = content.width();
    const double fh = QFontMetricsF(reportFont(kTableHeaderFont), device()).height();
    const double cellHeight = 1.2 * fh;
    // Counts the rows on the current page, whereas i counts over the whole table.
    int k = 0;
    for (int i = 0; i < rows.size(); ++i) {
        // Slot 0 holds the header, hence k + 1. With a font height of 20, rows lie 36 apart and
        // are 24 high. A content height of 1000 then takes 27 rows, since 27 * 36 + 24 = 996 still
        // fits and 28 * 36 + 24 = 1032 does not.
        double top = content.top() + 1.8 * fh * (k + 1);
        if (i == 0 || top + cellHeight > content.top() + content.height()) {
            // Closes the page being left. The first pass has none, and the last page gets its
            // footer after the loop.
            if (i != 0) {
                drawFooter();
            }
            p->setFont(reportFont(kTableHeaderFont));
            newPage(true);
            drawHeader(title, QString());
            p->setPen(QPen(Qt::black));
            p->setBrush(QBrush(QColor(168, 168, 168, 255)));
            double x = content.left();
            for (const Column &column : header) {
                const QRectF cell(x, content.top(), column.width * W, cellHeight);
                p->drawRect(cell);
                p->drawText(cell, kCentre, column.caption);
                x += column.width * W;
            }
            k = 0;
            // The value computed above belonged to the page just closed, so it is reset to the
            // first slot below the new header.
            top = content.top() + 1.8 * fh;
        }
        p->setFont(reportFont(kTableRowFont));
        // The brush list runs parallel to the rows. Rows beyond its end stay unfilled.
        p->setBrush(i < brushes.size() ? brushes.at(i) : QBrush(Qt::NoBrush));
        double x = content.left();
        for (const Cell &cell : rows.at(i)) {
            const QRectF box(x, top, cell.width * W, cellHeight);
            if (cell.drawn) {
                p->drawRect(box);
                p->drawText(box, cell.alignment, cell.text);
            }
            // Undrawn cells still take up their width, which keeps the cells after them under the
            // right captions.
            x += cell.width * W;
        }
        ++k;
    }
    drawFooter();
}

void RegistrationReportWriter::writeFinalReg(QList<std::shared_ptr<ElementScan>> scans)
{
    Q_UNUSED(scans);
    TicTocHelper timer(QStringLiteral("Write Final Reg"));
    const QString sigma(kSigma);
    const QString degree(kDegree);
    // Widths are fractions of the content width and add up to 1: 0.06 + 0.22 + 6 * 0.12. Each of
    // the six wide captions spans two cells of 0.06 in the rows, the value and its standard
    // deviation.
    const QList<Column> header{
        {tr("Scan #"), 0.06},
        {tr("Scan Name"), 0.22},
        {QStringLiteral("X (m|%1_mm)").arg(sigma), 0.12},
        {QStringLiteral("Y (m|%1_mm)").arg(sigma), 0.12},
        {QStringLiteral("Z (m|%1_mm)").arg(sigma), 0.12},
        {QStringLiteral("Omega (%1|%2_%1)").arg(degree, sigma), 0.12},
        {QStringLiteral("Phi (%1|%2_%1)").arg(degree, sigma), 0.12},
        {QStringLiteral("Kappa (%1|%2_%1)").arg(degree, sigma), 0.12},
    };
    QList<QList<Cell>> rows;
    QList<QBrush> brushes;
    int i = 0;
    // Runs in the map's order, the same order in which the quality matrix lists its names.
    for (auto it = scansByName.cbegin(); it != scansByName.cend(); ++it, ++i) {
        const ElementScan &scan = *it.value();
        const cv::Mat_<double> motion = validMotion(scan);
        // The pose holds three translations followed by three angles in radians. It stays empty
        // without a valid motion, and its cells then read "not computed".
        const cv::Mat_<double> pose = motion.empty() ? cv::Mat_<double>() : cv::Mat_<double>(cv::Motion2Pose(motion, false));
        const cv::Mat_<double> covariance = validPoseCovariance(scan);
        QList<Cell> row{{QStringLiteral("%1 ").arg(i), 0.06, kCentre}, {QStringLiteral("  %1").arg(scan.getName()), 0.22, kText}};
        for (int k = 0; k < 6; ++k) {
            const bool angle = k >= 3;
            QString value = notComputed();
            if (pose.total() >= 6) {
                value = number(angle ? toDegrees(pose(k)) : pose(k), 4);
            }
            QString deviation = notComputed();
            if (!covariance.empty()) {
                // The diagonal holds variances in the order of the pose elements. A translation
                // variance of 0.000004 gives s = 0.002 m and is printed as 2.0 in millimetres,
                // while angles are converted to degrees.
                const double s = std::sqrt(covariance(k, k));
                deviation = angle ? number(toDegrees(s), 4) : number(toMillimetres(s), 1);
            }
            row.append({value, 0.06, kNumber});
            row.append({deviation, 0.06, kNumber});
        }
        rows.append(row);
        // A blue row marks a scan flagged as registered, in the tint that the residual tables use
        // for used features.
        brushes.append((scan.getRegStatus() & ElementScan::REG_REGISTERED) ? QBrush(QColor(0, 0, 255, 32))
                                                                            : QBrush(Qt::NoBrush));
    }
    writeTable(tr("Final Registration"), header, rows, brushes);
}

// Cuts a count x count matrix into square blocks and returns their first row and column. Five
// entries at two per page start at 0, 2 and 4, which makes nine combinations, of which eight are
// kept.
QList<QPair<int, int>> RegistrationReportWriter::qualityBlocks(int count, int perPage)
{
    QList<QPair<int, int>> blocks;
    if (count <= 0 || perPage <= 0) {
        return blocks;
    }
    const int F = std::min(count, perPage);
    for (int r = 0; r < count; r += F) {
        for (int c = 0; c < count; c += F) {
            // This block would hold just the last diagonal cell, which compares an entry with
            // itself. A single scan therefore yields no block at all, and no quality page.
            if (r == count - 1 && c == count - 1) {
                continue;
            }
            blocks.append({r, c});
        }
    }
    return blocks;
}

bool RegistrationReportWriter::computeQualityMatrix(std::shared_ptr<ElementRegistration> registration,
                                                    QList<std::shared_ptr<ElementScan>> scans,
                                                    cv::Mat_<double> &quality, cv::Mat_<int> &counts,
                                                    QStringList &names)
{
    Q_UNUSED(scans);
    names = scansByName.keys();
    const int E = names.size();
    // NaN marks a pair whose quality is not computed and is later drawn without a fill. It must
    // not be confused with 0, the best value, which is reserved for the diagonal.
    quality = cv::Mat_<double>(E, E, std::numeric_limits<double>::quiet_NaN());
    counts = cv::Mat_<int>::zeros(E, E);
    for (int i = 0; i < E; ++i) {
        quality(i, i) = 0.0;
    }
    cv::Mat_<double> x;
    cv::Mat_<double> cxx;
    // Without a result both matrices stay empty, covers() fails for every pair, and only the
    // counts of common features are filled in.
    if (registration && hasAdjustmentResult(*registration)) {
        x = registration->getParameters();
        cxx = registration->getParameterCovariance();
    }
    // Whether the result holds the six parameters at offset and their
    // covariance with those at other.
    const auto covers = [&](int offset, int other) {
        // Checks the size of the parameter vector for the first offset alone, which is why the
        // caller asks in both orders. For the offsets 0 and 12 the covariance needs at least 18
        // rows and columns.
        const int last = std::max(offset, other) + 6;
        return x.cols == 1 && x.rows >= offset + 6 && cxx.rows >= last && cxx.cols >= last;
    };
    for (int i = 0; i < E; ++i) {
        const auto A = scansByName.value(names.at(i));
        const int P = parameterOffsets.value(A);
        // Each pair once: both cells of the symmetric matrix are written.
        for (int j = 0; j < i; ++j) {
            const auto B = scansByName.value(names.at(j));
            const int R = parameterOffsets.value(B);
            if (covers(P, R) && covers(R, P)) {
                cv::Mat x12 = cv::Mat::zeros(12, 1, CV_64F);
                cv::Mat c12 = cv::Mat::zeros(12, 12, CV_64F);
                // Stacks the parameters of A over those of B. The four covariance blocks follow
                // the same arrangement, including both cross blocks. Without these the two poses
                // would count as uncorrelated, and the covariance of the relative pose would come
                // out differently.
                cv::setSubMatrix(x, P, 0, 6, 1, 0, 0, x12);
                cv::setSubMatrix(x, R, 0, 6, 1, 6, 0, x12);
                cv::setSubMatrix(cxx, P, P, 6, 6, 0, 0, c12);
                cv::setSubMatrix(cxx, R, R, 6, 6, 6, 6, c12);
                cv::setSubMatrix(cxx, P, R, 6, 6, 0, 6, c12);
                cv::setSubMatrix(cxx, R, P, 6, 6, 6, 0, c12);
                cv::Mat relative;
                cv::Mat relativeCovariance;
                cv::CovRelativePose(x12, c12, relative, relativeCovariance);
                const double q = cv::getPointStd(relative, relativeCovariance, kQualityDistance);
                // A pair with a non-finite outcome keeps its NaN and so cannot disturb the maximum
                // that scales the colours.
                if (std::isfinite(q)) {
                    quality(i, j) = q;
                    quality(j, i) = q;
                }
            }
            // Counted outside the test above, because the number of shared features does not
            // depend on an adjustment. The diagonal stays 0.
            const int c = ConstellationTask::getCommonFeatures(A, B).size();
            counts(i, j) = c;
            counts(j, i) = c;
        }
    }
    return true;
}

bool RegistrationReportWriter::writeQualityPages(std::shared_ptr<ElementRegistration> registration,
                                                 QList<std::shared_ptr<ElementScan>> scans)
{
    TicTocHelper timer(QStringLiteral("Write Quality Pages"));
    QPainter *p = painter();
    if (!p) {
        return true;
    }
    const QRectF content = contentRect();
    const double W = content.width();
    const double H = content.height();

    cv::Mat_<double> Q;
    cv::Mat_<int> N;
    QStringList names;
    computeQualityMatrix(registration, scans, Q, N, names);
    const int E = names.size();
    // Largest computed value; NaN when no pair was computed.
    double max = std::numeric_limits<double>::quiet_NaN();
    for (int i = 0; i < E; ++i) {
        for (int j = 0; j < E; ++j) {
            if (i != j && std::isfinite(Q(i, j))) {
                // The first finite value replaces the NaN start, after which the maximum is taken
                // as usual. The diagonal is left out, so its zeros do not pass for a computed
                // pair.
                max = std::isnan(max) ? Q(i, j) : std::max(max, Q(i, j));
            }
        }
    }
    const bool computed = std::isfinite(max);
    qDebug().noquote() << "MaxQuality: " << max;

    // Strip at the left and above the grid that holds the scan names.
    const double C = 0.1 * W;
    int D = int(ConfigFileHandler::getInstance()->getLong(QStringLiteral("RegisterPDFQualityPerPage"),
                                                          kDefaultQualityPerPage));
    if (D < 1) {
        qDebug().noquote() << "RegistrationReportWriter: RegisterPDFQualityPerPage" << D << "read as"
                           << kDefaultQualityPerPage;
        D = kDefaultQualityPerPage;
    }
    // Cells along one side of a page, never more than there are scans. The value is 0 without
    // scans, and returning then avoids the division below.
    const int F = std::min(E, D);
    if (F <= 0) {
        return true;
    }
    // Derived from F and not from the size of the current block, so cells have the same size on
    // every page, even where the last block is only partly filled. With W 900, C 90 and F 30 a
    // cell is 27 wide.
    const double s = (W - C) / F;
    const double gridLeft = content.left() + C;
    const double gridTop = content.top() + C;

    for (const auto &block : qualityBlocks(E, D)) {
        const int r = block.first;
        const int c = block.second;
        const int rowEnd = std::min(E, r + F);
        const int columnEnd = std::min(E, c + F);
        newPage(true);
        drawHeader(tr("Relative Quality"), QString());

        p->save();
        p->setFont(reportFont(kFooterFont));
        // Here i runs across the page and j down it. Indexing with (i, j) is harmless because both
        // matrices are symmetric.
        for (int i = c; i < columnEnd; ++i) {
            for (int j = r; j < rowEnd; ++j) {
                const double cx = gridLeft + (i - c) * s;
                const double cy = gridTop + (j - r) * s;
                p->setPen(QPen(Qt::black, 1, Qt::SolidLine));
                if (computed && std::isfinite(Q(i, j))) {
                    p->setBrush(QBrush(jetColor(Q(i, j), 0.0, max, 128)));
                } else {
                    p->setBrush(Qt::NoBrush);
                }
                p->drawRect(QRect(int(cx), int(cy), int(s), int(s)));
                // Pairs without common features and the diagonal stay without a number.
                if (N(i, j) != 0) {
                    p->setPen(QPen(Qt::white));
                    p->drawText(QPoint(int(cx + 0.05 * s), int(cy + 0.95 * s)), QStringLiteral("%1").arg(N(i, j)));
                }
            }
        }
        p->restore();

        p->save();
        p->setFont(reportFont(kLabelFont));
        p->setBrush(QBrush(kLabelBlack));
        p->setPen(QPen(kLabelBlack));
        for (int i = c; i < columnEnd; ++i) {
            p->save();
            // Each name starts above the middle of its column and rises to the right, so that long
            // names do not run into the grid.
            p->translate(gridLeft + (i - c) * s + s / 2, content.top() + C - 0.1 * C);
            p->rotate(-45);
            p->drawText(QPointF(0, 0), names.at(i));
            p->restore();
        }
        for (int j = r; j < rowEnd; ++j) {
            p->save();
            p->translate(content.left(), gridTop + (j - r) * s + s / 2);
            p->drawText(QPointF(0, 0), names.at(j));
            p->restore();
        }
        p->restore();

        // The square grid with its label strip ends W below the content top, and the colour bar
        // uses the first quarter of what remains. With W 900, H 1050 and C 90 it starts at 909 and
        // is 0.25 * 150 - 9 = 28.5 high.
        const QRectF bar(gridLeft, content.top() + W + 0.1 * C, W - C, 0.25 * (H - W) - 0.1 * C);
        p->setPen(QPen(FooterGrey));
        if (computed) {
            QLinearGradient gradient(bar.left(), bar.center().y(), bar.right(), bar.center().y());
            for (int k = 0; k < 50; ++k) {
                // Uses the same colour function, range and transparency as the cells, so that the
                // bar is a true legend for them.
                gradient.setColorAt(k / 50.0, jetColor(max * k / 50.0, 0.0, max, 128));
            }
            p->setBrush(QBrush(gradient));
        } else {
            p->setBrush(Qt::NoBrush);
        }
        p->drawRect(bar);

        p->save();
        const QFont labelFont = reportFont(kLabelFont);
        p->setFont(labelFont);
        p->setBrush(QBrush(kLabelBlack));
        p->setPen(QPen(kLabelBlack));
        const QFontMetricsF metrics(labelFont, device());
        const double fh = metrics.height();
        const double baseline = bar.bottom() + 1.5 * fh;
        if (computed) {
            // Rounded to whole millimetres: a maximum of 0.0042 m prints 4 mm at the right end and
            // 2 mm in the middle.
            const QString mid = QStringLiteral("%1 mm").arg(toMillimetres(max / 2), 0, 'f', 0);
            const QString top = QStringLiteral("%1 mm").arg(toMillimetres(max), 0, 'f', 0);
            p->drawText(QPointF(bar.left(), baseline), QStringLiteral("0 mm"));
            p->drawText(QPointF(bar.center().x(), baseline), mid);
            // Shifted left by its own width, so the last label ends flush with the bar.
            p->drawText(QPointF(bar.right() - metrics.horizontalAdvance(top), baseline), top);
        } else {
            p->drawText(QPointF(bar.left(), baseline), notComputed());
        }
        p->drawText(QPointF(bar.left(), bar.bottom() + 5 * fh),
                    tr("For details about the quality value, please visit our website."));
        p->restore();
        drawFooter();
    }
    return true;
}

void RegistrationReportWriter::writeFeatResiduals(QList<std::shared_ptr<ElementScan>> scans)
{
    TicTocHelper timer(QStringLiteral("Write feat residuals"));
    const qvdefs::UNITS unit = qvdefs::QString2Unit(
        ConfigFileHandler::getInstance()->getQString(QStringLiteral("GlobalUnit"), QStringLiteral("meter")));
    const QString symbol = qvdefs::unit2shortQString(unit, 1);
    // The number of decimals follows the configured unit, so coordinates keep a sensible
    // resolution in each unit.
    const int decimals = qvdefs::unitPrec(4, unit, 1);

    QList<std::shared_ptr<ElementFeature>> features;
    QList<std::shared_ptr<ElementFeature>> planes;
    for (const auto &scan : scans) {
        if (!scan) {
            continue;
        }
        // Fetching type by type groups each scan's rows into spheres, targets and points. Scans
        // are not filtered by status here, so features of disabled scans are listed too.
        for (const int type : {qvdefs::TYPE_SPHERE, qvdefs::TYPE_TARGET, qvdefs::TYPE_POINT}) {
            for (const auto &child : scan->getChildren(type)) {
                if (auto feature = std::dynamic_pointer_cast<ElementFeature>(child)) {
                    features.append(feature);
                }
            }
        }
        // Planes are collected apart because they have a normal and a distance instead of
        // coordinates and so need a table with other columns.
        for (const auto &child : scan->getChildren(qvdefs::TYPE_PLANE)) {
            if (auto feature = std::dynamic_pointer_cast<ElementFeature>(child)) {
                planes.append(feature);
            }
        }
    }
    const auto scanName = [](const ElementFeature &feature) {
        const std::shared_ptr<Element> parent = feature.getParent();
        // A feature without a parent gets a blank scan name instead of a null access.
        return parent ? parent->getName() : QString();
    };

    // The three text columns take 0.30, and the seven number columns of 0.10 added below fill the
    // width to 1.
    QList<Column> header{{tr("Type"), 0.04}, {tr("Name"), 0.11}, {tr("Scan Name"), 0.15}};
    for (const char *axis : {"X [%1]", "Y [%1]", "Z [%1]"}) {
        header.append({QString::fromLatin1(axis).arg(symbol), 0.10});
    }
    for (const char *residual : {"R_d (mm)", "R_X (mm)", "R_Y (mm)", "R_Z (mm)"}) {
        header.append({QString::fromLatin1(residual), 0.10});
    }
    QList<QList<Cell>> rows;
    QList<QBrush> brushes;
    for (const auto &feature : features) {
        QList<Cell> row{{QStringLiteral(" %1").arg(featureTypeText(feature->getType())), 0.04, kText},
                        {QStringLiteral(" %1").arg(feature->getName()), 0.11, kText},
                        {QStringLiteral(" %1").arg(scanName(*feature)), 0.15, kText}};
        appendPositionCells(row, feature->getPosition(), unit, decimals);
        appendResidualCells(row, feature->getResidual());
        // Row and brush are appended together, since writeTable pairs them by index.
        rows.append(row);
        brushes.append(featureBrush(feature->getStatus()));
    }
    writeTable(tr("Feature Residuals"), header, rows, brushes);

    QList<Column> planeHeader{{tr("Type"), 0.04}, {tr("Name"), 0.11}, {tr("Scan Name"), 0.15}};
    for (const char *caption : {"Nx", "Ny", "Nz", "D [m]", ""}) {
        planeHeader.append({QString::fromLatin1(caption), 0.10});
    }
    QList<QList<Cell>> planeRows;
    QList<QBrush> planeBrushes;
    for (const auto &plane : planes) {
        QList<Cell> row{{QStringLiteral(" %1").arg(tr("Plane")), 0.04, kText},
                        {QStringLiteral(" %1").arg(plane->getName()), 0.11, kText},
                        {QStringLiteral(" %1").arg(scanName(*plane)), 0.15, kText}};
        const cv::Mat_<double> position = plane->getPosition();
        // Four coefficients are needed. They are printed as stored, in the scan's own frame and
        // without the unit conversion that coordinates get.
        const bool valid = position.total() >= 4;
        const cv::Mat_<double> flat = valid ? position.reshape(1, int(position.total())) : cv::Mat_<double>();
        for (int k = 0; k < 4; ++k) {
            Cell cell{valid ? number(flat(k), 4) : QString(), 0.10, kNumber};
            // An invalid plane keeps its row with the names, while its number cells are neither
            // framed nor filled.
            cell.drawn = valid;
            row.append(cell);
        }
        planeRows.append(row);
        planeBrushes.append(featureBrush(plane->getStatus()));
    }
    writeTable(tr("Plane Feature Residuals"), planeHeader, planeRows, planeBrushes);
}

void RegistrationReportWriter::writeGeodResiduals(QList<std::shared_ptr<Element>> geodetics)
{
    TicTocHelper timer(QStringLiteral("Write Geod Residuals"));
    const qvdefs::UNITS unit = qvdefs::QString2Unit(
        ConfigFileHandler::getInstance()->getQString(QStringLiteral("GlobalUnit"), QStringLiteral("meter")));
    const QString symbol = qvdefs::unit2shortQString(unit, 1);
    const int decimals = qvdefs::unitPrec(4, unit, 1);

    // With no type or scan column, the name takes the 0.30 that three columns share in the feature
    // table. The number columns of both tables thus line up.
    QList<Column> header{{tr("Name"), 0.30}};
    for (const char *axis : {"X [%1]", "Y [%1]", "Z [%1]"}) {
        header.append({QString::fromLatin1(axis).arg(symbol), 0.10});
    }
    for (const char *residual : {"R_d (mm)", "R_X (mm)", "R_Y (mm)", "R_Z (mm)"}) {
        header.append({QString::fromLatin1(residual), 0.10});
    }
    QList<QList<Cell>> rows;
    QList<QBrush> brushes;
    for (const auto &element : geodetics) {
        const auto point = std::dynamic_pointer_cast<ElementFeature>(element);
        // Elements that are no features are dropped. Unlike in the plan, points that are not used
        // are listed as well and differ by their fill.
        if (!point) {
            continue;
        }
        QList<Cell> row{{QStringLiteral(" %1").arg(point->getName()), 0.30, kText}};
        appendPositionCells(row, point->getPosition(), unit, decimals);
        appendResidualCells(row, point->getResidual());
        rows.append(row);
        brushes.append(featureBrush(point->getStatus()));
    }
    writeTable(tr("Geodetic Point Residuals"), header, rows, brushes);
}

void RegistrationReportWriter::appendPositionCells(QList<Cell> &row, const cv::Mat_<double> &position, int unit,
                                                   int decimals)
{
    const cv::Mat_<double> v = vector3(position);
    // Three cells are appended even without a position, so the residual cells that follow keep
    // their columns.
    for (int k = 0; k < 3; ++k) {
        Cell cell{v.empty() ? QString() : number(qvdefs::meter2Unit(v(k), qvdefs::UNITS(unit), 1), decimals), 0.10,
                  kNumber};
        cell.drawn = !v.empty();
        row.append(cell);
    }
}

void RegistrationReportWriter::appendResidualCells(QList<Cell> &row, const cv::Mat_<double> &residual) const
{
    const cv::Mat_<double> v = vector3(residual);
    const bool valid = !v.empty();
    double length = 0.0;
    if (valid) {
        // Taken over the whole residual vector, not just the three elements shown. A residual of
        // (0.003, 0.004, 0) m prints 5.0000, 3.0000, 4.0000 and 0.0000 mm.
        length = std::sqrt(residual.dot(residual));
    }
    const double values[4] = {length, valid ? v(0) : 0.0, valid ? v(1) : 0.0, valid ? v(2) : 0.0};
    for (double value : values) {
        // Three outcomes: no residual vector gives an undrawn cell, a vector without an adjustment
        // gives "not computed", and otherwise the value is printed in millimetres. m_adjusted must
        // already be set by writeRegistration.
        Cell cell{valid ? (m_adjusted ? number(toMillimetres(value), 4) : notComputed()) : QString(), 0.10, kNumber};
        cell.drawn = valid;
        row.append(cell);
    }
}

/*
 * Carries out the converter's jobs. Four of them read a layout, height points, vector data or a
 * project, scale the geometry from metres to the asked unit and collect it in one DxfDrawing,
 * which run writes after the job has succeeded, so a failed job leaves no drawing. The fifth goes
 * the other way: DrawingReader gets a DXF file group by group from dxflib and streams element
 * records into a temporary exchange file that is committed at the end. Both ways share the entity
 * and vertex bounds held by DxfDrawing and poll the same stop flag.
 */
#include "Kvo2DwgJobs.h"

#include "DxfDrawing.h"

#include "defs/ElementTypes.h"
#include "defs/ExchangeBounds.h"
#include "defs/EnumTexts.h"
#include "defs/Units.h"
#include "elements/Element.h"
#include "elements/ElementBaseSection.h"
#include "elements/ElementFactory.h"
#include "elements/annotation/ElementArea.h"
#include "elements/annotation/ElementDataStream.h"
#include "elements/annotation/ElementDist.h"
#include "elements/annotation/ElementHeightPoint.h"
#include "elements/annotation/ElementText.h"
#include "elements/vector/ElementVecCurve.h"
#include "elements/vector/ElementVecLine.h"
#include "elements/vector/ElementVecPoint.h"
#include "curves/Curve.h"
#include "curves/EllipseCurve.h"
#include "curves/PolyBezierCurve.h"
#include "files/AtomicFile.h"
#include "io/MatrixStream.h"
#include "layout/KvoFileHandler.h"

#include <dxflib/dl_creationadapter.h>
#include <dxflib/dl_dxf.h>

#include <QDir>
#include <QDomDocument>
#include <QFile>
#include <QFileInfo>
#include <QImageReader>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <locale>
#include <new>
#include <set>
#include <sstream>
#include <string>

namespace kvo2dwg {

namespace {

using Vec3 = DxfDrawing::Vec3;

const QString kStopped = QStringLiteral("Kvo2Dwg: stopped; nothing written\n");

// A null flag means that the caller cannot stop the job.
bool stopAsked(const std::atomic<bool> *stop)
{
    return stop && stop->load();
}

// In metres; multiplied by unitScale where it is used, so that the text keeps its real height in
// whatever unit the drawing has.
constexpr double kTextHeightMeters = 0.1;
// Sample points per cubic segment and per ellipse.
constexpr int kBezierSteps = 16;
constexpr int kEllipseSteps = 72;
// Largest DXF file read; beyond it the entity bounds would be passed anyway.
constexpr qint64 kMaxDxfBytes = qint64(1) << 30;

// Gives the factor from metres to the unit. The position of a word in the list is cast to
// qvdefs::UNITS, so the order here must follow that enumeration. A word not listed gives -1, which
// is raised to 0 and so counts as meter.
double unitScale(const QString &unitWord)
{
    static const QStringList words{QStringLiteral("meter"), QStringLiteral("centimeter"),
                                   QStringLiteral("millimeter"), QStringLiteral("inch"),
                                   QStringLiteral("ft"), QStringLiteral("yard"), QStringLiteral("usft")};
    const int code = std::max(0, int(words.indexOf(unitWord)));
    return qvdefs::meter2Unit(1.0, static_cast<qvdefs::UNITS>(code), 1);
}

// A 4x1 (or 3x1) homogeneous point; false for anything else.
bool toVec(const cv::Mat &m, Vec3 &v)
{
    // The pointer reads below take at least three doubles for granted; another element type would
    // be read as garbage.
    if (m.empty() || m.type() != CV_64F || m.total() < 3) {
        return false;
    }
    // A column cut from a larger matrix is not continuous: p[1] would be its neighbour in the same
    // row, not the next value of the column. The clone packs the values together.
    const cv::Mat c = m.isContinuous() ? m : m.clone();
    const double *p = c.ptr<double>();
    const double w = c.total() >= 4 ? p[3] : 1.0;
    // A fourth value of 0 is a point at infinity and has no place in a drawing. Otherwise it
    // divides the rest: (2, 4, 6, 2) becomes (1, 2, 3).
    if (w == 0.0 || !std::isfinite(w)) {
        return false;
    }
    // v is overwritten even if the test after it fails, so callers may use it only after true.
    v = {p[0] / w, p[1] / w, p[2] / w};
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

Vec3 scaled(const Vec3 &v, double s)
{
    return {v.x * s, v.y * s, v.z * s};
}

// Applies the full 4x4 matrix, with the division by the fourth value for matrices that are not
// affine. A fourth value of 0 is replaced by 1, which leaves the other three undivided.
Vec3 mapped(const cv::Mat_<double> &m, const Vec3 &v)
{
    const cv::Mat_<double> p = (cv::Mat_<double>(4, 1) << v.x, v.y, v.z, 1.0);
    const cv::Mat_<double> q = m * p;
    const double w = q(3) != 0.0 ? q(3) : 1.0;
    return {q(0) / w, q(1) / w, q(2) / w};
}

// Writes the collected drawing and reports it. False means that the reason, or the stop line, has
// already been printed, so run adds nothing.
bool writeDrawing(const DxfDrawing &drawing, const Kvo2DwgCommandLine &cl, QTextStream &out,
                  const std::atomic<bool> *stop)
{
    const QString target = dxfOutputName(cl.output);
    QString error;
    // The line goes out at once: the caller's log shows what is being written
    // while it is.
    const auto opened = [&out, &target, &drawing] {
        out << "Writing: " << QDir::toNativeSeparators(target) << " (" << drawing.entityCount() << " entities)\n";
        out.flush();
    };
    bool stopped = false;
    if (!drawing.write(target, DxfDrawing::insUnitsOf(cl.unit), error, opened, stop, &stopped)) {
        out << (stopped ? kStopped : QStringLiteral("Kvo2Dwg: ") + error + QLatin1Char('\n'));
        return false;
    }
    out << "Written: " << QDir::toNativeSeparators(target) << " (" << drawing.entityCount() << " entities, layers "
        << drawing.layers().join(QStringLiteral(", ")) << ")\n";
    return true;
}

// Returns false in every case, so that a job can report and fail in one statement. The entities
// collected so far are dropped with the drawing.
bool overBound(const DxfDrawing &drawing, QTextStream &out)
{
    out << "Kvo2Dwg: more than " << drawing.entityLimit() << " entities or " << drawing.vertexLimit()
        << " vertices; nothing written\n";
    return false;
}

// --- layout sheets ---------------------------------------------------------

// Selects the sheet a "-l" word names: a sheet id (digits) or a sheet type
// name ("reflectivity", "elevation", ...).
bool selectSheet(KvoFileHandler &kvo, const QString &word)
{
    bool isId = false;
    const int id = word.toInt(&isId);
    // A word that is no integer must be a type name; 0 from the lookup stands for an unknown one.
    if (!isId) {
        const quint64 kind = qvdefs::QString2LayerType(word);
        return kind != 0 && kvo.setActiveSheetType(kind);
    }
    // setActiveSheet takes the position in the document, not the id: with sheets of ids 3 and 5,
    // the word "5" selects position 1.
    const QDomNodeList sheets = kvo.getDom().documentElement().elementsByTagName(QStringLiteral("Sheet"));
    for (int i = 0; i < sheets.size(); ++i) {
        bool ok = false;
        // Without the test of ok, a sheet whose id is missing or no number would convert to 0 and
        // answer to the word "0".
        if (sheets.at(i).toElement().attribute(QStringLiteral("id")).toInt(&ok) == id && ok) {
            return kvo.setActiveSheet(i);
        }
    }
    return false;
}

// Adds the image tiles of the named sheets in the order of the words. An unknown sheet or an
// unreadable tile grid fails the whole job, while a single unusable tile is left out.
bool layoutSheets(const Kvo2DwgCommandLine &cl, DxfDrawing &drawing, QTextStream &out, const std::atomic<bool> *stop)
{
    if (!QFileInfo(cl.input).isFile()) {
        out << "Kvo2Dwg: layout file not found: " << QDir::toNativeSeparators(cl.input) << "\n";
        return false;
    }
    KvoFileHandler kvo(cl.input);
    if (kvo.getSheetCount() == 0) {
        out << "Kvo2Dwg: not a layout file or without sheets: " << QDir::toNativeSeparators(cl.input) << "\n";
        return false;
    }
    const double s = unitScale(cl.unit);
    // Relative image references start from the folder of the DXF file, not from that of the
    // layout.
    const QDir outputFolder = QFileInfo(dxfOutputName(cl.output)).absoluteDir();
    for (const QString &name : cl.sheets.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
        // This changes the active sheet of kvo. The tile calls below name no sheet, so the
        // selection has to come first in each round.
        if (!selectSheet(kvo, name)) {
            out << "Kvo2Dwg: the layout has no sheet " << name << "\n";
            return false;
        }
        QString reason;
        if (!kvo.isTileGridReadable(&reason)) {
            out << "Kvo2Dwg: sheet " << name << ": " << reason << "\n";
            return false;
        }
        int heightTiles = 0;
        for (const int id : kvo.getGridTileIds()) {
            // Returns without a message; run prints the stop line.
            if (stopAsked(stop)) {
                return false;
            }
            cv::Mat_<double> lb, ru, lu, rb;
            if (!kvo.getTileCorners(id, lb, ru, lu, rb)) {
                continue;
            }
            Vec3 pLb, pLu, pRb;
            if (!toVec(lb, pLb) || !toVec(lu, pLu) || !toVec(rb, pRb)) {
                continue;
            }
            // Only images go into the drawing: a CAD program shows nothing
            // for height data (".qdim") or a file that is not there. A tile
            // listed without a file holds no point and has no image to leave
            // out.
            const QString file = kvo.getTileFilePath(id, true);
            if (file.isEmpty()) {
                continue;
            }
            // Asks for the pixel size without decoding the image. An empty size is refused here
            // because the width and height divide the edges below.
            const QSize size = QImageReader(file).size();
            if (!size.isValid() || size.isEmpty()) {
                // Height tiles are expected and are counted for one line per sheet; another
                // unreadable file is named on its own.
                if (file.endsWith(QLatin1String(".qdim"), Qt::CaseInsensitive)) {
                    ++heightTiles;
                } else {
                    out << "Kvo2Dwg: tile " << id << " of sheet " << name << " is no readable image, left out: "
                        << QDir::toNativeSeparators(file) << "\n";
                }
                continue;
            }
            // The tile's edge divided by its pixels: a bottom edge of 10 m under 1000 pixels gives
            // a u of 0.01 m length. Corner, u and v are then scaled by the same s, so that the
            // image keeps fitting its corners.
            const Vec3 u{(pRb.x - pLb.x) / size.width(), (pRb.y - pLb.y) / size.width(),
                         (pRb.z - pLb.z) / size.width()};
            const Vec3 v{(pLu.x - pLb.x) / size.height(), (pLu.y - pLb.y) / size.height(),
                         (pLu.z - pLb.z) / size.height()};
            const QString reference =
                cl.relative ? outputFolder.relativeFilePath(QFileInfo(file).absoluteFilePath())
                            : QFileInfo(file).absoluteFilePath();
            if (!drawing.addImage(cl.cadLayer, reference, scaled(pLb, s), scaled(u, s), scaled(v, s), size.width(),
                                  size.height())) {
                return overBound(drawing, out);
            }
        }
        if (heightTiles > 0) {
            out << "Kvo2Dwg: sheet " << name << ": " << heightTiles
                << " tiles hold height data, not images; left out of the drawing\n";
        }
    }
    // One sheet without images is accepted as long as another sheet of the list has some.
    if (drawing.entityCount() == 0) {
        out << "Kvo2Dwg: the sheets " << cl.sheets << " have no image tiles; nothing written\n";
        return false;
    }
    return true;
}

// --- height points ---------------------------------------------------------

bool heightPoints(const Kvo2DwgCommandLine &cl, DxfDrawing &drawing, QTextStream &out, const std::atomic<bool> *stop)
{
    QFile file(cl.input);
    if (!file.open(QIODevice::ReadOnly)) {
        out << "Kvo2Dwg: cannot read the height-point file " << QDir::toNativeSeparators(cl.input) << "\n";
        return false;
    }
    QDataStream stream;
    openElementDataStream(stream, &file);
    const double s = unitScale(cl.unit);
    int count = 0;
    while (!stream.atEnd()) {
        if (stopAsked(stop)) {
            return false;
        }
        ElementHeightPoint point;
        point.deserialize(stream);
        Vec3 p;
        // A broken record ends the reading but not the job: if the sixth record is broken, the
        // message names 6 and the five points before it are still written.
        if (stream.status() != QDataStream::Ok || !toVec(point.getPoint3d(), p)) {
            out << "Kvo2Dwg: height point record " << count + 1 << " is broken; reading stopped\n";
            break;
        }
        // A point without a name is labelled with its number.
        const QString name = point.getName().isEmpty() ? QString::number(point.getNumber()) : point.getName();
        const Vec3 at = scaled(p, s);
        // Each height point takes two entities. With an entity limit of 3, the text of the second
        // point is refused and nothing is written.
        if (!drawing.addPoint(point.getCadLayer(), at) ||
            !drawing.addText(point.getCadLayer(), at, kTextHeightMeters * s, name)) {
            return overBound(drawing, out);
        }
        ++count;
    }
    out << "Height points: " << count << "\n";
    // No point at all counts as failure, so that no empty drawing is written.
    return count > 0;
}

// --- vector drawings -------------------------------------------------------

QVector<Vec3> positionsOf(const QList<std::shared_ptr<ElementVecPoint>> &points)
{
    QVector<Vec3> v;
    for (const auto &point : points) {
        Vec3 p;
        if (point && toVec(point->getPosition(), p)) {
            v.append(p);
        }
    }
    return v;
}

// Turns a curve into the vertices of a polyline. Cubic segments and ellipses are sampled; other
// curves give their control points, and if fewer than two of those are usable, the element's own
// points are taken.
QVector<Vec3> sampledCurve(ElementVecCurve &curveElement)
{
    const std::shared_ptr<Curve> curve = curveElement.getCurve();
    if (!curve) {
        return positionsOf(curveElement.points());
    }
    const QList<cv::Mat> controls = curve->getControlPoints();
    QVector<Vec3> v;
    if (curve->getType() == 1 && controls.size() >= 4) {
        // Neighbouring segments share a control point: 7 points give the segments 0 to 3 and 3 to
        // 6. Points left over at the end, such as the last two of 9, belong to no full segment and
        // are not drawn.
        for (int k = 0; 3 * k + 3 < controls.size(); ++k) {
            // Later segments start at 1, since their first sample is the last one of the segment
            // before. Two segments give 17 + 16 = 33 vertices.
            for (int i = (k == 0 ? 0 : 1); i <= kBezierSteps; ++i) {
                Vec3 p;
                if (toVec(PolyBezierCurve::bezierPoint(controls[3 * k], controls[3 * k + 1], controls[3 * k + 2],
                                                       controls[3 * k + 3], double(i) / kBezierSteps),
                          p)) {
                    v.append(p);
                }
            }
        }
        return v;
    }
    if (curve->getType() == 2) {
        auto ellipse = std::dynamic_pointer_cast<EllipseCurve>(curve);
        Vec3 c;
        // The order counts: updateCurve has to succeed before centre, radii and angle are read.
        if (ellipse && ellipse->updateCurve() && toVec(ellipse->getCenter(), c)) {
            const double a = ellipse->getAngle();
            // Runs up to and including the full turn, 73 vertices in all. The last falls on the
            // first, which closes the outline, because vectorLines adds its polylines as open
            // ones.
            for (int i = 0; i <= kEllipseSteps; ++i) {
                const double t = 2.0 * M_PI * i / kEllipseSteps;
                const double x = ellipse->getR1() * std::cos(t);
                const double y = ellipse->getR2() * std::sin(t);
                // The point on the axis-parallel ellipse is turned by the angle a, in radians, and
                // moved to the centre; the height stays that of the centre.
                v.append({c.x + x * std::cos(a) - y * std::sin(a), c.y + x * std::sin(a) + y * std::cos(a), c.z});
            }
            return v;
        }
    }
    for (const cv::Mat &m : controls) {
        Vec3 p;
        if (toVec(m, p)) {
            v.append(p);
        }
    }
    return v.size() >= 2 ? v : positionsOf(curveElement.points());
}

// Expects a 4x4 matrix, a count with that many line records, then a count with that many curve
// records. Nothing in the stream marks where a part begins, so the reads must keep this order.
bool vectorLines(const Kvo2DwgCommandLine &cl, DxfDrawing &drawing, QTextStream &out, const std::atomic<bool> *stop)
{
    QFile file(cl.input);
    if (!file.open(QIODevice::ReadOnly)) {
        out << "Kvo2Dwg: cannot read the vector data file " << QDir::toNativeSeparators(cl.input) << "\n";
        return false;
    }
    QDataStream stream;
    openElementDataStream(stream, &file);
    cv::Mat m;
    stream >> m;
    // The type is tested as well, because the code below works on the values as doubles.
    if (stream.status() != QDataStream::Ok || m.rows != 4 || m.cols != 4 || m.type() != CV_64F) {
        out << "Kvo2Dwg: the vector data file does not begin with a 4x4 matrix\n";
        return false;
    }
    const cv::Mat_<double> matrix(m);
    const double s = unitScale(cl.unit);
    int written = 0;
    for (const int type : {qvdefs::TYPE_VECLINE, qvdefs::TYPE_VECCURVE}) {
        qint32 n = 0;
        stream >> n;
        // A damaged count is caught before the loop trusts it. The limit holds for each of the two
        // counts; their sum is kept in bounds by addPolyline.
        if (stream.status() != QDataStream::Ok || n < 0 || n > drawing.entityLimit()) {
            out << "Kvo2Dwg: broken element count in the vector data file\n";
            return false;
        }
        for (qint32 i = 0; i < n; ++i) {
            if (stopAsked(stop)) {
                return false;
            }
            QVector<Vec3> vertices;
            QString layer;
            if (type == qvdefs::TYPE_VECLINE) {
                auto line = std::make_shared<ElementVecLine>();
                line->deserialize(stream);
                vertices = positionsOf(line->points());
                layer = line->getCadLayer();
            } else {
                auto curve = std::make_shared<ElementVecCurve>();
                curve->deserialize(stream);
                vertices = sampledCurve(*curve);
                layer = curve->getCadLayer();
            }
            // The vertices taken from a half-read record are thrown away here, before they reach
            // the drawing. Unlike with height points, one broken record fails the whole job.
            if (stream.status() != QDataStream::Ok) {
                out << "Kvo2Dwg: broken record in the vector data file; nothing written\n";
                return false;
            }
            for (Vec3 &v : vertices) {
                // The matrix comes first, as its shift is in metres too: x = 1 shifted by 5 and
                // scaled by 1000 gives 6000, whereas scaling first would give 1005.
                v = scaled(mapped(matrix, v), s);
            }
            if (!drawing.addPolyline(layer, vertices, false)) {
                return overBound(drawing, out);
            }
            // An element left with fewer than two usable vertices makes no line and is not
            // counted.
            written += vertices.size() >= 2 ? 1 : 0;
        }
    }
    out << "Polylines: " << written << "\n";
    // True even with no polylines: the file was read, and a drawing without entities is written.
    return true;
}

// --- project annotations ---------------------------------------------------

bool annotationsOf(const std::shared_ptr<Element> &element, DxfDrawing &drawing, double s)
{
    const QString layer = element->getCadLayer();
    Vec3 a, b;
    switch (element->getType()) {
    case qvdefs::TYPE_HEIGHTPOINT: {
        auto point = std::dynamic_pointer_cast<ElementHeightPoint>(element);
        if (point && toVec(point->getPoint3d(), a)) {
            const QString name = point->getName().isEmpty() ? QString::number(point->getNumber()) : point->getName();
            return drawing.addPoint(layer, scaled(a, s)) &&
                   drawing.addText(layer, scaled(a, s), kTextHeightMeters * s, name);
        }
        return true;
    }
    case qvdefs::TYPE_DIST: {
        auto dist = std::dynamic_pointer_cast<ElementDist>(element);
        if (dist && toVec(dist->getStartPoint(), a) && toVec(dist->getEndPoint(), b)) {
            return drawing.addLine(layer, scaled(a, s), scaled(b, s));
        }
        return true;
    }
    case qvdefs::TYPE_AREA: {
        auto area = std::dynamic_pointer_cast<ElementArea>(element);
        if (!area) {
            return true;
        }
        QVector<Vec3> vertices;
        // Unusable corners are left out and the rest still form a closed outline.
        for (const cv::Mat_<double> &p : area->getPoints()) {
            if (toVec(p, a)) {
                vertices.append(scaled(a, s));
            }
        }
        return drawing.addPolyline(layer, vertices, true);
    }
    case qvdefs::TYPE_TEXT: {
        auto text = std::dynamic_pointer_cast<ElementText>(element);
        if (text) {
            const QPointF p = text->getPosition();
            // The text position has two coordinates, so the height is set to 0.
            return drawing.addText(layer, {p.x() * s, p.y() * s, 0.0}, kTextHeightMeters * s, text->getText());
        }
        return true;
    }
    case qvdefs::TYPE_SECTION: {
        // A section drawn in the layout: the face of its box on the sheet.
        auto section = std::dynamic_pointer_cast<ElementBaseSection>(element);
        const cv::Mat_<double> corners = section ? section->getBoxCorners() : cv::Mat_<double>();
        // One homogeneous corner per column, eight for the box; the first four columns are the
        // face drawn here.
        if (corners.rows != 4 || corners.cols != 8) {
            return true;
        }
        QVector<Vec3> vertices;
        for (int c = 0; c < 4; ++c) {
            if (toVec(cv::Mat(corners.col(c).clone()), a)) {
                vertices.append(scaled(a, s));
            }
        }
        // Corners 0 and 2 lie across the face. If they share x and y, the face has no extent on
        // the sheet. A face with a refused corner is skipped too; the size is tested first, so the
        // indexes exist.
        const bool degenerate = vertices.size() < 4 || (vertices[0].x == vertices[2].x && vertices[0].y == vertices[2].y);
        return degenerate || drawing.addPolyline(layer, vertices, true);
    }
    default:
        return true;
    }
}

bool projectAnnotations(const Kvo2DwgCommandLine &cl, DxfDrawing &drawing, QTextStream &out,
                        const std::atomic<bool> *stop)
{
    QFile file(cl.input);
    QDomDocument document;
    if (!file.open(QIODevice::ReadOnly) || !document.setContent(&file)) {
        out << "Kvo2Dwg: cannot read the project file " << QDir::toNativeSeparators(cl.input) << "\n";
        return false;
    }
    const QDir projectFolder = QFileInfo(cl.input).absoluteDir();
    const double s = unitScale(cl.unit);
    int layouts = 0;
    // Walks the direct children of the root element, so a Layout nested deeper is not found. The
    // stop flag is polled once per layout.
    for (QDomElement layout = document.documentElement().firstChildElement(QStringLiteral("Layout")); !layout.isNull();
         layout = layout.nextSiblingElement(QStringLiteral("Layout"))) {
        if (stopAsked(stop)) {
            return false;
        }
        if (layout.attribute(QStringLiteral("type")) != QLatin1String("standard")) {
            continue;
        }
        const QString path = layout.firstChildElement(QStringLiteral("FilePath")).text();
        if (path.isEmpty()) {
            continue;
        }
        // A relative path starts from the project's folder, not from the working directory; an
        // absolute one stays as it is.
        const QString kvoPath = QDir::cleanPath(projectFolder.absoluteFilePath(path));
        // A missing layout is reported and passed over, so that the others still reach the
        // drawing.
        if (!QFileInfo(kvoPath).isFile()) {
            out << "Kvo2Dwg: layout file missing, skipped: " << QDir::toNativeSeparators(kvoPath) << "\n";
            continue;
        }
        KvoFileHandler kvo(kvoPath);
        for (const auto &element : kvo.annoElements) {
            if (element && !annotationsOf(element, drawing, s)) {
                return overBound(drawing, out);
            }
        }
        ++layouts;
    }
    out << "Standard layouts: " << layouts << "\n";
    return true;
}

// --- reading drawings ------------------------------------------------------

// A drawing refused while the library reads it: thrown from the group
// callback, which sees every group before the library acts on it, or from
// an entity callback once the drawing passes a bound.
struct RefusedDrawing {
    QString reason;
};
// The reading given up on a stop request; thrown from the group callback.
struct StoppedReading {
};

// Whether the library reads text as a finite number: a comma counts as the
// decimal point, a number must begin the text. "nan", "inf", an empty text
// and an overflowing exponent are not numbers here (the library would read
// them as 0 or as the largest double).
bool isFiniteNumber(const std::string &text)
{
    // Examples: "1,5" is read as 1.5 and passes, "12abc" passes as 12, while "abc" and "1e999" are
    // refused.
    std::string t = text;
    std::replace(t.begin(), t.end(), ',', '.');
    std::istringstream in(t);
    // The classic locale keeps the point as decimal sign whatever the global locale is.
    in.imbue(std::locale::classic());
    double value = 0.0;
    in >> value;
    return !in.fail() && std::isfinite(value);
}

// Reads the points and lines of a DXF drawing as elements, in metres, and
// writes each element record to the exchange stream as soon as it is made,
// so that memory does not grow with the drawing. Every group passes
// processCodeValuePair first, which refuses the drawing (throws
// RefusedDrawing) on a declared count beyond the bound, a coordinate that is
// no number, and a light-weight polyline with more vertices than it declares
// (the library would keep only its first and last ones). The entity, vertex
// and byte bounds are checked at each element, so a drawing beyond them is
// refused as soon as it passes them.
class DrawingReader : public DL_CreationAdapter
{
public:
    DrawingReader(QDataStream &exchange, int entityLimit, qint64 vertexLimit, const std::atomic<bool> *stopFlag)
        : out(exchange), stop(stopFlag), maxEntities(entityLimit), maxVertices(vertexLimit),
          // The library reserves memory for a declared count before it reads
          // a single vertex; a polyline of one vertex more than the entity
          // bound is the longest one that can be read.
          maxDeclaredCount(long(entityLimit) + 1)
    {
    }

    // Raised by write; room compares it with the entity bound and readDrawing reports it.
    qint64 written = 0;

    void processCodeValuePair(unsigned int code, const std::string &value) override
    {
        if (stopAsked(stop)) {
            throw StoppedReading{};
        }
        // A group takes two lines, code and value, so line is now the number of the value's line
        // and line - 1 that of its code. After the third group it is 6.
        line += 2;
        // As the library does: groups 0 and 9 start the next entity, table
        // entry or variable, named by the value.
        if (code == 0 || code == 9) {
            // Has to come before the resets below, because it compares the counts of the entity
            // that ends here.
            endObject();
            // Header variables share the name "$", which matches none of the entity types tested
            // below.
            objectType = !value.empty() && value[0] == '$' ? std::string("$") : value;
            objectLine = line - 1;
            declaredVertices = 0;
            vertexGroups = 0;
            return;
        }
        const bool lw = objectType == "LWPOLYLINE";
        const bool declares = (lw && code == 90) || (objectType == "SPLINE" && code >= 72 && code <= 74) ||
                              (objectType == "LEADER" && code == 76);
        if (declares) {
            // The library takes strtol's value cut to int: a count beyond
            // the bound may wrap to a small or negative one there.
            const long count = std::strtol(value.c_str(), nullptr, 10);
            if (count < 0 || count > maxDeclaredCount) {
                throw RefusedDrawing{QStringLiteral("%1 at line %2 declares %3 elements in group %4 (0 to %5 are read)")
                                         .arg(QString::fromStdString(objectType))
                                         .arg(objectLine)
                                         .arg(QString::fromStdString(value))
                                         .arg(code)
                                         .arg(maxDeclaredCount)};
            }
            if (lw) {
                // The library starts the vertex list anew at the count.
                if (vertexGroups > 0) {
                    throw RefusedDrawing{QStringLiteral("LWPOLYLINE at line %1 has vertices before its vertex count")
                                             .arg(objectLine)};
                }
                // The cast loses nothing: count is at most the entity bound plus one, 1000001 by
                // default.
                declaredVertices = int(count);
            }
            return;
        }
        // Group 10 holds the x of a vertex and comes once per vertex, so counting it counts the
        // vertices.
        if (lw && code == 10) {
            ++vertexGroups;
        }
        // Limited to the types that become elements here, so an odd value in some other entity
        // does not refuse the drawing.
        static const std::set<std::string> readTypes{"POINT", "LINE", "POLYLINE", "VERTEX", "LWPOLYLINE"};
        if (code >= 10 && code <= 39 && readTypes.count(objectType) != 0 && !isFiniteNumber(value)) {
            throw RefusedDrawing{QStringLiteral("%1 at line %2: the coordinate \"%3\" at line %4 is not a number")
                                     .arg(QString::fromStdString(objectType))
                                     .arg(objectLine)
                                     .arg(QString::fromStdString(value))
                                     .arg(line)};
        }
    }

    // Ends the entity the groups so far belong to.
    void endObject()
    {
        // Fewer vertices than declared are accepted. Without a group 90 the declared count stays
        // 0, so the first vertex is already one too many.
        if (objectType == "LWPOLYLINE" && vertexGroups > declaredVertices) {
            throw RefusedDrawing{QStringLiteral("LWPOLYLINE at line %1 declares %2 vertices but has %3")
                                     .arg(objectLine)
                                     .arg(declaredVertices)
                                     .arg(vertexGroups)};
        }
        // With the type cleared, a second call does nothing. readDrawing depends on this method
        // for the last entity, which no further group 0 may end.
        objectType.clear();
    }

    // Keeps the metres per drawing unit for the elements placed after this call: with code 4, an x
    // of 2500 becomes 2.5. Codes not listed count as metres.
    void setVariableInt(const std::string &key, int value, int) override
    {
        if (key == "$INSUNITS") {
            switch (value) {
            case 1: scale = 0.0254; break;
            case 2: scale = 0.3048; break;
            case 4: scale = 0.001; break;
            case 5: scale = 0.01; break;
            case 10: scale = 0.9144; break;
            case 21: scale = 1200.0 / 3937.0; break;
            default: scale = 1.0; break;
            }
        }
    }

    void addPoint(const DL_PointData &d) override
    {
        // Asked first, so that a drawing at its bound is refused before another element is made.
        room(1);
        auto point = std::dynamic_pointer_cast<ElementHeightPoint>(
            ElementFactory::getInstance()->createElement(qvdefs::TYPE_HEIGHTPOINT));
        if (!point) {
            return;
        }
        point->setPoint3d((cv::Mat_<double>(4, 1) << d.x * scale, d.y * scale, d.z * scale, 1.0));
        point->setInterpolation(ElementHeightPoint::INTERPOLATION_NONE);
        // The points are numbered from 1 in reading order, and the number also serves as the name.
        point->setNumber(++points);
        point->setName(QString::number(points));
        point->setCadLayer(layer());
        write(*point);
    }

    void addLine(const DL_LineData &d) override
    {
        room(2);
        appendLine({d.x1, d.y1, d.z1}, {d.x2, d.y2, d.z2});
    }

    void addPolyline(const DL_PolylineData &d) override
    {
        // Ends a polyline still open, which would otherwise lose its closing segment.
        finishPolyline();
        inPolyline = true;
        // Bit 1 of the flags marks a closed polyline, bit 8 one in space.
        closed = (d.flags & 1) != 0;
        polylineVertices = 0;
        // A 3D polyline's vertices hold their own heights; the vertices of
        // a plane polyline lie at its elevation.
        elevation = (d.flags & 8) != 0 ? 0.0 : d.elevation;
    }

    // One line per segment as the vertices come (a vector line has exactly
    // two points): only the first and the last vertex are kept.
    void addVertex(const DL_VertexData &d) override
    {
        if (!inPolyline) {
            return;
        }
        const Vec3 v{d.x, d.y, d.z + elevation};
        // The first vertex makes no element yet, but it already asks for room for one. A closed
        // polyline of four vertices gives three segments here and the fourth in finishPolyline.
        if (polylineVertices == 0) {
            room(1);
            firstVertex = v;
        } else {
            room(1, 1);
            appendLine(lastVertex, v);
        }
        lastVertex = v;
        ++polylineVertices;
    }

    // Whichever of the two calls comes first ends the polyline; inPolyline turns a further one
    // into a no-op.
    void endEntity() override { finishPolyline(); }
    void endSequence() override { finishPolyline(); }

    void finishPolyline()
    {
        if (!inPolyline) {
            return;
        }
        inPolyline = false;
        // With two vertices the closing segment would only retrace the first. The closing segment
        // reuses known vertices, so it takes room for one entity and no vertex.
        if (closed && polylineVertices > 2) {
            room(0, 1);
            appendLine(lastVertex, firstVertex);
        }
        polylineVertices = 0;
    }

private:
    // Takes room for the vertices and for entities that many more elements
    // than written so far; refuses the drawing beyond a bound.
    void room(int vertices, int entities = 1)
    {
        vertexCount += vertices;
        if (written + entities > maxEntities || vertexCount > maxVertices) {
            throw RefusedDrawing{QStringLiteral("it has more than %1 entities or %2 vertices")
                                     .arg(maxEntities)
                                     .arg(maxVertices)};
        }
    }

    void write(Element &element)
    {
        element.serialize(out);
        ++written;
        QIODevice *device = out.device();
        // A failed write travels as a refusal as well; readDrawing tells the two apart by the
        // stream status.
        if (out.status() != QDataStream::Ok) {
            throw RefusedDrawing{QStringLiteral("its element records cannot be written")};
        }
        // Tested after the record is out, so the temporary file can pass the bound by one record
        // before the reading ends.
        if (device && device->pos() > qvdefs::Kvo2DwgExchangeMaxBytes) {
            throw RefusedDrawing{QStringLiteral("its element records pass %1 bytes")
                                     .arg(qvdefs::Kvo2DwgExchangeMaxBytes)};
        }
    }

    QString layer()
    {
        return QString::fromStdString(getAttributes().getLayer());
    }

    // The single place where vector points are scaled to metres; the vertices kept between calls
    // stay in drawing units. The ids run on over the drawing, so a corner shared by two segments
    // gets two ids.
    void place(ElementVecPoint &point, const Vec3 &p)
    {
        point.setId(++pointIds);
        point.setPosition((cv::Mat_<double>(4, 1) << p.x * scale, p.y * scale, p.z * scale, 1.0));
    }

    // One line element with its two points is made once and written for
    // every segment with the segment's ends and layer: its record holds no
    // more than these, and a million fresh elements would cost seconds.
    void appendLine(const Vec3 &a, const Vec3 &b)
    {
        if (!segment) {
            const auto factory = ElementFactory::getInstance();
            segment = factory->createElement(qvdefs::TYPE_VECLINE);
            segmentStart = std::dynamic_pointer_cast<ElementVecPoint>(factory->createElement(qvdefs::TYPE_VECPOINT));
            segmentEnd = std::dynamic_pointer_cast<ElementVecPoint>(factory->createElement(qvdefs::TYPE_VECPOINT));
            segment->addChild(segmentStart);
            segment->addChild(segmentEnd);
        }
        const QString name = layer();
        // Neighbouring segments mostly share a layer, so the three elements are renamed only on a
        // change.
        if (segment->getCadLayer() != name) {
            for (Element *e : {segment.get(), static_cast<Element *>(segmentStart.get()), static_cast<Element *>(segmentEnd.get())}) {
                e->setCadLayer(name);
            }
        }
        // Both ends are set anew before each write, since the element still holds those of the
        // segment before.
        place(*segmentStart, a);
        place(*segmentEnd, b);
        write(*segment);
    }

    // Held by reference: the stream has to outlive the reader.
    QDataStream &out;
    const std::atomic<bool> *stop;
    std::shared_ptr<Element> segment;
    std::shared_ptr<ElementVecPoint> segmentStart;
    std::shared_ptr<ElementVecPoint> segmentEnd;
    const int maxEntities;
    const qint64 maxVertices;
    const long maxDeclaredCount;
    // Metres per drawing unit; 1 until the header names a unit.
    double scale = 1.0;
    qint64 line = 0;
    std::string objectType;
    qint64 objectLine = 0;
    int declaredVertices = 0;
    int vertexGroups = 0;
    qint64 points = 0;
    qint64 pointIds = 0;
    qint64 vertexCount = 0;
    bool inPolyline = false;
    bool closed = false;
    // Added to the z of each vertex; 0 for a polyline in space.
    double elevation = 0.0;
    qint64 polylineVertices = 0;
    Vec3 firstVertex;
    Vec3 lastVertex;
};

// Returns the exit code itself, 0 or 1. bounds serves only for its limits; no entity is added to
// it.
int readDrawing(const Kvo2DwgCommandLine &cl, const DxfDrawing &bounds, QTextStream &out, const std::atomic<bool> *stop)
{
    const QFileInfo input(cl.input);
    // Tested before the file is looked for, so that a DWG gets its own message in either case.
    if (input.suffix().compare(QLatin1String("dwg"), Qt::CaseInsensitive) == 0) {
        out << "Kvo2Dwg: DWG files cannot be read; save the drawing as DXF and import that\n";
        return 1;
    }
    if (!input.isFile()) {
        out << "Kvo2Dwg: drawing not found: " << QDir::toNativeSeparators(cl.input) << "\n";
        return 1;
    }
    if (input.size() > kMaxDxfBytes) {
        out << "Kvo2Dwg: the drawing is larger than " << kMaxDxfBytes << " bytes; refused\n";
        return 1;
    }
    // The records go into the temporary file of the exchange file as they
    // are read; a refused drawing leaves no exchange file.
    AtomicFile exchange(cl.exchange);
    if (!exchange.open()) {
        out << "Kvo2Dwg: cannot write " << QDir::toNativeSeparators(cl.exchange) << ": " << exchange.errorString()
            << "\n";
        return 1;
    }
    QDataStream stream;
    openElementDataStream(stream, &exchange.device());
    DrawingReader reader(stream, bounds.entityLimit(), bounds.vertexLimit(), stop);
    // The library sets the C locale for its reading and restores the old one
    // only when it ends normally.
    const std::locale locale;
    try {
        DL_Dxf dxf;
        if (!dxf.in(QFile::encodeName(input.absoluteFilePath()).toStdString(), &reader)) {
            out << "Kvo2Dwg: cannot read the drawing " << QDir::toNativeSeparators(cl.input) << "\n";
            exchange.discard();
            return 1;
        }
        // The last entity is not followed by another one that would end it, so its checks and its
        // closing segment are made here. Both calls can throw and have to stay inside the try
        // block.
        reader.endObject();
        reader.finishPolyline();
    } catch (const RefusedDrawing &refused) {
        std::locale::global(locale);
        // The stream is asked first, because a write error arrives as RefusedDrawing too and
        // should be reported with the device's reason.
        if (stream.status() != QDataStream::Ok) {
            out << "Kvo2Dwg: cannot write " << QDir::toNativeSeparators(cl.exchange) << ": "
                << exchange.device().errorString() << "\n";
        } else {
            out << "Kvo2Dwg: the drawing is refused: " << refused.reason << "\n";
        }
        exchange.discard();
        return 1;
    } catch (const StoppedReading &) {
        std::locale::global(locale);
        exchange.discard();
        out << kStopped;
        return 1;
    } catch (const std::bad_alloc &) {
        std::locale::global(locale);
        exchange.discard();
        out << "Kvo2Dwg: the drawing is refused: it needs more memory than there is\n";
        return 1;
    }
    // Catches a stop that came after the last group, before the exchange file takes its place.
    if (stopAsked(stop)) {
        exchange.discard();
        out << kStopped;
        return 1;
    }
    // The commit is tried only if the stream took every record.
    if (stream.status() != QDataStream::Ok || !exchange.commit()) {
        out << "Kvo2Dwg: cannot write " << QDir::toNativeSeparators(cl.exchange) << ": " << exchange.errorString()
            << "\n";
        return 1;
    }
    out << "Elements: " << reader.written << "\n";
    return 0;
}

} // namespace

// Examples: "a/plan.dwg" becomes "a/plan.dxf", "plan.v2" becomes "plan.v2.dxf", and "PLAN.DXF"
// stays as it is. The extension is compared without regard to case.
QString dxfOutputName(const QString &output)
{
    const QFileInfo info(output);
    if (info.suffix().compare(QLatin1String("dxf"), Qt::CaseInsensitive) == 0) {
        return output;
    }
    const QString base = info.suffix().compare(QLatin1String("dwg"), Qt::CaseInsensitive) == 0
                             ? info.path() + QLatin1Char('/') + info.completeBaseName()
                             : output;
    return base + QStringLiteral(".dxf");
}

// Runs the job of a command line that parse has accepted and returns the exit code, 0 or 1. error
// is not looked at here; a line without a job, or with Help, ends in 1 without a message.
int run(const Kvo2DwgCommandLine &cl, QTextStream &out, const std::atomic<bool> *stop)
{
    DxfDrawing drawing;
    // Set before the job starts, since the jobs and the reader take their bounds from this
    // drawing. 0 keeps the default.
    if (cl.entityLimit > 0) {
        drawing.setEntityLimit(cl.entityLimit);
    }
    if (cl.job == Kvo2DwgCommandLine::Read) {
        return readDrawing(cl, drawing, out, stop);
    }
    if (!cl.version.isEmpty()) {
        out << "DWG version asked: " << cl.version << " (the drawing is DXF 2000)\n";
    }
    if (cl.job == Kvo2DwgCommandLine::Layout) {
        out << "Origin projection: " << (cl.originProjection ? 1 : 0) << "\n";
    }
    if (dxfOutputName(cl.output) != cl.output) {
        out << "DWG is written as DXF: " << QDir::toNativeSeparators(dxfOutputName(cl.output)) << "\n";
    }
    bool ok = false;
    switch (cl.job) {
    case Kvo2DwgCommandLine::Layout: ok = layoutSheets(cl, drawing, out, stop); break;
    case Kvo2DwgCommandLine::Points: ok = heightPoints(cl, drawing, out, stop); break;
    case Kvo2DwgCommandLine::Lines: ok = vectorLines(cl, drawing, out, stop); break;
    case Kvo2DwgCommandLine::Annotations: ok = projectAnnotations(cl, drawing, out, stop); break;
    default: break;
    }
    // If the job was done before the stop came, ok is true and writeDrawing handles the stop and
    // prints the line itself.
    if (stopAsked(stop) && !ok) {
        out << kStopped;
        return 1;
    }
    return ok && writeDrawing(drawing, cl, out, stop) ? 0 : 1;
}

} // namespace kvo2dwg

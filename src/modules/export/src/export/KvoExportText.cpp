/*
 * Turns height points, scan poses, registration results and vectorizer points and lines into text
 * tables or line and marker scenes. The text writers share one path: pick and order the elements,
 * open a TextOut, format each number through fixed() and finish with commit(), so that a return
 * before commit() leaves no new target file. The two scene writers collect their geometry first
 * and hand it to an AssImpExporter, which is saved last. Coordinates come in as matrices of
 * varying size and type; xyzOf() and isMotion() check them before they are used, and an element
 * without a usable position is left out or gets a shorter row instead of ending the export.
 */
#include "export/KvoExportText.h"

#include "export/ColladaFileHandler.h"

#include "config/ConfigFileHandler.h"
#include "defs/ElementTypes.h"
#include "elements/Element.h"
#include "elements/ElementBaseSection.h"
#include "elements/ElementFeature.h"
#include "elements/ElementRegistration.h"
#include "elements/ElementScan.h"
#include "elements/annotation/ElementHeightPoint.h"
#include "elements/vector/ElementVecPoint.h"
#include "elements/vector/ElementVectorizerGroup.h"
#include "files/AtomicFile.h"
#include "geometry/Motions.h"
#include "geometry/Poses.h"
#include "mesh/Mesh.h"
#include "util/Timing.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QMap>
#include <QSet>
#include <QStringList>

#include <algorithm>
#include <cmath>

namespace qvdefs {

namespace {

// Lines end in CR LF on every platform, because the text goes out as bytes and no text mode
// translates it.
const QByteArray kLineEnd("\r\n");
// Stands in for a result block that cannot be given. It holds a blank itself, so it fills two
// fields for a reader that splits rows at blanks.
const QString kNotComputed = QStringLiteral("not computed");

// A text file written through AtomicFile in blocks, so that big point lists
// need no second copy in memory. Nothing reaches the target before commit().
class TextOut
{
public:
    // Only stores the path; open() has to return true before the first text() or line().
    explicit TextOut(const QString &path) : m_file(path) {}

    // Logs the reason itself, so callers just return false.
    bool open()
    {
        if (m_file.open()) {
            return true;
        }
        qWarning().noquote() << QStringLiteral("Cannot open %1 for writing: %2").arg(m_file.targetPath(),
                                                                                        m_file.errorString());
        return false;
    }

    void text(const QString &s) { append(s.toUtf8()); }
    // The line end CR LF.
    void endLine() { append(kLineEnd); }
    void line(const QString &s)
    {
        text(s);
        endLine();
    }

    // The buffer usually still holds the tail of the text here, as append() writes only full
    // blocks. It must go to m_file before the commit, or the last lines would be lost; a short
    // table that never filled a block is written by this step alone.
    bool commit()
    {
        if (!m_buffer.isEmpty()) {
            m_file.write(m_buffer);
            m_buffer.clear();
        }
        if (!m_file.commit()) {
            qWarning().noquote() << QStringLiteral("Cannot write %1: %2").arg(m_file.targetPath(), m_file.errorString());
            return false;
        }
        return true;
    }

private:
    void append(const QByteArray &bytes)
    {
        m_buffer.append(bytes);
        // Flushes at 65536 bytes or more. The check comes after the append, so a block may exceed
        // that size by the last piece added, and a piece is never split.
        if (m_buffer.size() >= (1 << 16)) {
            m_file.write(m_buffer);
            m_buffer.clear();
        }
    }

    AtomicFile m_file;
    QByteArray m_buffer;
};

// A value that rounds to zero is written without a sign ("0.00000", never
// "-0.00000").
QString fixed(double value, int decimals)
{
    QString text = QString::number(value, 'f', decimals);
    // With the sign and the decimal point taken off, a zero consists of "0" characters only. For
    // -0.000001 and 5 decimals the text is "-0.00000": 8 characters, 6 zeros, and 8 - 1 - 1 = 6,
    // so the sign goes. "-0.00001" has 5 zeros and keeps it. With 0 decimals there is no point to
    // subtract: "-0" gives 2 - 1 - 0 = 1.
    if (text.startsWith(QLatin1Char('-')) && text.count(QLatin1Char('0')) == text.size() - 1 - (decimals > 0)) {
        text.remove(0, 1);
    }
    return text;
}

// The first three values of a matrix of at least three values.
bool xyzOf(const cv::Mat &m, double xyz[3])
{
    // total() counts elements, not channels, so a multi-channel matrix would pass the size test
    // and then be read wrongly; it is refused instead. On false, xyz is left as it was.
    if (m.empty() || m.total() < 3 || m.channels() != 1) {
        return false;
    }
    cv::Mat d;
    // Made one column of doubles first, so that rows, columns, float and integer matrices can all
    // be read with the same at<double>(k).
    m.reshape(1, static_cast<int>(m.total())).convertTo(d, CV_64F);
    for (int k = 0; k < 3; ++k) {
        xyz[k] = d.at<double>(k);
    }
    return true;
}

// Tests the size only, not whether the matrix is a rigid motion. An empty matrix has no rows and
// fails, which is how "no pose" is recognised in the rows below.
bool isMotion(const cv::Mat_<double> &m)
{
    return m.rows == 4 && m.cols == 4;
}

// M x (x, y, z, w), first three components.
void transform(const cv::Mat_<double> &m, const double v[4], double out[3])
{
    // There is no division by the fourth component. With w = 1 the translation in column 3 is
    // added; with w = 0 it drops out and only the upper left 3x3 part acts, which is what the
    // residuals in featureRow() need.
    for (int r = 0; r < 3; ++r) {
        out[r] = m(r, 0) * v[0] + m(r, 1) * v[1] + m(r, 2) * v[2] + m(r, 3) * v[3];
    }
}

// "<folder of path, absolute>/<name without its last suffix><suffix>".
QString besideWithSuffix(const QString &path, const QString &suffix)
{
    // Only the last suffix is replaced: "/p/a.b.vec" with ".xyz" becomes "/p/a.b.xyz".
    const QFileInfo info(path);
    return info.absolutePath() + QLatin1Char('/') + info.completeBaseName() + suffix;
}

// A name as one blank-free word: surrounding white space removed, every
// blank made "_".
QString trimmedWord(const QString &name)
{
    // " Scan 01 " becomes "Scan_01". Each inner blank gives its own "_", and an inner tab stays.
    QString word = name.trimmed();
    word.replace(QLatin1Char(' '), QLatin1Char('_'));
    return word;
}

// The export transform of a vector group: its section's forced projection
// times the inverse of the group's element matrix. Null section: the group
// does not lie on a sheet. A matrix that is not 4x4 counts as the identity.
std::shared_ptr<ElementBaseSection> groupTransform(const std::shared_ptr<ElementVectorizerGroup> &group,
                                                   cv::Mat_<double> &t, const char *writer)
{
    // Callers rely on this test: they use group without a check of their own once a section has
    // come back. On a null return t is not set.
    if (!group) {
        return nullptr;
    }
    auto section = std::dynamic_pointer_cast<ElementBaseSection>(group->getParent());
    if (!section) {
        qWarning().noquote() << QStringLiteral("%1: the vector group does not lie on a section or layout")
                                  .arg(QLatin1String(writer));
        return nullptr;
    }
    const cv::Mat_<double> lives = group->getLivesProjM();
    const cv::Mat_<double> inverse =
        isMotion(lives) ? cv::getInverseMotion(lives, false) : cv::Mat_<double>::eye(4, 4);
    cv::Mat_<double> projection = section->getForceProjectionM(group->getForceProjection());
    if (!isMotion(projection)) {
        projection = cv::Mat_<double>::eye(4, 4);
    }
    // The order matters: the inverse of the element matrix acts on the point first, the projection
    // of the section after it.
    t = projection * inverse;
    return section;
}

// T x position of a vector point; false when it has fewer than three values.
bool mappedPoint(const cv::Mat_<double> &t, const std::shared_ptr<Element> &element, double out[3])
{
    const auto point = std::dynamic_pointer_cast<ElementVecPoint>(element);
    double p[4] = {0.0, 0.0, 0.0, 1.0};
    // p has four values, but xyzOf() fills only the first three, so w keeps its preset 1 unless
    // the position brings a fourth value of its own.
    if (!point || !xyzOf(point->getPosition(), p)) {
        return false;
    }
    const cv::Mat position = point->getPosition();
    if (position.total() >= 4) {
        cv::Mat d;
        position.reshape(1, static_cast<int>(position.total())).convertTo(d, CV_64F);
        p[3] = d.at<double>(3);
    }
    transform(t, p, out);
    return true;
}

// Every vector point below root at any depth, each once, breadth first.
QList<std::shared_ptr<Element>> pointsBelow(const std::shared_ptr<Element> &root)
{
    // The queue grows while the loop walks through it, which is why size() is read again on each
    // pass. The root counts as seen from the start, so a link back to it or a child reachable on
    // two paths neither repeats a point nor makes the loop endless.
    QList<std::shared_ptr<Element>> points;
    QSet<const Element *> seen{root.get()};
    QList<std::shared_ptr<Element>> queue = root->getChildList();
    for (int i = 0; i < queue.size(); ++i) {
        // A copy, not a reference: the append at the end of the pass may move the list's storage.
        const std::shared_ptr<Element> element = queue[i];
        if (!element || seen.contains(element.get())) {
            continue;
        }
        seen.insert(element.get());
        if (element->getType() == TYPE_VECPOINT) {
            points.append(element);
        }
        queue.append(element->getChildList());
    }
    return points;
}

// The position of a height point; false (logged) when it has none.
bool heightPointPosition(const std::shared_ptr<ElementHeightPoint> &point, double xyz[3], const char *writer)
{
    // Accepts a null point, which is logged as "(none)" and refused like one without coordinates.
    if (point && xyzOf(point->getPoint3d(), xyz)) {
        return true;
    }
    qWarning().noquote() << QStringLiteral("%1: height point %2 has no position and is left out")
                              .arg(QLatin1String(writer), point ? point->getName() : QStringLiteral("(none)"));
    return false;
}

// ---- registration text ----

// The six standard deviations of a covariance of at least 6x6, else empty.
bool poseDeviations(const cv::Mat_<double> &covariance, double sd[6])
{
    // The diagonal holds the variances in the order of the pose, three of the position and three
    // of the angles. A variance of 0.000004 gives a deviation of 0.002. When the matrix is too
    // small sd stays unset and must not be read.
    if (covariance.rows < 6 || covariance.cols < 6) {
        return false;
    }
    for (int i = 0; i < 6; ++i) {
        sd[i] = std::sqrt(covariance(i, i));
    }
    return true;
}

// The first n values of a residual matrix; false when it holds fewer.
bool residualValues(const cv::Mat_<double> &residual, int n, double *out)
{
    // Also reads the four coefficients of a plane's position in planeRow(), not residuals alone.
    if (residual.empty() || static_cast<int>(residual.total()) < n) {
        return false;
    }
    for (int i = 0; i < n; ++i) {
        out[i] = residual(i);
    }
    return true;
}

// Both conditions count: a feature with the used and the disabled bit set is not used, and its row
// then ends without any residual fields.
bool isUsed(int status)
{
    return (status & ElementFeature::STATUS_USED) && !(status & ElementFeature::STATUS_DISABLED);
}

// Writes the rows of the registration report into a TextOut it only refers to, which must be open
// and outlive it. Fields are told apart by their place alone, each followed by a blank, so the
// order of the calls in a row method has to match the heading that writeRegistrationTXT() puts
// above the table.
class RegistrationText
{
public:
    explicit RegistrationText(TextOut &out) : m_out(out) {}

    // One value followed by a blank.
    void value(double v, int decimals) { m_out.text(fixed(v, decimals) + QLatin1Char(' ')); }
    void word(const QString &w) { m_out.text(w + QLatin1Char(' ')); }
    void notComputed() { word(kNotComputed); }

    // A scan that is not registered, is disabled or has no 4x4 motion still gets a row, with ID
    // and name only. The deviations follow only when the covariance is large enough, so a row
    // holds 2, 8 or 14 fields.
    void scanRow(const std::shared_ptr<ElementScan> &scan)
    {
        m_out.text(QString::number(scan->getScanID()) + QLatin1Char(' '));
        word(trimmedWord(scan->getName()));
        const int status = scan->getRegStatus();
        const cv::Mat_<double> m = scan->getMotion();
        if ((status & ElementScan::REG_REGISTERED) && !(status & ElementScan::REG_DISABLED) && isMotion(m)) {
            const cv::Mat pose = cv::Motion2Pose(m, false);
            for (int i = 0; i < 3; ++i) {
                value(pose.at<double>(i), 5);
            }
            for (int i = 3; i < 6; ++i) {
                // The pose carries its angles in radians; they are turned into the degrees of the
                // heading. They get more decimals than the coordinates because a small angle moves
                // distant points noticeably: at 100 m, 0.00001 degrees is already about 0.02 mm.
                value(meter2Unit(pose.at<double>(i), UNIT_DEGREE, 1), 10);
            }
            double sd[6];
            if (poseDeviations(scan->getMotionCovariance(), sd)) {
                for (int i = 0; i < 3; ++i) {
                    value(sd[i], 6);
                }
                for (int i = 3; i < 6; ++i) {
                    value(meter2Unit(sd[i], UNIT_DEGREE, 1), 11);
                }
            }
        }
        m_out.endLine();
    }

    // The row runs from the scan's own frame to the common one: position moved by the scan's
    // motion, length of the residual, residual turned into the common frame, residual in the
    // scan's frame, and last the adjusted position. Without a motion or a position the coordinates
    // are left out with no filler, while residual parts that need them read "not computed".
    void featureRow(const std::shared_ptr<ElementFeature> &feature)
    {
        static const QMap<int, QString> words{{TYPE_SPHERE, QStringLiteral("Sphere")},
                                              {TYPE_TARGET, QStringLiteral("Target")},
                                              {TYPE_POINT, QStringLiteral(" Point")}};
        const auto scan = std::dynamic_pointer_cast<ElementScan>(feature->getParent());
        const cv::Mat_<double> m = scan ? scan->getMotion() : cv::Mat_<double>();
        const bool posed = isMotion(m);
        // The type word is six characters wide, hence the leading blank of " Point". A type that
        // is not in the map is written as its number, padded to the same width.
        word(words.value(feature->getType(), QStringLiteral("%1").arg(feature->getType(), 6)));
        word(feature->getName());
        word(scan ? scan->getName() : QString());

        double p[4] = {0.0, 0.0, 0.0, 1.0};
        const bool located = xyzOf(feature->getPosition(), p);
        if (posed && located) {
            double q[3];
            transform(m, p, q);
            for (const double v : q) {
                value(v, 5);
            }
        }
        if (isUsed(feature->getStatus())) {
            // The fourth value stays 0, so transform() turns the residual without shifting it. For
            // r = (0.003, 0.004, 0) the length is 0.005, and a motion that turns by 90 degrees
            // about Z gives (-0.004, 0.003, 0), whatever its translation.
            double r[4] = {0.0, 0.0, 0.0, 0.0};
            if (!residualValues(feature->getResidual(), 3, r)) {
                notComputed();
            } else {
                value(std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]), 5);
                if (posed) {
                    double q[3];
                    transform(m, r, q);
                    for (const double v : q) {
                        value(v, 5);
                    }
                } else {
                    notComputed();
                }
                for (int i = 0; i < 3; ++i) {
                    value(r[i], 5);
                }
                if (posed && located) {
                    // The residual is added in the scan's frame, before the motion, and w is 1
                    // again because this is a point. Adding r after the transformation would mix
                    // the two frames.
                    const double adjusted[4] = {p[0] + r[0], p[1] + r[1], p[2] + r[2], 1.0};
                    double q[3];
                    transform(m, adjusted, q);
                    for (const double v : q) {
                        value(v, 5);
                    }
                } else {
                    notComputed();
                }
            }
        }
        m_out.endLine();
    }

    // A plane has four coefficients instead of a point, so its row differs from the heading of the
    // feature table: four turned coefficients, then, for a used plane, the four turned values of
    // its residual, without a length or an adjusted plane. Without a motion the coefficients are
    // left out and the residual reads "not computed".
    void planeRow(const std::shared_ptr<ElementFeature> &plane)
    {
        const auto scan = std::dynamic_pointer_cast<ElementScan>(plane->getParent());
        const cv::Mat_<double> m = scan ? scan->getMotion() : cv::Mat_<double>();
        const bool posed = isMotion(m);
        // Planes turn with the inverse transposed motion.
        const cv::Mat_<double> turn = posed ? cv::Mat_<double>(cv::getInverseMotion(m, false).t()) : cv::Mat_<double>();
        word(QStringLiteral(" Plane"));
        word(plane->getName());
        word(scan ? scan->getName() : QString());
        double c[4];
        if (posed && residualValues(plane->getPosition(), 4, c)) {
            writeTurned(turn, c);
        }
        if (isUsed(plane->getStatus())) {
            double q[4];
            if (posed && residualValues(plane->getResidual(), 4, q)) {
                writeTurned(turn, q);
            } else {
                notComputed();
            }
        }
        m_out.endLine();
    }

    // Geodetic points hang directly below the registration and have no scan, so no motion is
    // applied. That leaves one residual block instead of two and no scan name, which is why these
    // rows have a heading of their own.
    void geodeticRow(const std::shared_ptr<ElementFeature> &point)
    {
        word(QStringLiteral("Geodetic"));
        word(point->getName());
        double p[3];
        const bool located = xyzOf(point->getPosition(), p);
        if (located) {
            for (const double v : p) {
                value(v, 5);
            }
        }
        if (isUsed(point->getStatus())) {
            double r[3];
            if (!residualValues(point->getResidual(), 3, r)) {
                notComputed();
            } else {
                value(std::sqrt(r[0] * r[0] + r[1] * r[1] + r[2] * r[2]), 5);
                for (const double v : r) {
                    value(v, 5);
                }
                if (located) {
                    for (int i = 0; i < 3; ++i) {
                        value(p[i] + r[i], 5);
                    }
                } else {
                    notComputed();
                }
            }
        }
        m_out.endLine();
    }

private:
    // Uses all four rows, unlike transform(), since the fourth coefficient of a plane changes with
    // the translation. For a motion that lifts by 2 along Z, the plane (0, 0, 1, -5), which is z =
    // 5, becomes (0, 0, 1, -7), which is z = 7.
    void writeTurned(const cv::Mat_<double> &turn, const double v[4])
    {
        for (int r = 0; r < 4; ++r) {
            value(turn(r, 0) * v[0] + turn(r, 1) * v[1] + turn(r, 2) * v[2] + turn(r, 3) * v[3], 5);
        }
    }

    TextOut &m_out;
};

// Children of one element type, cast to T, in the order getChildren() gives them. A child that is
// null or no T is dropped, and one listed twice is kept at its first place only. The parent must
// not be null.
template <typename T>
QList<std::shared_ptr<T>> childrenAs(const std::shared_ptr<Element> &parent, int type, bool recursive)
{
    QList<std::shared_ptr<T>> result;
    QSet<const Element *> seen;
    for (const std::shared_ptr<Element> &child : parent->getChildren(type, recursive)) {
        auto typed = std::dynamic_pointer_cast<T>(child);
        if (typed && !seen.contains(child.get())) {
            seen.insert(child.get());
            result.append(typed);
        }
    }
    return result;
}

} // namespace

// The list is taken by value, so removing and sorting leave the caller's list alone. Points
// without a position are skipped with a warning and do not make the result false.
bool writeHP2File(const QString &file, QList<std::shared_ptr<ElementHeightPoint>> points, bool writeName,
                  bool writeNumber, UNITS unit)
{
    if (points.isEmpty()) {
        return false;
    }
    // The configured number of decimals is held within 0 to 15: a setting of 20 writes 15, a
    // negative one writes none.
    const int precision = static_cast<int>(
        qBound<qint64>(0, ConfigFileHandler::getInstance()->getLong(QStringLiteral("Point3DPrecision"), 4), 15));
    // Has to come before the sort, whose comparison reads the number of both points unchecked.
    points.removeAll(nullptr);
    // Stable, so points with the same number keep the order of the list.
    std::stable_sort(points.begin(), points.end(),
                     [](const std::shared_ptr<ElementHeightPoint> &a, const std::shared_ptr<ElementHeightPoint> &b) {
                         return a->getNumber() < b->getNumber();
                     });
    TextOut out(file);
    if (!out.open()) {
        return false;
    }
    for (const auto &point : points) {
        double p[3];
        if (!heightPointPosition(point, p, "writeHP2File")) {
            continue;
        }
        QString line;
        if (writeName) {
            line += point->getName() + QLatin1Char(' ');
        }
        if (writeNumber) {
            line += QString::number(point->getNumber()) + QLatin1Char(' ');
        }
        line += fixed(meter2Unit(p[0], unit, 1), precision) + QLatin1Char(' ') +
                fixed(meter2Unit(p[1], unit, 1), precision) + QLatin1Char(' ') +
                fixed(meter2Unit(p[2], unit, 1), precision);
        out.line(line);
    }
    return out.commit();
}

// Draws each height point as a flat cross in the plane of its own height and puts the crosses into
// one mesh, one part per point. Null entries need no removal here, as heightPointPosition()
// refuses them.
bool writeHP2DAE(const QString &file, QList<std::shared_ptr<ElementHeightPoint>> points, UNITS unit)
{
    // The scene keeps metres, whatever unit the page chose.
    Q_UNUSED(unit);
    if (points.isEmpty()) {
        return false;
    }
    AssImpExporter exporter(file);
    const double s = ConfigFileHandler::getInstance()->getDouble(QStringLiteral("ColladaHeightPointMarkerSize"), 0.2);
    auto mesh = std::make_shared<Mesh>();
    const int n = points.size();
    for (int i = 0; i < n; ++i) {
        qDebug().noquote() << QStringLiteral("Write HP: %1 of %2").arg(i).arg(n);
        double c[3];
        if (!heightPointPosition(points[i], c, "writeHP2DAE")) {
            continue;
        }
        // s is the reach of a blade from the point, so the marker is 2s wide. For the point (10,
        // 20) and s = 0.2 the right blade has the corners (10, 20), (10.2, 20.1) and (10.2, 19.9).
        const double x = c[0], y = c[1], z = c[2];
        const double corners[9][2] = {{x, y},
                                      {x + s, y + s / 2},
                                      {x + s, y - s / 2},
                                      {x - s, y - s / 2},
                                      {x - s, y + s / 2},
                                      {x - s / 2, y + s},
                                      {x + s / 2, y + s},
                                      {x - s / 2, y - s},
                                      {x + s / 2, y - s}};
        QList<cv::Mat_<double>> vertices;
        for (const auto &corner : corners) {
            vertices.append((cv::Mat_<double>(4, 1) << corner[0], corner[1], z, 1.0));
        }
        // One blade to the right, left, up and down, all meeting at P0.
        static const int blades[4][3] = {{0, 1, 2}, {0, 3, 4}, {0, 5, 6}, {0, 7, 8}};
        QList<std::shared_ptr<Triangle>> triangles;
        for (const auto &blade : blades) {
            auto triangle = std::make_shared<Triangle>();
            triangle->p1 = vertices[blade[0]];
            triangle->p2 = vertices[blade[1]];
            triangle->p3 = vertices[blade[2]];
            // The ids count within the vertices of this part, not of the whole mesh, so they start
            // at 0 again for each point.
            std::copy(std::begin(blade), std::end(blade), triangle->vertexIds);
            triangle->updateSideLengths();
            triangles.append(triangle);
        }
        // The five lists run in parallel, one entry per part. They are filled together and only
        // after the position test, so a skipped point leaves no gap in one of them.
        mesh->partVertices.append(vertices);
        mesh->partTriangles.append(triangles);
        mesh->partMotions.append(cv::Mat_<double>::eye(4, 4));
        mesh->tileColumns.append(0);
        mesh->tileRows.append(0);
    }
    if (mesh->partTriangles.isEmpty()) {
        qWarning().noquote() << QStringLiteral("writeHP2DAE: no height point with a position, nothing written");
        return false;
    }
    qDebug().noquote() << QStringLiteral("Height_Points");
    exporter.writeTriMesh("Height_Points", mesh, nullptr);
    return exporter.saveExportFile();
}

// Takes the lines directly below the group and the first two points of each; further points of a
// line are ignored. Coordinates go through the group transform but are not converted to the
// group's CAD unit, unlike in the XYZ writer.
bool writeVectorizerGroupData2DAE(std::shared_ptr<ElementVectorizerGroup> group)
{
    cv::Mat_<double> t;
    if (!groupTransform(group, t, "writeVectorizerGroupData2DAE")) {
        return false;
    }
    QList<cv::Mat> segments;
    for (const std::shared_ptr<Element> &line : group->getChildren(TYPE_VECLINE, false)) {
        const QList<std::shared_ptr<Element>> ends = line->getChildren(TYPE_VECPOINT, false);
        double a[3], b[3];
        // The size is tested first, because ends[0] and ends[1] may be read only when both exist.
        if (ends.size() < 2 || !mappedPoint(t, ends[0], a) || !mappedPoint(t, ends[1], b)) {
            continue;
        }
        // Start and end are appended as a pair, so the list has an even length and entries 2i and
        // 2i + 1 belong to one line. Skipping happens before this step and never leaves half a
        // pair.
        segments << cv::Mat((cv::Mat_<double>(3, 1) << a[0], a[1], a[2]))
                 << cv::Mat((cv::Mat_<double>(3, 1) << b[0], b[1], b[2]));
    }
    if (segments.isEmpty()) {
        qWarning().noquote() << QStringLiteral("writeVectorizerGroupData2DAE: no line with two points, nothing written");
        return false;
    }
    // An old scene is removed first; one that cannot be removed stays and
    // the new scene goes beside it.
    const QFileInfo output(group->getOutputFile());
    const QString base = output.absolutePath() + QLatin1Char('/') + output.completeBaseName();
    QString target = base + QStringLiteral(".dae");
    // The exporter is created only after this choice, since it is given its target file on
    // construction.
    if (QFileInfo::exists(target) && !QFile::remove(target)) {
        target = base + QStringLiteral("(replace).dae");
        qWarning().noquote() << QStringLiteral("Cannot remove the old scene, writing ") + target;
    }
    AssImpExporter exporter(target);
    if (!exporter.writeLines("Vectorizer_1", segments)) {
        return false;
    }
    return exporter.saveExportFile();
}

// Unlike the scene of the lines, this takes vector points at any depth below the group, whatever
// element holds them. The file goes beside the group's output file and uses the group's CAD unit.
bool writeVectorizerGroupDataXYZ(std::shared_ptr<ElementVectorizerGroup> group)
{
    cv::Mat_<double> t;
    if (!groupTransform(group, t, "writeVectorizerGroupDataXYZ")) {
        return false;
    }
    const QList<std::shared_ptr<Element>> points = pointsBelow(group);
    if (points.isEmpty()) {
        qWarning().noquote() << QStringLiteral("writeVectorizerGroupDataXYZ: the vector group has no points");
        return false;
    }
    const auto unit = static_cast<UNITS>(group->getCadUnit());
    TextOut out(besideWithSuffix(group->getOutputFile(), QStringLiteral(".xyz")));
    if (!out.open()) {
        return false;
    }
    for (const std::shared_ptr<Element> &point : points) {
        double q[3];
        if (!mappedPoint(t, point, q)) {
            qDebug().noquote() << QStringLiteral("writeVectorizerGroupDataXYZ: a point without a position is left out");
            continue;
        }
        out.line(fixed(meter2Unit(q[0], unit, 1), 4) + QLatin1Char(' ') + fixed(meter2Unit(q[1], unit, 1), 4) +
                 QLatin1Char(' ') + fixed(meter2Unit(q[2], unit, 1), 4));
    }
    return out.commit();
}

// Writes three tables in turn: scans, features with planes, and geodetic points if there are any.
// Headings and empty lines are part of the format. A registration without scans still gives a file
// with the first two headings.
bool writeRegistrationTXT(std::shared_ptr<ElementRegistration> registration)
{
    TicTocHelper timer(QStringLiteral("qvdefs::writeRegistrationTXT"));
    if (!registration || registration->getOutputFile().isEmpty()) {
        qWarning().noquote() << QStringLiteral("writeRegistrationTXT: the registration has no report file");
        return false;
    }
    TextOut out(besideWithSuffix(registration->getOutputFile(), QStringLiteral(".txt")));
    if (!out.open()) {
        return false;
    }
    RegistrationText text(out);

    out.line(QStringLiteral("ID Scan X[m] Y[m] Z[m] Omega[°] Phi[°] Kappa[°] S_X[m] S_Y[m] S_Z[m] S_Omega[°] "
                            "S_Phi[°] S_Kappa[°]"));
    out.endLine();
    // Collected during the pass over the scans and written after it, because the feature table
    // follows the complete scan table. With scans A and B the order is A's spheres, targets and
    // points, then B's, and after them the planes of A and of B.
    QList<std::shared_ptr<ElementFeature>> features;
    QList<std::shared_ptr<ElementFeature>> planes;
    for (const auto &scan : childrenAs<ElementScan>(registration, TYPE_SCAN, true)) {
        text.scanRow(scan);
        for (const int type : {TYPE_SPHERE, TYPE_TARGET, TYPE_POINT}) {
            features += childrenAs<ElementFeature>(scan, type, false);
        }
        planes += childrenAs<ElementFeature>(scan, TYPE_PLANE, false);
    }

    out.endLine();
    out.endLine();
    out.line(QStringLiteral("Type Name Scan X[m] Y[m] Z[m] R_d[m] R_X[m] R_Y[m] R_Z[m] R_X'[m] R_Y'[m] R_Z'[m] "
                            "X~[m] Y~[m] Z~[m] "));
    out.endLine();
    for (const auto &feature : features) {
        text.featureRow(feature);
    }
    for (const auto &plane : planes) {
        text.planeRow(plane);
    }

    const auto geodetics = childrenAs<ElementFeature>(registration, TYPE_GEODETIC, false);
    if (!geodetics.isEmpty()) {
        out.endLine();
        out.endLine();
        out.line(QStringLiteral("Type Name X[m] Y[m] Z[m] R_d[m] R_X[m] R_Y[m] R_Z[m] X~[m] Y~[m] Z~[m] "));
        out.endLine();
        for (const auto &point : geodetics) {
            text.geodeticRow(point);
        }
    }
    return out.commit();
}

// Writes one row per scan: name, position in the chosen unit with 4 decimals, angles always in
// degrees with 5. The registration status is not looked at, so unlike in scanRow() an unregistered
// or disabled scan is written with whatever motion it has.
bool writeScanPositionsTXT(const QString &file, QList<std::shared_ptr<Element>> elements, UNITS unit)
{
    if (elements.isEmpty()) {
        return false;
    }
    TextOut out(file);
    if (!out.open()) {
        return false;
    }
    for (const std::shared_ptr<Element> &element : elements) {
        const auto scan = std::dynamic_pointer_cast<ElementScan>(element);
        // A null entry fails the cast, so the type is asked only of an element that exists. Other
        // element types in the list are skipped silently.
        if (!scan || element->getType() != TYPE_SCAN) {
            continue;
        }
        cv::Mat_<double> m = scan->getMotion();
        // A scan without a motion is taken to lie at the origin, and its row shows zeros instead
        // of being left out.
        if (m.empty()) {
            m = cv::Mat_<double>::eye(4, 4);
        } else if (!isMotion(m)) {
            qDebug().noquote() << QStringLiteral("writeScanPositionsTXT: the pose of %1 is not 4x4, written as the "
                                                 "identity")
                                      .arg(scan->getName());
            m = cv::Mat_<double>::eye(4, 4);
        }
        const cv::Mat pose = cv::Motion2Pose(m, false);
        QStringList fields{trimmedWord(scan->getName())};
        for (int i = 0; i < 3; ++i) {
            fields << fixed(meter2Unit(pose.at<double>(i), unit, 1), 4);
        }
        for (int i = 3; i < 6; ++i) {
            fields << fixed(meter2Unit(pose.at<double>(i), UNIT_DEGREE, 1), 5);
        }
        out.line(fields.join(QLatin1Char(' ')));
    }
    return out.commit();
}

// The list is a copy, so the caller's order is kept. Precision is limited to 0 to 15 decimals as
// for the height points.
bool writeCoordinates(const QString &file, QList<std::shared_ptr<ElementFeature>> points, int precision, UNITS unit)
{
    if (points.isEmpty()) {
        return false;
    }
    precision = qBound(0, precision, 15);
    points.removeAll(nullptr);
    // By name; among equal names the later point of the list first.
    std::reverse(points.begin(), points.end());
    // The reversal before and the stability of this sort work together: the list A(1), B, A(2) is
    // reversed to A(2), B, A(1) and sorted to A(2), A(1), B. An unstable sort would lose that
    // order. Names compare as text, so "P10" comes before "P2".
    std::stable_sort(points.begin(), points.end(),
                     [](const std::shared_ptr<ElementFeature> &a, const std::shared_ptr<ElementFeature> &b) {
                         return a->getName() < b->getName();
                     });
    const QString lower = file.toLower();
    // The suffix decides about the name column, in any case of letters: "points.TXT" has names,
    // "points.xyz" has coordinates only.
    const bool named = lower.endsWith(QLatin1String(".txt")) || lower.endsWith(QLatin1String(".cor"));
    TextOut out(file);
    if (!out.open()) {
        return false;
    }
    for (const auto &point : points) {
        double p[3];
        bool located = false;
        try {
            // An OpenCV error for one point is logged and leaves located false, so that point is
            // skipped and the rest is still written. Other exceptions pass through.
            located = xyzOf(point->getGlobalPosition(), p);
        } catch (const cv::Exception &e) {
            qDebug().noquote() << QStringLiteral("writeCoordinates: ") + QString::fromStdString(e.what());
        }
        if (!located) {
            qDebug().noquote() << QStringLiteral("writeCoordinates: %1 has no position and is left out")
                                      .arg(point->getName());
            continue;
        }
        QString line;
        if (named) {
            QString name = point->getName();
            // Blanks and tabs would split the name into several fields and shift the coordinates.
            // The name is not trimmed, so a leading blank becomes "_" as well.
            name.replace(QLatin1Char(' '), QLatin1Char('_')).replace(QLatin1Char('\t'), QLatin1Char('_'));
            line = name + QLatin1Char(' ');
        }
        line += fixed(meter2Unit(p[0], unit, 1), precision) + QLatin1Char(' ') +
                fixed(meter2Unit(p[1], unit, 1), precision) + QLatin1Char(' ') +
                fixed(meter2Unit(p[2], unit, 1), precision);
        out.line(line);
    }
    return out.commit();
}

} // namespace qvdefs

// Layout-file node of a vectorizer group: the whole drawing in project
// coordinates, points written once and referred to by number.
#include "elements/vector/ElementVectorizerGroup.h"

#include "defs/ElementTypes.h"

#include "config/ConfigFileHandler.h"
#include "curves/Curve.h"
#include "defs/Constants.h"
#include "defs/EnumTexts.h"
#include "defs/Units.h"
#include "elements/ElementFactory.h"
#include "elements/annotation/SheetFrame.h"
#include "elements/vector/ElementVecCurve.h"
#include "elements/vector/ElementVecLine.h"
#include "elements/vector/ElementVecPoint.h"
#include "files/FileSystemHelpers.h"
#include "files/XmlFiles.h"
#include "geometry/Motions.h"
#include "matrix/MatText.h"
#include "util/Crc32.h"

#include <QDebug>
#include <QHash>
#include <QVector>

#include <vector>

namespace {

// Entered in the colour map for a layer of a read drawing that has no colour there yet.
const char *const kNewLayerColor = "#c0ff00ff";

// A missing or unreadable uuid attribute gives a null id; a fresh one takes its place, so elements
// read without an id do not share the null one.
QUuid uuidOf(const QDomElement &e)
{
    const QUuid uuid(e.attribute(QStringLiteral("uuid")));
    return uuid.isNull() ? QUuid::createUuid() : uuid;
}

} // namespace

namespace {

// The drawing as the layout node holds it, handed to a sink in node order:
// every distinct point with its number (by identity, so points with equal ids
// stay apart and every line keeps its own points), then the lines and curves
// in groups of one CAD layer each. Lines without both points are skipped.
template <class Sink>
void walkDrawing(const ElementVectorizerGroup &group, Sink &sink)
{
    // Both sinks are driven from this one walk, so the checksum sees the same elements, numbers
    // and order as the written node. A sink gets all points first, then a group call before the
    // lines and curves of that layer; DomDrawingSink depends on that order.
    const QList<std::shared_ptr<ElementVecPoint>> points = group.collectPoints({});
    QHash<const ElementVecPoint *, qint32> numbers;
    numbers.reserve(points.size());
    for (const auto &point : points) {
        const cv::Mat position = point->getPosition();
        // The positions sheetframe::asColumn4 takes: 3 or 4 values.
        const size_t n = position.total();
        // A skipped point gets no number, so lines that end in it are left out below and curves
        // lose it from their list.
        if (position.empty() || position.channels() != 1 || (n != 3 && n != 4)) {
            qDebug().nospace().noquote() << "ElementVectorizerGroup::toDomElement: point without position skipped";
            continue;
        }
        // Numbers start at 1 and have no gaps, even after a skipped point. That leaves 0 free to
        // mean "no such point" in numberOf.
        const qint32 number = qint32(numbers.size() + 1);
        numbers.insert(point.get(), number);
        sink.point(*point, number, position);
    }

    // The lines (as lines() lists them) with the numbers of their two points.
    struct NumberedLine
    {
        const ElementVecLine *line;
        qint32 first;
        qint32 second;
    };
    const auto numberOf = [&numbers](const ElementVecLine &line, int index) {
        // Reads the line's first two children directly; a missing child, one that is no point and
        // a point without a number all give 0.
        const auto &ends = line.getChildList();
        const auto *point = index < ends.size() ? dynamic_cast<const ElementVecPoint *>(ends[index].get()) : nullptr;
        return point ? numbers.value(point, 0) : 0;
    };
    std::vector<NumberedLine> remainingLines;
    remainingLines.reserve(size_t(group.getChildList().size()));
    for (const auto &child : group.getChildList()) {
        if (!child || child->getType() != qvdefs::TYPE_VECLINE) {
            continue;
        }
        const auto *line = dynamic_cast<const ElementVecLine *>(child.get());
        if (!line) {
            continue;
        }
        const qint32 first = numberOf(*line, 0);
        const qint32 second = numberOf(*line, 1);
        if (first == 0 || second == 0) {
            qDebug().nospace().noquote() << "ElementVectorizerGroup::toDomElement: line " << line->getUuid().toString()
                                         << " without both points skipped";
            continue;
        }
        remainingLines.push_back({line, first, second});
    }
    std::vector<const ElementVecCurve *> remainingCurves;
    for (const auto &child : group.getChildList()) {
        if (child && child->getType() == qvdefs::TYPE_VECCURVE) {
            if (const auto *curve = dynamic_cast<const ElementVecCurve *>(child.get())) {
                remainingCurves.push_back(curve);
            }
        }
    }

    // One group per layer, the layer of the first line left (or curve, when
    // no line is left); its lines and curves from the last one to the first.
    std::vector<NumberedLine> otherLines;
    std::vector<const ElementVecCurve *> otherCurves;
    QVector<qint32> curveNumbers;
    // Each pass takes out at least the front element, whose layer it uses, so the loop ends. With
    // lines L1 to L4 on layers A, B, A, B the first pass writes group A with L3, L1 and the second
    // group B with L4, L2. Curves on a layer go into the same group as its lines; layers that have
    // only curves come last.
    while (!remainingLines.empty() || !remainingCurves.empty()) {
        const QString layer =
            !remainingLines.empty() ? remainingLines.front().line->getCadLayer() : remainingCurves.front()->getCadLayer();
        sink.group(layer);
        otherLines.clear();
        for (auto it = remainingLines.rbegin(); it != remainingLines.rend(); ++it) {
            if (it->line->getCadLayer() == layer) {
                sink.line(*it->line, it->first, it->second);
            } else {
                otherLines.push_back(*it);
            }
        }
        // The backward scan collected the other lines in reverse. Turning them round restores
        // child order, on which both the choice of the next layer and the last-to-first output
        // rest.
        remainingLines.assign(otherLines.rbegin(), otherLines.rend());
        otherCurves.clear();
        for (auto it = remainingCurves.rbegin(); it != remainingCurves.rend(); ++it) {
            const ElementVecCurve &curve = **it;
            if (curve.getCadLayer() != layer) {
                otherCurves.push_back(*it);
                continue;
            }
            const std::shared_ptr<Curve> object = curve.getCurve();
            // A curve without a curve object is given kind 3, the same entry DomDrawingSink::curve
            // falls back to for a kind outside the name table.
            const int kind = object ? object->getType() : 3;
            curveNumbers.clear();
            for (const auto &point : curve.points()) {
                const auto found = numbers.constFind(point.get());
                if (found != numbers.constEnd()) {
                    curveNumbers.append(found.value());
                }
            }
            sink.curve(curve, kind, curveNumbers);
        }
        remainingCurves.assign(otherCurves.rbegin(), otherCurves.rend());
    }
}

// Builds the Geometry node's children.
struct DomDrawingSink
{
    // Holds references to the caller's document, node and matrix, so it must not outlive the call
    // that makes it. The variable current is the group opened last and is null until the first
    // group call; lines and curves are appended to it.
    QDomDocument &document;
    QDomElement &geometry;
    const cv::Mat_<double> &toProject;
    QDomElement current;

    void point(const ElementVecPoint &point, qint32 number, const cv::Mat &position)
    {
        QDomElement e = document.createElement(QStringLiteral("Point3d"));
        e.setAttribute(QStringLiteral("id"), number);
        e.setAttribute(QStringLiteral("uuid"), point.getUuid().toString());
        const cv::Mat_<double> column = sheetframe::asColumn4(position);
        // The stored position is in the sheet frame, the text in project coordinates. If the
        // sheet's projection shifts x by 10, a stored x of 12 is written as 2, and fromDomElement
        // turns it back into 12.
        e.appendChild(document.createTextNode(cv::mat2QString(cv::Mat(toProject * column))));
        geometry.appendChild(e);
    }
    void group(const QString &layer)
    {
        current = document.createElement(QStringLiteral("Group"));
        current.setAttribute(QStringLiteral("name"), layer);
        geometry.appendChild(current);
    }
    void line(const ElementVecLine &line, qint32 first, qint32 second)
    {
        QDomElement e = document.createElement(QStringLiteral("Line"));
        e.setAttribute(QStringLiteral("uuid"), line.getUuid().toString());
        e.setAttribute(QStringLiteral("pref1"), first);
        e.setAttribute(QStringLiteral("pref2"), second);
        current.appendChild(e);
    }
    void curve(const ElementVecCurve &curve, int kind, const QVector<qint32> &pointNumbers)
    {
        QDomElement e = document.createElement(QStringLiteral("Curve"));
        e.setAttribute(QStringLiteral("uuid"), curve.getUuid().toString());
        e.setAttribute(QStringLiteral("curvetype"), qvdefs::CurveTypeNames.value(kind, qvdefs::CurveTypeNames.at(3)));
        e.setAttribute(QStringLiteral("controls"), QStringLiteral("auto"));
        QString text;
        for (const qint32 number : pointNumbers) {
            // Numbers parted by single blanks, such as "3 7 9", the form fromDomElement splits
            // again.
            text += QString::number(number) + QLatin1Char(' ');
        }
        e.appendChild(document.createTextNode(text.trimmed()));
        current.appendChild(e);
    }
};

// Appends, in binary, everything the Geometry node is made of (positions in
// the sheet frame: the node's text is a function of them and the projection).
struct ChecksumDrawingSink
{
    QByteArray &bytes;

    // Copies the raw bytes of the value, so it suits only plain types without pointers or padding:
    // an address or an undefined byte would give equal drawings different checksums. The bytes are
    // in the machine's own order.
    template <class T>
    void add(const T &value)
    {
        bytes.append(reinterpret_cast<const char *>(&value), int(sizeof(T)));
    }
    // A QString object holds a pointer to its text, so the template above would add an address.
    // The length goes first to keep neighbouring fields apart: without it "ab" then "c" would give
    // the same bytes as "a" then "bc".
    void add(const QString &text)
    {
        add(qint32(text.size()));
        bytes.append(reinterpret_cast<const char *>(text.constData()), int(text.size() * int(sizeof(QChar))));
    }
    void add(const QUuid &uuid)
    {
        add(uuid.data1);
        add(uuid.data2);
        add(uuid.data3);
        bytes.append(reinterpret_cast<const char *>(uuid.data4), int(sizeof(uuid.data4)));
    }

    // The stored values as they are (their type and bytes): the column
    // asColumn4 makes of them follows from those.
    void point(const ElementVecPoint &point, qint32 number, const cv::Mat &position)
    {
        // The leading letter tells the record kinds apart, so that the bytes of a point cannot be
        // taken for those of a line or group.
        add('p');
        add(number);
        add(point.getUuid());
        // Depth and count fix how the bytes that follow are to be read; float and double matrices
        // with the same bytes would otherwise look alike.
        add(qint32(position.depth()));
        add(qint32(position.total()));
        // The bytes are copied as one run from the data pointer, which holds only for a continuous
        // matrix; a view into a larger one is cloned first.
        const cv::Mat values = position.isContinuous() ? position : position.clone();
        bytes.append(reinterpret_cast<const char *>(values.data), int(values.total() * values.elemSize()));
    }
    void group(const QString &layer)
    {
        add('g');
        add(layer);
    }
    void line(const ElementVecLine &line, qint32 first, qint32 second)
    {
        add('l');
        add(line.getUuid());
        add(first);
        add(second);
    }
    void curve(const ElementVecCurve &curve, int kind, const QVector<qint32> &pointNumbers)
    {
        add('c');
        add(curve.getUuid());
        add(kind);
        // The count marks where this curve's numbers end and the next record begins.
        add(qint32(pointNumbers.size()));
        bytes.append(reinterpret_cast<const char *>(pointNumbers.constData()),
                     int(pointNumbers.size() * int(sizeof(qint32))));
    }
};

} // namespace

// Writes the children Process, Geometry and Export, in that order. Whatever is added to the node
// here has to go into formChecksum too, or a change to it would leave the checksum as it was.
QDomElement ElementVectorizerGroup::toDomElement(QDomDocument &document, const QString &path)
{
    QDomElement node = Element::toDomElement(document, path);
    node.setAttribute(QStringLiteral("type"), QStringLiteral("vectorizergroup"));
    node.appendChild(toDomProcess(document, path));

    QDomElement geometry = document.createElement(QStringLiteral("Geometry"));
    // Appended while still empty: a QDomElement is a handle to a shared node, so what the sink
    // adds later shows up in the tree.
    node.appendChild(geometry);
    const cv::Mat_<double> toProject = cv::getInverseMotion(sheetframe::projection(*this), false);
    DomDrawingSink sink{document, geometry, toProject, QDomElement()};
    walkDrawing(*this, sink);

    node.appendChild(toDomExportNode(document));
    return node;
}

QDomElement ElementVectorizerGroup::toDomExportNode(QDomDocument &document) const
{
    QDomElement exportNode = toDomExport(document);
    exportNode.setAttribute(QStringLiteral("unit"), qvdefs::unit2QString(qvdefs::UNITS(getCadUnit()), 1));
    const int force = getForceProjection();
    // An index outside the name table is written as the name of entry 0.
    exportNode.setAttribute(QStringLiteral("extra"), qvdefs::ForceProjectionNames.value(force, qvdefs::ForceProjectionNames.at(0)));
    return exportNode;
}

quint32 ElementVectorizerGroup::formChecksum(const QString &path)
{
    // The node's own attributes, process and export settings as text: few
    // and small. The geometry, which holds nearly all of the node, goes in
    // as binary.
    QDomDocument document;
    QDomElement node = Element::toDomElement(document, path);
    node.setAttribute(QStringLiteral("type"), QStringLiteral("vectorizergroup"));
    node.appendChild(toDomProcess(document, path));
    node.appendChild(toDomExportNode(document));
    // Only nodes that hang in the document are part of its text, so the node has to be appended
    // before toByteArray.
    document.appendChild(node);
    QByteArray bytes = document.toByteArray(-1);

    const cv::Mat_<double> toProject = cv::getInverseMotion(sheetframe::projection(*this), false);
    // A rough size per child that saves reallocations; the array still grows when it is too small.
    bytes.reserve(bytes.size() + getChildList().size() * 160);
    ChecksumDrawingSink sink{bytes};
    // The points go in as stored, in the sheet frame. Without the matrix, a changed projection
    // would alter every written coordinate and leave the checksum the same.
    sink.add(qint32(toProject.rows));
    sink.add(qint32(toProject.cols));
    for (int r = 0; r < toProject.rows; ++r) {
        for (int c = 0; c < toProject.cols; ++c) {
            sink.add(toProject(r, c));
        }
    }
    walkDrawing(*this, sink);
    return crc32(quint32(0), static_cast<const void *>(bytes.constData()), std::size_t(bytes.size()));
}

// Reads in the order the references need: all points into a table by number, then the lines
// directly under Geometry, then the groups with their lines and curves. An element that cannot be
// built is skipped and the rest is still read. Without an Export child the export settings stay as
// they were.
bool ElementVectorizerGroup::fromDomElement(QDomDocument &document, const QDomElement &node, const QString &path)
{
    Element::fromDomElement(document, node, path);
    setFlags(getFlags() & ~DUPLICATEABLE);
    setLayoutPath(path);

    const QDomElement process = node.firstChildElement(QStringLiteral("Process"));
    if (!process.isNull()) {
        // Every status other than "done", a missing one included, counts as 0.
        setProcessStatus(process.attribute(QStringLiteral("status")).toLower() == QLatin1String("done") ? 2 : 0);
        setOutputFile(qvdefs::absoluteFilePath(path, process.firstChildElement(QStringLiteral("FilePath")).text()));
    }

    const QDomElement geometry = node.firstChildElement(QStringLiteral("Geometry"));
    if (!geometry.isNull()) {
        const cv::Mat_<double> toSheet = sheetframe::projection(*this);
        const auto factory = ElementFactory::getInstance();
        QHash<qint32, std::shared_ptr<ElementVecPoint>> table;
        // Finds the points at any depth below Geometry, whereas lines and groups are read as
        // direct children only.
        const QDomNodeList pointNodes = geometry.elementsByTagName(QStringLiteral("Point3d"));
        for (int i = 0; i < pointNodes.size(); ++i) {
            const QDomElement e = pointNodes.at(i).toElement();
            const cv::Mat_<double> position = sheetframe::asColumn4(qvdefs::parseMat(e));
            // checkRange fails on NaN and infinite values. A point skipped here is missing from
            // the table, so the lines that refer to it are dropped too.
            if (position.empty() || !cv::checkRange(position)) {
                qDebug().nospace().noquote() << "ElementVectorizerGroup::fromDomElement: Point3d "
                                             << e.attribute(QStringLiteral("id")) << " is not a point, skipped";
                continue;
            }
            auto point = std::dynamic_pointer_cast<ElementVecPoint>(factory->createElement(qvdefs::TYPE_VECPOINT));
            if (!point) {
                continue;
            }
            point->setPosition(cv::Mat(toSheet * position));
            point->setUuid(uuidOf(e));
            // For a repeated id the later point replaces the earlier one. As all points are read
            // before the first line, every reference then means the later one.
            table.insert(e.attribute(QStringLiteral("id")).toInt(), point);
        }

        // The point of a reference text; empty for an unknown or empty id.
        auto pointOf = [&table](const QString &text) -> std::shared_ptr<ElementVecPoint> {
            bool ok = false;
            // Without the ok flag an unreadable text would pass for id 0.
            const qint32 id = text.trimmed().toInt(&ok);
            return ok ? table.value(id) : nullptr;
        };
        // The layer is null for a line that stands directly under Geometry; such a line keeps the
        // CAD layer of the drawing, which addChild gives it.
        auto readLine = [&](const QDomElement &e, const QString *layer) {
            const auto a = pointOf(e.attribute(QStringLiteral("pref1")));
            const auto b = pointOf(e.attribute(QStringLiteral("pref2")));
            // A line from a point to itself could hold only one child.
            if (!a || !b || a == b) {
                qDebug().nospace().noquote() << "ElementVectorizerGroup::fromDomElement: Line "
                                             << e.attribute(QStringLiteral("uuid")) << " without two points dropped";
                return;
            }
            auto line = factory->createElement(qvdefs::TYPE_VECLINE);
            if (!line) {
                return;
            }
            line->setUuid(uuidOf(e));
            if (layer) {
                addChild(line);
                // Has to follow addChild, which sets the child's layer to that of the drawing; the
                // other way round the group's name would be lost.
                line->setCadLayer(*layer);
                line->addChild(a);
                line->addChild(b);
            } else {
                line->addChild(a);
                line->addChild(b);
                addChild(line);
            }
        };

        for (QDomElement e = geometry.firstChildElement(QStringLiteral("Line")); !e.isNull();
             e = e.nextSiblingElement(QStringLiteral("Line"))) {
            readLine(e, nullptr);
        }

        const std::shared_ptr<ConfigFileHandler> config = ConfigFileHandler::getInstance();
        const QString colorKey = QStringLiteral("GeneralLayers2Colors");
        // The map is read once, completed in the loop and written back once after the last group.
        // Layers that already have a colour keep it.
        QMap<QString, QVariant> colors = config->getQVariantMap(colorKey, QMap<QString, QVariant>());
        for (QDomElement group = geometry.firstChildElement(QStringLiteral("Group")); !group.isNull();
             group = group.nextSiblingElement(QStringLiteral("Group"))) {
            const QString layer = group.attribute(QStringLiteral("name")).trimmed();
            if (!colors.contains(layer)) {
                colors.insert(layer, QString::fromLatin1(kNewLayerColor));
            }
            for (QDomElement e = group.firstChildElement(QStringLiteral("Line")); !e.isNull();
                 e = e.nextSiblingElement(QStringLiteral("Line"))) {
                readLine(e, &layer);
            }
            for (QDomElement e = group.firstChildElement(QStringLiteral("Curve")); !e.isNull();
                 e = e.nextSiblingElement(QStringLiteral("Curve"))) {
                QList<std::shared_ptr<ElementVecPoint>> points;
                // Double blanks give empty tokens, which pointOf turns into null, as it does
                // unknown numbers. With "3  9 x" the points 3 and 9 remain, in that order.
                for (const QString &token : e.text().trimmed().split(QLatin1Char(' '))) {
                    if (auto p = pointOf(token)) {
                        points.append(p);
                    }
                }
                if (points.isEmpty()) {
                    qDebug().nospace().noquote() << "ElementVectorizerGroup::fromDomElement: Curve "
                                                 << e.attribute(QStringLiteral("uuid")) << " without points dropped";
                    continue;
                }
                auto curve = std::dynamic_pointer_cast<ElementVecCurve>(factory->createElement(qvdefs::TYPE_VECCURVE));
                if (!curve) {
                    continue;
                }
                curve->setUuid(uuidOf(e));
                const QString kind = e.attribute(QStringLiteral("curvetype"), QStringLiteral("polygon")).toLower();
                curve->setCurve(Curve::create(qvdefs::CurveTypeNames.indexOf(kind)));
                addChild(curve);
                // Set after addChild for the same reason as in readLine: addChild overwrites the
                // layer.
                curve->setCadLayer(layer);
                for (const auto &p : points) {
                    curve->addChild(p);
                }
                // A missing attribute counts as "auto". The update waits until all points are
                // children of the curve; with another value the curve stays in the drawing without
                // it.
                if (e.attribute(QStringLiteral("controls"), QStringLiteral("auto")).trimmed() == QLatin1String("auto")) {
                    curve->updateCurve();
                } else {
                    qDebug().nospace().noquote() << "ElementVectorizerGroup::fromDomElement"
                                                 << " Warning: Controls are not auto";
                }
            }
        }
        config->setQVariantMap(colorKey, colors);
    }

    const QDomElement exportNode = node.firstChildElement(QStringLiteral("Export"));
    if (!exportNode.isNull()) {
        fromDomExport(exportNode);
        setCadUnit(qvdefs::QString2Unit(exportNode.attribute(QStringLiteral("unit"), QStringLiteral("meter"))));
        // A missing attribute reads as "none", while a name not in the table gives -1.
        const int force = qvdefs::ForceProjectionNames.indexOf(exportNode.attribute(QStringLiteral("extra"), QStringLiteral("none")));
        // An unknown name means no forced projection.
        setForceProjection(force < 0 ? 0 : force);
    }
    return true;
}

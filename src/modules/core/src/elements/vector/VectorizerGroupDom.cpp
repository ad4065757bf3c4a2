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

#include <QDebug>
#include <QHash>

namespace {

const char *const kNewLayerColor = "#c0ff00ff";

QUuid uuidOf(const QDomElement &e)
{
    const QUuid uuid(e.attribute(QStringLiteral("uuid")));
    return uuid.isNull() ? QUuid::createUuid() : uuid;
}

} // namespace

QDomElement ElementVectorizerGroup::toDomElement(QDomDocument &document, const QString &path)
{
    QDomElement node = Element::toDomElement(document, path);
    node.setAttribute(QStringLiteral("type"), QStringLiteral("vectorizergroup"));
    node.appendChild(toDomProcess(document, path));

    QDomElement geometry = document.createElement(QStringLiteral("Geometry"));
    node.appendChild(geometry);
    const cv::Mat_<double> toProject = cv::getInverseMotion(sheetframe::projection(*this), false);

    // Points are numbered per file, by identity: points with equal ids stay
    // apart and every line keeps its own points.
    QHash<const ElementVecPoint *, qint32> numbers;
    for (const auto &point : collectPoints({})) {
        const cv::Mat_<double> position = sheetframe::asColumn4(point->getPosition());
        if (position.empty()) {
            qDebug().nospace().noquote() << "ElementVectorizerGroup::toDomElement: point without position skipped";
            continue;
        }
        const qint32 number = qint32(numbers.size() + 1);
        numbers.insert(point.get(), number);
        QDomElement e = document.createElement(QStringLiteral("Point3d"));
        e.setAttribute(QStringLiteral("id"), number);
        e.setAttribute(QStringLiteral("uuid"), point->getUuid().toString());
        e.appendChild(document.createTextNode(cv::mat2QString(cv::Mat(toProject * position))));
        geometry.appendChild(e);
    }

    QList<std::shared_ptr<ElementVecLine>> remainingLines;
    for (const auto &line : lines()) {
        const auto a = line->getPoint(0);
        const auto b = line->getPoint(1);
        if (!a || !b || !numbers.contains(a.get()) || !numbers.contains(b.get())) {
            qDebug().nospace().noquote() << "ElementVectorizerGroup::toDomElement: line " << line->getUuid().toString()
                                         << " without both points skipped";
            continue;
        }
        remainingLines.append(line);
    }
    QList<std::shared_ptr<ElementVecCurve>> remainingCurves;
    for (const auto &child : getChildList()) {
        if (child && child->getType() == qvdefs::TYPE_VECCURVE) {
            if (auto curve = std::dynamic_pointer_cast<ElementVecCurve>(child)) {
                remainingCurves.append(curve);
            }
        }
    }

    while (!remainingLines.isEmpty() || !remainingCurves.isEmpty()) {
        const QString layer =
            !remainingLines.isEmpty() ? remainingLines.first()->getCadLayer() : remainingCurves.first()->getCadLayer();
        QDomElement group = document.createElement(QStringLiteral("Group"));
        group.setAttribute(QStringLiteral("name"), layer);
        geometry.appendChild(group);
        for (int i = remainingLines.size() - 1; i >= 0; --i) {
            const auto &line = remainingLines[i];
            if (line->getCadLayer() != layer) {
                continue;
            }
            QDomElement e = document.createElement(QStringLiteral("Line"));
            e.setAttribute(QStringLiteral("uuid"), line->getUuid().toString());
            e.setAttribute(QStringLiteral("pref1"), numbers.value(line->getPoint(0).get()));
            e.setAttribute(QStringLiteral("pref2"), numbers.value(line->getPoint(1).get()));
            group.appendChild(e);
            remainingLines.removeAt(i);
        }
        for (int i = remainingCurves.size() - 1; i >= 0; --i) {
            const auto &curve = remainingCurves[i];
            if (curve->getCadLayer() != layer) {
                continue;
            }
            QDomElement e = document.createElement(QStringLiteral("Curve"));
            e.setAttribute(QStringLiteral("uuid"), curve->getUuid().toString());
            const std::shared_ptr<Curve> object = curve->getCurve();
            const int kind = object ? object->getType() : 3;
            e.setAttribute(QStringLiteral("curvetype"), qvdefs::CurveTypeNames.value(kind, qvdefs::CurveTypeNames.at(3)));
            e.setAttribute(QStringLiteral("controls"), QStringLiteral("auto"));
            QString text;
            for (const auto &point : curve->points()) {
                const auto it = numbers.constFind(point.get());
                if (it != numbers.constEnd()) {
                    text += QString::number(it.value()) + QLatin1Char(' ');
                }
            }
            e.appendChild(document.createTextNode(text.trimmed()));
            group.appendChild(e);
            remainingCurves.removeAt(i);
        }
    }

    QDomElement exportNode = toDomExport(document);
    exportNode.setAttribute(QStringLiteral("unit"), qvdefs::unit2QString(qvdefs::UNITS(getCadUnit()), 1));
    const int force = getForceProjection();
    exportNode.setAttribute(QStringLiteral("extra"), qvdefs::ForceProjectionNames.value(force, qvdefs::ForceProjectionNames.at(0)));
    node.appendChild(exportNode);
    return node;
}

bool ElementVectorizerGroup::fromDomElement(QDomDocument &document, const QDomElement &node, const QString &path)
{
    Element::fromDomElement(document, node, path);
    setFlags(getFlags() & ~DUPLICATEABLE);
    setLayoutPath(path);

    const QDomElement process = node.firstChildElement(QStringLiteral("Process"));
    if (!process.isNull()) {
        setProcessStatus(process.attribute(QStringLiteral("status")).toLower() == QLatin1String("done") ? 2 : 0);
        setOutputFile(qvdefs::absoluteFilePath(path, process.firstChildElement(QStringLiteral("FilePath")).text()));
    }

    const QDomElement geometry = node.firstChildElement(QStringLiteral("Geometry"));
    if (!geometry.isNull()) {
        const cv::Mat_<double> toSheet = sheetframe::projection(*this);
        const auto factory = ElementFactory::getInstance();
        QHash<qint32, std::shared_ptr<ElementVecPoint>> table;
        const QDomNodeList pointNodes = geometry.elementsByTagName(QStringLiteral("Point3d"));
        for (int i = 0; i < pointNodes.size(); ++i) {
            const QDomElement e = pointNodes.at(i).toElement();
            const cv::Mat_<double> position = sheetframe::asColumn4(qvdefs::parseMat(e));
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
            table.insert(e.attribute(QStringLiteral("id")).toInt(), point);
        }

        // The point of a reference text; empty for an unknown or empty id.
        auto pointOf = [&table](const QString &text) -> std::shared_ptr<ElementVecPoint> {
            bool ok = false;
            const qint32 id = text.trimmed().toInt(&ok);
            return ok ? table.value(id) : nullptr;
        };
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
                curve->setCadLayer(layer);
                for (const auto &p : points) {
                    curve->addChild(p);
                }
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
        const int force = qvdefs::ForceProjectionNames.indexOf(exportNode.attribute(QStringLiteral("extra"), QStringLiteral("none")));
        // An unknown name means no forced projection.
        setForceProjection(force < 0 ? 0 : force);
    }
    return true;
}

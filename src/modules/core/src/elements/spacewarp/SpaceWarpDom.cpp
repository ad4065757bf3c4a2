// Layout-file node of the unrolled sections: the section sheet's node with
// the offsets, the clockwise flag, the centre and the curve points added to
// its Geometry child.
#include "elements/spacewarp/ElementSpaceWarp.h"
#include "elements/spacewarp/SpaceWarpPoints.h"

#include "defs/ElementTypes.h"

#include "config/ConfigFileHandler.h"
#include "curves/Curve.h"
#include "curves/EllipseCurve.h"
#include "defs/Constants.h"
#include "defs/EnumTexts.h"
#include "elements/ElementDomHelpers.h"
#include "files/XmlFiles.h"
#include "geometry/Motions.h"

#include <QDebug>

#include <cmath>

namespace {

using spacewarp::isPoint;
using spacewarp::asPoint;

const char *const kCurveTypeAttribute[] = {"polysection", "curvesection", "cylindricalsection"};

} // namespace

QDomElement ElementSpaceWarp::toDomElement(QDomDocument &document, const QString &path)
{
    QDomElement node = ElementBaseSection::toDomElement(document, path);
    const int kind = curve ? curve->getType() : 3;
    if (kind >= 0 && kind <= 2) {
        node.setAttribute(QStringLiteral("type"), QLatin1String(kCurveTypeAttribute[kind]));
    }
    QDomElement geometry = node.firstChildElement(QStringLiteral("Geometry"));
    geometry.setAttribute(QStringLiteral("inner"), curve ? curve->getBegin() : 0.0);
    geometry.setAttribute(QStringLiteral("outer"), curve ? curve->getEnd() : 0.0);
    if (kind == 2) {
        geometry.setAttribute(QStringLiteral("clockwise"), qvdefs::bool2QString(getClockwise()));
    }
    cv::Mat_<double> centre;
    if (handleAt(1, centre)) {
        geometry.appendChild(writeMatToDom(document, QStringLiteral("C"), centre));
    }
    if (writePoint3dListToDom(document, geometry, getCurveHandles(cv::Mat())) == 0) {
        qWarning().nospace().noquote() << "ElementSpaceWarp::toDomElement" << " Error: Writing Point3D to Dom";
    }
    return node;
}

bool ElementSpaceWarp::fromDomElement(QDomDocument &document, const QDomElement &node, const QString &path)
{
    Element::fromDomElement(document, node, path);

    const QDomElement process = node.firstChildElement(QStringLiteral("Process"));
    if (process.isNull() || !fromDomProcess(process, path)) {
        qWarning().nospace().noquote() << "Failed: Process";
        return false;
    }
    if (!fromDomUsedScans(process)) {
        qWarning().nospace().noquote() << "Failed: Process UsedScans";
        return false;
    }
    if (!readSheets(process, path)) {
        qWarning().nospace().noquote() << "Failed: Process Sheets";
        return false;
    }
    const QDomElement geometry = node.firstChildElement(QStringLiteral("Geometry"));
    if (geometry.isNull()) {
        qWarning().nospace().noquote() << "Failed: No Geometry";
        return false;
    }

    setTileRes(geometry.attribute(QStringLiteral("resolution"), QStringLiteral("0.005")).toDouble());
    setRangeMax(geometry.attribute(QStringLiteral("range"), QStringLiteral("30")).toDouble());
    const qint64 tilePixel = ConfigFileHandler::getInstance()->getLong(QStringLiteral("TilePixel"), 1000);
    setImgTileSize(getTileRes() * double(tilePixel));

    switch (getType()) {
    case qvdefs::TYPE_CYLINDRICALSECTION: curve = Curve::create(2); break;
    case qvdefs::TYPE_POLYSECTION: curve = Curve::create(0); break;
    case qvdefs::TYPE_CURVESECTION: curve = Curve::create(1); break;
    default: break;
    }
    if (curve) {
        curve->setBegin(geometry.attribute(QStringLiteral("inner"), QStringLiteral("0.0")).toDouble());
        curve->setEnd(geometry.attribute(QStringLiteral("outer"), QStringLiteral("0.0")).toDouble());
    }
    const auto ellipse = std::dynamic_pointer_cast<EllipseCurve>(curve);
    if (ellipse) {
        setClockwise(qvdefs::QString2Bool(geometry.attribute(QStringLiteral("clockwise"), QStringLiteral("true")).trimmed()));
    }

    const std::pair<const char *, int> boxTags[] = {{"C", 1}, {"PX", 2}, {"PY", 4}, {"PZ", 6}};
    for (const auto &tag : boxTags) {
        const QDomElement child = geometry.firstChildElement(QLatin1String(tag.first));
        if (child.isNull()) {
            continue;
        }
        const cv::Mat_<double> value = qvdefs::parseMat(child);
        if (!isPoint(value)) {
            qDebug().nospace().noquote() << "ElementSpaceWarp::fromDomElement: " << tag.first
                                         << " is not a point, skipped";
            continue;
        }
        handles.insert(tag.second, cv::Mat(asPoint(value)));
    }
    cv::Mat_<double> h1, h2, h6;
    const bool haveCentre = handleAt(1, h1);
    if (haveCentre && handleAt(6, h6)) {
        handles.insert(7, cv::Mat(cv::Mat_<double>(2.0 * h1 - h6)));
    }

    QList<cv::Mat> read;
    readPoint3dListFromDom(geometry, read);
    QList<cv::Mat> points;
    for (const cv::Mat &p : read) {
        if (isPoint(p)) {
            points.append(cv::Mat(asPoint(p)));
        } else {
            qDebug().nospace().noquote() << "ElementSpaceWarp::fromDomElement: Point3d is not a point, skipped";
        }
    }
    if (points.isEmpty()) {
        qWarning().nospace().noquote() << "ElementSpaceWarp::fromDomElement" << " Error: Reading Point3D from Dom";
        if (haveCentre && handleAt(2, h2)) {
            handles.insert(3, cv::Mat(cv::Mat_<double>(2.0 * h1 - h2)));
        }
        if (haveCentre && handleAt(6, h6)) {
            handles.insert(7, cv::Mat(cv::Mat_<double>(2.0 * h1 - h6)));
        }
    }

    for (int id = 1000; handles.contains(id); ++id) {
        handles.remove(id);
    }
    for (int i = 0; i < points.size(); ++i) {
        handles.insert(1000 + i, points[i]);
    }
    cv::Mat_<double> view;
    const bool haveView = viewMatrix(view, "ElementSpaceWarp::fromDomElement");
    if (curve && haveView) {
        curve->setControlPoints(getCurveHandles(view));
    }

    // Old cylinder nodes hold only the box: the ellipse is rebuilt from it.
    cv::Mat_<double> h3, h4;
    if (ellipse && points.isEmpty()) {
        if (haveView && haveCentre && handleAt(2, h2) && handleAt(3, h3) && handleAt(4, h4)) {
            const cv::Mat_<double> c = view * h1;
            const cv::Mat_<double> d = view * h2 - c;
            ellipse->setAngle(std::atan2(d(1), d(0)));
            ellipse->setCenter(cv::Mat(c.clone()));
            ellipse->setR1(cv::norm(h3 - h1));
            ellipse->setR2(cv::norm(h4 - h1));
            ellipse->createHandles();
            const cv::Mat_<double> inverse = cv::getInverseMotion(view, false);
            const QList<cv::Mat> onEllipse = ellipse->getControlPoints();
            for (int i = 0; i < onEllipse.size(); ++i) {
                handles.insert(1000 + i, cv::Mat(inverse * asPoint(onEllipse[i])));
            }
        } else {
            qDebug().nospace().noquote() << "ElementSpaceWarp::fromDomElement: no box to build the ellipse from";
        }
    }
    if (haveView) {
        recreateHandles();
    }

    const QDomElement exportNode = node.firstChildElement(QStringLiteral("Export"));
    if (!exportNode.isNull()) {
        fromDomExport(exportNode);
        setCadUnit(qvdefs::QString2Unit(exportNode.attribute(QStringLiteral("unit"), QStringLiteral("meter"))));
        setImgExt(qvdefs::QString2ImageFormat(exportNode.attribute(QStringLiteral("extension"), QStringLiteral("png"))));
        const int force = qvdefs::ForceProjectionNames.indexOf(
            exportNode.attribute(QStringLiteral("extra"), qvdefs::ForceProjectionNames.at(0)));
        // An unknown name means no forced projection.
        setForceProjection(force < 0 ? 0 : force);
        ElementPDFAdapter::fromDomElement(exportNode, path);
    }
    return true;
}

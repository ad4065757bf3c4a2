#include "elements/product/ElementMesh.h"
#include "defs/ExportTypes.h"

#include "config/ConfigFileHandler.h"
#include "defs/Constants.h"
#include "defs/EnumTexts.h"
#include "defs/Units.h"
#include "elements/annotation/AnnotationDom.h"
#include "mesh/Mesh.h"

#include <QDebug>

namespace {

// Export switch codes (indexes of the file format list).

} // namespace

namespace outlinedom {

void writeClosedOutline(QDomDocument &document, QDomElement &parent, const QPolygonF &outline)
{
    for (int i = 0; i + 1 < outline.size(); ++i) {
        parent.appendChild(annotationdom::writePoint2d(document, outline[i].x(), outline[i].y()));
    }
}

QPolygonF readClosedOutline(const QDomElement &node)
{
    QPolygonF outline;
    const QDomNodeList points = node.elementsByTagName(QStringLiteral("Point2d"));
    for (int i = 0; i < points.size(); ++i) {
        outline << annotationdom::readPoint2d(points.at(i).toElement());
    }
    if (!outline.isEmpty()) {
        outline << outline.first();
    }
    return outline;
}

} // namespace outlinedom

ElementMesh::ElementMesh()
{
    setFlags(getFlags() | DUPLICATEABLE);
    setName(QStringLiteral("New Mesh"));
    setExportType(qvdefs::EXPORT_DWG, true);
    const std::shared_ptr<ConfigFileHandler> config = ConfigFileHandler::getInstance();
    if (!config) {
        return;
    }
    m_meshAccuracy = config->getDouble(QStringLiteral("MeshAccuracy"), 0.1);
    m_kernel = int(config->getLong(QStringLiteral("ElevationMedianKernel"), 5));
    setCadUnit(qvdefs::QString2Unit(config->getQString(QStringLiteral("DXFUnit"), QStringLiteral("meter"))));
    setForceProjection(qvdefs::ForceProjectionNames.indexOf(
        config->getQString(QStringLiteral("ForceProjection"), qvdefs::ForceProjectionNames.first())));
    m_color3d = config->getQColor(QStringLiteral("Mesh3D_General"), QColor(192, 192, 255, 128));
    setExportType(qvdefs::EXPORT_DXF, config->getBool(QStringLiteral("WriteDXF"), true));
    setExportType(qvdefs::EXPORT_COLLADA, config->getBool(QStringLiteral("WriteCollada"), true));
    setExportType(qvdefs::EXPORT_DIRECTX, config->getBool(QStringLiteral("WriteXFile"), false));
    setExportType(qvdefs::EXPORT_3DS, config->getBool(QStringLiteral("Write3DS"), false));
    setExportType(qvdefs::EXPORT_STEP, config->getBool(QStringLiteral("WriteStep"), false));
    setExportType(qvdefs::EXPORT_OBJ, config->getBool(QStringLiteral("WriteOBJ"), false));
    setExportType(qvdefs::EXPORT_STL, config->getBool(QStringLiteral("WriteSTL"), false));
    setExportType(qvdefs::EXPORT_PLY, config->getBool(QStringLiteral("WritePLY"), false));
}

ElementMesh::~ElementMesh() = default;

qint64 ElementMesh::serialize(QDataStream &stream)
{
    QIODevice *device = stream.device();
    const qint64 start = device ? device->pos() : 0;
    Element::serialize(stream);
    stream << qint32(m_method);
    stream << m_color3d << m_color2d;
    stream << m_meshAccuracy;
    stream << qint32(m_kernel);
    stream << m_texture;
    stream << m_area3d;
    if (m_mesh) {
        m_mesh->serialize(stream);
    } else {
        // Reads back as an empty mesh.
        Mesh().serialize(stream);
    }
    return device ? device->pos() - start : 0;
}

qint64 ElementMesh::deserialize(QDataStream &stream)
{
    QIODevice *device = stream.device();
    const qint64 start = device ? device->pos() : 0;
    Element::deserialize(stream);
    qint32 method = 0;
    QColor color3d;
    QColor color2d;
    double accuracy = 0.0;
    qint32 kernel = 0;
    bool texture = false;
    double area = 0.0;
    stream >> method >> color3d >> color2d >> accuracy >> kernel >> texture >> area;
    auto mesh = std::make_shared<Mesh>();
    if (stream.status() == QDataStream::Ok) {
        mesh->deserialize(stream);
    }
    if (stream.status() != QDataStream::Ok) {
        qWarning().nospace().noquote() << "ElementMesh::deserialize: record incomplete or corrupt, mesh " << getName()
                                       << " kept as it was";
        return device ? device->pos() - start : 0;
    }
    m_method = method;
    m_color3d = color3d;
    m_color2d = color2d;
    m_meshAccuracy = accuracy;
    m_kernel = kernel;
    m_texture = texture;
    m_area3d = area;
    m_mesh = mesh;
    return device ? device->pos() - start : 0;
}

void ElementMesh::print(bool full)
{
    ElementArea::print(full);
    if (full) {
        ElementProcessable::print(full);
    }
    qDebug().nospace().noquote() << "Mesh Col3d: " << m_color3d;
    qDebug().nospace().noquote() << "Mesh Col2d: " << m_color2d;
    qDebug().nospace().noquote() << "meshApp: " << m_meshAccuracy;
    qDebug().nospace().noquote() << "Kernel: " << m_kernel;
    qDebug().nospace().noquote() << "Texture: " << m_texture;
}

void ElementMesh::clone(std::shared_ptr<Element> target)
{
    ElementArea::clone(target);
    ElementProcessable::clone(target);
    auto *mesh = dynamic_cast<ElementMesh *>(target.get());
    if (!mesh) {
        return;
    }
    mesh->setColor3d(m_color3d);
    mesh->setColor2d(m_color2d);
    mesh->setMeshAccuracy(m_meshAccuracy);
    mesh->setKernel(m_kernel);
    mesh->setCadUnit(getCadUnit());
}

QDomElement ElementMesh::toDomElement(QDomDocument &document, const QString &path)
{
    QDomElement node = Element::toDomElement(document, path);
    node.setAttribute(QStringLiteral("type"), QStringLiteral("mesh"));
    QDomElement process = toDomProcess(document, path);
    process.setAttribute(QStringLiteral("approximation"), m_meshAccuracy);
    process.setAttribute(QStringLiteral("medianfilter"), m_kernel);
    node.appendChild(process);
    QDomElement geometry = document.createElement(QStringLiteral("Geometry"));
    outlinedom::writeClosedOutline(document, geometry, getPolygon());
    node.appendChild(geometry);
    QDomElement exports = toDomExport(document);
    exports.setAttribute(QStringLiteral("unit"), qvdefs::unit2QString(qvdefs::UNITS(getCadUnit()), 1));
    exports.setAttribute(QStringLiteral("texture"), qvdefs::bool2QString(m_texture));
    exports.setAttribute(QStringLiteral("extra"), qvdefs::forceProjectionName(getForceProjection()));
    node.appendChild(exports);
    return node;
}

bool ElementMesh::fromDomElement(QDomDocument &document, const QDomElement &element, const QString &path)
{
    Element::fromDomElement(document, element, path);
    const QDomElement process = element.firstChildElement(QStringLiteral("Process"));
    if (!fromDomProcess(process, path)) {
        return false;
    }
    setMeshAccuracy(process.attribute(QStringLiteral("approximation"), QStringLiteral("0.1")).toDouble());
    setKernel(process.attribute(QStringLiteral("medianfilter"), QStringLiteral("5")).toInt());
    const QDomElement geometry = element.firstChildElement(QStringLiteral("Geometry"));
    if (geometry.isNull()) {
        return false;
    }
    const QPolygonF outline = outlinedom::readClosedOutline(geometry);
    setPolygon(outline);
    if (!outline.isEmpty()) {
        setCursorPoint(outline.first());
    }
    const QDomElement exports = element.firstChildElement(QStringLiteral("Export"));
    if (!exports.isNull()) {
        fromDomExport(exports);
        setCadUnit(qvdefs::QString2Unit(exports.attribute(QStringLiteral("unit"), QStringLiteral("meter"))));
        setTexture(qvdefs::QString2Bool(exports.attribute(QStringLiteral("texture"), QStringLiteral("true"))));
        setForceProjection(
            qvdefs::ForceProjectionNames.indexOf(exports.attribute(QStringLiteral("extra"), QStringLiteral("none"))));
    }
    return true;
}

bool ElementMesh::cleanProcessed()
{
    m_mesh.reset();
    return true;
}

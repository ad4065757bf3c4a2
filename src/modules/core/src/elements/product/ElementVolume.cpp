/*
 * Carries the parameters, the outline and the result of a volume computation between
 * configuration, project node and copies. The configuration supplies the starting mesh accuracy
 * and median kernel, and reading a node replaces both. A sentinel marks a volume that has not been
 * computed, and the node expresses the same state by leaving the attribute out. Copies receive the
 * parameters but neither meshes nor volumes.
 */
#include "elements/product/ElementVolume.h"

#include "config/ConfigFileHandler.h"
#include "elements/product/ElementMesh.h"

#include <QDebug>

ElementVolume::ElementVolume()
{
    setFlags(getFlags() | DUPLICATEABLE | VOLUMETEXT);
    setName(QStringLiteral("New Volume"));
    const std::shared_ptr<ConfigFileHandler> config = ConfigFileHandler::getInstance();
    if (!config) {
        return;
    }
    m_meshApprox = config->getDouble(QStringLiteral("MeshAccuracy"), 0.1);
    m_kernel = int(config->getLong(QStringLiteral("ElevationMedianKernel"), 5));
}

ElementVolume::~ElementVolume() = default;

void ElementVolume::print(bool full)
{
    ElementArea::print(full);
    qDebug().nospace().noquote() << "MeshSheet: " << m_meshSheet;
    qDebug().nospace().noquote() << "MeshApprox: " << m_meshApprox;
    qDebug().nospace().noquote() << "Method: " << m_method;
    qDebug().nospace().noquote() << "RefZ: " << m_planeHeight;
    // Printing the addresses shows whether a mesh is attached and whether two elements share one.
    qDebug().nospace().noquote() << "Surface: " << static_cast<const void *>(m_surface.get());
    qDebug().nospace().noquote() << "Floor: " << static_cast<const void *>(m_floor.get());
    qDebug().nospace().noquote() << "VolumeUp: " << m_volumeUp;
    qDebug().nospace().noquote() << "VolumeDown_: " << m_volumeDown;
    qDebug().nospace().noquote() << "Volume: " << m_volume;
}

void ElementVolume::clone(std::shared_ptr<Element> target)
{
    ElementArea::clone(target);
    ElementProcessable::clone(target);
    // Both base copies have already run, so a target that is not a volume still gets the common
    // part.
    auto *volume = dynamic_cast<ElementVolume *>(target.get());
    if (!volume) {
        return;
    }
    volume->setMethod(m_method);
    volume->setPlaneHeight(m_planeHeight);
    volume->setMeshSheet(m_meshSheet);
    volume->setMeshApprox(m_meshApprox);
    volume->setAuxValue(m_auxValue);
    volume->setKernel(m_kernel);
    volume->setPdfMeshList(m_pdfMeshList);
}

QDomElement ElementVolume::toDomElement(QDomDocument &document, const QString &path)
{
    // Starts from Element, not ElementArea, and writes the outline itself further down.
    // fromDomElement follows the same split, so the two have to change together.
    QDomElement node = Element::toDomElement(document, path);
    node.setAttribute(QStringLiteral("type"), QStringLiteral("volume"));
    QDomElement process = toDomProcess(document, path);
    process.setAttribute(QStringLiteral("approximation"), m_meshApprox);
    process.setAttribute(QStringLiteral("medianfilter"), m_kernel);
    // Any method other than 1 is written as "REB", and reading turns any name other than
    // "REB_Plane" into 0.
    process.setAttribute(QStringLiteral("method"), m_method == 1 ? QStringLiteral("REB_Plane") : QStringLiteral("REB"));
    process.setAttribute(QStringLiteral("planeheight"), m_planeHeight);
    // The exact comparison works because the sentinel is assigned and not calculated. A computed
    // volume of 0 is written and stays distinct from "not computed".
    if (m_volume != NOT_COMPUTED) {
        process.setAttribute(QStringLiteral("volume"), m_volume);
    }
    node.appendChild(process);
    QDomElement geometry = document.createElement(QStringLiteral("Geometry"));
    outlinedom::writeClosedOutline(document, geometry, getPolygon());
    node.appendChild(geometry);
    return node;
}

bool ElementVolume::fromDomElement(QDomDocument &document, const QDomElement &element, const QString &path)
{
    Element::fromDomElement(document, element, path);
    const QDomElement process = element.firstChildElement(QStringLiteral("Process"));
    const QDomElement geometry = element.firstChildElement(QStringLiteral("Geometry"));
    if (process.isNull() || geometry.isNull()) {
        return false;
    }
    // Status and output file (a path outside the project is refused there);
    // a volume counts only "done" as done.
    fromDomProcess(process, path);
    setProcessStatus(process.attribute(QStringLiteral("status")).toLower() == QLatin1String("done") ? JOB_DONE : 0);
    // The fallbacks here and below apply to missing attributes; text that is not a number reads as
    // 0.
    setMeshApprox(process.attribute(QStringLiteral("approximation"), QStringLiteral("0.1")).toDouble());
    setKernel(process.attribute(QStringLiteral("medianfilter"), QStringLiteral("5")).toInt());
    setMethod(process.attribute(QStringLiteral("method"), QStringLiteral("REB")) == QLatin1String("REB_Plane") ? 1 : 0);
    setPlaneHeight(process.attribute(QStringLiteral("planeheight"), QStringLiteral("0.0")).toDouble());
    // Without the attribute the current volume stays, which is NOT_COMPUTED in a newly built
    // element. The upward and downward volumes are not restored.
    if (process.hasAttribute(QStringLiteral("volume"))) {
        setVolume(process.attribute(QStringLiteral("volume")).toDouble());
    }
    const QPolygonF outline = outlinedom::readClosedOutline(geometry);
    setPolygon(outline);
    // An empty polygon has no first point; the cursor point then keeps its value.
    if (!outline.isEmpty()) {
        setCursorPoint(outline.first());
    }
    return true;
}

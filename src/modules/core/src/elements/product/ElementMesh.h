#pragma once

#include "elements/ElementProcessable.h"
#include "elements/annotation/ElementArea.h"

#include <QColor>

#include <memory>

class Mesh;

// Triangle mesh of the surface inside an outline drawn on a sheet: the
// meshing parameters, two display colours, the computed mesh (not part of
// the layout file) and its 3D area. The file keeps the outline closed, its
// last vertex (a repeat of the first) left out.
class ElementMesh : public ElementArea, public ElementProcessable
{
public:
    ElementMesh();
    ~ElementMesh() override;

    // 0 "Delauney", 1 "Poisson", 2 "QuadTree".
    virtual int getMethod() const { return m_method; }
    virtual void setMethod(int method) { m_method = method; }
    virtual std::shared_ptr<Mesh> getMesh() const { return m_mesh; }
    virtual void setMesh(std::shared_ptr<Mesh> mesh) { m_mesh = std::move(mesh); }
    virtual QColor getColor3d() const { return m_color3d; }
    virtual void setColor3d(QColor color) { m_color3d = color; }
    virtual QColor getColor2d() const { return m_color2d; }
    virtual void setColor2d(QColor color) { m_color2d = color; }
    // Metres.
    virtual double getMeshAccuracy() const { return m_meshAccuracy; }
    virtual void setMeshAccuracy(double accuracy) { m_meshAccuracy = accuracy; }
    // Median filter size over the elevation sheet, pixels.
    virtual int getKernel() const { return m_kernel; }
    virtual void setKernel(int kernel) { m_kernel = kernel; }
    virtual bool isTexture() const { return m_texture; }
    virtual void setTexture(bool texture) { m_texture = texture; }
    // 3D surface area of the computed mesh; 0 while none is known.
    virtual double getArea3d() const { return m_area3d; }
    virtual void setArea3d(double area) { m_area3d = area; }

    // After the Element record: method (int32), both colours, accuracy
    // (double), kernel (int32), texture (bool), area (double), then the mesh
    // (an empty mesh's form when there is none). Streams are opened with
    // openElementDataStream. Reading keeps the element as it was unless the
    // whole record was read.
    qint64 serialize(QDataStream &stream) override;
    qint64 deserialize(QDataStream &stream) override;
    void print(bool full) override;
    // Serves the copy slots of both bases. Method, texture, area and mesh
    // stay the target's own.
    void clone(std::shared_ptr<Element> target) override;
    QDomElement toDomElement(QDomDocument &document, const QString &path) override;
    bool fromDomElement(QDomDocument &document, const QDomElement &element, const QString &path) override;
    // Drops the computed mesh.
    bool cleanProcessed() override;

private:
    int m_method = 0;
    std::shared_ptr<Mesh> m_mesh;
    QColor m_color3d = QColor(192, 192, 255, 128);
    QColor m_color2d = QColor(255, 255, 255, 255);
    double m_meshAccuracy = 0.1;
    int m_kernel = 5;
    bool m_texture = true;
    double m_area3d = 0.0;
};

namespace outlinedom {

// "Point2d" children of parent for the outline without its last vertex.
void writeClosedOutline(QDomDocument &document, QDomElement &parent, const QPolygonF &outline);
// Every "Point2d" below node, with the first appended again to close it; an
// empty list stays empty.
QPolygonF readClosedOutline(const QDomElement &node);

} // namespace outlinedom

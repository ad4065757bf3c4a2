#pragma once

#include "elements/ElementProcessable.h"
#include "elements/annotation/ElementArea.h"

#include <limits>
#include <memory>

class ElementMesh;

// The volume between a surface and a floor mesh inside an outline drawn on a
// sheet, with its computing parameters and the computed total, upward and
// downward volumes (cubic metres). Like the mesh, the file keeps the outline
// closed with its last vertex left out; only the total volume is written.
class ElementVolume : public ElementArea, public ElementProcessable
{
public:
    enum VolumeFlag { VOLUMETEXT = 1024 };
    // The value of a volume that has not been computed (0.9 x the largest
    // double); always compared exactly.
    static constexpr double NOT_COMPUTED = 0.9 * std::numeric_limits<double>::max();

    ElementVolume();
    ~ElementVolume() override;

    // 0 "REB", 1 "REB_Plane" (against the plane at planeHeight).
    virtual int getMethod() const { return m_method; }
    virtual void setMethod(int method) { m_method = method; }
    // Metres.
    virtual double getPlaneHeight() const { return m_planeHeight; }
    virtual void setPlaneHeight(double height) { m_planeHeight = height; }
    // Sheet-kind bits of the sheet the meshes are made from.
    virtual quint64 getMeshSheet() const { return m_meshSheet; }
    virtual void setMeshSheet(quint64 sheet) { m_meshSheet = sheet; }
    virtual double getMeshApprox() const { return m_meshApprox; }
    virtual void setMeshApprox(double approx) { m_meshApprox = approx; }
    // Kept and copied; no operation of the element gives it a meaning.
    virtual double getAuxValue() const { return m_auxValue; }
    virtual void setAuxValue(double value) { m_auxValue = value; }
    virtual std::shared_ptr<ElementMesh> getSurface() const { return m_surface; }
    virtual void setSurface(std::shared_ptr<ElementMesh> mesh) { m_surface = std::move(mesh); }
    virtual std::shared_ptr<ElementMesh> getFloor() const { return m_floor; }
    virtual void setFloor(std::shared_ptr<ElementMesh> mesh) { m_floor = std::move(mesh); }
    virtual double getVolume() const { return m_volume; }
    virtual void setVolume(double volume) { m_volume = volume; }
    virtual double getVolumeUp() const { return m_volumeUp; }
    virtual void setVolumeUp(double volume) { m_volumeUp = volume; }
    virtual double getVolumeDown() const { return m_volumeDown; }
    virtual void setVolumeDown(double volume) { m_volumeDown = volume; }
    virtual int getKernel() const { return m_kernel; }
    virtual void setKernel(int kernel) { m_kernel = kernel; }
    // Report option "PDF mesh list".
    virtual bool isPdfMeshList() const { return m_pdfMeshList; }
    virtual void setPdfMeshList(bool on) { m_pdfMeshList = on; }

    void print(bool full) override;
    // Serves the copy slots of both bases; meshes and volumes stay the
    // target's own.
    void clone(std::shared_ptr<Element> target) override;
    QDomElement toDomElement(QDomDocument &document, const QString &path) override;
    bool fromDomElement(QDomDocument &document, const QDomElement &element, const QString &path) override;

private:
    int m_method = 0;
    double m_planeHeight = 0.0;
    quint64 m_meshSheet = 256;
    double m_meshApprox = 0.1;
    double m_auxValue = 0.1;
    std::shared_ptr<ElementMesh> m_surface;
    std::shared_ptr<ElementMesh> m_floor;
    double m_volume = NOT_COMPUTED;
    double m_volumeUp = NOT_COMPUTED;
    double m_volumeDown = NOT_COMPUTED;
    int m_kernel = 5;
    bool m_pdfMeshList = true;
};

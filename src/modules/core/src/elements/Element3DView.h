#pragma once

#include "elements/Element.h"
#include "elements/ElementProcessable.h"

// Settings of the project's 3D point-cloud view; its job builds the levels
// of detail. Taken from the configuration when constructed.
class Element3DView : public Element, public ElementProcessable
{
public:
    Element3DView();
    ~Element3DView() override;

    // One definition for the same-named operations of both bases.
    void clone(std::shared_ptr<Element> target) override
    {
        Element::clone(target);
        ElementProcessable::clone(target);
    }
    void print(bool full) override { Element::print(full); }

    virtual bool isSkyDomeVisible() const { return m_skyDomeVisible; }
    virtual void setSkyDomeVisible(bool visible) { m_skyDomeVisible = visible; }
    virtual bool isGridVisible() const { return m_gridVisible; }
    virtual void setGridVisible(bool visible) { m_gridVisible = visible; }
    virtual double getZoomSpeed() const { return m_zoomSpeed; }
    virtual void setZoomSpeed(double speed) { m_zoomSpeed = speed; }
    // Level of detail drawn while the camera moves.
    virtual int getMoveLOD() const { return m_moveLOD; }
    virtual void setMoveLOD(int lod) { m_moveLOD = lod; }
    // Vertical field of view in degrees.
    virtual double getFOV() const { return m_fov; }
    virtual void setFOV(double fov) { m_fov = fov; }
    // Level of detail drawn while the camera rests.
    virtual int getLOD() const { return m_lod; }
    virtual void setLOD(int lod) { m_lod = lod; }
    // Pixels, for the fixed point size mode.
    virtual double getPointSize() const { return m_pointSize; }
    virtual void setPointSize(double size) { m_pointSize = size; }
    virtual double getVecLineWidth() const { return m_vecLineWidth; }
    virtual void setVecLineWidth(double width) { m_vecLineWidth = width; }
    // Height range of the colour coding.
    virtual double getLowerZ() const { return m_lowerZ; }
    virtual void setLowerZ(double z) { m_lowerZ = z; }
    virtual double getUpperZ() const { return m_upperZ; }
    virtual void setUpperZ(double z) { m_upperZ = z; }
    // 0 "Orbit", 1 "Shooter".
    virtual int getController() const { return m_controller; }
    virtual void setController(int controller) { m_controller = controller; }
    // Point budget of the view.
    virtual qint64 getPointNumber() const { return m_pointNumber; }
    virtual void setPointNumber(qint64 number) { m_pointNumber = number; }
    // 0 "Fixed", 1 "Adaptive".
    virtual int getPointSizeMode() const { return m_pointSizeMode; }
    virtual void setPointSizeMode(int mode) { m_pointSizeMode = mode; }

private:
    bool m_skyDomeVisible = true;
    bool m_gridVisible = true;
    double m_zoomSpeed = 1.0;
    int m_moveLOD = 2;
    double m_fov = 45.0;
    int m_lod = 7;
    double m_pointSize = 1.5;
    double m_vecLineWidth = 1.5;
    double m_lowerZ = -10000.0;
    double m_upperZ = 10000.0;
    int m_controller = 0;
    qint64 m_pointNumber = 15000000;
    int m_pointSizeMode = 1;
};

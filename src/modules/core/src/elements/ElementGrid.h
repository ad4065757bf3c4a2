#pragma once

#include "elements/Element.h"

#include <QRectF>

// The grid of the 3D view: step, rotation, extent and an origin that the 3D
// scene is shifted by. Never saved.
class ElementGrid : public Element
{
public:
    ElementGrid();
    ~ElementGrid() override;

    void print(bool full) override;

    virtual double getStep() const { return m_step; }
    virtual void setStep(double step) { m_step = step; }
    // Radians.
    virtual double getAngle() const { return m_angle; }
    virtual void setAngle(double angle) { m_angle = angle; }
    virtual QRectF getRect() const { return m_rect; }
    virtual void setRect(const QRectF &rect) { m_rect = rect; }
    // Empty, or a column whose first three rows are x, y, z.
    virtual cv::Mat_<double> getOrigin() const { return m_origin; }
    virtual void setOrigin(cv::Mat_<double> origin) { m_origin = origin; }
    virtual bool getDOrigin() const { return m_dOrigin; }
    virtual void setDOrigin(bool value) { m_dOrigin = value; }

    // Identity, translated by minus the origin when one is set.
    cv::Mat_<double> getGridMotion() const;

private:
    double m_step = 5.0;
    double m_angle = 0.0;
    QRectF m_rect{-100.0, -100.0, 200.0, 200.0};
    cv::Mat_<double> m_origin;
    bool m_dOrigin = false;
};

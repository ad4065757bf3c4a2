#pragma once

#include "elements/Element.h"

#include <QColor>
#include <QPointF>

// A distance between two points, kept twice: as 4x1 project points (X, Y, Z,
// 1), from which length and direction are measured, and as 4x1 sheet points
// (x, y, 0, 1), where it is drawn and from which it is written.
//
// Matrix accessors share data with the caller (OpenCV assignment); clone
// copies deeply.
class ElementDist : public Element
{
public:
    // Type-specific flag bits.
    enum DistFlag {
        DISTTEXT = 1024,
        DISTMARKER = 2048,
        DISTARROWSTART = 4096,
        DISTARROWEND = 8192,
        DISTLINESOLID = 16384,
        DISTLINEDASHDOT = 32768,
        DISTLINEDOT = 65536,
    };

    ElementDist();
    ~ElementDist() override;

    virtual QColor getLineColor() const { return m_lineColor; }
    virtual void setLineColor(QColor color) { m_lineColor = color; }
    virtual cv::Mat_<double> getStartPoint() const { return m_startPoint; }
    virtual void setStartPoint(cv::Mat_<double> point) { m_startPoint = point; }
    virtual cv::Mat_<double> getEndPoint() const { return m_endPoint; }
    virtual void setEndPoint(cv::Mat_<double> point) { m_endPoint = point; }
    virtual cv::Mat_<double> getStartPointProj() const { return m_startPointProj; }
    virtual void setStartPointProj(cv::Mat_<double> point) { m_startPointProj = point; }
    virtual cv::Mat_<double> getEndPointProj() const { return m_endPointProj; }
    virtual void setEndPointProj(cv::Mat_<double> point) { m_endPointProj = point; }

    // Project-space length; 0 while either point is empty or the two differ
    // in size.
    double getLength() const;
    // atan2 of the project-space difference (y, x), radians in [-pi, pi].
    double getAngle() const;
    // Sheet midpoint; (0, 0) while either sheet point is missing.
    QPointF getCenter() const;
    // Shifts both sheet points so that the midpoint lands on target (4x1
    // sheet point); the project points stay.
    void moveCenterTo(cv::Mat_<double> target);

    void print(bool full) override;
    void clone(std::shared_ptr<Element> target) override;
    QDomElement toDomElement(QDomDocument &document, const QString &path) override;
    bool fromDomElement(QDomDocument &document, const QDomElement &element, const QString &path) override;
    // Sheet points become P * motion * project point; the project points
    // stay. False (nothing changed) unless motion is 4x4.
    bool applyMotion(cv::Mat_<double> motion) override;

private:
    QColor m_lineColor = QColor(0, 0, 255);
    cv::Mat_<double> m_startPoint;
    cv::Mat_<double> m_endPoint;
    cv::Mat_<double> m_startPointProj;
    cv::Mat_<double> m_endPointProj;
};

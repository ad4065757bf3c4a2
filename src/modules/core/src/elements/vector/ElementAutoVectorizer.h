#pragma once

#include "elements/Element.h"
#include "elements/ElementProcessable.h"

#include <QList>
#include <QPointF>
#include <QRectF>

#include <opencv2/core.hpp>

// Parameters of one automatic vectorizer run over a region of a sheet:
// binarisation, gap closing, line tracing (Douglas-Peucker) and merging of
// nearly parallel lines and near points. A job of the job list; its layout
// node holds only the base attributes.
class ElementAutoVectorizer : public Element, public ElementProcessable
{
public:
    ElementAutoVectorizer();
    ~ElementAutoVectorizer() override;

    // Sheet rectangle from the start to the end point of the drag (not
    // normalised).
    virtual QRectF getRegion() const { return m_region; }
    virtual void setRegion(QRectF region) { m_region = region; }
    // One sheet-kind bit.
    virtual quint64 getSheetType() const { return m_sheetType; }
    virtual void setSheetType(quint64 type) { m_sheetType = type; }
    virtual double getBinThreshold() const { return m_binThreshold; }
    virtual void setBinThreshold(double threshold) { m_binThreshold = threshold; }
    virtual double getMinLineLength() const { return m_minLineLength; }
    virtual void setMinLineLength(double length) { m_minLineLength = length; }
    virtual bool getInterCorners() const { return m_interCorners; }
    virtual void setInterCorners(bool on) { m_interCorners = on; }
    virtual double getGapDist() const { return m_gapDist; }
    virtual void setGapDist(double distance) { m_gapDist = distance; }
    // Pixels.
    virtual qint32 getContourMinPixel() const { return m_contourMinPixel; }
    virtual void setContourMinPixel(qint32 pixels) { m_contourMinPixel = pixels; }
    virtual double getPeuckerDist() const { return m_peuckerDist; }
    virtual void setPeuckerDist(double distance) { m_peuckerDist = distance; }
    virtual double getPeuckerMinLength() const { return m_peuckerMinLength; }
    virtual void setPeuckerMinLength(double length) { m_peuckerMinLength = length; }
    // Degrees.
    virtual double getMergeAngle() const { return m_mergeAngle; }
    virtual void setMergeAngle(double angle) { m_mergeAngle = angle; }
    virtual double getMergePointDist() const { return m_mergePointDist; }
    virtual void setMergePointDist(double distance) { m_mergePointDist = distance; }
    // Histogram of the region (CV_64F); shared with the caller both ways.
    virtual cv::Mat getHistogram() const { return m_histogram; }
    virtual void setHistogram(cv::Mat histogram) { m_histogram = histogram; }
    virtual QList<QPointF> getSelPoints() const { return m_selPoints; }
    virtual void setSelPoints(const QList<QPointF> &points) { m_selPoints = points; }

    void print(bool full) override;

private:
    QRectF m_region;
    quint64 m_sheetType = 1;
    double m_binThreshold = 0.5;
    double m_minLineLength = 0.5;
    bool m_interCorners = true;
    double m_gapDist = 0.1;
    qint32 m_contourMinPixel = 5;
    double m_peuckerDist = 0.02;
    double m_peuckerMinLength = 0.04;
    double m_mergeAngle = 10.0;
    double m_mergePointDist = 0.05;
    cv::Mat m_histogram;
    QList<QPointF> m_selPoints;
};

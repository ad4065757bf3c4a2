#pragma once

#include "elements/Element.h"
#include "elements/ElementProcessable.h"

#include <QRectF>

// Parameters of one contour-line run over a region of an elevation sheet:
// contours from a base height in steps of a fixed height difference. A job
// of the job list; its layout node holds only the base attributes.
class ElementContourVectorizer : public Element, public ElementProcessable
{
public:
    ElementContourVectorizer();
    ~ElementContourVectorizer() override;

    // Sheet rectangle from the start to the end point of the drag (not
    // normalised).
    virtual QRectF getRegion() const { return m_region; }
    virtual void setRegion(QRectF region) { m_region = region; }
    // One sheet-kind bit.
    virtual quint64 getSheetType() const { return m_sheetType; }
    virtual void setSheetType(quint64 type) { m_sheetType = type; }
    // Height of the base contour.
    virtual double getContourOffset() const { return m_contourOffset; }
    virtual void setContourOffset(double offset) { m_contourOffset = offset; }
    // Height difference between neighbouring contours.
    virtual double getContourStep() const { return m_contourStep; }
    virtual void setContourStep(double step) { m_contourStep = step; }
    virtual double getPeuckerDist() const { return m_peuckerDist; }
    virtual void setPeuckerDist(double distance) { m_peuckerDist = distance; }

    void print(bool full) override;

private:
    QRectF m_region;
    quint64 m_sheetType = 256;
    double m_contourOffset = 0.0;
    double m_contourStep = 5.0;
    double m_peuckerDist = 0.02;
};

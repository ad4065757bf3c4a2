#pragma once

#include "elements/ElementProcessable.h"
#include "elements/annotation/ElementArea.h"

#include <QString>
#include <QStringList>

#include <opencv2/core.hpp>

// A point-cloud export: the outline drawn on a layout sheet or a scan view,
// extruded along the view axis from the lower to the upper bound, cuts out
// the points written in one point-cloud format (the export switch that is
// on).
class ElementCloudExport : public ElementArea, public ElementProcessable
{
public:
    ElementCloudExport();
    ~ElementCloudExport() override;

    virtual int getDownsample() const { return m_downsample; }
    virtual void setDownsample(int downsample) { m_downsample = downsample; }
    virtual double getOctreeSize() const { return m_octreeSize; }
    virtual void setOctreeSize(double size) { m_octreeSize = size; }
    // Bounds of the box along the view axis, sheet units.
    virtual double getLower() const { return m_lower; }
    virtual void setLower(double lower) { m_lower = lower; }
    virtual double getUpper() const { return m_upper; }
    virtual void setUpper(double upper) { m_upper = upper; }
    // Index into qvdefs::CloudExportFilterTypes.
    virtual int getFilterType() const { return m_filterType; }
    virtual void setFilterType(int type) { m_filterType = type; }
    virtual bool getUseIntensity() const { return m_useIntensity; }
    virtual void setUseIntensity(bool use) { m_useIntensity = use; }
    virtual bool getUseColor() const { return m_useColor; }
    virtual void setUseColor(bool use) { m_useColor = use; }
    // Column separator of the ASCII formats.
    virtual QString getSeparator() const { return m_separator; }
    virtual void setSeparator(const QString &separator) { m_separator = separator; }
    // Not stored in files, not copied.
    virtual cv::Mat_<double> getMatrix() const { return m_matrix.clone(); }
    virtual void setMatrix(const cv::Mat_<double> &matrix) { m_matrix = matrix; }
    virtual qint64 getCount() const { return m_count; }
    virtual void setCount(qint64 count) { m_count = count; }

    QStringList getModeNames() const { return m_modeNames; }

    void print(bool full) override;
    // Serves the copy slots of both bases; matrix and count stay the target's.
    void clone(std::shared_ptr<Element> target) override;
    QDomElement toDomElement(QDomDocument &document, const QString &path) override;
    // False when "Process" or "Geometry" is missing; what was read stays.
    bool fromDomElement(QDomDocument &document, const QDomElement &element, const QString &path) override;

    // The eight corners of the box, one homogeneous column each (4x8):
    // bottom face (lower) in columns 0 to 3, top face (upper) in 4 to 7.
    // Under a scan parent the fixed cube of half edge 1000 about the origin;
    // otherwise the outline's bounding rectangle in sheet coordinates. Empty
    // for an outline without points.
    cv::Mat_<double> getBoxCorners();
    // Project position of a box handle: the centre of the outline's points,
    // moved along the view axis by upper (handle 6) or lower (handle 7).
    // Empty without points.
    cv::Mat_<double> getOutlineMatrix(int handle);
    // Bounds that cover the depth of the region between two opposite corners
    // (columns of a 4x2 matrix) along the view axis, 20 to spare; -10 and 10
    // for views without a main axis or an element without a projection.
    void initRange(const cv::Mat_<double> &corners);

private:
    int m_downsample = 1;
    double m_octreeSize = 0.1;
    double m_lower = -1.0;
    double m_upper = 1.0;
    const QStringList m_modeNames;
    int m_filterType = 0;
    bool m_useIntensity = true;
    bool m_useColor = true;
    QString m_separator = QStringLiteral(" ");
    cv::Mat_<double> m_matrix;
    qint64 m_count = -1;
};

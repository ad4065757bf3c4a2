#pragma once

#include "elements/Element.h"

#include <QRectF>

// A numbered 3D point marking a height, in project coordinates, with the
// state of the height interpolation that produced it and its export and
// display options.
//
// Matrix accessors share data with the caller (OpenCV assignment); clone
// copies deeply.
class ElementHeightPoint : public Element
{
public:
    // How the height of the position was obtained.
    enum Interpolation { INTERPOLATION_NONE = 0, INTERPOLATION_INVALID = 1, INTERPOLATION_NEAREST = 2,
                         INTERPOLATION_MEAN = 3 };

    ElementHeightPoint();
    ~ElementHeightPoint() override;

    virtual int getInterpolation() const { return m_interpolation; }
    virtual void setInterpolation(int state) { m_interpolation = state; }
    // 4x1 (X, Y, Z, 1).
    virtual cv::Mat_<double> getPoint3d() const { return m_point3d; }
    virtual void setPoint3d(cv::Mat_<double> point) { m_point3d = point; }
    // 4x1 origin (the pose translation of the view it was set in), or empty.
    virtual cv::Mat_<double> getOrigin3d() const { return m_origin3d; }
    virtual void setOrigin3d(cv::Mat_<double> point) { m_origin3d = point; }
    // Normal imported with the point, or empty; not written to XML.
    virtual cv::Mat_<double> getNormal() const { return m_normal; }
    virtual void setNormal(cv::Mat_<double> normal) { m_normal = normal; }
    virtual qint64 getNumber() const { return m_number; }
    virtual void setNumber(qint64 number) { m_number = number; }
    virtual bool getWritePointNumber() const { return m_writePointNumber; }
    virtual void setWritePointNumber(bool write) { m_writePointNumber = write; }
    virtual bool getWriteIdentifier() const { return m_writeIdentifier; }
    virtual void setWriteIdentifier(bool write) { m_writeIdentifier = write; }
    // Size in project units of the area whose mean height is taken; 0: none.
    virtual double getInterpolationArea() const { return m_interpolationArea; }
    virtual void setInterpolationArea(double area) { m_interpolationArea = area; }
    virtual bool getTextVisible() const { return m_textVisible; }
    virtual void setTextVisible(bool visible) { m_textVisible = visible; }
    // Place on the sheet; the drawn point is its centre.
    virtual QRectF getSheetRect() const { return m_sheetRect; }
    virtual void setSheetRect(QRectF rect) { m_sheetRect = rect; }

    // After the Element record: interpolation (int32), position, origin and
    // normal (matrix form), number (int64), the two export options (bool),
    // interpolation area (double), text visible (bool), sheet rectangle (four
    // doubles x, y, width, height). Streams are opened with
    // openElementDataStream. Reading keeps every field as it was unless the
    // whole record was read.
    qint64 serialize(QDataStream &stream) override;
    qint64 deserialize(QDataStream &stream) override;
    void print(bool full) override;
    // The copy's state is invalid: its height has to be computed again.
    void clone(std::shared_ptr<Element> target) override;
    QDomElement toDomElement(QDomDocument &document, const QString &path) override;
    bool fromDomElement(QDomDocument &document, const QDomElement &element, const QString &path) override;
    // Moves the position only; false (nothing moved) unless motion is 4x4.
    bool applyMotion(cv::Mat_<double> motion) override;

private:
    int m_interpolation = INTERPOLATION_INVALID;
    cv::Mat_<double> m_point3d;
    cv::Mat_<double> m_origin3d;
    cv::Mat_<double> m_normal;
    qint64 m_number = 0;
    bool m_writePointNumber = false;
    bool m_writeIdentifier = false;
    double m_interpolationArea = 0.0;
    bool m_textVisible = true;
    QRectF m_sheetRect;
};

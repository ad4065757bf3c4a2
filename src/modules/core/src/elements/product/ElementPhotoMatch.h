#pragma once

#include "elements/Element.h"
#include "elements/ElementProcessable.h"

#include <QImage>
#include <QMap>
#include <QPointF>
#include <QString>

#include <memory>

// A photograph laid over a sheet by the homography of four corner pairs,
// with an adjusted copy (brightness and contrast, cut or fade) ready to draw.
//
// Corner keys, shared by both sides: 2 right upper, 3 left upper, 4 right
// bottom, 5 left bottom; 1 the centre (sheet side only). The sheet corners
// are the entries 2 to 5 of Element::handles, 4x1 (x, y, z, 1) in the frame
// of the live projection; the image corners are pixel positions.
class ElementPhotoMatch : public Element, public ElementProcessable
{
public:
    enum Corner { CENTER = 1, RIGHT_UPPER = 2, LEFT_UPPER = 3, RIGHT_BOTTOM = 4, LEFT_BOTTOM = 5 };

    ElementPhotoMatch();
    ~ElementPhotoMatch() override;

    virtual QString getImagePath() const { return m_imagePath; }
    virtual void setImagePath(const QString &path) { m_imagePath = path; }
    virtual bool isCut() const { return m_cut; }
    virtual void setCut(bool cut) { m_cut = cut; }
    virtual bool isScaler() const { return m_scaler; }
    virtual void setScaler(bool scaler) { m_scaler = scaler; }
    // 0 opaque .. 1 invisible.
    virtual double getTransparency() const { return m_transparency; }
    virtual void setTransparency(double value) { m_transparency = value; }
    virtual double getFade() const { return m_fade; }
    virtual void setFade(double value) { m_fade = value; }
    // -1..1, in units of 255 added to the colour bytes.
    virtual double getBrightness() const { return m_brightness; }
    virtual void setBrightness(double value) { m_brightness = value; }
    // -1..1; colour bytes are multiplied by (contrast + 1)^2.
    virtual double getContrast() const { return m_contrast; }
    virtual void setContrast(double value) { m_contrast = value; }
    // false: the tool's handles move the sheet corners; true: the image corners.
    virtual bool isHandleMode() const { return m_handleMode; }
    virtual void setHandleMode(bool mode) { m_handleMode = mode; }
    // 3x3 CV_64F, image pixel (u, v, 1) to sheet point.
    virtual cv::Mat getHomography() const { return m_homography; }
    virtual void setHomography(cv::Mat homography) { m_homography = homography; }
    // Image-format code of the output image (0 png, 1 jpg, 2 tif, 3 bmp, 4 webp).
    virtual int getImageExt() const { return m_imageExt; }
    virtual void setImageExt(int ext) { m_imageExt = ext; }

    void print(bool full) override;
    // Serves the copy slots of both bases. Images and matrices are copied,
    // never shared; the target keeps its own scaler option.
    void clone(std::shared_ptr<Element> target) override;
    QDomElement toDomElement(QDomDocument &document, const QString &path) override;
    // False without "Process" or "Geometry", or when a sheet corner is
    // missing; a photo file that does not exist is skipped.
    bool fromDomElement(QDomDocument &document, const QDomElement &element, const QString &path) override;

    // Homography of the image corners onto the sheet corners; without four
    // usable sheet corners, or for a degenerate quadrilateral, the old one
    // stays (with a debug line).
    void updateHomography();
    // drawImage becomes a new copy of rawImage with the adjustment applied.
    void updateBrightnessContrast(double brightness, double contrast);
    // Alpha of drawImage from the quadrilateral of the image corners (cut),
    // or 255 everywhere.
    void updateCut(bool cut);
    // Alpha of drawImage falling towards the borders; fade 0 makes it 255.
    void updateFade(double fade);
    // The refresh after any change of the photo or an adjustment value:
    // brightness and contrast, then the cut, then the fade unless cut.
    void refreshImage();

    // Image corners in pixels by corner key.
    QMap<int, QPointF> imageCorners;
    // The photo as loaded, ARGB32, and its adjusted copy that is drawn.
    std::shared_ptr<QImage> rawImage;
    std::shared_ptr<QImage> drawImage;

private:
    // Loads an ARGB32 image; a file that cannot be decoded gives an empty image.
    static std::shared_ptr<QImage> loadImage(const QString &path);

    QString m_imagePath;
    bool m_cut = false;
    bool m_scaler = false;
    double m_transparency = 0.5;
    double m_fade = 0.0;
    double m_brightness = 0.0;
    double m_contrast = 0.0;
    bool m_handleMode = false;
    cv::Mat m_homography;
    int m_imageExt = 0;
};

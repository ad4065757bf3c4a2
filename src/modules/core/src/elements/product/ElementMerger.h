#pragma once

#include "elements/ElementProcessable.h"
#include "elements/annotation/ElementArea.h"

#include <QString>

// A merged image (orthophoto) of a region of a layout or section sheet: the
// outline drawn on the sheet, the image settings and the drawing switches of
// the merger job. The sheet element it covers is its first parent. The image
// file is the processable's output file.
class ElementMerger : public ElementArea, public ElementProcessable
{
public:
    ElementMerger();
    ~ElementMerger() override;

    // 0 as is, 1 gray, 2 indexed colour.
    virtual int getColorMode() const { return m_colorMode; }
    virtual void setColorMode(int mode) { m_colorMode = mode; }
    virtual int getDownsample() const { return m_downsample; }
    virtual void setDownsample(int downsample) { m_downsample = downsample; }
    // Image-format code: 0 png, 1 jpg, 2 tif, 3 bmp, 4 webp.
    virtual int getImgExt() const { return m_imageType; }
    virtual void setImgExt(int type) { m_imageType = type; }
    virtual bool getImgCut() const { return m_cut; }
    virtual void setImgCut(bool cut) { m_cut = cut; }
    virtual bool getImgTransparent() const { return m_transparent; }
    virtual void setImgTransparent(bool transparent) { m_transparent = transparent; }
    virtual bool getImgGrid() const { return m_grid; }
    virtual void setImgGrid(bool grid) { m_grid = grid; }
    virtual bool getScanMarker() const { return m_scanMarker; }
    virtual void setScanMarker(bool marker) { m_scanMarker = marker; }
    virtual bool getImgScaler() const { return m_scaler; }
    virtual void setImgScaler(bool scaler) { m_scaler = scaler; }
    virtual bool getAnnotations() const { return m_annotations; }
    virtual void setAnnotations(bool annotations) { m_annotations = annotations; }
    virtual QString getImgLogo() const { return m_logo; }
    virtual void setImgLogo(const QString &logo) { m_logo = logo; }

    void print(bool full) override;
    // Serves the copy slots of both bases.
    void clone(std::shared_ptr<Element> target) override;
    QDomElement toDomElement(QDomDocument &document, const QString &path) override;
    // False only without a "Geometry" child.
    bool fromDomElement(QDomDocument &document, const QDomElement &element, const QString &path) override;
    // Removes the merged image and nothing else. Nothing to remove (no
    // output, no file) is success; a file outside the project is refused.
    bool cleanProcessed() override;

    // Snaps the outline to the whole tiles of the layout sheet of the first
    // parent (a section or layout element): the tiles it touches, clipped to
    // the sheet's tiles. False, with a log line and the outline unchanged,
    // when the parent is no section, its layout cannot be read or has no
    // layout sheet, the tile width is not positive, or the outline touches no
    // tile of the sheet.
    bool fitToTileBounds();

private:
    int m_colorMode = 0;
    int m_downsample = 1;
    int m_imageType = 0;
    bool m_cut = true;
    bool m_transparent = false;
    bool m_grid = true;
    bool m_scanMarker = false;
    bool m_scaler = true;
    bool m_annotations = false;
    QString m_logo;
};

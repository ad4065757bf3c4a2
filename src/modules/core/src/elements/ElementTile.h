#pragma once

#include "elements/Element.h"

#include <QImage>
#include <QPointF>
#include <QRectF>

// One image tile of a sheet (layout or section image), a child of the sheet
// element, drawn by the 2D tile item.
class ElementTile : public Element
{
public:
    ElementTile();
    ~ElementTile() override;

    void print(bool full) override;

    // Sheet kind bits of the tile's image.
    virtual quint64 getTileSheet() const { return m_tileSheet; }
    virtual void setTileSheet(quint64 sheet) { m_tileSheet = sheet; }
    virtual QRectF getRect() const { return m_rect; }
    virtual void setRect(const QRectF &rect) { m_rect = rect; }
    virtual QString getFileName() const { return m_fileName; }
    virtual void setFileName(const QString &fileName) { m_fileName = fileName; }
    virtual int getPixWidth() const { return m_pixWidth; }
    virtual void setPixWidth(int width) { m_pixWidth = width; }
    // The 2D item shows the tile's name only while this is set.
    virtual bool isLabelVisible() const { return m_labelVisible; }
    virtual void setLabelVisible(bool visible) { m_labelVisible = visible; }
    // 4x4 placement; shares data with the caller's matrix.
    virtual cv::Mat getMotion() const { return m_motion; }
    virtual void setMotion(cv::Mat motion) { m_motion = motion; }
    // Value range of the image: x minimum, y maximum.
    virtual QPointF getMinMax() const { return m_minMax; }
    virtual void setMinMax(const QPointF &minMax) { m_minMax = minMax; }
    // Image held in memory; when set, the 2D item builds its pyramid from it.
    virtual std::shared_ptr<QImage> getImage() const { return m_image; }
    virtual void setImage(std::shared_ptr<QImage> image) { m_image = std::move(image); }

private:
    quint64 m_tileSheet = 0;
    QRectF m_rect;
    QString m_fileName;
    int m_pixWidth = 1000;
    bool m_labelVisible = false;
    cv::Mat m_motion;
    QPointF m_minMax{0.0, 255.0};
    std::shared_ptr<QImage> m_image;
};

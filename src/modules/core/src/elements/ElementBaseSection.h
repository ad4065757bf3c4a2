#pragma once

#include "elements/Element.h"
#include "elements/ElementProcessable.h"
#include "elements/ElementViewAble.h"

#include <QColor>

// Layout and section sheet element (type code 1008). This holds the sheet
// settings the layout file handler fills in when it stands a layout file in
// as an element; the section box, the sheet list, the delta and PDF settings
// and the XML form of the element are not part of it yet, so a section node
// read from XML is refused by the base reader.
class ElementBaseSection : public Element, public ElementProcessable, public ElementViewAble
{
public:
    ElementBaseSection();
    ~ElementBaseSection() override;

    void print(bool full) override;
    // One definition for the same-named copy operations of both bases.
    void clone(std::shared_ptr<Element> target) override;

    virtual QColor getBackground() const { return m_background; }
    virtual void setBackground(QColor color) { m_background = color; }
    // Edge length of one image tile, in sheet units.
    virtual double getImgTileSize() const { return m_imgTileSize; }
    virtual void setImgTileSize(double size) { m_imgTileSize = size; }
    virtual double getMixColor() const { return m_mixColor; }
    virtual void setMixColor(double weight) { m_mixColor = weight; }
    virtual double getMixRefl() const { return m_mixRefl; }
    virtual void setMixRefl(double weight) { m_mixRefl = weight; }
    // 4x4 projection motion of the section.
    virtual cv::Mat getProjectM() const { return m_projectM; }
    virtual void setProjectM(cv::Mat motion) { m_projectM = motion; }
    // Edge length of one pixel, in sheet units.
    virtual double getTileRes() const { return m_tileRes; }
    virtual void setTileRes(double resolution) { m_tileRes = resolution; }

private:
    QColor m_background = QColor(Qt::black);
    double m_imgTileSize = 0.0;
    double m_mixColor = 0.0;
    double m_mixRefl = 0.0;
    cv::Mat m_projectM = cv::Mat::eye(4, 4, CV_64F);
    double m_tileRes = 0.0;
};

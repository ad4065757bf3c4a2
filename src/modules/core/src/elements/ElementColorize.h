#pragma once

#include "elements/Element.h"
#include "elements/ElementProcessable.h"

#include <QImage>

class ElementScan;

// Colourisation job: a panorama image to colour a scan with. Its own members
// are runtime state of the job; they are neither cloned nor written to XML.
class ElementColorize : public Element, public ElementProcessable
{
public:
    ElementColorize();
    ~ElementColorize() override;

    virtual std::shared_ptr<ElementScan> getScan() const { return m_scan; }
    virtual void setScan(std::shared_ptr<ElementScan> scan) { m_scan = std::move(scan); }
    virtual QString getImageFile() const { return m_imageFile; }
    virtual void setImageFile(const QString &file) { m_imageFile = file; }
    virtual bool isHDR() const { return m_hdr; }
    virtual void setHDR(bool hdr) { m_hdr = hdr; }
    virtual QImage getPreviewImage() const { return m_previewImage; }
    virtual void setPreviewImage(const QImage &image) { m_previewImage = image; }

    // One definition for the same-named operations of both bases: the base
    // state and the job members are copied, this class's own members are not.
    void clone(std::shared_ptr<Element> target) override
    {
        Element::clone(target);
        ElementProcessable::clone(target);
    }
    void print(bool full) override { Element::print(full); }

private:
    std::shared_ptr<ElementScan> m_scan;
    QString m_imageFile;
    bool m_hdr = true;
    QImage m_previewImage;
};

#pragma once

#include "elements/Element.h"

#include <memory>

class ElementVecLine;

// State of the intersect-lines tool: the line picked first, the line picked
// later (strong references) and which variant of the intersection the tool
// carries out. Never written to a layout file.
class ElementIntersectLines : public Element
{
public:
    ElementIntersectLines();
    // Releases line2, then line1.
    ~ElementIntersectLines() override;

    // Set: the tool's keeping variant; clear: its plain one.
    virtual bool getKeep() const { return m_keep; }
    virtual void setKeep(bool keep) { m_keep = keep; }

    std::shared_ptr<ElementVecLine> line1;
    std::shared_ptr<ElementVecLine> line2;

private:
    bool m_keep = false;
};

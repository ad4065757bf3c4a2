#pragma once

#include <QString>

#include <memory>

class Element;

// The one place where elements are created from a type code or a text key.
// Creation touches no shared state, so it may run on any thread.
class ElementFactory
{
public:
    static std::shared_ptr<ElementFactory> getInstance();

    // New element of the code with its type code, CAD layer and icon path set,
    // or an empty pointer for a code that creates nothing.
    std::shared_ptr<Element> createElement(int code) const;
    // The same for a text key of the XML "type" attribute (exact match).
    std::shared_ptr<Element> createElement(const QString &key) const;
};

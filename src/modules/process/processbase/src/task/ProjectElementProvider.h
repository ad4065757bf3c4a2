#pragma once

#include <QList>

#include <functional>
#include <memory>

class Element;

// The project model as the processing tasks see it. The model lives in the
// GUI module, which links the processing modules; the project manager
// installs a function that answers from its model, and a task asks through
// this class. Without an installed function there is no model to ask.
class ProjectElementProvider
{
public:
    using Lookup = std::function<QList<std::shared_ptr<Element>>(int type)>;

    // Installs (or, with an empty function, removes) the model lookup.
    static void install(Lookup lookup);
    static bool isInstalled();
    // Every element of the model whose type code equals type, in the
    // model's order; false when no lookup is installed.
    static bool getElementsOfType(int type, QList<std::shared_ptr<Element>> &out);
};

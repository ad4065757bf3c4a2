/*
 * Gives model tests a view that logs its calls as strings in one list, in call order, and a helper
 * that builds elements to send through a model.
 */
#pragma once

#include "elements/Element.h"
#include "mvc/MVCModelBase.h"
#include "mvc/MVCViewBase.h"

#include <QStringList>

#include <memory>

namespace kvtest {

// A view that writes down every call it receives, by element name.
class RecordingView : public MVCViewBase
{
public:
    void clearViewBase() override { calls << QStringLiteral("clear"); }
    void updateElement(std::shared_ptr<Element> element) override
    {
        // The name is read during the call, so a later rename leaves the entry as it was.
        calls << QStringLiteral("update:") + element->getName();
    }
    void removeElement(std::shared_ptr<Element> element) override
    {
        calls << QStringLiteral("remove:") + element->getName();
    }
    void setUpdatesEnabled(bool enabled) override
    {
        calls << (enabled ? QStringLiteral("resume") : QStringLiteral("suspend"));
    }
    void flushUpdates() override { calls << QStringLiteral("flush"); }

    QStringList calls;
};

// Makes a plain Element whatever the type number, so a cast to a derived element class gives null.
inline std::shared_ptr<Element> named(const QString &name, int type = Element::TYPE_ABSTRACT)
{
    auto e = std::make_shared<Element>();
    e->setName(name);
    e->setType(type);
    return e;
}

} // namespace kvtest

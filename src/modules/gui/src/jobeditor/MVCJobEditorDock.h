#pragma once

#include "mvc/MVCViewBase.h"

#include <QDockWidget>
#include <QMap>

#include <functional>
#include <memory>

class PropertyBase;

// The "Job Editor" dock: shows the property page of the one selected
// element. A view of the project model; pages are made on first demand per
// element type and kept until the project closes.
class MVCJobEditorDock : public QDockWidget, public MVCViewBase
{
    Q_OBJECT
public:
    using PageMaker = std::function<PropertyBase *(QWidget *parent)>;

    explicit MVCJobEditorDock(QWidget *parent = nullptr);
    ~MVCJobEditorDock() override;

    virtual std::shared_ptr<Element> getCurrentElement() { return currentElement; }
    virtual void setCurrentElement(std::shared_ptr<Element> element) { currentElement = std::move(element); }

    // The cached page of the type, a new one, or null for a type without page.
    PropertyBase *getPropertyEditor(int type);

    void clearViewBase() override;
    void updateElement(std::shared_ptr<Element> element) override;
    void removeElement(std::shared_ptr<Element> element) override;

    // Makes the pages of a type with maker instead of the built-in page
    // class (an empty maker brings the built-in page back); for tests.
    static void registerPage(int type, PageMaker maker);
    // Whether the dock makes a page for the type.
    static bool hasPage(int type);

private:
    void showPage(PropertyBase *page);
    PropertyBase *selectPage();

    std::shared_ptr<Element> currentElement;
    QMap<int, PropertyBase *> pages; // children of the dock
};

#include "ProjectManager.h"

#include "controller/MVCController2d.h"

#include "elements/Element.h"
#include "elements/ElementFactory.h"
#include "elements/ElementRegistration.h"
#include "elements/ElementTransform.h"
#include "mainwindow/MainWindowQuarvind.h"
#include "mvc/MVCModelBase.h"
#include "mvc/MVCViewBase.h"
#include "task/ProjectElementProvider.h"

#include <gtest/gtest.h>

#include <QDockWidget>
#include <QPointer>

namespace kvt_project_ProjectManagerWiringTest {

inline namespace local {

// A dock that shows project elements, as the main window's docks do.
class ViewDock : public QDockWidget, public MVCViewBase
{
public:
    void clearViewBase() override {}
    void updateElement(std::shared_ptr<Element>) override {}
    void removeElement(std::shared_ptr<Element>) override {}
};

// Leaves the process-wide manager without project for the next test.
class ProjectManagerWiringTest : public ::testing::Test
{
protected:
    void TearDown() override
    {
        auto manager = ProjectManager::getInstance();
        MVCModelBase *model = manager->getMVCModel();
        manager->setMVCModel(nullptr);
        delete model;
        manager->setDockLookup({});
    }
};

std::shared_ptr<Element> registrationElement()
{
    return ElementFactory::getInstance()->createElement(1027);
}

} // namespace

TEST_F(ProjectManagerWiringTest, OneManagerPerProcess)
{
    EXPECT_EQ(ProjectManager::getInstance().get(), ProjectManager::getInstance().get());
}

TEST_F(ProjectManagerWiringTest, NewModelRegistersTheDocksInOrder)
{
    auto manager = ProjectManager::getInstance();
    MainWindowQuarvind window;
    ViewDock history, editor, jobs;
    QWidget notAView;
    manager->setDockLookup([&](int number) -> QWidget * {
        switch (number) {
        case 5: return &history;
        case 4: return &editor;
        case 2: return &jobs;
        case 7: return &notAView;
        default: return nullptr;
        }
    });
    MVCModelBase *model = manager->requestNewModel();
    ASSERT_TRUE(model);
    EXPECT_EQ(manager->getMVCModel(), model);
    EXPECT_EQ(model->parent(), manager.get());
    EXPECT_EQ(model->getViews(), (QList<MVCViewBase *>{&history, &editor, &jobs}));
    EXPECT_EQ(history.getModel(), model);
    EXPECT_EQ(jobs.getModel(), model);
    model->unregisterView(&history);
    model->unregisterView(&editor);
    model->unregisterView(&jobs);
}

TEST_F(ProjectManagerWiringTest, NewModelWithoutMainWindowRegistersNoDock)
{
    auto manager = ProjectManager::getInstance();
    ViewDock history;
    {
        MainWindowQuarvind window; // gone again: the manager's pointer clears
    }
    ASSERT_EQ(manager->getMainWindow(), nullptr);
    manager->setDockLookup([&](int) -> QWidget * { return &history; });
    MVCModelBase *model = manager->requestNewModel();
    ASSERT_TRUE(model);
    EXPECT_TRUE(model->getViews().isEmpty());
    EXPECT_EQ(history.getModel(), nullptr);
}

TEST_F(ProjectManagerWiringTest, RegistrationElementIsUnique)
{
    auto manager = ProjectManager::getInstance();
    EXPECT_EQ(manager->getRegistrationElement(), nullptr); // no project
    MVCModelBase *model = manager->requestNewModel();
    auto first = registrationElement();
    auto second = registrationElement();
    model->updateElement(first, false);
    model->updateElement(second, false);
    ASSERT_EQ(model->getElementsOfType(1027).size(), 2);

    auto registration = manager->getRegistrationElement();
    ASSERT_TRUE(registration);
    EXPECT_NE(registration, first);
    EXPECT_NE(registration, second);
    EXPECT_EQ(model->getElementsOfType(1027), QList<std::shared_ptr<Element>>{registration});
    // The one element is returned from now on.
    EXPECT_EQ(manager->getRegistrationElement(), registration);
}

TEST_F(ProjectManagerWiringTest, VirtualScansGroupIsCreatedOnce)
{
    auto manager = ProjectManager::getInstance();
    manager->requestNewModel();
    auto group = manager->getVirtualScans();
    ASSERT_TRUE(group);
    EXPECT_EQ(group->getName(), "Virtual Scans");
    EXPECT_EQ(manager->getVirtualScans(), group);
    EXPECT_EQ(manager->getRegistrationElement()->getChildren(1021).size(), 1);
}

TEST_F(ProjectManagerWiringTest, SaveRegistrationWritesNothing)
{
    EXPECT_FALSE(ProjectManager::getInstance()->saveRegistration());
}

TEST_F(ProjectManagerWiringTest, DravelSwitchNeedsAMainWindow)
{
    EXPECT_FALSE(ProjectManager::getInstance()->isDravelActive());
}

TEST_F(ProjectManagerWiringTest, TasksSeeTheModel)
{
    auto manager = ProjectManager::getInstance();
    QList<std::shared_ptr<Element>> found;
    MVCModelBase *model = manager->requestNewModel();
    auto grid = ElementFactory::getInstance()->createElement(1003);
    model->updateElement(grid, false);
    ASSERT_TRUE(ProjectElementProvider::getElementsOfType(1003, found));
    EXPECT_EQ(found, QList<std::shared_ptr<Element>>{grid});
}

// The controller made for a window stays the manager's to delete when a
// caller has put another (or none) in its place.
TEST_F(ProjectManagerWiringTest, TheControllerMadeForAWindowGoesWithTheNextWindow)
{
    auto manager = ProjectManager::getInstance();
    manager->setMainWindow(nullptr);
    QPointer<MVCController2d> made = manager->getMVCController2d();
    ASSERT_FALSE(made.isNull());
    manager->setMVCController2d(nullptr);
    EXPECT_EQ(manager->getMVCController2d(), nullptr);
    manager->setMainWindow(nullptr);
    EXPECT_TRUE(made.isNull());
    EXPECT_NE(manager->getMVCController2d(), nullptr);
}

} // namespace kvt_project_ProjectManagerWiringTest

/*
 * Checks how the project manager reacts to changes in the model, the selection, the settings and
 * the active tool. Model tests go through a fixture that requests a new model and afterwards
 * resets the dock lookup, the model and the settings, because manager and configuration are shared
 * instances. Most reactions are started indirectly, by updating or removing elements or by
 * emitting a controller signal, and are then read back from the configuration, a dock or the
 * checked action. The tables for writers and tool actions are tested without any elements.
 */
#include "ProjectManager.h"

#include "jobeditor/MVCJobEditorDock.h"
#include "project/CadHandOver.h"
#include "project/ToolActions.h"

#include "config/ConfigFileHandler.h"
#include "controller/MVCController2d.h"
#include "mainwindow/MainWindowQuarvind.h"
#include "elements/Element.h"
#include "elements/ElementFactory.h"
#include "mvc/MVCModelBase.h"

#include "../messages/MessageTestSupport.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QActionGroup>

namespace kvt_project_ProjectManagerReactionsTest {

inline namespace local {

class ReactionsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        config = ConfigFileHandler::getInstance();
        model = manager()->requestNewModel();
    }
    void TearDown() override
    {
        // Comes first: a lookup set in a test may capture a dock local to the test body, which is
        // already destroyed here, so the later steps must not reach it.
        manager()->setDockLookup({});
        MVCModelBase *current = manager()->getMVCModel();
        manager()->setMVCModel(nullptr);
        delete current;
        // Leaves ConnectCADQuarvind as the one switch that is on, so no combination from a test
        // reaches the next one.
        for (const char *key : {"ConnectCADFlexi", "ConnectCADQuarvind", "ConnectCADSema"}) {
            config->setBool(QLatin1String(key), QLatin1String(key) == QLatin1String("ConnectCADQuarvind"));
        }
        config->setBool(QStringLiteral("ConnectCADFlexi"), false);
        config->setQVariantMap(QStringLiteral("GeneralLayers2Colors"), {});
    }
    static std::shared_ptr<ProjectManager> manager() { return ProjectManager::getInstance(); }

    std::shared_ptr<ConfigFileHandler> config;
    MVCModelBase *model = nullptr;
};

} // namespace

TEST_F(ReactionsTest, WriterChoiceFollowsTheSwitches)
{
    using cadhandover::Writer;
    // An inactive hand-over gives None whatever the switches say. For created elements Flexi goes
    // before Quarvind and Quarvind before Sema. Changes and removals go to Dravel when Quarvind is
    // on, even in the row where Flexi took the creation; with Sema alone they go nowhere.
    struct Case {
        bool active, flexi, quarvind, sema;
        Writer created, changed, removed;
    } cases[] = {
        {false, true, true, true, Writer::None, Writer::None, Writer::None},
        {true, true, true, false, Writer::Flexijet, Writer::Dravel, Writer::Dravel},
        {true, false, true, true, Writer::Dravel, Writer::Dravel, Writer::Dravel},
        {true, false, false, true, Writer::Sema, Writer::None, Writer::None},
        {true, false, false, false, Writer::None, Writer::None, Writer::None},
    };
    for (const Case &c : cases) {
        config->setBool(QStringLiteral("ConnectCADFlexi"), c.flexi);
        config->setBool(QStringLiteral("ConnectCADQuarvind"), c.quarvind);
        config->setBool(QStringLiteral("ConnectCADSema"), c.sema);
        EXPECT_EQ(cadhandover::forCreated(c.active), c.created);
        EXPECT_EQ(cadhandover::forChanged(c.active), c.changed);
        EXPECT_EQ(cadhandover::forRemoved(c.active), c.removed);
    }
    // Without the main window the hand-over is not active.
    EXPECT_FALSE(manager()->isDravelActive());
}

TEST_F(ReactionsTest, NewCadLayerGetsItsColourOnce)
{
    auto first = ElementFactory::getInstance()->createElement(1005);
    first->setCadLayer("Walls");
    // The update itself makes the entry: the test writes no colour before this, and the teardown
    // empties the map so that the layer counts as new.
    model->updateElement(first, false);
    auto colours = config->getQVariantMap(QStringLiteral("GeneralLayers2Colors"), {});
    ASSERT_TRUE(colours.contains("Walls"));
    EXPECT_EQ(colours.value("Walls").toString(), "#c0ff00ff");

    // An existing entry is never changed.
    colours.insert("Walls", "#ff000000");
    config->setQVariantMap(QStringLiteral("GeneralLayers2Colors"), colours);
    // A second element on the same layer sends the update through the same path; a rewritten
    // default would replace the black set above.
    auto second = ElementFactory::getInstance()->createElement(1005);
    second->setCadLayer("Walls");
    model->updateElement(second, false);
    EXPECT_EQ(config->getQVariantMap(QStringLiteral("GeneralLayers2Colors"), {}).value("Walls").toString(),
              "#ff000000");
}

TEST_F(ReactionsTest, RemovingALayoutUnderARootRemovesTheRoot)
{
    auto root = ElementFactory::getInstance()->createElement(1001);
    auto layout = ElementFactory::getInstance()->createElement(1008);
    root->addChild(layout);
    model->updateElement(root, true);
    ASSERT_NE(model->getElementByUuid(root->getUuid()), nullptr);

    // Just the layout is named for removal, with root as its parent. The root must leave the model
    // too, and the link between the two must be cut.
    model->removeElement(layout, root, false);
    EXPECT_EQ(model->getElementByUuid(root->getUuid()), nullptr);
    EXPECT_FALSE(root->getChildList().contains(layout));
}

TEST_F(ReactionsTest, SelectionReachesTheJobEditor)
{
    // New layouts have no view yet: their page says so in a message box.
    kvtest::Answering answer([](QDialog &d) { d.accept(); });
    MVCJobEditorDock dock;
    dock.setModel(model);
    // Other dock numbers get null, so the manager has to cope with docks that are not there.
    manager()->setDockLookup(
        [&dock](int number) -> QWidget * { return number == ProjectManager::DOCK_JOBEDITOR ? &dock : nullptr; });
    auto a = ElementFactory::getInstance()->createElement(1008);
    auto b = ElementFactory::getInstance()->createElement(1008);
    a->setSelected(true);
    model->updateElement(a, false);
    model->updateElement(b, false);

    manager()->onSelectionChanged();
    EXPECT_EQ(dock.getCurrentElement(), a);

    // With two elements selected there is no single current one, so the dock is cleared. The flag
    // changes without a model update, so the selection has to be read afresh on the call.
    b->setSelected(true);
    manager()->onSelectionChanged();
    EXPECT_EQ(dock.getCurrentElement(), nullptr);
}

TEST(ReactionsToolTest, ControllerModesCheckTheirToolActions)
{
    // The window comes first, since the controller and the action group are expected to exist once
    // it is built.
    MainWindowQuarvind window;
    auto manager = ProjectManager::getInstance();
    MVCController2d *controller = manager->getMVCController2d();
    ASSERT_NE(controller, nullptr);
    QActionGroup *group = window.getToolActionGroup();
    ASSERT_NE(group, nullptr);
    // An empty name stands for no checked action, so a missing check shows up as a mismatch and
    // not as a null access.
    auto checkedName = [group] { return group->checkedAction() ? group->checkedAction()->objectName() : QString(); };

    emit controller->toolChanged(1043);
    EXPECT_EQ(checkedName(), "actionCreateLine");
    emit controller->toolChanged(1034);
    EXPECT_EQ(checkedName(), "actionSelect");
    emit controller->toolChanged(1005);
    EXPECT_EQ(checkedName(), "actionDistance");

    // A tool signal from another sender changes nothing.
    manager->onToolChanged(1043);
    EXPECT_EQ(checkedName(), "actionDistance");

    // Removing a selected element ends the tool that worked on it.
    MVCModelBase *model = manager->requestNewModel();
    auto element = ElementFactory::getInstance()->createElement(1005);
    element->setSelected(true);
    model->updateElement(element, false);
    // The mode equals the type of the selected element, so removing that element must bring the
    // controller back to 1018, which maps to the select action.
    controller->setMode(1005, nullptr);
    ASSERT_EQ(controller->getMode(), 1005);
    model->removeElement(element, nullptr, false);
    EXPECT_EQ(controller->getMode(), 1018);
    // No fixture cleans up here. Model and lookup are detached while the window still lives, and
    // the model is deleted after the manager has let go of it.
    manager->setMVCModel(nullptr);
    delete model;
    manager->setDockLookup({});
}

TEST(ToolActionsTest, ModesToActions)
{
    struct Case {
        int mode;
        const char *action;
    } cases[] = {{1005, "actionDistance"},       {1018, "actionSelect"},  {1034, "actionSelect"},
                 {1043, "actionCreateLine"},     {1049, "actionProfile"}, {1026, "actionCurveSection"},
                 {1038, "actionCorrespondence"}, {0, "actionSelect"}};
    for (const Case &c : cases) {
        EXPECT_EQ(toolActionName(c.mode), QLatin1String(c.action)) << c.mode;
    }
}

} // namespace kvt_project_ProjectManagerReactionsTest

/*
 * Builds a small layout scene from one model, one controller and one viewer, plus a tool that
 * counts the calls it gets. A test starts with these already wired; install puts the tool into the
 * controller, placed adds an element to the model, and the test then drives the viewer, tool or
 * controller and reads the public counters. The tool passes presses and keys on to Strategy before
 * recording them, so the base behaviour still runs.
 */
#pragma once

#include "controller/MVCController2d.h"
#include "messages/MessageTestSupport.h"
#include "mvc/MVCModelBase.h"
#include "controller/Strategy.h"
#include "viewer2d/Viewer2dTestSupport.h"

#include <gtest/gtest.h>

#include <QApplication>

namespace viewtest {

// A tool that records what reaches it and accepts presses on request.
class RecordingTool : public Strategy
{
public:
    RecordingTool(MVCController2d *controller, int toolMode)
        : Strategy(controller)
    {
        mode = toolMode;
        viewTypes = 0xFFFFFF;
    }
    void mousePressEvent(MVCViewer2d *view, QMouseEvent *event) override
    {
        Strategy::mousePressEvent(view, event);
        ++presses;
        // Runs after the base handler, so a true acceptPress has the last word; when false, the
        // event keeps whatever state the base left.
        if (acceptPress) {
            event->accept();
        }
    }
    void keyPressEvent(MVCViewer2d *view, QKeyEvent *event) override
    {
        Strategy::keyPressEvent(view, event);
        keys << event->key();
    }
    bool onContextMenu(MVCViewer2d *, QMouseEvent *) override
    {
        ++menus;
        return menuResult;
    }
    bool acceptPress = false;
    bool menuResult = false;
    int presses = 0;
    int menus = 0;
    QList<int> keys;
};

// A model, the controller and one layout viewer showing a top sheet, wired
// as the project manager wires them.
struct Scene2d : ::testing::Test {
    void SetUp() override
    {
        controller.setModel(&model);
        viewer.setModel(&model);
        viewer.setController(&controller);
        model.registerView(&viewer);
        controller.attachView(&viewer);
        viewer.setViewType(MVCViewBase::WTYPE_LAYOUT);
        viewer.setBaseElement(base);
        viewer.resize(400, 300);
        viewer.show();
        QApplication::processEvents();
        // Connected last, so toolChanges does not contain changes signalled during the wiring
        // above.
        QObject::connect(&controller, &MVCController2d::toolChanged, [this](int m) { toolChanges << m; });
    }
    void TearDown() override
    {
        // The model was given a pointer to this viewer, so it is taken back here, while both
        // objects still exist.
        model.unregisterView(&viewer);
        rects().clear();
    }
    std::shared_ptr<RecordingTool> install(int toolMode)
    {
        // The mode goes first and the tool last, so the recording tool is the strategy left in the
        // controller.
        controller.setMode(toolMode, nullptr);
        auto tool = std::make_shared<RecordingTool>(&controller, toolMode);
        controller.setStrategy(tool);
        return tool;
    }
    // An element of the base sheet with an item covering rect, in the model.
    std::shared_ptr<Element> placed(QRectF rect, int flags = Element::DEFAULT_FLAGS)
    {
        auto element = box(base, rect, flags);
        model.updateElement(element, false);
        return element;
    }
    bool inModel(const std::shared_ptr<Element> &element) const
    {
        return base->getChildList().contains(element);
    }

    MVCModelBase model;
    MVCController2d controller;
    TestViewer viewer;
    std::shared_ptr<ElementBaseSection> base = sheet();
    QList<int> toolChanges;
};

} // namespace viewtest

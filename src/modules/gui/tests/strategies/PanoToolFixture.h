#pragma once

// Panorama views of scans written by the container fixture, wired to one
// model and controller as the project wires them, for the registration
// picking tools; and a helper that picks an entry of a popup menu.

#include "controller/MVCController2d.h"
#include "messages/MessageTestSupport.h"
#include "mvc/MVCModelBase.h"
#include "viewer2d/PanoTestSupport.h"
#include "viewer2d/Viewer2dTestSupport.h"

#include "ProjectManager.h"
#include "TestEnv.h"
#include "config/ConfigFileHandler.h"
#include "elements/ElementScan.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QTimer>

#include <memory>
#include <vector>

namespace panotool {

struct PanoScene : ::testing::Test {
    void SetUp() override
    {
        ConfigFileHandler::getInstance()->setQString(QStringLiteral("PanoramaViewLayerPreSelection"),
                                                     QStringLiteral("Reflectivity"));
        previous = ProjectManager::getInstance()->getMVCModel();
        ProjectManager::getInstance()->setMVCModel(&model);
        controller.setModel(&model);
    }
    void TearDown() override
    {
        controller.setMode(1018, nullptr);
        for (const auto &viewer : viewers) {
            controller.detachView(viewer.get());
            model.unregisterView(viewer.get());
        }
        ProjectManager::getInstance()->setMVCModel(previous);
    }
    // A scan of the fixture (points everywhere but a hole of 20 rows x 30
    // columns at row 100, column 200) shown in a panorama view of its own.
    panotest::PanoViewer *openNewScan(const QString &name,
                                      const scanfixture::ScanSpec &spec = panotest::smallSpec())
    {
        std::shared_ptr<ElementScan> scan = panotest::makeProjectScan(kvtest::makeTempDir(), spec);
        EXPECT_TRUE(scan);
        if (!scan) {
            return nullptr;
        }
        scan->setName(name);
        viewers.push_back(std::make_unique<panotest::PanoViewer>());
        panotest::PanoViewer *viewer = viewers.back().get();
        viewer->setModel(&model);
        viewer->setController(&controller);
        model.registerView(viewer);
        controller.attachView(viewer);
        viewer->resize(400, 300);
        viewer->show();
        viewer->openScan(scan);
        EXPECT_TRUE(viewer->waitSettled());
        return viewer;
    }
    static std::shared_ptr<ElementScan> scanOf(panotest::PanoViewer *viewer)
    {
        return std::dynamic_pointer_cast<ElementScan>(viewer->getBaseElement());
    }
    // A left press (and release) at a panorama position, through the
    // controller as the view delivers it; returns the position the tools see.
    static QPointF click(panotest::PanoViewer *viewer, QPointF pano, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        const QPoint at = viewer->getViewPos(pano);
        viewtest::mouse(viewer->viewport(), QEvent::MouseButtonPress, at, Qt::LeftButton, Qt::LeftButton, mods);
        viewtest::mouse(viewer->viewport(), QEvent::MouseButtonRelease, at, Qt::LeftButton, Qt::NoButton, mods);
        return viewer->getScenePos(at, true);
    }
    // The scan's point under a panorama position as a 4 x 1 double column.
    static cv::Mat_<double> pointAt(panotest::PanoViewer *viewer, QPointF pano)
    {
        cv::Mat_<double> p;
        viewer->get3DPoint(pano).convertTo(p, CV_64F);
        return p;
    }

    MVCModelBase model;
    MVCController2d controller;
    std::vector<std::unique_ptr<panotest::PanoViewer>> viewers;
    MVCModelBase *previous = nullptr;
};

// What a popup menu offered; picks the entry whose text starts with the
// given text (or closes the menu when none does).
struct MenuPick {
    QStringList offered;
    QList<bool> enabled;
    void pickLater(const QString &startOfText)
    {
        QTimer::singleShot(0, [this, startOfText]() {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            if (!menu) {
                return;
            }
            QAction *pick = nullptr;
            for (QAction *action : menu->actions()) {
                offered << action->text();
                enabled << action->isEnabled();
                if (!pick && !startOfText.isEmpty() && action->text().startsWith(startOfText)) {
                    pick = action;
                }
            }
            if (!pick) {
                menu->close();
                return;
            }
            menu->setActiveAction(pick);
            QKeyEvent enter(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
            QApplication::sendEvent(menu, &enter);
        });
    }
};

} // namespace panotool

#include "ProjectManager.h"

#include "QvpFileHandler.h"
#include "controller/MVCController2d.h"
#include "elements/ElementBaseSection.h"
#include "elements/ElementFactory.h"
#include "elements/ElementScan.h"
#include "layout/KvoFileHandler.h"
#include "mainwindow/MainWindowQuarvind.h"
#include "mdi/QCustomMdiArea.h"
#include "mdi/QCustomMdiSubWindow.h"
#include "mvc/MVCModelBase.h"
#include "mvc/MVCViewBase.h"
#include "viewer2d/MVCViewer2d.h"

#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QEvent>
#include <QFileInfo>
#include <QPointer>

namespace kvt_project_ProjectManagerViewsTest {

inline namespace local {

class TestView : public QWidget, public MVCViewBase
{
public:
    void clearViewBase() override {}
    void updateElement(std::shared_ptr<Element>) override {}
    void removeElement(std::shared_ptr<Element>) override {}
};

// A 2D viewer that counts how often it is fitted.
class FitCountingViewer : public MVCViewer2d
{
public:
    void fitInView() override { ++fits; }
    int fits = 0;
};

class ProjectManagerViewsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        window = std::make_unique<MainWindowQuarvind>();
        const QString dir = kvtest::makeTempDir("views");
        manager()->setQvpFile(std::make_shared<QvpFileHandler>(dir + "/Site.qvp"));
        manager()->requestNewModel();
    }
    void TearDown() override
    {
        manager()->closeProject();
        window.reset();
    }

    static std::shared_ptr<ProjectManager> manager() { return ProjectManager::getInstance(); }

    // A window in the MDI area showing a layout (status: its processing status).
    QCustomMdiSubWindow *layoutWindow(int viewType, int status, const QString &file)
    {
        auto *sub = new QCustomMdiSubWindow(window.get());
        auto *view = new TestView;
        auto section = ElementFactory::getInstance()->createElement(1008);
        std::dynamic_pointer_cast<ElementBaseSection>(section)->setProcessStatus(status);
        view->setBaseElement(section);
        view->setViewType(viewType);
        sub->setWidget(view);
        sub->setViewType(viewType);
        sub->kvoHandler = std::make_shared<KvoFileHandler>();
        sub->setObjectName(QFileInfo(file).completeBaseName());
        window->getMdiArea()->addSubWindow(sub);
        manager()->addView(sub);
        return sub;
    }

    std::unique_ptr<MainWindowQuarvind> window;
};

} // namespace

TEST_F(ProjectManagerViewsTest, AddedViewIsConnected)
{
    auto *sub = layoutWindow(MVCViewBase::WTYPE_LAYOUT, 0, "/p/Layout_0.kvo");
    auto *view = dynamic_cast<MVCViewBase *>(sub->widget());
    EXPECT_EQ(view->getModel(), manager()->getMVCModel());
    EXPECT_TRUE(manager()->getMVCModel()->getViews().contains(view));
    EXPECT_EQ(view->getController(), static_cast<MVCControllerBase *>(manager()->getMVCController2d()));
}

TEST_F(ProjectManagerViewsTest, FinishedStandardViewIsOnlyHidden)
{
    QPointer<QCustomMdiSubWindow> finished = layoutWindow(MVCViewBase::WTYPE_STANDARD, 2, "/p/Layout_0.kvo");
    QPointer<QCustomMdiSubWindow> unfinished = layoutWindow(MVCViewBase::WTYPE_STANDARD, 0, "/p/Layout_1.kvo");
    manager()->addStandardView(finished);
    manager()->addStandardView(unfinished);

    manager()->closeView(finished.data());
    ASSERT_TRUE(finished);
    EXPECT_FALSE(finished->isVisible());
    EXPECT_TRUE(manager()->getViews(1).contains(finished.data()));

    manager()->closeView(unfinished.data());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_FALSE(unfinished);
    EXPECT_EQ(manager()->getViews(1), QList<QCustomMdiSubWindow *>{finished.data()});

    EXPECT_TRUE(manager()->closeAllViews(false));
    EXPECT_FALSE(finished);
    EXPECT_TRUE(manager()->getViews(1).isEmpty());
}

TEST_F(ProjectManagerViewsTest, PanoramaWindowByScanFileName)
{
    auto *pano = layoutWindow(MVCViewBase::WTYPE_2DPANO, 0, "/p/Site_PointClouds/Scan 7.zrd");
    pano->kvoHandler.reset();
    EXPECT_EQ(manager()->getSubWindow("/elsewhere/Scan 7.zrd"), pano);
    EXPECT_EQ(manager()->getSubWindow("/p/Other.zrd"), nullptr);
    EXPECT_EQ(manager()->getViews(MVCViewBase::WTYPE_2DPANO), QList<QCustomMdiSubWindow *>{pano});
}

TEST_F(ProjectManagerViewsTest, ClosingShowsTheStartPage)
{
    layoutWindow(MVCViewBase::WTYPE_LAYOUT, 0, "/p/Layout_0.kvo");
    ASSERT_TRUE(manager()->closeProject());
    EXPECT_EQ(window->getMdiArea()->background().color(), QColor("#353535"));
    EXPECT_TRUE(window->getMdiArea()->isStartPageShown());
    EXPECT_TRUE(manager()->getViews(MVCViewBase::WTYPE_LAYOUT).isEmpty());
}

TEST_F(ProjectManagerViewsTest, ControllerModes)
{
    auto *base = static_cast<MVCControllerBase *>(manager()->getMVCController2d());
    ASSERT_TRUE(base);
    EXPECT_EQ(base->getModel(), manager()->getMVCModel());
    EXPECT_EQ(manager()->getMVCController2d()->getMode(), 1000);
}

TEST(ProjectManagerModesTest, SelectionUntilAProjectOpens)
{
    auto manager = ProjectManager::getInstance();
    MainWindowQuarvind window;
    MVCController2d *controller = manager->getMVCController2d();
    ASSERT_TRUE(controller);
    EXPECT_EQ(controller->getMode(), 1018);
    MVCModelBase *model = manager->requestNewModel();
    EXPECT_EQ(controller->getMode(), 1000);
    EXPECT_EQ(controller->getModel(), model);
    manager->setQvpFile(std::make_shared<QvpFileHandler>(QString()));
    EXPECT_TRUE(manager->closeProject());
    EXPECT_EQ(controller->getModel(), nullptr);
}

TEST_F(ProjectManagerViewsTest, UcsSwitchesOnlyPlanViewsThatChange)
{
    // Viewer: view type, projection of its element, UCS at the start.
    struct ViewerSetup {
        int viewType;
        int projection;
        bool ucs;
    } setups[] = {{MVCViewBase::WTYPE_LAYOUT, 1, false},
                  {MVCViewBase::WTYPE_STANDARD, 1, true},
                  {MVCViewBase::WTYPE_LAYOUT, 16, false}, // a front view is no plan view
                  {MVCViewBase::WTYPE_3DVIEW, 1, true}};
    QList<FitCountingViewer *> viewers;
    for (const ViewerSetup &setup : setups) {
        auto *sub = new QCustomMdiSubWindow(window.get());
        auto *viewer = new FitCountingViewer;
        auto section = ElementFactory::getInstance()->createElement(1008);
        section->setProjection(setup.projection);
        viewer->setBaseElement(section);
        viewer->setViewType(setup.viewType);
        viewer->setUCSEnabled(setup.ucs);
        sub->setWidget(viewer);
        sub->setViewType(setup.viewType);
        window->getMdiArea()->addSubWindow(sub);
        viewers << viewer;
    }
    struct Step {
        bool enable;
        bool toggle;
        bool ucs[4];
        int fits[4];
    } steps[] = {
        // Off without toggle: the view already off is left alone and not refitted.
        {false, false, {false, false, false, true}, {0, 1, 0, 0}},
        {false, false, {false, false, false, true}, {0, 1, 0, 0}},
        {true, false, {true, true, false, true}, {1, 2, 0, 0}},
        {false, true, {false, false, false, true}, {2, 3, 0, 0}},
    };
    for (const Step &step : steps) {
        manager()->enableUCS(step.enable, step.toggle);
        for (int i = 0; i < 4; ++i) {
            EXPECT_EQ(viewers[i]->isUCSEnabled(), step.ucs[i]) << step.enable << step.toggle << " viewer " << i;
            EXPECT_EQ(viewers[i]->fits, step.fits[i]) << step.enable << step.toggle << " viewer " << i;
        }
    }
}

TEST_F(ProjectManagerViewsTest, RemovingAVirtualScanClosesItsPanorama)
{
    // A panorama window per scan, found by the base name of its file.
    struct Shown {
        int regStatus;
        bool closed;
    } cases[] = {{ElementScan::REG_REGISTERED, false}, {ElementScan::REG_VIRTUAL, true}};
    int n = 0;
    for (const Shown &c : cases) {
        const QString file = QStringLiteral("/p/Site_PointClouds/pano_%1.zrd").arg(++n);
        auto scan = std::dynamic_pointer_cast<ElementScan>(ElementFactory::getInstance()->createElement(1031));
        scan->setRegStatus(c.regStatus);
        scan->setOutputFile(file);
        auto *sub = new QCustomMdiSubWindow(window.get());
        auto *view = new TestView;
        view->setBaseElement(scan);
        view->setViewType(MVCViewBase::WTYPE_2DPANO);
        sub->setWidget(view);
        sub->setViewType(MVCViewBase::WTYPE_2DPANO);
        sub->setObjectName(QFileInfo(file).completeBaseName());
        window->getMdiArea()->addSubWindow(sub);
        manager()->addOpenFile(file);
        QPointer<QCustomMdiSubWindow> guard(sub);
        MVCModelBase *model = manager()->getMVCModel();
        model->updateElement(scan, false);
        model->removeElement(scan, nullptr, true);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        const bool gone = !guard || !window->getMdiArea()->subWindowList().contains(guard.data());
        EXPECT_EQ(gone, c.closed) << c.regStatus;
    }
}

} // namespace kvt_project_ProjectManagerViewsTest

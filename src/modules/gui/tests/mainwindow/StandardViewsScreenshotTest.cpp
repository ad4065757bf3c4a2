// Screenshot of the three standard views of a fixture project, for looking
// at them by eye; skipped unless KV_WIDGET_SCREENSHOTS names a folder.
#include "mainwindow/MainWindowQuarvind.h"
#include "KelvaneResources.h"

#include "CloseMainWindow.h"
#include "ViewWindowsTestSupport.h"
#include "widgets/WidgetScreenshots.h"

#include "ProjectManager.h"
#include "mdi/QCustomMdiArea.h"
#include "mdi/QCustomMdiSubWindow.h"
#include "mvc/MVCModelBase.h"
#include "shortcuts/QShortCutManager.h"
#include "viewer2d/MVCViewer2d.h"

#include "QvpFileHandler.h"
#include "index/ZRDx.h"

#include <gtest/gtest.h>

#include <QtTest/QTest>

namespace kvt_mainwindow_StandardViewsScreenshotTest {

static void initStandardViewIcons()
{
    initKelvaneResources();
}

namespace {

// Draws a picture of size w x h (pixels) across the tiles: tile (c, r) is
// the part at column c, row r counted from the bottom.
std::function<void(QPainter &, int, int)> across(int rows, const std::function<void(QPainter &)> &draw)
{
    return [rows, draw](QPainter &painter, int c, int r) {
        painter.translate(-200 * c, -200 * (rows - 1 - r));
        painter.setRenderHint(QPainter::Antialiasing);
        draw(painter);
    };
}

} // namespace

TEST(StandardViewsScreenshot, DISABLED_TopFrontAndLeft)
{
    initStandardViewIcons();
    QShortCutManager::releaseInstance();
    viewwindows::Project project;
    QByteArray layouts;
    for (const char *name : {"Standard_Top", "Standard_Front", "Standard_Left"}) {
        layouts += QByteArray("<Layout type=\"standard\"><Name>") + name + "</Name><FilePath type=\"kvo\">"
                   "Hall_Results/Orthophotos/" + name + ".kvo</FilePath></Layout>";
    }
    project.writeQvp("terrestrial", layouts);
    project.writeIndex({{1, "S1", "registered", true, 0, 0, true}});
    const QString folder = project.orthoFolder();
    // Top: the ground plan of a hall with columns and a door.
    project.writeLayout(folder + "Standard_Top.kvo", "top", 3, 2, "#FFFFFFFF",
                        "<Element type=\"text\" name=\"Hall\"><Text>Hall</Text><Point2d x=\"15\" y=\"10\"/></Element>",
                        {}, across(2, [](QPainter &p) {
                            p.fillRect(0, 0, 600, 400, QColor(250, 250, 245));
                            p.setPen(QPen(QColor(40, 40, 40), 14));
                            p.drawRect(40, 40, 520, 320);
                            p.setPen(Qt::NoPen);
                            p.setBrush(QColor(250, 250, 245));
                            p.drawRect(260, 350, 80, 30);
                            p.setBrush(QColor(90, 90, 90));
                            for (int x : {180, 300, 420}) {
                                p.drawRect(x - 10, 190, 20, 20);
                            }
                            p.setPen(QPen(QColor(200, 60, 60), 3, Qt::DashLine));
                            p.setBrush(Qt::NoBrush);
                            p.drawEllipse(QPointF(300, 200), 120, 80);
                        }));
    // Front: the facade with windows and the door.
    project.writeLayout(folder + "Standard_Front.kvo", "front", 3, 1, "#FFFFFFFF", QByteArray(), {},
                        across(1, [](QPainter &p) {
                            p.fillRect(0, 0, 600, 200, QColor(235, 240, 250));
                            p.fillRect(40, 40, 520, 150, QColor(210, 190, 170));
                            p.setBrush(QColor(70, 110, 160));
                            p.setPen(QPen(Qt::white, 3));
                            for (int x : {80, 170, 380, 470}) {
                                p.drawRect(x, 70, 50, 50);
                            }
                            p.setBrush(QColor(90, 60, 40));
                            p.drawRect(270, 110, 60, 80);
                        }));
    // Left: the side facade.
    project.writeLayout(folder + "Standard_Left.kvo", "left", 2, 1, "#FFFFFFFF", QByteArray(), {},
                        across(1, [](QPainter &p) {
                            p.fillRect(0, 0, 400, 200, QColor(235, 240, 250));
                            p.fillRect(40, 40, 320, 150, QColor(200, 185, 165));
                            p.setBrush(QColor(70, 110, 160));
                            p.setPen(QPen(Qt::white, 3));
                            for (int x : {90, 270}) {
                                p.drawRect(x, 70, 50, 50);
                            }
                        }));

    auto window = std::make_unique<MainWindowQuarvind>();
    std::shared_ptr<ProjectManager> manager = ProjectManager::getInstance();
    manager->setQvpFile(std::make_shared<QvpFileHandler>(project.qvpPath()));
    manager->setScanIndex(std::make_shared<zrd::ZRDx>(project.indexPath()));
    manager->requestNewModel();
    window->showNormal();
    window->resize(1280, 760);
    QCustomMdiArea *area = window->getMdiArea();
    area->setViewMode(QMdiArea::SubWindowView);
    QList<QCustomMdiSubWindow *> views;
    for (const char *name : {"Standard_Top", "Standard_Front", "Standard_Left"}) {
        ASSERT_TRUE(window->openLayoutFile(folder + name + ".kvo"));
        views << manager->getViews(1).last();
    }
    // Top two columns wide, front and left beside it.
    const int w = area->viewport()->width();
    const int h = area->viewport()->height();
    views[0]->setGeometry(0, 0, 2 * w / 3, h);
    views[1]->setGeometry(2 * w / 3, 0, w - 2 * w / 3, h / 2);
    views[2]->setGeometry(2 * w / 3, h / 2, w - 2 * w / 3, h - h / 2);
    for (QCustomMdiSubWindow *view : views) {
        view->showNormal();
        if (auto *viewer = qobject_cast<MVCViewer2d *>(view->widget())) {
            viewer->fitInView();
        }
    }
    // The tile pyramids are built in the background.
    // (painting meanwhile, for the whole time: the wait never ends early).
    static_cast<void>(QTest::qWaitFor([&window]() { window->grab(); return false; }, 2000));
    widgettest::saveScreenshot(*window, QStringLiteral("standard-views"));

    viewwindows::closeProjectAndWindow(window);
}

} // namespace kvt_mainwindow_StandardViewsScreenshotTest

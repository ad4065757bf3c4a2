#include "mdi/QCustomMdiArea.h"

#include "layout/KvoFileHandler.h"
#include "mdi/QCustomMdiSubWindow.h"
#include "mvc/MVCViewBase.h"

#include "KelvaneResources.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QFile>
#include <QIcon>
#include <QImage>
#include <QPointer>
#include <QTabBar>
#include <QWindowStateChangeEvent>

#include <memory>

namespace kvt_mdi_QCustomMdiAreaTest {

inline namespace local {

std::shared_ptr<KvoFileHandler> layoutWithProjection(const char *projection)
{
    const QString path = kvtest::makeTempDir(QStringLiteral("kvo")) + QStringLiteral("/view.kvo");
    QFile file(path);
    file.open(QIODevice::WriteOnly);
    file.write(QByteArray("<KVO version='4'><Sheet projection='") + projection + "'/></KVO>");
    file.close();
    auto handler = std::make_shared<KvoFileHandler>();
    handler->readKVOXMLFile(path);
    return handler;
}

class QCustomMdiAreaTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        area.resize(900, 600);
        area.show();
        area.setViewMode(0);
    }

    // A standard view of the given projection ("" for a plain window).
    QCustomMdiSubWindow *add(const char *projection = "")
    {
        auto *w = new QCustomMdiSubWindow;
        w->setWidget(new QWidget);
        if (*projection) {
            w->setViewType(1);
            w->kvoHandler = layoutWithProjection(projection);
        }
        area.addSubWindow(w);
        return w;
    }

    int W() const { return area.viewport()->width(); }
    int H() const { return area.viewport()->height(); }

    QCustomMdiArea area;
};

} // namespace

TEST_F(QCustomMdiAreaTest, OneWindowFillsTheArea)
{
    QCustomMdiSubWindow *w = add();
    EXPECT_EQ(w->geometry(), QRect(0, 0, W(), H()));
}

TEST_F(QCustomMdiAreaTest, TopAloneTakesTwoHalfColumns)
{
    QCustomMdiSubWindow *top = add("top");
    ASSERT_EQ(top->kvoHandler->getProjection(), 1);
    EXPECT_EQ(top->geometry(), QRect(0, 0, 2 * (W() / 2), H()));
}

TEST_F(QCustomMdiAreaTest, TopWithTwoOthers)
{
    QCustomMdiSubWindow *a = add();
    QCustomMdiSubWindow *top = add("top");
    QCustomMdiSubWindow *b = add();
    const int w = W() / 3;
    EXPECT_EQ(top->geometry(), QRect(0, 0, 2 * w, H()));
    EXPECT_EQ(a->geometry(), QRect(2 * w, 0, W() - 2 * w, H() / 2));
    EXPECT_EQ(b->geometry(), QRect(2 * w, H() / 2, W() - 2 * w, H() / 2));
}

TEST_F(QCustomMdiAreaTest, TopFrontAndLeftInAnyCreationOrder)
{
    const char *orders[][3] = {{"top", "front", "left"}, {"left", "front", "top"}, {"front", "left", "top"}};
    for (const auto &order : orders) {
        for (QMdiSubWindow *w : area.subWindowList()) {
            area.removeSubWindow(w, true);
        }
        QMap<QString, QCustomMdiSubWindow *> byName;
        for (const char *name : order) {
            byName.insert(QString::fromLatin1(name), add(name));
        }
        area.tileSubWindows();
        const int w = W() / 3; // ceil((3 - 1) / 2) + 2 = 3 columns
        EXPECT_EQ(byName.value(QStringLiteral("top"))->geometry(), QRect(0, 0, 2 * w, H())) << order[0];
        EXPECT_EQ(byName.value(QStringLiteral("front"))->geometry(), QRect(2 * w, 0, W() - 2 * w, H() / 2))
            << order[0];
        EXPECT_EQ(byName.value(QStringLiteral("left"))->geometry(), QRect(2 * w, H() / 2, W() - 2 * w, H() / 2))
            << order[0];
    }
}

TEST_F(QCustomMdiAreaTest, FiveWindowsWithoutTop)
{
    QList<QCustomMdiSubWindow *> windows;
    for (int i = 0; i < 5; ++i) {
        windows << add();
    }
    const int w = W() / 3;
    const QRect expected[] = {QRect(0, 0, w, H() / 2),     QRect(0, H() / 2, w, H() / 2),
                              QRect(w, 0, w, H() / 2),     QRect(w, H() / 2, w, H() / 2),
                              QRect(2 * w, 0, W() - 2 * w, H())};
    for (int i = 0; i < 5; ++i) {
        EXPECT_EQ(windows[i]->geometry(), expected[i]) << i;
    }
}

TEST_F(QCustomMdiAreaTest, MaximisingInSubWindowViewSwitchesToTabs)
{
    QCustomMdiSubWindow *w = add();
    QList<int> modes;
    QObject::connect(&area, &QCustomMdiArea::viewModeChanged, [&modes](int m) { modes << m; });
    w->showMaximized();
    QApplication::processEvents();
    EXPECT_EQ(area.viewMode(), QMdiArea::TabbedView);
    EXPECT_EQ(modes, QList<int>{1});
    // In tabbed view maximising changes nothing more.
    w->showMaximized();
    QApplication::processEvents();
    EXPECT_EQ(modes, QList<int>{1});
}

TEST_F(QCustomMdiAreaTest, TheMaximisedWindowIsTheOneShownAsATab)
{
    // Tiled as after opening a project: the last window opened is the
    // active one; the user maximises another.
    QCustomMdiSubWindow *top = add("top");
    QCustomMdiSubWindow *front = add("front");
    QCustomMdiSubWindow *left = add("left");
    area.setActiveSubWindow(left);
    QApplication::processEvents();
    for (QCustomMdiSubWindow *chosen : {top, front}) {
        area.setViewMode(0);
        area.setActiveSubWindow(left);
        chosen->showMaximized();
        QApplication::processEvents();
        ASSERT_EQ(area.viewMode(), QMdiArea::TabbedView);
        EXPECT_EQ(area.activeSubWindow(), chosen);
        const QTabBar *tabs = area.findChild<QTabBar *>();
        ASSERT_NE(tabs, nullptr);
        EXPECT_EQ(tabs->currentIndex(), area.subWindowList(QMdiArea::CreationOrder).indexOf(chosen));
    }
}

namespace {

// A view that a window is made for.
class PlainView : public QWidget, public MVCViewBase
{
public:
    explicit PlainView(QWidget *parent, int type) : QWidget(parent) { setViewType(type); }
    void clearViewBase() override {}
    void updateElement(std::shared_ptr<Element>) override {}
    void removeElement(std::shared_ptr<Element>) override {}
};

QImage iconImage(const QIcon &icon)
{
    return icon.pixmap(16, 16).toImage();
}

} // namespace

TEST_F(QCustomMdiAreaTest, AWindowIsShownWithItsViewsIconFromTheStart)
{
    initKelvaneResources();
    // The openers make the view with the window as parent, add the window
    // (which shows it, its title bar included) and only then hand it the
    // view.
    struct Case {
        int viewType; // 0: a window without a view
        QString icon;
    } cases[] = {
        {1, QStringLiteral(":/img/green/Section.svg")},
        {2, QStringLiteral(":/img/blue/Section.svg")},
        {0, QCustomMdiSubWindow::programIcon()},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.viewType);
        auto *w = new QCustomMdiSubWindow;
        PlainView *view = c.viewType ? new PlainView(w, c.viewType) : nullptr;
        area.addSubWindow(w);
        ASSERT_TRUE(w->isVisible());
        const QImage expected = iconImage(QIcon(c.icon));
        ASSERT_FALSE(expected.isNull());
        EXPECT_EQ(iconImage(w->windowIcon()), expected);
        if (view) {
            w->setWidget(view);
            EXPECT_EQ(iconImage(w->windowIcon()), expected);
        }
    }
}

// Windows of one kind show one icon object: the pixmaps an icon renders are
// cached under the object, and every window opened with an icon of its own
// (the standard views at each opening) filled the cache anew.
TEST_F(QCustomMdiAreaTest, WindowsOfOneKindShareTheirIcon)
{
    initKelvaneResources();
    QList<QCustomMdiSubWindow *> windows;
    for (int i = 0; i < 3; ++i) {
        auto *w = new QCustomMdiSubWindow;
        area.addSubWindow(w);
        w->setWidget(new PlainView(w, i < 2 ? 1 : 2));
        windows << w;
    }
    EXPECT_EQ(windows[0]->windowIcon().cacheKey(), windows[1]->windowIcon().cacheKey());
    EXPECT_NE(windows[0]->windowIcon().cacheKey(), windows[2]->windowIcon().cacheKey());
    auto *plain = new QCustomMdiSubWindow;
    auto *other = new QCustomMdiSubWindow;
    EXPECT_EQ(plain->windowIcon().cacheKey(), other->windowIcon().cacheKey());
    delete plain;
    delete other;
}

TEST_F(QCustomMdiAreaTest, TabbedTwiceKeepsOneCloseConnection)
{
    QCustomMdiSubWindow *first = add();
    add();
    area.setViewMode(1);
    area.setViewMode(0);
    area.setViewMode(1);
    QTabBar *bar = area.findChild<QTabBar *>();
    ASSERT_NE(bar, nullptr);
    EXPECT_TRUE(bar->tabsClosable());
    QList<QCustomMdiSubWindow *> closed;
    QObject::connect(&area, &QCustomMdiArea::mdiClosed, [&closed](QCustomMdiSubWindow *w) { closed << w; });
    emit bar->tabCloseRequested(0);
    EXPECT_EQ(closed, QList<QCustomMdiSubWindow *>{first});
    // The area itself closes nothing.
    EXPECT_EQ(area.subWindowList().size(), 2);
}

TEST_F(QCustomMdiAreaTest, ClosingReachesOnlyMdiClosed)
{
    QPointer<QCustomMdiSubWindow> w = add();
    QList<QCustomMdiSubWindow *> closed;
    QObject::connect(&area, &QCustomMdiArea::mdiClosed, [&closed](QCustomMdiSubWindow *s) { closed << s; });
    w->close();
    QApplication::processEvents();
    ASSERT_FALSE(w.isNull());
    EXPECT_TRUE(w->isVisible());
    EXPECT_EQ(closed.size(), 1);
}

TEST_F(QCustomMdiAreaTest, RemovingTheLastWindowNeitherTilesNorMaximises)
{
    QPointer<QCustomMdiSubWindow> kept = add();
    area.removeSubWindow(kept, false);
    ASSERT_FALSE(kept.isNull());
    EXPECT_FALSE(kept->isVisible());
    EXPECT_TRUE(area.subWindowList().isEmpty());
    QPointer<QCustomMdiSubWindow> gone = add();
    QPointer<QWidget> inner = gone->widget();
    area.removeSubWindow(gone, true);
    EXPECT_TRUE(gone.isNull());
    EXPECT_TRUE(inner.isNull());
    area.removeSubWindow(nullptr, true);
    delete kept.data();
}

TEST_F(QCustomMdiAreaTest, StartPageFlagAndIcons)
{
    EXPECT_TRUE(area.isStartPageShown());
    area.showStartPage(false);
    EXPECT_FALSE(area.isStartPageShown());
    EXPECT_EQ(QCustomMdiSubWindow::iconForViewType(16), QStringLiteral(":/img/StyleQuarvind/Normal/Panorama.svg"));
    EXPECT_EQ(QCustomMdiSubWindow::iconForViewType(4), QStringLiteral(":/img/blue/Mesh.svg"));
    QCustomMdiSubWindow plain;
    plain.setWidget(new QWidget);
    EXPECT_EQ(plain.getViewType(), 0);
    EXPECT_NE(plain.getImgCache(), nullptr);
}

} // namespace kvt_mdi_QCustomMdiAreaTest

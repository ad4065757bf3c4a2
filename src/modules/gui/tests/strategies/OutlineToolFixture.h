#pragma once

#include "controller/Scene2dFixture.h"

#include "elements/annotation/ElementAreaAdapter.h"

#include <QPolygonF>

#include <cmath>

namespace viewtest {

// The controller and a layout viewer showing a turned and shifted top
// sheet, so sheet and project coordinates differ; helpers that press, move
// and drag in view pixels as a user does.
struct OutlineTool : Scene2d {
    void SetUp() override
    {
        Scene2d::SetUp();
        cv::Mat_<double> m = cv::Mat_<double>::eye(4, 4);
        const double c = std::cos(0.3);
        const double s = std::sin(0.3);
        m(0, 0) = c;
        m(0, 1) = -s;
        m(1, 0) = s;
        m(1, 1) = c;
        m(0, 3) = 5;
        m(1, 3) = -2;
        m(2, 3) = 1.5;
        base->setViewMatrix(m);
        placed(QRectF(0, 0, 100, 100));
        viewer.fitInView();
        QApplication::processEvents();
    }
    QPoint at(double x, double y) { return viewer.getViewPos(QPointF(x, y)); }
    QPointF sheetAt(QPoint p) { return viewer.getScenePos(p, false); }
    void press(QPoint p) { mouse(viewer.viewport(), QEvent::MouseButtonPress, p, Qt::LeftButton, Qt::LeftButton); }
    void release(QPoint p) { mouse(viewer.viewport(), QEvent::MouseButtonRelease, p, Qt::LeftButton, Qt::NoButton); }
    void click(QPoint p)
    {
        press(p);
        release(p);
    }
    void move(QPoint p) { mouse(viewer.viewport(), QEvent::MouseMove, p, Qt::NoButton, Qt::NoButton); }
    void dragTo(QPoint p) { mouse(viewer.viewport(), QEvent::MouseMove, p, Qt::NoButton, Qt::LeftButton); }
    // A move to each point and a click there.
    void clickAll(const QList<QPoint> &points)
    {
        for (const QPoint &p : points) {
            move(p);
            click(p);
        }
    }
    template <class T>
    std::shared_ptr<T> current()
    {
        return controller.getStrategy() ? std::dynamic_pointer_cast<T>(controller.getStrategy()->getElement())
                                        : nullptr;
    }
    template <class T>
    T *tool()
    {
        return dynamic_cast<T *>(controller.getStrategy().get());
    }
    // Draws and closes a triangle-like outline through the view points with
    // the current tool; returns the tool's element.
    void drawClosed(const QList<QPoint> &points)
    {
        clickAll(points);
        move(points.first());
        click(points.first());
    }
    QPolygonF outlineOf(const std::shared_ptr<Element> &element)
    {
        auto *area = dynamic_cast<ElementAreaAdapter *>(element.get());
        return area ? area->getPolygon() : QPolygonF();
    }
};

inline void expectNear(QPointF a, QPointF b, double tolerance = 1e-9)
{
    EXPECT_NEAR(a.x(), b.x(), tolerance);
    EXPECT_NEAR(a.y(), b.y(), tolerance);
}

} // namespace viewtest

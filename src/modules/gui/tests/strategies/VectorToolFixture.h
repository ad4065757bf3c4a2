/*
 * Provides the scene for the vector tool tests: builders that put points and lines into a group,
 * clicks in sheet coordinates, and readers that turn the group into comparable values. Lines are
 * joined by passing the same point object to the builder. Of the readers, points() counts objects
 * while lineSet() compares coordinates, so lines that merely touch differ from joined ones in
 * points() only.
 */
#pragma once

#include "controller/Scene2dFixture.h"
#include "strategies/VectorTools.h"

#include "elements/vector/ElementVecLine.h"
#include "elements/vector/ElementVecPoint.h"
#include "elements/vector/ElementVectorizerGroup.h"

#include <QSet>

namespace viewtest {

// A sheet view with its vector group, lines drawn into it and clicks in
// sheet coordinates. A frame element from (-10, -10) to (10, 10) gives the
// drawing its extent.
struct VectorScene : Scene2d {
    void SetUp() override
    {
        Scene2d::SetUp();
        frame = placed(QRectF(-10, -10, 20, 20));
        group = getVectorizerGroup(&viewer, true);
        // Fitted only after the frame is placed, because the conversion between sheet and view
        // positions depends on the extent shown.
        viewer.fitInView();
        QApplication::processEvents();
    }
    // The point has no parent yet; points() counts it once a line of the group holds it.
    std::shared_ptr<ElementVecPoint> point(double x, double y)
    {
        auto p = std::dynamic_pointer_cast<ElementVecPoint>(make(1042));
        p->setPosition(cv::create4DPoint(QPointF(x, y)));
        return p;
    }
    std::shared_ptr<ElementVecLine> line(std::shared_ptr<ElementVecPoint> a, std::shared_ptr<ElementVecPoint> b)
    {
        auto l = std::dynamic_pointer_cast<ElementVecLine>(make(1043));
        l->addChild(a);
        l->addChild(b);
        group->addChild(l);
        // Announced last, when both ends and the parent are set.
        model.updateElement(l, true);
        return l;
    }
    std::shared_ptr<ElementVecLine> line(double x0, double y0, double x1, double y1)
    {
        return line(point(x0, y0), point(x1, y1));
    }
    void click(double x, double y, Qt::KeyboardModifiers mods = Qt::NoModifier)
    {
        drag(viewer.viewport(), {viewer.getViewPos(QPointF(x, y))}, mods);
    }
    QList<std::shared_ptr<ElementVecLine>> lines() const { return group->lines(); }
    // Distinct point objects of the group's lines.
    QSet<ElementVecPoint *> points() const
    {
        QSet<ElementVecPoint *> out;
        for (const auto &l : group->lines()) {
            for (const auto &p : l->points()) {
                out.insert(p.get());
            }
        }
        return out;
    }
    static QPointF at(const std::shared_ptr<ElementVecPoint> &p)
    {
        double x = 0, y = 0;
        p->planar(x, y);
        return {x, y};
    }
    // Every line of the group as "(x0,y0)-(x1,y1)" in either order, sorted.
    std::string lineSet() const
    {
        QStringList out;
        for (const auto &l : group->lines()) {
            QStringList ends;
            for (const auto &p : l->points()) {
                const QPointF q = at(p);
                // Six significant digits hide small rounding errors, and a whole number prints
                // without decimals: 4.0 gives "4".
                ends << QStringLiteral("(%1,%2)").arg(q.x(), 0, 'g', 6).arg(q.y(), 0, 'g', 6);
            }
            // Text order, not numeric: "(10,0)" comes before "(2,0)". Expected strings have to
            // follow it.
            ends.sort();
            out << ends.join(QLatin1Char('-'));
        }
        out.sort();
        return out.join(QLatin1Char(' ')).toStdString();
    }

    std::shared_ptr<Element> frame;
    std::shared_ptr<ElementVectorizerGroup> group;
};

} // namespace viewtest

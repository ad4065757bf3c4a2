/*
 * Builds a small vector drawing below a layout section and counts how often the model reports its
 * elements. SetUp creates the section and a drawing group, passes both to the model and then
 * registers the counter, so it is not yet registered for those two updates. The point, line and
 * curve helpers stamp the current view on what they make. Lines and curves also get their points,
 * join the group and go to the model.
 */
#pragma once

#include "PageTestProject.h"

#include "mvc/MVCViewBase.h"

#include "elements/ElementBaseSection.h"
#include "elements/ElementFactory.h"
#include "elements/vector/ElementVecCurve.h"
#include "elements/vector/ElementVecLine.h"
#include "elements/vector/ElementVecPoint.h"
#include "elements/vector/ElementVectorizerGroup.h"

#include <QHash>

namespace kvtest {

// Counts how often the model hands each element to the views.
class CountingView : public MVCViewBase
{
public:
    void clearViewBase() override { counts.clear(); }
    // The first update of an element inserts a zero and raises it to one. The key is a bare
    // address that keeps nothing alive, so hold the element for as long as its count matters.
    void updateElement(std::shared_ptr<Element> element) override { ++counts[element.get()]; }
    void removeElement(std::shared_ptr<Element>) override {}
    // An element never reported gives 0, and asking does not insert an entry.
    int count(const std::shared_ptr<Element> &element) const { return counts.value(element.get()); }
    QHash<const Element *, int> counts;
};

// A vector drawing on a layout of the page test project, with helpers for
// its points, lines and curves. The sheet's view is given by projection and
// matrix; every new element lives on that view.
class VecPageTest : public PageTestProject
{
public:
    void SetUp() override
    {
        PageTestProject::SetUp();
        sheet = std::dynamic_pointer_cast<ElementBaseSection>(
            ElementFactory::getInstance()->createElement(qvdefs::TYPE_SECTION));
        // Needs the sheet to exist, and runs before the model first sees it so that the sheet
        // already has a view.
        setView(1, cv::Mat_<double>::eye(4, 4));
        model->updateElement(sheet, false);
        group = std::dynamic_pointer_cast<ElementVectorizerGroup>(
            ElementFactory::getInstance()->createElement(qvdefs::TYPE_VECTORIZERGROUP));
        sheet->addChild(group);
        model->updateElement(group, false);
        model->registerView(&counter);
    }
    void TearDown() override
    {
        // The counter is a member of this fixture and the model was given its address, so it is
        // withdrawn before the project is torn down.
        model->unregisterView(&counter);
        PageTestProject::TearDown();
    }

    void setView(int projection, const cv::Mat_<double> &matrix)
    {
        projectionCode = projection;
        // Copying a cv::Mat shares its data. The clones keep later changes to the caller's matrix
        // out of the fixture, and keep the sheet and the fixture apart.
        motion = matrix.clone();
        sheet->setViewProjection(projection);
        sheet->setViewMatrix(motion.clone());
    }

    // The type code must create a T, because a failed cast gives null and the next line uses the
    // pointer. A later setView does not restamp elements made here.
    template <typename T> std::shared_ptr<T> make(int type)
    {
        auto element = std::dynamic_pointer_cast<T>(ElementFactory::getInstance()->createElement(type));
        element->setProjection(projectionCode);
        element->setLivesProjM(motion.clone());
        return element;
    }

    std::shared_ptr<ElementVecPoint> point(double x, double y, double z = 0.0)
    {
        auto p = make<ElementVecPoint>(qvdefs::TYPE_VECPOINT);
        p->setPosition(cv::Mat((cv::Mat_<double>(4, 1) << x, y, z, 1.0)));
        return p;
    }

    // Either end may be null, which gives a line with fewer than two points.
    std::shared_ptr<ElementVecLine> line(const std::shared_ptr<ElementVecPoint> &a,
                                         const std::shared_ptr<ElementVecPoint> &b)
    {
        auto l = make<ElementVecLine>(qvdefs::TYPE_VECLINE);
        if (a) {
            l->addChild(a);
        }
        if (b) {
            l->addChild(b);
        }
        group->addChild(l);
        model->updateElement(l, true);
        return l;
    }

    std::shared_ptr<ElementVecCurve> curve(const QList<std::shared_ptr<ElementVecPoint>> &points)
    {
        auto c = make<ElementVecCurve>(qvdefs::TYPE_VECCURVE);
        for (const auto &p : points) {
            c->addChild(p);
        }
        // Runs once all points are attached and before the model sees the curve.
        c->updateCurve();
        group->addChild(c);
        model->updateElement(c, true);
        return c;
    }

    static cv::Mat_<double> at(const std::shared_ptr<ElementVecPoint> &p)
    {
        cv::Mat_<double> m;
        p->getPosition().convertTo(m, CV_64F);
        // Gives a 4 x 1 column for a position stored as a row or a column. The conversion copies,
        // so writing to the result does not move the point.
        return m.reshape(1, 4);
    }

    std::shared_ptr<ElementBaseSection> sheet;
    std::shared_ptr<ElementVectorizerGroup> group;
    CountingView counter;
    int projectionCode = 1;
    cv::Mat_<double> motion;
};

} // namespace kvtest

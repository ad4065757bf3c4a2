/*
 * Halves the largest part of a merger again and again until the caller's check accepts every part.
 * split picks the part, cutRects supplies two rectangles and the part's outline is intersected
 * with each. The list is changed in place, so after a failure it holds the parts as cut so far.
 */
#include "project/MergerSplit.h"

#include "elements/ElementFactory.h"
#include "elements/product/ElementMerger.h"
#include "geometry/Boxes.h"

#include <QPolygonF>

namespace mergersplit {

void cutRects(const QRectF &bounds, QRectF &first, QRectF &second)
{
    // The margin keeps the outer edges of the outline clear of the rectangle edges. Bounds from
    // (0, 0) of 100 by 40 grow to x -5..105 and are cut at x = 50, giving -5..50 and 50..105.
    first = cv::scaleRectCenter(bounds, 1.1);
    second = first;
    if (bounds.height() > bounds.width()) {
        const double m = bounds.top() + bounds.height() / 2.0;
        first.setBottom(m);
        second.setTop(m);
    } else {
        const double m = bounds.left() + bounds.width() / 2.0;
        first.setRight(m);
        second.setLeft(m);
    }
}

Result split(QList<std::shared_ptr<ElementMerger>> &parts, const Check &check, int maxPasses)
{
    for (int pass = 0; pass < maxPasses; ++pass) {
        int picked = -1;
        // Starting at zero with a strict comparison leaves out parts without area and keeps the
        // first of equal ones.
        double largest = 0.0;
        for (int i = 0; i < parts.size(); ++i) {
            const QRectF bounds = parts.at(i)->getPolygon().boundingRect();
            const double area = bounds.width() * bounds.height();
            if (area > largest) {
                largest = area;
                picked = i;
            }
        }
        if (picked < 0) {
            return Result::NothingToCut;
        }
        const std::shared_ptr<ElementMerger> part = parts.at(picked);
        const QPolygonF outline = part->getPolygon();
        QRectF first;
        QRectF second;
        cutRects(outline.boundingRect(), first, second);
        QList<std::shared_ptr<ElementMerger>> halves;
        for (const QRectF &rect : {first, second}) {
            auto half =
                std::dynamic_pointer_cast<ElementMerger>(ElementFactory::getInstance()->createElement(part->getType()));
            // Leaves before parts is touched in this pass, so no piece of the outline is lost.
            if (!half) {
                return Result::GaveUp;
            }
            part->clone(half);
            // Set after clone, so that the half outline is the one that stays.
            half->setPolygon(outline.intersected(QPolygonF(rect)));
            halves.append(half);
        }
        parts.removeAt(picked);
        parts.append(halves);
        // The check is asked only after a cut, so a list that already passes is still cut once.
        // Each pass adds one part.
        bool allPass = true;
        for (const auto &p : parts) {
            if (!check(p)) {
                allPass = false;
                break;
            }
        }
        if (allPass) {
            return Result::Done;
        }
    }
    return Result::GaveUp;
}

} // namespace mergersplit

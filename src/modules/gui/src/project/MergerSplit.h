#pragma once

#include <QList>
#include <QRectF>

#include <functional>
#include <memory>

class ElementMerger;

// Cutting a merger whose merged image would be too large into parts that
// can be merged, for the project manager's splitMerger.
namespace mergersplit {

// Whether a part can be merged.
using Check = std::function<bool(const std::shared_ptr<ElementMerger> &)>;

// Passes after which a merger that still fails the check is given up.
constexpr int kMaxPasses = 64;

enum class Result {
    Done,         // every part passes the check
    NothingToCut, // no part with a positive area was left to cut
    GaveUp,       // kMaxPasses passes without every part passing
};

// The two rectangles a part with bounding rectangle bounds is cut into: the
// bounds grown by 10 % about their centre, cut across the longer side at the
// middle of bounds (a square is cut across its width).
void cutRects(const QRectF &bounds, QRectF &first, QRectF &second);

// Repeats passes over parts: the part with the largest bounding rectangle
// (the first of equal ones) is replaced by two new mergers with its settings
// and the halves of its outline, appended in that order; the passes end when
// every part passes the check.
Result split(QList<std::shared_ptr<ElementMerger>> &parts, const Check &check, int maxPasses = kMaxPasses);

} // namespace mergersplit

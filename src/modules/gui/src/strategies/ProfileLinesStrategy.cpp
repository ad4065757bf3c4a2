/*
 * Lets the user pick or draw vector lines in a 2D view and replaces them with chains of points
 * whose heights come from the elevation sheet. Presses gather lines in a shared list, either
 * through the dialog on an existing line or segment by segment while drawing; the computing waits
 * until stopStrategy hands that list to profileLines. There the line ends get their heights,
 * VectorizerTask samples each line, and updateGroup builds the new chain before the old line is
 * removed. The dragging flag and the current element mark a drawing in progress, so their state
 * when stopStrategy is called decides whether a segment is discarded first.
 */
#include "strategies/ProfileLinesStrategy.h"

#include "ProjectManager.h"
#include "StatisticsHandler.h"
#include "controller/MVCController2d.h"
#include "mdi/QCustomMdiSubWindow.h"
#include "messages/ModalAnswer.h"
#include "messages/StandardMessagesHelper.h"
#include "mvc/MVCModelBase.h"
#include "strategies/ProfileDlg.h"
#include "strategies/VectorTools.h"
#include "viewer2d/MVCViewer2d.h"
#include "widgets/QMetricDoubleSpinBox.h"

#include "cache/CImgCache.h"
#include "defs/ElementTypes.h"
#include "defs/SheetTypes.h"
#include "elements/ElementFactory.h"
#include "elements/ElementStream.h"
#include "elements/vector/ElementProfileLines.h"
#include "elements/vector/ElementVecLine.h"
#include "elements/vector/ElementVecPoint.h"
#include "elements/vector/ElementVectorizerGroup.h"
#include "layout/KvoFileHandler.h"
#include "task/VectorizerTask.h"
#include "util/Timing.h"

#include <QCoreApplication>
#include <QCursor>
#include <QDebug>
#include <QMouseEvent>
#include <QRadioButton>

#include <cmath>
#include <limits>

namespace {

constexpr quint64 kElevation = qvdefs::SHEET_ELEVATION;

// NaN needs its own test because it compares unequal to everything, the no-data value included,
// and would otherwise pass as a height.
bool isHeight(double v)
{
    return !std::isnan(v) && v != CImgCache::getNoDataValue(kElevation);
}

// A new point at position with the line's projection and matrix.
std::shared_ptr<ElementVecPoint> pointLike(const std::shared_ptr<ElementVecLine> &line, const cv::Mat_<double> &position)
{
    auto point = std::dynamic_pointer_cast<ElementVecPoint>(
        ElementFactory::getInstance()->createElement(qvdefs::TYPE_VECPOINT));
    if (!point) {
        return nullptr;
    }
    // The clone gives the point its own buffer; copying a cv::Mat header alone would share the
    // data with the profile's matrix.
    point->setPosition(cv::Mat(position.clone()));
    point->setLivesProjM(line->getLivesProjM());
    point->setProjection(line->getProjection());
    return point;
}

} // namespace

ProfileLinesStrategy::ProfileLinesStrategy(MVCController2d *controller) : Strategy(controller)
{
    mode = qvdefs::TYPE_PROFILELINES;
    toolElement = std::dynamic_pointer_cast<ElementProfileLines>(
        ElementFactory::getInstance()->createElement(qvdefs::TYPE_PROFILELINES));
}

ProfileLinesStrategy::~ProfileLinesStrategy() = default;

// A press means one of three things, tested in this order: the end of the segment being drawn, a
// click on an existing line, or the start of a new polyline. The order matters, because a running
// drawing must take the click even where it lands on another line.
void ProfileLinesStrategy::mousePressEvent(MVCViewer2d *view, QMouseEvent *event)
{
    Strategy::mousePressEvent(view, event);
    if (!view) {
        return;
    }
    const cv::Mat p = cv::create4DPoint(view->getScenePos(event->pos(), true));
    const std::shared_ptr<ElementVectorizerGroup> group = getVectorizerGroup(view, true);
    if (!group || vectools::refuseDoneGroup(group, event)) {
        return;
    }
    const double tolerance = vectools::pickRadius(view);
    const std::shared_ptr<Element> shown = view->getBaseElement();
    MVCModelBase *m = model();

    if (dragging && element) {
        auto line = std::dynamic_pointer_cast<ElementVecLine>(element);
        const std::shared_ptr<ElementVecPoint> start = line ? line->getPoint(0) : nullptr;
        const std::shared_ptr<ElementVecPoint> end = line ? line->getPoint(1) : nullptr;
        if (!start || !end) {
            return;
        }
        // Cleared before the segment is finished, because stopStrategy removes the current element
        // only while dragging is set. With the flag down, the stopStrategy call further on keeps
        // this segment and goes straight to profiling.
        dragging = false;
        end->setPosition(p.clone());
        const std::shared_ptr<ElementVecPoint> found = group->findPoint(p, tolerance, {});
        if (found) {
            if (found == start || group->lineExists(start, found)) {
                qDebug().noquote() << "Point is startPoint or line exists already";
                // Discards the segment, profiles the finished ones; the click
                // goes on to the select tool.
                dragging = true;
                stopStrategy();
                return;
            }
        }
        const std::shared_ptr<ElementVecPoint> settled = vectools::settleSegment(m, shown, group, line, found);
        handleIndex = 0;
        lastLine = line;
        lines.append(line);
        // Ending a segment on a point that already exists finishes the polyline: the collected
        // segments are profiled at once and the tool is set up again for the next click. A click
        // elsewhere settles the end and chains another segment to it.
        if (found) {
            stopStrategy();
            if (controller) {
                controller->clearSelection();
                controller->setMode(qvdefs::TYPE_PROFILELINES, nullptr);
            }
            event->accept();
            return;
        }
        const std::shared_ptr<ElementVecLine> next = vectools::continueChain(m, view, line, settled, p, shown);
        // Without a follow-up segment the drawing is over, but the finished segments stay in the
        // list and are profiled by the next stopStrategy.
        if (!next) {
            element.reset();
            return;
        }
        dragging = true;
        element = next;
        // Any value other than 0 makes mouseMoveEvent pull the segment's loose end along with the
        // pointer.
        handleIndex = 3;
        event->accept();
        return;
    }

    if (const std::shared_ptr<ElementVecLine> clicked = group->findLine(p, tolerance)) {
        clicked->setSelected(true);
        if (m) {
            m->updateElement(clicked, false);
        }
        const std::shared_ptr<Element> lineGroup = clicked->getParent();
        ProfileDlg dialog;
        // An accuracy of 0.0 means that none has been chosen yet, so the dialog's own default is
        // taken over before the stored values are written back into it.
        if (accuracy == 0.0) {
            accuracy = dialog.sb_profileacc->value();
        }
        dialog.sb_profileacc->setValue(accuracy);
        dialog.sb_filter->setValue(filter);
        const int result = ModalAnswer::exec(dialog);
        // Read before the result is looked at, so values typed into the dialog are remembered even
        // when it is cancelled. The dialog for empty space differs: cancelling it leaves the
        // stored values alone.
        accuracy = dialog.sb_profileacc->value();
        filter = dialog.sb_filter->value();
        // The result selects the scope: 1 is the clicked line, 2 adds the lines connected to it, 3
        // takes the lines of its parent group. Any other result collects nothing and skips the
        // profiling.
        if (result == 1) {
            lines.append(clicked);
        } else if (result == 2) {
            lines.append(clicked);
            for (const std::shared_ptr<ElementVecLine> &other : ElementVecLine::getConnectedLines(clicked)) {
                // The connected lines may include one that is already listed; listing it twice
                // would profile it twice, the second time after its replacement.
                if (!lines.contains(other)) {
                    lines.append(other);
                }
            }
        } else if (result == 3 && lineGroup) {
            for (const std::shared_ptr<Element> &child : lineGroup->getChildren(qvdefs::TYPE_VECLINE, true)) {
                if (auto line = std::dynamic_pointer_cast<ElementVecLine>(child)) {
                    lines.append(line);
                }
            }
        }
        // No drawing is in progress in this branch, so stopStrategy skips the discarding and only
        // profiles the list.
        if (result >= 1 && result <= 3) {
            stopStrategy();
        }
        if (controller) {
            controller->clearSelection();
            controller->setMode(qvdefs::TYPE_PROFILELINES, nullptr);
        }
        event->accept();
        return;
    }

    // Empty space: a polyline is drawn and profiled when it ends.
    ProfileDlg dialog;
    // There is no clicked line here, so the choices that refer to one are switched off and only
    // the parameters matter.
    dialog.rb_single->setEnabled(false);
    dialog.rb_all->setEnabled(false);
    if (ModalAnswer::exec(dialog) == 0) {
        return;
    }
    accuracy = dialog.sb_profileacc->value();
    filter = dialog.sb_filter->value();
    dragging = true;
    lastLine.reset();
    // Starting on an existing point within the pick radius shares that point with the drawing
    // instead of placing a second one on top of it.
    std::shared_ptr<ElementVecPoint> start = group->findPoint(p, tolerance, {});
    if (!start) {
        start = vectools::newPoint(view, p);
    }
    const std::shared_ptr<ElementVecLine> line = vectools::beginSegment(view, start, p, shown);
    if (!line) {
        dragging = false;
        return;
    }
    element = line;
    handleIndex = 3;
    event->accept();
}

// The event is accepted whenever there is an element, even if handleIndex is 0 and nothing follows
// the pointer.
void ProfileLinesStrategy::mouseMoveEvent(MVCViewer2d *view, QMouseEvent *event)
{
    Strategy::mouseMoveEvent(view, event);
    if (!element || !view) {
        return;
    }
    if (handleIndex != 0) {
        vectools::followPointer(view, controller, element,
                                cv::create4DPoint(view->getScenePos(event->pos(), true)));
    }
    event->accept();
}

void ProfileLinesStrategy::mouseReleaseEvent(MVCViewer2d *view, QMouseEvent *event)
{
    handleReleaseOutsideCreation(view, event);
}

// Works in two independent stages: first the unfinished segment is dropped if a drawing is in
// progress, then whatever lines were collected are profiled. Either stage can run without the
// other, and with neither due the call does nothing.
void ProfileLinesStrategy::stopStrategy()
{
    MVCModelBase *m = model();
    if (element && dragging) {
        vectools::HistoryOff off(m);
        if (lastLine) {
            lastLine->setActive(true);
            lastLine->setSelected(true);
            if (m) {
                m->updateElement(lastLine, false);
            }
            lastLine.reset();
        }
        // Removes the unfinished segment; its start point stays with the
        // lines that share it.
        Strategy::stopStrategy();
        dragging = false;
    }
    if (!lines.isEmpty()) {
        StandardMessagesHelper progress(366);
        // Half the accuracy becomes the simplification distance, so an accuracy of 0.02 gives
        // 0.01. The list is cleared whatever the outcome, so a failed run is not repeated by the
        // next stop.
        profileLines(lines, accuracy * 0.5, filter);
        lines.clear();
    }
}

// Finds the layout window through the first line's group, makes sure the elevation sheet is in the
// cache, gives the line ends their heights and then replaces the lines one by one. Failures up to
// the resolution check return false before any point is changed; after it the result is true, even
// if single lines were left as they were.
bool ProfileLinesStrategy::profileLines(QList<std::shared_ptr<ElementVecLine>> toProfile, double peuckerDist,
                                        double filterLength)
{
    TicTocHelper timer(QStringLiteral("ProfileLines"));
    if (toProfile.isEmpty() || !toProfile.first()) {
        return false;
    }
    if (controller) {
        controller->clearSelection();
    }
    qDebug().noquote() << "Number of Lines to process: " << toProfile.size();
    qDebug().noquote() << "PeuckerDist: " << peuckerDist;
    auto group = std::dynamic_pointer_cast<ElementVectorizerGroup>(toProfile.first()->getParent());
    QCustomMdiSubWindow *window = group ? ProjectManager::getInstance()->getSubWindow(group->getLayoutPath()) : nullptr;
    // A null group also yields a null window, so past this check the group is known to exist and
    // the getChildren calls below can rely on it.
    if (!window) {
        qDebug().noquote() << "No parent MDI or hpelement empty";
        return false;
    }
    std::shared_ptr<KvoFileHandler> layout = window->kvoHandler;
    if (!layout || !layout->setActiveSheetType(kElevation)) {
        qDebug().noquote() << "No ELEVMAX Sheet";
        return false;
    }
    std::shared_ptr<CImgCache> cache = window->getImgCache();
    if (!cache) {
        return false;
    }
    // The import runs only when the sheet is not in the cache yet, so later runs on the same
    // window reuse it.
    if (!cache->hasSheet(kElevation)) {
        qDebug().noquote() << "Import Sheet MAX from: " << layout->getFilePath();
        if (!cache->importKVOFile(layout, kElevation, true)) {
            return false;
        }
    }
    const double res = layout->getResolution();
    // Written as a negated comparison so that NaN is rejected along with zero and negative values;
    // getHeight divides by this number.
    if (!(res > 0)) {
        qDebug().noquote() << "ProfileLinesStrategy::profileLines: the elevation sheet has no resolution";
        return false;
    }
    // The ends of all lines get their heights before the first chain is built, because updateGroup
    // matches points in 3D and a differing z would keep chain ends from joining. A point shared by
    // two lines is handled twice, with the same x and y.
    for (const std::shared_ptr<ElementVecLine> &line : toProfile) {
        for (int i = 0; i < 2; ++i) {
            const std::shared_ptr<ElementVecPoint> point = line ? line->getPoint(i) : nullptr;
            if (!point || point->getPosition().total() < 3) {
                continue;
            }
            cv::Mat_<double> position;
            point->getPosition().convertTo(position, CV_64F);
            // The matrix is passed by value but shares its data, so the height written into row 2
            // arrives here. If the lookup fails, z is unchanged and the point gets its old
            // position back.
            getHeight(position, cache, res);
            point->setPosition(cv::Mat(position));
        }
    }

    MVCModelBase *m = model();
    const std::shared_ptr<VectorizerTask> task = VectorizerTask::instance();
    const int count = toProfile.size();
    for (int j = 0; j < count; ++j) {
        const std::shared_ptr<ElementVecLine> &line = toProfile[j];
        TicTocHelper lineTimer(QStringLiteral("Profile %1 of %2").arg(j).arg(count));
        // Lets the interface handle pending events between lines, so other handlers can run in the
        // middle of this loop.
        QCoreApplication::processEvents();
        const QList<cv::Mat_<double>> profile = task->profileLine(line, cache, res, peuckerDist, filterLength);
        if (m) {
            m->setUpdateMode(false);
        }
        // Two points would only repeat the straight line, so a line without a third profile point
        // is kept as it is.
        if (profile.size() > 2) {
            // The chain must be built while the line is still in the group: updateGroup reaches
            // the group through the line's parent and looks among the group's points for ends to
            // reuse.
            updateGroup(line, profile);
            if (m) {
                m->removeElement(line, nullptr, true);
            } else if (group) {
                group->removeChild(line);
            }
        } else {
            qDebug().noquote() << "Line " << j << " Has only " << profile.size() << "Points";
        }
        if (m) {
            m->setUpdateMode(true);
            // Refreshing after j = 0, 5, 10 and so on shows progress without redrawing for each
            // line; the call after the loop covers the remaining ones.
            if (j % 5 == 0) {
                m->updateElements(group->getChildren(qvdefs::TYPE_ABSTRACT, true), false);
            }
        }
    }
    if (m) {
        m->updateElements(group->getChildren(qvdefs::TYPE_ABSTRACT, true), false);
    }
    StatisticsHandler::getInstance()->addToQueue(QStringLiteral("/Statistics/Elements"),
                                                 QVariant::fromValue(std::static_pointer_cast<Element>(toolElement)));
    return true;
}

bool ProfileLinesStrategy::getHeight(cv::Mat_<double> position, std::shared_ptr<CImgCache> cache, double resolution)
{
    if (!cache || position.total() < 3 || !(resolution > 0)) {
        return false;
    }
    const double u = position(0) / resolution;
    const double v = position(1) / resolution;
    // This has to come before the conversion to integers, since casting NaN or infinity to qint64
    // is undefined behaviour.
    if (!std::isfinite(u) || !std::isfinite(v)) {
        return false;
    }
    // Rounds to the nearest pixel: at a resolution of 0.01, x = 1.237 gives u = 123.7 and pixel
    // 124. Using floor keeps the rounding uniform below zero, so -2.5 becomes -2.
    const qint64 px = qint64(std::floor(u + 0.5));
    const qint64 py = qint64(std::floor(v + 0.5));
    // The tile calculation works on copies, so px and py still hold the sheet pixel for the
    // lookups below.
    qint64 x = px, y = py, column = 0, row = 0;
    cache->pixelToTile(x, y, column, row, cache->getTileSize(kElevation));
    if (!cache->hasTile(int(column), int(row), kElevation)) {
        qDebug().noquote() << "No Tile for Point";
        return false;
    }
    bool valid = false;
    const double value = cache->getPixel(double(px), double(py), kElevation, valid);
    double z = position(2);
    if (valid && isHeight(value)) {
        z = value;
    } else {
        // The nearest pixel with a height in the 11 x 11 window centred on
        // the pixel; equal offsets keep the first in row-major order.
        const cv::Mat window = cache->getRect(kElevation, QRectF(double(px - 5), double(py - 5), 11, 11), true,
                                              cv::Scalar::all(std::numeric_limits<double>::quiet_NaN()));
        if (window.empty()) {
            qDebug().noquote() << "Point out of Bounds";
            return false;
        }
        cv::Mat_<double> cells;
        window.convertTo(cells, CV_64F);
        double best = std::numeric_limits<double>::infinity();
        const int cr = cells.rows / 2;
        const int cc = cells.cols / 2;
        for (int r = 0; r < cells.rows; ++r) {
            for (int c = 0; c < cells.cols; ++c) {
                // Squared distance from the centre cell, which is index 5 in an 11-cell row. An
                // offset of (1, 2) gives 5 and loses to (2, 0) with 4.
                const double d = double(r - cr) * (r - cr) + double(c - cc) * (c - cc);
                if (isHeight(cells(r, c)) && d < best) {
                    best = d;
                    z = cells(r, c);
                }
            }
        }
    }
    position(2) = z;
    return true;
}

// Resolves both ends first, reusing group points where they match, then walks the profile and
// links neighbouring positions with new lines. The candidates are gathered before any chain point
// exists, so the chain cannot join onto itself.
void ProfileLinesStrategy::updateGroup(std::shared_ptr<ElementVecLine> line, QList<cv::Mat_<double>> profile)
{
    TicTocHelper timer(QStringLiteral("Update Group: %1").arg(profile.size()));
    const std::shared_ptr<Element> group = line ? line->getParent() : nullptr;
    if (!group || profile.size() < 2) {
        return;
    }
    QList<std::shared_ptr<ElementVecPoint>> candidates;
    for (const std::shared_ptr<Element> &child : group->getChildren(qvdefs::TYPE_VECPOINT, true)) {
        if (auto point = std::dynamic_pointer_cast<ElementVecPoint>(child)) {
            candidates.append(point);
        }
    }
    std::shared_ptr<ElementVecPoint> first = findPointAt(candidates, profile.first(), 0.0001);
    if (!first) {
        first = pointLike(line, profile.first());
    }
    std::shared_ptr<ElementVecPoint> last = findPointAt(candidates, profile.last(), 0.0001);
    if (!last) {
        last = pointLike(line, profile.last());
    }
    std::shared_ptr<ElementVecPoint> current = first;
    const int count = profile.size();
    for (int i = 0; i + 1 < count; ++i) {
        // The last step ends on the resolved end point instead of a new one. With four positions,
        // i = 0 and i = 1 create points for positions 1 and 2, and i = 2 links to last.
        const std::shared_ptr<ElementVecPoint> next = i + 2 == count ? last : pointLike(line, profile[i + 1]);
        // Skips a line from a point to itself, which can occur when both ends resolve to the same
        // group point. If a point could not be created, the lines on both sides of it are left
        // out.
        if (next && current && next != current) {
            auto segment = std::dynamic_pointer_cast<ElementVecLine>(
                ElementFactory::getInstance()->createElement(qvdefs::TYPE_VECLINE));
            if (segment) {
                segment->setProjection(line->getProjection());
                segment->setLivesProjM(line->getLivesProjM());
                // Both segments at an inner position hold the same point object, because next
                // becomes current for the following step; that is what keeps the chain connected.
                segment->addChild(current);
                segment->addChild(next);
                group->addChild(segment);
                if (i % 10 == 0) {
                    QCoreApplication::processEvents();
                }
            }
        }
        current = next;
    }
}

std::shared_ptr<ElementVecPoint> ProfileLinesStrategy::findPointAt(const QList<std::shared_ptr<ElementVecPoint>> &points,
                                                                   const cv::Mat_<double> &position, double tolerance)
{
    if (position.total() < 3) {
        return nullptr;
    }
    // Comparing squares avoids the root: a tolerance of 0.0001 becomes a limit of about 1e-8. A
    // point exactly at the limit still counts.
    const double limit = tolerance * tolerance;
    for (int i = points.size() - 1; i >= 0; --i) {
        const std::shared_ptr<ElementVecPoint> &point = points[i];
        const cv::Mat p = point ? point->getPosition() : cv::Mat();
        // at<double> reads the raw memory as doubles, so a matrix of another depth would give
        // wrong coordinates and is passed over.
        if (p.total() < 3 || p.depth() != CV_64F) {
            continue;
        }
        const double dx = p.at<double>(0) - position(0);
        const double dy = p.at<double>(1) - position(1);
        const double dz = p.at<double>(2) - position(2);
        if (dx * dx + dy * dy + dz * dz <= limit) {
            return point;
        }
    }
    return nullptr;
}

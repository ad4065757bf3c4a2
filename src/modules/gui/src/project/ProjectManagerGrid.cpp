// The project's grid and the geo-reference shift.
#include "ProjectManager.h"

#include "defs/ElementTypes.h"
#include "ScanAccess.h"
#include "StandardLayouts.h"

#include "elements/Element.h"
#include "elements/ElementFactory.h"
#include "elements/ElementGrid.h"
#include "elements/ElementScan.h"
#include "elements/ElementFeature.h"
#include "geometry/Boxes.h"
#include "geometry/Motions.h"
#include "geometry/PointsAndLines.h"
#include "index/ZRDx.h"
#include "matrix/MatStatistics.h"
#include "mvc/MVCModelBase.h"
#include "util/Timing.h"

#include <QDebug>

#include <algorithm>
#include <cmath>

namespace {

// Gives even a single point a box of some width; the logarithm of a zero width in adjustGrid would
// not be finite.
constexpr double kGridMargin = 20.0;

cv::Mat positionOf(const Element *element)
{
    const auto *feature = dynamic_cast<const ElementFeature *>(element);
    // Elements that are not features give an empty matrix, which adjustGrid filters out before it
    // builds the box.
    return feature ? cv::Mat(feature->getPosition()) : cv::Mat();
}

// Rounds to the nearest multiple of step (halves upwards).
double roundTo(double value, double step)
{
    // With step 5, 12.5 becomes 15 and -7.5 becomes -5.
    return std::floor(value / step + 0.5) * step;
}

// Where the grid sees a scan: its pose, or the corners of where its points
// lie (from its level-of-detail data) when they are not around its pose, by
// the rule of the standard views (a file that does not place its points,
// such as points in world coordinates under an identity header). A scan
// without level-of-detail data keeps its pose.
void placeScan(const cv::Mat_<double> &pose, const std::shared_ptr<zrd::ZRDx> &index, const QUuid &uuid,
               double range, const QString &name, QList<cv::Mat> &points)
{
    standardlayouts::PointExtent extent;
    // Evaluated left to right: the extent is read only with an index, an id and a full 4x4 pose,
    // and aroundPose sees it only after it has been filled.
    if (index && !uuid.isNull() && pose.rows == 4 && pose.cols == 4 &&
        standardlayouts::lodPointExtent(standardlayouts::lodIndexPath(index->getFilePath(), uuid), pose, extent,
                                        nullptr) &&
        !standardlayouts::aroundPose(extent, pose, range)) {
        qDebug().noquote() << "Update 3DGrid - scan" << name << "by its points:" << extent.lo[0] << extent.lo[1]
                           << extent.lo[2] << "to" << extent.hi[0] << extent.hi[1] << extent.hi[2];
        // Two opposite corners suffice, since only the bounding box of the list is used. The list
        // may mix such points with whole poses.
        points.append(cv::Mat_<double>(cv::create4DPoint(extent.lo[0], extent.lo[1], extent.lo[2], 1)));
        points.append(cv::Mat_<double>(cv::create4DPoint(extent.hi[0], extent.hi[1], extent.hi[2], 1)));
        return;
    }
    points.append(pose);
}

} // namespace

void ProjectManager::adjustGrid()
{
    TicTocHelper timer(QStringLiteral("ProjectManager::adjustGrid"));
    if (!model) {
        return;
    }
    QList<cv::Mat> points;
    const auto geodetics = model->getElementsOfType(qvdefs::TYPE_GEODETIC);
    const auto scans = model->getElementsOfType(qvdefs::TYPE_SCAN);
    // The first source that has elements decides alone: geodetic points hide the scans, and the
    // scan index is used only when the model has neither.
    if (!geodetics.isEmpty()) {
        qDebug().noquote() << "Update 3DGrid - by Geodetics: " << geodetics.size();
        for (const auto &point : geodetics) {
            points.append(positionOf(point.get()));
        }
    } else if (!scans.isEmpty()) {
        qDebug().noquote() << "Update 3DGrid - by Scan Poses: " << scans.size();
        const double range = scanIndex ? standardlayouts::fitRange(*scanIndex) : 0.0;
        for (const auto &element : scans) {
            int status = 0;
            cv::Mat_<double> pose;
            // If every scan is skipped here, the list stays empty and the grid goes to the origin;
            // the scan index is not tried instead.
            if (!scanaccess::readPose(element.get(), status, pose) || (status & 1) || pose.empty()) {
                continue;
            }
            const auto *scan = dynamic_cast<const ElementScan *>(element.get());
            // Virtual scans count by their pose alone. Without a project index there is no range
            // to judge the points by, so the pose is used as well.
            if (!scanIndex || !scan || scan->isVirtual()) {
                points.append(pose);
                continue;
            }
            // The scan's own index comes first, since the level-of-detail path is built from that
            // file's path.
            const std::shared_ptr<zrd::ZRDx> index = scan->getZRDx() ? scan->getZRDx() : scanIndex;
            placeScan(pose, index, scan->getUuid(), range, scan->getName(), points);
        }
    } else if (scanIndex) {
        const double range = standardlayouts::fitRange(*scanIndex);
        const QList<qint64> ids = scanIndex->getScanIDs();
        const QList<cv::Mat_<double>> motions = scanIndex->getScanMotions(scanIndex->getProjectMotion());
        for (int i = 0; i < motions.size(); ++i) {
            if (motions[i].empty()) {
                continue;
            }
            // Ids and motions belong together by position. If the id list is shorter, -1 comes
            // back and the pose is used without asking the index for the scan.
            const qint64 id = ids.value(i, -1);
            if (id < 0 || (scanIndex->getStatus(id) & zrd::ZRDxBase::STATUS_VIRTUAL)) {
                points.append(motions[i]);
                continue;
            }
            // The attribute itself: getUuid would give a scan without one a new one.
            const QUuid uuid(scanIndex->getScanElement(id).attribute(QStringLiteral("uuid")));
            placeScan(motions[i], scanIndex, uuid, range, scanIndex->getScanName(id), points);
        }
    }

    std::shared_ptr<ElementGrid> grid;
    const auto grids = model->getElementsOfType(qvdefs::TYPE_GRID);
    if (!grids.isEmpty()) {
        grid = std::dynamic_pointer_cast<ElementGrid>(grids.first());
    }
    // Also covers a first grid element of another class. An existing grid is reused, so updates do
    // not pile up grids.
    if (!grid) {
        grid = std::dynamic_pointer_cast<ElementGrid>(ElementFactory::getInstance()->createElement(qvdefs::TYPE_GRID));
    }
    if (!grid) {
        return;
    }

    // Points without any usable entry leave the grid where it is, at the origin.
    points.erase(std::remove_if(points.begin(), points.end(), [](const cv::Mat &m) { return m.empty(); }),
                 points.end());
    if (points.isEmpty()) {
        // Only the origin is set; size and step keep the values they had.
        grid->setOrigin(cv::Mat_<double>(cv::create4DPoint(0, 0, 0, 1)));
    } else {
        const cv::Mat box = cv::getBoundingBox(points, kGridMargin);
        cv::Mat_<double> corners;
        // Converted because the typed access below needs doubles. Each column is a corner, with x,
        // y and z in the rows.
        box.convertTo(corners, CV_64F);
        double minX = corners(0, 0), maxX = minX, minY = corners(1, 0), maxY = minY, minZ = corners(2, 0);
        for (int c = 1; c < corners.cols; ++c) {
            minX = std::min(minX, corners(0, c));
            maxX = std::max(maxX, corners(0, c));
            minY = std::min(minY, corners(1, c));
            maxY = std::max(maxY, corners(1, c));
            minZ = std::min(minZ, corners(2, c));
        }
        const double dx = maxX - minX;
        const double dy = maxY - minY;
        // The grid is the next power of ten that covers the longer side, at least 10. For 140 by
        // 60 the exponents are 3 and 2, so size is 1000 and step 50; for 8 by 8 size is 10 and
        // step 0.5.
        const int e = std::max(1, int(std::max(std::ceil(std::log10(dx)), std::ceil(std::log10(dy)))));
        const double size = std::pow(10.0, e);
        const double step = size / 20.0;
        cv::Mat_<double> center;
        cv::getCenterOfBox(box).convertTo(center, CV_64F);
        // The centre snaps to a multiple of the step, so that grid lines fall on round
        // coordinates: 1234 with step 50 becomes 1250. The height is taken from the lowest corner,
        // not from the centre, and rounded to a whole number.
        cv::Mat_<double> origin = cv::Mat_<double>(cv::create4DPoint(roundTo(center(0, 0), step),
                                                                      roundTo(center(1, 0), step),
                                                                      std::round(minZ + 15.0), 1.0));
        // The rectangle is centred on zero because the origin set below moves it into place.
        grid->setRect(QRectF(-size / 2, -size / 2, size, size));
        grid->setStep(step);
        grid->setOrigin(origin);
        qDebug().noquote() << "Grid dx/dy: " << dx << "/" << dy;
    }
    model->updateElement(grid, false);
}

cv::Mat_<double> ProjectManager::getGeoRefShift(int type) const
{
    // Stays the identity for other types, without a project, with an incomplete box and for
    // coordinates near the origin.
    cv::Mat_<double> shift = cv::Mat_<double>::eye(4, 4);
    if (type != qvdefs::TYPE_SCAN) {
        qDebug().noquote() << "ProjectManager::getGeoRefShift" << " Not supported yet";
    } else if (model && scanIndex) {
        const cv::Mat_<double> box = scanIndex->getBoundingBox(-1, false);
        if (box.rows >= 3 && box.cols >= 2) {
            qint64 centre[3];
            bool far = false;
            for (int axis = 0; axis < 3; ++axis) {
                // The middle of the box as a whole number of thousandths: 4500000 to 4500100 gives
                // 4500050000.
                centre[axis] = qint64(std::floor((box(axis, 0) + box(axis, 1)) / 2.0 / 0.001 + 0.5));
                // Seven digits are reached at 1000 units: 999.999 is 999999 and still near, 1000
                // is 1000000 and far.
                far = far || cv::digitCount(centre[axis]) > 6;
            }
            if (far) {
                for (int axis = 0; axis < 3; ++axis) {
                    // One far axis makes all three be rounded, each to the nearest multiple of
                    // 1000 units, so a near axis usually keeps zero. The centre 4500050 gives
                    // 4500000, while a height of 120 gives 0.
                    shift(axis, 3) = std::floor(double(centre[axis]) / 1000000.0 + 0.5) * 1000000.0 * 0.001;
                }
            }
        }
    }
    // The inverse is returned, so applying it brings far points near the origin: a shift of
    // 4500000 comes back as -4500000.
    return cv::getInverseMotion(shift, false);
}

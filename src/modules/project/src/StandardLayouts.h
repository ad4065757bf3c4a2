#pragma once

#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <QUuid>

#include <opencv2/core.hpp>

#include <functional>
#include <memory>
#include <vector>

class ElementBaseSection;
class QvpFileHandler;

namespace zrd {
class ZRDx;
}

// The standard views of a project: the top, front and left layouts of the
// whole point cloud ("Standard_Top.kvo", "Standard_Front.kvo",
// "Standard_Left.kvo" in the ortho folder, or the files the project already
// references for those views), fitted around the scans' positions and set up
// from the configuration. The main window queues them as jobs; the scan
// converter renders them when it makes a project.
namespace standardlayouts {

// The margin around the scans: the scan range, or more where a scan's cube
// reaches further.
double viewRange(double scanRange, const QList<double> &cubeSizes);
// The pixel size of the standard views for a project type.
double tileResolution(int projectType);
// Where a scan's points lie, in project coordinates (metres): per axis a
// robust minimum and maximum (lo, hi), so that a few stray far points do not
// count where the scan is, and where every point lies: the least and the
// greatest coordinate (least, most) and the points farthest out on each side
// of each axis (outermost), which tell the views' box what holds every
// point but a few far strays (keptBox).
struct PointExtent {
    cv::Vec3d lo;
    cv::Vec3d hi;
    cv::Vec3d least;
    cv::Vec3d most;
    // At most kOutermost points per side of each axis (x low, x high, y low,
    // ...), farthest out first; a point may stand on several sides.
    std::vector<cv::Vec3d> outermost[6];
};

// Points kept per side of an axis as PointExtent::outermost.
constexpr int kOutermost = 16;

// The robust extent of a sample of points: per axis the 0.5 % and 99.5 %
// quantiles (but at least kOutermost points in from either end when the
// sample has 4 x kOutermost points or more), widened on each side by a tenth of their distance plus 1 m,
// but never beyond the sample's own minimum and maximum; least, most and
// outermost from the sample's points. False for an empty sample.
bool robustExtent(std::vector<cv::Vec3d> sample, PointExtent &extent);

// A far stray: a point lying beyond the robust extent on some axis by more
// than the robust extent's largest side and by more than this (metres).
constexpr double kStrayDistance = 1000.0;

// The box that holds every point of extent but the far strays, and those
// strays (found among the outermost points). A side of an axis where
// kOutermost or more points lie that far out has no strays: they are part
// of the scan. Without strays the box is least .. most.
struct KeptBox {
    cv::Vec3d lo;
    cv::Vec3d hi;
    std::vector<cv::Vec3d> strays;
};
KeptBox keptBox(const PointExtent &extent);

// The terminal line naming a scan's far strays: how many, the one farthest
// from centre, and what they are left out of ("the standard views").
QString farStraysNote(const QString &scan, const std::vector<cv::Vec3d> &strays, const cv::Vec3d &centre,
                      const QString &leftOutOf);

// The robust extent of the valid points of a scan of the index (its
// container read with password, the points placed by the scan's pose),
// from an even sample of at most about 200,000 points; least, most and
// outermost from every valid point. False, with the
// reason, when the scan has no pose, its container cannot be read or it
// holds no valid point.
bool scanPointExtent(zrd::ZRDx &index, qint64 id, const QString &password, PointExtent &extent, QString *error);

// The level-of-detail block index of the scan uuid of the scan index at
// scanIndexPath: "LevelOfDetail/<uuid>/<uuid>.zrdx" beside that index.
QString lodIndexPath(const QString &scanIndexPath, const QUuid &uuid);

// The robust extent (robustExtent) of a scan's points, in project
// coordinates, from its level-of-detail data: the points of the coarsest
// level, a thinned-out sample of the whole scan, read from the block index
// at lodIndex and its block file (points relative to the block's origin,
// in scan coordinates) and placed by pose. Only the coarsest block's entry
// of the index and that one block file are read, so it costs a few
// milliseconds where scanPointExtent reads the whole container. False, with the reason, when there is no such
// index or block, or it holds no point (the builder keeps only the points
// in its top cube around the scan's own origin).
bool lodPointExtent(const QString &lodIndex, const cv::Mat_<double> &pose, PointExtent &extent, QString *error);

// The margin around the scans that build fits its views with: viewRange of
// the "ScanRange" setting and the cube sizes of the index.
double fitRange(zrd::ZRDx &index);

// Whether extent lies inside the box of range around the position of pose;
// when not, build fits the scan by its points instead of its position.
bool aroundPose(const PointExtent &extent, const cv::Mat_<double> &pose, double range);

// scanPointExtent for each scan of ids that is neither disabled nor
// virtual, by scan id. A scan whose extent is unknown is left out and a
// warning says why. stopped, when given, is asked before each scan; once it
// says true the extents found so far are returned.
QHash<qint64, PointExtent> scanPointExtents(zrd::ZRDx &index, const QList<qint64> &ids, const QString &password,
                                            const std::function<bool()> &stopped = {});

// Extents of scans already found, so that asking again reads nothing: each
// is kept with a fingerprint of what it was found from (see
// viewPointExtents) and found again once that changes.
class ExtentCache
{
public:
    bool find(const QString &scan, const QByteArray &fingerprint, PointExtent &extent) const;
    void insert(const QString &scan, const QByteArray &fingerprint, const PointExtent &extent);
    void clear() { m_entries.clear(); }
    int size() const { return m_entries.size(); }

private:
    struct Entry {
        QByteArray fingerprint;
        PointExtent extent;
    };
    QHash<QString, Entry> m_entries;
};

// The extents build needs for the scans of ids that are neither disabled
// nor virtual, by scan id, reading as little as build's answer allows. A
// scan whose level-of-detail data (lodPointExtent) show its points around
// its pose gets that extent, which build places by the pose, and its
// container is not read (those data hold the points of the builder's top
// cube only: a scan with many returns farther out than the margin is
// placed by its pose here, where scanPointExtent would fit the views to
// them). The points of any other scan (no such data, or points away from
// its pose) come from its container (scanPointExtent). With cache, an
// extent found before for the same container, level-of-detail index (each
// the same file, qvplatform::fileStamp), pose and margin is taken from it, and
// every extent found is added. A scan whose extent is unknown is left out
// and a warning says why.
QHash<qint64, PointExtent> viewPointExtents(zrd::ZRDx &index, const QList<qint64> &ids, const QString &password,
                                            ExtentCache *cache = nullptr);

// The layout files of the standard views of project, top, front and left:
// the files the project references for those views, else
// "Standard_Top.kvo", "Standard_Front.kvo" and "Standard_Left.kvo" in its
// ortho folder (with the project's name before them when the configuration
// asks for it).
QStringList viewFiles(const QvpFileHandler &project);

// At most this many tiles span the grid of a standard view (columns x
// rows at the view's tile width).
constexpr double kMaxViewTiles = 10000;

// The pixel size of views spanning extent (x, y, z in metres) seen from
// the top, the front and the left: resolution itself when each view's tile
// grid (tilePixels pixels a tile) has at most kMaxViewTiles tiles, else the
// first of 1, 2, 5 x 10^k above it that keeps every view to that.
double boundedResolution(const cv::Vec3d &extent, double resolution, double tilePixels);

// The three layout elements, top, front and left (empty when the project has
// no scan with a pose). Each is a standard view named after its file, with
// the resolution and tile width of the configuration; the scans used are
// those that are neither disabled nor virtual and have a pose.
//
// The views' box is fitted to the scans' positions with the scan range
// around them. With pointExtents (scan id to where its points lie), a scan
// whose points are not inside its position's box (a file whose header does
// not place the points, such as points in world coordinates under an
// identity header) is fitted by its points instead: by keptBox, which
// holds every point but far strays, and each stray left out is named in
// notes. A box too large for the
// configured resolution gets a coarser one (boundedResolution). What was
// done, and every scan left out of the views with the reason, is added to
// notes as a line for the user. Each view has the sheets the layout
// renderer makes of the scans (layout and elevation, reflectivity and
// colour where a scan has them) and every sheet kind the settings of its
// earlier render ("<base>_info/layout.xml" beside its file) name.
QList<std::shared_ptr<ElementBaseSection>> build(zrd::ZRDx &index, const QvpFileHandler &project,
                                                 const QHash<qint64, PointExtent> *pointExtents = nullptr,
                                                 QStringList *notes = nullptr);

} // namespace standardlayouts

#pragma once

#include <QList>
#include <QString>
#include <QtGlobal>

#include <opencv2/core.hpp>

#include <atomic>
#include <functional>
#include <memory>

class ElementBaseSection;

namespace zrd {
class ZRDx;
}

// Renders layout elements (section boxes seen along their view) from the
// scans of a scan index into layout files: the ".kvo" with its sheets and
// their tiles, written by LayoutFileWriter.
//
// Each view is given by the element's projection motion V (project to view
// coordinates: u, v on the sheet, depth growing towards the viewer) and its
// box in those coordinates (getBoxCorners). A scan point p in container
// coordinates lands at V * pose * p; points outside the box are dropped.
// Every pixel keeps the point nearest the viewer. A point also covers the
// footprint of its scan's angular step at its range (closing far surfaces),
// unless it lies on a depth jump: a grid neighbour in the scan whose range
// differs by more than 5 % of the range plus three footprints, so that a
// far surface is closed without bleeding over the edge of a nearer one.
// The jump test holds for scans whose footprints close the gaps between
// grid neighbours; in a view where the neighbours at the scan's median
// range lie farther apart than the largest footprint (a sparse survey of
// points tens of metres apart) the footprints close nothing, and every
// point of the scan keeps the footprint of its range. A footprint
// fills the pixels no point falls into, and hides the points that lie
// behind it by more than its width, so that a wall seen from outside is
// not seen through where its points are sparser than the pixels
// (SheetRaster).
//
// Only plain layouts and sections (qvdefs::TYPE_SECTION) are rendered: the
// unrolled sections are refused.
//
// Several views are rendered in one pass over the scans: each block of a
// scan is decoded once, its samples are sorted by the tiles of every view
// they paint, and the tiles are painted on all cores, each by one thread
// and in the order of the samples in the scan, so that the result does not
// depend on the threads.
class LayoutRenderer
{
public:
    struct View {
        std::shared_ptr<ElementBaseSection> element;
        QString layoutPath; // the ".kvo" to write
    };
    struct Result {
        bool ok = false;
        bool stopped = false;
        QString error;
        qint64 points = 0;           // points read from the containers
        std::size_t peakRasterBytes = 0;
    };
    // Progress: done and total in points of the scans; message names the scan.
    using Progress = std::function<void(const QString &message, qint64 done, qint64 total)>;

    LayoutRenderer(std::shared_ptr<zrd::ZRDx> index, QString password = QString());

    void setProgress(Progress progress) { m_progress = std::move(progress); }
    void setStop(const std::atomic<bool> *stop) { m_stop = stop; }
    // The project file the layout files name as their owner.
    void setProjectFile(const QString &path) { m_projectFile = path; }

    // Renders the views and writes their layout files. The scans are the
    // elements' used scans (all scans of the index that are neither disabled
    // nor virtual when the first view lists none).
    Result render(const QList<View> &views);

    // The scans' angular step from the directions of grid neighbours in a
    // block (the median angle between neighbouring samples); 0 when the
    // block holds no two neighbouring points.
    static double angularStep(const cv::Mat_<double> &X, const cv::Mat_<double> &Y, const cv::Mat_<double> &Z,
                              const cv::Mat_<uchar> &valid);
    // Sheet kinds the renderer writes for an element: its kinds among
    // layout, reflectivity, colour and elevation (the layout sheet always),
    // reflectivity and colour only when some scan has them.
    static quint64 writtenSheets(quint64 requested, bool anyReflectivity, bool anyColor);
    // The view motion and the box (rows u, v, depth; columns min, max) of an
    // element; false when it has no complete box.
    static bool viewAndBox(ElementBaseSection &element, cv::Mat_<double> &view, cv::Mat_<double> &box);

private:
    Result renderViews(const QList<View> &views);

    std::shared_ptr<zrd::ZRDx> m_index;
    QString m_password;
    QString m_projectFile;
    Progress m_progress;
    const std::atomic<bool> *m_stop = nullptr;
};

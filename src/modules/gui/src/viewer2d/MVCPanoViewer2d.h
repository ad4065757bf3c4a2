#pragma once

#include "viewer2d/MVCViewer2d.h"

#include <QPolygonF>
#include <QStringList>

#include <opencv2/core.hpp>

#include <memory>

class CImgCache;
class ElementScan;
class ScanBackgroundLoader;

// One scan shown as a flat panorama of its grid: a scene position is
// (column, row) of the scan, drawn pixel for pixel. The shown sheet
// (reflectance, colour, depth, valid mask ...) is cut into 512 x 512 tiles
// that become tile children of the scan and are drawn by the ordinary tile
// items; the scan's measurements, features and neighbouring scans are drawn
// over it. A background loader thread fills the scan's sheet cache; the
// viewer reads that cache only while the loader is idle. In its top-right
// corner the viewer shows the 3D point under the mouse, and it tells the
// scan where the panorama looks, for the plan views.
class MVCPanoViewer2d : public MVCViewer2d
{
    Q_OBJECT

public:
    // Edge of the square panorama tiles, in pixels.
    static constexpr int TileEdge = 512;

    explicit MVCPanoViewer2d(QWidget *parent = nullptr);
    ~MVCPanoViewer2d() override;

    virtual std::shared_ptr<ScanBackgroundLoader> getBackgroundLoader() const;
    virtual void setBackgroundLoader(std::shared_ptr<ScanBackgroundLoader> loader);

    // Cuts one sheet of the cache into tiles and adds them to the scan (the
    // caller pushes the scan with its children to the views). False without
    // scan or cache.
    bool setPanorama(std::shared_ptr<ElementScan> scan, std::shared_ptr<CImgCache> cache, quint64 sheet);

    // The scanner-frame point (4 x 1, last element 1) under a panorama
    // position; empty where the scanner recorded none.
    cv::Mat get3DPoint(QPointF position);
    // The scanner-frame points (4 x n) of the valid pixels inside a polygon.
    cv::Mat get3DPoints(QPolygonF polygon);

    // The sheet bit requested by an entry of the sheet box (both ways:
    // sheetIndexOf gives the entry of a sheet bit, -1 for none). Entry 1
    // asks for reflectance when the scan index lists no colour for the scan.
    static quint64 sheetOfIndex(int index, bool scanHasColor);
    static int sheetIndexOf(quint64 sheet);
    // The sheets a first opening of a scan without tiles asks for, by the
    // preselection text.
    static quint64 firstRequest(const QString &preselection, bool scanHasColor);

    // The cursor read-out: four lines (X, Y, Z, D), three more (nx, ny, nz)
    // while the normals are shown; empty when no read-out is drawn.
    QStringList panoReadoutLines();
    // Whether the panorama shows a neighbouring scan: another scan, this one
    // registered or the other extern, nearer than "PanoramaVisualScanDistance".
    bool showsNeighbourScan(const std::shared_ptr<ElementScan> &other);
    // The scan's sheet cache while the loader is idle; null while it runs
    // (the cache is the loader's then) or when there is none.
    std::shared_ptr<CImgCache> idleCache() const;
    // The idle cache when it holds the scan's points and their valid mask;
    // null otherwise (the points then come from the container file).
    std::shared_ptr<CImgCache> idlePointsCache() const;
    // Whether the loader thread is busy (the cache belongs to it meanwhile).
    bool isLoading() const;

    // MVCViewBase
    void clearViewBase() override;

signals:
    void backGroundChanged();

public slots:
    // Shows the scan; always true.
    bool openScan(std::shared_ptr<ElementScan> scan);
    void onSheetChanged(int index) override;
    void onBackgroundLoaded();
    void fitInView() override;
    void onOverlayButton() override;
    QGBaseItem *createViewItem(std::shared_ptr<Element> element) override;

protected:
    void leaveEvent(QEvent *event) override;
    Q_INVOKABLE void paintEvent(QPaintEvent *event) override;
    Q_INVOKABLE bool viewportEvent(QEvent *event) override;

private:
    std::shared_ptr<ElementScan> shownScan();
    // Whether the scan index lists colour (7) or point (1) data for the scan.
    static bool scanHasData(const std::shared_ptr<ElementScan> &scan, int dataType);
    // Starts the loader for a request once its previous run has ended.
    void startLoader(quint64 request);
    // Pushes the scan and its children to every view.
    void pushScan(const std::shared_ptr<ElementScan> &scan);
    // Waits (bounded, processing events) for the loader thread to end.
    bool waitForLoader(bool requestStop);

    std::shared_ptr<ScanBackgroundLoader> backgroundLoader;
    // The loader run this viewer started last, and the last run whose
    // finished() it acted on; a late finished() of an older run is ignored.
    quint64 awaitedRun = 0;
    quint64 handledRun = 0;
};

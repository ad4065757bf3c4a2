#pragma once

#include "fullscreen/QFullScreenAdapter.h"
#include "mvc/MVCViewBase.h"
#include "qt3d/Qt3DViewerBase.h"

#include <QMap>

#include <opencv2/core.hpp>

#include <memory>

namespace Qt3DCore {
class QEntity;
class QTransform;
} // namespace Qt3DCore
namespace Qt3DRender {
class QPickEvent;
}

class colorSetting;
class Element;
class ElementScan;
class QControlOverlay;
class ScanBackgroundLoader;

// One scan seen from its own position: the scan's panorama is the texture on
// the inside of a sphere of radius 100 around the camera; the user looks
// around and zooms with the panorama camera controller. The scan's points are
// resampled into a regular grid that remembers the scan-local point behind
// every pixel, so that picks on the sphere give 3D points for the 2D
// controller's current tool (distance, height point, select, scan). Nearby
// scans and the shown scan's features, height points and distances appear as
// labelled markers. While the mouse is over the view, the scan carries the
// view's heading and field of view for the plan views.
class MVCPanoViewer3D : public Qt3DViewerBase, public MVCViewBase, public QFullScreenAdapter
{
    Q_OBJECT

public:
    explicit MVCPanoViewer3D(QWidget *parent = nullptr);
    ~MVCPanoViewer3D() override;

    virtual std::shared_ptr<ScanBackgroundLoader> getBackgroundLoader() const;
    virtual void setBackgroundLoader(std::shared_ptr<ScanBackgroundLoader> loader);
    virtual bool isMeasuring() const { return measuring; }
    virtual void setMeasuring(bool on) { measuring = on; }
    virtual std::shared_ptr<colorSetting> getColorSetting() const { return colors; }
    virtual void setColorSetting(std::shared_ptr<colorSetting> set) { colors = std::move(set); }

    // Builds the grids and images of `columns` x `rows` from the loader's
    // cache; false (log line) when no grid could be made.
    bool resamplePanorama(int columns, int rows);
    // The scan-local point (X, Y, Z, 1) of a grid pixel; empty where the
    // pixel holds no 3D point or lies outside the grid.
    cv::Mat_<double> get3DPoint(int row, int column) const;
    // Builds the textured sphere for the image (replacing none; see
    // onSheetChanged).
    void setPano(cv::Mat image);

    // Markers: the entity made for an element, or null.
    Qt3DCore::QEntity *createViewItem(std::shared_ptr<Element> element);
    // Sets the transform's scale by its distance from the sphere's centre.
    static void markerScale(Qt3DCore::QTransform *transform);
    // The distance label's text for a length in metres.
    static QString distanceLabel(double metres);

    // Picking: the entity becomes pickable; presses reach mouseButtonEvent.
    void addPicker(Qt3DCore::QEntity *entity);
    // A press with the buttons at the scene point on the entity (what
    // mouseButtonEvent reads from its pick event).
    void handlePick(int buttons, const QVector3D &world, Qt3DCore::QEntity *picked);
    void addDistancePoint(int row, int column, std::shared_ptr<ElementScan> scan);
    void addHeightPoint(int row, int column, std::shared_ptr<ElementScan> scan);
    void openPickedScan(Qt3DCore::QEntity *picked);
    void selectPickedEntity(Qt3DCore::QEntity *picked);
    void deleteSelectedElements();

    // The entity shown for an element (null when none or not in the map),
    // whether the map holds the element, and the pending start marker.
    Qt3DCore::QEntity *entityOf(const std::shared_ptr<Element> &element) const { return entityMap.value(element); }
    bool showsElement(const std::shared_ptr<Element> &element) const { return entityMap.contains(element); }
    Qt3DCore::QEntity *getStartMarker() const { return startMarker; }
    const cv::Mat &getValidGrid() const { return validGrid; }

    // MVCViewBase
    void clearViewBase() override;
    void updateElement(std::shared_ptr<Element> element) override;
    void removeElement(std::shared_ptr<Element> element) override;

    bool eventFilter(QObject *watched, QEvent *event) override;

public slots:
    void onOverlayButton();
    // Starts loading the scan; always true.
    bool openScan(std::shared_ptr<ElementScan> scan);
    void homeView(Qt3DViewerBase::HOMEVIEWS view);
    void homeView();
    // Hands the view's heading and field of view to the shown scan; false
    // without one.
    bool updateViewInfo();
    void onSheetChanged(int index);
    void mouseButtonEvent(Qt3DRender::QPickEvent *event);
    void onBackgroundLoaded();

protected:
    // Opens or raises the panorama view of a picked scan (the main window's).
    virtual void openScanView(std::shared_ptr<ElementScan> scan);
    // Whether the mouse cursor lies over the 3D window.
    virtual bool cursorOverView() const;

    QControlOverlay *overlay = nullptr;

private:
    std::shared_ptr<ElementScan> shownScan();
    Qt3DCore::QEntity *createMarker(const QColor &color, const cv::Mat_<double> &position, float scale,
                                    Qt3DCore::QEntity *parent, Qt3DCore::QTransform **transform);
    void addLabel(Qt3DCore::QEntity *marker, const QString &text, const QColor &color, double offsetY,
                  float markerScale);
    Qt3DCore::QEntity *scanMarker(const std::shared_ptr<ElementScan> &shown,
                                  const std::shared_ptr<ElementScan> &other);
    Qt3DCore::QEntity *featureMarker(const std::shared_ptr<Element> &element, bool sphere);
    Qt3DCore::QEntity *heightPointMarker(const std::shared_ptr<Element> &element,
                                         const std::shared_ptr<ElementScan> &shown);
    Qt3DCore::QEntity *distanceEntity(const std::shared_ptr<Element> &element);
    void dropStartMarker();
    void settleCreatedElements();

    std::shared_ptr<ScanBackgroundLoader> backgroundLoader;
    bool measuring = false;
    std::shared_ptr<colorSetting> colors;
    QMap<std::shared_ptr<Element>, Qt3DCore::QEntity *> entityMap;
    cv::Mat_<double> startPoint;
    cv::Mat_<double> startPixel;
    cv::Mat_<double> gridX, gridY, gridZ;
    cv::Mat validGrid;
    cv::Mat reflectanceImage;
    cv::Mat colorImage;
    Qt3DCore::QEntity *startMarker = nullptr;
};

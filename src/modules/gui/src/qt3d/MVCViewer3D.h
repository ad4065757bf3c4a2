#pragma once

#include "fullscreen/QFullScreenAdapter.h"
#include "mvc/MVCViewBase.h"
#include "overlay/QControlOverlay.h"
#include "qt3d/Qt3DViewerBase.h"
#include "status/CStatusAdapter.h"

#include <QMap>
#include <QPointer>
#include <QTimer>
#include <opencv2/core.hpp>

#include <memory>

class Element;
class Element3DView;
class QLabel;
class ElementGrid;
class QKeyEvent;
class Qt3DPointCloudManager;
class Qt3DTrackBallEntity;

namespace Qt3DCore {
class QEntity;
}

// The project's "3D View": every scan as one level-of-detail point cloud
// (through the point-cloud manager, which owns the scan entities) with 3D
// items for the grid, meshes, volumes, height points, geodetic points and
// vector drawings. The model pushes each element through updateElement;
// the project's 3D view element carries the settings. Adds the home views
// All, Top and Front around the grid and keys for sky, clouds, scan
// positions, grid, full screen and screenshots. GUI thread only.
class MVCViewer3D : public Qt3DViewerBase, public MVCViewBase, public QFullScreenAdapter, public CStatusAdapter
{
    Q_OBJECT
public:
    explicit MVCViewer3D(QWidget *parent = nullptr, Qt::WindowFlags flags = Qt::WindowFlags());
    ~MVCViewer3D() override;

    // Drops the current overlay; with true puts a new one with the button
    // "Edit 3D View parameter and visibility" on the view.
    void setControlOverlay(bool enable);
    QControlOverlay *getControlOverlay() const { return m_overlay; }
    // Releases the current manager; with true makes a new one that follows
    // the camera and takes the 3D view element's settings.
    void setPointCloudManager(bool enable);
    std::shared_ptr<Qt3DPointCloudManager> getPointCloudManager() const { return m_manager; }

    // The 3D item of the element, null when it has none. Not placed in the
    // scene and not stored.
    Qt3DCore::QEntity *createViewItem(std::shared_ptr<Element> element);
    // The item the view shows for the element (null when none).
    Qt3DCore::QEntity *getViewItem(const std::shared_ptr<Element> &element) const;
    QList<std::shared_ptr<Element>> getItemElements() const { return m_items.keys(); }
    Qt3DTrackBallEntity *getTrackBall() const { return m_trackBall; }
    // The scene motion: the manager's grid motion, the identity without a
    // manager or before a grid has been applied.
    cv::Mat_<double> getSceneMotion() const;
    // The hint over the view that tells how to show the scans' point clouds
    // while the project has scans and none shows its cloud, and says so
    // while the scans' level-of-detail data hold almost none of their
    // points (null without overlay).
    QLabel *getHint() const;
    // Whether a home view waits for the grid item (one retry at a time).
    bool isHomeRetryPending() const { return m_homeRetry.isActive(); }

    void clearViewBase() override;
    void updateElement(std::shared_ptr<Element> element) override;
    void removeElement(std::shared_ptr<Element> element) override;

    // Progress is not shown by this view.
    void setStatus(QString text, float progress, float maximum) override;

    bool eventFilter(QObject *watched, QEvent *event) override;

protected:
    void resizeEvent(QResizeEvent *event) override;

public slots:
    void onCameraChange();
    virtual void homeView(Qt3DViewerBase::HOMEVIEWS view);
    void homeView();
    // The retry of a home view that found no grid item.
    void onHomeRetry();
    void on3DView(std::shared_ptr<Element> element);
    bool onActionButton(QKeyEvent *event);
    bool onActionButton();
    void SetProgressStatus(QString text, float progress, float maximum);
    void SetProgressStatus(QString text, float progress);
    void SetProgressStatus(QString text);

private:
    MVCModelBase *projectModel();
    std::shared_ptr<Element3DView> viewElement();
    std::shared_ptr<ElementGrid> gridElement();
    Qt3DCore::QEntity *gridItem();
    // A homogeneous point mapped by the scene motion.
    cv::Mat_<double> toScene(const cv::Mat &point) const;
    Qt3DCore::QEntity *createMeshEntity(const std::shared_ptr<Element> &meshElement, bool log);
    Qt3DCore::QEntity *createLabel(const QString &text, const QColor &color, float itemScale);
    // Shows the hint while the model has scans and none shows its cloud, or
    // while their level-of-detail data hold almost none of their points.
    void updateHint();
    void placeHint();
    // What the level-of-detail data of the project's scans hold of them:
    // the points of the scans that have such data, how many of them the
    // data hold (counted only as far as the share needs), and the edge of
    // the data's cube around each scan's position. Read from the index files
    // when the scans change, kept otherwise.
    struct LodShare {
        QString key; // the scans' index files and point counts it was read for
        qint64 points = 0;
        qint64 held = 0;
        double cubeSize = 0.0;
        // The data hold less than one point in kAlmostNone of the scans'.
        bool almostNone = false;
    };
    const LodShare &lodShare(const QList<std::shared_ptr<Element>> &scans);

    // Elements with a 3D item; the map keeps each element alive. A scan's
    // entity belongs to the manager, which may delete it (and the items
    // below it): the pointers then read as null.
    QMap<std::shared_ptr<Element>, QPointer<Qt3DCore::QEntity>> m_items;
    Qt3DTrackBallEntity *m_trackBall = nullptr;
    std::shared_ptr<Qt3DPointCloudManager> m_manager;
    QPointer<QControlOverlay> m_overlay;
    QPointer<QLabel> m_hint;
    LodShare m_lodShare;
    QTimer m_homeRetry;
    // Enables the camera controller again one turn of the event loop after
    // a refresh disabled it.
    QTimer m_rearm;
};

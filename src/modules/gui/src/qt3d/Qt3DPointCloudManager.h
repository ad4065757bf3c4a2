#pragma once

#include "mvc/MVCViewBase.h"
#include "qt3d/Qt3DObjects.h"
#include "qt3d/Qt3DPointCloudMesh.h"

#include <QList>
#include <QMatrix4x4>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <Qt3DRender/QCamera>
#include <opencv2/core.hpp>

#include <limits>
#include <map>
#include <memory>

class ElementScan;
class QDelayedTimer;
class QColorizedPointCloudMaterial;
class Qt3DPointCloudUpdater;

// Shows every scan of a project as one level-of-detail point cloud: one
// scan entity per scan (pose, station marker, block tree), and on every
// camera change a frame of the blocks inside the camera's view cone, not
// finer than the detail level and at least 20 pixels on screen, cut down to
// the point budget, which the updater loads in the background. Lives on the
// GUI thread.
class Qt3DPointCloudManager : public QObject, public MVCViewBase
{
    Q_OBJECT
public:
    explicit Qt3DPointCloudManager(QObject *parent = nullptr);
    ~Qt3DPointCloudManager() override;

    virtual int getMaxLevel() const { return m_maxLevel; }
    virtual void setMaxLevel(int level) { m_maxLevel = level; }
    virtual int getMoveLevel() const { return m_moveLevel; }
    virtual void setMoveLevel(int level) { m_moveLevel = level; }
    virtual qint64 getPointBudget() const { return qint64(m_pointBudget); }
    virtual void setPointBudget(qint64 budget) { m_pointBudget = quint64(budget); }
    virtual cv::Mat_<double> getGridMotion() const { return m_gridMotion.clone(); }
    // The motion from project to scene coordinates (a shift towards the
    // grid's origin, so that the scene's floats keep their precision). The
    // height range follows it.
    virtual void setGridMotion(const cv::Mat_<double> &motion);
    // The heights shown (the 3D view's lower and upper Z), in project
    // coordinates as the read-outs show them; the material compares the
    // scene's heights, so it gets the range moved by the grid motion.
    void setHeightRange(double lowerZ, double upperZ);
    virtual Qt3DRender::QCamera *getCamera() const { return m_camera; }
    virtual void setCamera(Qt3DRender::QCamera *camera) { m_camera = camera; }

    void clearViewBase() override;
    void updateElement(std::shared_ptr<Element> element) override;
    void removeElement(std::shared_ptr<Element> element) override;

    // The scan's entity, null when the manager holds none.
    Qt3DScanEntity *getScanEntity(const std::shared_ptr<ElementScan> &scan);
    // The one material every block draws with (point size, height range).
    QColorizedPointCloudMaterial *getPointCloudMaterial() const;
    Qt3DPointCloudUpdater *getUpdater() const { return m_updater.get(); }

    // Appends the block and, depth first, its shown descendants to the list
    // when it lies in the camera's view cone (the sign of the depth is not
    // tested), is not deeper than maxLevel and projects to more than 20
    // pixels; sets each visited child's enabled state. M maps the scan's
    // entity to the scene; the blocks' positions are taken relative to the
    // entity's anchor (Qt3DScanEntity::getAnchor). True when the block is
    // shown.
    static bool selectVisibleBlocks(Qt3DPointCloudBlockEntity *block, Qt3DRender::QCamera *camera,
                                    const QMatrix4x4 &M, QList<Qt3DPointCloudBlockEntity *> &list, int maxLevel,
                                    const cv::Vec3d &anchor = cv::Vec3d(0.0, 0.0, 0.0));
    // The anchor of a scan entity whose scan maps to the scene by
    // sceneFromScan (grid motion times pose): the scene's origin in the
    // scan's frame, in whole metres, when it lies kFarFrame or more from
    // that frame's origin on an axis; else zero, and the scan's frame is the
    // entity's.
    static cv::Vec3d frameAnchor(const cv::Mat_<double> &sceneFromScan);
    // Below this distance from its origin a float keeps a place in the
    // scan's frame to half a millimetre.
    static constexpr double kFarFrame = 8192.0;
    // Cuts the list to the point budget: when the points exceed it, the
    // list is sorted by cube size and the smallest cubes (among equal ones
    // the later in the list) are dropped and disabled first.
    static void limitPointBudget(QList<Qt3DPointCloudBlockEntity *> &list, quint64 budget);

signals:
    void updateScanRequest(std::shared_ptr<ElementScan> scan);
    void updateFrameRequest(std::shared_ptr<FrameBlockUpdate> update);

public slots:
    Qt3DCore::QEntity *updateScanEntity(std::shared_ptr<ElementScan> scan);
    void onCameraChange();
    void computeFrame(int level);
    void computeFrame();
    void onInsertScan(std::shared_ptr<ElementScan> scan);
    void onFrameUpdated(std::shared_ptr<FrameBlockUpdate> update);

private:
    void startTimers();
    // Puts the object buffer below the root of the scene that holds the
    // entity, once: a material outside the scene is never drawn.
    void adoptScene(Qt3DCore::QNode *inScene);

    int m_maxLevel = 7;
    int m_moveLevel = 2;
    quint64 m_pointBudget = 0;
    cv::Mat_<double> m_gridMotion;
    // In project coordinates; unbounded until the view's settings arrive.
    double m_lowerZ = -std::numeric_limits<double>::infinity();
    double m_upperZ = std::numeric_limits<double>::infinity();
    void applyHeightRange();
    // Both live in the view's scene, which can go before the manager does
    // (a frame request may still be queued): guarded, so that a frame never
    // reads a deleted camera or scan entity.
    QPointer<Qt3DRender::QCamera> m_camera;
    QMutex m_mutex;
    std::map<std::shared_ptr<ElementScan>, QPointer<Qt3DScanEntity>> m_scanEntities;
    std::shared_ptr<QDelayedTimer> m_coarseFrameTimer;
    std::shared_ptr<QDelayedTimer> m_fullFrameTimer;
    std::shared_ptr<Qt3DPointCloudUpdater> m_updater;
    // Owned until a scene adopts it; then the scene may delete it first.
    QPointer<Qt3DExtrasQV::Qt3DObjectBuffer> m_objectBuffer;
};

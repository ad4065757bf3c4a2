/*
 * Turns the scans of a project into scan entities with a pose and a block tree, and picks the
 * blocks worth drawing. A scan enters through updateElement, which makes or moves its entity and
 * asks the updater for its blocks; onInsertScan later hangs the root block below that entity.
 * Timers lead to computeFrame, which walks the trees, trims the result to the point budget and
 * sends it to the updater; onFrameUpdated then refreshes the meshes of the blocks that come back.
 * Requests and replies are queued, so an entity or block can be gone by the time its reply
 * arrives.
 */
#include "qt3d/Qt3DPointCloudManager.h"

#include "app/QuarvindApplication.h"
#include "defs/ElementTypes.h"
#include "elements/Element3DView.h"
#include "elements/ElementScan.h"
#include "elements/ElementStream.h"
#include "geometry/PointsAndLines.h"
#include "geometry/Poses.h"
#include "qt3d/QColorizedPointCloudMaterial.h"
#include "qt3d/Qt3DObjects.h"
#include "qt3d/Qt3DPointCloudUpdater.h"
#include "util/QDelayedTimer.h"
#include "util/Timing.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFont>
#include <QQuaternion>
#include <QThread>
#include <Qt3DCore/QTransform>
#include <Qt3DRender/QCamera>
#include <QtMath>

#include <cmath>
#include <map>

namespace {

// Blocks projecting to this many pixels or fewer are not shown.
constexpr double kMinPixels = 20.0;
// startTimers starts both delays together: the short one leads to a cheap frame at the move level,
// the long one to a frame at the full level.
constexpr int kCoarseDelayMs = 10;
constexpr int kFullDelayMs = 500;

// A point through a 4x4 matrix (homogeneous, w = 1, no division).
void mapPoint(const QMatrix4x4 &m, const double in[3], double out[3])
{
    for (int r = 0; r < 3; ++r) {
        out[r] = double(m(r, 0)) * in[0] + double(m(r, 1)) * in[1] + double(m(r, 2)) * in[2] + double(m(r, 3));
    }
}

// Tests one eye axis: e is the cube centre's coordinate, s the edge length, ez the depth, t the
// tangent of half the field of view. The centre is moved towards the view axis by a full edge,
// which leaves a margin for cubes turned against the view. With s = 2, ez = -10 and t = 0.41, e =
// 5 gives 0.3 and is inside; e = 8 gives 0.6 and is outside.
bool coneTest(double e, double s, double ez, double t)
{
    if (e > 0 && e - s > 0) {
        return t > std::abs((e - s) / ez);
    }
    if (e < 0 && e + s < 0) {
        return t > std::abs((e + s) / ez);
    }
    // The centre lies within one edge of the view axis, so the cube counts as inside at any depth,
    // and there is no division by a depth near zero.
    return true;
}

void setEnabledIfChanged(Qt3DCore::QEntity *entity, bool enabled)
{
    if (entity && entity->isEnabled() != enabled) {
        entity->setEnabled(enabled);
    }
}

} // namespace

Qt3DPointCloudManager::Qt3DPointCloudManager(QObject *parent) : QObject(parent)
{
    // A queued connection stores copies of the signal's arguments, which needs their types known
    // to Qt's meta-type system.
    qRegisterMetaType<std::shared_ptr<Element>>("sptr_<Element>");
    qRegisterMetaType<std::shared_ptr<ElementScan>>("sptr_<ElementScan>");
    qRegisterMetaType<std::shared_ptr<FrameBlockUpdate>>("sptr_<FrameBlockUpdate>");

    // The updater is a child of the manager for its thread; the manager
    // releases it itself before its children go.
    m_updater = std::make_shared<Qt3DPointCloudUpdater>(this);
    m_coarseFrameTimer = std::make_shared<QDelayedTimer>();
    m_fullFrameTimer = std::make_shared<QDelayedTimer>();
    m_objectBuffer = new Qt3DExtrasQV::Qt3DObjectBuffer();
    m_updater->setPointCloudMaterial(m_objectBuffer->getPointCloudMaterial());

    // Queued connections run the slots from the event loop, after the emitting code has returned,
    // so neither side re-enters the other in the middle of a step.
    connect(m_updater.get(), &Qt3DPointCloudUpdater::insertScan, this, &Qt3DPointCloudManager::onInsertScan,
            Qt::QueuedConnection);
    connect(m_updater.get(), &Qt3DPointCloudUpdater::frameUpdate, this, &Qt3DPointCloudManager::onFrameUpdated,
            Qt::QueuedConnection);
    connect(this, &Qt3DPointCloudManager::updateFrameRequest, m_updater.get(), &Qt3DPointCloudUpdater::updateFrame,
            Qt::QueuedConnection);
    connect(this, &Qt3DPointCloudManager::updateScanRequest, m_updater.get(), &Qt3DPointCloudUpdater::updateScan,
            Qt::QueuedConnection);
    connect(m_coarseFrameTimer.get(), &QDelayedTimer::timeout, this,
            qOverload<>(&Qt3DPointCloudManager::computeFrame), Qt::QueuedConnection);
    connect(m_fullFrameTimer.get(), &QDelayedTimer::timeout, this,
            qOverload<>(&Qt3DPointCloudManager::computeFrame), Qt::QueuedConnection);
}

Qt3DPointCloudManager::~Qt3DPointCloudManager()
{
    m_updater->setTryStop(true);
    // Null when a scene adopted the buffer and has already deleted it; the delete then does
    // nothing.
    delete m_objectBuffer.data();
    // Waits for the pools; it leaves the manager's children as it goes.
    m_updater.reset();
    m_coarseFrameTimer.reset();
    m_fullFrameTimer.reset();
}

// Null once the scene that adopted the buffer has deleted it, so callers must check the result.
QColorizedPointCloudMaterial *Qt3DPointCloudManager::getPointCloudMaterial() const
{
    return m_objectBuffer ? m_objectBuffer->getPointCloudMaterial() : nullptr;
}

void Qt3DPointCloudManager::setGridMotion(const cv::Mat_<double> &motion)
{
    // A cv::Mat copy shares its data, so the clone keeps later writes by the caller out. Existing
    // entities take the new motion only when updateScanEntity next runs for them.
    m_gridMotion = motion.clone();
    applyHeightRange();
}

void Qt3DPointCloudManager::setHeightRange(double lowerZ, double upperZ)
{
    m_lowerZ = lowerZ;
    m_upperZ = upperZ;
    applyHeightRange();
}

// Called whenever the range or the grid motion changes, in either order. A range of 100 to 120
// with a z shift of -90 reaches the material as 10 to 30. A motion that is not 4x4 counts as no
// shift.
void Qt3DPointCloudManager::applyHeightRange()
{
    QColorizedPointCloudMaterial *material = getPointCloudMaterial();
    if (!material) {
        return;
    }
    // Scene height = project height + the motion's z shift. The grid motion
    // is a shift only; a turn would make the range a slanted slab, which the
    // material cannot draw: it is logged and the shift alone applied.
    double shift = 0.0;
    if (m_gridMotion.rows == 4 && m_gridMotion.cols == 4) {
        shift = m_gridMotion(2, 3);
        if (m_gridMotion(2, 0) != 0.0 || m_gridMotion(2, 1) != 0.0 || m_gridMotion(2, 2) != 1.0) {
            qWarning().noquote() << QStringLiteral("Qt3DPointCloudManager: the grid motion turns the height axis;"
                                                   " the height range is only shifted");
        }
    }
    // Unbounded ends stay unbounded (the material's own defaults).
    const double lower = std::isfinite(m_lowerZ) ? m_lowerZ + shift : -3.0625412e38;
    const double upper = std::isfinite(m_upperZ) ? m_upperZ + shift : 3.0625412e38;
    material->setMinMaxZ(lower, upper);
}

// The map compares the scan pointers, not names. The result is also null when the entry is still
// there but its entity was deleted with its scene.
Qt3DScanEntity *Qt3DPointCloudManager::getScanEntity(const std::shared_ptr<ElementScan> &scan)
{
    QMutexLocker lock(&m_mutex);
    auto it = m_scanEntities.find(scan);
    return it == m_scanEntities.end() ? nullptr : it->second.data();
}

// Climbs to the topmost node. A scan entity that has no scene yet is its own top, so nothing
// happens then and a later call tries again; once the buffer has a parent, further calls return at
// once.
void Qt3DPointCloudManager::adoptScene(Qt3DCore::QNode *inScene)
{
    if (!m_objectBuffer || m_objectBuffer->parentNode() || !inScene) {
        return;
    }
    Qt3DCore::QNode *top = inScene;
    while (top->parentNode()) {
        top = top->parentNode();
    }
    // Only a scene the scan entity has been placed in, never a scan
    // entity or block tree of its own.
    if (!qobject_cast<Qt3DScanEntity *>(top) && !qobject_cast<Qt3DPointCloudBlockEntity *>(top)) {
        m_objectBuffer->setParent(top);
    }
}

void Qt3DPointCloudManager::startTimers()
{
    m_coarseFrameTimer->start(kCoarseDelayMs);
    m_fullFrameTimer->start(kFullDelayMs);
}

void Qt3DPointCloudManager::onCameraChange()
{
    startTimers();
}

// Target of both timers. The 0 is replaced in the overload below, because sender() still names the
// timer during this call.
void Qt3DPointCloudManager::computeFrame()
{
    computeFrame(0);
}

void Qt3DPointCloudManager::computeFrame(int level)
{
    // A call that does not come from a timer keeps its own level: onInsertScan passes 0,
    // updateElement the full level. With the initial levels the coarse timer gives min(7, 2) = 2.
    QObject *from = sender();
    if (from && from == m_coarseFrameTimer.get()) {
        level = qMin(m_maxLevel, m_moveLevel);
    } else if (from && from == m_fullFrameTimer.get()) {
        level = m_maxLevel;
    }
    if (!m_camera) {
        return;
    }
    QList<Qt3DScanEntity *> entities;
    {
        // The entities are copied out so that the mutex is not held during the tree walk.
        QMutexLocker lock(&m_mutex);
        for (const auto &kv : m_scanEntities) {
            if (kv.second) {
                entities.append(kv.second.data());
            }
        }
    }
    QList<Qt3DPointCloudBlockEntity *> frame;
    for (Qt3DScanEntity *entity : qAsConst(entities)) {
        if (!entity->isEnabled()) {
            continue;
        }
        Qt3DPointCloudBlockEntity *root = entity->rootBlock();
        std::shared_ptr<ElementScan> scan = entity->getScan();
        if (!root || !scan || !scan->isLODEnabled()) {
            continue;
        }
        // This matrix leaves out the root's own transform on purpose: selectVisibleBlocks adds
        // each block's offset from the anchor itself, and the root's offset would otherwise count
        // twice.
        const QMatrix4x4 M = Qt3DExtrasQV::getAncestorMatrix(root);
        // The root stands once in the frame, in its depth-first place.
        setEnabledIfChanged(root, selectVisibleBlocks(root, m_camera.data(), M, frame, level, entity->getAnchor()));
    }
    // Must follow the walk over all scans: the budget is shared by them, and the walk switches
    // blocks on again that an earlier cut had disabled.
    limitPointBudget(frame, m_pointBudget);
    auto update = std::make_shared<FrameBlockUpdate>();
    for (Qt3DPointCloudBlockEntity *block : qAsConst(frame)) {
        update->blocks.append(block);
    }
    emit updateFrameRequest(update);
}

bool Qt3DPointCloudManager::selectVisibleBlocks(Qt3DPointCloudBlockEntity *block, Qt3DRender::QCamera *camera,
                                                const QMatrix4x4 &M, QList<Qt3DPointCloudBlockEntity *> &list,
                                                int maxLevel, const cv::Vec3d &anchor)
{
    if (!block || !camera || block->getLevel() > maxLevel) {
        return false;
    }
    const double s = block->getCubeSize();
    const float half = float(s / 2.0);
    // The offset from the anchor in double, then the cube's centre in float.
    const cv::Vec3d offset = block->getExactPosition() - anchor;
    const QVector3D p{float(offset[0]), float(offset[1]), float(offset[2])};
    // The block's position is the cube's lower corner, so half an edge on each axis leads to the
    // centre.
    const double c[3] = {double(p.x() + half), double(p.y() + half), double(p.z() + half)};
    double w[3], e[3];
    mapPoint(M, c, w);
    mapPoint(camera->viewMatrix(), w, e);
    const double t = std::tan(qDegreesToRadians(double(camera->fieldOfView())) * 0.5);
    if (!coneTest(e[0], s, e[2], t) || !coneTest(e[1], s, e[2], t)) {
        return false;
    }
    // Projected edge length at the centre's depth, with the camera's top minus bottom as the view
    // height. For s = 1, a height of 1000, t = 0.5 and a depth of 50 this is exactly 20, which is
    // still hidden; at a depth of 40 it is 25 and shown.
    const double pixels = std::abs(s * double(camera->top() - camera->bottom()) * 0.5 / t / e[2]);
    // Written as a negated comparison so that NaN, as from a zero size at zero depth, is rejected
    // too.
    if (!(pixels > kMinPixels)) {
        return false;
    }
    list.append(block);
    // Descendants of a rejected block are not visited and keep the flags they had.
    for (QObject *child : block->children()) {
        if (auto *b = qobject_cast<Qt3DPointCloudBlockEntity *>(child)) {
            setEnabledIfChanged(b, selectVisibleBlocks(b, camera, M, list, maxLevel, anchor));
        }
    }
    return true;
}

// The translation of the inverse is the scene's origin seen from the scan. For a pure shift of
// (-10000.3, -20.2, 0) that is (10000.3, 20.2, 0); one axis is far, so all three are rounded and
// the anchor is (10000, 20, 0). A shift of 5000 on each axis gives zero. A matrix that is not 4x4
// or cannot be inverted gives zero as well.
cv::Vec3d Qt3DPointCloudManager::frameAnchor(const cv::Mat_<double> &sceneFromScan)
{
    const cv::Vec3d none(0.0, 0.0, 0.0);
    if (sceneFromScan.rows != 4 || sceneFromScan.cols != 4) {
        return none;
    }
    cv::Mat_<double> inverse;
    // With DECOMP_LU, cv::invert returns 0 for a singular matrix.
    if (cv::invert(sceneFromScan, inverse, cv::DECOMP_LU) == 0.0) {
        return none;
    }
    const double w = inverse(3, 3);
    if (!(std::abs(w) > 0.0)) {
        return none;
    }
    cv::Vec3d origin(inverse(0, 3) / w, inverse(1, 3) / w, inverse(2, 3) / w);
    bool far = false;
    for (int a = 0; a < 3; ++a) {
        if (!std::isfinite(origin[a])) {
            return none;
        }
        far = far || std::abs(origin[a]) >= kFarFrame;
    }
    if (!far) {
        return none;
    }
    for (int a = 0; a < 3; ++a) {
        origin[a] = std::round(origin[a]);
    }
    return origin;
}

// Within the budget the list keeps its depth-first order; after a cut it runs from small to large
// cubes. With cube sizes 4, 2, 2, 1 holding 6, 3, 3, 2 points and a budget of 10, the sum of 14
// falls to 12 and then to 9, so the size 1 cube and the later size 2 cube go. A budget of 0, the
// manager's initial value, drops every block that has points.
void Qt3DPointCloudManager::limitPointBudget(QList<Qt3DPointCloudBlockEntity *> &list, quint64 budget)
{
    quint64 sum = 0;
    for (Qt3DPointCloudBlockEntity *block : qAsConst(list)) {
        sum += quint64(block->getPointCount());
    }
    if (sum <= budget) {
        return;
    }
    std::multimap<double, Qt3DPointCloudBlockEntity *> bySize;
    for (Qt3DPointCloudBlockEntity *block : qAsConst(list)) {
        // In front of the blocks already there with an equal size.
        bySize.emplace_hint(bySize.lower_bound(block->getCubeSize()), block->getCubeSize(), block);
    }
    TicTocHelper timer{QString()};
    list.clear();
    for (const auto &kv : bySize) {
        list.append(kv.second);
    }
    quint64 dropped = 0;
    while (sum > budget && !list.isEmpty()) {
        Qt3DPointCloudBlockEntity *block = list.takeFirst();
        block->setEnabled(false);
        sum -= quint64(block->getPointCount());
        ++dropped;
    }
    timer.setText(QStringLiteral("All P: %1 ? %2 B: %3 Br: %4")
                      .arg(sum / 1000000)
                      .arg(budget / 1000000)
                      .arg(list.size())
                      .arg(dropped));
}

// Makes the scan's entity on first use and afterwards only brings flags and pose up to date, so it
// can be called repeatedly. The entity starts without a parent; the caller has to place it in a
// scene.
Qt3DCore::QEntity *Qt3DPointCloudManager::updateScanEntity(std::shared_ptr<ElementScan> scan)
{
    if (!scan) {
        return nullptr;
    }
    Qt3DScanEntity *entity = nullptr;
    Qt3DCore::QTransform *transform = nullptr;
    {
        QMutexLocker lock(&m_mutex);
        auto it = m_scanEntities.find(scan);
        if (it != m_scanEntities.end()) {
            entity = it->second.data();
            // An entry whose entity went with its scene is made again.
            transform = entity ? Qt3DExtrasQV::getTransform(entity) : nullptr;
        }
    }
    // A copy: the product must not be written into the scan's own matrix.
    cv::Mat_<double> P = scan->getMotion().clone();
    // The pose applies first, then the grid motion: scan to project, then project to scene.
    if (!P.empty() && !m_gridMotion.empty()) {
        P = cv::Mat_<double>(m_gridMotion * P);
    }
    if (!entity) {
        entity = new Qt3DScanEntity(nullptr);
        entity->setObjectName(scan->getName());
        entity->setScan(scan);
        // Kept for the entity's life: a new grid motion makes new entities.
        entity->setAnchor(frameAnchor(P));
        transform = new Qt3DCore::QTransform(entity);
        entity->addComponent(transform);
        // Decided only when the entity is made: a later change of registration status neither adds
        // nor removes the marker.
        if (scan->isRectLinear() && !scan->getMotion().empty() &&
            (scan->getRegStatus() & ElementScan::REG_DISABLED) == 0) {
            auto *marker = new Qt3DPositionScanEntity(entity);
            marker->setScan(scan);
            // The scanner stands at the scan's origin.
            const cv::Vec3d anchor = entity->getAnchor();
            if (anchor != cv::Vec3d(0.0, 0.0, 0.0)) {
                auto *place = new Qt3DCore::QTransform(marker);
                place->setTranslation(QVector3D(float(-anchor[0]), float(-anchor[1]), float(-anchor[2])));
                marker->addComponent(place);
            }
            Qt3DCore::QEntity *label =
                Qt3DExtrasQV::createTextEntity(scan->getName(), Qt::white, m_camera.data(),
                                               cv::create4DPoint(0, -0.60612, 0, 1), 36, QFont("Arial", 24));
            if (label) {
                if (Qt3DCore::QTransform *lt = Qt3DExtrasQV::getTransform(label)) {
                    lt->setScale(lt->scale() * 0.2f);
                }
                // The text entity comes without a parent; the marker now owns it, and the label
                // moves and hides with it.
                label->setParent(marker);
            }
        }
        QMutexLocker lock(&m_mutex);
        m_scanEntities[scan] = entity;
    }
    // Two separate switches: the marker follows the scan's visibility, the block tree its
    // level-of-detail flag.
    for (QObject *child : entity->children()) {
        if (auto *marker = qobject_cast<Qt3DPositionScanEntity *>(child)) {
            marker->setEnabled(scan->isVisible());
            break;
        }
    }
    if (Qt3DPointCloudBlockEntity *root = entity->rootBlock()) {
        root->setEnabled(scan->isLODEnabled());
    }
    // An empty pose leaves the transform as it was.
    if (!P.empty() && transform) {
        double w = 1, x = 0, y = 0, z = 0;
        cv::Rot2Quaternion(P, w, x, y, z);
        const QQuaternion rotation{float(w), float(x), float(y), float(z)};
        const QQuaternion current = transform->rotation();
        if (!qFuzzyCompare(rotation.scalar(), current.scalar()) || !qFuzzyCompare(rotation.x(), current.x()) ||
            !qFuzzyCompare(rotation.y(), current.y()) || !qFuzzyCompare(rotation.z(), current.z())) {
            transform->setRotation(rotation);
        }
        // Where the anchor lands in the scene, in double; with a zero anchor
        // the pose's own translation.
        const cv::Vec3d a = entity->getAnchor();
        // With a translation of -10000.3 and an anchor of 10000 the entity stands at -0.3.
        // onInsertScan takes the same anchor off the root's position, so both floats can stay
        // small and the sum is unchanged.
        double placed[3];
        for (int r = 0; r < 3; ++r) {
            placed[r] = P(r, 0) * a[0] + P(r, 1) * a[1] + P(r, 2) * a[2] + P(r, 3);
        }
        const QVector3D translation{float(placed[0]), float(placed[1]), float(placed[2])};
        const QVector3D now = transform->translation();
        if (!qFuzzyCompare(translation.x(), now.x()) || !qFuzzyCompare(translation.y(), now.y()) ||
            !qFuzzyCompare(translation.z(), now.z())) {
            transform->setTranslation(translation);
        }
    }
    return entity;
}

void Qt3DPointCloudManager::onInsertScan(std::shared_ptr<ElementScan> scan)
{
    if (QuarvindApplication *app = QuarvindApplication::application()) {
        app->checkMainThread();
    }
    if (!scan) {
        return;
    }
    TicTocHelper timer(QStringLiteral("Insert Scan %1").arg(scan->getName()));
    // The cast holds because updateScanEntity returns a Qt3DScanEntity for any scan that is not
    // null.
    auto *entity = static_cast<Qt3DScanEntity *>(updateScanEntity(scan));
    Qt3DPointCloudBlockEntity *root = m_updater->getSuperBlock(scan);
    if (!root) {
        qWarning() << "Can not insert Scan because there is no super Block";
        return;
    }
    adoptScene(entity);
    // A repeated insert of the same root skips this, so it gets no second transform.
    if (root->parent() != entity) {
        auto *transform = new Qt3DCore::QTransform(root);
        const cv::Vec3d local = root->getExactPosition() - entity->getAnchor();
        transform->setTranslation(QVector3D(float(local[0]), float(local[1]), float(local[2])));
        root->addComponent(transform);
        root->setParent(entity);
    }
    // A first frame at level 0 goes out at once; the finer blocks follow with the full timer.
    computeFrame(0);
    m_fullFrameTimer->start(kFullDelayMs);
}

void Qt3DPointCloudManager::onFrameUpdated(std::shared_ptr<FrameBlockUpdate> update)
{
    if (!update) {
        return;
    }
    for (const auto &block : update->blocks) {
        if (block) {
            // Tried again here because the entity may not have been in a scene yet when its scan
            // was inserted.
            adoptScene(block);
        }
        // A block whose runner still holds it is reported again by it.
        if (block && !m_updater->isHeld(block.data())) {
            block->updateMesh();
        }
    }
}

void Qt3DPointCloudManager::updateElement(std::shared_ptr<Element> element)
{
    if (!element) {
        return;
    }
    if (element->getType() == qvdefs::TYPE_3DVIEW) {
        auto view = std::dynamic_pointer_cast<Element3DView>(element);
        if (!view) {
            return;
        }
        // Point size mode 1 means a fixed size of 0.5. The size goes straight to the shared
        // material, before the early return below, so changing it alone computes no new frame.
        const double size = view->getPointSizeMode() == 1 ? 0.5 : view->getPointSize();
        if (QColorizedPointCloudMaterial *material = getPointCloudMaterial()) {
            material->setPointSize(size);
        }
        if (m_maxLevel == view->getLOD() && m_pointBudget == quint64(view->getPointNumber())) {
            return;
        }
        m_pointBudget = quint64(view->getPointNumber());
        m_maxLevel = view->getLOD();
        computeFrame(m_maxLevel);
    } else if (element->getType() == qvdefs::TYPE_SCAN) {
        auto scan = std::dynamic_pointer_cast<ElementScan>(element);
        if (!scan) {
            return;
        }
        updateScanEntity(scan);
        if (scan->isLODEnabled() && scan->getLODContainer()) {
            emit updateScanRequest(scan);
        }
        // The pose or the flags may have changed what the camera sees, so the frame is selected
        // again.
        startTimers();
    }
}

void Qt3DPointCloudManager::removeElement(std::shared_ptr<Element> element)
{
    if (!element || element->getType() != qvdefs::TYPE_SCAN) {
        return;
    }
    auto scan = std::dynamic_pointer_cast<ElementScan>(element);
    if (!scan) {
        return;
    }
    // The entry leaves the map under the lock, and the slower removal runs after the lock is
    // released.
    Qt3DScanEntity *entity = nullptr;
    {
        QMutexLocker lock(&m_mutex);
        auto it = m_scanEntities.find(scan);
        if (it == m_scanEntities.end()) {
            return;
        }
        qDebug() << "Qt3DPointCloudManager::removeElement" << scan->getName();
        entity = it->second.data();
        m_scanEntities.erase(it);
    }
    // The blocks leave the updater (and the tree) first; blocks a runner
    // still reads are deleted when it ends.
    m_updater->removeScan(scan);
    // Takes the marker and label along as children. The pointer is null if the scene has already
    // deleted the entity.
    delete entity;
    startTimers();
}

void Qt3DPointCloudManager::clearViewBase()
{
    m_updater->setTryStop(true);
    QMutexLocker lock(&m_mutex);
    // Drops only the map's references, including its share in the scans; the entities themselves
    // are not deleted here.
    m_scanEntities.clear();
}

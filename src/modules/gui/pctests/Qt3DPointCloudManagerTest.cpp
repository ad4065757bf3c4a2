// The point-cloud manager: block selection by view cone, level and screen
// size (checked against the rule computed with Eigen for random cameras),
// the point budget, frames, scan entities and element changes.
#include "qt3d/Qt3DPointCloudManager.h"

#include "LogCapture.h"
#include "PointCloudFixture.h"
#include "SceneMatrix.h"
#include "defs/ElementTypes.h"
#include "elements/Element3DView.h"
#include "elements/ElementScan.h"
#include "index/ZRDx.h"
#include "qt3d/QColorizedPointCloudMaterial.h"
#include "qt3d/Qt3DObjects.h"
#include "qt3d/Qt3DPointCloudUpdater.h"

#include <gtest/gtest.h>

#include <Eigen/Geometry>

#include <QSignalSpy>
#include <Qt3DCore/QTransform>
#include <Qt3DRender/QCamera>
#include <Qt3DRender/QParameter>

#include <cmath>
#include <cstring>
#include <functional>
#include <random>

namespace kvt_Qt3DPointCloudManagerTest {

namespace {

using kvtest::LogCapture;

using Blocks = QList<Qt3DPointCloudBlockEntity *>;

// With a parent the new block belongs to it; with null the caller must delete it. The block is
// parented directly and not through addChildLOD, so no octree placement rule is applied.
Qt3DPointCloudBlockEntity *addBlock(Qt3DCore::QNode *parent, int level, double cube, QVector3D position,
                                    qint64 points = 1)
{
    auto *b = new Qt3DPointCloudBlockEntity(parent);
    b->setLevel(level);
    b->setCubeSize(cube);
    b->setPosition(position);
    b->setPointCount(points);
    return b;
}

// A camera at the origin looking down -z with an identity view matrix.
void straightCamera(Qt3DRender::QCamera &camera, float fov)
{
    camera.setFieldOfView(fov);
    // The selection takes the lens height as top minus bottom, here 600 pixels, and the opening
    // angle from the field of view.
    camera.setTop(300.0f);
    camera.setBottom(-300.0f);
    camera.setPosition(QVector3D(0, 0, 0));
    camera.setViewCenter(QVector3D(0, 0, -1));
    camera.setUpVector(QVector3D(0, 1, 0));
}

// Checks single blocks right at the limits of the selection rule, where a wrong comparison
// operator or sign would show.
TEST(Qt3DPointCloudManager, SelectionBoundaries)
{
    Qt3DRender::QCamera camera;
    const QMatrix4x4 identity;
    straightCamera(camera, 60.0f);
    // With an identity view the eye coordinates equal the block coordinates, so the numbers in the
    // cases can be read directly.
    ASSERT_TRUE(camera.viewMatrix().isIdentity());

    struct Case {
        const char *name;
        float fov;
        double cube;
        QVector3D position;
        int level, maxLevel;
        bool shown;
    };
    // With fov 60 and a lens of 600 pixels, a cube of 1.1547005383792515 at
    // depth 30 projects to exactly 20.0 pixels, the next larger double to
    // just above.
    const float half20 = float(1.1547005383792515 / 2.0);
    // A position is the cube's low corner, so the centre lies half an edge further, while the cone
    // test allows a whole edge s. For x = 2 and cube 2 the centre is 3, and 3 - 2 = 1 at depth 10
    // gives 0.1, above t = 0.0087: rejected. For x = 1 the difference is 0 and the block passes
    // untested. The size must be strictly above 20 pixels, and a level equal to the limit is still
    // shown.
    const Case cases[] = {
        {"exactly 20 pixels", 60.0f, 1.1547005383792515, {-half20, -half20, -30.0f - half20}, 0, 7, false},
        {"just above 20 pixels", 60.0f, 1.1547005383792517, {-half20, -half20, -30.0f - half20}, 0, 7, true},
        // fov 1: t is about 0.0087; cube 2 at depth 10.
        {"e.x - s exactly 0", 1.0f, 2.0, {1, -1, -11}, 0, 7, true},
        {"e.x - s = 1", 1.0f, 2.0, {2, -1, -11}, 0, 7, false},
        {"e.x + s exactly 0", 1.0f, 2.0, {-3, -1, -11}, 0, 7, true},
        {"e.y - s exactly 0", 1.0f, 2.0, {-1, 1, -11}, 0, 7, true},
        {"e.y + s = -1", 1.0f, 2.0, {-1, -4, -11}, 0, 7, false},
        {"behind the camera, centred", 60.0f, 2.0, {-1, -1, 9}, 0, 7, true},
        {"level above the limit", 60.0f, 2.0, {-1, -1, -11}, 3, 2, false},
        {"level at the limit", 60.0f, 2.0, {-1, -1, -11}, 2, 2, true},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        straightCamera(camera, c.fov);
        std::unique_ptr<Qt3DPointCloudBlockEntity> b(addBlock(nullptr, c.level, c.cube, c.position));
        Blocks list;
        EXPECT_EQ(Qt3DPointCloudManager::selectVisibleBlocks(b.get(), &camera, identity, list, c.maxLevel), c.shown);
        EXPECT_EQ(list.size(), c.shown ? 1 : 0);
    }
}

// The selection rule once more, on Eigen matrices.
struct EigenSelect {
    // V is the camera's view matrix and M the pose above the root block; t is the tangent of half
    // the field of view and lensHeight the distance from bottom to top in pixels.
    Eigen::Matrix4d V, M;
    double t, lensHeight;
    int maxLevel;

    // Tests one axis. A centre within one edge s of the view axis always passes; otherwise the
    // offset reduced by s, divided by the depth, must stay below t. The absolute value treats
    // cubes behind the camera like those in front. The caller passes the same t for x and y, so
    // the aspect ratio plays no part.
    static bool cone(double e, double s, double ez, double t)
    {
        if (e - s > 0 && e > 0)
            return std::fabs((e - s) / ez) < t;
        if (e + s < 0 && e < 0)
            return std::fabs((e + s) / ez) < t;
        return true;
    }
    // Returns whether b itself is shown and notes the answer for each child it visits. Children of
    // a rejected block are not visited and get no entry in state, so nothing is claimed about
    // their enabled flag.
    bool select(Qt3DPointCloudBlockEntity *b, Blocks &out, std::map<Qt3DPointCloudBlockEntity *, bool> &state) const
    {
        if (b->getLevel() > maxLevel)
            return false;
        const double s = b->getCubeSize();
        // Block positions are floats, so the centre is formed in float and only then widened to
        // double for the matrices.
        const Eigen::Vector3f c = Eigen::Vector3f(b->getPosition().x(), b->getPosition().y(), b->getPosition().z()) +
                                  Eigen::Vector3f::Constant(float(s / 2));
        const Eigen::Vector4d e = V * (M * Eigen::Vector4d(c.x(), c.y(), c.z(), 1.0));
        if (!cone(e.x(), s, e.z(), t) || !cone(e.y(), s, e.z(), t))
            return false;
        // With a lens of 600 pixels, t = 0.577 and depth 1000, a cube of 256 covers about 133
        // pixels and one of 64 about 33, while one of 32 covers about 17 and is rejected together
        // with everything below it. Depth 0 gives an infinite size, which passes.
        if (!(std::fabs(s * lensHeight * 0.5 / t / e.z()) > 20.0))
            return false;
        // The block is added before its children, which gives the depth-first order that the test
        // compares element by element.
        out.append(b);
        for (QObject *child : b->children()) {
            // The children of a node can include objects other than blocks; the cast skips those.
            if (auto *k = qobject_cast<Qt3DPointCloudBlockEntity *>(child)) {
                state[k] = select(k, out, state);
            }
        }
        return true;
    }
};

// Copies by row and column through the accessors, so the storage order of the two matrix types
// does not matter.
Eigen::Matrix4d toEigen(const QMatrix4x4 &m)
{
    Eigen::Matrix4d e;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            e(r, c) = m(r, c);
    return e;
}

// A random octree below a root cube of 256 at (-128, -128, -128).
void grow(Qt3DPointCloudBlockEntity *b, std::mt19937 &rng, int depth)
{
    if (b->getLevel() >= depth)
        return;
    // On average 8 * 0.45 = 3.6 of the eight octants are filled, so the trees are irregular and
    // have gaps.
    std::bernoulli_distribution take(0.45);
    const double s = b->getCubeSize() / 2;
    for (int k = 0; k < 8; ++k) {
        if (!take(rng))
            continue;
        // Bits 0, 1 and 2 of k choose the upper half in x, y and z. For the root cube, k = 5 gives
        // a child of edge 128 at (0, -128, 0).
        const QVector3D p = b->getPosition() + QVector3D(float((k & 1) * s), float(((k >> 1) & 1) * s),
                                                         float(((k >> 2) & 1) * s));
        grow(addBlock(b, b->getLevel() + 1, s, p), rng, depth);
    }
}

// Runs the manager's selection and the Eigen version on 60 random trees, poses and cameras, and
// requires the same blocks in the same order and the same enabled flags.
TEST(Qt3DPointCloudManager, SelectionEqualsTheRuleComputedWithEigenForRandomCameras)
{
    // The fixed seed makes a failing trial repeatable.
    std::mt19937 rng(20261215);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    int shownTotal = 0, rejectedTotal = 0;
    for (int trial = 0; trial < 60; ++trial) {
        SCOPED_TRACE(trial);
        // The entity owns the pose and the whole tree below it, so each trial cleans up when it
        // goes out of scope.
        Qt3DScanEntity scanEntity;
        auto *pose = new Qt3DCore::QTransform(&scanEntity);
        // Both quaternion types take the scalar part first, so the four parts are handed over in
        // the same order below.
        const Eigen::Quaterniond q = Eigen::Quaterniond(1 + unit(rng), unit(rng), unit(rng), unit(rng)).normalized();
        const Eigen::Vector3d shift(50 * unit(rng), 50 * unit(rng), 10 * unit(rng));
        pose->setRotation(QQuaternion(float(q.w()), float(q.x()), float(q.y()), float(q.z())));
        pose->setTranslation(QVector3D(float(shift.x()), float(shift.y()), float(shift.z())));
        scanEntity.addComponent(pose);
        auto *root = addBlock(&scanEntity, 0, 256.0, QVector3D(-128, -128, -128));
        grow(root, rng, 5);

        Qt3DRender::QCamera camera;
        // Gives fields of view from 20 to 90 degrees; the half height that follows lies between
        // 100 and 500.
        camera.setFieldOfView(float(20 + 35 * (1 + unit(rng))));
        const float h = float(300 + 200 * unit(rng));
        camera.setTop(h);
        camera.setBottom(-h);
        const QVector3D eye(float(400 * unit(rng)), float(400 * unit(rng)), float(100 * unit(rng)));
        camera.setPosition(eye);
        camera.setViewCenter(QVector3D(float(100 * unit(rng)), float(100 * unit(rng)), float(20 * unit(rng))));
        camera.setUpVector(QVector3D(0, 0, 1));
        // Limits from 0 to 5. The trees grow down to level 5 at most, so the level limit cuts some
        // of them and leaves others whole.
        const int maxLevel = int(rng() % 6);

        const QMatrix4x4 M = Qt3DExtrasQV::getAncestorMatrix(root);
        // M is the scan's pose.
        Eigen::Affine3d expectedPose = Eigen::Translation3d(shift) * q;
        // The scene matrix is held in floats, hence the loose tolerance against the double pose.
        EXPECT_TRUE(toEigen(M).isApprox(expectedPose.matrix(), 1e-5));

        Blocks got;
        const bool rootShown = Qt3DPointCloudManager::selectVisibleBlocks(root, &camera, M, got, maxLevel);
        EigenSelect ref{toEigen(camera.viewMatrix()), toEigen(M),
                        std::tan(double(camera.fieldOfView()) * M_PI / 180.0 * 0.5), double(2 * h), maxLevel};
        Blocks want;
        std::map<Qt3DPointCloudBlockEntity *, bool> state;
        EXPECT_EQ(rootShown, ref.select(root, want, state));
        EXPECT_EQ(got, want);
        // The root's own answer was compared through the return value; this covers the children
        // that were visited.
        for (const auto &kv : state) {
            EXPECT_EQ(kv.first->isEnabled(), kv.second);
        }
        shownTotal += got.size();
        rejectedTotal += rootShown ? 0 : 1;
        for (const auto &kv : state)
            rejectedTotal += kv.second ? 0 : 1;
    }
    // The cameras show some blocks and reject others.
    EXPECT_GT(shownTotal, 50);
    EXPECT_GT(rejectedTotal, 50);
}

// Checks which blocks a budget removes, the order of those that stay, and that removed blocks are
// also disabled.
TEST(Qt3DPointCloudManager, PointBudget)
{
    struct Case {
        const char *name;
        std::vector<std::pair<double, qint64>> blocks; // cube, points, in frame order
        quint64 budget;
        std::vector<int> kept;                         // indices, in resulting order
    };
    // Within the budget the list keeps its frame order. Beyond it, the result runs from small to
    // large cubes, with equal cubes in reverse frame order, and blocks are dropped from the front
    // until the sum fits. For cubes 4, 1, 2 with 10 points each and budget 20, the order becomes
    // 1, 2, 4; dropping the first leaves 20 points and the indices 2, 0. In the case of three
    // equal cubes the sum 115 exceeds 110, so index 2 goes first.
    const Case cases[] = {
        {"sum equal to the budget keeps the order", {{1, 10}, {4, 10}, {2, 10}}, 30, {0, 1, 2}},
        {"budget 0 drops every block", {{1, 10}, {4, 10}, {2, 10}}, 0, {}},
        {"smallest cubes go first", {{4, 10}, {1, 10}, {2, 10}}, 20, {2, 0}},
        {"equal cubes: the later one goes first", {{2, 10}, {2, 10}, {8, 10}}, 20, {0, 2}},
        {"three equal cubes keep inverse frame order", {{2, 5}, {2, 5}, {2, 5}, {9, 100}}, 110, {1, 0, 3}},
        {"blocks without points count nothing", {{1, 0}, {2, 10}}, 10, {0, 1}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<std::unique_ptr<Qt3DPointCloudBlockEntity>> owned;
        Blocks list;
        for (const auto &b : c.blocks) {
            owned.emplace_back(addBlock(nullptr, 1, b.first, {}, b.second));
            list.append(owned.back().get());
        }
        LogCapture log;
        Qt3DPointCloudManager::limitPointBudget(list, c.budget);
        Blocks want;
        for (int i : c.kept)
            want.append(owned[size_t(i)].get());
        EXPECT_EQ(list, want);
        for (size_t i = 0; i < owned.size(); ++i) {
            const bool kept = std::find(c.kept.begin(), c.kept.end(), int(i)) != c.kept.end();
            EXPECT_EQ(owned[i]->isEnabled(), kept) << i;
        }
    }
    // The log line of a cut.
    std::vector<std::unique_ptr<Qt3DPointCloudBlockEntity>> owned;
    Blocks list;
    // The cube equals the point count, so the block of 1.5 million points is the smallest.
    // Dropping it takes 6.5 million to 5, and dropping the next gives 3, which fits into 4: one
    // block stays and two go, as the log line says.
    for (qint64 points : {3000000, 2000000, 1500000}) {
        owned.emplace_back(addBlock(nullptr, 1, double(points), {}, points));
        list.append(owned.back().get());
    }
    LogCapture log(LogCapture::AllMessages | LogCapture::Simplify);
    Qt3DPointCloudManager::limitPointBudget(list, 4000000);
    EXPECT_TRUE(log.contains("All P: 3 ? 4 B: 1 Br: 2")) << log.text().toStdString();
}

// A manager holding a scan whose blocks are built by the updater.
struct LoadedScan {
    std::unique_ptr<pcfixture::LodScan> lod;
    Qt3DPointCloudManager manager;
    Qt3DRender::QCamera camera;

    // Returns false when the build fails or no root block arrives. The manager must have its
    // camera and budget before the scan is handed over, and the queue has to be drained before the
    // root can be expected.
    bool load()
    {
        lod = pcfixture::buildLodScan();
        if (!lod)
            return false;
        lod->attachUnreadIndex();
        manager.setCamera(&camera);
        camera.setFieldOfView(60.0f);
        camera.setTop(400.0f);
        camera.setBottom(-400.0f);
        camera.setPosition(QVector3D(0, -300, 60));
        camera.setViewCenter(QVector3D(0, 0, 0));
        camera.setUpVector(QVector3D(0, 0, 1));
        // Far above the 3600 samples of the synthetic scan, so the budget does not influence these
        // tests.
        manager.setPointBudget(100000000);
        manager.updateElement(lod->scan);
        pcfixture::drain(*manager.getUpdater());
        return manager.getScanEntity(lod->scan) && manager.getScanEntity(lod->scan)->rootBlock();
    }
    ~LoadedScan()
    {
        // The order matters: loading is told to stop and the queue is drained first, so that no
        // runner still works on a block when it is deleted. Blocks without a parent are then
        // deleted one by one, and the ones in the tree go with the scan entity.
        manager.getUpdater()->setTryStop(true);
        pcfixture::drain(*manager.getUpdater());
        for (auto *b : manager.getUpdater()->getBlocks(lod ? lod->scan : nullptr))
            if (!b->parent())
                delete b;
        if (lod)
            delete manager.getScanEntity(lod->scan);
    }
};

// Computes frames at the coarsest and at a fine level limit, then with the scan switched off in
// two ways.
TEST(Qt3DPointCloudManager, AFrameListsEachShownBlockOnceWithTheRootInItsDepthFirstPlace)
{
    LoadedScan s;
    ASSERT_TRUE(s.load());
    Qt3DPointCloudBlockEntity *root = s.manager.getScanEntity(s.lod->scan)->rootBlock();
    ASSERT_EQ(root, s.manager.getUpdater()->getSuperBlock(s.lod->scan));
    // The root carries its position as its transform.
    EXPECT_EQ(Qt3DExtrasQV::getTransform(root)->translation(), root->getPosition());

    QSignalSpy frames(&s.manager, &Qt3DPointCloudManager::updateFrameRequest);
    for (int level : {0, 7}) {
        SCOPED_TRACE(level);
        frames.clear();
        s.manager.computeFrame(level);
        ASSERT_EQ(frames.count(), 1);
        auto frame = frames.at(0).at(0).value<std::shared_ptr<FrameBlockUpdate>>();
        ASSERT_FALSE(frame->blocks.isEmpty());
        // Depth-first order puts the root ahead of all its descendants.
        EXPECT_EQ(frame->blocks.first().data(), root);
        std::set<Qt3DPointCloudBlockEntity *> distinct;
        for (const auto &b : frame->blocks) {
            distinct.insert(b.data());
            EXPECT_LE(b->getLevel(), level);
        }
        // A set as large as the list means that no block was listed twice.
        EXPECT_EQ(int(distinct.size()), frame->blocks.size());
        // Limit 0 leaves just the root; limit 7 must let finer blocks through as well.
        if (level == 0)
            EXPECT_EQ(frame->blocks.size(), 1);
        else
            EXPECT_GT(frame->blocks.size(), 1);
    }

    // A scan whose cloud is switched off, or whose entity is disabled,
    // adds nothing and its root keeps its state.
    for (int mode = 0; mode < 2; ++mode) {
        SCOPED_TRACE(mode);
        if (mode == 0)
            s.lod->scan->setLODEnabled(false);
        else
            s.manager.getScanEntity(s.lod->scan)->setEnabled(false);
        // Read after the switch-off and before the frame, so the comparison shows the effect of
        // computeFrame alone.
        const bool before = root->isEnabled();
        frames.clear();
        s.manager.computeFrame(7);
        // The frame is still sent, only with an empty list.
        ASSERT_EQ(frames.count(), 1);
        EXPECT_TRUE(frames.at(0).at(0).value<std::shared_ptr<FrameBlockUpdate>>()->blocks.isEmpty());
        EXPECT_EQ(root->isEnabled(), before);
        // Both switches are restored, so the second mode tests the disabled entity alone.
        s.lod->scan->setLODEnabled(true);
        s.manager.getScanEntity(s.lod->scan)->setEnabled(true);
    }
}

// Lets a frame load its blocks and then checks each one that received a mesh.
TEST(Qt3DPointCloudManager, LoadedBlocksGetTheOneSharedMaterial)
{
    LoadedScan s;
    ASSERT_TRUE(s.load());
    s.manager.setMaxLevel(7);
    s.manager.computeFrame(7);
    // Computing the frame only requests the blocks; their data and meshes arrive through the pools
    // and queued calls that are run to the end here.
    pcfixture::drain(*s.manager.getUpdater());
    QCoreApplication::sendPostedEvents();
    int meshes = 0;
    for (auto *b : s.manager.getUpdater()->getBlocks(s.lod->scan)) {
        if (b->isMeshAttached()) {
            ++meshes;
            EXPECT_EQ(Qt3DExtrasQV::getMaterial(b), s.manager.getPointCloudMaterial());
            EXPECT_TRUE(b->isEnabled());
        }
    }
    // At least two meshes are needed for the material to be shown as shared.
    EXPECT_GT(meshes, 1);
}

// Searches all levels below the material and returns the first parameter of that name, or -1 when
// there is none, a value the tests do not expect as a point size.
float parameterValue(QColorizedPointCloudMaterial *m, const char *name)
{
    for (Qt3DRender::QParameter *p : m->findChildren<Qt3DRender::QParameter *>()) {
        if (p->name() == QLatin1String(name))
            return p->value().toFloat();
    }
    return -1.0f;
}

// Needs no scan: the frame request is sent even when there is nothing to list, so counting the
// signals is enough.
TEST(Qt3DPointCloudManager, TheViewElementSetsPointSizeAndRecomputesOnlyOnANewLevelOrBudget)
{
    Qt3DPointCloudManager manager;
    Qt3DRender::QCamera camera;
    manager.setCamera(&camera);
    QSignalSpy frames(&manager, &Qt3DPointCloudManager::updateFrameRequest);
    auto view = std::make_shared<Element3DView>();
    view->setType(qvdefs::TYPE_3DVIEW);
    view->setPointSize(3.0);
    view->setPointSizeMode(0);
    view->setLOD(5);
    view->setPointNumber(1234);
    manager.updateElement(view);
    EXPECT_EQ(parameterValue(manager.getPointCloudMaterial(), "pointSize"), 3.0f);
    EXPECT_EQ(manager.getMaxLevel(), 5);
    EXPECT_EQ(manager.getPointBudget(), 1234);
    // Level and budget both changed, yet a single update asks for a single frame.
    EXPECT_EQ(frames.count(), 1);

    view->setPointSizeMode(1);
    manager.updateElement(view);
    // The element still says 3.0, so the mode alone changes the size. The size is a material
    // parameter, and changing it needs no new block selection.
    EXPECT_EQ(parameterValue(manager.getPointCloudMaterial(), "pointSize"), 0.5f);
    EXPECT_EQ(frames.count(), 1) << "level and budget unchanged";
}

// Updates the same scan twice and checks that the entity and its marker are reused while the
// transform follows the new pose.
TEST(Qt3DPointCloudManager, AScanEntityGetsItsMarkerOnceAndFollowsThePose)
{
    Qt3DPointCloudManager manager;
    auto scan = std::make_shared<ElementScan>();
    scan->setType(qvdefs::TYPE_SCAN);
    scan->setName("S1");
    scan->setRectLinear(true);
    cv::Mat_<double> motion = cv::Mat_<double>::eye(4, 4);
    motion(0, 3) = 5;
    scan->setMotion(motion);
    cv::Mat_<double> grid = cv::Mat_<double>::eye(4, 4);
    grid(2, 3) = -2;
    // The grid motion is set before the entity is made. Both motions are pure shifts here, so
    // together they give (5, 0, -2).
    manager.setGridMotion(grid);
    auto *entity = qobject_cast<Qt3DScanEntity *>(manager.updateScanEntity(scan));
    ASSERT_TRUE(entity);
    EXPECT_EQ(entity->objectName(), "S1");
    EXPECT_EQ(manager.getScanEntity(scan), entity);
    EXPECT_EQ(entity->findChildren<Qt3DPositionScanEntity *>().size(), 1);
    EXPECT_EQ(Qt3DExtrasQV::getTransform(entity)->translation(), QVector3D(5, 0, -2));
    EXPECT_EQ(scan->getMotion()(2, 3), 0.0) << "the grid motion is not written into the scan";

    motion(1, 3) = 7;
    scan->setMotion(motion);
    // The second update must find the existing entity; a new one would leave two entities for one
    // scan.
    EXPECT_EQ(manager.updateScanEntity(scan), entity);
    EXPECT_EQ(entity->findChildren<Qt3DPositionScanEntity *>().size(), 1);
    EXPECT_EQ(Qt3DExtrasQV::getTransform(entity)->translation(), QVector3D(5, 7, -2));

    // A disabled scan gets no marker; an unknown scan no entity.
    auto off = std::make_shared<ElementScan>();
    off->setType(qvdefs::TYPE_SCAN);
    off->setRectLinear(true);
    off->setMotion(motion);
    off->setRegStatus(ElementScan::REG_DISABLED);
    auto *offEntity = manager.updateScanEntity(off);
    EXPECT_TRUE(offEntity->findChildren<Qt3DPositionScanEntity *>().isEmpty());
    // Looking up a scan that was never handed over gives null and does not create an entity.
    EXPECT_EQ(manager.getScanEntity(std::make_shared<ElementScan>()), nullptr);

    manager.removeElement(scan);
    manager.removeElement(off);
    EXPECT_EQ(manager.getScanEntity(scan), nullptr);
}

// Calls the insertion directly, without the updater having built any blocks. The entity is created
// all the same and stays without a root.
TEST(Qt3DPointCloudManager, InsertingAScanWithoutBlocksLogsAndLeavesTheEntity)
{
    Qt3DPointCloudManager manager;
    auto scan = std::make_shared<ElementScan>();
    scan->setType(qvdefs::TYPE_SCAN);
    LogCapture log;
    manager.onInsertScan(scan);
    EXPECT_TRUE(log.contains("Can not insert Scan because there is no super Block"));
    ASSERT_TRUE(manager.getScanEntity(scan));
    EXPECT_EQ(manager.getScanEntity(scan)->rootBlock(), nullptr);
    manager.removeElement(scan);
}


// A 4x4 rigid motion: a turn about z by the angle (degrees), then the shift.
cv::Mat_<double> turnAndShift(double degrees, const cv::Vec3d &shift)
{
    // The matrix is filled row by row, with the shift in the last column. For 90 degrees the x
    // axis is turned onto the y axis.
    const double a = degrees * M_PI / 180.0;
    return (cv::Mat_<double>(4, 4) << std::cos(a), -std::sin(a), 0, shift[0], std::sin(a), std::cos(a), 0, shift[1],
            0, 0, 1, shift[2], 0, 0, 0, 1);
}

// The same element-wise copy for OpenCV matrices, which are also addressed by row and column.
Eigen::Matrix4d toEigen(const cv::Mat_<double> &m)
{
    Eigen::Matrix4d e;
    for (int r = 0; r < 4; ++r)
        for (int c = 0; c < 4; ++c)
            e(r, c) = m(r, c);
    return e;
}

using kvtest::sceneMatrix;

// Georeferenced scans, in the three shapes projects hold them: the pose far
// from the origin with the points around the scanner, and the points far
// from the scan's own origin (world coordinates) under an identity or a
// turned pose. The grid motion shifts the project towards the room as the
// project manager does. Every loaded point, taken through the scan entity's
// and the blocks' transforms, lands within a millimetre of where the pose
// and the grid motion put it; the scanner's marker stands where the pose
// puts the scan's origin; the frame finds the blocks in front of the camera.
TEST(Qt3DPointCloudManager, PointsOfFarScansLandWithinAMillimetreOfTheirPlace)
{
    // A room's centre in UTM metres (east, north, height).
    const cv::Vec3d room(512346.5528, 5402345.3256, 310.95);
    // Takes the room to about (1.55, 0.33, 4.95). Neighbouring floats near 5.4 million lie 0.5
    // apart, so a millimetre can be kept only if the large parts cancel in double before anything
    // is stored as float.
    const cv::Mat_<double> grid = turnAndShift(0, cv::Vec3d(-512345, -5402345, -306));
    struct Case {
        const char *name;
        cv::Mat_<double> pose;
    };
    const cv::Mat_<double> turn = turnAndShift(30, cv::Vec3d(0, 0, 0));
    const Case cases[] = {
        {"pose far from the origin", turnAndShift(30, room)},
        {"world coordinates under an identity pose", cv::Mat_<double>::eye(4, 4)},
        {"world coordinates under a turned pose", turn},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        // The room's centre in the scan's own frame.
        const cv::Mat_<double> inverse = c.pose.inv();
        // The pose takes this centre back to the room. With the pose at the room it is the origin,
        // and with the identity pose it is the room's own world position.
        const cv::Mat_<double> centre4 = inverse * (cv::Mat_<double>(4, 1) << room[0], room[1], room[2], 1.0);
        const cv::Vec3d centre(centre4(0), centre4(1), centre4(2));
        scanfixture::ScanSpec spec;
        spec.rows = 30;
        spec.cols = 60;
        spec.blockRows = 15;
        spec.blockCols = 30;
        // Distances run from 2 to 12 metres: r = 1 and col = 5 give 12 % 11 = 1, so 3 metres. The
        // function refers to spec itself, so spec has to stay alive while the scan is built.
        spec.point = [&spec, centre](int r, int col) {
            return centre + scanfixture::rayOf(spec, r, col) * (2.0 + double((r * 7 + col) % 11));
        };
        std::unique_ptr<pcfixture::LodScan> lod = pcfixture::buildLodScan(spec);
        ASSERT_TRUE(lod);
        // Copying an OpenCV matrix shares its data, so the clone gives the scan a pose of its own.
        // It is set after the build, so the builder has not seen it.
        lod->scan->setMotion(c.pose.clone());
        lod->scan->setRectLinear(true);
        lod->attachUnreadIndex();

        Qt3DPointCloudManager manager;
        Qt3DRender::QCamera camera;
        camera.setFieldOfView(60.0f);
        camera.setTop(400.0f);
        camera.setBottom(-400.0f);
        // Scene coordinates: the room lies about (1.6, 0.3, 5) from the grid origin.
        camera.setPosition(QVector3D(-40, -40, 30));
        camera.setViewCenter(QVector3D(1.5f, 0.3f, 5.0f));
        camera.setUpVector(QVector3D(0, 0, 1));
        manager.setCamera(&camera);
        // Has to be known before the scan is handed over, so that the entity is placed with it
        // from the start.
        manager.setGridMotion(grid);
        manager.setPointBudget(100000000);
        manager.updateElement(lod->scan);
        pcfixture::drain(*manager.getUpdater());
        Qt3DScanEntity *entity = manager.getScanEntity(lod->scan);
        ASSERT_TRUE(entity && entity->rootBlock());

        QSignalSpy frames(&manager, &Qt3DPointCloudManager::updateFrameRequest);
        // Asks for the blocks in view; draining the queue afterwards brings in their vertex data,
        // which the comparison below reads.
        manager.computeFrame(7);
        ASSERT_EQ(frames.count(), 1);
        EXPECT_GT(frames.at(0).at(0).value<std::shared_ptr<FrameBlockUpdate>>()->blocks.size(), 1);
        pcfixture::drain(*manager.getUpdater());
        QCoreApplication::sendPostedEvents();

        // The reference path stays in double throughout: the scan's pose is applied first, then
        // the grid motion.
        const Eigen::Matrix4d toScene = toEigen(grid) * toEigen(c.pose);
        const std::shared_ptr<zrd::ZRDx> index = lod->scan->getLODContainer();
        ASSERT_TRUE(index);
        const QList<qint64> ids = index->getScanIDs();
        // The motions run parallel to the ids, so the position of an id in one list finds its
        // motion in the other.
        const QList<cv::Mat_<double>> motions = index->getScanMotions(cv::Mat_<double>::eye(4, 4));
        ASSERT_EQ(ids.size(), motions.size());
        int loaded = 0;
        double worst = 0.0;
        for (Qt3DPointCloudBlockEntity *b : manager.getUpdater()->getBlocks(lod->scan)) {
            if (!b->hasVertexData())
                continue;
            ++loaded;
            const cv::Mat_<double> &m = motions.at(ids.indexOf(b->getBlockID()));
            // The block's corner in the scan's frame, taken from the index in double. The position
            // stored in the block is a float vector and would be too coarse as a reference for
            // world coordinates.
            const Eigen::Vector3d origin(m(0, 3), m(1, 3), m(2, 3));
            const Eigen::Matrix4d shown = sceneMatrix(b);
            const QByteArray data = b->getVertexData();
            // The condition stops before an incomplete record at the end.
            for (int i = 0; i + kPointRecordSize <= data.size(); i += kPointRecordSize) {
                float v[3];
                // Records of 19 bytes put the floats at unaligned addresses, so they are copied
                // out and not read through a float pointer.
                std::memcpy(v, data.constData() + i, sizeof v);
                const Eigen::Vector3d local(v[0], v[1], v[2]);
                const Eigen::Vector3d got = (shown * local.homogeneous()).head<3>();
                const Eigen::Vector3d want = (toScene * (origin + local).homogeneous()).head<3>();
                worst = std::max(worst, (got - want).norm());
            }
        }
        // With nothing loaded the worst distance would stay 0 and the check after this one would
        // prove nothing.
        EXPECT_GT(loaded, 1);
        EXPECT_LT(worst, 1e-3) << "metres";

        // The marker stands at the scan's origin, as far as floats hold a
        // place that far out.
        auto markers = entity->findChildren<Qt3DPositionScanEntity *>();
        ASSERT_EQ(markers.size(), 1);
        const Eigen::Vector3d scanner = (toScene * Eigen::Vector4d(0, 0, 0, 1)).head<3>();
        const Eigen::Vector3d marker = (sceneMatrix(markers.first()) * Eigen::Vector4d(0, 0, 0, 1)).head<3>();
        // The allowance grows with the distance. Under the identity pose the scan's origin lies
        // about 5.4 million metres out, which allows about 1.36 metres; with the pose at the room
        // it is about 5 metres away and the limit stays near one millimetre.
        EXPECT_LT((marker - scanner).norm(), 1e-3 + 2.5e-7 * scanner.norm());

        // Loading is stopped and the queue drained before the scan is removed, so that no runner
        // is left working on its blocks.
        manager.getUpdater()->setTryStop(true);
        pcfixture::drain(*manager.getUpdater());
        manager.removeElement(lod->scan);
    }
}

} // namespace

} // namespace kvt_Qt3DPointCloudManagerTest

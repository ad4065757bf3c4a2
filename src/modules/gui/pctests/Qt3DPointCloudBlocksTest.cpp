// Level-of-detail blocks: the octree built from the builder's block index,
// the octree insertion rule, the vertex records read from block files, and
// attaching and detaching a block's mesh.
#include "qt3d/Qt3DPointCloudMesh.h"

#include "LogCapture.h"
#include "PointCloudFixture.h"
#include "qt3d/QColorizedPointCloudMaterial.h"
#include "qt3d/Qt3DObjects.h"
#include "qt3d/Qt3DPointCloudUpdater.h"
#include "reader/ZRDReader.h"

#include <gtest/gtest.h>

#include <QProcess>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <Qt3DCore/QTransform>
#include <Qt3DRender/QAttribute>
#include <Qt3DRender/QBuffer>
#include <Qt3DRender/QGeometry>

#include <map>
#include <set>

namespace kvt_Qt3DPointCloudBlocksTest {

namespace {

using kvtest::LogCapture;

// The low 56 bits of a block id hold the block's place in the octree and the top byte its level,
// so ids are masked with this before places are compared across levels.
constexpr quint64 kPlace = (quint64(1) << 56) - 1;

// The id and the level are set separately, so a test can make a block whose id carries another
// level than the block itself. The block has no parent, and the returned pointer owns it until a
// tree takes it.
std::unique_ptr<Qt3DPointCloudBlockEntity> makeBlock(qint64 id, int level, QVector3D position = {})
{
    auto b = std::make_unique<Qt3DPointCloudBlockEntity>(nullptr);
    b->setBlockID(id);
    b->setLevel(level);
    b->setPosition(position);
    return b;
}

// The mask keeps an oversized place out of the level byte. For example, level 2 with place (3 <<
// 18) | (6 << 15) = 983040 gives (2 << 56) + 983040.
qint64 idOf(int level, quint64 place)
{
    return qint64((quint64(level) << 56) | (place & kPlace));
}

// Gives null both for a block without a parent and for one whose parent is some other kind of
// object, so a root passes the check wherever it hangs.
Qt3DPointCloudBlockEntity *parentBlock(Qt3DPointCloudBlockEntity *b)
{
    return qobject_cast<Qt3DPointCloudBlockEntity *>(b->parent());
}

// Loads a built scan through the updater and compares each block's parent with one worked out from
// the id bits alone. The extra level-8 entry shows what happens to blocks too fine for the 21
// place bits.
TEST(Qt3DPointCloudBlocks, TreeOfTheBuilderIndexEqualsTheIdPrefixReference)
{
    auto lod = pcfixture::buildLodScan();
    ASSERT_TRUE(lod);
    // One level-7 entry is copied as a level-8 entry.
    qint64 level7 = -1;
    auto built = lod->scan->getLODContainer();
    for (qint64 id : built->getScanIDs()) {
        if (built->getLevelOfDetail(id) == 7) {
            level7 = id;
        }
    }
    ASSERT_NE(level7, -1) << "the cluster should reach level 7";
    // This rewrites the index file on disk. The container left in the scan by the builder does not
    // follow that change, which is why an unread index is attached before the updater starts.
    const qint64 level8 = pcfixture::addLevel8Entry(lod->indexPath, level7);
    ASSERT_NE(level8, 0);
    lod->attachUnreadIndex();

    Qt3DPointCloudUpdater updater;
    QSignalSpy inserted(&updater, &Qt3DPointCloudUpdater::insertScan);
    updater.updateScan(lod->scan);
    // Loading ends in queued calls, so the signal count and the block list mean something only
    // once the queue has run out.
    pcfixture::drain(updater);
    ASSERT_EQ(inserted.count(), 1);
    const QList<Qt3DPointCloudBlockEntity *> blocks = updater.getBlocks(lod->scan);
    Qt3DPointCloudBlockEntity *root = updater.getSuperBlock(lod->scan);
    ASSERT_TRUE(root);

    // The reference: each block's parent is the block one level up whose
    // place equals the block's place with the finer bits cleared.
    std::map<std::pair<int, quint64>, Qt3DPointCloudBlockEntity *> byPlace;
    // The level belongs in the key because one place can occur on several levels: the root and the
    // first level-1 cube can both have place 0, and the level-8 copy shares the place of its
    // level-7 source.
    for (auto *b : blocks) {
        byPlace[{b->getLevel(), quint64(b->getBlockID()) & kPlace}] = b;
    }
    auto index = lod->scan->getLODContainer();
    ASSERT_EQ(blocks.size(), index->getScanIDs().size());
    int attached = 0;
    for (auto *b : blocks) {
        SCOPED_TRACE(b->getBlockID());
        // Values copied from the index.
        EXPECT_EQ(b->getCubeSize(), index->getScanCubeSize(b->getBlockID()));
        EXPECT_EQ(b->getPointCount(), index->getPointCount(b->getBlockID()));
        EXPECT_EQ(b->getFilePath(), index->getScanFilePath(b->getBlockID()));
        // Blocks leave the updater disabled; being loaded into the tree does not yet make a block
        // visible.
        EXPECT_FALSE(b->isEnabled());
        const int level = b->getLevel();
        if (level == 0) {
            EXPECT_EQ(parentBlock(b), nullptr);
            continue;
        }
        if (level >= 8) {
            EXPECT_EQ(b->parent(), nullptr) << "blocks of level 8 stay outside the tree";
            continue;
        }
        // Each level adds three place bits, starting from the top of 21. A level-2 block of place
        // 983040 has shift 18; 983040 >> 18 is 3, and 3 << 18 = 786432 is the place of its level-1
        // parent. At level 7 the shift is 3, and at level 1 it is 21, which leaves place 0, the
        // root.
        const int shift = 21 - 3 * (level - 1);
        const quint64 place = ((quint64(b->getBlockID()) & kPlace) >> shift) << shift;
        auto expected = byPlace.find({level - 1, place});
        ASSERT_NE(expected, byPlace.end());
        EXPECT_EQ(parentBlock(b), expected->second);
        // Its transform moves it from its parent's corner to its own.
        Qt3DCore::QTransform *t = Qt3DExtrasQV::getTransform(b);
        ASSERT_TRUE(t);
        EXPECT_EQ(t->translation(), b->getPosition() - expected->second->getPosition());
        ++attached;
    }
    // The two blocks not counted are the root and the level-8 copy, so this also shows that no
    // other block was left out of the tree.
    EXPECT_EQ(attached, blocks.size() - 2);
    bool sawLevel8 = false;
    for (auto *b : blocks) {
        sawLevel8 |= b->getBlockID() == level8;
    }
    EXPECT_TRUE(sawLevel8);
    // Blocks outside the tree belong to nobody but the test here.
    for (auto *b : blocks) {
        // The root has no parent here either, but it must wait until the loop is over: deleting it
        // deletes its whole tree, and the loop would then read freed blocks.
        if (!b->parent() && b != root) {
            delete b;
        }
    }
    // Takes every block of the tree with it, since parents own their children.
    delete root;
}

// Inserts through the root and checks where each block ends up. The cases share one tree and run
// in order, so a block accepted by an earlier case is still there for the later ones.
TEST(Qt3DPointCloudBlocks, AddChildLODTakesOnlyMatchingBlocksOneLevelDownAndPassesDeeperOnes)
{
    // Level 1 keeps the top 3 place bits (bits 18..20); level 2 six.
    const quint64 a = quint64(5) << 18;
    const quint64 b = quint64(3) << 18;
    auto root = makeBlock(0, 0);
    // Releasing keeps the block alive past this statement; once addChildLOD accepts it, the tree
    // owns it.
    auto *childA = makeBlock(idOf(1, a), 1, {10, 0, 0}).release();
    auto *childB = makeBlock(idOf(1, b), 1).release();
    ASSERT_TRUE(root->addChildLOD(childA));
    ASSERT_TRUE(root->addChildLOD(childB));
    EXPECT_EQ(childA->parent(), root.get());
    EXPECT_EQ(Qt3DExtrasQV::getTransform(childA)->translation(), QVector3D(10, 0, 0));

    struct Case {
        const char *name;
        int level;
        quint64 place;
        Qt3DPointCloudBlockEntity *parent; // null: refused
        bool logs;
    };
    // The level-3 case reaches b, whose only child by then has place bits 6 << 15. The block would
    // need a level-2 parent with those bits zero, so it is refused with a log line. The last case
    // shows that a duplicate place is accepted and not treated as an error.
    const Case cases[] = {
        {"level 2 under b", 2, b | (quint64(6) << 15), childB, false},
        {"level 2 under a, low bits set", 2, a | (quint64(1) << 15), childA, false},
        {"level 3 without its level-2 parent", 3, b | (quint64(7) << 12), nullptr, true},
        {"level 2 under no level-1 block", 2, (quint64(7) << 18) | (quint64(1) << 15), nullptr, true},
        {"a second level-1 block of a's place", 1, a, root.get(), false},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        auto *block = makeBlock(idOf(c.level, c.place), c.level).release();
        // A new capture for each case, so a line logged by one case cannot satisfy the next.
        LogCapture log;
        const bool ok = root->addChildLOD(block);
        EXPECT_EQ(ok, c.parent != nullptr);
        EXPECT_EQ(block->parent(), c.parent);
        EXPECT_EQ(log.contains("Error: insert block LOD"), c.logs);
        // A refused block still has no owner, while an accepted one is deleted with the tree.
        if (!c.parent) {
            delete block;
        }
    }
    // A block of another place is refused by the block asked, without a
    // line; the top byte of the ids plays no part.
    LogCapture log;
    auto stranger = makeBlock(idOf(2, quint64(2) << 18), 2);
    EXPECT_FALSE(childA->addChildLOD(stranger.get()));
    EXPECT_TRUE(log.empty());
    // The id claims level 0x7f while the block's own level is 2. It is still accepted, because
    // only the place bits and the level set on the block count.
    auto tagged = makeBlock(qint64((quint64(0x7f) << 56) | a | (quint64(2) << 15)), 2);
    tagged->setLevel(2);
    EXPECT_TRUE(childA->addChildLOD(tagged.get()));
    EXPECT_EQ(tagged->parent(), childA);
    tagged.release();
}

// The vertex records decoded by Python's struct module, one line per point.
struct Decoded {
    double x, y, z;
    int r, g, b;
    double index;
};

// Decodes the record sets in one Python run (its start is slow).
std::vector<std::vector<Decoded>> decodeWithPython(const std::vector<QByteArray> &sets, QString *error)
{
    std::vector<std::vector<Decoded>> out(sets.size());
    QTemporaryDir dir;
    QStringList args{"-c",
                     "import struct,sys\n"
                     "for n,path in enumerate(sys.argv[1:]):\n"
                     "  d=open(path,'rb').read()\n"
                     "  assert len(d)%19==0\n"
                     "  for o in range(0,len(d),19):\n"
                     "    x,y,z,r,g,b,i=struct.unpack_from('<3f3Bf',d,o)\n"
                     "    print(n,repr(x),repr(y),repr(z),r,g,b,repr(i))\n"};
    for (size_t k = 0; k < sets.size(); ++k) {
        const QString path = dir.path() + QStringLiteral("/records%1.bin").arg(k);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(sets[k]) != sets[k].size()) {
            *error = "cannot write";
            return out;
        }
        args << path;
    }
    QProcess p;
    p.start("python3", args);
    // The wait also fails when python3 cannot be started, so that case ends here too.
    if (!p.waitForFinished(120000) || p.exitCode() != 0) {
        *error = "python3 failed: " + QString::fromUtf8(p.readAllStandardError());
        return out;
    }
    const QList<QByteArray> lines = p.readAllStandardOutput().split('\n');
    for (const QByteArray &line : lines) {
        const QList<QByteArray> v = line.simplified().split(' ');
        // The output ends with a newline, so the split yields an empty last piece, which is
        // skipped here.
        if (v.size() != 8) {
            continue;
        }
        out[size_t(v[0].toInt())].push_back({v[1].toDouble(), v[2].toDouble(), v[3].toDouble(), v[4].toInt(),
                                             v[5].toInt(), v[6].toInt(), v[7].toDouble()});
    }
    return out;
}

// Compares the records with the cells of the block file for three kinds of scan: with colour, with
// reflectance only, and with neither.
TEST(Qt3DPointCloudBlocks, VertexRecordsAreTheValidPointsOfTheBlockFileWithTheirColour)
{
    ASSERT_FALSE(QStandardPaths::findExecutable("python3").isEmpty());
    struct Case {
        bool refl, color;
    };
    for (const Case c : {Case{true, true}, Case{true, false}, Case{false, false}}) {
        SCOPED_TRACE(std::to_string(c.refl) + " " + std::to_string(c.color));
        auto lod = pcfixture::buildLodScan(c.refl, c.color);
        ASSERT_TRUE(lod);
        auto index = lod->scan->getLODContainer();
        const QList<qint64> ids = index->getScanIDs();
        std::vector<QByteArray> records;
        // The records of all blocks are gathered first, so that one Python run decodes them
        // together.
        for (qint64 id : ids) {
            records.push_back(UpdateBlockRunner::readVertexData(index->getScanFilePath(id), index->hasDataType(id, 5),
                                                                index->hasDataType(id, 7), nullptr, nullptr));
        }
        QString error;
        const std::vector<std::vector<Decoded>> decoded = decodeWithPython(records, &error);
        ASSERT_TRUE(error.isEmpty()) << error.toStdString();
        for (int n = 0; n < ids.size(); ++n) {
            const qint64 id = ids[n];
            SCOPED_TRACE(id);
            const std::vector<Decoded> &got = decoded[size_t(n)];
            zrd::ZRDReader reader;
            ASSERT_TRUE(reader.open(index->getScanFilePath(id)));
            auto block = reader.getZRDBlock(0, 0);
            ASSERT_TRUE(block);
            const double cube = index->getScanCubeSize(id);
            size_t k = 0;
            // Walks the cells row by row with two counters: i counts all cells, k only the valid
            // ones. If cell 0 is invalid and cell 1 valid, record 0 must carry index 1.
            for (int i = 0; i < int(block->valid.total()); ++i) {
                const int r = i / block->valid.cols, col = i % block->valid.cols;
                if (!block->valid(r, col)) {
                    continue;
                }
                ASSERT_LT(k, got.size());
                const Decoded &d = got[k++];
                // Records hold 32-bit floats, so the expected value is narrowed the same way and
                // can then be compared exactly.
                EXPECT_EQ(d.x, double(float(block->X(r, col))));
                EXPECT_EQ(d.y, double(float(block->Y(r, col))));
                EXPECT_EQ(d.z, double(float(block->Z(r, col))));
                // Relative to the block's corner: inside its cube.
                for (const double v : {d.x, d.y, d.z}) {
                    EXPECT_GE(v, -1e-3);
                    EXPECT_LE(v, cube + 1e-3);
                }
                // Colour wins over reflectance when a scan has both; reflectance alone becomes a
                // grey, and without either the points get the fixed grey 128.
                if (c.color) {
                    // The container's layer is blue, green, red.
                    const cv::Vec3b bgr = block->color(r, col);
                    EXPECT_EQ(std::make_tuple(d.r, d.g, d.b), std::make_tuple(int(bgr[2]), int(bgr[1]), int(bgr[0])));
                } else if (c.refl) {
                    const int v = block->refl(r, col);
                    EXPECT_EQ(std::make_tuple(d.r, d.g, d.b), std::make_tuple(v, v, v));
                } else {
                    EXPECT_EQ(std::make_tuple(d.r, d.g, d.b), std::make_tuple(128, 128, 128));
                }
                EXPECT_EQ(d.index, double(i));
            }
            // No record is left over, and the number of valid cells agrees with the count stored
            // in the index.
            EXPECT_EQ(k, got.size());
            EXPECT_EQ(qint64(k), index->getPointCount(id));
        }
    }
}

TEST(Qt3DPointCloudBlocks, AnAllInvalidBlockGetsNoDataAndIsReportedReady)
{
    QTemporaryDir dir;
    const QString path = dir.path() + "/empty.zrd";
    // The file can be opened and read, so the missing vertex data comes from the lack of valid
    // points and not from a read error.
    ASSERT_TRUE(LODScanRunner::writeBlockFile(path, 0.001, 0, nullptr, nullptr, nullptr, nullptr, nullptr));
    Qt3DPointCloudUpdater updater;
    QSignalSpy updates(&updater, &Qt3DPointCloudUpdater::frameUpdate);
    auto block = std::make_unique<Qt3DPointCloudBlockEntity>(nullptr);
    block->setFilePath(path);
    block->setCubeSize(1.0);
    auto frame = std::make_shared<FrameBlockUpdate>();
    frame->blocks.append(block.get());
    updater.updateFrame(frame);
    pcfixture::drain(updater);
    ASSERT_EQ(updates.count(), 1);
    auto sent = updates.at(0).at(0).value<std::shared_ptr<FrameBlockUpdate>>();
    // The block is reported although it has nothing to draw, so whoever waits for the frame still
    // gets an answer.
    ASSERT_EQ(sent->blocks.size(), 1);
    EXPECT_EQ(sent->blocks.at(0).data(), block.get());
    EXPECT_FALSE(block->hasVertexData());
    block->updateMesh();
    EXPECT_FALSE(block->isMeshAttached());
}

TEST(Qt3DPointCloudBlocks, UnreadableBlockFileIsReportedWithItsErrorAndNoData)
{
    Qt3DPointCloudUpdater updater;
    QSignalSpy updates(&updater, &Qt3DPointCloudUpdater::frameUpdate);
    auto block = std::make_unique<Qt3DPointCloudBlockEntity>(nullptr);
    block->setFilePath("/nonexistent/block.zrd");
    auto frame = std::make_shared<FrameBlockUpdate>();
    frame->blocks.append(block.get());
    // The capture must exist before the frame is sent, because the messages are logged while the
    // block is being processed.
    LogCapture log;
    updater.updateFrame(frame);
    pcfixture::drain(updater);
    EXPECT_TRUE(log.contains("Error read: /nonexistent/block.zrd"));
    EXPECT_TRUE(log.contains("Qt3DPointCloudUpdater::onBlockReady"));
    // A failed read still completes the frame with exactly one signal.
    ASSERT_EQ(updates.count(), 1);
    EXPECT_FALSE(block->hasVertexData());
}

TEST(Qt3DPointCloudBlocks, UpdateMeshAttachesAndDetachesOnlyOnAChange)
{
    // Declared before the block so that it outlives it: the buffer owns the material that the
    // block only borrows.
    Qt3DExtrasQV::Qt3DObjectBuffer buffer;
    QColorizedPointCloudMaterial *material = buffer.getPointCloudMaterial();
    auto block = std::make_unique<Qt3DPointCloudBlockEntity>(nullptr);
    block->setMaterial(material);
    // Starting disabled lets the later check show that attaching the mesh is what enables the
    // block.
    block->setEnabled(false);
    // Neither data nor mesh: nothing.
    block->updateMesh();
    EXPECT_FALSE(block->isMeshAttached());
    EXPECT_TRUE(block->components().isEmpty());

    // Two records and a partial one.
    QByteArray data(2 * kPointRecordSize + 7, '\0');
    block->setVertexData(data);
    block->updateMesh();
    ASSERT_TRUE(block->isMeshAttached());
    EXPECT_TRUE(block->isEnabled());
    auto *mesh = qobject_cast<Qt3DPointCloudMesh *>(Qt3DExtrasQV::getGeometryRenderer(block.get()));
    ASSERT_TRUE(mesh);
    EXPECT_EQ(Qt3DExtrasQV::getMaterial(block.get()), material);
    EXPECT_EQ(mesh->vertexCount(), 2);
    EXPECT_EQ(mesh->primitiveType(), Qt3DRender::QGeometryRenderer::Points);
    struct Attr {
        QString name;
        Qt3DRender::QAttribute::VertexBaseType type;
        uint size, offset;
    };
    // Sizes count components, offsets count bytes: three floats fill bytes 0 to 11, three colour
    // bytes 12 to 14, and the index float starts at 15.
    const Attr expected[] = {{Qt3DRender::QAttribute::defaultPositionAttributeName(), Qt3DRender::QAttribute::Float, 3, 0},
                             {Qt3DRender::QAttribute::defaultColorAttributeName(), Qt3DRender::QAttribute::UnsignedByte, 3, 12},
                             {"vertexIndex", Qt3DRender::QAttribute::Float, 1, 15}};
    const auto attributes = mesh->geometry()->attributes();
    ASSERT_EQ(attributes.size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(attributes[i]->name(), expected[i].name);
        EXPECT_EQ(attributes[i]->vertexBaseType(), expected[i].type);
        EXPECT_EQ(attributes[i]->vertexSize(), expected[i].size);
        EXPECT_EQ(attributes[i]->byteOffset(), expected[i].offset);
        EXPECT_EQ(attributes[i]->byteStride(), uint(kPointRecordSize));
        EXPECT_EQ(attributes[i]->count(), 2u);
    }
    EXPECT_EQ(mesh->geometry()->boundingVolumePositionAttribute(), attributes[0]);

    // Data and mesh: nothing changes.
    block->updateMesh();
    // The same pointer shows that the mesh was kept and not built again.
    EXPECT_EQ(Qt3DExtrasQV::getGeometryRenderer(block.get()), mesh);

    // Data gone: the mesh goes, the shared material stays with its buffer.
    QPointer<Qt3DPointCloudMesh> watch(mesh);
    block->clearVertexData();
    block->updateMesh();
    EXPECT_FALSE(block->isMeshAttached());
    EXPECT_TRUE(watch.isNull());
    EXPECT_EQ(Qt3DExtrasQV::getMaterial(block.get()), nullptr);
    EXPECT_EQ(material->parent(), &buffer);
}

} // namespace

} // namespace kvt_Qt3DPointCloudBlocksTest

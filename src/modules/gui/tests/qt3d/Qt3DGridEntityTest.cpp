// The 3D grid: its lines, coordinate system, labels and sky dome.
#include "qt3d/Qt3DGridEntity.h"

#include "LogCapture.h"
#include "TestEnv.h"
#include "config/ConfigFileHandler.h"
#include "elements/ElementGrid.h"
#include "qt3d/Qt3DImageTexture.h"
#include "qt3d/Qt3DLineMesh.h"
#include "qt3d/Qt3DObjects.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <Qt3DCore/QTransform>
#include <Qt3DExtras/QDiffuseMapMaterial>
#include <Qt3DExtras/QExtrudedTextMesh>
#include <Qt3DExtras/QPhongMaterial>
#include <Qt3DExtras/QSphereMesh>
#include <Qt3DRender/QAbstractTexture>
#include <Qt3DRender/QAttribute>
#include <Qt3DRender/QBuffer>
#include <Qt3DRender/QCullFace>
#include <Qt3DRender/QEffect>
#include <Qt3DRender/QGeometry>
#include <Qt3DRender/QRenderPass>
#include <Qt3DRender/QTechnique>

#include <cstring>

namespace kvt_qt3d_Qt3DGridEntityTest {

// Being inline, the namespace lets the tests below use its names without a prefix.
inline namespace local {

// An origin that is left out becomes a 4 x 1 column of zeros, so the grid element is not handed an
// empty matrix.
std::shared_ptr<ElementGrid> grid(QRectF rect, double step, cv::Mat_<double> origin = cv::Mat_<double>())
{
    auto g = std::make_shared<ElementGrid>();
    g->setRect(rect);
    g->setStep(step);
    g->setOrigin(origin.empty() ? cv::Mat_<double>::zeros(4, 1) : origin);
    return g;
}

// The grid's line entities of one direction ("3DGridLineY_" or "3DGridLineX_"), in child order.
QVector<Qt3DCore::QEntity *> lines(Qt3DGridEntity &g, const QString &prefix)
{
    // Looks at direct children only and keeps their order, which the tests use to turn an index
    // into a line position. The shorter prefix "3DGridLine" matches both directions.
    QVector<Qt3DCore::QEntity *> out;
    for (Qt3DCore::QNode *n : g.childNodes()) {
        auto *e = qobject_cast<Qt3DCore::QEntity *>(n);
        if (e && e->objectName().startsWith(prefix)) {
            out << e;
        }
    }
    return out;
}

// Without a Phong material the result is an invalid colour, which equals none of the expected
// ones, so the comparison fails instead of a null pointer being followed.
QColor ambient(Qt3DCore::QEntity *e)
{
    auto *m = qobject_cast<Qt3DExtras::QPhongMaterial *>(Qt3DExtrasQV::getMaterial(e));
    return m ? m->ambient() : QColor();
}

// Start and end point of a line entity's mesh.
std::array<float, 6> endPoints(Qt3DCore::QEntity *e)
{
    // A line is two points of three floats, 24 bytes in the first attribute's buffer. If the mesh
    // is absent or the size differs, the six zeros remain.
    std::array<float, 6> xyz{};
    auto *mesh = qobject_cast<Qt3DLineMesh *>(Qt3DExtrasQV::getGeometryRenderer(e));
    if (mesh && mesh->geometry()) {
        const QByteArray b = mesh->geometry()->attributes().first()->buffer()->data();
        if (b.size() == 24) {
            std::memcpy(xyz.data(), b.constData(), 24);
        }
    }
    return xyz;
}

// The sky image is a setting in the shared configuration. It is blank during a test, so no dome is
// built unless the test names a picture, and TearDown writes a path back so that the blank value
// does not reach later tests.
class Qt3DGridEntityTest : public ::testing::Test
{
protected:
    void SetUp() override { setSky(QStringLiteral("   ")); }
    void TearDown() override { setSky(QStringLiteral("./images/SkyEarth.png")); }
    static void setSky(const QString &value)
    {
        ConfigFileHandler::getInstance()->setQString(QStringLiteral("View3D_SkyDomeImage"), value);
    }
};

// Lines with an odd index are dark and those with an even index are middle grey. The line at 0 is
// bright only if its index is even.
const QColor kDark(60, 60, 60), kMiddle(100, 100, 100), kBright(180, 180, 180);

} // namespace

TEST_F(Qt3DGridEntityTest, DefaultGridLinesNamesAndGreys)
{
    Qt3DGridEntity entity;
    EXPECT_EQ(entity.objectName(), QStringLiteral("Grid"));
    entity.setGrid(grid(QRectF(-100, -100, 200, 200), 5));
    for (const QString &prefix : {QStringLiteral("3DGridLineY_"), QStringLiteral("3DGridLineX_")}) {
        SCOPED_TRACE(prefix.toStdString());
        const auto ls = lines(entity, prefix);
        // From -100 to 100 in steps of 5 there are 40 intervals and so 41 lines, both ends
        // included.
        ASSERT_EQ(ls.size(), 41);
        for (int i = 0; i < ls.size(); ++i) {
            const int at = -100 + 5 * i;
            EXPECT_EQ(ls[i]->objectName(), prefix + QString::number(at));
            // Index 20 is the line at 0 and even, so it is bright. Index 21, at 5, is dark, and
            // index 22, at 10, is middle grey.
            const QColor expected = i % 2 ? kDark : (at == 0 ? kBright : kMiddle);
            EXPECT_EQ(ambient(ls[i]), expected) << i;
            const auto p = endPoints(ls[i]);
            const bool alongY = prefix.endsWith(QStringLiteral("Y_"));
            // Y lines run along y at a fixed x, X lines along x at a fixed y. Both lie in the
            // plane z = 0.
            const std::array<float, 6> want = alongY ? std::array<float, 6>{float(at), -100, 0, float(at), 100, 0}
                                                     : std::array<float, 6>{-100, float(at), 0, 100, float(at), 0};
            EXPECT_EQ(p, want) << i;
        }
    }
    // The greys are three shared materials.
    QSet<Qt3DRender::QMaterial *> materials;
    // The set holds material pointers, so 82 lines with three entries in it prove sharing and not
    // just equal colours.
    for (auto *e : lines(entity, QStringLiteral("3DGridLine"))) {
        materials << Qt3DExtrasQV::getMaterial(e);
    }
    EXPECT_EQ(materials.size(), 3);
    EXPECT_EQ(entity.findChildren<Qt3DCore::QEntity *>(QStringLiteral("SkyDome")).size(), 0);

    // Rebuilding replaces everything.
    entity.setGrid(grid(QRectF(0, 0, 10, 10), 5));
    // 10 / 5 + 1 = 3 lines. Any left over from the 41 of the first grid would raise this count.
    EXPECT_EQ(lines(entity, QStringLiteral("3DGridLineY_")).size(), 3);
    EXPECT_EQ(entity.findChildren<Qt3DCore::QEntity *>(QStringLiteral("3DCoordSystem")).size(), 1);
}

TEST_F(Qt3DGridEntityTest, ExtentsStepsAndScale)
{
    struct Case
    {
        QRectF rect;
        double step;
        int alongY, alongX;
        float scale;
        QString zeroLineColour; // of the line named ..._0, empty when there is none
    };
    // A width of 190 with step 5 gives 39 lines, where 0 has the odd index 19 and is dark. A width
    // of 100 with step 20 puts lines at -50, -30, -10, 10, 30 and 50, so none is named 0. A width
    // of 40 with step 5 gives 9 lines, where 0 has the even index 4 and is bright.
    const Case cases[] = {
        {QRectF(-95, -95, 190, 190), 5, 39, 39, 9.5f, QStringLiteral("dark")},
        {QRectF(-150, -50, 300, 100), 10, 31, 11, 15.0f, QStringLiteral("dark")},
        {QRectF(50, 50, 100, 60), 20, 6, 4, 5.0f, QString()},
        {QRectF(50, 50, 100, 60), 10, 11, 7, 5.0f, QStringLiteral("dark")},
        {QRectF(-20, -30, 40, 60), 5, 9, 13, 3.0f, QStringLiteral("bright")},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.rect.width());
        Qt3DGridEntity entity;
        entity.setGrid(grid(c.rect, c.step));
        const auto ys = lines(entity, QStringLiteral("3DGridLineY_"));
        const auto xs = lines(entity, QStringLiteral("3DGridLineX_"));
        EXPECT_EQ(ys.size(), c.alongY);
        EXPECT_EQ(xs.size(), c.alongX);
        // Centred on the entity's origin whatever the rectangle's position.
        const auto first = endPoints(ys.first());
        // The rectangle from (50, 50) with size 100 x 60 therefore starts at (-50, -30), not at
        // its own corner.
        EXPECT_FLOAT_EQ(first[0], float(-c.rect.width() / 2));
        EXPECT_FLOAT_EQ(first[1], float(-c.rect.height() / 2));
        EXPECT_FLOAT_EQ(endPoints(ys.last())[0], float(c.rect.width() / 2));

        auto *zero = entity.findChild<Qt3DCore::QEntity *>(QStringLiteral("3DGridLineY_0"));
        if (c.zeroLineColour.isEmpty()) {
            EXPECT_EQ(zero, nullptr);
        } else {
            ASSERT_NE(zero, nullptr);
            EXPECT_EQ(ambient(zero), c.zeroLineColour == QStringLiteral("dark") ? kDark : kBright);
        }

        auto *axes = entity.findChild<Qt3DCore::QEntity *>(QStringLiteral("3DCoordSystem"));
        ASSERT_NE(axes, nullptr);
        Qt3DCore::QTransform *t = Qt3DExtrasQV::getTransform(axes);
        ASSERT_NE(t, nullptr);
        // The axes grow with the longer side, one twentieth of it: 190 gives 9.5, and 40 x 60
        // gives 3.
        EXPECT_FLOAT_EQ(t->scale(), c.scale);
    }
}

TEST_F(Qt3DGridEntityTest, StepsThatWouldNeverEndOrFloodTheSceneAreBounded)
{
    struct Case
    {
        double step;
        double extent;
        int maxLines;
        double widenedStep;
        const char *log;
    };
    // Adding a step of zero, a negative one or NaN would never reach the far edge, so these must
    // give no lines. A step of 0.001 over 10000 would mean ten million lines. A step of 9.991 fits
    // 1000 times and gives 1001 lines, while 9.990 would fit 1001 times and give one too many.
    const Case cases[] = {
        {0.0, 200, 0, 0, "no grid lines"},
        {-5.0, 200, 0, 0, "no grid lines"},
        {std::nan(""), 200, 0, 0, "no grid lines"},
        // The smallest multiple of 0.001 giving at most 1001 lines over 10 km.
        {0.001, 10000, Qt3DGridEntity::kMaxLinesPerDirection, 9.991, "widened"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.step);
        kvtest::LogCapture log;
        Qt3DGridEntity entity;
        entity.setGrid(grid(QRectF(0, 0, c.extent, c.extent), c.step));
        const auto ys = lines(entity, QStringLiteral("3DGridLineY_"));
        EXPECT_LE(ys.size(), c.maxLines);
        EXPECT_EQ(lines(entity, QStringLiteral("3DGridLineX_")).size(), ys.size());
        // The first two lines are read only in the widened case, as the other cases have none.
        if (c.maxLines > 0) {
            EXPECT_EQ(ys.size(), c.maxLines);
            // Near -5000 neighbouring floats are about 0.0005 apart, so the difference of two end
            // points cannot be compared more closely than this tolerance.
            const double widened = double(endPoints(ys[1])[0]) - double(endPoints(ys[0])[0]);
            EXPECT_NEAR(widened, c.widenedStep, 1e-3);
        }
        EXPECT_TRUE(log.contains(QLatin1String(c.log)));
        // Grid and axes are still there.
        EXPECT_NE(entity.findChild<Qt3DCore::QEntity *>(QStringLiteral("3DCoordSystem")), nullptr);
    }
}

// This suite has its own name because googletest does not allow TEST and TEST_F to share one. The
// fixture is not needed, as no grid is set and the sky setting plays no part.
TEST(Qt3DGridEntity, CoordinateSystemArrowsAndTruncatedLabels)
{
    // The coordinate system is created without a parent here, so the test owns it and deletes it
    // through the pointer. The labels cut towards zero: -10.7 becomes -10, where rounding down
    // would give -11.
    std::unique_ptr<Qt3DCore::QEntity> axes(
        Qt3DGridEntity::createCoordSystem((cv::Mat_<double>(4, 1) << 812.9, -10.7, 3.2, 1)));
    EXPECT_EQ(axes->objectName(), QStringLiteral("3DCoordSystem"));
    QStringList texts;
    for (auto *mesh : axes->findChildren<Qt3DExtras::QExtrudedTextMesh *>()) {
        texts << mesh->text();
    }
    // Sorting makes the comparison independent of the order in which the meshes are found.
    texts.sort();
    EXPECT_EQ(texts, (QStringList{QStringLiteral("X 812"), QStringLiteral("Y -10"), QStringLiteral("Z 3")}));

    // X blue, turned onto +x; its arrow parts are named.
    auto *x = axes->findChild<Qt3DCore::QEntity *>(QStringLiteral("Axis X"));
    ASSERT_NE(x, nullptr);
    ASSERT_NE(axes->findChild<Qt3DCore::QEntity *>(QStringLiteral("Axis XL")), nullptr);
    auto *tip = axes->findChild<Qt3DCore::QEntity *>(QStringLiteral("Axis XC"));
    ASSERT_NE(tip, nullptr);
    EXPECT_EQ(ambient(tip), QColor(0, 0, 255));
    // The ancestors' matrix times the part's own matrix takes the part's local origin into the
    // space of the whole system. The tip must end up one unit along x, which shows that the group
    // has been turned.
    const QVector3D tipWorld =
        (Qt3DExtrasQV::getAncestorMatrix(tip) * Qt3DExtrasQV::getTransform(tip)->matrix()).map(QVector3D());
    EXPECT_NEAR(tipWorld.x(), 1.0, 1e-5);
    EXPECT_NEAR(tipWorld.y(), 0.0, 1e-5);

    // The groups in order X, Y, Z; Z red and turned onto +z.
    QVector<Qt3DCore::QEntity *> groups;
    // Child nodes can also be components such as transforms, so the cast keeps just the entities.
    for (Qt3DCore::QNode *n : axes->childNodes()) {
        if (auto *e = qobject_cast<Qt3DCore::QEntity *>(n)) {
            groups << e;
        }
    }
    ASSERT_EQ(groups.size(), 3);
    EXPECT_EQ(groups[0], x);
    QVector<Qt3DCore::QEntity *> zParts;
    // The Z parts are found by their red ambient colour instead of by name. Two are expected, and
    // the second is the one that has to sit at z = 1.
    for (Qt3DCore::QNode *n : groups[2]->childNodes()) {
        if (auto *e = qobject_cast<Qt3DCore::QEntity *>(n); e && Qt3DExtrasQV::getMaterial(e)
                                                              && ambient(e) == QColor(255, 0, 0)) {
            zParts << e;
        }
    }
    ASSERT_EQ(zParts.size(), 2);
    const QVector3D zTip =
        (Qt3DExtrasQV::getAncestorMatrix(zParts[1]) * Qt3DExtrasQV::getTransform(zParts[1])->matrix())
            .map(QVector3D());
    EXPECT_NEAR(zTip.z(), 1.0, 1e-5);

    // Labels sit just beyond the tips, scaled down.
    for (auto *mesh : axes->findChildren<Qt3DExtras::QExtrudedTextMesh *>()) {
        // The mesh is a component whose parent node is the label entity, and that entity carries
        // the transform to check.
        auto *label = qobject_cast<Qt3DCore::QEntity *>(mesh->parentNode());
        Qt3DCore::QTransform *t = Qt3DExtrasQV::getTransform(label);
        EXPECT_FLOAT_EQ(t->scale(), 0.8249191641807556f * 0.1f);
        // The position is relative to the label's axis group, which is why one value serves all
        // three labels although the axes point in different directions. 1.1 is a tenth beyond the
        // tip at 1.
        EXPECT_EQ(t->translation(), QVector3D(0, 1.1f, 0));
    }

    // An empty origin has no coordinates to show, so no label is made.
    std::unique_ptr<Qt3DCore::QEntity> bare(Qt3DGridEntity::createCoordSystem(cv::Mat_<double>()));
    EXPECT_TRUE(bare->findChildren<Qt3DExtras::QExtrudedTextMesh *>().isEmpty());
}

TEST_F(Qt3DGridEntityTest, SkyDomeFromTheConfiguredImage)
{
    const QString dir = kvtest::makeTempDir(QStringLiteral("sky"));
    QImage picture(64, 32, QImage::Format_RGB32);
    picture.fill(QColor(20, 40, 200));
    ASSERT_TRUE(QDir().mkpath(dir + QStringLiteral("/images")));
    ASSERT_TRUE(picture.save(dir + QStringLiteral("/images/Sky.png")));

    // Blank setting: no dome and no attempt.
    {
        kvtest::LogCapture log;
        Qt3DGridEntity entity;
        entity.setGrid(grid(QRectF(0, 0, 20, 20), 5));
        EXPECT_FALSE(log.contains(QStringLiteral("Create Sky Dome: ")));
        EXPECT_EQ(entity.findChild<Qt3DCore::QEntity *>(QStringLiteral("SkyDome")), nullptr);
    }
    // A missing file: logged, no dome, grid and axes stay.
    {
        setSky(dir + QStringLiteral("/images/none.png"));
        kvtest::LogCapture log;
        Qt3DGridEntity entity;
        entity.setGrid(grid(QRectF(0, 0, 20, 20), 5));
        EXPECT_TRUE(log.contains(QStringLiteral("Create Sky Dome: ")));
        EXPECT_EQ(entity.findChild<Qt3DCore::QEntity *>(QStringLiteral("SkyDome")), nullptr);
        // 20 / 5 + 1 = 5 lines: the failed dome must not keep the rest of the grid from being
        // built.
        EXPECT_EQ(lines(entity, QStringLiteral("3DGridLineY_")).size(), 5);
    }
    // A relative path, found in the working folder.
    const QString previous = QDir::currentPath();
    // The working folder belongs to the whole process. It is changed just for building the grid
    // and set back before the next assertion, since a failing ASSERT leaves the test at once and
    // would strand later tests in the temporary folder.
    ASSERT_TRUE(QDir::setCurrent(dir));
    // The blanks around the path must be trimmed, or the file would not be found.
    setSky(QStringLiteral(" ./images/Sky.png "));
    Qt3DGridEntity entity;
    entity.setGrid(grid(QRectF(0, 0, 20, 20), 5));
    QDir::setCurrent(previous);
    auto *sky = entity.findChild<Qt3DCore::QEntity *>(QStringLiteral("SkyDome"));
    ASSERT_NE(sky, nullptr);
    auto *material = qobject_cast<Qt3DExtras::QDiffuseMapMaterial *>(Qt3DExtrasQV::getMaterial(sky));
    ASSERT_NE(material, nullptr);
    EXPECT_EQ(material->ambient(), QColor(Qt::white));
    ASSERT_EQ(material->diffuse()->textureImages().size(), 1);
    EXPECT_NE(qobject_cast<Qt3DImageTexture *>(material->diffuse()->textureImages().first()), nullptr);
    // The dome is looked at from inside, where back-face culling would hide it. Each render pass
    // of each technique therefore needs a state that turns culling off.
    for (Qt3DRender::QTechnique *tq : material->effect()->techniques()) {
        for (Qt3DRender::QRenderPass *p : tq->renderPasses()) {
            bool cullNone = false;
            for (Qt3DRender::QRenderState *s : p->renderStates()) {
                auto *cull = qobject_cast<Qt3DRender::QCullFace *>(s);
                cullNone |= cull && cull->mode() == Qt3DRender::QCullFace::NoCulling;
            }
            EXPECT_TRUE(cullNone);
        }
    }
    Qt3DCore::QTransform *t = Qt3DExtrasQV::getTransform(sky);
    ASSERT_NE(t, nullptr);
    EXPECT_EQ(t->scale(), 5000.0f);
    // The grid lies in the plane z = 0, whereas Qt's sphere mesh has its poles on the y axis. A
    // quarter turn about x brings the poles onto the z axis.
    EXPECT_NEAR(t->rotationX(), -90.0f, 1e-3);
    EXPECT_NE(qobject_cast<Qt3DExtras::QSphereMesh *>(Qt3DExtrasQV::getGeometryRenderer(sky)), nullptr);
}

TEST(Qt3DGridEntity, EnableChangeIsOnlyLogged)
{
    Qt3DGridEntity entity;
    kvtest::LogCapture log(kvtest::LogCapture::Simplify);
    entity.setEnabled(false);
    // The whole line is compared, spelling included, so the expected text has to change together
    // with the logged message.
    EXPECT_TRUE(log.lines().contains(QStringLiteral("Gris Visibility: false false")));
    EXPECT_FALSE(entity.isEnabled());
}

} // namespace kvt_qt3d_Qt3DGridEntityTest

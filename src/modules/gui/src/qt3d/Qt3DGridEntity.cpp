/*
 * Builds the nodes below a grid entity: axis arrows, sky sphere and grid lines. setGrid first
 * deletes what an earlier call made, then adds the arrows, the dome and finally the lines, so a
 * step that allows no lines still leaves the other two. Arrows, dome and line entities are
 * assembled without a parent and attached when complete. Materials come from object buffers
 * parented inside the same subtree, so the next rebuild frees them together with the entities that
 * use them.
 */
#include "qt3d/Qt3DGridEntity.h"

#include "config/ConfigFileHandler.h"
#include "elements/ElementGrid.h"
#include "qt3d/Qt3DImageTexture.h"
#include "qt3d/Qt3DLineMesh.h"
#include "qt3d/Qt3DObjects.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QImage>
#include <Qt3DCore/QTransform>
#include <Qt3DExtras/QConeMesh>
#include <Qt3DExtras/QCylinderMesh>
#include <Qt3DExtras/QDiffuseMapMaterial>
#include <Qt3DExtras/QSphereMesh>
#include <Qt3DRender/QAbstractTexture>
#include <Qt3DRender/QCullFace>
#include <Qt3DRender/QMaterial>

#include <cmath>

namespace {

// Line colours: every second line is dark, the ones between are middle, or bright where they lie
// exactly on 0.
const QColor kDark(60, 60, 60, 255);
const QColor kMiddle(100, 100, 100, 255);
const QColor kBright(180, 180, 180, 255);
// The dome uses a sphere mesh of radius 1, so this radius serves directly as its scale.
constexpr float kSkyRadius = 5000.0f;

// Integer part of a coordinate, truncated towards zero, for the labels.
QString truncated(double v)
{
    // Casting NaN, an infinity or a value beyond the 64-bit range to an integer is undefined, so
    // such values are printed as they are.
    if (!std::isfinite(v) || std::fabs(v) > 9.0e18) {
        return QString::number(v);
    }
    // Going through an integer also drops the sign of a truncated zero: -3.7 gives "-3", -0.4
    // gives "0".
    return QString::number(static_cast<qlonglong>(std::trunc(v)));
}

// A relative sky image is looked up in the working folder, then beside the program.
QString resolveSkyImage(const QString &path)
{
    // Absolute paths are returned unchecked; createSkyDome tests whether the file exists.
    if (QFileInfo(path).isAbsolute()) {
        return path;
    }
    const QString inWorkingFolder = QDir::current().absoluteFilePath(path);
    if (QFileInfo::exists(inWorkingFolder)) {
        return inWorkingFolder;
    }
    const QString besideProgram = QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(path);
    // With no file in either folder the working folder path is returned, so that is the one
    // createSkyDome logs before it gives up.
    return QFileInfo::exists(besideProgram) ? besideProgram : inWorkingFolder;
}

// Step between lines so that no direction gets more than the maximum number
// of lines; 0 when no lines can be drawn.
double lineStep(double step, double width, double height)
{
    // The longer side decides, so both directions get the same step and the cells stay square.
    const double extent = std::max(width, height);
    // Written as a negated comparison so that a NaN step, which compares false with everything, is
    // refused too.
    if (!(step > 0.0) || !std::isfinite(step) || !std::isfinite(extent) || extent < 0.0) {
        qDebug() << "Qt3DGridEntity::setGrid"
                 << "no grid lines for step" << step << "and extent" << width << height;
        return 0.0;
    }
    // Lines stand on both edges, hence the extra one: extent 10 with step 1 needs 11 lines.
    const double lines = std::floor(extent / step) + 1.0;
    if (lines <= Qt3DGridEntity::kMaxLinesPerDirection) {
        return step;
    }
    // The smallest multiple of the step that fits.
    const double factor = std::floor(extent / (Qt3DGridEntity::kMaxLinesPerDirection * step)) + 1.0;
    // Example: extent 5000 and step 1 would need 5001 lines; the factor is floor(5000 / 1001) + 1
    // = 5, and step 5 gives exactly 1001.
    qDebug() << "Qt3DGridEntity::setGrid"
             << "step" << step << "widened to" << factor * step << "for at most"
             << Qt3DGridEntity::kMaxLinesPerDirection << "lines";
    return factor * step;
}

// Makes one arrow pointing along +y from its origin. Shaft and tip carry their own transforms,
// which leaves the group free to take the one that turns the whole arrow. The group has no parent
// yet, so the caller has to attach it. An empty name leaves all three entities unnamed.
Qt3DCore::QEntity *axisGroup(Qt3DRender::QMaterial *material, Qt3DExtras::QCylinderMesh *cylinder,
                             Qt3DExtras::QConeMesh *cone, const QString &name)
{
    auto *group = new Qt3DCore::QEntity();
    auto *shaft = new Qt3DCore::QEntity(group);
    auto *shaftTransform = new Qt3DCore::QTransform(shaft);
    // The cylinder is centred on its own origin; half its length upwards makes it run from y = 0
    // to y = 1.
    shaftTransform->setTranslation(QVector3D(0, 0.5f, 0));
    shaft->addComponent(cylinder);
    shaft->addComponent(material);
    shaft->addComponent(shaftTransform);
    auto *tip = new Qt3DCore::QEntity(group);
    auto *tipTransform = new Qt3DCore::QTransform(tip);
    tipTransform->setTranslation(QVector3D(0, 1.0f, 0));
    tip->addComponent(cone);
    tip->addComponent(material);
    tip->addComponent(tipTransform);
    if (!name.isEmpty()) {
        group->setObjectName(name);
        shaft->setObjectName(name + QStringLiteral("L"));
        tip->setObjectName(name + QStringLiteral("C"));
    }
    return group;
}

} // namespace

// The entity stays without children until setGrid is called.
Qt3DGridEntity::Qt3DGridEntity(Qt3DCore::QNode *parent) : QEntity(parent)
{
    setObjectName(QStringLiteral("Grid"));
    connect(this, &QEntity::enabledChanged, this, &Qt3DGridEntity::onEnableChange);
}

// Only logs the change; showing and hiding is done by Qt3D through the enabled property itself.
void Qt3DGridEntity::onEnableChange(bool enabled)
{
    qDebug() << "Gris Visibility: " << isEnabled() << enabled;
}

// A null grid just clears the entity.
void Qt3DGridEntity::setGrid(std::shared_ptr<ElementGrid> grid)
{
    // The list is a copy, so deleting nodes does not disturb the loop. It holds direct children
    // only, so no deleted node takes a later entry with it.
    const auto children = childNodes();
    for (Qt3DCore::QNode *child : children) {
        delete child;
    }
    if (!grid) {
        return;
    }
    // Copies of a cv::Mat share their data; the clone detaches the origin from the grid element.
    const cv::Mat_<double> origin = grid->getOrigin().clone();
    const QRectF rect = grid->getRect();
    const double w = rect.width();
    const double h = rect.height();

    Qt3DCore::QEntity *coordSystem = createCoordSystem(origin);
    auto *scale = new Qt3DCore::QTransform(coordSystem);
    // Arrows of unit length become a twentieth of the longer side: a 100 by 40 grid gets arrows 5
    // long. The labels hang below the same root and grow with them.
    scale->setScale(static_cast<float>((h > w ? h : w) / 20.0));
    coordSystem->addComponent(scale);
    coordSystem->setParent(this);

    const QString sky = ConfigFileHandler::getInstance()
                            ->getQString(QStringLiteral("View3D_SkyDomeImage"), QStringLiteral("./images/SkyEarth.png"))
                            .trimmed();
    // A setting that is empty after trimming means no sky; an image that cannot be used is skipped
    // as well, and the grid is built without a dome.
    if (!sky.isEmpty()) {
        if (Qt3DCore::QEntity *dome = createSkyDome(resolveSkyImage(sky), cv::Mat_<double>::zeros(3, 1))) {
            dome->setParent(this);
        }
    }

    auto *buffer = new Qt3DExtrasQV::Qt3DObjectBuffer();
    buffer->setParent(this);
    // The invalid diffuse colour makes getPhongMaterial use the ambient colour for both.
    Qt3DRender::QMaterial *dark = buffer->getPhongMaterial(kDark, QColor(), 0.0f);
    Qt3DRender::QMaterial *middle = buffer->getPhongMaterial(kMiddle, QColor(), 0.0f);
    Qt3DRender::QMaterial *bright = buffer->getPhongMaterial(kBright, QColor(), 0.0f);

    const double step = lineStep(grid->getStep(), w, h);
    // Arrows and dome are already attached here and stay.
    if (step <= 0.0) {
        return;
    }
    auto addLine = [&](const QString &name, int counter, double at, cv::Mat_<double> from, cv::Mat_<double> to) {
        auto *mesh = new Qt3DLineMesh(this);
        mesh->setLine(from, to);
        auto *line = new Qt3DCore::QEntity();
        line->setObjectName(name);
        line->addComponent(mesh);
        // Parity is tested before the position. With width 20 and step 1, x = 0 is reached at i =
        // 10, which is even, so that line is bright.
        line->addComponent(counter % 2 == 1 ? dark : (at == 0.0 ? bright : middle));
        line->setParent(this);
    };
    // Positions accumulate by adding the step, so whether a line falls
    // exactly on 0 or on the far edge depends on the step's representation.
    int i = 0;
    // Lines of constant x run along y, hence the Y in their names. The counter limit bounds the
    // loop whatever rounding does to the accumulated position.
    for (double x = -w / 2.0; x <= w / 2.0 && i < kMaxLinesPerDirection; x += step, ++i) {
        addLine(QStringLiteral("3DGridLineY_%1").arg(x), i, x, (cv::Mat_<double>(3, 1) << x, -h / 2.0, 0.0),
                (cv::Mat_<double>(3, 1) << x, h / 2.0, 0.0));
    }
    // The count restarts so that the colours alternate from the lower edge in this direction too.
    i = 0;
    for (double y = -h / 2.0; y <= h / 2.0 && i < kMaxLinesPerDirection; y += step, ++i) {
        addLine(QStringLiteral("3DGridLineX_%1").arg(y), i, y, (cv::Mat_<double>(3, 1) << -w / 2.0, y, 0.0),
                (cv::Mat_<double>(3, 1) << w / 2.0, y, 0.0));
    }
}

// The returned root has no parent and no transform of its own: the caller attaches it and may add
// a scale, as setGrid does.
Qt3DCore::QEntity *Qt3DGridEntity::createCoordSystem(cv::Mat_<double> origin)
{
    auto *root = new Qt3DCore::QEntity();
    root->setObjectName(QStringLiteral("3DCoordSystem"));
    auto *buffer = new Qt3DExtrasQV::Qt3DObjectBuffer();
    buffer->setParent(root);
    Qt3DRender::QMaterial *blue = buffer->getPhongMaterial(QColor(0, 0, 255, 255), QColor(), 0.0f);
    Qt3DRender::QMaterial *green = buffer->getPhongMaterial(QColor(0, 255, 0, 255), QColor(), 0.0f);
    Qt3DRender::QMaterial *red = buffer->getPhongMaterial(QColor(255, 0, 0, 255), QColor(), 0.0f);

    // One cone and one cylinder serve all three arrows, so they belong to the root and not to a
    // single arrow.
    auto *cone = new Qt3DExtras::QConeMesh(root);
    cone->setBottomRadius(0.02f);
    cone->setTopRadius(0.0f);
    cone->setLength(0.06f);
    cone->setRings(4);
    cone->setSlices(10);
    cone->setHasBottomEndcap(true);
    cone->setHasTopEndcap(true);
    cone->setShareable(true);
    auto *cylinder = new Qt3DExtras::QCylinderMesh(root);
    cylinder->setRadius(0.01f);
    cylinder->setLength(1.0f);
    cylinder->setShareable(true);

    // The meshes run along y: X is turned onto +x, Z onto +z.
    Qt3DCore::QEntity *xAxis = axisGroup(blue, cylinder, cone, QStringLiteral("Axis X"));
    auto *xTurn = new Qt3DCore::QTransform(xAxis);
    xTurn->setRotationZ(-90.0f);
    xAxis->addComponent(xTurn);
    Qt3DCore::QEntity *yAxis = axisGroup(green, cylinder, cone, QString());
    Qt3DCore::QEntity *zAxis = axisGroup(red, cylinder, cone, QString());
    auto *zTurn = new Qt3DCore::QTransform(zAxis);
    zTurn->setRotationX(90.0f);
    zAxis->addComponent(zTurn);

    if (!origin.empty() && origin.total() > 0) {
        const QString texts[3] = {QStringLiteral("X %1"), QStringLiteral("Y %1"), QStringLiteral("Z %1")};
        Qt3DCore::QEntity *groups[3] = {xAxis, yAxis, zAxis};
        QFont font(QStringLiteral("Arial"), 24);
        for (int k = 0; k < 3; ++k) {
            // An origin with fewer than three elements counts as 0 in the rest.
            const double value = k < static_cast<int>(origin.total()) ? origin(k) : 0.0;
            Qt3DCore::QEntity *label = Qt3DExtrasQV::createTextEntity(texts[k].arg(truncated(value)), Qt::white,
                                                                      nullptr, cv::Mat_<double>(), 0x84, font);
            if (Qt3DCore::QTransform *t = Qt3DExtrasQV::getTransform(label)) {
                // Scale and offset act in the arrow's own frame, before its turn: the X label ends
                // up at x = 1.1, just beyond the tip at 1.
                t->setScale(t->scale() * 0.1f);
                t->setTranslation(t->translation() + QVector3D(0, 1.1f, 0));
            }
            label->setParent(groups[k]);
        }
    }
    for (Qt3DCore::QEntity *group : {xAxis, yAxis, zAxis}) {
        group->setParent(root);
    }
    return root;
}

// The returned entity has no parent. A file that exists but cannot be decoded also gives null.
Qt3DCore::QEntity *Qt3DGridEntity::createSkyDome(QString imagePath, cv::Mat_<double> centre)
{
    const bool exists = QFileInfo::exists(imagePath);
    qDebug() << "Create Sky Dome: " << imagePath << exists;
    if (!exists) {
        return nullptr;
    }
    const QImage image(imagePath);
    if (image.isNull()) {
        return nullptr;
    }
    auto *sky = new Qt3DCore::QEntity();
    sky->setObjectName(QStringLiteral("SkyDome"));
    auto *buffer = new Qt3DExtrasQV::Qt3DObjectBuffer();
    buffer->setParent(sky);

    auto *material = new Qt3DExtras::QDiffuseMapMaterial(sky);
    material->setAmbient(Qt::white);
    // The texture takes over the image node, which is created without a parent.
    material->diffuse()->addTextureImage(new Qt3DImageTexture(image.copy()));
    // Qt3D drops back faces by default, and from inside the sphere all its faces are back faces.
    auto *cullFace = new Qt3DRender::QCullFace();
    cullFace->setObjectName(QStringLiteral("cullface"));
    cullFace->setMode(Qt3DRender::QCullFace::NoCulling);
    // The sphere is seen from inside.
    Qt3DExtrasQV::AddRenderState(material, cullFace, false);

    auto *transform = new Qt3DCore::QTransform(sky);
    transform->setScale(kSkyRadius);
    // Elements the centre lacks count as 0, so an empty matrix puts the dome at the origin.
    auto at = [&centre](int i) { return i < static_cast<int>(centre.total()) ? static_cast<float>(centre(i)) : 0.0f; };
    transform->setTranslation(QVector3D(at(0), at(1), at(2)));
    // Turns the sphere's y axis onto -z, perpendicular to the grid plane.
    transform->setRotationX(-90.0f);

    sky->addComponent(buffer->getUnitSphere());
    sky->addComponent(material);
    sky->addComponent(transform);
    return sky;
}

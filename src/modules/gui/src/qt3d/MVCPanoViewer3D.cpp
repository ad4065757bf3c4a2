#include "qt3d/MVCPanoViewer3D.h"

#include "ProjectManager.h"
#include "controller/MVCController2d.h"
#include "MainWindowServices.h"
#include "mdi/QCustomMdiSubWindow.h"
#include "messages/StandardMessages.h"
#include "mvc/MVCControllerBase.h"
#include "mvc/MVCModelBase.h"
#include "mvc/ProjectAccess.h"
#include "overlay/QControlOverlay.h"
#include "overlay/QVisibilityEditor.h"
#include "qt3d/PanoSphereGrid.h"
#include "qt3d/Qt3DAdvancedWindow.h"
#include "qt3d/Qt3DImageTexture.h"
#include "qt3d/Qt3DLineMesh.h"
#include "qt3d/Qt3DObjects.h"
#include "qt3d/Qt3dCameraController.h"
#include "qt3d/ViewerLabels.h"
#include "strategies/HPStrategy.h"
#include "controller/Strategy.h"
#include "viewer2d/PanoramaSwitch.h"
#include "viewer2d/ScanBackgroundLoader.h"

#include "index/ZRDx.h"
#include "cache/CImgCache.h"
#include "cache/CImgCacheFactory.h"
#include "config/ConfigFileHandler.h"
#include "config/colorSetting.h"
#include "defs/ElementTypes.h"
#include "defs/EnumTexts.h"
#include "defs/Units.h"
#include "elements/ElementFactory.h"
#include "elements/ElementFeature.h"
#include "elements/ElementScan.h"
#include "elements/annotation/ElementDist.h"
#include "elements/annotation/ElementHeightPoint.h"
#include "geometry/Motions.h"
#include "io/ImageFiles.h"
#include "matrix/MatPolar.h"
#include "matrix/MatPrint.h"
#include "util/Timing.h"

#include <QComboBox>
#include <QCursor>
#include <QDebug>
#include <QKeyEvent>
#include <QLocale>
#include <QPushButton>
#include <Qt3DCore/QEntity>
#include <Qt3DCore/QTransform>
#include <Qt3DExtras/QDiffuseMapMaterial>
#include <Qt3DExtras/QSphereMesh>
#include <Qt3DRender/QCamera>
#include <Qt3DRender/QCullFace>
#include <Qt3DRender/QObjectPicker>
#include <Qt3DRender/QPickEvent>
#include <Qt3DRender/QTexture>
#include <QtMath>

#include <opencv2/imgproc.hpp>

#include <cmath>

namespace {

// Sheet bits of the scan's panorama that the view reads.
constexpr quint64 kSheetReflectance = 0x100000;
constexpr quint64 kSheetColor = 0x200000;
constexpr quint64 kSheetPoints = 0x1000000;
// Data type of colour in the scan index.
constexpr int kIndexColor = 7;

const char *const kSphereName = "PanoSphereEntity";
// Marker radius per metre of distance of the sphere and point features
// (about 2.3 and 0.6 degrees seen from the scanner).
constexpr double kSphereFeatureAngle = 0.04;
constexpr double kPointFeatureAngle = 0.01;

// Colours of the view's colour set: the highlight (selected height points,
// scan names), the features and the selected features; the panorama fill.
QColor highlightColor(const colorSetting *set)
{
    return set && set->styleColor17.isValid() ? set->styleColor17 : QColor(255, 0, 0);
}
QColor featureColor(const colorSetting *set)
{
    return set ? set->styleColor34 : QColor(255, 0, 0, 64);
}
QColor selectedFeatureColor(const colorSetting *set)
{
    return set ? set->styleColor35 : QColor(0, 0, 255, 64);
}

QColor opaque(QColor color)
{
    if (color.isValid()) {
        color.setAlpha(255);
    }
    return color;
}

cv::Mat_<double> scanMotionOrIdentity(const std::shared_ptr<ElementScan> &scan)
{
    cv::Mat_<double> m = scan ? scan->getMotion() : cv::Mat_<double>();
    if (m.rows != 4 || m.cols != 4) {
        return cv::Mat_<double>::eye(4, 4);
    }
    return m;
}

cv::Mat_<double> translationOf(const cv::Mat_<double> &m)
{
    return (cv::Mat_<double>(3, 1) << m(0, 3), m(1, 3), m(2, 3));
}

// Rows 0 to 2 of a point (3x1 or 4x1, row or column); empty when shorter.
cv::Mat_<double> xyzOf(const cv::Mat_<double> &p)
{
    if (p.total() < 3) {
        return cv::Mat_<double>();
    }
    const double *d = reinterpret_cast<const double *>(p.data);
    if (!p.isContinuous()) {
        return (cv::Mat_<double>(3, 1) << p(0), p(1), p(2));
    }
    return (cv::Mat_<double>(3, 1) << d[0], d[1], d[2]);
}

MVCController2d *controller2d()
{
    return ProjectManager::getInstance()->getMVCController2d();
}

} // namespace

MVCPanoViewer3D::MVCPanoViewer3D(QWidget *parent)
    : Qt3DViewerBase(parent)
    , MVCViewBase()
    , QFullScreenAdapter(this)
{
    setViewType(WTYPE_3DPANO);
    setWindowTitle(tr("Pano 3D View"));

    // A private copy: the markers' colours must not reach other views.
    std::shared_ptr<colorSetting> shared = config()->getColorSetting(true);
    colors = shared ? std::make_shared<colorSetting>(*shared) : std::make_shared<colorSetting>();

    overlay = new QControlOverlay(this, 10);
    overlay->sheetBox->addItem(QIcon(), tr("Reflectivity"), QVariant());
    overlay->sheetBox->addItem(QIcon(), tr("Color"), QVariant());
    connect(overlay->sheetButton, &QPushButton::pressed, this, &MVCPanoViewer3D::onOverlayButton);
    connect(overlay->sheetBox, QOverload<int>::of(&QComboBox::currentIndexChanged), this,
            &MVCPanoViewer3D::onSheetChanged);
    // Queued: the handler may close this view, which owns the button.
    connect(overlay->planarButton, &QPushButton::pressed, this, &MVCPanoViewer3D::onOverlayButton,
            Qt::QueuedConnection);

    // The sphere is lit by its own texture only.
    if (lightEntity) {
        lightEntity->setParent(static_cast<Qt3DCore::QNode *>(nullptr));
        delete lightEntity;
        lightEntity = nullptr;
    }

    auto *camera = new QPanoCameraController(rootEntity);
    camera->setCamera(getCamera());
    camera->setLookSpeed(100);
    cameraController = camera;
    connect(camera, &QCamera3DViewController::cameraChanged, this, &MVCPanoViewer3D::updateViewInfo);

    homeView(HOME_ALL);
    window->installEventFilter(this);

    backgroundLoader = std::make_shared<ScanBackgroundLoader>();
    backgroundLoader->setImageCache(CImgCacheFactory::getInstance()->createCache());
    connect(backgroundLoader.get(), &ScanBackgroundLoader::finished, this, &MVCPanoViewer3D::onBackgroundLoaded,
            Qt::QueuedConnection);
}

MVCPanoViewer3D::~MVCPanoViewer3D()
{
    if (overlay && overlay->planarButton) {
        disconnect(overlay->planarButton, nullptr, this, nullptr);
    }
    if (cameraController) {
        disconnect(cameraController, nullptr, this, nullptr);
    }
    window->removeEventFilter(this);
    // Blocked, not disconnected: QWidget still emits destroyed().
    blockSignals(true);
    clearViewBase();
    if (backgroundLoader) {
        disconnect(backgroundLoader.get(), nullptr, this, nullptr);
    }
    settleCreatedElements();
    backgroundLoader.reset();
}

// What the view made lasts as long as the view: distances and height points
// go, multiviewable height points move to the plan layout.
void MVCPanoViewer3D::settleCreatedElements()
{
    std::shared_ptr<ElementScan> scan = shownScan();
    MVCControllerBase *c = getController();
    MVCModelBase *m = c ? c->getModel() : nullptr;
    if (!scan || !m) {
        return;
    }
    const QList<std::shared_ptr<Element>> points = scan->getChildren(qvdefs::TYPE_HEIGHTPOINT, false);
    c->clearSelection();
    std::shared_ptr<Element> layout = ProjectManager::getInstance()->getStandardLayout(1);
    auto *plan = dynamic_cast<ElementViewAble *>(layout.get());
    for (const std::shared_ptr<Element> &point : points) {
        if (point->getFlags() & Element::MULTIVIEWABLE) {
            if (!plan) {
                // Without a plan layout the point stays with its scan.
                qDebug().noquote() << "MVCPanoViewer3D: no standard plan layout; height point" << point->getName()
                                   << "stays on its scan";
                continue;
            }
            scan->removeChild(point);
            point->setProjection(plan->getViewProjection());
            point->setLivesProjM(plan->getViewMatrix());
            layout->addChild(point);
        } else {
            m->removeElement(point, nullptr, true);
        }
    }
    for (const std::shared_ptr<Element> &dist : scan->getChildren(qvdefs::TYPE_DIST, false)) {
        m->removeElement(dist, nullptr, true);
    }
}

std::shared_ptr<ScanBackgroundLoader> MVCPanoViewer3D::getBackgroundLoader() const
{
    return backgroundLoader;
}

void MVCPanoViewer3D::setBackgroundLoader(std::shared_ptr<ScanBackgroundLoader> loader)
{
    backgroundLoader = std::move(loader);
}

std::shared_ptr<ElementScan> MVCPanoViewer3D::shownScan()
{
    return std::dynamic_pointer_cast<ElementScan>(getBaseElement());
}

// ------------------------------------------------------------ loading

bool MVCPanoViewer3D::openScan(std::shared_ptr<ElementScan> scan)
{
    setBaseElement(scan);
    if (!scan || !backgroundLoader) {
        return true;
    }
    backgroundLoader->wait();
    backgroundLoader->switchToScan(scan);
    quint64 sheets = kSheetReflectance | kSheetPoints;
    std::shared_ptr<zrd::ZRDx> index = ProjectManager::getInstance()->getScanIndex();
    if (!index) {
        index = scan->getZRDx();
    }
    if (index && index->hasDataType(scan->getScanID(), kIndexColor)) {
        sheets |= kSheetColor;
    }
    backgroundLoader->setSheets(sheets);
    backgroundLoader->start(QThread::InheritPriority);
    return true;
}

void MVCPanoViewer3D::onBackgroundLoaded()
{
    if (!backgroundLoader) {
        return;
    }
    // finished() is the run's last action; the thread ends right after.
    backgroundLoader->wait();
    std::shared_ptr<ElementScan> scan = backgroundLoader->getScan();
    setBaseElement(scan);
    std::shared_ptr<CImgCache> cache = backgroundLoader->getImageCache();
    if (!scan || !cache) {
        return;
    }
    const int a = panosphere::gridColumns(scan->getPanoCols());
    bool resampled = false;
    {
        TicTocHelper timer(QStringLiteral("Rsample pano"));
        resampled = a >= 2 && resamplePanorama(a, a / 2);
    }
    if (!resampled) {
        qDebug().noquote() << "MVCPanoViewer3D: no sphere for scan" << scan->getName() << "with"
                           << scan->getPanoCols() << "panorama columns";
    } else {
        const quint64 bits = backgroundLoader->getSheets();
        if ((bits & kSheetColor) && cache->hasSheet(kSheetColor)) {
            setPano(colorImage);
            // Index 0 to 1 emits the change: onSheetChanged builds the sphere again.
            overlay->sheetBox->setCurrentIndex(1);
        } else if ((bits & kSheetReflectance) && cache->hasSheet(kSheetReflectance)) {
            setPano(reflectanceImage);
            overlay->sheetBox->setCurrentIndex(0);
        }
    }
    updateViewInfo();
    update();
    if (MVCModelBase *m = ProjectManager::getInstance()->getMVCModel()) {
        m->updateElement(scan, true);
    }
}

bool MVCPanoViewer3D::resamplePanorama(int columns, int rows)
{
    std::shared_ptr<ElementScan> scan = shownScan();
    std::shared_ptr<CImgCache> cache = backgroundLoader ? backgroundLoader->getImageCache() : nullptr;
    if (!scan || !cache) {
        return false;
    }
    const QRectF source(0, 0, double(scan->getPanoCols()), double(scan->getPanoRows()));
    cv::Mat reflectance;
    cv::Mat points;
    cv::Mat color;
    if (cache->hasSheet(kSheetReflectance)) {
        reflectance = cache->getRect(kSheetReflectance, source, true, cv::Scalar::all(0));
        if (!reflectance.empty()) {
            reflectance.convertTo(reflectance, CV_8U);
        }
    }
    if (cache->hasSheet(kSheetPoints)) {
        points = cache->getRect(kSheetPoints, source, true, cv::Scalar::all(0));
        if (!points.empty()) {
            points.convertTo(points, CV_64FC3);
        }
    }
    if (cache->hasSheet(kSheetColor)) {
        // The colour sheet holds blue, green, red, as the fill does.
        const QColor fill = colors ? colors->styleColor10 : QColor(0, 0, 0);
        color = cache->getRect(kSheetColor, source, true, cv::Scalar(fill.blue(), fill.green(), fill.red(), 0));
        if (!color.empty()) {
            color.convertTo(color, CV_8UC3);
        }
    }
    if (points.channels() != 3) {
        points.release();
    }
    if (color.channels() != 3) {
        color.release();
    }
    cv::Mat polar;
    if (!points.empty()) {
        TicTocHelper timer(QStringLiteral("p2polar"));
        polar = cv::Points2Polar(points);
    }
    panosphere::Grids grids;
    if (!panosphere::resample(columns, rows, points, polar, reflectance, color, scan->getPhiMap(),
                              scan->getThetaMap(), grids)) {
        return false;
    }
    gridX = grids.x;
    gridY = grids.y;
    gridZ = grids.z;
    validGrid = grids.valid;
    reflectanceImage = grids.reflectance;
    colorImage = grids.color;
    return true;
}

cv::Mat_<double> MVCPanoViewer3D::get3DPoint(int row, int column) const
{
    if (validGrid.empty() || row < 0 || column < 0 || row >= validGrid.rows || column >= validGrid.cols ||
        validGrid.at<uchar>(row, column) == 0) {
        return cv::Mat_<double>();
    }
    return (cv::Mat_<double>(4, 1) << gridX(row, column), gridY(row, column), gridZ(row, column), 1.0);
}

void MVCPanoViewer3D::setPano(cv::Mat image)
{
    cv::Mat mirrored;
    cv::flip(image, mirrored, 1);
    cv::printMatrix(image, QStringLiteral("setPano pano"), 0);
    if (mirrored.type() == CV_8UC3) {
        // The picture takes red first.
        cv::cvtColor(mirrored, mirrored, cv::COLOR_BGR2RGB);
    }

    auto *mesh = new Qt3DExtras::QSphereMesh();
    mesh->setRadius(1.0f);
    mesh->setRings(100);
    mesh->setSlices(100);

    auto *texture = new Qt3DImageTexture(cv::Mat2QImage(mirrored));
    auto *material = new Qt3DExtras::QDiffuseMapMaterial();
    material->setAmbient(QColor(Qt::white));
    material->diffuse()->addTextureImage(texture);

    auto *cull = new Qt3DRender::QCullFace();
    cull->setObjectName(QStringLiteral("cullface"));
    cull->setMode(Qt3DRender::QCullFace::NoCulling);
    Qt3DExtrasQV::AddRenderState(material, cull, false);

    auto *transform = new Qt3DCore::QTransform();
    transform->setRotationX(-90.0f);
    transform->setScale(100.0f);

    auto *entity = new Qt3DCore::QEntity(rootEntity);
    entity->setObjectName(QString::fromLatin1(kSphereName));
    entity->addComponent(mesh);
    entity->addComponent(material);
    entity->addComponent(transform);
    addPicker(entity);
}

void MVCPanoViewer3D::onSheetChanged(int index)
{
    if (auto *old = rootEntity->findChild<Qt3DCore::QEntity *>(QString::fromLatin1(kSphereName))) {
        delete old;
    }
    const bool color = index == 1 && backgroundLoader && (backgroundLoader->getSheets() & kSheetColor);
    setPano(color ? colorImage : reflectanceImage);
    if (MVCModelBase *m = ProjectManager::getInstance()->getMVCModel()) {
        if (std::shared_ptr<ElementScan> scan = shownScan()) {
            m->updateElement(scan, false);
        }
    }
}

void MVCPanoViewer3D::onOverlayButton()
{
    QObject *from = sender();
    if (from && from == overlay->sheetButton) {
        overlay->sheetBox->setVisible(overlay->sheetBox->isHidden());
        return;
    }
    if (from && from == overlay->planarButton) {
        // The button acts once: the view is replaced by the planar one.
        disconnect(overlay->planarButton, nullptr, nullptr, nullptr);
        switchPanoramaView(shownScan(), true);
    }
}

void MVCPanoViewer3D::homeView(Qt3DViewerBase::HOMEVIEWS)
{
    homeView();
}

void MVCPanoViewer3D::homeView()
{
    Qt3DRender::QCamera *camera = getCamera();
    camera->setUpVector(QVector3D(0, 0, 1));
    camera->setPosition(QVector3D(0, 0, 0));
    camera->setViewCenter(QVector3D(1, 0, 0));
    camera->setFieldOfView(45.0f);
}

bool MVCPanoViewer3D::cursorOverView() const
{
    const QPoint at = mapFromGlobal(QCursor::pos());
    const QWidget *container = window->container;
    return container && QRect(0, 0, container->width(), container->height()).contains(at);
}

bool MVCPanoViewer3D::updateViewInfo()
{
    std::shared_ptr<ElementScan> scan = shownScan();
    if (!scan) {
        return false;
    }
    if (cursorOverView()) {
        const QVector3D view = getCamera()->viewVector();
        float heading = std::atan2(view.y(), view.x());
        while (heading < 0.0f) {
            heading += float(2 * M_PI);
        }
        while (heading >= float(2 * M_PI)) {
            heading -= float(2 * M_PI);
        }
        cv::Mat_<double> direction = cv::Mat_<double>::eye(4, 4);
        cv::Mat_<double> rotation = cv::Mat_<double>::eye(3, 3);
        cv::rotRollPitchYaw(0.0, 0.0, double(heading), rotation);
        rotation(cv::Rect(0, 0, 3, 3)).copyTo(direction(cv::Rect(0, 0, 3, 3)));
        scan->setViewDirection(direction);
        scan->setViewAngle(std::min(qDegreesToRadians(double(getCamera()->fieldOfView())), 2 * M_PI));
    } else {
        scan->setViewDirection(cv::Mat_<double>());
    }
    for (QCustomMdiSubWindow *sub : ProjectManager::getInstance()->getViews(WTYPE_STANDARD)) {
        if (auto *view = sub ? dynamic_cast<MVCViewBase *>(sub->widget()) : nullptr) {
            view->updateElement(scan);
        }
    }
    return true;
}

bool MVCPanoViewer3D::eventFilter(QObject *watched, QEvent *event)
{
    event->setAccepted(false);
    const QEvent::Type type = event->type();
    if (type == QEvent::Enter || type == QEvent::Leave) {
        updateViewInfo();
    } else if (type == QEvent::KeyPress) {
        auto *key = static_cast<QKeyEvent *>(event);
        event->accept();
        switch (key->key()) {
        case Qt::Key_F11:
            toggleFullScreen();
            window->container->setFocus(Qt::OtherFocusReason);
            break;
        case Qt::Key_Escape:
            if (QFullScreenAdapter::isFullScreen()) {
                toggleFullScreen();
                window->container->setFocus(Qt::OtherFocusReason);
            } else {
                event->setAccepted(false);
            }
            break;
        case Qt::Key_F12:
            saveScreenShot();
            break;
        case Qt::Key_Delete:
            deleteSelectedElements();
            break;
        case Qt::Key_H:
            homeView(HOME_ALL);
            break;
        case Qt::Key_P:
            if (MainWindowServices *main = ProjectManager::getInstance()->getWindowServices()) {
                if (QVisibilityEditor *editor = main->getVisibilityEditor()) {
                    editor->onToogleVisibility(qvdefs::TYPE_SCAN);
                }
            }
            break;
        default:
            event->setAccepted(false);
            break;
        }
    }
    if (MVCController2d *c = controller2d()) {
        if (std::shared_ptr<Strategy> tool = c->getStrategy()) {
            Qt::CursorShape shape = Qt::ArrowCursor;
            switch (tool->getMode()) {
            case qvdefs::TYPE_DIST:
            case qvdefs::TYPE_HEIGHTPOINT:
                shape = Qt::CrossCursor;
                break;
            case qvdefs::TYPE_SCAN:
                shape = Qt::PointingHandCursor;
                break;
            default:
                break;
            }
            if (window->cursor().shape() != shape) {
                window->setCursor(shape);
            }
        }
    }
    return QObject::eventFilter(watched, event);
}

void MVCPanoViewer3D::clearViewBase()
{
    if (backgroundLoader) {
        while (backgroundLoader->isRunning()) {
            std::shared_ptr<CImgCache> cache = backgroundLoader->getImageCache();
            if (cache) {
                cache->setTryStop(true);
            }
            SleepMs(25);
            qDebug().noquote() << "Wait for stop Backgroundloader: " << cache.get();
        }
        if (std::shared_ptr<CImgCache> cache = backgroundLoader->getImageCache()) {
            cache->clear();
        }
    }
    CImgCacheFactory::getInstance()->cleanUp();
    updateViewInfo();
}

// ------------------------------------------------------------ markers

void MVCPanoViewer3D::updateElement(std::shared_ptr<Element> element)
{
    if (!element) {
        return;
    }
    if (entityMap.contains(element)) {
        removeElement(element);
    }
    if (element->isVisible()) {
        entityMap.insert(element, createViewItem(element));
    }
}

void MVCPanoViewer3D::removeElement(std::shared_ptr<Element> element)
{
    if (!entityMap.contains(element)) {
        return;
    }
    Qt3DCore::QEntity *entity = entityMap.take(element);
    if (entity) {
        entity->deleteLater();
    }
}

void MVCPanoViewer3D::markerScale(Qt3DCore::QTransform *transform)
{
    if (!transform) {
        return;
    }
    transform->setScale(panosphere::markerScale(double(transform->translation().length())));
}

QString MVCPanoViewer3D::distanceLabel(double metres)
{
    const qvdefs::UNITS unit =
        qvdefs::QString2Unit(config()->getQString(QStringLiteral("GlobalUnit"), QStringLiteral("meter")));
    const int precision = int(config()->getLong(QStringLiteral("Point3DPrecision"), 4));
    const QString number =
        QLocale().toString(qvdefs::meter2Unit(metres, unit, 1), 'f', qvdefs::unitPrec(precision, unit, 1));
    return QStringLiteral("%1").arg(number + QStringLiteral(" [%1]").arg(qvdefs::unit2shortQString(unit, 1)));
}

Qt3DCore::QEntity *MVCPanoViewer3D::createMarker(const QColor &color, const cv::Mat_<double> &position, float scale,
                                                 Qt3DCore::QEntity *parent, Qt3DCore::QTransform **transformOut)
{
    auto *entity = new Qt3DCore::QEntity(parent);
    auto *transform = new Qt3DCore::QTransform();
    if (position.total() >= 3) {
        transform->setTranslation(QVector3D(float(position(0)), float(position(1)), float(position(2))));
    }
    transform->setScale(scale);
    entity->addComponent(objectBuffer->getUnitSphere());
    entity->addComponent(objectBuffer->getPhongMaterial(opaque(color), QColor(), 0.0f));
    entity->addComponent(transform);
    if (transformOut) {
        *transformOut = transform;
    }
    return entity;
}

void MVCPanoViewer3D::addLabel(Qt3DCore::QEntity *marker, const QString &text, const QColor &color, double offsetY,
                               float scale)
{
    const cv::Mat_<double> offset = (cv::Mat_<double>(3, 1) << 0.0, offsetY, 0.0);
    Qt3DCore::QEntity *label = Qt3DExtrasQV::createTextEntity(text, opaque(color), getCamera(), offset, 0x24,
                                                              QFont(QStringLiteral("Arial"), 24));
    if (Qt3DCore::QTransform *t = Qt3DExtrasQV::getTransform(label)) {
        // As a child the label is scaled by its marker again: every label
        // has the same size in the scene.
        t->setScale(t->scale() * 0.15f / scale);
    }
    label->setParent(marker);
}

Qt3DCore::QEntity *MVCPanoViewer3D::createViewItem(std::shared_ptr<Element> element)
{
    std::shared_ptr<ElementScan> shown = shownScan();
    if (!shown || !element) {
        return nullptr;
    }
    if (!(element->getFlags() & Element::MULTIVIEWABLE) && element->getViewAbleParent() != shown) {
        return nullptr;
    }
    Qt3DCore::QEntity *entity = nullptr;
    switch (element->getType()) {
    case qvdefs::TYPE_SCAN:
        entity = scanMarker(shown, std::dynamic_pointer_cast<ElementScan>(element));
        break;
    case qvdefs::TYPE_SPHERE:
    case qvdefs::TYPE_POINT:
        entity = featureMarker(element, element->getType() == qvdefs::TYPE_SPHERE);
        break;
    case qvdefs::TYPE_HEIGHTPOINT:
        entity = heightPointMarker(element, shown);
        break;
    case qvdefs::TYPE_DIST:
        entity = distanceEntity(element);
        break;
    default:
        break;
    }
    if (entity) {
        addPicker(entity);
    }
    return entity;
}

Qt3DCore::QEntity *MVCPanoViewer3D::scanMarker(const std::shared_ptr<ElementScan> &shown,
                                               const std::shared_ptr<ElementScan> &other)
{
    if (!other || other == shown) {
        return nullptr;
    }
    if (!(shown->getRegStatus() & ElementScan::REG_REGISTERED) && !(other->getRegStatus() & ElementScan::REG_EXTERN)) {
        return nullptr;
    }
    const cv::Mat_<double> M = scanMotionOrIdentity(shown);
    const cv::Mat_<double> N = scanMotionOrIdentity(other);
    const double limit = config()->getDouble(QStringLiteral("PanoramaVisualScanDistance"), 20.0);
    const cv::Mat_<double> d = translationOf(M) - translationOf(N);
    if (d.dot(d) >= limit * limit) {
        return nullptr;
    }
    const cv::Mat_<double> relative = cv::getInverseMotion(M, false) * N;
    Qt3DCore::QEntity *marker = createMarker(other->getScanColor(), translationOf(relative), 0.2f, rootEntity, nullptr);
    marker->setObjectName(other->getName());
    addLabel(marker, other->getName(), highlightColor(colors.get()), kLabelOffsetY, 0.2f);
    return marker;
}

Qt3DCore::QEntity *MVCPanoViewer3D::featureMarker(const std::shared_ptr<Element> &element, bool sphere)
{
    auto feature = std::dynamic_pointer_cast<ElementFeature>(element);
    if (!feature) {
        return nullptr;
    }
    const cv::Mat_<double> at = xyzOf(feature->getPosition());
    if (at.empty()) {
        return nullptr;
    }
    // The marker's radius grows with its distance d from the sphere's
    // centre, so that it covers the same small angle of the panorama
    // wherever the feature stands (a radius falling with d made a feature
    // near the scanner a disk over a large part of the view).
    const double d = cv::norm(at);
    float scale = 0;
    if (sphere) {
        scale = d == 0 ? 0.15f : float(kSphereFeatureAngle * d);
    } else {
        scale = d == 0 ? 0.1f : float(kPointFeatureAngle * d);
    }
    QColor color = QColor(0, 0, 255);
    if (sphere) {
        color = element->isSelected() ? selectedFeatureColor(colors.get()) : featureColor(colors.get());
    }
    Qt3DCore::QEntity *marker = createMarker(color, at, scale, rootEntity, nullptr);
    addLabel(marker, element->getName(), sphere ? QColor(Qt::red) : QColor(Qt::blue), kLabelOffsetY, scale);
    return marker;
}

Qt3DCore::QEntity *MVCPanoViewer3D::heightPointMarker(const std::shared_ptr<Element> &element,
                                                      const std::shared_ptr<ElementScan> &shown)
{
    auto point = std::dynamic_pointer_cast<ElementHeightPoint>(element);
    if (!point || point->getPoint3d().total() < 3) {
        return nullptr;
    }
    QColor color;
    if (point->isSelected()) {
        color = highlightColor(colors.get());
    } else {
        const QMap<QString, QVariant> layers =
            config()->getQVariantMap(QStringLiteral("GeneralLayers2Colors"), QMap<QString, QVariant>());
        color = QColor(layers.value(point->getCadLayer()).toString());
    }
    cv::Mat_<double> p = point->getPoint3d();
    cv::Mat_<double> P = (cv::Mat_<double>(4, 1) << p(0), p(1), p(2), 1.0);
    const cv::Mat_<double> local = cv::getInverseMotion(scanMotionOrIdentity(shown), false) * P;
    Qt3DCore::QTransform *transform = nullptr;
    Qt3DCore::QEntity *marker = createMarker(color, local, 1.0f, rootEntity, &transform);
    markerScale(transform);
    addLabel(marker, QStringLiteral("%1|%2").arg(point->getName()).arg(point->getNumber()), QColor(Qt::magenta),
             kLabelOffsetY, transform->scale());
    return marker;
}

Qt3DCore::QEntity *MVCPanoViewer3D::distanceEntity(const std::shared_ptr<Element> &element)
{
    auto dist = std::dynamic_pointer_cast<ElementDist>(element);
    if (!dist) {
        return nullptr;
    }
    const cv::Mat_<double> S = xyzOf(dist->getStartPoint());
    const cv::Mat_<double> E = xyzOf(dist->getEndPoint());
    if (S.empty() || E.empty()) {
        return nullptr;
    }
    const QColor color = opaque(dist->getLineColor());
    auto *line = new Qt3DLineMesh(rootEntity);
    line->setLine(S, E);
    auto *entity = new Qt3DCore::QEntity(rootEntity);
    entity->setObjectName(QStringLiteral("Dist"));
    entity->addComponent(line);
    entity->addComponent(objectBuffer->getPhongMaterial(color, QColor(), 0.0f));

    Qt3DCore::QTransform *t = nullptr;
    Qt3DCore::QEntity *start = createMarker(color, S, 1.0f, entity, &t);
    start->setObjectName(QStringLiteral("DistSP"));
    markerScale(t);
    Qt3DCore::QEntity *end = createMarker(color, E, 1.0f, entity, &t);
    end->setObjectName(QStringLiteral("DistEP"));
    markerScale(t);
    const cv::Mat_<double> mid = (S + E) * 0.5;
    Qt3DCore::QEntity *middle = createMarker(color, mid, 0.001f, entity, nullptr);

    const cv::Mat_<double> origin = cv::Mat_<double>::zeros(3, 1);
    Qt3DCore::QEntity *label = Qt3DExtrasQV::createTextEntity(distanceLabel(dist->getLength()), QColor(Qt::magenta),
                                                              getCamera(), origin, 0x24,
                                                              QFont(QStringLiteral("Arial"), 24));
    label->setObjectName(QStringLiteral("textofDist"));
    if (Qt3DCore::QTransform *lt = Qt3DExtrasQV::getTransform(label)) {
        lt->setScale(100.02f);
    }
    label->setParent(middle);
    return entity;
}

// ------------------------------------------------------------ picking

void MVCPanoViewer3D::addPicker(Qt3DCore::QEntity *entity)
{
    if (!entity) {
        return;
    }
    auto *picker = new Qt3DRender::QObjectPicker(entity);
    entity->addComponent(picker);
    connect(picker, &Qt3DRender::QObjectPicker::pressed, this, &MVCPanoViewer3D::mouseButtonEvent,
            Qt::DirectConnection);
}

void MVCPanoViewer3D::mouseButtonEvent(Qt3DRender::QPickEvent *event)
{
    if (!event) {
        return;
    }
    handlePick(event->buttons(), event->worldIntersection(), event->entity());
}

void MVCPanoViewer3D::handlePick(int buttons, const QVector3D &world, Qt3DCore::QEntity *picked)
{
    MVCController2d *c = controller2d();
    if (buttons == Qt3DRender::QPickEvent::LeftButton) {
        int row = 0;
        int column = 0;
        const bool inGrid = panosphere::pickPixel(double(world.x()), double(world.y()), double(world.z()),
                                                  validGrid.rows, validGrid.cols, row, column);
        std::shared_ptr<ElementScan> scan = shownScan();
        std::shared_ptr<Strategy> tool = c ? c->getStrategy() : nullptr;
        if (!tool) {
            return;
        }
        switch (tool->getMode()) {
        case qvdefs::TYPE_DIST:
        case qvdefs::TYPE_HEIGHTPOINT:
            if (!scan) {
                qDebug().noquote() << "MVCPanoViewer3D: no scan shown; the pick places nothing";
                return;
            }
            if (!inGrid) {
                // No grid (yet): every pixel lacks 3D data.
                row = column = -1;
            }
            if (tool->getMode() == qvdefs::TYPE_DIST) {
                addDistancePoint(row, column, scan);
            } else {
                addHeightPoint(row, column, scan);
            }
            break;
        case qvdefs::TYPE_SELECT:
            selectPickedEntity(picked);
            break;
        case qvdefs::TYPE_SCAN:
            openPickedScan(picked);
            break;
        default:
            break;
        }
        return;
    }
    if (buttons == Qt3DRender::QPickEvent::RightButton) {
        if (!c) {
            return;
        }
        c->clearSelection();
        std::shared_ptr<Strategy> tool = c->getStrategy();
        if (!tool) {
            return;
        }
        if (tool->getMode() == qvdefs::TYPE_DIST && measuring) {
            measuring = false;
            dropStartMarker();
        }
        int mode = qvdefs::TYPE_SELECT;
        if (std::shared_ptr<Element> held = tool->getElement()) {
            mode = held->getType();
        }
        c->setMode(mode, nullptr);
        // The controller announces select mode itself.
        if (mode != qvdefs::TYPE_SELECT) {
            emit c->toolChanged(mode);
        }
    }
}

void MVCPanoViewer3D::dropStartMarker()
{
    if (startMarker) {
        startMarker->deleteLater();
        startMarker = nullptr;
    }
}

void MVCPanoViewer3D::addHeightPoint(int row, int column, std::shared_ptr<ElementScan> scan)
{
    MVCController2d *c = controller2d();
    if (c) {
        c->clearSelection();
    }
    if (!scan) {
        return;
    }
    auto point = std::dynamic_pointer_cast<ElementHeightPoint>(
        ElementFactory::getInstance()->createElement(qvdefs::TYPE_HEIGHTPOINT));
    if (!point) {
        return;
    }
    qint64 number = 0;
    QString name;
    QString layer;
    HPStrategy::nextPointCode(number, name, layer);
    point->setProjection(scan->getViewProjection());
    point->setLivesProjM(scan->getViewMatrix());
    point->setSheetRect(QRectF(-1, -1, 1, 1));
    point->setNumber(number);
    point->setName(name);
    point->setCadLayer(layer);
    point->setSelected(true);
    point->setActive(true);
    const cv::Mat_<double> p = get3DPoint(row, column);
    if (p.empty()) {
        StandardMessages::getInstance()->showMessage(353, nullptr);
        return;
    }
    const cv::Mat_<double> M = scanMotionOrIdentity(scan);
    point->setPoint3d(cv::Mat_<double>(M * p));
    point->setInterpolation(ElementHeightPoint::INTERPOLATION_NONE);
    point->setOrigin3d((cv::Mat_<double>(4, 1) << M(0, 3), M(1, 3), M(2, 3), 1.0));
    scan->addChild(point);
    if (MVCModelBase *m = getModel()) {
        m->updateElement(point, false);
    }
}

void MVCPanoViewer3D::addDistancePoint(int row, int column, std::shared_ptr<ElementScan> scan)
{
    if (!scan) {
        return;
    }
    const cv::Mat_<double> p = get3DPoint(row, column);
    if (p.empty()) {
        StandardMessages::getInstance()->showMessage(353, nullptr);
        return;
    }
    if (!measuring) {
        measuring = true;
        startPoint = p.clone();
        startPixel = (cv::Mat_<double>(4, 1) << column, row, 0.0, 1.0);
        dropStartMarker();
        Qt3DCore::QTransform *t = nullptr;
        startMarker = createMarker(QColor(255, 0, 0), p, 1.0f, rootEntity, &t);
        markerScale(t);
        return;
    }
    measuring = false;
    dropStartMarker();
    auto dist = std::dynamic_pointer_cast<ElementDist>(ElementFactory::getInstance()->createElement(qvdefs::TYPE_DIST));
    if (!dist) {
        return;
    }
    dist->setProjection(scan->getViewProjection());
    dist->setLivesProjM(scan->getViewMatrix());
    dist->setStartPoint(startPoint);
    dist->setEndPoint(p.clone());
    dist->setStartPointProj(startPixel);
    dist->setEndPointProj((cv::Mat_<double>(4, 1) << column, row, 0.0, 1.0));
    ProjectManager::getInstance()->initElement(dist);
    dist->setSelected(true);
    dist->setActive(true);
    scan->addChild(dist);
    if (MVCModelBase *m = getModel()) {
        m->updateElement(dist, false);
    }
    if (MVCControllerBase *vc = getController()) {
        vc->setMode(dist->getType(), dist);
    }
}

void MVCPanoViewer3D::openScanView(std::shared_ptr<ElementScan> scan)
{
    if (MainWindowServices *main = ProjectManager::getInstance()->getWindowServices()) {
        main->openSinglePanoView(scan);
    }
}

void MVCPanoViewer3D::openPickedScan(Qt3DCore::QEntity *picked)
{
    if (!picked) {
        return;
    }
    for (auto it = entityMap.cbegin(); it != entityMap.cend(); ++it) {
        if (it.value() == picked) {
            if (auto scan = std::dynamic_pointer_cast<ElementScan>(it.key())) {
                openScanView(scan);
            }
            return;
        }
    }
}

void MVCPanoViewer3D::selectPickedEntity(Qt3DCore::QEntity *picked)
{
    std::shared_ptr<Element> element;
    for (Qt3DCore::QNode *node = picked; node && !element; node = node->parentNode()) {
        auto *entity = qobject_cast<Qt3DCore::QEntity *>(node);
        if (!entity) {
            continue;
        }
        for (auto it = entityMap.cbegin(); it != entityMap.cend(); ++it) {
            if (it.value() == entity) {
                element = it.key();
                break;
            }
        }
    }
    if (!element || !controller2d()) {
        return;
    }
    MVCModelBase *projectModel = ProjectManager::getInstance()->getMVCModel();
    if (projectModel) {
        projectModel->setEnabled(false);
    }
    const bool isScan = element->getType() == qvdefs::TYPE_SCAN;
    MVCControllerBase *vc = getController();
    if (!isScan) {
        element->setActive(true);
        element->setSelected(true);
        if (MVCModelBase *m = vc ? vc->getModel() : nullptr) {
            m->updateElement(element, false);
        }
    }
    if (projectModel) {
        projectModel->setEnabled(true);
    }
    if (!isScan && vc) {
        vc->setMode(element->getType(), element);
    }
}

void MVCPanoViewer3D::deleteSelectedElements()
{
    MVCControllerBase *vc = getController();
    MVCModelBase *m = vc ? vc->getModel() : nullptr;
    if (!m) {
        return;
    }
    QList<std::shared_ptr<Element>> selected;
    for (auto it = entityMap.cbegin(); it != entityMap.cend(); ++it) {
        if (it.key()->isSelected()) {
            selected << it.key();
        }
    }
    for (const std::shared_ptr<Element> &element : selected) {
        m->removeElement(element, nullptr, true);
    }
}

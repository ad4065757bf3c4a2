/*
 * Shows a project in a 3D scene: the model pushes elements in through updateElement, which applies
 * settings and grid motion, asks createViewItem for an entity, hangs it into the scene and records
 * it in m_items. Scan entities belong to the point cloud manager, while the other items are built
 * here and are destroyed and remade on each update. Coordinates pass through the grid motion held
 * by the manager, so a changed motion means that the items are built again. The camera controller
 * is created from the view settings, and home views need the grid item and are retried on a timer
 * until it exists. Keys arrive through an event filter on the 3D window and end in onActionButton.
 */
#include "qt3d/MVCViewer3D.h"

#include "ProjectManager.h"
#include "config/ConfigFileHandler.h"
#include "config/colorSetting.h"
#include "controller/MVCController2d.h"
#include "defs/ElementTypes.h"
#include "defs/ViewKinds.h"
#include "elements/Element3DView.h"
#include "elements/ElementFeature.h"
#include "elements/ElementGrid.h"
#include "elements/ElementScan.h"
#include "elements/annotation/ElementHeightPoint.h"
#include "elements/product/ElementMesh.h"
#include "elements/product/ElementVolume.h"
#include "elements/vector/ElementVecPoint.h"
#include "geometry/Motions.h"
#include "geometry/PointsAndLines.h"
#include "items/ItemHelpers.h"
#include "matrix/MatPolar.h"
#include "matrix/MatPrint.h"
#include "matrix/MatStatistics.h"
#include "mesh/Mesh.h"
#include "mvc/MVCModelBase.h"
#include "overlay/QControlOverlay.h"
#include "overlay/QVisibilityEditor.h"
#include "MainWindowServices.h"
#include "StandardLayouts.h"
#include "index/ZRDx.h"
#include "lod/LodIndexSummary.h"
#include "qt3d/QColorizedPointCloudMaterial.h"
#include "qt3d/Qt3DAdvancedWindow.h"
#include "qt3d/Qt3DGridEntity.h"
#include "qt3d/Qt3DLineMesh.h"
#include "qt3d/Qt3DObjects.h"
#include "qt3d/Qt3DPointCloudManager.h"
#include "qt3d/Qt3DTrackBallEntity.h"
#include "qt3d/Qt3DTriangleMesh.h"
#include "qt3d/Qt3dCameraController.h"
#include "qt3d/ViewerLabels.h"

#include <QCoreApplication>
#include <QDebug>
#include <QEvent>
#include <QFileInfo>
#include <QKeyEvent>
#include <QLabel>
#include <QLocale>
#include <QSet>
#include <QPushButton>
#include <Qt3DCore/QTransform>
#include <Qt3DExtras/QCuboidMesh>
#include <Qt3DExtras/QSphereMesh>
#include <Qt3DRender/QCamera>

#include <algorithm>

namespace {

// The element's controller kind: 0 the orbit, 1 the first-person (shooter)
// controller, as the 3D-view page and the settings name them.
bool usesShooter(const Element3DView &settings)
{
    return settings.getController() == 1;
}

// The pause between two attempts at a home view while the grid has no item yet.
constexpr int kHomeRetryMs = 40;
constexpr int kLabelAlignment = Qt::AlignHCenter | Qt::AlignTop;
// Marker scales, applied to the shared unit sphere. createLabel divides by them, so a marker's
// scale can change without changing the size of its text.
constexpr float kGeodeticScale = 0.15f;
constexpr float kHeightPointScale = 0.1f;
constexpr float kLabelScale = 0.15f;
// The overlay's button "Edit 3D View parameter and visibility".
constexpr int kOverlayParameterButton = 0x10;
// The level-of-detail data of a project hold almost none of its scans'
// points when they hold fewer than one in this many.
constexpr qint64 kAlmostNone = 100;
// Distance of the hint from the view's lower left corner, and the room
// around its text.
constexpr int kHintMargin = 10;
constexpr int kHintPadding = 6;

// Each channel is halved as an integer and alpha is forced to 255: magenta (255, 0, 255) gives
// (127, 0, 127), opaque.
QColor halfOf(const QColor &color)
{
    return QColor(color.red() / 2, color.green() / 2, color.blue() / 2, 255);
}

// Needs at least three rows, so callers test for an empty matrix first. The values shrink to float
// here, which is why large project coordinates have to be brought near the scene origin before
// this step.
QVector3D toVector(const cv::Mat_<double> &p)
{
    return QVector3D(float(p(0, 0)), float(p(1, 0)), float(p(2, 0)));
}

// A 4x1 double column (x, y, z, 1) from the first three values; empty when
// the point has fewer.
cv::Mat_<double> homogeneousWithUnitW(const cv::Mat &point)
{
    // Callers treat the empty result as "no position" and make no item.
    if (point.empty() || point.total() < 3) {
        return cv::Mat_<double>();
    }
    // Reshaping turns a row or a column into one column, and the conversion accepts float as well
    // as double input. A fourth value is dropped for a 1: (2, 3, 4, 0) gives (2, 3, 4, 1), so that
    // a motion's translation takes full effect.
    cv::Mat_<double> p;
    point.reshape(1, int(point.total())).convertTo(p, CV_64F);
    return cv::Mat_<double>(cv::create4DPoint(p(0, 0), p(1, 0), p(2, 0), 1.0));
}

// Searches the whole tree below the node by object name; a null node or no match gives null.
Qt3DCore::QEntity *findEntity(Qt3DCore::QNode *below, const QString &name)
{
    return below ? below->findChild<Qt3DCore::QEntity *>(name, Qt::FindChildrenRecursively) : nullptr;
}

} // namespace

MVCViewer3D::MVCViewer3D(QWidget *parent, Qt::WindowFlags flags)
    : Qt3DViewerBase(parent, flags), QFullScreenAdapter(this)
{
    setViewType(WTYPE_3DVIEW);
    setWindowTitle(tr("3D View"));
    m_homeRetry.setSingleShot(true);
    m_homeRetry.setInterval(kHomeRetryMs);
    connect(&m_homeRetry, &QTimer::timeout, this, &MVCViewer3D::onHomeRetry);
    // An interval of 0 fires on the next pass of the event loop, which is as long as
    // homeView(HOME_REFRESH) keeps the controller switched off.
    m_rearm.setSingleShot(true);
    m_rearm.setInterval(0);
    connect(&m_rearm, &QTimer::timeout, this, [this] {
        if (cameraController) {
            cameraController->setEnabled(true);
        }
    });

    // With settings in the project this already creates the camera controller. There is no manager
    // yet, so the height range is handed over later, in setPointCloudManager.
    if (const std::shared_ptr<Element3DView> settings = viewElement()) {
        on3DView(settings);
    }
    if (Qt3DRender::QCamera *camera = getCamera()) {
        connect(camera, &Qt3DRender::QCamera::viewMatrixChanged, this, &MVCViewer3D::onCameraChange);
    }
    // Called once by hand so that the track ball exists before the camera first moves.
    onCameraChange();
    window->installEventFilter(this);
}

MVCViewer3D::~MVCViewer3D()
{
    CStatusAdapter::unlink(this, nullptr);
    m_homeRetry.stop();
    m_rearm.stop();
    // The manager goes before the loop below, which therefore leaves the scan entries alone:
    // deleting them here as well would free their entities twice.
    setPointCloudManager(false);
    // Items other than scan entities belong to the scene below the root
    // entity and go with it; scan entities went with the manager. Items
    // that stayed out of the scene (their scan had no entity) belong to
    // nobody and go here.
    for (auto it = m_items.cbegin(); it != m_items.cend(); ++it) {
        if (it.value() && !isScan(it.key()) && !it.value()->parentNode()) {
            delete it.value().data();
        }
    }
    m_items.clear();
}

// ------------------------------------------------------------ set-up

MVCModelBase *MVCViewer3D::projectModel()
{
    // A model set on this view wins; the project's model is the fallback and may itself be null,
    // so callers test the result.
    if (MVCModelBase *own = getModel()) {
        return own;
    }
    return ProjectManager::getInstance()->getMVCModel();
}

std::shared_ptr<Element3DView> MVCViewer3D::viewElement()
{
    // Only the first settings element of the model counts. Null comes back without a model,
    // without such an element, or when it is of another class.
    MVCModelBase *m = projectModel();
    const auto list = m ? m->getElementsOfType(qvdefs::TYPE_3DVIEW) : QList<std::shared_ptr<Element>>();
    return list.isEmpty() ? nullptr : std::dynamic_pointer_cast<Element3DView>(list.first());
}

std::shared_ptr<ElementGrid> MVCViewer3D::gridElement()
{
    MVCModelBase *m = projectModel();
    const auto list = m ? m->getElementsOfType(qvdefs::TYPE_GRID) : QList<std::shared_ptr<Element>>();
    return list.isEmpty() ? nullptr : std::dynamic_pointer_cast<ElementGrid>(list.first());
}

Qt3DCore::QEntity *MVCViewer3D::gridItem()
{
    const std::shared_ptr<ElementGrid> grid = gridElement();
    return grid ? getViewItem(grid) : nullptr;
}

Qt3DCore::QEntity *MVCViewer3D::getViewItem(const std::shared_ptr<Element> &element) const
{
    // Looks up without inserting, so asking for an unknown element leaves the map as it was. Null
    // can also mean that the recorded entity is gone.
    auto it = m_items.constFind(element);
    return it == m_items.constEnd() ? nullptr : it.value().data();
}

void MVCViewer3D::setControlOverlay(bool enable)
{
    // An existing overlay and hint are taken down first, so enabling twice still leaves one of
    // each, and disabling just stops after the removal.
    if (m_overlay) {
        // deleteLater keeps the overlay alive until the event loop runs again; cutting the
        // connections now stops a late button press from reaching this view.
        m_overlay->disconnect();
        if (m_overlay->parameterButton) {
            m_overlay->parameterButton->disconnect(this);
        }
        m_overlay->deleteLater();
        m_overlay = nullptr;
    }
    delete m_hint.data();
    if (!enable) {
        return;
    }
    m_overlay = new QControlOverlay(this, kOverlayParameterButton);
    if (m_overlay->parameterButton) {
        // qOverload<>() picks the overload without arguments. It passes on a null key event, and
        // the button is then recognised by sender().
        connect(m_overlay->parameterButton.data(), &QPushButton::pressed, this,
                qOverload<>(&MVCViewer3D::onActionButton));
    }
    m_hint = new QLabel(this);
    m_hint->setObjectName(QStringLiteral("View3DHint"));
    m_hint->setWordWrap(true);
    // The label lies on top of the view, so it must let mouse events through or it would block
    // dragging in its corner.
    m_hint->setAttribute(Qt::WA_TransparentForMouseEvents);
    m_hint->setStyleSheet(QStringLiteral("QLabel#View3DHint { color: #F0F0F0; background-color: rgba(30, 30, 30, 200);"
                                         " border-radius: 4px; padding: %1px; }")
                              .arg(kHintPadding));
    m_hint->hide();
    updateHint();
}

QLabel *MVCViewer3D::getHint() const
{
    return m_hint.data();
}

// The hint appears in two cases: no scan is shown, or the level-of-detail data hold almost none of
// the points. It stays hidden without scans, and when a scan is shown and the data are complete
// enough.
void MVCViewer3D::updateHint()
{
    if (!m_hint) {
        return;
    }
    MVCModelBase *m = projectModel();
    int scans = 0;
    bool shown = false;
    for (const std::shared_ptr<Element> &element :
         m ? m->getElementsOfType(qvdefs::TYPE_SCAN) : QList<std::shared_ptr<Element>>()) {
        if (auto scan = std::dynamic_pointer_cast<ElementScan>(element)) {
            ++scans;
            shown = shown || scan->isLODEnabled();
        }
    }
    // The result refers to the cached member, which the next call of lodShare may overwrite.
    const LodShare &lod = lodShare(m ? m->getElementsOfType(qvdefs::TYPE_SCAN) : QList<std::shared_ptr<Element>>());
    if (scans == 0 || (shown && !lod.almostNone)) {
        m_hint->hide();
        return;
    }
    const std::shared_ptr<Element3DView> settings = viewElement();
    const QString moves = settings && usesShooter(*settings)
                              ? tr("left drag: look around, W A S D or arrows: walk, wheel: forward and back")
                              : tr("right drag: orbit, middle drag: pan, wheel: zoom");
    QString text;
    if (lod.almostNone) {
        // A survey kilometres across: the 3D view's data show a few points
        // around each scan's position, the 2D views all of them.
        const QLocale numbers(QLocale::English);
        // The cube is centred on the scan position, so its half edge is the reach along each axis:
        // a cube of 40 m reads as "within 20 m".
        text = tr("The 3D view's data of this project hold only %1 of its scans' %2 points: they keep the points "
                  "within %3 m of each scan's position along each axis, and the other points lie farther out. "
                  "The 2D views show all of them.")
                   .arg(numbers.toString(lod.held), numbers.toString(lod.points),
                        numbers.toString(lod.cubeSize / 2.0, 'g', 6));
        if (!shown) {
            text += QLatin1Char(' ') + tr("To show those %1, press the button at the top left, open the Job Editor "
                                          "(F8) and tick the scans under \"Scan Positions\".")
                                           .arg(numbers.toString(lod.held));
        }
    } else {
        text = tr("No point cloud is shown. To show the scans, press the button at the top left, open the "
                  "Job Editor (F8) and tick the scans under \"Scan Positions\".");
    }
    m_hint->setText(text + QStringLiteral("\n") + tr("H: home view, T: top view, F: front view; %1.").arg(moves));
    // The size depends on the text, so the hint is placed again after each change of text and
    // before it is shown.
    placeHint();
    m_hint->show();
    m_hint->raise();
}

// Answers from the cache as long as the same scans with the same point counts come in, because
// reading the index files is slow and updateHint runs on every scan update. The held count is
// complete only when almostNone is true; otherwise the counting may have stopped early.
const MVCViewer3D::LodShare &MVCViewer3D::lodShare(const QList<std::shared_ptr<Element>> &scans)
{
    // The scans that have level-of-detail data, and their points.
    struct Scan {
        QString lodIndex;
        qint64 points;
    };
    QList<Scan> withData;
    QSet<QString> seen; // a scan the model lists more than once counts once
    QString key;
    qint64 points = 0;
    for (const std::shared_ptr<Element> &element : scans) {
        auto scan = std::dynamic_pointer_cast<ElementScan>(element);
        const std::shared_ptr<zrd::ZRDx> index = scan ? scan->getZRDx() : nullptr;
        // Virtual scans and scans without a uuid or an index are left out of both sums, so they
        // can't distort the share.
        if (!index || scan->isVirtual() || scan->getUuid().isNull()) {
            continue;
        }
        const QString lodIndex = standardlayouts::lodIndexPath(index->getFilePath(), scan->getUuid());
        // A negative count is taken as 0, and the scan is then skipped like an empty one.
        const qint64 n = std::max<qint64>(0, index->getPointCount(scan->getScanID()));
        if (n == 0 || seen.contains(lodIndex) || !QFileInfo(lodIndex).isFile()) {
            continue;
        }
        seen.insert(lodIndex);
        withData.append({lodIndex, n});
        points += n;
        // The key joins path and point count of each counted scan, one per line, so a scan that
        // comes, goes or changes its count leads to a new reading.
        key += lodIndex + QLatin1Char(' ') + QString::number(n) + QLatin1Char('\n');
    }
    if (key == m_lodShare.key) {
        return m_lodShare;
    }
    LodShare share;
    // The key is stored whatever the outcome, so a failed reading is remembered too and is not
    // repeated on every update.
    share.key = key;
    share.points = points;
    // Counted until the data hold enough not to be almost none: the index
    // of a large scan lists thousands of blocks.
    const qint64 enough = points / kAlmostNone;
    bool read = !withData.isEmpty();
    for (const Scan &scan : qAsConst(withData)) {
        LodIndexSummary summary;
        QString why;
        // The reader gets what is left of the limit: with a limit of 1000 and 400 points already
        // held, that is 600.
        if (!readLodIndexSummary(scan.lodIndex, enough - share.held, summary, &why)) {
            qWarning().noquote() << "MVCViewer3D:" << why;
            // One unreadable index spoils the whole sum, so the share is then not reported as
            // almost none, and the hint makes no claim about missing points.
            read = false;
            break;
        }
        share.held += summary.points;
        // Scans may have cubes of different size; the largest is kept, so that the distance named
        // in the hint covers all those read.
        share.cubeSize = std::max(share.cubeSize, summary.cubeSize);
        if (share.held > enough) {
            break;
        }
    }
    share.almostNone = read && share.held <= enough && share.cubeSize > 0.0;
    m_lodShare = share;
    return m_lodShare;
}

void MVCViewer3D::placeHint()
{
    if (!m_hint) {
        return;
    }
    // Applies the style sheet first; the font metrics below would otherwise be those of the
    // unstyled label.
    m_hint->ensurePolished();
    // The width follows the view between 24 and 640 pixels: a view of 500 gives 480, one of 1000
    // gives 640, and one of 30 gives 24.
    const int w = std::max(4 * kHintPadding, std::min(width() - 2 * kHintMargin, 640));
    // The text gets the label's width less 14 pixels, for the padding of 6 on both sides and 2
    // more. The height of 10000 is just room enough for wrapping; the height really used comes
    // back in the rectangle.
    const QRect text = m_hint->fontMetrics().boundingRect(QRect(0, 0, w - 2 * kHintPadding - 2, 10000),
                                                          Qt::TextWordWrap, m_hint->text());
    m_hint->setFixedSize(w, text.height() + 2 * kHintPadding + 2);
    // Measured up from the lower edge: a view 600 high with a hint of 50 puts it at y = 540. In a
    // view lower than the hint it starts at 0, so that the first lines stay readable.
    m_hint->move(kHintMargin, std::max(0, height() - m_hint->height() - kHintMargin));
}

void MVCViewer3D::resizeEvent(QResizeEvent *event)
{
    Qt3DViewerBase::resizeEvent(event);
    // Comes after the base class has handled the new size, since both the wrapping and the lower
    // edge depend on it.
    placeHint();
}

void MVCViewer3D::setPointCloudManager(bool enable)
{
    // Enabling again replaces the manager by a new one, and disabling only drops it. Scan entities
    // belong to the manager, so they do not outlive this step.
    if (m_manager) {
        if (Qt3DRender::QCamera *camera = getCamera()) {
            // The manager is held by a shared pointer, so the reset need not destroy it; cutting
            // the connection ends the camera calls in either case.
            disconnect(camera, &Qt3DRender::QCamera::viewMatrixChanged, m_manager.get(),
                       &Qt3DPointCloudManager::onCameraChange);
        }
        m_manager.reset();
    }
    if (!enable) {
        return;
    }
    const std::shared_ptr<Element3DView> settings = viewElement();
    m_manager = std::make_shared<Qt3DPointCloudManager>();
    m_manager->setCamera(getCamera());
    if (settings) {
        m_manager->setMoveLevel(settings->getMoveLOD());
        // The element reached the view before the manager existed: the
        // manager takes its detail level, budget and point size now, and the
        // material every block draws with its height range.
        m_manager->updateElement(settings);
        // Run again although the constructor may have done so: only now is there a manager to take
        // the height range.
        on3DView(settings);
    }
    if (Qt3DRender::QCamera *camera = getCamera()) {
        connect(camera, &Qt3DRender::QCamera::viewMatrixChanged, m_manager.get(),
                &Qt3DPointCloudManager::onCameraChange);
    }
}

cv::Mat_<double> MVCViewer3D::getSceneMotion() const
{
    if (m_manager) {
        const cv::Mat_<double> motion = m_manager->getGridMotion();
        // Anything but a 4x4 motion falls back to the identity, which leaves project coordinates
        // unchanged in the scene.
        if (motion.rows == 4 && motion.cols == 4) {
            return motion;
        }
    }
    return cv::Mat_<double>::eye(4, 4);
}

cv::Mat_<double> MVCViewer3D::toScene(const cv::Mat &point) const
{
    // With a grid motion that shifts x by -500000, a project x of 500012 becomes 12 in the scene,
    // small enough for the float transforms. A point with fewer than three values stays empty.
    const cv::Mat_<double> p = homogeneousWithUnitW(point);
    if (p.empty()) {
        return p;
    }
    return cv::Mat_<double>(getSceneMotion() * p);
}

// ------------------------------------------------------------ settings

void MVCViewer3D::on3DView(std::shared_ptr<Element> element)
{
    // Takes two kinds of element: a grid, whose motion places the whole scene, and the view
    // settings. Other types pass through without effect, so updateElement can call it for
    // everything.
    if (!element) {
        return;
    }
    if (element->getType() == qvdefs::TYPE_GRID) {
        auto grid = std::dynamic_pointer_cast<ElementGrid>(element);
        if (!grid || !m_manager) {
            return;
        }
        const cv::Mat_<double> motion = grid->getGridMotion();
        // Rebuilding is costly, so a grid update that leaves the motion as it was skips it.
        if (!cv::isMatEqual(motion, m_manager->getGridMotion())) {
            // Every item was placed with the old motion: they are all made
            // again with the new one, so that the view keeps showing what it
            // showed. Scans come first: items hanging below a scan need its
            // entity.
            QList<std::shared_ptr<Element>> shown = m_items.keys();
            // The list is a copy taken before clearViewBase empties m_items. The stable partition
            // moves the scans to the front and keeps the order within both groups.
            std::stable_partition(shown.begin(), shown.end(), [](const std::shared_ptr<Element> &e) {
                return e && e->getType() == qvdefs::TYPE_SCAN;
            });
            clearViewBase();
            // The new motion has to be in place between clearing and refilling, because
            // createViewItem reads it through getSceneMotion for each item.
            m_manager->setGridMotion(motion);
            for (const std::shared_ptr<Element> &e : qAsConst(shown)) {
                // The grid itself is made by the update that brought it here.
                if (e && e != element) {
                    updateElement(e);
                }
            }
        }
        return;
    }
    if (element->getType() != qvdefs::TYPE_3DVIEW) {
        return;
    }
    auto settings = std::dynamic_pointer_cast<Element3DView>(element);
    if (!settings) {
        return;
    }
    // The sky dome is part of the grid item.
    if (settings->isSkyDomeVisible()) {
        // A child entity is not drawn while its parent is disabled, so a visible sky needs a
        // visible grid. The change is written into the settings element itself.
        settings->setGridVisible(true);
    }
    // The dome exists only once the grid item is in the scene; until then nothing is found, and
    // updateElement applies the settings again after adding the grid.
    if (Qt3DCore::QEntity *sky = findEntity(rootEntity, QStringLiteral("SkyDome"))) {
        sky->setEnabled(settings->isSkyDomeVisible());
    }
    const std::shared_ptr<ElementGrid> grid = gridElement();
    if (Qt3DCore::QEntity *item = grid ? getViewItem(grid) : nullptr) {
        item->setEnabled(settings->isGridVisible());
    }
    if (m_manager) {
        // Project heights, as the read-outs show them; the manager moves the
        // range into the scene with the grid motion.
        m_manager->setHeightRange(settings->getLowerZ(), settings->getUpperZ());
    }
    // The line width lives in the object buffer, whose materials the line items use, so no item
    // needs to be remade here.
    objectBuffer->updateVecLineWidth(settings->getVecLineWidth());
    // The controller is made once, from the first settings that arrive; later calls keep it and
    // only adjust its speed.
    if (!cameraController) {
        QCamera3DViewController *controller = nullptr;
        if (usesShooter(*settings)) {
            qDebug().noquote() << "Init First Person 3D Controller";
            controller = new QCamera3DViewShooterController(rootEntity);
        } else {
            qDebug().noquote() << "Init Orbilat 3D Controller";
            controller = new QCamera3DViewOrbitalController(rootEntity);
        }
        controller->setCamera(getCamera());
        controller->setLinearSpeed(float(settings->getZoomSpeed()));
        cameraController = controller;
    }
    if (grid) {
        if (auto *controller = qobject_cast<QCamera3DViewController *>(cameraController)) {
            // The speed grows with the longer side of the grid, so that large sites don't feel
            // slower: a zoom speed of 0.5 on a grid of 200 x 80 gives 100.
            const QRectF rect = grid->getRect();
            controller->setLinearSpeed(float(settings->getZoomSpeed() * std::max(rect.width(), rect.height())));
        }
    }
    Qt3DRender::QCamera *camera = getCamera();
    if (camera && !qFuzzyCompare(double(camera->fieldOfView()), settings->getFOV())) {
        camera->setFieldOfView(float(settings->getFOV()));
    }
}

// ------------------------------------------------------------ items

Qt3DCore::QEntity *MVCViewer3D::createLabel(const QString &text, const QColor &color, float itemScale)
{
    Qt3DCore::QEntity *label =
        Qt3DExtrasQV::createTextEntity(text, color, getCamera(), cv::Mat_<double>(cv::create4DPoint(0, kLabelOffsetY, 0, 1)),
                                       kLabelAlignment, QFont(QStringLiteral("Arial"), 24));
    // The label hangs below its marker and inherits the marker's scale, so that is divided out:
    // for a height point of 0.1 the factor is 0.15 / 0.1 = 1.5, and 1.5 * 0.1 is 0.15 again. A
    // scale of 0 or less skips this and avoids the division.
    if (label && itemScale > 0.0f) {
        // The same size in the scene whatever the marker's scale.
        if (Qt3DCore::QTransform *transform = Qt3DExtrasQV::getTransform(label)) {
            transform->setScale(transform->scale() * kLabelScale / itemScale);
        }
    }
    return label;
}

// Used for mesh elements and for both halves of a volume. Gives null when the element is no mesh
// element or carries no mesh.
Qt3DCore::QEntity *MVCViewer3D::createMeshEntity(const std::shared_ptr<Element> &meshElement, bool log)
{
    auto element = std::dynamic_pointer_cast<ElementMesh>(meshElement);
    const std::shared_ptr<Mesh> mesh = element ? element->getMesh() : nullptr;
    if (!mesh) {
        return nullptr;
    }
    const QColor color = element->getColor3d();
    if (log) {
        qDebug().noquote() << "Mesh Diffuse Color: " << color;
    }
    auto *entity = new Qt3DCore::QEntity();
    auto *geometry = new Qt3DTriangleMesh(entity);
    // The triangles are already moved into the scene here, so the transform added below stays at
    // identity; a motion set there would be applied on top.
    geometry->setTriangles(mesh->getTriangles(getSceneMotion()));
    entity->addComponent(geometry);
    entity->addComponent(objectBuffer->getPhongMaterial(halfOf(color), color, 0.0f));
    entity->addComponent(new Qt3DCore::QTransform(entity));
    return entity;
}

// Returns an entity that has no parent yet, or null when there is nothing to show; updateElement
// attaches and records it. For a scan it is the manager's own entity, which callers must not
// delete.
Qt3DCore::QEntity *MVCViewer3D::createViewItem(std::shared_ptr<Element> element)
{
    if (!element) {
        return nullptr;
    }
    const int type = element->getType();
    // Scans are handled before the visibility test, so a hidden scan still yields its entity and
    // the items below it keep their parent.
    if (type == qvdefs::TYPE_SCAN) {
        auto scan = std::dynamic_pointer_cast<ElementScan>(element);
        return scan && m_manager ? m_manager->getScanEntity(scan) : nullptr;
    }
    if (!element->isVisible()) {
        return nullptr;
    }
    const std::shared_ptr<colorSetting> colors = ConfigFileHandler::getInstance()->getColorSetting(false);

    switch (type) {
    case qvdefs::TYPE_GEODETIC: {
        auto feature = std::dynamic_pointer_cast<ElementFeature>(element);
        const cv::Mat_<double> position = feature ? toScene(feature->getPosition()) : cv::Mat_<double>();
        if (position.empty()) {
            return nullptr;
        }
        auto *item = new Qt3DCore::QEntity();
        auto *transform = new Qt3DCore::QTransform(item);
        transform->setScale(kGeodeticScale);
        transform->setTranslation(toVector(position));
        item->addComponent(objectBuffer->getUnitSphere());
        item->addComponent(objectBuffer->getPhongMaterial(QColor(255, 255, 0, 255), QColor(), 0.0f));
        item->addComponent(transform);
        if (Qt3DCore::QEntity *label = createLabel(element->getName(), QColor(Qt::yellow), transform->scale())) {
            label->setParent(item);
        }
        return item;
    }
    case qvdefs::TYPE_MESH:
        return createMeshEntity(element, true);
    case qvdefs::TYPE_VOLUME: {
        auto volume = std::dynamic_pointer_cast<ElementVolume>(element);
        if (!volume || !volume->getFloor() || !volume->getSurface()) {
            return nullptr;
        }
        // Either half may be null when its mesh is missing. The volume then shows the other half,
        // as a child of a plain group entity that is removed as one item.
        Qt3DCore::QEntity *floor = createMeshEntity(volume->getFloor(), false);
        Qt3DCore::QEntity *surface = createMeshEntity(volume->getSurface(), false);
        auto *item = new Qt3DCore::QEntity();
        if (floor) {
            floor->setParent(item);
        }
        if (surface) {
            surface->setParent(item);
        }
        return item;
    }
    case qvdefs::TYPE_HEIGHTPOINT: {
        auto point = std::dynamic_pointer_cast<ElementHeightPoint>(element);
        if (!point) {
            return nullptr;
        }
        const QColor color = point->getInterpolation() == 1 ? QColor(Qt::red) : QColor(Qt::magenta);
        cv::Mat_<double> position;
        // This choice of frame must agree with the choice of parent in updateElement: below a scan
        // the position is local to the scan's entity, otherwise it is in scene coordinates.
        const std::shared_ptr<Element> parent = element->getParent();
        auto scan = std::dynamic_pointer_cast<ElementScan>(parent);
        if (isScan(parent) && scan) {
            // Placed below the scan's entity, which carries the scan's pose,
            // relative to the entity's anchor (a scan in world coordinates
            // would put it millions of metres out, where a float misses by
            // decimetres).
            const cv::Mat_<double> inverse = cv::getInverseMotion(scan->getMotion(), false);
            const cv::Mat_<double> p = homogeneousWithUnitW(point->getPoint3d());
            if (!inverse.empty() && !p.empty()) {
                // For an unrotated scan at x = 500000, a point at 500012 gets the local x 12; with
                // an anchor at 10 the item is placed at 2. Without a scan entity the anchor counts
                // as zero.
                position = cv::Mat_<double>(inverse * p);
                const Qt3DScanEntity *entity = m_manager ? m_manager->getScanEntity(scan) : nullptr;
                const cv::Vec3d anchor = entity ? entity->getAnchor() : cv::Vec3d(0.0, 0.0, 0.0);
                for (int r = 0; r < 3; ++r) {
                    position(r, 0) -= anchor[r];
                }
            }
            cv::printMatrix(getSceneMotion(), QStringLiteral("OMotion"), 6);
        } else {
            position = toScene(point->getPoint3d());
        }
        // Reached with an empty position when the scan's motion can't be inverted or the point has
        // fewer than three values.
        if (position.empty()) {
            return nullptr;
        }
        auto *item = new Qt3DCore::QEntity();
        auto *transform = new Qt3DCore::QTransform(item);
        transform->setScale(kHeightPointScale);
        transform->setTranslation(toVector(position));
        item->addComponent(objectBuffer->getUnitSphere());
        item->addComponent(objectBuffer->getPhongMaterial(halfOf(color), color, 0.0f));
        item->addComponent(transform);
        const cv::Mat_<double> normal = point->getNormal();
        if (!normal.empty()) {
            qDebug().noquote() << "HP Normal";
            auto *line = new Qt3DCore::QEntity(item);
            auto *mesh = new Qt3DLineMesh(item);
            // The line entity is a child of the marker, so it starts at the sphere's centre and
            // shares its scale of 0.1: a normal of length 1 is drawn 0.1 long.
            mesh->setLine(cv::Mat_<double>(cv::create4DPoint(0, 0, 0, 1)), normal);
            line->addComponent(mesh);
            line->addComponent(objectBuffer->getPhongMaterial(QColor(0, 0, 255, 255), QColor(), 0.0f));
        }
        if (point->getTextVisible()) {
            // Name and number are joined by a bar: "P" with number 3 reads "P|3".
            const QString text =
                QStringLiteral("%1|%2").arg(element->getName(), QString::number(point->getNumber()));
            if (Qt3DCore::QEntity *label = createLabel(text, QColor(204, 204, 204, 255), transform->scale())) {
                label->setParent(item);
            }
        }
        return item;
    }
    case qvdefs::TYPE_GRID: {
        auto grid = std::dynamic_pointer_cast<ElementGrid>(element);
        if (!grid) {
            return nullptr;
        }
        auto *item = new Qt3DGridEntity();
        item->setGrid(grid);
        return item;
    }
    case qvdefs::TYPE_VECPOINT: {
        auto point = std::dynamic_pointer_cast<ElementVecPoint>(element);
        if (!point) {
            return nullptr;
        }
        const cv::Mat_<double> position = toScene(point->getLocalPosition());
        if (position.empty()) {
            return nullptr;
        }
        const double size = ConfigFileHandler::getInstance()->getDouble(QStringLiteral("Vectorizer_PointSize"), 3.0);
        auto *item = new Qt3DCore::QEntity();
        auto *transform = new Qt3DCore::QTransform(item);
        // The configured size is in hundredths of a scene unit: the default of 3.0 gives a scale
        // of 0.03.
        transform->setScale(float(size / 100.0));
        transform->setTranslation(toVector(position));
        // A point with more than one parent is drawn as a cube, others as a sphere, so that shared
        // points stand out.
        if (element->getParentList().size() > 1) {
            item->addComponent(objectBuffer->getUnitCube());
        } else {
            item->addComponent(objectBuffer->getUnitSphere());
        }
        const QColor color = element->isSelected() ? colors->styleColor39 : colors->styleColor38;
        item->addComponent(objectBuffer->getPhongMaterial(color, QColor(), 0.0f));
        item->addComponent(transform);
        return item;
    }
    case qvdefs::TYPE_VECLINE: {
        const QList<std::shared_ptr<Element>> ends = element->getChildren(qvdefs::TYPE_VECPOINT, false);
        const cv::Mat_<double> projection = element->getLivesProjM();
        const cv::Mat_<double> inverse =
            projection.empty() ? cv::Mat_<double>() : cv::getInverseMotion(projection, false);
        // A line needs exactly two end points and a projection that can be inverted; any other
        // case logs the number of children and shows nothing.
        if (ends.size() != 2 || inverse.empty()) {
            qWarning().noquote() << " Error: Line has childs: " << ends.size();
            return nullptr;
        }
        cv::Mat_<double> points[2];
        for (int i = 0; i < 2; ++i) {
            auto end = std::dynamic_pointer_cast<ElementVecPoint>(ends.at(i));
            const cv::Mat_<double> p = end ? homogeneousWithUnitW(end->getPosition()) : cv::Mat_<double>();
            if (p.empty()) {
                qWarning().noquote() << " Error: Line has childs: " << ends.size();
                return nullptr;
            }
            // Read from right to left: the inverse leads from the projection the line was drawn in
            // back to project coordinates, and the scene motion then moves the point into the
            // scene.
            points[i] = cv::Mat_<double>(getSceneMotion() * inverse * p);
        }
        auto *item = new Qt3DCore::QEntity();
        auto *mesh = new Qt3DLineMesh();
        mesh->setLine(points[0], points[1]);
        item->addComponent(mesh);
        // An active line gets the same highlight colour as a selected one.
        const QColor color =
            element->isSelected() || element->isActive() ? colors->styleColor41 : colors->styleColor40;
        item->addComponent(objectBuffer->getLineMaterial(color));
        return item;
    }
    default:
        return nullptr;
    }
}

// ------------------------------------------------------------ model view

void MVCViewer3D::updateElement(std::shared_ptr<Element> element)
{
    if (!element) {
        return;
    }
    // Must come before the item is created: a new grid motion is set here, and the item below is
    // placed with it.
    on3DView(element);
    if (m_manager) {
        m_manager->updateElement(element);
    }
    // The hint depends on which scans are shown and on the controller kind in the settings, so
    // only these two types can change it.
    if (isScan(element) || element->getType() == qvdefs::TYPE_3DVIEW) {
        updateHint();
    }
    // Other items are rebuilt from scratch. For an element that has become invisible
    // createViewItem then returns null, and this removal is what makes it vanish.
    if (!isScan(element) && m_items.contains(element)) {
        removeElement(element);
    }
    Qt3DCore::QEntity *item = createViewItem(element);
    if (!item) {
        return;
    }
    // A scan keeps its entity from one update to the next; once that hangs in the scene there is
    // nothing left to attach.
    if (item->parentNode() == rootEntity) {
        return;
    }
    Qt3DCore::QNode *parent = rootEntity;
    const std::shared_ptr<Element> first = element->getParent();
    if (isScan(first) && m_manager) {
        parent = m_manager->getScanEntity(std::static_pointer_cast<ElementScan>(first));
    }
    // Without its scan's entity the item stays out of the scene.
    item->setParent(parent);
    // Items that stayed out of the scene are recorded too, so that a later update or the
    // destructor can still remove them.
    m_items.insert(element, item);
    if (element->getType() == qvdefs::TYPE_GRID) {
        // The grid came after the settings: its sky and its own visibility
        // follow them from the start.
        if (const std::shared_ptr<Element3DView> settings = viewElement()) {
            // Has to follow the insertion, because on3DView finds the grid item through m_items.
            on3DView(settings);
        }
    }
    homeView(HOME_REFRESH);
}

void MVCViewer3D::removeElement(std::shared_ptr<Element> element)
{
    if (!element) {
        return;
    }
    // The manager is told even when this view has no item for the element, as it keeps state of
    // its own.
    if (m_manager) {
        m_manager->removeElement(element);
    }
    if (isScan(element)) {
        updateHint();
    }
    auto it = m_items.find(element);
    if (it == m_items.end()) {
        return;
    }
    // The guarded pointer is copied before the entry goes, and it reads null if the entity was
    // already destroyed along with its parent.
    QPointer<Qt3DCore::QEntity> item = it.value();
    m_items.remove(element);
    // A scan entity is the manager's; every other item leaves the scene and goes.
    if (item && !isScan(element)) {
        // Unparenting takes the item out of the scene at once, while the deletion waits for the
        // event loop, when no caller is using the entity any more.
        item->setParent(static_cast<Qt3DCore::QNode *>(nullptr));
        item->deleteLater();
    }
}

void MVCViewer3D::clearViewBase()
{
    // Works on a copy of the keys, since removeElement changes the map during the loop.
    const QList<std::shared_ptr<Element>> elements = m_items.keys();
    for (const std::shared_ptr<Element> &element : elements) {
        removeElement(element);
    }
    m_items.clear();
}

// ------------------------------------------------------------ camera

void MVCViewer3D::onCameraChange()
{
    // The track ball is made on the first call and afterwards follows the view centre, the point
    // the orbit turns about.
    if (!m_trackBall) {
        m_trackBall = new Qt3DTrackBallEntity(rootEntity);
    }
    if (Qt3DRender::QCamera *camera = getCamera()) {
        m_trackBall->setPosition(camera->viewCenter());
    }
}

void MVCViewer3D::homeView()
{
    homeView(HOME_ALL);
}

void MVCViewer3D::onHomeRetry()
{
    // homeView starts the timer only when it is idle, so it must be idle here for another attempt
    // to follow. In this way the tries repeat until the grid has its item.
    m_homeRetry.stop();
    homeView(HOME_ALL);
}

void MVCViewer3D::homeView(Qt3DViewerBase::HOMEVIEWS view)
{
    Qt3DRender::QCamera *camera = getCamera();
    if (!camera) {
        return;
    }
    const std::shared_ptr<ElementGrid> grid = gridElement();
    if (!grid || !getViewItem(grid)) {
        // Requests made while the grid is missing end in one All view once
        // it is there.
        if (!m_homeRetry.isActive()) {
            // A running timer is left alone, so a burst of requests can't keep pushing the retry
            // back.
            m_homeRetry.start();
        }
        return;
    }
    const cv::Mat_<double> G = getSceneMotion();
    if (view == HOME_REFRESH) {
        // The controller is re-armed: off for one turn of the event loop,
        // which is not run here. The refresh comes within the steps that
        // fill the view (its opening, every item the model pushes), which
        // hold the view and its elements; a close or another opening let in
        // here would take them away under them.
        if (cameraController) {
            cameraController->setEnabled(false);
            m_rearm.start();
        }
        return;
    }
    if (view != HOME_ALL && view != HOME_TOP && view != HOME_FRONT) {
        return;
    }
    const QRectF rect = grid->getRect();
    // The longer side of the grid serves as the camera's distance, so the view adapts to the size
    // of the site.
    const double K = std::max(rect.width(), rect.height());
    const cv::Mat_<double> origin = homogeneousWithUnitW(grid->getOrigin());
    if (origin.empty()) {
        return;
    }
    const cv::Mat_<double> centre = G * origin;
    double offset[3] = {0, 0, 0};
    double roll = 0;
    double yaw = 0;
    if (view == HOME_ALL) {
        qDebug().noquote() << "MVCViewer3D - Home All";
        // The angles are -135 and 45 degrees in radians, and the range is K. This places the
        // camera K away from the grid origin on a slant, and the roll of 45 and yaw of -45 turn it
        // back towards that origin.
        cv::Mat_<double> polar(4, 1);
        polar << K, -2.356194490192345, 0.7853981633974483, 1.0;
        const cv::Mat_<double> p = cv::Polar2Points(polar);
        offset[0] = p(0, 0);
        offset[1] = p(1, 0);
        offset[2] = p(2, 0);
        roll = 45;
        yaw = -45;
    } else if (view == HOME_TOP) {
        qDebug().noquote() << "MVCViewer3D - Home Top";
        // With no rotation the camera looks straight down: for a centre of (10, 20, 0) and K = 200
        // it stands at (10, 20, 200).
        offset[2] = K;
    } else {
        qDebug().noquote() << "MVCViewer3D - Home Front";
        // The camera stands on the negative y side, and the roll of 90 raises its gaze from
        // straight down to level: the same centre and K give (10, -180, 0).
        offset[1] = -K;
        roll = 90;
    }
    Qt3DExtrasQV::setCameraPose(camera, centre(0, 0) + offset[0], centre(1, 0) + offset[1],
                                centre(2, 0) + offset[2], roll, 0, yaw);
    // The pose looks at the grid origin; the orbit turns about the view
    // centre, so that goes there too.
    camera->setViewCenter(QVector3D(float(centre(0, 0)), float(centre(1, 0)), float(centre(2, 0))));
}

// ------------------------------------------------------------ keys

bool MVCViewer3D::onActionButton()
{
    return onActionButton(nullptr);
}

// Serves both the overlay button, which comes without an event, and the keys from eventFilter.
// True means that the key or button was handled here.
bool MVCViewer3D::onActionButton(QKeyEvent *event)
{
    MVCModelBase *m = projectModel();
    const std::shared_ptr<Element3DView> settings = viewElement();
    QObject *from = sender();
    // Tested before the null check on the event, because a button press has no event and would
    // otherwise be turned away there.
    if (m_overlay && from && from == m_overlay->parameterButton.data()) {
        if (MVCController2d *controller = ProjectManager::getInstance()->getMVCController2d()) {
            // Clearing first leaves the view settings as the only selected element.
            controller->clearSelection();
        }
        if (settings) {
            settings->setSelected(true);
            if (m) {
                m->updateElement(settings, false);
            }
        }
        return true;
    }
    if (!event) {
        return false;
    }
    const int key = event->key();
    switch (key) {
    case Qt::Key_H:
        homeView(HOME_ALL);
        return true;
    case Qt::Key_T:
        homeView(HOME_TOP);
        return true;
    case Qt::Key_F:
        homeView(HOME_FRONT);
        return true;
    default:
        break;
    }
    // D acts only together with Alt. A plain D falls through to false and stays free for walking
    // with the first-person controller.
    if (key == Qt::Key_D && (event->modifiers() & Qt::AltModifier)) {
        if (settings) {
            settings->setSkyDomeVisible(!settings->isSkyDomeVisible());
            on3DView(settings);
        }
        return true;
    }
    // Each scan is flipped on its own, so a mixed state is swapped rather than evened out: with
    // one scan shown and one hidden, the hidden one appears and the other goes. Scans without a
    // level-of-detail container are skipped.
    if (key == Qt::Key_C) {
        const auto scans = m ? m->getElementsOfType(qvdefs::TYPE_SCAN) : QList<std::shared_ptr<Element>>();
        for (const std::shared_ptr<Element> &element : scans) {
            auto scan = std::dynamic_pointer_cast<ElementScan>(element);
            if (scan && scan->getLODContainer()) {
                scan->setLODEnabled(!scan->isLODEnabled());
                // The model can't be null here, since without one the list is empty.
                m->updateElement(scan, false);
            }
        }
        return true;
    }
    if (key == Qt::Key_P) {
        qDebug().noquote() << "MVCViewer3D::onActionButton" << "Scan Positions";
        MainWindowServices *main = ProjectManager::getInstance()->getWindowServices();
        // The change is made by the main window's visibility editor; without a window or an editor
        // the key counts as handled but does nothing.
        if (QVisibilityEditor *editor = main ? main->getVisibilityEditor() : nullptr) {
            editor->onToogleVisibility(qvdefs::TYPE_SCAN);
        }
        return true;
    }
    if (key == Qt::Key_G) {
        // Flips only the entity in this view, not the setting, so the next on3DView for the
        // settings restores what they say.
        Qt3DCore::QEntity *item = gridItem();
        qDebug().noquote() << "MVCViewer3D::onActionButton" << "Grid: " << (item ? !item->isEnabled() : false);
        if (item) {
            item->setEnabled(!item->isEnabled());
        }
        return true;
    }
    // Full screen can come from the widget itself or from the adapter, so both are asked. Escape
    // is taken only while one of them holds; otherwise it is left to others.
    const bool fullScreen = QWidget::isFullScreen() || QFullScreenAdapter::isFullScreen();
    if (key == Qt::Key_F11 || (key == Qt::Key_Escape && fullScreen)) {
        toggleFullScreen();
        if (window && window->container) {
            // Hands the keyboard focus to the container of the 3D window after the switch, so that
            // further keys reach the filter again.
            window->container->setFocus(Qt::OtherFocusReason);
        }
        return true;
    }
    if (key == Qt::Key_F12) {
        saveScreenShot();
        return true;
    }
    return false;
}

bool MVCViewer3D::eventFilter(QObject *watched, QEvent *event)
{
    // Accepting only marks the event. The base class returns false, so the event still travels on
    // to the watched window, even after a key was handled.
    if (event->type() == QEvent::KeyPress) {
        if (onActionButton(static_cast<QKeyEvent *>(event))) {
            event->accept();
        }
    } else if (event->type() == QEvent::WindowStateChange) {
        qDebug().noquote() << "++++++++++++++ Window State Changed" << "MVCViewer3D::eventFilter";
        // A change of window state re-arms the camera controller; the camera itself stays where it
        // is.
        homeView(HOME_REFRESH);
    }
    return QObject::eventFilter(watched, event);
}

// ------------------------------------------------------------ status

void MVCViewer3D::setStatus(QString text, float progress, float maximum)
{
    // This view displays no status. The SetProgressStatus overloads all end here, with -1 standing
    // in for a progress or maximum that was not given.
    Q_UNUSED(text);
    Q_UNUSED(progress);
    Q_UNUSED(maximum);
}

void MVCViewer3D::SetProgressStatus(QString text, float progress, float maximum)
{
    setStatus(text, progress, maximum);
}

void MVCViewer3D::SetProgressStatus(QString text, float progress)
{
    setStatus(text, progress, -1);
}

void MVCViewer3D::SetProgressStatus(QString text)
{
    setStatus(text, -1, -1);
}

// Layout files in windows: opening a layout file in a 2D layout window (or
// putting back a standard view the user closed) and turning the tiles of one
// sheet kind into tile elements.
#include "mainwindow/MainWindowQuarvind.h"

#include "ProjectManager.h"
#include "defs/ElementTypes.h"
#include "items/QGBaseItem.h"
#include "mdi/QCustomMdiArea.h"
#include "mdi/QCustomMdiSubWindow.h"
#include "messages/MessageCodes.h"
#include "messages/StandardMessages.h"
#include "mvc/MVCModelBase.h"
#include "overlay/QVisibilityEditor.h"
#include "mvc/ViewStep.h"
#include "viewer2d/MVCViewer2d.h"

#include "QvpFileHandler.h"
#include "StandardLayouts.h"
#include "StatisticsHandler.h"
#include "cache/CImgCache.h"
#include "cache/PyramideImageCache.h"
#include "cache/Tile.h"
#include "config/ConfigFileHandler.h"
#include "config/colorSetting.h"
#include "defs/EnumTexts.h"
#include "elements/ElementBaseSection.h"
#include "elements/ElementFactory.h"
#include "elements/ElementTile.h"
#include "export/KvoExport.h"
#include "layout/KvoFileHandler.h"
#include "layout/LayoutFileWriter.h"
#include "util/Timing.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QApplication>
#include <QFileInfo>

#include <algorithm>
#include <cmath>
#include <limits>

namespace {

// Whether the tiles of the layout's active sheet, if it has any, have
// pixels at all; else reason says why. A tile of no pixels shows nothing:
// the window would stay an empty square without telling why. A layout not
// rendered yet has no tiles and opens.
bool hasDrawableTiles(const KvoFileHandler &layout, QString &reason)
{
    const double width = layout.getTileWidth();
    const double resolution = layout.getResolution();
    if (MainWindowQuarvind::tilePixelWidth(width, resolution) > 0 || layout.getGridTileIds().isEmpty()) {
        return true;
    }
    reason = QStringLiteral("its tiles of width %1 at a resolution of %2 per pixel have no pixels")
                 .arg(width, 0, 'g', 6)
                 .arg(resolution, 0, 'g', 6);
    return false;
}

} // namespace

int MainWindowQuarvind::tilePixelWidth(double tileWidth, double resolution)
{
    if (!(resolution > 0) || !std::isfinite(tileWidth)) {
        return 0;
    }
    const double pixels = std::round(tileWidth / resolution);
    if (pixels > double(std::numeric_limits<int>::max()) || pixels < double(std::numeric_limits<int>::min())) {
        return 0;
    }
    return int(pixels);
}

bool MainWindowQuarvind::importKVOLayout(std::shared_ptr<ElementBaseSection> section, QCustomMdiSubWindow *window,
                                         uint64_t sheetType)
{
    if (!section || !window || !window->kvoHandler) {
        qWarning().noquote() << "MainWindowQuarvind::importKVOLayout" << " No layout window";
        return false;
    }
    std::shared_ptr<CImgCache> cache = window->getImgCache();
    if (cache && cache->hasSheet(sheetType)) {
        return true;
    }
    MVCModelBase *model = ProjectManager::getInstance()->getMVCModel();
    std::shared_ptr<KvoFileHandler> layout = window->kvoHandler;
    if (!layout->setActiveSheetType(sheetType)) {
        qWarning().noquote() << QStringLiteral("No Sheet of this type available: %1 ").arg(qvdefs::layerTypes2QString(sheetType));
        return false;
    }
    QString gridFault;
    if (!layout->isTileGridReadable(&gridFault) || !hasDrawableTiles(*layout, gridFault)) {
        qWarning().noquote() << QStringLiteral("Layout %1 refused: %2").arg(layout->getFilePath(), gridFault);
        return false;
    }
    double minimum = 0;
    double maximum = 0;
    layout->getMinMaxValue(minimum, maximum);
    const int projection = layout->getProjection();
    const cv::Mat_<double> projectionMatrix = layout->getProjectionMatrix();
    const int pixelWidth = tilePixelWidth(layout->getTileWidth(), layout->getResolution());

    QList<std::shared_ptr<Element>> tiles;
    {
        TicTocHelper timer(QStringLiteral("Tiles Read"));
        // Only the tiles the file holds are visited, in increasing id order;
        // grid cells without a tile cost nothing.
        for (const int index : layout->getGridTileIds()) {
            cv::Mat_<double> leftBottom;
            cv::Mat_<double> rightUpper;
            cv::Mat_<double> leftUpper;
            cv::Mat_<double> rightBottom;
            if (!layout->getTileCorners(index, leftBottom, rightUpper, leftUpper, rightBottom)) {
                continue;
            }
            const QString file = layout->getTileFilePath(index, true);
            if (file.isEmpty()) {
                continue;
            }
            if (!QFileInfo::exists(file)) {
                Tile::warnUnreadableFile(file);
                continue;
            }
            // Columns: left-upper, right-upper, right-bottom, left-bottom.
            cv::Mat_<double> corners(4, 4, 0.0);
            const cv::Mat_<double> *order[] = {&leftUpper, &rightUpper, &rightBottom, &leftBottom};
            for (int k = 0; k < 4; ++k) {
                const cv::Mat_<double> &c = *order[k];
                for (int j = 0; j < 3 && j < int(c.total()); ++j) {
                    corners(j, k) = c(j);
                }
                corners(3, k) = 1;
            }
            auto tile =
                std::dynamic_pointer_cast<ElementTile>(ElementFactory::getInstance()->createElement(qvdefs::TYPE_TILE));
            if (!tile) {
                continue;
            }
            section->addChild(tile);
            tile->setProjection(projection);
            tile->setLivesProjM(projectionMatrix.clone());
            tile->setName(QCoreApplication::translate("MainWindowQuarvind", "Tile_%1").arg(index));
            tile->setTileSheet(sheetType);
            tile->setMinMax(QPointF(minimum, maximum));
            tile->setFlags(0);
            tile->setFileName(file);
            // The tile item reads its corners from the tile's one 4x4 field.
            tile->setMotion(corners);
            tile->setPixWidth(pixelWidth);
            tiles << tile;
        }
        timer.setText(QStringLiteral("Tiles Read %1").arg(tiles.size()));
    }
    QWidget *jobEditor = getDock(JobEditorDock);
    if (jobEditor) {
        jobEditor->setEnabled(false);
    }
    if (model) {
        model->updateElements(tiles, false);
    }
    if (jobEditor) {
        jobEditor->setEnabled(true);
    }
    return true;
}

bool MainWindowQuarvind::openLayoutFile(const QString &file, uint64_t sheetType)
{
    // A message below runs an event loop: the closes, openings and job
    // reports it lets in wait until the window is complete.
    const ViewStep step;
    TicTocHelper timer(QStringLiteral("MainWindowQuarvind::openLayoutFile"));
    // Elements read from a layout file are not new: no usage statistics.
    StatisticsHandleLocker statisticsLock;
    if (std::shared_ptr<PyramideImageCache> pyramids = PyramideImageCache::getInstance()) {
        pyramids->pickMode = 2;
    }
    if (!QFileInfo::exists(file)) {
        qWarning().noquote() << "Kvo file does not exists: " << file;
        return false;
    }
    std::shared_ptr<ProjectManager> manager = ProjectManager::getInstance();
    std::shared_ptr<StandardMessages> messages = StandardMessages::getInstance();
    if (manager->isFileOpen(file)) {
        for (QCustomMdiSubWindow *window : manager->getViews(MVCViewBase::WTYPE_STANDARD)) {
            if (window->kvoHandler && window->kvoHandler->getFilePath() == file) {
                qDebug().noquote() << " Reintegrate Standard View";
                if (QCustomMdiArea *area = getMdiArea()) {
                    area->addSubWindow(window);
                }
                if (QWidget *widget = window->widget()) {
                    widget->show();
                }
                window->show();
                break;
            }
        }
        raiseViewFile(file);
        return false;
    }

    // What a save or render of this layout, or an export of its drawings,
    // that was killed left beside it.
    LayoutFileWriter::removeStaleTemporaries(file);
    qvdefs::removeStaleDrawings(file);
    auto layout = std::make_shared<KvoFileHandler>(QString());
    if (!layout->readKVOXMLFile(file)) {
        messages->showMessage(214, nullptr);
        return false;
    }
    std::shared_ptr<QvpFileHandler> qvp = manager->getQvpFile();
    if (!layout->isPartOfProject(qvp ? qvp->getPath() : QString())) {
        messages->showMessage(218, nullptr);
        return false;
    }
    if (!layout->setActiveSheetType(sheetType)) {
        messages->showMessage(214, nullptr);
        return false;
    }
    QString gridFault;
    if (!layout->isTileGridReadable(&gridFault)) {
        qWarning().noquote() << QStringLiteral("Layout %1 refused: %2").arg(file, gridFault);
        messages->showMessage(214, nullptr);
        return false;
    }
    if (!hasDrawableTiles(*layout, gridFault)) {
        qWarning().noquote() << QStringLiteral("Layout %1 refused: %2").arg(file, gridFault);
        messages->showMessage(kMessageLayoutWithoutPixels, nullptr,
                              {QVariant(QStringList{QDir::toNativeSeparators(file)})});
        return false;
    }
    const int projection = layout->getProjection();
    if (projection == 0) {
        messages->showMessage(221, this);
        return false;
    }

    MVCModelBase *model = manager->getMVCModel();
    std::shared_ptr<ElementBaseSection> section;
    if (model) {
        for (const std::shared_ptr<Element> &element : model->getElements(true)) {
            auto candidate = std::dynamic_pointer_cast<ElementBaseSection>(element);
            if (candidate && candidate->getOutputFile() == file) {
                section = candidate;
                break;
            }
        }
    }
    bool isNew = false;
    if (!section) {
        // A standard view of the project becomes its standard job; the jobs
        // (which find where the scans lie) are made only for such a file.
        const QStringList standardFiles = qvp ? standardlayouts::viewFiles(*qvp) : QStringList();
        const int wanted[] = {1, 16, 4};
        int standard = -1;
        for (int i = 0; i < standardFiles.size() && i < 3; ++i) {
            if (projection == wanted[i] && file == standardFiles[i]) {
                standard = i;
                break;
            }
        }
        const QList<std::shared_ptr<ElementBaseSection>> standards =
            standard >= 0 ? getStandardJobs() : QList<std::shared_ptr<ElementBaseSection>>();
        if (standard >= 0 && standard < standards.size() && file == standards[standard]->getOutputFile()) {
            section = standards[standard];
            section->setProcessStatus(ElementProcessable::JOB_DONE);
        }
        if (!section) {
            isNew = true;
            section = layout->getBaseSection();
            if (!section) {
                messages->showMessage(214, nullptr);
                return false;
            }
            manager->initElement(section);
        }
        if (model) {
            model->updateElement(section, false);
        }
    }
    // A standard view, and a section made from the file, keep every sheet
    // the file holds, in its view and the jobs that compute it again (a
    // standard job named fewer before these sheets were made). A job of the
    // user keeps the sheets the user chose; its view offers the file's all
    // the same (MVCViewer2d::setBaseElement).
    if (isNew || section->isStandardView() || (qvp && qvp->hasLayoutReference(layout->getFilePath()))) {
        section->setSheetTypes(section->getSheetTypes() | layout->getSheetTypes());
    }

    float mixIntensity = 0;
    float mixColor = 0;
    layout->getMixing(mixIntensity, mixColor);
    section->setReferenceLayout(layout->getFilePath());
    section->setTileRes(layout->getResolution());
    section->setMixRefl(mixIntensity);
    section->setMixColor(mixColor);
    section->setViewProjection(projection);
    section->setViewMatrix(layout->getProjectionMatrix());

    // The file's annotations join the sheet before its window is in the
    // area: opening processes events, and a save of the open layouts in
    // between (the end of a Job List run) gathers the sheet's annotations
    // into the handler and writes its file, which would drop those still
    // waiting in the handler, from the file and from the view.
    const QList<std::shared_ptr<Element>> annotations = layout->annoElements;
    for (const std::shared_ptr<Element> &element : annotations) {
        if (element) {
            section->addChild(element);
        }
    }

    auto *window = new QCustomMdiSubWindow(this);
    window->kvoHandler = layout;
    const QString fileName = QFileInfo(file).fileName();
    window->setObjectName(fileName);
    window->setWindowTitle(section->getName().isEmpty() ? fileName : section->getName());

    auto *viewer = new MVCViewer2d(window);
    viewer->setBaseElement(section);
    if (qvp && qvp->hasLayoutReference(layout->getFilePath())) {
        viewer->setObjectName(QStringLiteral("StandardView %1").arg(qvdefs::projection2QString(projection)));
        viewer->setViewType(MVCViewBase::WTYPE_STANDARD);
        section->setStandardView(true);
        manager->addStandardView(window);
    } else {
        switch (section->getType()) {
        case qvdefs::TYPE_CYLINDRICALSECTION:
            viewer->setViewType(MVCViewBase::WTYPE_CYLINDRICALSECTION);
            break;
        case qvdefs::TYPE_POLYSECTION:
            viewer->setViewType(MVCViewBase::WTYPE_POLYSECTION);
            break;
        case qvdefs::TYPE_CURVESECTION:
            viewer->setViewType(MVCViewBase::WTYPE_CURVESECTION);
            break;
        default:
            viewer->setViewType(MVCViewBase::WTYPE_LAYOUT);
            break;
        }
    }
    const bool whiteSheet = layout->getBackColor(false) == QColor(Qt::white);
    std::shared_ptr<colorSetting> colors = ConfigFileHandler::getInstance()->getColorSetting(!whiteSheet);
    viewer->setColorSetting(colors);
    viewer->setAxesShown(true);
    viewer->setCursorInfoShown(true);
    if (colors) {
        viewer->setBackgroundBrush(QBrush(*colors->color(10), Qt::SolidPattern));
    }

    if (QCustomMdiArea *area = getMdiArea()) {
        area->addSubWindow(window);
    }
    window->setWidget(viewer);
    manager->addView(window);
    // The file is open exactly while its window exists.
    manager->addOpenFile(file, window);
    // The viewer's size, which the fits below read.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::LayoutRequest);

    if (std::shared_ptr<Element> root = ElementFactory::getInstance()->createElement(qvdefs::TYPE_ROOT)) {
        root->addChild(section);
        if (model) {
            model->updateElement(root, false);
        }
    }
    raiseViewFile(file);
    if (!importKVOLayout(section, window, sheetType)) {
        qWarning().noquote() << "Import LAYOUT sheet FAILED";
    }

    if (isNew) {
        fitBoxToTiles(section);
    }
    viewer->fitSheetInView();
    if (model) {
        model->updateView(viewer, {});
    }

    // Annotations far outside the sheet come from inconsistent data: they are
    // reported and left out.
    cv::Mat_<double> lower;
    cv::Mat_<double> upper;
    layout->getMinMaxCorners(lower, upper);
    QRectF area;
    if (lower.total() >= 2 && upper.total() >= 2) {
        area = QRectF(QPointF(lower(0), lower(1)), QPointF(upper(0), upper(1))).normalized();
        const double d = 3 * std::max(area.width(), area.height());
        area.adjust(-d, -d, d, d);
    }
    QVisibilityEditor *visibility = getVisibilityEditor();
    for (const std::shared_ptr<Element> &element : annotations) {
        if (!element) {
            continue;
        }
        element->setVisible(visibility ? visibility->isTypeVisible(element->getType()) : true);
        if (QGBaseItem *item = viewer->createViewItem(element)) {
            item->notify(element);
            const QRectF bounds = item->transform().mapRect(item->boundingRect());
            if (!bounds.intersects(area)) {
                const QString name = element->getName().isEmpty() ? element->typeName() : element->getName();
                messages->showMessage(374, QApplication::activeWindow(), {name});
                section->removeChild(element);
            }
            delete item;
        }
        manager->initElement(element);
    }

    if (model) {
        model->updateElements(section->getChildren(qvdefs::TYPE_ABSTRACT, true), false);
    }
    viewer->fitSheetInView();
    viewer->onWidgetsRpos();
    return true;
}

void MainWindowQuarvind::fitBoxToTiles(const std::shared_ptr<ElementBaseSection> &section)
{
    double lo[3] = {std::numeric_limits<double>::max(), std::numeric_limits<double>::max(),
                    std::numeric_limits<double>::max()};
    double hi[3] = {-std::numeric_limits<double>::max(), -std::numeric_limits<double>::max(),
                    -std::numeric_limits<double>::max()};
    bool any = false;
    for (const std::shared_ptr<Element> &child : section->getChildList()) {
        auto tile = std::dynamic_pointer_cast<ElementTile>(child);
        if (!tile) {
            continue;
        }
        cv::Mat_<double> corners;
        tile->getMotion().convertTo(corners, CV_64F);
        if (corners.rows < 3) {
            continue;
        }
        for (int j = 0; j < 3; ++j) {
            double minimum = 0;
            double maximum = 0;
            cv::minMaxLoc(corners.row(j), &minimum, &maximum);
            lo[j] = std::min(lo[j], minimum);
            hi[j] = std::max(hi[j], maximum);
        }
        any = true;
    }
    if (!any) {
        return;
    }
    section->updateBox(section->getProjection(), section->getLivesProjM(), QPointF(hi[0], hi[1]), 2);
    section->updateBox(section->getProjection(), section->getLivesProjM(), QPointF(lo[0], lo[1]), 3);
    if (section->getViewProjection() == 64) {
        const cv::Mat_<double> front = qvdefs::getProjectionMotion(16);
        section->updateBox(16, front, QPointF(0, hi[2]), 4);
        section->updateBox(16, front, QPointF(0, lo[2]), 5);
        const cv::Mat_<double> view = section->getViewMatrix();
        if (view.rows == 4 && view.cols == 4) {
            const cv::Mat_<double> z = view * (cv::Mat_<double>(4, 1) << 0, 0, 1, 1);
            if (z(2) < 0) {
                section->flipDirection();
            }
        }
    }
}

/*
 * Creates a merger whose outline covers the tiles of a layout sheet. createFor sees to it that the
 * layout is open, gets a merger from the factory, has the project manager initialise it, and
 * passes it to shape. shape makes its checks on the layout before it touches the merger, and only
 * a merger it accepted goes to the model.
 */
#include "jobs/AutoMerger.h"

#include "ProjectManager.h"
#include "defs/ElementTypes.h"
#include "defs/SheetTypes.h"
#include "mvc/MVCModelBase.h"
#include "overlay/QVisibilityEditor.h"
#include "MainWindowServices.h"

#include "config/ConfigFileHandler.h"
#include "defs/EnumTexts.h"
#include "elements/ElementBaseSection.h"
#include "elements/ElementFactory.h"
#include "elements/product/ElementMerger.h"
#include "files/FileSystemHelpers.h"
#include "layout/KvoFileHandler.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QPolygonF>

namespace automerger {

bool shape(ElementMerger &merger, const std::shared_ptr<ElementBaseSection> &section, const QString &extension,
           const QVisibilityEditor *visibility)
{
    if (!section) {
        return false;
    }
    const QString layoutFile = section->getOutputFile();
    KvoFileHandler layout;
    // The order matters: an empty path is never read, and the sheet can only be chosen once the
    // file is loaded. The corners asked for below come after that choice.
    if (layoutFile.isEmpty() || !layout.readKVOXMLFile(layoutFile)
        || !layout.setActiveSheetType(qvdefs::SHEET_LAYOUT)) {
        qWarning().noquote() << "Automatic merger: the layout cannot be read:" << layoutFile;
        return false;
    }
    cv::Mat_<double> minCorner;
    cv::Mat_<double> maxCorner;
    layout.getMinMaxCorners(minCorner, maxCorner);
    // The values at 0 and 1 are read below, so each corner needs at least two.
    if (minCorner.total() < 2 || maxCorner.total() < 2) {
        qWarning().noquote() << "Automatic merger: the layout has no tiles:" << layoutFile;
        return false;
    }
    const double x0 = minCorner(0);
    const double y0 = minCorner(1);
    const double x1 = maxCorner(0);
    const double y1 = maxCorner(1);

    // Needs a merger that a shared_ptr already owns, as the one from createFor is. No step after
    // this one returns false.
    section->addChild(merger.shared_from_this());
    merger.setProjection(section->getViewProjection());
    merger.setLivesProjM(section->getViewMatrix());
    merger.setSelected(false);
    merger.setActive(false);
    merger.setImgCut(false);
    if (visibility) {
        merger.setVisible(visibility->isTypeVisible(qvdefs::TYPE_MERGER));
    }
    QPolygonF outline;
    // The first corner is repeated to close the outline. Corners (0, 0) and (4, 3) give (0, 0),
    // (0, 3), (4, 3), (4, 0), (0, 0).
    outline << QPointF(x0, y0) << QPointF(x0, y1) << QPointF(x1, y1) << QPointF(x1, y0) << QPointF(x0, y0);
    merger.setPolygon(outline);
    merger.setReferencePoint(QPointF(x0, y0));
    const QString folder = QFileInfo(merger.getOutputFile()).absolutePath();
    // completeBaseName drops only the last suffix: plan.v2.xml with the extension _AutoMerger
    // gives plan.v2_AutoMerger.png. The .png is then exchanged for the suffix of the merger's
    // image format.
    const QString named = folder + QLatin1Char('/') + QFileInfo(layoutFile).completeBaseName() + extension +
                          QStringLiteral(".png");
    merger.setOutputFile(qvdefs::changeSuffix(named, qvdefs::imageFormat2Suffix(merger.getImgExt())));
    return true;
}

std::shared_ptr<ElementMerger> createFor(const std::shared_ptr<ElementBaseSection> &section, bool opened)
{
    const auto manager = ProjectManager::getInstance();
    MVCModelBase *model = manager->getMVCModel();
    if (!section || !model) {
        return nullptr;
    }
    const QString layoutFile = section->getOutputFile();
    MainWindowServices *window = manager->getWindowServices();
    if (!opened) {
        if (window) {
            window->openLayoutFile(layoutFile, 1);
        }
        // Opening returns nothing to test, so the manager is asked afterwards. Without window
        // services this passes only if the file was open already.
        if (!manager->isFileOpen(QDir::fromNativeSeparators(layoutFile))) {
            qWarning().noquote() << "Automatic merger: the layout could not be opened:" << layoutFile;
            return nullptr;
        }
    }
    auto merger =
        std::dynamic_pointer_cast<ElementMerger>(ElementFactory::getInstance()->createElement(qvdefs::TYPE_MERGER));
    if (!merger) {
        return nullptr;
    }
    // Has to come before shape, which takes the folder from the merger's output file.
    manager->initElement(merger);
    const QString extension =
        ConfigFileHandler::getInstance()->getQString(QStringLiteral("AutoMergeExtension"), QStringLiteral("_AutoMerger"));
    if (!shape(*merger, section, extension, window ? window->getVisibilityEditor() : nullptr)) {
        return nullptr;
    }
    model->updateElement(merger, false);
    return merger;
}

} // namespace automerger

#include "StandardLayouts.h"

#include "QvpFileHandler.h"

#include "config/ConfigFileHandler.h"
#include "defs/EnumTexts.h"
#include "elements/ElementBaseSection.h"
#include "index/ZRDx.h"

#include <QDebug>
#include <QFileInfo>

#include <algorithm>
#include <cmath>

namespace standardlayouts {

namespace {

struct StandardLayout {
    int projection;
    const char *fileName;
};

// In this order: top, front, left.
const StandardLayout kStandardLayouts[] = {
    {1, "Standard_Top.kvo"},
    {16, "Standard_Front.kvo"},
    {4, "Standard_Left.kvo"},
};

} // namespace

double viewRange(double scanRange, const QList<double> &cubeSizes)
{
    double largest = 0;
    for (double size : cubeSizes) {
        largest = std::max(largest, size);
    }
    return std::max(scanRange, std::sqrt(3.0) * largest);
}

double tileResolution(int projectType)
{
    auto config = ConfigFileHandler::getInstance();
    double resolution = config->getDouble(QStringLiteral("TileResolution"), 0.005);
    switch (projectType) {
    case 0:
        resolution = config->getDouble(QStringLiteral("TileResolutionHandheld"), 0.001);
        break;
    case 2:
        resolution = config->getDouble(QStringLiteral("TileResolutionMobil"), 0.1);
        break;
    case 3:
        resolution = config->getDouble(QStringLiteral("TileResolutionAirborne"), 1.0);
        break;
    case 4:
        resolution = config->getDouble(QStringLiteral("TileResolutionBrevask"), 0.02);
        break;
    case 5:
        resolution = config->getDouble(QStringLiteral("TileResolutionNavvis"), 0.01);
        break;
    default:
        break;
    }
    return resolution;
}

QList<std::shared_ptr<ElementBaseSection>> build(zrd::ZRDx &index, const QvpFileHandler &qvp)
{
    QList<std::shared_ptr<ElementBaseSection>> jobs;
    auto config = ConfigFileHandler::getInstance();

    const QStringList inputFiles{index.getFilePath()};
    const QList<qint64> ids = index.getScanIDs();
    const cv::Mat_<double> projectMotion = index.getProjectMotion();
    const QList<cv::Mat_<double>> motions = index.getScanMotions(projectMotion);
    const QStringList names = index.getScanNames();
    const double range = viewRange(config->getDouble(QStringLiteral("ScanRange"), 30), index.getScanCubeSizes());

    QList<qint64> used;
    for (int i = 0; i < motions.size() && i < ids.size(); ++i) {
        const int status = index.getStatus(ids[i]);
        if (status & (zrd::ZRDxBase::STATUS_DISABLED | zrd::ZRDxBase::STATUS_VIRTUAL)) {
            continue;
        }
        if (motions[i].empty()) {
            qDebug().noquote() << names.value(i) << " motion empty";
            continue;
        }
        used << ids[i];
    }

    QString folder = qvp.getOrthoFolder();
    if (!folder.isEmpty() && !folder.endsWith(QLatin1Char('/'))) {
        folder += QLatin1Char('/');
    }
    const QString prefix = config->getBool(QStringLiteral("Section_NamePrefix"), false)
                               ? QFileInfo(qvp.getPath()).completeBaseName() + QLatin1Char('_')
                               : QString();
    for (const StandardLayout &standard : kStandardLayouts) {
        QString path = folder + prefix + QLatin1String(standard.fileName);
        QStringList refNames;
        QStringList refPaths;
        QList<bool> refStandard;
        if (qvp.getLayoutReferences(refNames, refPaths, refStandard, standard.projection, true) && !refPaths.isEmpty()) {
            path = refPaths.first();
        }
        std::shared_ptr<ElementBaseSection> layout = QvpFileHandler::getLayoutSettings(
            inputFiles, qvp.getPath(), used, motions, names, path, standard.projection, range);
        if (!layout) {
            qDebug().noquote() << "standardlayouts::build" << " No layout for "
                               << qvdefs::projection2QString(standard.projection);
            return {};
        }
        jobs << layout;
    }

    // Each refers to a neighbour: the top to the front, the others to the top.
    const QString references[] = {jobs[1]->getOutputFile(), jobs[0]->getOutputFile(), jobs[0]->getOutputFile()};
    for (int i = 0; i < jobs.size(); ++i) {
        jobs[i]->setStandardView(true);
        jobs[i]->setTime(i);
        jobs[i]->setReferenceLayout(references[i]);
    }

    bool anyReflection = true;
    bool anyColor = true;
    if (config->getDouble(QStringLiteral("IntensityMixing"), 0) != 0
        || config->getDouble(QStringLiteral("ColorMixing"), 0) != 0) {
        qint64 points = 0;
        bool rectlinear = false;
        bool cube = false;
        bool inclinometer = false;
        index.getContentInfo(points, rectlinear, cube, anyReflection, anyColor, inclinometer);
    }
    const double resolution = tileResolution(qvp.getProjectType());
    const double tilePixels = double(config->getLong(QStringLiteral("TilePixel"), 1000)); // pixels
    for (const std::shared_ptr<ElementBaseSection> &layout : jobs) {
        layout->setTileRes(resolution);
        layout->setImgTileSize(resolution * tilePixels);
        layout->setFlags(layout->getFlags() & ~Element::RENAMEABLE);
        if (!anyReflection) {
            layout->setMixRefl(0);
        }
        if (!anyColor) {
            layout->setMixColor(0);
        }
    }
    return jobs;
}

} // namespace standardlayouts

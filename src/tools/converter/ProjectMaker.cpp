#include "ProjectMaker.h"

#include "ScanConverter.h"

#include "QvpFileHandler.h"
#include "StandardLayouts.h"
#include "defs/ElementTypes.h"
#include "defs/SheetTypes.h"
#include "elements/ElementBaseSection.h"
#include "elements/ElementScan.h"
#include "files/AtomicFile.h"
#include "index/ZRDx.h"
#include "layout/LayoutRenderer.h"
#include "lod/LODScanRunner.h"
#include "source/ScanSourceProperties.h"

#include <QDir>
#include <QFileInfo>

bool ProjectMaker::fail(const QString &error)
{
    m_error = error;
    return false;
}

bool ProjectMaker::make(const QString &projectPath, const QStringList &scanFiles,
                        const std::shared_ptr<ScanSourceProperties> &properties, const QString &password)
{
    const QFileInfo projectInfo(projectPath);
    const QString path = projectInfo.absoluteFilePath();
    if (projectInfo.suffix().compare(QLatin1String("qvp"), Qt::CaseInsensitive) != 0) {
        return fail(QStringLiteral("the project file must end with .qvp: %1").arg(path));
    }
    if (projectInfo.exists()) {
        return fail(QStringLiteral("%1 exists; name a new project").arg(QDir::toNativeSeparators(path)));
    }
    QvpFileHandler project(path);
    const QString name = projectInfo.completeBaseName();
    const QString indexPath = project.getPointCloudFolder() + name + QStringLiteral(".zrdx");
    const QFileInfo indexInfo(indexPath);
    if (indexInfo.exists() && indexInfo.size() > 0) {
        return fail(QStringLiteral("%1 exists; name a new project").arg(QDir::toNativeSeparators(indexPath)));
    }
    const bool hadPointCloud = QFileInfo::exists(project.getPointCloudFolder());
    const bool hadResults = QFileInfo::exists(project.getResultFolder());
    // A failed run leaves no half project behind (the folders it found stay).
    auto undo = [&](const QString &error) {
        if (!hadPointCloud) {
            QDir(project.getPointCloudFolder()).removeRecursively();
        }
        if (!hadResults) {
            QDir(project.getResultFolder()).removeRecursively();
        }
        return fail(error);
    };

    QStringList inputs;
    for (const QString &file : scanFiles) {
        inputs << QFileInfo(file).absoluteFilePath();
    }
    ScanConverter converter;
    if (!converter.open(inputs, properties)) {
        return fail(QStringLiteral("the scan files do not open"));
    }
    if (!QDir().mkpath(project.getPointCloudFolder())) {
        return undo(QStringLiteral("can not create %1").arg(project.getPointCloudFolder()));
    }
    QList<int> positions;
    for (int i = 0; i < converter.scanCount(); ++i) {
        positions << i;
    }
    const ScanConverter::Result converted =
        converter.convert(positions, indexPath, [this](int n, int count, const QString &scan, const QString &file) {
            m_report(QStringLiteral("Scan %1 of %2: %3 -> %4").arg(n).arg(count).arg(scan, file));
        });
    if (!converted.ok) {
        return undo(QStringLiteral("the scans could not be converted"));
    }
    // The remaining folders (the scan index exists, so it is kept).
    QvpFileHandler::createQvpProject(path, QvpFileHandler::PROJECT_TERRESTRIAL);

    auto index = std::make_shared<zrd::ZRDx>(indexPath);
    const QList<qint64> ids = index->getScanIDs();
    if (ids.isEmpty()) {
        return undo(QStringLiteral("the scan index %1 lists no scan").arg(indexPath));
    }
    // The poses of the files place the scans; each scan's uuid names its
    // level-of-detail folder, so it is stored now.
    for (qint64 id : ids) {
        index->setStatus(id, zrd::ZRDxBase::STATUS_EXTERN);
        index->getUuid(id);
    }
    if (!index->saveZRDxXMLFile(QString())) {
        return undo(QStringLiteral("can not write the scan index %1").arg(indexPath));
    }

    int n = 0;
    for (qint64 id : ids) {
        const QString scanName = index->getScanName(id);
        m_report(QStringLiteral("Level of detail %1 of %2: %3").arg(++n).arg(ids.size()).arg(scanName));
        auto scan = std::make_shared<ElementScan>();
        scan->setType(qvdefs::TYPE_SCAN);
        scan->setName(scanName);
        // The program names the scan's level-of-detail folder by its uuid.
        scan->setUuid(index->getUuid(id));
        scan->setZRDx(index);
        scan->setScanID(id);
        scan->setPassword(password);
        LODScanRunner runner;
        runner.setAutoDelete(false);
        runner.setScan(scan);
        runner.run();
        if (runner.getErrorCode() != LODScanRunner::STATUSERROR_NONE) {
            return undo(QStringLiteral("the level-of-detail data of %1 could not be made").arg(scanName));
        }
    }

    const QList<std::shared_ptr<ElementBaseSection>> layouts = standardlayouts::build(*index, project);
    if (layouts.isEmpty()) {
        return undo(QStringLiteral("the scans have no poses to fit the standard views around"));
    }
    QList<LayoutRenderer::View> views;
    for (const std::shared_ptr<ElementBaseSection> &layout : layouts) {
        layout->setSheetTypes(qvdefs::SHEET_LAYOUT | qvdefs::SHEET_REFLECTIVITY | qvdefs::SHEET_COLOR |
                              qvdefs::SHEET_ELEVATION);
        views.append({layout, layout->getOutputFile()});
    }
    LayoutRenderer renderer(index, password);
    renderer.setProjectFile(path);
    int lastPercent = -1;
    renderer.setProgress([&](const QString &message, qint64 done, qint64 total) {
        const int percent = total > 0 ? int(100 * done / total) : 100;
        if (percent / 10 != lastPercent / 10) {
            lastPercent = percent;
            m_report(QStringLiteral("Standard views %1 %: %2").arg(percent).arg(message));
        }
    });
    const LayoutRenderer::Result rendered = renderer.render(views);
    if (!rendered.ok) {
        return undo(QStringLiteral("the standard views could not be made: %1").arg(rendered.error));
    }

    project.setProjectType(QvpFileHandler::PROJECT_TERRESTRIAL);
    project.setName(name);
    project.addScanSource(indexPath, QvpFileHandler::ScanSourceZrdx);
    for (const std::shared_ptr<ElementBaseSection> &layout : layouts) {
        const QString file = layout->getOutputFile();
        project.addLayoutReference(QFileInfo(file).completeBaseName(), file, true);
        m_report(QStringLiteral("Layout: %1").arg(file));
    }
    QString why;
    if (!AtomicFile::writeFile(path, project.storedDocument(), &why)) {
        return undo(QStringLiteral("can not write %1: %2").arg(path, why));
    }
    m_report(QStringLiteral("Project: %1").arg(path));
    return true;
}

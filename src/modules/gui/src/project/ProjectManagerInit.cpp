// Element initialisation of the project manager: the free output file, the
// name, the project links, the scans and the type defaults of a new job
// element.
#include "ProjectManager.h"
#include "defs/ExportTypes.h"

#include "defs/ElementTypes.h"
#include "project/OutputCandidate.h"
#include "ProjectHelpers.h"
#include "ScanAccess.h"

#include "QvpFileHandler.h"
#include "config/ConfigFileHandler.h"
#include "elements/Element.h"
#include "elements/ElementBaseSection.h"
#include "elements/ElementProcessable.h"
#include "elements/ElementRegistration.h"
#include "elements/product/ElementPhotoMatch.h"
#include "elements/section/ElementPDFAdapter.h"
#include "files/FileSystemHelpers.h"
#include "index/ZRDx.h"
#include "mvc/MVCModelBase.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>

#include <cmath>

namespace {

// Output files of the model's processable elements.
QSet<QString> usedOutputs(MVCModelBase *model)
{
    // With no model the set stays empty, so only the checks against the disk and the base name are
    // left in isTaken.
    QSet<QString> outputs;
    if (!model) {
        return outputs;
    }
    for (const auto &element : model->getElements(true)) {
        const auto *processable = dynamic_cast<const ElementProcessable *>(element.get());
        // Paths go in exactly as the elements store them, and isTaken looks a candidate up by
        // plain string comparison, so a differently written path to the same file does not match
        // here. An element without a path reserves nothing.
        if (processable && processable->isProcessable() && !processable->getOutputFile().isEmpty()) {
            outputs.insert(processable->getOutputFile());
        }
    }
    return outputs;
}

// A path counts as taken even when no file is there yet: an element of the project may have
// reserved it for a job that has not run.
bool isTaken(const QString &candidate, const QSet<QString> &outputs)
{
    return QFile::exists(candidate) || qvdefs::baseNameExists(candidate) || outputs.contains(candidate);
}

// Removes an older container at the virtual scan's path, but only a file
// inside the index's folder (a link is removed as a link).
void removeOldContainer(const QString &indexFolder, const QString &path)
{
    // QFileInfo::exists follows links, so a link whose target is gone reports false. The extra
    // isSymLink test lets such a leftover link be removed as well.
    const QFileInfo info(path);
    if (!info.exists() && !info.isSymLink()) {
        return;
    }
    // Canonical paths have links and ".." resolved, so the comparison below is about the real
    // folders. The result is empty for a folder that does not exist, and nothing is removed then.
    // Only a file directly in the index's folder passes, not one in a subfolder.
    const QString folder = QFileInfo(indexFolder).canonicalFilePath();
    const QString parent = info.dir().canonicalPath();
    if (folder.isEmpty() || parent != folder || info.isDir()) {
        return;
    }
    // The result is not looked at here. A file that could not be removed still exists, and
    // initElement tests the path with isTaken right after this call.
    QFile::remove(path);
}

} // namespace

// The order of the steps matters: the output file comes first because the name, the section's
// standard view and the PDF path are derived from it. An existing output file, scan list, tile
// resolution or PDF path is kept, while the name, the project links and the half depth are set
// again on each call.
void ProjectManager::initElement(std::shared_ptr<Element> element)
{
    if (!element) {
        return;
    }
    auto *processable = dynamic_cast<ElementProcessable *>(element.get());
    if (!processable) {
        return;
    }
    // Folders, project type and scan sources come from the project file, so without one the
    // element is not touched at all.
    if (!qvpFile) {
        qDebug().noquote() << "ProjectManager::initElement: no project open, element" << element->typeName()
                           << "left as it is";
        return;
    }
    auto config = ConfigFileHandler::getInstance();
    const int type = element->getType();
    const int projectType = qvpFile->getProjectType();

    // 1. A free output file.
    if (processable->getOutputFile().isEmpty()) {
        OutputRequest request;
        request.type = type;
        request.projection = element->getProjection();
        if (const auto parent = element->getParent()) {
            request.parentType = parent->getType();
            request.parentName = parent->getName();
            qint64 id = -1;
            int status = 0;
            // The parent's scan id is passed on only if the read succeeds; otherwise the request
            // keeps its own default.
            if (scanaccess::read(parent.get(), id, status)) {
                request.parentScanId = id;
            }
        }
        request.htmlExport = processable->isExportType(qvdefs::EXPORT_HTML);
        if (type == qvdefs::TYPE_MERGER) {
            scanaccess::prepareMerger(element.get(), config->getQString(QStringLiteral("Web-logo"), QString()),
                                      request.imageFormat);
        } else if (type == qvdefs::TYPE_PHOTOMATCH) {
            if (const auto *photoMatch = dynamic_cast<const ElementPhotoMatch *>(element.get())) {
                request.imageFormat = photoMatch->getImageExt();
            }
        }
        qint64 scanId = -1;
        int regStatus = 0;
        // The read has to come before the bit test in this condition, since it fills regStatus.
        // For a type other than a scan, or after a failed read, the virtual branch is skipped.
        if (type == qvdefs::TYPE_SCAN && scanaccess::read(element.get(), scanId, regStatus)
            && (regStatus & kScanVirtual)) {
            request.virtualScan = true;
            element->setFlags(element->getFlags() | 0x3a0);
            processable->setProcessable(true);
            // Above every other scan of the project.
            if (const auto registration = getRegistrationElement()) {
                for (const auto &other : registration->getChildren(qvdefs::TYPE_SCAN, true)) {
                    qint64 otherId = -1;
                    int otherStatus = 0;
                    // The scan itself must be left out, or its own id would push it up by one.
                    // Example: with own id 7 and other scans 2 and 7, the 2 changes nothing (7 < 3
                    // is false) and the other 7 gives 8. An own id of 9 would stay 9.
                    if (other != element && scanaccess::read(other.get(), otherId, otherStatus) &&
                        scanId < otherId + 1) {
                        scanId = otherId + 1;
                    }
                }
            }
            // The id is final only after the loop, so it is stored first and then used for both
            // the request and the name. Project file "hall.x" and id 8 give "hall_V_8"; step 2
            // sets the name again from the output file.
            scanaccess::setScanId(element.get(), scanId);
            request.scanId = scanId;
            element->setName(QFileInfo(qvpFile->getPath()).completeBaseName() + QStringLiteral("_V_%1").arg(scanId));
        }

        OutputFolders folders;
        folders.ortho = qvpFile->getOrthoFolder();
        folders.threeD = qvpFile->get3DFolder();
        folders.documentation = qvpFile->getDocumentationFolder();
        folders.projectBase = QFileInfo(qvpFile->getPath()).completeBaseName();
        // Without a scan index the folder stays empty, which the virtual scan branch below uses as
        // its sign that no container can be placed.
        if (scanIndex) {
            folders.indexFolder = QFileInfo(scanIndex->getFilePath()).absolutePath();
        }
        folders.cloudFormat = config->getQString(QStringLiteral("CloudExport_Format"), QStringLiteral("rcp"));

        // Collected once before the search, because nothing in the loop changes the elements of
        // the model.
        const QSet<QString> outputs = usedOutputs(model);
        QString candidate;
        // The search has no upper limit of its own. It goes on until a candidate is free or
        // searchEnds is set, so outputCandidate must either vary the path with n or end the
        // search. Both flags start afresh in each pass.
        for (int n = 0;; ++n) {
            bool searchEnds = false;
            bool supported = true;
            candidate = outputCandidate(request, folders, n, searchEnds, supported);
            // An unsupported type is only logged; whether the loop stops is still decided by
            // searchEnds and isTaken.
            if (!supported) {
                qDebug().noquote() << "ProjectManager::initElement"
                                   << " Not supported for " << element->typeName();
            }
            if (request.virtualScan) {
                // One pass: an older container goes, and a path still taken
                // is not given to the scan.
                if (folders.indexFolder.isEmpty()) {
                    qDebug().noquote() << "ProjectManager::initElement: no scan index for virtual scan"
                                       << element->getName();
                    candidate.clear();
                } else {
                    // The removal must come before the test, or the container of an earlier run
                    // would make its own path count as taken. The path can still be taken
                    // afterwards, for instance when another element has it as its output file.
                    removeOldContainer(folders.indexFolder, candidate);
                    if (isTaken(candidate, outputs)) {
                        qDebug().noquote() << "ProjectManager::initElement: the container of virtual scan"
                                           << element->getName() << "is taken:" << candidate;
                        candidate.clear();
                    }
                }
                break;
            }
            // With searchEnds set, the candidate is accepted as it is, without asking whether it
            // is taken.
            if (searchEnds || !isTaken(candidate, outputs)) {
                break;
            }
        }
        processable->setOutputFile(candidate);
    }

    // 2. The name follows the output file.
    const QString output = processable->getOutputFile();
    // Transformations are left out because they get their name in step 5. Only the last suffix is
    // dropped: "wall.01.png" gives "wall.01".
    if (type != qvdefs::TYPE_TRANSFORM) {
        element->setName(QFileInfo(output).completeBaseName());
    }

    // 3. Project links.
    processable->setQvpFile(qvpFile);
    // Step 6 reads this index back through getZRDx, so the link has to be set before it.
    processable->setZRDx(scanIndex);
    // For a web element below a section, step 7 replaces this list with the section's output file.
    processable->setInputFiles(qvpFile->getScanSources());

    // 4. The scans the job works on.
    if (processable->getUsedScans().isEmpty() && type != qvdefs::TYPE_3DVIEW && model) {
        for (const auto &scan : model->getElementsOfType(qvdefs::TYPE_SCAN)) {
            qint64 id = -1;
            int status = 0;
            if (!scanaccess::read(scan.get(), id, status)) {
                continue;
            }
            // Either bit is enough to leave a scan out. A web element is the exception and lists
            // disabled and virtual scans too.
            if (type != qvdefs::TYPE_WEB && (status & (kScanDisabled | kScanVirtual))) {
                continue;
            }
            processable->getUsedScans().append(id);
        }
    }

    // 5. A unique transformation name.
    if (type == qvdefs::TYPE_TRANSFORM) {
        QSet<QString> names;
        if (model) {
            for (const auto &other : model->getElementsOfType(qvdefs::TYPE_TRANSFORM)) {
                names.insert(other->getName());
            }
        }
        qDebug() << names;
        // A new element still carries the placeholder name of its
        // construction: that counts as no name.
        if (element->getName() == QLatin1String("empty")) {
            element->setName(QString());
        }
        // A name that is set and not in use is kept. Otherwise i counts up: in project "hall" with
        // "Transform_hall_0" in use, the first pass sets that name, the check finds it taken, and
        // the second pass sets "Transform_hall_1", which ends the loop.
        for (int i = 0; element->getName().isEmpty() || names.contains(element->getName()); ++i) {
            element->setName(QStringLiteral("Transform_%1_%2").arg(qvpFile->getName()).arg(i));
        }
    }

    // 6. Layout and section defaults.
    if (auto *section = dynamic_cast<ElementBaseSection *>(element.get()); section && isSheetType(type)) {
        // The unscaled half depth is kept, so a rerun or a copy scales from it.
        if (section->getUnscaledHalfDepth() < 0.0) {
            // A negative value marks a half depth that has not been recorded yet, so this happens
            // once, before the scaled value overwrites the current one.
            section->setUnscaledHalfDepth(section->getHalfDepth());
        }
        if (projectType == QvpFileHandler::PROJECT_BREVASK || projectType == QvpFileHandler::PROJECT_NAVVIS) {
            section->setHalfDepth(0.5);
        } else {
            // The factor uses the number behind the project type: 0 gives 1, 1 gives 8, 2 gives
            // 64, so a depth of 0.1 becomes 0.8 for type 1. Renumbering the project types would
            // change the depths. Scaling starts from the stored value, so repeated calls do not
            // multiply up.
            section->setHalfDepth(section->getUnscaledHalfDepth() * std::pow(8.0, projectType));
        }
        section->setStandardView(qvpFile->hasLayoutReference(output));
        // Zero stands for a resolution not chosen yet; any other value is kept together with its
        // tile size.
        if (section->getTileRes() == 0.0) {
            // This general value stays in force for the project types that the switch does not
            // name.
            double resolution = config->getDouble(QStringLiteral("TileResolution"), 0.005);
            switch (projectType) {
            case QvpFileHandler::PROJECT_HANDHELD:
                resolution = config->getDouble(QStringLiteral("TileResolutionHandheld"), 0.001);
                break;
            case QvpFileHandler::PROJECT_MOBILMAPPING:
                resolution = config->getDouble(QStringLiteral("TileResolutionMobil"), 0.1);
                break;
            case QvpFileHandler::PROJECT_AIRBORNE:
                resolution = config->getDouble(QStringLiteral("TileResolutionAirborne"), 1.0);
                break;
            case QvpFileHandler::PROJECT_BREVASK:
                resolution = config->getDouble(QStringLiteral("TileResolutionBrevask"), 0.02);
                break;
            case QvpFileHandler::PROJECT_NAVVIS:
                resolution = config->getDouble(QStringLiteral("TileResolutionNavvis"), 0.01);
                break;
            default:
                break;
            }
            section->setTileRes(resolution);
            // The edge length of a tile is the size of one pixel times the pixels per edge: with
            // the defaults, 0.005 * 1000 = 5.0.
            section->setImgTileSize(resolution * double(config->getLong(QStringLiteral("TilePixel"), 1000))); // pixels
        }
        if (section->getMixColor() != 0.0 || section->getMixRefl() != 0.0) {
            if (const auto index = processable->getZRDx()) {
                qint64 totalPoints = 0;
                bool anyRectlinear = false, anyCube = false, anyReflection = false, anyColor = false,
                     anyInclinometer = false;
                // The call fills its arguments by reference. A mix share is then cleared only when
                // the index reports no data of that kind; without an index both shares stay as
                // they are.
                index->getContentInfo(totalPoints, anyRectlinear, anyCube, anyReflection, anyColor,
                                      anyInclinometer);
                if (!anyReflection) {
                    section->setMixRefl(0.0);
                }
                if (!anyColor) {
                    section->setMixColor(0.0);
                }
            }
        }
    }

    // 7. Other type defaults.
    if (type == qvdefs::TYPE_AUTOVECTORIZER) {
        // A translated label takes the place of a path here. It is set after step 2, so the name
        // has already been derived from the earlier output.
        processable->setOutputFile(QCoreApplication::translate("ProjectManager", "Find lines"));
    } else if (type == qvdefs::TYPE_CONTOUR) {
        processable->setOutputFile(QCoreApplication::translate("ProjectManager", "Find contours"));
    } else if (type == qvdefs::TYPE_WEB) {
        const auto parent = element->getParent();
        if (const auto *parentSection = dynamic_cast<const ElementBaseSection *>(parent.get())) {
            processable->setInputFiles(QStringList{parentSection->getOutputFile()});
        }
        // The three texts are filled only while all of them are empty, so a single entry made
        // earlier protects the whole group.
        if (auto *pdf = dynamic_cast<ElementPDFAdapter *>(element.get());
            pdf && pdf->getTitle().isEmpty() && pdf->getTeam().isEmpty() && pdf->getComment().isEmpty()) {
            // One filled project field is enough to take all three from the project, empty ones
            // included. The configured values serve only a project without any of them, and the
            // comment then stays empty.
            if (!qvpFile->getName().isEmpty() || !qvpFile->getOperator().isEmpty() ||
                !qvpFile->getComments().isEmpty()) {
                pdf->setTitle(qvpFile->getName());
                pdf->setTeam(qvpFile->getOperator());
                pdf->setComment(qvpFile->getComments());
            } else {
                pdf->setTeam(config->getQString(QStringLiteral("WebExport_Team"), QString()));
                pdf->setTitle(config->getQString(QStringLiteral("WebExport_Project"), QString()));
            }
        }
    }

    // 8. The PDF report beside the results.
    if (auto *pdf = dynamic_cast<ElementPDFAdapter *>(element.get());
        pdf && pdf->getPdfFilePath().isEmpty() && !processable->getOutputFile().isEmpty()) {
        // The path goes up one folder from the output: "/p/hall/Results/wall.01.png" gives
        // "/p/hall/Documentation/wall.01.pdf".
        const QFileInfo outputInfo(processable->getOutputFile());
        const QString path = QFileInfo(outputInfo.absolutePath()).absolutePath() + QStringLiteral("/Documentation/") +
                             outputInfo.completeBaseName() + QStringLiteral(".pdf");
        pdf->setPdfFilePath(path);
        qDebug().noquote() << "Init PDF FPath to: " << path;
    }
}

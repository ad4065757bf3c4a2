#include "QvpFileHandler.h"

#include "files/XmlFiles.h"
#include "defs/ElementTypes.h"

#include "ProjectRenamer.h"
#include "app/QuarvindApplication.h"
#include "defs/Constants.h"
#include "config/ConfigFileHandler.h"
#include "defs/EnumTexts.h"
#include "elements/ElementBaseSection.h"
#include "elements/ElementFactory.h"
#include "files/FileSystemHelpers.h"
#include "files/XmlNesting.h"
#include "geometry/Boxes.h"
#include "geometry/Motions.h"
#include "layout/KvoFileHandler.h"
#include "index/ZRDx.h"
#include "platform/StoredPaths.h"
#include "reader/ScanSource.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

const QString kRoot = QStringLiteral("QVP");
const QString kVersion = QStringLiteral("version");
const QString kProject = QStringLiteral("Project");
const QString kCreated = QStringLiteral("Created");
const QString kName = QStringLiteral("Name");
const QString kOperator = QStringLiteral("Operator");
const QString kComments = QStringLiteral("Comments");
const QString kType = QStringLiteral("type");
const QString kScanSource = QStringLiteral("ScanSource");
const QString kSourceFile = QStringLiteral("SourceFile");
const QString kRelative = QStringLiteral("relative");
const QString kLayout = QStringLiteral("Layout");
const QString kFilePath = QStringLiteral("FilePath");
const QString kKvo = QStringLiteral("kvo");
const QString kStandard = QStringLiteral("standard");
const QString kCustom = QStringLiteral("custom");
const QString kZRDxSuffix = QStringLiteral(".zrdx");
const QString kKvoSuffix = QStringLiteral(".kvo");
const QString kStoredNewline = QStringLiteral("\\n");

// Project type names by code; files hold these texts.
const QStringList &projectTypeNames()
{
    static const QStringList names = {
        QStringLiteral("handheld"), QStringLiteral("terrestrial"), QStringLiteral("mobilmapping"),
        QStringLiteral("airborne"), QStringLiteral("brevask"),     QStringLiteral("navvis"),
    };
    return names;
}

// "<application name> <version> R <revision>", the numbers in their shortest
// decimal form (3.9, 8).
QString createdText()
{
    const QuarvindApplication *app = QuarvindApplication::application();
    const double version = app ? app->version : QuarvindApplication::PROGRAM_VERSION;
    const double revision = app ? app->revision : QuarvindApplication::PROGRAM_REVISION;
    return QStringLiteral("%1 %2 R %3")
        .arg(QCoreApplication::applicationName(), QString::number(version, 'g', 15),
             QString::number(revision, 'g', 15));
}

int applicationType()
{
    const QuarvindApplication *app = QuarvindApplication::application();
    return app ? app->appType : QuarvindApplication::Kelvane;
}

void setElementText(QDomElement element, const QString &text)
{
    const QDomText node = element.ownerDocument().createTextNode(text);
    if (element.firstChild().isNull()) {
        element.appendChild(node);
    } else {
        element.replaceChild(node, element.firstChild());
    }
}

// All elements of a tag below parent, in document order, as a stable list
// (the DOM's own list follows changes to the document).
QList<QDomElement> elementsBelow(const QDomElement &parent, const QString &tag)
{
    QList<QDomElement> out;
    const QDomNodeList list = parent.elementsByTagName(tag);
    for (int i = 0; i < list.size(); ++i) {
        out.append(list.at(i).toElement());
    }
    return out;
}

QDomElement firstBelow(const QDomElement &parent, const QString &tag)
{
    return parent.elementsByTagName(tag).at(0).toElement();
}

bool isScanIndex(const QString &absolutePath)
{
    return absolutePath.toLower().endsWith(kZRDxSuffix);
}

} // namespace

QvpFileHandler::QvpFileHandler(const QString &filePath)
    : path(filePath)
{
    if (readQVPXMLFile(filePath)) {
        return;
    }
    // A new project. It goes after what the failed read left; queries use the
    // first root, so a refused newer file still answers with its own values.
    QDomElement newRoot = doc.createElement(kRoot);
    newRoot.setAttribute(kVersion, QString::number(SupportedVersion));
    QDomElement project = doc.createElement(kProject);
    QDomElement created = doc.createElement(kCreated);
    created.appendChild(doc.createTextNode(createdText()));
    project.appendChild(created);
    newRoot.appendChild(project);
    doc.appendChild(newRoot);
}

bool QvpFileHandler::readQVPXMLFile(const QString &filePath)
{
    doc = QDomDocument(kRoot);
    doc.appendChild(
        doc.createProcessingInstruction(QStringLiteral("xml"), QStringLiteral("version=\"1.0\" encoding=\"utf-8\"")));
    if (filePath.isEmpty()) {
        return false;
    }
    QFile file(filePath);
    if (!QFileInfo(filePath).isFile() || !file.open(QIODevice::ReadOnly)) {
        return false;
    }
    // Parsed into a fresh document so that a malformed file leaves the
    // declaration-only document of above, not a half-filled one.
    QDomDocument parsed;
    QString error;
    int line = 0;
    if (!qvdefs::setXmlContent(parsed, &file, false, &error, &line)) {
        qWarning().noquote() << "QvpFileHandler::readQVPXMLFile" << " Error: Could not set XML Content "
                             << filePath << error << line;
        return false;
    }
    doc = parsed;
    if (getVersion() > SupportedVersion) {
        qWarning() << "This QVP File Version is not supported!";
        return false;
    }
    path = filePath;

    // Bring every scan source into its current stored form: relative to the
    // project folder, type "Zrdx", no duplicates.
    const QStringList sources = getScanSources();
    for (const QString &source : sources) {
        removeScanSource(source);
    }
    for (const QString &source : sources) {
        addScanSource(source, ScanSourceZrdx);
    }
    return true;
}

bool QvpFileHandler::save(const QString &)
{
    return true;
}

QString QvpFileHandler::getPath() const
{
    return path;
}

double QvpFileHandler::getVersion() const
{
    return root().attribute(kVersion).toDouble();
}

QDomElement QvpFileHandler::root() const
{
    return doc.documentElement();
}

QDomElement QvpFileHandler::projectElement() const
{
    return root().firstChildElement(kProject);
}

QString QvpFileHandler::projectField(const QString &tag) const
{
    return projectElement().firstChildElement(tag).text();
}

void QvpFileHandler::setProjectField(const QString &tag, const QString &value)
{
    QDomElement project = projectElement();
    if (project.isNull()) {
        return;
    }
    QDomElement field = project.firstChildElement(tag);
    if (field.isNull()) {
        field = doc.createElement(tag);
        project.appendChild(field);
    }
    setElementText(field, value);
    save(getPath());
}

QString QvpFileHandler::getName() const
{
    return projectField(kName);
}

void QvpFileHandler::setName(const QString &name)
{
    setProjectField(kName, name);
}

QString QvpFileHandler::getOperator() const
{
    return projectField(kOperator);
}

void QvpFileHandler::setOperator(const QString &text)
{
    setProjectField(kOperator, text);
}

QString QvpFileHandler::getComments() const
{
    QString text = projectField(kComments);
    return text.replace(kStoredNewline, QStringLiteral("\n"));
}

void QvpFileHandler::setComments(const QString &text)
{
    QString stored = text;
    stored.replace(QLatin1Char('\n'), kStoredNewline);
    setProjectField(kComments, stored.trimmed());
}

int QvpFileHandler::getProjectType() const
{
    const QString type = projectElement().attribute(kType, projectTypeName(PROJECT_TERRESTRIAL)).toLower();
    const int code = projectTypeNames().indexOf(type);
    if (code == PROJECT_NAVVIS && applicationType() == QuarvindApplication::BrevaskDraw) {
        return PROJECT_TERRESTRIAL;
    }
    return code < 0 ? int(PROJECT_TERRESTRIAL) : code;
}

void QvpFileHandler::setProjectType(int type)
{
    QDomElement project = projectElement();
    if (project.isNull()) {
        return;
    }
    project.setAttribute(kType, projectTypeName(type));
    save(getPath());
}

QString QvpFileHandler::projectTypeName(int type)
{
    const QStringList &names = projectTypeNames();
    return type >= 0 && type < names.size() ? names.at(type) : names.at(PROJECT_TERRESTRIAL);
}

QString QvpFileHandler::folderBase() const
{
    const QFileInfo info(path);
    return info.path() + QLatin1Char('/') + info.completeBaseName();
}

QString QvpFileHandler::getPointCloudFolder() const
{
    return folderBase() + qvdefs::PointCloudFolder;
}

QString QvpFileHandler::getResultFolder() const
{
    return folderBase() + qvdefs::ProjectResultsFolder;
}

QString QvpFileHandler::getOrthoFolder() const
{
    return getResultFolder() + qvdefs::OrthophotosFolder;
}

QString QvpFileHandler::get3DFolder() const
{
    return getResultFolder() + qvdefs::Folder3D;
}

QString QvpFileHandler::getDocumentationFolder() const
{
    return getResultFolder() + qvdefs::DocumentationFolder;
}

bool QvpFileHandler::createResultFolders()
{
    const QFileInfo info(path);
    QDir dir(info.path());
    const QString name = info.completeBaseName();
    const QString pointCloud = name + qvdefs::PointCloudFolder;
    const QString results = name + qvdefs::ProjectResultsFolder;
    const struct {
        QString folder;
        const char *message;
    } folders[] = {
        {pointCloud, "Create PointCloud Folder"},
        {pointCloud + qvdefs::PreviewsFolder, "Create PointCloud Preview Folder"},
        {results, "Create Result Folder"},
        {results + qvdefs::OrthophotosFolder, "Create Ortho Folder"},
        {results + qvdefs::Folder3D, "Create 3D Folder"},
        {results + qvdefs::DocumentationFolder, "Create Documentation Folder"},
    };
    for (const auto &f : folders) {
        // One level each; an existing folder or a refusal passes in silence.
        if (!dir.exists(f.folder) && dir.mkdir(f.folder)) {
            qDebug() << f.message;
        }
    }
    return true;
}

QStringList QvpFileHandler::listLayoutFiles() const
{
    const QString ortho = getOrthoFolder();
    QStringList out;
    const QStringList files = QDir(ortho).entryList(QDir::Files, QDir::Unsorted);
    for (const QString &file : files) {
        if (file.endsWith(kKvoSuffix, Qt::CaseSensitive)) {
            out.append(ortho + file);
        }
    }
    return out;
}

QString QvpFileHandler::resolvedPath(const QDomElement &element, const QString &text) const
{
    if (qvdefs::QString2Bool(element.attribute(kRelative, qvdefs::bool2QString(true)))) {
        return qvdefs::absoluteFilePath(path, text);
    }
    return qvplatform::resolveStoredPath(text);
}

QString QvpFileHandler::storedForm(const QString &target) const
{
    return QFileInfo(path).absoluteDir().relativeFilePath(target);
}

QStringList QvpFileHandler::getScanSources() const
{
    QStringList out;
    const QDomElement sources = root().firstChildElement(kScanSource);
    if (sources.isNull()) {
        return out;
    }
    for (const QDomElement &entry : elementsBelow(sources, kSourceFile)) {
        const QString resolved = resolvedPath(entry, entry.text());
        if (isScanIndex(resolved)) {
            out.append(resolved);
        }
    }
    return out;
}

void QvpFileHandler::addScanSource(const QString &source, int type)
{
    QDomElement sources = root().firstChildElement(kScanSource);
    if (sources.isNull()) {
        sources = doc.createElement(kScanSource);
        root().appendChild(sources);
    }
    const QString stored = storedForm(source);
    if (getScanSources().contains(source)) {
        return;
    }
    QDomElement entry = doc.createElement(kSourceFile);
    if (!QDir::isRelativePath(stored)) {
        entry.setAttribute(kRelative, qvdefs::bool2QString(false));
    }
    entry.setAttribute(kType, ScanSource::getScanSourceTypeName(type));
    entry.appendChild(doc.createTextNode(stored));
    sources.appendChild(entry);
}

void QvpFileHandler::removeScanSource(const QString &source)
{
    const QDomElement sources = root().firstChildElement(kScanSource);
    if (sources.isNull()) {
        return;
    }
    for (QDomElement entry : elementsBelow(sources, kSourceFile)) {
        const QString resolved = resolvedPath(entry, entry.text());
        if (isScanIndex(resolved) && resolved == source) {
            entry.parentNode().removeChild(entry);
        }
    }
}

QDomElement QvpFileHandler::layoutFilePath(const QDomElement &layout)
{
    const QDomElement filePath = firstBelow(layout, kFilePath);
    if (filePath.isNull() || filePath.attribute(kType) != kKvo) {
        return QDomElement();
    }
    return filePath;
}

bool QvpFileHandler::getLayoutReferences(QStringList &names, QStringList &paths, QList<bool> &standard,
                                         int projection, bool standardOnly) const
{
    names.clear();
    paths.clear();
    standard.clear();
    for (const QDomElement &layout : elementsBelow(root(), kLayout)) {
        const QDomElement filePath = layoutFilePath(layout);
        if (filePath.isNull()) {
            continue;
        }
        const bool isStandard = layout.attribute(kType).trimmed().toLower() == kStandard;
        if (!isStandard && standardOnly) {
            continue;
        }
        standard.append(isStandard);
        paths.append(resolvedPath(filePath, filePath.text().trimmed()));
        names.append(firstBelow(layout, kName).text());
    }
    if (projection != 0) {
        // Only layouts whose file shows the view on its first sheet; a file
        // that is missing or cannot be read shows none.
        for (int i = names.size() - 1; i >= 0; --i) {
            KvoFileHandler layout;
            if (!layout.readKVOXMLFile(paths.at(i)) || !layout.setActiveSheet(0)
                || layout.getProjection() != projection) {
                names.removeAt(i);
                paths.removeAt(i);
                standard.removeAt(i);
            }
        }
    }
    return !names.isEmpty();
}

std::shared_ptr<ElementBaseSection>
QvpFileHandler::getLayoutSettings(const QStringList &inputFiles, const QString &projectFile,
                                  const QList<qint64> &scanIds, const QList<cv::Mat_<double>> &scanMotions,
                                  const QStringList &scanNames, const QString &outputFile, int viewDirection,
                                  double margin)
{
    Q_UNUSED(projectFile);
    Q_UNUSED(scanNames);
    if (inputFiles.isEmpty()) {
        qWarning().noquote() << "getLayoutSettings: No Input Files";
        return nullptr;
    }
    // Without any pose there is no centre to fit the layout around.
    if (scanMotions.isEmpty()) {
        qWarning().noquote() << "getLayoutSettings: No scan poses";
        return nullptr;
    }
    std::shared_ptr<ElementBaseSection> section = std::dynamic_pointer_cast<ElementBaseSection>(
        ElementFactory::getInstance()->createElement(qvdefs::TYPE_SECTION));
    if (!section) {
        return nullptr;
    }
    // A top layout is drawn in a front view, the others in the top view.
    const int drawnIn = viewDirection == qvdefs::PROJECTION_TOP ? qvdefs::PROJECTION_FRONT : qvdefs::PROJECTION_TOP;
    section->setProjection(drawnIn);
    section->setInputFiles(inputFiles);
    section->setOutputFile(outputFile);
    section->setName(QFileInfo(outputFile).completeBaseName());
    const std::shared_ptr<ConfigFileHandler> config = ConfigFileHandler::getInstance();
    section->setMixRefl(config->getDouble(QStringLiteral("IntensityMixing"), 0.0));
    section->setMixColor(config->getDouble(QStringLiteral("ColorMixing"), 0.0));
    section->getUsedScans() = scanIds;
    section->setLivesProjM(qvdefs::getProjectionMotion(drawnIn));

    QList<cv::Mat> poses;
    for (const cv::Mat_<double> &pose : scanMotions) {
        poses.append(pose);
    }
    const QList<cv::Mat> centres = cv::getFaceCenters(cv::getBoundingBox(poses, 0.0));
    const cv::Mat_<double> centre = centres.value(0);

    // The view motion puts the depth coordinate 0 at the scans' centre.
    cv::Mat_<double> view = qvdefs::getProjectionMotion(viewDirection).clone();
    if (!centre.empty()) {
        switch (viewDirection) {
        case qvdefs::PROJECTION_TOP: view(2, 3) = -centre(2); break;
        case qvdefs::PROJECTION_FRONT: view(2, 3) = centre(1); break;
        case qvdefs::PROJECTION_LEFT: view(2, 3) = centre(0); break;
        default: break;
        }
    }
    section->setProjectM(view);
    section->setViewProjection(viewDirection);
    section->setViewMatrix(view);

    QList<cv::Mat> inView;
    for (const cv::Mat &pose : poses) {
        inView.append(pose.empty() ? cv::Mat() : cv::Mat(view * cv::Mat_<double>(pose)));
    }
    const QList<cv::Mat> faces = cv::getFaceCenters(cv::getBoundingBox(inView, margin));
    const cv::Mat_<double> back = cv::getInverseMotion(view, false);
    if (faces.size() < 7 || back.empty()) {
        qWarning().noquote() << "getLayoutSettings: no box around the scans";
        return nullptr;
    }
    for (int k = 2; k <= 7; ++k) {
        section->handles.insert(k, cv::Mat(back * cv::Mat_<double>(faces.at(k - 1))));
    }
    return section;
}

bool QvpFileHandler::addLayoutReference(const QString &name, const QString &layoutPath, bool isStandard)
{
    QStringList names;
    QStringList paths;
    QList<bool> standard;
    getLayoutReferences(names, paths, standard, 0, false);
    if (paths.contains(layoutPath)) {
        qDebug() << "QvpFileHandler::addLayoutReference" << " - Layout Reference Already in Project file";
        return false;
    }
    QDomElement layout = doc.createElement(kLayout);
    layout.setAttribute(kType, isStandard ? kStandard : kCustom);
    QDomElement nameElement = doc.createElement(kName);
    nameElement.appendChild(doc.createTextNode(name));
    layout.appendChild(nameElement);
    QDomElement filePath = doc.createElement(kFilePath);
    filePath.setAttribute(kType, kKvo);
    filePath.appendChild(doc.createTextNode(storedForm(layoutPath)));
    layout.appendChild(filePath);
    root().appendChild(layout);
    return true;
}

bool QvpFileHandler::removeLayoutReference(const QString &layoutPath)
{
    for (QDomElement layout : elementsBelow(root(), kLayout)) {
        const QDomElement filePath = layoutFilePath(layout);
        if (filePath.isNull()) {
            continue;
        }
        if (resolvedPath(filePath, filePath.text().trimmed()) == layoutPath) {
            layout.parentNode().removeChild(layout);
            return true;
        }
    }
    return false;
}

bool QvpFileHandler::hasLayoutReference(const QString &layoutPath) const
{
    QStringList names;
    QStringList paths;
    QList<bool> standard;
    getLayoutReferences(names, paths, standard, 0, true);
    return paths.contains(layoutPath);
}

bool QvpFileHandler::createQvpProject(const QString &filePath, int type)
{
    // An existing project file that is refused (malformed, newer, unreadable)
    // must not get folders and an index built beside it.
    if (QFileInfo::exists(filePath)) {
        QvpFileHandler probe{QString()};
        if (!probe.readQVPXMLFile(filePath)) {
            qWarning() << "QvpFileHandler::createQvpProject" << " Project file can not be read " << filePath;
            return false;
        }
    }
    QvpFileHandler handler(filePath);
    handler.setProjectType(type);
    handler.save(handler.getPath());
    handler.save(filePath);
    handler.createResultFolders();

    const QString indexPath =
        handler.getPointCloudFolder() + QFileInfo(filePath).completeBaseName() + kZRDxSuffix;
    if (!QFileInfo::exists(indexPath)) {
        zrd::ZRDx index;
        if (!index.create(indexPath) || !index.saveZRDxXMLFile(QString())) {
            qWarning() << "Error to create empty zrdx file";
            return false;
        }
        handler.addScanSource(QFileInfo(indexPath).absoluteFilePath(), ScanSourceZrdx);
    }
    handler.save(filePath);
    return true;
}

QByteArray QvpFileHandler::newProjectDocument(const QString &filePath, int type)
{
    QvpFileHandler handler{QString()};
    handler.path = filePath;
    handler.setProjectType(type);
    handler.addScanSource(QFileInfo(handler.getPointCloudFolder() + QFileInfo(filePath).completeBaseName() + kZRDxSuffix)
                              .absoluteFilePath(),
                          ScanSourceZrdx);
    return handler.storedDocument();
}

QByteArray QvpFileHandler::storedDocument() const
{
    return qvdefs::orderedXml(doc, 1);
}

bool QvpFileHandler::removeProject(const QString &filePath, bool whole)
{
    if (filePath.isEmpty()) {
        return false;
    }
    const QFileInfo info(filePath);
    const QString base = info.path() + QLatin1Char('/') + info.completeBaseName();
    // Without the trailing "/", so that a folder that is a link is removed as
    // a link and never leads to the link's target.
    for (const QString &folder : {QDir::cleanPath(base + qvdefs::PointCloudFolder),
                                  QDir::cleanPath(base + qvdefs::ProjectResultsFolder)}) {
        if ((QFileInfo::exists(folder) || QFileInfo(folder).isSymLink()) && !qvdefs::removeRecursively(folder, whole, QRegExp())) {
            return false;
        }
    }
    return !(info.exists() && !QFile::remove(filePath));
}

bool QvpFileHandler::renameProject(const QString &filePath, const QString &newName)
{
    ProjectRenamer renamer;
    return renamer.rename(filePath, newName);
}

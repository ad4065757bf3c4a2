#include "layout/KvoFileHandler.h"

#include "defs/ElementTypes.h"

#include "platform/RunEnvironment.h"
#include "defs/Constants.h"
#include "defs/EnumTexts.h"
#include "defs/SheetTypes.h"
#include "elements/Element.h"
#include "elements/ElementBaseSection.h"
#include "elements/ElementFactory.h"
#include "elements/ElementProcessable.h"
#include "elements/LayoutNodeUpgrade.h"
#include "elements/product/ElementWeb.h"
#include "files/FileSystemHelpers.h"
#include "files/LayoutFileSet.h"
#include "layout/LayoutTileGeometry.h"
#include "files/XmlFiles.h"
#include "files/XmlNesting.h"
#include "platform/StoredPaths.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QTextStream>

#include <cmath>

namespace {

const QString kRoot = QStringLiteral("KVO");
const QString kVersion = QStringLiteral("version");
const QString kProject = QStringLiteral("Project");
const QString kCreated = QStringLiteral("Created");
const QString kFilePath = QStringLiteral("FilePath");
const QString kScanSource = QStringLiteral("ScanSource");
const QString kSourceFile = QStringLiteral("SourceFile");
const QString kAnnotation = QStringLiteral("Annotation");
const QString kElement = QStringLiteral("Element");
const QString kSheet = QStringLiteral("Sheet");
const QString kLayer = QStringLiteral("Layer");
const QString kTile = QStringLiteral("Tile");
const QString kType = QStringLiteral("type");
const QString kRelative = QStringLiteral("relative");
const QString kProjectType = QStringLiteral("qvp");

// Element type code of layouts and sections.
// Last format version whose element nodes are converted on upgrade.
constexpr double kOldLayoutVersion = 3.3;


double attributeDouble(const QDomElement &element, const QString &name, const QString &def = QString())
{
    return element.attribute(name, def).toDouble();
}

// Row by row, 16 significant digits, so an identity is "1 0 0 0 0 1 ...".
QString matrixText(const cv::Mat_<double> &m)
{
    QStringList values;
    for (auto it = m.begin(); it != m.end(); ++it) {
        values << QString::number(*it, 'g', 16);
    }
    return values.join(QLatin1Char(' '));
}

} // namespace

KvoFileHandler::KvoFileHandler(const QString &path) : m_filePath(path)
{
    // An unsupported file keeps its content; only a document without a root
    // (empty path, missing or broken file) gets the empty layout.
    if (readKVOXMLFile(path) || !m_document.documentElement().isNull()) {
        return;
    }
    QDomElement root = m_document.createElement(kRoot);
    root.setAttribute(kVersion, QStringLiteral("4"));
    m_document.appendChild(root);
    QDomElement project = m_document.createElement(kProject);
    QDomElement created = m_document.createElement(kCreated);
    const double version = runenv::current().version;
    const double revision = runenv::current().revision;
    created.appendChild(m_document.createTextNode(QStringLiteral("%1 %2 R %3")
                                                      .arg(QCoreApplication::applicationName())
                                                      .arg(QString::number(version, 'g', 6))
                                                      .arg(QString::number(revision, 'g', 6))));
    project.appendChild(created);
    root.appendChild(project);
}

KvoFileHandler::~KvoFileHandler()
{
    if (!m_autoClearRelations) {
        return;
    }
    for (const std::shared_ptr<Element> &element : qAsConst(annoElements)) {
        if (!element) {
            continue;
        }
        const QList<std::shared_ptr<Element>> descendants = element->getChildren(Element::TYPE_ABSTRACT, true);
        for (const std::shared_ptr<Element> &d : descendants) {
            d->clearRelations();
        }
    }
}

bool KvoFileHandler::readKVOXMLFile(const QString &path)
{
    m_document = QDomDocument(kRoot);
    m_document.appendChild(m_document.createProcessingInstruction(
        QStringLiteral("xml"), QStringLiteral("version=\"1.0\" encoding=\"utf-8\"")));
    m_refused = false;
    if (path.isEmpty()) {
        return false;
    }
    // The path may come from a file written on Windows.
    const QString resolved = qvplatform::resolveStoredPath(path);
    QFile file(resolved);
    if (!QFileInfo(resolved).isFile() || !file.open(QIODevice::ReadOnly)) {
        return false;
    }
    QString error;
    int line = 0;
    int column = 0;
    if (!qvdefs::setXmlContent(m_document, &file, false, &error, &line, &column)) {
        qWarning().nospace().noquote() << "KvoFileHandler::readKVOXMLFile" << " Error: Could not set XML Content "
                                       << resolved << " (" << error << " at " << line << ':' << column << ')';
        // What was parsed before the error is not the layout.
        m_refused = true;
        m_document = QDomDocument(kRoot);
        m_document.appendChild(m_document.createProcessingInstruction(
            QStringLiteral("xml"), QStringLiteral("version=\"1.0\" encoding=\"utf-8\"")));
        return false;
    }
    file.close();
    m_filePath = resolved;

    updateKvoFile();
    const double version = getVersion();
    if (!(version <= VERSION)) { // also refuses a version that is not a number
        qDebug().nospace().noquote() << "This File is not supported!";
        m_refused = true;
        return false;
    }
    setActiveSheet(0);
    parseAnnoElements();
    // What the file holds, in the form save() writes: unchanged annotations
    // are not written again.
    m_storedAnnotations = nodeText(annotationNode(m_filePath, false));
    return true;
}

bool KvoFileHandler::parseAnnoElements()
{
    const QDomElement annotation = m_document.documentElement().firstChildElement(kAnnotation);
    if (annotation.isNull()) {
        return false;
    }
    annoElements.clear();
    m_unreadAnnotations.clear();
    const std::shared_ptr<ElementFactory> factory = ElementFactory::getInstance();
    // A node that does not read is kept for save(), without the nested
    // element nodes (those are visited on their own).
    const auto keepUnread = [this](const QDomElement &node) {
        QDomElement copy = node.cloneNode(true).toElement();
        for (QDomElement nested : qvdefs::elementsBelow(copy, kElement)) {
            nested.parentNode().removeChild(nested);
        }
        m_unreadAnnotations.append(copy);
    };
    for (const QDomElement &node : qvdefs::elementsBelow(annotation, kElement)) {
        const QString key = node.attribute(kType).trimmed().toLower();
        std::shared_ptr<Element> element = factory->createElement(key);
        if (!element) {
            qDebug().nospace().noquote() << " No Element definition available: " << key;
            keepUnread(node);
            continue;
        }
        if (element->getType() == qvdefs::TYPE_SECTION) {
            if (auto *processable = dynamic_cast<ElementProcessable *>(element.get())) {
                processable->setInputFiles(getScanSources());
                processable->getUsedScans().clear();
            }
        }
        setViewProjection(element);
        if (element->fromDomElement(m_document, node, m_filePath)) {
            annoElements.append(element);
            // Children made by fromDomElement get the sheet's projection too.
            setViewProjection(element);
        } else {
            qWarning().nospace().noquote() << " Error parsing Element Type: " << element->getType();
            keepUnread(node);
        }
    }
    return true;
}

bool KvoFileHandler::updateKvoFile()
{
    const double version = getVersion();
    if (!(version < VERSION)) {
        return false;
    }
    QDomElement root = m_document.documentElement();
    if (version <= kOldLayoutVersion) {
        for (QDomElement layer : qvdefs::elementsBelow(root, kLayer)) {
            if (layer.attribute(kType, QStringLiteral("layout")) == QLatin1String("unfold")) {
                layer.setAttribute(kType, QStringLiteral("layout"));
            }
            layer.setTagName(kSheet);
        }
        const QDomElement annotation = root.firstChildElement(kAnnotation);
        for (QDomElement node : qvdefs::elementsBelow(annotation, kElement)) {
            const QString type = node.attribute(kType).trimmed().toLower();
            if (type == QLatin1String("layout") || type == QLatin1String("section") || type == QLatin1String("delta")
                || type == QLatin1String("unfold") || type == QLatin1String("polysection")
                || type == QLatin1String("curvesection")) {
                updateOldSectionElement(node, version);
            } else if (type == QLatin1String("webexport")) {
                ElementWeb::updateDomElement(node, version);
            }
        }
    }
    root.setAttribute(kVersion, QStringLiteral("4"));
    return true;
}

double KvoFileHandler::getVersion() const
{
    return attributeDouble(m_document.documentElement(), kVersion);
}

bool KvoFileHandler::save(const QString &path)
{
    const QString target = path.isEmpty() ? m_filePath : path;
    if (target.isEmpty()) {
        qWarning().noquote() << "KvoFileHandler::save Error: the layout has no file path, nothing written";
        return false;
    }
    if (m_refused) {
        // A newer or broken file is never replaced by what this edition made of it.
        qWarning().noquote() << "KvoFileHandler::save Error: the layout file could not be read, it is not rewritten"
                             << target;
        return false;
    }
    QDomElement root = m_document.documentElement();
    if (root.isNull()) {
        qWarning().noquote() << "KvoFileHandler::save Error: no layout document to write to" << target;
        return false;
    }
    const QDomElement annotation = annotationNode(target, true);
    const QString text = nodeText(annotation);
    if (target == m_filePath && text == m_storedAnnotations && QFileInfo(target).isFile()) {
        // The file holds these annotations already: nothing is written, so
        // an unchanged layout never fails to save (on a full disk, say).
        return true;
    }
    const QDomElement old = root.firstChildElement(kAnnotation);
    if (old.isNull()) {
        root.appendChild(annotation);
    } else {
        root.replaceChild(annotation, old);
    }
    if (!qvdefs::saveDomToFile(m_document, target, 2)) {
        qWarning().noquote() << "KvoFileHandler::save Error: could not write the layout file" << target
                             << "(the previous file is kept)";
        return false;
    }
    if (target == m_filePath) {
        m_storedAnnotations = text;
    }
    return true;
}

QDomElement KvoFileHandler::annotationNode(const QString &target, bool logSkipped)
{
    // The annotations are written flat, in list order: the reader takes every
    // "Element" node below "Annotation" at any depth.
    QDomElement annotation = m_document.createElement(kAnnotation);
    for (const std::shared_ptr<Element> &element : qAsConst(annoElements)) {
        if (!element) {
            continue;
        }
        const QDomElement node = element->toDomElement(m_document, target);
        if (node.isNull() || node.attribute(kType).trimmed().isEmpty()) {
            if (logSkipped) {
                qDebug().nospace().noquote() << "KvoFileHandler::save: element " << element->getName() << " (type "
                                             << element->getType() << ") has no layout form, not written";
            }
            continue;
        }
        annotation.appendChild(node);
    }
    // Nodes this edition could not read stay in the file as they were.
    for (const QDomElement &kept : qAsConst(m_unreadAnnotations)) {
        annotation.appendChild(m_document.importNode(kept, true));
    }
    return annotation;
}

QString KvoFileHandler::nodeText(const QDomElement &node)
{
    QString text;
    QTextStream stream(&text);
    node.save(stream, 0);
    return text;
}

int KvoFileHandler::getSheetCount() const
{
    const QDomElement root = m_document.documentElement();
    return root.isNull() ? 0 : root.elementsByTagName(kSheet).size();
}

QDomElement KvoFileHandler::sheetAt(int index) const
{
    return m_document.documentElement().elementsByTagName(kSheet).at(index).toElement();
}

void KvoFileHandler::fillTileMap()
{
    m_tileMap.clear();
    for (const QDomElement &tile : qvdefs::elementsBelow(m_activeSheet, kTile)) {
        // Empty or non-numeric ids read as 0; a later tile replaces an earlier one.
        m_tileMap.insert(tile.attribute(QStringLiteral("id")).toInt(), tile);
    }
}

bool KvoFileHandler::isTileGridReadable(QString *reason) const
{
    int u = 0;
    int v = 0;
    getTileSize(u, v);
    if (u >= 0 && v >= 0 && qint64(u) * qint64(v) <= MAX_GRID_TILES) {
        return true;
    }
    if (reason) {
        *reason = QStringLiteral("declared tile grid %1 x %2 is negative or larger than %3 tiles")
                      .arg(u)
                      .arg(v)
                      .arg(MAX_GRID_TILES);
    }
    return false;
}

QList<int> KvoFileHandler::getGridTileIds() const
{
    int u = 0;
    int v = 0;
    getTileSize(u, v);
    QList<int> ids;
    if (u <= 0 || v <= 0) {
        return ids;
    }
    const qint64 count = qint64(u) * qint64(v);
    // The map is ordered by id, so the ids come out in increasing order.
    for (auto it = m_tileMap.constBegin(); it != m_tileMap.constEnd(); ++it) {
        if (it.key() >= 0 && it.key() < count) {
            ids.append(it.key());
        }
    }
    return ids;
}

bool KvoFileHandler::setActiveSheet(int index)
{
    const int count = getSheetCount();
    if (index < 0 || index >= count) {
        QDomElement root = m_document.documentElement();
        if (index != count || root.isNull()) {
            return false;
        }
        m_activeSheet = createSheet(index);
        root.appendChild(m_activeSheet);
        m_tileMap.clear();
        return true;
    }
    m_activeSheetIndex = index;
    m_activeSheet = sheetAt(index);
    fillTileMap();
    return true;
}

bool KvoFileHandler::setActiveSheetType(quint64 kind)
{
    for (int i = 0; i < getSheetCount(); ++i) {
        setActiveSheet(i);
        if (getLayoutType() == kind) {
            return true;
        }
    }
    return false;
}

bool KvoFileHandler::isSheetTypeAvailable(quint64 kind)
{
    const int previous = m_activeSheetIndex;
    const bool found = setActiveSheetType(kind);
    setActiveSheet(previous);
    return found;
}

quint64 KvoFileHandler::getSheetTypes() const
{
    quint64 kinds = 0;
    const QDomNodeList sheets = m_document.documentElement().elementsByTagName(kSheet);
    for (int i = 0; i < sheets.size(); ++i) {
        kinds |= qvdefs::QString2LayerType(sheets.at(i).toElement().attribute(kType, QStringLiteral("layout")));
    }
    return kinds;
}

QDomElement KvoFileHandler::createSheet(int id)
{
    QDomElement sheet = m_document.createElement(kSheet);
    sheet.setAttribute(QStringLiteral("id"), id);
    sheet.setAttribute(kType, QStringLiteral("unknown"));
    sheet.setAttribute(QStringLiteral("projection"), QStringLiteral("custom"));
    sheet.setAttribute(QStringLiteral("unit"), QStringLiteral("m"));

    QDomElement size = m_document.createElement(QStringLiteral("Size"));
    size.setAttribute(QStringLiteral("u"), QStringLiteral("0"));
    size.setAttribute(QStringLiteral("v"), QStringLiteral("0"));
    sheet.appendChild(size);

    for (const QString &name : {QStringLiteral("ProjectionMatrix"), QStringLiteral("AdditionalTileProjectionMatrix")}) {
        QDomElement matrix = m_document.createElement(name);
        matrix.setAttribute(QStringLiteral("rows"), QStringLiteral("4"));
        matrix.setAttribute(QStringLiteral("cols"), QStringLiteral("4"));
        matrix.setAttribute(kType, QStringLiteral("double"));
        matrix.appendChild(m_document.createTextNode(matrixText(cv::Mat_<double>::eye(4, 4))));
        sheet.appendChild(matrix);
    }

    QDomElement tileGeometry = m_document.createElement(QStringLiteral("TileGeometry"));
    for (const char *name : {"width", "resolution", "minvalue", "maxvalue"}) {
        tileGeometry.setAttribute(QString::fromLatin1(name), QStringLiteral("0"));
    }
    sheet.appendChild(tileGeometry);

    QDomElement scanGeometry = m_document.createElement(QStringLiteral("ScanGeometry"));
    for (const char *name : {"range", "low", "high"}) {
        scanGeometry.setAttribute(QString::fromLatin1(name), QStringLiteral("0"));
    }
    sheet.appendChild(scanGeometry);
    return sheet;
}

quint64 KvoFileHandler::getLayoutType() const
{
    return qvdefs::QString2LayerType(m_activeSheet.attribute(kType, QStringLiteral("layout")));
}

int KvoFileHandler::getProjection() const
{
    return qvdefs::QString2Projection(m_activeSheet.attribute(QStringLiteral("projection")));
}

cv::Mat_<double> KvoFileHandler::getProjectionMatrix() const
{
    return qvdefs::parseMat(m_activeSheet.firstChildElement(QStringLiteral("ProjectionMatrix")));
}

cv::Mat_<double> KvoFileHandler::getAdditionalTileProjectionMatrix() const
{
    const QDomElement node = m_activeSheet.firstChildElement(QStringLiteral("AdditionalTileProjectionMatrix"));
    if (node.isNull()) {
        return cv::Mat_<double>::eye(4, 4);
    }
    return qvdefs::parseMat(node);
}

void KvoFileHandler::getTileSize(int &u, int &v) const
{
    const QDomElement size = m_activeSheet.firstChildElement(QStringLiteral("Size"));
    u = size.attribute(QStringLiteral("u")).toInt();
    v = size.attribute(QStringLiteral("v")).toInt();
}

QDomElement KvoFileHandler::tileGeometry() const
{
    return m_activeSheet.firstChildElement(QStringLiteral("TileGeometry"));
}

double KvoFileHandler::getTileWidth() const
{
    return attributeDouble(tileGeometry(), QStringLiteral("width"));
}

double KvoFileHandler::getResolution() const
{
    return attributeDouble(tileGeometry(), QStringLiteral("resolution"));
}

void KvoFileHandler::getMinMaxValue(double &min, double &max) const
{
    min = attributeDouble(tileGeometry(), QStringLiteral("minvalue"));
    max = attributeDouble(tileGeometry(), QStringLiteral("maxvalue"));
}

QColor KvoFileHandler::getBackColor(bool withAlpha) const
{
    const QDomElement settings = m_activeSheet.firstChildElement(QStringLiteral("TileColorSettings"));
    if (settings.isNull()) {
        return QColor(Qt::black);
    }
    QColor color(settings.attribute(QStringLiteral("backcolor"), QStringLiteral("#FF000000")));
    if (!color.isValid()) {
        qDebug().nospace().noquote() << "KvoFileHandler::getBackColor: not a colour: "
                                     << settings.attribute(QStringLiteral("backcolor"));
        color = QColor(Qt::black);
    }
    if (!withAlpha) {
        color.setAlpha(255);
    }
    return color;
}

void KvoFileHandler::getMixing(float &intensity, float &color) const
{
    intensity = 0.0f;
    color = 0.0f;
    const QDomElement settings = m_activeSheet.firstChildElement(QStringLiteral("TileColorSettings"));
    if (settings.isNull()) {
        return;
    }
    intensity = settings.attribute(QStringLiteral("mixintensity"), QStringLiteral("0.0")).toFloat();
    color = settings.attribute(QStringLiteral("mixcolor"), QStringLiteral("0.0")).toFloat();
}

int KvoFileHandler::getImageBitDepth() const
{
    return m_activeSheet.firstChildElement(QStringLiteral("TileColorSettings"))
        .attribute(QStringLiteral("imagebitdepth"))
        .toInt();
}

QString KvoFileHandler::resolvePath(const QString &text, const QDomElement &pathElement) const
{
    if (text.isEmpty()) {
        return QString();
    }
    if (qvdefs::QString2Bool(pathElement.attribute(kRelative, QStringLiteral("true")))) {
        return qvdefs::absoluteFilePath(m_filePath, text);
    }
    return qvplatform::resolveStoredPath(text);
}

QString KvoFileHandler::getThumbnail(bool resolve) const
{
    const QDomElement node = m_activeSheet.firstChildElement(QStringLiteral("Thumbnail"));
    const QString text = node.text();
    return resolve ? resolvePath(text, node) : text;
}

QString KvoFileHandler::getProjectFilePath(bool relativeToLayout) const
{
    const QDomElement path =
        m_document.documentElement().firstChildElement(kProject).firstChildElement(kFilePath);
    if (path.isNull() || path.attribute(kType) != kProjectType) {
        return QString();
    }
    const QString absolute = resolvePath(path.text().trimmed(), path);
    if (absolute.isEmpty() || !relativeToLayout) {
        return absolute;
    }
    return QDir(QFileInfo(m_filePath).absolutePath()).relativeFilePath(absolute);
}

void KvoFileHandler::setProjectFilePath(const QString &path, bool makeRelative)
{
    QDomElement root = m_document.documentElement();
    if (root.isNull()) {
        return;
    }
    QDomElement project = root.firstChildElement(kProject);
    if (project.isNull()) {
        project = m_document.createElement(kProject);
        root.appendChild(project);
    }
    const QString text = makeRelative ? QDir(QFileInfo(m_filePath).absolutePath()).relativeFilePath(path) : path;
    QDomElement node = m_document.createElement(kFilePath);
    node.setAttribute(kType, kProjectType);
    node.appendChild(m_document.createTextNode(text));
    const QDomElement old = project.firstChildElement(kFilePath);
    if (old.isNull()) {
        project.appendChild(node);
    } else {
        project.replaceChild(node, old);
    }
}

bool KvoFileHandler::isPartOfProject(const QString &projectPath) const
{
    const QString own = getProjectFilePath(false);
    if (projectPath.toLower() == own.toLower()) {
        return true;
    }
    qWarning().nospace().noquote() << "*Not part of project*";
    qWarning().nospace().noquote() << "PrjPath: " << projectPath;
    qWarning().nospace().noquote() << "KvoPath: " << own;
    return false;
}

QStringList KvoFileHandler::getScanSources() const
{
    QStringList sources;
    const QDomElement scanSource = m_document.documentElement().firstChildElement(kScanSource);
    for (const QDomElement &file : qvdefs::elementsBelow(scanSource, kSourceFile)) {
        sources.append(resolvePath(file.text(), file));
    }
    return sources;
}

QString KvoFileHandler::deriveFilePath(const QString &layoutFilePath, bool relative)
{
    const QFileInfo info(layoutFilePath);
    if (relative) {
        return QStringLiteral("./") + info.completeBaseName() + qvdefs::LayoutResultsFolder;
    }
    return info.absolutePath() + QLatin1Char('/') + info.completeBaseName() + qvdefs::LayoutResultsFolder;
}

std::shared_ptr<ElementBaseSection> KvoFileHandler::getBaseSection()
{
    setActiveSheetType(qvdefs::SHEET_LAYOUT); // without a layout sheet the last sheet tried is used
    std::shared_ptr<ElementBaseSection> section = std::dynamic_pointer_cast<ElementBaseSection>(
        ElementFactory::getInstance()->createElement(qvdefs::TYPE_SECTION));
    if (!section) {
        return section;
    }
    section->setViewProjection(getProjection());
    section->setViewMatrix(getProjectionMatrix());
    section->setOutputFile(m_filePath);
    section->setActive(false);
    section->setSelected(false);
    section->setProcessStatus(ElementProcessable::JOB_DONE);
    section->setProcessable(true);
    section->setRangeMax(attributeDouble(m_activeSheet.firstChildElement(QStringLiteral("ScanGeometry")),
                                         QStringLiteral("range")));
    section->setTileRes(getResolution());
    section->setImgTileSize(getTileWidth());
    section->setBackground(getBackColor(true));
    float intensity = 0.0f;
    float color = 0.0f;
    getMixing(intensity, color);
    section->setMixRefl(intensity);
    section->setMixColor(color);
    section->setProjection(qvdefs::PROJECTION_TOP);
    section->setLivesProjM(cv::Mat_<double>::eye(4, 4));
    return section;
}

void KvoFileHandler::setViewProjection(std::shared_ptr<Element> &element)
{
    if (!element) {
        return;
    }
    const int projection = getProjection();
    const cv::Mat_<double> matrix = getProjectionMatrix();
    // Each element once, even if the links form a loop.
    QSet<const Element *> seen;
    QList<std::shared_ptr<Element>> pending{element};
    while (!pending.isEmpty()) {
        const std::shared_ptr<Element> e = pending.takeFirst();
        if (!e || seen.contains(e.get())) {
            continue;
        }
        seen.insert(e.get());
        e->setProjection(projection);
        e->setLivesProjM(matrix.clone());
        pending.append(e->getChildList());
    }
}

int KvoFileHandler::removeDuplicateElements()
{
    QSet<QString> seen;
    int removed = 0;
    for (int i = annoElements.size() - 1; i >= 0; --i) {
        const std::shared_ptr<Element> &e = annoElements.at(i);
        const QString uuid = e ? e->getUuid().toString() : QString();
        if (seen.contains(uuid)) {
            annoElements.removeAt(i);
            ++removed;
        } else {
            seen.insert(uuid);
        }
    }
    return removed;
}

bool KvoFileHandler::removeKVOProject(const QString &path, bool removeFolders)
{
    return qvdefs::removeLayoutFileSet(path, removeFolders);
}

bool KvoFileHandler::readTileCorners(int tile, cv::Mat_<double> &leftBottom, cv::Mat_<double> &rightBottom,
                                     cv::Mat_<double> &leftUpper, cv::Mat_<double> &rightUpper) const
{
    const auto it = m_tileMap.constFind(tile);
    if (it == m_tileMap.constEnd()) {
        return false;
    }
    const QDomElement lb = it->firstChildElement(QStringLiteral("CornerLeftBottom"));
    const QDomElement rb = it->firstChildElement(QStringLiteral("CornerRightBottom"));
    const QDomElement lu = it->firstChildElement(QStringLiteral("CornerLeftUpper"));
    const QDomElement ru = it->firstChildElement(QStringLiteral("CornerRightUpper"));
    // Every corner carries as many values as the left-bottom one, at most
    // four; a missing corner element stands for the origin.
    const int count = LayoutTileGeometry::cornerValueCount(lb);
    bool wellFormed = count <= 4;
    for (const QDomElement &corner : {rb, lu, ru}) {
        if (!corner.isNull() && LayoutTileGeometry::cornerValueCount(corner) != count) {
            wellFormed = false;
        }
    }
    if (!wellFormed) {
        qWarning().nospace().noquote() << "KvoFileHandler: corners of tile " << tile
                                       << " carry different or too many values; tile ignored";
        return false;
    }
    leftBottom = LayoutTileGeometry::readCorner(lb, count);
    rightBottom = LayoutTileGeometry::readCorner(rb, count);
    leftUpper = LayoutTileGeometry::readCorner(lu, count);
    rightUpper = LayoutTileGeometry::readCorner(ru, count);
    return true;
}

bool KvoFileHandler::getTileCorners(int tile, cv::Mat_<double> &leftBottom, cv::Mat_<double> &rightUpper,
                                    cv::Mat_<double> &leftUpper, cv::Mat_<double> &rightBottom) const
{
    cv::Mat_<double> lb, rb, lu, ru;
    if (!readTileCorners(tile, lb, rb, lu, ru)) {
        return false;
    }
    leftBottom = lb;
    rightUpper = ru;
    leftUpper = lu;
    rightBottom = rb;
    return true;
}

bool KvoFileHandler::getTileExtent(int tile, cv::Mat_<double> &leftBottom, cv::Mat_<double> &rightUpper) const
{
    if (m_document.isNull()) {
        return false;
    }
    cv::Mat_<double> lb, rb, lu, ru;
    if (!readTileCorners(tile, lb, rb, lu, ru)) {
        return false;
    }
    leftBottom = lb;
    rightUpper = ru;
    return true;
}

QString KvoFileHandler::getTileFilePath(int tile, bool resolve) const
{
    const auto it = m_tileMap.constFind(tile);
    if (it == m_tileMap.constEnd()) {
        return QString();
    }
    const QDomElement path = it->elementsByTagName(kFilePath).at(0).toElement();
    const QString text = path.text().trimmed();
    return resolve ? resolvePath(text, path) : text;
}

cv::Mat_<double> KvoFileHandler::getTileMotion(int tile) const
{
    cv::Mat_<double> lb, rb, lu, ru;
    if (!readTileCorners(tile, lb, rb, lu, ru)) {
        qWarning().nospace().noquote() << " Tile not existant for index = " << tile;
        return cv::Mat_<double>::eye(4, 4);
    }
    cv::Mat_<double> frame;
    if (!LayoutTileGeometry::tileFrame(lb, rb, lu, frame)) {
        qDebug().nospace().noquote() << "KvoFileHandler::getTileMotion: tile " << tile
                                     << " has coinciding corners; identity used";
    }
    return frame;
}

int KvoFileHandler::getTileIndex(int column, int row) const
{
    int u = 0;
    int v = 0;
    getTileSize(u, v);
    return column * v + row;
}

void KvoFileHandler::getMinMaxCorners(cv::Mat_<double> &minCorner, cv::Mat_<double> &maxCorner) const
{
    const double m = LayoutTileGeometry::EXTENT_START;
    minCorner = (cv::Mat_<double>(4, 1) << m, m, 0.0, 1.0);
    maxCorner = (cv::Mat_<double>(4, 1) << -m, -m, 0.0, 1.0);
    int u = 0;
    int v = 0;
    getTileSize(u, v);
    const cv::Mat_<double> projection = getProjectionMatrix();
    if (projection.rows != 4 || projection.cols != 4) {
        qDebug().nospace().noquote() << "KvoFileHandler::getMinMaxCorners: the sheet has no 4x4 projection matrix";
        return;
    }
    // Ids outside 0 .. u*v - 1 are not part of the grid; the count is bounded
    // by the tiles there are, whatever Size claims.
    const qint64 count = qint64(u) * qint64(v);
    for (auto it = m_tileMap.constBegin(); it != m_tileMap.constEnd(); ++it) {
        if (it.key() < 0 || it.key() >= count) {
            continue;
        }
        cv::Mat_<double> leftBottom, rightUpper;
        if (!getTileExtent(it.key(), leftBottom, rightUpper)) {
            continue;
        }
        const cv::Mat_<double> lb = projection * leftBottom;
        const cv::Mat_<double> ru = projection * rightUpper;
        minCorner(0) = std::min(minCorner(0), lb(0));
        minCorner(1) = std::min(minCorner(1), lb(1));
        maxCorner(0) = std::max(maxCorner(0), ru(0));
        maxCorner(1) = std::max(maxCorner(1), ru(1));
    }
}

void KvoFileHandler::getTilesExtent(int &firstColumn, int &firstRow, int &lastColumn, int &lastRow) const
{
    cv::Mat_<double> minCorner, maxCorner;
    getMinMaxCorners(minCorner, maxCorner);
    LayoutTileGeometry::tileRange(minCorner, maxCorner, getTileWidth(), firstColumn, firstRow, lastColumn, lastRow);
}

void KvoFileHandler::getSelectionTileRange(QRectF &rect, int &firstColumn, int &firstRow, int &lastColumn,
                                           int &lastRow) const
{
    rect = rect.normalized();
    getTilesExtent(firstColumn, firstRow, lastColumn, lastRow);
    LayoutTileGeometry::clipRangeToRect(rect, getTileWidth(), firstColumn, firstRow, lastColumn, lastRow);
}

/*
 * Keeps a project's scan index as an XML document in memory and reads, edits, merges and saves it.
 * The map scans leads from ids to handles on Scan elements, so an edit through a handle changes
 * the document, and it reaches the index file only with saveZRDxXMLFile(). A scan's motion is
 * stored relative to projectMotion: getScanMotion() multiplies a base in, setScanMotion() takes
 * the project motion out. File texts are resolved against the folder of filePath. Deleting scan
 * files goes through removeIndexedFile(), which checks their kind and folder.
 */
#include "index/ZRDxBase.h"

#include "index/ZRDx.h"

#include "app/QuarvindApplication.h"
#include "container/ZrdFileNames.h"
#include "container/ZrdTypes.h"
#include "defs/EnumTexts.h"
#include "files/AtomicFile.h"
#include "files/FileSystemHelpers.h"
#include "files/XmlFiles.h"
#include "files/XmlNesting.h"
#include "geometry/Motions.h"
#include "matrix/MatText.h"
#include "platform/StoredPaths.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QDomAttr>
#include <QDomNamedNodeMap>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QSet>

#include <algorithm>
#include <limits>

namespace zrd {

namespace {

const QString kRoot = QStringLiteral("ZRDX");
const QString kProject = QStringLiteral("Project");
const QString kCreated = QStringLiteral("Created");
const QString kMotion = QStringLiteral("Motion");
const QString kScans = QStringLiteral("Scans");
const QString kScan = QStringLiteral("Scan");
const QString kFilePath = QStringLiteral("FilePath");
const QString kName = QStringLiteral("Name");
const QString kInclinometer = QStringLiteral("Inclinometer");
const QString kPointCount = QStringLiteral("PointCount");
const QString kRowCount = QStringLiteral("RowCount");
const QString kColCount = QStringLiteral("ColCount");
const QString kPointAccuracy = QStringLiteral("PointAccuracy");
const QString kCubeSize = QStringLiteral("CubeSize");
const QString kLevelOfDetail = QStringLiteral("LevelOfDetail");
const QString kMaxDistance = QStringLiteral("MaxDistance");
const QString kPreview = QStringLiteral("Preview");
const QString kReferences = QStringLiteral("References");
const QString kCrypto = QStringLiteral("Crypto");
const QString kDataTypes = QStringLiteral("DataTypes");
const QString kData = QStringLiteral("Data");
const QString kCompression = QStringLiteral("Compression");

const int kMaxBackups = 10;
const QString kDeclaration = QStringLiteral("version=\"1.0\" encoding=\"utf-8\"");

cv::Mat_<double> identity4()
{
    return cv::Mat_<double>::eye(4, 4);
}

// A motion usable in a product: a stored matrix that is not 4x4 (an empty
// project motion read from a damaged file) counts as the identity.
cv::Mat_<double> asMotion(const cv::Mat_<double> &m)
{
    if (m.rows == 4 && m.cols == 4) {
        // OpenCV copies only the matrix header here, so the result shares its elements with m and
        // must not be written to.
        return m;
    }
    return identity4();
}

// Inverse of a rigid motion (the identity for one that is not 4x4).
cv::Mat_<double> inverseMotion(const cv::Mat_<double> &m)
{
    return cv::getInverseMotion(asMotion(m), false);
}

// This index's own numbered backups "<base>_<digits>.bak", by number.
QList<QPair<qint64, QString>> ownBackups(const QString &indexPath)
{
    const QFileInfo info(indexPath);
    // The base name is escaped because a dot in it would otherwise match any character and claim
    // the backups of another index. For "site.zrdx" the file "site_0007.bak" gives the number 7,
    // while "site_old.bak" is ignored.
    const QRegularExpression pattern(QStringLiteral("^")
                                     + QRegularExpression::escape(info.completeBaseName())
                                     + QStringLiteral("_(\\d+)\\.bak$"));
    QList<QPair<qint64, QString>> result;
    const QStringList names = QDir(info.absolutePath())
                                  .entryList({QStringLiteral("*.bak")}, QDir::Files | QDir::Hidden);
    for (const QString &name : names) {
        const QRegularExpressionMatch match = pattern.match(name);
        if (match.hasMatch()) {
            result.append({match.captured(1).toLongLong(), name});
        }
    }
    // Sorted by number, not by text: as text "10000" would come before "9999" and the newest
    // backup would be taken for an old one.
    std::sort(result.begin(), result.end());
    return result;
}

QString xmlSafe(const QString &text)
{
    return qvdefs::xmlSafeText(text);
}

// Drops, below node, the characters that XML 1.0 cannot hold from texts,
// comments and attribute values. The parser lets some through (raw control
// characters); written back unchanged they would make the file unreadable
// for every strict reader.
void makeXmlSafe(QDomNode node)
{
    for (QDomNode child = node.firstChild(); !child.isNull(); child = child.nextSibling()) {
        // Character data covers texts, CDATA sections and comments. The node is passed by value,
        // but a QDom node is a handle, so the changes reach the caller's document.
        if (child.isCharacterData() || child.isProcessingInstruction()) {
            const QString value = child.nodeValue();
            const QString safe = xmlSafe(value);
            if (safe != value) {
                child.setNodeValue(safe);
            }
        } else if (child.isElement()) {
            QDomElement element = child.toElement();
            const QDomNamedNodeMap attributes = element.attributes();
            for (int i = 0; i < attributes.count(); ++i) {
                QDomAttr attribute = attributes.item(i).toAttr();
                const QString safe = xmlSafe(attribute.value());
                if (safe != attribute.value()) {
                    attribute.setValue(safe);
                }
            }
            makeXmlSafe(child);
        }
    }
}

// Compares the last suffix in lower case, so "A.ZRD" matches "zrd". The lists below therefore have
// to stay in lower case and without dots.
bool hasSuffix(const QString &path, const QStringList &suffixes)
{
    return suffixes.contains(QFileInfo(path).suffix().toLower());
}

const QStringList &containerSuffixes()
{
    static const QStringList list{QStringLiteral("zrd"), QStringLiteral("zrdi")};
    return list;
}

const QStringList &previewSuffixes()
{
    static const QStringList list{QStringLiteral("png"),  QStringLiteral("jpg"),
                                  QStringLiteral("jpeg"), QStringLiteral("tif"),
                                  QStringLiteral("tiff"), QStringLiteral("bmp"),
                                  QStringLiteral("webp")};
    return list;
}

} // namespace

ZRDxBase::ZRDxBase(const QString &path)
    : document(kRoot)
    , filePath(path)
    , projectMotion(identity4())
{
    // Until create() or a successful read the document has this declaration but no root element,
    // and saving is refused in that state.
    document.appendChild(document.createProcessingInstruction(QStringLiteral("xml"), kDeclaration));
    if (!path.isEmpty()) {
        // The result is not passed on. After a failed read filePath is set all the same, but the
        // document has no root, so a save cannot overwrite the file with nothing.
        readZRDxXMLFile(path);
    }
}

ZRDxBase::~ZRDxBase() = default;

// Sets up the document in memory and writes no file. The root gets the version "1.0", the highest
// that readZRDxXMLFile() accepts, and an empty Scans element.
bool ZRDxBase::create(const QString &path)
{
    filePath = path;
    missingAtRead.clear();
    document = QDomDocument(kRoot);
    document.appendChild(document.createProcessingInstruction(QStringLiteral("xml"), kDeclaration));
    QDomElement root = document.createElement(kRoot);
    root.setAttribute(QStringLiteral("version"), QStringLiteral("1.0"));
    document.appendChild(root);

    QDomElement project = document.createElement(kProject);
    QDomElement created = document.createElement(kCreated);
    const QuarvindApplication *app = QuarvindApplication::application();
    // Without a running application object the compiled-in numbers are used.
    const double version = app ? app->version : QuarvindApplication::PROGRAM_VERSION;
    const double revision = app ? app->revision : QuarvindApplication::PROGRAM_REVISION;
    created.appendChild(document.createTextNode(
        QStringLiteral("%1 %2 R %3")
            .arg(QCoreApplication::applicationName())
            .arg(QString::number(version, 'g', 6))
            .arg(QString::number(revision, 'g', 6))));
    project.appendChild(created);
    root.appendChild(project);
    root.appendChild(document.createElement(kScans));
    return true;
}

// Fills local variables first and assigns them to the object only after the last check that can
// fail. A false result therefore leaves the document, path and map of this object untouched.
bool ZRDxBase::readZRDxXMLFile(const QString &path)
{
    if (path.isEmpty()) {
        return false;
    }
    QFile file(path);
    if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly)) {
        qWarning() << "Can not read/open zrdx file " << path;
        return false;
    }
    // Parsed into a fresh document: a file that fails leaves this object as
    // it was, so a later save cannot write an empty document over a good one.
    QDomDocument fresh;
    if (!qvdefs::setXmlContent(fresh, &file)) {
        qWarning() << "zrd::ZRDxBase::readZRDxXMLFile"
                   << "Error: Could not set XML Content: " << path;
        return false;
    }
    file.close();
    makeXmlSafe(fresh);
    const QDomElement root = fresh.documentElement();
    // A missing or unreadable version converts to 0 and is accepted; "1.1" is refused.
    if (root.attribute(QStringLiteral("version")).toDouble() > 1.0) {
        qWarning() << "This File is not supported!";
        return false;
    }

    std::map<qint64, QDomElement> found;
    QStringList missing;
    const QDomElement scansElement = root.firstChildElement(kScans);
    const QDomNodeList list = scansElement.elementsByTagName(kScan);
    for (int i = 0; i < list.size(); ++i) {
        const QDomElement scan = list.at(i).toElement();
        const QDomElement pathElement = scan.firstChildElement(kFilePath);
        // An entry without a FilePath element stays in the document but gets no place in the map.
        if (pathElement.isNull()) {
            continue;
        }
        const qint64 id = scan.attribute(QStringLiteral("id"), QStringLiteral("0")).toLongLong();
        found[id] = scan;
        // A virtual scan has no container, so the file check below does not apply to it.
        if (statusWord(scan) == QLatin1String("virtual")) {
            continue;
        }
        const QString container = resolveAgainst(path, pathElement.text());
        if (!containerExists(container)) {
            qDebug() << "zrd::ZRDxBase::readZRDxXMLFile"
                     << " File: " << container << " does not extists";
            // Only the map loses the scan. Its element stays in the document and is written back
            // by the next save, so a container that is just unavailable does not cost the project
            // its entry.
            found.erase(id);
            missing.append(container);
        }
    }

    // QDom documents share their tree on assignment, so the element handles collected in found
    // stay valid and now point into document.
    document = fresh;
    filePath = path;
    scans = std::move(found);
    missingAtRead = missing;
    QDomElement project = document.documentElement().firstChildElement(kProject);
    if (project.isNull()) {
        // Has to follow the assignment of document, since it creates the Project and Motion
        // elements in it.
        setProjectMotion(identity4());
    }
    projectMotion = identity4();
    const QDomElement motion =
        document.documentElement().firstChildElement(kProject).firstChildElement(kMotion);
    if (!motion.isNull()) {
        // The text may yield an empty matrix when the file is damaged; products take it through
        // asMotion(), which then uses the identity.
        projectMotion = readMotionText(motion.text());
    }
    return true;
}

bool ZRDxBase::saveZRDxXMLFile(const QString &path)
{
    return saveZRDxXMLFile(path, toXmlBytes());
}

// Returns an empty array when there is no root element, which the save function refuses. The
// declaration is replaced in the document itself, not just in the output.
QByteArray ZRDxBase::toXmlBytes()
{
    if (document.documentElement().isNull()) {
        return QByteArray();
    }
    // The bytes are always UTF-8, so the declaration must say so whatever
    // the file that was read declared.
    const QDomProcessingInstruction declaration =
        document.createProcessingInstruction(QStringLiteral("xml"), kDeclaration);
    const QDomNode first = document.firstChild();
    // QDom keeps the XML declaration as a processing instruction with the target "xml". Replacing
    // it avoids a second declaration; a document without one gets it in front, the only place XML
    // allows.
    if (first.isProcessingInstruction()
        && first.toProcessingInstruction().target() == QLatin1String("xml")) {
        document.replaceChild(declaration, first);
    } else {
        document.insertBefore(declaration, first);
    }
    return qvdefs::orderedXml(document, 2);
}

// The order protects the index on disk: the new bytes are completely written to a temporary file,
// then the old index is copied to a backup, and only then does the new file take its place. A
// failure before the last step leaves the old index at its path. An empty path means the current
// filePath.
bool ZRDxBase::saveZRDxXMLFile(const QString &path, const QByteArray &bytes)
{
    const QString target = path.isEmpty() ? filePath : path;
    if (target.isEmpty()) {
        qWarning() << "Error to write ZRDx file";
        return false;
    }
    if (document.documentElement().isNull() || bytes.isEmpty()) {
        // An object that was never created or read has nothing to write; an
        // empty document must not replace an index on disk.
        qWarning() << "Error to write ZRDx file" << target << "(no index document)";
        return false;
    }
    // From here on relative entries are resolved against the folder of target.
    filePath = target;
    // What an earlier save that was killed left beside the index.
    AtomicFile::removeStaleTemporaries(target);
    const QFileInfo info(target);
    // The temporary file lies in the target's folder because a rename can replace a file in one
    // step only within one file system. The UUID keeps two saves from sharing a name.
    const QString temp = info.absolutePath() + QLatin1Char('/') + info.completeBaseName()
                         + QUuid::createUuid().toString() + QStringLiteral(".tmp");
    AtomicFile out(target, temp);
    if (!out.open()) {
        qWarning() << "Error to write ZRDx file" << out.errorString();
        return false;
    }
    out.write(bytes);
    // Checked before the backup is made, so a full disk does not use up a backup number for an
    // index that is never replaced.
    if (!out.finish()) {
        qWarning() << "Error to write ZRDx file" << out.errorString();
        return false;
    }
    // The previous file is copied, not moved, to its backup, so there is an
    // index at the path at every moment; the rename then replaces it.
    backupZrdx(target);
    if (!out.replaceTarget()) {
        qWarning() << "Error to write ZRDx file" << out.errorString();
        return false;
    }
    return true;
}

// Thins out old backups, then copies the current index to the next number. Failures are only
// logged, so a missing backup does not stop the save that called this.
void ZRDxBase::backupZrdx(const QString &path)
{
    const QString indexPath = path.isEmpty() ? filePath : path;
    if (indexPath.isEmpty()) {
        return;
    }
    const QFileInfo info(indexPath);
    const QString folder = info.absolutePath();
    QList<QPair<qint64, QString>> backups = ownBackups(indexPath);
    // Cuts the list down to 10 before the new copy is added, so 11 can be on disk afterwards.
    while (backups.size() > kMaxBackups) {
        if (!QFile::remove(folder + QLatin1Char('/') + backups.first().second)) {
            qWarning() << "zrd::ZRDxBase::backupZrdx" << "Failed to remove old backup file";
        }
        // Dropped from the list even if the file could not be deleted; otherwise the loop would
        // try the same file forever.
        backups.removeFirst();
    }
    // The highest number found plus one, padded to four digits: after 7 comes "_0008", after 9999
    // comes "_10000". With no backups the first is "_0001".
    const qint64 last = backups.isEmpty() ? 0 : std::max<qint64>(0, backups.last().first);
    const QString backupPath = folder + QLatin1Char('/') + info.completeBaseName()
                               + QLatin1Char('_')
                               + QStringLiteral("%1").arg(last + 1, 4, 10, QLatin1Char('0'))
                               + QStringLiteral(".bak");
    // On the first save there is no index yet to copy.
    if (!info.isFile()) {
        return;
    }
    // A previous index that fails the check is kept as a backup all the same:
    // it may be the only copy of entries whose containers are just offline.
    if (!ZRDx::checkIntegrity(indexPath, false)) {
        qDebug() << "zrd::ZRDxBase::backupZrdx"
                 << "previous index fails the integrity check, kept as" << backupPath;
    }
    // QFile::copy() does not overwrite, so a file at the target name has to go first.
    if (QFileInfo::exists(backupPath)) {
        QFile::remove(backupPath);
    }
    if (!QFile::copy(indexPath, backupPath)) {
        qWarning() << "zrd::ZRDxBase::backupZrdx" << "Failed to write backup file" << backupPath;
    }
}

// Gives 0.0 without a document and also for a missing or unreadable version.
double ZRDxBase::getZRDxVersion() const
{
    const QDomElement root = document.documentElement();
    if (root.isNull()) {
        return 0.0;
    }
    return root.attribute(QStringLiteral("version")).toDouble();
}

// Returns a handle on the scan's element, so setting attributes on it changes the document. An
// unknown id is not an error: a new entry with that id and a fresh UUID is added to the document
// and the map. Code that only wants to know whether a scan exists must look in scans instead, as
// getCryptoHash() does.
QDomElement ZRDxBase::getScanElement(qint64 id)
{
    const auto it = scans.find(id);
    if (it != scans.end()) {
        return it->second;
    }
    QDomElement root = document.documentElement();
    QDomElement scansElement = root.firstChildElement(kScans);
    if (scansElement.isNull()) {
        scansElement = document.createElement(kScans);
        root.appendChild(scansElement);
    }
    QDomElement scan = document.createElement(kScan);
    scan.setAttribute(QStringLiteral("id"), QString::number(id));
    scan.setAttribute(QStringLiteral("uuid"), QUuid::createUuid().toString());
    scansElement.appendChild(scan);
    scans[id] = scan;
    return scan;
}

// A std::map iterates in ascending key order. getScanNames(), getScanMotions() and
// getScanCubeSizes() build on this list, so index i means the same scan in all of them as long as
// no scan is added or removed in between.
QList<qint64> ZRDxBase::getScanIDs() const
{
    QList<qint64> ids;
    for (const auto &entry : scans) {
        ids.append(entry.first);
    }
    return ids;
}

bool ZRDxBase::isVirtual(qint64 id)
{
    return statusWord(getScanElement(id)) == QLatin1String("virtual");
}

// Keeps the Motion element and the member projectMotion in step; setting one alone would make
// saved and current positions differ. The motions of the scans are stored relative to it, so this
// call moves the whole project.
void ZRDxBase::setProjectMotion(cv::Mat_<double> motion)
{
    if (motion.empty()) {
        motion = identity4();
    }
    QDomElement root = document.documentElement();
    QDomElement project = childElement(root, kProject, true);
    QDomElement motionElement = childElement(project, kMotion, true);
    setElementText(motionElement, motionText(motion));
    // Cloned because a matrix passed by value still shares its elements with the caller's.
    projectMotion = motion.clone();
}

// --- scan entries ----------------------------------------------------------

QString ZRDxBase::getScanFilePath(qint64 id)
{
    const QDomElement element = getScanElement(id).firstChildElement(kFilePath);
    const QString text = element.text();
    // Without a relative attribute the text counts as relative to the index folder. Absolute texts
    // take the other way and stay empty if they are empty.
    if (qvdefs::QString2Bool(element.attribute(QStringLiteral("relative"), QStringLiteral("true")))) {
        return resolveAgainst(filePath, text);
    }
    return storedAbsolutePath(text);
}

QString ZRDxBase::getScanName(qint64 id)
{
    return getScanElement(id).firstChildElement(kName).text();
}

// Does not check whether another scan has the name; renameScan() and repair() look for that
// themselves.
void ZRDxBase::setScanName(qint64 id, const QString &name)
{
    setElementText(childElement(getScanElement(id), kName, true), name);
}

QStringList ZRDxBase::getScanNames()
{
    QStringList names;
    for (const qint64 id : getScanIDs()) {
        QString name = getScanName(id);
        // A scan without a name goes by its container: "scans/a.b.zrd" gives "a.b". getScanName()
        // has no such fallback and returns the empty text.
        if (name.isEmpty()) {
            name = QFileInfo(getScanFilePath(id)).completeBaseName();
        }
        names.append(name);
    }
    return names;
}

// Returns base * stored, so passing the project motion gives the position in the project and
// passing the identity gives the stored motion. With a base shifting x by 2 and a stored shift of
// 3 the result shifts by 5. A scan that is not registered, extern or virtual, or has no Motion
// element, gets the identity, whatever the base.
cv::Mat_<double> ZRDxBase::getScanMotion(qint64 id, const cv::Mat_<double> &base)
{
    const QDomElement motion = getScanElement(id).firstChildElement(kMotion);
    const int status = getStatus(id);
    if (!motion.isNull() && (status & (STATUS_REGISTERED | STATUS_EXTERN | STATUS_VIRTUAL))) {
        const cv::Mat_<double> stored = readMotionText(motion.text());
        if (stored.empty()) {
            // An empty result tells the caller that a motion is present but unreadable, which is
            // different from the identity; isRegistered() relies on it.
            return cv::Mat_<double>();
        }
        return cv::Mat_<double>(asMotion(base) * stored);
    }
    qDebug() << "Scanid: " << id << "motion is set to identity";
    return identity4();
}

QList<cv::Mat_<double>> ZRDxBase::getScanMotions(const cv::Mat_<double> &base)
{
    QList<cv::Mat_<double>> motions;
    for (const qint64 id : getScanIDs()) {
        motions.append(getScanMotion(id, base));
    }
    return motions;
}

// Counterpart of getScanMotion() with the project motion as base: motion is the position in the
// project, and inverse(project) * motion is stored. For a project shift of 2 and a motion of 5 the
// entry gets 3. The status is left as it is, so for a scan that is not registered the new text is
// kept but not used.
void ZRDxBase::setScanMotion(qint64 id, const cv::Mat_<double> &motion)
{
    // A new matrix: the caller's motion must not be written through.
    cv::Mat_<double> stored;
    if (!motion.empty()) {
        stored = cv::Mat_<double>(inverseMotion(projectMotion) * asMotion(motion));
    }
    QDomElement element = getScanElement(id).firstChildElement(kMotion);
    // Unlike the setters built on childElement(), this one does not create its element; a scan
    // without Motion stays without.
    if (element.isNull()) {
        return;
    }
    setElementText(element, motionText(stored));
}

// An empty matrix stands for both a missing and an unreadable entry, so callers need only one
// test.
cv::Mat_<double> ZRDxBase::getInclinometer(qint64 id)
{
    const QDomElement element = getScanElement(id).firstChildElement(kInclinometer);
    if (element.isNull()) {
        return cv::Mat_<double>();
    }
    return readMotionText(element.text());
}

qint64 ZRDxBase::getPointCount(qint64 id)
{
    const QDomElement scan = getScanElement(id);
    if (scan.isNull()) {
        return 0;
    }
    const QDomElement count = scan.firstChildElement(kPointCount);
    if (!count.isNull()) {
        return count.text().trimmed().toLongLong();
    }
    // Without a PointCount the grid size is used. Both factors are widened first: 60000 x 120000 =
    // 7200000000 does not fit in an int.
    return qint64(scan.firstChildElement(kRowCount).text().trimmed().toInt())
           * qint64(scan.firstChildElement(kColCount).text().trimmed().toInt());
}

// Missing or unreadable counts come back as 0 and the result is still true, so callers have to
// look at the numbers.
bool ZRDxBase::getRowColCount(qint64 id, int &rows, int &cols)
{
    const QDomElement scan = getScanElement(id);
    rows = scan.firstChildElement(kRowCount).text().trimmed().toInt();
    cols = scan.firstChildElement(kColCount).text().trimmed().toInt();
    return true;
}

double ZRDxBase::getPointAccuracy(qint64 id)
{
    const double value =
        getScanElement(id).firstChildElement(kPointAccuracy).text().trimmed().toDouble();
    // A missing, unreadable or zero accuracy becomes 0.001, so callers that divide by it do not
    // meet a zero.
    return value == 0.0 ? 0.001 : value;
}

// Four significant digits are kept: 0.00123456 is stored as 0.001235.
void ZRDxBase::setPointAccuracy(qint64 id, double accuracy)
{
    setElementText(childElement(getScanElement(id), kPointAccuracy, true),
                   QString::number(accuracy, 'g', 4));
}

double ZRDxBase::getScanCubeSize(qint64 id)
{
    return getScanElement(id).firstChildElement(kCubeSize).text().trimmed().toDouble();
}

QList<double> ZRDxBase::getScanCubeSizes()
{
    QList<double> sizes;
    for (const qint64 id : getScanIDs()) {
        sizes.append(getScanCubeSize(id));
    }
    return sizes;
}

int ZRDxBase::getLevelOfDetail(qint64 id)
{
    return getScanElement(id).firstChildElement(kLevelOfDetail).text().trimmed().toInt();
}

QString ZRDxBase::getScanCluster(qint64 id)
{
    return getScanElement(id).attribute(QStringLiteral("cluster"));
}

void ZRDxBase::setScanCluster(qint64 id, const QString &cluster)
{
    // Attributes do not pass through setElementText(), so the characters XML cannot hold are
    // dropped here.
    getScanElement(id).setAttribute(QStringLiteral("cluster"), xmlSafe(cluster.trimmed()));
}

bool ZRDxBase::isUpright(qint64 id)
{
    return qvdefs::QString2Bool(
        getScanElement(id).attribute(QStringLiteral("upright"), QStringLiteral("true")));
}

void ZRDxBase::setUpright(qint64 id, bool upright)
{
    QDomElement scan = getScanElement(id);
    // Upright is the default when reading, so the attribute is written only for false and simply
    // removed for true.
    scan.removeAttribute(QStringLiteral("upright"));
    if (!upright) {
        scan.setAttribute(QStringLiteral("upright"), qvdefs::bool2QString(false));
    }
}

// An entry without a UUID gets one now, stored in the document so that later calls return the
// same. It lasts beyond the session only if the index is saved afterwards.
QUuid ZRDxBase::getUuid(qint64 id)
{
    QDomElement scan = getScanElement(id);
    const QString text = scan.attribute(QStringLiteral("uuid"));
    if (!text.isEmpty()) {
        return QUuid(text);
    }
    const QUuid uuid = QUuid::createUuid();
    scan.setAttribute(QStringLiteral("uuid"), uuid.toString());
    return uuid;
}

namespace {
// A missing datatype counts as rectlinear; an unknown word gives 0, which belongs to neither
// layout.
int layoutOf(const QDomElement &scan)
{
    const QString word =
        scan.attribute(QStringLiteral("datatype"), QStringLiteral("rectlinear")).trimmed().toLower();
    if (word == QLatin1String("rectlinear")) {
        return ZRDxBase::LAYOUT_RECTLINEAR;
    }
    if (word == QLatin1String("cube")) {
        return ZRDxBase::LAYOUT_CUBE;
    }
    return 0;
}
} // namespace

int ZRDxBase::getDataLayout(qint64 id)
{
    // The id -1 asks for the whole index: the layouts of the scans are joined bitwise, so a mixed
    // index reports both and an empty one 0.
    if (id == -1) {
        int layout = 0;
        for (const auto &entry : scans) {
            layout |= layoutOf(entry.second);
        }
        return layout;
    }
    return layoutOf(getScanElement(id));
}

bool ZRDxBase::setCompression(qint64 id, float version)
{
    QDomElement scan = getScanElement(id);
    QDomElement compression = scan.firstChildElement(kCompression);
    if (compression.isNull()) {
        compression = document.createElement(kCompression);
        compression.setAttribute(QStringLiteral("type"), QStringLiteral("ZRD"));
        scan.appendChild(compression);
    }
    // One decimal hides the rounding of the float: 0.1f widened to double is about 0.10000000149
    // and is stored as "0.1".
    compression.setAttribute(QStringLiteral("version"), QString::number(double(version), 'f', 1));
    return true;
}

QString ZRDxBase::getCryptoHash(qint64 id)
{
    // Looks in the map directly, so asking for an unknown id does not create an entry.
    const auto it = scans.find(id);
    if (it == scans.end()) {
        return QString();
    }
    return it->second.firstChildElement(kCrypto).attribute(QStringLiteral("hash"));
}

QList<qint64> ZRDxBase::getCryptedScans()
{
    QList<qint64> ids;
    for (const auto &entry : scans) {
        const QDomElement crypto = entry.second.firstChildElement(kCrypto);
        if (crypto.isNull()) {
            continue;
        }
        // A Crypto element alone does not make a scan enciphered: a missing type and "none" in any
        // letter case count as open.
        if (crypto.attribute(QStringLiteral("type"), QStringLiteral("none")).trimmed().toLower()
            != QLatin1String("none")) {
            ids.append(entry.first);
        }
    }
    return ids;
}

QString ZRDxBase::getPreview(qint64 id, bool absolute)
{
    const QDomElement preview = getScanElement(id).firstChildElement(kPreview);
    if (preview.isNull()) {
        return QString();
    }
    const QString text = preview.text();
    // An empty text is returned as it is, because resolving it would give the index folder instead
    // of no preview.
    if (absolute && !text.isEmpty()) {
        return resolveAgainst(filePath, text);
    }
    return text;
}

void ZRDxBase::setPreview(qint64 id, const QString &path, bool relative)
{
    // Must match what getPreview() resolves against: a file "previews/a.png" below the index
    // folder is stored in just that form, so the project folder can be moved as a whole.
    const QString text = relative ? QDir(indexFolder()).relativeFilePath(path) : path;
    setElementText(childElement(getScanElement(id), kPreview, true), text);
}

// The type -1 selects all references. For other values the stored word decides, and numbers that
// referenceTypeName() does not know are looked up as "misc".
QStringList ZRDxBase::getReferences(qint64 id, int type)
{
    QStringList paths;
    const QDomElement references = getScanElement(id).firstChildElement(kReferences);
    if (references.isNull()) {
        return paths;
    }
    const QString word = referenceTypeName(type);
    const QDomNodeList list = references.elementsByTagName(kFilePath);
    for (int i = 0; i < list.size(); ++i) {
        const QDomElement element = list.at(i).toElement();
        if (type != -1 && element.attribute(QStringLiteral("type")) != word) {
            continue;
        }
        const QString text = element.text();
        // A text that already names an existing file is returned unchanged; otherwise it is taken
        // as relative to the index. References carry no relative attribute that could tell the two
        // apart.
        paths.append(QFileInfo::exists(text) ? text : resolveAgainst(filePath, text));
    }
    return paths;
}

// Appends without looking for an equal entry, so adding a path twice lists it twice. An empty path
// is refused before a References element would be created.
bool ZRDxBase::addReference(qint64 id, const QString &path, int type, bool relative)
{
    if (path.isEmpty()) {
        return false;
    }
    const QString text = relative ? QDir(indexFolder()).relativeFilePath(path) : path;
    QDomElement references = childElement(getScanElement(id), kReferences, true);
    QDomElement element = document.createElement(kFilePath);
    element.setAttribute(QStringLiteral("type"), referenceTypeName(type));
    element.appendChild(document.createTextNode(xmlSafe(text)));
    references.appendChild(element);
    return true;
}

QString ZRDxBase::referenceTypeName(int type)
{
    switch (type) {
    case REFERENCE_IMAGE:
        return QStringLiteral("image");
    case REFERENCE_TXT:
        return QStringLiteral("txt");
    case REFERENCE_VIDEO:
        return QStringLiteral("video");
    default:
        return QStringLiteral("misc");
    }
}

// Several layers share one word: X, Y and Z are all "points". An empty result means that the index
// has no word for the layer.
QString ZRDxBase::layerTypeName(int layerType)
{
    switch (layerType) {
    case LAYER_X:
    case LAYER_Y:
    case LAYER_Z:
    case LAYER_XYZ:
        return QStringLiteral("points");
    case LAYER_REFL:
    case LAYER_REFLF:
        return QStringLiteral("reflection");
    case LAYER_COLOR:
        return QStringLiteral("color");
    case LAYER_VALID:
        return QStringLiteral("valid");
    default:
        return QString();
    }
}

bool ZRDxBase::hasDataType(qint64 id, int layerType)
{
    const QString word = layerTypeName(layerType);
    // Needed because attribute() returns an empty text for a child without a type, and an empty
    // word would then match it.
    if (word.isEmpty()) {
        return false;
    }
    const QDomElement types = getScanElement(id).firstChildElement(kDataTypes);
    for (QDomNode node = types.firstChild(); !node.isNull(); node = node.nextSibling()) {
        if (node.toElement().attribute(QStringLiteral("type")) == word) {
            return true;
        }
    }
    return false;
}

bool ZRDxBase::setDataTypes(qint64 id, int layerType)
{
    // Keeps each word single: after LAYER_X has added "points", calls for LAYER_Y and LAYER_Z find
    // it and change nothing.
    if (hasDataType(id, layerType)) {
        return true;
    }
    const QString word = layerTypeName(layerType);
    if (word.isEmpty()) {
        return false;
    }
    // Entries written by the converter always hold "DataTypes"; one without
    // gets it here so that the kind is not lost.
    QDomElement types = childElement(getScanElement(id), kDataTypes, true);
    QDomElement data = document.createElement(kData);
    data.setAttribute(QStringLiteral("type"), word);
    types.appendChild(data);
    return true;
}

// Computes a box from the scan positions, not from their points. Rows are x, y, z and a constant
// 1; column 0 holds the minimum and column 1 the maximum. A scan at (10, 5, 2) with cube size 1
// and distance 20 spans x -10 to 30, y -15 to 25 and z -19 to 23. A negative id takes in all
// scans.
cv::Mat_<double> ZRDxBase::getBoundingBox(qint64 id, bool withDistances)
{
    QList<qint64> ids;
    if (id < 0) {
        ids = getScanIDs();
    } else {
        ids.append(id);
    }
    const double big = 0.9 * std::numeric_limits<double>::max();
    cv::Mat_<double> box(4, 2);
    // The minima start very large and the maxima very small, so the first scan replaces them in
    // any case.
    box << big, -big, big, -big, big, -big, 1.0, 1.0;
    bool used = false;
    for (const qint64 scanId : ids) {
        const QDomElement scan = getScanElement(scanId);
        const double cube = scan.firstChildElement(kCubeSize).text().trimmed().toDouble();
        double reach = 0.0;
        const QDomElement maxDistance = scan.firstChildElement(kMaxDistance);
        if (withDistances && !maxDistance.isNull()) {
            reach = maxDistance.text().trimmed().toDouble();
        }
        const cv::Mat_<double> motion = getScanMotion(scanId, projectMotion);
        // getScanMotion() returns an empty matrix for an unreadable motion; reading its fourth
        // column would go out of bounds.
        if (motion.rows < 3 || motion.cols < 4) {
            continue;
        }
        const double x = motion(0, 3);
        const double y = motion(1, 3);
        const double z = motion(2, 3);
        box(0, 0) = std::min(box(0, 0), x - reach);
        box(1, 0) = std::min(box(1, 0), y - reach);
        box(2, 0) = std::min(box(2, 0), z - cube - reach);
        box(0, 1) = std::max(box(0, 1), x + reach);
        box(1, 1) = std::max(box(1, 1), y + reach);
        box(2, 1) = std::max(box(2, 1), z + cube + reach);
        used = true;
    }
    // Without a usable scan the box still holds the starting values, so an empty matrix is
    // returned instead.
    return used ? box : cv::Mat_<double>();
}

void ZRDxBase::getContentInfo(qint64 &totalPoints, bool &anyRectlinear, bool &anyCube,
                              bool &anyReflection, bool &anyColor, bool &anyInclinometer)
{
    // The output values are reset first, so whatever the caller had in them does not add to the
    // result.
    totalPoints = 0;
    anyRectlinear = anyCube = anyReflection = anyColor = anyInclinometer = false;
    for (const qint64 id : getScanIDs()) {
        const QDomElement scan = getScanElement(id);
        const qint64 grid = qint64(scan.firstChildElement(kRowCount).text().trimmed().toInt())
                            * qint64(scan.firstChildElement(kColCount).text().trimmed().toInt());
        const int layout = getDataLayout(id);
        // Cube scans count by PointCount, with the grid as a fallback, while rectlinear scans
        // count rows times columns even if a PointCount is present. A scan of unknown layout adds
        // no points but still takes part in the checks below.
        if (layout == LAYOUT_CUBE) {
            anyCube = true;
            const QDomElement count = scan.firstChildElement(kPointCount);
            totalPoints += count.isNull() ? grid : count.text().trimmed().toLongLong();
        } else if (layout == LAYOUT_RECTLINEAR) {
            anyRectlinear = true;
            totalPoints += grid;
        }
        if (!anyReflection) {
            anyReflection = hasDataType(id, LAYER_REFL);
        }
        if (!anyColor) {
            anyColor = hasDataType(id, LAYER_COLOR);
        }
        if (!anyInclinometer) {
            anyInclinometer = !getInclinometer(id).empty();
        }
    }
}

// --- maintenance -----------------------------------------------------------

QString ZRDxBase::entryPath(const QString &indexPath, const QDomElement &scan)
{
    const QDomElement element = scan.firstChildElement(kFilePath);
    if (qvdefs::QString2Bool(element.attribute(QStringLiteral("relative"), QStringLiteral("true")))) {
        return resolveAgainst(indexPath, element.text());
    }
    return storedAbsolutePath(element.text());
}

// Brings one container into the project folder and points its entry at the copy. scan is a handle
// on the element already imported, so the changes show in the document. A container that does not
// exist leaves the entry as it was.
void ZRDxBase::copyContainer(const QString &otherIndexPath, QDomElement scan, const QString &ownFolder,
                             QSet<QString> &taken)
{
    const QString from = entryPath(otherIndexPath, scan);
    if (!containerExists(from)) {
        return;
    }
    // Only containers are brought into the project: a merged index cannot
    // make us copy other files into it.
    if (!hasSuffix(from, {QStringLiteral("zrd")})) {
        qWarning() << "zrd::ZRDxBase::insertZRDX" << "refused to copy a file that is no container:" << from;
        return;
    }
    // The first free name: "<name>.zrd", then "<name>_<n>.zrd".
    const QString base = QFileInfo(from).completeBaseName();
    QString name = QFileInfo(from).fileName();
    QString to = ownFolder + QLatin1Char('/') + name;
    // A name is free only if no file has it and no entry refers to it, since the file of an entry
    // may be absent at the moment. If "a.zrd" and "a_1.zrd" are occupied, the copy becomes
    // "a_2.zrd".
    for (int n = 1; QFileInfo::exists(to) || taken.contains(QDir::cleanPath(to)); ++n) {
        name = base + QStringLiteral("_%1.zrd").arg(n);
        to = ownFolder + QLatin1Char('/') + name;
    }
    // Recorded at once so that the next container of the same merge cannot choose this name.
    // cleanPath() makes different spellings of one path compare equal.
    taken.insert(QDir::cleanPath(to));
    qDebug() << "Copy: " << from;
    qDebug() << "To: " << to;
    if (!QFile::copy(from, to)) {
        qWarning() << "Error to copy file !!!!!";
    }
    // The entry names the copy, also when it was stored as an absolute path.
    QDomElement pathElement = scan.firstChildElement(kFilePath);
    setElementText(pathElement, name);
    pathElement.setAttribute(QStringLiteral("relative"), QStringLiteral("true"));
    // Lets pending events be handled between long copies. Code run from here sees a half-merged
    // index: the new entries are in the document but not yet in scans, and their ids may repeat.
    QCoreApplication::processEvents();
}

// Appends the scans of other indexes and keeps their positions. With P as this project motion and
// Q as the other, a stored motion S becomes inverse(P) * Q * S, so P times the new value equals Q
// * S. For shifts P = 2, Q = 7 and S = 1 the entry gets 6, and 2 + 6 = 7 + 1. The result is not
// saved here.
bool ZRDxBase::insertZRDX(const QStringList &paths)
{
    qDebug() << "Target    : " << filePath;
    qDebug() << "MergeList : " << paths;
    const cv::Mat_<double> inverseProject = inverseMotion(projectMotion);
    qDebug() << "iMotion of Project" << cv::mat2QString(inverseProject, 6);

    // Every file is parsed before anything changes, so a list with one bad
    // file leaves this index as it was.
    const QString ownPath = QFileInfo(filePath).absoluteFilePath();
    QList<QPair<QString, QDomDocument>> others;
    for (const QString &path : paths) {
        // Merging the index into itself would double each of its scans, so its own path is passed
        // over.
        if (QFileInfo(path).absoluteFilePath() == ownPath) {
            continue;
        }
        QFile file(path);
        QDomDocument other;
        if (!QFileInfo(path).isFile() || !file.open(QIODevice::ReadOnly) || !qvdefs::setXmlContent(other, &file)) {
            qWarning() << "zrd::ZRDxBase::insertZRDX" << "Error: Could not set XML Content: " << path;
            return false;
        }
        // An index the reader refuses is not merged either.
        if (other.documentElement().attribute(QStringLiteral("version")).toDouble() > 1.0) {
            qWarning() << "zrd::ZRDxBase::insertZRDX" << "This File is not supported!" << path;
            return false;
        }
        others.append({path, other});
    }

    QDomElement root = document.documentElement();
    QDomElement scansElement = childElement(root, kScans, true);
    const QString ownFolder = QFileInfo(ownPath).absolutePath();
    // Container names this index already refers to, present or not: a copy
    // must never take one, or two entries would share one file's data.
    QSet<QString> taken;
    {
        // Walks the document rather than scans, because entries whose container was missing at
        // reading are no longer in the map.
        const QDomNodeList own = scansElement.elementsByTagName(kScan);
        for (int i = 0; i < own.size(); ++i) {
            taken.insert(QDir::cleanPath(entryPath(ownPath, own.at(i).toElement())));
        }
    }
    for (const auto &entry : others) {
        const QString &path = entry.first;
        // Read a second time as an index object, because that yields the project motion with its
        // defaults for missing elements.
        const ZRDx otherIndex(path);
        const cv::Mat_<double> otherProject = asMotion(otherIndex.getProjectMotion());
        qDebug() << "Motion of Merge" << cv::mat2QString(otherProject, 6);
        const QDomElement otherScans = entry.second.documentElement().firstChildElement(kScans);
        if (otherScans.isNull()) {
            continue;
        }
        const bool elsewhere = QFileInfo(path).absolutePath() != ownFolder;
        const cv::Mat_<double> rebase = inverseProject * otherProject;
        const QDomNodeList list = otherScans.elementsByTagName(kScan);
        for (int i = 0; i < list.size(); ++i) {
            // A node belongs to its document; importNode() makes a deep copy that this one can
            // take in.
            QDomElement copy = document.importNode(list.at(i), true).toElement();
            // Virtual scans are not merged, as there is no container to bring along.
            if (statusWord(copy) == QLatin1String("virtual")) {
                continue;
            }
            scansElement.appendChild(copy);
            if (elsewhere) {
                copyContainer(path, copy, ownFolder, taken);
            } else {
                // In the same folder the container is already in place, so its name is only
                // reserved.
                taken.insert(QDir::cleanPath(entryPath(ownPath, copy)));
            }
            QDomElement motion = copy.firstChildElement(kMotion);
            if (motion.isNull()) {
                continue;
            }
            cv::Mat_<double> stored = readMotionText(motion.text());
            // An unreadable motion is treated as the identity here, so the scan ends up at the
            // origin of its old project.
            if (stored.empty()) {
                stored = identity4();
            }
            setElementText(motion, motionText(rebase * stored));
        }
    }
    // Merged entries can carry ids already in use, and only this call puts them into scans.
    makeUniqueIds();
    return true;
}

// Rebuilds scans from the document. The first holder of an id keeps it, a repeated one gets the
// next number not used so far: 0, 1, 1, 5 becomes 0, 1, 2, 5. Anything that remembers ids from
// before the call has to look them up again. Entries left out of the map at reading are back in it
// afterwards.
void ZRDxBase::makeUniqueIds()
{
    qDebug() << "Make Unique IDS";
    scans.clear();
    QSet<qint64> used;
    qint64 counter = 0;
    const QDomElement scansElement = document.documentElement().firstChildElement(kScans);
    const QDomNodeList list = scansElement.elementsByTagName(kScan);
    for (int i = 0; i < list.size(); ++i) {
        QDomElement scan = list.at(i).toElement();
        qint64 id = scan.attribute(QStringLiteral("id"), QStringLiteral("0")).toLongLong();
        // The counter is not reset between scans, so numbers already tried are not tried again.
        while (used.contains(id)) {
            id = counter++;
        }
        used.insert(id);
        scan.setAttribute(QStringLiteral("id"), QString::number(id));
        scans[id] = scan;
    }
}

// Deletes an index with its numbered backups and, if asked, the scan files it lists. The index
// goes last, so when a container cannot be deleted and false is returned, the list of what remains
// still exists.
bool ZRDxBase::removeZRDX(const QString &path, bool deleteScanFiles)
{
    const QFileInfo info(path);
    const QString folder = info.absolutePath();
    if (deleteScanFiles) {
        if (!info.isFile()) {
            return false;
        }
        QFile file(path);
        QDomDocument doc;
        if (!file.open(QIODevice::ReadOnly) || !qvdefs::setXmlContent(doc, &file)) {
            qWarning() << "Error: Could not set XML Content - " << path;
            // Without a readable document the containers are unknown, so only the index file
            // itself is deleted.
            return QFile::remove(path);
        }
        file.close();
        const QDomNodeList list =
            doc.documentElement().firstChildElement(kScans).elementsByTagName(kScan);
        for (int i = 0; i < list.size(); ++i) {
            const QDomElement pathElement = list.at(i).toElement().firstChildElement(kFilePath);
            if (pathElement.isNull()) {
                continue;
            }
            QString container = storedAbsolutePath(pathElement.text());
            if (qvdefs::QString2Bool(
                    pathElement.attribute(QStringLiteral("relative"), QStringLiteral("true")))) {
                container = resolveAgainst(path, pathElement.text());
            }
            // Files that are absent or refused count as done and do not stop the loop; only a
            // deletion that fails does.
            if (!removeIndexedFile(folder, container, false)) {
                return false;
            }
            // The result is ignored because a chunk index left behind can be built again from its
            // container.
            removeIndexedFile(folder, zrd::chunkIndexPath(container), false);
        }
    }
    for (const auto &backup : ownBackups(path)) {
        QFile::remove(folder + QLatin1Char('/') + backup.second);
    }
    return QFile::remove(path);
}

// Compares container base names, not scan names or ids, and lists those of the other index that
// occur here too. An index that cannot be read gives an empty list, the same as one without
// doubles.
QStringList ZRDxBase::getDoubleScans(const QString &otherIndexPath)
{
    QSet<QString> own;
    for (const qint64 id : getScanIDs()) {
        own.insert(QFileInfo(getScanFilePath(id)).completeBaseName());
    }
    QStringList doubles;
    ZRDx other;
    if (!other.readZRDxXMLFile(otherIndexPath)) {
        return doubles;
    }
    for (const qint64 id : other.getScanIDs()) {
        const QString name = QFileInfo(other.getScanFilePath(id)).completeBaseName();
        if (own.contains(name)) {
            doubles.append(name);
        }
    }
    return doubles;
}

// Canonical paths resolve links and "..", so a path that only looks as if it lay below the folder
// does not count. The parent is tested instead of the file, which therefore need not exist. A
// folder that does not exist has an empty canonical path and gives false.
bool ZRDxBase::isInsideFolder(const QString &folder, const QString &path)
{
    const QString root = QFileInfo(folder).canonicalFilePath();
    const QString parent = QFileInfo(QFileInfo(path).absolutePath()).canonicalFilePath();
    if (root.isEmpty() || parent.isEmpty()) {
        return false;
    }
    // The added slash matters: without it "/data/site2" would count as lying inside "/data/site".
    return parent == root || parent.startsWith(root + QLatin1Char('/'));
}

// --- helpers ---------------------------------------------------------------

bool ZRDxBase::removeIndexedFile(const QString &folder, const QString &path, bool preview)
{
    if (path.isEmpty() || !QFileInfo(path).exists()) {
        return true;
    }
    if (!hasSuffix(path, preview ? previewSuffixes() : containerSuffixes())
        || !isInsideFolder(folder, path)) {
        qWarning() << "ZRDX: refused to delete a file outside the index folder or of another kind:"
                   << path;
        return true;
    }
    return QFile::remove(path);
}

bool ZRDxBase::removeOwnFile(const QString &path, bool preview)
{
    return removeIndexedFile(indexFolder(), path, preview);
}

QString ZRDxBase::indexFolder() const
{
    return QFileInfo(filePath).absolutePath();
}

// Resolves the text without looking at the relative attribute, in the same way as the container
// check while reading; getScanFilePath() does look at it.
QString ZRDxBase::resolvedFilePath(qint64 id)
{
    return resolveAgainst(filePath, getScanElement(id).firstChildElement(kFilePath).text());
}

QString ZRDxBase::resolveAgainst(const QString &indexPath, const QString &text)
{
    return qvdefs::absoluteFilePath(indexPath, text);
}

QString ZRDxBase::storedAbsolutePath(const QString &text)
{
    return text.isEmpty() ? text : qvplatform::resolveStoredPath(text);
}

bool ZRDxBase::containerExists(const QString &path)
{
    // A folder is no container (an empty "FilePath" resolves to the index
    // folder itself).
    return QFileInfo(path).isFile();
}

// The single place through which element texts are set, so characters XML cannot hold are dropped
// here. The element is a handle, so passing it by value still changes the document. A null element
// is ignored, which callers have to rule out themselves if the text matters.
void ZRDxBase::setElementText(QDomElement element, const QString &text)
{
    if (element.isNull()) {
        return;
    }
    QDomDocument owner = element.ownerDocument();
    const QString safe = xmlSafe(text);
    // Replacing the old text node keeps the new text from being appended to the old one.
    if (element.hasChildNodes()) {
        element.replaceChild(owner.createTextNode(safe), element.firstChild());
    } else {
        element.appendChild(owner.createTextNode(safe));
    }
}

// Returns a null element if the child is missing and create is false, or if the parent itself is
// null. With create a new child is put at the end of the parent, so setters work on entries that
// lack the element.
QDomElement ZRDxBase::childElement(QDomElement parent, const QString &name, bool create)
{
    QDomElement child = parent.firstChildElement(name);
    if (child.isNull() && create && !parent.isNull()) {
        child = parent.ownerDocument().createElement(name);
        parent.appendChild(child);
    }
    return child;
}

QString ZRDxBase::motionText(const cv::Mat_<double> &m)
{
    return cv::mat2QString(m);
}

// Reads what motionText() wrote, as 4 x 4 values. Callers test for an empty result before they use
// it in a product.
cv::Mat_<double> ZRDxBase::readMotionText(const QString &text)
{
    return cv::Mat_<double>(cv::QString2Mat(text, 4, 4));
}

// Status words are compared in lower case without outer blanks, so " Virtual" still counts as
// virtual. A missing attribute means "extern", so the stored motion of such a scan is used by
// getScanMotion().
QString ZRDxBase::statusWord(const QDomElement &scan)
{
    return scan.attribute(QStringLiteral("status"), QStringLiteral("extern")).trimmed().toLower();
}

} // namespace zrd

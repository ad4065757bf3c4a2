// Scans, registration settings and geodetic points of an opened project, read
// from the scan index into elements under the registration element.
#include "ProjectManager.h"

#include "config/ConfigFileHandler.h"
#include "crypto/PasswordCipher.h"
#include "defs/Constants.h"
#include "defs/ElementTypes.h"
#include "defs/EnumTexts.h"
#include "defs/SheetTypes.h"
#include "elements/ElementFactory.h"
#include "elements/ElementRegistration.h"
#include "elements/ElementScan.h"
#include "elements/ElementTransform.h"
#include "elements/ElementFeature.h"
#include "index/ZRDx.h"
#include "mvc/MVCModelBase.h"
#include "ProjectHelpers.h"
#include "util/Timing.h"

#include <QCoreApplication>
#include <QDebug>
#include <QFileInfo>

#include <map>

namespace {

// Layer types of a scan container as the index lists them (points and colour:
// ProjectHelpers.h).
constexpr int kLayerPointsPacked = 4;
constexpr int kLayerReflection = 5;

// The element type of a "Features" child of a scan entry; 0 for others.
int featureType(const QString &tag)
{
    // Tag names are compared in lower case, so Sphere and sphere give the same type.
    const QString name = tag.toLower();
    if (name == QLatin1String("sphere")) {
        return qvdefs::TYPE_SPHERE;
    }
    if (name == QLatin1String("target")) {
        return qvdefs::TYPE_TARGET;
    }
    if (name == QLatin1String("point3d")) {
        return qvdefs::TYPE_POINT;
    }
    if (name == QLatin1String("plane")) {
        return qvdefs::TYPE_PLANE;
    }
    return 0;
}

// Reads a scan's features from its index entry into the scan, in ascending
// feature number; a later feature of the same number replaces an earlier one.
// Entries whose class the factory cannot create are skipped.
void readFeatures(QDomDocument &document, const QDomElement &scanEntry, const std::shared_ptr<ElementScan> &scan)
{
    const QDomElement features = scanEntry.firstChildElement(QStringLiteral("Features"));
    if (features.isNull()) {
        return;
    }
    std::map<qint64, std::shared_ptr<Element>> byNumber;
    for (QDomElement child = features.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
        const int type = featureType(child.tagName());
        if (type == 0) {
            continue;
        }
        const std::shared_ptr<Element> feature = ElementFactory::getInstance()->createElement(type);
        if (!feature) {
            continue;
        }
        // Must come before getID below, as the number is read from the entry.
        feature->fromDomElement(document, child, QString());
        const auto *asFeature = dynamic_cast<ElementFeature *>(feature.get());
        if (!asFeature) {
            continue;
        }
        // Depends on the rect-linear flag, so importScansTag sets that before it calls this
        // function.
        if (type == qvdefs::TYPE_SPHERE && !scan->isRectLinear()) {
            feature->setFlags(feature->getFlags() | Element::MULTIVIEWABLE);
        }
        qDebug().noquote() << "ImportScans - feature read:" << feature->typeName() << feature->getName() << "in"
                           << scan->getName();
        // Entries numbered 7, 3 and 7 leave two children: 3, then the second 7.
        byNumber[asFeature->getID()] = feature;
    }
    for (const auto &entry : byNumber) {
        scan->addChild(entry.second);
    }
}

} // namespace

// Fills the existing registration element from the index; it does not create one. False means that
// the index, its tag or the element is missing, or that reading the tag failed. It belongs before
// importScansTag, which adds the scans and then resolves the point correspondences read here.
bool ProjectManager::importRegistrationTag(std::shared_ptr<zrd::ZRDx> index)
{
    TicTocHelper timer(QStringLiteral("ProjectManager::importRegistrationTag"));
    if (!index) {
        return false;
    }
    QDomDocument document = index->getDocument();
    const QDomElement tag = document.documentElement().firstChildElement(QStringLiteral("Registration"));
    if (tag.isNull()) {
        return false;
    }
    const auto registration = getRegistrationElement();
    if (!registration) {
        return false;
    }
    if (!registration->fromDomElement(document, tag, index->getFilePath())) {
        qWarning() << "Failed to update Registration Element from Tag";
        return false;
    }
    for (const qint64 id : index->getScanIDs()) {
        // No scan elements exist yet, so only the cluster is passed; importScansTag hands over the
        // same cluster again together with its scan.
        registration->assignScanToGroup(index->getScanCluster(id), nullptr);
    }
    model->updateElement(registration, true);
    return true;
}

// Builds one scan element for each ID of the index and hangs it below the registration element. A
// second pass then settles what needs the complete set: the source scans of virtual scans and the
// point correspondences. The result is true even when the index or the registration element is
// missing, so it does not tell whether scans were loaded.
bool ProjectManager::importScansTag(std::shared_ptr<zrd::ZRDx> index)
{
    TicTocHelper timer(QStringLiteral("ProjectManager::importScansTag"));
    if (!index) {
        return true;
    }
    const QStringList names = index->getScanNames();
    const cv::Mat_<double> projectMotion = index->getProjectMotion();
    // Names and motions are matched to the IDs by position. Both lists are checked against their
    // length below, because either may be shorter than the ID list.
    const QList<cv::Mat_<double>> motions = index->getScanMotions(projectMotion);
    const QList<qint64> ids = index->getScanIDs();
    const auto registration = getRegistrationElement();
    if (!registration) {
        return true;
    }
    const bool registered = index->isRegistered();
    const auto config = ConfigFileHandler::getInstance();
    // The fallback is the configuration table's default layer.
    const quint64 preselectedLayers = qvdefs::QString2PanoRenderType(
        config->getQString(QStringLiteral("PanoramaViewLayerPreSelection"), qvdefs::PanoRenderTypeNames.at(1)));
    QDomDocument document = index->getDocument();
    QList<std::shared_ptr<ElementScan>> loaded;

    for (int i = 0; i < ids.size(); ++i) {
        // With 25 scans, events are handled before the scans at 0, 10 and 20, which keeps the
        // window responsive during a long import. Slots can therefore run while the registration
        // is only partly filled.
        if (i % 10 == 0) {
            QCoreApplication::processEvents();
        }
        const qint64 id = ids.at(i);
        auto scan =
            std::dynamic_pointer_cast<ElementScan>(ElementFactory::getInstance()->createElement(qvdefs::TYPE_SCAN));
        if (!scan) {
            continue;
        }
        const int status = index->getStatus(id);
        const QUuid uuid = index->getUuid(id);
        scan->setUuid(uuid);
        // Set early, because later steps read the status back and change single flags in it.
        scan->setRegStatus(status);
        scan->setOutputFile(index->getScanFilePath(id));
        scan->setInclinometer(index->getInclinometer(id));
        scan->setPointAccuracy(index->getPointAccuracy(id));

        // The hash of the open project's index takes precedence over that of the index being
        // imported. An empty hash means no encryption, and such a scan gets no password at all.
        const QString hash = scanIndex ? scanIndex->getCryptoHash(id) : index->getCryptoHash(id);
        if (!hash.isEmpty()) {
            // A password is cached for a scan only once it matched the
            // scan's hash (unlockScans); the project password is the
            // fallback and stays out of the cache.
            QString scanPassword = scanPasswords.value(uuid);
            // The cache is keyed by uuid, so a cached password is compared with this scan's hash
            // again before it is used. Without a match the scan gets the project password.
            if (scanPassword.isEmpty() ||
                cv::buildPasswordHash(scanPassword.toUtf8().toStdString()) != hash.toLatin1().toStdString()) {
                scanPassword = getPassword();
            }
            scan->setPassword(scanPassword);
        }
        // One scan with inclinometer data switches its use on for the whole registration; scans
        // without data do not switch it off again.
        if (!scan->getInclinometer().empty()) {
            registration->setUseInclinometer(true);
        }
        // In an unregistered project the flags of single scans do not count, whatever the index
        // stores for them.
        if (!registered) {
            scan->setRegStatus(scan->getRegStatus() & ~(ElementScan::REG_REGISTERED | ElementScan::REG_EXTERN));
        }
        // A virtual scan gets its own set of layers below, which replaces this preselection.
        scan->setRenderTypes(preselectedLayers);

        if (scan->isVirtual()) {
            // A virtual scan is the result of a job: being listed in the index, it starts as done,
            // yet stays processable so that it can be computed again.
            scan->setProcessStatus(ElementProcessable::JOB_DONE);
            scan->setProcessable(true);
            scan->setFlags(scan->getFlags() | Element::DUPLICATEABLE);
            // Only layers the container really holds are switched on. Reflection with packed
            // points gives SHEET_PANOREFLECTION | SHEET_PANOPOINTS; both kinds of points lead to
            // the same sheet.
            quint64 layers = 0;
            if (index->hasDataType(id, kLayerReflection)) {
                layers |= qvdefs::SHEET_PANOREFLECTION;
            }
            if (index->hasDataType(id, kLayerColor)) {
                layers |= qvdefs::SHEET_PANOCOLOR;
            }
            if (index->hasDataType(id, kLayerPoints) || index->hasDataType(id, kLayerPointsPacked)) {
                layers |= qvdefs::SHEET_PANOPOINTS;
            }
            scan->setRenderTypes(layers);
            const QStringList images = index->getReferences(id, zrd::ZRDxBase::REFERENCE_IMAGE);
            if (!images.isEmpty()) {
                scan->setBackgroundImage(images.first());
            }
            const QString file = index->getScanFilePath(id);
            // The scan stays in the project without its file, but is marked as not imported and
            // its job goes back from done to 0.
            if (!QFileInfo::exists(file)) {
                qWarning().noquote() << "VScan does not exists: " << file;
                scan->setRegStatus(status | ElementScan::REG_UNIMPORTED);
                scan->setProcessStatus(0);
            }
        }

        const QString name = i < names.size() ? names.at(i) : index->getScanName(id);
        scan->setScanID(id);
        scan->setName(name);
        scan->setUpright(index->isUpright(id));
        initElement(scan);
        // These settings follow initElement, so they have the last word over whatever it sets.
        scan->setSelected(false);
        scan->setActive(false);
        // A cube layout hides the scan and takes away its rect-linear flag. That flag has effects
        // elsewhere: readFeatures makes the scan's spheres multi-viewable, and clearRegistration
        // leaves the pose alone.
        if (index->getDataLayout(id) & zrd::ZRDxBase::LAYOUT_CUBE) {
            scan->setVisible(false);
            scan->setRectLinear(false);
        }
        // An empty matrix marks a scan without a pose, as in clearRegistration.
        scan->setMotion(i < motions.size() ? motions.at(i) : cv::Mat_<double>());
        int rows = 0;
        int cols = 0;
        // Without stored dimensions the scan keeps the values it has, rather than getting zeros.
        if (index->getRowColCount(id, rows, cols)) {
            scan->setPanoRows(rows);
            scan->setPanoCols(cols);
        }
        scan->setName(name);
        scan->setPreviewFile(index->getPreview(id, true));
        registration->assignScanToGroup(index->getScanCluster(id), scan);
        if (scan->getMotion().empty()) {
            qDebug() << "Motion Empty - not registered";
        }
        // Comes after the layout and the name are set, since readFeatures uses both.
        readFeatures(document, index->getScanElement(id), scan);
        loaded.append(scan);
    }
    // A virtual scan renders from the other scans; initElement could not
    // list them while they were still being read.
    QList<qint64> sourceScans;
    for (const auto &scan : loaded) {
        // Disabled and virtual scans are no sources: with scans 1 and 2 plain, 3 disabled and 4
        // virtual, scan 4 gets the list 1, 2.
        if (!(scan->getRegStatus() & (ElementScan::REG_DISABLED | ElementScan::REG_VIRTUAL))) {
            sourceScans.append(scan->getScanID());
        }
    }
    for (const auto &scan : loaded) {
        // A virtual scan that already names its sources keeps that list.
        if (scan->isVirtual() && scan->getUsedScans().isEmpty()) {
            scan->getUsedScans() = sourceScans;
        }
    }
    // The registration was read before its scans: its point correspondences
    // find their features now.
    const int resolved = registration->resolveCorrespondences();
    if (resolved > 0) {
        qDebug().noquote() << "ImportScans - point correspondences resolved:" << resolved;
    }

    refreshScanColors();
    {
        TicTocHelper push(QStringLiteral("ImportScans - Update RegElement"));
        // One update for the registration after the loop covers all scans, which are not announced
        // to the model one by one.
        model->updateElement(registration, true);
    }
    QCoreApplication::processEvents();
    model->updateNumberRanges();
    return true;
}

// Adds the index's geodetic points to the registration element, moved by the project motion.
// Existing points are not looked up, so a second call adds them again. True means that the tag was
// found, even if it holds no point.
bool ProjectManager::importGeodeticsTag(std::shared_ptr<zrd::ZRDx> index)
{
    TicTocHelper timer(QStringLiteral("ProjectManager::importGeodeticsTag"));
    if (!index) {
        return false;
    }
    QDomDocument document = index->getDocument();
    const QDomElement tag = document.documentElement().firstChildElement(QStringLiteral("Geodetics"));
    if (tag.isNull()) {
        return false;
    }
    const auto registration = getRegistrationElement();
    if (!registration) {
        return false;
    }
    const cv::Mat_<double> projectMotion = index->getProjectMotion();
    for (QDomElement child = tag.firstChildElement(); !child.isNull(); child = child.nextSiblingElement()) {
        // This comparison is case-sensitive, unlike featureType. The same tag gives an ordinary
        // point below a scan but a geodetic point here.
        if (child.tagName() != QLatin1String("Point3d")) {
            continue;
        }
        const std::shared_ptr<Element> point = ElementFactory::getInstance()->createElement(qvdefs::TYPE_GEODETIC);
        if (!point) {
            continue;
        }
        point->fromDomElement(document, child, QString());
        if (auto *feature = dynamic_cast<ElementFeature *>(point.get())) {
            const cv::Mat_<double> position = feature->getPosition();
            // If either matrix is empty the position stays as read. importGeodetics, by contrast,
            // stores the coordinates of its file without any project motion.
            if (!projectMotion.empty() && !position.empty()) {
                feature->setPosition(cv::Mat_<double>(projectMotion * position));
            }
        }
        registration->addChild(point);
    }
    {
        TicTocHelper push(QStringLiteral("ImportGeodetics - Update RegElement"));
        model->updateElement(registration, true);
    }
    // Follows the last added point, so that the ranges take in all new elements.
    model->updateNumberRanges();
    return true;
}

/*
 * Holds the settings of a scan registration and the feature pairs that tie scans together.
 * Settings start from the configuration and are partly overridden by the project XML. Pairs arrive
 * as two feature ids, wait in an unresolved list until both features exist, are then matched to
 * elements and rebuilt into one child group per pair of scans; saving turns groups and leftovers
 * back into ids. Features must therefore hang below their scans before the pairs are resolved,
 * since the grouping goes by the scan above each feature. Scans themselves are sorted into named
 * transform groups.
 */
#include "elements/ElementRegistration.h"

#include "defs/ElementTypes.h"
#include "elements/ElementGHMCorresRelative12.h"
#include "elements/ElementPointFeature.h"

#include "config/ConfigFileHandler.h"
#include "elements/ElementFactory.h"
#include "elements/ElementScan.h"
#include "elements/ElementTransform.h"

#include <QDebug>
#include <QStringList>
#include <QtMath>

#include <algorithm>

const char *const ElementRegistration::BASE_GROUP = "Base";

namespace {

const QString kProcessTag = QStringLiteral("Process");
const QString kLevelingAttr = QStringLiteral("leveling");
const QString kWeakAttr = QStringLiteral("weak");
const QString kCorrespondencesTag = QStringLiteral("Correspondences");

// The feature number of a point feature; -1 for other elements.
int featureIdOf(const Element &element)
{
    const auto *feature = dynamic_cast<const ElementFeature *>(&element);
    return feature ? feature->getID() : -1;
}
const QString kPointCorrespondenceTag = QStringLiteral("PointCorrespondence");
const QString kDefaultAngleDegrees = QStringLiteral("10");

// An angle attribute in degrees, in radians; a missing or unreadable value
// gives the default.
double angleAttribute(const QDomElement &element, const QString &name)
{
    bool ok = false;
    double degrees = element.attribute(name, kDefaultAngleDegrees).trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(degrees)) {
        degrees = kDefaultAngleDegrees.toDouble();
    }
    return qDegreesToRadians(degrees);
}

// Degrees as a decimal text; 15 significant digits keep the value through a
// radians round trip without showing its last-bit noise.
QString degreesText(double radians)
{
    return QString::number(qRadiansToDegrees(radians), 'g', 15);
}

int idAttribute(const QDomElement &element, const QString &name)
{
    bool ok = false;
    // A missing, unreadable or too large number ends as -1: " 12 " gives 12, 12a gives -1.
    const int id = element.attribute(name, QStringLiteral("-1")).trimmed().toInt(&ok);
    return ok ? id : -1;
}

qint64 scanIdOf(const std::shared_ptr<Element> &scan)
{
    const auto *s = dynamic_cast<const ElementScan *>(scan.get());
    return s ? s->getScanID() : -1;
}

} // namespace

ElementRegistration::ElementRegistration()
    : m_levelingAngle(qDegreesToRadians(20.0)),
      m_weakAngle(qDegreesToRadians(10.0)),
      m_inclinometerStd(qDegreesToRadians(0.02))
{
    // Angles are configured in degrees and kept in radians, here and in the initial values above:
    // 0.02 degrees becomes about 0.00035. Without the conversion a value would be off by a factor
    // of about 57.
    auto config = ConfigFileHandler::getInstance();
    m_searchTargets = config->getBool(QStringLiteral("RegisterSearchTargets"), false);
    m_searchSpheres = config->getBool(QStringLiteral("RegisterSearchSpheres"), true);
    m_searchPlanes = config->getBool(QStringLiteral("RegisterSearchPlanes"), true);
    m_featureMapping = int(config->getLong(QStringLiteral("RegisterFeatureMapping"), 52));
    m_sphereRadii = radiiFromDiameters(config->getQStringList(QStringLiteral("RegisterSphereDiameter"), {}),
                                       config->getQStringList(QStringLiteral("RegisterSphereDiameterActive"), {}));
    m_searchFactor = config->getDouble(QStringLiteral("RegisterAutoAssignDistanceFactor"), 10.0);
    m_levelingAngle = qDegreesToRadians(config->getDouble(QStringLiteral("RegisterAutoAssignLevelingDegree"), 20.0));
    m_weakAngle = qDegreesToRadians(config->getDouble(QStringLiteral("RegisterAutoAssignWeakAngleDegree"), 10.0));
    m_breakNumber = int(config->getLong(QStringLiteral("RegisterAutoAssignBreakNumber"), 5));
    m_c2cPointsPerScan = int(config->getLong(QStringLiteral("RegisterC2CPointsPerScan"), 5000));
    m_c2cScanOverlap = config->getDouble(QStringLiteral("RegisterC2CScanOverlap"), 30.0);
    m_geodeticStd = config->getDouble(QStringLiteral("RegisterGeodeticStd"), 0.001);
    m_targetStd = config->getDouble(QStringLiteral("RegisterTargetStd"), 0.001);
    m_sphereStd = config->getDouble(QStringLiteral("RegisterSphereStd"), 0.001);
    m_pointStd = config->getDouble(QStringLiteral("RegisterPointStd"), 0.025);
    m_inclinometerStd = qDegreesToRadians(config->getDouble(QStringLiteral("RegisterInclinometerStd"), 0.02));
    m_sigma0Factor = config->getDouble(QStringLiteral("RegisterSigma0Factor"), 1.0);
    m_huber = config->getDouble(QStringLiteral("RegisterHuber"), 5.0);
    // Sets the done status and the HIDEABLE flag. As this is a constructor, the virtual
    // setProcessStatus call inside does not reach an override in a derived class.
    setProcessed(true);
    setFlags(getFlags() & ~(REMOVEABLE | DUPLICATEABLE));
}

ElementRegistration::~ElementRegistration() = default;

QList<double> ElementRegistration::radiiFromDiameters(const QStringList &diameters, const QStringList &active)
{
    QList<double> radii;
    // A flag list shorter than the diameters leaves the rest inactive.
    const int n = std::min(diameters.size(), active.size());
    // The lists run in parallel by index. Diameters 0.145, 0.2, 0.1 with flags 1, 0 give n = 2 and
    // the single radius 0.0725: the second is off and the third has no flag.
    for (int i = 0; i < n; ++i) {
        if (active.at(i).trimmed().toInt() == 0) {
            continue;
        }
        bool ok = false;
        const double diameter = diameters.at(i).trimmed().toDouble(&ok);
        if (ok && diameter != 0.0) {
            radii.append(diameter / 2.0);
        }
    }
    return radii;
}

void ElementRegistration::print(bool full)
{
    if (full) {
        Element::print(full);
        ElementProcessable::print(full);
    } else {
        qDebug().nospace().noquote() << "Element Type: " << typeName();
    }
    qDebug().nospace().noquote() << "C2C Points : " << getC2CPointsPerScan();
    qDebug().nospace().noquote() << "Max PosDist: " << getC2CScanOverlap();
    qDebug().nospace().noquote() << "Std Points : " << getPointStd();
    qDebug().nospace().noquote() << "Iterations : " << getIterations();
    qDebug().nospace().noquote() << "ConnStrat  : " << getConnectionStrategy();
    qDebug().nospace().noquote() << "Sig0Fac    : " << getSigma0Factor();
    qDebug().nospace().noquote() << "Huber      : " << getHuber();
    qDebug().nospace().noquote() << "Point Dist : " << getPointMinDist() << " -> " << getPointMaxDist();
    qDebug().nospace().noquote() << "ReweightDist: " << isReweightDist();
}

void ElementRegistration::clone(std::shared_ptr<Element> target)
{
    // Both bases define clone with the same signature, so each is called by its qualified name; an
    // unqualified call would come back here. They run before the cast, so a target of another type
    // can still get the base parts.
    Element::clone(target);
    ElementProcessable::clone(target);
    auto *other = dynamic_cast<ElementRegistration *>(target.get());
    if (!other || other == this) {
        return;
    }
    // A setting added to the class needs its own line here, or the clone keeps the value it had
    // before.
    other->m_c2cPointsPerScan = m_c2cPointsPerScan;
    other->m_searchSpheres = m_searchSpheres;
    other->m_searchTargets = m_searchTargets;
    other->m_searchPlanes = m_searchPlanes;
    other->m_sphereRadii = m_sphereRadii;
    other->m_featureMapping = m_featureMapping;
    other->m_searchFactor = m_searchFactor;
    other->m_levelingAngle = m_levelingAngle;
    other->m_weakAngle = m_weakAngle;
    other->m_breakNumber = m_breakNumber;
    other->m_useInclinometer = m_useInclinometer;
    other->m_incremental = m_incremental;
    other->m_geodeticStd = m_geodeticStd;
    other->m_targetStd = m_targetStd;
    other->m_sphereStd = m_sphereStd;
    other->m_pointStd = m_pointStd;
    other->m_inclinometerStd = m_inclinometerStd;
    other->m_iterations = m_iterations;
    other->m_c2cScanOverlap = m_c2cScanOverlap;
    other->m_connectionStrategy = m_connectionStrategy;
    other->m_sigma0Factor = m_sigma0Factor;
    other->m_huber = m_huber;
    other->m_varianceComponents = m_varianceComponents;
    other->m_reweightDist = m_reweightDist;
    other->m_pointMinDist = m_pointMinDist;
    other->m_pointMaxDist = m_pointMaxDist;
}

QDomElement ElementRegistration::toDomElement(QDomDocument &document, const QString &path)
{
    QDomElement node = document.createElement(QStringLiteral("Registration"));
    QDomElement process = toDomProcess(document, path);
    process.setAttribute(kLevelingAttr, degreesText(getLevelingAngle()));
    process.setAttribute(kWeakAttr, degreesText(getWeakAngle()));
    node.appendChild(process);

    // Each correspondence group with pairs as one "Correspondences" of its
    // features' ids; then the pairs whose features are not there, in the
    // form they were read in: saving loses none of them. Reading groups the
    // pairs from the last one backwards, so the groups and their pairs are
    // written last first: read back, they come out as they were.
    QList<QList<QPair<int, int>>> written;
    // Example: groups G1 with p1, p2 and G2 with p3 are written as p3, then p2, p1. On loading,
    // the last pair p1 seeds a group, p2 joins it, and p3 follows as the second group.
    for (const auto &child : getChildren(qvdefs::TYPE_GHM_CORRESRELATIVE12)) {
        const auto *group = dynamic_cast<const ElementGHMCorresRelative12 *>(child.get());
        if (!group || group->FeaturePairs.isEmpty()) {
            continue;
        }
        QList<QPair<int, int>> ids;
        for (const auto &pair : group->FeaturePairs) {
            ids.prepend({pair.first ? pair.first->getID() : -1, pair.second ? pair.second->getID() : -1});
        }
        written.prepend(ids);
    }
    if (!m_unresolvedCorrespondences.isEmpty()) {
        written.append(m_unresolvedCorrespondences);
    }
    for (const auto &group : written) {
        QDomElement correspondences = document.createElement(kCorrespondencesTag);
        for (const auto &ids : group) {
            QDomElement pair = document.createElement(kPointCorrespondenceTag);
            pair.setAttribute(QStringLiteral("id1"), ids.first);
            pair.setAttribute(QStringLiteral("id2"), ids.second);
            correspondences.appendChild(pair);
        }
        node.appendChild(correspondences);
    }
    return node;
}

bool ElementRegistration::fromDomElement(QDomDocument &document, const QDomElement &element, const QString &path)
{
    Q_UNUSED(document);
    const QDomElement process = element.firstChildElement(kProcessTag);
    // Nothing has been changed at this point, so a load that fails for want of the node leaves the
    // element as it was.
    if (process.isNull()) {
        return false;
    }
    fromDomProcess(process, path);
    const bool processed = getProcessStatus() == JOB_DONE;
    // Keeps the flag in step with the status, as setProcessed does; fromDomProcess sets the status
    // alone.
    setFlags(processed ? (getFlags() | HIDEABLE) : (getFlags() & ~HIDEABLE));
    setLevelingAngle(angleAttribute(process, kLevelingAttr));
    setWeakAngle(angleAttribute(process, kWeakAttr));

    // All ids go into the waiting list first; the call below takes out those whose features are
    // already present, and it can be called again once more are loaded.
    m_unresolvedCorrespondences = readCorrespondenceIds(element);
    resolveCorrespondences();
    if (!m_unresolvedCorrespondences.isEmpty()) {
        qDebug().nospace().noquote() << "ElementRegistration: " << m_unresolvedCorrespondences.size()
                                     << " point correspondences kept unresolved: their features are not loaded";
    }
    return true;
}

// Returns how many waiting pairs found both features, counted before the grouping drops pairs
// outside every scan. With nothing waiting, no features or no new match it returns 0 and leaves
// the present groups untouched.
int ElementRegistration::resolveCorrespondences()
{
    if (m_unresolvedCorrespondences.isEmpty()) {
        return 0;
    }
    const QList<std::shared_ptr<Element>> features = getChildren(qvdefs::TYPE_POINT, true);
    if (features.isEmpty()) {
        return 0;
    }
    QList<QPair<int, int>> still;
    QList<FeaturePair> pairs;
    for (const auto &ids : m_unresolvedCorrespondences) {
        // Matched one pair at a time, since matchFeaturePairs leaves a failed pair out of its
        // result without saying which; an empty result marks exactly this one.
        const QList<FeaturePair> pair = matchFeaturePairs({ids}, features, featureIdOf);
        if (pair.isEmpty()) {
            still.append(ids);
        } else {
            pairs.append(pair.first());
        }
    }
    m_unresolvedCorrespondences = still;
    const int resolved = pairs.size();
    if (resolved == 0) {
        return 0;
    }
    // The groups already there take part in the new grouping.
    QList<FeaturePair> all;
    // Each old group is emptied into the list and removed, because the groups are built anew
    // below. Otherwise a new pair between scans A and B would open a second group beside the
    // existing one.
    for (const auto &child : getChildren(qvdefs::TYPE_GHM_CORRESRELATIVE12)) {
        if (const auto *group = dynamic_cast<const ElementGHMCorresRelative12 *>(child.get())) {
            for (const auto &pair : group->FeaturePairs) {
                all.append({pair.first, pair.second});
            }
        }
        removeChild(child);
    }
    all += pairs;
    for (const CorrespondenceGroup &found : groupFeaturePairs(all)) {
        auto group = std::dynamic_pointer_cast<ElementGHMCorresRelative12>(
            ElementFactory::getInstance()->createElement(qvdefs::TYPE_GHM_CORRESRELATIVE12));
        if (!group) {
            continue;
        }
        for (const FeaturePair &pair : found.pairs) {
            group->FeaturePairs.append({std::dynamic_pointer_cast<ElementFeature>(pair.first),
                                        std::dynamic_pointer_cast<ElementFeature>(pair.second)});
        }
        group->ScanRef = std::dynamic_pointer_cast<ElementScan>(found.referenceScan);
        group->ScanTar = std::dynamic_pointer_cast<ElementScan>(found.targetScan);
        group->setEnabled(found.enabled);
        addChild(group);
    }
    return resolved;
}

QList<QPair<int, int>> ElementRegistration::readCorrespondenceIds(const QDomElement &node)
{
    // One walk in document order, without recursion: each
    // "PointCorrespondence" inside a "Correspondences" counts once, however
    // deeply the groups are nested, and the cost stays linear in the nodes.
    QList<QPair<int, int>> ids;
    struct Level {
        QDomElement element;
        int insideGroups; // enclosing "Correspondences" elements below node
    };
    QList<Level> stack;
    // Children are stacked last first, so that takeLast returns them in document order: A, B, C go
    // in as C, B, A and A comes out first. The order matters because the grouping starts from the
    // last pair.
    for (QDomElement child = node.lastChildElement(); !child.isNull(); child = child.previousSiblingElement()) {
        stack.append({child, 0});
    }
    while (!stack.isEmpty()) {
        const Level level = stack.takeLast();
        const QString tag = level.element.tagName();
        // A pair directly below node, outside any group, is passed over. The count covers the
        // ancestors below node, so node itself does not count even if it has the group's tag.
        if (tag == kPointCorrespondenceTag && level.insideGroups > 0) {
            ids.append({idAttribute(level.element, QStringLiteral("id1")),
                        idAttribute(level.element, QStringLiteral("id2"))});
        }
        const int inside = level.insideGroups + (tag == kCorrespondencesTag ? 1 : 0);
        for (QDomElement child = level.element.lastChildElement(); !child.isNull();
             child = child.previousSiblingElement()) {
            stack.append({child, inside});
        }
    }
    return ids;
}

QList<ElementRegistration::FeaturePair>
ElementRegistration::matchFeaturePairs(const QList<QPair<int, int>> &ids, const QList<std::shared_ptr<Element>> &features,
                                       const std::function<int(const Element &)> &featureId)
{
    QList<FeaturePair> pairs;
    for (const auto &pairIds : ids) {
        std::shared_ptr<Element> first;
        std::shared_ptr<Element> second;
        for (const auto &feature : features) {
            if (!feature) {
                continue;
            }
            const int id = featureId(*feature);
            // The first feature with the number wins. For the ids 4, 9 and features numbered 9, 4,
            // 9, the first feature fills second, the next fills first, and the loop ends before
            // the last. Equal ids put one feature on both sides.
            if (!first && id == pairIds.first) {
                first = feature;
            }
            if (!second && id == pairIds.second) {
                second = feature;
            }
            if (first && second) {
                pairs.append({first, second});
                break;
            }
        }
    }
    return pairs;
}

// Takes the list by value and uses it up: each round seeds a group with the last pair and draws in
// those that join the same two scans.
QList<ElementRegistration::CorrespondenceGroup> ElementRegistration::groupFeaturePairs(QList<FeaturePair> pairs)
{
    // A feature belongs to the nearest scan above it. A pair with a feature
    // outside every scan cannot be adjusted and is dropped.
    const auto scanOf = [](const std::shared_ptr<Element> &feature) {
        return feature ? feature->getParentOfType(qvdefs::TYPE_SCAN) : nullptr;
    };
    int dropped = 0;
    // Backwards, so that removing an entry shifts none of those still to be checked.
    for (int i = pairs.size() - 1; i >= 0; --i) {
        if (!scanOf(pairs.at(i).first) || !scanOf(pairs.at(i).second)) {
            pairs.removeAt(i);
            ++dropped;
        }
    }
    if (dropped > 0) {
        qDebug().nospace().noquote() << "ElementRegistration: " << dropped
                                     << " point correspondences dropped: a feature belongs to no scan";
    }

    QList<CorrespondenceGroup> groups;
    // With P0 between scans 1 and 2, P1 between 3 and 1 and P2 between 2 and 1, the seed is P2, P0
    // joins it, and P1 forms the second group. Each round takes at least the seed, so the loop
    // ends.
    while (!pairs.isEmpty()) {
        CorrespondenceGroup group;
        const FeaturePair seed = pairs.takeLast();
        group.pairs.append(seed);
        group.referenceScan = scanOf(seed.first);
        group.targetScan = scanOf(seed.second);
        // The scan with the lower id becomes the reference; equal ids leave the seed's order. The
        // pairs are not turned with it, so a pair's first feature may lie in the target scan.
        if (scanIdOf(group.targetScan) < scanIdOf(group.referenceScan)) {
            std::swap(group.referenceScan, group.targetScan);
        }
        for (int i = pairs.size() - 1; i >= 0; --i) {
            const auto a = scanOf(pairs.at(i).first);
            const auto b = scanOf(pairs.at(i).second);
            if ((a == group.referenceScan && b == group.targetScan) ||
                (a == group.targetScan && b == group.referenceScan)) {
                group.pairs.append(pairs.takeAt(i));
            }
        }
        // Three pairs leave the group disabled, four enable it.
        group.enabled = group.pairs.size() > 3;
        groups.append(group);
    }
    return groups;
}

// Finds or makes the child group of that name and moves the scan into it. A null scan just yields
// the group; null comes back only if no group could be created.
std::shared_ptr<ElementTransform> ElementRegistration::assignScanToGroup(const QString &groupName,
                                                                         std::shared_ptr<Element> scan)
{
    QString name = groupName.trimmed();
    if (name.isEmpty()) {
        name = QString::fromLatin1(BASE_GROUP);
    }
    std::shared_ptr<ElementTransform> group;
    for (const auto &child : getChildren(qvdefs::TYPE_TRANSFORM)) {
        if (child->getName() == name) {
            group = std::dynamic_pointer_cast<ElementTransform>(child);
            if (group) {
                break;
            }
        }
    }
    if (!group) {
        group = std::dynamic_pointer_cast<ElementTransform>(
            ElementFactory::getInstance()->createElement(qvdefs::TYPE_TRANSFORM));
        if (!group) {
            return nullptr;
        }
        group->setName(name);
        group->setFlags(0);
        addChild(group);
    }
    // The registration and the group itself are refused as members, since either would close a
    // loop in the tree.
    if (scan && scan != group && scan.get() != this) {
        const auto current = scan->getParent();
        if (current != group) {
            if (current) {
                // Detached from the old parent first, so that it does not hang in two places; the
                // scan parameter holds it alive in between.
                scan->removeParent(current);
            }
            group->addChild(scan);
        }
    }
    return group;
}

// Gives the first scan with the id, or null.
std::shared_ptr<ElementScan> ElementRegistration::findScan(qint64 scanId) const
{
    for (const auto &element : getChildren(qvdefs::TYPE_SCAN, true)) {
        auto scan = std::dynamic_pointer_cast<ElementScan>(element);
        if (scan && scan->getScanID() == scanId) {
            return scan;
        }
    }
    return nullptr;
}

void ElementRegistration::setProcessed(bool processed)
{
    // 2 is JOB_DONE. The value replaces the whole status, so bits such as JOB_FAILED go as well.
    setProcessStatus(processed ? 2 : 0);
    setFlags(processed ? (getFlags() | HIDEABLE) : (getFlags() & ~HIDEABLE));
}

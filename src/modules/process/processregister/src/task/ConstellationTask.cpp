#include "task/ConstellationTask.h"

#include "defs/ElementTypes.h"
#include "elements/ElementFeature.h"
#include "elements/ElementGHMCorresRelative12.h"
#include "elements/ElementPlaneFeature.h"
#include "elements/ElementPointFeature.h"
#include "elements/ElementRegistration.h"
#include "elements/ElementScan.h"
#include "elements/ElementSphereFeature.h"
#include "elements/ElementTargetFeature.h"
#include "geometry/Motions.h"
#include "geometry/Poses.h"
#include "matrix/MatPrint.h"
#include "task/RegistrationTask.h"
#include "util/Timing.h"

#include <QDebug>
#include <QSet>

#include <algorithm>
#include <typeinfo>
#include <utility>
#include <vector>

namespace {

// Fewest common sphere, target or point features that rate a scan pair.
constexpr int kMinQualityPairs = 4;

// The place of a feature type in the replacement order; -1 for other types.
int typeRank(int type)
{
    switch (type) {
    case qvdefs::TYPE_POINT: return 0;
    case qvdefs::TYPE_SPHERE: return 1;
    case qvdefs::TYPE_TARGET: return 2;
    case qvdefs::TYPE_PLANE: return 3;
    default: return -1;
    }
}

// The child as a feature when it is one. A child of a feature type is
// nearly always the factory's class for it, which one comparison of type
// addresses confirms; anything else takes the general cast.
template <typename Class>
ElementFeature *featureOf(Element *child)
{
    if (typeid(*child) == typeid(Class)) {
        return static_cast<Class *>(child);
    }
    return dynamic_cast<ElementFeature *>(child);
}

ElementFeature *featureOf(Element *child, int type)
{
    switch (type) {
    case qvdefs::TYPE_POINT: return featureOf<ElementPointFeature>(child);
    case qvdefs::TYPE_SPHERE: return featureOf<ElementSphereFeature>(child);
    case qvdefs::TYPE_TARGET: return featureOf<ElementTargetFeature>(child);
    case qvdefs::TYPE_PLANE: return featureOf<ElementPlaneFeature>(child);
    default: return dynamic_cast<ElementFeature *>(child);
    }
}

// A named feature directly below a scan: the sort key of its name's first
// eight UTF-16 units and its length, its name (the feature's own), its place
// in the replacement order and the child it is. Plain values, so that
// sorting moves no string.
struct NamedFeature {
    quint64 key[2];
    int size;
    int rank;
    int child;
    const QString *name;
    ElementFeature *feature;
};

// Units 0-3 and 4-7 of a name, the first in the highest bits and zeros past
// its end: as numbers the keys order names as their first eight units do.
void nameKey(const QString &name, quint64 (&key)[2])
{
    const ushort *units = name.utf16();
    const int size = name.size();
    key[0] = key[1] = 0;
    for (int i = 0; i < 8 && i < size; ++i) {
        key[i / 4] |= quint64(units[i]) << (16 * (3 - i % 4));
    }
}

// QString::compare of the names (its sign): the units in order, a name
// before the longer names it begins. The keys decide unless both hold the
// same first eight units; then names of at most eight units differ in
// length only.
int compareNames(const NamedFeature &a, const NamedFeature &b)
{
    for (int k = 0; k < 2; ++k) {
        if (a.key[k] != b.key[k]) {
            return a.key[k] < b.key[k] ? -1 : 1;
        }
    }
    if (a.size <= 8 && b.size <= 8) {
        return a.size - b.size;
    }
    return QString::compare(*a.name, *b.name);
}

// The named features directly below a scan, sorted by name, a later one
// (points, then spheres, targets and planes, each in child order) replacing
// an earlier one of the same name. Valid while the scan holds its children.
struct FeaturesByName {
    std::vector<NamedFeature> entries;

    explicit FeaturesByName(const QList<std::shared_ptr<Element>> &children)
    {
        entries.reserve(size_t(children.size()));
        for (int i = 0; i < children.size(); ++i) {
            const std::shared_ptr<Element> &child = children.at(i);
            const int type = child ? child->getType() : 0;
            const int rank = child ? typeRank(type) : -1;
            if (rank < 0) {
                continue;
            }
            if (ElementFeature *feature = featureOf(child.get(), type)) {
                const QString &name = feature->nameRef();
                NamedFeature entry{{0, 0}, name.size(), rank, i, &name, feature};
                nameKey(name, entry.key);
                entries.push_back(entry);
            }
        }
        std::sort(entries.begin(), entries.end(), [](const NamedFeature &a, const NamedFeature &b) {
            const int c = compareNames(a, b);
            if (c != 0) {
                return c < 0;
            }
            return a.rank != b.rank ? a.rank < b.rank : a.child < b.child;
        });
        // Of equal names the last one stays.
        std::size_t kept = 0;
        for (std::size_t i = 0; i < entries.size(); ++i) {
            if (i + 1 < entries.size() && compareNames(entries[i + 1], entries[i]) == 0) {
                continue;
            }
            entries[kept++] = entries[i];
        }
        entries.resize(kept);
    }
};

// Calls visit(a, b) for the features of the same name directly below both
// scans, in name order.
template <typename Visit>
void forCommonFeatures(const ElementScan &first, const ElementScan &second, const Visit &visit)
{
    const FeaturesByName byNameA(first.getChildList());
    const FeaturesByName byNameB(second.getChildList());
    const std::vector<NamedFeature> &a = byNameA.entries;
    const std::vector<NamedFeature> &b = byNameB.entries;
    // Both sorted by name: one walk finds the common names in order.
    auto j = b.cbegin();
    for (auto i = a.cbegin(); i != a.cend() && j != b.cend(); ++i) {
        int c = 1;
        while (j != b.cend() && (c = compareNames(*j, *i)) < 0) {
            ++j;
        }
        if (j != b.cend() && c == 0) {
            visit(*i, *j);
        }
    }
}

QString namePrefix(int type)
{
    switch (type) {
    case qvdefs::TYPE_SPHERE: return QStringLiteral("S");
    case qvdefs::TYPE_TARGET: return QStringLiteral("T");
    default: return QStringLiteral("P");
    }
}

void printPose(const cv::Mat_<double> &motion, qint64 fromId, qint64 toId, const QString &fromName,
               const QString &toName)
{
    const QString text = QStringLiteral("Scan: %1 %2 - %3 -> %4").arg(fromId).arg(toId).arg(fromName, toName);
    if (motion.empty()) {
        qDebug().noquote() << text << " Motion not set";
        return;
    }
    cv::printMatrix(cv::Motion2Pose(motion, false).t(), text, 16);
}

} // namespace

std::shared_ptr<ConstellationTask> ConstellationTask::instance()
{
    return singleton<ConstellationTask>();
}

void ConstellationTask::run()
{
    runShell();
}

QList<std::shared_ptr<ElementScan>> ConstellationTask::getRegistrationScans(
    std::shared_ptr<ElementRegistration> registration, bool &needRegistration)
{
    needRegistration = false;
    QList<std::shared_ptr<ElementScan>> scans;
    if (!registration) {
        return scans;
    }
    for (const std::shared_ptr<Element> &element : registration->getChildren(qvdefs::TYPE_SCAN, true)) {
        if (auto scan = std::dynamic_pointer_cast<ElementScan>(element)) {
            scans.append(scan);
        }
    }
    for (int i = scans.size() - 1; i >= 0; --i) {
        const int status = scans.at(i)->getRegStatus();
        if (status & (ElementScan::REG_DISABLED | ElementScan::REG_VIRTUAL)) {
            scans.removeAt(i);
        } else if (!(status & ElementScan::REG_REGISTERED)) {
            qDebug().noquote() << "Scan: " << scans.at(i)->getName() << " ... Unused";
            needRegistration = true;
        }
    }
    if (scans.size() == 1) {
        needRegistration = true;
    }
    return scans;
}

QList<ConstellationTask::FeaturePair> ConstellationTask::getCommonFeatures(std::shared_ptr<ElementScan> first,
                                                                           std::shared_ptr<ElementScan> second)
{
    QList<FeaturePair> pairs;
    if (!first || !second) {
        return pairs;
    }
    const QList<std::shared_ptr<Element>> &childrenA = first->getChildList();
    const QList<std::shared_ptr<Element>> &childrenB = second->getChildList();
    forCommonFeatures(*first, *second, [&](const NamedFeature &a, const NamedFeature &b) {
        pairs.append({std::shared_ptr<ElementFeature>(childrenA.at(a.child), a.feature),
                      std::shared_ptr<ElementFeature>(childrenB.at(b.child), b.feature)});
    });
    return pairs;
}

double ConstellationTask::computeRelativeQuality(std::shared_ptr<ElementScan> first, std::shared_ptr<ElementScan> second,
                                                 int &count, double checkDistance)
{
    // Plain pointers: the scans hold their features while this runs.
    std::vector<RegistrationTask::FeaturePointers> pairs;
    if (first && second) {
        pairs.reserve(size_t(std::min(first->getChildList().size(), second->getChildList().size())));
        forCommonFeatures(*first, *second, [&pairs](const NamedFeature &a, const NamedFeature &b) {
            pairs.emplace_back(a.feature, b.feature);
        });
    }
    int used = 0;
    bool notConverged = false;
    const auto result = RegistrationTask::computeCorresRelative(first, second, pairs, used, &notConverged);
    count = int(pairs.size());
    if (!result) {
        return notConverged ? QualityNotConverged : QualityNoEstimate;
    }
    // Features that do not fit together fail whatever their number: three
    // pairs leave too little redundancy to estimate a precision, not to show
    // that the pose is wrong.
    if (result->ResidualTestFailed) {
        return QualityFailed;
    }
    // Planes count as common features but do not take part in the
    // adjustment: the used pairs are the point-like ones.
    if (count < kMinQualityPairs || used < kMinQualityPairs) {
        return QualityNoEstimate;
    }
    return cv::getPointStd(result->z, result->Czz, checkDistance);
}

QList<cv::Mat> ConstellationTask::getScanMotions(const QList<std::shared_ptr<ElementFeature>> &features)
{
    QList<cv::Mat> positions;
    for (const std::shared_ptr<ElementFeature> &feature : features) {
        positions.append(feature ? cv::Mat(feature->getGlobalPosition()) : cv::Mat());
    }
    return positions;
}

void ConstellationTask::makeUniqueFeatures(std::shared_ptr<Element> element)
{
    TicTocHelper timer(QStringLiteral("Make Unique Features"));
    if (!element) {
        return;
    }
    QList<std::shared_ptr<ElementFeature>> features;
    for (const int type : {qvdefs::TYPE_POINT, qvdefs::TYPE_TARGET, qvdefs::TYPE_SPHERE}) {
        for (const std::shared_ptr<Element> &child : element->getChildren(type, true)) {
            if (auto feature = std::dynamic_pointer_cast<ElementFeature>(child)) {
                features.append(feature);
            }
        }
    }
    QSet<QString> reserved;
    for (int i = features.size() - 1; i >= 0; --i) {
        if (features.at(i)->getStatus() & ElementFeature::STATUS_MANUALLY) {
            reserved.insert(features.at(i)->getName());
            features.removeAt(i);
        }
    }
    int counter = 1001;
    for (int i = features.size() - 1; i >= 0; --i) {
        const std::shared_ptr<ElementFeature> &feature = features.at(i);
        const QString prefix = namePrefix(feature->getType());
        QString name;
        do {
            name = prefix + QString::number(counter++);
        } while (reserved.contains(name));
        feature->setName(name);
    }
}

void ConstellationTask::printRelativeMotions(const QList<std::shared_ptr<ElementScan>> &scans)
{
    for (int a = 0; a < scans.size(); ++a) {
        for (int b = a + 1; b < scans.size(); ++b) {
            const std::shared_ptr<ElementScan> &sa = scans.at(a);
            const std::shared_ptr<ElementScan> &sb = scans.at(b);
            if (!sa || !sb) {
                continue;
            }
            const cv::Mat_<double> Ma = sa->getMotion();
            const cv::Mat_<double> Mb = sb->getMotion();
            cv::Mat_<double> relative;
            if (Ma.rows == 4 && Ma.cols == 4 && Mb.rows == 4 && Mb.cols == 4) {
                relative = cv::getInverseMotion(Mb, false) * Ma;
            }
            printPose(relative, sa->getScanID(), sb->getScanID(), sa->getName(), sb->getName());
            printPose(relative.empty() ? relative : cv::getInverseMotion(relative, false), sb->getScanID(),
                      sa->getScanID(), sb->getName(), sa->getName());
        }
    }
}

#include "task/ConstellationTask.h"

#include "defs/ElementTypes.h"
#include "elements/ElementFeature.h"
#include "elements/ElementGHMCorresRelative12.h"
#include "elements/ElementRegistration.h"
#include "elements/ElementScan.h"
#include "geometry/Motions.h"
#include "geometry/Poses.h"
#include "matrix/MatPrint.h"
#include "task/RegistrationTask.h"
#include "util/Timing.h"

#include <QDebug>
#include <QSet>

#include <algorithm>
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

// A named feature directly below a scan: its name, its place in the
// replacement order and the child it is.
struct NamedFeature {
    QString name;
    int rank;
    int child;
    ElementFeature *feature;
};

// The named features directly below a scan, sorted by name, a later one
// (points, then spheres, targets and planes, each in child order) replacing
// an earlier one of the same name.
std::vector<NamedFeature> featuresByName(const QList<std::shared_ptr<Element>> &children)
{
    std::vector<NamedFeature> entries;
    entries.reserve(size_t(children.size()));
    for (int i = 0; i < children.size(); ++i) {
        const std::shared_ptr<Element> &child = children.at(i);
        const int rank = child ? typeRank(child->getType()) : -1;
        if (rank < 0) {
            continue;
        }
        if (auto *feature = dynamic_cast<ElementFeature *>(child.get())) {
            entries.push_back({feature->getName(), rank, i, feature});
        }
    }
    std::sort(entries.begin(), entries.end(), [](const NamedFeature &a, const NamedFeature &b) {
        const int c = QString::compare(a.name, b.name);
        if (c != 0) {
            return c < 0;
        }
        return a.rank != b.rank ? a.rank < b.rank : a.child < b.child;
    });
    // Of equal names the last one stays.
    std::size_t kept = 0;
    for (std::size_t i = 0; i < entries.size(); ++i) {
        if (i + 1 < entries.size() && QString::compare(entries[i + 1].name, entries[i].name) == 0) {
            continue;
        }
        if (kept != i) {
            entries[kept] = std::move(entries[i]);
        }
        ++kept;
    }
    entries.resize(kept);
    return entries;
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
    const std::vector<NamedFeature> a = featuresByName(childrenA);
    const std::vector<NamedFeature> b = featuresByName(childrenB);
    // Both sorted by name: one walk finds the common names in order.
    auto j = b.cbegin();
    for (auto i = a.cbegin(); i != a.cend() && j != b.cend(); ++i) {
        int c = 1;
        while (j != b.cend() && (c = QString::compare(j->name, i->name)) < 0) {
            ++j;
        }
        if (j != b.cend() && c == 0) {
            pairs.append({std::shared_ptr<ElementFeature>(childrenA.at(i->child), i->feature),
                          std::shared_ptr<ElementFeature>(childrenB.at(j->child), j->feature)});
        }
    }
    return pairs;
}

double ConstellationTask::computeRelativeQuality(std::shared_ptr<ElementScan> first, std::shared_ptr<ElementScan> second,
                                                 int &count, double checkDistance)
{
    const QList<FeaturePair> pairs = getCommonFeatures(first, second);
    const auto result = RegistrationTask::computeCorresRelative(first, second, pairs);
    count = pairs.size();
    // Planes count as common features but do not take part in the
    // adjustment: the result's pairs are the point-like ones.
    if (count < kMinQualityPairs || !result || result->FeaturePairs.size() < kMinQualityPairs) {
        return QualityNoEstimate;
    }
    if (result->ResidualTestFailed) {
        return QualityFailed;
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

#pragma once

#include "elements/AdjustmentResultAdapter.h"
#include "elements/Element.h"
#include "elements/ElementProcessable.h"

#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class ElementScan;
class ElementTransform;

// The project's single registration job (qvdefs::TYPE_REGISTRATION): the parent of the scan
// groups (one ElementTransform per cluster name, each the parent of its
// scans) and of the correspondence groups, and the holder of every setting
// of the registration. Its processing status carries the registration
// result: 2 while processed, mirrored by element flag 8. Angles are held in
// radians, lengths and standard deviations in metres.
class ElementRegistration : public Element, public AdjustmentResultAdapter, public ElementProcessable
{
public:
    // The group that receives scans without a cluster name.
    static const char *const BASE_GROUP;


    // Reads the settings from the configuration (fallbacks written where a
    // key is missing) and starts processed.
    ElementRegistration();
    ~ElementRegistration() override;

    void print(bool full) override;
    void clone(std::shared_ptr<Element> target) override;
    // "Registration" with its "Process" (status, output file, leveling and
    // weak angles in degrees).
    QDomElement toDomElement(QDomDocument &document, const QString &path) override;
    // Reads "Process" and the correspondences below element; false (and
    // nothing read) when there is no "Process".
    bool fromDomElement(QDomDocument &document, const QDomElement &element, const QString &path) override;

    // Finds the direct child group (qvdefs::TYPE_TRANSFORM) of the trimmed name (empty:
    // "Base"), creating it when there is none, and with a scan moves the scan
    // from its first parent into the group. Returns the group.
    std::shared_ptr<ElementTransform> assignScanToGroup(const QString &groupName, std::shared_ptr<Element> scan);

    // The first scan below the registration (any depth, breadth first) with
    // that scan id, or null.
    std::shared_ptr<ElementScan> findScan(qint64 scanId) const;

    // true: status 2 and flag 8; false: status 0 and flag 8 cleared.
    void setProcessed(bool processed);

    virtual int getC2CPointsPerScan() const { return m_c2cPointsPerScan; }
    virtual void setC2CPointsPerScan(int points) { m_c2cPointsPerScan = points; }
    virtual bool isSearchSpheres() const { return m_searchSpheres; }
    virtual void setSearchSpheres(bool on) { m_searchSpheres = on; }
    virtual bool isSearchTargets() const { return m_searchTargets; }
    virtual void setSearchTargets(bool on) { m_searchTargets = on; }
    virtual bool isSearchPlanes() const { return m_searchPlanes; }
    virtual void setSearchPlanes(bool on) { m_searchPlanes = on; }
    // Radii in metres of the sphere sizes to search for.
    virtual QList<double> getSphereRadii() const { return m_sphereRadii; }
    virtual void setSphereRadii(const QList<double> &radii) { m_sphereRadii = radii; }
    virtual int getFeatureMapping() const { return m_featureMapping; }
    virtual void setFeatureMapping(int mapping) { m_featureMapping = mapping; }
    // Growth of a feature's search radius with its accuracy.
    virtual double getSearchFactor() const { return m_searchFactor; }
    virtual void setSearchFactor(double factor) { m_searchFactor = factor; }
    // 0: scans are not assumed levelled; else the largest tilt assumed.
    virtual double getLevelingAngle() const { return m_levelingAngle; }
    virtual void setLevelingAngle(double radians) { m_levelingAngle = radians; }
    // 0: weak feature configurations are allowed; else their angle.
    virtual double getWeakAngle() const { return m_weakAngle; }
    virtual void setWeakAngle(double radians) { m_weakAngle = radians; }
    virtual int getBreakNumber() const { return m_breakNumber; }
    virtual void setBreakNumber(int number) { m_breakNumber = number; }
    virtual bool isUseInclinometer() const { return m_useInclinometer; }
    virtual void setUseInclinometer(bool on) { m_useInclinometer = on; }
    virtual bool isIncremental() const { return m_incremental; }
    virtual void setIncremental(bool on) { m_incremental = on; }
    virtual double getGeodeticStd() const { return m_geodeticStd; }
    virtual void setGeodeticStd(double std) { m_geodeticStd = std; }
    virtual double getTargetStd() const { return m_targetStd; }
    virtual void setTargetStd(double std) { m_targetStd = std; }
    virtual double getSphereStd() const { return m_sphereStd; }
    virtual void setSphereStd(double std) { m_sphereStd = std; }
    virtual double getPointStd() const { return m_pointStd; }
    virtual void setPointStd(double std) { m_pointStd = std; }
    // Radians.
    virtual double getInclinometerStd() const { return m_inclinometerStd; }
    virtual void setInclinometerStd(double std) { m_inclinometerStd = std; }
    virtual int getIterations() const { return m_iterations; }
    virtual void setIterations(int iterations) { m_iterations = iterations; }
    // Largest distance between two scan positions for a cloud-to-cloud pair.
    virtual double getC2CScanOverlap() const { return m_c2cScanOverlap; }
    virtual void setC2CScanOverlap(double distance) { m_c2cScanOverlap = distance; }
    virtual int getConnectionStrategy() const { return m_connectionStrategy; }
    virtual void setConnectionStrategy(int strategy) { m_connectionStrategy = strategy; }
    virtual double getSigma0Factor() const { return m_sigma0Factor; }
    virtual void setSigma0Factor(double factor) { m_sigma0Factor = factor; }
    virtual double getHuber() const { return m_huber; }
    virtual void setHuber(double factor) { m_huber = factor; }
    virtual bool isVarianceComponents() const { return m_varianceComponents; }
    virtual void setVarianceComponents(bool on) { m_varianceComponents = on; }
    virtual bool isReweightDist() const { return m_reweightDist; }
    virtual void setReweightDist(bool on) { m_reweightDist = on; }
    virtual double getPointMinDist() const { return m_pointMinDist; }
    virtual void setPointMinDist(double distance) { m_pointMinDist = distance; }
    virtual double getPointMaxDist() const { return m_pointMaxDist; }
    virtual void setPointMaxDist(double distance) { m_pointMaxDist = distance; }

    // Feature-id pairs read from the XML form whose features are not (yet)
    // below the registration; toDomElement writes them back.
    const QList<QPair<int, int>> &getUnresolvedCorrespondences() const { return m_unresolvedCorrespondences; }
    // Resolves the unresolved id pairs against the point features (type
    // 1034) below the registration, breadth-first; pairs still without both
    // features stay unresolved. The resolved pairs and those of the existing
    // correspondence groups (type 1064) are grouped again by scan pair, one
    // group child per scan pair (groupFeaturePairs). The project is read
    // registration first, its scans and features after: the opener calls
    // this once they are in. Returns the number of pairs resolved.
    int resolveCorrespondences();

    // The radii of the active diameters (texts in metres, flags "1"/"0"),
    // in the order of the lists; zero diameters and entries without an
    // active flag are skipped.
    static QList<double> radiiFromDiameters(const QStringList &diameters, const QStringList &active);

    // A pair of corresponding point features: first and second.
    using FeaturePair = QPair<std::shared_ptr<Element>, std::shared_ptr<Element>>;

    // One group of pairs between the same two scans. The reference scan has
    // the lower scan id; the features keep their order inside each pair.
    struct CorrespondenceGroup {
        QList<FeaturePair> pairs;
        std::shared_ptr<Element> referenceScan;
        std::shared_ptr<Element> targetScan;
        bool enabled = false;
    };

    // The ("id1", "id2") attributes (integers, -1 when missing) of every
    // "PointCorrespondence" inside a "Correspondences" below node, in
    // document order; nested groups do not repeat a pair.
    static QList<QPair<int, int>> readCorrespondenceIds(const QDomElement &node);

    // Resolves id pairs against the features in list order: the first
    // feature with id1 and the first with id2 (one feature may be both).
    // Pairs with an id no feature has are dropped.
    static QList<FeaturePair> matchFeaturePairs(const QList<QPair<int, int>> &ids,
                                                const QList<std::shared_ptr<Element>> &features,
                                                const std::function<int(const Element &)> &featureId);

    // Splits pairs into one group per pair of scans (the nearest scan above
    // each feature; pairs with a feature outside every scan are dropped):
    // each group starts from the last pair left and takes every remaining
    // pair between the same two scans, from the end of the list; a group is
    // enabled with more than three pairs.
    static QList<CorrespondenceGroup> groupFeaturePairs(QList<FeaturePair> pairs);

private:
    int m_c2cPointsPerScan = 10000;
    bool m_searchSpheres = true;
    bool m_searchTargets = false;
    bool m_searchPlanes = false;
    QList<double> m_sphereRadii;
    int m_featureMapping = 52;
    double m_searchFactor = 10.0;
    double m_levelingAngle;
    double m_weakAngle;
    int m_breakNumber = 5;
    bool m_useInclinometer = false;
    bool m_incremental = false;
    double m_geodeticStd = 0.001;
    double m_targetStd = 0.001;
    double m_sphereStd = 0.001;
    double m_pointStd = 0.001;
    double m_inclinometerStd;
    int m_iterations = 10;
    double m_c2cScanOverlap = 30.0;
    int m_connectionStrategy = 1;
    double m_sigma0Factor = 1.0;
    double m_huber = 5.0;
    bool m_varianceComponents = false;
    bool m_reweightDist = false;
    double m_pointMinDist = 1.0;
    double m_pointMaxDist = 100.0;

    QList<QPair<int, int>> m_unresolvedCorrespondences;
};

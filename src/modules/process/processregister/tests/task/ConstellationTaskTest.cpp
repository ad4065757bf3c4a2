/*
 * Tests picking usable scans from a registration, pairing the features of two scans by name,
 * rating the relative pose such pairs give, and renaming features and printing motions. Small
 * helpers build element trees in memory, so no scan file is read. The tests run from simple to
 * composed: the pairing is checked first, then the quality figures that depend on it, then the
 * pose and covariance computed from the same pairs. Parents and children hold each other, so a
 * test that builds a tree has to break it up with release() after its last check. Messages are
 * captured where a result shows in the log as well as in a return value.
 */
#include "task/ConstellationTask.h"
#include "task/PointCloudTask.h"
#include "task/RegistrationTask.h"

#include "defs/ElementTypes.h"
#include "elements/ElementFactory.h"
#include "elements/ElementFeature.h"
#include "elements/ElementGHMCorresRelative12.h"
#include "elements/ElementRegistration.h"
#include "elements/ElementScan.h"
#include "elements/ElementTransform.h"
#include "geometry/Motions.h"
#include "geometry/Poses.h"

#include "LogCapture.h"

#include <gtest/gtest.h>

#include <QRegularExpression>

#include <algorithm>
#include <cmath>
#include <random>

namespace kvt_task_ConstellationTaskTest {

namespace {

using Mat = cv::Mat_<double>;

// T has to fit the class the factory creates for the type code. The cast gives null otherwise, and
// the helpers and tests use the result unchecked.
template <class T>
std::shared_ptr<T> make(int type)
{
    return std::dynamic_pointer_cast<T>(ElementFactory::getInstance()->createElement(type));
}

// The default status makes a scan usable, so tests that are not about the status can leave it out.
// The name is built from the id, which the test of the printed motions relies on to match ids with
// names.
std::shared_ptr<ElementScan> scan(qint64 id, int regStatus = ElementScan::REG_REGISTERED)
{
    auto s = make<ElementScan>(qvdefs::TYPE_SCAN);
    s->setScanID(id);
    s->setName(QStringLiteral("Scan%1").arg(id));
    s->setRegStatus(regStatus);
    return s;
}

// Adds the new feature below parent and also returns it, so a test can change it afterwards.
// Without a position neither position nor covariance is set, which is enough for tests of names.
// With one, the covariance is 1e-6 on the diagonal, a standard deviation of 0.001 per axis. The
// clone keeps features made from one matrix from sharing its data.
std::shared_ptr<ElementFeature> feature(const std::shared_ptr<Element> &parent, int type, const QString &name,
                                        const Mat &position = Mat(), int status = 0)
{
    auto f = make<ElementFeature>(type);
    f->setName(name);
    f->setStatus(status);
    if (!position.empty()) {
        f->setPosition(position.clone());
        f->setPositionCovariance(Mat::eye(3, 3) * 1e-6);
    }
    parent->addChild(f);
    return f;
}

// Breaks the parent/child cycles of a tree built in a test.
void release(const std::shared_ptr<Element> &root)
{
    // The descendants are reached through the links, so the list is collected first and the root's
    // own relations are cleared last.
    for (const auto &element : root->getChildren(Element::TYPE_ABSTRACT, true)) {
        element->clearRelations();
    }
    root->clearRelations();
}

// Checks on the way that both sides of a pair carry the same name, so comparing the returned list
// with the expected names covers both scans.
QStringList names(const QList<ConstellationTask::FeaturePair> &pairs)
{
    QStringList out;
    for (const auto &pair : pairs) {
        EXPECT_EQ(pair.first->getName(), pair.second->getName());
        out << pair.first->getName();
    }
    return out;
}

// Homogeneous, with 1 as the fourth coordinate, so that a product with a 4 x 4 motion applies the
// translation too.
Mat point(double x, double y, double z)
{
    return (Mat(4, 1) << x, y, z, 1);
}

} // namespace

// Bits 0x01 and 0x80 each exclude a scan even if 0x04 is set, while 0x40 does not: statuses 0x05,
// 0x04, 0x84, 0x44 leave scans 2 and 4. The flag is true if a usable scan is unregistered and also
// if just one usable scan remains, but false if none does.
TEST(ConstellationTaskTest, RegistrationScansLeaveOutDisabledAndVirtualScans)
{
    const struct {
        const char *what;
        QList<int> statuses;
        QList<qint64> expected;
        bool flag;
    } cases[] = {
        {"all registered", {0x04, 0x04, 0x04}, {1, 2, 3}, false},
        {"one unregistered", {0x04, 0x00, 0x04}, {1, 2, 3}, true},
        {"disabled and virtual whatever else", {0x04 | 0x01, 0x04, 0x80 | 0x04, 0x04 | 0x40}, {2, 4}, false},
        {"one usable scan", {0x04, 0x01, 0x80}, {1}, true},
        {"none usable", {0x01, 0x81}, {}, false},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        auto registration = make<ElementRegistration>(qvdefs::TYPE_REGISTRATION);
        for (int i = 0; i < c.statuses.size(); ++i) {
            // Two groups, so the scans come from different levels.
            registration->assignScanToGroup(i % 2 ? QStringLiteral("B") : QStringLiteral("A"),
                                            scan(i + 1, c.statuses.at(i)));
        }
        // Starts as the opposite of the expected value, so the check fails if the call leaves the
        // flag unwritten.
        bool flag = !c.flag;
        kvtest::LogCapture log;
        const auto scans = ConstellationTask::getRegistrationScans(registration, flag);
        QList<qint64> ids;
        for (const auto &s : scans) {
            ids << s->getScanID();
        }
        // The scans are spread over two groups and their order in the result is not part of the
        // check, so the ids are sorted before the comparison.
        std::sort(ids.begin(), ids.end());
        EXPECT_EQ(ids, c.expected);
        EXPECT_EQ(flag, c.flag);
        // Of the statuses in the table, 0x00 alone is neither excluded nor registered. Excluded
        // scans without the registered bit, such as 0x01 or 0x80, must not bring the message.
        EXPECT_EQ(log.contains(" ... Unused"), c.statuses.contains(0x00));
        release(registration);
    }
    // Without a registration the flag must still be written, hence the start at true.
    bool flag = true;
    EXPECT_TRUE(ConstellationTask::getRegistrationScans(nullptr, flag).isEmpty());
    EXPECT_FALSE(flag);
}

// The kind of a feature plays no part in the pairing: A, B and C each have different kinds in the
// two scans. D and E drop out because just one scan holds them as a direct child.
TEST(ConstellationTaskTest, CommonFeaturesPairSameNamesInNameOrder)
{
    auto a = scan(1), b = scan(2);
    feature(a, qvdefs::TYPE_POINT, "C");
    feature(a, qvdefs::TYPE_TARGET, "A");
    feature(a, qvdefs::TYPE_PLANE, "B");
    feature(a, qvdefs::TYPE_POINT, "D");
    feature(b, qvdefs::TYPE_SPHERE, "B");
    feature(b, qvdefs::TYPE_POINT, "A");
    feature(b, qvdefs::TYPE_TARGET, "C");
    feature(b, qvdefs::TYPE_POINT, "E");
    // A feature below a feature is not a direct child of the scan.
    feature(a->getChildList().first(), qvdefs::TYPE_POINT, "E");
    const auto pairs = ConstellationTask::getCommonFeatures(a, b);
    EXPECT_EQ(names(pairs), (QStringList{"A", "B", "C"}));
    EXPECT_EQ(pairs.at(1).first->getType(), qvdefs::TYPE_PLANE);
    EXPECT_EQ(pairs.at(1).second->getType(), qvdefs::TYPE_SPHERE);
    for (const auto &pair : pairs) {
        EXPECT_EQ(pair.first->getParent(), a);
        EXPECT_EQ(pair.second->getParent(), b);
    }
    EXPECT_TRUE(ConstellationTask::getCommonFeatures(a, nullptr).isEmpty());
    release(a);
    release(b);
}

TEST(ConstellationTaskTest, CommonFeaturesFollowTheOrderOfQStringCompare)
{
    // Names that agree in their first eight units and differ later, names
    // that begin other names, embedded zeros, units above 0x7fff and
    // surrogates: the pairs come in QString::compare order and only exact
    // names pair.
    const QChar zero(0), high(0xffff), surrogate(0xd83d), e(0x00e9);
    const QStringList shared = {
        "S1001",       "S1001x",      "S100",         "S10010000",    "S10010001",      "S1001000",
        "",            "A",           QString("A") + zero,            QString("A") + zero + zero,
        QString(high), QString(e),    QString(surrogate) + QChar(0xde00), "ABCDEFGHIJKLMNOP", "ABCDEFGHIJKLMNOQ",
        "ABCDEFGH",    "ABCDEFGHI",   QString("ABCDEFGH") + zero,     "Z",
    };
    // Near misses of shared names: S10010002 differs from S10010001 in the ninth unit alone, A
    // with three zeros from A with two in length alone, and the 15 letters begin two shared names.
    // A comparison that stops at eight units or at a zero would pair them wrongly.
    const QStringList onlyA = {"S10010002", QString("A") + zero + zero + zero, "ABCDEFGHIJKLMNO"};
    const QStringList onlyB = {"S1001y", "ABCDEFGHIJKLMNOPQ", QString("Z") + zero};
    auto a = scan(1), b = scan(2);
    // Children in a scrambled order on both sides.
    QStringList namesA = shared + onlyA, namesB = onlyB + shared;
    // The fixed seed repeats the same order on each run with one standard library. The expected
    // result does not depend on that order.
    std::mt19937 rng(3);
    std::shuffle(namesA.begin(), namesA.end(), rng);
    std::shuffle(namesB.begin(), namesB.end(), rng);
    for (const QString &name : namesA) {
        feature(a, qvdefs::TYPE_SPHERE, name);
    }
    for (const QString &name : namesB) {
        feature(b, qvdefs::TYPE_TARGET, name);
    }
    QStringList expected = shared;
    // The expected order comes from QString::compare itself, which goes by UTF-16 units and not by
    // code points: the name starting with the surrogate 0xd83d sorts before 0xffff, although its
    // character has the higher code point.
    std::sort(expected.begin(), expected.end(),
              [](const QString &x, const QString &y) { return QString::compare(x, y) < 0; });
    EXPECT_EQ(names(ConstellationTask::getCommonFeatures(a, b)), expected);
    release(a);
    release(b);
}

TEST(ConstellationTaskTest, CommonFeaturesGoByTheClassNotTheTypeCode)
{
    // A plain element carrying a feature's type code is no feature; a
    // feature of another class carrying it is one.
    auto a = scan(1), b = scan(2);
    auto plain = std::make_shared<Element>();
    plain->setType(qvdefs::TYPE_SPHERE);
    plain->setName("X");
    a->addChild(plain);
    auto target = feature(a, qvdefs::TYPE_TARGET, "Y");
    // Changes the code alone; the object keeps the class the factory gave it for a target.
    target->setType(qvdefs::TYPE_SPHERE);
    feature(b, qvdefs::TYPE_SPHERE, "X");
    feature(b, qvdefs::TYPE_SPHERE, "Y");
    const auto pairs = ConstellationTask::getCommonFeatures(a, b);
    EXPECT_EQ(names(pairs), QStringList{"Y"});
    // Stops the test here if the size is wrong, since at(0) on an empty list is not allowed.
    ASSERT_EQ(pairs.size(), 1);
    EXPECT_EQ(pairs.at(0).first, target);
    release(a);
    release(b);
}

TEST(ConstellationTaskTest, LaterSameNamedFeatureWins)
{
    auto a = scan(1), b = scan(2);
    // Point features are taken before spheres, targets and planes: of a
    // point and a sphere of one name the sphere is paired, whatever the
    // child order.
    auto sphere = feature(a, qvdefs::TYPE_SPHERE, "X");
    feature(a, qvdefs::TYPE_POINT, "X");
    auto second = feature(b, qvdefs::TYPE_POINT, "X");
    // Two features of the same kind and name: here the child order decides, and the later child
    // replaces the earlier one.
    auto firstPoint = feature(b, qvdefs::TYPE_POINT, "Y");
    auto laterPoint = feature(b, qvdefs::TYPE_POINT, "Y");
    feature(a, qvdefs::TYPE_TARGET, "Y");
    const auto pairs = ConstellationTask::getCommonFeatures(a, b);
    ASSERT_EQ(pairs.size(), 2);
    EXPECT_EQ(pairs.at(0).first, sphere);
    EXPECT_EQ(pairs.at(0).second, second);
    EXPECT_EQ(pairs.at(1).second, laterPoint);
    (void)firstPoint;
    release(a);
    release(b);
}

// The count covers all common features, planes included, but a plane does not help towards the
// four needed: three spheres and a plane count 4 and still give no estimate. Three point pairs
// give 9 coordinates for 6 pose parameters, a surplus of 3; four pairs give a surplus of 6.
TEST(ConstellationTaskTest, RelativeQualityNeedsFourPointLikeFeatures)
{
    // Three translations, then three angles: a shift by (10, 2, 0) and a turn of 0.3 about z.
    // Features of b are those of a mapped by this motion.
    const Mat relative(cv::Pose2Motion((Mat(6, 1) << 10, 2, 0, 0, 0, 0.3), false));
    const Mat local[] = {point(5, 1, 0), point(8, -4, 1), point(3, 6, 2), point(12, 3, -1), point(7, 7, 3)};
    const struct {
        const char *what;
        int points;
        bool plane;
        int count;
        bool rated;
        bool swapped = false; // the second and third target feature trade names
    } cases[] = {
        {"three", 3, false, 3, false},
        {"three and a plane", 3, true, 4, false},
        {"four", 4, false, 4, true},
        {"five and a plane", 5, true, 6, true},
        {"four, two swapped", 4, false, 4, false, true},
        // Three pairs leave too little redundancy to rate, not to show that
        // the features do not fit together.
        {"three, two swapped", 3, false, 3, false, true},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        auto a = scan(1), b = scan(2);
        for (int i = 0; i < c.points; ++i) {
            // 3 - i turns 1 into 2 and 2 into 1, so S1 in b lies where S2 belongs and the other
            // way round. The remaining indices are kept.
            const int j = c.swapped && (i == 1 || i == 2) ? 3 - i : i;
            feature(a, qvdefs::TYPE_SPHERE, QStringLiteral("S%1").arg(i), local[i]);
            feature(b, qvdefs::TYPE_SPHERE, QStringLiteral("S%1").arg(i), Mat(relative * local[j]));
        }
        if (c.plane) {
            // The motion neither shifts nor tilts along z, so these two planes, one unit apart,
            // contradict it. The case with five spheres still has to reach a precision of 0, which
            // shows that the plane stays out of the estimate.
            feature(a, qvdefs::TYPE_PLANE, "Plane", (Mat(4, 1) << 0, 0, 1, -1));
            feature(b, qvdefs::TYPE_PLANE, "Plane", (Mat(4, 1) << 0, 0, 1, -2));
        }
        // A value no count can have, so a call that does not write the count is noticed.
        int count = -7;
        kvtest::LogCapture log;
        const double quality = ConstellationTask::computeRelativeQuality(a, b, count, 20.0);
        EXPECT_EQ(count, c.count);
        // A converged adjustment is never logged as not converged.
        EXPECT_FALSE(log.contains("onverge")) << log.text().toStdString();
        EXPECT_EQ(log.contains("fail the variance test"), c.swapped);
        if (c.rated) {
            // Noise-free features: Sig0 0, so the precision is 0.
            EXPECT_GE(quality, 0.0);
            EXPECT_LT(quality, 1e-6);
        } else {
            // A swap gives a pose whose corrections fail the test: it is
            // rated as failed, never with a precision.
            EXPECT_EQ(quality, c.swapped ? ConstellationTask::QualityFailed : ConstellationTask::QualityNoEstimate);
        }
        release(a);
        release(b);
    }
}

// Six pairs of features with no rigid motion between them: the adjustment
// finds no solution in its iterations, and the pair is rated as such, not
// as a pair without an estimate.
TEST(ConstellationTaskTest, RelativeQualityTellsAnAdjustmentThatDoesNotConverge)
{
    // Each column is one point, and column i of both matrices becomes the pair S0 to S5.
    const Mat first = (Mat(3, 6) << 1, -2, 3, -5, 4, 0.5, //
                       0, -4, 4, -3, 5, 2,                  //
                       4, 2, 4, 1, 1, -3);
    const Mat second = (Mat(3, 6) << 2, 3, -1, 4, -5, -2, //
                        1, -1, -3, 3, 2, 4,                //
                        -1, -1, 4, 1, -4, 0.5);
    auto a = scan(1), b = scan(2);
    for (int i = 0; i < first.cols; ++i) {
        feature(a, qvdefs::TYPE_SPHERE, QStringLiteral("S%1").arg(i), point(first(0, i), first(1, i), first(2, i)));
        feature(b, qvdefs::TYPE_SPHERE, QStringLiteral("S%1").arg(i),
                point(second(0, i), second(1, i), second(2, i)));
    }
    int count = 0;
    kvtest::LogCapture log;
    EXPECT_EQ(ConstellationTask::computeRelativeQuality(a, b, count, 20.0), ConstellationTask::QualityNotConverged);
    // The count is delivered even though the adjustment gives no result.
    EXPECT_EQ(count, 6);
    EXPECT_TRUE(log.contains("did not converge"));
    release(a);
    release(b);
}

TEST(ConstellationTaskTest, RelativeQualityGrowsWithTheCheckDistance)
{
    // Noisy features: a positive precision that grows with the distance of
    // the check point from the baseline.
    std::mt19937 rng(17);
    // The expectations below are inequalities and not fixed numbers, because the values drawn from
    // a normal distribution may differ between standard libraries even with the same seed.
    std::normal_distribution<double> noise(0.0, 0.002);
    const Mat relative(cv::Pose2Motion((Mat(6, 1) << 10, 2, 0, 0, 0, 0.3), false));
    auto a = scan(1), b = scan(2);
    for (int i = 0; i < 6; ++i) {
        // x runs from 5 to 20 while y cycles through -4, 0, 4 and z alternates between 0 and 2, so
        // the points do not lie on one line and the rotation is determined.
        const Mat p = point(5 + 3 * i, (i % 3) * 4.0 - 4, (i % 2) * 2.0);
        Mat q = relative * p;
        // Just the three coordinates get noise; the homogeneous 1 has to stay exact.
        for (int r = 0; r < 3; ++r) {
            q(r) += noise(rng);
        }
        feature(a, qvdefs::TYPE_TARGET, QStringLiteral("T%1").arg(i), p);
        feature(b, qvdefs::TYPE_TARGET, QStringLiteral("T%1").arg(i), q);
    }
    int count = 0;
    const double near = ConstellationTask::computeRelativeQuality(a, b, count, 1.0);
    const double far = ConstellationTask::computeRelativeQuality(a, b, count, 50.0);
    EXPECT_EQ(count, 6);
    EXPECT_GT(near, 0.0);
    EXPECT_GT(far, near);
    EXPECT_LT(far, 0.1);
    release(a);
    release(b);
}

namespace {

// Two scans with seven common features of the three point-like kinds (one
// with an offset, one with a 4 x 4 covariance, one without a covariance,
// the others with full correlated ones), a plane pair and a feature only one
// scan holds. Positions and noise are written as formulas, so the fixture is
// the same on every platform.
struct QualityFixture {
    std::shared_ptr<ElementScan> a = scan(1);
    std::shared_ptr<ElementScan> b = scan(2);

    QualityFixture()
    {
        const Mat relative(cv::Pose2Motion((Mat(6, 1) << 14, -6, 0.4, 0.02, -0.015, 2.1), false));
        // Taken in turn by i % 3: spheres at 0, 3 and 6, targets at 1 and 4, points at 2 and 5.
        const int types[] = {qvdefs::TYPE_SPHERE, qvdefs::TYPE_TARGET, qvdefs::TYPE_POINT};
        for (int i = 0; i < 7; ++i) {
            const Mat p = point(5 + 3.7 * i - 0.4 * i * i, 10 * std::sin(1.3 * i), 2 * std::cos(0.7 * i));
            Mat q = relative * p;
            for (int r = 0; r < 3; ++r) {
                q(r) += 0.002 * std::sin(2.1 * i + r);
            }
            const QString name = QStringLiteral("F%1").arg(i);
            auto fa = feature(a, types[i % 3], name, p);
            auto fb = feature(b, types[i % 3], name, q);
            // Lower triangular with a diagonal free of zeros, so both L * L.t() and L.t() * L are
            // symmetric and positive definite, which a covariance must be. Using one product for a
            // and the other for b gives the two sides different correlations.
            Mat L = (Mat(3, 3) << 1, 0, 0, 0.3 * std::sin(i), 1, 0, 0.2, -0.1 * i, 1.5);
            fa->setPositionCovariance(Mat(L * L.t() * (1e-6 * (1 + 0.2 * i))));
            fb->setPositionCovariance(Mat(L.t() * L * (2e-6)));
            if (i == 2) {
                // The stored position is moved by -0.25 in y and the offset adds 0.25 back, so
                // position plus offset is p again. An estimate that ignored the offset would see
                // this pair 0.25 apart, far above the 0.002 of the disturbance. The clone keeps
                // the edit from reaching the feature's own matrix before setPosition.
                Mat shifted = fa->getPosition().clone();
                shifted(1) -= 0.25;
                fa->setPosition(shifted);
                fa->setOffset((Mat(4, 1) << 0, 0.25, 0, 0));
            } else if (i == 4) {
                Mat c4 = Mat::eye(4, 4) * 5e-6;
                c4(0, 1) = c4(1, 0) = 1e-6;
                fb->setPositionCovariance(c4);
            } else if (i == 6) {
                // Takes away the covariance that was set a few lines above.
                fa->setPositionCovariance(Mat());
            }
        }
        feature(a, qvdefs::TYPE_PLANE, "Plane", (Mat(4, 1) << 0, 0, 1, -1));
        feature(b, qvdefs::TYPE_PLANE, "Plane", (Mat(4, 1) << 0, 0, 1, -2));
        feature(a, qvdefs::TYPE_SPHERE, "Alone", point(1, 2, 3));
    }

    // Also runs when an ASSERT leaves the test early, where a release() at the end of the test
    // body would be skipped.
    ~QualityFixture()
    {
        release(a);
        release(b);
    }
};

} // namespace

// The pair precision and the pose and covariance under it on a fixed
// fixture, pinned: a different order of the sums must keep them to 1e-9.
TEST(ConstellationTaskTest, RelativeQualityKeepsItsValues)
{
    // The quality does not simply grow from distance 0: it is lower at 1 than at 0 and rises for
    // the larger distances. The tolerance is relative to each value, so at 0.0014 it is about
    // 1.4e-12.
    QualityFixture fixture;
    const struct {
        double distance;
        double quality;
    } cases[] = {
        {0.0, 0.0004754003192157342},
        {1.0, 0.00043087916172480158},
        {20.0, 0.001392727158663117},
        {150.0, 0.010898745297507458},
    };
    for (const auto &c : cases) {
        int count = 0;
        const double quality = ConstellationTask::computeRelativeQuality(fixture.a, fixture.b, count, c.distance);
        // Seven point-like pairs and the plane pair; the feature named Alone has no partner.
        EXPECT_EQ(count, 8);
        EXPECT_NEAR(quality, c.quality, 1e-9 * c.quality) << c.distance;
    }
    const auto result = RegistrationTask::computeCorresRelative(
        fixture.a, fixture.b, ConstellationTask::getCommonFeatures(fixture.a, fixture.b));
    ASSERT_TRUE(result);
    // Close to the pose the fixture was built with (14, -6, 0.4, 0.02, -0.015, 2.1); the
    // differences come from the added disturbance.
    const double pose[] = {14.00129607391305,    -5.9990117561512379,   0.40332305243813105,
                           0.019889158943072929, -0.014692835934940415, 2.1001654034651565};
    const double deviations[] = {0.00082481571547004184, 0.0006757187567985255,  0.0022824836075335483,
                                 0.00011610119303188494, 0.00020762023534916593, 7.7135612493397986e-05};
    for (int i = 0; i < 6; ++i) {
        // Relative above 1 and absolute below: 14.0 may differ by 1.4e-8, while the small angles
        // get 1e-9.
        EXPECT_NEAR(result->z(i), pose[i], 1e-9 * std::max(1.0, std::abs(pose[i]))) << i;
        EXPECT_NEAR(std::sqrt(result->Czz(i, i)), deviations[i], 1e-9 * deviations[i]) << i;
    }
    EXPECT_NEAR(result->Sig0, 0.39234035115457094, 1e-9 * 0.39234035115457094);
    // The deviations above cover just the diagonal of the covariance; this pins one term beside
    // it, between the first translation and the last angle.
    EXPECT_NEAR(result->Czz(0, 5), 5.0213048709660029e-08, 1e-9 * 5.0213048709660029e-08);
}

TEST(ConstellationTaskTest, ScanMotionsAreTheGlobalPositions)
{
    auto group = make<ElementTransform>(qvdefs::TYPE_TRANSFORM);
    auto s = scan(1);
    group->addChild(s);
    s->setMotion(Mat(cv::Pose2Motion((Mat(6, 1) << 1, 2, 3, 0, 0, CV_PI / 2), false)));
    auto f = feature(s, qvdefs::TYPE_POINT, "P", point(1, 0, 0));
    // A null feature yields an empty matrix in its place, so the results keep the indices of the
    // input.
    const QList<cv::Mat> positions = ConstellationTask::getScanMotions({f, nullptr});
    ASSERT_EQ(positions.size(), 2);
    const Mat expected = f->getGlobalPosition();
    // Checked before the norm, which would throw on matrices of different size.
    ASSERT_FALSE(expected.empty());
    EXPECT_LT(cv::norm(positions.at(0), expected, cv::NORM_INF), 1e-12);
    // The quarter turn about z takes (1, 0, 0) to (0, 1, 0), and the shift by (1, 2, 3) gives (1,
    // 3, 3).
    EXPECT_NEAR(positions.at(0).at<double>(0), 1.0, 1e-12);
    EXPECT_NEAR(positions.at(0).at<double>(1), 3.0, 1e-12);
    EXPECT_TRUE(positions.at(1).empty());
    release(group);
}

TEST(ConstellationTaskTest, UniqueFeatureNamesAroundManualOnes)
{
    auto registration = make<ElementRegistration>(qvdefs::TYPE_REGISTRATION);
    auto s1 = scan(1), s2 = scan(2);
    registration->assignScanToGroup("Base", s1);
    registration->assignScanToGroup("Base", s2);
    auto manual = feature(s1, qvdefs::TYPE_POINT, "P1001", Mat(), ElementFeature::STATUS_MANUALLY);
    auto first = feature(s1, qvdefs::TYPE_POINT, "old");
    auto last = feature(s2, qvdefs::TYPE_POINT, "old");
    ConstellationTask::makeUniqueFeatures(registration);
    EXPECT_EQ(manual->getName(), "P1001");
    // Numbering starts at 1001, which the manual point holds, so the last feature in the list gets
    // 1002 and the one before it 1003.
    EXPECT_EQ(last->getName(), "P1002");
    EXPECT_EQ(first->getName(), "P1003");

    // Points, then targets, then spheres in the list; walked from its end,
    // one counter across the types, skipping every manual name.
    auto target = feature(s2, qvdefs::TYPE_TARGET, "t");
    auto sphere = feature(s1, qvdefs::TYPE_SPHERE, "s");
    auto manualTarget = feature(s2, qvdefs::TYPE_TARGET, "T1002", Mat(), ElementFeature::STATUS_MANUALLY);
    auto plane = feature(s1, qvdefs::TYPE_PLANE, "plane");
    // Names from the first run are not kept, even though they are unique. The sphere takes 1001,
    // the target skips 1002 for 1003, and the two points go on with 1004 and 1005.
    ConstellationTask::makeUniqueFeatures(registration);
    EXPECT_EQ(sphere->getName(), "S1001");
    EXPECT_EQ(target->getName(), "T1003"); // T1002 is taken by a manual target
    EXPECT_EQ(last->getName(), "P1004");
    EXPECT_EQ(first->getName(), "P1005");
    EXPECT_EQ(manual->getName(), "P1001");
    EXPECT_EQ(manualTarget->getName(), "T1002");
    EXPECT_EQ(plane->getName(), "plane");
    release(registration);
}

TEST(ConstellationTaskTest, RelativeMotionsOfEveryOrderedPair)
{
    QList<std::shared_ptr<ElementScan>> scans;
    const Mat poses[] = {(Mat(6, 1) << 0, 0, 0, 0, 0, 0), (Mat(6, 1) << 5, 0, 0, 0, 0, CV_PI / 2),
                         (Mat(6, 1) << 0, 3, 1, 0.1, 0, 0), (Mat(6, 1) << -2, -2, 0, 0, 0, -1)};
    for (int i = 0; i < 4; ++i) {
        scans << scan(i + 1);
        scans.last()->setMotion(Mat(cv::Pose2Motion(poses[i], false)));
    }
    const QRegularExpression header(QStringLiteral(R"(Scan: (\d+) (\d+) - (\S+) -> (\S+))"));
    // n scans give n * (n - 1) ordered pairs: none for 0 or 1 scan, 2 for two, 12 for four.
    for (int n = 0; n <= 4; ++n) {
        kvtest::LogCapture log(kvtest::LogCapture::Simplify);
        ConstellationTask::printRelativeMotions(scans.mid(0, n));
        QStringList seen;
        for (const QString &line : log.lines()) {
            const auto match = header.match(line);
            if (match.hasMatch()) {
                seen << match.captured(1) + "-" + match.captured(2);
                EXPECT_EQ(match.captured(3), "Scan" + match.captured(1));
                EXPECT_EQ(match.captured(4), "Scan" + match.captured(2));
            }
        }
        EXPECT_EQ(seen.size(), n * (n - 1)) << n << " scans";
        if (n == 2) {
            EXPECT_EQ(seen, (QStringList{"1-2", "2-1"}));
            // Scan 1 seen from scan 2: 5 m behind along its turned x axis.
            const QString text = log.text();
            // The quarter turn between the two scans, pi / 2, printed with 15 decimals.
            EXPECT_TRUE(text.contains("1.570796326794897")) << text.toStdString();
        }
    }
    // A scan without a motion is named, its motion reported as not set.
    scans[1]->setMotion(Mat());
    // A new capture, so the message has to come from the call below.
    kvtest::LogCapture log;
    ConstellationTask::printRelativeMotions(scans.mid(0, 2));
    EXPECT_TRUE(log.contains("Motion not set"));
}

TEST(ConstellationTaskTest, TaskThreadsOnlyCleanUp)
{
    // Both tasks are shared instances, so an element, error or stop request left behind by one run
    // would be met by the next user. A run on an empty registration has to end with all three
    // cleared.
    for (BaseProcessTask *task : {static_cast<BaseProcessTask *>(ConstellationTask::instance().get()),
                                  static_cast<BaseProcessTask *>(PointCloudTask::instance().get())}) {
        auto registration = make<ElementRegistration>(qvdefs::TYPE_REGISTRATION);
        task->setElement(registration);
        task->start();
        // The state may be read only after the thread has ended, so a timeout stops the test here.
        ASSERT_TRUE(task->wait(10000));
        EXPECT_FALSE(task->getElement());
        EXPECT_FALSE(task->hasError());
        EXPECT_FALSE(task->isTryStop());
    }
    EXPECT_EQ(ConstellationTask::instance(), ConstellationTask::instance());
    EXPECT_EQ(PointCloudTask::instance(), PointCloudTask::instance());
}

} // namespace kvt_task_ConstellationTaskTest

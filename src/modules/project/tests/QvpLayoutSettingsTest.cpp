/*
 * Checks the layout settings that QvpFileHandler computes from scan poses and a view direction,
 * and how layout references are filtered by the view their files show. Small builders make poses
 * without rotation, and settings() fixes the other arguments so that a test varies direction,
 * poses and margin. Box faces are compared after applying the view matrix, so the same loop serves
 * each direction.
 */
#include "QvpFileHandler.h"

#include "ProjectTestUtil.h"

#include "config/ConfigFileHandler.h"
#include "defs/EnumTexts.h"
#include "elements/ElementBaseSection.h"

#include "LogCapture.h"
#include "TestEnv.h"

#include <gtest/gtest.h>

namespace kvt_QvpLayoutSettingsTest {

namespace {

// The position sits in the last column of an identity matrix, so col(3) of a pose is the scan's
// position as a homogeneous point.
cv::Mat_<double> pose(double x, double y, double z)
{
    cv::Mat_<double> m = cv::Mat_<double>::eye(4, 4);
    m(0, 3) = x;
    m(1, 3) = y;
    m(2, 3) = z;
    return m;
}

double maxDiff(const cv::Mat &a, const cv::Mat &b)
{
    // cv::norm throws on matrices of different size; infinity makes the comparison fail as an
    // ordinary test result instead.
    return a.size() == b.size() ? cv::norm(a, b, cv::NORM_INF) : INFINITY;
}

cv::Mat_<double> pt(double x, double y, double z)
{
    return (cv::Mat_<double>(4, 1) << x, y, z, 1.0);
}

std::shared_ptr<ElementBaseSection> settings(int direction, const QList<cv::Mat_<double>> &poses,
                                             double margin = 0.0)
{
    return QvpFileHandler::getLayoutSettings({"/p/a.zrdx"}, "/p/a.qvp", {4, 7}, poses, {"a", "b"},
                                             "/p/a_Results/Orthophotos/Standard_Top.kvo", direction, margin);
}

} // namespace

TEST(QvpLayoutSettings, CodesAndMatricesPerViewDirection)
{
    const QList<cv::Mat_<double>> poses = {pose(1, 2, 2), pose(5, 10, 6)};
    struct Case {
        int direction;
        int projection;
        int lives;
    };
    for (const Case &c : {Case{1, 16, 16}, Case{16, 1, 1}, Case{4, 1, 1}}) {
        SCOPED_TRACE(c.direction);
        const auto s = settings(c.direction, poses);
        ASSERT_TRUE(s);
        EXPECT_EQ(s->getType(), 1008);
        EXPECT_EQ(s->getProjection(), c.projection);
        EXPECT_EQ(maxDiff(s->getLivesProjM(), qvdefs::getProjectionMotion(c.lives)), 0.0);
        EXPECT_EQ(s->getViewProjection(), c.direction);
        EXPECT_EQ(s->getName(), "Standard_Top");
        EXPECT_EQ(s->getOutputFile(), "/p/a_Results/Orthophotos/Standard_Top.kvo");
        EXPECT_EQ(s->getInputFiles(), QStringList{"/p/a.zrdx"});
        EXPECT_EQ(s->getUsedScans(), QList<qint64>({4, 7}));
        // Handles 2 to 7 are the six faces; number 1 must stay unset.
        EXPECT_FALSE(s->handles.contains(1));

        // The view's depth coordinate is 0 at the centre (3, 6, 4) of the scans.
        const cv::Mat_<double> view = s->getViewMatrix();
        EXPECT_EQ(maxDiff(s->getProjectM(), view), 0.0);
        EXPECT_NEAR(cv::Mat_<double>(view * pt(3, 6, 4))(2), 0.0, 1e-12);
        // The handles are the face centres of the box around the scans, in
        // the view's frame: the box spans x 1..5, y 2..10, z 2..6.
        cv::Mat_<double> lo(4, 1, INFINITY), hi(4, 1, -INFINITY);
        for (const auto &p : poses) {
            const cv::Mat_<double> v = view * p.col(3);
            lo = cv::Mat_<double>(cv::min(lo, v));
            hi = cv::Mat_<double>(cv::max(hi, v));
        }
        for (int k = 2; k <= 7; ++k) {
            const cv::Mat_<double> v = view * cv::Mat_<double>(s->handles[k]);
            // Two handles share an axis, the even one on the upper face and the odd one on the
            // lower. For k = 5 the axis is (5 - 2) / 2 = 1 and the face is lo(1).
            const int axis = (k - 2) / 2;
            const double face = k % 2 == 0 ? hi(axis) : lo(axis);
            EXPECT_NEAR(v(axis), face, 1e-12) << k;
            for (int other = 0; other < 3; ++other) {
                if (other != axis) {
                    EXPECT_NEAR(v(other), (lo(other) + hi(other)) / 2, 1e-12) << k << " " << other;
                }
            }
        }
    }
    // The mean height is (2 + 6) / 2 = 4, and the view matrix has to shift it to 0.
    EXPECT_NEAR(settings(1, poses)->getViewMatrix()(2, 3), -4.0, 1e-12) << "scans at heights 2 and 6";
}

TEST(QvpLayoutSettings, MarginMovesEveryFaceOutwards)
{
    const QList<cv::Mat_<double>> poses = {pose(1, 2, 2), pose(5, 10, 6), cv::Mat_<double>()};
    for (int direction : {1, 16, 4}) {
        const auto tight = settings(direction, poses, 0.0);
        const auto wide = settings(direction, poses, 0.5);
        ASSERT_TRUE(tight && wide);
        const cv::Mat_<double> view = tight->getViewMatrix();
        for (int k = 2; k <= 7; ++k) {
            // Both handles are homogeneous points, so the fourth component of their difference is
            // 0. The view's translation drops out and just its rotation acts on the shift.
            const cv::Mat_<double> d = view * (cv::Mat_<double>(wide->handles[k]) - cv::Mat_<double>(tight->handles[k]));
            const int axis = (k - 2) / 2;
            EXPECT_NEAR(d(axis), k % 2 == 0 ? 0.5 : -0.5, 1e-12) << direction << " " << k;
            // With 0.5 along its own axis and a total length of 0.5, the face cannot have moved
            // sideways.
            EXPECT_NEAR(cv::norm(d), 0.5, 1e-12);
        }
    }
}

TEST(QvpLayoutSettings, EmptyPosesAndMissingInput)
{
    // An empty pose takes no part: the same box as without it.
    const auto with = settings(1, {pose(1, 2, 2), cv::Mat_<double>(), pose(5, 10, 6)});
    const auto without = settings(1, {pose(1, 2, 2), pose(5, 10, 6)});
    ASSERT_TRUE(with && without);
    for (int k = 2; k <= 7; ++k) {
        EXPECT_EQ(maxDiff(with->handles[k], without->handles[k]), 0.0) << k;
    }
    // Only empty poses: the zero box at the origin.
    const auto zero = settings(1, {cv::Mat_<double>(), cv::Mat_<double>()});
    ASSERT_TRUE(zero);
    for (int k = 2; k <= 7; ++k) {
        // The fourth row is left out because it holds the homogeneous component, not a coordinate.
        EXPECT_EQ(cv::norm(zero->handles[k].rowRange(0, 3)), 0.0) << k;
    }

    kvtest::LogCapture log;
    // Each of the two calls lacks one thing: here there is a pose but no input file, below an
    // input file but no pose. That ties each message to its own cause.
    EXPECT_FALSE(QvpFileHandler::getLayoutSettings({}, "", {}, {pose(0, 0, 0)}, {}, "/p/x.kvo", 1, 0));
    EXPECT_TRUE(log.lines().contains("getLayoutSettings: No Input Files"));
    EXPECT_FALSE(settings(1, {}));
    EXPECT_TRUE(log.lines().contains("getLayoutSettings: No scan poses"));
}

TEST(QvpLayoutSettings, MixingWeightsComeFromTheConfiguration)
{
    const auto config = ConfigFileHandler::getInstance();
    // The configuration is a shared instance, so the present values are kept and put back for the
    // tests that run later.
    const double intensity = config->getDouble("IntensityMixing", 0.0);
    const double color = config->getDouble("ColorMixing", 0.0);
    config->setDouble("IntensityMixing", 0.5);
    config->setDouble("ColorMixing", 0.25);
    const auto s = settings(16, {pose(0, 0, 0)});
    // Restoring comes before ASSERT_TRUE, which would leave the test at once on failure and keep
    // the changed weights in place.
    config->setDouble("IntensityMixing", intensity);
    config->setDouble("ColorMixing", color);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->getMixRefl(), 0.5);
    EXPECT_EQ(s->getMixColor(), 0.25);
}

TEST(QvpLayoutSettings, ReferencesFilteredByTheViewTheirFileShows)
{
    const QString dir = kvtest::makeTempDir("refs");
    const QString ortho = dir + "/Site_Results/Orthophotos/";
    const auto layout = [](const char *sheets) {
        return QByteArray("<?xml version='1.0'?><KVO version='4'>") + sheets + "</KVO>";
    };
    projecttest::writeText(ortho + "Top.kvo", layout("<Sheet type='layout' projection='top'/>"));
    // The first sheet decides: this file also has a top sheet, yet it is expected under direction
    // 16 and not under 1.
    projecttest::writeText(ortho + "Front.kvo", layout("<Sheet projection='front'/><Sheet projection='top'/>"));
    projecttest::writeText(ortho + "Top2.kvo", layout("<Sheet type='delta' projection='top'/>"));
    projecttest::writeText(ortho + "Broken.kvo", "<KVO version='4'><Sheet projection='top'>");
    projecttest::writeText(ortho + "Newer.kvo", layout("").replace("version='4'", "version='5'"));
    projecttest::writeText(ortho + "NoSheet.kvo", layout(""));

    QvpFileHandler h(dir + "/Site.qvp");
    for (const char *name : {"Top", "Front", "Missing", "Top2", "Broken", "Newer", "NoSheet"}) {
        // References are accepted whether or not their file exists or can be read; Front is the
        // one non-standard entry.
        ASSERT_TRUE(h.addLayoutReference(name, ortho + name + ".kvo", QString(name) != "Front"));
    }
    QStringList names;
    QStringList paths;
    QList<bool> standard;
    // Direction 1 keeps the files whose first sheet shows the top view, whatever the sheet's type.
    // Missing, malformed, newer and sheetless files have no view to compare and drop out.
    EXPECT_TRUE(h.getLayoutReferences(names, paths, standard, 1, false));
    EXPECT_EQ(names, QStringList({"Top", "Top2"}));
    EXPECT_EQ(paths, QStringList({ortho + "Top.kvo", ortho + "Top2.kvo"}));
    EXPECT_EQ(standard, QList<bool>({true, true}));

    EXPECT_TRUE(h.getLayoutReferences(names, paths, standard, 16, false));
    EXPECT_EQ(names, QStringList{"Front"});
    EXPECT_EQ(standard, QList<bool>{false});
    // Front is the only match for 16 and is not standard, so nothing remains: the result is false
    // and the lists from the call before are cleared.
    EXPECT_FALSE(h.getLayoutReferences(names, paths, standard, 16, true));
    EXPECT_TRUE(names.isEmpty() && paths.isEmpty() && standard.isEmpty());
    EXPECT_FALSE(h.getLayoutReferences(names, paths, standard, 4, false));

    // Without a direction every reference stays.
    EXPECT_TRUE(h.getLayoutReferences(names, paths, standard, 0, false));
    // All seven come back, the missing and unreadable files among them, since no view has to be
    // looked up.
    EXPECT_EQ(names.size(), 7);
}

} // namespace kvt_QvpLayoutSettingsTest

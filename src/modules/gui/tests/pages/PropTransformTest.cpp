/*
 * Checks the page that edits a transformation: its motion from centre and angles, the project
 * motion, levelling by the scans and the main direction of drawn lines. The fixture hangs the
 * transformation under a layout that looks from the top, and lines drawn for a test go under the
 * same layout, where the page finds them. Levelling reads the poses of the four scans of the
 * shared project. Results are compared with hand-made cases first and then with Python scripts
 * that repeat the calculation on random input; where no suitable Python is found, the test is
 * skipped at that point.
 */
#include "pages/PropTransform.h"

#include "PageTestProject.h"

#include "defs/EnumTexts.h"
#include "elements/ElementBaseSection.h"
#include "elements/ElementFactory.h"
#include "elements/ElementTransform.h"
#include "elements/vector/ElementVecLine.h"
#include "elements/vector/ElementVecPoint.h"
#include "expander/QExpanderWidget.h"
#include "geometry/Motions.h"
#include "geometry/Poses.h"
#include "widgets/QMetricDoubleSpinBox.h"

#include "LogCapture.h"
#include "PythonWith.h"

#include "../widgets/WidgetScreenshots.h"

#include <QApplication>
#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QLineEdit>
#include <QPushButton>

#include <cmath>
#include <random>

namespace kvt_pages_PropTransformTest {

namespace {

using Mat = cv::Mat_<double>;

constexpr double kToRadians = 0.017453292519943295;

// Gives a null pointer when the factory's element for this type is not a T.
template <typename T> std::shared_ptr<T> make(int type)
{
    return std::dynamic_pointer_cast<T>(ElementFactory::getInstance()->createElement(type));
}

// Takes metres and radians, unlike the angle fields of the page, which hold degrees.
Mat poseMotion(double x, double y, double z, double omega, double phi, double kappa)
{
    return Mat(cv::Pose2Motion((Mat(6, 1) << x, y, z, omega, phi, kappa), false));
}

// Seventeen significant digits bring a double back unchanged, so the scripts work on exactly the
// same input as the page. The values go out row by row, the order in which numpy reshapes them.
QByteArray numbers(const Mat &m)
{
    QByteArray text;
    for (int i = 0; i < int(m.total()); ++i) {
        text += QByteArray::number(m(i), 'g', 17) + ' ';
    }
    return text;
}

// Runs a numpy script on the input and gives the numbers of its one line.
std::vector<double> python(const QString &script, const QByteArray &input)
{
    const QString interpreter = kvtest::pythonWith(QStringLiteral("scipy"));
    // An empty result means that there is nothing to compare with, and callers then skip the test.
    if (interpreter.isEmpty()) {
        return {};
    }
    QStringList lines;
    kvtest::runPythonScript(interpreter, script, input, lines);
    std::vector<double> values;
    // Output that is not exactly one line also gives an empty result.
    if (lines.size() == 1) {
        for (const QString &v : lines.first().split(' ', Qt::SkipEmptyParts)) {
            values.push_back(v.toDouble());
        }
    }
    return values;
}

class PropTransformTest : public kvtest::PageTestProject
{
public:
    void SetUp() override
    {
        PageTestProject::SetUp();
        layout = make<ElementBaseSection>(qvdefs::TYPE_SECTION);
        // A layout of the top view: drawn in a front view, its box looks down.
        layout->setProjection(qvdefs::PROJECTION_FRONT);
        // Handles 2 to 7 are three pairs, 10 to either side of the origin on x, y and z. The view
        // direction comes from them together with the projection.
        layout->handles[2] = cv::Mat(cv::Vec4d(10, 0, 0, 1));
        layout->handles[3] = cv::Mat(cv::Vec4d(-10, 0, 0, 1));
        layout->handles[4] = cv::Mat(cv::Vec4d(0, 10, 0, 1));
        layout->handles[5] = cv::Mat(cv::Vec4d(0, -10, 0, 1));
        layout->handles[6] = cv::Mat(cv::Vec4d(0, 0, 10, 1));
        layout->handles[7] = cv::Mat(cv::Vec4d(0, 0, -10, 1));
        // Levelling and main direction depend on a top view, so the setup stops here if the
        // handles do not produce one.
        ASSERT_EQ(layout->getViewDirection(), qvdefs::PROJECTION_TOP);
        transform = make<ElementTransform>(qvdefs::TYPE_TRANSFORM);
        transform->setProjection(1);
        transform->setMotion(Mat::eye(4, 4));
        // The transformation joins the layout before it is shown, as the page looks for drawn
        // lines under that same layout.
        layout->addChild(transform);
        model->updateElement(layout, false);
        model->updateElement(transform, false);
        show(transform);
        page = qobject_cast<PropTransform *>(dock->widget());
        ASSERT_NE(page, nullptr);
    }

    const PropTransformForm &ui() const { return page->form(); }

    // Takes degrees. A single editingFinished at the end is enough, as the page reads the three
    // fields together.
    void setAngles(double omega, double phi, double kappa)
    {
        ui().sb_omega->setValue(omega);
        ui().sb_phi->setValue(phi);
        ui().sb_kappa->setValue(kappa);
        emit ui().sb_kappa->editingFinished();
    }

    // A group of vector lines below the layout; each line (x0, y0, x1, y1).
    std::shared_ptr<Element> drawLines(const std::vector<cv::Vec4d> &lines)
    {
        // The group is returned so that a test can remove it again before it draws the next set.
        auto group = ElementFactory::getInstance()->createElement(qvdefs::TYPE_VECTORIZERGROUP);
        for (const cv::Vec4d &l : lines) {
            auto line = make<ElementVecLine>(qvdefs::TYPE_VECLINE);
            for (int k = 0; k < 2; ++k) {
                auto point = make<ElementVecPoint>(qvdefs::TYPE_VECPOINT);
                // For k = 0 this is the start (l[0], l[1]), for k = 1 the end (l[2], l[3]), both
                // at height 0.
                point->setPosition(cv::Mat(cv::Vec4d(l[2 * k], l[2 * k + 1], 0, 1)));
                line->addChild(point);
            }
            group->addChild(line);
        }
        layout->addChild(group);
        return group;
    }

    // Scans Alpha to Delta with the given poses (empty: no pose).
    void poseScans(const QList<Mat> &poses)
    {
        const QStringList names{"Alpha", "Bravo", "Charlie", "Delta"};
        for (int i = 0; i < names.size(); ++i) {
            // Scans beyond the end of the list get an empty matrix, so a pose from an earlier call
            // cannot leak into the next case.
            byName[names[i]]->setMotion(i < poses.size() ? poses[i] : Mat());
        }
    }

    std::shared_ptr<ElementBaseSection> layout;
    std::shared_ptr<ElementTransform> transform;
    PropTransform *page = nullptr;
};

// Centre and angles build the motion; the page shows the axis ends.
TEST_F(PropTransformTest, CentreAndAnglesMakeTheMotion)
{
    ui().sp_Cx->setValue(10);
    ui().sp_Cy->setValue(20);
    ui().sp_Cz->setValue(0);
    // A quarter turn about z at (10, 20, 0) puts the end of the x axis at (10, 21, 0), that of y
    // at (9, 20, 0) and that of z at (10, 20, 1). The axis fields below are checked against these.
    setAngles(0, 0, 90);
    const Mat m = transform->getMotion();
    EXPECT_NEAR(m(0, 3), 10, 1e-12);
    EXPECT_NEAR(m(1, 3), 20, 1e-12);
    // The last component is 0, so only the rotation acts and the result is a direction.
    const Mat x = m * (Mat(4, 1) << 1, 0, 0, 0);
    EXPECT_NEAR(x(0), 0, 1e-12);
    EXPECT_NEAR(x(1), 1, 1e-12);
    EXPECT_NEAR(ui().sp_Xx->value(), 10, 1e-9);
    EXPECT_NEAR(ui().sp_Xy->value(), 21, 1e-9);
    EXPECT_NEAR(ui().sp_Xz->value(), 0, 1e-9);
    EXPECT_NEAR(ui().sp_Yx->value(), 9, 1e-9);
    EXPECT_NEAR(ui().sp_Yy->value(), 20, 1e-9);
    EXPECT_NEAR(ui().sp_Zx->value(), 10, 1e-9);
    EXPECT_NEAR(ui().sp_Zz->value(), 1, 1e-9);
    EXPECT_NEAR(ui().sb_kappa->value(), 90, 1e-9);

    // Angles as scipy's extrinsic x-y-z Euler angles.
    setAngles(12.5, -33.25, 147.125);
    // The turns about fixed axes are applied in the order x, y, z, so the matrix is Rz(kappa) *
    // Ry(phi) * Rx(omega). Three unequal angles reveal a wrong order, which the single turn above
    // cannot.
    const Mat r = transform->getMotion();
    const auto expected = python(QStringLiteral("import sys\n"
                                                "from scipy.spatial.transform import Rotation\n"
                                                "a = [float(v) for v in sys.stdin.read().split()]\n"
                                                "m = Rotation.from_euler('xyz', a, degrees=True).as_matrix()\n"
                                                "print(' '.join(repr(float(v)) for v in m.flatten()))\n"),
                                 "12.5 -33.25 147.125");
    if (expected.empty()) {
        GTEST_SKIP() << "no Python with scipy";
    }
    ASSERT_EQ(expected.size(), 9u);
    for (int i = 0; i < 9; ++i) {
        // Index i runs row by row: i = 5 is row 1, column 2.
        EXPECT_NEAR(r(i / 3, i % 3), expected[size_t(i)], 1e-12) << i;
    }
}

TEST_F(PropTransformTest, ProjectMotionRepeatAndClear)
{
    const Mat project = poseMotion(100, -50, 2, 0.01, -0.02, 0.7);
    index->setProjectMotion(project);
    // The project motion is set behind the page's back, so the page has to be refreshed before it
    // can show it.
    page->updateView(transform);
    EXPECT_NEAR(ui().sp_Cx_2->value(), 100, 1e-9);
    // 0.7 radians are about 40.107 degrees.
    EXPECT_NEAR(ui().sb_kappa_2->value(), 0.7 / kToRadians, 1e-4);

    emit ui().pb_repeat->pressed();
    // Repeat stores the inverse of the project motion, whereas clear further down stores the
    // project motion itself.
    EXPECT_LT(cv::norm(transform->getMotion() - cv::getInverseMotion(project, false)), 1e-12);
    EXPECT_TRUE(transform->isShiftOrigin());
    EXPECT_TRUE(ui().cb_shiftOrigin->isChecked());

    // Cleared by hand so that the next button has to switch the origin shift on again by itself.
    ui().cb_shiftOrigin->setChecked(false);
    EXPECT_FALSE(transform->isShiftOrigin());
    emit ui().pb_clear->pressed();
    EXPECT_LT(cv::norm(transform->getMotion() - project), 1e-12);
    EXPECT_TRUE(transform->isShiftOrigin());
}

TEST_F(PropTransformTest, PageStateFollowsTheElement)
{
    EXPECT_TRUE(ui().pb_leveling->isEnabled());
    transform->setProjection(16);
    page->updateView(transform);
    EXPECT_FALSE(ui().pb_leveling->isEnabled());

    // The nonlinear settings show for types 3 and 4 and are hidden for 0 to 2.
    for (int type = 0; type <= 4; ++type) {
        transform->setTransformType(type);
        page->updateView(transform);
        EXPECT_EQ(!ui().t_nonlinear->isHidden(), type > 2) << type;
        EXPECT_EQ(!ui().w_nonlinear->isHidden(), type > 2) << type;
    }
    ui().sb_gridSize->setValue(2.5);
    emit ui().sb_gridSize->editingFinished();
    EXPECT_DOUBLE_EQ(transform->getNLGridSize(), 2.5);

    ui().sb_kappa->setValue(400);
    // The field stops at the end of its range; 400 is not wrapped to 40.
    EXPECT_DOUBLE_EQ(ui().sb_kappa->value(), 360);

    // An empty name is ignored.
    transform->setName("UCS");
    ui().le_name->setText("");
    emit ui().le_name->editingFinished();
    EXPECT_EQ(transform->getName(), "UCS");

    // The hand-over button marks the transformation done.
    emit ui().pb_ucsdravel->pressed();
    EXPECT_EQ(transform->getProcessStatus(), 2);
    // The expected state is asked of the manager, so the check holds in either case.
    EXPECT_EQ(ui().pb_ucsdravel->isEnabled(), manager()->isDravelActive());
}

// The levelling of numpy: steps of the mean up axis, its cross products and
// the roll and pitch that stand it upright.
const char *const kLevelingScript =
    "import sys, numpy as np\n"
    "d = np.array([float(v) for v in sys.stdin.read().split()])\n"
    "T = d[:16].reshape(4, 4); P = d[16:].reshape(-1, 4, 4)\n"
    "Ti = np.eye(4); Ti[:3, :3] = T[:3, :3].T; Ti[:3, 3] = -T[:3, :3].T @ T[:3, 3]\n"
    "V = np.zeros(4)\n"
    "for p in P:\n"
    "    v = Ti @ p @ np.array([0, 0, 1, 0.]); V += v / np.sqrt(v @ v)\n"
    "V = V[:3] / len(P)\n"
    "R = np.cross([1, 0, 0], V); Pp = np.cross(R, V); W = np.cross(R, Pp)\n"
    "U = np.column_stack([Pp / np.linalg.norm(Pp), R / np.linalg.norm(R), W / np.linalg.norm(W)])\n"
    "if np.linalg.det(U) < 0: U[:, 2] = -U[:, 2]\n"
    "roll = np.arctan2(U[2, 1], U[2, 2]); pitch = np.arctan2(-U[2, 0], np.hypot(U[0, 0], U[1, 0]))\n"
    "cr, sr, cp, sp = np.cos(roll), np.sin(roll), np.cos(pitch), np.sin(pitch)\n"
    "L = np.array([[cp, sp * sr, sp * cr], [0, cr, -sr], [-sp, sr * cp, cr * cp]])\n"
    "N = T.copy(); N[:3, :3] = T[:3, :3] @ L.T\n"
    "print(' '.join(repr(float(v)) for v in N.flatten()))\n";

TEST_F(PropTransformTest, LevelingStandsTheScansUpright)
{
    const Mat start = poseMotion(5, 6, 7, 0, 0, 0.4);
    // Vertical scans: nothing changes.
    poseScans({poseMotion(1, 2, 0, 0, 0, 0.3), poseMotion(-4, 2, 1, 0, 0, -1.2), poseMotion(0, 0, 0, 0, 0, 2)});
    // Copies of a cv::Mat share their data. Without clone, a change made in place would alter
    // start as well, and the comparison would pass for the wrong reason.
    transform->setMotion(start.clone());
    ASSERT_TRUE(page->computeLeveling());
    EXPECT_LT(cv::norm(transform->getMotion() - start), 1e-12);

    // A common tilt of 0.5 degrees about X is removed; heading and
    // translation stay. A scan without a pose does not count.
    const double tilt = 0.5 * kToRadians;
    // The tilt is multiplied on the right of start, so it is a tilt within the frame of the
    // transformation and does not depend on its heading.
    const Mat tilted = start * poseMotion(0, 0, 0, tilt, 0, 0);
    // The further factors turn about z only and leave the up axis where it is. The three posed
    // scans therefore share one up axis, and their mean is exactly the tilted one.
    poseScans({tilted * poseMotion(1, 2, 0, 0, 0, 0.3), tilted * poseMotion(0, 0, 0, 0, 0, -2), Mat(),
               tilted * poseMotion(3, 1, 0, 0, 0, 1)});
    transform->setMotion(start.clone());
    ASSERT_TRUE(page->computeLeveling());
    const Mat levelled = transform->getMotion();
    const Mat pose = Mat(cv::Motion2Pose(levelled, false));
    EXPECT_NEAR(pose(0), 5, 1e-12);
    EXPECT_NEAR(pose(1), 6, 1e-12);
    EXPECT_NEAR(pose(2), 7, 1e-12);
    EXPECT_NEAR(pose(5), 0.4, 1e-12);
    // Alpha's up axis seen from the levelled frame. It is a direction, hence the final 0, and has
    // to come out as (0, 0, 1).
    const Mat up = cv::getInverseMotion(levelled, false) * byName["Alpha"]->getMotion() * (Mat(4, 1) << 0, 0, 1, 0);
    EXPECT_NEAR(up(2), 1, 1e-12);

    // Against numpy on random tilted poses.
    for (unsigned seed : {1u, 2u, 3u}) {
        SCOPED_TRACE(seed);
        std::mt19937 gen(seed);
        // The seed is fixed, but the distribution may give other numbers with another standard
        // library. That does no harm, because the script receives the very poses the page works
        // on.
        const auto uniform = [&gen](double a, double b) { return std::uniform_real_distribution<double>(a, b)(gen); };
        QList<Mat> poses;
        QByteArray input = numbers(start);
        for (int i = 0; i < 4; ++i) {
            // Tilts stay within 0.05 radians, about 2.9 degrees, while headings cover nearly the
            // full circle.
            poses << poseMotion(uniform(-5, 5), uniform(-5, 5), 0, uniform(-0.05, 0.05),
                                uniform(-0.05, 0.05), uniform(-3, 3));
            input += numbers(poses.last());
        }
        poseScans(poses);
        transform->setMotion(start.clone());
        ASSERT_TRUE(page->computeLeveling());
        // The input starts with the 16 numbers of start, followed by 16 for each scan, and the
        // script splits it at that place.
        const auto expected = python(QString::fromLatin1(kLevelingScript), input);
        if (expected.empty()) {
            GTEST_SKIP() << "no Python with numpy and scipy";
        }
        ASSERT_EQ(expected.size(), 16u);
        for (int i = 0; i < 16; ++i) {
            EXPECT_NEAR(transform->getMotion()(i / 4, i % 4), expected[size_t(i)], 1e-12) << i;
        }
    }
}

TEST_F(PropTransformTest, LevelingWithoutAMeanUpAxisChangesNothing)
{
    const Mat start = poseMotion(1, 2, 3, 0.1, 0.2, 0.3);
    // A quarter turn about y lays the up axis along x. The levelling crosses the mean up axis with
    // x, which then gives no direction, and two opposite axes have no mean at all. The cosine of
    // 90 degrees is about 6e-17 in doubles, so a test for an exact zero would miss these cases.
    const double quarter = 90 * kToRadians;
    const QList<QList<Mat>> cases{
        {Mat(), Mat(), Mat(), Mat()},                                          // no poses
        {start * poseMotion(0, 0, 0, 0, quarter, 0), start * poseMotion(0, 0, 0, 0, quarter, 0)}, // up along X
        {start * poseMotion(0, 0, 0, 0, quarter, 0), start * poseMotion(0, 0, 0, 0, -quarter, 0)}, // cancel out
    };
    for (int c = 0; c < cases.size(); ++c) {
        SCOPED_TRACE(c);
        poseScans(cases[c]);
        transform->setMotion(start.clone());
        EXPECT_FALSE(page->computeLeveling());
        // The limit is exactly 0: a refused levelling must leave the motion untouched, not merely
        // close.
        EXPECT_EQ(cv::norm(transform->getMotion() - start), 0.0);
    }
}

// The main direction of numpy and cv2: length per 5 degree bin, wrapped
// Gaussian smoothing, the peak band's length-weighted mean angle.
const char *const kMainDirectionScript =
    "import sys, math, numpy as np, cv2\n"
    "d = np.array([float(v) for v in sys.stdin.read().split()]).reshape(-1, 4)\n"
    "h = np.zeros((1, 36)); bins = {}\n"
    "def half(a):\n"
    "    while a < 0: a += math.pi\n"
    "    while a >= math.pi: a -= math.pi\n"
    "    return a\n"
    "for x0, y0, x1, y1 in d:\n"
    "    a = half(math.atan2(y1 - y0, x1 - x0)); b = min(35, int(math.floor(a * 57.29577951308232 / 5)))\n"
    "    l = math.hypot(x1 - x0, y1 - y0); h[0, b] += l; bins.setdefault(b, []).insert(0, (a, l))\n"
    "p = cv2.copyMakeBorder(h, 0, 0, 2, 2, cv2.BORDER_WRAP)\n"
    "s = cv2.GaussianBlur(p, (3, 1), 2.0, sigmaY=2.0, borderType=cv2.BORDER_REFLECT_101)[:, 2:38]\n"
    "e = int(np.argmax(s[0]))\n"
    "sel = bins.get(e, []) + bins.get((e - 1) % 36, []) + bins.get((e + 1) % 36, [])\n"
    "r = sel[0][0]; sw = sl = 0.0\n"
    "for a, l in sel:\n"
    "    if abs(r - a) > 0.7853981633974483: a = a - math.pi if r < 1.5707963267948966 else a + math.pi\n"
    "    sw += a * l; sl += l\n"
    "print(repr(sw / sl))\n";

// Entry 5 of the pose is the turn about z, in radians.
double yawOf(const Mat &motion)
{
    return Mat(cv::Motion2Pose(motion, false))(5);
}

TEST_F(PropTransformTest, MainDirectionOfTheDrawnLines)
{
    // Nothing has been drawn yet, so the button is disabled and the calculation refuses.
    EXPECT_FALSE(ui().pb_vector->isEnabled());
    EXPECT_FALSE(page->computeVectorMain(true));

    struct Case {
        const char *what;
        std::vector<cv::Vec4d> lines;
        double yaw;
    };
    // The first case shows that length counts: 10 m outweigh 1 m. In the second, the angles lie at
    // opposite ends of the half circle, so 179 degrees is taken as -1 and the mean is 0, where a
    // plain average would give 90. The third runs at 180 degrees, which as a direction without
    // sense is 0.
    const Case cases[] = {
        {"10 m at 0 and 1 m at 90 degrees", {{0, 0, 10, 0}, {0, 0, 0, 1}}, 0.0},
        {"1 and 179 degrees", {{0, 0, std::cos(1 * kToRadians), std::sin(1 * kToRadians)},
                               {0, 0, std::cos(179 * kToRadians), std::sin(179 * kToRadians)}}, 0.0},
        {"drawn right to left", {{5, 2, -5, 2}}, 0.0},
        {"30 degrees", {{0, 0, std::cos(30 * kToRadians) * 4, std::sin(30 * kToRadians) * 4}}, 30 * kToRadians},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        auto group = drawLines(c.lines);
        // The lines were added directly to the layout, so the page must be refreshed before its
        // button can follow.
        page->updateView(transform);
        EXPECT_TRUE(ui().pb_vector->isEnabled());
        ui().sp_Cx->setValue(3);
        ui().sp_Cy->setValue(4);
        emit ui().pb_vector->pressed();
        EXPECT_NEAR(yawOf(transform->getMotion()), c.yaw, 1e-12);
        // The centre typed above has to survive, since only the heading comes from the lines.
        EXPECT_NEAR(transform->getMotion()(0, 3), 3, 1e-12);
        EXPECT_NEAR(transform->getMotion()(1, 3), 4, 1e-12);
        // Otherwise the lines of this case would count in the next one.
        layout->removeChild(group);
    }

    // Against numpy and cv2 on random line sets around one direction.
    for (unsigned seed : {11u, 12u, 13u, 14u}) {
        SCOPED_TRACE(seed);
        std::mt19937 gen(seed);
        const auto uniform = [&gen](double a, double b) { return std::uniform_real_distribution<double>(a, b)(gen); };
        const double main = uniform(0, M_PI);
        std::vector<cv::Vec4d> lines;
        QByteArray input;
        for (int i = 0; i < 40; ++i) {
            // 25 lines lie within 0.1 radians, about 6 degrees, of the main direction; the other
            // 15 point anywhere and act as noise.
            const double a = i < 25 ? main + uniform(-0.1, 0.1) : uniform(-M_PI, M_PI);
            const double l = uniform(0.1, 5);
            const double x = uniform(-20, 20), y = uniform(-20, 20);
            lines.emplace_back(x, y, x + l * std::cos(a), y + l * std::sin(a));
            // The end point is written as stored and not recalculated from angle and length, so
            // both sides start from the same doubles.
            input += QByteArray::number(x, 'g', 17) + ' ' + QByteArray::number(y, 'g', 17) + ' ' +
                     QByteArray::number(lines.back()[2], 'g', 17) + ' ' + QByteArray::number(lines.back()[3], 'g', 17) +
                     '\n';
        }
        auto group = drawLines(lines);
        ASSERT_TRUE(page->computeVectorMain(true));
        const double yaw = yawOf(transform->getMotion());
        layout->removeChild(group);
        const auto expected = python(QString::fromLatin1(kMainDirectionScript), input);
        if (expected.empty()) {
            GTEST_SKIP() << "no Python with numpy and cv2";
        }
        // The script's mean can lie slightly beyond pi when lines from both ends of the half
        // circle are joined. A direction of 3.2 then comes back from the motion as about -3.083,
        // and the remainder takes out that full turn.
        ASSERT_EQ(expected.size(), 1u);
        // Motion2Pose gives the yaw in (-pi, pi].
        EXPECT_NEAR(std::remainder(yaw - expected[0], 2 * M_PI), 0.0, 1e-12);
    }
}

TEST_F(PropTransformTest, MainDirectionNeedsATopViewAndLength)
{
    const Mat start = poseMotion(1, 2, 3, 0, 0, 0.5);
    transform->setMotion(start.clone());
    auto group = drawLines({{1, 1, 1, 1}, {2, 2, 2, 2}});
    // With false the method only tells whether there are lines in a suitable view; with true it
    // also calculates. Both lines have length 0, so the weights add up to 0 and there is no mean
    // direction to set.
    EXPECT_TRUE(page->computeVectorMain(false));
    EXPECT_FALSE(page->computeVectorMain(true));
    EXPECT_EQ(cv::norm(transform->getMotion() - start), 0.0);
    layout->removeChild(group);

    drawLines({{0, 0, 10, 0}});
    // A front view: a section of the top view looking horizontally.
    layout->setProjection(qvdefs::PROJECTION_TOP);
    // Handles 6 and 7 move from the z axis to y, and 4 and 5 from y to z, so the box now looks
    // horizontally. The check below confirms this before the page is asked.
    layout->handles[6] = cv::Mat(cv::Vec4d(0, -10, 0, 1));
    layout->handles[7] = cv::Mat(cv::Vec4d(0, 10, 0, 1));
    layout->handles[4] = cv::Mat(cv::Vec4d(0, 0, 10, 1));
    layout->handles[5] = cv::Mat(cv::Vec4d(0, 0, -10, 1));
    ASSERT_EQ(layout->getViewDirection(), qvdefs::PROJECTION_FRONT);
    // The 10 m line would be enough in a top view, so the refusal here comes from the view alone.
    EXPECT_FALSE(page->computeVectorMain(false));
    EXPECT_FALSE(page->computeVectorMain(true));
    EXPECT_EQ(cv::norm(transform->getMotion() - start), 0.0);
}

// For looking at the page by eye.
TEST_F(PropTransformTest, DISABLED_Screenshot)
{
    transform->setName("UCS 1");
    transform->setMotion(poseMotion(10, 20, 0, 0, 0, 90 * kToRadians));
    drawLines({{0, 0, 10, 0}});
    page->updateView(transform);
    dock->resize(460, 800);
    dock->show();
    QApplication::processEvents();
    widgettest::saveScreenshot(*dock, QStringLiteral("PropTransform"));
}

} // namespace

// hasPage is static, so this test needs neither the fixture nor a dock.
TEST(PropertyPagesTest, DockMakesTheTransformPage)
{
    EXPECT_TRUE(MVCJobEditorDock::hasPage(qvdefs::TYPE_TRANSFORM));
}

} // namespace kvt_pages_PropTransformTest

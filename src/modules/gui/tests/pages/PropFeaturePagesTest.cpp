/*
 * Checks the pages for sphere, target, point and plane features. Each test builds a feature, hangs
 * it under a scan, announces it to the model, shows it in the dock and compares the form fields
 * with the element. The sphere page also has a Fit button, which is run with success, with failure
 * followed by undo, and without a usable diameter. The diameters on offer come from the shared
 * configuration, which the fixture sets before each test and sets again afterwards. Lengths are
 * stored in metres, while diameters, sig0 and accuracies are shown in millimetres.
 */
#include "pages/PropPlane.h"
#include "pages/PropPoint.h"
#include "pages/PropSphere.h"
#include "pages/PropTarget.h"

#include "PageTestProject.h"

#include "config/ConfigFileHandler.h"
#include "elements/ElementFactory.h"
#include "elements/ElementPlaneFeature.h"
#include "elements/ElementPointFeature.h"
#include "elements/ElementSphereFeature.h"
#include "elements/ElementTargetFeature.h"
#include "widgets/QMetricDoubleSpinBox.h"

#include "ScanFixture.h"

#include "../messages/MessageTestSupport.h"
#include "../widgets/WidgetScreenshots.h"

#include <opencv2/imgproc.hpp>

#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>

namespace kvt_pages_PropFeaturePagesTest {

namespace {

constexpr double kRadius = 0.0725; // a 145 mm sphere

// Gives null when the created element is not a T. T may also be a base class, as in the rename
// test, which handles four kinds of feature through ElementFeature.
template <typename T> std::shared_ptr<T> make(int type)
{
    return std::dynamic_pointer_cast<T>(ElementFactory::getInstance()->createElement(type));
}

class PropFeaturePagesTest : public kvtest::PageTestProject
{
public:
    void SetUp() override
    {
        // Set before the base SetUp(), so everything built there already finds these three
        // diameters. Their order decides the combo box index used in the tests: 145 mm is item 1.
        config()->setQStringList(QStringLiteral("RegisterSphereDiameter"),
                                 {QStringLiteral("0.06"), QStringLiteral("0.145"), QStringLiteral("0.0125")});
        PageTestProject::SetUp();
        alpha = byName["Alpha"];
    }

    void TearDown() override
    {
        PageTestProject::TearDown();
        // The configuration outlives the test, so later tests get this list instead of the three
        // entries above or the shortened lists of the fit test.
        config()->setQStringList(QStringLiteral("RegisterSphereDiameter"),
                                 {QStringLiteral("0.060"), QStringLiteral("0.100"), QStringLiteral("0.140"),
                                  QStringLiteral("0.145"), QStringLiteral("0.200")});
    }

    static std::shared_ptr<ConfigFileHandler> config() { return ConfigFileHandler::getInstance(); }

    // A feature under Alpha, pushed into the model and shown in the dock.
    template <typename Page> Page *showUnderAlpha(const std::shared_ptr<Element> &feature)
    {
        // The feature gets its parent first, so the model and the page already find it under its
        // scan. The result is null if the dock shows another kind of page.
        alpha->addChild(feature);
        model->updateElement(feature, false);
        show(feature);
        return qobject_cast<Page *>(dock->widget());
    }

    std::shared_ptr<ElementScan> alpha;
};

TEST_F(PropFeaturePagesTest, SpherePageShowsDiametersFitAndAccuracies)
{
    auto sphere = make<ElementSphereFeature>(qvdefs::TYPE_SPHERE);
    sphere->setID(17);
    sphere->setName(QStringLiteral("Kugel"));
    sphere->setRadius(kRadius);
    sphere->setPosition((cv::Mat_<double>(4, 1) << 1.5, -2.25, 0.125, 1));
    // The diagonal holds variances in square metres and the page shows their roots in millimetres:
    // the root of 4e-6 is 0.002 m, shown as 2.
    cv::Mat_<double> covariance = cv::Mat_<double>::zeros(3, 3);
    covariance(0, 0) = 1e-6;
    covariance(1, 1) = 4e-6;
    covariance(2, 2) = 9e-6;
    sphere->setPositionCovariance(covariance);
    sphere->setProjectRect(QRectF(10, 20, 5, 7));
    // One column per point, so this matrix stands for 37 points.
    sphere->setSpherePoints(cv::Mat_<double>::zeros(4, 37));
    sphere->setSig0(0.00125);
    auto *page = showUnderAlpha<PropSphere>(sphere);
    ASSERT_NE(page, nullptr);
    const PropSphereForm &ui = page->form();

    ASSERT_EQ(ui.cb_spheres->count(), 3);
    EXPECT_EQ(ui.cb_spheres->itemText(0), "60 mm");
    EXPECT_EQ(ui.cb_spheres->itemText(1), "145 mm");
    // 0.0125 m is 12.5 mm, and the item text drops the half.
    EXPECT_EQ(ui.cb_spheres->itemText(2), "12 mm");
    // The radius is doubled for the lookup: 2 * 0.0725 = 0.145, the second entry.
    EXPECT_EQ(ui.cb_spheres->currentIndex(), 1);

    EXPECT_EQ(ui.sp_featureid->value(), 17);
    EXPECT_EQ(ui.le_name->text(), "Kugel");
    EXPECT_EQ(ui.sp_points->value(), 37);
    EXPECT_DOUBLE_EQ(ui.sp_sig0->value(), 1.25);
    EXPECT_DOUBLE_EQ(ui.sp_localX->value(), 1.5);
    EXPECT_DOUBLE_EQ(ui.sp_localY->value(), -2.25);
    EXPECT_DOUBLE_EQ(ui.sp_localZ->value(), 0.125);
    EXPECT_DOUBLE_EQ(ui.sp_accX->value(), 1.0);
    EXPECT_DOUBLE_EQ(ui.sp_accY->value(), 2.0);
    EXPECT_DOUBLE_EQ(ui.sp_accZ->value(), 3.0);
    // The position in the image is the centre of the rectangle: 10 + 5 / 2 = 12.5 and 20 + 7 / 2 =
    // 23.5, shown rounded up as 13 and 24.
    EXPECT_EQ(ui.sb_posU->value(), 13);
    EXPECT_EQ(ui.sb_posV->value(), 24);

    // A radius without its diameter in the list selects the first item.
    sphere->setRadius(0.05);
    page->updateView(sphere);
    EXPECT_EQ(ui.cb_spheres->currentIndex(), 0);
}

// Every feature page takes the typed name trimmed (also an empty one) and
// marks the feature as set by hand; the model hears of it.
TEST_F(PropFeaturePagesTest, RenameTrimsAndMarksTheFeatureManual)
{
    struct Case {
        int type;
        const char *typed;
        const char *stored;
    };
    const Case cases[] = {
        {qvdefs::TYPE_SPHERE, "  Sphere 4 ", "Sphere 4"},
        {qvdefs::TYPE_TARGET, "\tT1  ", "T1"},
        {qvdefs::TYPE_POINT, "Corner", "Corner"},
        {qvdefs::TYPE_PLANE, "   ", ""},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.type);
        auto feature = make<ElementFeature>(c.type);
        ASSERT_NE(feature, nullptr);
        feature->setName(QStringLiteral("old"));
        feature->setStatus(ElementFeature::STATUS_USED);
        alpha->addChild(feature);
        model->updateElement(feature, false);
        show(feature);
        // The four pages have different classes, so the name field is looked up by its object
        // name.
        auto *edit = dock->widget()->findChild<QLineEdit *>(QStringLiteral("le_name"));
        ASSERT_NE(edit, nullptr);
        int changes = 0;
        // Context object of the connection. It is declared after the counter and so destroyed
        // before it, which ends the connection while the captured counter still exists.
        QObject listener;
        QObject::connect(model, &MVCModelBase::elementChangedSignal, &listener,
                         [&](std::shared_ptr<Element> e) { changes += e == feature; });
        edit->setText(QString::fromUtf8(c.typed));
        // setText() does not emit editingFinished(); this signal makes the page take the name.
        emit edit->editingFinished();
        EXPECT_EQ(feature->getName(), QString::fromUtf8(c.stored));
        // The manual flag is added and the used flag stays.
        EXPECT_EQ(feature->getStatus(), ElementFeature::STATUS_USED | ElementFeature::STATUS_MANUALLY);
        // Only signals for this feature are counted. One edit may cause several, so the test asks
        // for at least one.
        EXPECT_GE(changes, 1);
    }
}

TEST_F(PropFeaturePagesTest, TargetAndPointPagesShowTheirRows)
{
    auto target = make<ElementTargetFeature>(qvdefs::TYPE_TARGET);
    target->setID(3);
    target->setSig0(0.0004);
    target->setProjectRect(QRectF(100, 50, 2, 4));
    target->setPosition((cv::Mat_<double>(4, 1) << 4, 5, 6, 1));
    auto *targetPage = showUnderAlpha<PropTarget>(target);
    ASSERT_NE(targetPage, nullptr);
    EXPECT_DOUBLE_EQ(targetPage->form().sp_sig0->value(), 0.4);
    // Centre of the rectangle again: 100 + 2 / 2 = 101 and 50 + 4 / 2 = 52.
    EXPECT_EQ(targetPage->form().sb_posU->value(), 101);
    EXPECT_EQ(targetPage->form().sb_posV->value(), 52);
    EXPECT_DOUBLE_EQ(targetPage->form().sp_localZ->value(), 6.0);

    // A point without position or covariance leaves those fields alone.
    auto point = make<ElementPointFeature>(qvdefs::TYPE_POINT);
    point->setID(9);
    // A 2x2 matrix is too small for three axes and has to be ignored. If its ones were read, the
    // accuracy would not stay 0.
    point->setPositionCovariance(cv::Mat_<double>::eye(2, 2));
    auto *pointPage = showUnderAlpha<PropPoint>(point);
    ASSERT_NE(pointPage, nullptr);
    // This page has no row for the number of points, so the form pointer is null and must be
    // checked before use.
    EXPECT_EQ(pointPage->form().sp_points, nullptr);
    EXPECT_EQ(pointPage->form().sp_featureid->value(), 9);
    EXPECT_DOUBLE_EQ(pointPage->form().sp_localX->value(), 0.0);
    EXPECT_DOUBLE_EQ(pointPage->form().sp_accX->value(), 0.0);
}

// The plane page: corners of the outline, its area and contour as OpenCV
// measures them for a closed outline, nothing for an open one, and the
// plane as normal and origin distance.
TEST_F(PropFeaturePagesTest, PlanePageShowsOutlineAndPlane)
{
    // The first point is repeated at the end, which makes the outline closed; it counts as four
    // corners. Its area is 10.75 and its length about 13.886.
    const std::vector<cv::Point2d> corners{{0, 0}, {4, 0}, {5, 3}, {1, 2.5}, {0, 0}};
    auto plane = make<ElementPlaneFeature>(qvdefs::TYPE_PLANE);
    ASSERT_NE(plane, nullptr);
    // The normal has length 1: 0.2304 + 0.36 + 0.4096 = 1.
    plane->setPosition((cv::Mat_<double>(4, 1) << -0.48, -0.6, -0.64, -2.5));
    // A horizontal plane's own frame is the x/y plane: the boundary measures
    // as the outline does.
    auto flat = make<ElementPlaneFeature>(qvdefs::TYPE_PLANE);
    flat->setPosition((cv::Mat_<double>(4, 1) << 0, 0, 1, 0));
    QPolygonF outline;
    QList<cv::Mat_<double>> boundary;
    for (const cv::Point2d &p : corners) {
        outline << QPointF(p.x, p.y);
        boundary << (cv::Mat_<double>(4, 1) << p.x, p.y, 0, 1);
    }
    flat->setPolygon(outline);
    flat->setBoundary(boundary);
    flat->setRoundness(0.75);
    flat->setCompactness(12.5);
    auto *page = showUnderAlpha<PropPlane>(flat);
    ASSERT_NE(page, nullptr);
    const PropPlaneForm &ui = page->form();
    EXPECT_EQ(ui.sl_area_corners->text(), "4");
    std::vector<cv::Point2f> contour;
    for (const cv::Point2d &p : corners) {
        contour.emplace_back(float(p.x), float(p.y));
    }
    EXPECT_NEAR(ui.sb_area->value(), cv::contourArea(contour), 1e-3);
    // Measured as an open curve, because the repeated last point already contains the closing
    // edge.
    EXPECT_NEAR(ui.sb_contour->value(), cv::arcLength(contour, false), 1e-3);
    EXPECT_DOUBLE_EQ(ui.sb_roundness->value(), 0.75);
    EXPECT_DOUBLE_EQ(ui.sb_compactness->value(), 12.5);

    // An open outline of four points: four corners, no area, no contour.
    outline.removeLast();
    boundary.removeLast();
    plane->setPolygon(outline);
    plane->setBoundary(boundary);
    // The page showed the closed outline until now, so the zeros below also prove that the old
    // area and contour were cleared.
    page->updateView(plane);
    EXPECT_EQ(ui.sl_area_corners->text(), "4");
    EXPECT_DOUBLE_EQ(ui.sb_area->value(), 0.0);
    EXPECT_DOUBLE_EQ(ui.sb_contour->value(), 0.0);
    // Normal and distance change sign together. Multiplying all four numbers by -1 still describes
    // the same plane.
    EXPECT_DOUBLE_EQ(ui.sb_nx->value(), 0.48);
    EXPECT_DOUBLE_EQ(ui.sb_ny->value(), 0.6);
    EXPECT_DOUBLE_EQ(ui.sb_nz->value(), 0.64);
    EXPECT_DOUBLE_EQ(ui.sb_origindist->value(), 2.5);
    alpha->removeChild(plane);
}

// A fit that finds no sphere (Alpha's container holds no scan) removes the
// sphere with message 338; undo puts it back under its scan.
TEST_F(PropFeaturePagesTest, FailedFitRemovesTheSphereUndoably)
{
    auto sphere = make<ElementSphereFeature>(qvdefs::TYPE_SPHERE);
    sphere->setProjectRect(QRectF(10, 10, 8, 8));
    auto *page = showUnderAlpha<PropSphere>(sphere);
    ASSERT_NE(page, nullptr);
    // Picks 145 mm, the diameter the fit is asked to use.
    page->form().cb_spheres->setCurrentIndex(1);
    kvtest::Answering answer([](QDialog &d) { d.accept(); });
    emit page->form().pb_fit->pressed();
    EXPECT_EQ(answer.runs, 1);
    EXPECT_TRUE(answer.last.text.contains("Sphere fit was not successful!")) << answer.last.text.toStdString();
    // The chosen radius is written to the sphere and stays there even though the fit fails.
    EXPECT_EQ(sphere->getRadii(), QList<double>{kRadius});
    EXPECT_DOUBLE_EQ(sphere->getRadius(), kRadius);
    // The sphere has to be gone from its parent and from the model. The local pointer keeps the
    // object alive, so undo can be checked on the same sphere.
    EXPECT_EQ(sphere->getParent(), nullptr);
    EXPECT_FALSE(model->getElementsOfType(qvdefs::TYPE_SPHERE).contains(sphere));

    ASSERT_TRUE(model->restoreLast(model));
    EXPECT_EQ(sphere->getParent(), alpha);
    EXPECT_TRUE(model->getElementsOfType(qvdefs::TYPE_SPHERE).contains(sphere));
}

// With no configured diameter left (the list shrank after the page was
// built), Fit changes nothing and shows nothing.
TEST_F(PropFeaturePagesTest, FitWithoutConfiguredDiameterDoesNothing)
{
    auto sphere = make<ElementSphereFeature>(qvdefs::TYPE_SPHERE);
    sphere->setRadius(0.03);
    auto *page = showUnderAlpha<PropSphere>(sphere);
    ASSERT_NE(page, nullptr);
    page->form().cb_spheres->setCurrentIndex(2);
    // The combo box still has item 2, but neither list reaches that index. The page therefore has
    // to check the index against the current configuration and not against its own items.
    for (const QStringList &list : {QStringList{}, QStringList{QStringLiteral("0.06")}}) {
        config()->setQStringList(QStringLiteral("RegisterSphereDiameter"), list);
        kvtest::Answering answer([](QDialog &d) { d.accept(); });
        emit page->form().pb_fit->pressed();
        EXPECT_EQ(answer.runs, 0);
        EXPECT_DOUBLE_EQ(sphere->getRadius(), 0.03);
        EXPECT_EQ(sphere->getParent(), alpha);
    }
}

// A sphere in a scan panorama is fitted with the chosen diameter and stays
// in the model.
TEST_F(PropFeaturePagesTest, FitFindsTheSphereInThePanorama)
{
    scanfixture::ScanSpec spec;
    spec.rows = 360;
    spec.cols = 720;
    spec.blockRows = 60;
    spec.blockCols = 60;
    spec.color = false;
    spec.invalid = [](int, int) { return false; };
    // The sphere's centre lies 1.5 m along the ray through row 179.5 and column 349.5.
    const cv::Vec3d centre = scanfixture::rayOf(spec, 179.5, 349.5) * 1.5;
    // The lambda copies spec before its point member is assigned, so the copy does not contain the
    // lambda itself. It is only used to compute rays.
    spec.point = [spec, centre](int r, int c) {
        const cv::Vec3d d = scanfixture::rayOf(spec, r, c);
        const double hit = scanfixture::hitSphere(d, centre, kRadius);
        // A negative hit means that the ray misses the sphere; such pixels get a background point
        // 10 m away.
        return d * (hit < 0 ? 10.0 : hit);
    };
    const QString scanDir = kvtest::makeTempDir("sphere-scan");
    auto scan = scanfixture::makeScan(scanDir, spec);
    ASSERT_NE(scan, nullptr);
    // The scan is made known to the model before the sphere is hung under it.
    model->updateElement(scan, false);
    auto sphere = make<ElementSphereFeature>(qvdefs::TYPE_SPHERE);
    // The rectangle is given as column and row. Its centre is 344 + 6 = 350 and 174 + 6 = 180,
    // half a pixel from the ray used for the centre.
    sphere->setProjectRect(QRectF(344, 174, 12, 12));
    scan->addChild(sphere);
    model->updateElement(sphere, false);
    show(sphere);
    auto *page = qobject_cast<PropSphere *>(dock->widget());
    ASSERT_NE(page, nullptr);
    page->form().cb_spheres->setCurrentIndex(1);
    // No dialog is expected. If one appears it is accepted, so the test does not hang, and its
    // text is printed with the failure.
    kvtest::Answering answer([](QDialog &d) { d.accept(); });
    emit page->form().pb_fit->pressed();
    EXPECT_EQ(answer.runs, 0) << answer.last.text.toStdString();
    // The radius is the one chosen in the combo box, compared as exactly as the number type
    // allows, not an estimate from the points.
    EXPECT_DOUBLE_EQ(sphere->getRadius(), kRadius);
    EXPECT_EQ(sphere->getParent(), scan);
    const cv::Mat_<double> found = sphere->getPosition();
    ASSERT_GE(found.total(), 3u);
    // The centre found may be off by less than 2 mm.
    EXPECT_LT(cv::norm(cv::Vec3d(found(0), found(1), found(2)) - centre), 0.002);
    EXPECT_TRUE(model->getElementsOfType(qvdefs::TYPE_SPHERE).contains(sphere));
    scan->removeChild(sphere);
}

// For looking at the pages by eye.
TEST_F(PropFeaturePagesTest, DISABLED_Screenshot)
{
    auto sphere = make<ElementSphereFeature>(qvdefs::TYPE_SPHERE);
    sphere->setID(4);
    sphere->setName(QStringLiteral("Sphere 4"));
    sphere->setRadius(kRadius);
    sphere->setPosition((cv::Mat_<double>(4, 1) << 1.5, -2.25, 0.125, 1));
    // A variance of 4e-6 on each axis shows as an accuracy of 2 mm.
    sphere->setPositionCovariance(cv::Mat_<double>::eye(3, 3) * 4e-6);
    sphere->setSig0(0.0012);
    showUnderAlpha<PropSphere>(sphere);
    dock->resize(420, 700);
    dock->show();
    QApplication::processEvents();
    widgettest::saveScreenshot(*dock, QStringLiteral("PropSphere"));

    auto plane = make<ElementPlaneFeature>(qvdefs::TYPE_PLANE);
    plane->setPosition((cv::Mat_<double>(4, 1) << -0.48, -0.6, -0.64, -2.5));
    showUnderAlpha<PropPlane>(plane);
    // The dock is already visible and sized, so only the events caused by the change of page are
    // still to be handled.
    QApplication::processEvents();
    widgettest::saveScreenshot(*dock, QStringLiteral("PropPlane"));
}

} // namespace

} // namespace kvt_pages_PropFeaturePagesTest

/*
 * Drives the space warp page with cylinder, polyline and curve sections and checks what the page
 * writes into the element and what it shows afterwards. The helpers lay out points in the sheet
 * frame and map them back through the inverse of one fixed matrix, so expected handles can be
 * worked out in plain sheet coordinates. A test builds its element, shows it in the dock, sets
 * widgets or emits their signals, and then reads element and page again. Modal dialogs are
 * answered by a callback that has to be installed before the button is pressed. That callback and
 * the display unit are shared by the whole process, so the fixture resets both after each test.
 */
#include "pages/PropSpaceWarp.h"

#include "PageTestProject.h"

#include "widgets/QFileTypeSelection.h"
#include "widgets/QMetricDoubleSpinBox.h"
#include "widgets/QMetricLabel.h"

#include "config/ConfigFileHandler.h"
#include "curves/Curve.h"
#include "curves/EllipseCurve.h"
#include "elements/ElementFactory.h"
#include "elements/spacewarp/ElementSpaceWarp.h"
#include "geometry/Motions.h"

#include "../messages/MessageTestSupport.h"
#include "../widgets/WidgetScreenshots.h"

#include <QApplication>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QDirIterator>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <QStandardPaths>

#include <cmath>

namespace kvt_pages_PropSpaceWarpTest {

namespace {

// The trailing 1 lets a 4x4 matrix apply its translation. The difference of two such points ends
// in 0 and is therefore a pure shift, which the area and volume test uses to move handles.
cv::Mat_<double> hom(double x, double y, double z = 0.0)
{
    return (cv::Mat_<double>(4, 1) << x, y, z, 1.0);
}

// A sheet matrix that is no identity: a quarter-less turn about z and a shift.
cv::Mat_<double> sheetMatrix()
{
    // The turn is 0.4 radians, about 23 degrees, and the sheet origin lands at (1.5, -2, 0.25).
    // Leaving the matrix out, or using it in place of its inverse, therefore moves the points
    // visibly.
    const double a = 0.4;
    return (cv::Mat_<double>(4, 4) << std::cos(a), -std::sin(a), 0, 1.5, std::sin(a), std::cos(a), 0, -2, 0, 0, 1,
            0.25, 0, 0, 0, 1);
}

// The five points of an ellipse as the page places them, in the sheet frame.
QList<cv::Mat_<double>> ellipsePoints(double cx, double cy, double cz, double r1, double r2, double angle)
{
    // The order of the points matters, because the radius test compares point i with handle 1000 +
    // i.
    QList<cv::Mat_<double>> points;
    for (int i = 0; i < 5; ++i) {
        // The parameter runs through 36, 108, 180, 252 and 324 degrees. It is measured from the r2
        // axis: for i = 2 the sine is 0 and the cosine -1, so the local point is (0, -r2) before
        // the turn by angle and the shift to the centre.
        const double t = i * 2.0 * M_PI / 5.0 + M_PI / 5.0;
        const double lx = -r1 * std::sin(t);
        const double ly = r2 * std::cos(t);
        points << hom(cx + lx * std::cos(angle) - ly * std::sin(angle), cy + lx * std::sin(angle) + ly * std::cos(angle),
                      cz);
    }
    return points;
}

// Brings a stored handle into a form that can be compared with a matrix product: the values become
// doubles and are laid out as a 4x1 column, whether they came as a row or a column. The input must
// hold four values.
cv::Mat_<double> asPoint(const cv::Mat &m)
{
    cv::Mat_<double> p;
    m.convertTo(p, CV_64F);
    return p.reshape(1, 4);
}

// Makes the scan project with an external script and waits for it. An empty string reports
// failure, so callers have to test for it before they use the path; the path itself is put
// together from the directory and the name given to the script.
QString roomProject(const QString &tempDir)
{
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral(KV_GUI_ROOM_PROJECT_SCRIPT),
                                                 QStringLiteral(KV_GUI_ZRDCONVERTER_BIN), tempDir,
                                                 QStringLiteral("Room"), QStringLiteral("60")});
    // The wait is limited to two minutes. It also returns false when the interpreter cannot be
    // started, and the exit code is looked at only after the process has ended.
    if (!p.waitForFinished(120000) || p.exitCode() != 0) {
        return QString();
    }
    return tempDir + QStringLiteral("/Room.qvp");
}

// Adds section builders, access to the page and scripted dialog answers to the common page
// fixture. googletest makes a new object for each test, so collected messages do not carry over.
class PropSpaceWarpTest : public kvtest::PageTestProject
{
public:
    void TearDown() override
    {
        // The callback set by answerFiles captures this fixture, so it has to be dropped before
        // the object goes away. The unit goes back to meter because a test may have switched it to
        // feet, and the tests that follow expect metric fields.
        ModalAnswer::setAnswerer({});
        ConfigFileHandler::getInstance()->setQString(QStringLiteral("GlobalUnit"), QStringLiteral("meter"));
        PageTestProject::TearDown();
    }

    // Builds a section from points given in the sheet frame. The type must be one that the factory
    // creates as an ElementSpaceWarp, since the pointer is used straight after the check.
    static std::shared_ptr<ElementSpaceWarp> make(int type, const QList<cv::Mat_<double>> &sheetPoints)
    {
        auto warp =
            std::dynamic_pointer_cast<ElementSpaceWarp>(ElementFactory::getInstance()->createElement(type));
        EXPECT_TRUE(warp);
        warp->setProjection(1);
        warp->setLivesProjM(sheetMatrix());
        // The sheet matrix leads from the handles to the sheet, so a handle is the inverse times
        // the sheet point. Applying the matrix to it gives the point back.
        const cv::Mat_<double> inverse = cv::getInverseMotion(sheetMatrix(), false);
        for (const auto &p : sheetPoints) {
            warp->addCurveHandle(cv::Mat(inverse * p));
        }
        // Comes after the loop so that the section is rebuilt from the complete set of points.
        EXPECT_TRUE(warp->recreateHandles());
        return warp;
    }

    // Five points fix the ellipse. Those asked for with extra lie on the same ellipse, so they
    // raise the number of curve handles without changing centre, radii or angle.
    static std::shared_ptr<ElementSpaceWarp> cylinder(double cx, double cy, double r1, double r2, double angle,
                                                      int extra = 0)
    {
        QList<cv::Mat_<double>> points = ellipsePoints(cx, cy, 0.0, r1, r2, angle);
        // Further points on the same ellipse.
        for (int i = 0; i < extra; ++i) {
            // Here the parameter starts at the r1 axis. With extra = 2 it takes 0.2 and 0.7
            // radians, about 11 and 40 degrees.
            const double t = 0.2 + i * 0.5;
            points << hom(cx + r1 * std::cos(t) * std::cos(angle) - r2 * std::sin(t) * std::sin(angle),
                          cy + r1 * std::cos(t) * std::sin(angle) + r2 * std::sin(t) * std::cos(angle));
        }
        return make(qvdefs::TYPE_CYLINDRICALSECTION, points);
    }

    // The points zigzag: four of them are (0,0), (3,2), (6,0) and (9,2). Two points give a
    // straight section and three or more a bent one, a difference that the projection test depends
    // on.
    static std::shared_ptr<ElementSpaceWarp> polyline(int points)
    {
        QList<cv::Mat_<double>> p;
        for (int i = 0; i < points; ++i) {
            p << hom(i * 3.0, (i % 2) * 2.0);
        }
        return make(qvdefs::TYPE_POLYSECTION, p);
    }

    // Uses the same points as polyline(4), so results that differ between the two come from the
    // kind of section and not from its geometry.
    static std::shared_ptr<ElementSpaceWarp> curve()
    {
        return make(qvdefs::TYPE_CURVESECTION, {hom(0, 0), hom(3, 2), hom(6, 0), hom(9, 2)});
    }

    // Shows the element and then asks the dock for its widget. Call it again after changing an
    // element directly, and go on with the returned pointer rather than an earlier one.
    PropSpaceWarp *pageOf(const std::shared_ptr<Element> &element)
    {
        show(element);
        auto *page = qobject_cast<PropSpaceWarp *>(dock->widget());
        EXPECT_NE(page, nullptr);
        return page;
    }

    static void type(QAbstractSpinBox *field, double value)
    {
        if (auto *metric = qobject_cast<QMetricDoubleSpinBox *>(field)) {
            metric->setValue(value);
        } else {
            static_cast<QDoubleSpinBox *>(field)->setValue(value);
        }
        emit field->editingFinished();
    }

    // Installs the answer for the modal dialogs that follow. It must run before the button signal,
    // because a modal dialog holds up the code that opened it until it is answered. The answer
    // stays in place until the next call or TearDown.
    void answerFiles(const QString &typed)
    {
        ModalAnswer::setAnswerer([this, typed](QDialog &d) {
            // A warning may follow the file choice and arrives at the same callback, so message
            // boxes are picked out first. Their text is kept for the test and they are closed at
            // once, as an open one would block the run.
            if (auto *box = qobject_cast<QMessageBox *>(&d)) {
                messages << box->text();
                box->accept();
                return;
            }
            auto *files = qobject_cast<QFileDialog *>(&d);
            ASSERT_TRUE(files);
            // An empty name stands for a user who cancels.
            if (typed.isEmpty()) {
                files->reject();
                return;
            }
            files->selectFile(typed);
            // QFileDialog declares accept as protected, so it is called by name through the meta
            // object.
            QMetaObject::invokeMethod(files, "accept");
        });
    }

    // Texts of the message boxes in the order they appeared, over the whole test.
    QStringList messages;
};

// Flipping reverses the curve handles, the direction and the band; twice
// gives everything back, for each kind.
TEST_F(PropSpaceWarpTest, FlippingTwiceRestoresTheSection)
{
    const std::shared_ptr<ElementSpaceWarp> warps[] = {cylinder(2, 3, 8, 6, 0.3), polyline(4), curve()};
    for (const auto &warp : warps) {
        SCOPED_TRACE(warp->getType());
        // The first band is lopsided and becomes (-5, 2) when flipped. The second is symmetric and
        // maps onto itself, so there the flip shows only in the handles and the direction.
        for (auto band : {std::make_pair(-2.0, 5.0), std::make_pair(-1.0, 1.0)}) {
            warp->getCurve()->setBegin(band.first);
            warp->getCurve()->setEnd(band.second);
            // The element is changed directly here, so this has to come before pageOf, which fills
            // the page from it.
            warp->setClockwise(false);
            PropSpaceWarp *page = pageOf(warp);
            const PropSpaceWarpForm &ui = page->form();
            const QList<cv::Mat> before = warp->getCurveHandles(cv::Mat());
            EXPECT_EQ(ui.l_clockwise->text(), "[-]");
            // Emitting the signal reaches the page's handler without mouse events, so it works
            // even though the dock may not be on screen.
            emit ui.pb_flip->pressed();
            EXPECT_TRUE(warp->getClockwise());
            EXPECT_EQ(ui.l_clockwise->text(), "[+]");
            // The ends swap as well as change sign, which keeps begin below end: -2 and 5 give -5
            // and 2.
            EXPECT_DOUBLE_EQ(warp->getCurve()->getBegin(), -band.second);
            EXPECT_DOUBLE_EQ(warp->getCurve()->getEnd(), -band.first);
            const QList<cv::Mat> flipped = warp->getCurveHandles(cv::Mat());
            ASSERT_EQ(flipped.size(), before.size());
            for (int i = 0; i < before.size(); ++i) {
                // Handle i must now be where its mirror partner was; with four handles, 0 pairs
                // with 3 and 1 with 2.
                EXPECT_LT(cv::norm(flipped[i], before[before.size() - 1 - i]), 1e-12);
            }
            emit ui.pb_flip->pressed();
            EXPECT_FALSE(warp->getClockwise());
            EXPECT_EQ(ui.l_clockwise->text(), "[-]");
            EXPECT_DOUBLE_EQ(warp->getCurve()->getBegin(), band.first);
            EXPECT_DOUBLE_EQ(warp->getCurve()->getEnd(), band.second);
            const QList<cv::Mat> back = warp->getCurveHandles(cv::Mat());
            for (int i = 0; i < before.size(); ++i) {
                EXPECT_LT(cv::norm(back[i], before[i]), 1e-12);
            }
        }
    }
}

// The cylinder module and the Outer and Inner buttons belong to cylinders alone. The test reads
// isHidden and not isVisible, because a widget counts as visible only when its parents are shown
// too.
TEST_F(PropSpaceWarpTest, KindsShowTheirOwnPanels)
{
    struct Case {
        std::shared_ptr<ElementSpaceWarp> warp;
        bool cylinder;
        int controls;
    };
    const Case cases[] = {{cylinder(2, 3, 4, 3, 0.3), true, 5}, {polyline(3), false, 3}, {curve(), false, 4}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.warp->getType());
        PropSpaceWarp *page = pageOf(c.warp);
        EXPECT_EQ(page->form().w_moduleCylinder->isHidden(), !c.cylinder);
        EXPECT_EQ(page->form().pb_selectOuter->isHidden(), !c.cylinder);
        EXPECT_EQ(page->form().pb_selectInner->isHidden(), !c.cylinder);
        EXPECT_EQ(page->form().label_33->isHidden(), !c.cylinder);
        EXPECT_EQ(page->form().sb_controls->value(), c.controls);
        // The field rounds to its decimals, hence the loose tolerance.
        EXPECT_NEAR(page->form().sp_length->value(), c.warp->getCurve()->getLength(), 1e-4);
    }
}

// A radius typed in replaces all curve handles by the five points of the
// new ellipse, mapped back through the sheet matrix.
TEST_F(PropSpaceWarpTest, RadiusChangeRebuildsTheCurveHandles)
{
    // Two extra points give seven curve handles, 1000 to 1006, so the rebuild has something to
    // remove as well as to replace.
    auto warp = cylinder(2, 3, 8, 6, 0.3, 2);
    ASSERT_TRUE(warp->handles.contains(1006));
    PropSpaceWarp *page = pageOf(warp);
    const PropSpaceWarpForm &ui = page->form();
    EXPECT_NEAR(ui.sp_centerX->value(), 2, 1e-3);
    EXPECT_NEAR(ui.sp_centerY->value(), 3, 1e-3);
    EXPECT_NEAR(ui.sp_r1->value(), 8, 1e-3);
    EXPECT_NEAR(ui.sp_r2->value(), 6, 1e-3);
    const auto ellipse = std::dynamic_pointer_cast<EllipseCurve>(warp->getCurve());
    ASSERT_TRUE(ellipse);
    cv::Mat centre;
    ellipse->getCenter().convertTo(centre, CV_64F);
    // The depth is taken from the ellipse itself, since the expected points need a z value in
    // addition to the centre fields. A centre with only two components counts as depth 0.
    const double depth = centre.total() >= 3 ? centre.at<double>(2) : 0.0;

    // setValue alone does not emit editingFinished, so the test emits it as leaving the field
    // would.
    ui.sp_r1->setValue(9);
    emit ui.sp_r1->editingFinished();
    // The other values are read from the fields and not from the numbers given to cylinder(),
    // because the page builds the ellipse from its fields, rounding included; the 1e-9 limit below
    // would not forgive the difference. The angle field holds degrees: 0.3 radians appear as about
    // 17.19.
    const QList<cv::Mat_<double>> expected =
        ellipsePoints(ui.sp_centerX->value(), ui.sp_centerY->value(), depth, 9, ui.sp_r2->value(),
                      ui.sp_angle->value() * M_PI / 180.0);
    const cv::Mat_<double> inverse = cv::getInverseMotion(sheetMatrix(), false);
    for (int i = 0; i < 5; ++i) {
        ASSERT_TRUE(warp->handles.contains(1000 + i));
        EXPECT_LT(cv::norm(asPoint(warp->handles.value(1000 + i)), cv::Mat_<double>(inverse * expected[i])), 1e-9)
            << i;
    }
    // These two lie on the old ellipse with r1 = 8. Left in place, they would contradict the five
    // new points with r1 = 9.
    EXPECT_FALSE(warp->handles.contains(1005));
    EXPECT_FALSE(warp->handles.contains(1006));
    EXPECT_NEAR(ui.sp_r1->value(), 9, 1e-3);
    EXPECT_EQ(ui.sb_controls->value(), 5);
}

// A bent section turns the choices 0 and 3 into 1 and keeps 2, while a straight one of two points
// keeps what was chosen.
TEST_F(PropSpaceWarpTest, CurvedSectionsAreExportedPlanar)
{
    struct Case {
        int points;
        int chosen;
        int stored;
    };
    const Case cases[] = {{3, 0, 1}, {3, 3, 1}, {3, 2, 2}, {2, 0, 0}, {2, 3, 3}};
    for (const Case &c : cases) {
        SCOPED_TRACE(c.points * 10 + c.chosen);
        auto warp = polyline(c.points);
        // Starts from a value other than the chosen one. Selecting the index that a combo box
        // already has emits no change signal, and the page would then have nothing to react to.
        warp->setForceProjection(c.chosen == 2 ? 1 : 2);
        PropSpaceWarp *page = pageOf(warp);
        EXPECT_TRUE(page->form().cb_projection->isEnabled());
        page->form().cb_projection->setCurrentIndex(c.chosen);
        EXPECT_EQ(warp->getForceProjection(), c.stored);
        // The combo box has to follow the correction too: after choosing 0 for three points, both
        // element and box stand at 1.
        EXPECT_EQ(page->form().cb_projection->currentIndex(), c.stored);
    }
    // A cylinder shown in another view than the top view cannot choose.
    auto warp = cylinder(2, 3, 4, 3, 0.3);
    warp->setProjection(16);
    EXPECT_FALSE(pageOf(warp)->form().cb_projection->isEnabled());
}

// The steps build on one another: the refused name is checked against the path stored just before
// it, so their order cannot be changed freely.
TEST_F(PropSpaceWarpTest, FilesAndFormats)
{
    auto warp = polyline(3);
    PropSpaceWarp *page = pageOf(warp);
    const PropSpaceWarpForm &ui = page->form();
    struct Case {
        const char *typed;
        const char *stored;
        const char *name;
    };
    // The suffix is compared with its case, so a.KVO gets a further .kvo while a.kvo stays as it
    // is. The name drops only the last suffix, which leaves a.KVO in the first case and a in the
    // second.
    for (const Case &c : {Case{"a.KVO", "a.KVO.kvo", "a.KVO"}, Case{"a.kvo", "a.kvo", "a"}}) {
        answerFiles(dir + "/" + c.typed);
        emit ui.pb_file->pressed();
        EXPECT_EQ(warp->getOutputFile(), dir + "/" + c.stored);
        EXPECT_EQ(warp->getName(), c.name);
        EXPECT_EQ(ui.le_file->text(), dir + "/" + c.stored);
    }
    answerFiles(dir + QString::fromUtf8("/\xd1\x80\xd0\xb0\xd0\xb7\xd1\x80\xd0\xb5\xd0\xb7"));
    emit ui.pb_file->pressed();
    // A name with non-ASCII characters is refused with one message, and the path from the last
    // loop round stays.
    EXPECT_EQ(warp->getOutputFile(), dir + "/a.kvo");
    ASSERT_EQ(messages.size(), 1);
    EXPECT_TRUE(messages.first().contains("only supports ASCII characters"));
    answerFiles(dir + "/plan");
    emit ui.pb_file_pdf->pressed();
    // A name typed without a suffix receives .pdf, and the element takes its name from this file
    // as well.
    EXPECT_EQ(warp->getPdfFilePath(), dir + "/plan.pdf");
    EXPECT_EQ(warp->getName(), "plan");

    {
        QStringList shown;
        // Collects the label texts of the dialog before accepting it, as they cannot be read once
        // it has closed. The braces keep this answer to the two resolution changes.
        kvtest::Answering answer([&shown](QDialog &d) {
            for (const QLabel *l : d.findChildren<QLabel *>()) {
                shown << l->text();
            }
            d.accept();
        });
        ui.cb_resolution->setCurrentIndex(3); // "1 mm"
        EXPECT_EQ(answer.runs, 1);
        EXPECT_TRUE(shown.join(' ').contains("image resolution compared to the scan accuracy is small"));
        EXPECT_DOUBLE_EQ(warp->getTileRes(), 0.001);
        ui.cb_resolution->setCurrentIndex(21); // "10 m"
        // The count is still 1, so the coarse resolution raised no second dialog.
        EXPECT_EQ(answer.runs, 1);
        EXPECT_DOUBLE_EQ(warp->getTileRes(), 10.0);
    }

    for (int format : {1, 3, 4}) {
        SCOPED_TRACE(format);
        // Going back to the first colour makes index 3 a real change in each round; otherwise the
        // second and third round would emit nothing.
        ui.cb_backcolor->setCurrentIndex(0);
        ui.cb_imgType->setCurrentIndex(format);
        ui.cb_backcolor->setCurrentIndex(3); // "Black-Transparent"
        // Choosing transparency with one of these formats puts the image type back to 0 and keeps
        // the colour, rather than the other way round.
        EXPECT_EQ(warp->getImgExt(), 0);
        EXPECT_EQ(warp->getBackground(), QColor(0, 0, 0, 0));
        // The qualified call reads the background of the PDF base class, which is held apart from
        // the image background. It is the same black, but opaque.
        EXPECT_EQ(warp->ElementPDFAdapter::getBackground(), QColor(0, 0, 0, 255));
    }
    ui.cb_imgType->setCurrentIndex(2); // TIFF keeps the transparency
    EXPECT_EQ(warp->getBackground().alpha(), 0);

    // The exports list offers DWG, DXF and Collada only.
    for (int id : {0, 1, 2}) {
        // The state is read first and then reversed, so the check does not depend on which exports
        // are on by default. The row is looked up through getTypes because an id is not a row
        // number.
        const bool was = warp->isExportType(id);
        QListWidgetItem *row = ui.lw_fileselection->item(ui.lw_fileselection->getTypes().indexOf(id));
        row->setCheckState(was ? Qt::Unchecked : Qt::Checked);
        EXPECT_EQ(warp->isExportType(id), !was);
    }
    const int directX = ui.lw_fileselection->getTypes().indexOf(13);
    // The row exists but is disabled, so a user cannot tick it.
    EXPECT_FALSE(ui.lw_fileselection->item(directX)->flags() & Qt::ItemIsEnabled);
}

// Area and volume carry their own units: square and cubic feet.
TEST_F(PropSpaceWarpTest, AreaAndVolumeShowSquaredAndCubedUnits)
{
    // Set before the page is shown, so that its fields are filled in feet. TearDown restores
    // meter.
    ConfigFileHandler::getInstance()->setQString(QStringLiteral("GlobalUnit"), QStringLiteral("ft"));
    // The radii are chosen for a round area: pi * 1 * 2/pi = 2 square metres.
    auto warp = cylinder(2, 3, 1, 2 / M_PI, 0.0);
    // Half a metre of height: a volume of 1 m^3.
    const cv::Mat_<double> centre = asPoint(warp->handles.value(1));
    // Handles 6 and 7 go 0.25 above and below the centre, so the height is 0.5 and the volume 2 *
    // 0.5 = 1. The extra zero point cancels the homogeneous 1, so the sum still ends in 1. The
    // sheet matrix turns only about z, so moving along z is the same in both frames.
    warp->handles.insert(6, cv::Mat(cv::Mat_<double>(centre + hom(0, 0, 0.25) - hom(0, 0, 0))));
    warp->handles.insert(7, cv::Mat(cv::Mat_<double>(centre - hom(0, 0, 0.25) + hom(0, 0, 0))));
    PropSpaceWarp *page = pageOf(warp);
    const PropSpaceWarpForm &ui = page->form();
    // GNU units: 2 m^2 = 21.527821 ft^2, 1 m^3 = 35.314667 ft^3; the fields
    // show them to their decimals in the display unit.
    const auto shown = [](QMetricDoubleSpinBox *field) {
        // Naming the base class gives the number that stands in the field, in feet units. The
        // plain value() call further down gives the metric one.
        return static_cast<QDoubleSpinBox *>(field)->QDoubleSpinBox::value();
    };
    // Rounding to the shown decimals can be off by half of the last digit, 0.005 for two decimals.
    // The 1e-9 covers floating point noise.
    const auto halfStep = [](QMetricDoubleSpinBox *field) { return 0.5 * std::pow(10.0, -field->decimals()) + 1e-9; };
    EXPECT_NEAR(shown(ui.sb_area), 21.527821, halfStep(ui.sb_area));
    EXPECT_NEAR(shown(ui.sb_volume), 35.314667, halfStep(ui.sb_volume));
    // Read back in square and cubic metres.
    EXPECT_NEAR(ui.sb_area->value(), 2.0, halfStep(ui.sb_area) / 10.763910);
    // The display tolerance is divided by the unit factor to get it in cubic metres, since
    // 35.314667 cubic feet make one.
    EXPECT_NEAR(ui.sb_volume->value(), 1.0, halfStep(ui.sb_volume) / 35.314667);
    EXPECT_TRUE(ui.metriclabel_4->text().contains(QString::fromUtf8("ft\xc2\xb2"))) << ui.metriclabel_4->text().toStdString();
    EXPECT_TRUE(ui.metriclabel_5->text().contains(QString::fromUtf8("ft\xc2\xb3"))) << ui.metriclabel_5->text().toStdString();
}

// A cylinder of zero radius shows its own centre and no volume, never the
// values of the cylinder shown before.
TEST_F(PropSpaceWarpTest, ZeroRadiusCylinderShowsItsOwnCentre)
{
    auto first = cylinder(10, 20, 4, 3, 0.0);
    PropSpaceWarp *page = pageOf(first);
    EXPECT_NEAR(page->form().sp_centerX->value(), 10, 1e-3);
    // A volume above zero here gives the later check for 0 its meaning: a value left over from
    // this cylinder would show.
    EXPECT_GT(page->form().sb_volume->value(), 0.0);

    auto flat = cylinder(-4, 5, 4, 3, 0.0);
    // The radius is set on the curve after the section has been built with a proper ellipse, so
    // the page meets a degenerate curve whose centre is still known.
    std::dynamic_pointer_cast<EllipseCurve>(flat->getCurve())->setR2(0.0);
    page = pageOf(flat);
    EXPECT_NEAR(page->form().sp_centerX->value(), -4, 1e-3);
    EXPECT_NEAR(page->form().sp_centerY->value(), 5, 1e-3);
    EXPECT_DOUBLE_EQ(page->form().sb_volume->value(), 0.0);
    EXPECT_DOUBLE_EQ(page->form().sb_area->value(), 0.0);
}

// Outer and Inner on the room project's three scans.
TEST_F(PropSpaceWarpTest, OuterAndInnerSelectTheScansByTheCylinder)
{
    // Needs python3 and the scan converter. Without them the test fails here and is not skipped.
    const QString project = roomProject(kvtest::makeTempDir("swroom"));
    ASSERT_FALSE(project.isEmpty()) << "room project not made (python3, scan converter)";
    QString indexFile;
    // Each hit overwrites the one before, so the last index file by name wins. Subfolders are
    // searched only if there is none beside the project.
    for (const QFileInfo &f : QDir(QFileInfo(project).absolutePath())
                                  .entryInfoList({QStringLiteral("*.zrdx")}, QDir::Files, QDir::Name)) {
        indexFile = f.absoluteFilePath();
    }
    if (indexFile.isEmpty()) {
        QDirIterator it(QFileInfo(project).absolutePath(), {QStringLiteral("*.zrdx")}, QDir::Files,
                        QDirIterator::Subdirectories);
        if (it.hasNext()) {
            indexFile = it.next();
        }
    }
    ASSERT_FALSE(indexFile.isEmpty());
    auto room = std::make_shared<zrd::ZRDx>(indexFile);
    QMap<QString, qint64> ids;
    for (const qint64 id : room->getScanIDs()) {
        // The cases refer to scans by name, as the ids come from the index file. Two scans of the
        // same name would share one entry and fail the size check below.
        ids[room->getScanName(id)] = id;
    }
    ASSERT_EQ(ids.size(), 3);

    struct Case {
        const char *what;
        double cx, cy;
        QList<qint64> inner, outer;
    };
    // In each case inner and outer together make up the three scans, so a scan that went missing
    // or was selected on both sides shows up.
    const Case cases[] = {
        {"around Scan_B", 2.5, 1.5, {ids["Scan_B"]}, {ids["Scan_A"], ids["Scan_C"]}},
        {"around none", 0.0, 2.5, {}, {ids["Scan_A"], ids["Scan_B"], ids["Scan_C"]}},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        auto warp = cylinder(c.cx, c.cy, 0.4, 0.3, 0.0);
        // With an identity matrix the sheet frame and the handle frame coincide, so cx and cy can
        // be given directly in the coordinates of the scans.
        warp->setLivesProjM(cv::Mat_<double>::eye(4, 4));
        const cv::Mat_<double> inverse = cv::getInverseMotion(sheetMatrix(), false);
        // Handles in the identity frame: rebuild them from the sheet points.
        QList<cv::Mat> points;
        for (const auto &p : ellipsePoints(c.cx, c.cy, 0.0, 0.4, 0.3, 0.0)) {
            points << cv::Mat(p);
        }
        // cylinder() has mapped its handles through the inverse of the sheet matrix, which no
        // longer applies. They are replaced and the section is rebuilt before the scans are
        // attached.
        warp->setCurveHandles(points, cv::Mat());
        ASSERT_TRUE(warp->recreateHandles());
        warp->setZRDx(room);
        PropSpaceWarp *page = pageOf(warp);
        int updates = 0;
        QObject::connect(model, &MVCModelBase::elementChangedSignal, page, [&updates] { ++updates; });
        emit page->form().pb_selectInner->pressed();
        EXPECT_EQ(warp->getUsedScans(), c.inner);
        emit page->form().pb_selectOuter->pressed();
        // The outer selection replaces the inner one made just before and does not add to it.
        EXPECT_EQ(warp->getUsedScans(), c.outer);
        // Both selections reach the element without the model reporting an element change.
        EXPECT_EQ(updates, 0);
    }
}

// googletest passes over tests with the DISABLED_ prefix unless told to run them, so pictures are
// written only on request.
TEST_F(PropSpaceWarpTest, DISABLED_Screenshots)
{
    dock->resize(460, 1100);
    dock->show();
    const std::pair<const char *, std::shared_ptr<ElementSpaceWarp>> shots[] = {
        {"PropSpaceWarpCylinder", cylinder(2, 3, 4, 3, 0.3)},
        {"PropSpaceWarpPolyline", polyline(4)},
        {"PropSpaceWarpCurve", curve()}};
    for (const auto &shot : shots) {
        pageOf(shot.second);
        // Handling layout and paint events can post further ones, hence several rounds before the
        // picture is taken.
        for (int i = 0; i < 3; ++i) {
            QApplication::processEvents();
        }
        widgettest::saveScreenshot(*dock, QString::fromLatin1(shot.first));
    }
}

} // namespace

} // namespace kvt_pages_PropSpaceWarpTest

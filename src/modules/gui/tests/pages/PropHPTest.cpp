/*
 * Tests the height point page against a small project, its static raster and elevation functions
 * on their own, and its export by reading the written files back. One fixture shows a point in the
 * dock and drives the page's widgets, while modal dialogs are answered by a handler that lives as
 * long as its scope. The other fixture fills a layout window with known heights and hands that
 * window to the page through a static lookup, which both fixtures clear in TearDown. Expected
 * values come from plain reimplementations, closed formulas or Python scripts, so the page's code
 * is not compared with itself.
 */
#include "pages/PropHP.h"

#include "PageTestProject.h"
#include "../strategies/LayoutWindowFixture.h"

#include "dialogs/CoordFileImportDialog.h"
#include "widgets/QFileTypeSelection.h"
#include "widgets/QMetricDoubleSpinBox.h"

#include "config/ConfigFileHandler.h"
#include "defs/ExportTypes.h"
#include "elements/ElementBaseSection.h"
#include "elements/annotation/ElementHeightPoint.h"
#include "export/KvoExport.h"
#include "geometry/Motions.h"
#include "util/RandomHelpers.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QSpinBox>
#include <QTest>

#include <assimp/Importer.hpp>
#include <assimp/scene.h>

#include <cmath>

namespace kvt_pages_PropHPTest {

namespace {

// Marks a cell without height. The tests compare it with ==, so sheets and expectations have to
// use this very constant.
constexpr double kNoData = -1.6179238213760842e308;
// A NaN is unequal even to itself, so cells holding it have to be found with std::isnan, not with
// ==.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// Position follows from the number, so points with different numbers lie apart: number 5 gives (5,
// 10, 0.5, 1).
std::shared_ptr<ElementHeightPoint> heightPoint(qint64 number, const QString &name = QStringLiteral("1"))
{
    auto point = std::dynamic_pointer_cast<ElementHeightPoint>(
        ElementFactory::getInstance()->createElement(qvdefs::TYPE_HEIGHTPOINT));
    point->setNumber(number);
    point->setName(name);
    point->setPoint3d((cv::Mat_<double>(4, 1) << number, 2.0 * number, 0.5, 1.0));
    return point;
}

// Runs a script and returns its trimmed standard output with the error output appended, so a
// traceback turns up in the message of the failing check. A run that does not start or takes
// longer than 120 s gives a null string.
QString python(const QString &script, const QStringList &args = {})
{
    QProcess run;
    run.start(QStringLiteral("/usr/bin/python3"), QStringList{QStringLiteral("-c"), script} + args);
    if (!run.waitForFinished(120000)) {
        return QString();
    }
    return QString::fromUtf8(run.readAllStandardOutput()).trimmed() + QString::fromUtf8(run.readAllStandardError());
}

// The raster walk exactly as described: every grid position of the square
// [-F, F] with running sums, kept inside the rectangle.
QList<cv::Mat_<double>> fullWalk(QRectF rect, double step, double angle, const cv::Mat_<double> &origin)
{
    // A width or height below zero is turned round first, since the inside test further down needs
    // x and y to be the lower bounds.
    rect = rect.normalized();
    // Half the side of the grid: the longer side times the square root of 2, rounded up to whole
    // steps. A 10 x 10 rectangle with step 5 gives ceil(2.83) * 5 = 15, so u and v run over the 7
    // values from -15 to 15.
    const double f = std::ceil(std::max(rect.width(), rect.height()) * 1.4142135623730951 / step) * step;
    cv::Mat_<double> g = cv::Mat_<double>::eye(4, 4);
    cv::Mat_<double> rotation;
    cv::rotRollPitchYaw(0.0, 0.0, angle, rotation);
    // The target is a view into g with the same size and type, so the copy lands in g itself and
    // leaves the translation column alone.
    rotation(cv::Rect(0, 0, 3, 3)).copyTo(g(cv::Rect(0, 0, 3, 3)));
    // Only the first two entries of an origin are read. Without one the grid hangs on the corner
    // (x, y + height).
    g(0, 3) = origin.empty() ? rect.x() : origin(0);
    g(1, 3) = origin.empty() ? rect.y() + rect.height() : origin(1);
    QList<cv::Mat_<double>> kept;
    // The sums have to run on like this. Computing -f + i * step would round differently, and the
    // exact comparison in PrunedWalkEqualsTheFullWalk would then fail for steps such as 0.7.
    for (double u = -f; u <= f; u += step) {
        for (double v = -f; v <= f; v += step) {
            const cv::Mat_<double> q = g * (cv::Mat_<double>(4, 1) << u, v, 0.0, 1.0);
            if (rect.x() <= q(0) && q(0) <= rect.x() + rect.width() && rect.y() <= q(1)
                && q(1) <= rect.y() + rect.height()) {
                kept << q;
            }
        }
    }
    return kept;
}

// --- The page in a project -----------------------------------------------------

class PropHPTest : public kvtest::PageTestProject
{
public:
    void SetUp() override
    {
        PageTestProject::SetUp();
        layout = std::dynamic_pointer_cast<ElementBaseSection>(
            ElementFactory::getInstance()->createElement(qvdefs::TYPE_SECTION));
        // With the identity as view matrix the layout adds no rotation or shift of its own.
        layout->setViewMatrix(cv::Mat_<double>::eye(4, 4));
        model->updateElement(layout, false);
        shown = add(1, layout);
    }
    void TearDown() override
    {
        // The lookup is static and would outlive the test, so it is cleared before the project
        // goes away.
        PropHP::setWindowLookup({});
        PageTestProject::TearDown();
    }

    // Hangs the point under its parent before the model hears of it; heightPoints() reads the
    // model, so a point that was only added to the parent need not be found there.
    std::shared_ptr<ElementHeightPoint> add(qint64 number, const std::shared_ptr<Element> &parent,
                                            const QString &name = QStringLiteral("1"))
    {
        auto point = heightPoint(number, name);
        parent->addChild(point);
        model->updateElement(point, false);
        return point;
    }

    // Gives null when the dock holds some other kind of page, which is why callers assert the
    // result before using it.
    PropHP *page()
    {
        show(shown);
        return qobject_cast<PropHP *>(dock->widget());
    }

    QList<std::shared_ptr<ElementHeightPoint>> heightPoints() const
    {
        QList<std::shared_ptr<ElementHeightPoint>> points;
        for (const auto &e : model->getElementsOfType(qvdefs::TYPE_HEIGHTPOINT)) {
            points << std::dynamic_pointer_cast<ElementHeightPoint>(e);
        }
        return points;
    }

    std::shared_ptr<ElementBaseSection> layout;
    std::shared_ptr<ElementHeightPoint> shown;
};

TEST_F(PropHPTest, EditsOfTheShownPoint)
{
    auto other = add(5, layout);
    PropHP *hp = page();
    ASSERT_NE(hp, nullptr);
    const PropHPForm &ui = hp->form();
    EXPECT_EQ(ui.l_numPointsToExport->text(), "2");

    // Outer blanks are cut and inner ones become underscores; a name of nothing but blanks falls
    // back to "1".
    const struct {
        const char *typed;
        const char *stored;
    } names[] = {{"  a b ", "a_b"}, {"   ", "1"}, {"P 1", "P_1"}};
    for (const auto &n : names) {
        ui.le_pointidentifier->setText(QLatin1String(n.typed));
        // setText does not emit editingFinished, so the end of typing has to be signalled by hand.
        emit ui.le_pointidentifier->editingFinished();
        EXPECT_EQ(shown->getName(), QLatin1String(n.stored)) << n.typed;
    }

    int warnings = 0;
    {
        // Answers dialogs until the block ends. Without accept() the modal box would keep setValue
        // from returning.
        kvtest::Answering answer([&warnings](QDialog &d) {
            if (auto *box = qobject_cast<QMessageBox *>(&d)) {
                warnings += box->text().contains(QStringLiteral("point number already exists"));
                box->accept();
            }
        });
        // Number 5 belongs to the other point: the page warns once but still takes the number, so
        // duplicates are possible. The free number 6 then passes without a second warning.
        ui.sp_pointnumber->setValue(5);
        EXPECT_EQ(warnings, 1);
        EXPECT_EQ(shown->getNumber(), 5);
        ui.sp_pointnumber->setValue(6);
        EXPECT_EQ(warnings, 1);
        EXPECT_EQ(shown->getNumber(), 6);
    }
    EXPECT_EQ(other->getNumber(), 5);

    // The widget holds a hundred times the stored value: 25 typed is 0.25 in the point and in the
    // configuration.
    ui.sb_pointinterpolation->setValue(25);
    emit ui.sb_pointinterpolation->editingFinished();
    EXPECT_DOUBLE_EQ(shown->getInterpolationArea(), 0.25);
    EXPECT_DOUBLE_EQ(ConfigFileHandler::getInstance()->getDouble(QStringLiteral("Sketch_PointInterpolation"), 0), 0.25);
    // The configuration is a singleton that outlasts this test, so the value is put back to 0 for
    // the tests that follow.
    ConfigFileHandler::getInstance()->setDouble(QStringLiteral("Sketch_PointInterpolation"), 0.0);

    ui.sp_pointX->setValue(12.5);
    emit ui.sp_pointX->editingFinished();
    EXPECT_EQ(shown->getPoint3d()(0), 12.5);
    // Editing x must leave the homogeneous coordinate at 1.
    EXPECT_EQ(shown->getPoint3d()(3), 1.0);

    // Multiview switches every height point of the project.
    auto onScan = add(7, byName.first());
    ui.cb_multiview->setChecked(true);
    for (const auto &p : heightPoints()) {
        // Bit 0x80 carries the multiview state, and it has to change on the scan's point as well
        // as on the layout's.
        EXPECT_TRUE(p->getFlags() & 0x80) << p->getNumber();
    }
    ui.cb_multiview->setChecked(false);
    for (const auto &p : heightPoints()) {
        EXPECT_FALSE(p->getFlags() & 0x80) << p->getNumber();
    }

    // "Valid only" counts all but the invalid points once the page is shown again.
    other->setInterpolation(ElementHeightPoint::INTERPOLATION_INVALID);
    onScan->setInterpolation(ElementHeightPoint::INTERPOLATION_NEAREST);
    shown->setInterpolation(ElementHeightPoint::INTERPOLATION_MEAN);
    ui.cb_onlyValid->setChecked(true);
    // Three points exist, numbers 5, 6 and 7, and only 5 is invalid.
    EXPECT_EQ(ui.l_numPointsToExport->text(), "2");
}

// A point placed while the page is open (on a georeferenced plan) is shown
// with the model's update that brings it in: the count holds it at once, as
// the export does.
TEST_F(PropHPTest, APointJustPlacedCountsAtOnce)
{
    // Made valid so that it is among the counted points once only valid ones are asked for.
    shown->setInterpolation(ElementHeightPoint::INTERPOLATION_NONE);
    PropHP *hp = page();
    ASSERT_NE(hp, nullptr);
    const PropHPForm &ui = hp->form();
    ASSERT_EQ(ui.l_numPointsToExport->text(), "1");
    // The rows build on each other, as each adds one point to those before. Unfiltered, the count
    // goes from 1 to 2 and 3, the invalid point included. The third row filters: of four points
    // the invalid one drops out, leaving 3. The fourth adds another invalid point, so the count
    // stays 3 of five.
    const struct {
        bool onlyValid;
        int interpolation;
        const char *count;
    } cases[] = {{false, ElementHeightPoint::INTERPOLATION_NONE, "2"},
                 {false, ElementHeightPoint::INTERPOLATION_INVALID, "3"},
                 {true, ElementHeightPoint::INTERPOLATION_NONE, "3"},
                 {true, ElementHeightPoint::INTERPOLATION_INVALID, "3"}};
    qint64 number = 2;
    for (const auto &c : cases) {
        SCOPED_TRACE(number);
        ui.cb_onlyValid->setChecked(c.onlyValid);
        auto placed = heightPoint(number++);
        placed->setPoint3d((cv::Mat_<double>(4, 1) << 512344.3438, 5402347.1404, 313.95, 1.0));
        placed->setInterpolation(c.interpolation);
        layout->addChild(placed);
        // Showing the point is what brings it into the model here; there is no separate
        // updateElement call as in add().
        show(placed);
        EXPECT_EQ(hp->form().l_numPointsToExport->text(), QLatin1String(c.count));
        // number was raised when the point was made, so number - 1 is the total so far, the shown
        // point included.
        EXPECT_EQ(heightPoints().size(), int(number - 1));
    }
}

TEST_F(PropHPTest, APointOnAScanHasNoSheetActions)
{
    auto onScan = add(3, byName.first());
    PropHP *hp = page();
    ASSERT_NE(hp, nullptr);
    const PropHPForm &ui = hp->form();
    EXPECT_TRUE(ui.w_process->isEnabled());
    EXPECT_TRUE(ui.pb_project2elev->isEnabled());
    EXPECT_TRUE(ui.pb_import->isEnabled());
    EXPECT_TRUE(ui.w_file->isEnabled());
    // The same page object switches to the other point, so ui still refers to the live form.
    show(onScan);
    EXPECT_FALSE(ui.sp_pointX->isEnabled());
    EXPECT_FALSE(ui.sb_pointinterpolation->isEnabled());
    EXPECT_FALSE(ui.w_process->isEnabled());
    EXPECT_FALSE(ui.pb_project2elev->isEnabled());
    EXPECT_FALSE(ui.pb_import->isEnabled());
    EXPECT_TRUE(ui.pb_exportHP->isEnabled());
    // The raster is refused for a point on a scan, and the two points of the test stay the only
    // ones.
    EXPECT_FALSE(hp->createRasterPoints(QRectF(0, 0, 10, 10)));
    EXPECT_EQ(model->getElementsOfType(qvdefs::TYPE_HEIGHTPOINT).size(), 2);
}

TEST_F(PropHPTest, ImportNumbersPastEveryUsedNumberAndNamesEmptyOnesAfterTheNewest)
{
    // The newest point and the highest number are kept apart on purpose: 7 has the latest time and
    // the name "P7", while 8 is the largest number. An import that mixed up the two rules would
    // number from 8 or name its points "X".
    for (qint64 n = 2; n <= 8; ++n) {
        auto p = add(n, layout, n == 7 ? QStringLiteral("P7") : QStringLiteral("X"));
        p->setTime(n == 7 ? 10000 : n);
    }
    PropHP *hp = page();
    ASSERT_NE(hp, nullptr);
    // Keeps the shown point older than number 7, whose time is 10000.
    shown->setTime(1);
    // Imports a text file through the real dialogs. Pressing the page's button opens the import
    // dialog, whose file button opens a file dialog while the handler is still running, so the
    // handler is entered a second time. Dialogs of other kinds are rejected so that the test
    // cannot hang on them.
    const auto importFile = [&](const QString &name, const QByteArray &text) {
        const QString path = dir + "/" + name;
        writeFile(path, text);
        kvtest::Answering answer([&](QDialog &d) {
            if (auto *files = qobject_cast<QFileDialog *>(&d)) {
                files->selectFile(path);
                // QFileDialog::accept is protected, so it is called by name through the meta
                // object.
                QMetaObject::invokeMethod(files, "accept");
            } else if (auto *dialog = qobject_cast<CoordFileImportDialog *>(&d)) {
                EXPECT_EQ(dialog->getMaxPointCount(), 1000);
                QTest::mouseClick(dialog->form().pb_file, Qt::LeftButton);
                QTest::mouseClick(dialog->form().pb_import, Qt::LeftButton);
            } else {
                d.reject();
            }
        });
        emit hp->form().pb_import->pressed();
    };
    const auto newerThan = [this](qint64 number) {
        QList<std::shared_ptr<ElementHeightPoint>> found;
        for (const auto &p : heightPoints()) {
            if (p->getNumber() > number) {
                found << p;
            }
        }
        // Sorted by number, so that index i is the i-th line of the imported file whatever order
        // the model returns.
        std::sort(found.begin(), found.end(),
                  [](const auto &a, const auto &b) { return a->getNumber() < b->getNumber(); });
        return found;
    };

    // Points without names take the newest point's name.
    importFile("plain.txt", "1.5 2.5 3.5\n4 5 6\n7 8 9\n");
    QList<std::shared_ptr<ElementHeightPoint>> imported = newerThan(8);
    ASSERT_EQ(imported.size(), 3);
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(imported[i]->getNumber(), 9 + i);
        EXPECT_EQ(imported[i]->getName(), "P7");
        EXPECT_EQ(imported[i]->getParent(), layout);
        EXPECT_TRUE(imported[i]->isSelected());
        EXPECT_TRUE(imported[i]->isActive());
        EXPECT_EQ(imported[i]->getInterpolation(), ElementHeightPoint::INTERPOLATION_NONE);
    }
    EXPECT_EQ(imported[2]->getPoint3d()(1), 8.0);
    EXPECT_EQ(imported[2]->getPoint3d()(3), 1.0);

    // A named point keeps its name.
    importFile("named.txt", "B, 4, 5, 6\nC, 1, 1, 1\n");
    // The first import took 9 to 11, so the second begins at 12.
    imported = newerThan(11);
    ASSERT_EQ(imported.size(), 2);
    EXPECT_EQ(imported[0]->getNumber(), 12);
    EXPECT_EQ(imported[0]->getName(), "B");
}

TEST_F(PropHPTest, FreeNumbersSkipThoseInUseAndThoseJustGiven)
{
    add(3, layout);
    add(4, layout);
    add(6, layout);
    // Used are 1, 3, 4 and 6. Starting at 3, the search passes 3, 4 and 6 and yields 5, 7, 8 and
    // 9. The second argument is how many numbers are wanted.
    EXPECT_EQ(PropHP::freeNumbers(3, 4), (QList<qint64>{5, 7, 8, 9}));
    EXPECT_EQ(PropHP::freeNumbers(10, 2), (QList<qint64>{10, 11}));
}

TEST_F(PropHPTest, ExportWritesXyzDxfAndColladaOnce)
{
    qvdefs::setKvo2DwgProgram(QStringLiteral(KV_GUI_KVO2DWG_BIN));
    // The program path is global. A destructor clears it because a failed ASSERT returns from the
    // test early and would skip a plain call at the end.
    struct Restore {
        ~Restore() { qvdefs::setKvo2DwgProgram(QString()); }
    } restore;
    shown->setPoint3d((cv::Mat_<double>(4, 1) << 1.25, 2.5, 3.75, 1.0));
    add(2, layout)->setPoint3d((cv::Mat_<double>(4, 1) << -4.0, 5.5, 0.125, 1.0));
    PropHP *hp = page();
    ASSERT_NE(hp, nullptr);
    const PropHPForm &ui = hp->form();
    for (const int id : {qvdefs::EXPORT_DWG, qvdefs::EXPORT_DXF, qvdefs::EXPORT_COLLADA}) {
        ui.lw_fileselection->enableType(id, true, true);
    }
    ui.cb_dxfunit->setCurrentIndex(qvdefs::UNIT_CENTIMETER);
    // The formats share the base name: only the ending of the given path is replaced. With DWG and
    // DXF both ticked, just the DXF is expected, and the xyz file comes without being ticked here.
    ASSERT_TRUE(hp->onExport(dir + "/pts.dae"));
    EXPECT_TRUE(QFile::exists(dir + "/pts.xyz"));
    EXPECT_TRUE(QFile::exists(dir + "/pts.dxf"));
    EXPECT_FALSE(QFile::exists(dir + "/pts.dwg"));
    EXPECT_TRUE(QFile::exists(dir + "/pts.dae"));

    // Rounding and sorting make the printed list independent of tiny errors and of the order in
    // the file, so it can be compared as text. Metres become centimetres: (-4, 5.5, 0.125) reads
    // back as (-400, 550, 12.5).
    const QString dxf = python(QStringLiteral("import ezdxf,sys\n"
                                              "d=ezdxf.readfile(sys.argv[1])\n"
                                              "pts=sorted(tuple(round(c,3) for c in e.dxf.location) for e in "
                                              "d.modelspace().query('POINT'))\n"
                                              "print(len(pts)); print(pts)"),
                               {dir + "/pts.dxf"});
    EXPECT_TRUE(dxf.startsWith("2\n")) << dxf.toStdString();
    EXPECT_TRUE(dxf.contains("(-400.0, 550.0, 12.5)")) << dxf.toStdString();
    EXPECT_TRUE(dxf.contains("(125.0, 250.0, 375.0)")) << dxf.toStdString();

    // Four triangles per point in the scene Assimp reads back.
    Assimp::Importer importer;
    // The importer owns the scene, so it must live until the counting is done. Flags of 0 ask for
    // no post-processing, which leaves the faces as they were stored.
    const aiScene *scene = importer.ReadFile((dir + "/pts.dae").toStdString(), 0);
    ASSERT_NE(scene, nullptr) << importer.GetErrorString();
    unsigned triangles = 0;
    for (unsigned m = 0; m < scene->mNumMeshes; ++m) {
        for (unsigned f = 0; f < scene->mMeshes[m]->mNumFaces; ++f) {
            triangles += scene->mMeshes[m]->mFaces[f].mNumIndices == 3;
        }
    }
    EXPECT_EQ(triangles, 8u);

    // "Valid only" with every point invalid: message 219, nothing written.
    for (const auto &p : heightPoints()) {
        p->setInterpolation(ElementHeightPoint::INTERPOLATION_INVALID);
    }
    ui.cb_onlyValid->setChecked(true);
    int refused = 0;
    kvtest::Answering answer([&refused](QDialog &d) {
        refused += qobject_cast<QMessageBox *>(&d) != nullptr;
        d.accept();
    });
    // Refusal shows as exactly one message box, a false result and no file.
    EXPECT_FALSE(hp->onExport(dir + "/none.xyz"));
    EXPECT_EQ(refused, 1);
    EXPECT_FALSE(QFile::exists(dir + "/none.xyz"));
}

TEST_F(PropHPTest, DeleteAllOfTheCurrentViewKeepsTheOtherLayouts)
{
    auto second = std::dynamic_pointer_cast<ElementBaseSection>(
        ElementFactory::getInstance()->createElement(qvdefs::TYPE_SECTION));
    model->updateElement(second, false);
    add(2, layout);
    auto elsewhere = add(3, second);
    PropHP *hp = page();
    ASSERT_NE(hp, nullptr);
    // Builds a handler that clicks the named button and rejects dialogs without it. The unique_ptr
    // keeps it alive to the end of the caller's block, so the two answers do not overlap.
    const auto answerWith = [](const char *button) {
        return std::make_unique<kvtest::Answering>([button](QDialog &d) {
            if (auto *b = kvtest::buttonNamed(d, QLatin1String(button))) {
                b->click();
            } else {
                d.reject();
            }
        });
    };
    {
        auto answer = answerWith("Abort");
        emit hp->form().pb_deleteall->pressed();
    }
    EXPECT_EQ(heightPoints().size(), 3);
    {
        auto answer = answerWith("Current view");
        emit hp->form().pb_deleteall->pressed();
    }
    ASSERT_EQ(heightPoints().size(), 1);
    // Points 1 and 2 were on the shown layout and are gone; the survivor is the very object added
    // to the second layout.
    EXPECT_EQ(heightPoints().first(), elsewhere);
}

TEST_F(PropHPTest, LargeRastersAskFirstAndNoBuildsNothing)
{
    PropHP *hp = page();
    ASSERT_NE(hp, nullptr);
    int asked = 0;
    kvtest::Answering answer([&asked](QDialog &d) {
        if (auto *box = qobject_cast<QMessageBox *>(&d)) {
            asked += box->text().contains(QStringLiteral("1001"));
            box->button(QMessageBox::No)->click();
        } else {
            d.reject();
        }
    });
    // Both ends count, so a width of 999 with step 1 gives 1000 positions, and a height of 0
    // leaves a single row. The null list asks for the count alone. 1000 is the largest raster
    // built without asking.
    EXPECT_EQ(PropHP::rasterPositions(QRectF(0, 0, 999, 0), 1.0, 0.0, {}, nullptr), 1000);
    EXPECT_EQ(PropHP::rasterPositions(QRectF(0, 0, 1000, 0), 1.0, 0.0, {}, nullptr), 1001);
    // No view shows the layout: the raster of 1000 asks nothing and adds none.
    EXPECT_TRUE(hp->createRasterPoints(QRectF(0, 0, 999, 0), 1.0));
    EXPECT_EQ(asked, 0);
    EXPECT_FALSE(hp->createRasterPoints(QRectF(0, 0, 1000, 0), 1.0));
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(heightPoints().size(), 1);
}

TEST(PropHPRaster, WorkedExampleGivesNinePointsInOrder)
{
    QList<cv::Mat_<double>> positions;
    EXPECT_EQ(PropHP::rasterPositions(QRectF(0, 0, 10, 10), 5.0, 0.0, {}, &positions), 9);
    // The anchor is (0, 10) and u runs in the outer loop, so x changes slowest. For u = 0 the kept
    // v are -10, -5 and 0, which give y = 0, 5 and 10.
    const double expected[9][2] = {{0, 0}, {0, 5}, {0, 10}, {5, 0}, {5, 5}, {5, 10}, {10, 0}, {10, 5}, {10, 10}};
    ASSERT_EQ(positions.size(), 9);
    for (int i = 0; i < 9; ++i) {
        EXPECT_EQ(positions[i](0), expected[i][0]) << i;
        EXPECT_EQ(positions[i](1), expected[i][1]) << i;
        EXPECT_EQ(positions[i](2), 0.0);
        EXPECT_EQ(positions[i](3), 1.0);
    }
    // A rectangle of no size is its anchor.
    EXPECT_EQ(PropHP::rasterPositions(QRectF(3, 4, 0, 0), 5.0, 0.0, {}, &positions), 1);
}

TEST(PropHPRaster, PrunedWalkEqualsTheFullWalk)
{
    // Fixed seeds make a failing case repeatable, and the trace names the seed.
    for (std::uint32_t seed = 1; seed <= 12; ++seed) {
        SCOPED_TRACE(seed);
        setRandomSeed(seed);
        // Sizes may be negative, so the normalising of the rectangle is tested too.
        const QRectF rect(randomInt(-500, 500) / 10.0, randomInt(-500, 500) / 10.0, randomInt(-300, 300) / 10.0,
                          randomInt(-300, 300) / 10.0);
        const double step = randomInt(5, 60) / 10.0;
        const double angle = randomInt(-628, 628) / 100.0;
        cv::Mat_<double> origin;
        // Even seeds pass an origin, which may lie outside the rectangle; odd seeds leave it empty
        // and use the corner.
        if (seed % 2 == 0) {
            origin = (cv::Mat_<double>(4, 1) << randomInt(-500, 500) / 10.0, randomInt(-500, 500) / 10.0, 0, 1);
        }
        QList<cv::Mat_<double>> pruned;
        const qint64 count = PropHP::rasterPositions(rect, step, angle, origin, &pruned);
        const QList<cv::Mat_<double>> full = fullWalk(rect, step, angle, origin);
        ASSERT_EQ(count, full.size());
        ASSERT_EQ(pruned.size(), full.size());
        for (int i = 0; i < full.size(); ++i) {
            // Compared exactly: leaving out grid positions must not change the running sums that
            // lead to the kept ones.
            EXPECT_EQ(pruned[i](0), full[i](0)) << i;
            EXPECT_EQ(pruned[i](1), full[i](1)) << i;
        }
    }
}

TEST(PropHPRaster, RotatedRasterEqualsNumpy)
{
    const QRectF rect(1.3, -2.7, 23.1, 17.9);
    const double step = 1.7;
    const double angle = 0.3;
    // Two rows are enough for an origin, as z is not needed.
    const cv::Mat_<double> origin = (cv::Mat_<double>(2, 1) << 3.05, 4.15);
    QList<cv::Mat_<double>> positions;
    PropHP::rasterPositions(rect, step, angle, origin, &positions);
    // The script repeats the constants above as literals, so both places have to change together.
    // indexing='ij' lets u vary slowest, and the mask flattens row by row, which is the order
    // rasterPositions uses.
    const QString out = python(QStringLiteral(
        "import numpy as np\n"
        "x,y,w,h,s,a,ox,oy=1.3,-2.7,23.1,17.9,1.7,0.3,3.05,4.15\n"
        "F=np.ceil(max(w,h)*np.sqrt(2)/s)*s\n"
        "vals=[]\n"
        "u=-F\n"
        "while u<=F:\n"
        "  vals.append(u); u+=s\n"
        "U,V=np.meshgrid(vals,vals,indexing='ij')\n"
        "qx=ox+np.cos(a)*U-np.sin(a)*V\n"
        "qy=oy+np.sin(a)*U+np.cos(a)*V\n"
        "k=(qx>=x)&(qx<=x+w)&(qy>=y)&(qy<=y+h)\n"
        "print(int(k.sum()))\n"
        "print(' '.join('%.9f %.9f'%(p,q) for p,q in zip(qx[k],qy[k])))"));
    const QStringList lines = out.split('\n');
    // Two lines are expected, the count and the coordinates. Error output would be appended to the
    // text and appears in the message if this fails.
    ASSERT_EQ(lines.size(), 2) << out.toStdString();
    ASSERT_EQ(lines[0].toInt(), positions.size());
    const QStringList values = lines[1].split(' ');
    ASSERT_EQ(values.size(), 2 * positions.size());
    for (int i = 0; i < positions.size(); ++i) {
        // The script prints nine decimals, so the tolerance stays just above that rounding.
        EXPECT_NEAR(positions[i](0), values[2 * i].toDouble(), 1e-8) << i;
        EXPECT_NEAR(positions[i](1), values[2 * i + 1].toDouble(), 1e-8) << i;
    }
}

// --- Heights from a layout window ------------------------------------------------

struct PropHPElevation : viewtest::LayoutWindow {
    static constexpr double kRes = LayoutWindow::kRes;

    void SetUp() override
    {
        LayoutWindow::SetUp();
        openLayout("elevation", 256, CV_64F, cv::Scalar::all(kNoData));
        // The window is returned for whatever path is asked. It is read through this at the time
        // of each call, so the lookup must not outlive the fixture.
        PropHP::setWindowLookup([this](const QString &) { return window; });
    }
    void TearDown() override
    {
        PropHP::setWindowLookup({});
        LayoutWindow::TearDown();
    }
    // A point at the centre of pixel (x, y) at height z, in the layout of base.
    std::shared_ptr<ElementHeightPoint> at(double x, double y, double z = 7.0, double area = 0.0)
    {
        auto point = heightPoint(1);
        point->setLivesProjM(cv::Mat_<double>::eye(4, 4));
        // The half pixel puts the point in the middle of its cell, so dividing by kRes and
        // rounding down gives x and y back despite small errors.
        point->setPoint3d((cv::Mat_<double>(4, 1) << (x + 0.5) * kRes, (y + 0.5) * kRes, z, 1.0));
        point->setInterpolationArea(area);
        return point;
    }
};

TEST_F(PropHPElevation, OwnPixelMeanNearestAndNothing)
{
    // Holes: NaN and no-data cells in a checker of valid heights x + y / 100,
    // and an empty block around (35, 35).
    const auto height = [](int x, int y) -> double {
        // The block reaches seven cells to each side of (35, 35), which is too far for the search
        // for a nearest height.
        if (x >= 28 && x <= 42 && y >= 28 && y <= 42) {
            return kNoData;
        }
        if ((x * 7 + y * 3) % 5 == 0) {
            return kNoData;
        }
        if ((x + y) % 7 == 0) {
            return kNaN;
        }
        return x + y / 100.0;
    };
    fillSheet(height);

    auto own = at(10, 12);
    // Its own pixel is a hole too, as 14*7 + 9*3 = 125. Of the 25 cells five are no-data and two
    // are NaN, so the mean is over the other 18.
    auto mean = at(14, 9, 7.0, 0.25); // 5 x 5 pixels
    auto nearest = at(20, 20);        // 20*7 + 20*3 = 200: a hole
    ASSERT_EQ(height(20, 20), kNoData);
    auto nothing = at(35, 35, 7.0);
    QList<std::shared_ptr<Element>> points{own, mean, nearest, nothing};
    ASSERT_TRUE(PropHP::updateElevation(QStringLiteral("site.kvo"), points));
    // Without removeFailed the point that got no height stays in the list, and the call still
    // succeeds.
    ASSERT_EQ(points.size(), 4);

    EXPECT_EQ(own->getInterpolation(), ElementHeightPoint::INTERPOLATION_NONE);
    EXPECT_DOUBLE_EQ(own->getPoint3d()(2), height(10, 12));

    EXPECT_EQ(mean->getInterpolation(), ElementHeightPoint::INTERPOLATION_MEAN);
    QStringList window;
    for (int y = 7; y <= 11; ++y) {
        for (int x = 12; x <= 16; ++x) {
            const double v = height(x, y);
            // Seventeen significant digits carry a double through text without loss; both kinds of
            // hole become nan, which nanmean leaves out.
            window << (v == kNoData || std::isnan(v) ? QStringLiteral("nan") : QString::number(v, 'g', 17));
        }
    }
    const QString numpyMean =
        python(QStringLiteral("import numpy,sys; print('%.12f' % numpy.nanmean([float(v) for v in sys.argv[1:]]))"),
               window);
    EXPECT_NEAR(mean->getPoint3d()(2), numpyMean.toDouble(), 1e-9) << numpyMean.toStdString();

    EXPECT_EQ(nearest->getInterpolation(), ElementHeightPoint::INTERPOLATION_NEAREST);
    // The nearest valid cells of (20, 20) lie one pixel away; the first one
    // visited wins.
    const double z = nearest->getPoint3d()(2);
    EXPECT_TRUE(z == height(20, 19) || z == height(19, 20) || z == height(21, 20) || z == height(20, 21)) << z;

    EXPECT_EQ(nothing->getInterpolation(), ElementHeightPoint::INTERPOLATION_INVALID);
    // A failed lookup marks the point invalid but keeps its old position, including the z of 7.
    EXPECT_EQ(nothing->getPoint3d()(2), 7.0);
    EXPECT_EQ(nothing->getPoint3d()(0), 35.5 * kRes);

    // With removeFailed only the point without height leaves the list.
    QList<std::shared_ptr<Element>> again{at(10, 12), at(35, 35)};
    EXPECT_TRUE(PropHP::updateElevation(QStringLiteral("site.kvo"), again, true));
    EXPECT_EQ(again.size(), 1);
    QList<std::shared_ptr<Element>> none{at(35, 35)};
    // When the last point is removed nothing is left to work on, and the result is false.
    EXPECT_FALSE(PropHP::updateElevation(QStringLiteral("site.kvo"), none, true));
    EXPECT_TRUE(none.isEmpty());
}

TEST_F(PropHPElevation, NoViewGivesFalseAndChangesNothing)
{
    // The sheet is full of valid heights, so the false results below can only come from the
    // missing window.
    fillSheet([](int, int) { return 1.0; });
    PropHP::setWindowLookup([](const QString &) { return nullptr; });
    auto point = at(5, 5, 3.0);
    QList<std::shared_ptr<Element>> points{point};
    EXPECT_FALSE(PropHP::updateElevation(QStringLiteral("site.kvo"), points));
    EXPECT_FALSE(PropHP::updateElevationNormal(QStringLiteral("site.kvo"), points));
    EXPECT_EQ(point->getPoint3d()(2), 3.0);
    EXPECT_EQ(point->getInterpolation(), ElementHeightPoint::INTERPOLATION_INVALID);
    QList<std::shared_ptr<Element>> empty;
    // The window is back, so this time the empty list alone is the reason for false.
    PropHP::setWindowLookup([this](const QString &) { return window; });
    EXPECT_FALSE(PropHP::updateElevation(QStringLiteral("site.kvo"), empty));
}

TEST_F(PropHPElevation, AlongTheNormalMeetsATiltedPlane)
{
    // z = 0.3 x - 0.2 y + 1 (metres), sampled at pixel centres.
    const auto plane = [](double x, double y) { return 0.3 * x - 0.2 * y + 1.0; };
    fillSheet([&](int x, int y) { return plane((x + 0.5) * kRes, (y + 0.5) * kRes); });
    // Starts above and below the plane, with directions that are not of unit length, so t is a
    // factor of the normal and not a distance.
    const struct {
        double x, y, z, nx, ny, nz;
    } rays[] = {
        {0.6, 0.7, 3.0, 0.3, 0.2, -1.0},
        {1.2, 1.5, -1.0, -0.1, 0.05, 1.0},
        {0.5, 1.9, 2.0, 0.4, -0.4, -0.8},
    };
    for (const auto &ray : rays) {
        auto point = at(0, 0);
        point->setPoint3d((cv::Mat_<double>(4, 1) << ray.x, ray.y, ray.z, 1.0));
        // The fourth entry is 0 because this is a direction, which a shift must not move.
        point->setNormal((cv::Mat_<double>(4, 1) << ray.nx, ray.ny, ray.nz, 0.0));
        QList<std::shared_ptr<Element>> points{point};
        ASSERT_TRUE(PropHP::updateElevationNormal(QStringLiteral("site.kvo"), points));
        // Analytic: X + t N on the plane.
        const double t = (plane(ray.x, ray.y) - ray.z) / (ray.nz - 0.3 * ray.nx + 0.2 * ray.ny);
        const cv::Mat_<double> expected =
            (cv::Mat_<double>(3, 1) << ray.x + t * ray.nx, ray.y + t * ray.ny, ray.z + t * ray.nz);
        const cv::Mat_<double> got = point->getPoint3d().rowRange(0, 3);
        // The sheet holds one height per pixel, so the hit is only expected to within a third of a
        // pixel.
        EXPECT_LE(cv::norm(got - expected), kRes / 3) << ray.x << " " << ray.y;
        EXPECT_NE(point->getInterpolation(), ElementHeightPoint::INTERPOLATION_INVALID);
    }
}

TEST_F(PropHPElevation, RasterOnTheLayoutAddsThePointsWithHeights)
{
    // Heights on the pixels left of x = 20 only.
    const auto height = [](int x, int y) { return x < 20 ? 2.0 + x * 0.01 + y : kNoData; };
    fillSheet(height);
    auto shownPoint = at(1, 1);
    base->addChild(shownPoint);
    model.updateElement(shownPoint, false);
    PropHP page;
    // The page stands alone without a dock; showing it a point of the layout tells it where the
    // raster belongs.
    page.updateView(shownPoint);

    // 0.25 m steps over x 0.1 .. 2.4: pixels up to 19 have their own height,
    // up to 24 the nearest (pixel 19 of the row), the others none.
    ASSERT_TRUE(page.createRasterPoints(QRectF(0.1, 0.1, 2.3, 1.0), 0.25));
    QList<std::shared_ptr<ElementHeightPoint>> made;
    for (const auto &e : model.getElementsOfType(qvdefs::TYPE_HEIGHTPOINT)) {
        if (e != shownPoint) {
            made << std::dynamic_pointer_cast<ElementHeightPoint>(e);
        }
    }
    QList<cv::Mat_<double>> positions;
    PropHP::rasterPositions(QRectF(0.1, 0.1, 2.3, 1.0), 0.25, 0.0, {}, &positions);
    int withHeight = 0;
    for (const auto &p : positions) {
        // Column 24 is the last one for which column 19 is still near enough, so positions beyond
        // it must be missing from the result.
        withHeight += std::floor(p(0) / kRes) <= 24;
    }
    // Both kinds of position have to occur, otherwise the comparison of the counts would prove
    // nothing.
    ASSERT_GT(withHeight, 0);
    ASSERT_LT(withHeight, positions.size());
    ASSERT_EQ(made.size(), withHeight);
    QSet<qint64> numbers;
    for (const auto &p : made) {
        EXPECT_EQ(p->getParent(), base);
        const cv::Mat_<double> q = p->getPoint3d();
        const int x = int(std::floor(q(0) / kRes));
        const int y = int(std::floor(q(1) / kRes));
        if (x < 20) {
            EXPECT_EQ(p->getInterpolation(), ElementHeightPoint::INTERPOLATION_NONE);
            EXPECT_DOUBLE_EQ(q(2), height(x, y));
        } else {
            EXPECT_EQ(p->getInterpolation(), ElementHeightPoint::INTERPOLATION_NEAREST);
            // The nearest height comes from the same row, so only the column is replaced by 19.
            EXPECT_DOUBLE_EQ(q(2), height(19, y));
        }
        numbers.insert(p->getNumber());
    }
    // A set drops duplicates, so equal sizes mean the new points have distinct numbers, and none
    // of them may repeat the number of the shown point.
    EXPECT_EQ(numbers.size(), made.size());
    EXPECT_FALSE(numbers.contains(shownPoint->getNumber()));
}

} // namespace

} // namespace kvt_pages_PropHPTest

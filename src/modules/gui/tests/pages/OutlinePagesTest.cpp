/*
 * Works the property pages of areas, meshes and volumes through their form widgets, and checks the
 * values shown as well as those written back to the element. Apart from the file name check, a
 * test makes an element through the factory, hands it to show(), takes the page from the dock, and
 * then sets widgets or emits their signals in place of the user. Where the filter length matters
 * the element is put on a sheet, whose pixel size ties centimetres to the kernel. Dialogs opened
 * on the way are answered by an object held in scope around the signal.
 */
#include "pages/PropArea.h"
#include "pages/PropMesh.h"
#include "pages/PropVolume.h"

#include "PageTestProject.h"

#include "widgets/QFileTypeSelection.h"
#include "widgets/QMetricDoubleSpinBox.h"
#include "widgets/QMetricLabel.h"

#include "../messages/MessageTestSupport.h"

#include "config/ConfigFileHandler.h"
#include "defs/ExportTypes.h"
#include "defs/Units.h"
#include "elements/ElementBaseSection.h"
#include "elements/product/ElementMesh.h"
#include "util/RandomHelpers.h"

#include "elements/ElementFactory.h"
#include "elements/annotation/ElementArea.h"
#include "elements/product/ElementVolume.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QLabel>
#include <QPushButton>

#include <opencv2/imgproc.hpp>

#include <cmath>

namespace kvt_pages_OutlinePagesTest {

namespace {

class OutlinePagesTest : public kvtest::PageTestProject
{
public:
    // Gives null when the factory's object is not a T, so a type number that does not fit the
    // class shows up as a null pointer.
    template <typename T> std::shared_ptr<T> make(int type)
    {
        return std::dynamic_pointer_cast<T>(ElementFactory::getInstance()->createElement(type));
    }

    // A sheet of the given pixel size holding the element.
    std::shared_ptr<ElementBaseSection> sheetOf(const std::shared_ptr<Element> &child, double pixel)
    {
        auto sheet = make<ElementBaseSection>(qvdefs::TYPE_SECTION);
        sheet->setTileRes(pixel);
        sheet->addChild(child);
        return sheet;
    }

    // Answers the save dialog with name; message boxes are counted and
    // confirmed.
    static std::unique_ptr<kvtest::Answering> answerSave(const QString &name, int &messages)
    {
        // The handler runs after this function has returned, so it holds its own copy of the name.
        // The counter is held by reference and must outlive the returned object.
        return std::make_unique<kvtest::Answering>([name, &messages](QDialog &d) {
            if (auto *dialog = qobject_cast<QFileDialog *>(&d)) {
                dialog->selectFile(name);
                // accept() is protected in QFileDialog, so it is invoked by name through the
                // meta-object.
                QMetaObject::invokeMethod(dialog, "accept");
            } else if (auto *box = qobject_cast<QMessageBox *>(&d)) {
                ++messages;
                box->accept();
            } else {
                // Any other dialog is turned down, since a modal one left open would block the
                // test.
                d.reject();
            }
        });
    }
};

TEST_F(OutlinePagesTest, AreaMeasuresMatchOpenCvOnRandomPolygons)
{
    auto area = make<ElementArea>(qvdefs::TYPE_AREA);
    ASSERT_NE(area, nullptr);
    area->setProjection(1);
    for (std::uint32_t seed = 1; seed <= 6; ++seed) {
        SCOPED_TRACE(seed);
        // Seeded anew in each turn, so a failing polygon can be made again from the seed in the
        // trace.
        setRandomSeed(seed);
        // Star-shaped about the origin, so the outline is simple.
        const int n = randomInt(3, 14);
        std::vector<cv::Point2f> contour;
        for (int i = 0; i < n; ++i) {
            // Corner i stays within the first 0.8 of its own slice of the circle, so the angles
            // strictly increase. With n = 5, corner 2 lies between 144 and 201.6 degrees.
            const double angle = (i + randomInt(0, 80) / 100.0) * 2 * M_PI / n;
            const double radius = randomInt(10, 5000) / 100.0;
            contour.emplace_back(float(radius * std::cos(angle) + 7), float(radius * std::sin(angle) - 3));
        }
        QPolygonF outline;
        // The outline is built from the rounded float corners, so the page and OpenCV measure the
        // same points.
        for (const auto &p : contour) {
            outline << QPointF(p.x, p.y);
        }
        // Repeating the first corner closes the outline: it now has n + 1 points, but the page
        // must still count n corners.
        outline << outline.first();
        area->setPolygon(outline);
        show(area);
        auto *page = qobject_cast<PropArea *>(dock->widget());
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(page->form().sl_area_corners->text(), QString::number(n));
        EXPECT_NEAR(page->form().sb_area->value(), cv::contourArea(contour), 1e-3);
        EXPECT_GT(page->form().sb_area->value(), 0.0);
        EXPECT_NEAR(page->form().sb_contour->value(), cv::arcLength(contour, true), 1e-3);

        // The same corners left open: all of them, no area, the open length.
        outline.removeLast();
        area->setPolygon(outline);
        // The page is not fetched again; the checks below rely on show() using the same page for
        // the same kind of element.
        show(area);
        EXPECT_EQ(page->form().sl_area_corners->text(), QString::number(n));
        EXPECT_EQ(page->form().sb_area->value(), 0.0);
        EXPECT_NEAR(page->form().sb_contour->value(), cv::arcLength(contour, false), 1e-3);
    }
}

TEST_F(OutlinePagesTest, AreaIsShownInTheSquareOfTheGlobalUnit)
{
    auto config = ConfigFileHandler::getInstance();
    // The destructor also runs when a failed ASSERT leaves the test early, so no later test
    // inherits feet or centimetres. It sets meter, not the value found before.
    struct Restore {
        std::shared_ptr<ConfigFileHandler> config;
        ~Restore() { config->setQString(QStringLiteral("GlobalUnit"), QStringLiteral("meter")); }
    } restore{config};
    auto area = make<ElementArea>(qvdefs::TYPE_AREA);
    area->setProjection(1);
    area->setPolygon(QPolygonF({{0, 0}, {2, 0}, {2, 1}, {0, 1}, {0, 0}}));
    config->setQString(QStringLiteral("GlobalUnit"), QStringLiteral("ft"));
    show(area);
    auto *page = qobject_cast<PropArea *>(dock->widget());
    ASSERT_NE(page, nullptr);
    // 2 m^2 in square feet (GNU units: 21.527821).
    const QDoubleSpinBox &shown = *page->form().sb_area;
    // QDoubleSpinBox::value() is not virtual, so through the base reference it gives the number on
    // display. Called on the form's own widget, as below, value() gives square metres.
    EXPECT_NEAR(shown.value(), 21.527821, 0.005);
    EXPECT_EQ(shown.text(), "21.53");
    EXPECT_NEAR(page->form().sb_area->value(), 2.0, 1e-3);
    EXPECT_TRUE(page->form().metriclabel->text().contains(qvdefs::unit2shortQString(qvdefs::UNIT_FEET, 2)))
        << page->form().metriclabel->text().toStdString();
    // Lengths stay lengths: the perimeter of 6 m in feet.
    const QDoubleSpinBox &contour = *page->form().sb_contour;
    // 6 / 0.3048 is about 19.69 feet. Scaling with the square of the unit, as for the area, would
    // give about 64.6.
    EXPECT_NEAR(contour.value(), 6 / 0.3048, 0.01);

    config->setQString(QStringLiteral("GlobalUnit"), QStringLiteral("centimeter"));
    show(area);
    // A square metre has 100 * 100 square centimetres, so 2 become 20000.
    EXPECT_NEAR(shown.value(), 20000.0, 1e-6);
    EXPECT_TRUE(page->form().metriclabel->text().contains(qvdefs::unit2shortQString(qvdefs::UNIT_CENTIMETER, 2)));
}

TEST_F(OutlinePagesTest, AreaShowsOpenCvAreaAndPerimeterAndMakesItsBoundingBox)
{
    auto area = make<ElementArea>(qvdefs::TYPE_AREA);
    ASSERT_NE(area, nullptr);
    area->setProjection(1);
    // A square standing on its corner, with sides of sqrt(2): area 2 and perimeter about 5.657.
    // Its bounding box has area 4, so the two shapes cannot be confused.
    const QPolygonF square({{0, 1}, {1, 0}, {2, 1}, {1, 2}, {0, 1}});
    area->setPolygon(square);
    show(area);
    auto *page = qobject_cast<PropArea *>(dock->widget());
    ASSERT_NE(page, nullptr);
    std::vector<cv::Point2f> contour = {{0, 1}, {1, 0}, {2, 1}, {1, 2}};
    EXPECT_EQ(page->form().sl_area_corners->text(), "4");
    EXPECT_NEAR(page->form().sb_area->value(), cv::contourArea(contour), 1e-3);
    EXPECT_NEAR(page->form().sb_contour->value(), cv::arcLength(contour, true), 1e-3);

    emit page->form().pb_boundingrect->pressed();
    const QPolygonF box = area->getPolygon();
    // The button replaces the outline with the box as a closed polygon: four corners and the first
    // one again.
    ASSERT_EQ(box.size(), 5);
    EXPECT_EQ(box.boundingRect(), QRectF(0, 0, 2, 2));
    EXPECT_EQ(box.first(), box.last());

    // Without points there is nothing to enclose, and the button must leave the list empty rather
    // than make a box of size zero.
    area->setPoints({});
    show(area);
    emit page->form().pb_boundingrect->pressed();
    EXPECT_TRUE(area->getPoints().isEmpty());
}

TEST_F(OutlinePagesTest, MeshFileKeepsOfferedSuffixes)
{
    // The suffix is compared with its case: .DWG is not taken as known and gets .dwg after it,
    // while .x and .ply stay. A name without a suffix gets .dwg too.
    EXPECT_EQ(PropMesh::meshFileName("/p/mesh.DWG"), "/p/mesh.DWG.dwg");
    EXPECT_EQ(PropMesh::meshFileName("/p/mesh.x"), "/p/mesh.x");
    EXPECT_EQ(PropMesh::meshFileName("/p/mesh.ply"), "/p/mesh.ply");
    EXPECT_EQ(PropMesh::meshFileName("/p/mesh"), "/p/mesh.dwg");
}

TEST_F(OutlinePagesTest, MeshFilterKernelAndExportSwitches)
{
    auto mesh = make<ElementMesh>(qvdefs::TYPE_MESH);
    ASSERT_NE(mesh, nullptr);
    // With pixels of 0.01 m the kernel of 21 spans 21 cm, and the filter stands for half of that.
    auto sheet = sheetOf(mesh, 0.01);
    mesh->setKernel(21);
    mesh->setExportType(qvdefs::EXPORT_DWG, false);
    mesh->setExportType(10, true);
    mesh->setExportType(12, true);
    show(mesh);
    auto *page = qobject_cast<PropMesh *>(dock->widget());
    ASSERT_NE(page, nullptr);
    EXPECT_TRUE(page->form().sb_filter->isEnabled());
    // 10.5 cm, shown without decimals.
    EXPECT_EQ(page->form().sb_filter->text(), "11");

    struct Case {
        double cm;
        int kernel;
    };
    // The kernels come out odd, and a filter of 0 gives 1. Twice 7 cm is 14 pixels, which become
    // 17; twice 10 cm is 20 pixels, which become 21.
    for (const Case c : {Case{0, 1}, Case{7, 17}, Case{10, 21}}) {
        page->form().sb_filter->setValue(c.cm);
        // setValue() does not emit editingFinished(), so the test emits it as if the user had left
        // the field.
        emit page->form().sb_filter->editingFinished();
        EXPECT_EQ(mesh->getKernel(), c.kernel) << c.cm;
    }

    // A tick as the user gives it: DWG is written on, OBJ and PLY off.
    QFileTypeSelection *list = page->form().lw_fileselection;
    // Rows follow the order of getTypes(). If DXF were not offered, indexOf() would give -1 and
    // item() null, which the next check catches.
    QListWidgetItem *dxf = list->item(list->getTypes().indexOf(qvdefs::EXPORT_DXF));
    ASSERT_NE(dxf, nullptr);
    // The state is flipped, not set to a fixed value, because setting the state an item already
    // has reports no change and the page would not react.
    dxf->setCheckState(dxf->checkState() == Qt::Checked ? Qt::Unchecked : Qt::Checked);
    EXPECT_TRUE(mesh->isExportType(qvdefs::EXPORT_DWG));
    EXPECT_FALSE(mesh->isExportType(10));
    EXPECT_FALSE(mesh->isExportType(12));
    EXPECT_EQ(mesh->isExportType(qvdefs::EXPORT_DXF), dxf->checkState() == Qt::Checked);

    // On a scan the filter is neither shown nor editable.
    auto onScan = make<ElementMesh>(qvdefs::TYPE_MESH);
    byName.first()->addChild(onScan);
    onScan->setKernel(21);
    show(onScan);
    EXPECT_FALSE(page->form().sb_filter->isEnabled());
    // The kernel is 21 here as well, but the field must show 0 and not a length.
    EXPECT_EQ(page->form().sb_filter->value(), 0.0);
    EXPECT_FALSE(page->form().cb_projection->isEnabled());
}

TEST_F(OutlinePagesTest, VolumeReportNameGetsPdfAndFollowsTheLatin1Rule)
{
    auto volume = make<ElementVolume>(qvdefs::TYPE_VOLUME);
    ASSERT_NE(volume, nullptr);
    auto sheet = sheetOf(volume, 0.01);
    show(volume);
    auto *page = qobject_cast<PropVolume *>(dock->widget());
    ASSERT_NE(page, nullptr);

    int messages = 0;
    {
        auto answer = answerSave(dir + "/report", messages);
        emit page->form().pb_file->pressed();
    }
    // The typed name has no suffix, so .pdf is added. The element itself takes the bare file name
    // as its name.
    EXPECT_EQ(volume->getOutputFile(), dir + "/report.pdf");
    EXPECT_EQ(volume->getName(), "report");
    EXPECT_EQ(page->form().le_file->text(), dir + "/report.pdf");
    EXPECT_EQ(messages, 0);
    {
        auto answer = answerSave(dir + QString::fromUtf8("/\xd0\xbe\xd1\x82\xd1\x87\xd1\x91\xd1\x82"), messages);
        emit page->form().pb_file->pressed();
    }
    // The refused name brings up one message box and leaves the output file and the element's name
    // from the first save untouched.
    EXPECT_EQ(messages, 1);
    EXPECT_EQ(volume->getOutputFile(), dir + "/report.pdf");
    EXPECT_EQ(volume->getName(), "report");

    page->form().sb_filter->setValue(7);
    emit page->form().sb_filter->editingFinished();
    // The same step as on the mesh page: 7 cm at 1 cm per pixel gives a kernel of 17.
    EXPECT_EQ(volume->getKernel(), 17);
}

TEST_F(OutlinePagesTest, VolumeNotComputedAndMethodOutsideLevelledViews)
{
    auto volume = make<ElementVolume>(qvdefs::TYPE_VOLUME);
    ASSERT_NE(volume, nullptr);
    volume->setVolume(ElementVolume::NOT_COMPUTED);
    volume->setProjection(16);
    // Method 1 is set on purpose together with a projection that does not allow it: showing the
    // page must put the element back to method 0 and lock the choice.
    volume->setMethod(1);
    show(volume);
    auto *page = qobject_cast<PropVolume *>(dock->widget());
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->form().sb_volume->text(), "not computed");
    EXPECT_EQ(volume->getMethod(), 0);
    EXPECT_FALSE(page->form().cb_vmethod->isEnabled());

    volume->setProjection(1);
    volume->setVolume(12.5);
    show(volume);
    EXPECT_NE(page->form().sb_volume->text(), "not computed");
    // The box stands at 0 after the reset, so index 1 is a real change and is signalled. The index
    // is also the method number, and method 1 opens the field for the plane's height.
    page->form().cb_vmethod->setCurrentIndex(1);
    EXPECT_EQ(volume->getMethod(), 1);
    EXPECT_TRUE(page->form().sp_vplaneZ->isEnabled());
}

} // namespace

} // namespace kvt_pages_OutlinePagesTest

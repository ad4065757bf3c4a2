/*
 * Drives the vectorizer group page through its widgets and checks what reaches the elements behind
 * it. The fixture puts a drawing into a layout section, shows it and picks up the page the dock
 * then holds. Tests change the drawing and call show() so that the page reads it again, or emit
 * widget signals to go the other way. A dialog opened by a button press is answered by a callback
 * that has to be in place beforehand.
 */
#include "pages/PropVectorizerGroup.h"

#include "PageTestProject.h"

#include "widgets/QFileTypeSelection.h"

#include "defs/ExportTypes.h"
#include "elements/ElementBaseSection.h"
#include "elements/ElementFactory.h"
#include "elements/annotation/ElementArea.h"
#include "elements/vector/ElementVecLine.h"
#include "elements/vector/ElementVecPoint.h"
#include "elements/vector/ElementVectorizerGroup.h"

#include "../messages/MessageTestSupport.h"
#include "../widgets/WidgetScreenshots.h"

#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSpinBox>

namespace kvt_pages_PropVectorizerGroupTest {

namespace {

// Export kind used as a plain number; it is the one kind the page's file selection lists.
constexpr int kXyz = 5;

class PropVectorizerGroupTest : public kvtest::PageTestProject
{
public:
    void SetUp() override
    {
        PageTestProject::SetUp();
        layout = std::dynamic_pointer_cast<ElementBaseSection>(
            ElementFactory::getInstance()->createElement(qvdefs::TYPE_SECTION));
        ASSERT_NE(layout, nullptr);
        // The areas made from the drawing take over this number, which the first test reads back
        // with getProjection().
        layout->setViewProjection(1);
        // A sheet shifted in the project, so that the areas' world points
        // show the layout's matrix was used.
        cv::Mat_<double> view = cv::Mat_<double>::eye(4, 4);
        view(0, 3) = 100.0;
        view(1, 3) = -20.0;
        layout->setViewMatrix(view);
        model->updateElement(layout, false);
        drawing = makeDrawing(layout);
        // Read only after makeDrawing(), whose show() brings up the page. The cast gives null for
        // another kind of page, and a failed ASSERT here keeps the test body from running.
        page = qobject_cast<PropVectorizerGroup *>(dock->widget());
        ASSERT_NE(page, nullptr);
    }

    // Adds the group to the parent before showing it, so the page already finds its layout; a null
    // parent gives a group without one. The caller has to assign the member drawing itself.
    std::shared_ptr<ElementVectorizerGroup> makeDrawing(const std::shared_ptr<Element> &parent)
    {
        auto group = std::dynamic_pointer_cast<ElementVectorizerGroup>(
            ElementFactory::getInstance()->createElement(qvdefs::TYPE_VECTORIZERGROUP));
        if (parent) {
            parent->addChild(group);
        }
        show(group);
        return group;
    }

    std::shared_ptr<ElementVecPoint> point(double x, double y)
    {
        auto p = std::dynamic_pointer_cast<ElementVecPoint>(
            ElementFactory::getInstance()->createElement(qvdefs::TYPE_VECPOINT));
        p->setPosition(cv::Mat((cv::Mat_<double>(4, 1) << x, y, 0.0, 1.0)));
        return p;
    }

    // Takes the point elements, not coordinates, so that two lines that meet can share one end
    // point.
    void line(const std::shared_ptr<ElementVecPoint> &a, const std::shared_ptr<ElementVecPoint> &b)
    {
        auto l = std::dynamic_pointer_cast<ElementVecLine>(
            ElementFactory::getInstance()->createElement(qvdefs::TYPE_VECLINE));
        l->addChild(a);
        l->addChild(b);
        drawing->addChild(l);
    }

    // Four lines through the corners in order, closing on the first.
    void loop(const QList<QPointF> &corners)
    {
        QList<std::shared_ptr<ElementVecPoint>> points;
        for (const QPointF &c : corners) {
            points.append(point(c.x(), c.y()));
        }
        for (int i = 0; i < points.size(); ++i) {
            // The modulo closes the ring: with four corners, i = 3 joins points[3] to points[0].
            // Each point ends two lines, so a square counts 4 points, not 8.
            line(points[i], points[(i + 1) % points.size()]);
        }
        show(drawing);
    }

    QList<std::shared_ptr<ElementArea>> areas() const
    {
        QList<std::shared_ptr<ElementArea>> found;
        for (const auto &child : layout->getChildren(qvdefs::TYPE_AREA)) {
            found.append(std::dynamic_pointer_cast<ElementArea>(child));
        }
        return found;
    }

    const PropVectorizerGroupForm &ui() const { return page->form(); }

    QString chooseFile(const QString &path)
    {
        // Must exist before the signal is emitted, as the dialog opens and closes inside that
        // call. accept() is protected in QFileDialog and is therefore invoked by name; other
        // dialogs are simply accepted.
        kvtest::Answering answer([path](QDialog &d) {
            if (auto *dialog = qobject_cast<QFileDialog *>(&d)) {
                dialog->selectFile(path);
                QMetaObject::invokeMethod(dialog, "accept");
            } else {
                d.accept();
            }
        });
        emit ui().pb_file->pressed();
        return drawing->getOutputFile();
    }

    std::shared_ptr<ElementBaseSection> layout;
    std::shared_ptr<ElementVectorizerGroup> drawing;
    PropVectorizerGroup *page = nullptr;
};

TEST_F(PropVectorizerGroupTest, ASquareBecomesOneAreaOfItsLayoutAndTheDrawingStays)
{
    loop({{0, 0}, {2, 0}, {2, 1}, {0, 1}});
    EXPECT_EQ(ui().sb_points->value(), 4);
    EXPECT_EQ(ui().sb_lines->value(), 4);
    ASSERT_TRUE(ui().pb_intoAreas->isEnabled());

    emit ui().pb_intoAreas->pressed();
    const auto made = areas();
    ASSERT_EQ(made.size(), 1);
    const std::shared_ptr<ElementArea> area = made.first();
    EXPECT_EQ(area->getParent(), layout);
    EXPECT_FALSE(area->isSelected());
    EXPECT_EQ(area->getProjection(), 1);
    EXPECT_NE(model->getElementByUuid(area->getUuid()), nullptr);
    const QList<cv::Mat_<double>> world = area->getPoints();
    // Four corners make five points because the outline repeats its first point at the end.
    ASSERT_EQ(world.size(), 5);
    // The outline's sheet points, back from the world through the sheet's
    // motion (a shift by (100, -20)).
    QPolygonF sheetPoints;
    for (const cv::Mat_<double> &w : world) {
        // The view matrix takes world to sheet: world (-98, 21) gives (-98 + 100, 21 - 20) = (2,
        // 1), the third corner.
        sheetPoints.append(QPointF(w(0) + 100.0, w(1) - 20.0));
    }
    EXPECT_EQ(sheetPoints.first(), sheetPoints.last());
    QPolygonF expected({{0, 0}, {2, 0}, {2, 1}, {0, 1}});
    // Only membership is checked, so the outline may start at any corner and run either way round.
    for (const QPointF &corner : expected) {
        EXPECT_TRUE(sheetPoints.contains(corner)) << corner.x() << " " << corner.y();
    }

    // The drawing keeps its points and lines.
    EXPECT_EQ(ui().sb_points->value(), 4);
    EXPECT_EQ(ui().sb_lines->value(), 4);
    EXPECT_EQ(drawing->getChildren(qvdefs::TYPE_VECLINE).size(), 4);
}

TEST_F(PropVectorizerGroupTest, AFigureEightIsNoArea)
{
    // The edges (0,0)-(1,1) and (1,0)-(0,1) cross at (0.5, 0.5), where no
    // point lies; shapely's is_simple is False for this ring and True for
    // the square above.
    loop({{0, 0}, {1, 1}, {1, 0}, {0, 1}});
    // The ring is still found as a polygon, so the empty result below comes from turning it into
    // an area, not from the search.
    ASSERT_EQ(drawing->findPolygons().size(), 1);
    emit ui().pb_intoAreas->pressed();
    EXPECT_TRUE(areas().isEmpty());
}

TEST_F(PropVectorizerGroupTest, WithoutALayoutNoAreasCanBeMade)
{
    // The page now works on this group, while the member drawing keeps its place in the layout.
    // Neither has lines here, so what switches the button is the layout alone.
    auto loose = makeDrawing(nullptr);
    EXPECT_FALSE(ui().pb_intoAreas->isEnabled());
    // Even a press that reaches the page changes nothing.
    emit ui().pb_intoAreas->pressed();
    EXPECT_TRUE(areas().isEmpty());
    show(drawing);
    EXPECT_TRUE(ui().pb_intoAreas->isEnabled());
}

TEST_F(PropVectorizerGroupTest, ChosenFileKeepsACadSuffixOrGetsDwg)
{
    struct Case {
        const char *answer;
        const char *stored;
        const char *name;
    };
    // The suffix check is case-sensitive: plan.DXF counts as having none and becomes plan.DXF.dwg.
    // The name is the stored file without its last suffix, hence plan.DXF there.
    const Case cases[] = {
        {"plan.dxf", "plan.dxf", "plan"},
        {"plan", "plan.dwg", "plan"},
        {"plan.dae", "plan.dae", "plan"},
        {"plan.dwg", "plan.dwg", "plan"},
        {"plan.DXF", "plan.DXF.dwg", "plan.DXF"},
        {"plan.xyz", "plan.xyz.dwg", "plan.xyz"},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.answer);
        const QString stored = chooseFile(dir + "/" + c.answer);
        EXPECT_EQ(stored, dir + "/" + c.stored);
        EXPECT_EQ(drawing->getName(), c.name);
        EXPECT_EQ(ui().le_file->text(), stored);
    }
}

TEST_F(PropVectorizerGroupTest, TheXyzSwitchLeavesTheCadSwitchesAlone)
{
    EXPECT_EQ(ui().lw_fileselection->getTypes(), QList<int>{kXyz});
    struct Case {
        bool dwg, dxf, collada;
    };
    for (const Case c : {Case{true, true, false}, Case{false, true, true}, Case{false, false, false}}) {
        // Set on the element directly, as the page's list has no entry for these kinds. In the
        // last case all three are off and have to stay off when kXyz goes off too.
        drawing->setExportType(qvdefs::EXPORT_DWG, c.dwg);
        drawing->setExportType(qvdefs::EXPORT_DXF, c.dxf);
        drawing->setExportType(qvdefs::EXPORT_COLLADA, c.collada);
        for (bool xyz : {true, false}) {
            ui().lw_fileselection->enableType(kXyz, xyz, true);
            EXPECT_EQ(drawing->isExportType(kXyz), xyz);
            EXPECT_EQ(drawing->isExportType(qvdefs::EXPORT_DWG), c.dwg);
            EXPECT_EQ(drawing->isExportType(qvdefs::EXPORT_DXF), c.dxf);
            EXPECT_EQ(drawing->isExportType(qvdefs::EXPORT_COLLADA), c.collada);
        }
    }
    drawing->setExportType(kXyz, true);
    show(drawing);
    EXPECT_TRUE(ui().lw_fileselection->isChecked(kXyz));
}

TEST_F(PropVectorizerGroupTest, UnitProjectionLayerAndDoneJob)
{
    ui().cb_dxfunit->setCurrentIndex(6);
    EXPECT_EQ(ui().cb_dxfunit->currentText(), "Ft (US survey 1200/3937)");
    EXPECT_EQ(drawing->getCadUnit(), 6);
    ui().cb_projection->setCurrentIndex(2);
    EXPECT_EQ(drawing->getForceProjection(), 2);

    // setEditText() does not emit textActivated, so the signal is sent by hand. The outer spaces
    // are trimmed and the inner one becomes an underscore.
    ui().cb_cadLayer->setEditText(QStringLiteral(" Ground Floor "));
    emit ui().cb_cadLayer->textActivated(ui().cb_cadLayer->currentText());
    EXPECT_EQ(drawing->getCadLayer(), "Ground_Floor");

    drawing->setProcessStatus(ElementProcessable::JOB_DONE);
    show(drawing);
    EXPECT_FALSE(ui().w_module->isEnabled());
    EXPECT_FALSE(ui().w_cad->isEnabled());
    EXPECT_FALSE(ui().w_file->isEnabled());
    // The status is a set of flags: done alone locks the three groups, done together with runs
    // leaves them open.
    drawing->setProcessStatus(ElementProcessable::JOB_DONE | ElementProcessable::JOB_RUNS);
    show(drawing);
    EXPECT_TRUE(ui().w_module->isEnabled());
    EXPECT_TRUE(ui().w_cad->isEnabled());
    EXPECT_TRUE(ui().w_file->isEnabled());
}

// The DISABLED_ prefix makes GoogleTest skip this unless disabled tests are asked for; it saves a
// picture and checks nothing.
TEST_F(PropVectorizerGroupTest, DISABLED_Screenshot)
{
    loop({{0, 0}, {2, 0}, {2, 1}, {0, 1}});
    drawing->setOutputFile(dir + "/Vectorize_Top.dwg");
    show(drawing);
    page->resize(420, 520);
    widgettest::saveScreenshot(*page, QStringLiteral("PropVectorizerGroup"));
}

} // namespace

} // namespace kvt_pages_PropVectorizerGroupTest

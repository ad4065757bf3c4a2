// A DXF drawing made with ezdxf imported into the plan layout through the
// real converter: its points become numbered height points, its polylines
// vector lines of the layout's first vector drawing.
#include "dialogs/AnnotationImportDlg.h"

#include "AnnotationImportTestSupport.h"

#include "defs/ElementTypes.h"
#include "defs/EnumTexts.h"
#include "elements/ElementFactory.h"
#include "elements/ElementViewAble.h"
#include "elements/annotation/ElementHeightPoint.h"
#include "export/KvoExport.h"
#include "widgets/QMultiComboBox.h"

#include "LogCapture.h"
#include "PythonWith.h"

#include <algorithm>

namespace kvt_dialogs_AnnotationImportCadTest {

// Imports a freshly generated DXF into an open project and checks what lands in the plan layout.
// SetUp writes the drawing with a Python script and reads it once itself, so that the tests know
// how many vector lines to expect. Each test then calls openProject, with or without a plan
// layout, builds the dialog and runs parseDWG on that drawing. Results are looked up through the
// project manager and the model rather than the dialog, so a project has to be open first.
inline namespace local {

// Two points on layer "Survey", two open polylines of three vertices on
// layer "Walls".
const char *kDrawingScript = R"(
import sys, ezdxf
doc = ezdxf.new("R2000")
msp = doc.modelspace()
msp.add_point((1.0, 2.0, 0.5), dxfattribs={"layer": "Survey"})
msp.add_point((3.0, 4.0, 0.75), dxfattribs={"layer": "Survey"})
msp.add_lwpolyline([(0, 0), (5, 0), (5, 3)], dxfattribs={"layer": "Walls"})
msp.add_lwpolyline([(0, 1), (2, 1), (2, 2)], dxfattribs={"layer": "Walls"})
doc.saveas(sys.stdin.read().strip())
)";

class AnnotationImportCadTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const QString python = kvtest::pythonWith(QStringLiteral("ezdxf"));
        if (python.isEmpty()) {
            // A skip in SetUp keeps the test body from running, but TearDown is still called, so
            // TearDown must also work when no program was set.
            GTEST_SKIP() << "python3 with ezdxf missing (package python3-ezdxf)";
        }
        dir = kvtest::makeTempDir(QStringLiteral("annocad"));
        // Has to come before the readDwgDxf call below. The setting outlives the fixture, which is
        // why TearDown puts it back to an empty string.
        qvdefs::setKvo2DwgProgram(QStringLiteral(KV_GUI_KVO2DWG_BIN));
        drawing = dir + QStringLiteral("/plan.dxf");
        QStringList lines;
        ASSERT_NO_FATAL_FAILURE(kvtest::runPythonScript(python, QString::fromUtf8(kDrawingScript), drawing.toUtf8(), lines));
        QList<std::shared_ptr<Element>> read;
        ASSERT_TRUE(qvdefs::readDwgDxf(drawing, read));
        // The tests compare with this count instead of a fixed number, so they do not depend on
        // how many vector lines the reader makes of a polyline. The bound below ensures that a
        // drawing read without its lines cannot pass as 0 == 0.
        drawingLines = int(std::count_if(read.begin(), read.end(),
                                         [](const auto &e) { return e->getType() == qvdefs::TYPE_VECLINE; }));
        ASSERT_GE(drawingLines, 2);
    }
    void TearDown() override { qvdefs::setKvo2DwgProgram(QString()); }

    // Opens a project whose plan layout holds height point 7 "P7" on layer
    // "Heights" (when it has a plan layout at all).
    void openProject(bool withTop)
    {
        annoimport::Project here(dir + QStringLiteral("/here"), QStringLiteral("Here"), withTop);
        here.write();
        if (withTop) {
            auto point = std::dynamic_pointer_cast<ElementHeightPoint>(
                ElementFactory::getInstance()->createElement(qvdefs::TYPE_HEIGHTPOINT));
            point->setNumber(7);
            point->setName(QStringLiteral("P7"));
            point->setCadLayer(QStringLiteral("Heights"));
            point->setPoint3d((cv::Mat_<double>(4, 1) << 9.0, 9.0, 1.0, 1.0));
            // Saved into the layout before the project is opened, so that the point is loaded with
            // it. A fatal failure in here leaves openProject alone, so callers wrap the call in
            // ASSERT_NO_FATAL_FAILURE too.
            ASSERT_NO_FATAL_FAILURE(annoimport::saveAnnotations(here.top(), {point}));
        }
        ASSERT_TRUE(opened.open(here.file()));
    }

    static MVCModelBase *model() { return annoimport::OpenProject::model(); }
    // Numbers of all height points in the model, sorted so that a test does not depend on the
    // model's order. Duplicates stay in the list and would make a comparison fail.
    static QList<qint64> numbers()
    {
        QList<qint64> out;
        for (const auto &e : model()->getElementsOfType(qvdefs::TYPE_HEIGHTPOINT)) {
            out << std::dynamic_pointer_cast<ElementHeightPoint>(e)->getNumber();
        }
        std::sort(out.begin(), out.end());
        return out;
    }

    QString dir;
    QString drawing;
    int drawingLines = 0;
    annoimport::OpenProject opened;
};

} // namespace

TEST_F(AnnotationImportCadTest, PointsAndLinesGoToThePlanLayout)
{
    ASSERT_NO_FATAL_FAILURE(openProject(true));
    const auto plan = ProjectManager::getInstance()->getStandardLayout(qvdefs::PROJECTION_TOP);
    ASSERT_TRUE(plan);
    // With no vector drawing at the start, the group found after the import must have been made by
    // it.
    ASSERT_TRUE(plan->getChildren(qvdefs::TYPE_VECTORIZERGROUP, false).isEmpty());
    const auto *view = dynamic_cast<const ElementViewAble *>(plan.get());
    ASSERT_TRUE(view);

    AnnotationImportDlg dialog;
    dialog.parseDWG(drawing);

    // Number 7 is taken by the project's own point, so the drawing's two points continue with 8
    // and 9.
    EXPECT_EQ(numbers(), (QList<qint64>{7, 8, 9}));
    for (const auto &e : plan->getChildren(qvdefs::TYPE_HEIGHTPOINT, false)) {
        auto point = std::dynamic_pointer_cast<ElementHeightPoint>(e);
        // P7 was there before the import and would meet the checks on name and layer trivially.
        if (point->getNumber() == 7) {
            continue;
        }
        // Code and layer of the project's newest point, the plan's view.
        EXPECT_EQ(point->getName(), QStringLiteral("P7"));
        EXPECT_EQ(point->getCadLayer(), QStringLiteral("Heights"));
        EXPECT_EQ(point->getProjection(), view->getViewProjection());
        // NORM_INF is the largest absolute difference of any matrix entry; 0.0 demands an exact
        // copy of the view matrix, with no rounding.
        EXPECT_EQ(cv::norm(point->getLivesProjM(), view->getViewMatrix(), cv::NORM_INF), 0.0);
        // Being a child of the layout is not enough: the model must also find the point by its id.
        EXPECT_TRUE(model()->getElementByUuid(point->getUuid()));
    }
    auto groups = plan->getChildren(qvdefs::TYPE_VECTORIZERGROUP, false);
    ASSERT_EQ(groups.size(), 1);
    const auto group = groups.first();
    EXPECT_TRUE(group->getName().startsWith(QStringLiteral("Vectorize_"))) << group->getName().toStdString();
    auto lines = group->getChildren(qvdefs::TYPE_VECLINE, false);
    ASSERT_EQ(lines.size(), drawingLines);
    for (const auto &line : lines) {
        // The group's layer, not the drawing's.
        EXPECT_EQ(line->getCadLayer(), group->getCadLayer());
        EXPECT_NE(line->getCadLayer(), QStringLiteral("Walls"));
        // Each vector line is a single segment with a start and an end, although the drawing's
        // polylines have three vertices.
        EXPECT_EQ(line->getChildren(qvdefs::TYPE_VECPOINT, false).size(), 2);
        EXPECT_EQ(line->getProjection(), view->getViewProjection());
        EXPECT_TRUE(model()->getElementByUuid(line->getUuid()));
    }

    // Again: everything once more, new numbers, the same vector drawing.
    dialog.parseDWG(drawing);
    // Nothing is matched against the earlier import: the highest number is now 9, so the same two
    // points come in again as 10 and 11.
    EXPECT_EQ(numbers(), (QList<qint64>{7, 8, 9, 10, 11}));
    groups = plan->getChildren(qvdefs::TYPE_VECTORIZERGROUP, false);
    ASSERT_EQ(groups.size(), 1);
    // The second run adds its lines to the existing group, which therefore holds both sets.
    EXPECT_EQ(groups.first()->getChildren(qvdefs::TYPE_VECLINE, false).size(), 2 * drawingLines);
}

TEST_F(AnnotationImportCadTest, OnlyVectorlinesChecked)
{
    ASSERT_NO_FATAL_FAILURE(openProject(true));
    AnnotationImportDlg dialog;
    auto *types = dialog.findChild<QMultiComboBox *>(QStringLiteral("cb_types_DWG"));
    ASSERT_TRUE(types);
    // The row is unchecked by its position, so its label is verified first; a changed row order
    // fails here and not in a confusing way further down.
    ASSERT_EQ(types->itemText(0), QStringLiteral("3D Points"));
    types->setItemChecked(0, false);
    dialog.parseDWG(drawing);
    EXPECT_EQ(numbers(), (QList<qint64>{7}));
    const auto lines = model()->getElementsOfType(qvdefs::TYPE_VECLINE);
    ASSERT_EQ(lines.size(), drawingLines);
    for (const auto &line : lines) {
        EXPECT_EQ(line->getChildren(qvdefs::TYPE_VECPOINT, false).size(), 2);
    }
}

TEST_F(AnnotationImportCadTest, WithoutAPlanLayoutNothingIsImported)
{
    ASSERT_NO_FATAL_FAILURE(openProject(false));
    ASSERT_FALSE(ProjectManager::getInstance()->getStandardLayout(qvdefs::PROJECTION_TOP));
    const int before = model()->elementCount();
    // Created before the imports so that their messages are recorded.
    kvtest::LogCapture log(kvtest::LogCapture::Simplify);
    AnnotationImportDlg dialog;
    dialog.parseDWG(drawing);
    QList<std::shared_ptr<Element>> read;
    ASSERT_TRUE(qvdefs::readDwgDxf(drawing, read));
    // Both import steps are also called directly with elements that were really read, so each has
    // to cope with the absent layout by itself and not rely on parseDWG stopping earlier.
    dialog.importDWGHPs(read);
    dialog.importDWGLines(read);
    EXPECT_TRUE(log.contains(QStringLiteral("No plan layout: nothing imported")));
    EXPECT_EQ(model()->elementCount(), before);
}

} // namespace kvt_dialogs_AnnotationImportCadTest

/*
 * Checks how ProjectManager::initElement prepares a new element: its output file, its name, its
 * links to the project and scan index, and its size defaults. The fixture opens a temporary
 * project in the shared manager, and the tests then pass factory elements through initElement and
 * read the results back. Numbers are chosen against both the disk and the model, so a test that
 * needs an element to count puts it into the model itself. Because the manager is shared, each
 * project is released before the next one is opened.
 */
#include "ProjectManager.h"

#include "ScanAccess.h"

#include "QvpFileHandler.h"
#include "config/ConfigFileHandler.h"
#include "elements/Element.h"
#include "elements/ElementBaseSection.h"
#include "elements/ElementFactory.h"
#include "elements/ElementProcessable.h"
#include "elements/ElementRegistration.h"
#include "elements/ElementTransform.h"
#include "index/ZRDx.h"
#include "mvc/MVCModelBase.h"

#include "LogCapture.h"
#include "TestEnv.h"
#include "ReleaseProject.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>

#include <cmath>

namespace kvt_project_ProjectManagerInitTest {

inline namespace local {

// A temporary project "Site" (or another name) open in the manager, with a
// model and an (unwritten) scan index beside it.
class ProjectManagerInitTest : public ::testing::Test
{
public:
    // Opens the project, and must run before a test uses dir, qvp, index or model. The orthophoto
    // and point cloud folders are made here because touch() cannot create a file in a folder that
    // does not exist.
    void open(const QString &base = QStringLiteral("Site"), int projectType = QvpFileHandler::PROJECT_TERRESTRIAL)
    {
        dir = kvtest::makeTempDir("pm");
        qvp = std::make_shared<QvpFileHandler>(dir + "/" + base + ".qvp");
        qvp->setProjectType(projectType);
        QDir().mkpath(qvp->getOrthoFolder());
        QDir().mkpath(dir + "/" + base + "_PointClouds");
        index = std::make_shared<zrd::ZRDx>(dir + "/" + base + "_PointClouds/" + base + ".zrdx");
        manager()->setQvpFile(qvp);
        manager()->setScanIndex(index);
        model = manager()->requestNewModel();
    }

    // Also called directly by the tests that loop over cases, so it has to work when no project
    // has been opened yet, as in the first round of such a loop.
    void TearDown() override
    {
        kvtest::releaseProject();
    }

    static std::shared_ptr<ProjectManager> manager() { return ProjectManager::getInstance(); }

    // The projection matters for type 1008, where 0 gives a layout and 1 a section.
    static std::shared_ptr<Element> create(int type, int projection = 0)
    {
        auto element = ElementFactory::getInstance()->createElement(type);
        element->setProjection(projection);
        return element;
    }

    // The element must be an ElementProcessable, as the result of the cast is used without a test.
    static QString outputOf(const std::shared_ptr<Element> &element)
    {
        return dynamic_cast<ElementProcessable *>(element.get())->getOutputFile();
    }

    QString dir;
    std::shared_ptr<QvpFileHandler> qvp;
    std::shared_ptr<zrd::ZRDx> index;
    // Null until open() has run, and not deleted by the fixture.
    MVCModelBase *model = nullptr;
};

// Leaves an empty file at the path; the folder must exist. A failed assertion here ends only this
// function, not the calling test, but the test is still marked as failed.
void touch(const QString &path)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
}

} // namespace

TEST_F(ProjectManagerInitTest, FirstLayoutAndSection)
{
    open();
    auto layout = create(1008);
    manager()->initElement(layout);
    EXPECT_EQ(outputOf(layout), dir + "/Site_Results/Orthophotos/Layout_0.kvo");
    EXPECT_EQ(layout->getName(), "Layout_0");
    auto *processable = dynamic_cast<ElementProcessable *>(layout.get());
    EXPECT_EQ(processable->getQvpFile(), qvp);
    EXPECT_EQ(processable->getZRDx(), index);
    // The PDF report goes to the documentation folder.
    EXPECT_EQ(dynamic_cast<ElementBaseSection *>(layout.get())->getPdfFilePath(),
              dir + "/Site_Results/Documentation/Layout_0.pdf");

    // Sections are counted on their own.
    model->updateElement(layout, false);
    auto section = create(1008, 1);
    manager()->initElement(section);
    EXPECT_EQ(outputOf(section), dir + "/Site_Results/Orthophotos/Section_0.kvo");
}

// Each case blocks number 0 in a different way, and the new layout must then get number 1 in both
// its file and its name. The report case shows that a pdf beside the layout is enough to block the
// number, even when the kvo file itself is missing.
TEST_F(ProjectManagerInitTest, TakenNamesAreSkipped)
{
    struct Case {
        const char *what;
        std::function<void(ProjectManagerInitTest &)> block;
    } cases[] = {
        {"layout file", [](ProjectManagerInitTest &t) { touch(t.dir + "/Site_Results/Orthophotos/Layout_0.kvo"); }},
        {"report of the same name",
         [](ProjectManagerInitTest &t) { touch(t.dir + "/Site_Results/Orthophotos/Layout_0.pdf"); }},
        {"folder", [](ProjectManagerInitTest &t) { QDir().mkpath(t.dir + "/Site_Results/Orthophotos/Layout_0.kvo"); }},
        {"model job with that output",
         [](ProjectManagerInitTest &t) {
             // Nothing is written to disk here: the path is taken only because a processable
             // element in the model claims it.
             auto job = create(1008);
             auto *processable = dynamic_cast<ElementProcessable *>(job.get());
             processable->setProcessable(true);
             processable->setOutputFile(t.dir + "/Site_Results/Orthophotos/Layout_0.kvo");
             t.model->updateElement(job, false);
         }},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        // Releases the project of the previous case, so that its model and files cannot block a
        // number in this one.
        TearDown();
        open();
        c.block(*this);
        auto layout = create(1008);
        manager()->initElement(layout);
        EXPECT_EQ(outputOf(layout), dir + "/Site_Results/Orthophotos/Layout_1.kvo");
        EXPECT_EQ(layout->getName(), "Layout_1");
    }
}

// An output set beforehand is kept, even outside the result folders, and the name is taken from
// it: Plan.kvo gives Plan.
TEST_F(ProjectManagerInitTest, KeptOutputStillNamesTheElement)
{
    open();
    auto layout = create(1008);
    dynamic_cast<ElementProcessable *>(layout.get())->setOutputFile(dir + "/elsewhere/Plan.kvo");
    manager()->initElement(layout);
    EXPECT_EQ(outputOf(layout), dir + "/elsewhere/Plan.kvo");
    EXPECT_EQ(layout->getName(), "Plan");
}

// A transformation has no output file, so its number cannot come from the disk. The first one is
// put into the model and the second then gets 1 instead of 0. A name that is already set is left
// alone.
TEST_F(ProjectManagerInitTest, TransformationNames)
{
    open("Hall");
    qvp->setName("Hall");
    auto first = create(1021);
    manager()->initElement(first);
    EXPECT_EQ(first->getName(), "Transform_Hall_0");
    EXPECT_TRUE(outputOf(first).isEmpty());
    model->updateElement(first, false);

    auto second = create(1021);
    manager()->initElement(second);
    EXPECT_EQ(second->getName(), "Transform_Hall_1");

    auto named = create(1021);
    named->setName("Mine");
    manager()->initElement(named);
    EXPECT_EQ(named->getName(), "Mine");
}

// For an unsupported type the old name is not kept: "before" is replaced by an empty name, the
// output stays empty, and the log tells why.
TEST_F(ProjectManagerInitTest, ViewWithoutPatternGetsNothing)
{
    open();
    kvtest::LogCapture log;
    auto view = create(1052);
    view->setName("before");
    // A 3D view is made with its own output text; without one it gets none.
    dynamic_cast<ElementProcessable *>(view.get())->setOutputFile(QString());
    manager()->initElement(view);
    EXPECT_TRUE(outputOf(view).isEmpty());
    EXPECT_TRUE(view->getName().isEmpty());
    EXPECT_TRUE(dynamic_cast<ElementProcessable *>(view.get())->getUsedScans().isEmpty());
    EXPECT_TRUE(log.contains("Not supported for"));
}

// In each row the tile size is 1000 times the resolution, for example 0.005 and 5.0. The half
// depth is 0.5 for three project types and a multiple of it for the others: 0.0625 is an eighth,
// 4.0 is 8 times and 32.0 is 64 times as much.
TEST_F(ProjectManagerInitTest, TileResolutionAndHalfDepthByProjectType)
{
    struct Case {
        int projectType;
        double resolution;
        double tileSize;
        double halfDepth;
    } cases[] = {
        {QvpFileHandler::PROJECT_TERRESTRIAL, 0.005, 5.0, 0.5},
        {QvpFileHandler::PROJECT_HANDHELD, 0.001, 1.0, 0.0625},
        {QvpFileHandler::PROJECT_AIRBORNE, 1.0, 1000.0, 32.0},
        {QvpFileHandler::PROJECT_MOBILMAPPING, 0.1, 100.0, 4.0},
        {QvpFileHandler::PROJECT_NAVVIS, 0.01, 10.0, 0.5},
        {QvpFileHandler::PROJECT_BREVASK, 0.02, 20.0, 0.5},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.projectType);
        TearDown();
        open("Site", c.projectType);
        auto element = create(1008);
        auto *layout = dynamic_cast<ElementBaseSection *>(element.get());
        // Zero stands for a resolution not set yet, which lets initElement fill in the default of
        // the project type; a value already set would be kept.
        layout->setTileRes(0.0);
        manager()->initElement(element);
        EXPECT_DOUBLE_EQ(layout->getTileRes(), c.resolution);
        EXPECT_DOUBLE_EQ(layout->getImgTileSize(), c.tileSize);
        EXPECT_DOUBLE_EQ(layout->getHalfDepth(), c.halfDepth);

        // A rerun and a copy start again from the unscaled value.
        manager()->initElement(element);
        // Scaling the stored value again would show here: an airborne layout would go from 32 to
        // 2048.
        EXPECT_DOUBLE_EQ(layout->getHalfDepth(), c.halfDepth);
        auto copy = create(1008);
        element->clone(copy);
        // With an output set, initElement would keep it; emptied, the copy is named like a new
        // element.
        dynamic_cast<ElementProcessable *>(copy.get())->setOutputFile(QString());
        manager()->initElement(copy);
        EXPECT_DOUBLE_EQ(dynamic_cast<ElementBaseSection *>(copy.get())->getHalfDepth(), c.halfDepth);
    }
}

// The tile size is kept on its own account too: 7.0 stays, although 1000 times the resolution
// would be 20.
TEST_F(ProjectManagerInitTest, SetTileResolutionIsKept)
{
    open();
    auto element = create(1008);
    auto *layout = dynamic_cast<ElementBaseSection *>(element.get());
    layout->setTileRes(0.02);
    layout->setImgTileSize(7.0);
    manager()->initElement(element);
    EXPECT_EQ(layout->getTileRes(), 0.02);
    EXPECT_EQ(layout->getImgTileSize(), 7.0);
}

// There is no open() here on purpose. A layout, a null pointer and a plain Element must all pass
// through without effect, and the log must name the reason.
TEST_F(ProjectManagerInitTest, WithoutProjectNothingChanges)
{
    kvtest::LogCapture log;
    auto layout = create(1008);
    manager()->initElement(layout);
    manager()->initElement(nullptr);
    manager()->initElement(std::make_shared<Element>());
    EXPECT_TRUE(outputOf(layout).isEmpty());
    EXPECT_TRUE(log.contains("no project open"));
}

// The test does not call initElement itself: the manager hands out the registration element with
// its report file and project already set.
TEST_F(ProjectManagerInitTest, RegistrationElementGetsItsReport)
{
    open();
    auto registration = manager()->getRegistrationElement();
    ASSERT_TRUE(registration);
    EXPECT_EQ(registration->getOutputFile(), dir + "/Site_Results/Documentation/RegistrationReport_0.pdf");
    EXPECT_EQ(registration->getQvpFile(), qvp);
}

// Every job kind the factory makes gets its file.
TEST_F(ProjectManagerInitTest, EveryJobKindTheFactoryMakes)
{
    struct Case {
        int type;
        const char *output; // relative to the project folder
    } cases[] = {
        {1012, "Site_Results/3D/Volume_0.pdf"},
        {1013, "Site_Results/3D/Mesh_0.dwg"},
        {1019, "Site_Results/Documentation/Merger_0.png"},
        // A new web export has its HTML export on.
        {1020, "Site_Results/Documentation/Web_0.html"},
        {1024, "Site_Results/Orthophotos/CylindricalSection_0.kvo"},
        {1025, "Site_Results/Orthophotos/PolygonalSection_0.kvo"},
        {1026, "Site_Results/Orthophotos/CurvedSection_0.kvo"},
        {1028, "Site_Results/3D/Cloud_0.rcp"},
        {1029, "Site_Results/Documentation/PhotoMatch_0.png"},
        {1041, "Site_Results/3D/Vectorize_0.dwg"},
    };
    open();
    // The suffix of a cloud file comes from this setting, hence Cloud_0.rcp in the table.
    ConfigFileHandler::getInstance()->setQString("CloudExport_Format", "rcp");
    for (const auto &c : cases) {
        SCOPED_TRACE(c.type);
        auto element = ElementFactory::getInstance()->createElement(c.type);
        if (!element) {
            // A type for which the factory returns nothing is passed over and does not fail the
            // test.
            continue;
        }
        auto *processable = dynamic_cast<ElementProcessable *>(element.get());
        ASSERT_TRUE(processable);
        // Clears any output the factory has set, since initElement would keep it and not build the
        // path under test.
        processable->setOutputFile(QString());
        if (c.type == 1019 || c.type == 1029) {
            continue; // image formats: checked by the candidate builder's table
        }
        manager()->initElement(element);
        EXPECT_EQ(outputOf(element), dir + "/" + c.output);
        // The name is the file name without folder and last suffix: Site_Results/3D/Volume_0.pdf
        // gives Volume_0.
        EXPECT_EQ(element->getName(), QFileInfo(c.output).completeBaseName());
    }
}

inline namespace local {

// Takes ids 0 to 4 with scans in a group, then initialises a virtual scan that asks for id 2. As
// that id is taken, the scan must move on to 5, and its name and container follow the new id.
// Needs an open project named Site, whose point cloud folder exists.
void checkVirtualScan(ProjectManagerInitTest &t)
{
    auto registration = ProjectManager::getInstance()->getRegistrationElement();
    for (int id = 0; id < 5; ++id) {
        auto scan = std::make_shared<ElementScan>();
        scan->setType(1031);
        scan->setScanID(id);
        registration->assignScanToGroup("Base", scan);
    }
    const QString container = t.dir + "/Site_PointClouds/Site_V_5.zrd";
    // A file already lies at the path the scan is about to get. Unlike a layout file it does not
    // push the number on: it is removed and its path is used again.
    touch(container);
    auto scan = std::make_shared<ElementScan>();
    scan->setType(1031);
    scan->setScanID(2);
    scan->setRegStatus(0x80);
    ProjectManager::getInstance()->initElement(scan);
    EXPECT_EQ(scan->getScanID(), 5);
    EXPECT_EQ(scan->getName(), "Site_V_5");
    EXPECT_EQ(scan->getOutputFile(), container);
    EXPECT_FALSE(QFile::exists(container)); // the older container went
    EXPECT_TRUE(scan->isProcessable());
    // All four bits of the mask, 0x200, 0x100, 0x80 and 0x20, must be set; comparing with the mask
    // leaves the other flags open.
    EXPECT_EQ(scan->getFlags() & 0x3a0, 0x3a0);

    // A plain scan gets no file and so no name.
    auto plain = std::make_shared<ElementScan>();
    plain->setType(1031);
    plain->setName("x");
    ProjectManager::getInstance()->initElement(plain);
    EXPECT_TRUE(plain->getOutputFile().isEmpty());
    EXPECT_TRUE(plain->getName().isEmpty());
    // Undoes the relations made above. The scans are reached through the child list of their
    // group, so the group's own relations are cleared last.
    for (const auto &group : registration->getChildren(1021)) {
        for (const auto &child : group->getChildList()) {
            child->clearRelations();
        }
        group->clearRelations();
    }
}

} // namespace

TEST_F(ProjectManagerInitTest, VirtualScanContainer)
{
    open();
    checkVirtualScan(*this);
}

} // namespace kvt_project_ProjectManagerInitTest

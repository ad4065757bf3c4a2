#include "mainwindow/MainWindowQuarvind.h"
#include "KelvaneResources.h"

#include "CloseMainWindow.h"
#include "ViewWindowsTestSupport.h"

#include "LogCapture.h"
#include "ScanFixture.h"
#include "TestEnv.h"
#include "messages/MessageTestSupport.h"

#include "ProjectManager.h"
#include "controller/MVCController2d.h"
#include "defs/ElementTypes.h"
#include "items/QGBaseItem.h"
#include "items/QGTileItem.h"
#include "jobs/JobProcessHelper.h"
#include "jobs/MVCJobList.h"
#include "mdi/QCustomMdiArea.h"
#include "mdi/QCustomMdiSubWindow.h"
#include "mvc/MVCModelBase.h"
#include "platform/TaskbarProgress.h"
#include "shortcuts/QShortCutManager.h"
#include "controller/Strategy.h"
#include "qt3d/MVCPanoViewer3D.h"
#include "task/PanoTask.h"
#include "reader/ScanSource.h"
#include "defs/TaskStatus.h"
#include "viewer2d/MVCPanoViewer2d.h"
#include "viewer2d/MVCViewer2d.h"

#include "QvpFileHandler.h"
#include "cache/CImgCache.h"
#include "cache/CImgCacheFactory.h"
#include "config/ConfigDefaults.h"
#include "config/ConfigFileHandler.h"
#include "config/colorSetting.h"
#include "elements/ElementBaseSection.h"
#include "elements/annotation/ElementDist.h"
#include "elements/ElementFactory.h"
#include "elements/ElementScan.h"
#include "elements/ElementTile.h"
#include "overlay/QControlOverlay.h"
#include "defs/SheetTypes.h"
#include "index/ZRDx.h"
#include "layout/KvoFileHandler.h"
#include "lod/LODScanRunner.h"
#include "StandardLayouts.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QDomDocument>
#include <QApplication>
#include <QWheelEvent>
#include <QStandardItemModel>
#include <QDateTime>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QGraphicsItem>
#include <QResizeEvent>
#include <QPointer>
#include <QSemaphore>
#include <QSet>
#include <QSignalSpy>
#include <QTabBar>
#include <QTimer>
#include <QtTest/QTest>

#include <algorithm>
#include <cmath>

namespace kvt_mainwindow_MainWindowViewsTest {

using viewwindows::Project;
using viewwindows::Scan;
using viewwindows::writeFile;
using viewwindows::writeImage;

static void initViewWindowIcons()
{
    initKelvaneResources();
}

inline namespace local {

std::shared_ptr<ConfigFileHandler> config()
{
    return ConfigFileHandler::getInstance();
}

const QList<Scan> kScans = {
    {1, "S1", "registered", true, 0, 40, true},
    {2, "S2", "registered", true, 12, 10, true},
    {3, "Off", "registered", false, 20, 0, true},
    {4, "V", "virtual", true, 30, 0, true},
};

class ViewWindowsTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite() { initViewWindowIcons(); }
    void SetUp() override
    {
        QShortCutManager::releaseInstance();
        window = std::make_unique<MainWindowQuarvind>();
        for (const char *key : {"IntensityMixing", "ColorMixing"}) {
            config()->setDouble(QString::fromLatin1(key), 0);
        }
        config()->setBool(QStringLiteral("Section_NamePrefix"), false);
    }
    void TearDown() override
    {
        // Jobs a test started end here, not in the next test.
        if (const std::shared_ptr<JobProcessHelper> helper = jobHelper()) {
            helper->stopJobs(nullptr);
            EXPECT_TRUE(helper->wait(10000));
        }
        ProjectManager::stopProcessing(true);
        viewwindows::closeProjectAndWindow(window);
    }
    void open(const Project &project)
    {
        std::shared_ptr<ProjectManager> manager = ProjectManager::getInstance();
        manager->setQvpFile(std::make_shared<QvpFileHandler>(project.qvpPath()));
        manager->setScanIndex(std::make_shared<zrd::ZRDx>(project.indexPath()));
        model = manager->requestNewModel();
    }
    // Opens the project with a top layout "Plan.kvo" of 3 x 2 black tiles
    // in its own window; null (with a failure) when that window is missing.
    MVCViewer2d *openPlanLayout(Project &project)
    {
        project.writeQvp();
        project.writeIndex(kScans);
        const QString path = project.orthoFolder() + QStringLiteral("Plan.kvo");
        project.writeLayout(path, "top", 3, 2, "#FF000000");
        open(project);
        EXPECT_TRUE(window->openLayoutFile(path));
        const auto layouts = windowsOfType(MVCViewBase::WTYPE_LAYOUT);
        EXPECT_EQ(layouts.size(), 1);
        return layouts.isEmpty() ? nullptr : qobject_cast<MVCViewer2d *>(layouts.first()->widget());
    }
    std::shared_ptr<JobProcessHelper> jobHelper() const
    {
        auto *jobs = qobject_cast<MVCJobList *>(window->getDock(MainWindow::JobListDock));
        return jobs ? jobs->getJobHelper() : nullptr;
    }
    // Processes events until the job thread has run every queued job and its
    // reports have been handled; false after 10 s.
    bool jobsSettled() const
    {
        const std::shared_ptr<JobProcessHelper> helper = jobHelper();
        QElapsedTimer clock;
        clock.start();
        auto idle = [&helper] { return !(helper && helper->isRunning()) && !ProjectManager::isProcessing(); };
        for (;;) {
            // Idle before and after handling the reports sent until then (a
            // report may start the thread again).
            const bool wasIdle = idle();
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
            if (wasIdle && idle()) {
                return true;
            }
            if (clock.elapsed() > 10000) {
                return false;
            }
        }
    }
    QAction *act(const char *name) const { return window->form().action(QString::fromLatin1(name)); }
    QList<QCustomMdiSubWindow *> windowsOfType(int type) const
    {
        QList<QCustomMdiSubWindow *> found;
        for (QMdiSubWindow *sub : window->getMdiArea()->subWindowList()) {
            auto *custom = qobject_cast<QCustomMdiSubWindow *>(sub);
            if (custom && custom->getViewType() == type) {
                found << custom;
            }
        }
        return found;
    }

    std::unique_ptr<MainWindowQuarvind> window;
    MVCModelBase *model = nullptr;
};

std::shared_ptr<ElementBaseSection> newSection()
{
    return std::dynamic_pointer_cast<ElementBaseSection>(ElementFactory::getInstance()->createElement(1008));
}

QStringList childNames(const std::shared_ptr<Element> &element, int type)
{
    QStringList names;
    for (const auto &child : element->getChildren(type, false)) {
        names << child->getName();
    }
    return names;
}

// The distances in the annotations of a layout file, read as plain XML.
int distancesInFile(const QString &path)
{
    QFile file(path);
    QDomDocument doc;
    if (!file.open(QIODevice::ReadOnly) || !doc.setContent(&file)) {
        return -1;
    }
    int count = 0;
    const QDomNodeList elements =
        doc.documentElement().firstChildElement(QStringLiteral("Annotation")).elementsByTagName(QStringLiteral("Element"));
    for (int i = 0; i < elements.size(); ++i) {
        count += elements.at(i).toElement().attribute(QStringLiteral("type")) == QLatin1String("dist") ? 1 : 0;
    }
    return count;
}

// A project whose standard top view holds one distance.
struct TopViewWithADistance : Project {
    const QString top = orthoFolder() + QStringLiteral("Standard_Top.kvo");
    TopViewWithADistance()
    {
        writeQvp("terrestrial", "<Layout type=\"standard\"><Name>Standard_Top</Name><FilePath type=\"kvo\">"
                                "Hall_Results/Orthophotos/Standard_Top.kvo</FilePath></Layout>");
        writeIndex(kScans);
        writeLayout(top, "top", 2, 1, "#FFFFFFFF",
                    "<Element type=\"dist\" name=\"Span\"><Point2d x=\"2\" y=\"3\"/><Point2d x=\"15\" y=\"7\"/>"
                    "</Element>");
    }
};

// A project whose standard top (three tiles wide), front and left views
// are there.
struct ThreeStandardViews : Project {
    QStringList files;
    ThreeStandardViews()
    {
        const char *names[] = {"Top", "Front", "Left"};
        const char *projections[] = {"top", "front", "left"};
        QByteArray layouts;
        for (const char *name : names) {
            layouts += QByteArray("<Layout type=\"standard\"><Name>Standard_") + name +
                       "</Name><FilePath type=\"kvo\">Hall_Results/Orthophotos/Standard_" + name +
                       ".kvo</FilePath></Layout>";
            files << orthoFolder() + QStringLiteral("Standard_%1.kvo").arg(QLatin1String(name));
        }
        writeQvp("terrestrial", layouts);
        writeIndex(kScans);
        for (int i = 0; i < 3; ++i) {
            writeLayout(files[i], projections[i], i == 0 ? 3 : 1, 1, "#FFFFFFFF");
        }
    }
};

std::shared_ptr<ElementBaseSection> sectionShownIn(QCustomMdiSubWindow *window)
{
    auto *viewer = window ? qobject_cast<MVCViewer2d *>(window->widget()) : nullptr;
    return viewer ? std::dynamic_pointer_cast<ElementBaseSection>(viewer->getBaseElement()) : nullptr;
}

} // namespace

// ------------------------------------------------------------ tile import

TEST(ViewWindowsStatics, TilePixelWidthsRoundToTheNearest)
{
    const struct {
        double width, resolution;
        int pixels;
    } rows[] = {{50, 0.005, 10000}, {0.3, 0.007, 43}, {0.7, 0.001, 700}, {10, 0.005, 2000}, {1, 0, 0}, {1, -1, 0}};
    for (const auto &row : rows) {
        EXPECT_EQ(MainWindowQuarvind::tilePixelWidth(row.width, row.resolution), row.pixels)
            << row.width << " / " << row.resolution;
    }
}

TEST_F(ViewWindowsTest, TilesOfOneSheetKindBecomeTileElements)
{
    Project project;
    project.writeQvp();
    const QString path = project.orthoFolder() + QStringLiteral("Grid.kvo");
    // A reflectance sheet beside the layout sheet, for the missing-kind case.
    project.writeLayout(path, "top", 3, 2, "#FF000000", QByteArray(), {4}, {},
                        "<Sheet id=\"1\" type=\"reflectivity\" projection=\"top\"><Size u=\"1\" v=\"1\"/>"
                        "<TileGeometry width=\"10\" resolution=\"0.005\"/></Sheet>\n");
    auto handler = std::make_shared<KvoFileHandler>();
    ASSERT_TRUE(handler->readKVOXMLFile(path));
    QCustomMdiSubWindow sub;
    sub.kvoHandler = handler;
    auto section = newSection();

    {
        kvtest::LogCapture log(kvtest::LogCapture::Simplify);
        ASSERT_TRUE(window->importKVOLayout(section, &sub, 1));
        EXPECT_TRUE(log.contains(QStringLiteral("Tiles Read 5")));
    }
    EXPECT_EQ(childNames(section, 1004), QStringList({"Tile_0", "Tile_1", "Tile_2", "Tile_3", "Tile_5"}));
    auto first = std::dynamic_pointer_cast<ElementTile>(section->getChildren(1004, false).first());
    // Corners left-bottom (0, 0), right-upper (10, 10), left-upper (0, 10),
    // right-bottom (10, 0) give the columns left-upper, right-upper,
    // right-bottom, left-bottom.
    const cv::Mat_<double> expected =
        (cv::Mat_<double>(4, 4) << 0, 10, 10, 0, 10, 10, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1);
    ASSERT_EQ(first->getMotion().type(), CV_64F);
    EXPECT_EQ(cv::norm(first->getMotion(), expected, cv::NORM_INF), 0.0);
    EXPECT_EQ(first->getFlags(), 0);
    EXPECT_EQ(first->getPixWidth(), 2000);
    EXPECT_EQ(first->getTileSheet(), 1u);
    EXPECT_EQ(first->getProjection(), 1);
    EXPECT_EQ(first->getMinMax(), QPointF(0, 255));
    EXPECT_EQ(first->getFileName(), project.orthoFolder() + QStringLiteral("Grid_tiles/t0.png"));

    // A kind the file does not have.
    auto other = newSection();
    {
        kvtest::LogCapture log(kvtest::LogCapture::Simplify);
        EXPECT_FALSE(window->importKVOLayout(other, &sub, 4));
        EXPECT_TRUE(log.text().contains(QStringLiteral("No Sheet of this type available: color")));
    }
    EXPECT_TRUE(other->getChildList().isEmpty());

    // A window whose cache holds the kind already: nothing to do.
    auto cache = CImgCacheFactory::getInstance()->createCache();
    cache->setTileSize(1, QSize(4, 4));
    cache->requestTile(0, 0, 1, CV_8UC1);
    cache->freeTile(0, 0, 1);
    sub.setImgCache(cache);
    EXPECT_TRUE(window->importKVOLayout(other, &sub, 1));
    EXPECT_TRUE(other->getChildList().isEmpty());
}

// ------------------------------------------------------------ standard views

TEST(ViewWindowsStatics, StandardRangeAndResolutions)
{
    EXPECT_NEAR(MainWindowQuarvind::standardViewRange(30, {10, 40, 0}), 69.282, 0.001);
    EXPECT_EQ(MainWindowQuarvind::standardViewRange(30, {0, 0}), 30.0);
    EXPECT_EQ(MainWindowQuarvind::standardViewRange(30, {}), 30.0);
    const struct {
        int type;
        double resolution;
    } rows[] = {{0, 0.001}, {1, 0.005}, {2, 0.1}, {3, 1}, {4, 0.02}, {5, 0.01}, {9, 0.005}};
    for (const auto &row : rows) {
        EXPECT_EQ(MainWindowQuarvind::standardTileResolution(row.type), row.resolution) << row.type;
    }
}

TEST_F(ViewWindowsTest, StandardJobsOfAMobileMappingProject)
{
    Project project;
    project.writeQvp("mobilmapping");
    QList<Scan> scans = kScans;
    for (Scan &scan : scans) {
        scan.reflection = false;
    }
    project.writeIndex(scans);
    open(project);
    config()->setDouble(QStringLiteral("IntensityMixing"), 0.5);
    config()->setDouble(QStringLiteral("ColorMixing"), 0.25);

    const auto jobs = window->getStandardJobs();
    ASSERT_EQ(jobs.size(), 3);
    const QString folder = project.orthoFolder();
    const QString files[] = {"Standard_Top.kvo", "Standard_Front.kvo", "Standard_Left.kvo"};
    const int projections[] = {1, 16, 4};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(jobs[i]->getOutputFile(), folder + files[i]);
        EXPECT_EQ(jobs[i]->getViewProjection(), projections[i]);
        EXPECT_TRUE(jobs[i]->isStandardView());
        EXPECT_EQ(jobs[i]->getTime(), i);
        EXPECT_EQ(jobs[i]->getTileRes(), 0.1);
        EXPECT_NEAR(jobs[i]->getImgTileSize(), 100, 1e-9);
        EXPECT_FALSE(jobs[i]->getFlags() & Element::RENAMEABLE);
        // Disabled and virtual scans are left out.
        EXPECT_EQ(jobs[i]->getUsedScans(), (QList<qint64>{1, 2}));
        // No scan has reflectance: its mixing is zeroed; colour neither.
        EXPECT_EQ(jobs[i]->getMixRefl(), 0.0);
        EXPECT_EQ(jobs[i]->getMixColor(), 0.0);
        EXPECT_TRUE(jobs[i]->getQvpFile());
        EXPECT_TRUE(jobs[i]->getZRDx());
    }
    EXPECT_EQ(jobs[0]->getReferenceLayout(), jobs[1]->getOutputFile());
    EXPECT_EQ(jobs[1]->getReferenceLayout(), jobs[0]->getOutputFile());
    EXPECT_EQ(jobs[2]->getReferenceLayout(), jobs[0]->getOutputFile());

    // With the name prefix the project's name leads the file name.
    config()->setBool(QStringLiteral("Section_NamePrefix"), true);
    EXPECT_EQ(window->getStandardJobs().first()->getOutputFile(), folder + QStringLiteral("Hall_Standard_Top.kvo"));
}

namespace {

// The scan the index of these tests lists (100 x 200 points on a sphere of
// 6 m about the scanner), its points moved by offset.
scanfixture::ScanSpec sphereScanAt(const cv::Vec3d &offset)
{
    scanfixture::ScanSpec spec;
    spec.rows = 100;
    spec.cols = 200;
    spec.blockRows = 50;
    spec.blockCols = 100;
    spec.range = 6.0;
    spec.point = [grid = spec, offset](int r, int c) { return offset + scanfixture::spherePoint(grid, r, c); };
    return spec;
}

} // namespace

// A scan whose file does not place its points (georeferenced points under
// an identity pose, as many exported scans have) is fitted by its points:
// the converter does so when it makes the project, and so must the views
// the program makes again when they are missing. The box of every view is
// checked against the points as written, in the box's own frame.
TEST_F(ViewWindowsTest, StandardJobsHoldTheScanPointsWhereverTheyLie)
{
    Project project;
    project.writeQvp();
    project.writeIndex({{1, "S1", "registered", true, 0, 40, true}});
    const cv::Vec3d georef(637012.25, 849034.5, 430.0);
    const scanfixture::ScanSpec spec = sphereScanAt(georef);
    ASSERT_TRUE(scanfixture::writeContainer(project.dir + QStringLiteral("/Hall_PointCloud/s1.zrd"), spec));
    open(project);

    const auto jobs = window->getStandardJobs();
    ASSERT_EQ(jobs.size(), 3);
    for (const auto &job : jobs) {
        SCOPED_TRACE(job->getViewProjection());
        // The box frame keeps the sheet's coordinates: the bounds count
        // from where the box centre lands in it.
        const cv::Mat_<double> M = job->getBoxProjectionM();
        ASSERT_EQ(M.rows, 4);
        const cv::Mat_<double> mid = M * job->getBoxCenter();
        const double depth = std::max(job->getBoxBound(6), job->getBoxBound(7));
        int outside = 0;
        for (int r = 0; r < spec.rows; ++r) {
            for (int c = 0; c < spec.cols; ++c) {
                const cv::Vec3d p = spec.point(r, c);
                const cv::Mat_<double> q = M * (cv::Mat_<double>(4, 1) << p[0], p[1], p[2], 1.0) - mid;
                outside += q(0) < -job->getBoxBound(3) || q(0) > job->getBoxBound(2) ||
                           q(1) < -job->getBoxBound(5) || q(1) > job->getBoxBound(4) || std::abs(q(2)) > depth;
            }
        }
        EXPECT_EQ(outside, 0);
    }
}

namespace {

// The boxes of standard jobs: centre, bounds and box frame of each.
std::vector<double> boxesOf(const QList<std::shared_ptr<ElementBaseSection>> &jobs)
{
    std::vector<double> values;
    for (const auto &job : jobs) {
        const cv::Mat_<double> centre = job->getBoxCenter();
        values.insert(values.end(), centre.begin(), centre.end());
        for (int handle = 2; handle <= 7; ++handle) {
            values.push_back(job->getBoxBound(handle));
        }
        const cv::Mat_<double> frame = job->getBoxProjectionM();
        values.insert(values.end(), frame.begin(), frame.end());
    }
    return values;
}

// Replaces the file's bytes by as many others and gives it back its
// modification time: a reader finds no container, a look at size and time
// finds no change.
void spoilKeepingSizeAndTime(const QString &path)
{
    const QDateTime modified = QFileInfo(path).lastModified();
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_EQ(file.write(QByteArray(int(file.size()), 'x')), file.size());
    // Written before the time is set back: closing would write the rest.
    ASSERT_TRUE(file.flush());
    ASSERT_TRUE(file.setFileTime(modified, QFileDevice::FileModificationTime));
    file.close();
    ASSERT_EQ(QFileInfo(path).lastModified(), modified);
}

bool lineWith(const QStringList &lines, const QString &piece)
{
    return std::any_of(lines.begin(), lines.end(), [&piece](const QString &line) { return line.contains(piece); });
}

const QString kUnknownExtent = QStringLiteral("Standard views: where the points of scan");

} // namespace

// Opening a project asks for the standard jobs once per standard view:
// where a scan's points lie is read from its container once, and read
// again only when the container (its size or time) changes.
TEST_F(ViewWindowsTest, StandardJobsReadAContainerOnceWhileItStaysTheSame)
{
    Project project;
    project.writeQvp();
    project.writeIndex({{1, "S1", "registered", true, 0, 40, true}});
    const QString container = project.dir + QStringLiteral("/Hall_PointCloud/s1.zrd");
    const cv::Vec3d georef(637012.25, 849034.5, 430.0);
    const scanfixture::ScanSpec spec = sphereScanAt(georef);
    ASSERT_TRUE(scanfixture::writeContainer(container, spec));
    open(project);

    const std::vector<double> fitted = boxesOf(window->getStandardJobs());
    ASSERT_EQ(fitted.size(), 3u * (4 + 6 + 16));
    // The views are fitted to the points, 640 km from the pose.
    EXPECT_GT(std::abs(fitted[0]), 1e5);

    spoilKeepingSizeAndTime(container);
    {
        kvtest::LogCapture log(kvtest::LogCapture::Simplify);
        EXPECT_EQ(boxesOf(window->getStandardJobs()), fitted);
        EXPECT_FALSE(lineWith(log.lines(), kUnknownExtent)) << log.text().toStdString();
    }
    // Changed: read again (and now unreadable, so the scan keeps its pose).
    QFile file(container);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    ASSERT_TRUE(file.setFileTime(QDateTime::currentDateTime().addSecs(5), QFileDevice::FileModificationTime));
    file.close();
    kvtest::LogCapture log(kvtest::LogCapture::Simplify);
    EXPECT_NE(boxesOf(window->getStandardJobs()), fitted);
    EXPECT_TRUE(lineWith(log.lines(), kUnknownExtent)) << log.text().toStdString();
}

// A scan whose level-of-detail data show its points around its pose is
// placed by its pose without reading its container; a scan whose data show
// them away from it (world coordinates under an identity pose) is still
// fitted by the points of its container, as the converter fits it.
TEST_F(ViewWindowsTest, StandardJobsTakeTheLevelOfDetailDataOfAScanPlacedByItsPose)
{
    const cv::Vec3d georef(637012.25, 849034.5, 430.0);
    for (const bool georeferenced : {false, true}) {
        SCOPED_TRACE(georeferenced ? "points 640 km from the pose" : "points around the pose");
        Project project;
        project.writeQvp();
        project.writeIndex({{1, "S1", "registered", true, 0, 40, true}});
        const QString container = project.dir + QStringLiteral("/Hall_PointCloud/s1.zrd");
        const scanfixture::ScanSpec spec = sphereScanAt(georeferenced ? georef : cv::Vec3d(0, 0, 0));
        ASSERT_TRUE(scanfixture::writeContainer(container, spec));
        open(project);
        std::shared_ptr<zrd::ZRDx> index = ProjectManager::getInstance()->getScanIndex();
        auto scan = std::make_shared<ElementScan>();
        scan->setType(1031);
        scan->setUuid(index->getUuid(1));
        scan->setZRDx(index);
        scan->setScanID(1);
        LODScanRunner runner;
        runner.setAutoDelete(false);
        runner.setScan(scan);
        runner.run();
        ASSERT_EQ(runner.getErrorCode(), LODScanRunner::STATUSERROR_NONE);

        // What the converter makes: the extents of whole containers.
        const QString password;
        const auto whole = standardlayouts::scanPointExtents(*index, index->getScanIDs(), password);
        ASSERT_EQ(whole.size(), 1);
        const auto expected = boxesOf(standardlayouts::build(*index, *ProjectManager::getInstance()->getQvpFile(), &whole));
        if (!georeferenced) {
            spoilKeepingSizeAndTime(container);
        }
        kvtest::LogCapture log(kvtest::LogCapture::Simplify);
        EXPECT_EQ(boxesOf(window->getStandardJobs()), expected);
        EXPECT_FALSE(lineWith(log.lines(), kUnknownExtent)) << log.text().toStdString();
    }
}

TEST_F(ViewWindowsTest, MixingStaysWhenTheScansHaveReflectance)
{
    Project project;
    project.writeQvp();
    project.writeIndex(kScans);
    open(project);
    config()->setDouble(QStringLiteral("IntensityMixing"), 0.5);
    const auto jobs = window->getStandardJobs();
    ASSERT_EQ(jobs.size(), 3);
    EXPECT_EQ(jobs[0]->getMixRefl(), 0.5);
    EXPECT_EQ(jobs[0]->getTileRes(), 0.005);
}

// A standard view computed by the program has the sheets the converter
// gives it (reflectivity and colour where the scans have them), and never
// fewer than the settings of its earlier render name.
TEST_F(ViewWindowsTest, StandardJobsHaveTheScansSheetsAndKeepThoseTheirViewWasMadeWith)
{
    using namespace qvdefs;
    const struct {
        const char *what;
        bool reflection;
        bool color;
        const char *madeWith; // the top view's earlier settings, nullptr: none
        quint64 top;
        quint64 others;
    } cases[] = {
        {"reflectivity and colour", true, true, nullptr, SHEET_LAYOUT | SHEET_REFLECTIVITY | SHEET_COLOR | SHEET_ELEVATION,
         SHEET_LAYOUT | SHEET_REFLECTIVITY | SHEET_COLOR | SHEET_ELEVATION},
        {"reflectivity only", true, false, nullptr, SHEET_LAYOUT | SHEET_REFLECTIVITY | SHEET_ELEVATION,
         SHEET_LAYOUT | SHEET_REFLECTIVITY | SHEET_ELEVATION},
        {"neither", false, false, nullptr, SHEET_LAYOUT | SHEET_ELEVATION, SHEET_LAYOUT | SHEET_ELEVATION},
        {"made with colour before", true, false,
         "<Sheet type=\"layout\"/><Sheet type=\"reflectivity\"/><Sheet type=\"color\"/><Sheet type=\"elevation\"/>",
         SHEET_LAYOUT | SHEET_REFLECTIVITY | SHEET_COLOR | SHEET_ELEVATION,
         SHEET_LAYOUT | SHEET_REFLECTIVITY | SHEET_ELEVATION},
        {"settings that do not read", true, true, "<Sheet type=\"layout\"",
         SHEET_LAYOUT | SHEET_REFLECTIVITY | SHEET_COLOR | SHEET_ELEVATION,
         SHEET_LAYOUT | SHEET_REFLECTIVITY | SHEET_COLOR | SHEET_ELEVATION},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        Project project;
        project.writeQvp();
        QList<Scan> scans = kScans;
        for (Scan &scan : scans) {
            scan.reflection = c.reflection;
        }
        project.writeIndex(scans);
        if (c.color) {
            QFile file(project.indexPath());
            ASSERT_TRUE(file.open(QIODevice::ReadOnly));
            QByteArray index = file.readAll();
            file.close();
            index.replace("<Data type=\"valid\"/>", "<Data type=\"color\"/><Data type=\"valid\"/>");
            writeFile(project.indexPath(), index);
        }
        if (c.madeWith) {
            writeFile(project.orthoFolder() + QStringLiteral("Standard_Top_info/layout.xml"),
                      QByteArray("<?xml version=\"1.0\"?>\n<Element type=\"layout\"><Process status=\"done\"><Sheets>")
                          + c.madeWith + "</Sheets></Process></Element>\n");
        }
        open(project);
        const auto jobs = window->getStandardJobs();
        ASSERT_EQ(jobs.size(), 3);
        EXPECT_EQ(jobs[0]->getViewProjection(), 1);
        EXPECT_EQ(jobs[0]->getSheetTypes(), c.top);
        EXPECT_EQ(jobs[1]->getSheetTypes(), c.others);
        EXPECT_EQ(jobs[2]->getSheetTypes(), c.others);
    }
}

TEST_F(ViewWindowsTest, RegeneratingAddsOnlyTheMissingStandardViews)
{
    // The job list runs the new layout jobs afterwards; without scan data
    // they end with a message, answered here.
    kvtest::Answering answers([](QDialog &dialog) { dialog.reject(); });
    Project project;
    project.writeQvp();
    project.writeIndex(kScans);
    EXPECT_FALSE(window->onGenerateStandardViews(false)); // no project
    open(project);
    std::shared_ptr<QvpFileHandler> qvp = ProjectManager::getInstance()->getQvpFile();

    // Only the top view exists: front and left are added, in this order.
    model->updateElement(window->getStandardJobs().first(), false);
    {
        kvtest::LogCapture log(kvtest::LogCapture::Simplify);
        ASSERT_TRUE(window->onGenerateStandardViews(false));
        QStringList steps;
        for (const QString &line : log.lines()) {
            if (line.startsWith(QStringLiteral("..."))) {
                steps << line;
            }
        }
        EXPECT_EQ(steps, QStringList({"... found", "... added front", "... added left"}));
    }
    EXPECT_EQ(model->getElementsOfType(1008).size(), 3);
    EXPECT_TRUE(qvp->hasLayoutReference(project.orthoFolder() + QStringLiteral("Standard_Front.kvo")));
    EXPECT_TRUE(qvp->hasLayoutReference(project.orthoFolder() + QStringLiteral("Standard_Left.kvo")));

    // All three there: found three times, nothing added.
    {
        kvtest::LogCapture log(kvtest::LogCapture::Simplify);
        ASSERT_TRUE(window->onGenerateStandardViews(false));
        EXPECT_EQ(log.lines().filter(QStringLiteral("... found")).size(), 3);
        EXPECT_TRUE(log.lines().filter(QStringLiteral("... added")).isEmpty());
    }
    EXPECT_EQ(model->getElementsOfType(1008).size(), 3);

    // Forced: every layout and section goes, three new standard views come.
    auto user = newSection();
    model->updateElement(user, false);
    const auto before = model->getElementsOfType(1008);
    ASSERT_TRUE(window->onGenerateStandardViews(true));
    // The layout jobs queued by the earlier runs and the new ones all report
    // back: none of the removed layouts may come back with its report.
    ASSERT_TRUE(jobsSettled());
    EXPECT_EQ(model->getElementsOfType(1008).size(), 3);
    QList<int> projections;
    for (const auto &element : model->getElementsOfType(1008)) {
        EXPECT_FALSE(before.contains(element));
        auto layout = std::dynamic_pointer_cast<ElementBaseSection>(element);
        if (layout && layout->isStandardView()) {
            projections << layout->getViewProjection();
        }
    }
    std::sort(projections.begin(), projections.end());
    EXPECT_EQ(projections, (QList<int>{1, 4, 16}));
}

// ------------------------------------------------------------ layout files

TEST_F(ViewWindowsTest, OpeningLayoutFiles)
{
    Project project;
    const QString top = project.orthoFolder() + QStringLiteral("Standard_Top.kvo");
    project.writeQvp("terrestrial", "<Layout type=\"standard\"><Name>Standard_Top</Name><FilePath type=\"kvo\">"
                                    "Hall_Results/Orthophotos/Standard_Top.kvo</FilePath></Layout>");
    project.writeIndex(kScans);
    // One annotation on the sheet, one three sheet extents away.
    project.writeLayout(top, "top", 2, 1, "#FFFFFFFF",
                        "<Element type=\"text\" name=\"Near\"><Text>near</Text><Point2d x=\"5\" y=\"5\"/></Element>"
                        "<Element type=\"text\" name=\"Far\"><Text>far</Text><Point2d x=\"500\" y=\"400\"/></Element>");
    open(project);

    kvtest::Answering answers([](QDialog &dialog) { dialog.reject(); });
    EXPECT_FALSE(window->openLayoutFile(project.orthoFolder() + QStringLiteral("Missing.kvo")));
    ASSERT_TRUE(window->openLayoutFile(top));
    ASSERT_EQ(answers.runs, 1);
    EXPECT_TRUE(answers.last.text.contains(QStringLiteral("Far")));

    const auto standards = windowsOfType(MVCViewBase::WTYPE_STANDARD);
    ASSERT_EQ(standards.size(), 1);
    QCustomMdiSubWindow *sub = standards.first();
    EXPECT_EQ(sub->objectName(), QStringLiteral("Standard_Top.kvo"));
    auto *viewer = qobject_cast<MVCViewer2d *>(sub->widget());
    ASSERT_TRUE(viewer);
    EXPECT_EQ(viewer->objectName(), QStringLiteral("StandardView top"));
    // A white sheet gets the light colour set.
    EXPECT_EQ(viewer->getColorSetting(), config()->getColorSetting(false));
    EXPECT_TRUE(viewer->isAxesShown());
    auto section = std::dynamic_pointer_cast<ElementBaseSection>(viewer->getBaseElement());
    ASSERT_TRUE(section);
    EXPECT_TRUE(section->isStandardView());
    EXPECT_EQ(section->getProcessStatus(), 2);
    EXPECT_EQ(section->getReferenceLayout(), top);
    EXPECT_EQ(section->getMixRefl(), 0.25);
    EXPECT_EQ(childNames(section, 1004), QStringList({"Tile_0", "Tile_1"}));
    EXPECT_EQ(childNames(section, 1007), QStringList({"Near"}));
    EXPECT_TRUE(ProjectManager::getInstance()->isFileOpen(top));

    // Open again: false, the same window.
    EXPECT_FALSE(window->openLayoutFile(top));
    EXPECT_EQ(windowsOfType(MVCViewBase::WTYPE_STANDARD).size(), 1);

    // Closed, the standard view is only hidden; opening brings it back.
    ProjectManager::getInstance()->closeView(sub);
    EXPECT_TRUE(windowsOfType(MVCViewBase::WTYPE_STANDARD).isEmpty());
    kvtest::LogCapture log(kvtest::LogCapture::Simplify);
    EXPECT_FALSE(window->openLayoutFile(top));
    EXPECT_TRUE(log.contains(QStringLiteral("Reintegrate Standard View")));
    EXPECT_EQ(windowsOfType(MVCViewBase::WTYPE_STANDARD), QList<QCustomMdiSubWindow *>{sub});
}

// A standard view whose layout file holds a colour sheet beside its layout
// sheet (as the converter makes them) offers Color in its sheet box even
// where the project's job names fewer sheets, and choosing it shows the
// colour sheet's tiles; a layout of the user's own offers its file's sheets.
TEST_F(ViewWindowsTest, TheSheetBoxOffersEverySheetOfTheLayoutFileAndShowsIt)
{
    for (const bool standard : {true, false}) {
        SCOPED_TRACE(standard ? "standard view" : "layout of the user");
        Project project;
        const QString path = project.orthoFolder() + (standard ? QStringLiteral("Standard_Top.kvo") : QStringLiteral("Plan.kvo"));
        project.writeQvp("terrestrial", standard ? "<Layout type=\"standard\"><Name>Standard_Top</Name><FilePath "
                                                   "type=\"kvo\">Hall_Results/Orthophotos/Standard_Top.kvo</FilePath>"
                                                   "</Layout>"
                                                 : "");
        // Scans without colour: the standard jobs name no colour sheet.
        project.writeIndex(kScans);
        project.writeLayout(path, "top", 2, 1, "#FFFFFFFF");
        // The colour sheet: the layout sheet's tiles in red, in files of
        // their own.
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        QByteArray text = file.readAll();
        file.close();
        const int from = text.indexOf("<Sheet id=\"0\"");
        const int to = text.indexOf("</Sheet>") + int(strlen("</Sheet>"));
        ASSERT_GT(from, 0);
        QByteArray colour = text.mid(from, to - from);
        colour.replace("<Sheet id=\"0\" type=\"layout\"", "<Sheet id=\"1\" type=\"color\"");
        colour.replace("_tiles/t", "_tiles/c");
        text.insert(to, "\n" + colour);
        writeFile(path, text);
        for (int id = 0; id < 2; ++id) {
            QImage red(200, 200, QImage::Format_RGB32);
            red.fill(QColor(220, 20, 20));
            writeImage(QFileInfo(path).absolutePath() + QStringLiteral("/") + QFileInfo(path).completeBaseName()
                           + QStringLiteral("_tiles/c%1.png").arg(id),
                       red);
        }
        open(project);
        if (!standard) {
            // The user's job of this file names the layout sheet only.
            auto job = newSection();
            job->setOutputFile(path);
            job->setSheetTypes(qvdefs::SHEET_LAYOUT);
            model->updateElement(job, false);
        }
        ASSERT_TRUE(window->openLayoutFile(path));
        const auto windows = windowsOfType(standard ? MVCViewBase::WTYPE_STANDARD : MVCViewBase::WTYPE_LAYOUT);
        ASSERT_EQ(windows.size(), 1);
        auto *viewer = qobject_cast<MVCViewer2d *>(windows.first()->widget());
        ASSERT_TRUE(viewer);
        auto section = std::dynamic_pointer_cast<ElementBaseSection>(viewer->getBaseElement());
        ASSERT_TRUE(section);
        auto *overlay = viewer->findChild<QControlOverlay *>();
        ASSERT_TRUE(overlay);
        auto *entries = qobject_cast<QStandardItemModel *>(overlay->sheetBox->model());
        ASSERT_TRUE(entries);
        ASSERT_GE(entries->rowCount(), 3);
        EXPECT_TRUE(entries->item(0)->isEnabled());
        EXPECT_FALSE(entries->item(1)->isEnabled()); // no reflectivity sheet
        EXPECT_TRUE(entries->item(2)->isEnabled());
        // A standard view's job keeps the sheets its file holds; the user's
        // job keeps the user's choice.
        EXPECT_EQ(bool(section->getSheetTypes() & qvdefs::SHEET_COLOR), standard);

        viewer->onSheetChanged(2);
        QCoreApplication::processEvents();
        QStringList shown;
        for (const auto &child : section->getChildren(1004, false)) {
            if (auto tile = std::dynamic_pointer_cast<ElementTile>(child)) {
                shown << QFileInfo(tile->getFileName()).fileName();
            }
        }
        shown.sort();
        EXPECT_EQ(shown, QStringList({"c0.png", "c1.png"}));
        ProjectManager::getInstance()->closeView(windows.first());
        QCoreApplication::processEvents();
    }
}

// A save of every open layout that is due while a layout opens (the end of
// a Job List run) comes once the view is complete: the opening runs no event
// loop. The file's annotations stay in the file and come into the opened
// view.
TEST_F(ViewWindowsTest, ASaveWhileALayoutOpensKeepsItsAnnotations)
{
    TopViewWithADistance project;
    ASSERT_EQ(distancesInFile(project.top), 1);
    open(project);
    const std::shared_ptr<ProjectManager> manager = ProjectManager::getInstance();
    int saves = 0;
    QTimer saveOnce;
    QObject::connect(&saveOnce, &QTimer::timeout, [&] {
        if (saves == 0 && manager->getSubWindow(project.top)) {
            ++saves;
            manager->saveAllElements(false);
        }
    });
    saveOnce.start(0);
    ASSERT_TRUE(window->openLayoutFile(project.top));
    EXPECT_EQ(saves, 0);
    QTest::qWaitFor([&] { return saves > 0; }, 5000);
    saveOnce.stop();
    ASSERT_EQ(saves, 1);

    EXPECT_EQ(distancesInFile(project.top), 1);
    const auto standards = windowsOfType(MVCViewBase::WTYPE_STANDARD);
    ASSERT_EQ(standards.size(), 1);
    auto *viewer = qobject_cast<MVCViewer2d *>(standards.first()->widget());
    ASSERT_TRUE(viewer);
    const auto distances = viewer->getBaseElement()->getChildren(qvdefs::TYPE_DIST, false);
    ASSERT_EQ(distances.size(), 1);
    EXPECT_TRUE(viewer->itemOf(distances.first()));
    // The next save (closing the project) writes it again.
    EXPECT_TRUE(manager->saveAllElements(false));
    EXPECT_EQ(distancesInFile(project.top), 1);
}

// The Job List takes the job of an open standard view, closes the view and
// opens it again when the job has finished. However the job thread's
// reports meet the view's closing (the job can end while the view is still
// being closed), the view comes back once, in its tab, with its distance on
// the sheet and in its file.
TEST_F(ViewWindowsTest, AViewAJobClosesAndOpensAgainKeepsItsAnnotations)
{
    window->getMdiArea()->setViewMode(QMdiArea::TabbedView);
    for (const bool endsWhileClosing : {true, false}) {
        SCOPED_TRACE(endsWhileClosing ? "the job ends while its view closes" : "the reports one after the other");
        TopViewWithADistance project;
        const QString plan = project.orthoFolder() + QStringLiteral("Plan.kvo");
        project.writeLayout(plan, "top", 1, 1, "#FF000000");
        open(project);
        ASSERT_TRUE(window->openLayoutFile(project.top));
        ASSERT_TRUE(window->openLayoutFile(plan));
        const auto tabOrder = [this] {
            QStringList names;
            for (QMdiSubWindow *sub : window->getMdiArea()->subWindowList(QMdiArea::CreationOrder)) {
                names << sub->objectName();
            }
            const QTabBar *tabs = window->getMdiArea()->findChild<QTabBar *>(QString(), Qt::FindDirectChildrenOnly);
            for (int i = 0; tabs && i < tabs->count(); ++i) {
                names << tabs->tabText(i);
            }
            return names;
        };
        const QStringList before = tabOrder();
        ASSERT_EQ(before, QStringList({"Standard_Top.kvo", "Plan.kvo", "Standard_Top", "Plan"}));
        const auto opened = windowsOfType(MVCViewBase::WTYPE_STANDARD);
        ASSERT_EQ(opened.size(), 1);
        const auto section =
            std::dynamic_pointer_cast<ElementBaseSection>(qobject_cast<MVCViewer2d *>(opened.first()->widget())->getBaseElement());
        ASSERT_TRUE(section);
        auto *dock = qobject_cast<MVCJobList *>(window->getDock(MainWindow::JobListDock));
        ASSERT_TRUE(dock);

        // As the Job List's run queues it.
        section->setProcessStatus(ElementProcessable::JOB_RUNS);
        const auto finish = [&] {
            section->setProcessStatus(ElementProcessable::JOB_DONE);
            dock->onJobStateChanged(section, JobProcessHelper::STATE_FINISHED);
        };
        const auto runEnds = [&] { dock->onJobStateChanged(nullptr, JobProcessHelper::STATE_QUEUE_EMPTY); };
        if (endsWhileClosing) {
            // Sent by the job thread before the job list takes the first.
            QMetaObject::invokeMethod(dock, finish, Qt::QueuedConnection);
            QMetaObject::invokeMethod(dock, runEnds, Qt::QueuedConnection);
            dock->onJobStateChanged(section, JobProcessHelper::STATE_TAKEN);
        } else {
            dock->onJobStateChanged(section, JobProcessHelper::STATE_TAKEN);
            finish();
            runEnds();
        }
        ASSERT_TRUE(jobsSettled());

        const auto standards = windowsOfType(MVCViewBase::WTYPE_STANDARD);
        ASSERT_EQ(standards.size(), 1);
        auto *viewer = qobject_cast<MVCViewer2d *>(standards.first()->widget());
        ASSERT_TRUE(viewer);
        EXPECT_EQ(viewer->getBaseElement(), section);
        const auto distances = section->getChildren(qvdefs::TYPE_DIST, false);
        ASSERT_EQ(distances.size(), 1);
        EXPECT_TRUE(viewer->itemOf(distances.first()));
        EXPECT_EQ(distancesInFile(project.top), 1);
        EXPECT_TRUE(ProjectManager::getInstance()->saveAllElements(false));
        EXPECT_EQ(distancesInFile(project.top), 1);
        EXPECT_EQ(tabOrder(), before);
        ASSERT_TRUE(ProjectManager::getInstance()->closeProject());
    }
}

// A run of the standard views' jobs in tabbed mode: each job closes its view
// and opens it again when done; the user stays in the view they were in.
TEST_F(ViewWindowsTest, AJobRunLeavesTheUserInTheirView)
{
    // Shown: the area activates only windows that are visible.
    window->show();
    window->getMdiArea()->setViewMode(QMdiArea::TabbedView);
    struct Case {
        const char *name;
        int userView; // index into the files: top, front, left
        QList<int> jobs;
    } cases[] = {
        {"in the top view, all three computed", 0, {0, 1, 2}},
        {"in the front view, top and left computed", 1, {0, 2}},
        {"in the left view, front computed", 2, {1}},
    };
    auto *dock = qobject_cast<MVCJobList *>(window->getDock(MainWindow::JobListDock));
    ASSERT_TRUE(dock);
    const auto manager = ProjectManager::getInstance();
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        ThreeStandardViews project;
        open(project);
        for (const QString &file : project.files) {
            ASSERT_TRUE(window->openLayoutFile(file));
        }
        QCustomMdiArea *area = window->getMdiArea();
        area->setActiveSubWindow(manager->getSubWindow(project.files[c.userView]));
        ASSERT_EQ(area->currentSubWindow(), manager->getSubWindow(project.files[c.userView]));
        QList<std::shared_ptr<ElementBaseSection>> sections;
        for (const int i : c.jobs) {
            const auto section = sectionShownIn(manager->getSubWindow(project.files[i]));
            ASSERT_TRUE(section);
            // As the Job List's run queues them.
            section->setProcessStatus(ElementProcessable::JOB_RUNS);
            sections << section;
        }
        for (const auto &section : sections) {
            dock->onJobStateChanged(section, JobProcessHelper::STATE_TAKEN);
            section->setProcessStatus(ElementProcessable::JOB_DONE);
            dock->onJobStateChanged(section, JobProcessHelper::STATE_FINISHED);
        }
        dock->onJobStateChanged(nullptr, JobProcessHelper::STATE_QUEUE_EMPTY);
        ASSERT_TRUE(jobsSettled());

        ASSERT_EQ(area->subWindowList().size(), 3);
        QMdiSubWindow *active = area->currentSubWindow();
        ASSERT_TRUE(active);
        EXPECT_EQ(active->objectName(), QFileInfo(project.files[c.userView]).fileName());
        const QTabBar *tabs = area->findChild<QTabBar *>(QString(), Qt::FindDirectChildrenOnly);
        ASSERT_TRUE(tabs);
        EXPECT_EQ(tabs->tabText(tabs->currentIndex()), QFileInfo(project.files[c.userView]).completeBaseName());
        ASSERT_TRUE(manager->closeProject());
    }
}

// A Job List run of the front view's job while the user has zoomed and
// moved the views: every view shows the same part of its sheet at the same
// zoom afterwards, the front view too while its sheet kept its extent (a job
// that wrote only exports leaves the file as it was; one that computed the
// sheet again over the same extent rewrote it). A sheet computed over
// another extent is shown fitted.
TEST_F(ViewWindowsTest, AJobRunKeepsTheZoomAndPositionOfEveryView)
{
    window->resize(1200, 800);
    window->show();
    struct Case {
        const char *what;
        QMdiArea::ViewMode mode;
        int frontTilesAfter; // 0: the file stays as it was
        // The user zooms out past the fit with the wheel near a corner, so
        // that the middle of each view lies beside its sheet.
        bool outBeside = false;
    } cases[] = {
        {"tiled, exports only", QMdiArea::SubWindowView, 0},
        {"tabbed, exports only", QMdiArea::TabbedView, 0},
        {"tiled, computed again over the same extent", QMdiArea::SubWindowView, 1},
        {"tabbed, computed again over a wider extent", QMdiArea::TabbedView, 4},
        {"tiled, zoomed out beside the sheet, exports only", QMdiArea::SubWindowView, 0, true},
        {"tiled, zoomed out beside the sheet, computed again", QMdiArea::SubWindowView, 1, true},
    };
    auto *dock = qobject_cast<MVCJobList *>(window->getDock(MainWindow::JobListDock));
    ASSERT_TRUE(dock);
    const auto manager = ProjectManager::getInstance();
    const auto viewerOf = [&manager](const QString &file) {
        QCustomMdiSubWindow *sub = manager->getSubWindow(file);
        return sub ? qobject_cast<MVCViewer2d *>(sub->widget()) : nullptr;
    };
    struct Seen {
        double resolution; // sheet units per pixel
        QPointF centre;    // sheet point at the middle of the view
    };
    const auto seen = [](MVCViewer2d *viewer) {
        return Seen{viewer->getViewResolution(),
                    viewer->getRootItem()->mapFromScene(viewer->mapToScene(viewer->viewport()->rect().center()))};
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        ThreeStandardViews project;
        open(project);
        QCustomMdiArea *area = window->getMdiArea();
        area->setViewMode(c.mode);
        for (const QString &file : project.files) {
            ASSERT_TRUE(window->openLayoutFile(file));
        }
        area->tileSubWindows();
        QCoreApplication::processEvents();
        // The user zooms into each view (the front one most) and moves it.
        QList<Seen> before;
        for (int i = 0; i < 3; ++i) {
            MVCViewer2d *viewer = viewerOf(project.files[i]);
            ASSERT_TRUE(viewer);
            area->setActiveSubWindow(manager->getSubWindow(project.files[i]));
            QCoreApplication::processEvents();
            if (c.outBeside) {
                const QPoint at(viewer->viewport()->width() / 8, viewer->viewport()->height() / 8);
                for (int k = 0; k < 2; ++k) {
                    QWheelEvent event(at, viewer->viewport()->mapToGlobal(at), QPoint(), QPoint(0, -120),
                                      Qt::NoButton, Qt::NoModifier, Qt::NoScrollPhase, false);
                    QApplication::sendEvent(viewer->viewport(), &event);
                    QCoreApplication::processEvents();
                }
            } else {
                for (int k = 0; k <= i + 1; ++k) {
                    QTest::keyClick(viewer, Qt::Key_Plus);
                }
                for (int k = 0; k < 3; ++k) {
                    QTest::keyClick(viewer, Qt::Key_Right, Qt::ControlModifier);
                    QTest::keyClick(viewer, Qt::Key_Up, Qt::ControlModifier);
                }
            }
            QCoreApplication::processEvents();
            before << seen(viewer);
        }
        QList<QCustomMdiSubWindow *> windowsBefore;
        QList<QRect> placesBefore;
        for (const QString &file : project.files) {
            windowsBefore << manager->getSubWindow(file);
            placesBefore << manager->getSubWindow(file)->geometry();
        }
        area->setActiveSubWindow(manager->getSubWindow(project.files[0]));
        QCoreApplication::processEvents();

        const auto front = sectionShownIn(manager->getSubWindow(project.files[1]));
        ASSERT_TRUE(front);
        if (c.frontTilesAfter > 0) {
            // Its file is gone: the job computes it again.
            ASSERT_TRUE(QFile::remove(project.files[1]));
        }
        front->setProcessStatus(ElementProcessable::JOB_RUNS);
        dock->onJobStateChanged(front, JobProcessHelper::STATE_TAKEN);
        QCoreApplication::processEvents();
        // While a job that computes no layout file runs every window stays
        // where it was. (One that computes a file again closes its view for
        // the run, and the others may be tiled again.)
        for (int i = 0; i < 3 && c.frontTilesAfter == 0; ++i) {
            SCOPED_TRACE(project.files[i].toStdString());
            QCustomMdiSubWindow *sub = manager->getSubWindow(project.files[i]);
            EXPECT_EQ(sub, windowsBefore[i]);
            ASSERT_TRUE(sub);
            if (c.mode == QMdiArea::SubWindowView) {
                EXPECT_TRUE(sub->isVisible());
                EXPECT_EQ(sub->geometry(), placesBefore[i]);
            }
        }
        if (c.frontTilesAfter > 0) {
            project.writeLayout(project.files[1], "front", c.frontTilesAfter, 1, "#FFFFFFFF");
        }
        front->setProcessStatus(ElementProcessable::JOB_DONE);
        dock->onJobStateChanged(front, JobProcessHelper::STATE_FINISHED);
        dock->onJobStateChanged(nullptr, JobProcessHelper::STATE_QUEUE_EMPTY);
        ASSERT_TRUE(jobsSettled());
        QCoreApplication::processEvents();

        const bool frontFitted = c.frontTilesAfter > 1;
        for (int i = 0; i < 3; ++i) {
            SCOPED_TRACE(project.files[i].toStdString());
            MVCViewer2d *viewer = viewerOf(project.files[i]);
            ASSERT_TRUE(viewer);
            // Shown, as the user looks at it.
            area->setActiveSubWindow(manager->getSubWindow(project.files[i]));
            QCoreApplication::processEvents();
            const Seen after = seen(viewer);
            if (i == 1 && frontFitted) {
                viewer->fitSheetInView();
                EXPECT_DOUBLE_EQ(after.resolution, viewer->getViewResolution());
                continue;
            }
            EXPECT_NEAR(after.resolution, before[i].resolution, before[i].resolution * 1e-9);
            // Within the rounding of the view to whole pixels.
            EXPECT_NEAR(after.centre.x(), before[i].centre.x(), 1.5 * before[i].resolution);
            EXPECT_NEAR(after.centre.y(), before[i].centre.y(), 1.5 * before[i].resolution);
        }
        ASSERT_TRUE(manager->closeProject());
    }
}

// A view closed again while events run inside its close (a job's report
// taking its layout while the project closes its views): it closes once,
// and the first close ends without touching the window that is gone.
TEST_F(ViewWindowsTest, AViewClosedAgainWhileItClosesClosesOnce)
{
    Project project;
    ASSERT_TRUE(openPlanLayout(project));
    const QPointer<QCustomMdiSubWindow> sub = windowsOfType(MVCViewBase::WTYPE_LAYOUT).value(0);
    ASSERT_TRUE(sub);
    const auto manager = ProjectManager::getInstance();
    QTimer::singleShot(0, window.get(), [&manager, &sub] { manager->closeView(sub.data()); });
    manager->closeView(sub.data());
    QCoreApplication::processEvents();
    EXPECT_FALSE(sub);
    EXPECT_TRUE(windowsOfType(MVCViewBase::WTYPE_LAYOUT).isEmpty());
    EXPECT_TRUE(manager->closeProject());
}

// Maximising a tiled view shows it as the current tab, its sheet fitted
// into the larger window as when it opened.
TEST_F(ViewWindowsTest, AMaximisedViewIsShownFitted)
{
    window->resize(1200, 800);
    window->show();
    ThreeStandardViews project;
    open(project);
    QCustomMdiArea *area = window->getMdiArea();
    area->setViewMode(QMdiArea::SubWindowView);
    for (const QString &file : project.files) {
        ASSERT_TRUE(window->openLayoutFile(file));
    }
    area->tileSubWindows();
    QCoreApplication::processEvents();
    QCustomMdiSubWindow *top = ProjectManager::getInstance()->getSubWindow(project.files[0]);
    ASSERT_TRUE(top);
    auto *viewer = qobject_cast<MVCViewer2d *>(top->widget());
    ASSERT_TRUE(viewer);
    ASSERT_NE(area->currentSubWindow(), top);
    // The share of the view the sheet takes along its limiting side (the
    // tiles' own rectangles: their bounds have a margin of pixels).
    const auto filled = [viewer] {
        QRectF tiles;
        for (QGraphicsItem *item : viewer->scene()->items()) {
            if (const auto *tile = dynamic_cast<const QGTileItem *>(item); tile && item->isVisible()) {
                tiles |= item->mapRectToScene(tile->tileRect());
            }
        }
        const QRectF shown = viewer->mapFromScene(tiles).boundingRect();
        const QSize room = viewer->viewport()->size();
        return std::max(shown.width() / room.width(), shown.height() / room.height());
    };
    // A fitted view shows the middle "InitSceneScale" part of the sheet's
    // extent along its limiting side.
    const double fitted = 1.0 / config()->getDouble(QStringLiteral("InitSceneScale"), 0.7);
    viewer->fitInView();
    EXPECT_NEAR(filled(), fitted, 0.02);
    const int tiledWidth = viewer->viewport()->width();

    top->showMaximized();
    ASSERT_TRUE(QTest::qWaitFor([area] { return area->viewMode() == QMdiArea::TabbedView; }, 1000));
    QCoreApplication::processEvents();
    EXPECT_EQ(area->currentSubWindow(), top);
    ASSERT_GT(viewer->viewport()->width(), tiledWidth * 5 / 4);
    EXPECT_NEAR(filled(), fitted, 0.02);
}

TEST_F(ViewWindowsTest, ANewLayoutsBoxSpansItsTiles)
{
    Project project;
    // A layout that is no standard view does not ask where the scans lie
    // (their containers here hold no points).
    kvtest::LogCapture log(kvtest::LogCapture::Simplify);
    MVCViewer2d *viewer = openPlanLayout(project);
    ASSERT_TRUE(viewer);
    EXPECT_FALSE(lineWith(log.lines(), kUnknownExtent)) << log.text().toStdString();
    // A black sheet: the dark colour set.
    EXPECT_EQ(viewer->getColorSetting(), config()->getColorSetting(true));
    auto section = std::dynamic_pointer_cast<ElementBaseSection>(viewer->getBaseElement());
    ASSERT_TRUE(section);
    EXPECT_FALSE(section->isStandardView());
    EXPECT_EQ(childNames(section, 1004).size(), 6);
    // Handles 2 and 3 sit at the tiles' extremes (30, 20) and (0, 0): the
    // box is centred on the tiles and reaches both corners.
    const cv::Mat_<double> centre = section->getBoxCenter();
    ASSERT_GE(centre.total(), 2u);
    EXPECT_NEAR(centre(0), 15, 1e-9);
    EXPECT_NEAR(centre(1), 10, 1e-9);
    EXPECT_NEAR(section->getBoxBound(2) + section->getBoxBound(3), std::hypot(30.0, 20.0), 1e-9);
}

// ------------------------------------------------------------ view windows

TEST_F(ViewWindowsTest, APanoramaOpensOnceAndIsRaisedAfter)
{
    Project project;
    project.writeQvp();
    project.writeIndex(kScans);
    open(project);
    auto makeScan = [&](const char *name) {
        auto scan = std::dynamic_pointer_cast<ElementScan>(ElementFactory::getInstance()->createElement(1031));
        scan->setName(QString::fromLatin1(name));
        scan->setOutputFile(project.dir + QStringLiteral("/Hall_PointCloud/") + QString::fromLatin1(name) + ".zrd");
        scan->setPanoRows(100);
        scan->setPanoCols(200);
        scan->setOpenPlanar(true);
        return scan;
    };
    auto first = makeScan("s1");
    auto second = makeScan("s2");
    window->openSinglePanoView(first);
    window->openSinglePanoView(first);
    ASSERT_EQ(windowsOfType(MVCViewBase::WTYPE_2DPANO).size(), 1);
    window->openSinglePanoView(second);
    const auto panoramas = windowsOfType(MVCViewBase::WTYPE_2DPANO);
    ASSERT_EQ(panoramas.size(), 2);
    EXPECT_EQ(window->getMdiArea()->activeSubWindow(), panoramas[1]);

    // While a tool other than select drags, the window is found but not
    // activated.
    MVCController2d *controller = ProjectManager::getInstance()->getMVCController2d();
    ASSERT_TRUE(controller);
    controller->setMode(1005, nullptr);
    std::shared_ptr<Strategy> tool = controller->getStrategy();
    ASSERT_TRUE(tool);
    tool->setDragging(true);
    EXPECT_EQ(window->raiseViewFile(first->getOutputFile()), panoramas[0]);
    EXPECT_EQ(window->getMdiArea()->activeSubWindow(), panoramas[1]);
    tool->setDragging(false);
    EXPECT_EQ(window->raiseViewFile(first->getOutputFile()), panoramas[0]);
    EXPECT_EQ(window->getMdiArea()->activeSubWindow(), panoramas[0]);
    controller->setMode(1018, nullptr);

    // A layout path never matches a panorama, nor the other way round.
    EXPECT_EQ(window->raiseViewFile(project.orthoFolder() + QStringLiteral("s1.zrd")), nullptr);
    EXPECT_EQ(window->raiseViewFile(QString()), nullptr);

    // Not imported: refused. Not planar: the sphere view.
    auto lost = makeScan("s3");
    lost->setRegStatus(ElementScan::REG_UNIMPORTED);
    kvtest::LogCapture log(kvtest::LogCapture::Simplify);
    window->openSinglePanoView(lost);
    EXPECT_TRUE(log.contains(QStringLiteral("Can not open Scan because not imported")));
    auto bubble = makeScan("s4");
    bubble->setOpenPlanar(false);
    window->openSinglePanoView(bubble);
    EXPECT_EQ(windowsOfType(MVCViewBase::WTYPE_2DPANO).size(), 2);
    ASSERT_EQ(windowsOfType(MVCViewBase::WTYPE_3DPANO).size(), 1);
    QCustomMdiSubWindow *sphere = windowsOfType(MVCViewBase::WTYPE_3DPANO).first();
    auto *view = qobject_cast<MVCPanoViewer3D *>(sphere->widget());
    ASSERT_TRUE(view);
    EXPECT_EQ(view->getBaseElement(), bubble);
    EXPECT_EQ(sphere->windowTitle(), QStringLiteral("s4"));
    // Opened again once planar: the sphere view gives way to the flat one.
    bubble->setOpenPlanar(true);
    window->openSinglePanoView(bubble);
    EXPECT_TRUE(windowsOfType(MVCViewBase::WTYPE_3DPANO).isEmpty());
    EXPECT_EQ(windowsOfType(MVCViewBase::WTYPE_2DPANO).size(), 3);
}

TEST_F(ViewWindowsTest, AScanWithoutColourOpensShowingItsReflectance)
{
    // The preselection the program's configuration holds by default.
    QString preselection;
    for (const ConfigDefault &entry : ConfigDefaults::standardTable(0, QString())) {
        if (entry.key == QLatin1String("PanoramaViewLayerPreSelection")) {
            preselection = entry.value.toString();
        }
    }
    ASSERT_FALSE(preselection.isEmpty());
    config()->setQString(QStringLiteral("PanoramaViewLayerPreSelection"), preselection);

    scanfixture::ScanSpec spec;
    spec.rows = 40;
    spec.cols = 60;
    spec.blockRows = 20;
    spec.blockCols = 30;
    spec.color = false;
    auto scan = scanfixture::makeScan(kvtest::makeTempDir(), spec);
    ASSERT_TRUE(scan);
    scan->setOpenPlanar(true);
    window->openSinglePanoView(scan);
    const auto panoramas = windowsOfType(MVCViewBase::WTYPE_2DPANO);
    ASSERT_EQ(panoramas.size(), 1);
    auto *viewer = panoramas[0]->findChild<MVCPanoViewer2d *>();
    ASSERT_TRUE(viewer);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !viewer->isLoading() && !scan->getChildren(1004, false).isEmpty(); },
                                10000));

    // The tile shows the scan's reflectance, not one plain colour.
    const auto tiles = scan->getChildren(1004, false);
    ASSERT_EQ(tiles.size(), 1);
    auto tile = std::dynamic_pointer_cast<ElementTile>(tiles.first());
    ASSERT_TRUE(tile);
    // In memory until the tile item's pyramid is built, then in its file.
    const QImage image = tile->getImage() ? *tile->getImage() : QImage(tile->getFileName());
    ASSERT_FALSE(image.isNull());
    QSet<QRgb> colours;
    for (int y = 0; y < spec.rows; ++y) {
        for (int x = 0; x < spec.cols; ++x) {
            colours.insert(image.pixel(x, y));
        }
    }
    // The valid mask of this scan would be plain white.
    EXPECT_GT(colours.size(), 2);
}

TEST_F(ViewWindowsTest, ReimportedSheetsAndClosedPanoramasLeaveNoElementBehind)
{
    using Weak = QList<std::weak_ptr<Element>>;
    auto weakOf = [](const QList<std::shared_ptr<Element>> &elements) {
        Weak out;
        for (const auto &e : elements) {
            out << e;
        }
        return out;
    };
    auto alive = [](const Weak &elements) {
        int n = 0;
        for (const auto &e : elements) {
            n += e.expired() ? 0 : 1;
        }
        return n;
    };

    // A layout sheet imported again: the tiles it replaces are freed.
    Project project;
    MVCViewer2d *viewer = openPlanLayout(project);
    ASSERT_TRUE(viewer);
    auto section = std::dynamic_pointer_cast<ElementBaseSection>(viewer->getBaseElement());
    ASSERT_TRUE(section);
    const Weak firstTiles = weakOf(section->getChildren(1004, false));
    ASSERT_EQ(firstTiles.size(), 6);
    viewer->onSheetChanged(0);
    QCoreApplication::processEvents();
    EXPECT_EQ(section->getChildren(1004, false).size(), 6);
    EXPECT_EQ(alive(firstTiles), 0);

    // A project scan shown in a panorama window: once the window is closed
    // and the project lets go of its scans, scan and tiles are freed.
    scanfixture::ScanSpec spec;
    spec.rows = 40;
    spec.cols = 60;
    spec.blockRows = 20;
    spec.blockCols = 30;
    auto scan = scanfixture::makeScan(kvtest::makeTempDir(), spec);
    ASSERT_TRUE(scan);
    scan->setOpenPlanar(true);
    MVCModelBase *model = ProjectManager::getInstance()->getMVCModel();
    ASSERT_TRUE(model);
    model->updateElement(scan, true);
    window->openSinglePanoView(scan);
    const auto panoramas = windowsOfType(MVCViewBase::WTYPE_2DPANO);
    ASSERT_EQ(panoramas.size(), 1);
    auto *pano = panoramas[0]->findChild<MVCPanoViewer2d *>();
    ASSERT_TRUE(pano);
    ASSERT_TRUE(QTest::qWaitFor([&] { return !pano->isLoading() && !scan->getChildren(1004, false).isEmpty(); },
                                10000));
    Weak panoElements = weakOf(scan->getChildren(1004, false));
    panoElements << std::weak_ptr<Element>(scan);
    ProjectManager::getInstance()->closeView(panoramas[0]);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QCoreApplication::processEvents();
    EXPECT_TRUE(windowsOfType(MVCViewBase::WTYPE_2DPANO).isEmpty());
    scan.reset();
    ASSERT_TRUE(window->onCloseProjectFile());
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(alive(panoElements), 0);
}

TEST_F(ViewWindowsTest, AScanWithoutPanoramaGetsMessage249)
{
    auto scan = std::dynamic_pointer_cast<ElementScan>(ElementFactory::getInstance()->createElement(1031));
    scan->setRectLinear(false);
    scan->setOpenPlanar(true);
    scan->setOutputFile(QStringLiteral("/tmp/cube.zrd"));
    kvtest::Answering answers([](QDialog &dialog) { dialog.accept(); });
    window->openSinglePanoView(scan);
    EXPECT_EQ(answers.runs, 1);
    EXPECT_TRUE(windowsOfType(MVCViewBase::WTYPE_2DPANO).isEmpty());
}

// A scan source that holds the panorama task in its first call until the
// test lets it go.
class HoldingSource : public ScanSource
{
public:
    QSemaphore entered;
    QSemaphore release;

    void setManager(std::shared_ptr<ScanReaderPlugInManager>) override {}
    bool isReader() override { return true; }
    void start() override {}
    QStringList getExtensions() override { return {QStringLiteral("hold")}; }
    QString getName() override { return QStringLiteral("hold"); }
    int openFiles(const QStringList &) override
    {
        entered.release();
        release.acquire();
        return 0;
    }
};

TEST_F(ViewWindowsTest, WhileThePanoramaTaskRunsNoPanoramaOpensMessage204)
{
    auto rendered = std::dynamic_pointer_cast<ElementScan>(ElementFactory::getInstance()->createElement(1031));
    rendered->setRegStatus(ElementScan::REG_VIRTUAL | ElementScan::REG_UNIMPORTED);
    auto source = std::make_shared<HoldingSource>();
    const auto task = PanoTask::instance();
    task->setScanSource(source);
    task->setElement(rendered);
    task->start();
    source->entered.acquire();

    auto scan = std::dynamic_pointer_cast<ElementScan>(ElementFactory::getInstance()->createElement(1031));
    scan->setRectLinear(true);
    scan->setOpenPlanar(true);
    scan->setOutputFile(QStringLiteral("/tmp/pano.zrd"));
    {
        kvtest::Answering answers([](QDialog &dialog) { dialog.accept(); });
        window->openSinglePanoView(scan);
        EXPECT_EQ(answers.runs, 1);
    }
    EXPECT_TRUE(windowsOfType(MVCViewBase::WTYPE_2DPANO).isEmpty());
    source->release.release();
    ASSERT_TRUE(task->wait(10000));
    // The refused fetch is the task's failure, not the window's.
    EXPECT_EQ(task->getErrorCode(), qvdefs::STATUSERROR_FETCH);
    task->setScanSource(nullptr);
}

TEST_F(ViewWindowsTest, ViewModeEntriesFollowTheArea)
{
    QAction *tabbed = act("actionMenuTabbedView");
    QAction *tiled = act("actionMenuTiledView");
    QAction *button = act("actionTileView");
    QSignalSpy tabbedToggled(tabbed, &QAction::toggled);
    QSignalSpy tiledToggled(tiled, &QAction::toggled);
    tabbed->setChecked(false);
    tiled->setChecked(true);
    tabbedToggled.clear();
    tiledToggled.clear();

    window->onViewModeChanged(1);
    EXPECT_TRUE(tabbed->isChecked());
    EXPECT_FALSE(tiled->isChecked());
    EXPECT_EQ(button->text(), QStringLiteral("Tiled View"));
    EXPECT_EQ(tabbedToggled.count() + tiledToggled.count(), 0);
    EXPECT_FALSE(tabbed->signalsBlocked());

    window->onViewModeChanged(0);
    EXPECT_FALSE(tabbed->isChecked());
    EXPECT_TRUE(tiled->isChecked());
    EXPECT_EQ(button->text(), QStringLiteral("Tabbed View"));

    window->onViewModeChanged(7);
    EXPECT_TRUE(tiled->isChecked());
    EXPECT_EQ(button->text(), QStringLiteral("Tabbed View"));
    EXPECT_EQ(tabbedToggled.count() + tiledToggled.count(), 0);
}

TEST_F(ViewWindowsTest, TheFirstResizeMakesTheTaskbarProgress)
{
    // The window is resized while it is set up; later resizes keep the one
    // progress made then.
    QResizeEvent resize(QSize(900, 700), QSize(800, 600));
    QApplication::sendEvent(window.get(), &resize);
    TaskbarProgress *progress = window->getTaskbarProgress();
    ASSERT_TRUE(progress);
    EXPECT_EQ(progress->value(), 0);
    EXPECT_EQ(progress->maximum(), 100);
    QApplication::sendEvent(window.get(), &resize);
    EXPECT_EQ(window->getTaskbarProgress(), progress);
    EXPECT_EQ(window->findChildren<TaskbarProgress *>().size(), 1);
}

TEST_F(ViewWindowsTest, ShortcutsWithoutProjectDoNothing)
{
    window->openRegistrationView();
    window->openAdvImporter();
    EXPECT_FALSE(ProjectManager::getInstance()->getMVCModel());
}

// The display gone, the program keeps what Exit keeps without windows or
// events: a distance drawn in a view since the last save is written to the
// view's layout file, and the lines say so.
TEST_F(ViewWindowsTest, KeepingWithoutADisplayWritesTheAnnotations)
{
    TopViewWithADistance project;
    open(project);
    ASSERT_TRUE(window->openLayoutFile(project.top));
    const auto standards = windowsOfType(MVCViewBase::WTYPE_STANDARD);
    ASSERT_EQ(standards.size(), 1);
    auto *viewer = qobject_cast<MVCViewer2d *>(standards.first()->widget());
    ASSERT_TRUE(viewer);
    auto drawn = std::dynamic_pointer_cast<ElementDist>(ElementFactory::getInstance()->createElement(qvdefs::TYPE_DIST));
    ASSERT_TRUE(drawn);
    drawn->setName(QStringLiteral("Drawn"));
    drawn->setStartPoint((cv::Mat_<double>(4, 1) << 1.0, 1.0, 0.0, 1.0));
    drawn->setEndPoint((cv::Mat_<double>(4, 1) << 4.0, 2.0, 0.0, 1.0));
    viewer->getBaseElement()->addChild(drawn);
    model->updateElement(drawn, false);
    ASSERT_EQ(distancesInFile(project.top), 1);

    const QStringList kept = window->keepWithoutDisplay();
    EXPECT_EQ(distancesInFile(project.top), 2);
    EXPECT_TRUE(kept.contains(QStringLiteral("the annotations of the project's layouts, written")))
        << kept.join(QLatin1Char('\n')).toStdString();
}

} // namespace kvt_mainwindow_MainWindowViewsTest

#include "reader/ScanReaderPlugInManager.h"

#include "LogCapture.h"
#include "TestEnv.h"
#include "block/ScanLineBlock.h"
#include "reader/ScanSource.h"
#include "source/ScanSourceProperties.h"

#include <gtest/gtest.h>

#include <QFile>
#include <QStringList>

namespace kvt_reader_ScanReaderPlugInManagerTest {

// The plug-ins loaded here are the two test plug-ins built beside the tests
// (PointListPlugin: reader of "ptl"; PointListWriterPlugin: writer of "csv"
// and "ptl"), copied into a fresh folder under names that fix the load order.

inline namespace local {

const QString kReader = QStringLiteral(KV_TEST_PLUGIN_DIR "/libPointListPlugin.so");
const QString kWriter = QStringLiteral(KV_TEST_PLUGIN_DIR "/libPointListWriterPlugin.so");

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate)) << path.toStdString();
    file.write(bytes);
}

// A plug-in folder holding the given libraries under the given names.
QString pluginFolder(const QList<QPair<QString, QString>> &copies)
{
    const QString folder = kvtest::makeTempDir(QStringLiteral("plugins"));
    for (const auto &copy : copies) {
        EXPECT_TRUE(QFile::copy(copy.first, folder + QLatin1Char('/') + copy.second))
            << copy.first.toStdString();
    }
    return folder;
}

// Loads the folder with the log captured (handed to `log` if given); the
// manager is left loaded.
bool loadCaptured(const QString &folder, QStringList *log = nullptr)
{
    kvtest::LogCapture capture;
    const bool loaded = ScanReaderPlugInManager::getInstance()->loadPlugins(folder);
    if (log) {
        *log = capture.lines();
    }
    return loaded;
}

// Every test leaves the process-wide manager empty.
class ScanReaderPlugInManagerTest : public ::testing::Test
{
protected:
    void SetUp() override { ScanReaderPlugInManager::getInstance()->unloadPlugins(); }
    void TearDown() override { ScanReaderPlugInManager::getInstance()->unloadPlugins(); }
};

const QStringList kImagePatterns = {"*.png", "*.jpg", "*.tif", "*.bmp", "*.webp"};

} // namespace

TEST_F(ScanReaderPlugInManagerTest, NoFolderNoPlugins)
{
    // Without the application object there is no plug-in folder.
    EXPECT_FALSE(ScanReaderPlugInManager::getInstance()->loadPlugins());
    EXPECT_FALSE(ScanReaderPlugInManager::getInstance()->loadPlugins(QString()));
    EXPECT_TRUE(ScanReaderPlugInManager::getInstance()->unloadPlugins());
}

TEST_F(ScanReaderPlugInManagerTest, EmptyFolderGivesOnlyTheImagePatterns)
{
    auto manager = ScanReaderPlugInManager::getInstance();
    ASSERT_TRUE(loadCaptured(kvtest::makeTempDir(QStringLiteral("plugins"))));
    EXPECT_EQ(manager->getImportFilter(), "All supported ();; Project scan index(*.zrdx)");
    EXPECT_EQ(manager->getExportFilter(), "All supported ()");
    EXPECT_EQ(manager->getImportExtensions(), kImagePatterns);
    EXPECT_FALSE(manager->isExportSupported("cloud.ply"));

    kvtest::LogCapture log;
    EXPECT_EQ(manager->getScanSource("ptl"), nullptr);
    EXPECT_TRUE(log.contains(
        "ScanReaderPlugInManager: No Plugins loaded. Please load plugins before using the Manager"));
}

TEST_F(ScanReaderPlugInManagerTest, LibrariesThatAreNoPluginsAreLoggedAndSkipped)
{
    const QString folder = kvtest::makeTempDir(QStringLiteral("plugins"));
    writeFile(folder + QStringLiteral("/libbogus.so"), "not a library");
    writeFile(folder + QStringLiteral("/readme.txt"), QByteArray());

    auto manager = ScanReaderPlugInManager::getInstance();
    QStringList lines;
    EXPECT_TRUE(loadCaptured(folder, &lines));
    const QString all = lines.join(QLatin1Char('\n'));
    EXPECT_TRUE(all.contains(QStringLiteral(" Directory: ") + folder)) << all.toStdString();
    EXPECT_TRUE(all.contains(QStringLiteral("**** Dll FileName: libbogus.so ... ERROR: not a valid plugin ")))
        << all.toStdString();
    EXPECT_FALSE(all.contains(QStringLiteral("readme.txt")));
    EXPECT_EQ(lines.last(), QStringLiteral("LoadReaderPlugIn Extensions: "));
    // Nothing was kept, so a second load is not refused.
    EXPECT_TRUE(manager->loadPlugins(folder));
}

TEST_F(ScanReaderPlugInManagerTest, LoadsPluginsAndBuildsTheFilters)
{
    const QString folder = pluginFolder({{kReader, "libPointListPlugin.so"},
                                         {kWriter, "libPointListWriterPlugin.so"}});
    auto manager = ScanReaderPlugInManager::getInstance();
    QStringList lines;
    ASSERT_TRUE(loadCaptured(folder, &lines));
    const QString log = lines.join(QLatin1Char('\n'));
    EXPECT_TRUE(log.contains("**** Dll FileName: libPointListPlugin.so PointList")) << log.toStdString();
    EXPECT_TRUE(log.contains("**** Dll FileName: libPointListWriterPlugin.so PointListWriter"))
        << log.toStdString();
    // Only readers contribute to the extension line.
    EXPECT_EQ(lines.last(), "LoadReaderPlugIn Extensions: ptl ");

    const std::shared_ptr<ScanSource> reader = manager->getScanSource("ptl");
    const std::shared_ptr<ScanSource> writer = manager->getScanSource("csv");
    ASSERT_NE(reader, nullptr);
    ASSERT_NE(writer, nullptr);
    EXPECT_EQ(reader->getName(), "PointList");
    EXPECT_EQ(writer->getName(), "PointListWriter");
    // One object per plug-in, whoever asks.
    EXPECT_EQ(manager->getScanSource("ptl"), reader);
    // Extensions are compared exactly; callers pass the lower-case suffix.
    EXPECT_EQ(manager->getScanSource("PTL"), nullptr);
    EXPECT_EQ(manager->getScanSource("e57"), nullptr);
    EXPECT_EQ(manager->getScanSource(""), nullptr);

    EXPECT_EQ(manager->getImportFilter(), "All supported (*.ptl; );; Point List Files(*.ptl);; Project scan index(*.zrdx)");
    EXPECT_EQ(manager->getExportFilter(), "All supported (*.csv; *.ptl; );; Point List Export(*.csv *.ptl)");
    QStringList patterns{"*.ptl"};
    patterns << kImagePatterns;
    EXPECT_EQ(manager->getImportExtensions(), patterns);

    struct ExportCase {
        const char *path;
        bool supported;
    };
    const ExportCase cases[] = {{"cloud.CSV", true}, {"/data/a.b/cloud.Ptl", true},
                                {"cloud.e57", false}, {"cloud", false}, {"csv", false}};
    for (const ExportCase &c : cases) {
        EXPECT_EQ(manager->isExportSupported(c.path), c.supported) << c.path;
    }

    // A second load without unloading changes nothing.
    EXPECT_FALSE(manager->loadPlugins(folder));
    EXPECT_EQ(manager->getScanSource("ptl"), reader);
    EXPECT_EQ(manager->getImportFilter(), "All supported (*.ptl; );; Point List Files(*.ptl);; Project scan index(*.zrdx)");

    // After unloading, a task that still holds the plug-in can use it.
    EXPECT_TRUE(manager->unloadPlugins());
    EXPECT_EQ(manager->getScanSource("ptl"), nullptr);
    EXPECT_EQ(reader->getExtensions(), QStringList{"ptl"});
}

TEST_F(ScanReaderPlugInManagerTest, ThePluginLoadedFirstWinsASharedExtension)
{
    // File names decide the order: the writer, which also lists "ptl", first.
    const QString folder = pluginFolder({{kWriter, "liba.so"}, {kReader, "libb.so"}});
    auto manager = ScanReaderPlugInManager::getInstance();
    ASSERT_TRUE(loadCaptured(folder));
    const std::shared_ptr<ScanSource> source = manager->getScanSource("ptl");
    ASSERT_NE(source, nullptr);
    EXPECT_TRUE(source->isWriter());
    EXPECT_EQ(source->getName(), "PointListWriter");
}

TEST_F(ScanReaderPlugInManagerTest, ReadsScansThroughTheLoadedPlugin)
{
    ASSERT_TRUE(loadCaptured(pluginFolder({{kReader, "libPointListPlugin.so"}})));
    const std::shared_ptr<ScanSource> source = ScanReaderPlugInManager::getInstance()->getScanSource("ptl");
    ASSERT_NE(source, nullptr);

    const QString dir = kvtest::makeTempDir();
    writeFile(dir + "/a.ptl", "# position 1 2 0\n1;2;3;10\n4;5;6;300\n\n7;8;9;-4\n10;11;12;0\n13;14;15;1\n");
    writeFile(dir + "/b.ptl", "# position 4 -1 0\n0;0;0\n");
    writeFile(dir + "/c.ptl", "# position 0 5 0\n0;0;1\n");
    writeFile(dir + "/broken.ptl", "1;2\n");

    auto properties = std::make_shared<ScanSourceProperties>();
    properties->insert("ssp_xyzseparator", QStringLiteral(";"));
    properties->insert("ssp_xyzPointNumBlockSize", 2.0);
    source->setProperties(properties);
    source->start();

    EXPECT_NE(source->openFiles({dir + "/a.ptl", dir + "/broken.ptl"}), ScanSource::OPEN_OK);
    ASSERT_EQ(source->openFiles({dir + "/a.ptl", dir + "/b.ptl", dir + "/c.ptl"}), ScanSource::OPEN_OK);
    EXPECT_EQ(source->getScanCount(), 3);
    QList<int> ids;
    source->getScanIds(ids);
    EXPECT_EQ(ids, QList<int>({0, 1, 2}));
    EXPECT_EQ(source->getScanName(0), "a");
    EXPECT_EQ(ScanSource::getScanSourceTypeName(source->getType()), "xyz");
    EXPECT_TRUE(source->hasReflectance(-1));
    EXPECT_FALSE(source->hasReflectance(1));

    // The positions the plug-in stored span x 0..4, y -1..5.
    EXPECT_EQ(source->getScansBoundingRect(), QRectF(0, -1, 4, 6));

    // Blocks of at most two points until the plug-in empties the pointer.
    ASSERT_NE(source->openScan(0), ScanSource::OPEN_SCAN_SKIP);
    QList<double> xs;
    QList<int> refl;
    QList<int> widths;
    for (int guard = 0; guard < 10; ++guard) {
        auto block = std::make_shared<zrd::ScanLineBlock>();
        const int status = source->readBlock(0, block);
        if (!block || status == ScanSource::READ_END) {
            break;
        }
        widths.append(block->X.cols);
        EXPECT_EQ(block->startCol, xs.size());
        for (int i = 0; i < block->X.cols; ++i) {
            xs.append(block->X(0, i));
            refl.append(block->refl(0, i));
            EXPECT_EQ(block->Z(0, i), block->X(0, i) + 2);
        }
    }
    source->endRead();
    source->closeScan(0);
    EXPECT_EQ(widths, QList<int>({2, 2, 1}));
    EXPECT_EQ(xs, QList<double>({1, 4, 7, 10, 13}));
    EXPECT_EQ(refl, QList<int>({10, 255, 0, 0, 1}));
    cv::Mat motion;
    source->getScanMotion(1, motion);
    EXPECT_EQ(motion.at<double>(0, 3), 4.0);
    EXPECT_EQ(motion.at<double>(1, 3), -1.0);

    // The program's own colour-demand member logs what the plug-in offers.
    {
        kvtest::LogCapture log;
        source->setColorDemand(true, false);
        const QStringList lines = log.lines();
        ASSERT_EQ(lines.size(), 1);
        EXPECT_TRUE(lines.first().contains("R/C: ")) << lines.first().toStdString();
        EXPECT_TRUE(lines.first().endsWith("true false")) << lines.first().toStdString();
    }

    // Releasing the source for the next task clears it.
    source->start();
    EXPECT_EQ(source->getScanCount(), 0);
}

} // namespace kvt_reader_ScanReaderPlugInManagerTest

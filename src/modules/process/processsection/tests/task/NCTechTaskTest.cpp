#include "task/NCTechTask.h"

#include "LogCapture.h"
#include "defs/ElementTypes.h"
#include "elements/ElementScan.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <QFile>

#include <algorithm>
#include <cstring>
#include <vector>

namespace kvt_task_NCTechTaskTest {

inline namespace local {

// A task of its own per test; the program's one is made by instance().
class TestNCTechTask : public NCTechTask
{
public:
    TestNCTechTask() = default;
};

// The SDK as an in-process object: it hands out previews of 4 x 2 pixels in
// buffers it scribbles over when they come back, and counts what it does.
struct FakeSdk : nct::ColourCloudInterface {
    // The defaults describe a working camera file: version 1 is the one the task accepts, results
    // of 0 mean success, and the preview has 4 x 2 x 3 = 24 bytes.
    int version = 1;
    int previewResult = 0;
    int infoResult = 0;
    int width = 4;
    int height = 2;
    bool serialWithoutNul = false;
    // Holds the memory until the fixture's TearDown frees it. ReleaseBuffer only records the
    // pointer, so a late read finds the 0xEE filling instead of freed memory.
    std::vector<unsigned char *> handedOut;
    std::vector<unsigned char *> released;

    void ReleaseBuffer(void *buffer) override
    {
        auto *bytes = static_cast<unsigned char *>(buffer);
        // What the caller still reads from a released buffer is garbage.
        std::memset(bytes, 0xEE, std::size_t(std::max(0, width * height * 3)));
        released.push_back(bytes);
    }
    void *AllocateBuffer(std::size_t) override { return nullptr; }
    void GetInterfaceVersion(int *v) override { *v = version; }
    int GetPreviewImage(const char *, int *w, int *h, int *third, unsigned char **buffer) override
    {
        *w = width;
        *h = height;
        *third = 3;
        // The sizes are already set at this point but no buffer is handed out, so after a failed
        // preview there is nothing to give back.
        if (previewResult != 0) {
            return previewResult;
        }
        // A width of 0 or a negative height still yields a real buffer of one byte. The task
        // refuses such sizes, yet it has to return the buffer.
        auto *pixels = new unsigned char[std::size_t(std::max(1, width * height * 3))];
        for (int i = 0; i < width * height * 3; ++i) {
            // The bytes run from 10 to 33 for the default size and never equal 0xEE, so a copy
            // taken too late cannot pass for a good one.
            pixels[i] = static_cast<unsigned char>(10 + i);
        }
        handedOut.push_back(pixels);
        *buffer = pixels;
        return 0;
    }
    int GetFileInfo(const char *, nct::FileInfoRecord *record) override
    {
        const std::int32_t firmware[4] = {2, 1, 0, 7};
        std::memcpy(record->bytes + nct::FileInfoRecord::kFirmwareOffset, firmware, sizeof firmware);
        const std::size_t room = nct::FileInfoRecord::kSize - nct::FileInfoRecord::kSerialOffset;
        if (serialWithoutNul) {
            // Fills the record to its very end with no terminator, so a reader that looks for the
            // NUL without a bound would run past the record.
            std::memset(record->bytes + nct::FileInfoRecord::kSerialOffset, 'S', room);
        } else {
            std::strcpy(reinterpret_cast<char *>(record->bytes + nct::FileInfoRecord::kSerialOffset), "NC-0042");
        }
        // The record is filled even when an error is returned; whether the task uses it must
        // depend on the result alone.
        return infoResult;
    }
};

// The two entry points are plain functions without a context argument, so what they need has to
// live in a global.
struct SdkState {
    FakeSdk *sdk = nullptr;
    int created = 0;
    int destroyed = 0;
    int loads = 0;
    bool available = true;
};
SdkState g_state;

nct::ColourCloudInterface *createSdk()
{
    ++g_state.created;
    return g_state.sdk;
}
void destroySdk(nct::ColourCloudInterface *sdk)
{
    // Nothing is deleted here, because the object belongs to the fixture; the test only checks
    // that the same pointer comes back.
    EXPECT_EQ(sdk, g_state.sdk);
    ++g_state.destroyed;
}

struct FakeModule : nct::SdkModule {
    void *resolve(const char *symbol) override
    {
        if (std::strcmp(symbol, "CreateColourCloud") == 0) {
            return reinterpret_cast<void *>(&createSdk);
        }
        if (std::strcmp(symbol, "DestroyColourCloud") == 0) {
            return reinterpret_cast<void *>(&destroySdk);
        }
        return nullptr;
    }
};

nct::SdkModuleLoader countingLoader()
{
    return []() -> std::unique_ptr<nct::SdkModule> {
        // Counted before the availability check, so failed attempts count too.
        ++g_state.loads;
        if (!g_state.available) {
            return nullptr;
        }
        return std::make_unique<FakeModule>();
    };
}

class NCTechTaskTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        g_state = SdkState();
        g_state.sdk = &sdk;
        // The file has to exist, since the task checks that before it looks for the library. Its
        // content does not matter: the fake ignores the path.
        QFile file(dir.path() + QStringLiteral("/cam.nctri"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("raw");
        cameraFile = file.fileName();
    }
    void TearDown() override
    {
        for (unsigned char *buffer : sdk.handedOut) {
            delete[] buffer;
        }
    }

    FakeSdk sdk;
    QTemporaryDir dir;
    QString cameraFile;
};

} // namespace

TEST_F(NCTechTaskTest, ProgressCodesBecomeStages)
{
    TestNCTechTask task;
    // The cases share one task and depend on their order: -5 must leave the text "Process" and the
    // 61 of the case before it, and it is the only one that logs an error line.
    const struct {
        int code;
        const char *text;
        float progress;
        bool errorLine;
    } cases[] = {{3, "Initialize", 3, false},
                 {60, "Read File", 60, false},
                 {61, "Process", 61, false},
                 // The status adapter keeps its progress when handed a
                 // negative one.
                 {-5, "Process", 61, true}};
    for (const auto &c : cases) {
        kvtest::LogCapture log;
        EXPECT_TRUE(task.ReportProgress(c.code, "step"));
        QString text;
        float progress = 0, maximum = 0;
        task.getStatus(text, progress, maximum);
        EXPECT_EQ(text, QString::fromLatin1(c.text)) << c.code;
        EXPECT_EQ(progress, c.progress) << c.code;
        EXPECT_EQ(maximum, 100.0f);
        EXPECT_EQ(log.contains(QStringLiteral("ERROR NCTech: (Error code=%1)\tError message=step").arg(c.code)),
                  c.errorLine)
            << c.code;
    }
    // The return value tells the caller whether to go on, so a stop request turns it to false.
    // This call also passes no message.
    task.setTryStop(true);
    EXPECT_FALSE(task.ReportProgress(95, nullptr));
}

TEST_F(NCTechTaskTest, MissingFileNeverLooksForTheLibrary)
{
    TestNCTechTask task;
    task.setModuleLoader(countingLoader());
    EXPECT_TRUE(task.getNCTechPreview(dir.path() + QStringLiteral("/absent.nctri")).empty());
    EXPECT_TRUE(task.getNCTechPreview(QString()).empty());
    EXPECT_EQ(g_state.loads, 0);
}

// Without the library every request says so and looks again; once it is
// there it is loaded once and kept.
TEST_F(NCTechTaskTest, MissingLibraryIsRetriedThenLoadedOnce)
{
    TestNCTechTask task;
    task.setModuleLoader(countingLoader());
    g_state.available = false;
    for (int i = 1; i <= 2; ++i) {
        kvtest::LogCapture log;
        EXPECT_TRUE(task.getNCTechPreview(cameraFile).empty());
        EXPECT_TRUE(log.contains("NCTech DLL can not be initialized."));
        EXPECT_EQ(g_state.loads, i);
    }
    g_state.available = true;
    EXPECT_FALSE(task.getNCTechPreview(cameraFile).empty());
    EXPECT_FALSE(task.getNCTechPreview(cameraFile).empty());
    // Two failed attempts and one that succeeded make 3; the fourth request uses the library
    // already loaded, which is why only one interface object was created.
    EXPECT_EQ(g_state.loads, 3);
    EXPECT_EQ(g_state.created, 1);
}

// The program's own loader looks in the plug-in folder only, where this
// platform has no such library.
TEST_F(NCTechTaskTest, PluginFolderHoldsNoLibrary)
{
    TestNCTechTask task;
    kvtest::LogCapture log;
    EXPECT_TRUE(task.getNCTechPreview(cameraFile).empty());
    EXPECT_TRUE(log.contains("NCTech DLL can not be initialized."));
    // The first call returns the loader, the second runs it.
    EXPECT_EQ(NCTechTask::pluginFolderLoader()(), nullptr);
}

TEST_F(NCTechTaskTest, PreviewSurvivesTheBufferRelease)
{
    // Declared outside the inner block so that it outlives the task and also covers what is logged
    // while the task is destroyed.
    kvtest::LogCapture log;
    {
        TestNCTechTask task;
        task.setModuleLoader(countingLoader());
        const cv::Mat preview = task.getNCTechPreview(cameraFile);
        ASSERT_EQ(preview.type(), CV_8UC3);
        ASSERT_EQ(preview.rows, 2);
        ASSERT_EQ(preview.cols, 4);
        for (int i = 0; i < 24; ++i) {
            // By now the buffer is overwritten with 0xEE, so matching values prove that the image
            // owns a copy. The flat index works because the rows are expected to follow each other
            // without padding.
            EXPECT_EQ(preview.data[i], 10 + i) << i;
        }
        ASSERT_EQ(sdk.handedOut.size(), 1u);
        EXPECT_EQ(sdk.released, sdk.handedOut);
        EXPECT_EQ(g_state.destroyed, 0);
    }
    // The task's end destroys the interface object.
    EXPECT_EQ(g_state.destroyed, 1);
    EXPECT_TRUE(log.contains("Firmware version:  2.1.0.7"));
    EXPECT_TRUE(log.contains("Camera serial number:  NC-0042"));
    EXPECT_TRUE(log.contains("NCTech Preview Image:  4 2 3"));
}

TEST_F(NCTechTaskTest, RefusedAnswersOfTheSdk)
{
    const struct {
        const char *what;
        int version, previewResult, infoResult, width, height;
        bool serialWithoutNul;
        bool image;
        const char *logged;
    } cases[] = {
        {"version 2", 2, 0, 0, 4, 2, false, false, "NCTech DLL version is not supported."},
        {"preview fails", 1, 3, 0, 4, 2, false, false, nullptr},
        {"file info fails", 1, 0, 5, 4, 2, false, true, nullptr},
        {"serial fills the record", 1, 0, 0, 4, 2, true, true, "Camera serial number: "},
        {"width 0", 1, 0, 0, 0, 2, false, false, "NCTech preview refused"},
        {"negative height", 1, 0, 0, 4, -2, false, false, "NCTech preview refused"},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.what);
        sdk.version = c.version;
        sdk.previewResult = c.previewResult;
        sdk.infoResult = c.infoResult;
        sdk.width = c.width;
        sdk.height = c.height;
        sdk.serialWithoutNul = c.serialWithoutNul;
        // A new task for each case, because a task keeps the library once it is loaded and would
        // not go through the start again.
        TestNCTechTask task;
        task.setModuleLoader(countingLoader());
        kvtest::LogCapture log;
        EXPECT_EQ(!task.getNCTechPreview(cameraFile).empty(), c.image);
        if (c.logged) {
            EXPECT_TRUE(log.contains(QString::fromLatin1(c.logged)));
        }
        // The file information does not depend on the preview: it is expected in the log even when
        // the preview fails or its size is refused, and a failing file info still leaves an image.
        EXPECT_EQ(log.contains("Firmware version"), c.infoResult == 0 && c.version == 1);
        // Every buffer handed out came back.
        EXPECT_EQ(sdk.released, sdk.handedOut);
    }
}

// Run as a job, the task only cleans up: a scan handed to it is released
// without a panorama being computed, and the run ends without error.
TEST_F(NCTechTaskTest, RunIsTheTaskShell)
{
    TestNCTechTask task;
    auto scan = std::make_shared<ElementScan>();
    scan->setType(qvdefs::TYPE_SCAN);
    task.setElement(scan);
    kvtest::LogCapture log;
    task.start();
    // The results are read only after the run has ended; a run that hangs stops the test after 20
    // seconds.
    ASSERT_TRUE(task.wait(20000));
    EXPECT_EQ(task.getElement(), nullptr);
    EXPECT_FALSE(task.hasError());
    EXPECT_TRUE(task.getPanoViews().isEmpty());
    // Only the test's own pointer is left, so the task kept no second reference to the scan.
    EXPECT_EQ(scan.use_count(), 1);
}

} // namespace kvt_task_NCTechTaskTest
